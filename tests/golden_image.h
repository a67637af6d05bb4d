// Golden images: an 8-bit bitmap compared pixel by pixel with a PGM picture kept under tests/fixtures/.
// With ZARV_WRITE_GOLDEN set in the environment the picture is written instead (made once, checked by
// eye, then committed); a mismatch leaves the picture drawn beside the build for a look.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "osdepend.h"

inline std::string bitmap_pgm(const EmuBitmap *b) {
    std::string out = "P5\n" + std::to_string(b->width) + " " + std::to_string(b->height) + "\n255\n";
    for (int y = 0; y < b->height; y++)
        out.append(reinterpret_cast<const char *>(b->line[y]), size_t(b->width));
    return out;
}

// `name` is a path below tests/fixtures/ without the ".pgm".
inline ::testing::AssertionResult matches_golden(const EmuBitmap *b, const std::string &name) {
    const std::string path = std::string(ZARV_SOURCE_DIR) + "/tests/fixtures/" + name + ".pgm";
    const std::string drawn = bitmap_pgm(b);
    if (std::getenv("ZARV_WRITE_GOLDEN") != nullptr) {
        std::ofstream(path, std::ios::binary) << drawn;
        return ::testing::AssertionSuccess() << "wrote " << path;
    }
    std::stringstream kept;
    kept << std::ifstream(path, std::ios::binary).rdbuf();
    const std::string golden = kept.str();
    if (golden == drawn) return ::testing::AssertionSuccess();
    std::string flat = name;
    for (char &c : flat)
        if (c == '/') c = '_';
    const std::string actual = std::string(ZARV_BINARY_DIR) + "/" + flat + ".actual.pgm";
    std::ofstream(actual, std::ios::binary) << drawn;
    if (golden.size() != drawn.size())
        return ::testing::AssertionFailure() << path << " is missing or of another size; drawn: " << actual;
    const size_t header = drawn.size() - size_t(b->width) * size_t(b->height);
    int differ = 0, first = -1;
    for (size_t i = header; i < drawn.size(); i++)
        if (golden[i] != drawn[i]) {
            if (first < 0) first = int(i - header);
            differ++;
        }
    return ::testing::AssertionFailure()
           << differ << " pixels differ from " << path << ", the first at (" << first % b->width << ", "
           << first / b->width << "); drawn: " << actual;
}

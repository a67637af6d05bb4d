// Golden images: a picture compared pixel by pixel with a PGM or PPM kept in the source tree.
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

// `drawn` is a whole binary PGM (one byte a pixel) or PPM (three) of a width x height picture; `name` is its
// path in the source tree, extension included.
inline ::testing::AssertionResult matches_golden_picture(const std::string &drawn, int width, int height,
                                                         int bytes_per_pixel, const std::string &name) {
    const std::string path = std::string(ZARV_SOURCE_DIR) + "/" + name;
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
    const size_t dot = flat.rfind('.');
    const std::string actual =
        std::string(ZARV_BINARY_DIR) + "/" + flat.substr(0, dot) + ".actual" + flat.substr(dot);
    std::ofstream(actual, std::ios::binary) << drawn;
    if (golden.size() != drawn.size())
        return ::testing::AssertionFailure() << path << " is missing or of another size; drawn: " << actual;
    const size_t header = drawn.size() - size_t(width) * size_t(height) * size_t(bytes_per_pixel);
    int differ = 0, first = -1;
    for (size_t i = header; i < drawn.size(); i += size_t(bytes_per_pixel))
        if (golden.compare(i, size_t(bytes_per_pixel), drawn, i, size_t(bytes_per_pixel)) != 0) {
            if (first < 0) first = int((i - header) / size_t(bytes_per_pixel));
            differ++;
        }
    return ::testing::AssertionFailure() << differ << " pixels differ from " << path << ", the first at ("
                                         << first % width << ", " << first / width << "); drawn: " << actual;
}

// The bitmap's pen numbers against tests/fixtures/<name>.pgm.
inline ::testing::AssertionResult matches_golden(const EmuBitmap *b, const std::string &name) {
    return matches_golden_picture(bitmap_pgm(b), b->width, b->height, 1, "tests/fixtures/" + name + ".pgm");
}

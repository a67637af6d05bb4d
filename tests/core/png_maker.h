// Writes PNG test images with the tests' own encoder (make_png.py, Python's zlib and struct), which shares
// no code with the reader under test.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

// Writes the encoder's image to path; the arguments follow its usage line. false when the encoder failed.
inline bool make_test_png(const std::string &path, int width, int height, int depth, int color_type,
                          int entries, const char *filters, const std::string &damage = "") {
    const std::string command = "python3 " ZARV_SOURCE_DIR "/tests/core/make_png.py " + path + " " +
                                std::to_string(width) + " " + std::to_string(height) + " " +
                                std::to_string(depth) + " " + std::to_string(color_type) + " " +
                                std::to_string(entries) + " " + filters + " " + damage;
    return std::system(command.c_str()) == 0;
}

// The encoder's palette image: the index of pixel (x, y) and the palette, by the same formulas.
inline int png_maker_index(int x, int y, int entries) {
    return (3 * x + 5 * y + x * y) % entries;
}
inline void png_maker_color(int i, uint8_t rgb[3]) {
    rgb[0] = uint8_t(37 * i);
    rgb[1] = uint8_t(91 * i + 7);
    rgb[2] = uint8_t(255 - i);
}

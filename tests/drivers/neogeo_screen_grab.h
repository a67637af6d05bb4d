// Screen grabs of the program's window under a virtual X server: whether the tools are there, a PPM
// picture as xwdtopnm writes it, and the colours the Neo Geo's palette words give, to find the demo's
// picture in a grab.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "drivers/neogeo_video.h"

// The virtual X server, the key presser and the screen grabber with its converter.
inline bool window_tools_present() {
    return std::system("command -v xvfb-run > /dev/null 2>&1 && command -v xdotool > /dev/null 2>&1 && "
                       "command -v xwd > /dev/null 2>&1 && command -v xwdtopnm > /dev/null 2>&1") == 0;
}

// A PPM picture (P6) as xwdtopnm writes a screen grab, brought to 8 bits a component.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    std::array<int, 3> at(int x, int y) const {
        const uint8_t *p = &rgb[(size_t(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

inline bool read_ppm(const std::string &path, Picture &picture) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> picture.width >> picture.height >> maxval;
    if (!in || magic != "P6" || (maxval != 255 && maxval != 65535) || picture.width <= 0 ||
        picture.height <= 0)
        return false;
    in.get();
    const size_t samples = size_t(picture.width) * picture.height * 3, bytes = maxval == 255 ? 1 : 2;
    std::vector<uint8_t> raw(samples * bytes);
    in.read(reinterpret_cast<char *>(raw.data()), std::streamsize(raw.size()));
    picture.rgb.resize(samples);
    for (size_t i = 0; i < samples; i++)
        picture.rgb[i] = bytes == 1 ? raw[i] : uint8_t((raw[2 * i] << 8 | raw[2 * i + 1]) * 255 / 65535);
    return bool(in);
}

inline std::array<int, 3> palette_rgb(uint16_t word) {
    uint8_t rgb[3];
    neogeo_decode_palette_word(word, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

// Whether two colours are the same within what the display's colour conversion may change.
inline bool near(const std::array<int, 3> &a, const std::array<int, 3> &b) {
    for (int i = 0; i < 3; i++)
        if (std::abs(a[i] - b[i]) > 12) return false;
    return true;
}

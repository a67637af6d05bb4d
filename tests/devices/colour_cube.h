// The 256 pens of an 8-bit display as a 3-3-2 colour cube, and the pens of the eight primaries on it
// (colour bit 2 red, bit 1 green, bit 0 blue): the palette the vector display's tests and benchmark draw
// with.
#pragma once

#include <cstdint>

#include "dos/video.h"

namespace vectest {

inline void use_colour_cube() {
    for (int p = 0; p < 256; p++) {
        shadow_palette.rgb[p][0] = uint8_t((p >> 5) * 255 / 7);
        shadow_palette.rgb[p][1] = uint8_t(((p >> 2) & 7) * 255 / 7);
        shadow_palette.rgb[p][2] = uint8_t((p & 3) * 255 / 3);
    }
}

inline uint8_t primary_pen(int c) {
    return uint8_t(((c & 4) ? 0xe0 : 0) | ((c & 2) ? 0x1c : 0) | ((c & 1) ? 0x03 : 0));
}

} // namespace vectest

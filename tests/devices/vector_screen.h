// A small screen for the vector display's tests: a machine of eight colours (the primaries) on a 3-3-2
// colour cube of 256 pens, an 8-bit bitmap of the visible area's size, and the options the test asks for;
// golden pictures are compared as PPM files under tests/fixtures/vector/.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../golden_image.h"
#include "colour_cube.h"
#include "devices/vector.h"
#include "dos/video.h"
#include "driver.h"
#include "osdepend.h"

namespace vectest {

struct Options {
    int antialias = 0;
    int translucency = 1;
    int beam = VECTOR_BEAM_ONE_PIXEL;
    int flicker = 0;
    uint32_t orientation = 0;
};

struct VectorScreen {
    MachineSpec spec{};
    GameEntry game{};
    uint16_t pens[8];
    EmuBitmap *bitmap = nullptr;

    explicit VectorScreen(const Options &o = {}, int width = 64, int height = 48) {
        spec.visible_area = {0, width - 1, 0, height - 1};
        spec.screen_width = width;
        spec.screen_height = height;
        spec.total_colors = 8;
        spec.video_attributes = VIDEO_IS_VECTOR;
        game.machine = &spec;
        current_spec = &spec;
        current_game = &game;
        for (int c = 0; c < 8; c++)
            pens[c] = primary_pen(c);
        active_machine->pens = pens;
        active_machine->orientation = o.orientation;
        use_colour_cube();
        game_options.antialias = int8_t(o.antialias);
        game_options.translucency = int8_t(o.translucency);
        game_options.beam = o.beam;
        game_options.flicker = o.flicker;
        // Given in game orientation: a swapped display's bitmap comes out exchanged.
        bitmap = osd_alloc_bitmap(width, height, 8);
        active_machine->screen_bitmap = bitmap;
        vector_set_shift(16);
        started = vector_start() == 0;
    }
    ~VectorScreen() {
        vector_stop();
        active_machine->screen_bitmap = nullptr;
        active_machine->pens = nullptr;
        active_machine->orientation = 0;
        osd_free_bitmap(bitmap);
        current_spec = nullptr;
        current_game = nullptr;
    }
    VectorScreen(const VectorScreen &) = delete;
    VectorScreen &operator=(const VectorScreen &) = delete;

    bool started = false;

    uint8_t pixel(int x, int y) const { return bitmap->line[y][x]; }
    int lit_pixels() const {
        int n = 0;
        for (int y = 0; y < bitmap->height; y++)
            for (int x = 0; x < bitmap->width; x++)
                n += bitmap->line[y][x] != 0;
        return n;
    }

    std::string ppm() const;
};

// An 8-bit picture as a binary PPM through the pens' colours.
inline std::string ppm_of(const EmuBitmap *bitmap) {
    std::string out =
        "P6\n" + std::to_string(bitmap->width) + " " + std::to_string(bitmap->height) + "\n255\n";
    for (int y = 0; y < bitmap->height; y++)
        for (int x = 0; x < bitmap->width; x++)
            for (int i = 0; i < 3; i++)
                out += char(shadow_palette.rgb[bitmap->line[y][x]][i]);
    return out;
}

inline std::string VectorScreen::ppm() const {
    return ppm_of(bitmap);
}

// Point in whole game pixels.
inline void point(int x, int y, int color, int intensity) {
    vector_add_point(x << 16, y << 16, color, intensity);
}

// Compares the picture, through the pens' colours, with tests/fixtures/vector/<name>.ppm.
inline void expect_golden(const EmuBitmap *bitmap, const std::string &name) {
    EXPECT_TRUE(matches_golden_picture(ppm_of(bitmap), bitmap->width, bitmap->height, 3,
                                       "tests/fixtures/vector/" + name + ".ppm"));
}

} // namespace vectest

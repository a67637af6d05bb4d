// A machine for the palette manager's tests and benchmark: a spec and game of the colours the caller
// gives, bound as the running game, with a screen bitmap of the depth asked for.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "driver.h"
#include "osdepend.h"
#include "palette.h"

using Rgb = std::array<uint8_t, 3>;

struct PaletteMachine {
    MachineSpec spec{};
    GameEntry game{};
    std::vector<uint8_t> rgb;
    EmuBitmap *screen = nullptr;

    // A machine of `total` colours whose colour i has the RGB `color(i)`; any earlier one is replaced.
    template <typename F> void bind(int total, uint32_t attributes, F color, int depth = 8) {
        osd_free_bitmap(screen);
        spec.total_colors = total;
        spec.video_attributes = attributes;
        spec.frames_per_second = 60;
        rgb.resize(size_t(total) * 3);
        for (int i = 0; i < total; i++) {
            const Rgb c = color(i);
            std::copy(c.begin(), c.end(), rgb.begin() + 3 * i);
        }
        game.palette = rgb.data();
        game.machine = &spec;
        current_spec = &spec;
        current_game = &game;
        active_machine->orientation = 0;
        screen = osd_alloc_bitmap(8, 8, depth);
        active_machine->screen_bitmap = screen;
    }
    ~PaletteMachine() {
        palette_free_tables();
        active_machine->screen_bitmap = nullptr;
        osd_free_bitmap(screen);
        current_spec = nullptr;
        current_game = nullptr;
    }
    Rgb color(int i) const { return {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]}; }
};

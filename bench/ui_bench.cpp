// The user interface over the game's picture: the full setup menu (box, eleven centred items, the
// selection arrows) drawn each frame onto a 320x224 screen at both depths, beside memcpy of the screen.
#include <benchmark/benchmark.h>

#include <cstring>

#include "drawgfx.h"
#include "driver.h"
#include "osdepend.h"
#include "ui/uitext.h"

namespace {

// Each benchmark builds its own UiScene, which points the global machine state at a fresh bitmap
// and font and releases both on leaving. The menu run draws through those globals, whereas the
// memcpy run reads the scene's bitmap directly, giving a per-frame cost to compare at the same
// depth.
constexpr int SCREEN_W = 320, SCREEN_H = 224;

// The closing nullptr marks the end, since ui_draw_menu is given no count.
const char *const setup_items[] = {"Dip Switches",    "Keys (this game)",    "Joystick (this game)",
                                   "Keys (defaults)", "Joystick (defaults)", "Bookkeeping Info",
                                   "Credits",         "Game Information",    "Game History",
                                   "Reset Game",      "Return to Game",      nullptr};

// The globals keep pointers into this object, so it must outlive the drawing and two scenes must
// not overlap.
struct UiScene {
    MachineSpec spec{};
    EmuBitmap *screen;

    explicit UiScene(int depth) {
        spec.screen_width = SCREEN_W;
        spec.screen_height = SCREEN_H;
        current_spec = active_machine->spec = &spec;
        active_machine->orientation = active_machine->ui_text_orientation = 0;
        screen = osd_alloc_bitmap(SCREEN_W, SCREEN_H, depth);
        active_machine->screen_bitmap = screen;
        ui_set_visible_area(0, 0, SCREEN_W - 1, SCREEN_H - 1);
        active_machine->ui_font_set = ui_font_build();
        uint16_t *pens = active_machine->ui_font_set->colortable;
        // The four entries form the pairs 0,1 and 1,0, the second being the first reversed.
        pens[0] = pens[3] = 0;
        pens[1] = pens[2] = 1;
    }
    ~UiScene() {
        free_gfx_set(active_machine->ui_font_set);
        active_machine->ui_font_set = nullptr;
        active_machine->screen_bitmap = nullptr;
        osd_free_bitmap(screen);
    }
};

void BM_SetupMenu(benchmark::State &state) {
    UiScene scene(int(state.range(0)));
    int selected = 0;
    for (auto _ : state) {
        ui_draw_menu(setup_items, nullptr, nullptr, selected, 0);
        // Moves the selection each frame, wrapping from 10 to 0 so it never reaches the nullptr.
        selected = (selected + 1) % 11;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SetupMenu)->Arg(8)->Arg(16);

void BM_MemcpyScreen(benchmark::State &state) {
    UiScene scene(int(state.range(0)));
    // Depth 8 gives 71680 bytes and depth 16 gives 143360, exactly filling copy.
    const size_t bytes = size_t(SCREEN_W) * SCREEN_H * size_t(state.range(0) / 8);
    static uint8_t copy[SCREEN_W * SCREEN_H * 2];
    for (auto _ : state) {
        std::memcpy(copy, scene.screen->line[0], bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyScreen)->Arg(8)->Arg(16);

} // namespace

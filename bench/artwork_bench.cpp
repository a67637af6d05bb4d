// Artwork blending on the per-frame path of a machine that uses it: an overlay laid over the lit pixels of
// a 320x240 8-bit screen, a backdrop copied into its black pixels, and 8x8 tiles drawn with the backdrop
// showing through their black pens, beside memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "artwork.h"
#include "drawgfx.h"
#include "driver.h"
#include "osdepend.h"

namespace {

constexpr int SCREEN_W = 320, SCREEN_H = 240;

// A pattern in which about a third of the pixels are pen 0 (black, unlit).
void fill_pattern(EmuBitmap *b, uint32_t seed) {
    for (int y = 0; y < b->height; y++)
        for (int x = 0; x < b->width; x++) {
            seed = seed * 1103515245u + 12345u;
            b->line[y][x] = (seed >> 16) % 3 == 0 ? 0 : uint8_t(1 + (seed >> 20) % 200);
        }
}

struct Scene {
    EmuBitmap *screen, *picture, *backdrop;
    ArtworkLayer layer{};
    uint16_t pens[256];

    Scene() {
        active_machine->orientation = 0;
        screen = osd_alloc_bitmap(SCREEN_W, SCREEN_H, 8);
        picture = osd_alloc_bitmap(SCREEN_W, SCREEN_H, 8);
        backdrop = osd_alloc_bitmap(SCREEN_W, SCREEN_H, 8);
        fill_pattern(picture, 1);
        fill_pattern(backdrop, 2);
        layer.shown = backdrop;
        for (int i = 0; i < 256; i++)
            pens[i] = uint16_t(i);
        active_machine->pens = pens;
        std::memset(black_pen_table, 0, sizeof black_pen_table);
        black_pen_table[0] = 1;
    }
    ~Scene() {
        active_machine->pens = nullptr;
        osd_free_bitmap(screen);
        osd_free_bitmap(picture);
        osd_free_bitmap(backdrop);
    }
    // The game's frame: its picture drawn afresh.
    void redraw() {
        for (int y = 0; y < SCREEN_H; y++)
            std::memcpy(screen->line[y], picture->line[y], SCREEN_W);
    }
};

// The game's frame redrawn, then blended with the artwork.
template <typename Blend> void redraw_and_blend(benchmark::State &state, Blend blend) {
    Scene s;
    for (auto _ : state) {
        s.redraw();
        blend(s);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SCREEN_W * SCREEN_H);
}

void BM_RedrawAndOverlayLitPixels(benchmark::State &state) {
    redraw_and_blend(state, [](Scene &s) { artwork_overlay_lit_pixels(s.screen, &s.layer); });
}
BENCHMARK(BM_RedrawAndOverlayLitPixels);

void BM_MemcpyScreen(benchmark::State &state) {
    redraw_and_blend(state, [](Scene &) {});
}
BENCHMARK(BM_MemcpyScreen);

void BM_RedrawAndCopyBackdropIntoBlack(benchmark::State &state) {
    redraw_and_blend(state, [](Scene &s) { artwork_copy_into_black(s.screen, s.backdrop, 0, 0, nullptr); });
}
BENCHMARK(BM_RedrawAndCopyBackdropIntoBlack);

// The whole screen in 8x8 tiles cut from the picture, each drawn with the backdrop behind its black pens.
void BM_TilesWithBackdrop(benchmark::State &state) {
    Scene s;
    EmuBitmap *tiles = osd_alloc_bitmap(8, SCREEN_H * SCREEN_W / 8, 8); // 1200 elements stacked
    fill_pattern(tiles, 3);
    GfxSet set{};
    set.width = 8;
    set.height = 8;
    set.pixels = tiles;
    set.count = SCREEN_W * SCREEN_H / 64;
    set.color_granularity = 256;
    set.color_codes = 1;
    for (auto _ : state) {
        int code = 0;
        for (int y = 0; y < SCREEN_H; y += 8)
            for (int x = 0; x < SCREEN_W; x += 8)
                draw_gfx_element_with_backdrop(s.screen, &set, unsigned(code++), 0, 0, 0, x, y, nullptr,
                                               s.backdrop);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SCREEN_W * SCREEN_H);
    osd_free_bitmap(tiles);
}
BENCHMARK(BM_TilesWithBackdrop);

} // namespace

// Tilemaps on the per-frame path: a 512x512 layer of 16x16 tiles scrolled across a 320x224 screen, drawn
// opaque and through the transparency masks, with one scroll value per axis and with a value per line;
// the frame's update and render with nothing changed and with every tile redrawn; beside memcpy of the
// same output bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "driver.h"
#include "osdepend.h"
#include "tilemap.h"

namespace {

constexpr int SCREEN_W = 320, SCREEN_H = 224, TILE = 16, COLS = 32, ROWS = 32;

std::vector<uint8_t> tile_pixels;
uint16_t tile_pens[256];

// 16 tiles; about a third of each tile's pixels hold the transparent pen 0.
void bench_tile_info(int col, int row) {
    const int code = (col * 7 + row * 3) % 16;
    tile_info.pixel_data = tile_pixels.data() + size_t(code * TILE * TILE);
    tile_info.palette_base = tile_pens;
    tile_info.pen_usage = 0xffff;
    tile_info.flags = uint8_t((col + row) & 3);
}

struct Scene {
    MachineSpec spec{};
    EmuBitmap *screen;
    CachedTilemap *tm;

    Scene(int kind, bool line_scroll) {
        tile_pixels.resize(16 * TILE * TILE);
        for (size_t i = 0; i < tile_pixels.size(); i++)
            tile_pixels[i] = uint8_t(i * 2654435761u >> 28) % 3 == 0 ? 0 : uint8_t(1 + i % 15);
        for (int p = 0; p < 256; p++)
            tile_pens[p] = uint16_t(p * 3);
        active_machine->orientation = 0;
        spec.screen_width = SCREEN_W;
        spec.screen_height = SCREEN_H;
        spec.visible_area = {0, SCREEN_W - 1, 0, SCREEN_H - 1};
        current_spec = &spec;
        screen = osd_alloc_bitmap(SCREEN_W, SCREEN_H, 8);
        active_machine->screen_bitmap = screen;
        tilemap_module_start();
        tm = tilemap_new(bench_tile_info, kind, TILE, TILE, COLS, ROWS);
        tm->transparent_pen = 0;
        if (line_scroll) {
            // A wave: every line its own horizontal scroll, the layout's worst case.
            tilemap_set_scroll_rows(tm, ROWS * TILE);
            tilemap_set_scroll_cols(tm, 1);
            for (int y = 0; y < ROWS * TILE; y++)
                tilemap_set_row_scroll(tm, y, 37 + (y * 5) % 23);
            tilemap_set_col_scroll(tm, 0, -61);
        } else {
            tilemap_set_scroll_rows(tm, 1);
            tilemap_set_scroll_cols(tm, 1);
            tilemap_set_row_scroll(tm, 0, -203);
            tilemap_set_col_scroll(tm, 0, 117);
        }
        tilemap_update(tm);
        tilemap_render(tm);
    }
    ~Scene() {
        tilemap_module_stop();
        active_machine->screen_bitmap = nullptr;
        osd_free_bitmap(screen);
        current_spec = nullptr;
    }
};

void run_draw(benchmark::State &state, int kind, bool line_scroll, int flags) {
    Scene s(kind, line_scroll);
    for (auto _ : state) {
        tilemap_draw(s.screen, s.tm, flags);
        benchmark::DoNotOptimize(s.screen->line[0]);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SCREEN_W * SCREEN_H);
}

void BM_TilemapDrawOpaque(benchmark::State &state) {
    run_draw(state, TILEMAP_KIND_OPAQUE, false, 0);
}
BENCHMARK(BM_TilemapDrawOpaque);

void BM_TilemapDrawMasked(benchmark::State &state) {
    run_draw(state, TILEMAP_KIND_TRANSPARENT, false, 0);
}
BENCHMARK(BM_TilemapDrawMasked);

void BM_TilemapDrawOpaqueLineScroll(benchmark::State &state) {
    run_draw(state, TILEMAP_KIND_OPAQUE, true, 0);
}
BENCHMARK(BM_TilemapDrawOpaqueLineScroll);

void BM_TilemapDrawMaskedLineScroll(benchmark::State &state) {
    run_draw(state, TILEMAP_KIND_TRANSPARENT, true, 0);
}
BENCHMARK(BM_TilemapDrawMaskedLineScroll);

// The rest of a frame: update and render with no tile changed (the usual case), and with every visible
// tile asked for and redrawn with its masks, as after a palette change.
void run_update_render(benchmark::State &state, bool all_dirty) {
    Scene s(TILEMAP_KIND_TRANSPARENT, false);
    for (auto _ : state) {
        if (all_dirty) tilemap_mark_all_tiles_dirty(s.tm);
        tilemap_update(s.tm);
        tilemap_render(s.tm);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SCREEN_W * SCREEN_H);
}

void BM_TilemapUpdateRenderUnchanged(benchmark::State &state) {
    run_update_render(state, false);
}
BENCHMARK(BM_TilemapUpdateRenderUnchanged);

void BM_TilemapUpdateRenderAllDirty(benchmark::State &state) {
    run_update_render(state, true);
}
BENCHMARK(BM_TilemapUpdateRenderAllDirty);

// The reference: the screen's bytes copied line by line.
void BM_MemcpyScreen(benchmark::State &state) {
    std::vector<uint8_t> from(SCREEN_W * SCREEN_H, 1), to(SCREEN_W * SCREEN_H);
    for (auto _ : state) {
        for (int y = 0; y < SCREEN_H; y++)
            std::memcpy(to.data() + y * SCREEN_W, from.data() + y * SCREEN_W, SCREEN_W);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SCREEN_W * SCREEN_H);
}
BENCHMARK(BM_MemcpyScreen);

} // namespace

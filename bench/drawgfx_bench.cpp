// Element drawing on the per-frame path: 8x8 and 16x16 tiles drawn opaque and with a transparent pen onto
// a 320x256 screen at both depths, with a full-screen fill, beside memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "drawgfx.h"
#include "driver.h"
#include "osdepend.h"

namespace {

// Measures how fast decoded elements can be tiled over a screen, and sets plain copies and a
// memset next to that. A scene builds pseudo-random packed graphics, decodes them into a set,
// gives the set its colours and allocates the target bitmap, all outside the timed loop. The tile
// benchmarks then cover the whole screen in each iteration, and size, depth and drawing mode come
// from the captures at the end.
constexpr int SCREEN_W = 320, SCREEN_H = 256;

// 64 elements of four planes, packed a nibble a pixel; about every third pixel holds pen 0.
GfxPlaneLayout packed_layout(int size) {
    // Offsets are in bits. An 8x8 element takes 4 * 8 * 8 = 256 bits, or 32 bytes, and a 16x16 one
    // 1024 bits. The stride is narrowed to int16_t, so a much larger size would not fit.
    GfxPlaneLayout l{};
    l.width = l.height = uint16_t(size);
    l.count = 64;
    l.planes = 4;
    for (int p = 0; p < 4; p++)
        l.plane_offset[p] = p;
    for (int x = 0; x < size; x++)
        l.x_offset[x] = 4 * x;
    for (int y = 0; y < size; y++)
        l.y_offset[y] = 4 * size * y;
    l.element_stride = int16_t(4 * size * size);
    return l;
}

// Owns the set and the screen through raw pointers, and the set points back at the colortable
// inside this object. A scene must therefore stay where it was built: a copy would free both a
// second time.
struct Scene {
    GfxPlaneLayout layout;
    std::vector<uint8_t> rom;
    GfxSet *set;
    EmuBitmap *screen;
    uint16_t colortable[16 * 16];

    Scene(int size, int depth) : layout(packed_layout(size)) {
        // Set ahead of the decode and the allocation, so that both run under the orientation used
        // for drawing.
        active_machine->orientation = 0;
        rom.resize(size_t(layout.count) * size_t(layout.element_stride) / 8);
        // The fixed seed gives every run the same pixels, which keeps the share of pen 0 equal
        // between the modes compared.
        uint32_t seed = 12345;
        for (uint8_t &b : rom) {
            seed = seed * 1103515245u + 12345u;
            const int hi = (seed >> 16) % 3 == 0 ? 0 : 1 + (seed >> 20) % 15;
            const int lo = (seed >> 24) % 3 == 0 ? 0 : 1 + (seed >> 26) % 15;
            b = uint8_t(hi << 4 | lo);
        }
        set = decode_gfx_set(rom.data(), &layout);
        for (int i = 0; i < 256; i++)
            colortable[i] = uint16_t(0x100 + i * 3);
        set->colortable = colortable;
        // 16 codes of 16 pens use up the 256 colortable entries; draw_tiles keeps its colour below
        // this with code % 16.
        set->color_codes = 16;
        screen = osd_alloc_bitmap(SCREEN_W, SCREEN_H, depth);
    }
    ~Scene() {
        free_gfx_set(set);
        osd_free_bitmap(screen);
    }
};

// Covers the screen with tiles once per iteration.
void draw_tiles(benchmark::State &state, int size, int depth, int mode) {
    Scene scene(size, depth);
    int64_t pixels = 0;
    for (auto _ : state) {
        unsigned code = 0;
        // The size must divide 320 and 256 for the pixel count to hold. Size 8 draws 40 * 32 =
        // 1280 tiles, each element 20 times; size 16 draws 320, each 5 times.
        for (int y = 0; y < SCREEN_H; y += size)
            for (int x = 0; x < SCREEN_W; x += size, code++)
                draw_gfx_element(scene.screen, scene.set, code % 64, code % 16, 0, 0, x, y, nullptr, mode, 0);
        // Counts the area covered, including pixels that the transparent mode leaves alone, so
        // both modes are rated on the same 81920 pixels.
        pixels += SCREEN_W * SCREEN_H;
        benchmark::ClobberMemory();
    }
    state.counters["pixels/s"] = benchmark::Counter(double(pixels), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(pixels * depth / 8);
}

// The same bytes moved as tile rows with memcpy.
void memcpy_tiles(benchmark::State &state, int size, int depth) {
    const int bpp = depth / 8;
    std::vector<uint8_t> src(size_t(size) * size * 64 * bpp, 0x5a), dst(size_t(SCREEN_W) * SCREEN_H * bpp);
    int64_t pixels = 0;
    for (auto _ : state) {
        size_t tile = 0;
        // Source tiles lie one after another while the target has screen-wide rows. At size 8 and
        // 2 bytes a pixel, row 2 of tile 1 starts at byte (8 + 2) * 8 * 2 = 160 of the source.
        for (int y = 0; y < SCREEN_H; y += size)
            for (int x = 0; x < SCREEN_W; x += size, tile = (tile + 1) % 64)
                for (int row = 0; row < size; row++)
                    std::memcpy(&dst[(size_t(y + row) * SCREEN_W + x) * bpp],
                                &src[(tile * size + row) * size * bpp], size_t(size * bpp));
        pixels += SCREEN_W * SCREEN_H;
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.counters["pixels/s"] = benchmark::Counter(double(pixels), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(pixels * bpp);
}

// A full-screen clear as the Neo Geo refresh does it every frame, beside a memset of the same bytes.
void BM_FillScreen_16bit(benchmark::State &state) {
    active_machine->orientation = 0;
    EmuBitmap *screen = osd_alloc_bitmap(SCREEN_W, SCREEN_H, 16);
    int pen = 0x1234;
    for (auto _ : state) {
        fill_bitmap_area(screen, pen, nullptr);
        // Alternates between 0x1234 and 0x1235, so each pass stores a value different from the one
        // already there.
        pen ^= 1;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SCREEN_W * SCREEN_H * 2);
    osd_free_bitmap(screen);
}

void BM_MemsetScreen_16bit(benchmark::State &state) {
    std::vector<uint8_t> screen(size_t(SCREEN_W) * SCREEN_H * 2);
    int value = 0x12;
    for (auto _ : state) {
        std::memset(screen.data(), value, screen.size());
        value ^= 1;
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SCREEN_W * SCREEN_H * 2);
}

BENCHMARK_CAPTURE(draw_tiles, opaque_8x8_16bit, 8, 16, DRAW_OPAQUE);
BENCHMARK_CAPTURE(draw_tiles, transparent_8x8_16bit, 8, 16, DRAW_SKIP_PEN);
// Takes no mode, since one copy serves as the reference for both drawing modes of its size and
// depth.
BENCHMARK_CAPTURE(memcpy_tiles, 8x8_16bit, 8, 16);
BENCHMARK_CAPTURE(draw_tiles, opaque_16x16_16bit, 16, 16, DRAW_OPAQUE);
BENCHMARK_CAPTURE(draw_tiles, transparent_16x16_16bit, 16, 16, DRAW_SKIP_PEN);
BENCHMARK_CAPTURE(memcpy_tiles, 16x16_16bit, 16, 16);
BENCHMARK_CAPTURE(draw_tiles, opaque_8x8_8bit, 8, 8, DRAW_OPAQUE);
BENCHMARK_CAPTURE(draw_tiles, transparent_8x8_8bit, 8, 8, DRAW_SKIP_PEN);
BENCHMARK_CAPTURE(memcpy_tiles, 8x8_8bit, 8, 8);
BENCHMARK_CAPTURE(draw_tiles, opaque_16x16_8bit, 16, 8, DRAW_OPAQUE);
BENCHMARK_CAPTURE(draw_tiles, transparent_16x16_8bit, 16, 8, DRAW_SKIP_PEN);
BENCHMARK_CAPTURE(memcpy_tiles, 16x16_8bit, 16, 8);
BENCHMARK(BM_FillScreen_16bit);
BENCHMARK(BM_MemsetScreen_16bit);

} // namespace

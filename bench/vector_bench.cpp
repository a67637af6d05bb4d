// The vector display's refresh on the per-frame path: a frame of 2000 lines of every slope listed, compared
// with the last frame, erased and drawn into a 640x480 8-bit screen, plain and antialiased (one-pixel and
// two-and-a-half-pixel beam), each beside memcpy of as many bytes as that frame's lines drew.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "../tests/devices/colour_cube.h"
#include "devices/vector.h"
#include "dos/video.h"
#include "driver.h"
#include "osdepend.h"

namespace {

constexpr int SCREEN_W = 640, SCREEN_H = 480, LINES = 2000;

struct Scene {
    MachineSpec spec{};
    uint16_t pens[8];
    EmuBitmap *screen;

    Scene(int antialias, int beam) {
        spec.visible_area = {0, SCREEN_W - 1, 0, SCREEN_H - 1};
        spec.total_colors = 8;
        spec.video_attributes = VIDEO_IS_VECTOR;
        current_spec = &spec;
        for (int c = 0; c < 8; c++)
            pens[c] = vectest::primary_pen(c);
        active_machine->pens = pens;
        active_machine->orientation = 0;
        vectest::use_colour_cube();
        game_options.antialias = int8_t(antialias);
        game_options.translucency = 1;
        game_options.beam = beam;
        game_options.flicker = 0;
        screen = osd_alloc_bitmap(SCREEN_W, SCREEN_H, 8);
        vector_set_shift(16);
        vector_start();
    }
    ~Scene() {
        vector_stop();
        osd_free_bitmap(screen);
        active_machine->pens = nullptr;
        current_spec = nullptr;
    }
};

// A frame's list: a walk of LINES strokes of pseudo-random length and slope, moved a little each frame so
// that every line is new to the comparison.
void list_frame(uint32_t frame) {
    vector_clear_list();
    uint32_t seed = 987654321u;
    int x = SCREEN_W / 2, y = SCREEN_H / 2;
    vector_add_point(x << 16, y << 16, 0, 0);
    for (int i = 0; i < LINES; i++) {
        seed = seed * 1103515245u + 12345u;
        // Strokes of up to 40 pixels each way, as a game's outlines and characters are drawn.
        x = std::clamp(x + int((seed >> 8) % 81) - 40, 0, SCREEN_W - 1);
        y = std::clamp(y + int((seed >> 20) % 81) - 40 + int(frame & 1), 0, SCREEN_H - 1);
        vector_add_point(x << 16, y << 16, 1 + int(seed % 7), 128 + int((seed >> 4) % 128));
    }
}

int64_t frame_pixels;

void draw_frame(benchmark::State &state, int antialias, int beam) {
    Scene scene(antialias, beam);
    uint32_t frame = 0;
    int64_t pixels = 0;
    for (auto _ : state) {
        list_frame(frame++);
        vector_refresh(scene.screen);
        pixels += vector_pixel_count();
        benchmark::ClobberMemory();
    }
    frame_pixels = pixels / std::max<int64_t>(1, int64_t(state.iterations()));
    state.counters["pixels/frame"] = double(frame_pixels);
    state.counters["pixels/s"] = benchmark::Counter(double(pixels), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(pixels);
}

void BM_VectorFramePlain(benchmark::State &state) {
    draw_frame(state, 0, VECTOR_BEAM_ONE_PIXEL);
}
void BM_VectorFrameAntialiasOnePixel(benchmark::State &state) {
    draw_frame(state, 1, VECTOR_BEAM_ONE_PIXEL);
}
void BM_VectorFrameAntialiasWideBeam(benchmark::State &state) {
    draw_frame(state, 1, 0x28000);
}

// memcpy of the bytes one frame's lines drew (the last frame benchmark's count), in screen-sized rows.
void BM_MemcpyFramePixels(benchmark::State &state) {
    const int64_t bytes = frame_pixels > 0 ? frame_pixels : int64_t(LINES) * 200;
    std::vector<uint8_t> from(size_t(bytes), 0x5a);
    std::vector<uint8_t> to(size_t(bytes), 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), size_t(bytes));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

} // namespace

BENCHMARK(BM_VectorFramePlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFramePixels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VectorFrameAntialiasOnePixel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFramePixels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VectorFrameAntialiasWideBeam)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFramePixels)->Unit(benchmark::kMicrosecond);

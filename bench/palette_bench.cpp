// The once-a-frame pen update of a 4096-colour machine: a steady frame (the usual case), and a frame in
// which 64 shown colours change, in the shared 8-bit mode and the direct 16-bit mode, beside a copy of the
// usage bytes as the plain reference.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "driver.h"
#include "osdepend.h"
#include "palette.h"

#include "../tests/core/palette_machine.h"

namespace {

constexpr int COLORS = 4096;

// A 4096-colour machine with 200 colours on screen, the rest unused.
struct Scene : PaletteMachine {
    Scene(uint32_t attributes, int depth) {
        bind(
            COLORS, attributes,
            [](int i) {
                return Rgb{uint8_t(i * 37), uint8_t(i * 11), uint8_t(i >> 4)};
            },
            depth);
        palette_alloc_tables();
        palette_setup();
        std::memset(palette_color_usage, COLOR_USAGE_NONE, COLORS);
        for (int i = 0; i < 200; i++)
            palette_color_usage[i * 16 % COLORS + i / 256] = COLOR_USAGE_VISIBLE;
        palette_update_pens();
    }
};

void update(benchmark::State &state, uint32_t attributes, int depth, bool changes) {
    Scene scene(attributes, depth);
    int frame = 0;
    for (auto _ : state) {
        if (changes)
            for (int k = 0; k < 64; k++)
                palette_change_color(unsigned(k * 16), uint8_t(frame + k), uint8_t(k), uint8_t(frame));
        benchmark::DoNotOptimize(palette_update_pens());
        frame++;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * COLORS);
}

void BM_CopyUsageBytes(benchmark::State &state) {
    std::vector<uint8_t> from(COLORS * 7, 1), to(COLORS * 7);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * COLORS);
}

BENCHMARK_CAPTURE(update, shared_steady, VIDEO_MODIFIES_PALETTE, 8, false);
BENCHMARK_CAPTURE(update, shared_64_changes, VIDEO_MODIFIES_PALETTE, 8, true);
BENCHMARK_CAPTURE(update, direct16_steady, VIDEO_MODIFIES_PALETTE | VIDEO_NEEDS_16BIT, 16, false);
BENCHMARK_CAPTURE(update, direct16_64_changes, VIDEO_MODIFIES_PALETTE | VIDEO_NEEDS_16BIT, 16, true);
BENCHMARK(BM_CopyUsageBytes);

} // namespace

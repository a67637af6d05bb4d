// The YM2610's render: one emulated second at 44100 Hz in 60 frames, with the four FM channels, the six
// ADPCM-A channels and the ADPCM-B channel all playing, and each half alone; beside a memcpy of the same
// amount of output.
#include "sound/fm.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "../tests/fixtures/adpcm_encoder.h"
#include "driver.h"

namespace {

constexpr int CLOCK = 8000000;
constexpr int RATE = 44100;
constexpr int FRAME = RATE / 60;

std::vector<uint8_t> a_memory, b_memory;
ActiveMachine machine;

void write(int port, int reg, int data) {
    fm_write(0, port, reg);
    fm_write(0, port + 1, data);
}

// A few seconds of a wave with some movement in it, so that the decoders' step sizes keep changing.
std::vector<int16_t> sample(double rate, double seconds) {
    std::vector<int16_t> s(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < s.size(); i++) {
        double t = i / rate;
        s[i] = static_cast<int16_t>(12000 * std::sin(2 * std::numbers::pi * 440 * t) +
                                    6000 * std::sin(2 * std::numbers::pi * 1330 * t + 3 * std::sin(7 * t)));
    }
    return s;
}

void start_chip() {
    if (a_memory.empty()) {
        std::vector<int16_t> a = sample(CLOCK / 432.0, 2.0);
        std::vector<int16_t> b = sample(22050, 2.0);
        a_memory = adpcm_encoder::encode_adpcm_a(a.data(), a.size(), 256);
        b_memory = adpcm_encoder::encode_adpcm_b(b.data(), b.size(), 256);
    }
    machine.memory_region[6] = b_memory.data();
    machine.memory_region_length[6] = static_cast<int>(b_memory.size());
    machine.memory_region[7] = a_memory.data();
    machine.memory_region_length[7] = static_cast<int>(a_memory.size());
    active_machine = &machine;
    const int b_region[1] = {6}, a_region[1] = {7};
    fm_init(1, CLOCK, RATE, b_region, a_region, nullptr, nullptr);
}

// Four-operator voices on the four channels the chip plays, held at their sustain.
void key_fm() {
    const int channels[4] = {1, 2, 4, 5};
    for (int i = 0; i < 4; i++) {
        int port = channels[i] >= 3 ? 2 : 0;
        int c = channels[i] % 3;
        for (int slot = 0; slot < 4; slot++) {
            write(port, 0x30 + 4 * slot + c, 0x01 + slot);
            write(port, 0x40 + 4 * slot + c, slot == 3 ? 0x08 : 0x20);
            write(port, 0x50 + 4 * slot + c, 0x1f);
            write(port, 0x60 + 4 * slot + c, 0x05);
            write(port, 0x70 + 4 * slot + c, 0x00);
            write(port, 0x80 + 4 * slot + c, 0x2f);
        }
        write(port, 0xb0 + c, (5 << 3) | 4);
        write(port, 0xb4 + c, 0xc0);
        write(port, 0xa4 + c, (4 << 3) | 2);
        write(port, 0xa0 + c, 0x40 + 16 * i);
        write(0, 0x28, 0xf0 | (channels[i] >= 3 ? 4 : 0) | c);
    }
}

void key_adpcm() {
    int blocks = static_cast<int>(a_memory.size() / 256);
    write(2, 0x01, 0x3f);
    for (int i = 0; i < 6; i++) {
        write(2, 0x10 + i, 0);
        write(2, 0x18 + i, 0);
        write(2, 0x20 + i, (blocks - 1) & 0xff);
        write(2, 0x28 + i, (blocks - 1) >> 8);
        write(2, 0x08 + i, 0xc0 | 0x1a);
    }
    write(2, 0x00, 0x3f);
    int b_blocks = static_cast<int>(b_memory.size() / 256);
    write(0, 0x12, 0);
    write(0, 0x13, 0);
    write(0, 0x14, (b_blocks - 1) & 0xff);
    write(0, 0x15, (b_blocks - 1) >> 8);
    write(0, 0x19, 26011 & 0xff); // about 22050 codes a second
    write(0, 0x1a, 26011 >> 8);
    write(0, 0x1b, 0xc0);
    write(0, 0x11, 0xc0);
    write(0, 0x10, 0x90); // start, repeat
}

void render_second(benchmark::State &state, bool fm, bool adpcm) {
    start_chip();
    if (fm) key_fm();
    std::vector<int16_t> left(FRAME), right(FRAME);
    void *buffers[2] = {left.data(), right.data()};
    for (auto _ : state) {
        if (adpcm) key_adpcm(); // restart the samples: each second plays the same stretch
        for (int frame = 0; frame < 60; frame++) {
            fm_update_ym2610(0, buffers, FRAME);
            benchmark::DoNotOptimize(left.data());
            benchmark::DoNotOptimize(right.data());
        }
    }
    fm_shutdown();
    state.SetItemsProcessed(state.iterations() * RATE);
}

void BM_Ym2610FmAndAdpcmOneSecond(benchmark::State &state) {
    render_second(state, true, true);
}
void BM_Ym2610FmOneSecond(benchmark::State &state) {
    render_second(state, true, false);
}
void BM_Ym2610AdpcmOneSecond(benchmark::State &state) {
    render_second(state, false, true);
}

// The plain reference: copying one second of 16-bit stereo output.
void BM_MemcpyOneSecondStereo(benchmark::State &state) {
    std::vector<int16_t> from(2 * RATE, 1), to(2 * RATE);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(int16_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * RATE);
}

} // namespace

BENCHMARK(BM_Ym2610FmAndAdpcmOneSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ym2610FmOneSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ym2610AdpcmOneSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyOneSecondStereo)->Unit(benchmark::kMicrosecond);

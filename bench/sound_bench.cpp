// The whole YM2610 through the sound system: one emulated second at 44100 Hz in 60 frames of the frame
// clock, with its four FM channels, three SSG tones (one with noise, one on the envelope), six ADPCM-A
// channels and the ADPCM-B channel all playing, register writes inside each frame splitting the streams'
// blocks as a sound program's would; beside a memcpy of the same amount of output.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "../tests/fixtures/adpcm_encoder.h"
#include "../tests/sound/sound_machine.h"
#include "sound/streams.h"
#include "sound/ym2610.h"

namespace {

constexpr int RATE = 44100;
constexpr int OUTPUT_CHANNELS = 5; // three SSG, two FM

struct Write {
    int port; // 0 port A, 2 port B
    int reg, data;
};

// FM channels 2, 3, 5 and 6 with four-operator voices held at their sustain; SSG tones on A and B, noise
// and tone on B, the envelope on C; every ADPCM-A channel and the repeating ADPCM-B channel over the whole
// sample memory.
std::vector<Write> voice_writes(int a_blocks, int b_blocks) {
    std::vector<Write> w;
    for (int n = 0; n < 4; n++) {
        int port = n >= 2 ? 2 : 0, c = 1 + n % 2;
        for (int slot = 0; slot < 4; slot++)
            for (auto [reg, data] : {std::pair{0x30, 0x01 + slot},
                                     {0x40, slot == 3 ? 0x08 : 0x20},
                                     {0x50, 0x1f},
                                     {0x60, 0x05},
                                     {0x70, 0x00},
                                     {0x80, 0x2f}})
                w.push_back({port, reg + 4 * slot + c, data});
        w.insert(w.end(), {{port, 0xb0 + c, 0x2c},
                           {port, 0xb4 + c, 0xc0},
                           {port, 0xa4 + c, 0x22},
                           {port, 0xa0 + c, 0x40 + 16 * n},
                           {0, 0x28, 0xf0 | (port ? 4 : 0) | c}});
    }
    w.insert(w.end(), {{0, 0x00, 0x1c},
                       {0, 0x01, 0x01},
                       {0, 0x02, 0xd5},
                       {0, 0x03, 0x00},
                       {0, 0x06, 0x0c},
                       {0, 0x07, 0x34},
                       {0, 0x08, 0x0c},
                       {0, 0x09, 0x0a},
                       {0, 0x0a, 0x10},
                       {0, 0x0b, 0x40},
                       {0, 0x0d, 0x0e}});
    w.push_back({2, 0x01, 0x3f});
    for (int i = 0; i < 6; i++)
        w.insert(w.end(), {{2, 0x10 + i, 0},
                           {2, 0x18 + i, 0},
                           {2, 0x20 + i, (a_blocks - 1) & 0xff},
                           {2, 0x28 + i, (a_blocks - 1) >> 8},
                           {2, 0x08 + i, 0xda}});
    w.push_back({2, 0x00, 0x3f});
    w.insert(w.end(), {{0, 0x12, 0},
                       {0, 0x13, 0},
                       {0, 0x14, (b_blocks - 1) & 0xff},
                       {0, 0x15, (b_blocks - 1) >> 8},
                       {0, 0x19, 0x9b},
                       {0, 0x1a, 0x65},
                       {0, 0x1b, 0xc0},
                       {0, 0x11, 0xc0},
                       {0, 0x10, 0x90}});
    return w;
}

void write(const Write &w) {
    if (w.port == 0) {
        ym2610_0_control_a_write(0, w.reg);
        ym2610_0_data_a_write(0, w.data);
    } else {
        ym2610_0_control_b_write(0, w.reg);
        ym2610_0_data_b_write(0, w.data);
    }
}

std::vector<uint8_t> encoded(bool b, double rate) {
    std::vector<int16_t> s(static_cast<size_t>(rate * 2));
    for (size_t i = 0; i < s.size(); i++) {
        double t = i / rate;
        s[i] = static_cast<int16_t>(12000 * std::sin(2 * std::numbers::pi * 440 * t) +
                                    6000 * std::sin(2 * std::numbers::pi * 1330 * t + 3 * std::sin(7 * t)));
    }
    return b ? adpcm_encoder::encode_adpcm_b(s.data(), s.size(), 256)
             : adpcm_encoder::encode_adpcm_a(s.data(), s.size(), 256);
}

void BM_SoundSystemWholeYm2610OneSecond(benchmark::State &state) {
    static std::vector<uint8_t> a_memory = encoded(false, 8000000 / 432.0), b_memory = encoded(true, 22050);
    static YM2610Config config{};
    config = YM2610Config{};
    config.chips = 1;
    config.base_clock = 8000000;
    config.ssg_volume[0] = 0x301e;
    config.adpcma_region[0] = 6;
    config.adpcmb_region[0] = 7;
    config.fm_volume[0] = 0x023c013c;
    SoundMachine machine(RATE);
    machine.machine.spec.sound[0] = {SOUND_YM2610, &config};
    active_machine->memory_region[6] = a_memory.data();
    active_machine->memory_region_length[6] = static_cast<int>(a_memory.size());
    active_machine->memory_region[7] = b_memory.data();
    active_machine->memory_region_length[7] = static_cast<int>(b_memory.size());
    if (sound_start() != 0) {
        state.SkipWithError("the sound system did not start");
        return;
    }
    std::vector<Write> voices =
        voice_writes(static_cast<int>(a_memory.size() / 256), static_cast<int>(b_memory.size() / 256));
    for (auto _ : state) {
        for (const Write &w : voices) // each second plays the same stretch of the samples
            write(w);
        for (int frame = 0; frame < 60; frame++) {
            // A sound program's writes a quarter and half way into the frame: an SSG level and an FM pitch.
            SoundMachine::advance(0.25 / 60);
            write({0, 0x08, 0x08 + (frame & 7)});
            SoundMachine::advance(0.25 / 60);
            write({0, 0xa1, 0x40 + (frame & 15)});
            SoundMachine::advance(0.5 / 60);
            sound_update();
            benchmark::DoNotOptimize(stream_get_buffer(3));
        }
    }
    sound_stop();
    active_machine->memory_region[6] = active_machine->memory_region[7] = nullptr;
    state.SetItemsProcessed(state.iterations() * RATE);
}

// The plain reference: copying one second of the five 16-bit output channels.
void BM_MemcpyOneSecondOfFiveChannels(benchmark::State &state) {
    std::vector<int16_t> from(OUTPUT_CHANNELS * RATE, 1), to(OUTPUT_CHANNELS * RATE);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(int16_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * RATE);
}

BENCHMARK(BM_SoundSystemWholeYm2610OneSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyOneSecondOfFiveChannels)->Unit(benchmark::kMillisecond);

} // namespace

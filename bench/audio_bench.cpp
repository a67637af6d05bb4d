// The software mixer's cost: 16 voices (as the audio output opens them, one per stream channel) mixed
// into one second of 44100 Hz stereo, beside a memcpy of the same output.
#include "dos/host/voices.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int RATE = 44100;
constexpr int VOICES = 16;

// Frame-sized mixing calls, as once a frame at 60 frames a second.
constexpr int FRAME = RATE / 60;

void BM_MixSixteenVoicesOneSecond(benchmark::State &state) {
    // Looping waves of both widths, three frame buffers long like the streams, at rates around the
    // device's so that the steps are not whole numbers.
    std::vector<std::vector<uint8_t>> data(VOICES);
    std::vector<AudioWave> waves(VOICES);
    VoiceMixer mixer;
    mixer.open(VOICES);
    for (int v = 0; v < VOICES; v++) {
        bool wide = v % 2 == 0;
        uint32_t length = 3 * FRAME * (wide ? 2 : 1);
        data[v].resize(length);
        for (uint32_t n = 0; n < length; n++)
            data[v][n] = uint8_t(n * 37 + v);
        waves[v] = AudioWave{
            data[v].data(), length,         0,
            length,         uint16_t(RATE), uint16_t(AUDIO_FORMAT_LOOP | (wide ? AUDIO_FORMAT_16BITS : 0))};
        int voice = mixer.create_voice();
        mixer.attach(voice, &waves[v]);
        mixer.set_frequency(voice, RATE - 50 * v);
        mixer.set_volume(voice, 48);
        mixer.set_panning(voice, v * 17);
        mixer.start(voice);
    }
    std::vector<int16_t> out(size_t(FRAME) * 2);
    for (auto _ : state) {
        for (int done = 0; done < RATE; done += FRAME) {
            mixer.mix(out.data(), FRAME, 2, RATE);
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * RATE * 4);
}
BENCHMARK(BM_MixSixteenVoicesOneSecond)->Unit(benchmark::kMillisecond);

void BM_MemcpyOneSecondOfStereo(benchmark::State &state) {
    std::vector<int16_t> from(size_t(RATE) * 2, 1), to(size_t(RATE) * 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size() * 2);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * RATE * 4);
}
BENCHMARK(BM_MemcpyOneSecondOfStereo)->Unit(benchmark::kMillisecond);

} // namespace

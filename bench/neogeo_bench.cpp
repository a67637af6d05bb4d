// The Neo Geo board running the self-made test cartridge for ten emulated seconds a pass, no video:
// emulated frames per host second, as the cartridge is (waiting for the vblank, idle skip on) and in a
// busy variant whose 68000 and Z80 never wait, with the YM2610 playing. 60 frames a second are real time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "../tests/drivers/neogeo_fixture_run.h"

namespace {

void run_cartridge(benchmark::State &state, const char *name) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / "neogeo_bench";
    fs::create_directories(dir);
    FixtureRunner runner(dir.string());
    constexpr int FRAMES = 600;
    int64_t frames = 0;
    // Opening the audio device measures its rate for a second of host time; the emulation itself is timed
    // from the first frame to the last.
    static std::chrono::steady_clock::time_point first, last;
    static int seen;
    double emulated_seconds = 0;
    std::chrono::duration<double> running{0};
    FixtureRunner::each_frame = [] {
        last = std::chrono::steady_clock::now();
        if (seen++ == 0) first = last;
    };
    for (auto _ : state) {
        seen = 0;
        FixtureResult r = runner.run(name, FRAMES);
        running += last - first;
        emulated_seconds += (FRAMES - 1) / 60.0;
        if (r.status != 0 || r.frames != FRAMES) {
            state.SkipWithError("the test cartridge did not run");
            break;
        }
        frames += r.frames;
    }
    state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["x_real_time"] = benchmark::Counter(double(frames) / 60.0, benchmark::Counter::kIsRate);
    state.counters["x_real_time_running"] = emulated_seconds / running.count();
    FixtureRunner::each_frame = nullptr;
    fs::remove_all(dir);
}

void BM_TestCartridgeIdleSkips(benchmark::State &state) {
    run_cartridge(state, "ttbb");
}
void BM_TestCartridgeBusy(benchmark::State &state) {
    run_cartridge(state, "zarvbusy");
}

BENCHMARK(BM_TestCartridgeIdleSkips)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TestCartridgeBusy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

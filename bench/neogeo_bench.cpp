// The Neo Geo board running the self-made test cartridge for ten emulated seconds a pass, its picture drawn
// into the (off-screen) screen bitmap: emulated frames per host second, as the cartridge is (waiting for the
// vblank, idle skip on) and in a busy variant whose 68000 and Z80 never wait, with the YM2610 playing; and
// the busy variant without sound, unpaced. 60 frames a second are real time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "../tests/drivers/neogeo_fixture_run.h"
#include "dos/frameout.h"
#include "dos/options.h"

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

// The busy cartridge with its picture drawn into the screen bitmap every frame. With sound on, the silent
// audio device paces the frames at real time, so these runs have sound off (the Z80 does not run) and the
// frame output neither throttles nor skips: what is left is the 68000, the board and the video.
void BM_TestCartridgeBusyPictureEveryFrameNoSound(benchmark::State &state) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / "neogeo_bench_picture";
    fs::create_directories(dir);
    FixtureRunner runner(dir.string());
    game_options.samplerate = 0;
    display_options.frameskip = 0;
    display_options.autoframeskip = 0;
    throttle = 0;
    constexpr int FRAMES = 600;
    static int drawn;
    FixtureRunner::each_frame = [] { drawn += !osd_frame_is_skipped(); };
    int64_t frames = 0, pictures = 0;
    for (auto _ : state) {
        drawn = 0;
        FixtureResult r = runner.run("zarvbusy", FRAMES);
        if (r.status != 0 || r.frames != FRAMES) {
            state.SkipWithError("the test cartridge did not run");
            break;
        }
        frames += r.frames;
        pictures += drawn;
    }
    FixtureRunner::each_frame = nullptr;
    throttle = 1;
    state.counters["x_real_time"] = benchmark::Counter(double(frames) / 60.0, benchmark::Counter::kIsRate);
    state.counters["pictures_per_frame"] = frames > 0 ? double(pictures) / double(frames) : 0;
    fs::remove_all(dir);
}

BENCHMARK(BM_TestCartridgeIdleSkips)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TestCartridgeBusy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TestCartridgeBusyPictureEveryFrameNoSound)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

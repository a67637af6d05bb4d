// The Neo Geo board running the self-made test cartridge, unthrottled: emulated seconds per host second
// (`x_realtime`, 1 is real time) and frames per host second, as the cartridge is (waiting for the vblank,
// idle skip on) and in a busy variant whose 68000 and Z80 never wait, its picture drawn every frame, with
// and without sound; and, for scale, a plain copy of what one frame puts out.
//
// With sound on, the silent audio device takes samples at the rate of the clock. Left on the host's clock
// it would take next to nothing from a board that runs a hundred times faster than real time, and the
// mixer would sit idle. So once the first frame is reached the clock keeps emulated time: it moves one
// frame period at every frame, and the device takes exactly one frame of samples each frame, as a sound
// card playing in real time does. The frame output runs unthrottled, so nothing ever waits on that clock.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "../tests/drivers/neogeo_fixture_run.h"
#include "bench_support.h"
#include "dos/frameout.h"
#include "dos/host/audiokit.h"
#include "dos/host/clock.h"
#include "dos/options.h"

namespace {

constexpr int FRAMES = 600;

// The clock the run sees: the host's until the first frame (opening the audio device measures its rate
// against it), then one frame period per frame from where it stood. After a pass it goes on from where
// the emulation left it, so that it never runs backwards for the next pass.
struct EmulatedClock {
    static inline bool emulating = false;
    static inline int64_t base = 0;
    static inline int64_t frames = 0;
    static inline int fps = 60;
    static inline int64_t ahead = 0; // of the host's clock, left by the passes before

    static int64_t host() {
        using namespace std::chrono;
        static const steady_clock::time_point start = steady_clock::now();
        const int64_t ns = duration_cast<nanoseconds>(steady_clock::now() - start).count();
        return ns / 1000000000 * CLOCK_TICKS_PER_SECOND +
               ns % 1000000000 * CLOCK_TICKS_PER_SECOND / 1000000000;
    }
    static int64_t emulated() { return base + frames * CLOCK_TICKS_PER_SECOND / fps; }
    static int64_t ticks() { return emulating ? emulated() : host() + ahead; }
    static void start(int frames_per_second) {
        fps = frames_per_second;
        base = host() + ahead;
        frames = 0;
        emulating = true;
    }
    static void stop() {
        if (!emulating) return;
        ahead = std::max(ahead, emulated() - host());
        emulating = false;
    }
};

// What one pass over the cartridge saw: host time from its first frame to its last, drawn frames, and
// samples handed to the audio device in that time.
struct Pass {
    std::chrono::steady_clock::time_point first, last;
    int frames = 0;
    int drawn = 0;
    int64_t samples = 0;
    int fps = 60;
};
Pass pass;

void count_samples(const int16_t *, int count, int) {
    if (pass.frames > 0) pass.samples += count;
}

void on_frame() {
    pass.last = std::chrono::steady_clock::now();
    if (pass.frames++ == 0) {
        pass.first = pass.last;
        pass.fps = active_machine->spec->frames_per_second;
        EmulatedClock::start(pass.fps);
    } else {
        EmulatedClock::frames++;
    }
    pass.drawn += !osd_frame_is_skipped();
}

struct Setup {
    bool sound;
    bool every_frame; // frame skipping off: the picture drawn each frame
};

void run_cartridge(benchmark::State &state, const char *name, Setup setup) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("neogeo_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const DisplayOptions saved_display = display_options;
    {
        FixtureRunner runner(dir.string());
        if (!setup.sound) game_options.samplerate = 0;
        if (setup.every_frame) {
            display_options.frameskip = 0;
            display_options.autoframeskip = 0;
        }
        clock_ticks_source = EmulatedClock::ticks;
        audiokit_set_output_tap(count_samples);
        FixtureRunner::each_frame = on_frame;
        int64_t frames = 0, seen = 0, drawn = 0, samples = 0;
        double emulated = 0;
        for (auto _ : state) {
            pass = Pass{};
            FixtureResult r;
            {
                QuietStdout quiet;
                r = runner.run(name, FRAMES);
            }
            EmulatedClock::stop();
            if (r.status != 0 || r.frames != FRAMES) {
                state.SkipWithError("the test cartridge did not run");
                break;
            }
            // Timed from the first frame to the last: loading the cartridge and opening the audio device
            // (which measures the device's rate for a second of host time) are left out.
            state.SetIterationTime(std::chrono::duration<double>(pass.last - pass.first).count());
            frames += FRAMES - 1;
            seen += pass.frames;
            drawn += pass.drawn;
            samples += pass.samples;
            emulated += double(FRAMES - 1) / pass.fps;
        }
        FixtureRunner::each_frame = nullptr;
        audiokit_set_output_tap(nullptr);
        clock_ticks_source = nullptr;
        state.counters["x_realtime"] = benchmark::Counter(emulated, benchmark::Counter::kIsRate);
        state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
        state.counters["pictures_per_frame"] = seen > 0 ? double(drawn) / double(seen) : 0;
        if (setup.sound)
            state.counters["samples_per_frame"] = frames > 0 ? double(samples) / double(frames) : 0;
    }
    display_options = saved_display;
    fs::remove_all(dir);
}

void BM_TestCartridgeIdleSkips(benchmark::State &state) {
    run_cartridge(state, "ttbb", {true, false});
}
// The targets' board measure: the busy cartridge with its picture drawn and its sound mixed every frame.
void BM_BusyBoardWithVideoAndSound(benchmark::State &state) {
    run_cartridge(state, "zarvbusy", {true, true});
}
// The same without sound: the Z80 and the YM2610 stand still and nothing is mixed.
void BM_BusyBoardWithVideoNoSound(benchmark::State &state) {
    run_cartridge(state, "zarvbusy", {false, true});
}

BENCHMARK(BM_TestCartridgeIdleSkips)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_BusyBoardWithVideoAndSound)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_BusyBoardWithVideoNoSound)->Unit(benchmark::kMillisecond)->UseManualTime();
// For scale: copying what one frame of the board puts out, its 320 x 256 16-bit screen bitmap and a frame
// of 44100 Hz stereo samples.
BENCHMARK_CAPTURE(plain_memcpy, frame_picture_and_sound, 320 * 256 * 2 + 44100 / 60 * 4, "frames_per_second")
    ->Unit(benchmark::kMicrosecond);

} // namespace

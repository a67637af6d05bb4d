// The cost of running a machine: a board with a 12 MHz main CPU and a 4 MHz sound CPU on fake cores that
// spend each slice in one step, so what is measured is the scheduler, the timers and the frame timing.
// Reports emulated frames per host second, beside a plain copy of one 320 x 224 16-bit frame.
#include <benchmark/benchmark.h>

#include "../tests/core/fake_cpu.h"
#include "../tests/core/test_machine.h"
#include "bench_support.h"

namespace {

void run_machine(benchmark::State &state) {
    const int slices = static_cast<int>(state.range(0));
    const int vblanks = static_cast<int>(state.range(1));
    FakeCpuTable table;
    fake_cpu_logging = false;
    FakeM68k::cycles_per_instruction = 0; // each slice in one step
    FakeZ80::cycles_per_instruction = 0;
    TestMachine machine{{test_cpu(CPU_68000, 12000000, vblanks, interrupt_none),
                         test_cpu(CPU_Z80 | CPU_FLAG_AUDIO, 4000000, 1, interrupt_none)}};
    machine.spec.cpu_slices_per_frame = slices;
    machine.sample_rate = 44100;
    const int frames = 60; // one emulated second a run
    for (auto _ : state)
        machine.run_frames(frames);
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames) * state.iterations(), benchmark::Counter::kIsRate);
    fake_cpu_logging = true;
}

} // namespace

// {timeslices per frame, vblank interrupts per frame of the main CPU}
BENCHMARK(run_machine)->Args({1, 1})->Args({10, 1})->Args({1, 260})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plain_memcpy, frame_320x224x16, 320 * 224 * 2, "frames/s")->Unit(benchmark::kMicrosecond);

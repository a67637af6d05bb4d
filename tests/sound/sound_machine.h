// A machine without CPUs for tests of the sound system: a frame rate, a sample rate and width, and the
// timer system, so that emulated time can be moved on by firing timers and the sound frame clock follows.
#pragma once

#include <vector>

#include "../core/fake_cpu.h"
#include "../core/test_machine.h"
#include "driver.h"
#include "sound/sndintrf.h"
#include "sound/streams.h"
#include "timer.h"

struct SoundMachine {
    FakeCpuTable table;
    TestMachine machine;

    // with_cpu: a fake sound CPU 0, for code that asks for the running CPU's program counter (time then
    // does not move on by itself).
    SoundMachine(int sample_rate, int frames_per_second = 60, int bits = 16, bool with_cpu = false)
        : machine(with_cpu ? TestMachine{{test_cpu(CPU_Z80, 4000000)}} : TestMachine{{}}) {
        machine.spec.frames_per_second = frames_per_second;
        machine.sample_rate = sample_rate;
        machine.bind();
        active_machine->sample_bits = bits;
        cpu_init(); // starts the timer system
    }

    // Moves emulated time on by `seconds`, firing every timer due on the way.
    static void advance(double seconds) {
        static bool reached;
        reached = false;
        timer_set_oneshot(seconds, 0, [](int) { reached = true; });
        while (!reached) {
            int cpu, cycles;
            timer_pick_next_cpu(&cpu, &cycles);
        }
    }

    // One emulated frame of the machine: time moves on, then the frame's sound update.
    void frame() {
        advance(1.0 / machine.spec.frames_per_second);
        sound_update();
    }
};

// A channel's frame buffer as 16-bit samples.
inline std::vector<int16_t> samples16(int channel, int count) {
    const int16_t *p = static_cast<const int16_t *>(stream_get_buffer(channel));
    return std::vector<int16_t>(p, p + count);
}

// A machine description for tests of the core: CPUs on the fake cores of fake_cpu.h, a frame rate and
// the hooks a test wants, bound as the running game and spec.
#pragma once

#include <initializer_list>

#include "driver.h"

inline MachineCpu test_cpu(uint32_t type, int clock, int vblank_per_frame = 0, int (*vblank)() = nullptr) {
    MachineCpu cpu{};
    cpu.cpu_type = type;
    cpu.cpu_clock = clock;
    cpu.vblank_interrupt = vblank;
    cpu.vblank_interrupts_per_frame = vblank_per_frame;
    return cpu;
}

struct TestMachine {
    MachineSpec spec{};
    GameEntry game{};

    explicit TestMachine(std::initializer_list<MachineCpu> cpus, int frames_per_second = 60) {
        int n = 0;
        for (const MachineCpu &c : cpus)
            spec.cpu[n++] = c;
        spec.frames_per_second = frames_per_second;
        spec.cpu_slices_per_frame = 1;
        spec.screen_width = 320;
        spec.screen_height = 224;
        spec.visible_area = {0, 319, 0, 223};
        game.name = "test";
        game.description = "Test machine";
        game.source_file = "tests/core/test_machine.h";
        game.machine = &spec;
    }

    // Makes this the running game, as emulate_game does before the machine is built.
    void bind() {
        current_game = &game;
        current_spec = &spec;
        active_machine->game = &game;
        active_machine->spec = &spec;
    }
};

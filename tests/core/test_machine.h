// A machine description for tests of the core: CPUs on the fake cores of fake_cpu.h, a frame rate and
// the hooks a test wants, bound as the running game and spec.
#pragma once

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>

#include "cpuintrf.h"
#include "driver.h"
#include "errorlog.h"
#include "machine.h"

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
    int sample_rate = 0;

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
        active_machine->sample_rate = sample_rate;
    }

    // Builds the CPUs and runs the emulation until `frames` frames have been updated; `each_frame` runs at
    // every frame update.
    void run_frames(int frames, std::function<void()> each_frame = nullptr) {
        bind();
        if (cpu_init() != 0) return;
        frames_left() = frames;
        frame_action() = std::move(each_frame);
        frame_quit_hook = [] {
            if (frame_action()) frame_action()();
            return --frames_left() <= 0 ? 1 : 0;
        };
        cpu_run();
        frame_quit_hook = nullptr;
        frame_action() = nullptr;
    }
    static int &frames_left() {
        static int left;
        return left;
    }
    static std::function<void()> &frame_action() {
        static std::function<void()> action;
        return action;
    }
};

// What a test wrote to a temporary file (the error log, say).
inline std::string read_whole_file(FILE *f) {
    std::string text;
    std::rewind(f);
    for (int ch; (ch = std::fgetc(f)) != EOF;)
        text += static_cast<char>(ch);
    return text;
}

// What the error log received while fn ran.
template <typename Fn> std::string logged(Fn fn) {
    FILE *f = std::tmpfile();
    error_log = f;
    fn();
    error_log = nullptr;
    std::string text = read_whole_file(f);
    std::fclose(f);
    return text;
}

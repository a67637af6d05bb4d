// The board against the real scheduler on fake cores: the sound command's round trip and its timing, the
// vblank and raster interrupts, IRQ2 lines and the YM2610's interrupt relay.
#include <gtest/gtest.h>

#include <vector>

#include "../core/fake_cpu.h"
#include "../core/test_machine.h"
#include "../dos/fake_input_host.h"
#include "cpuintrf.h"
#include "drivers/neogeo.h"
#include "inputcodes.h"
#include "neogeo_test_util.h"
#include "timer.h"

namespace {

// At this clock one cycle is 1/12 of a microsecond; the time limits in the tests below are worked
// out from it.
constexpr int M68K_CLOCK = 12000000;
constexpr int Z80_CLOCK = 6000000;

// The board's state is in globals that outlive a test, so the fixture calls this both before and
// after each one.
void reset_board() {
    irq2_every_frame = irq2_enabled = 0;
    irq2_position = 0;
    irq2_position_line = irq2_start_line = 0;
    // 1000 lies beyond the 260 lines of a frame, so a line or repeat with this value is never
    // reached.
    irq2_repeat = irq2_last_line = 1000;
    sound_command_pending = sound_reply = 0;
    partial_refresh_enabled = 1;
}

class NeogeoTiming : public ::testing::Test {
  protected:
    void SetUp() override { reset_board(); }
    void TearDown() override { reset_board(); }
    FakeCpuTable cores_;
};

// Line 2 and line 1 assertions the fake 68000 saw, in order.
std::vector<int> m68k_irq_lines() {
    std::vector<int> lines;
    // In a SetIrq entry a is the line and b its new state. Core 2 is the fake 68000; clears are
    // dropped, which leaves one entry for each assertion.
    for (const FakeCall &c : fake_calls(FakeOp::SetIrq))
        if (c.core == 2 && c.b != LINE_CLEAR) lines.push_back(c.a);
    return lines;
}

TEST_F(NeogeoTiming, SoundCommandReachesTheZ80AtTheNextBoundaryAndTheReplyComesBack) {
    TestMachine machine({test_cpu(CPU_68000, M68K_CLOCK, 1, neogeo_interrupt),
                         test_cpu(CPU_Z80 | CPU_FLAG_AUDIO, Z80_CLOCK)});
    machine.sample_rate = 44100;
    // The hooks below are lambdas without captures, so their results go into statics. These keep
    // their values between runs and are set to -1, meaning "has not happened", before each use.
    static double command_time, nmi_time, resume_time;
    static int command_read, status_before, status_after;
    command_time = nmi_time = resume_time = -1;
    command_read = status_before = status_after = -1;
    // 8 cycles at 12 MHz is two thirds of a microsecond. Instruction 100 ends about 67
    // microseconds into the run and instruction 5000 after about 3.4 milliseconds, well inside the
    // two frames and late enough for the reply.
    FakeM68k::cycles_per_instruction = 8;
    FakeM68k::after_instruction = [] {
        uint32_t n = FakeM68k::live.instructions;
        if (n == 100) {
            command_time = timer_now();
            // The command is the high byte of the word: 0x3300 reaches the Z80 as 0x33.
            neogeo_sound_command_write(0, 0x3300);
            status_before = static_cast<int>(neogeo_status_read(0));
        } else if (n == 101) {
            // The instruction right after the write. If the write holds the 68000 up, the time
            // read here includes the wait.
            resume_time = timer_now();
        } else if (n == 5000) {
            status_after = static_cast<int>(neogeo_status_read(0));
        }
    };
    // The NMI is a pulse: remember its rising edge for the sound program below.
    static bool nmi_seen;
    nmi_seen = false;
    // Wraps the fake core's own entry and passes every call on, so the pulse is still logged for
    // the checks at the end.
    FakeZ80::ops.set_nmi_line = [](int state) {
        if (state) nmi_seen = true;
        FakeZ80::set_nmi_line(state);
    };
    FakeZ80::after_instruction = [] {
        // The sound program's NMI handler: take the command, answer with the command + 1.
        if (nmi_seen && nmi_time < 0) {
            nmi_time = timer_now();
            command_read = static_cast<int>(neogeo_z80_port_read(0x0000));
            neogeo_z80_port_write(0x000c, static_cast<uint32_t>(command_read + 1));
        }
    };
    // Made after the machine, because it points the active machine at machine.game and gives it
    // back when it is destroyed.
    NeogeoRegions regions(&machine.game);
    machine.run_frames(2);
    ASSERT_GE(command_time, 0);
    EXPECT_EQ(status_before & 0x8000, 0) << "bit 15 is clear while the command waits";
    EXPECT_EQ(command_read, 0x33);
    EXPECT_GT(nmi_time, command_time) << "the NMI comes at the next boundary, not at once";
    EXPECT_LT(nmi_time - command_time, 60e-6);
    EXPECT_GE(resume_time - command_time, 50e-6) << "the 68000 waits 50 microseconds";
    // The allowance of 20 cycles, about 1.7 microseconds, covers instruction 101 itself (8 cycles)
    // and some rounding of the wait.
    EXPECT_LT(resume_time - command_time, 50e-6 + 20.0 / M68K_CLOCK);
    EXPECT_EQ(sound_command_pending, 0);
    // The reply comes back in the high byte of the status word: 0x33 + 1 = 0x34.
    EXPECT_EQ((status_after >> 8) & 0xff, 0x34);
    std::vector<FakeCall> nmis = fake_calls(FakeOp::SetNmi);
    ASSERT_EQ(nmis.size(), 2u) << "one pulse";
    EXPECT_EQ(nmis[0].a, 1);
    EXPECT_EQ(nmis[1].a, 0);
}

TEST_F(NeogeoTiming, VblankGivesLevelOneAndLevelTwoWhenEveryFrameIsSet) {
    TestMachine machine({test_cpu(CPU_68000, M68K_CLOCK, 1, neogeo_interrupt)});
    NeogeoRegions regions(&machine.game);
    machine.run_frames(3);
    std::vector<int> plain = m68k_irq_lines();
    EXPECT_EQ(plain, (std::vector<int>{1, 1, 1}));

    // Drops the three assertions of the first run, so that the next count covers the two new
    // frames only: two interrupts in each, four in all.
    fake_cpu_log().clear();
    irq2_every_frame = 1;
    machine.run_frames(2);
    std::vector<int> lines = m68k_irq_lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], 1);
    EXPECT_EQ(lines[1], 2) << "IRQ2 follows at the next boundary";
}

// Holding F1 gives the level-2 interrupt at every vblank; on the raster machine a new press of F1 switches
// the partial refresh, once per press.
TEST_F(NeogeoTiming, F1RaisesIrq2WhileHeldAndTogglesThePartialRefreshOncePerPress) {
    FakeInputHost keys;
    TestMachine machine({test_cpu(CPU_68000, M68K_CLOCK, 1, neogeo_interrupt)});
    NeogeoRegions regions(&machine.game);
    keys.keys[KEY_F1] = true;
    machine.run_frames(2);
    EXPECT_EQ(m68k_irq_lines(), (std::vector<int>{1, 2, 1, 2}));

    TestMachine raster({test_cpu(CPU_68000, M68K_CLOCK, 260, neogeo_raster_interrupt)});
    static FakeInputHost *held;
    static int frame;
    static std::vector<int> refresh;
    held = &keys;
    // F1 was held on the first machine. It is let go here, so that the next time it goes down
    // counts as a new press.
    keys.keys[KEY_F1] = false;
    frame = 0;
    refresh.clear();
    // The callback first records the switch and then sets the key for the next frame. After frame
    // 1 it records 1 and presses F1, so the change to 0 shows after frame 2; the press made after
    // frame 4 turns it back to 1 in frame 5.
    raster.run_frames(6, [] {
        refresh.push_back(partial_refresh_enabled);
        frame++;
        held->keys[KEY_F1] = frame == 1 || frame == 2 || frame == 4;
    });
    // Held in frames 2-3 (one press), released in frame 4, pressed again in frame 5.
    EXPECT_EQ(refresh, (std::vector<int>{1, 0, 0, 0, 1, 1}));
}

// One entry for each call that gave an interrupt: the line for IRQ2 and the negated line for
// anything else.
std::vector<int> raster_results;
int recording_raster_interrupt() {
    int line = 260 - cpu_interrupts_left();
    int result = neogeo_raster_interrupt();
    if (result != 0) raster_results.push_back(result == 2 ? line : -line);
    return result;
}

TEST_F(NeogeoTiming, RasterIrq2ComesOnTheStartLineAndEveryRepeatAfter) {
    TestMachine machine({test_cpu(CPU_68000, M68K_CLOCK, 260, recording_raster_interrupt)});
    NeogeoRegions regions(&machine.game);
    // A position for line 40 and the start command, then one for line 20 and the repeat command.
    neogeo_irq2_position_write(0, 0);
    neogeo_irq2_position_write(2, 40 * 384);
    neogeo_irq2_control_write(0, 0xd0);
    neogeo_irq2_position_write(2, 20 * 384);
    neogeo_irq2_control_write(0, 0x90);
    EXPECT_EQ(irq2_start_line, 40);
    EXPECT_EQ(irq2_repeat, 20);
    raster_results.clear();
    machine.run_frames(2);
    std::vector<int> frame;
    for (int line = 40; line <= 240; line += 20)
        frame.push_back(line);
    frame.push_back(-260); // IRQ1 on the frame's last call
    std::vector<int> want = frame;
    want.insert(want.end(), frame.begin(), frame.end());
    EXPECT_EQ(raster_results, want);
    EXPECT_EQ(irq2_last_line, 1000);

    raster_results.clear();
    neogeo_irq2_control_write(0, 0);
    machine.run_frames(1);
    EXPECT_EQ(raster_results, std::vector<int>{-260}) << "IRQ2 off: only the vblank";
}

TEST_F(NeogeoTiming, Ym2610InterruptReachesTheZ80Line) {
    TestMachine machine({test_cpu(CPU_68000, M68K_CLOCK, 1, neogeo_interrupt),
                         test_cpu(CPU_Z80 | CPU_FLAG_AUDIO, Z80_CLOCK)});
    machine.sample_rate = 44100;
    FakeZ80::after_instruction = [] {
        // The chip's interrupt is raised after instruction 10 and lowered after instruction 20, so
        // the order of the two changes is fixed.
        if (FakeZ80::live.instructions == 10) neogeo_ym2610_irq(1);
        if (FakeZ80::live.instructions == 20) neogeo_ym2610_irq(0);
    };
    NeogeoRegions regions(&machine.game);
    machine.run_frames(1);
    std::vector<int> states;
    for (const FakeCall &c : fake_calls(FakeOp::SetIrq))
        if (c.core == 1 && c.a == 0) states.push_back(c.b);
    EXPECT_EQ(states, (std::vector<int>{1, 0}));
}

} // namespace

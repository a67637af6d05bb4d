// Interrupts and frame timing, driven by fake cores: the vblank multiplier and the interrupts it spreads
// over the frame, the vblank sequence, frame updates over emulated seconds, deferred line changes and
// acknowledges, interrupt codes, the generic handlers, timed interrupts and the beam queries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "errorlog.h"
#include "fake_cpu.h"
#include "scheduler.h"
#include "test_machine.h"

namespace {

// Drives the scheduler with fake CPU cores and compares what they were asked to do, and at what
// emulated time, with values worked out by hand. A typical test fills in a TestMachine, runs it
// for a number of frames, and then reads either the log the fake cores keep or values gathered by
// callbacks during the run. That log, the error log, the fakes' cycles per instruction and the
// globals here are shared between machines, so a case that reads them has to reset them first. Two
// tests stop after cpu_init and call the interrupt functions directly, without running a frame.
constexpr int CLOCK = 1 << 20;
// Powers of two keep the sums exact: a frame is 1048576 / 64 = 16384 cycles, and 1/64 s has an
// exact binary value, which lets the tests use tolerances as tight as 1e-12.
constexpr int FPS = 64;
constexpr int FRAME = CLOCK / FPS;
constexpr double FRAME_TIME = 1.0 / FPS;

struct VblankCall {
    int cpu;
    double time;
    int interrupts_left;
};
std::vector<VblankCall> vblank_calls;

// The state is sampled inside the handler because the active CPU and the interrupts left change
// from call to call. It returns interrupt_none() since the value for "no interrupt" depends on the
// CPU type: -1 on a Z80, 0 on a 68000.
int record_vblank() {
    vblank_calls.push_back({cpu_get_active(), timer_now(), cpu_interrupts_left()});
    return interrupt_none();
}

class FrameTimingTest : public ::testing::Test {
  protected:
    // 64 cycles per instruction cut the 16384-cycle frame into 256 whole instructions. Two tests
    // below change the 68000's value, so it is set again before each test.
    void SetUp() override {
        vblank_calls.clear();
        FakeM68k::cycles_per_instruction = 64;
        FakeZ80::cycles_per_instruction = 64;
    }
    void TearDown() override {
        // A test that closes error_log itself must also set it to null, or the file would be
        // closed a second time here.
        if (error_log != nullptr) std::fclose(error_log);
        error_log = nullptr;
    }
    FakeCpuTable table;
};

// Counts of 4 and 6 need 12 ticks a frame: one CPU is then served on each third tick and the other
// on each second, so both get evenly spaced calls.
TEST_F(FrameTimingTest, VblankTicksAtTheLeastCommonMultipleSpreadEachCpusInterruptsEvenly) {
    struct Case {
        const char *name;
        std::vector<int> counts;
    };
    const Case cases[] = {
        {"1 and 260", {1, 260}},     {"4 and 6", {4, 6}}, {"2, 3 and 4", {2, 3, 4}},
        {"none on one CPU", {0, 3}}, {"one", {5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Called by hand for each case, because gtest runs it once per test and the calls of the
        // previous case would be counted again.
        SetUp();
        TestMachine machine{{}, FPS};
        // The second CPU is a Z80 and the others are 68000s, so mixed machines are covered as
        // well.
        for (size_t n = 0; n < c.counts.size(); n++)
            machine.spec.cpu[n] = test_cpu(n == 1 ? CPU_Z80 : CPU_68000, CLOCK, c.counts[n], record_vblank);
        machine.run_frames(2);
        for (size_t n = 0; n < c.counts.size(); n++) {
            SCOPED_TRACE(n);
            std::vector<VblankCall> mine;
            for (const VblankCall &v : vblank_calls)
                if (v.cpu == static_cast<int>(n)) mine.push_back(v);
            // A wrong size must end the test, as the loop below indexes mine up to this count. For
            // a CPU with no interrupts the expected size is 0 and the loop does nothing.
            ASSERT_EQ(mine.size(), static_cast<size_t>(2 * c.counts[n]));
            for (int k = 0; k < 2 * c.counts[n]; k++) {
                // Calls come at the end of each share of the frame, not at its start: with 4 a
                // frame the first is at 1/256 s and the fourth at 1/64 s, the frame's end.
                EXPECT_NEAR(mine[k].time, (k + 1) * FRAME_TIME / c.counts[n], 1e-12) << k;
                // With 4 a frame the values run 3, 2, 1, 0 and start again at 3, so the handler
                // that sees 0 is the frame's last.
                EXPECT_EQ(mine[k].interrupts_left, c.counts[n] - 1 - k % c.counts[n]) << k;
            }
        }
    }
}

// First argument of fake_cpu_mark, read back as FakeCall::a. The second, read back as b, is the
// vblank flag for the first two marks and the frame number for FRAME_UPDATE.
enum Mark { VBLANK_IRQ = 1, HISCORE_READ, FRAME_UPDATE };

int mark_vblank() {
    fake_cpu_mark(VBLANK_IRQ, cpu_in_vblank());
    return interrupt_none();
}
int mark_hiscore_read() {
    fake_cpu_mark(HISCORE_READ, cpu_in_vblank());
    return 0; // not ready: asked again at the next vblank
}

std::vector<std::string> vblank_sequence() {
    std::vector<std::string> out;
    for (const FakeCall &c : fake_calls(FakeOp::Mark)) {
        std::string name = c.a == VBLANK_IRQ ? "irq" : c.a == HISCORE_READ ? "hiscore" : "frame";
        // The number is added to frame marks alone. For the other two, b is the vblank flag, which
        // the test compares separately.
        if (c.a == FRAME_UPDATE) name += " " + std::to_string(c.b);
        out.push_back(name);
    }
    return out;
}

TEST_F(FrameTimingTest, VblankStartsOnTheFramesLastTickAndTheFrameIsDrawnAtItsEndOrStart) {
    struct Case {
        const char *name;
        uint32_t video_attributes;
        int vblank_duration;
        std::vector<std::string> sequence;
        // The first frame's end at 1/64 s, plus the vblank duration when the picture is drawn at
        // the vblank end.
        double first_update;
    };
    const Case cases[] = {
        {"drawn at the vblank end",
         0,
         0,
         {"hiscore", "irq", "hiscore", "frame 0", "irq", "hiscore", "frame 1"},
         FRAME_TIME},
        {"drawn at the vblank start",
         VIDEO_REFRESH_AT_VBLANK_START,
         0,
         {"hiscore", "irq", "frame 0", "hiscore", "irq", "frame 1", "hiscore"},
         FRAME_TIME},
        {"a long vblank delays the update",
         0,
         2500,
         {"hiscore", "irq", "hiscore", "frame 0", "irq", "hiscore", "frame 1"},
         FRAME_TIME + 2500e-6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake_cpu_log().clear();
        TestMachine machine{{test_cpu(CPU_68000, CLOCK, 1, mark_vblank)}, FPS};
        machine.spec.video_attributes = c.video_attributes;
        machine.spec.vblank_duration = c.vblank_duration;
        machine.game.hiscore_read = mark_hiscore_read;
        std::vector<double> updates;
        std::vector<int> in_vblank;
        // The update marks itself in the same log as the interrupt and the high-score read, so one
        // list shows the order of all three.
        machine.run_frames(2, [&] {
            fake_cpu_mark(FRAME_UPDATE, cpu_frame_number());
            updates.push_back(timer_now());
            in_vblank.push_back(cpu_in_vblank());
        });
        EXPECT_EQ(vblank_sequence(), c.sequence);
        // Guards the reads of updates[0] and in_vblank[0] below.
        ASSERT_EQ(updates.size(), 2u);
        EXPECT_NEAR(updates[0], c.first_update, 1e-12);
        // The vblank flag is set after a start-of-vblank update and still set during an end-of-vblank one.
        EXPECT_EQ(in_vblank[0], c.video_attributes ? 0 : 1);
        // The vblank interrupt comes before the vblank flag; the high-score retries see it set.
        std::vector<int> hiscore_in_vblank;
        for (const FakeCall &m : fake_calls(FakeOp::Mark)) {
            if (m.a == VBLANK_IRQ) {
                EXPECT_EQ(m.b, 0);
            }
            if (m.a == HISCORE_READ) hiscore_in_vblank.push_back(m.b);
        }
        // The first read comes before any vblank, with the flag clear. Since it reports "not
        // ready", each of the two vblanks brings one more, with the flag set.
        EXPECT_EQ(hiscore_in_vblank, (std::vector<int>{0, 1, 1}));
    }
}

TEST_F(FrameTimingTest, FrameUpdatesOverEmulatedSecondsMatchTheFrameRate) {
    struct Case {
        const char *name;
        int fps, slices, seconds, vblank_duration;
        int clock0, clock1;
    };
    const Case cases[] = {
        {"60 Hz, three seconds", 60, 1, 3, 0, 12000000, 4000000},
        {"59 Hz, two slices", 59, 2, 2, 0, 12000000, 6000000},
        {"60 Hz with a 2.5 ms vblank", 60, 1, 2, 2500, 12000000, 4000000},
        {"64 Hz, four slices", 64, 4, 2, 0, CLOCK, CLOCK / 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake_cpu_log().clear();
        TestMachine machine{{test_cpu(CPU_68000, c.clock0), test_cpu(CPU_Z80, c.clock1)}, c.fps};
        machine.spec.cpu_slices_per_frame = c.slices;
        machine.spec.vblank_duration = c.vblank_duration;
        // Bound and started by hand rather than through run_frames, because this run is ended by
        // emulated time and the number of updates is the result under test.
        machine.bind();
        ASSERT_EQ(cpu_init(), 0);
        // Static because the hook below captures nothing and can reach them only this way. They
        // keep their values between cases, hence the assignments that follow.
        static int updates;
        static double limit;
        updates = 0;
        limit = c.seconds;
        frame_quit_hook = [] {
            updates++;
            // The margin of 1e-9 absorbs rounding in the summed frame times, which could otherwise
            // cost one extra frame. With a 2.5 ms vblank, update 119 falls at about 1.986 s and
            // update 120 at 2.0025 s, so the two-second run still ends on 120.
            return timer_now() >= limit - 1e-9 ? 1 : 0;
        };
        cpu_run();
        frame_quit_hook = nullptr;
        EXPECT_EQ(updates, c.fps * c.seconds);
        // Each CPU ran its clock's worth of cycles, give or take the slice in progress.
        long long ran[2] = {0, 0};
        // For an Execute entry, b is the number of cycles that call ran. The sum is 64 bits wide,
        // so longer runs or faster clocks have room.
        for (const FakeCall &e : fake_calls(FakeOp::Execute))
            ran[e.cpu] += e.b;
        const int clocks[2] = {c.clock0, c.clock1};
        for (int n = 0; n < 2; n++) {
            // At 12 MHz, 60 frames and one slice, a slice is 200000 cycles. The allowance is two
            // slices, plus 30000 cycles for a 2.5 ms vblank because the last update comes that
            // much after the final second.
            double slice = static_cast<double>(clocks[n]) / (c.fps * c.slices);
            EXPECT_NEAR(ran[n], static_cast<double>(clocks[n]) * c.seconds,
                        2 * slice + c.vblank_duration * 1e-6 * clocks[n])
                << n;
        }
    }
}

// The CPU 1 calls of a run, as readable names.
std::vector<std::string> lines_of_cpu1() {
    std::vector<std::string> out;
    for (const FakeCall &c : fake_cpu_log()) {
        // CPU 0 is the one that makes the changes; entries for its own core would only blur the
        // list.
        if (c.cpu != 1) continue;
        if (c.op == FakeOp::SetIrq) out.push_back("irq " + std::to_string(c.a) + "=" + std::to_string(c.b));
        if (c.op == FakeOp::SetNmi) out.push_back("nmi=" + std::to_string(c.a));
        if (c.op == FakeOp::InternalInterrupt) out.push_back("internal " + std::to_string(c.a));
        if (c.op == FakeOp::Acknowledge)
            out.push_back("ack " + std::to_string(c.a) + " -> " + std::to_string(c.b));
    }
    return out;
}

// CPU 0 makes each change in the middle of its own slice, so CPU 1 is not the active CPU and the
// change has to be queued for it. The log of CPU 1 then shows the order in which its core saw line
// changes and acknowledges.
TEST_F(FrameTimingTest, LineChangesReachTheCoreAtTheNextBoundary) {
    struct Case {
        const char *name;
        std::function<void()> act; // by CPU 0, on CPU 1 whose line 0 has vector 0x38
        std::vector<std::string> calls;
        const char *log;
    };
    const Case cases[] = {
        {"assert stays until cleared",
         [] { cpu_set_irq_line(1, 0, LINE_ASSERT); },
         {"irq 0=1", "ack 0 -> 56"},
         ""},
        // the acknowledge clears a held line before it hands back the vector
        {"hold is cleared by the acknowledge",
         [] { cpu_set_irq_line(1, 0, LINE_HOLD); },
         {"irq 0=1", "irq 0=0", "ack 0 -> 56"},
         ""},
        {"pulse", [] { cpu_set_irq_line(1, 0, LINE_PULSE); }, {"irq 0=1", "irq 0=0"}, ""},
        {"clear", [] { cpu_set_irq_line(1, 0, LINE_CLEAR); }, {"irq 0=0"}, ""},
        {"unknown state",
         [] { cpu_set_irq_line(1, 0, 5); },
         {},
         "cpu_manualirqcallback cpu #1, line 0, unknown state 5\n"},
        {"a line beyond the CPU's count reaches the core but keeps no vector",
         [] {
             cpu_set_irq_line_vector(1, 3, 0x99);
             cpu_set_irq_line(1, 3, LINE_HOLD);
         },
         {"irq 3=1", "irq 3=0", "ack 3 -> 0"},
         ""},
        {"raised interrupt holds the line with its code as the vector",
         [] { cpu_raise_interrupt(1, 0xd7); },
         {"irq 0=1", "irq 0=0", "ack 0 -> 215"},
         ""},
        {"internal interrupt", [] { cpu_cause_internal_interrupt(1, 7); }, {"internal 7"}, ""},
        {"nmi assert", [] { cpu_set_nmi_line(1, LINE_ASSERT); }, {"nmi=1"}, ""},
        {"nmi hold", [] { cpu_set_nmi_line(1, LINE_HOLD); }, {"nmi=1"}, ""},
        {"nmi pulse", [] { cpu_set_nmi_line(1, LINE_PULSE); }, {"nmi=1", "nmi=0"}, ""},
        {"nmi clear", [] { cpu_set_nmi_line(1, LINE_CLEAR); }, {"nmi=0"}, ""},
        {"nmi unknown state",
         [] { cpu_set_nmi_line(1, 9); },
         {},
         "cpu_manualnmicallback cpu #1 unknown state 9\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeM68k::clear();
        fake_cpu_log().clear();
        error_log = std::tmpfile();
        // Static so that the hook, which captures nothing, can find the case being run.
        static const Case *current;
        current = &c;
        FakeM68k::after_instruction = [] {
            // Acts once, after the first instruction of CPU 0. Without this test the change would
            // be repeated after each instruction of the frame.
            if (FakeM68k::live.instructions != 1) return;
            // Set before the case acts, so that plain line changes are acknowledged with 0x38
            // (56), while cpu_raise_interrupt can still replace it with its own code, 0xd7 (215).
            cpu_set_irq_line_vector(1, 0, 0x38);
            current->act();
        };
        TestMachine machine{{test_cpu(CPU_68000, CLOCK), test_cpu(CPU_Z80, CLOCK)}, FPS};
        machine.run_frames(1);
        EXPECT_EQ(lines_of_cpu1(), c.calls);
        // The reset writes its own line to the log first, so even a case with an empty log text
        // expects that line and nothing after it.
        EXPECT_EQ(read_whole_file(error_log), std::string("Machine reset\n") + c.log);
        std::fclose(error_log);
        error_log = nullptr;
    }
}

TEST_F(FrameTimingTest, InterruptCodesBecomeLinesAndVectorsByCpuType) {
    struct Case {
        const char *name;
        int cpu, code;
        std::vector<std::string> calls; // of the core, then of an acknowledge on `line`
        int line, vector;               // vector: what the acknowledge returns, for an IRQ
    };
    // Marks the cases whose acknowledge result is not compared. It cannot be -1, because that is
    // the real answer of the 68000 interrupt cases.
    const int NONE = 0x7fff;
    const Case cases[] = {
        {"Z80 no interrupt", 1, -1, {}, 0, NONE},
        {"Z80 nmi", 1, -2, {"nmi=1", "nmi=0"}, 0, NONE},
        {"Z80 code is the vector", 1, 0xd7, {"irq 0=1", "irq 0=0"}, 0, 0xd7},
        {"68000 no interrupt", 0, 0, {}, 0, NONE},
        {"68000 level is the line", 0, 4, {"irq 4=1", "irq 4=0"}, 4, -1},
        {"68000 other code is line 0", 0, 9, {"irq 0=1", "irq 0=0"}, 0, -1},
        {"68000 nmi code", 0, -1, {"nmi=1", "nmi=0"}, 0, NONE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake_cpu_log().clear();
        TestMachine machine{{test_cpu(CPU_68000, CLOCK), test_cpu(CPU_Z80, CLOCK)}, FPS};
        machine.bind();
        ASSERT_EQ(cpu_init(), 0);
        cpu_generate_interrupt(c.cpu, nullptr, c.code);
        // Delivered in the CPU's own context.
        for (const FakeCall &f : fake_cpu_log())
            EXPECT_EQ(f.cpu, c.cpu);
        // No core is running, so the test plays its part and calls the acknowledge itself. For a
        // held IRQ this is what produces the "=0" entry, so the log must be read after it.
        int vector = c.cpu == 0 ? irq_acknowledge_cpu0(c.line) : irq_acknowledge_cpu1(c.line);
        if (c.vector != NONE) {
            EXPECT_EQ(vector, c.vector);
        }
        std::vector<std::string> calls;
        for (const FakeCall &f : fake_cpu_log()) {
            if (f.op == FakeOp::SetIrq)
                calls.push_back("irq " + std::to_string(f.a) + "=" + std::to_string(f.b));
            if (f.op == FakeOp::SetNmi) calls.push_back("nmi=" + std::to_string(f.a));
        }
        EXPECT_EQ(calls, c.calls);
    }
}

// The cases build on each other: the latched vector, the disable and the re-enable stay in force
// for the rows that follow, so their order matters.
TEST_F(FrameTimingTest, GenericHandlersFollowTheEnableAndTheLatchedVector) {
    TestMachine machine{{test_cpu(CPU_68000, CLOCK), test_cpu(CPU_Z80, CLOCK)}, FPS};
    machine.bind();
    ASSERT_EQ(cpu_init(), 0);
    reset_interrupt_enables();
    struct Case {
        const char *name;
        int cpu;
        std::function<void()> act;
        int irq, nmi, level3, none;
    };
    const Case cases[] = {
        {"Z80 after reset: vector 0xff", 1, [] {}, 0xff, -2, 3, -1},
        {"Z80 latched vector", 1, [] { interrupt_vector_write(0, 0xcf); }, 0xcf, -2, 3, -1},
        {"Z80 disabled", 1, [] { interrupt_enable_write(0, 0); }, -1, -1, 0, -1},
        {"68000 enabled", 0, [] {}, -1, -1, 3, 0},
        {"68000 disabled", 0, [] { interrupt_enable_write(0, 0); }, 0, 0, 0, 0},
        {"68000 enabled again", 0, [] { interrupt_enable_write(0, 1); }, -1, -1, 3, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The handlers and the write functions work on the active CPU, which is set by hand here
        // because nothing is running. It goes back to -1, no CPU, after each row.
        cpu_set_active(c.cpu);
        c.act();
        EXPECT_EQ(interrupt_irq(), c.irq);
        EXPECT_EQ(interrupt_nmi(), c.nmi);
        EXPECT_EQ(interrupt_level_3(), c.level3);
        EXPECT_EQ(interrupt_none(), c.none);
        cpu_set_active(-1);
    }
    // A new vector and a disable each cleared the lines at the next boundary: NMI and every IRQ line.
    fake_cpu_log().clear();
    int cpu, cycles;
    // Picking the next CPU is the boundary at which queued line changes are delivered. The CPU and
    // cycles it returns are not needed.
    timer_pick_next_cpu(&cpu, &cycles);
    std::vector<std::pair<int, FakeOp>> clears;
    for (const FakeCall &f : fake_cpu_log())
        clears.push_back({f.cpu, f.op});
    std::vector<std::pair<int, FakeOp>> expected = {{1, FakeOp::SetNmi},
                                                    {1, FakeOp::SetIrq},
                                                    {1, FakeOp::SetNmi},
                                                    {1, FakeOp::SetIrq},
                                                    {0, FakeOp::SetNmi}};
    for (int line = 0; line < 8; line++)
        expected.push_back({0, FakeOp::SetIrq});
    EXPECT_EQ(clears, expected);
}

int timed_interrupts;
int count_timed() {
    timed_interrupts++;
    return interrupt_none();
}

// One number carries two units. 49999 is read as Hz and gives 12499.75 interrupts in a quarter
// second, while 50000 is read as a period of 50 microseconds, or 20000 a second, and gives 5000.
TEST_F(FrameTimingTest, TimedInterruptRateIsHertzBelow50000AndNanosecondsAbove) {
    struct Case {
        const char *name;
        int rate;
        double expected; // in a quarter of a second
    };
    const Case cases[] = {
        {"120 Hz", 120, 30},
        {"49999 Hz", 49999, 12499.75},
        {"50000 ns", 50000, 5000},
        {"once after the reset", -1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        timed_interrupts = 0;
        TestMachine machine{{test_cpu(CPU_68000, CLOCK)}, FPS};
        machine.spec.cpu[0].timed_interrupt = count_timed;
        machine.spec.cpu[0].timed_interrupt_rate = c.rate;
        machine.run_frames(FPS / 4);
        EXPECT_NEAR(timed_interrupts, c.expected, 1.0);
        // The tolerance of 1 above would also accept 0 or 2 calls, so the one-shot case needs an
        // exact comparison.
        if (c.rate < 0) {
            EXPECT_EQ(timed_interrupts, 1);
        }
    }
}

std::vector<double> game_timer_fired;
void game_timer(int) {
    game_timer_fired.push_back(timer_now());
}

// If the handle of the fired one-shot were kept, the second reset would remove whatever timer had
// taken over its node. Three game timers are started to take that node, and each must still fire
// after the reset.
TEST_F(FrameTimingTest, OnceAfterResetTimerLeavesNoHandleForTheNextResetToRemove) {
    timed_interrupts = 0;
    game_timer_fired.clear();
    TestMachine machine{{test_cpu(CPU_68000, CLOCK)}, FPS};
    machine.spec.cpu[0].timed_interrupt = count_timed;
    machine.spec.cpu[0].timed_interrupt_rate = -1;
    static int frame;
    frame = 0;
    int frames_after_reset = 0;
    machine.run_frames(FPS, [&] {
        frame++;
        // The first frames reuse the pool node the fired timer went back to.
        if (frame <= 3) timer_set_oneshot(0.5, 0, game_timer);
        if (frame == 4) request_machine_reset();
        if (frame > 4) frames_after_reset++;
    });
    // One for the reset at the start and one for the reset requested in frame 4.
    EXPECT_EQ(timed_interrupts, 2);
    ASSERT_EQ(game_timer_fired.size(), 3u);
    // Started at the ends of frames 1 to 3, the timers are due at about 0.516, 0.531 and 0.547 s,
    // well after the reset at about 0.063 s and before the run ends at 1 s.
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(game_timer_fired[k], (k + 1) * FRAME_TIME + 0.5, 1e-9);
    // The run goes on to its 64th frame despite the reset, which leaves 60 updates after the
    // fourth.
    EXPECT_EQ(frames_after_reset, FPS - 4);
}

struct BeamProbe {
    int scanline, beam_x, into, to_end, per_frame, to_interrupt, scale_up, scale_down, frame, vblank;
    double to_line[3], line_period;
};
BeamProbe probe;
// A timer callback, so the queries are made at a chosen moment within a frame. The values are
// listed in the order of BeamProbe's fields, which must be kept when a field is added.
void take_probe(int) {
    probe = {cpu_get_scanline(),
             cpu_beam_x(),
             cpu_cycles_into_frame(),
             cpu_cycles_to_frame_end(),
             cpu_cycles_per_frame(),
             cpu_cycles_to_interrupt(),
             cpu_scale_by_frame_position(1000),
             cpu_scale_by_frame_position(-1000),
             cpu_frame_number(),
             cpu_in_vblank(),
             {cpu_time_to_scanline(0), cpu_time_to_scanline(32), cpu_time_to_scanline(33)},
             cpu_scanline_period()};
}

TEST_F(FrameTimingTest, BeamQueriesFollowTheTimeSinceTheFrameBegan) {
    // 256 lines of 64 cycles each; 4 vblank interrupts a frame, 64 lines apart.
    const double line = FRAME_TIME / 256;
    struct Case {
        const char *name;
        double lines_in; // into the second frame
        BeamProbe expected;
    };
    const Case cases[] = {
        {"half-way along line 32",
         32.5,
         {32,
          160,
          2080,
          FRAME - 2080,
          FRAME,
          2016,
          126,
          -126,
          1,
          0,
          {223.5 * line, FRAME_TIME - 0.5 * line, 0.5 * line},
          line}},
        {"at the start of line 32",
         32,
         {32, 0, 2048, FRAME - 2048, FRAME, 2048, 125, -125, 1, 0, {224 * line, FRAME_TIME, line}, line}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine machine{{test_cpu(CPU_68000, CLOCK, 4, interrupt_none)}, FPS};
        machine.spec.screen_height = 256;
        static double at;
        at = FRAME_TIME + c.lines_in * line;
        // The update of frame 0 runs when the second frame begins, so the delay comes to lines_in
        // lines. The test on the frame number keeps the next update from setting a second probe.
        machine.run_frames(2, [] {
            if (cpu_frame_number() == 0) timer_set_oneshot(at - timer_now(), 0, take_probe);
        });
        const BeamProbe &e = c.expected;
        EXPECT_EQ(probe.scanline, e.scanline);
        EXPECT_EQ(probe.beam_x, e.beam_x);
        EXPECT_EQ(probe.into, e.into);
        EXPECT_EQ(probe.to_end, e.to_end);
        EXPECT_EQ(probe.per_frame, e.per_frame);
        EXPECT_EQ(probe.to_interrupt, e.to_interrupt);
        EXPECT_EQ(probe.scale_up, e.scale_up);
        EXPECT_EQ(probe.scale_down, e.scale_down);
        EXPECT_EQ(probe.frame, e.frame);
        EXPECT_EQ(probe.vblank, e.vblank);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(probe.to_line[k], e.to_line[k], 1e-12) << k;
        EXPECT_DOUBLE_EQ(probe.line_period, e.line_period);
    }
}

TEST_F(FrameTimingTest, ScanlinePeriodLeavesOutTheVblank) {
    TestMachine machine{{test_cpu(CPU_68000, CLOCK)}, FPS};
    machine.spec.vblank_duration = 1000;
    // Rows 16 to 239 make 224 visible lines, which share the 14.625 ms left of the 15.625 ms frame
    // after a 1 ms vblank.
    machine.spec.visible_area = {0, 319, 16, 239};
    double period = 0;
    machine.run_frames(1, [&] { period = cpu_scanline_period(); });
    EXPECT_DOUBLE_EQ(period, (FRAME_TIME - 1000e-6) / 224);
}

TEST_F(FrameTimingTest, CycleCountsOfTheRunningSlice) {
    TestMachine machine{{test_cpu(CPU_68000, CLOCK)}, FPS};
    FakeM68k::cycles_per_instruction = 4;
    std::vector<int> seen;
    FakeM68k::after_instruction = [&] {
        // 4196 instructions of 4 cycles are 16784, one whole frame and 400 cycles. Run and
        // remaining count from the start of the current slice, here a full frame, while the total
        // goes back to the start of the run.
        if (FakeM68k::live.instructions == FRAME / 4 + 100)
            seen = {cpu_cycles_run(), cpu_cycles_remaining(), cpu_total_cycles()};
    };
    machine.run_frames(2);
    EXPECT_EQ(seen, (std::vector<int>{400, FRAME - 400, FRAME + 400}));
}

TEST_F(FrameTimingTest, CycleTotalOutlastsTheRangeOfAnInt) {
    // A gigahertz CPU runs past 2^31 cycles in its third second; the total must keep counting.
    constexpr int GIGAHERTZ = 1000000000;
    TestMachine machine{{test_cpu(CPU_68000, GIGAHERTZ)}, FPS};
    // Four instructions of 3906250 cycles fill a frame of 15625000, which keeps the 192 frames
    // cheap to run.
    FakeM68k::cycles_per_instruction = GIGAHERTZ / FPS / 4;
    fake_cpu_logging = false;
    int64_t last_total = 0;
    // Overwritten on each update, so the last frame's value stays. The cast to unsigned turns a
    // wrapped negative int back into its low 32 bits: -1294967296 becomes 3000000000.
    machine.run_frames(3 * FPS, [&] { last_total = static_cast<uint32_t>(cpu_total_cycles()); });
    fake_cpu_logging = true;
    // The int the query answers in wraps; its low 32 bits still follow the clock.
    const int64_t expected = int64_t(3) * GIGAHERTZ;
    // 3000000000 is above 2^31 but below 2^32, so the remainder leaves it as it is. Two frames,
    // 31250000 cycles, are allowed either way.
    EXPECT_NEAR(double(last_total), double(expected % (int64_t(1) << 32)), 2.0 * GIGAHERTZ / FPS);
}

} // namespace

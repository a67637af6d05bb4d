// The scheduler and main loop, driven by fake cores: the CPUs' rotation and budgets, context swaps of a
// shared core, suspend, hold and triggers, the reset and shut-down order, the watchdog and the audio CPU
// of a machine without sound.
#include "scheduler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "errorlog.h"
#include "fake_cpu.h"
#include "test_machine.h"

namespace {

// 2^20 Hz at 64 frames a second: 16384 cycles a frame, and every time below converts exactly.
constexpr int CLOCK = 1 << 20;
constexpr int FPS = 64;
constexpr int FRAME = CLOCK / FPS;
constexpr double CYCLE = 1.0 / CLOCK;

// A slice as the core saw it: its budget and the cycles of the instructions it really ran before its
// counter ran out (a cut slice reports the whole budget as run; the lost rest is the timers' business).
struct Slice {
    int cpu, budget, executed;
    bool operator==(const Slice &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Slice &s) {
    return os << "{cpu " << s.cpu << ", budget " << s.budget << ", executed " << s.executed << "}";
}

// Turns the logged Execute calls into slices. The log counts instructions, and each takes 4 cycles
// on the fake core. The default limit is the largest size_t, which means all of them.
std::vector<Slice> slices(size_t limit = ~size_t{0}) {
    std::vector<Slice> out;
    for (const FakeCall &c : fake_calls(FakeOp::Execute))
        if (out.size() < limit) out.push_back({c.cpu, c.a, c.c * 4});
    return out;
}

std::vector<int> slice_cpus() {
    std::vector<int> out;
    for (const Slice &s : slices())
        out.push_back(s.cpu);
    return out;
}

// Runs `action` once, at the first instruction a CPU runs on the fake core.
template <class Core> void on_first_instruction(std::function<void()> action) {
    // The flag lives inside the closure, hence mutable. The hook belongs to the core type, so it
    // stays installed until it is cleared or replaced, and CPUs sharing a core share the one
    // action.
    Core::after_instruction = [action, done = false]() mutable {
        if (done) return;
        done = true;
        action();
    };
}

class SchedulerTest : public ::testing::Test {
  protected:
    // error_log is global, so a test that points it to a file must not pass that file on to the
    // next.
    void TearDown() override { error_log = nullptr; }
    FakeCpuTable table;
};

TEST_F(SchedulerTest, CpusTakeTurnsUpToTheNextTimer) {
    struct Case {
        const char *name;
        std::vector<MachineCpu> cpus;
        int slices_per_frame;
        int sample_rate;
        int frames;
        std::vector<int> order; // the last frame's update picks one more slice before the loop ends
    };
    // Each order ends with one extra slice of CPU 0. Two CPUs over two frames give 0, 1, 0, 1 and
    // then 0. An audio CPU on a machine with sample rate 0 gets no slice at all, so CPU 0 runs
    // alone.
    const Case cases[] = {
        {"two CPUs", {test_cpu(CPU_68000, CLOCK), test_cpu(CPU_Z80, CLOCK)}, 1, 0, 2, {0, 1, 0, 1, 0}},
        {"two slices a frame",
         {test_cpu(CPU_68000, CLOCK), test_cpu(CPU_Z80, CLOCK)},
         2,
         0,
         1,
         {0, 1, 0, 1, 0}},
        {"three CPUs",
         {test_cpu(CPU_68000, CLOCK), test_cpu(CPU_Z80, CLOCK), test_cpu(CPU_68000, CLOCK)},
         1,
         0,
         1,
         {0, 1, 2, 0}},
        {"audio CPU without sound",
         {test_cpu(CPU_68000, CLOCK), test_cpu(CPU_Z80 | CPU_FLAG_AUDIO, CLOCK)},
         1,
         0,
         2,
         {0, 0, 0}},
        {"audio CPU with sound",
         {test_cpu(CPU_68000, CLOCK), test_cpu(CPU_Z80 | CPU_FLAG_AUDIO, CLOCK)},
         1,
         44100,
         1,
         {0, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The log is shared by all machines, so slices of the case before would be counted here
        // too.
        fake_cpu_log().clear();
        TestMachine machine{{}, FPS};
        for (size_t n = 0; n < c.cpus.size(); n++)
            machine.spec.cpu[n] = c.cpus[n];
        machine.spec.cpu_slices_per_frame = c.slices_per_frame;
        machine.sample_rate = c.sample_rate;
        machine.run_frames(c.frames);
        EXPECT_EQ(slice_cpus(), c.order);
        // The CPUs of these cases have equal clocks, so one budget holds for all: 16384 cycles
        // with one slice a frame, 8192 with two. The extra slice at the end has it as well.
        for (const Slice &s : slices())
            EXPECT_EQ(s.budget, FRAME / c.slices_per_frame);
    }
}

TEST_F(SchedulerTest, BudgetConvertsTheSpanToEachCpusClock) {
    TestMachine machine{{test_cpu(CPU_68000, 12 * CLOCK), test_cpu(CPU_Z80, CLOCK / 2)}, FPS};
    machine.run_frames(1);
    // Both slices cover the same 1/64 second. At twelve times the base clock that is 196608
    // cycles, at half of it 8192.
    EXPECT_EQ(slices(2), (std::vector<Slice>{{0, 12 * FRAME, 12 * FRAME}, {1, FRAME / 2, FRAME / 2}}));
}

TEST_F(SchedulerTest, CpusOfOneCoreKeepTheirOwnStateThroughContextSwaps) {
    // The reset parameter points to each CPU's start address. Two different ones make a mix-up of
    // the saved registers visible.
    static const uint32_t start[2] = {0x100, 0x200};
    TestMachine machine{{test_cpu(CPU_Z80, CLOCK), test_cpu(CPU_Z80, CLOCK)}, FPS};
    machine.spec.cpu[0].reset_param = const_cast<uint32_t *>(&start[0]);
    machine.spec.cpu[1].reset_param = const_cast<uint32_t *>(&start[1]);
    std::vector<uint32_t> pcs;
    std::string dump;
    machine.run_frames(2, [&] {
        EXPECT_EQ(cpu_n_shares_core(0), 1);
        for (int n = 0; n < 2; n++)
            pcs.push_back(static_cast<const FakeCpuRegisters *>(cpu_n_context(n))->pc);
        // Overwritten at each frame, so after the run it holds the state at the end of the second
        // frame.
        dump = cpu_dump_state(1);
    });
    const uint32_t per_frame = FRAME / 4; // instructions
    // A frame is 16384 / 4 = 4096 (0x1000) instructions, each moving the counter by one. The
    // expected values are 0x1100 and 0x1200, then 0x2100 and 0x2200, the last of which is also the
    // PC in the dump.
    EXPECT_EQ(pcs, (std::vector<uint32_t>{0x100 + per_frame, 0x200 + per_frame, 0x100 + 2 * per_frame,
                                          0x200 + 2 * per_frame}));
    EXPECT_EQ(dump.substr(0, 23), "CPU #1 [Fake1]\nPC:2200 ");
    // Every slice starts with the CPU's own state and its own op-code base.
    auto bases = fake_calls(FakeOp::SetOpcodeBase);
    ASSERT_GE(bases.size(), 2u);
    EXPECT_EQ(bases[0].a, 0x100);
    EXPECT_EQ(bases[1].a, 0x200);
    const auto &log = fake_cpu_log();
    // The base must be set directly after the context is loaded, because it depends on that CPU's
    // program counter. The loop starts at 1 since it looks at the entry before.
    for (size_t i = 1; i < log.size(); i++)
        if (log[i].op == FakeOp::SetOpcodeBase) {
            EXPECT_EQ(log[i - 1].op, FakeOp::SetContext) << i;
        }
}

TEST_F(SchedulerTest, CpusOnDifferentCoresCopyNoContext) {
    TestMachine machine{{test_cpu(CPU_68000, CLOCK), test_cpu(CPU_Z80, CLOCK)}, FPS};
    machine.run_frames(3);
    // With a core to itself a CPU's registers can stay in the core, so saving and restoring them
    // would be wasted work.
    EXPECT_TRUE(fake_calls(FakeOp::SetContext).empty());
    EXPECT_TRUE(fake_calls(FakeOp::GetContext).empty());
}

TEST_F(SchedulerTest, SuspendHoldAndTriggers) {
    struct Case {
        const char *name;
        std::function<void()> cpu0, cpu1; // run at each CPU's first instruction
        std::vector<Slice> first;
    };
    // A yield gives up the time that passes, a hold makes it up later. With FRAME at 16384, CPU 0
    // stops after 4 cycles: after a yield its next budget is 16384, after a hold 2 * 16384 - 4 =
    // 32764. For a wait of 1000 cycles the timer falls at 1004, so CPU 1 runs to there. CPU 0 then
    // gets 15380 cycles after a yield but 16380 after a hold. A wake-up by CPU 1 at its own cycle
    // 4 costs CPU 0 nothing.
    const Case cases[] = {
        {"yield to the next slice loses the rest",
         [] { cpu_yield_to_next_slice(); },
         nullptr,
         {{0, FRAME, 4}, {1, FRAME, FRAME}, {0, FRAME, FRAME}, {1, FRAME, FRAME}}},
        {"hold to the next slice catches up",
         [] { cpu_hold_to_next_slice(); },
         nullptr,
         {{0, FRAME, 4}, {1, FRAME, FRAME}, {0, 2 * FRAME - 4, 2 * FRAME - 4}, {1, FRAME, FRAME}}},
        {"a trigger nobody waits for still ends the slice",
         [] { timer_fire_trigger(12345); },
         nullptr,
         {{0, FRAME, 4}, {1, FRAME, FRAME}, {0, FRAME - 4, FRAME - 4}, {0, FRAME, FRAME}}},
        {"yield for time sleeps until its moment",
         [] { cpu_yield_for_time(1000 * CYCLE); },
         nullptr,
         {{0, FRAME, 4}, {1, 1004, 1004}, {0, FRAME - 1004, FRAME - 1004}, {1, FRAME - 1004, FRAME - 1004}}},
        {"hold for time runs the waited time afterwards",
         [] { cpu_hold_for_time(1000 * CYCLE); },
         nullptr,
         {{0, FRAME, 4}, {1, 1004, 1004}, {0, FRAME - 4, FRAME - 4}, {1, FRAME - 1004, FRAME - 1004}}},
        {"woken by the other CPU's trigger",
         [] { cpu_yield_until_trigger(77); },
         [] { timer_fire_trigger(77); },
         {{0, FRAME, 4}, {1, FRAME, 4}, {0, FRAME - 4, FRAME - 4}, {1, FRAME - 4, FRAME - 4}}},
        {"woken by an interrupt line change",
         [] { cpu_yield_until_interrupt(); },
         [] { cpu_set_irq_line(0, 0, LINE_ASSERT); },
         {{0, FRAME, 4}, {1, FRAME, 4}, {0, FRAME - 4, FRAME - 4}, {1, FRAME - 4, FRAME - 4}}},
        {"a cleared line wakes nobody",
         [] { cpu_yield_until_interrupt(); },
         [] { cpu_set_irq_line(0, 0, LINE_CLEAR); },
         {{0, FRAME, 4}, {1, FRAME, 4}, {1, FRAME - 4, FRAME - 4}, {1, FRAME, FRAME}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the hooks of the case before. Without this, a case that gives no action for a
        // CPU would run the old one.
        FakeM68k::clear();
        FakeZ80::clear();
        fake_cpu_log().clear();
        // An empty function must not be installed, since calling it would throw.
        if (c.cpu0) on_first_instruction<FakeM68k>(c.cpu0);
        if (c.cpu1) on_first_instruction<FakeZ80>(c.cpu1);
        TestMachine machine{{test_cpu(CPU_68000, CLOCK), test_cpu(CPU_Z80, CLOCK)}, FPS};
        machine.run_frames(2);
        // Four slices are enough to show the stop, the other CPU's turn and the resumption. What
        // follows is ordinary rotation.
        EXPECT_EQ(slices(4), c.first);
    }
}

TEST_F(SchedulerTest, SuspendedAndHeldStateIsReported) {
    TestMachine machine{{test_cpu(CPU_68000, CLOCK), test_cpu(CPU_Z80, CLOCK)}, FPS};
    machine.bind();
    // The machine is initialised but not run, so the states below change through the listed calls
    // alone.
    ASSERT_EQ(cpu_init(), 0);
    struct Case {
        const char *name;
        std::function<void()> act;
        int suspended, held, running;
    };
    // The steps build on each other and must keep their order: each trigger step acts on the wait
    // set up just before it. A held CPU still counts as running, a suspended one does not. The
    // hold on trigger 6 survives trigger 0 and is ended by the machine's own stop.
    const Case cases[] = {
        {"as built", [] {}, 1, 0, 0},
        {"resumed", [] { timer_suspend_cpu(1, 0); }, 0, 0, 1},
        {"held", [] { timer_hold_cpu(1, 1); }, 0, 1, 1},
        {"waiting for a trigger", [] { timer_suspend_cpu_until_trigger(1, 5); }, 1, 0, 0},
        {"its trigger fired", [] { timer_fire_trigger(5); }, 0, 0, 1},
        {"held for a trigger", [] { timer_hold_cpu_until_trigger(1, 6); }, 0, 1, 1},
        {"trigger 0 wakes nobody", [] { timer_fire_trigger(0); }, 0, 1, 1},
        {"stopped by the machine", [] { cpu_set_running(1, 0); }, 1, 0, 0},
        {"started by the machine", [] { cpu_set_running(1, 1); }, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(timer_is_cpu_suspended(1), c.suspended);
        EXPECT_EQ(timer_is_cpu_held(1), c.held);
        EXPECT_EQ(cpu_is_running(1), c.running);
    }
    // The machine has two CPUs. A number beyond them reports as not running.
    EXPECT_EQ(cpu_is_running(4), 0);
}

// Marks go into the same log as the cores' calls, which is what lets the tests check the order of
// machine callbacks against resets and slices.
enum Mark { MACHINE_INIT = 1, HISCORE_READ, HISCORE_WRITE, FRAME_DONE };

void mark_machine_init() {
    fake_cpu_mark(MACHINE_INIT);
}
int mark_hiscore_read() {
    fake_cpu_mark(HISCORE_READ);
    return 1;
}
void mark_hiscore_write() {
    fake_cpu_mark(HISCORE_WRITE);
}

// The calls that make up resets and shut-downs, as readable names.
std::vector<std::string> lifecycle_calls() {
    std::vector<std::string> out;
    // Context swaps and op-code bases are dropped, as they would bury the order being tested. Exit
    // is logged by core and the others by CPU, since a core is shut down as a whole.
    for (const FakeCall &c : fake_cpu_log()) {
        std::string cpu = std::to_string(c.cpu);
        switch (c.op) {
        case FakeOp::Reset: out.push_back("reset " + cpu); break;
        case FakeOp::SetCallback: out.push_back("callback " + cpu); break;
        case FakeOp::Exit: out.push_back("exit core " + std::to_string(c.core)); break;
        case FakeOp::Execute: out.push_back("execute " + cpu); break;
        case FakeOp::Mark:
            out.push_back(c.a == MACHINE_INIT    ? "machine_init"
                          : c.a == HISCORE_READ  ? "hiscore_read"
                          : c.a == HISCORE_WRITE ? "hiscore_write"
                                                 : "frame");
            break;
        default: break;
        }
    }
    return out;
}

class ResetOrderTest : public SchedulerTest {
  protected:
    // The machine member is already built when this body runs, and the callbacks are in place
    // before a test starts it.
    ResetOrderTest() {
        machine.spec.machine_init = mark_machine_init;
        machine.game.hiscore_read = mark_hiscore_read;
        machine.game.hiscore_write = mark_hiscore_write;
    }
    TestMachine machine{{test_cpu(CPU_68000, CLOCK), test_cpu(CPU_Z80, CLOCK)}, FPS};
};

TEST_F(ResetOrderTest, ResetRunsMachineInitThenEachCpuThenTheFrameStateAndShutDownUndoesIt) {
    machine.run_frames(1, [] { fake_cpu_mark(FRAME_DONE); });
    // The slice after the frame mark is the extra one picked before the loop notices that the run
    // is over. The high scores are written before the cores are shut down.
    EXPECT_EQ(lifecycle_calls(),
              (std::vector<std::string>{"machine_init", "reset 0", "callback 0", "reset 1", "callback 1",
                                        // the active CPU stays on the last one until the first slice
                                        "hiscore_read", "execute 0", "execute 1", "frame", "execute 0",
                                        "hiscore_write", "exit core 2", "exit core 1"}));
    // The log stores the CPU that was active at the mark. CPU 1 was reset last, so it is still the
    // active one when the high scores are read.
    for (const FakeCall &c : fake_calls(FakeOp::Mark))
        if (c.a == HISCORE_READ) {
            EXPECT_EQ(c.cpu, 1);
        }
}

TEST_F(ResetOrderTest, ResetRequestedInASliceTakesEffectAfterIt) {
    on_first_instruction<FakeM68k>(request_machine_reset);
    machine.run_frames(1);
    auto calls = lifecycle_calls();
    // Just the start of the sequence is compared, because the run goes on after the reset. Were
    // there fewer calls, resize would add empty strings and the comparison would fail.
    calls.resize(12);
    EXPECT_EQ(calls, (std::vector<std::string>{"machine_init", "reset 0", "callback 0", "reset 1",
                                               "callback 1", "hiscore_read", "execute 0", "hiscore_write",
                                               "machine_init", "reset 0", "callback 0", "reset 1"}));
    // The request came at the first instruction, yet the slice ran its full budget. CPU 1 gets no
    // turn before the whole machine is reset.
    EXPECT_EQ(slices(1), (std::vector<Slice>{{0, FRAME, FRAME}}));
}

TEST_F(ResetOrderTest, ScheduledResetOfOneCpuComesAtTheNextBoundary) {
    // Unlike the reset of the whole machine, this one cuts the slice. CPU 0 stops at cycle 4, CPU
    // 1 runs its 4 cycles and is reset, and CPU 0 then gets the remaining 16380.
    on_first_instruction<FakeM68k>([] { cpu_schedule_reset(1); });
    machine.run_frames(1);
    auto calls = lifecycle_calls();
    calls.resize(10);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"machine_init", "reset 0", "callback 0", "reset 1", "callback 1",
                                        // CPU 1 first catches up with the moment of the reset
                                        "hiscore_read", "execute 0", "execute 1", "reset 1", "callback 1"}));
    // After the timers have fired, picking starts again at CPU 0.
    EXPECT_EQ(slices(3), (std::vector<Slice>{{0, FRAME, 4}, {1, 4, 4}, {0, FRAME - 4, FRAME - 4}}));
}

TEST_F(SchedulerTest, AudioCpuWithoutSoundSleepsAlsoAfterAReset) {
    TestMachine machine{{test_cpu(CPU_68000, CLOCK), test_cpu(CPU_Z80 | CPU_FLAG_AUDIO, CLOCK)}, FPS};
    // CPU 1 is woken on purpose just before each reset, so that it stays silent only if the reset
    // puts it to sleep again.
    machine.run_frames(4, [] {
        cpu_set_running(1, 1);
        request_machine_reset();
    });
    // The start counts as one reset, and the requests of the first three frames add three. The run
    // is over before the fourth request is carried out.
    EXPECT_EQ(fake_calls(FakeOp::Reset).size(), 8u); // four resets of two CPUs
    for (const Slice &s : slices())
        EXPECT_EQ(s.cpu, 0);
}

enum class Watchdog { Never, EveryFrame, FirstFrameOnly };
Watchdog watchdog_mode;
bool watchdog_written;

// Runs as the CPU's interrupt once a frame. The flag is set in all modes after the first call, so
// FirstFrameOnly writes once in the whole run and not again after the machine has been reset.
int vblank_with_watchdog() {
    if (watchdog_mode == Watchdog::EveryFrame ||
        (watchdog_mode == Watchdog::FirstFrameOnly && !watchdog_written))
        watchdog_reset_write(0, 0);
    watchdog_written = true;
    return interrupt_none();
}

size_t count_of(const std::string &text, const std::string &what) {
    size_t n = 0;
    // Continues one character after each hit, so overlapping matches would count too.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

TEST_F(SchedulerTest, WatchdogResetsOnlyAMachineThatStopsWritingIt) {
    struct Case {
        const char *name;
        Watchdog mode;
        std::vector<int> resets_at_frame; // frames updated before each reset
    };
    // The leading 0 is the machine_init of the start. In the last case the single write arms the
    // watchdog, and 64 frames pass without another before it resets the machine.
    const Case cases[] = {
        {"never written never fires", Watchdog::Never, {0}},
        {"written every frame never fires", Watchdog::EveryFrame, {0}},
        {"a second of frames after the last write", Watchdog::FirstFrameOnly, {0, FPS}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        watchdog_mode = c.mode;
        watchdog_written = false;
        // The log goes to a temporary file so that the messages can be counted after the run.
        error_log = std::tmpfile();
        TestMachine machine{{test_cpu(CPU_68000, CLOCK, 1, vblank_with_watchdog)}, FPS};
        static int frames;
        static std::vector<int> resets;
        frames = 0;
        resets.clear();
        machine.spec.machine_init = [] { resets.push_back(frames); };
        // Three seconds of frames leave time for more resets. After the first one nobody writes
        // the watchdog, and the expected list shows that it then stays quiet instead of firing
        // each second.
        machine.run_frames(3 * FPS, [] { frames++; });
        EXPECT_EQ(resets, c.resets_at_frame);
        std::string log = read_whole_file(error_log);
        EXPECT_EQ(count_of(log, "Machine reset\n"), c.resets_at_frame.size());
        // One fewer than all resets, because the one at the start is not the watchdog's doing.
        EXPECT_EQ(count_of(log, "reset caused by the watchdog\n"), c.resets_at_frame.size() - 1);
        std::fclose(error_log);
        // Cleared along with the close, so that nothing writes to the closed file.
        error_log = nullptr;
    }
}

} // namespace

// Timers: ordering by expiry with the nanosecond rule, disabled timers, the pool limit, one-shot and
// periodic firing, the one-second wrap of the clocks and the cut of a running slice.
#include "timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpuintrf.h"
#include "fake_cpu.h"
#include "test_machine.h"

namespace {

std::vector<int> fired;
std::vector<double> fired_at;

void record(int param) {
    fired.push_back(param);
    fired_at.push_back(timer_now());
}

class TimerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fired.clear();
        fired_at.clear();
    }
    // A machine without CPUs: every pick fires the next batch of due timers.
    void start_without_cpus() {
        machine.bind();
        ASSERT_EQ(cpu_init(), 0);
    }
    // One pass over the due timers: fires the head and whatever is due with it.
    void fire_next() {
        int cpu, cycles;
        timer_pick_next_cpu(&cpu, &cycles);
    }
    void fire_all() {
        for (size_t before = ~size_t{0}; before != fired.size();) {
            before = fired.size();
            fire_next();
        }
    }
    FakeCpuTable table;
    TestMachine machine{{}};
};

TEST_F(TimerTest, TimersDueWithinANanosecondFireInTheOrderTheyWereSet) {
    struct Case {
        const char *name;
        std::vector<double> expiries; // in the order set; param = index
        std::vector<int> order;
    };
    const double t = 0.25;
    const Case cases[] = {
        {"same moment", {t, t, t}, {0, 1, 2}},
        {"half a nanosecond later", {t, t + 0.5e-9}, {0, 1}},
        {"half a nanosecond earlier still after", {t, t - 0.5e-9}, {0, 1}},
        {"two nanoseconds earlier goes first", {t, t - 2e-9}, {1, 0}},
        {"later one set first", {t + 2e-9, t, t + 0.5e-9}, {1, 2, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        start_without_cpus();
        for (size_t i = 0; i < c.expiries.size(); i++)
            ASSERT_NE(timer_set_oneshot(c.expiries[i], static_cast<int>(i), record), nullptr);
        fire_all();
        EXPECT_EQ(fired, c.order);
    }
}

TEST_F(TimerTest, DisabledTimerNeverBecomesTheHeadBeforeAnEnabledOne) {
    start_without_cpus();
    TimerNode *early = timer_set_oneshot(0.1, 1, record);
    EXPECT_EQ(timer_enable(early, 0), 1);
    TimerNode *parked = timer_set_oneshot(0.6, 4, record);
    timer_enable(parked, 0);
    // Set after the disabled timers, with later expiries: they must still come first.
    timer_set_oneshot(0.5, 2, record);
    timer_set_oneshot(0.7, 3, record);
    fire_next();
    ASSERT_EQ(fired, std::vector<int>{2});
    EXPECT_DOUBLE_EQ(fired_at[0], 0.5);
    // Enabled again, a timer sorts by its unchanged expiry.
    EXPECT_EQ(timer_enable(parked, 1), 0);
    fire_all();
    EXPECT_EQ(fired, (std::vector<int>{2, 4, 3}));
    EXPECT_DOUBLE_EQ(fired_at[1], 0.6);
}

TEST_F(TimerTest, PoolHoldsTwoHundredFiftySixTimers) {
    start_without_cpus();
    std::vector<TimerNode *> timers;
    for (int i = 0; i < MAX_TIMERS; i++) {
        timers.push_back(timer_set_periodic(1.0, i, record));
        ASSERT_NE(timers.back(), nullptr) << i;
    }
    EXPECT_EQ(timer_set_oneshot(0.5, 999, record), nullptr);
    timer_remove(timers[17]);
    EXPECT_NE(timer_set_oneshot(0.5, 999, record), nullptr);
    EXPECT_EQ(timer_set_oneshot(0.5, 1000, record), nullptr);
}

TEST_F(TimerTest, FiredOneShotGoesBackToThePool) {
    start_without_cpus();
    for (int i = 0; i < MAX_TIMERS - 1; i++)
        ASSERT_NE(timer_set_periodic(10.0, i, nullptr), nullptr);
    ASSERT_NE(timer_set_oneshot(0.1, 7, record), nullptr);
    fire_next();
    ASSERT_EQ(fired, std::vector<int>{7});
    EXPECT_NE(timer_set_oneshot(0.1, 8, record), nullptr);
}

TimerNode *restarting;
int restarts_left;
void restart_self(int param) {
    record(param);
    if (restarts_left-- > 0) timer_restart(restarting, 0.25);
}

TEST_F(TimerTest, TimerRestartedByItsOwnActionContinuesFromTheRestart) {
    struct Case {
        const char *name;
        double period;             // 0: one-shot
        std::vector<double> times; // of the first passes
    };
    const Case cases[] = {
        {"periodic", 0.1, {0.1, 0.35, 0.45, 0.55}},
        {"one-shot is kept", 0, {0.1, 0.35}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        start_without_cpus();
        restarts_left = 1;
        restarting = c.period > 0 ? timer_set_periodic(c.period, 0, restart_self)
                                  : timer_set_oneshot(0.1, 0, restart_self);
        for (size_t i = 0; i < c.times.size() + 1; i++)
            fire_next();
        if (c.period == 0) {
            ASSERT_EQ(fired_at.size(), c.times.size());
        }
        ASSERT_GE(fired_at.size(), c.times.size());
        for (size_t i = 0; i < c.times.size(); i++)
            EXPECT_NEAR(fired_at[i], c.times[i], 1e-12) << i;
    }
}

void set_zero_second_timer(int param) {
    record(param);
    timer_set_oneshot(0, param + 1, record);
}

TEST_F(TimerTest, ZeroSecondTimerSetByAnActionFiresInTheSamePass) {
    start_without_cpus();
    timer_set_oneshot(0.1, 10, set_zero_second_timer);
    timer_set_oneshot(0.2, 20, record);
    int cpu, cycles;
    timer_pick_next_cpu(&cpu, &cycles);
    EXPECT_EQ(fired, (std::vector<int>{10, 11}));
    EXPECT_DOUBLE_EQ(fired_at[1], 0.1);
}

// A CPU clocked at 2^20 Hz, so cycle counts and times convert exactly.
constexpr int CLOCK = 1 << 20;
constexpr double CYCLE = 1.0 / CLOCK;

class TimerCpuTest : public TimerTest {
  protected:
    void start_one_cpu() {
        machine = TestMachine{{test_cpu(CPU_Z80, CLOCK)}};
        machine.bind();
        ASSERT_EQ(cpu_init(), 0);
        timer_suspend_cpu(0, 0);
    }
    // Runs the picked CPU's whole budget, as a core that never stops early would.
    int run_slice() {
        int cpu = -1, cycles = 0;
        if (!timer_pick_next_cpu(&cpu, &cycles)) return 0;
        timer_update_cpu(cpu, cycles);
        return cycles;
    }
};

TEST_F(TimerCpuTest, ClocksWrapEverySecondWhileAbsoluteTimeKeepsGrowing) {
    start_one_cpu();
    TimerNode *periodic = timer_set_periodic(0.3, 1, record);
    double last = timer_now();
    while (timer_now() < 2.5) {
        int ran = run_slice();
        ASSERT_GT(ran, 0);
        // No jump where a second is taken off: absolute time grows by exactly the cycles run.
        EXPECT_NEAR(timer_now() - last, ran * CYCLE, 1e-12);
        // The timer's own times stay below about a second.
        EXPECT_LE(timer_remaining(periodic), 0.3 + 1e-9);
        EXPECT_LT(timer_fire_time(periodic) - timer_now(), 0.3 + 1e-9);
        last = timer_now();
    }
    ASSERT_EQ(fired_at.size(), 8u);
    for (size_t i = 0; i < fired_at.size(); i++)
        EXPECT_NEAR(fired_at[i], 0.3 * (i + 1), 1e-9) << i;
    EXPECT_NEAR(timer_fire_time(periodic), 2.7, 1e-9);
    EXPECT_NEAR(timer_start_time(periodic), 2.4, 1e-9);
}

TEST_F(TimerCpuTest, TimerInsideTheRunningSliceCutsItWithinOneInstruction) {
    struct Case {
        const char *name;
        double duration;
        int counter_after; // the core's counter after the timer is set
    };
    const Case cases[] = {
        {"64 cycles ahead", 64 * CYCLE, 65},
        {"0 seconds: after this instruction", 0, 0},
        {"beyond the slice: untouched", 2000 * CYCLE, 1024 - 256},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        start_one_cpu();
        timer_set_oneshot(1024 * CYCLE, 0, nullptr); // the slice ends at 1024 cycles
        int cpu = -1, budget = 0;
        ASSERT_EQ(timer_pick_next_cpu(&cpu, &budget), 1);
        ASSERT_EQ(budget, 1024);
        FakeZ80::icount = budget - 256; // the core has run 256 cycles
        EXPECT_DOUBLE_EQ(timer_now(), 256 * CYCLE);
        timer_set_oneshot(c.duration, 1, record);
        EXPECT_EQ(FakeZ80::icount, c.counter_after);
        // Time read mid-slice is still the cycle the CPU has reached.
        EXPECT_DOUBLE_EQ(timer_now(), 256 * CYCLE);
        // The core runs its counter down to 0; its clock lands on what it really ran.
        FakeZ80::icount = 0;
        timer_update_cpu(cpu, budget);
        EXPECT_DOUBLE_EQ(timer_now(), (256 + c.counter_after) * CYCLE);
    }
}

TEST_F(TimerCpuTest, ElapsedAndRemainingFollowTheCpuClock) {
    start_one_cpu();
    TimerNode *t = timer_set_oneshot(1000 * CYCLE, 0, nullptr);
    timer_set_oneshot(400 * CYCLE, 1, nullptr);
    EXPECT_EQ(run_slice(), 400);
    EXPECT_DOUBLE_EQ(timer_elapsed(t), 400 * CYCLE);
    EXPECT_DOUBLE_EQ(timer_remaining(t), 600 * CYCLE);
    EXPECT_DOUBLE_EQ(timer_start_time(t), 0);
    EXPECT_DOUBLE_EQ(timer_fire_time(t), 1000 * CYCLE);
}

} // namespace

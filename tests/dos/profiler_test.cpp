// The profiler: nested categories on a 32-bit clock, the overflow and underflow reports, and the table of
// shares averaged over six displays.
#include "dos/profiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../ui/ui_screen.h"
#include "dos/options.h"
#include "errorlog.h"

namespace {

// The time the profiler sees. Tests move it by hand, so every expected duration is exact.
uint32_t fake_now;
uint32_t fake_clock() {
    return fake_now;
}

class Profiler : public ::testing::Test {
  protected:
    void SetUp() override {
        display_options.profiler = 1;
        // The clock is a global function pointer, so TearDown has to put the host clock back or
        // later tests would read fake_now.
        profiler_clock = fake_clock;
        profiler_reset();
        fake_now = 0;
    }
    void TearDown() override {
        profiler_reset();
        profiler_clock = profiler_host_clock;
        display_options.profiler = 0;
        if (error_log != nullptr) std::fclose(error_log);
        error_log = nullptr;
    }
    void at(uint32_t t, int category) {
        // The time is set before the switch, because the switch charges the ticks elapsed up to
        // that moment.
        fake_now = t;
        profiler_switch(category);
    }
    // Reading to the end leaves the file position there, so a later report is appended and a
    // second call returns both.
    std::string log_text() {
        std::string s;
        std::rewind(error_log);
        for (int c; (c = std::fgetc(error_log)) != EOF;)
            s += char(c);
        return s;
    }
};

TEST_F(Profiler, OffMeasuresNothing) {
    display_options.profiler = 0;
    at(0, PROFILER_CPU1);
    at(500, PROFILER_END);
    EXPECT_EQ(profiler_category_time(PROFILER_CPU1), 0u);
    EXPECT_EQ(profiler_current_switches(), 0);
}

TEST_F(Profiler, NestedCategoryStopsTheOuterOneAndLeavingItResumesTheOuter) {
    at(0, PROFILER_SOUND);
    at(100, PROFILER_BLIT);
    EXPECT_EQ(profiler_category_time(PROFILER_SOUND), 100u);
    at(250, PROFILER_END);
    EXPECT_EQ(profiler_category_time(PROFILER_BLIT), 150u);
    // Sound gets 0 to 100 and 250 to 300, which makes 150; the blit's 150 ticks in between are not
    // charged to it.
    at(300, PROFILER_END);
    EXPECT_EQ(profiler_category_time(PROFILER_SOUND), 150u);
}

TEST_F(Profiler, ClockDifferencesAreTakenModulo32Bits) {
    at(0xffffff00u, PROFILER_VIDEO);
    // The clock wraps here: 0x100 - 0xffffff00 is 0x200 in unsigned 32-bit arithmetic.
    at(0x100u, PROFILER_END);
    EXPECT_EQ(profiler_category_time(PROFILER_VIDEO), 0x200u);
}

TEST_F(Profiler, OnlySwitchesIntoCpuCategoriesAreCounted) {
    for (int c : {PROFILER_CPU1, PROFILER_CPU4, PROFILER_EXTRA, PROFILER_VIDEO}) {
        at(0, c);
        at(1, PROFILER_END);
    }
    EXPECT_EQ(profiler_current_switches(), 2);
}

TEST_F(Profiler, EleventhNestedSwitchAndAnUnmatchedEndAreReportedAndIgnored) {
    error_log = std::tmpfile();
    for (int i = 0; i < PROFILER_STACK_DEPTH; i++)
        at(uint32_t(i), PROFILER_USER1);
    at(10, PROFILER_USER2); // not pushed
    EXPECT_EQ(log_text(), "Profiler error: FILO buffer overflow\n");
    // The refused switch took no slot, so exactly PROFILER_STACK_DEPTH ends empty the stack and
    // only the one after them underflows.
    for (int i = 0; i < PROFILER_STACK_DEPTH; i++)
        at(20, PROFILER_END);
    EXPECT_EQ(profiler_category_time(PROFILER_USER2), 0u);
    at(30, PROFILER_END);
    EXPECT_EQ(log_text(), "Profiler error: FILO buffer overflow\nProfiler error: FILO buffer underflow\n");
}

class ProfilerTable : public Profiler {
  protected:
    UiScreen screen{120, 100};
    // Text rows are 8 pixels high, so row n starts at y = n * 8.
    std::string line(int n, int length) { return screen.text_at(0, n * 8, length); }
};

TEST_F(ProfilerTable, SharesOfAllTimeAndOfEmulationTime) {
    at(0, PROFILER_CPU1);
    at(600000, PROFILER_END);
    at(600000, PROFILER_SOUND);
    at(750000, PROFILER_END);
    at(750000, PROFILER_IDLE);
    at(1000000, PROFILER_END);
    profiler_show();
    screen.dump("profiler");
    // All 1000000 ticks: CPU 60 %, sound 15 %, idle 25 %; of the 750000 emulation ticks CPU 80 %, sound 20 %.
    EXPECT_EQ(line(0, 13), "CPU 1 60% 80%");
    EXPECT_EQ(line(1, 13), "Sound 15% 20%");
    EXPECT_EQ(line(2, 9), "Idle  25%");
    // One CPU switch averaged over six displays is 1 / 6, which prints as 0.
    EXPECT_EQ(line(3, 16), "CPU switches   0");
}

TEST_F(ProfilerTable, TotalBelowAHundredTicksShowsNoShareInsteadOfDividingByZero) {
    // CPU has 30 ticks and idle 20. Their true shares of 60 and 40 % are not shown, as the total
    // is only 50.
    at(0, PROFILER_CPU2);
    at(30, PROFILER_END);
    at(30, PROFILER_IDLE);
    at(50, PROFILER_END);
    profiler_show();
    EXPECT_EQ(line(0, 13), "CPU 2  0%  0%");
    EXPECT_EQ(line(1, 9), "Idle   0%");
}

TEST_F(ProfilerTable, NoEmulationTimeShowsNothing) {
    at(0, PROFILER_IDLE);
    at(1000, PROFILER_END);
    profiler_show();
    EXPECT_EQ(screen.pixel(0, 0), 0);
}

TEST_F(ProfilerTable, AveragesOverTheLastSixDisplaysAndDropsCategoriesWithoutTime) {
    // Display 1 holds video time, the next five hold CPU time and switches only.
    at(0, PROFILER_VIDEO);
    at(1000, PROFILER_END);
    profiler_show();
    for (int display = 0; display < 5; display++) {
        // Setting the clock back to 0 is harmless while no category is open, since no time is
        // being charged.
        at(0, PROFILER_CPU1);
        at(1000, PROFILER_END);
        profiler_show();
    }
    // The six displays hold 5000 CPU and 1000 video ticks: 83.3 and 16.7 %, rounded to the
    // nearest.
    EXPECT_EQ(line(0, 13), "CPU 1 83% 83%");
    EXPECT_EQ(line(1, 13), "Video 17% 17%");
    // Five switches over six slots.
    EXPECT_EQ(line(2, 16), "CPU switches   0");

    // The sixth display after the video frame has forgotten it.
    for (int i = 0; i < 6; i++) {
        at(0, PROFILER_CPU1);
        at(1000, PROFILER_END);
    }
    profiler_show();
    // A share of 100 fills its three-digit column, so no space is left before it.
    EXPECT_EQ(line(0, 13), "CPU 1100%100%");
    // Five earlier displays with one switch each and this one with six make 11, and 11 / 6 gives
    // 1.
    EXPECT_EQ(line(1, 16), "CPU switches   1");
}

} // namespace

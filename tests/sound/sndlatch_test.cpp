/*
 * Checks that a sound latch write is stored at the next timer boundary and that overwriting an
 * unread, different value is logged. Each test writes through the latch functions, calls
 * boundary() to run the pending stores, then compares the reads and the captured log. The latches
 * and error_log are global, so the fixture marks every latch as read and opens a fresh log before
 * each test.
 */
#include "sound/sndlatch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cpuintrf.h"
#include "driver.h"
#include "errorlog.h"
#include "timer.h"

namespace {

// A machine without CPUs: the timer system alone, so that a pick fires every timer that is due.
class SoundLatch : public ::testing::Test {
  protected:
    void SetUp() override {
        spec_ = MachineSpec{};
        spec_.frames_per_second = 60;
        current_spec = &spec_;
        cpu_init();
        // Start every test with the latches read, whatever an earlier test left in them.
        sound_latch_read(0);
        sound_latch2_read(0);
        sound_latch3_read(0);
        sound_latch4_read(0);
        open_log();
    }
    void TearDown() override {
        error_log = nullptr;
        std::fclose(log_);
    }
    // Starts an empty log, so a later log_text() returns just what was written since this call.
    void open_log() {
        if (log_ != nullptr) std::fclose(log_);
        log_ = std::tmpfile();
        error_log = log_;
    }
    // The pick is made for its side effect of firing due timers; both results are ignored.
    void boundary() {
        int cpu, cycles;
        timer_pick_next_cpu(&cpu, &cycles);
    }
    std::string log_text() {
        std::fflush(log_);
        std::rewind(log_);
        std::string text;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, log_) != nullptr)
            text += buffer;
        return text;
    }

    MachineSpec spec_;
    FILE *log_ = nullptr;
};

TEST_F(SoundLatch, WriteLandsAtTheNextBoundary) {
    sound_latch_write(0, 0x11);
    boundary();
    sound_latch_write(0, 0x5a);
    // This read also marks 0x11 as read, so storing 0x5a over it logs nothing.
    EXPECT_EQ(sound_latch_read(0), 0x11u) << "the new value is not there before the boundary";
    boundary();
    EXPECT_EQ(sound_latch_read(0), 0x5au);
    EXPECT_EQ(log_text(), "");
}

TEST_F(SoundLatch, UnreadValueOverwrittenLogsTheWarning) {
    struct Case {
        int first, second;
        bool read_between;
        const char *log;
    };
    // In the first row, 0x21 lands silently on a read latch, then 0x22 finds 0x21 unread and logs
    // both.
    const Case cases[] = {
        {0x21, 0x22, false, "Warning: sound latch written before being read. Previous: 21, new: 22\n"},
        {0x33, 0x33, false, ""}, // the same value twice
        {0x44, 0x45, true, ""},  // read in between
    };
    for (const Case &c : cases) {
        open_log();
        sound_latch_write(0, static_cast<uint32_t>(c.first));
        if (c.read_between) {
            boundary();
            sound_latch_read(0);
        }
        sound_latch_write(0, static_cast<uint32_t>(c.second));
        boundary(); // without a read between, both stores run in order at one boundary
        EXPECT_EQ(log_text(), c.log) << c.first;
        // Besides checking the value, this read leaves the latch read for the next case's first
        // store.
        EXPECT_EQ(sound_latch_read(0), static_cast<uint32_t>(c.second));
    }
}

TEST_F(SoundLatch, FourLatchesAreIndependentAndClearToTheSharedValue) {
    sound_latch2_write(0, 2);
    sound_latch3_write(0, 3);
    sound_latch4_write(0, 4);
    boundary();
    EXPECT_EQ(sound_latch2_read(0), 2u);
    EXPECT_EQ(sound_latch3_read(0), 3u);
    EXPECT_EQ(sound_latch4_read(0), 4u);
    sound_latch4_write(0, 9);
    sound_latch4_write(0, 8);
    boundary();
    EXPECT_EQ(log_text(), "Warning: sound latch 4 written before being read. Previous: 09, new: 08\n");
    sound_latch_set_clear_value(0x7f);
    sound_latch3_clear(0, 0);
    EXPECT_EQ(sound_latch3_read(0), 0x7fu);
    EXPECT_EQ(sound_latch2_read(0), 2u);
    // The clear value outlives the test, so it is put back to 0.
    sound_latch_set_clear_value(0);
}

} // namespace

/*
 * Checks a calendar clock held in one global struct: setting it from a broken-down time, advancing
 * it, and reading it out bit by bit. calendar_start() fills the fields, sixty calls of
 * calendar_tick() make one second, and a carry runs from the seconds up to the year.
 * calendar_control_write() then steps the fields out through calendar_data_read(). The struct
 * outlives a test, so each one clears it first.
 */
#include "drivers/calendar.h"

#include <gtest/gtest.h>

namespace {

// std::tm counts years from 1900 and months from 0. The weekday, 0 for Sunday, is taken as given
// and not worked out from the date.
std::tm make_time(int year, int month, int day, int hour, int min, int sec, int wday) {
    std::tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    t.tm_wday = wday;
    return t;
}

void run_frames(int frames) {
    for (int i = 0; i < frames; i++)
        calendar_tick();
}

TEST(Calendar, StartsFromLocalTimeInBcd) {
    calendar = {};
    calendar_start(make_time(2026, 12, 26, 7, 25, 9, 6));
    EXPECT_EQ(calendar.seconds, 0x09);
    EXPECT_EQ(calendar.minutes, 0x25);
    EXPECT_EQ(calendar.hours, 0x07);
    EXPECT_EQ(calendar.day, 0x26);
    // The month is a plain binary number, 12 and not 0x12, unlike the BCD fields around it; that
    // way it fits in four bits.
    EXPECT_EQ(calendar.month, 12);
    EXPECT_EQ(calendar.year, 0x26);
    EXPECT_EQ(calendar.weekday, 6);
}

TEST(Calendar, LastSecondOfADayRollsOverAfterSixtyFrames) {
    struct Case {
        int year, month, day, wday;
        int want_day, want_month, want_year, want_wday;
    };
    const Case cases[] = {
        {2028, 2, 28, 1, 0x29, 2, 0x28, 2}, // leap year: February has 29 days
        {2026, 2, 28, 6, 0x01, 3, 0x26, 0}, // common year, Saturday to Sunday
        {2028, 2, 29, 2, 0x01, 3, 0x28, 3},  {1999, 12, 31, 5, 0x01, 1, 0x00, 6}, // year 99 wraps to 00
        {2026, 4, 30, 4, 0x01, 5, 0x26, 5},                                       // 30-day month
        {2026, 1, 31, 6, 0x01, 2, 0x26, 0},                                       // 31-day month
        {2026, 1, 9, 5, 0x10, 1, 0x26, 6},                                        // BCD carry of the day
        {2009, 12, 31, 4, 0x01, 1, 0x10, 5},                                      // BCD carry of the year
    };
    for (const Case &c : cases) {
        calendar = {};
        calendar_start(make_time(c.year, c.month, c.day, 23, 59, 59, c.wday));
        // After 59 frames the old second must still stand; the sixtieth sets off the whole carry.
        run_frames(59);
        EXPECT_EQ(calendar.seconds, 0x59) << c.year << "-" << c.month << "-" << c.day;
        run_frames(1);
        EXPECT_EQ(calendar.seconds, 0);
        EXPECT_EQ(calendar.minutes, 0);
        EXPECT_EQ(calendar.hours, 0);
        EXPECT_EQ(calendar.day, c.want_day) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(calendar.month, c.want_month) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(calendar.year, c.want_year) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(calendar.weekday, c.want_wday);
    }
}

// The step from 9 has to give 0x10 and not 0x0a. The second half sets 59:59 by hand, and since
// exactly sixty frames have run, the next sixty make one full second again.
TEST(Calendar, SecondsCarryThroughBcdDigits) {
    calendar = {};
    calendar_start(make_time(2026, 5, 5, 9, 9, 9, 2));
    run_frames(60);
    EXPECT_EQ(calendar.seconds, 0x10);
    calendar.seconds = 0x59;
    calendar.minutes = 0x59;
    run_frames(60);
    EXPECT_EQ(calendar.seconds, 0);
    EXPECT_EQ(calendar.minutes, 0);
    EXPECT_EQ(calendar.hours, 0x10);
}

// The pulse reads 0, 1, 0, 1: it changes with the tick and not with the read.
TEST(Calendar, PulseTogglesEveryFrame) {
    calendar = {};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(calendar_pulse_read(), i & 1);
        calendar_tick();
    }
}

// Month 13 has no length to compare with, so the day just counts on in BCD, from 0x31 to 0x32.
TEST(Calendar, MonthOutsideRangeNeverWrapsTheDay) {
    calendar = {};
    calendar.month = 13;
    calendar.day = 0x31;
    calendar_next_day();
    EXPECT_EQ(calendar.day, 0x32);
    EXPECT_EQ(calendar.month, 13);
}

TEST(Calendar, SerialReadOutGivesEveryFieldLeastSignificantBitFirst) {
    calendar = {};
    calendar_start(make_time(2026, 11, 23, 14, 35, 47, 1));
    // Command 4 takes up the string from its first bit; the pair of writes, 0 and 2, around each
    // read then moves it on by one.
    calendar_control_write(0, 4);
    uint64_t bits = 0;
    for (int i = 0; i < 48; i++) {
        calendar_control_write(0, 0);
        bits |= static_cast<uint64_t>(calendar_data_read()) << i;
        calendar_control_write(0, 2);
    }
    // The 48 bits are seconds, minutes, hours and day at eight bits each, weekday and month at
    // four, and the year at eight. Seconds 0x47 arrive as 1, 1, 1, 0, 0, 0, 1, 0.
    EXPECT_EQ(bits & 0xff, 0x47u);
    EXPECT_EQ((bits >> 8) & 0xff, 0x35u);
    EXPECT_EQ((bits >> 16) & 0xff, 0x14u);
    EXPECT_EQ((bits >> 24) & 0xff, 0x23u);
    EXPECT_EQ((bits >> 32) & 0xf, 1u);
    EXPECT_EQ((bits >> 36) & 0xf, 11u);
    EXPECT_EQ((bits >> 40) & 0xff, 0x26u);
    // Past the string the data bit stays as it was; an unknown command does nothing.
    calendar_control_write(0, 0);
    // The last bit read was the top bit of year 0x26, which is 0.
    EXPECT_EQ(calendar_data_read(), 0);
    calendar_control_write(0, 4);
    calendar_control_write(0, 0x0700);  // only the low byte is the command: 0
    EXPECT_EQ(calendar_data_read(), 1); // bit 0 of seconds 0x47
}

} // namespace

// The calendar chip: BCD date and time counted in frames, and the 48-bit serial read-out the BIOS clocks
// through 0x380050 (command 4 rewinds, 0 puts out the bit at the position, 2 moves on).
#include "drivers/calendar.h"

CalendarState calendar = {};

namespace {

int to_bcd(int v) {
    return (v / 10) * 16 + v % 10;
}

int bcd_increment(int v) {
    v += 1;
    if ((v & 0x0f) == 0x0a) v = (v & ~0x0f) + 0x10;
    return v;
}

int bcd_value(int v) {
    return (v >> 4) * 10 + (v & 0x0f);
}

// The read-out string: seconds, minutes, hours, day (8 bits each), weekday, month (4 bits), year (8 bits),
// each least significant bit first.
int readout_bit(int position) {
    if (position < 32) {
        const int fields[4] = {calendar.seconds, calendar.minutes, calendar.hours, calendar.day};
        return (fields[position / 8] >> (position % 8)) & 1;
    }
    if (position < 36) return (calendar.weekday >> (position - 32)) & 1;
    if (position < 40) return (calendar.month >> (position - 36)) & 1;
    return (calendar.year >> (position - 40)) & 1;
}

} // namespace

void calendar_start(const std::tm &local) {
    calendar.seconds = to_bcd(local.tm_sec);
    calendar.minutes = to_bcd(local.tm_min);
    calendar.hours = to_bcd(local.tm_hour);
    calendar.day = to_bcd(local.tm_mday);
    calendar.month = local.tm_mon + 1;
    calendar.year = to_bcd(local.tm_year % 100);
    calendar.weekday = local.tm_wday;
}

void calendar_start_from_clock() {
    std::time_t now = std::time(nullptr);
    std::tm local = {};
    if (localtime_r(&now, &local) != nullptr) calendar_start(local);
}

void calendar_tick() {
    calendar.pulse ^= 1;
    if (++calendar.tick_count < 60) return;
    calendar.tick_count = 0;
    calendar.seconds = bcd_increment(calendar.seconds);
    if (calendar.seconds < 0x60) return;
    calendar.seconds = 0;
    calendar.minutes = bcd_increment(calendar.minutes);
    if (calendar.minutes < 0x60) return;
    calendar.minutes = 0;
    calendar.hours = bcd_increment(calendar.hours);
    if (calendar.hours < 0x24) return;
    calendar.hours = 0;
    calendar_next_day();
}

void calendar_next_day() {
    calendar.day = bcd_increment(calendar.day);
    calendar.weekday = (calendar.weekday + 1) % 7;
    int past_end = 0; // the first day number beyond the month; 0 for a month that never wraps
    switch (calendar.month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12: past_end = 0x32; break;
    case 4:
    case 6:
    case 9:
    case 11: past_end = 0x31; break;
    case 2: past_end = bcd_value(calendar.year) % 4 == 0 ? 0x30 : 0x29; break;
    default: break;
    }
    if (past_end != 0 && calendar.day == past_end) {
        calendar.day = 1;
        calendar_next_month();
    }
}

void calendar_next_month() {
    if (++calendar.month < 13) return;
    calendar.month = 1;
    calendar.year = bcd_increment(calendar.year);
    if (calendar.year == 0xa0) calendar.year = 0;
}

void calendar_control_write(uint32_t, uint32_t data) {
    switch (data & 0xff) {
    case 0:
        if (calendar.bit_position <= 47) calendar.data_bit = readout_bit(calendar.bit_position);
        break;
    case 2: // positions past the string read nothing; stop counting there
        if (calendar.bit_position <= 47) calendar.bit_position += 1;
        break;
    case 4: calendar.bit_position = 0; break;
    default: break;
    }
}

int calendar_pulse_read() {
    return calendar.pulse;
}
int calendar_data_read() {
    return calendar.data_bit;
}

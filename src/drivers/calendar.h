// The Neo Geo board's calendar chip: date and time in BCD, started from the PC's clock at every machine
// reset, advanced by emulated frames, read out serially by the BIOS through a data and a pulse bit.
#pragma once

#include <cstdint>
#include <ctime>

struct CalendarState {
    int seconds; // BCD
    int minutes; // BCD
    int hours;   // BCD
    int day;     // BCD
    int month;   // binary 1-12
    int year;    // BCD, two digits
    int weekday; // binary, 0 = Sunday
    int tick_count;
    int pulse;
    int data_bit;
    int bit_position;
};

extern CalendarState calendar;

void calendar_start(const std::tm &local); // the fields from a broken-down local time
void calendar_start_from_clock();          // the fields from the PC's clock (time, localtime)
void calendar_tick();
void calendar_next_day();
void calendar_next_month();
void calendar_control_write(uint32_t offset, uint32_t data);
int calendar_pulse_read();
int calendar_data_read();

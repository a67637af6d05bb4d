// The profiler: time between category switches is charged to the running category, and the on-screen
// table shows each category's share averaged over the last six displays. The categories and
// profiler_switch are declared with the other platform calls in osdepend.h.
#pragma once

#include <cstdint>

#include "osdepend.h"

constexpr int PROFILER_STACK_DEPTH = 10;
constexpr int PROFILER_SLOTS = 6;

// Draws the table at the top left of the user-interface area (while the profiler display is on).
void profiler_show();

// Whether the switches measure anything: the profiler option, fixed for the run.
int profiler_enabled();

// The clock the profiler reads: the low 32 bits of the processor's time-stamp counter, or of a monotonic
// nanosecond clock where there is no such counter. A test may put a clock of its own here.
extern uint32_t (*profiler_clock)();
uint32_t profiler_host_clock();

// Time charged to a category over the six slots, and the switch count of the current slot; for tests.
uint64_t profiler_category_time(int category);
int profiler_current_switches();
// Empties the stack and every slot.
void profiler_reset();

// The 1193180 Hz clock the frame output throttles with and the speed line counts on, read from the host's
// monotonic clock so that it never runs backwards or jumps with the wall time.
#pragma once

#include <cstdint>

constexpr int64_t CLOCK_TICKS_PER_SECOND = 1193180;

// Ticks since an arbitrary start; grows monotonically.
int64_t clock_ticks();
// Where a test needs exact timing (a measurement that a loaded host would blur), it puts a clock of its own
// here; NULL reads the host's clock.
extern int64_t (*clock_ticks_source)();

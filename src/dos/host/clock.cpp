// The 1193180 Hz clock over the host's monotonic clock.
#include "dos/host/clock.h"

#include <chrono>

int64_t (*clock_ticks_source)();

int64_t clock_ticks() {
    if (clock_ticks_source != nullptr) return clock_ticks_source();
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    const int64_t ns = duration_cast<nanoseconds>(steady_clock::now() - start).count();
    // Split so that the product does not overflow over long runs.
    const int64_t seconds = ns / 1000000000, rest = ns % 1000000000;
    return seconds * CLOCK_TICKS_PER_SECOND + rest * CLOCK_TICKS_PER_SECOND / 1000000000;
}

// Interrupts and frame timing: the frame's timers (timeslice, refresh, vblank and per-CPU interrupt
// timers), interrupt delivery to the cores through deferred line changes, the generic interrupt handlers
// of machine descriptions, and the time, cycle and scanline queries of raster effects.
#include "scheduler.h"

namespace {

TimerNode *timeslice_timer;
TimerNode *refresh_timer;
TimerNode *vblank_timer;

} // namespace

void frame_timing_forget_timers() {
    timeslice_timer = nullptr;
    refresh_timer = nullptr;
    vblank_timer = nullptr;
}

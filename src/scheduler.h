// Run state of the machine's CPUs, shared by the CPU interface table (cpuintrf.cpp), the scheduler and
// main loop (scheduler.cpp, which owns it) and the interrupt and frame timing (frametime.cpp). Nothing
// outside these three files and the timers reads it; other modules use the functions of cpuintrf.h.
#pragma once

#include <cstdint>

#include "cpuintrf.h"
#include "timer.h"

struct CpuRunState {
    const CpuCoreOps *ops = &dummy_cpu_ops; // bound by cpu_init
    int interrupts_left = 0;                // vblank interrupts this CPU still gets in this frame
    int64_t total_cycles = 0;               // cycles run since the last reset; wide so hours of play never overflow
    int vblank_countdown = -1; // vblank ticks to this CPU's next vblank interrupt; -1 without one
    int vblank_reload = -1;
    TimerNode *interrupt_timer = nullptr; // never fires; restarted at each vblank interrupt to time from it
    double interrupt_period = 0;
    TimerNode *timed_timer = nullptr;
    double timed_period = 0;
    int shares_core = 0; // another CPU of the machine runs on the same core: swap contexts around its slices
    uint8_t *context = nullptr;
};

// --- Owned by scheduler.cpp ---
extern CpuRunState cpu_state[MAX_CPU];
extern int active_cpu;      // the CPU now executing (or being acted for); -1 between slices
extern int total_cpus;      // CPUs of the running machine
extern int slice_budget;    // cycles handed to the running slice
extern int reset_requested; // the main loop resets the machine after the slice in progress
extern int hiscores_loaded;
extern int quit_requested;
extern int watchdog_counter; // frames left before the watchdog resets the machine; -1 off

// Acts for CPU n while it lives: makes n the active CPU with its memory context and, when it shares its
// core, its core state; undoes all of it on the way out. Acting for the CPU that is already active
// changes nothing, so its live core state is never overwritten by its older saved copy.
class CpuContextScope {
  public:
    explicit CpuContextScope(int cpu);
    ~CpuContextScope();
    CpuContextScope(const CpuContextScope &) = delete;
    CpuContextScope &operator=(const CpuContextScope &) = delete;

  private:
    int cpu_;
    int previous_;
    bool switched_;
};

// The once-a-frame watchdog count-down, run at the end of each vblank.
void watchdog_countdown();

// --- Owned by frametime.cpp ---
extern int in_vblank;    // 1 from the vblank start to its end
extern int frame_number; // frames ended since the last reset

// Forgets the frame timers' handles: the timer pool has just been emptied (cpu_init).
void frame_timing_forget_timers();
// Interrupt enable 1 and vector 0xff for every CPU slot, as after a reset.
void reset_interrupt_enables();
// Each CPU's vblank interrupts for the frame to come; -1 for a CPU that is suspended and not held.
void refill_interrupts_left();

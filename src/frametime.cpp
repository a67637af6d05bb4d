// Interrupts and frame timing: the frame's timers (timeslice, refresh, vblank and per-CPU interrupt
// timers), interrupt delivery to the cores through deferred line changes, the generic interrupt handlers
// of machine descriptions, and the time, cycle and scanline queries of raster effects.
#include <algorithm>

#include "driver.h"
#include "errorlog.h"
#include "inptport.h"
#include "machine.h"
#include "scheduler.h"

// 1 from the end of the tick that starts the vblank until vblank_end; an interrupt function run in
// that tick still reads 0.
int in_vblank;
// Goes up in vblank_end after frame_update, so a frame is drawn under its old number whichever end
// of the vblank draws it.
int frame_number;

namespace {

TimerNode *timeslice_timer;
TimerNode *refresh_timer; // never fires; restarted at each frame's end, so its elapsed time is the beam's
TimerNode *vblank_timer;
double frame_period;
double frame_rate;
int vblank_multiplier; // vblank ticks per frame: the least common multiple of the CPUs' counts
int vblank_ticks_left; // ticks to the next vblank start
double scanline_period;
double scanline_rate;

// Written by the generic handlers below; set to 1 and 0xff at every reset.
int interrupt_enable[MAX_CPU];
int interrupt_vector[MAX_CPU];
// The line state last applied and the line's vector, read by the acknowledge callbacks. Never reset.
int irq_line_state[MAX_CPU][MAX_IRQ_LINES];
int irq_line_vector[MAX_CPU][MAX_IRQ_LINES];

// The deferred actions unpack a CPU number from three bits, which can name 0 to 7 whatever the
// machine has, so they check it here or in the function they call before indexing cpu_state.
bool present(int cpu) {
    return cpu >= 0 && cpu < total_cpus;
}

bool refresh_at_vblank_start() {
    return (current_spec->video_attributes & VIDEO_REFRESH_AT_VBLANK_START) != 0;
}

// A pulse raises and drops the line at once, so the core itself has to latch the edge. The trigger
// fires for each state but LINE_CLEAR, to wake a CPU that waits for an interrupt.
void apply_nmi_line(int cpu, int state) {
    {
        CpuContextScope scope(cpu);
        const CpuCoreOps *ops = cpu_state[cpu].ops;
        switch (state) {
        case LINE_CLEAR: ops->set_nmi_line(0); break;
        case LINE_ASSERT:
        case LINE_HOLD: ops->set_nmi_line(1); break;
        case LINE_PULSE:
            ops->set_nmi_line(1);
            ops->set_nmi_line(0);
            break;
        default: logerror("cpu_manualnmicallback cpu #%d unknown state %d\n", cpu, state); break;
        }
    }
    if (state != LINE_CLEAR) timer_fire_trigger(TRIGGER_INTERRUPT + cpu);
}

void apply_irq_line(int cpu, int line, int state) {
    {
        CpuContextScope scope(cpu);
        const CpuCoreOps *ops = cpu_state[cpu].ops;
        // Recorded before the core sees the change, so that acknowledge finds LINE_HOLD if the
        // core takes the interrupt. A pulse or a plain assert is recorded as such, and acknowledge
        // then leaves the line alone.
        irq_line_state[cpu][line] = state;
        switch (state) {
        case LINE_CLEAR: ops->set_irq_line(line, 0); break;
        case LINE_ASSERT:
        case LINE_HOLD: ops->set_irq_line(line, 1); break;
        case LINE_PULSE:
            ops->set_irq_line(line, 1);
            ops->set_irq_line(line, 0);
            break;
        default:
            logerror("cpu_manualirqcallback cpu #%d, line %d, unknown state %d\n", cpu, line, state);
            break;
        }
    }
    if (state != LINE_CLEAR) timer_fire_trigger(TRIGGER_INTERRUPT + cpu);
}

// Timer actions of the deferred line changes; the parameter packs the CPU and its arguments.
void manual_nmi_callback(int param) {
    if (present(param & 7)) apply_nmi_line(param & 7, param >> 3);
}
void manual_irq_callback(int param) {
    int cpu = (param >> 3) & 7;
    if (present(cpu)) apply_irq_line(cpu, param & 7, param >> 6);
}
void raise_interrupt_action(int param) {
    cpu_generate_interrupt(param & 7, nullptr, param >> 3);
}
// The trigger fires even when the core has no internal_interrupt hook, so a waiting CPU wakes
// either way.
void internal_interrupt_action(int param) {
    int cpu = param & 7;
    if (!present(cpu)) return;
    if (cpu_state[cpu].ops->internal_interrupt != nullptr) {
        CpuContextScope scope(cpu);
        cpu_state[cpu].ops->internal_interrupt(param >> 3);
    }
    timer_fire_trigger(TRIGGER_INTERRUPT + cpu);
}
void clear_lines_action(int cpu) {
    cpu_clear_interrupt_lines(cpu);
}

// Delivers an interrupt function's code, in the CPU's context.
void deliver_interrupt(int cpu, int code) {
    const CpuCoreOps *ops = cpu_state[cpu].ops;
    if (code == ops->no_interrupt_code) return;
    if (code == ops->nmi_interrupt_code) {
        apply_nmi_line(cpu, LINE_PULSE);
        return;
    }
    int line = 0;
    int vector = code;
    if (cpu_type_of(current_spec->cpu[cpu].cpu_type) == CPU_68000) {
        // The 68000 takes its level as the line and fetches its own vector.
        line = code >= 1 && code <= 7 ? code : 0;
        vector = -1;
    }
    // Stored before the line is raised, because acknowledge hands this value to the core.
    if (line < ops->irq_line_count) irq_line_vector[cpu][line] = vector;
    apply_irq_line(cpu, line, LINE_HOLD);
}

// Drops a line set with LINE_HOLD, so that one request gives one interrupt. A line set with
// LINE_ASSERT stays up until something clears it. The mask needs MAX_IRQ_LINES to be a power of
// two.
int acknowledge(int cpu, int line) {
    line &= MAX_IRQ_LINES - 1;
    if (irq_line_state[cpu][line] == LINE_HOLD) {
        cpu_state[cpu].ops->set_irq_line(line, LINE_CLEAR);
        irq_line_state[cpu][line] = LINE_CLEAR;
    }
    return irq_line_vector[cpu][line];
}

void timeslice_action(int) {
    timer_fire_trigger(TRIGGER_TIMESLICE);
}

void vblank_end(int) {
    // Machines without the refresh-at-start flag draw here, while in_vblank is still 1; the others
    // have drawn in vblank_tick. Each frame thus calls frame_update once.
    if (!refresh_at_vblank_start()) quit_requested = frame_update();
    in_vblank = 0;
    poll_analog_inputs();
    watchdog_countdown();
    frame_number++;
    // The beam clock restarts at the end of the vblank, so scanline 0 and cycle 0 of the frame
    // queries lie here and not at the vblank start.
    timer_restart(refresh_timer, TIME_NEVER);
}

// Runs vblank_multiplier times a frame. Each tick counts down the CPUs and delivers the interrupts
// that are due; the last tick of the frame also starts the vblank. With counts of 2 and 3 a frame
// has 6 ticks: the first CPU is served on ticks 3 and 6, the second on 2, 4 and 6.
void vblank_tick(int) {
    for (int n = 0; n < total_cpus; n++) {
        CpuRunState &c = cpu_state[n];
        if (c.vblank_reload != -1) {
            if (--c.vblank_countdown == 0) {
                if (current_spec->cpu[n].vblank_interrupt != nullptr)
                    cpu_generate_interrupt(n, current_spec->cpu[n].vblank_interrupt, 0);
                // Lowered after the interrupt function has run, so the function reads the count
                // that remains after its own interrupt.
                c.interrupts_left--;
                c.vblank_countdown = c.vblank_reload;
                timer_restart(c.interrupt_timer, TIME_NEVER);
            }
        } else if (vblank_ticks_left == 1) {
            // A CPU without vblank interrupts has its clock restarted once a frame, on the tick
            // that starts the vblank. The test for 1 works because vblank_ticks_left is lowered
            // after this loop.
            timer_restart(c.interrupt_timer, TIME_NEVER);
        }
    }
    if (--vblank_ticks_left > 0) return;
    // The vblank starts.
    if (refresh_at_vblank_start()) quit_requested = frame_update();
    timer_set_oneshot(current_spec->vblank_duration * 1e-6, 0, vblank_end);
    in_vblank = 1;
    // A game whose backup data is not ready yet is asked again every frame.
    if (!hiscores_loaded && current_game->hiscore_read != nullptr)
        hiscores_loaded = current_game->hiscore_read();
    update_input_ports();
    // Must follow the loop above: the interrupt delivered at the vblank start still belongs to the
    // old count.
    refill_interrupts_left();
    vblank_ticks_left = vblank_multiplier;
}

void timed_interrupt_tick(int cpu) {
    CpuRunState &c = cpu_state[cpu];
    // A period of 0 fires once and the timer goes back to the pool: forget its handle, or the next reset
    // would remove a node that may by then serve another timer.
    if (c.timed_period == 0) c.timed_timer = nullptr;
    if (current_spec->cpu[cpu].timed_interrupt != nullptr)
        cpu_generate_interrupt(cpu, current_spec->cpu[cpu].timed_interrupt, 0);
}

double frame_elapsed() {
    return refresh_timer != nullptr ? timer_elapsed(refresh_timer) : 0;
}
double active_cps() {
    return cycles_per_second[cpu_get_active()];
}
int truncated(double v) {
    return static_cast<int>(v);
}
// For remaining times: when the elapsed time has run past the period, the answer is 0 and not a
// negative count.
int at_least_zero(double v) {
    return v > 0 ? static_cast<int>(v) : 0;
}

void remove_timer(TimerNode *&timer) {
    if (timer != nullptr) timer_remove(timer);
    timer = nullptr;
}

} // namespace

// Drops the handles without removing the timers, so that the next setup_frame_timing does not hand
// old nodes to timer_remove. The per-CPU handles in cpu_state are not touched here.
void frame_timing_forget_timers() {
    timeslice_timer = nullptr;
    refresh_timer = nullptr;
    vblank_timer = nullptr;
}

void reset_interrupt_enables() {
    for (int n = 0; n < MAX_CPU; n++) {
        interrupt_enable[n] = 1;
        interrupt_vector[n] = 0xff;
    }
}

// A suspended CPU gets -1. The others get their count less one, because the interrupt at the
// vblank start has already been delivered when vblank_tick calls this.
void refill_interrupts_left() {
    for (int n = 0; n < total_cpus; n++)
        cpu_state[n].interrupts_left =
            timer_is_cpu_suspended(n) ? -1 : current_spec->cpu[n].vblank_interrupts_per_frame - 1;
}

// Can be called again at each reset: timers whose handles are still held are removed before new
// ones are made. The tick multiplier must be known before the CPU countdowns and the vblank timer
// are derived from it.
void setup_frame_timing() {
    const MachineSpec &spec = *current_spec;
    remove_timer(timeslice_timer);
    remove_timer(refresh_timer);
    remove_timer(vblank_timer);

    int slices = std::max(1, spec.cpu_slices_per_frame);
    timeslice_timer = timer_set_periodic(1.0 / (slices * spec.frames_per_second), 0, timeslice_action);

    frame_period = 1.0 / spec.frames_per_second;
    frame_rate = 1.0 / frame_period;
    refresh_timer = timer_set_oneshot(TIME_NEVER, 0, nullptr);

    // With a vblank duration, the rest of the frame is shared among the visible lines: at 60
    // frames a second, 2500 microseconds of vblank and 224 lines, a line lasts (16667 - 2500) /
    // 224, about 63.2 microseconds. Without one, the whole frame is divided by the screen height.
    if (spec.vblank_duration != 0)
        scanline_period = (frame_period - spec.vblank_duration * 1e-6) /
                          (spec.visible_area.max_y - spec.visible_area.min_y + 1);
    else
        scanline_period = frame_period / spec.screen_height;
    scanline_rate = 1.0 / scanline_period;

    int largest = 1;
    for (int n = 0; n < total_cpus; n++)
        largest = std::max(largest, spec.cpu[n].vblank_interrupts_per_frame);
    // Steps through the multiples of the largest count until each positive count divides it, which
    // gives the least common multiple: for 2 and 3 it tries 3, then stops at 6. As largest starts
    // at 1, a machine without vblank interrupts still gets one tick a frame.
    vblank_multiplier = largest;
    for (bool divides = false; !divides;) {
        divides = true;
        for (int n = 0; n < total_cpus; n++) {
            int count = spec.cpu[n].vblank_interrupts_per_frame;
            if (count > 0 && vblank_multiplier % count != 0) divides = false;
        }
        if (!divides) vblank_multiplier += largest;
    }
    for (int n = 0; n < total_cpus; n++) {
        int count = spec.cpu[n].vblank_interrupts_per_frame;
        // Ticks between two interrupts of this CPU; -1 marks a CPU that has none and makes
        // vblank_tick skip its countdown.
        cpu_state[n].vblank_countdown = cpu_state[n].vblank_reload =
            count > 0 ? vblank_multiplier / count : -1;
    }
    vblank_timer = timer_set_periodic(1.0 / (spec.frames_per_second * vblank_multiplier), 0, vblank_tick);
    vblank_ticks_left = vblank_multiplier;

    for (int n = 0; n < total_cpus; n++) {
        CpuRunState &c = cpu_state[n];
        remove_timer(c.interrupt_timer);
        remove_timer(c.timed_timer);
        // The minimum of 1 avoids a division by zero and gives a CPU without interrupts a period
        // of one frame, which matches its once-a-frame restart in vblank_tick.
        c.interrupt_period =
            1.0 / (std::max(1, spec.cpu[n].vblank_interrupts_per_frame) * spec.frames_per_second);
        // Used as a stopwatch: it does not fire, and its elapsed time tells
        // cpu_cycles_to_interrupt how long ago the last interrupt was.
        c.interrupt_timer = timer_set_oneshot(TIME_NEVER, 0, nullptr);
        // For example, 400 gives a period of 2.5 ms and 250000 gives 0.25 ms; 0 means no timer.
        int rate = spec.cpu[n].timed_interrupt_rate;
        if (rate != 0) {
            // Negative: once after each reset; up to 49999 a rate in Hz; above, a period in nanoseconds.
            c.timed_period = rate < 0 ? 0 : rate <= 49999 ? 1.0 / rate : rate * 1e-9;
            c.timed_timer = timer_set_periodic(c.timed_period, n, timed_interrupt_tick);
        }
    }
}

// --- Line changes, at the next timeslice boundary ---

void cpu_set_irq_line(int cpu, int line, int state) {
    timer_set_oneshot(0, (line & 7) | (cpu & 7) << 3 | state * 64, manual_irq_callback);
}
void cpu_set_nmi_line(int cpu, int state) {
    timer_set_oneshot(0, (cpu & 7) | state * 8, manual_nmi_callback);
}
// The code may be negative: -1 for CPU 2 packs to -6, from which the action gets back 2 with & 7
// and -1 with >> 3.
void cpu_raise_interrupt(int cpu, int code) {
    timer_set_oneshot(0, (cpu & 7) | code * 8, raise_interrupt_action);
}
void cpu_cause_internal_interrupt(int cpu, int type) {
    timer_set_oneshot(0, (cpu & 7) | type * 8, internal_interrupt_action);
}
void cpu_clear_interrupt_lines_later(int cpu) {
    timer_set_oneshot(0, cpu, clear_lines_action);
}

// --- At once ---

void cpu_generate_interrupt(int cpu, int (*func)(), int code) {
    if (!present(cpu)) return;
    CpuContextScope scope(cpu);
    if (func != nullptr) code = func();
    deliver_interrupt(cpu, code);
}

void cpu_clear_interrupt_lines(int cpu) {
    if (!present(cpu)) return;
    CpuContextScope scope(cpu);
    const CpuCoreOps *ops = cpu_state[cpu].ops;
    ops->set_nmi_line(LINE_CLEAR);
    for (int line = 0; line < ops->irq_line_count; line++)
        ops->set_irq_line(line, LINE_CLEAR);
}

// Sets what the next acknowledge of this line returns, until deliver_interrupt stores another
// vector for it. A line the core does not have is ignored.
void cpu_set_irq_line_vector(int cpu, int line, int vector) {
    cpu &= MAX_CPU - 1;
    line &= MAX_IRQ_LINES - 1;
    if (line < cpu_state[cpu].ops->irq_line_count) irq_line_vector[cpu][line] = vector;
}
// The write offset selects the IRQ line and the data is its vector.
void cpu0_irq_vector_write(uint32_t offset, uint32_t data) {
    cpu_set_irq_line_vector(0, offset, data);
}
void cpu1_irq_vector_write(uint32_t offset, uint32_t data) {
    cpu_set_irq_line_vector(1, offset, data);
}
void cpu2_irq_vector_write(uint32_t offset, uint32_t data) {
    cpu_set_irq_line_vector(2, offset, data);
}
void cpu3_irq_vector_write(uint32_t offset, uint32_t data) {
    cpu_set_irq_line_vector(3, offset, data);
}

// The callback receives just the line, so each CPU needs a function of its own to supply its
// number.
int irq_acknowledge_cpu0(int line) {
    return acknowledge(0, line);
}
int irq_acknowledge_cpu1(int line) {
    return acknowledge(1, line);
}
int irq_acknowledge_cpu2(int line) {
    return acknowledge(2, line);
}
int irq_acknowledge_cpu3(int line) {
    return acknowledge(3, line);
}

// --- Generic handlers and interrupt functions, acting on the active CPU ---

void interrupt_enable_write(uint32_t, uint32_t data) {
    int cpu = cpu_get_active();
    interrupt_enable[cpu] = data;
    if (data == 0) cpu_clear_interrupt_lines_later(cpu);
}

void interrupt_vector_write(uint32_t, uint32_t data) {
    int cpu = cpu_get_active();
    // A game that writes the same vector again must not lose a pending interrupt, so lines are
    // cleared only when the value changes.
    if (interrupt_vector[cpu] == static_cast<int>(data)) return;
    interrupt_vector[cpu] = data;
    cpu_clear_interrupt_lines_later(cpu);
}

int interrupt_irq() {
    int cpu = cpu_get_active();
    const CpuCoreOps *ops = cpu_state[cpu].ops;
    if (!interrupt_enable[cpu]) return ops->no_interrupt_code;
    // -1000 asks for the vector the machine latched through interrupt_vector_write.
    return ops->irq_interrupt_code == -1000 ? interrupt_vector[cpu] : ops->irq_interrupt_code;
}

int interrupt_nmi() {
    int cpu = cpu_get_active();
    return interrupt_enable[cpu] ? cpu_state[cpu].ops->nmi_interrupt_code
                                 : cpu_state[cpu].ops->no_interrupt_code;
}

namespace {
// On a 68000, deliver_interrupt uses the returned level as the IRQ line.
int interrupt_level(int level) {
    return interrupt_enable[cpu_get_active()] ? level : 0;
}
} // namespace

int interrupt_level_1() {
    return interrupt_level(1);
}
int interrupt_level_2() {
    return interrupt_level(2);
}
int interrupt_level_3() {
    return interrupt_level(3);
}
int interrupt_level_4() {
    return interrupt_level(4);
}
int interrupt_level_5() {
    return interrupt_level(5);
}
int interrupt_level_6() {
    return interrupt_level(6);
}
int interrupt_level_7() {
    return interrupt_level(7);
}
int interrupt_none() {
    return cpu_state[cpu_get_active()].ops->no_interrupt_code;
}

// --- Queries for raster effects ---

int cpu_cycles_run() {
    return slice_budget - *cpu_state[cpu_get_active()].ops->cycles_left;
}
int cpu_cycles_remaining() {
    return *cpu_state[cpu_get_active()].ops->cycles_left;
}
int cpu_total_cycles() {
    // The query answers in an int as machines read it; it wraps like the counter of a real board would.
    return static_cast<int>(cpu_state[cpu_get_active()].total_cycles + cpu_cycles_run());
}

// With 4 interrupts a frame at 60 frames a second, the period of a 4 MHz CPU is 16666 cycles; 1 ms
// after the last interrupt the answer is 12666.
int cpu_cycles_to_interrupt() {
    const CpuRunState &c = cpu_state[cpu_get_active()];
    double since = c.interrupt_timer != nullptr ? timer_elapsed(c.interrupt_timer) : 0;
    return at_least_zero((c.interrupt_period - since) * active_cps());
}

int cpu_cycles_to_frame_end() {
    return at_least_zero((frame_period - frame_elapsed()) * active_cps());
}
int cpu_cycles_per_frame() {
    return truncated(frame_period * active_cps());
}
int cpu_cycles_into_frame() {
    return truncated(frame_elapsed() * active_cps());
}

// A quarter into the frame, 100 gives 25 and -100 gives -25. The limit keeps the result from
// passing value if the frame runs over its period.
int cpu_scale_by_frame_position(int value) {
    int scaled = truncated(frame_elapsed() * value * frame_rate);
    return value >= 0 ? std::min(scaled, value) : std::max(scaled, value);
}

// Not limited to the visible lines: with 224 lines of 63.2 microseconds and 2500 microseconds of
// vblank, it runs on from 224 to about 263 during the vblank.
int cpu_get_scanline() {
    return truncated(frame_elapsed() * scanline_rate);
}

double cpu_time_to_scanline(int scanline) {
    double now = timer_now();
    double frame_start = refresh_timer != nullptr ? timer_start_time(refresh_timer) : 0;
    double target = frame_start + scanline * scanline_period;
    // The line has passed in this frame, so the next frame's is meant: 5 ms into a 16.67 ms frame,
    // a line due at 2 ms is 13.67 ms away.
    if (target <= now) target += frame_period;
    double wait = target - now;
    // The line the beam is on now is a whole frame away, not 0.
    return wait < 1e-9 ? frame_period : wait;
}

double cpu_scanline_period() {
    return scanline_period;
}
int cpu_scanline_cycles() {
    return truncated(scanline_period * active_cps());
}

// Takes the fraction of the current line that has elapsed and spreads it over the full screen
// width, with no allowance for horizontal blanking: a quarter of a line at width 320 gives 80.
int cpu_beam_x() {
    double elapsed = frame_elapsed();
    int line = truncated(elapsed * scanline_rate);
    return truncated((elapsed - line * scanline_period) * scanline_rate * current_spec->screen_width);
}

// Lets one interrupt function tell its calls apart: with 4 interrupts a frame it reads 3, 2, 1 and
// 0, where 0 is the one at the vblank start.
int cpu_interrupts_left() {
    return cpu_state[cpu_get_active()].interrupts_left;
}
int cpu_in_vblank() {
    return in_vblank;
}
int cpu_frame_number() {
    return frame_number;
}

// The scheduler and main loop: the per-CPU run records, acting for one CPU in its context, handing out
// timeslices until the user quits, suspending and holding CPUs until triggers, the machine reset, the
// watchdog and the quit path.
#include "scheduler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver.h"
#include "errorlog.h"
#include "machine.h"
#include "memory.h"
#include "osdepend.h"
#include "sound/sndintrf.h"

CpuRunState cpu_state[MAX_CPU];
// With active_cpu at -1, cpu_get_active still answers 0, so only cpu_executing shows that no CPU
// is running.
int active_cpu = -1;
int total_cpus;
int slice_budget;
int reset_requested;
int hiscores_loaded;
int quit_requested;
// Starts off and is switched off again by each machine reset; the first watchdog access by the
// machine arms it.
int watchdog_counter = -1;

namespace {

// Indexed by CPU number. Every core reset here is followed by installing the entry again, in
// machine_reset and in cpu_reset_one.
const IrqCallback acknowledge_callback[MAX_CPU] = {irq_acknowledge_cpu0, irq_acknowledge_cpu1,
                                                   irq_acknowledge_cpu2, irq_acknowledge_cpu3};
int yield_counter; // makes each cpu_yield_for_time wait for a trigger of its own
// Counted apart from yield_counter because holds take their triggers from a base of their own.
int hold_counter;

bool present(int cpu) {
    return cpu >= 0 && cpu < total_cpus;
}

bool is_audio_cpu(int cpu) {
    return (current_spec->cpu[cpu].cpu_type & CPU_FLAG_AUDIO) != 0;
}

// Calling get_context with a null pointer asks for the buffer size only. CPUs whose cores come
// from the same source file count as sharing one core, so each keeps its registers in its own
// buffer between slices. cpu_run frees the buffers.
void allocate_contexts() {
    for (int n = 0; n < total_cpus; n++) {
        CpuRunState &c = cpu_state[n];
        unsigned size = c.ops->get_context(nullptr);
        if (size == 0) {
            std::fprintf(stderr, "CPU #%d claims to need no context buffer!\n", n);
            std::abort();
        }
        c.context = static_cast<uint8_t *>(std::calloc(1, size));
        if (c.context == nullptr) {
            std::fprintf(stderr, "CPU #%d failed to allocate context buffer (%d bytes)!\n", n,
                         static_cast<int>(size));
            std::abort();
        }
        c.shares_core = 0;
        for (int m = 0; m < total_cpus; m++)
            if (m != n && std::strcmp(cpu_n_source_file(m), cpu_n_source_file(n)) == 0) c.shares_core = 1;
    }
}

// The order matters: CPUs are resumed before machine_init runs, so a CPU which that function
// suspends stays suspended. reset_requested is cleared before it too, so a reset requested there
// is carried out on the next pass of the main loop.
void machine_reset() {
    setup_frame_timing();
    watchdog_counter = -1;
    sound_reset();
    for (int n = 0; n < total_cpus; n++)
        if (!is_audio_cpu(n) || active_machine->sample_rate != 0) timer_suspend_cpu(n, 0);
    reset_requested = 0;
    hiscores_loaded = 0;
    in_vblank = 0;
    logerror("Machine reset\n");
    reset_interrupt_enables();
    if (current_spec->machine_init != nullptr) current_spec->machine_init();
    for (int n = 0; n < total_cpus; n++) {
        CpuRunState &c = cpu_state[n];
        memory_set_context(n);
        // A shared core is loaded with this CPU's own state before its reset and saved after it,
        // otherwise the next CPU on the same core would overwrite the result.
        if (c.shares_core) c.ops->set_context(c.context);
        active_cpu = n;
        c.ops->reset(current_spec->cpu[n].reset_param);
        c.ops->set_irq_callback(acknowledge_callback[n]);
        if (c.shares_core) c.ops->get_context(c.context);
        c.total_cycles = 0;
    }
    // The active number stays on the last CPU until the first slice.
    reset_frame_state();
    frame_number = 0;
    quit_requested = 0;
}

// Runs one CPU for one timeslice. Memory context and core state must be in place before
// set_opcode_base, which works from the PC of the CPU about to run.
void run_slice(int cpu, int cycles) {
    CpuRunState &c = cpu_state[cpu];
    active_cpu = cpu;
    memory_set_context(cpu);
    if (c.shares_core) c.ops->set_context(c.context);
    // Op-code fetches must start in the region the PC is in.
    c.ops->set_opcode_base(c.ops->get_pc());
    slice_budget = cycles;
    profiler_switch(PROFILER_CPU1 + cpu);
    int ran = c.ops->execute(cycles);
    profiler_switch(PROFILER_END);
    // The count returned by execute is what gets credited here and passed to the timers, not the
    // budget asked for.
    c.total_cycles += ran;
    if (c.shares_core) c.ops->get_context(c.context);
    memory_save_context(cpu);
    // From here on a CpuContextScope for this CPU switches in full and loads the context saved
    // just above.
    active_cpu = -1;
    timer_update_cpu(cpu, ran);
}

void save_hiscores() {
    if (hiscores_loaded && current_game->hiscore_write != nullptr) current_game->hiscore_write();
}

// Suspends or holds the active CPU until a one-shot timer of `seconds` fires a trigger of the call's own.
void wait_for_time(double seconds, int base, int &counter, void (*wait)(int cpu, int trigger)) {
    // The counter wraps after 255, so the triggers run from base to base + 255 and then start
    // again at base. A wait still pending 256 calls later would share its trigger with a new one.
    int trigger = base + counter;
    counter = (counter + 1) & 0xff;
    wait(cpu_get_active(), trigger);
    cpu_trigger_after(seconds, trigger);
}

// Timer callback for cpu_trigger_after; the timer's parameter is the trigger number.
void trigger_action(int trigger) {
    timer_fire_trigger(trigger);
}
void reset_action(int cpu) {
    cpu_reset_one(cpu);
}

} // namespace

CpuContextScope::CpuContextScope(int cpu) : cpu_(cpu), previous_(active_cpu), switched_(cpu != active_cpu) {
    if (!switched_) return;
    active_cpu = cpu;
    memory_set_context(cpu);
    if (cpu_state[cpu].shares_core) cpu_state[cpu].ops->set_context(cpu_state[cpu].context);
}

CpuContextScope::~CpuContextScope() {
    if (!switched_) return;
    if (cpu_state[cpu_].shares_core) cpu_state[cpu_].ops->get_context(cpu_state[cpu_].context);
    active_cpu = previous_;
    // If no CPU was active before, the memory context stays as it is, since run_slice sets its own
    // before executing anything.
    if (previous_ >= 0) memory_set_context(previous_);
}

// Resets are carried out only between slices, never inside one. When no CPU can be picked, the
// loop simply goes round again and looks at the quit and reset flags.
void cpu_run() {
    allocate_contexts();
    machine_reset();
    while (!quit_requested) {
        if (reset_requested) {
            machine_reset();
            continue;
        }
        profiler_switch(PROFILER_EXTRA);
        int cpu, cycles;
        if (timer_pick_next_cpu(&cpu, &cycles)) run_slice(cpu, cycles);
        profiler_switch(PROFILER_END);
    }
    // Scores are written while the cores and their contexts still exist.
    save_hiscores();
    for (int n = 0; n < total_cpus; n++) {
        CpuRunState &c = cpu_state[n];
        // Called once per CPU, so a core shared by two CPUs gets it twice.
        if (c.ops->exit != nullptr) c.ops->exit();
        std::free(c.context);
        c.context = nullptr;
    }
}

void cpu_yield_until_trigger(int trigger) {
    timer_suspend_cpu_until_trigger(cpu_get_active(), trigger);
}
// Each CPU has an interrupt trigger of its own, its number added to the base, so an interrupt for
// one does not wake another.
void cpu_yield_until_interrupt() {
    cpu_yield_until_trigger(TRIGGER_INTERRUPT + cpu_get_active());
}
void cpu_yield_to_next_slice() {
    cpu_yield_until_trigger(TRIGGER_TIMESLICE);
}
void cpu_yield_for_time(double seconds) {
    wait_for_time(seconds, TRIGGER_YIELD_TIME, yield_counter, timer_suspend_cpu_until_trigger);
}

void cpu_hold_until_trigger(int trigger) {
    timer_hold_cpu_until_trigger(cpu_get_active(), trigger);
}
void cpu_hold_until_interrupt() {
    cpu_hold_until_trigger(TRIGGER_INTERRUPT + cpu_get_active());
}
void cpu_hold_to_next_slice() {
    cpu_hold_until_trigger(TRIGGER_TIMESLICE);
}
void cpu_hold_for_time(double seconds) {
    wait_for_time(seconds, TRIGGER_HOLD_TIME, hold_counter, timer_hold_cpu_until_trigger);
}

void cpu_trigger_after(double seconds, int trigger) {
    timer_set_oneshot(seconds, trigger, trigger_action);
}

// The timer call takes a suspend flag, hence the inverted argument. The present test comes before
// is_audio_cpu so that no unused slot's type is looked up.
void cpu_set_running(int cpu, int run) {
    if (cpu < 0 || cpu >= MAX_CPU) return;
    // Without sound the audio CPU stays asleep whatever the machine asks.
    if (present(cpu) && is_audio_cpu(cpu) && active_machine->sample_rate == 0) return;
    timer_suspend_cpu(cpu, !run);
}

int cpu_is_running(int cpu) {
    if (cpu < 0 || cpu >= MAX_CPU) return 0;
    return !timer_is_cpu_suspended(cpu);
}

int cpu_count() {
    return total_cpus;
}
// Falls back to CPU 0 between slices, which keeps the result a valid index for the register
// functions below.
int cpu_get_active() {
    return active_cpu < 0 ? 0 : active_cpu;
}
void cpu_set_active(int n) {
    active_cpu = n;
}
int cpu_executing() {
    return active_cpu;
}

// This and the functions below work on the core's live state, not on the copy saved in cpu_state.
uint32_t cpu_get_pc() {
    return cpu_state[cpu_get_active()].ops->get_pc();
}
void active_cpu_set_pc(uint32_t pc) {
    cpu_state[cpu_get_active()].ops->set_pc(pc);
}
uint32_t active_cpu_get_sp() {
    return cpu_state[cpu_get_active()].ops->get_sp();
}
void active_cpu_set_sp(uint32_t sp) {
    cpu_state[cpu_get_active()].ops->set_sp(sp);
}
unsigned active_cpu_get_context(void *dst) {
    return cpu_state[cpu_get_active()].ops->get_context(dst);
}
void active_cpu_set_context(const void *src) {
    cpu_state[cpu_get_active()].ops->set_context(src);
}
uint32_t active_cpu_get_register(int n) {
    return cpu_state[cpu_get_active()].ops->get_register(n);
}
void active_cpu_set_register(int n, uint32_t value) {
    cpu_state[cpu_get_active()].ops->set_register(n, value);
}

// Gives the machine as many frames as it runs per second: at 60 frames, a reset follows the 60th
// countdown without another access.
void watchdog_reset_write(uint32_t, uint32_t) {
    watchdog_counter = current_spec->frames_per_second;
}
uint32_t watchdog_reset_read(uint32_t) {
    watchdog_counter = current_spec->frames_per_second;
    return 0;
}

void watchdog_countdown() {
    // Covers both -1, switched off, and 0, already expired, so one expiry requests one reset.
    if (watchdog_counter <= 0) return;
    if (--watchdog_counter == 0) {
        logerror("reset caused by the watchdog\n");
        request_machine_reset();
    }
}

void request_machine_reset() {
    // Scores must be saved before the flag is cleared, because save_hiscores does nothing without
    // it. Clearing it then keeps a second request or the quit path from writing them again.
    save_hiscores();
    hiscores_loaded = 0;
    reset_requested = 1;
}

// The CPU number travels as the timer's parameter to reset_action.
void cpu_schedule_reset(int cpu) {
    timer_set_oneshot(0, cpu, reset_action);
}

// Unlike machine_reset, this leaves the cycle count and any suspension alone.
void cpu_reset_one(int cpu) {
    if (!present(cpu)) return;
    CpuContextScope scope(cpu);
    cpu_state[cpu].ops->reset(current_spec->cpu[cpu].reset_param);
    cpu_state[cpu].ops->set_irq_callback(acknowledge_callback[cpu]);
}

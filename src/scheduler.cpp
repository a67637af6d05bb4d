// The scheduler and main loop: the per-CPU run records, acting for one CPU in its context, handing out
// timeslices until the user quits, suspending and holding CPUs until triggers, the machine reset, the
// watchdog and the quit path.
#include "scheduler.h"

CpuRunState cpu_state[MAX_CPU];
int active_cpu = -1;
int total_cpus;
int slice_budget;
int reset_requested;
int hiscores_loaded;
int quit_requested;
int watchdog_counter = -1;

CpuContextScope::CpuContextScope(int cpu) : cpu_(cpu), previous_(active_cpu), switched_(cpu != active_cpu) {
    if (!switched_) return;
    active_cpu = cpu;
    // memory_set_context(cpu) once the memory tables exist
    if (cpu_state[cpu].shares_core) cpu_state[cpu].ops->set_context(cpu_state[cpu].context);
}

CpuContextScope::~CpuContextScope() {
    if (!switched_) return;
    if (cpu_state[cpu_].shares_core) cpu_state[cpu_].ops->get_context(cpu_state[cpu_].context);
    active_cpu = previous_;
    // memory_set_context(previous_) when previous_ >= 0, once the memory tables exist
}

int cpu_count() {
    return total_cpus;
}
int cpu_get_active() {
    return active_cpu < 0 ? 0 : active_cpu;
}
void cpu_set_active(int n) {
    active_cpu = n;
}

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

// Emulated time: the pool of 256 timers kept in one list sorted by expiry, one clock per CPU, and the
// scheduler's half of the timer system: which CPU runs next and for how long, firing the timers that are
// due, and suspending CPUs until a trigger wakes them.
#include "timer.h"

#include <algorithm>
#include <climits>

#include "driver.h"
#include "osdepend.h"
#include "scheduler.h"

double cycles_per_second[4];
double seconds_per_cycle[4];

namespace {

// Timers due within this much of each other are simultaneous: they fire in the order they were set.
constexpr double SAME_MOMENT = 1e-9;

struct CpuTimeState {
    int *cycles_left; // the core's signed cycle down-counter
    int cpu_num;
    int suspended;
    int trigger; // what a suspended CPU waits for; 0 for nothing
    int held;    // a held CPU's clock stands still while it waits, so it runs the waited time afterwards
    int lost_cycles;
    double local_time;
    double cycles_per_second;
    double seconds_per_cycle;
};

TimerNode pool[MAX_TIMERS];
TimerNode *active_head;
TimerNode *free_head;
// Between slices the current time; during a slice the time at which the slice will end.
double base_time;
double global_offset; // whole seconds taken off every clock and timer so far
CpuTimeState cpus[MAX_CPU];
CpuTimeState *running; // the CPU now executing, or null
int rotation;          // the CPU picked last; the next pick starts after it
int last_cpu;
TimerNode *callback_timer; // the timer whose action is running
bool callback_restarted;   // ... and its action restarted it

// A disabled timer stays on the list but sorts as if it never expired.
double sort_key(const TimerNode *t) {
    return t->enabled ? t->expire : TIME_NEVER;
}

double head_key() {
    return active_head != nullptr ? sort_key(active_head) : TIME_NEVER;
}

double now() {
    if (running != nullptr) {
        int left = running->lost_cycles + *running->cycles_left;
        if (left > 0) return base_time - left * running->seconds_per_cycle;
    }
    return base_time;
}

void unlink(TimerNode *t) {
    if (t->prev != nullptr)
        t->prev->next = t->next;
    else
        active_head = t->next;
    if (t->next != nullptr) t->next->prev = t->prev;
}

// Both sides of the comparison use the sort key, so a disabled timer can never come to stand before an
// enabled one that expires later.
void insert(TimerNode *t) {
    double key = sort_key(t);
    TimerNode *before = nullptr;
    for (TimerNode *n = active_head; n != nullptr && sort_key(n) <= key + SAME_MOMENT; n = n->next)
        before = n;
    t->prev = before;
    t->next = before != nullptr ? before->next : active_head;
    if (t->next != nullptr) t->next->prev = t;
    if (before != nullptr)
        before->next = t;
    else
        active_head = t;
}

// A timer that falls inside the running slice ends the slice within one instruction of its moment; a
// 0-second one right after the current instruction.
void cut_running_slice(const TimerNode *t, double duration) {
    if (running == nullptr || !(sort_key(t) < base_time)) return;
    int cycles = duration == 0 ? 0 : static_cast<int>((t->expire - now()) * running->cycles_per_second) + 1;
    int surplus = *running->cycles_left - cycles;
    if (surplus > 0) {
        running->lost_cycles += surplus;
        *running->cycles_left = cycles;
    }
}

TimerNode *set_timer(double duration, double period, int param, TimerAction action) {
    TimerNode *t = free_head;
    if (t == nullptr) return nullptr;
    free_head = t->next;
    double start = now();
    t->action = action;
    t->param = param;
    t->enabled = 1;
    t->period = period;
    t->start = start;
    t->expire = start + duration;
    insert(t);
    cut_running_slice(t, duration);
    return t;
}

void release(TimerNode *t) {
    t->next = free_head;
    t->prev = nullptr;
    free_head = t;
}

void fire_due_timers() {
    if (active_head == nullptr || !active_head->enabled) return;
    double due = active_head->expire;
    do {
        TimerNode *t = active_head;
        base_time = t->expire;
        callback_restarted = false;
        callback_timer = t;
        if (t->action != nullptr) {
            profiler_switch(PROFILER_TIMER_CALLBACK);
            t->action(t->param);
            profiler_switch(PROFILER_END);
        }
        callback_timer = nullptr;
        if (!callback_restarted) {
            unlink(t);
            if (t->period == 0) {
                release(t);
            } else {
                t->start = t->expire;
                t->expire += t->period;
                insert(t);
            }
        }
        // A 0-second timer set by an action expires at this same moment and so fires in this pass.
    } while (active_head != nullptr && active_head->enabled && active_head->expire <= due);
    rotation = last_cpu;
}

int to_cycles(double cycles) {
    return cycles >= INT_MAX ? INT_MAX : static_cast<int>(cycles);
}

// Picks the next CPU that may run before `end`, in turn after the one picked last.
int pick(double end, int *cpu, int *cycles) {
    for (int i = 1; i <= total_cpus; i++) {
        int n = (rotation + i) % total_cpus;
        CpuTimeState &c = cpus[n];
        if (c.suspended || !(c.local_time < end)) continue;
        rotation = n;
        int budget = to_cycles((end - c.local_time) * c.cycles_per_second);
        if (budget > 0) {
            running = &c;
            *cpu = n;
            *cycles = budget;
            base_time = c.local_time + budget * c.seconds_per_cycle;
            return 1;
        }
        break;
    }
    // The time a yielding CPU slept through is lost to it; a held CPU keeps its clock.
    for (int n = 0; n < total_cpus; n++) {
        if (cpus[n].suspended && !cpus[n].held) {
            cpus[n].lost_cycles = 0;
            cpus[n].local_time = end;
        }
    }
    return 0;
}

bool valid_cpu(int cpu) {
    return cpu >= 0 && cpu < MAX_CPU;
}

} // namespace

void timer_init() {
    for (int i = 0; i < MAX_TIMERS; i++) {
        pool[i] = TimerNode{};
        pool[i].next = i + 1 < MAX_TIMERS ? &pool[i + 1] : nullptr;
    }
    free_head = &pool[0];
    active_head = nullptr;
    base_time = 0;
    global_offset = 0;
    callback_timer = nullptr;
    callback_restarted = false;
    for (int n = 0; n < MAX_CPU; n++) {
        cpus[n] = CpuTimeState{};
        cycles_per_second[n] = 0;
        seconds_per_cycle[n] = 0;
    }
    for (int n = 0; n < total_cpus; n++) {
        CpuTimeState &c = cpus[n];
        c.cycles_left = cpu_state[n].ops->cycles_left;
        c.cpu_num = n;
        c.suspended = 1; // the machine reset resumes them
        c.cycles_per_second = current_spec->cpu[n].cpu_clock;
        c.seconds_per_cycle = 1.0 / c.cycles_per_second;
        cycles_per_second[n] = c.cycles_per_second;
        seconds_per_cycle[n] = c.seconds_per_cycle;
    }
    running = nullptr;
    last_cpu = total_cpus > 0 ? total_cpus - 1 : 0;
    rotation = last_cpu;
}

TimerNode *timer_set_periodic(double period, int param, TimerAction action) {
    return set_timer(period, period, param, action);
}

TimerNode *timer_set_oneshot(double duration, int param, TimerAction action) {
    return set_timer(duration, 0, param, action);
}

void timer_restart(TimerNode *timer, double duration) {
    double start = now();
    timer->start = start;
    timer->expire = start + duration;
    unlink(timer);
    insert(timer);
    cut_running_slice(timer, duration);
    if (timer == callback_timer) callback_restarted = true;
}

void timer_remove(TimerNode *timer) {
    unlink(timer);
    release(timer);
}

int timer_enable(TimerNode *timer, int enable) {
    int old = timer->enabled;
    timer->enabled = enable;
    unlink(timer);
    insert(timer);
    return old;
}

double timer_elapsed(TimerNode *timer) {
    return now() - timer->start;
}
double timer_remaining(TimerNode *timer) {
    return timer->expire - now();
}
double timer_now() {
    return now() + global_offset;
}
double timer_start_time(TimerNode *timer) {
    return global_offset + timer->start;
}
double timer_fire_time(TimerNode *timer) {
    return global_offset + timer->expire;
}

void timer_update_cpu(int cpu, int cycles_run) {
    CpuTimeState &c = cpus[cpu];
    // A CPU that suspended itself during the slice had its clock set then.
    if (!c.suspended) {
        c.local_time += (cycles_run - c.lost_cycles) * c.seconds_per_cycle;
        c.lost_cycles = 0;
    }
    // Keep the clocks near [0, 1) so that cycle-sized steps keep their precision.
    if (c.local_time >= 1.0) {
        for (int n = 0; n < total_cpus; n++)
            cpus[n].local_time -= 1.0;
        for (TimerNode *t = active_head; t != nullptr; t = t->next) {
            t->start -= 1.0;
            t->expire -= 1.0;
        }
        global_offset += 1.0;
    }
    base_time = c.local_time;
    running = nullptr;
}

int timer_pick_next_cpu(int *cpu, int *cycles) {
    if (pick(head_key(), cpu, cycles)) return 1;
    fire_due_timers();
    return pick(head_key(), cpu, cycles);
}

void timer_suspend_cpu(int cpu, int suspend) {
    if (!valid_cpu(cpu)) return;
    CpuTimeState &c = cpus[cpu];
    int was_suspended = c.suspended;
    int was_held = c.held;
    double moment = now();
    c.suspended = suspend;
    c.trigger = 0;
    c.held = 0;
    if (&c == running && !was_suspended && suspend) {
        // The running slice ends here.
        c.lost_cycles = 0;
        base_time = c.local_time = moment;
        *c.cycles_left = 0;
    } else if (was_suspended && !suspend && !was_held) {
        c.local_time = std::max(c.local_time, moment);
        c.lost_cycles = 0;
    }
}

void timer_hold_cpu(int cpu, int hold) {
    timer_suspend_cpu(cpu, hold);
    if (valid_cpu(cpu) && hold) cpus[cpu].held = 1;
}

void timer_suspend_cpu_until_trigger(int cpu, int trigger) {
    timer_suspend_cpu(cpu, 1);
    if (valid_cpu(cpu)) cpus[cpu].trigger = trigger;
}

void timer_hold_cpu_until_trigger(int cpu, int trigger) {
    timer_suspend_cpu(cpu, 1);
    if (!valid_cpu(cpu)) return;
    cpus[cpu].held = 1;
    cpus[cpu].trigger = trigger;
}

void timer_fire_trigger(int trigger) {
    // Whoever waits, the running slice ends after the current instruction.
    if (running != nullptr && *running->cycles_left > 0) {
        running->lost_cycles += *running->cycles_left;
        *running->cycles_left = 0;
    }
    if (trigger == 0) return; // 0 is "waits for nothing"
    for (int n = 0; n < total_cpus; n++)
        if (cpus[n].suspended && cpus[n].trigger == trigger) timer_suspend_cpu(n, 0);
}

int timer_is_cpu_suspended(int cpu) {
    return valid_cpu(cpu) && cpus[cpu].suspended && !cpus[cpu].held;
}
int timer_is_cpu_held(int cpu) {
    return valid_cpu(cpu) && cpus[cpu].suspended && cpus[cpu].held;
}

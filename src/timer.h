// Emulated time: a pool of 256 timers in one list sorted by expiry, and one clock per CPU that advances
// with the cycles it runs. Time is in seconds as doubles; the clocks are kept below about one second by
// shifting whole seconds into a running offset.
#pragma once

using TimerAction = void (*)(int param);

struct TimerNode {
    TimerNode* next;
    TimerNode* prev;
    TimerAction action;
    int param;
    int enabled;
    double period; // 0 for a one-shot timer
    double start;
    double expire;
};

constexpr int MAX_TIMERS = 256;
constexpr double TIME_NEVER = 1e30;

void timer_init();
TimerNode* timer_set_periodic(double period, int param, TimerAction action);
TimerNode* timer_set_oneshot(double duration, int param, TimerAction action);
void timer_restart(TimerNode* timer, double duration);
void timer_remove(TimerNode* timer);
int timer_enable(TimerNode* timer, int enable);
double timer_elapsed(TimerNode* timer);
double timer_remaining(TimerNode* timer);
double timer_now();
double timer_start_time(TimerNode* timer);
double timer_fire_time(TimerNode* timer);
void timer_update_cpu(int cpu, int cycles_run);

// The scheduler's half of the timer system.
int timer_pick_next_cpu(int* cpu, int* cycles);
void timer_suspend_cpu(int cpu, int suspend);
void timer_hold_cpu(int cpu, int hold);
void timer_suspend_cpu_until_trigger(int cpu, int trigger);
void timer_hold_cpu_until_trigger(int cpu, int trigger);
void timer_fire_trigger(int trigger);
int timer_is_cpu_suspended(int cpu);
int timer_is_cpu_held(int cpu);

// Each CPU's clock, for the time and cycle queries.
extern double cycles_per_second[4];
extern double seconds_per_cycle[4];

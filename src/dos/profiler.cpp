// The profiler: a stack of nested categories on a free-running 32-bit clock, six slots of charged time
// used in turn (one per display), and the table that shows them.
#include "dos/profiler.h"

#include <chrono>
#include <cstdio>

#include "dos/options.h"
#include "errorlog.h"
#include "ui/uitext.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {

constexpr const char *category_names[PROFILER_TOTAL] = {
    "CPU 1", "CPU 2", "CPU 3", "CPU 4", "Video", "Blit ", "Sound", "Cllbk",
    "Extra", "User1", "User2", "User3", "User4", "Prflr", "Idle ",
};

// Categories below this one count as emulation time; the profiler's own and idle time do not.
constexpr int FIRST_NON_EMULATION = PROFILER_PROFILER;

struct StackEntry {
    int category;
    uint32_t start;
};
StackEntry stack[PROFILER_STACK_DEPTH];
int depth;

// Sums over six displays can pass 2^32 ticks on a fast counter, so a slot keeps 64 bits per category.
struct Slot {
    uint64_t time[PROFILER_TOTAL];
    int switches;
};
Slot slots[PROFILER_SLOTS];
int current_slot;

void charge(int category, uint32_t ticks) {
    slots[current_slot].time[category] += ticks;
}

// The share of `part` in `total` to the nearest percent. A total below 100 ticks has no percent step to
// divide by, and shows 0 %.
unsigned percent(uint64_t part, uint64_t total) {
    const uint64_t step = total / 100;
    return step == 0 ? 0 : unsigned((part + total / 200) / step);
}

} // namespace

uint32_t profiler_host_clock() {
#if defined(__x86_64__) || defined(__i386__)
    return uint32_t(__rdtsc());
#else
    return uint32_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
#endif
}

uint32_t (*profiler_clock)() = profiler_host_clock;

int profiler_enabled() {
    return display_options.profiler;
}

void profiler_switch(int category) {
    if (!display_options.profiler) return;
    if (category >= PROFILER_CPU1 && category <= PROFILER_CPU4) slots[current_slot].switches++;
    const uint32_t now = profiler_clock();
    if (category == PROFILER_END) {
        if (depth == 0) {
            logerror("Profiler error: FILO buffer underflow\n");
            return;
        }
        const StackEntry &top = stack[--depth];
        charge(top.category, now - top.start);
        // The interrupted category runs again from now.
        if (depth > 0) stack[depth - 1].start = now;
        return;
    }
    if (category < 0 || category >= PROFILER_TOTAL) return;
    if (depth == PROFILER_STACK_DEPTH) {
        logerror("Profiler error: FILO buffer overflow\n");
        return;
    }
    if (depth > 0) charge(stack[depth - 1].category, now - stack[depth - 1].start);
    stack[depth++] = {category, now};
}

void profiler_show() {
    if (!display_options.profiler) return;
    profiler_switch(PROFILER_PROFILER);

    uint64_t sum[PROFILER_TOTAL] = {};
    uint64_t emulation = 0, total = 0;
    for (int c = 0; c < PROFILER_TOTAL; c++) {
        for (const Slot &s : slots)
            sum[c] += s.time[c];
        if (c < FIRST_NON_EMULATION) emulation += sum[c];
        total += sum[c];
    }
    if (total == 0 || emulation == 0) {
        profiler_switch(PROFILER_END);
        return;
    }

    const int h = active_machine->ui_char_height;
    int line = 0;
    char text[40];
    for (int c = 0; c < PROFILER_TOTAL; c++) {
        if (sum[c] == 0) continue;
        if (c < FIRST_NON_EMULATION)
            std::snprintf(text, sizeof text, "%s%3u%%%3u%%", category_names[c], percent(sum[c], total),
                          percent(sum[c], emulation));
        else
            std::snprintf(text, sizeof text, "%s%3u%%", category_names[c], percent(sum[c], total));
        ui_draw_string(text, 0, line++ * h);
    }
    int switches = 0;
    for (const Slot &s : slots)
        switches += s.switches;
    std::snprintf(text, sizeof text, "CPU switches%4d", switches / PROFILER_SLOTS);
    ui_draw_string(text, 0, line * h);

    current_slot = (current_slot + 1) % PROFILER_SLOTS;
    slots[current_slot] = Slot{};
    profiler_switch(PROFILER_END);
}

uint64_t profiler_category_time(int category) {
    uint64_t t = 0;
    for (const Slot &s : slots)
        t += s.time[category];
    return t;
}

int profiler_current_switches() {
    return slots[current_slot].switches;
}

void profiler_reset() {
    depth = 0;
    for (Slot &s : slots)
        s = Slot{};
    current_slot = 0;
}

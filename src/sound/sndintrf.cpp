// The sound-chip table and the life cycle of a machine's sound chips, the frame clock and the stream
// channel counter.
#include "sndintrf.h"

#include "errorlog.h"
#include "osdepend.h"
#include "sound/streams.h"
#include "sound/ym2610.h"
#include "timer.h"

namespace {

int next_channel = 0;
TimerNode *sound_frame_timer = nullptr;
double frame_rate = 0;
// What the last start brought up, so that a stop after a failed start undoes only that.
int chips_started = 0;
bool hook_started = false;

// The table's rows take the chip type's record untyped.
int ym2610_row_count(const void *config) {
    return ym2610_num_chips(static_cast<const YM2610Config *>(config));
}

int ym2610_row_clock(const void *config) {
    return ym2610_base_clock(static_cast<const YM2610Config *>(config));
}

int ym2610_row_start(const void *config) {
    return ym2610_start(static_cast<const YM2610Config *>(config));
}

// The machine's chip list holds at most four entries and ends early at the first dummy one; a walk may
// stop after `limit` entries.
template <typename Action> int for_each_chip(Action action, int limit = MAX_SOUND) {
    for (int i = 0; i < limit && i < MAX_SOUND; i++) {
        const SoundChipEntry &entry = current_spec->sound[i];
        if (entry.type == SOUND_DUMMY) break;
        if (entry.type < 0 || entry.type >= SOUND_TYPE_COUNT) continue;
        if (action(entry, sound_chip_ops[entry.type]) != 0) return 1;
    }
    return 0;
}

const SoundChipOps *row_of(const SoundChipEntry *entry) {
    if (entry == nullptr || entry->type < 0 || entry->type >= SOUND_TYPE_COUNT) return nullptr;
    return &sound_chip_ops[entry->type];
}

} // namespace

SoundChipOps sound_chip_ops[SOUND_TYPE_COUNT] = {
    {SOUND_DUMMY, "", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    // The YM2610 is reset once, when it starts: a machine reset leaves its registers and voices alone.
    {SOUND_YM2610, "YM-2610", ym2610_row_count, ym2610_row_clock, ym2610_row_start, ym2610_stop, nullptr,
     nullptr},
};

int sound_start() {
    for (int i = 0; i < SOUND_TYPE_COUNT; i++) {
        if (sound_chip_ops[i].id != i) {
            logerror("Sound #%d wrong ID %d: check enum SOUND_... in src/driver!\n", i, sound_chip_ops[i].id);
            return 1;
        }
    }
    chips_started = 0;
    hook_started = false;
    next_channel = 0;
    if (streams_start() != 0) return 1;
    // chips_started counts list entries, so a stop walks exactly the entries whose start succeeded.
    int failed = for_each_chip([](const SoundChipEntry &entry, const SoundChipOps &ops) {
        if (ops.start != nullptr && ops.start(entry.config) != 0) return 1;
        chips_started = static_cast<int>(&entry - current_spec->sound) + 1;
        return 0;
    });
    if (failed) return 1;
    if (current_spec->sound_start_hook != nullptr && current_spec->sound_start_hook() != 0) return 1;
    hook_started = true;
    frame_rate = current_spec->frames_per_second;
    // A timer that never fires: it only measures how far into the frame the CPUs have run.
    sound_frame_timer = timer_set_oneshot(TIME_NEVER, 0, nullptr);
    return 0;
}

void sound_stop() {
    if (hook_started && current_spec->sound_stop_hook != nullptr) current_spec->sound_stop_hook();
    hook_started = false;
    for_each_chip(
        [](const SoundChipEntry &, const SoundChipOps &ops) {
            if (ops.stop != nullptr) ops.stop();
            return 0;
        },
        chips_started);
    chips_started = 0;
    streams_stop();
    if (sound_frame_timer != nullptr) timer_remove(sound_frame_timer);
    sound_frame_timer = nullptr;
}

void sound_update() {
    profiler_switch(PROFILER_SOUND);
    if (current_spec->sound_update_hook != nullptr) current_spec->sound_update_hook();
    for_each_chip([](const SoundChipEntry &, const SoundChipOps &ops) {
        if (ops.update != nullptr) ops.update();
        return 0;
    });
    streams_end_frame();
    if (sound_frame_timer != nullptr) timer_restart(sound_frame_timer, TIME_NEVER);
    profiler_switch(PROFILER_END);
}

void sound_reset() {
    for_each_chip([](const SoundChipEntry &, const SoundChipOps &ops) {
        if (ops.reset != nullptr) ops.reset();
        return 0;
    });
}

const char *sound_name(const SoundChipEntry *entry) {
    const SoundChipOps *ops = row_of(entry);
    return ops != nullptr ? ops->name : "";
}

int sound_num(const SoundChipEntry *entry) {
    const SoundChipOps *ops = row_of(entry);
    return ops != nullptr && ops->chip_count != nullptr ? ops->chip_count(entry->config) : 0;
}

int sound_clock(const SoundChipEntry *entry) {
    const SoundChipOps *ops = row_of(entry);
    return ops != nullptr && ops->chip_clock != nullptr ? ops->chip_clock(entry->config) : 0;
}

int sound_frame_position(int count) {
    if (sound_frame_timer == nullptr) return 0;
    int due = static_cast<int>(timer_elapsed(sound_frame_timer) * count * frame_rate);
    // At the very end of a frame the elapsed time may pass the frame period; a frame never holds more.
    if (count >= 0 ? due > count : due < count) due = count;
    return due;
}

int sound_reserve_channels(int n) {
    int first = next_channel;
    next_channel += n;
    return first;
}

void sound_reset_channel_count() {
    next_channel = 0;
}

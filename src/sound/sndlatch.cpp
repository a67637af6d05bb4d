// Sound latches: four one-byte mailboxes, each with a flag that tells whether the sound side has read the
// current value. Writes go through 0-second timers and so land at the next timeslice boundary.
#include "sound/sndlatch.h"

#include "errorlog.h"
#include "timer.h"

namespace {

// A write handler only starts a timer that carries the value; when it fires, store puts the value
// in the slot and marks it unread. Reads, clears and the public store functions act at once,
// without a timer. The template argument fixes each public function to one slot, while the clear
// value is shared by all slots.
struct Latch {
    int value = 0;
    int read = 0;
};

Latch latches[4];
int clear_value = 0;

constexpr const char *latch_names[4] = {"sound latch", "sound latch 2", "sound latch 3", "sound latch 4"};

template <int N> void store(int data) {
    Latch &latch = latches[N];
    // Only a changed value is logged, so storing the same byte twice unread is silent. A fresh
    // latch holds 0 unread, so a first store of 5 logs too.
    if (error_log != nullptr && latch.read == 0 && data != latch.value)
        logerror("Warning: %s written before being read. Previous: %02x, new: %02x\n", latch_names[N],
                 latch.value, data);
    latch.value = data;
    latch.read = 0;
}

template <int N> void write(uint32_t, uint32_t data) {
    // The value travels as the timer's parameter, so two writes before the boundary each keep
    // their own.
    timer_set_oneshot(0, static_cast<int>(data), store<N>);
}

template <int N> uint32_t read(uint32_t) {
    latches[N].read = 1;
    return static_cast<uint32_t>(latches[N].value);
}

// The read flag stays as it was, so clearing does not count as reading.
template <int N> void clear(uint32_t, uint32_t) {
    latches[N].value = clear_value;
}

} // namespace

void sound_latch_write(uint32_t offset, uint32_t data) {
    write<0>(offset, data);
}
uint32_t sound_latch_read(uint32_t offset) {
    return read<0>(offset);
}
void sound_latch_clear(uint32_t offset, uint32_t data) {
    clear<0>(offset, data);
}
void sound_latch_store(int data) {
    store<0>(data);
}

void sound_latch2_write(uint32_t offset, uint32_t data) {
    write<1>(offset, data);
}
uint32_t sound_latch2_read(uint32_t offset) {
    return read<1>(offset);
}
void sound_latch2_clear(uint32_t offset, uint32_t data) {
    clear<1>(offset, data);
}
void sound_latch2_store(int data) {
    store<1>(data);
}

void sound_latch3_write(uint32_t offset, uint32_t data) {
    write<2>(offset, data);
}
uint32_t sound_latch3_read(uint32_t offset) {
    return read<2>(offset);
}
void sound_latch3_clear(uint32_t offset, uint32_t data) {
    clear<2>(offset, data);
}
void sound_latch3_store(int data) {
    store<2>(data);
}

void sound_latch4_write(uint32_t offset, uint32_t data) {
    write<3>(offset, data);
}
uint32_t sound_latch4_read(uint32_t offset) {
    return read<3>(offset);
}
void sound_latch4_clear(uint32_t offset, uint32_t data) {
    clear<3>(offset, data);
}
void sound_latch4_store(int data) {
    store<3>(data);
}

// Values already in the latches stay; only later clears use the new one.
void sound_latch_set_clear_value(int value) {
    clear_value = value;
}

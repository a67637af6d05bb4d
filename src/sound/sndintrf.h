// The sound system's front door: the table of sound-chip types, the walk over a machine's chip list at
// start, frame, reset and stop, the names, counts and clocks the listings show, the frame clock from which
// every stream learns how many of its samples are due now, and the counter of stream channel numbers.
#pragma once

#include "driver.h"

struct SoundChipOps {
    int id; // must equal the row's index
    const char *name;
    int (*chip_count)(const void *config);
    int (*chip_clock)(const void *config);
    int (*start)(const void *config); // 0 = success
    void (*stop)();
    void (*update)();
    void (*reset)();
};

// One row per SoundType; an empty slot is a null pointer and is skipped.
extern SoundChipOps sound_chip_ops[SOUND_TYPE_COUNT];

int sound_start(); // 0 on success, 1 on failure (chips started before the failure stay started)
void sound_stop();
void sound_update();
void sound_reset();

const char *sound_name(const SoundChipEntry *entry);
int sound_num(const SoundChipEntry *entry);
int sound_clock(const SoundChipEntry *entry);

// How much of count (samples per frame) the emulated CPUs have already run in the current frame.
int sound_frame_position(int count);

int sound_reserve_channels(int n);
void sound_reset_channel_count();

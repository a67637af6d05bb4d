// Sound latches: the one-byte mailboxes through which a main CPU hands commands to a sound CPU. A write
// lands at the next timeslice boundary, so that a sound CPU running ahead or behind in its own slice sees
// the value at a consistent emulated time. Values survive machine resets.
#pragma once

#include <cstdint>

void sound_latch_write(uint32_t offset, uint32_t data);
uint32_t sound_latch_read(uint32_t offset);
void sound_latch_clear(uint32_t offset, uint32_t data);
void sound_latch_store(int data);

void sound_latch2_write(uint32_t offset, uint32_t data);
uint32_t sound_latch2_read(uint32_t offset);
void sound_latch2_clear(uint32_t offset, uint32_t data);
void sound_latch2_store(int data);

void sound_latch3_write(uint32_t offset, uint32_t data);
uint32_t sound_latch3_read(uint32_t offset);
void sound_latch3_clear(uint32_t offset, uint32_t data);
void sound_latch3_store(int data);

void sound_latch4_write(uint32_t offset, uint32_t data);
uint32_t sound_latch4_read(uint32_t offset);
void sound_latch4_clear(uint32_t offset, uint32_t data);
void sound_latch4_store(int data);

void sound_latch_set_clear_value(int value);

// Idle-loop skipping: per-game read handlers on the word (68000) or byte (Z80) that a game polls while it
// waits for its next interrupt. Seen from the loop's program counter, the read suspends the CPU until the
// interrupt instead of emulating the loop.
#pragma once

#include <cstdint>

enum IdleResult : uint8_t {
    IDLE_CONSTANT,      // the row's value
    IDLE_WORD_PLUS_1,   // the watched word + 1
    IDLE_WORD_MINUS_1,  // the watched word - 1
    IDLE_WORD_AND_7FFF, // the watched word & 0x7FFF
    IDLE_CONSTANT_IF_0, // the row's value, and the wait only while the word is 0
    IDLE_BYTE,          // Z80: the watched byte
};

struct IdleSkip {
    const char *game;
    int cpu; // 0 the 68000, 1 the Z80
    uint32_t address;
    uint32_t loop_pc[5]; // 0 ends the list
    IdleResult result;
    uint16_t value;
};

extern const IdleSkip neogeo_idle_skips[];
extern const int neogeo_idle_skip_count;

uint32_t neogeo_idle_read(uint32_t offset);
uint32_t neogeo_z80_idle_read(uint32_t offset);

// The board's 64 KB of battery-backed RAM at 0xD00000 with its write lock, and the high-score hooks that
// keep its first 8 KB in the game's .hi file from one run to the next.
#pragma once

#include <cstdint>

constexpr uint32_t NEOGEO_SRAM_SIZE = 0x10000;
constexpr int NEOGEO_SRAM_SAVED = 0x2000; // bytes kept in the .hi file

extern uint8_t *neogeo_sram; // set by memory_init through the write map's base field
extern int sram_locked;

uint32_t neogeo_sram_read(uint32_t offset);
void neogeo_sram_write(uint32_t offset, uint32_t data);
void neogeo_sram_lock_write(uint32_t offset, uint32_t data);
void neogeo_sram_unlock_write(uint32_t offset, uint32_t data);

int neogeo_sram_load();
void neogeo_sram_save();

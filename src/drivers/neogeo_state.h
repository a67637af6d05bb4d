// Quick states of a Neo Geo game: a flat dump of both CPUs' registers, the work RAM, the video RAM up to
// the sprite control words, both palette banks and the Z80 RAM, kept in numbered slots under the savepath
// directory. Everything else (banks, sound chip, timers, calendar) keeps its value over a load.
#pragma once

#include <cstdint>
#include <string>

extern int quick_state_slot; // the slot in use, kept by the user interface that changes it

constexpr int QUICK_STATE_68000_REGISTERS = 23;      // register numbers 1-23 of the 68000 row
constexpr int QUICK_STATE_Z80_REGISTERS = 25;        // register numbers 1-25 of the Z80 row
constexpr uint32_t QUICK_STATE_VRAM_BYTES = 0x10c00; // sprite tile lists, fix map, sprite control words
constexpr uint32_t QUICK_STATE_PALETTE_BYTES = 0x2000;
constexpr uint32_t QUICK_STATE_Z80_RAM = 0xf800; // offset into the sound CPU's region, 0x800 bytes
constexpr uint32_t QUICK_STATE_Z80_RAM_BYTES = 0x800;
constexpr uint32_t QUICK_STATE_SIZE = 0x254c4;

// The file of a slot of the running game: <savepath>/<short name>.<slot>.
std::string quick_state_path(int slot);

// Writes the current slot's file, making the savepath folder when missing. The old file is replaced only
// by a complete new one; a save that fails is said on screen and on the console, with the reason.
void neogeo_save_state();
// Loads the current slot's file; 0 when there is none, or when the file is not a whole quick state (then
// nothing changes, and the screen and the console say why), 1 when it was loaded.
int neogeo_load_state();

// The alternative sprite loader: with the altloader option the ROM loader hands the files of the sprite
// regions (2 and 3) over, and they are read here as one stream of 64-byte pieces placed straight in the
// tile order that the video start would otherwise make by re-ordering the regions.
#pragma once

#include <cstdint>

constexpr int ALTLOADER_MAX_ROMS = 30;

// Set by the ROM loader: 1 when the last sprite row it handed over was a load row, 0 a continuation.
extern int altloader_last_row_loaded;

// Lists a sprite file and its row's length word; a 31st file is dropped with "Too many roms.".
void altloader_add_rom(const char *name, uint32_t length);
// Places the listed files; a file made of two halves in swapped order (a continued row) is read by the
// second. Both return 0, or 1 when a piece would lie beyond region 2 or 3 (then nothing more is placed).
// Either empties the list.
int altloader_load_sprites();
int altloader_load_sprites_continued();
// Forgets the list, as at the start of a run.
void altloader_clear();

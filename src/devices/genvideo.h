// Video helpers shared by simple tile- and bitmap-based screens: video, colour and sprite RAM reached
// through memory handlers, a dirty flag per video RAM byte so that only changed tiles are redrawn, and an
// off-screen bitmap of the screen's size that the machine's video update draws into.
#pragma once

#include <cstdint>

struct EmuBitmap;

// Set by the machine's memory map (videoram and videoram_size as a map row's base and size).
extern uint8_t *videoram;
extern int32_t videoram_size;
extern uint8_t *colorram;
extern uint8_t *spriteram;
// Owned here: one byte per video RAM byte, 1 when the tile of that byte must be redrawn.
extern uint8_t *dirtybuffer;
extern EmuBitmap *tmpbitmap;

// 0 on success, 1 when video RAM has no size or memory runs out.
int generic_vh_start();
int generic_bitmap_video_start();
void generic_video_stop();
void generic_bitmap_video_stop();
// On a full refresh the off-screen bitmap is copied onto the screen's visible area.
void generic_bitmap_video_refresh(EmuBitmap *bitmap, int full_refresh);

// Memory handlers, for the ranges the machine's map gives them. Video RAM offsets beyond videoram_size
// read 0 and are not stored; a colour RAM write there marks no dirty flag.
uint32_t videoram_read(uint32_t offset);
void videoram_write(uint32_t offset, uint32_t data);
uint32_t colorram_read(uint32_t offset);
void colorram_write(uint32_t offset, uint32_t data);
uint32_t spriteram_read(uint32_t offset);
void spriteram_write(uint32_t offset, uint32_t data);

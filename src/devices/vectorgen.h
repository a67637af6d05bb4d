// The digital (DVG) and analog (AVG) vector generators: a CPU writes a program of vector instructions into
// vector RAM and starts the generator, which walks it, moves the beam and hands the visible strokes to the
// vector display; it stays busy for a time that follows the drawing. Also the colour RAM handlers and the
// palette set-up of these boards.
#pragma once

#include <cstdint>

struct EmuBitmap;

// Game types: 1 the DVG, 2-8 the AVG board variants.
constexpr int VECTOR_GAME_DVG = 1;
constexpr int VECTOR_GAME_LAST = 8;
// The type whose program words are stored high byte first.
constexpr int VECTOR_GAME_HIGH_BYTE_FIRST = 7;

constexpr int VECTOR_BANK_SIZE = 0x2000;
constexpr int VECTOR_STACK_SIZE = 8;
constexpr int VECTOR_COLORS = 16;
// The CPU memory that type 6 maps as its second bank: 0x18000 + 0x2000 x selection.
constexpr int VECTOR_TYPE6_BANK_BASE = 0x18000;

// Set by the machine's memory map (the row's base and size fields).
extern uint8_t *vectorram;
extern int32_t vectorram_size;

int avgdvg_init(int type);
int dvg_start();
int avg_start_type2();
int avg_start_type3();
int avg_start_type4();
int avg_start_type5();
int avg_start_type6();
int avg_start_type7();
int avg_start_type8();
void avgdvg_stop();
void avgdvg_stop_2();

// CPU accesses.
void avgdvg_go(uint32_t offset, uint32_t data);
uint32_t avgdvg_done(uint32_t offset);
void avgdvg_reset(uint32_t offset, uint32_t data);
void avgdvg_clear_busy(int param); // the busy timer's callback

void avg_colorram_write_a(uint32_t offset, uint32_t data);
void avg_colorram_write_b(uint32_t offset, uint32_t data);
void avg_colorram_write_c(uint32_t offset, uint32_t data);

void avg_video_update_backdrop(EmuBitmap *bitmap, int full_refresh);
void avg_video_update_overlay(EmuBitmap *bitmap, int full_refresh);
// The palette of these boards: room for 256 colours and 16 colour-table entries.
void avg_init_palette(uint8_t *palette, uint16_t *colortable, const uint8_t *color_prom);

void dvg_generate_vector_list();
void avg_generate_vector_list();

// What the tests may look at: the colour entries, the number of starts, the last run's drawing length.
const uint8_t *avgdvg_colors();
int avgdvg_start_count();
int avgdvg_length();

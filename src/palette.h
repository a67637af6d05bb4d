// The palette manager: gives every game colour and every colour-table entry a pen, keeps them right while
// the game changes colours, and on 8-bit displays shares 254 pens frame by frame among the colours on
// screen when the game has more colours than the display can show.
#pragma once

#include <cstdint>

// Per-frame usage marks of palette_color_usage.
constexpr uint8_t COLOR_USAGE_NONE = 0;
constexpr uint8_t COLOR_USAGE_VISIBLE = 1;
constexpr uint8_t COLOR_USAGE_TRANSPARENT = 2;
// A visible colour whose pen must be looked up again at the next update.
constexpr uint8_t COLOR_USAGE_RECOLORED = 0x80;

// This frame's usage of each colour, written by the video code; NULL unless the machine modifies its
// palette and has more than 254 colours.
extern uint8_t *palette_color_usage;
// The pen of colours marked COLOR_USAGE_TRANSPARENT, and the colour whose RGB it follows (-1: none).
extern uint16_t transparent_pen;
extern int transparent_color_index;

int palette_alloc_tables();
void palette_setup();
void palette_free_tables();
void palette_change_color(unsigned color, uint8_t red, uint8_t green, uint8_t blue);
// NULL, or a byte per colour (1: its pen changed) when pens of colours on screen changed, so that the
// caller must redraw its whole screen.
const uint8_t *palette_update_pens();
void palette_reset_usage();
void palette_usage_add(int base, uint32_t mask);
void palette_usage_remove(int base, uint32_t mask);

// Steps of the pen updates, callable on their own.
const uint8_t *palette_recalc_direct();
const uint8_t *palette_recalc_shared();
void palette_build_pen_cube();
int palette_compact_pens();

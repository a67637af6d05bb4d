// The blitters: copy the shown part of the screen bitmap to the PC screen once per drawn frame, each
// bitmap pixel 1, 2, 3 or 4 screen pixels wide and 1, 2 or 3 lines high, with or without black lines
// between (scanlines), the whole area or only the 16x16 cells the dirty maps mark; and the Eagle 2x
// scaler. One is chosen when the display opens, so the per-frame copy tests nothing of mode or scale.
#pragma once

#include <cstdint>

struct BlitterEntry {
    const char *name;
    void (*blit)();
};

// The 32 members in the order of their names: dirty-cell ones, whole-area ones, then the two Eagle ones.
constexpr int BLITTER_COUNT = 32;
extern const BlitterEntry blitters[BLITTER_COUNT];
const BlitterEntry *find_blitter(const char *name);

// The member that suits the display state, the screen bitmap's depth and the eagle option.
const BlitterEntry &choose_blitter(int bitmap_depth, int eagle);

// Each byte value repeated in the four bytes of a word: the 3x and 4x 8-bit widening reads it.
extern uint32_t pixel_widen_table[256];
void fill_pixel_widen_table();

// One Eagle line pair: from upper row a and lower row b (count pixels each) the two output lines of
// 2 x count pixels. carry_a is the pixel taken left of a's first one (b's is 0).
void eagle_line_8(const uint8_t *a, const uint8_t *b, int count, uint8_t carry_a, uint8_t *out_a,
                  uint8_t *out_b);
void eagle_line_16(const uint16_t *a, const uint16_t *b, int count, uint16_t carry_a, uint16_t *out_a,
                   uint16_t *out_b);

// Graphics-element records: how a machine describes the bit-plane layout of its tiles and which ROM
// regions the display start decodes into graphics sets. The decoder and the drawing functions build on
// these records.
#pragma once

#include <cstdint>

struct EmuBitmap;
struct ClipRect;

// Transparency modes of the drawing functions; the value argument is read according to the mode.
constexpr int DRAW_OPAQUE = 0;
constexpr int DRAW_SKIP_PEN = 1;
constexpr int DRAW_SKIP_COLOR = 2;
constexpr int DRAW_ONLY_OVER_PEN = 3;
constexpr int DRAW_SKIP_PEN_MASK = 4;

struct GfxPlaneLayout {
    uint16_t width;  // pixels per element row, at most 64
    uint16_t height; // rows per element, at most 64
    uint32_t count;  // number of elements
    uint16_t planes; // bit planes per pixel, 1 to 8
    int32_t plane_offset[8];
    int32_t x_offset[64];
    int32_t y_offset[64];
    int16_t element_stride; // bits from one element to the next
};

// One row of a MachineSpec's gfx_decode list; the list ends at memory_region -1.
struct GfxDecodeEntry {
    int memory_region;
    uint32_t start;
    const GfxPlaneLayout *layout;
    uint32_t color_start;
    uint32_t color_codes;
};

// A set of decoded elements, stacked one below the other in an 8-bit bitmap in display orientation.
struct GfxSet {
    int width, height; // element size in display orientation
    EmuBitmap *pixels; // element n at rows n x height .. n x height + height - 1
    int count;
    int color_granularity; // 1 << planes
    uint16_t *colortable;
    int color_codes;
    uint32_t *pen_usage; // one mask per element, or NULL; only when color_granularity <= 32
};

// Decodes every element of a layout from data (bit 0 is the top bit of the first byte) into a new set in
// display orientation; NULL when an allocation fails.
GfxSet *decode_gfx_set(const uint8_t *data, const GfxPlaneLayout *layout);
void decode_gfx_element(GfxSet *set, int n, const uint8_t *data, const GfxPlaneLayout *layout);
// Whether every bit the layout reads from data at byte `start` of a block of `length` bytes lies inside it.
bool gfx_layout_fits(const GfxPlaneLayout *layout, int64_t start, int64_t length);
void free_gfx_set(GfxSet *set);

// Draws element code in colour code color at x, y (game orientation) inside clip (NULL: the whole
// bitmap), with dirty marking. The _8 and _16 cores are the same for 8- and 16-bit destinations.
void draw_gfx_element(EmuBitmap *dest, const GfxSet *set, unsigned code, unsigned color, int flip_x,
                      int flip_y, int x, int y, const ClipRect *clip, int mode, int value);
void draw_gfx_element_8(EmuBitmap *dest, const GfxSet *set, unsigned code, unsigned color, int flip_x,
                        int flip_y, int x, int y, const ClipRect *clip, int mode, int value, int mark_dirty);
void draw_gfx_element_16(EmuBitmap *dest, const GfxSet *set, unsigned code, unsigned color, int flip_x,
                         int flip_y, int x, int y, const ClipRect *clip, int mode, int value, int mark_dirty);

// Where an element of width x height (display orientation) drawn at x, y with its flips (game orientation)
// lands in dest: the orientation and clipping steps that every element drawer shares.
struct ElementPlacement {
    int x0, y0;         // the unclipped top-left corner in display orientation
    int sx, ex, sy, ey; // the part inside dest and the clip, inclusive
    int flip_x, flip_y; // the flips in display orientation
};
// false when no pixel of the element lies inside dest and the clip.
bool place_element(const EmuBitmap *dest, int width, int height, int x, int y, int flip_x, int flip_y,
                   const ClipRect *clip, ElementPlacement *out);

// Copies a whole bitmap as one untranslated element, without dirty marking.
void draw_bitmap(EmuBitmap *dest, const EmuBitmap *source, int flip_x, int flip_y, int x, int y,
                 const ClipRect *clip, int mode, int value);
// Copies a bitmap that wraps around, scrolled per row (row_scroll, rows values) or per column
// (col_scroll, cols values).
void draw_scrolled_bitmap(EmuBitmap *dest, const EmuBitmap *source, int rows, const int *row_scroll, int cols,
                          const int *col_scroll, const ClipRect *clip, int mode, int value);
// Fills the part of dest inside clip (NULL: all of it) with pen and marks it dirty.
void fill_bitmap_area(EmuBitmap *dest, int pen, const ClipRect *clip);

// Draws one element scaled by 16.16 factors (0x10000 = 1); only DRAW_SKIP_PEN and DRAW_SKIP_COLOR draw.
void draw_gfx_element_zoomed(EmuBitmap *dest, const GfxSet *set, unsigned code, unsigned color, int flip_x,
                             int flip_y, int x, int y, const ClipRect *clip, int mode, int value, int scale_x,
                             int scale_y);
// Draws a whole 8-bit bitmap scaled, its pixel values taken as pens.
void draw_bitmap_zoomed(EmuBitmap *dest, const EmuBitmap *source, int flip_x, int flip_y, int x, int y,
                        const ClipRect *clip, int mode, int value, int scale_x, int scale_y);

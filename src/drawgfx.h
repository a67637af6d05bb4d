// Graphics-element records: how a machine describes the bit-plane layout of its tiles and which ROM
// regions the display start decodes into graphics sets. The decoder and the drawing functions build on
// these records.
#pragma once

#include <cstdint>

struct EmuBitmap;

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
    int width, height;  // element size in display orientation
    EmuBitmap* pixels;  // element n at rows n x height .. n x height + height - 1
    int count;
    int color_granularity; // 1 << planes
    uint16_t* colortable;
    int color_codes;
    uint32_t* pen_usage; // one mask per element, or NULL; only when color_granularity <= 32
};

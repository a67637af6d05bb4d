// Tilemaps: scrolling layers of equal tiles that a machine's video code describes tile by tile. Each layer
// keeps its tiles drawn in screen pens in a pixmap of its own, with per-tile transparency masks, dirty
// flags and visibility, so that a frame redraws only the tiles that changed and can be seen, then copies
// the layer to the screen with its scroll values, clip and priority. Also the zoomed sprite record.
#pragma once

#include <cstdint>

#include "driver.h"

struct EmuBitmap;

constexpr int TILEMAP_KIND_OPAQUE = 0;
constexpr int TILEMAP_KIND_TRANSPARENT = 1;
constexpr int TILEMAP_KIND_SPLIT = 2;

// Attributes of tilemap_set_flip: the whole layer mirrored.
constexpr int TILEMAP_MIRROR_X = 1;
constexpr int TILEMAP_MIRROR_Y = 2;

// Flags of tilemap_draw above the priority in bits 0-3.
constexpr int TILEMAP_DRAW_OPAQUE = 0x10;
constexpr int TILEMAP_DRAW_BACK = 0x20;

// Tile flags: bits 2-3 choose one of the four split masks.
constexpr uint8_t TILE_FLIP_X = 1;
constexpr uint8_t TILE_FLIP_Y = 2;
constexpr uint8_t TILE_NO_TRANSPARENCY = 0x10;
constexpr int tile_split_mask(uint8_t flags) {
    return (flags >> 2) & 3;
}

// How much of a tile one layer of the masked blit draws.
constexpr uint8_t TILE_MASK_NONE = 0;  // nothing
constexpr uint8_t TILE_MASK_SOME = 1;  // the pixels whose mask bit is 1
constexpr uint8_t TILE_MASK_WHOLE = 2; // every pixel

// What the tile-info callback fills in for the tile it is asked about. Flags and priority are cleared
// before each call.
struct TileInfo {
    const uint8_t *pixel_data;    // tile width x tile height pen values, row after row
    const uint16_t *palette_base; // the pens of the tile's pen values
    uint32_t pen_usage;           // bit p set when pen value p occurs
    uint8_t flags;
    uint8_t priority;
};
extern TileInfo tile_info;

struct CachedTilemap;

// One placement of a layer on the screen: the window (display orientation, right and bottom exclusive)
// narrowed by the scroll layout, and what the blit draws with.
struct TilemapBlit {
    CachedTilemap *tilemap;
    EmuBitmap *dest;           // NULL for the mark-visible pass
    const EmuBitmap *mask;     // masked blit: the front or back mask
    const uint8_t *mask_types; // masked blit: one type per tile of that mask
    int priority;
    int left, top, right, bottom;
};
using TilemapBlitFn = void (*)(const TilemapBlit &job, int x, int y);

// A layer; all sizes, positions and tables are in display orientation.
struct CachedTilemap {
    int kind;
    int enable;
    int attributes;
    int transparent_pen; // -1: none
    uint32_t split_masks[4];

    int rows, cols, num_tiles;
    int tile_width, tile_height;
    int width, height; // in pixels

    TilemapBlitFn blit_masked, blit_opaque, blit_mark_visible;

    // Per tile, row after row.
    const uint8_t **pixel_data;
    const uint16_t **palette_base;
    uint32_t *pen_usage;
    uint8_t *priority;
    uint8_t *visible;
    uint8_t *tile_dirty;   // the tile-info callback must run
    uint8_t *pixels_dirty; // the pixmap must be redrawn
    uint8_t *flags;
    uint8_t **priority_row;
    uint8_t **visible_row;

    void (*tile_get_info)(int col, int row); // game-orientation column and row

    int scrolled; // visibility must be recomputed
    int scroll_rows, scroll_cols;
    int *rowscroll, *colscroll;

    ClipRect clip; // game orientation
    int clip_left, clip_right, clip_top, clip_bottom;

    EmuBitmap *pixmap; // 8 bits, width x height
    int pixmap_line_offset;

    // 1 bit a pixel, (width + 7) / 8 bytes a row; the back mask only for split tilemaps.
    EmuBitmap *fg_mask;
    uint8_t *fg_mask_data;
    uint8_t **fg_mask_data_row;
    int fg_mask_line_offset;
    EmuBitmap *bg_mask;
    uint8_t *bg_mask_data;
    uint8_t **bg_mask_data_row;
    int bg_mask_line_offset;

    CachedTilemap *next;
};

void tilemap_module_start();
void tilemap_module_stop();

// NULL for tile sizes other than 8x8, 16x16 and 32x32, for no tiles, or when an allocation fails.
CachedTilemap *tilemap_new(void (*tile_get_info)(int col, int row), int kind, int tile_width, int tile_height,
                           int cols, int rows);
void tilemap_delete(CachedTilemap *tilemap);

void tilemap_mark_tile_dirty(CachedTilemap *tilemap, int col, int row);
void tilemap_mark_all_tiles_dirty(CachedTilemap *tilemap);
void tilemap_mark_all_pixels_dirty(CachedTilemap *tilemap); // NULL: every tilemap

// 1 when the allocation fails (the axis is then left without scroll values), else 0.
int tilemap_set_scroll_rows(CachedTilemap *tilemap, int n);
int tilemap_set_scroll_cols(CachedTilemap *tilemap, int n);
void tilemap_set_row_scroll(CachedTilemap *tilemap, int row, int value);
void tilemap_set_col_scroll(CachedTilemap *tilemap, int col, int value);

void tilemap_set_flip(CachedTilemap *tilemap, int attributes); // NULL: every tilemap
void tilemap_set_clip(CachedTilemap *tilemap, ClipRect clip);
void tilemap_set_enable(CachedTilemap *tilemap, int value);

// Each frame, in this order. update and render take NULL for every tilemap; the destination of draw is an
// 8-bit bitmap.
void tilemap_update(CachedTilemap *tilemap);
void tilemap_render(CachedTilemap *tilemap);
void tilemap_draw(EmuBitmap *dest, CachedTilemap *tilemap, int flags);

// Fills one tile's mask bytes: a bit is 1 where the pixel's pen value is not in pen_set.
void tilemap_build_tile_mask(const CachedTilemap *tilemap, uint8_t *const *mask_rows, int col, int row,
                             uint32_t pen_set);

// A scaled sprite, described in game orientation, drawn by draw_sprite_record_zoomed.
struct ZoomedSprite {
    int flags; // bit 0 mirror x, bit 1 mirror y
    const uint16_t *pen_table;
    int source_width, source_height;
    const uint8_t *pixel_data;
    int line_offset;
    int x, y;
    int drawn_width, drawn_height;
};
extern ZoomedSprite zoomed_sprite;
void draw_sprite_record_zoomed(EmuBitmap *dest);

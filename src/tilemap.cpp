// Tilemaps: the list of layers with the orientation and screen size they share, the tile cache (tile-info
// calls, pixmap drawing, transparency masks), the scroll layout and the blits that copy a layer to the
// screen. The blits are template instances per tile size and treatment, copying runs of equal tiles whole.
#include "tilemap.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "errorlog.h"
#include "osdepend.h"
#include "palette.h"

TileInfo tile_info;
ZoomedSprite zoomed_sprite;

namespace {

CachedTilemap *tilemap_list;
uint32_t orientation;
int screen_width, screen_height;

// osd_alloc_bitmap takes game-orientation sizes and exchanges them under ORIENT_SWAP_XY; the tilemap's
// own bitmaps are sized in display orientation already.
EmuBitmap *alloc_display_bitmap(int width, int height) {
    if (active_machine->orientation & ORIENT_SWAP_XY) std::swap(width, height);
    return osd_alloc_bitmap(width, height, 8);
}

// An inclusive range mirrored in a size.
void mirror_range(int &low, int &high, int size) {
    const int mirrored_low = size - 1 - high;
    high = size - 1 - low;
    low = mirrored_low;
}

void set_display_clip(CachedTilemap *tm, const ClipRect &clip) {
    int left = clip.min_x, right = clip.max_x, top = clip.min_y, bottom = clip.max_y;
    if (orientation & ORIENT_SWAP_XY) {
        std::swap(left, top);
        std::swap(right, bottom);
    }
    if (orientation & ORIENT_FLIP_X) mirror_range(left, right, screen_width);
    if (orientation & ORIENT_FLIP_Y) mirror_range(top, bottom, screen_height);
    tm->clip = clip;
    tm->clip_left = left;
    tm->clip_right = right + 1;
    tm->clip_top = top;
    tm->clip_bottom = bottom + 1;
}

// Game-orientation tile coordinates to the display's, and back.
void tile_to_display(const CachedTilemap *tm, int &col, int &row) {
    if (orientation & ORIENT_SWAP_XY) std::swap(col, row);
    if (orientation & ORIENT_FLIP_X) col = tm->cols - 1 - col;
    if (orientation & ORIENT_FLIP_Y) row = tm->rows - 1 - row;
}
void tile_to_game(const CachedTilemap *tm, int &col, int &row) {
    if (orientation & ORIENT_FLIP_X) col = tm->cols - 1 - col;
    if (orientation & ORIENT_FLIP_Y) row = tm->rows - 1 - row;
    if (orientation & ORIENT_SWAP_XY) std::swap(col, row);
}

// The colour-table entry a tile's pens start at, for the palette's usage counts (-1: not in the table).
int color_table_entry(const uint16_t *pens) {
    const uint16_t *table = active_machine->color_table;
    if (table == nullptr || pens == nullptr) return -1;
    const uintptr_t at = reinterpret_cast<uintptr_t>(pens), start = reinterpret_cast<uintptr_t>(table);
    if (at < start) return -1;
    return int((at - start) / sizeof(uint16_t));
}

// A scroll value into [0, size]: a negative multiple of the size gives the size itself.
int reduce_scroll(int s, int size) {
    if (size <= 0) return 0;
    const int64_t v = s;
    return v < 0 ? int(size - (-v) % size) : int(v % size);
}

// Mirrors a scroll value against the screen without overflowing on extreme values.
int mirror_scroll(int screen, int layer, int value) {
    return int(uint32_t(screen) - uint32_t(layer) - uint32_t(value));
}

void free_tilemap(CachedTilemap *tm) {
    if (tm == nullptr) return;
    std::free(tm->pixel_data);
    std::free(tm->palette_base);
    std::free(tm->pen_usage);
    std::free(tm->priority);
    std::free(tm->visible);
    std::free(tm->tile_dirty);
    std::free(tm->pixels_dirty);
    std::free(tm->flags);
    std::free(tm->priority_row);
    std::free(tm->visible_row);
    std::free(tm->rowscroll);
    std::free(tm->colscroll);
    osd_free_bitmap(tm->pixmap);
    osd_free_bitmap(tm->fg_mask);
    std::free(tm->fg_mask_data);
    std::free(tm->fg_mask_data_row);
    osd_free_bitmap(tm->bg_mask);
    std::free(tm->bg_mask_data);
    std::free(tm->bg_mask_data_row);
    std::free(tm);
}

template <typename T> bool alloc_table(T *&table, size_t count) {
    table = static_cast<T *>(std::calloc(count, sizeof(T)));
    return table != nullptr;
}

inline std::ptrdiff_t line_offset(const EmuBitmap *b) {
    return b->line[1] - b->line[0];
}

// One mask layer (front or back) of a tile: its type table, rows of tile types and 1-bit bitmap.
bool alloc_mask(CachedTilemap *tm, EmuBitmap *&mask, uint8_t *&types, uint8_t **&rows, int &offset) {
    mask = alloc_display_bitmap((tm->width + 7) / 8, tm->height);
    if (mask == nullptr || !alloc_table(types, size_t(tm->num_tiles)) || !alloc_table(rows, size_t(tm->rows)))
        return false;
    for (int r = 0; r < tm->rows; r++)
        rows[r] = types + size_t(r) * size_t(tm->cols);
    offset = int(line_offset(mask));
    return true;
}

bool alloc_tables(CachedTilemap *tm) {
    const size_t n = size_t(tm->num_tiles);
    if (!alloc_table(tm->pixel_data, n) || !alloc_table(tm->palette_base, n) ||
        !alloc_table(tm->pen_usage, n) || !alloc_table(tm->priority, n) || !alloc_table(tm->visible, n) ||
        !alloc_table(tm->tile_dirty, n) || !alloc_table(tm->pixels_dirty, n) || !alloc_table(tm->flags, n) ||
        !alloc_table(tm->priority_row, size_t(tm->rows)) || !alloc_table(tm->visible_row, size_t(tm->rows)))
        return false;
    for (int r = 0; r < tm->rows; r++) {
        tm->priority_row[r] = tm->priority + size_t(r) * size_t(tm->cols);
        tm->visible_row[r] = tm->visible + size_t(r) * size_t(tm->cols);
    }
    tm->pixmap = alloc_display_bitmap(tm->width, tm->height);
    if (tm->pixmap == nullptr) return false;
    tm->pixmap_line_offset = int(line_offset(tm->pixmap));
    if (!alloc_mask(tm, tm->fg_mask, tm->fg_mask_data, tm->fg_mask_data_row, tm->fg_mask_line_offset))
        return false;
    if (tm->kind == TILEMAP_KIND_SPLIT &&
        !alloc_mask(tm, tm->bg_mask, tm->bg_mask_data, tm->bg_mask_data_row, tm->bg_mask_line_offset))
        return false;
    return true;
}

// --- Blits ---

enum class Blit { OPAQUE, MASKED, MARK_VISIBLE };

// Mask byte to eight byte masks in memory order: the byte's top bit is the first pixel.
constexpr auto byte_masks = [] {
    std::array<uint64_t, 256> t{};
    for (int b = 0; b < 256; b++)
        for (int k = 0; k < 8; k++)
            if (b & (0x80 >> k)) {
                if constexpr (std::endian::native == std::endian::little)
                    t[size_t(b)] |= uint64_t(0xff) << (8 * k);
                else
                    t[size_t(b)] |= uint64_t(0xff) << (8 * (7 - k));
            }
    return t;
}();

// Copies the pixels of one mask row's run [x0, x1) whose bits are 1. The mask bytes that lie wholly inside
// the run go eight pixels at a time; a byte cut by an end of the run goes pixel by pixel, so that nothing
// outside the run is read or written: the run is inside the window, and a destination of 64 pixels or
// less has no margin beyond its pixels.
inline void copy_masked_row(uint8_t *dst, const uint8_t *src, const uint8_t *mask, int x0, int x1) {
    auto pixels = [&](int from, int to) {
        for (int px = from; px < to; px++)
            if (mask[px >> 3] & (0x80u >> (px & 7))) dst[px] = src[px];
    };
    int first = x0 >> 3, end = x1 >> 3; // the whole bytes [first, end)
    if (x0 & 7) {
        pixels(x0, std::min(x1, (first + 1) * 8));
        first++;
    }
    if ((x1 & 7) && end >= first) pixels(std::max(x0, end * 8), x1);
    for (int b = first; b < end; b++) {
        const unsigned bits = mask[b];
        if (bits == 0) continue;
        uint8_t *d = dst + b * 8;
        const uint8_t *s = src + b * 8;
        if (bits == 0xff) {
            std::memcpy(d, s, 8);
            continue;
        }
        uint64_t from, to;
        std::memcpy(&from, s, 8);
        std::memcpy(&to, d, 8);
        const uint64_t m = byte_masks[bits];
        to = (to & ~m) | (from & m);
        std::memcpy(d, &to, 8);
    }
}

// The layer placed at (x, y) inside the job's window: tile rows in bands, consecutive tiles of equal
// treatment as one run.
template <int S, Blit KIND> void blit(const TilemapBlit &job, int x, int y) {
    const CachedTilemap *tm = job.tilemap;
    const int left = std::max(job.left, x), right = std::min(job.right, x + tm->width);
    const int top = std::max(job.top, y), bottom = std::min(job.bottom, y + tm->height);
    if (left >= right || top >= bottom) return;
    // From here on in pixmap coordinates.
    const int px0 = left - x, px1 = right - x, py0 = top - y, py1 = bottom - y;
    const int c0 = px0 / S, c1 = (px1 - 1) / S + 1;
    for (int r = py0 / S; r * S < py1; r++) {
        if constexpr (KIND == Blit::MARK_VISIBLE) {
            std::memset(tm->visible_row[r] + c0, 1, size_t(c1 - c0));
            continue;
        }
        const int y0 = std::max(py0, r * S), y1 = std::min(py1, (r + 1) * S);
        const uint8_t *prio = tm->priority_row[r];
        const uint8_t *types = KIND == Blit::MASKED ? job.mask_types + size_t(r) * size_t(tm->cols) : nullptr;
        auto treatment = [&](int c) -> uint8_t {
            if (prio[c] != job.priority) return TILE_MASK_NONE;
            if constexpr (KIND == Blit::MASKED) return types[c];
            return TILE_MASK_WHOLE;
        };
        for (int c = c0; c < c1;) {
            const int start = c;
            const uint8_t t = treatment(c);
            while (++c < c1 && treatment(c) == t) {
            }
            if (t == TILE_MASK_NONE) continue;
            const int x0 = std::max(px0, start * S), x1 = std::min(px1, c * S);
            for (int yy = y0; yy < y1; yy++) {
                uint8_t *dst = job.dest->line[yy + y] + x;
                const uint8_t *src = tm->pixmap->line[yy];
                if (t == TILE_MASK_WHOLE)
                    std::memcpy(dst + x0, src + x0, size_t(x1 - x0));
                else
                    copy_masked_row(dst, src, job.mask->line[yy], x0, x1);
            }
        }
    }
}

template <int S> void set_blits(CachedTilemap *tm) {
    tm->blit_masked = blit<S, Blit::MASKED>;
    tm->blit_opaque = blit<S, Blit::OPAQUE>;
    tm->blit_mark_visible = blit<S, Blit::MARK_VISIBLE>;
}

// Runs of equal consecutive scroll values: fn(first, end, value) for each.
template <typename F> void scroll_runs(const int *values, int count, F fn) {
    for (int i = 0; i < count;) {
        const int start = i;
        while (++i < count && values[i] == values[start]) {
        }
        fn(start, i, values[start]);
    }
}

// Places the layer on the screen as its scroll values say, each placement through blit with the job's
// window narrowed to the band it covers.
void scroll_layout(const TilemapBlit &window, TilemapBlitFn blit_fn) {
    const CachedTilemap *tm = window.tilemap;
    const int w = tm->width, h = tm->height;
    const int rows = tm->scroll_rows, cols = tm->scroll_cols;
    TilemapBlit job = window;
    // The window narrowed to [a, b) on one axis.
    auto narrow_x = [&](int a, int b) {
        job.left = std::max(window.left, a);
        job.right = std::min(window.right, b);
    };
    auto narrow_y = [&](int a, int b) {
        job.top = std::max(window.top, a);
        job.bottom = std::min(window.bottom, b);
    };
    if (rows == 0 && cols == 0) {
        blit_fn(job, 0, 0);
    } else if (cols == 0) {
        const int band = h / rows;
        scroll_runs(tm->rowscroll, rows, [&](int first, int end, int value) {
            narrow_y(first * band, end * band);
            const int s = reduce_scroll(value, w);
            blit_fn(job, s, 0);
            blit_fn(job, s - w, 0);
        });
    } else if (rows == 0) {
        const int band = w / cols;
        scroll_runs(tm->colscroll, cols, [&](int first, int end, int value) {
            narrow_x(first * band, end * band);
            const int s = reduce_scroll(value, h);
            blit_fn(job, 0, s);
            blit_fn(job, 0, s - h);
        });
    } else if (rows == 1 && cols == 1) {
        const int sx = reduce_scroll(tm->rowscroll[0], w), sy = reduce_scroll(tm->colscroll[0], h);
        blit_fn(job, sx, sy);
        blit_fn(job, sx, sy - h);
        blit_fn(job, sx - w, sy);
        blit_fn(job, sx - w, sy - h);
    } else if (rows == 1) {
        const int sx = reduce_scroll(tm->rowscroll[0], w);
        const int band = w / cols;
        scroll_runs(tm->colscroll, cols, [&](int first, int end, int value) {
            const int s = reduce_scroll(value, h);
            narrow_x(sx + first * band, sx + end * band);
            blit_fn(job, sx, s);
            blit_fn(job, sx, s - h);
            narrow_x(sx + first * band - w, sx + end * band - w);
            blit_fn(job, sx - w, s);
            blit_fn(job, sx - w, s - h);
        });
    } else if (cols == 1) {
        const int sy = reduce_scroll(tm->colscroll[0], h);
        const int band = h / rows;
        scroll_runs(tm->rowscroll, rows, [&](int first, int end, int value) {
            const int s = reduce_scroll(value, w);
            narrow_y(sy + first * band, sy + end * band);
            blit_fn(job, s, sy);
            blit_fn(job, s - w, sy);
            narrow_y(sy + first * band - h, sy + end * band - h);
            blit_fn(job, s, sy - h);
            blit_fn(job, s - w, sy - h);
        });
    }
    // Several values on both axes: no layout, nothing is drawn.
}

// --- The tile cache ---

// The tile-info callback for one tile and the new content it gives.
void fetch_tile(CachedTilemap *tm, int col, int row) {
    const int i = row * tm->cols + col;
    palette_usage_remove(color_table_entry(tm->palette_base[i]), tm->pen_usage[i]);
    int game_col = col, game_row = row;
    tile_to_game(tm, game_col, game_row);
    tile_info.flags = 0;
    tile_info.priority = 0;
    tm->tile_get_info(game_col, game_row);
    tm->pixel_data[i] = tile_info.pixel_data;
    tm->palette_base[i] = tile_info.palette_base;
    tm->pen_usage[i] = tile_info.pen_usage;
    // The callback's flips are the game's; the layer's own mirror attributes are the display's.
    uint8_t flags = tile_info.flags;
    if (orientation & ORIENT_SWAP_XY)
        flags = uint8_t((flags & ~3u) | ((flags & TILE_FLIP_X) << 1) | ((flags & TILE_FLIP_Y) >> 1));
    tm->flags[i] = uint8_t(flags ^ (tm->attributes & (TILEMAP_MIRROR_X | TILEMAP_MIRROR_Y)));
    tm->priority[i] = tile_info.priority;
    palette_usage_add(color_table_entry(tm->palette_base[i]), tm->pen_usage[i]);
    tm->pixels_dirty[i] = 1;
    tm->tile_dirty[i] = 0;
}

// Row y of tile i as it lies in the pixmap: its raw pen values with the tile's flips applied.
inline void tile_row(const CachedTilemap *tm, int i, int y, uint8_t *raw) {
    const int s = tm->tile_width;
    const uint8_t flags = tm->flags[i];
    const uint8_t *in = tm->pixel_data[i] + size_t(flags & TILE_FLIP_Y ? s - 1 - y : y) * size_t(s);
    if (flags & TILE_FLIP_X)
        for (int x = 0; x < s; x++)
            raw[x] = in[s - 1 - x];
    else
        std::memcpy(raw, in, size_t(s));
}

// The tile's pixels into the pixmap as the low bytes of their pens (the raw values when the tile has no
// pens to look them up in).
void draw_tile(CachedTilemap *tm, int col, int row) {
    const int i = row * tm->cols + col;
    const int s = tm->tile_width;
    const uint16_t *pens = tm->palette_base[i];
    uint8_t raw[32];
    for (int y = 0; y < s; y++) {
        tile_row(tm, i, y, raw);
        uint8_t *out = tm->pixmap->line[row * s + y] + col * s;
        if (pens == nullptr)
            std::memcpy(out, raw, size_t(s));
        else
            for (int x = 0; x < s; x++)
                out[x] = uint8_t(pens[raw[x]]);
    }
}

// How much of a tile a layer holds, from the pens it uses and the pens the layer draws.
uint8_t coverage(uint32_t used, uint32_t drawn) {
    if ((used & drawn) == 0) return TILE_MASK_NONE;
    if ((used & ~drawn) == 0) return TILE_MASK_WHOLE;
    return TILE_MASK_SOME;
}

void set_masks(CachedTilemap *tm, int col, int row) {
    const int i = row * tm->cols + col;
    const uint32_t used = tm->pen_usage[i];
    const uint8_t flags = tm->flags[i];
    uint32_t p = tm->transparent_pen < 0 ? 0 : 1u << (tm->transparent_pen & 31);
    uint8_t &front = tm->fg_mask_data[i];
    switch (tm->kind) {
    case TILEMAP_KIND_TRANSPARENT:
        if (flags & TILE_NO_TRANSPARENCY) p = 0;
        if (used == p) {
            front = TILE_MASK_NONE;
        } else if (used & p) {
            front = TILE_MASK_SOME;
            tilemap_build_tile_mask(tm, tm->fg_mask->line, col, row, p);
        } else {
            front = TILE_MASK_WHOLE;
        }
        break;
    case TILEMAP_KIND_SPLIT: {
        uint8_t &back = tm->bg_mask_data[i];
        const uint32_t t = tm->split_masks[tile_split_mask(flags)];
        if (flags & TILE_NO_TRANSPARENCY) {
            front = back = TILE_MASK_WHOLE;
        } else if (used == p) {
            front = back = TILE_MASK_NONE;
        } else if ((used & t) == 0) {
            front = TILE_MASK_WHOLE;
            back = TILE_MASK_NONE;
        } else if ((used & ~t) == 0 && (used & p) == 0) {
            front = TILE_MASK_NONE;
            back = TILE_MASK_WHOLE;
        } else {
            // Front: the pens outside the split mask; back: those in it but the transparent pen.
            front = coverage(used, ~t);
            if (front == TILE_MASK_SOME) tilemap_build_tile_mask(tm, tm->fg_mask->line, col, row, t);
            back = coverage(used, t & ~p);
            if (back == TILE_MASK_SOME) tilemap_build_tile_mask(tm, tm->bg_mask->line, col, row, ~t | p);
        }
        break;
    }
    default: front = TILE_MASK_WHOLE; break;
    }
}

template <typename F> void for_each_tilemap(CachedTilemap *tilemap, F fn) {
    if (tilemap != nullptr) {
        fn(tilemap);
        return;
    }
    for (CachedTilemap *tm = tilemap_list; tm != nullptr; tm = tm->next)
        fn(tm);
}

// Replaces one axis' scroll array by n zeroed values; a new array means a new layout.
int set_scroll_count(CachedTilemap *tm, bool rows, int n) {
    int *&values = rows ? tm->rowscroll : tm->colscroll;
    int &count = rows ? tm->scroll_rows : tm->scroll_cols;
    std::free(values);
    values = nullptr;
    count = 0;
    tm->scrolled = 1;
    if (n < 0) return 1;
    if (n == 0) return 0;
    values = static_cast<int *>(std::calloc(size_t(n), sizeof(int)));
    if (values == nullptr) return 1;
    count = n;
    return 0;
}

// Stores one scroll value of the display's row array (horizontal offsets of row bands) or column array:
// the index mirrored along the bands, the value against the screen.
void set_scroll_value(CachedTilemap *tm, bool rows, int index, int value) {
    int *values = rows ? tm->rowscroll : tm->colscroll;
    const int count = rows ? tm->scroll_rows : tm->scroll_cols;
    if (index < 0 || index >= count) return;
    if (orientation & (rows ? ORIENT_FLIP_Y : ORIENT_FLIP_X)) index = count - 1 - index;
    if (orientation & (rows ? ORIENT_FLIP_X : ORIENT_FLIP_Y))
        value = mirror_scroll(rows ? screen_width : screen_height, rows ? tm->width : tm->height, value);
    if (values[index] == value) return;
    values[index] = value;
    tm->scrolled = 1;
}

} // namespace

void tilemap_module_start() {
    tilemap_list = nullptr;
    orientation = active_machine->orientation;
    const EmuBitmap *screen = active_machine->screen_bitmap;
    screen_width = screen != nullptr ? screen->width : 0;
    screen_height = screen != nullptr ? screen->height : 0;
}

void tilemap_module_stop() {
    while (tilemap_list != nullptr)
        tilemap_delete(tilemap_list);
}

CachedTilemap *tilemap_new(void (*tile_get_info)(int col, int row), int kind, int tile_width, int tile_height,
                           int cols, int rows) {
    if (orientation & ORIENT_SWAP_XY) {
        std::swap(tile_width, tile_height);
        std::swap(cols, rows);
    }
    auto *tm = static_cast<CachedTilemap *>(std::calloc(1, sizeof(CachedTilemap)));
    if (tm == nullptr) return nullptr;
    set_display_clip(tm, current_spec->visible_area);
    logerror("cached tilemap info:\n");
    logerror("tilewidth,tileheight:%d,%d\n", tile_width, tile_height);
    logerror("cols,rows:%d,%d\n", cols, rows);
    logerror("clip: %d,%d,%d,%d\n", tm->clip_left, tm->clip_top, tm->clip_right, tm->clip_bottom);

    const int size = tile_width;
    const bool known_size = tile_width == tile_height && (size == 8 || size == 16 || size == 32);
    // A layer must have tiles, and its pixmap must be addressable with int coordinates.
    const int64_t width = int64_t(cols) * size, height = int64_t(rows) * size;
    if (!known_size || cols <= 0 || rows <= 0 || width * height > INT32_MAX) {
        std::free(tm);
        return nullptr;
    }
    tm->kind = kind;
    tm->enable = 1;
    tm->transparent_pen = -1;
    tm->rows = rows;
    tm->cols = cols;
    tm->num_tiles = rows * cols;
    tm->tile_width = tm->tile_height = size;
    tm->width = int(width);
    tm->height = int(height);
    if (size == 8) set_blits<8>(tm);
    if (size == 16) set_blits<16>(tm);
    if (size == 32) set_blits<32>(tm);
    tm->tile_get_info = tile_get_info;
    tm->scrolled = 1;
    if (!alloc_tables(tm)) {
        free_tilemap(tm);
        return nullptr;
    }
    for (int i = 0; i < tm->num_tiles; i++)
        tm->palette_base[i] = active_machine->color_table;
    std::memset(tm->tile_dirty, 1, size_t(tm->num_tiles));
    std::memset(tm->pixels_dirty, 1, size_t(tm->num_tiles));
    tm->next = tilemap_list;
    tilemap_list = tm;
    return tm;
}

void tilemap_delete(CachedTilemap *tilemap) {
    if (tilemap == nullptr) return;
    for (CachedTilemap **at = &tilemap_list; *at != nullptr; at = &(*at)->next)
        if (*at == tilemap) {
            *at = tilemap->next;
            break;
        }
    free_tilemap(tilemap);
}

void tilemap_mark_tile_dirty(CachedTilemap *tilemap, int col, int row) {
    // Bounded in game orientation, before the mirroring could overflow.
    const bool swap = orientation & ORIENT_SWAP_XY;
    const int game_cols = swap ? tilemap->rows : tilemap->cols,
              game_rows = swap ? tilemap->cols : tilemap->rows;
    if (col < 0 || col >= game_cols || row < 0 || row >= game_rows) return;
    tile_to_display(tilemap, col, row);
    tilemap->tile_dirty[row * tilemap->cols + col] = 1;
}

void tilemap_mark_all_tiles_dirty(CachedTilemap *tilemap) {
    std::memset(tilemap->tile_dirty, 1, size_t(tilemap->num_tiles));
}

void tilemap_mark_all_pixels_dirty(CachedTilemap *tilemap) {
    for_each_tilemap(tilemap,
                     [](CachedTilemap *tm) { std::memset(tm->pixels_dirty, 1, size_t(tm->num_tiles)); });
}

// The game's rows are the display's columns under ORIENT_SWAP_XY.
int tilemap_set_scroll_rows(CachedTilemap *tilemap, int n) {
    return set_scroll_count(tilemap, !(orientation & ORIENT_SWAP_XY), n);
}

int tilemap_set_scroll_cols(CachedTilemap *tilemap, int n) {
    return set_scroll_count(tilemap, orientation & ORIENT_SWAP_XY, n);
}

void tilemap_set_row_scroll(CachedTilemap *tilemap, int row, int value) {
    set_scroll_value(tilemap, !(orientation & ORIENT_SWAP_XY), row, value);
}

void tilemap_set_col_scroll(CachedTilemap *tilemap, int col, int value) {
    set_scroll_value(tilemap, orientation & ORIENT_SWAP_XY, col, value);
}

void tilemap_set_flip(CachedTilemap *tilemap, int attributes) {
    for_each_tilemap(tilemap, [attributes](CachedTilemap *tm) {
        if (tm->attributes == attributes) return;
        orientation = active_machine->orientation;
        if (attributes & TILEMAP_MIRROR_Y) orientation ^= ORIENT_FLIP_Y;
        if (attributes & TILEMAP_MIRROR_X) orientation ^= ORIENT_FLIP_X;
        tilemap_mark_all_tiles_dirty(tm);
        tm->attributes = attributes;
    });
}

void tilemap_set_clip(CachedTilemap *tilemap, ClipRect clip) {
    set_display_clip(tilemap, clip);
    tilemap->scrolled = 1;
    logerror("clip: %d,%d,%d,%d\n", tilemap->clip_left, tilemap->clip_top, tilemap->clip_right,
             tilemap->clip_bottom);
}

void tilemap_set_enable(CachedTilemap *tilemap, int value) {
    tilemap->enable = value;
}

void tilemap_update(CachedTilemap *tilemap) {
    for_each_tilemap(tilemap, [](CachedTilemap *tm) {
        if (!tm->enable) return;
        if (tm->scrolled) {
            std::memset(tm->visible, 0, size_t(tm->num_tiles));
            TilemapBlit window{tm,           nullptr,        nullptr,        nullptr, 0, tm->clip_left,
                               tm->clip_top, tm->clip_right, tm->clip_bottom};
            scroll_layout(window, tm->blit_mark_visible);
            tm->scrolled = 0;
        }
        for (int row = 0; row < tm->rows; row++)
            for (int col = 0; col < tm->cols; col++) {
                const int i = row * tm->cols + col;
                if (tm->visible[i] && tm->tile_dirty[i]) fetch_tile(tm, col, row);
            }
    });
}

void tilemap_render(CachedTilemap *tilemap) {
    for_each_tilemap(tilemap, [](CachedTilemap *tm) {
        if (!tm->enable) return;
        for (int row = 0; row < tm->rows; row++)
            for (int col = 0; col < tm->cols; col++) {
                const int i = row * tm->cols + col;
                // A tile whose callback never gave pixels has nothing to draw.
                if (!tm->visible[i] || !tm->pixels_dirty[i] || tm->pixel_data[i] == nullptr) continue;
                draw_tile(tm, col, row);
                set_masks(tm, col, row);
                tm->pixels_dirty[i] = 0;
            }
    });
}

void tilemap_draw(EmuBitmap *dest, CachedTilemap *tilemap, int flags) {
    if (dest == nullptr || tilemap == nullptr || !tilemap->enable || dest->depth != 8) return;
    CachedTilemap *tm = tilemap;
    // The window is the clip, kept inside the destination.
    TilemapBlit job{tm,
                    dest,
                    nullptr,
                    nullptr,
                    flags & 0xf,
                    std::max(tm->clip_left, 0),
                    std::max(tm->clip_top, 0),
                    std::min(tm->clip_right, dest->width),
                    std::min(tm->clip_bottom, dest->height)};
    if (tm->kind == TILEMAP_KIND_OPAQUE || (flags & TILEMAP_DRAW_OPAQUE)) {
        scroll_layout(job, tm->blit_opaque);
        return;
    }
    if (flags & TILEMAP_DRAW_BACK) {
        // Only a split layer has a back layer.
        if (tm->bg_mask == nullptr) return;
        job.mask = tm->bg_mask;
        job.mask_types = tm->bg_mask_data;
    } else {
        job.mask = tm->fg_mask;
        job.mask_types = tm->fg_mask_data;
    }
    scroll_layout(job, tm->blit_masked);
}

void tilemap_build_tile_mask(const CachedTilemap *tilemap, uint8_t *const *mask_rows, int col, int row,
                             uint32_t pen_set) {
    const int i = row * tilemap->cols + col;
    const int s = tilemap->tile_width;
    uint8_t raw[32];
    for (int y = 0; y < s; y++) {
        tile_row(tilemap, i, y, raw);
        uint8_t *out = mask_rows[row * s + y] + col * (s / 8);
        for (int b = 0; b < s / 8; b++) {
            unsigned byte = 0;
            for (int k = 0; k < 8; k++)
                byte = (byte << 1) | (~pen_set >> (raw[b * 8 + k] & 31) & 1u);
            out[b] = uint8_t(byte);
        }
    }
}

void draw_sprite_record_zoomed(EmuBitmap *dest) {
    ZoomedSprite &s = zoomed_sprite;
    if (dest == nullptr || dest->depth != 8 || s.drawn_height <= 0 || s.drawn_width <= 0 ||
        s.pixel_data == nullptr || s.pen_table == nullptr)
        return;
    // Steps and the source's last row in game orientation, before the record turns to the display's.
    const int64_t dx = (int64_t(s.source_width) << 16) / s.drawn_width;
    const int64_t dy = (int64_t(s.source_height) << 16) / s.drawn_height;
    const int last_row = s.source_height - 1;
    const bool swap = orientation & ORIENT_SWAP_XY;
    if (swap) {
        std::swap(s.x, s.y);
        std::swap(s.drawn_width, s.drawn_height);
        std::swap(s.source_width, s.source_height);
    }
    if (orientation & ORIENT_FLIP_X) {
        s.x = dest->width - s.x - s.drawn_width;
        s.flags ^= swap ? 2 : 1;
    }
    if (orientation & ORIENT_FLIP_Y) {
        s.y = dest->height - s.y - s.drawn_height;
        s.flags ^= swap ? 1 : 2;
    }
    const int x0 = std::max(s.x, 0), x1 = int(std::min<int64_t>(int64_t(s.x) + s.drawn_width, dest->width));
    const int y0 = std::max(s.y, 0), y1 = int(std::min<int64_t>(int64_t(s.y) + s.drawn_height, dest->height));
    for (int yy = y0; yy < y1; yy++) {
        uint8_t *out = dest->line[yy];
        for (int xx = x0; xx < x1; xx++) {
            // Offsets along the source's own axes.
            int64_t u = xx - s.x, v = yy - s.y;
            if (swap) std::swap(u, v);
            int64_t col = (u * dx) >> 16, row = (v * dy) >> 16;
            if (s.flags & 1) col = s.line_offset - 1 - col;
            if (s.flags & 2) row = last_row - row;
            const uint8_t p = s.pixel_data[row * s.line_offset + col];
            if (p != 0) out[xx] = uint8_t(s.pen_table[p]);
        }
    }
}

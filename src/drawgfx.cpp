// Graphics elements: decodes bit-plane tiles from ROM data into one byte per pixel in display orientation,
// and draws elements, whole bitmaps and filled rectangles into 8- and 16-bit bitmaps with flips, clipping,
// the display orientation, the transparency modes and dirty marking. The per-pixel loops are template
// instances per destination and source depth, mode, colour table and horizontal flip.
#include "drawgfx.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "driver.h"
#include "osdepend.h"

namespace {

constexpr int MAX_LAYOUT_SIZE = 64;
constexpr int MAX_LAYOUT_PLANES = 8;

// Bit b of a block is bit 7 - b mod 8 of byte b / 8 (C division). A negative bit number that is not a
// multiple of 8 names a bit above bit 7, which reads as 0.
inline int read_bit(const uint8_t *data, int64_t bit) {
    const int shift = 7 - int(bit % 8);
    if (shift > 7) return 0;
    return (data[bit / 8] >> shift) & 1;
}

inline std::ptrdiff_t row_stride(const EmuBitmap *bitmap) {
    return bitmap->height > 1 ? bitmap->line[1] - bitmap->line[0] : 0;
}

// A clip rectangle in display orientation; the whole plane when the caller gave none.
struct Box {
    int min_x, max_x, min_y, max_y;
};

// Turns a caller's clip (game orientation) into display orientation for a destination of width x height
// pixels as stored.
Box display_box(const ClipRect *clip, int width, int height, uint32_t orientation) {
    if (clip == nullptr) return {INT_MIN, INT_MAX, INT_MIN, INT_MAX};
    Box b{clip->min_x, clip->max_x, clip->min_y, clip->max_y};
    if (orientation & ORIENT_SWAP_XY) b = {b.min_y, b.max_y, b.min_x, b.max_x};
    if (orientation & ORIENT_FLIP_X) b = {width - 1 - b.max_x, width - 1 - b.min_x, b.min_y, b.max_y};
    if (orientation & ORIENT_FLIP_Y) b = {b.min_x, b.max_x, height - 1 - b.max_y, height - 1 - b.min_y};
    return b;
}

// One clipped rectangle of an element draw: rows and first pixels of destination and source.
struct Job {
    uint8_t *dst;              // first destination pixel of the first row
    std::ptrdiff_t dst_stride; // bytes
    const uint8_t *src;        // first source pixel of the first row
    std::ptrdiff_t src_stride; // bytes, negative when rows are read upwards
    int width, height;         // pixels and rows to draw
    const uint16_t *pens;      // the colour code's entries of the colour table, or NULL
    uint32_t value;
};

// A group of source pixels tested at once by the skip modes: four bytes or two 16-bit pixels.
template <typename Src> struct Group {
    static constexpr int size = int(sizeof(uint32_t) / sizeof(Src));
    static constexpr uint32_t ones = sizeof(Src) == 1 ? 0x01010101u : 0x00010001u;
    static constexpr uint32_t highs = sizeof(Src) == 1 ? 0x80808080u : 0x80008000u;
    // Whether some pixel of the group equals the pixel repeated in `all`.
    static bool any_equal(uint32_t word, uint32_t all) {
        const uint32_t x = word ^ all;
        return ((x - ones) & ~x & highs) != 0;
    }
};

template <typename Dst, typename Src, bool Table> inline Dst pen_of(const Job &j, Src p) {
    if constexpr (Table)
        return Dst(j.pens[p]);
    else
        return Dst(p);
}

// Stores pen to d, or to a scratch pixel when it is not to be written: a select of the address rather
// than a branch, as transparent pixels come in no pattern a predictor can learn.
template <typename Dst> inline void select_store(Dst *d, Dst pen, bool write, Dst &scratch) {
    Dst *target = write ? d : &scratch;
    *target = pen;
}

// Width is the row's pixel count when known at compile time (whole rows of 8- and 16-pixel elements), else
// 0 and the job's width counts.
template <typename Dst, typename Src, int Mode, bool Table, bool FlipX, int Width>
void draw_row(Dst *d, const Src *s, const Job &j) {
    const int w = Width != 0 ? Width : j.width;
    auto src = [s](int i) { return FlipX ? s[-i] : s[i]; };
    constexpr bool plain_copy = !FlipX && sizeof(Dst) == sizeof(Src);
    if constexpr (Mode == DRAW_OPAQUE) {
        if constexpr (!Table && plain_copy) {
            std::memcpy(d, s, size_t(w) * sizeof(Dst));
        } else {
#pragma GCC unroll 8
            for (int i = 0; i < w; i++)
                d[i] = pen_of<Dst, Src, Table>(j, src(i));
        }
    } else if constexpr (Mode == DRAW_SKIP_PEN || (!Table && Mode == DRAW_SKIP_COLOR)) {
        // Compares raw source values with the value: runs of transparent pixels are passed over a group at
        // a time, and without a colour table a group with no transparent pixel is stored in one write.
        using G = Group<Src>;
        const Src v = Src(j.value);
        const uint32_t all = j.value * G::ones;
        Dst scratch;
        int i = 0;
#pragma GCC unroll 4
        for (; i + G::size <= w; i += G::size) {
            uint32_t word;
            std::memcpy(&word, FlipX ? s - i - (G::size - 1) : s + i, sizeof word);
            if (word == all) continue;
            if constexpr (!Table && plain_copy) {
                if (!G::any_equal(word, all)) {
                    std::memcpy(d + i, &word, sizeof word);
                    continue;
                }
            }
#pragma GCC unroll 4
            for (int k = i; k < i + G::size; k++) {
                const Src p = src(k);
                select_store(d + k, pen_of<Dst, Src, Table>(j, p), p != v, scratch);
            }
        }
        for (; i < w; i++) {
            const Src p = src(i);
            select_store(d + i, pen_of<Dst, Src, Table>(j, p), p != v, scratch);
        }
    } else if constexpr (Mode == DRAW_SKIP_COLOR) {
        Dst scratch;
        for (int i = 0; i < w; i++) {
            const uint16_t pen = j.pens[src(i)];
            select_store(d + i, Dst(pen), pen != j.value, scratch);
        }
    } else if constexpr (Mode == DRAW_ONLY_OVER_PEN) {
        Dst scratch;
        for (int i = 0; i < w; i++)
            select_store(d + i, pen_of<Dst, Src, Table>(j, src(i)), d[i] == j.value, scratch);
    } else if constexpr (Mode == DRAW_SKIP_PEN_MASK) {
        if constexpr (Table) {
            Dst scratch;
            for (int i = 0; i < w; i++) {
                const Src p = src(i);
                select_store(d + i, Dst(j.pens[p]), !((j.value >> (p & 31)) & 1), scratch);
            }
        }
    }
}

template <typename Dst, typename Src, int Mode, bool Table, bool FlipX, int Width>
void rows_of(const Job &j) {
    for (int row = 0; row < j.height; row++)
        draw_row<Dst, Src, Mode, Table, FlipX, Width>(
            reinterpret_cast<Dst *>(j.dst + row * j.dst_stride),
            reinterpret_cast<const Src *>(j.src + row * j.src_stride), j);
}

// Whole rows of the common element widths get loops of a known count, which the compiler lays out flat.
template <typename Dst, typename Src, int Mode, bool Table, bool FlipX> void draw_rows(const Job &j) {
    if constexpr (Mode == DRAW_OPAQUE || Mode == DRAW_SKIP_PEN) {
        if (j.width == 8) return rows_of<Dst, Src, Mode, Table, FlipX, 8>(j);
        if (j.width == 16) return rows_of<Dst, Src, Mode, Table, FlipX, 16>(j);
    }
    rows_of<Dst, Src, Mode, Table, FlipX, 0>(j);
}

using RowsFn = void (*)(const Job &);

template <typename Dst, typename Src, int Mode, bool Table> constexpr RowsFn pick_flip(bool flip_x) {
    return flip_x ? draw_rows<Dst, Src, Mode, Table, true> : draw_rows<Dst, Src, Mode, Table, false>;
}

template <typename Dst, typename Src, bool Table> RowsFn pick_mode(int mode, bool flip_x) {
    switch (mode) {
    case DRAW_OPAQUE: return pick_flip<Dst, Src, DRAW_OPAQUE, Table>(flip_x);
    case DRAW_SKIP_PEN: return pick_flip<Dst, Src, DRAW_SKIP_PEN, Table>(flip_x);
    case DRAW_SKIP_COLOR: return pick_flip<Dst, Src, DRAW_SKIP_COLOR, Table>(flip_x);
    case DRAW_ONLY_OVER_PEN: return pick_flip<Dst, Src, DRAW_ONLY_OVER_PEN, Table>(flip_x);
    case DRAW_SKIP_PEN_MASK: return pick_flip<Dst, Src, DRAW_SKIP_PEN_MASK, Table>(flip_x);
    default: return nullptr;
    }
}

// Colour number to pen, or -1 when the palette has no such colour.
int pen_of_color(int value) {
    const uint16_t *pens = active_machine->pens;
    if (pens == nullptr || current_spec == nullptr || value < 0 || value >= current_spec->total_colors)
        return -1;
    return pens[value];
}

template <typename Dst>
void draw_core(EmuBitmap *dest, const GfxSet *set, unsigned code, unsigned color, int flip_x, int flip_y,
               int x, int y, const ClipRect *clip, int mode, int value, int mark_dirty) {
    if (set == nullptr || dest == nullptr || set->pixels == nullptr || set->count <= 0) return;
    if (mode < DRAW_OPAQUE || mode > DRAW_SKIP_PEN_MASK) mode = -1; // draws nothing, but clips and marks
    // Divisions only when needed: the callers' codes are nearly always in range already.
    if (code >= unsigned(set->count)) code %= unsigned(set->count);
    const uint16_t *table = set->colortable;
    // A set with a colour table but no colour codes has no entry to draw with; without a table the colour
    // code is not used.
    if (table != nullptr && set->color_codes <= 0) return;
    if (set->color_codes <= 0)
        color = 0;
    else if (color >= unsigned(set->color_codes))
        color %= unsigned(set->color_codes);
    const bool src16 = set->pixels->depth == 16;
    if (src16) table = nullptr; // a 16-bit source holds pens already
    const uint16_t *pens =
        table != nullptr ? table + size_t(color) * unsigned(set->color_granularity) : nullptr;

    if (mode == DRAW_SKIP_COLOR) {
        value = pen_of_color(value);
        if (value < 0) mode = DRAW_OPAQUE; // no pen to leave out
    }

    if (set->pen_usage != nullptr && !src16) {
        uint32_t transparent = 0;
        // Without a colour table DRAW_SKIP_COLOR skips raw values like DRAW_SKIP_PEN, so its mask is the
        // same. A pen number of 32 or more is held by no pixel of a set with masks.
        if (mode == DRAW_SKIP_PEN || (mode == DRAW_SKIP_COLOR && pens == nullptr))
            transparent = unsigned(value) < 32 ? 1u << value : 0;
        else if (mode == DRAW_SKIP_PEN_MASK)
            transparent = uint32_t(value);
        else if (mode == DRAW_SKIP_COLOR)
            for (int i = 0; i < set->color_granularity && i < 32; i++)
                if (pens[i] == uint32_t(value)) transparent |= 1u << i;
        const uint32_t used = set->pen_usage[code];
        if ((used & ~transparent) == 0) return;
        if ((used & transparent) == 0 && mode != DRAW_ONLY_OVER_PEN && mode >= 0) mode = DRAW_OPAQUE;
    }

    ElementPlacement at;
    if (!place_element(dest, set->width, set->height, x, y, flip_x, flip_y, clip, &at)) return;
    const int sx = at.sx, ex = at.ex, sy = at.sy, ey = at.ey, x0 = at.x0, y0 = at.y0;
    flip_x = at.flip_x;
    flip_y = at.flip_y;

    if (mark_dirty) osd_mark_dirty(sx, sy, ex, ey);
    if (mode < 0) return;

    // A skip value no source pixel can hold leaves nothing out; a destination pen no pixel can hold
    // receives nothing.
    const uint32_t max_src = src16 ? 0xffff : 0xff;
    const bool raw_compare = mode == DRAW_SKIP_PEN || (mode == DRAW_SKIP_COLOR && pens == nullptr);
    if (raw_compare && uint32_t(value) > max_src) mode = DRAW_OPAQUE;
    if (mode == DRAW_ONLY_OVER_PEN && uint32_t(value) > (sizeof(Dst) == 1 ? 0xffu : 0xffffu)) return;

    const int ssize = src16 ? 2 : 1;
    const std::ptrdiff_t sstride = row_stride(set->pixels);
    const int64_t first_row = flip_y ? int64_t(code) * set->height + set->height - 1 - (sy - y0)
                                     : int64_t(code) * set->height + (sy - y0);
    const int64_t first_col = flip_x ? set->width - 1 - (sx - x0) : sx - x0;
    Job j;
    j.dst = dest->line[sy] + size_t(sx) * sizeof(Dst);
    j.dst_stride = row_stride(dest);
    j.src = set->pixels->line[first_row] + first_col * ssize;
    j.src_stride = flip_y ? -sstride : sstride;
    j.width = int(ex - sx + 1);
    j.height = int(ey - sy + 1);
    j.pens = pens;
    j.value = uint32_t(value);

    RowsFn fn;
    if (src16)
        fn = pick_mode<Dst, uint16_t, false>(mode, flip_x != 0);
    else if (pens != nullptr)
        fn = pick_mode<Dst, uint8_t, true>(mode, flip_x != 0);
    else
        fn = pick_mode<Dst, uint8_t, false>(mode, flip_x != 0);
    if (fn != nullptr) fn(j);
}

// The one-element set through which whole bitmaps are drawn: raw values, no colour table.
GfxSet bitmap_set(const EmuBitmap *source) {
    GfxSet set{};
    set.width = source->width;
    set.height = source->height;
    set.pixels = const_cast<EmuBitmap *>(source);
    set.count = 1;
    set.color_granularity = 1;
    set.color_codes = 1;
    return set;
}

// A scroll value reduced into 0..size; a negative one counts back from size.
int reduce_scroll(int s, int size) {
    return s < 0 ? size - int((-int64_t(s)) % size) : s % size;
}

// Runs of consecutive rows or columns with one scroll value: calls draw(first, count, reduced scroll).
template <typename F> void for_each_scroll_run(const int *scroll, int n, int size, F draw) {
    for (int c = 0; c < n;) {
        const int s = reduce_scroll(scroll[c], size);
        int k = 1;
        while (c + k < n && reduce_scroll(scroll[c + k], size) == s)
            k++;
        draw(c, k, s);
        c += k;
    }
}

ClipRect narrow(const ClipRect &clip, bool x_axis, int64_t from, int64_t to) {
    ClipRect c = clip;
    if (x_axis) {
        c.min_x = int(std::max<int64_t>(c.min_x, from));
        c.max_x = int(std::min<int64_t>(c.max_x, to));
    } else {
        c.min_y = int(std::max<int64_t>(c.min_y, from));
        c.max_y = int(std::min<int64_t>(c.max_y, to));
    }
    return c;
}

template <typename Dst>
void draw_zoomed_core(EmuBitmap *dest, const GfxSet *set, unsigned code, unsigned color, int flip_x,
                      int flip_y, int x, int y, const ClipRect *clip, int mode, int value, int scale_x,
                      int scale_y) {
    if ((mode != DRAW_SKIP_PEN && mode != DRAW_SKIP_COLOR) || set->colortable == nullptr ||
        set->color_codes <= 0 || set->count <= 0)
        return;
    if (set->pixels->depth != 8) return;
    if (mode == DRAW_SKIP_COLOR) {
        value = pen_of_color(value);
        if (value < 0) return;
    }
    const uint32_t orientation = active_machine->orientation;
    Box box = clip != nullptr ? Box{clip->min_x, clip->max_x, clip->min_y, clip->max_y}
                              : Box{INT_MIN, INT_MAX, INT_MIN, INT_MAX};
    if (orientation & ORIENT_SWAP_XY) {
        std::swap(x, y);
        std::swap(flip_x, flip_y);
        std::swap(scale_x, scale_y);
        box = {box.min_y, box.max_y, box.min_x, box.max_x};
    }
    const int64_t w = (int64_t(scale_x) * set->width + 0x7fff) >> 16;
    const int64_t h = (int64_t(scale_y) * set->height + 0x7fff) >> 16;
    if (w <= 0 || h <= 0) return; // nothing to draw, and no step to divide by
    if (orientation & ORIENT_FLIP_X) {
        x = int(dest->width - w - x);
        if (clip != nullptr)
            box = {dest->width - 1 - box.max_x, dest->width - 1 - box.min_x, box.min_y, box.max_y};
    }
    if (orientation & ORIENT_FLIP_Y) {
        y = int(dest->height - h - y);
        if (clip != nullptr)
            box = {box.min_x, box.max_x, dest->height - 1 - box.max_y, dest->height - 1 - box.min_y};
    }
    int64_t dx = (int64_t(set->width) << 16) / w, dy = (int64_t(set->height) << 16) / h;
    int64_t sx_pos = 0, sy_pos = 0;
    if (flip_x) {
        sx_pos = (w - 1) * dx;
        dx = -dx;
    }
    if (flip_y) {
        sy_pos = (h - 1) * dy;
        dy = -dy;
    }
    code %= unsigned(set->count);
    color %= unsigned(set->color_codes);
    const uint16_t *pens = set->colortable + size_t(color) * unsigned(set->color_granularity);

    // The clip first, then the destination's own edges, so that no caller writes outside the bitmap.
    int64_t left = x, right = x + w, top = y, bottom = y + h; // right and bottom exclusive
    const int64_t min_x = std::max<int64_t>(box.min_x, 0),
                  max_x = std::min<int64_t>(box.max_x, dest->width - 1);
    const int64_t min_y = std::max<int64_t>(box.min_y, 0),
                  max_y = std::min<int64_t>(box.max_y, dest->height - 1);
    if (left < min_x) {
        sx_pos += (min_x - left) * dx;
        left = min_x;
    }
    if (top < min_y) {
        sy_pos += (min_y - top) * dy;
        top = min_y;
    }
    right = std::min(right, max_x + 1);
    bottom = std::min(bottom, max_y + 1);
    if (left >= right || top >= bottom) return;

    const EmuBitmap *pixels = set->pixels;
    const int base_row = int(code) * set->height;
    for (int64_t row = top; row < bottom; row++, sy_pos += dy) {
        const uint8_t *s = pixels->line[base_row + int(sy_pos >> 16)];
        Dst *d = reinterpret_cast<Dst *>(dest->line[row]);
        int64_t pos = sx_pos;
        for (int64_t col = left; col < right; col++, pos += dx) {
            const uint8_t p = s[pos >> 16];
            const uint16_t pen = pens[p];
            if (mode == DRAW_SKIP_PEN ? p != uint32_t(value) : pen != uint32_t(value)) d[col] = Dst(pen);
        }
    }
}

} // namespace

bool place_element(const EmuBitmap *dest, int width, int height, int x, int y, int flip_x, int flip_y,
                   const ClipRect *clip, ElementPlacement *out) {
    const uint32_t orientation = active_machine->orientation;
    if (orientation & ORIENT_SWAP_XY) {
        std::swap(x, y);
        std::swap(flip_x, flip_y);
    }
    if (orientation & ORIENT_FLIP_X) x = dest->width - width - x;
    if (orientation & ORIENT_FLIP_Y) y = dest->height - height - y;
    const Box box = display_box(clip, dest->width, dest->height, orientation);

    const int64_t sx = std::max({int64_t(x), int64_t(0), int64_t(box.min_x)});
    const int64_t ex = std::min({int64_t(x) + width - 1, int64_t(dest->width) - 1, int64_t(box.max_x)});
    const int64_t sy = std::max({int64_t(y), int64_t(0), int64_t(box.min_y)});
    const int64_t ey = std::min({int64_t(y) + height - 1, int64_t(dest->height) - 1, int64_t(box.max_y)});
    if (sx > ex || sy > ey) return false;
    *out = {x, y, int(sx), int(ex), int(sy), int(ey), flip_x, flip_y};
    return true;
}

GfxSet *decode_gfx_set(const uint8_t *data, const GfxPlaneLayout *layout) {
    if (layout == nullptr || layout->width > MAX_LAYOUT_SIZE || layout->height > MAX_LAYOUT_SIZE ||
        layout->planes > MAX_LAYOUT_PLANES || int64_t(layout->count) * MAX_LAYOUT_SIZE > INT_MAX)
        return nullptr;
    auto *set = static_cast<GfxSet *>(std::calloc(1, sizeof(GfxSet)));
    if (set == nullptr) return nullptr;
    const bool swap = active_machine->orientation & ORIENT_SWAP_XY;
    set->width = swap ? layout->height : layout->width;
    set->height = swap ? layout->width : layout->height;
    set->count = int(layout->count);
    set->color_granularity = 1 << layout->planes;
    // The platform exchanges the sizes under a swapped orientation, so elements stack vertically either way.
    set->pixels = swap ? osd_alloc_bitmap(layout->width * set->count, layout->height, 8)
                       : osd_alloc_bitmap(layout->width, layout->height * set->count, 8);
    if (set->pixels == nullptr) {
        std::free(set);
        return nullptr;
    }
    if (set->color_granularity <= 32 && set->count > 0)
        set->pen_usage = static_cast<uint32_t *>(std::calloc(size_t(set->count), sizeof(uint32_t)));
    for (int n = 0; n < set->count; n++)
        decode_gfx_element(set, n, data, layout);
    return set;
}

void decode_gfx_element(GfxSet *set, int n, const uint8_t *data, const GfxPlaneLayout *layout) {
    if (set == nullptr || n < 0 || n >= set->count || layout->planes > MAX_LAYOUT_PLANES) return;
    const uint32_t orientation = active_machine->orientation;
    const int w = set->width, h = set->height;
    if (w > MAX_LAYOUT_SIZE || h > MAX_LAYOUT_SIZE) return;
    const int64_t element = int64_t(n) * layout->element_stride;
    uint32_t used = 0;
    for (int y = 0; y < h; y++) {
        uint8_t *row = set->pixels->line[n * h + y];
        for (int x = 0; x < w; x++) {
            int xo = (orientation & ORIENT_FLIP_X) ? w - 1 - x : x;
            int yo = (orientation & ORIENT_FLIP_Y) ? h - 1 - y : y;
            if (orientation & ORIENT_SWAP_XY) std::swap(xo, yo);
            const int64_t offset = element + int64_t(layout->y_offset[yo]) + layout->x_offset[xo];
            // Plane 0 ends as the most significant bit.
            unsigned pixel = 0;
            for (int p = 0; p < layout->planes; p++)
                pixel = (pixel << 1) | unsigned(read_bit(data, offset + layout->plane_offset[p]));
            row[x] = uint8_t(pixel);
            used |= 1u << (pixel % 32);
        }
    }
    if (set->pen_usage != nullptr) set->pen_usage[n] = used;
}

bool gfx_layout_fits(const GfxPlaneLayout *layout, int64_t start, int64_t length) {
    if (layout == nullptr || layout->width > MAX_LAYOUT_SIZE || layout->height > MAX_LAYOUT_SIZE ||
        layout->planes > MAX_LAYOUT_PLANES)
        return false;
    if (layout->count == 0 || layout->width == 0 || layout->height == 0 || layout->planes == 0) return true;
    // The extremes of element, plane, row and column offsets add up to the lowest and highest bit read.
    auto extremes = [](const int32_t *offsets, int n, int64_t &lo, int64_t &hi) {
        lo = hi = offsets[0];
        for (int i = 1; i < n; i++) {
            lo = std::min<int64_t>(lo, offsets[i]);
            hi = std::max<int64_t>(hi, offsets[i]);
        }
    };
    int64_t lo_p, hi_p, lo_x, hi_x, lo_y, hi_y;
    extremes(layout->plane_offset, layout->planes, lo_p, hi_p);
    extremes(layout->x_offset, layout->width, lo_x, hi_x);
    extremes(layout->y_offset, layout->height, lo_y, hi_y);
    const int64_t last = int64_t(layout->count - 1) * layout->element_stride;
    const int64_t lo = std::min<int64_t>(0, last) + lo_p + lo_x + lo_y;
    const int64_t hi = std::max<int64_t>(0, last) + hi_p + hi_x + hi_y;
    return start + lo / 8 >= 0 && start + hi / 8 < length;
}

void free_gfx_set(GfxSet *set) {
    if (set == nullptr) return;
    std::free(set->pen_usage);
    osd_free_bitmap(set->pixels);
    std::free(set);
}

void draw_gfx_element_8(EmuBitmap *dest, const GfxSet *set, unsigned code, unsigned color, int flip_x,
                        int flip_y, int x, int y, const ClipRect *clip, int mode, int value, int mark_dirty) {
    if (dest != nullptr && dest->depth == 16)
        draw_core<uint16_t>(dest, set, code, color, flip_x, flip_y, x, y, clip, mode, value, mark_dirty);
    else
        draw_core<uint8_t>(dest, set, code, color, flip_x, flip_y, x, y, clip, mode, value, mark_dirty);
}

void draw_gfx_element_16(EmuBitmap *dest, const GfxSet *set, unsigned code, unsigned color, int flip_x,
                         int flip_y, int x, int y, const ClipRect *clip, int mode, int value,
                         int mark_dirty) {
    // The destination's own depth decides, so a mismatched call never writes past a row.
    draw_gfx_element_8(dest, set, code, color, flip_x, flip_y, x, y, clip, mode, value, mark_dirty);
}

void draw_gfx_element(EmuBitmap *dest, const GfxSet *set, unsigned code, unsigned color, int flip_x,
                      int flip_y, int x, int y, const ClipRect *clip, int mode, int value) {
    if (dest != nullptr && dest->depth == 16)
        draw_gfx_element_16(dest, set, code, color, flip_x, flip_y, x, y, clip, mode, value, 1);
    else
        draw_gfx_element_8(dest, set, code, color, flip_x, flip_y, x, y, clip, mode, value, 1);
}

void draw_bitmap(EmuBitmap *dest, const EmuBitmap *source, int flip_x, int flip_y, int x, int y,
                 const ClipRect *clip, int mode, int value) {
    if (dest == nullptr || source == nullptr) return;
    const GfxSet set = bitmap_set(source);
    draw_gfx_element_8(dest, &set, 0, 0, flip_x, flip_y, x, y, clip, mode, value, 0);
}

void draw_scrolled_bitmap(EmuBitmap *dest, const EmuBitmap *source, int rows, const int *row_scroll, int cols,
                          const int *col_scroll, const ClipRect *clip, int mode, int value) {
    if (dest == nullptr || source == nullptr || rows < 0 || cols < 0 || (rows > 1 && cols > 1)) return;
    const GfxSet set = bitmap_set(source);
    const uint32_t orientation = active_machine->orientation;
    const bool swap = orientation & ORIENT_SWAP_XY;
    const int width = swap ? source->height : source->width;
    const int height = swap ? source->width : source->height;
    if (width <= 0 || height <= 0) return;
    auto copy = [&](int x, int y, const ClipRect *c) {
        draw_gfx_element_8(dest, &set, 0, 0, 0, 0, x, y, c, mode, value, 0);
    };
    if (rows == 0 && cols == 0) {
        copy(0, 0, clip);
        return;
    }
    if ((rows > 0 && row_scroll == nullptr) || (cols > 0 && col_scroll == nullptr)) return;
    // Scrolled copies are cut per run, so they need a clip; none means the whole destination.
    const ClipRect whole{0, (swap ? dest->height : dest->width) - 1, 0,
                         (swap ? dest->width : dest->height) - 1};
    const ClipRect &area = clip != nullptr ? *clip : whole;
    if (rows == 0) {
        const int column_width = width / cols;
        for_each_scroll_run(col_scroll, cols, height, [&](int c, int k, int s) {
            const ClipRect r =
                narrow(area, true, int64_t(c) * column_width, int64_t(c + k) * column_width - 1);
            copy(0, s, &r);
            copy(0, s - height, &r);
        });
    } else if (cols == 0) {
        const int row_height = height / rows;
        for_each_scroll_run(row_scroll, rows, width, [&](int c, int k, int s) {
            const ClipRect r = narrow(area, false, int64_t(c) * row_height, int64_t(c + k) * row_height - 1);
            copy(s, 0, &r);
            copy(s - width, 0, &r);
        });
    } else if (rows == 1 && cols == 1) {
        const int sx = reduce_scroll(row_scroll[0], width), sy = reduce_scroll(col_scroll[0], height);
        copy(sx, sy, &area);
        copy(sx, sy - height, &area);
        copy(sx - width, sy, &area);
        copy(sx - width, sy - height, &area);
    } else if (rows == 1) {
        const int sx = reduce_scroll(row_scroll[0], width);
        const int column_width = width / cols;
        for_each_scroll_run(col_scroll, cols, height, [&](int c, int k, int s) {
            for (int shift : {0, width}) {
                const int64_t from = int64_t(sx) - shift + int64_t(c) * column_width;
                const ClipRect r = narrow(area, true, from, from + int64_t(k) * column_width - 1);
                copy(sx - shift, s, &r);
                copy(sx - shift, s - height, &r);
            }
        });
    } else {
        const int sy = reduce_scroll(col_scroll[0], height);
        const int row_height = height / rows;
        for_each_scroll_run(row_scroll, rows, width, [&](int c, int k, int s) {
            for (int shift : {0, height}) {
                const int64_t from = int64_t(sy) - shift + int64_t(c) * row_height;
                const ClipRect r = narrow(area, false, from, from + int64_t(k) * row_height - 1);
                copy(s, sy - shift, &r);
                copy(s - width, sy - shift, &r);
            }
        });
    }
}

void fill_bitmap_area(EmuBitmap *dest, int pen, const ClipRect *clip) {
    if (dest == nullptr) return;
    const Box box = display_box(clip, dest->width, dest->height, active_machine->orientation);
    const int sx = std::max(box.min_x, 0), ex = std::min(box.max_x, dest->width - 1);
    const int sy = std::max(box.min_y, 0), ey = std::min(box.max_y, dest->height - 1);
    if (sx > ex || sy > ey) return;
    osd_mark_dirty(sx, sy, ex, ey);
    const size_t n = size_t(ex - sx + 1);
    const uint8_t low = uint8_t(pen), high = uint8_t(pen >> 8);
    if (dest->depth != 16 || high == low) {
        const size_t bytes = dest->depth == 16 ? 2 * n : n;
        const size_t left = dest->depth == 16 ? 2 * size_t(sx) : size_t(sx);
        for (int y = sy; y <= ey; y++)
            std::memset(dest->line[y] + left, low, bytes);
        return;
    }
    // Pixel by pixel once, then that row copied to the others.
    uint16_t *first = reinterpret_cast<uint16_t *>(dest->line[sy]) + sx;
    std::fill_n(first, n, uint16_t(pen));
    for (int y = sy + 1; y <= ey; y++)
        std::memcpy(reinterpret_cast<uint16_t *>(dest->line[y]) + sx, first, n * 2);
}

void draw_gfx_element_zoomed(EmuBitmap *dest, const GfxSet *set, unsigned code, unsigned color, int flip_x,
                             int flip_y, int x, int y, const ClipRect *clip, int mode, int value, int scale_x,
                             int scale_y) {
    if (dest == nullptr || set == nullptr || set->pixels == nullptr) return;
    if (dest->depth == 16)
        draw_zoomed_core<uint16_t>(dest, set, code, color, flip_x, flip_y, x, y, clip, mode, value, scale_x,
                                   scale_y);
    else
        draw_zoomed_core<uint8_t>(dest, set, code, color, flip_x, flip_y, x, y, clip, mode, value, scale_x,
                                  scale_y);
}

void draw_bitmap_zoomed(EmuBitmap *dest, const EmuBitmap *source, int flip_x, int flip_y, int x, int y,
                        const ClipRect *clip, int mode, int value, int scale_x, int scale_y) {
    if (source == nullptr || source->depth != 8) return; // the identity table covers 8-bit values only
    uint16_t identity[256];
    for (int i = 0; i < 256; i++)
        identity[i] = uint16_t(i);
    GfxSet set = bitmap_set(source);
    set.colortable = identity;
    draw_gfx_element_zoomed(dest, &set, 0, 0, flip_x, flip_y, x, y, clip, mode, value, scale_x, scale_y);
}

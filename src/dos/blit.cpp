// The blitter family as one template over pixel type, widening, height, scanlines and dirty-cell copying,
// instantiated once per member; the Eagle scaler beside it.
#include "dos/blit.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

#include "dos/host/vga_screen.h"
#include "dos/video.h"

uint32_t pixel_widen_table[256];

void fill_pixel_widen_table() {
    for (uint32_t v = 0; v < 256; v++)
        pixel_widen_table[v] = v * 0x01010101u;
}

namespace {

// What one blit works on, taken once per call: the source rows and the target lines, with the shown area
// cut to what both really hold so that no byte outside either is touched.
struct BlitArea {
    const EmuBitmap *bitmap;
    HostSurface target;
    int lines, columns;
};

bool prepare(BlitArea &area, int wide, int high) {
    const DisplayState &d = display_state;
    area.bitmap = display_screen_bitmap();
    area.target = host_surface();
    if (area.bitmap == nullptr || area.target.base == nullptr) return false;
    if (d.display_xoffset < 0 || d.display_yoffset < 0 || d.skipcolumns < 0 || d.skiplines < 0) return false;
    int lines = d.gfx_display_lines, columns = d.gfx_display_columns;
    if (lines > area.bitmap->height - d.skiplines) lines = area.bitmap->height - d.skiplines;
    if (columns > area.bitmap->width - d.skipcolumns) columns = area.bitmap->width - d.skipcolumns;
    if (lines > (area.target.height - d.display_yoffset) / high)
        lines = (area.target.height - d.display_yoffset) / high;
    if (columns > (area.target.width - d.display_xoffset) / wide)
        columns = (area.target.width - d.display_xoffset) / wide;
    area.lines = lines;
    area.columns = columns;
    return lines > 0 && columns > 0;
}

// Widens n pixels into dst, each `Wide` pixels.
template <typename Pixel, int Wide> inline void widen(Pixel *dst, const Pixel *src, int n) {
    if constexpr (Wide == 1) {
        std::memcpy(dst, src, size_t(n) * sizeof(Pixel));
    } else if constexpr (Wide == 2) {
        // Four bytes (two 16-bit pixels) at a time: spread into a 64-bit word with each pixel twice.
        static_assert(std::endian::native == std::endian::little);
        constexpr int per_word = 4 / int(sizeof(Pixel));
        int i = 0;
        for (; i + per_word <= n; i += per_word) {
            uint32_t v;
            std::memcpy(&v, src + i, 4);
            uint64_t x = v;
            x = (x | (x << 16)) & 0x0000ffff0000ffffull;
            if constexpr (sizeof(Pixel) == 1) {
                x = (x | (x << 8)) & 0x00ff00ff00ff00ffull;
                x |= x << 8;
            } else {
                x |= x << 16;
            }
            std::memcpy(dst + 2 * i, &x, 8);
        }
        for (; i < n; i++)
            dst[2 * i] = dst[2 * i + 1] = src[i];
    } else if constexpr (sizeof(Pixel) == 1 && Wide == 4) {
        for (int i = 0; i < n; i++)
            std::memcpy(dst + 4 * i, &pixel_widen_table[src[i]], 4);
    } else if constexpr (sizeof(Pixel) == 1 && Wide == 3) {
        // Each table word is stored whole and the next pixel overwrites its fourth byte; the last pixel
        // takes three bytes so that nothing lands past the row.
        for (int i = 0; i + 1 < n; i++)
            std::memcpy(dst + 3 * i, &pixel_widen_table[src[i]], 4);
        if (n > 0) std::memcpy(dst + 3 * (n - 1), &pixel_widen_table[src[n - 1]], 3);
    } else {
        for (int i = 0; i < n; i++)
            for (int w = 0; w < Wide; w++)
                dst[Wide * i + w] = src[i];
    }
}

// Bitmap rows first_row .. first_row + rows - 1 and columns first_column .. + columns - 1 of the shown
// area, widened, onto their screen lines.
template <typename Pixel, int Wide, int High, bool Scanlines>
void copy_block(const BlitArea &area, int first_row, int rows, int first_column, int columns) {
    const DisplayState &d = display_state;
    const size_t line_bytes = size_t(columns) * Wide * sizeof(Pixel);
    for (int r = first_row; r < first_row + rows; r++) {
        const Pixel *src = reinterpret_cast<const Pixel *>(area.bitmap->line[d.skiplines + r]) +
                           d.skipcolumns + first_column;
        uint8_t *line = area.target.base + size_t(d.display_yoffset + r * High) * size_t(area.target.pitch) +
                        size_t(d.display_xoffset + first_column * Wide) * sizeof(Pixel);
        widen<Pixel, Wide>(reinterpret_cast<Pixel *>(line), src, columns);
        if constexpr (!Scanlines)
            for (int h = 1; h < High; h++)
                std::memcpy(line + size_t(h) * size_t(area.target.pitch), line, line_bytes);
    }
}

template <typename Pixel, int Wide, int High, bool Scanlines> void blit_whole() {
    BlitArea area;
    if (!prepare(area, Wide, High)) return;
    copy_block<Pixel, Wide, High, Scanlines>(area, 0, area.lines, 0, area.columns);
}

// Cells that changed in this frame or the one before, in horizontal runs of one copy per row.
template <typename Pixel, int Wide, int High, bool Scanlines> void blit_dirty() {
    BlitArea area;
    if (!prepare(area, Wide, High)) return;
    const int lines = area.lines < DIRTY_MAP_ROWS * 16 ? area.lines : DIRTY_MAP_ROWS * 16;
    const int columns = area.columns < DIRTY_MAP_STRIDE * 16 ? area.columns : DIRTY_MAP_STRIDE * 16;
    for (int band = 0; band * 16 < lines; band++) {
        const uint8_t *fresh = dirty_new + band * DIRTY_MAP_STRIDE,
                      *old = dirty_old + band * DIRTY_MAP_STRIDE;
        const int rows = lines - band * 16 < 16 ? lines - band * 16 : 16;
        for (int cell = 0; cell * 16 < columns;) {
            if (!(fresh[cell] | old[cell])) {
                cell++;
                continue;
            }
            int end = cell + 1;
            while (end * 16 < columns && (fresh[end] | old[end]))
                end++;
            const int last = end * 16 < columns ? end * 16 : columns;
            copy_block<Pixel, Wide, High, Scanlines>(area, band * 16, rows, cell * 16, last - cell * 16);
            cell = end;
        }
    }
}

template <typename Pixel>
void eagle_line(const Pixel *a, const Pixel *b, int count, Pixel carry_a, Pixel *out_a, Pixel *out_b) {
    Pixel a_left = carry_a, b_left = 0;
    for (int k = 0; k < count; k++) {
        const Pixel a_here = a[k], b_here = b[k];
        Pixel ul = a_left, ur = a_here, ll = b_left, lr = b_here;
        if (b_left == b_here) {
            if (a_here == b_here || a_left == b_left) ul = ur = ll = lr = b_here;
        } else if (a_left == a_here) {
            if (a_left == b_left || a_here == b_here) ul = ur = ll = lr = a_here;
        }
        out_a[2 * k] = ul;
        out_a[2 * k + 1] = ur;
        out_b[2 * k] = ll;
        out_b[2 * k + 1] = lr;
        a_left = a_here;
        b_left = b_here;
    }
}

// Bitmap rows i and i + 1 make screen lines 2i and 2i + 1; the last two lines of the area stay as they
// were. The output is cut to the room right of the shown area's left edge on the screen line.
template <typename Pixel> void blit_eagle() {
    BlitArea area;
    if (!prepare(area, 2, 2)) return;
    const DisplayState &d = display_state;
    const EmuBitmap *bm = area.bitmap;
    const int stride_pixels = int((bm->line[1] - bm->line[0]) / std::ptrdiff_t(sizeof(Pixel)));
    // The 16-bit routine has always run 64 bytes short of the row stride.
    int count = sizeof(Pixel) == 1 ? stride_pixels : stride_pixels - 64 / int(sizeof(Pixel));
    const int room = (area.target.width - d.display_xoffset + 1) / 2;
    if (count > room) count = room;
    if (count > bm->width - d.skipcolumns) count = bm->width - d.skipcolumns;
    if (count <= 0) return;
    const int out_pixels = 2 * count <= area.target.width - d.display_xoffset
                               ? 2 * count
                               : area.target.width - d.display_xoffset;
    static std::vector<Pixel> upper, lower;
    upper.resize(size_t(2 * count));
    lower.resize(size_t(2 * count));
    // The 16-bit routine starts each pair with the upper row's last pixel of the pair before.
    static Pixel carry;
    if constexpr (sizeof(Pixel) == 1) carry = 0;
    const int screen_lines = (area.target.height - d.display_yoffset) / 2;
    for (int i = 0; i + 1 < area.lines && i < screen_lines; i++) {
        const Pixel *a = reinterpret_cast<const Pixel *>(bm->line[d.skiplines + i]) + d.skipcolumns;
        const Pixel *b = reinterpret_cast<const Pixel *>(bm->line[d.skiplines + i + 1]) + d.skipcolumns;
        eagle_line<Pixel>(a, b, count, carry, upper.data(), lower.data());
        if constexpr (sizeof(Pixel) == 2) carry = a[count - 1];
        uint8_t *line = area.target.base + size_t(d.display_yoffset + 2 * i) * size_t(area.target.pitch) +
                        size_t(d.display_xoffset) * sizeof(Pixel);
        std::memcpy(line, upper.data(), size_t(out_pixels) * sizeof(Pixel));
        std::memcpy(line + area.target.pitch, lower.data(), size_t(out_pixels) * sizeof(Pixel));
    }
}

} // namespace

void eagle_line_8(const uint8_t *a, const uint8_t *b, int count, uint8_t carry_a, uint8_t *out_a,
                  uint8_t *out_b) {
    eagle_line<uint8_t>(a, b, count, carry_a, out_a, out_b);
}

void eagle_line_16(const uint16_t *a, const uint16_t *b, int count, uint16_t carry_a, uint16_t *out_a,
                   uint16_t *out_b) {
    eagle_line<uint16_t>(a, b, count, carry_a, out_a, out_b);
}

#define ZARV_BLITTER_PAIR(suffix, Pixel, W, H, S)                                                            \
    {"blitscreen_dirty1_" suffix, blit_dirty<Pixel, W, H, S>}, {                                             \
        "blitscreen_dirty0_" suffix, blit_whole<Pixel, W, H, S>                                              \
    }

namespace {

// Built pairwise (dirty-cell, whole-area) and laid out below in the order of their names.
constexpr BlitterEntry pairs[][2] = {
    {ZARV_BLITTER_PAIR("vga", uint8_t, 1, 1, false)},
    {ZARV_BLITTER_PAIR("vesa_1x_1x_8bpp", uint8_t, 1, 1, false)},
    {ZARV_BLITTER_PAIR("vesa_1x_2x_8bpp", uint8_t, 1, 2, false)},
    {ZARV_BLITTER_PAIR("vesa_1x_2xs_8bpp", uint8_t, 1, 2, true)},
    {ZARV_BLITTER_PAIR("vesa_2x_2x_8bpp", uint8_t, 2, 2, false)},
    {ZARV_BLITTER_PAIR("vesa_2x_2xs_8bpp", uint8_t, 2, 2, true)},
    {ZARV_BLITTER_PAIR("vesa_3x_2x_8bpp", uint8_t, 3, 2, false)},
    {ZARV_BLITTER_PAIR("vesa_3x_2xs_8bpp", uint8_t, 3, 2, true)},
    {ZARV_BLITTER_PAIR("vesa_4x_3x_8bpp", uint8_t, 4, 3, false)},
    {ZARV_BLITTER_PAIR("vesa_4x_3xs_8bpp", uint8_t, 4, 3, true)},
    {ZARV_BLITTER_PAIR("vesa_1x_1x_16bpp", uint16_t, 1, 1, false)},
    {ZARV_BLITTER_PAIR("vesa_1x_2x_16bpp", uint16_t, 1, 2, false)},
    {ZARV_BLITTER_PAIR("vesa_1x_2xs_16bpp", uint16_t, 1, 2, true)},
    {ZARV_BLITTER_PAIR("vesa_2x_2x_16bpp", uint16_t, 2, 2, false)},
    {ZARV_BLITTER_PAIR("vesa_2x_2xs_16bpp", uint16_t, 2, 2, true)},
};
constexpr int PAIR_COUNT = sizeof pairs / sizeof pairs[0];
static_assert(2 * PAIR_COUNT + 2 == BLITTER_COUNT);

} // namespace

#undef ZARV_BLITTER_PAIR

constexpr BlitterEntry blitters[BLITTER_COUNT] = {
    pairs[0][0],
    pairs[1][0],
    pairs[2][0],
    pairs[3][0],
    pairs[4][0],
    pairs[5][0],
    pairs[6][0],
    pairs[7][0],
    pairs[8][0],
    pairs[9][0],
    pairs[10][0],
    pairs[11][0],
    pairs[12][0],
    pairs[13][0],
    pairs[14][0],
    pairs[0][1],
    pairs[1][1],
    pairs[2][1],
    pairs[3][1],
    pairs[4][1],
    pairs[5][1],
    pairs[6][1],
    pairs[7][1],
    pairs[8][1],
    pairs[9][1],
    pairs[10][1],
    pairs[11][1],
    pairs[12][1],
    pairs[13][1],
    pairs[14][1],
    {"blitscreen_eagle_8bpp", blit_eagle<uint8_t>},
    {"blitscreen_eagle_16bpp", blit_eagle<uint16_t>},
};

const BlitterEntry *find_blitter(const char *name) {
    for (const BlitterEntry &b : blitters)
        if (std::strcmp(b.name, name) == 0) return &b;
    return nullptr;
}

const BlitterEntry &choose_blitter(int bitmap_depth, int eagle) {
    const DisplayState &d = display_state;
    const int dirty = d.dirty_mode ? 0 : 1; // column in pairs
    auto pick = [&](int row) -> const BlitterEntry & { return pairs[row][dirty]; };
    if (d.vesa == 0) return pick(0);
    if (d.pixel_double) {
        if (d.scanlines) {
            // The Eagle scaler copies whole areas only.
            if (eagle && !d.dirty_mode) return blitters[bitmap_depth == 16 ? 31 : 30];
            return pick(bitmap_depth == 16 ? 14 : 5);
        }
        return pick(bitmap_depth == 16 ? 13 : 4);
    }
    if (bitmap_depth == 8) {
        if (d.triple_width) return pick(d.scanlines ? 7 : 6);
        if (d.quad_width) return pick(d.scanlines ? 9 : 8);
    }
    const int base = bitmap_depth == 16 ? 10 : 1;
    if (!d.double_rows) return pick(base);
    return pick(d.scanlines ? base + 2 : base + 1);
}

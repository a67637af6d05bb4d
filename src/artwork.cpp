// Artwork layers: a palette PNG scaled to the screen and given game colours from a first pen on, the overlay
// shades that a vector beam of each brightness lights, and the drawing functions that combine artwork with
// the game picture (backdrop pixels where the game draws black, overlay pixels where it draws light).
#include "artwork.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "drawgfx.h"
#include "driver.h"
#include "errorlog.h"
#include "osdepend.h"
#include "palette.h"
#include "png.h"

uint8_t black_pen_table[256];

namespace {

bool machine_modifies_palette() {
    return current_spec != nullptr && (current_spec->video_attributes & VIDEO_MODIFIES_PALETTE) != 0;
}

// The machine's pen 0 on an 8-bit screen: the pen of an unlit pixel.
uint8_t background_pen() {
    return active_machine->pens != nullptr ? uint8_t(active_machine->pens[0]) : 0;
}

struct Hsv {
    double h, s, v; // hue in degrees, saturation and value 0..1
};

Hsv rgb_to_hsv(double r, double g, double b) {
    const double max = std::max({r, g, b}), min = std::min({r, g, b}), delta = max - min;
    Hsv c{0.0, max > 0.0 ? delta / max : 0.0, max};
    if (delta <= 0.0) return c;
    if (r == max)
        c.h = (g - b) / delta;
    else if (g == max)
        c.h = 2.0 + (b - r) / delta;
    else
        c.h = 4.0 + (r - g) / delta;
    c.h *= 60.0;
    if (c.h < 0.0) c.h += 360.0;
    return c;
}

// Stores the colour as 0..255 components at pen in an RGB-triplet palette.
void store_hsv(uint8_t *palette, int pen, const Hsv &c) {
    double r = c.v, g = c.v, b = c.v;
    if (c.s > 0.0) {
        const double sector = (c.h >= 360.0 ? 0.0 : c.h) / 60.0;
        const int i = int(sector);
        const double f = sector - i;
        const double p = c.v * (1.0 - c.s), q = c.v * (1.0 - c.s * f), t = c.v * (1.0 - c.s * (1.0 - f));
        switch (i) {
        case 0: r = c.v, g = t, b = p; break;
        case 1: r = q, g = c.v, b = p; break;
        case 2: r = p, g = c.v, b = t; break;
        case 3: r = p, g = q, b = c.v; break;
        case 4: r = t, g = p, b = c.v; break;
        default: r = c.v, g = p, b = q; break;
        }
    }
    // Rounded, so that a colour taken apart and put together again keeps its components.
    uint8_t *out = palette + 3 * size_t(pen);
    out[0] = uint8_t(std::lround(std::clamp(r, 0.0, 1.0) * 255.0));
    out[1] = uint8_t(std::lround(std::clamp(g, 0.0, 1.0) * 255.0));
    out[2] = uint8_t(std::lround(std::clamp(b, 0.0, 1.0) * 255.0));
}

} // namespace

ArtworkLayer *artwork_alloc(int width, int height) {
    // osd_alloc_bitmap exchanges them again, so the bitmaps come out as the screen bitmap is.
    if (active_machine->orientation & ORIENT_SWAP_XY) std::swap(width, height);
    auto *layer = static_cast<ArtworkLayer *>(std::calloc(1, sizeof(ArtworkLayer)));
    bool ok = layer != nullptr;
    if (ok) {
        layer->indexed = osd_alloc_bitmap(width, height, 8);
        ok = layer->indexed != nullptr;
    }
    if (ok) {
        fill_bitmap_area(layer->indexed, 0, nullptr);
        layer->shown = osd_alloc_bitmap(width, height, 8);
        ok = layer->shown != nullptr;
    }
    if (ok && current_spec != nullptr && (current_spec->video_attributes & VIDEO_IS_VECTOR)) {
        layer->vector_bitmap = osd_alloc_bitmap(width, height, 8);
        ok = layer->vector_bitmap != nullptr;
        if (ok) fill_bitmap_area(layer->vector_bitmap, 0, nullptr);
    }
    if (!ok) {
        logerror("Not enough memory for artwork!\n");
        artwork_release(layer);
        return nullptr;
    }
    return layer;
}

ArtworkLayer *artwork_load_scaled(const char *file_name, int first_pen, int max_colors, int width,
                                  int height) {
    if (!game_options.artwork) return nullptr;
    ArtworkLayer *layer = artwork_alloc(width, height);
    if (layer == nullptr) return nullptr;
    layer->start_pen = first_pen;

    EmuBitmap *picture = nullptr;
    if (!png_load_artwork_image(file_name, &picture, &layer->artwork_palette, &layer->pens_used,
                                &layer->transparency, &layer->transparent_pens)) {
        artwork_release(layer);
        return nullptr;
    }
    if (layer->pens_used > max_colors) {
        logerror("Too many colors in overlay.\n");
        logerror("Colors found: %d  Max Allowed: %d\n", layer->pens_used, max_colors);
        osd_free_bitmap(picture);
        artwork_release(layer);
        return nullptr;
    }

    // Both are in display orientation; the zoomed drawing exchanges its factors under ORIENT_SWAP_XY, so
    // they are passed exchanged and come out per display axis.
    EmuBitmap *indexed = layer->indexed;
    if (picture->width > 0 && picture->height > 0) {
        int scale_x = int((int64_t(indexed->width) << 16) / picture->width);
        int scale_y = int((int64_t(indexed->height) << 16) / picture->height);
        if (active_machine->orientation & ORIENT_SWAP_XY) std::swap(scale_x, scale_y);
        draw_bitmap_zoomed(indexed, picture, 0, 0, 0, 0, nullptr, DRAW_SKIP_PEN, 0, scale_x, scale_y);
    }
    if (machine_modifies_palette()) artwork_set_pens(layer, layer->artwork_palette);
    osd_free_bitmap(picture);
    return layer;
}

ArtworkLayer *artwork_load_screen_size(const char *file_name, int first_pen, int max_colors) {
    const EmuBitmap *screen = active_machine->screen_bitmap;
    if (screen == nullptr) return nullptr; // no display open: nothing to size the artwork to
    return artwork_load_scaled(file_name, first_pen, max_colors, screen->width, screen->height);
}

void artwork_release(ArtworkLayer *layer) {
    if (layer == nullptr) return;
    osd_free_bitmap(layer->shown);
    osd_free_bitmap(layer->indexed);
    osd_free_bitmap(layer->vector_bitmap);
    std::free(layer->artwork_palette);
    std::free(layer->transparency);
    std::free(layer->shade_scratch);
    std::free(layer->shade_table);
    std::free(layer);
}

void artwork_set_pens(ArtworkLayer *layer, const uint8_t *palette) {
    if (layer == nullptr || palette == nullptr || !machine_modifies_palette()) return;
    for (int i = 0; i < layer->pens_used; i++)
        palette_change_color(unsigned(layer->start_pen + i), palette[3 * i], palette[3 * i + 1],
                             palette[3 * i + 2]);
    palette_update_pens();
    artwork_apply_pens(layer);
}

void artwork_apply_pens(ArtworkLayer *layer) {
    const uint16_t *pens = active_machine->pens;
    if (layer == nullptr || layer->shown == nullptr || layer->indexed == nullptr || pens == nullptr) return;
    // Indices whose game colour lies beyond the machine's colours have no pen; they show pen 0.
    const int colors = current_spec != nullptr ? current_spec->total_colors : 0;
    uint8_t pen_of_index[256];
    for (int i = 0; i < 256; i++) {
        const int color = layer->start_pen + i;
        pen_of_index[i] = color >= 0 && color < colors ? uint8_t(pens[color]) : 0;
    }
    const int width = std::min(layer->shown->width, layer->indexed->width);
    const int height = std::min(layer->shown->height, layer->indexed->height);
    for (int y = 0; y < height; y++) {
        const uint8_t *s = layer->indexed->line[y];
        uint8_t *d = layer->shown->line[y];
        for (int x = 0; x < width; x++)
            d[x] = pen_of_index[s[x]];
    }
}

void artwork_copy_into_black(EmuBitmap *dest, const EmuBitmap *source, int x, int y, const ClipRect *clip) {
    if (dest == nullptr || source == nullptr || dest->depth != 8 || source->depth != 8) return;
    ElementPlacement at;
    if (!place_element(dest, source->width, source->height, x, y, 0, 0, clip, &at)) return;
    osd_mark_dirty(at.sx, at.sy, at.ex, at.ey);
    for (int row = at.sy; row <= at.ey; row++) {
        uint8_t *d = dest->line[row];
        const uint8_t *s = source->line[row - at.y0] - at.x0;
        // A select rather than a branch: black and lit pixels mix at random in a picture.
        for (int col = at.sx; col <= at.ex; col++) {
            const uint8_t keep = uint8_t(black_pen_table[d[col]] - 1); // 0xff unless black
            d[col] = uint8_t((d[col] & keep) | (s[col] & ~keep));
        }
    }
}

void draw_gfx_element_with_backdrop(EmuBitmap *dest, const GfxSet *set, unsigned code, unsigned color,
                                    int flip_x, int flip_y, int x, int y, const ClipRect *clip,
                                    const EmuBitmap *backdrop) {
    if (dest == nullptr || set == nullptr || backdrop == nullptr || set->pixels == nullptr || set->count <= 0)
        return;
    if (dest->depth != 8 || backdrop->depth != 8 || set->pixels->depth != 8) return;
    code %= unsigned(set->count);
    const uint16_t *pens = nullptr;
    if (set->colortable != nullptr) {
        if (set->color_codes <= 0) return;
        color %= unsigned(set->color_codes);
        pens = set->colortable + size_t(color) * unsigned(set->color_granularity);
    }
    ElementPlacement at;
    if (!place_element(dest, set->width, set->height, x, y, flip_x, flip_y, clip, &at)) return;
    osd_mark_dirty(at.sx, at.sy, at.ex, at.ey);

    const int step_x = at.flip_x ? -1 : 1;
    for (int row = at.sy; row <= at.ey; row++) {
        const int element_row = at.flip_y ? set->height - 1 - (row - at.y0) : row - at.y0;
        const uint8_t *s = set->pixels->line[int(code) * set->height + element_row];
        int sx = at.flip_x ? set->width - 1 - (at.sx - at.x0) : at.sx - at.x0;
        uint8_t *d = dest->line[row];
        // A backdrop smaller than the destination shows nothing beyond its edges: black pens stay there.
        const uint8_t *b = row < backdrop->height ? backdrop->line[row] : nullptr;
        const int backdrop_end = b != nullptr ? std::min(at.ex + 1, backdrop->width) : at.sx;
        int col = at.sx;
        for (; col < backdrop_end; col++, sx += step_x) {
            const unsigned pen = pens != nullptr ? pens[s[sx]] : s[sx];
            const uint8_t keep = pen < 256 ? uint8_t(black_pen_table[pen] - 1) : 0xff;
            d[col] = uint8_t((pen & keep) | (b[col] & ~keep));
        }
        for (; col <= at.ex; col++, sx += step_x)
            d[col] = uint8_t(pens != nullptr ? pens[s[sx]] : s[sx]);
    }
}

void artwork_overlay_lit_pixels(EmuBitmap *dest, const ArtworkLayer *layer) {
    if (dest == nullptr || layer == nullptr || layer->shown == nullptr || dest->depth != 8) return;
    const uint8_t unlit = background_pen();
    constexpr uint64_t LOW_7_BITS = 0x7f7f7f7f7f7f7f7full;
    const uint64_t unlit_bytes = 0x0101010101010101ull * unlit;
    const int width = std::min(layer->shown->width, dest->width);
    const int height = std::min(layer->shown->height, dest->height);
    for (int y = 0; y < height; y++) {
        uint8_t *d = dest->line[y];
        const uint8_t *s = layer->shown->line[y];
        // Eight pixels at a time with a mask of the lit bytes: lit and unlit pixels mix at random, so a
        // branch per pixel would be mispredicted half the time.
        int x = 0;
        for (; x + 8 <= width; x += 8) {
            uint64_t dw, sw;
            std::memcpy(&dw, d + x, 8);
            std::memcpy(&sw, s + x, 8);
            const uint64_t diff = dw ^ unlit_bytes;
            // The top bit of each byte is set when that byte of diff is not zero.
            const uint64_t nonzero = (((diff & LOW_7_BITS) + LOW_7_BITS) | diff) & ~LOW_7_BITS;
            const uint64_t lit = (nonzero >> 7) * 0xff;
            dw = (sw & lit) | (dw & ~lit);
            std::memcpy(d + x, &dw, 8);
        }
        for (; x < width; x++)
            if (d[x] != unlit) d[x] = s[x];
    }
}

int artwork_update_black_pens() {
    int changed = 0;
    for (int pen = 0; pen < 256; pen++) {
        uint8_t r, g, b;
        osd_get_pen_rgb(pen, &r, &g, &b);
        const uint8_t black = (r | g | b) == 0 ? 1 : 0;
        if (black_pen_table[pen] != black) {
            black_pen_table[pen] = black;
            changed = 1;
        }
    }
    return changed;
}

int *overlay_count_shades(const ArtworkLayer *layer, int colors_available) {
    if (layer == nullptr) return nullptr;
    const int transparent = layer->transparent_pens;
    auto *counts = static_cast<int *>(std::calloc(size_t(std::max(transparent, 1)), sizeof(int)));
    if (counts == nullptr) {
        logerror("Not enough memory!\n");
        return nullptr;
    }
    long total = 0;
    const EmuBitmap *indexed = layer->indexed;
    for (int y = 0; indexed != nullptr && y < indexed->height; y++)
        for (int x = 0; x < indexed->width; x++) {
            const int p = indexed->line[y][x];
            if (p < transparent) {
                counts[p]++;
                total++;
            }
        }
    int base = 3;
    if (colors_available - layer->pens_used - 3 * transparent < 0) {
        base = 0;
        logerror("Too many colors in overlay. Vector colors may be wrong.\n");
    }
    // The colours left for extra shades are shared out by the pixels each colour covers. With none left
    // every colour keeps its base shades; with fewer overlay pixels than colours left each pixel earns one.
    const long spare = long(colors_available) + transparent - layer->pens_used - long(base) * transparent;
    const long pixels_per_shade = spare > 0 ? std::max(total / spare, 1L) : 0;
    for (int i = 0; i < transparent; i++)
        counts[i] = base + (pixels_per_shade > 0 ? int(counts[i] / pixels_per_shade) : 0);
    return counts;
}

int overlay_build_shade_tables(ArtworkLayer *layer, uint8_t *palette, int colors_available) {
    if (layer == nullptr || palette == nullptr) return 0;
    const int transparent = layer->transparent_pens;
    std::free(layer->shade_table);
    std::free(layer->shade_scratch);
    layer->shade_scratch = nullptr;
    layer->shade_table = static_cast<uint8_t *>(std::malloc(size_t(std::max(transparent, 1)) * 256));
    if (layer->shade_table == nullptr) {
        logerror("Not enough memory for Talpha.\n");
        return 0;
    }
    layer->shade_scratch = static_cast<uint8_t *>(std::malloc(256));
    if (layer->shade_scratch == nullptr) {
        logerror("Not enough memory.\n");
        return 0;
    }
    int *shades = overlay_count_shades(layer, colors_available);
    if (shades == nullptr) return 0;

    const int start = layer->start_pen;
    std::memcpy(palette + 3 * size_t(start), layer->artwork_palette, 3 * size_t(layer->pens_used));
    // Extra shades go after the artwork's colours, and no further than the colours the caller has.
    const int room = std::max(colors_available - layer->pens_used, 0);
    int placed = 0;
    for (int i = 0; i < transparent; i++) {
        const uint8_t *rgb = layer->artwork_palette + 3 * i;
        Hsv c = rgb_to_hsv(rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0);
        c.v *= layer->transparency[i] / 255.0;
        store_hsv(palette, start + i, c);
        // More shades than brightness levels would never be shown.
        const int n = std::clamp(shades[i], 0, std::min(256, room - placed + 1));
        const int first_extra = start + layer->pens_used + placed;
        if (n > 1) {
            for (int k = 1; k < n; k++)
                store_hsv(palette, first_extra + k - 1, Hsv{c.h, c.s, c.v + k * (1.0 - c.v) / (n - 1)});
        }
        uint8_t *table = layer->shade_table + 256 * size_t(i);
        for (int m = 0; m < 256; m++) {
            const int s = n > 1 ? (m * n) / 256 : 0;
            table[m] = uint8_t(s == 0 ? start + i : first_extra + s - 1);
        }
        if (n > 1) placed += n - 1;
    }
    std::free(shades);
    return 1;
}

EmuBitmap *artwork_create_circle(int radius, int pen) {
    EmuBitmap *circle = radius >= 0 ? osd_alloc_bitmap(2 * radius, 2 * radius, 8) : nullptr;
    if (circle == nullptr) {
        logerror("Not enough memory for artwork!\n");
        return nullptr;
    }
    fill_bitmap_area(circle, 255, nullptr);
    const int r = radius;
    auto span = [&](int row, int col, int length) {
        std::memset(circle->line[row] + col, uint8_t(pen), size_t(length));
    };
    int x = 0, y = r, d = 1 - r;
    while (x < y) {
        const int x0 = x, y0 = y;
        if (d < 0) {
            d += 2 * x0 + 3;
        } else {
            y--;
            d += 2 * (x0 - y0) + 5;
        }
        x++;
        span(r - y, r - x, 2 * x);
        span(r + y - 1, r - x, 2 * x);
        span(r - x, r - y, 2 * y);
        span(r + x - 1, r - y, 2 * y);
    }
    return circle;
}

void artwork_elements_scale(ArtworkElement *elements, int width, int height) {
    if (elements == nullptr || elements[0].x1 < 0) return;
    if (active_machine->orientation & ORIENT_SWAP_XY) std::swap(width, height);
    const int64_t area_width = int64_t(elements[0].x2) + 1, area_height = int64_t(elements[0].y2) + 1;
    if (area_width <= 0 || area_height <= 0) return; // no reference area to scale from
    const int64_t scale_x = (int64_t(width) << 16) / area_width;
    const int64_t scale_y = (int64_t(height) << 16) / area_height;
    for (ArtworkElement *e = elements; e->x1 >= 0; e++) {
        e->x1 = int((e->x1 * scale_x) >> 16);
        e->x2 = int((e->x2 * scale_x) >> 16);
        e->y1 = int((e->y1 * scale_y) >> 16);
        if (e->y2 >= 0) e->y2 = int((e->y2 * scale_y) >> 16);
    }
}

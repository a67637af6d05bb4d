// The vector display: point lists filled by a vector generator, the refresh that compares this frame's
// list with the last one, erases the pixels the last frame drew and draws the new lines, and the tables
// (beam profile, intensity and mixing pens, gamma) the line drawer works from.
#include "devices/vector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "artwork.h"
#include "dos/video.h"
#include "driver.h"
#include "errorlog.h"
#include "osdepend.h"

namespace {

constexpr int PROFILE_SIZE = 2049;
// The spare last entry takes the points of an overflowing frame so that the list never grows past it.
constexpr int LIST_LIMIT = VECTOR_LIST_SIZE - 1;

struct Tables {
    int32_t *profile;       // 2049 length factors, 1.0 = 1 << 28
    uint8_t *intensity_pen; // [intensity x 256 + pen]
    uint8_t *mix;           // [pen a x 256 + pen b]
    uint8_t *gamma;         // 256
    uint8_t *gamma_reverse; // gamma[255 - i]
    VectorEntry *lists[2];
    uint32_t *pixels;    // x << 16 | y of every pixel drawn since the last refresh
    uint8_t *brightness; // per pen: its brightest component, the beam brightness an overlay shades by
};
Tables t;

// Options copied at start.
int antialias;
int translucency;
int flicker;
int beam;
float gamma_value = 1.0f;

VectorEntry *new_list;
VectorEntry *old_list;
int new_count;
int old_count;
bool swapped_since_refresh;
int pixel_count;

int shift = 16;
int64_t x_scale = 0x10000, y_scale = 0x10000;
// The clip window in display pixels, half open: min <= p < max.
int clip_min_x, clip_min_y, clip_max_x = 1, clip_max_y = 1;
// The bitmap of the refresh in progress (or the last one), whose size the clip and orientation use.
int target_width = 1, target_height = 1;
// Beam position in display orientation, 16.16.
int beam_x, beam_y;

void free_tables() {
    std::free(t.profile);
    std::free(t.intensity_pen);
    std::free(t.mix);
    std::free(t.gamma);
    std::free(t.gamma_reverse);
    std::free(t.lists[0]);
    std::free(t.lists[1]);
    std::free(t.pixels);
    std::free(t.brightness);
    t = {};
    new_list = old_list = nullptr;
    new_count = old_count = 0;
    pixel_count = 0;
}

struct Rgb {
    int r, g, b;
};

Rgb pen_rgb(int pen) {
    uint8_t r, g, b;
    osd_get_pen_rgb(pen, &r, &g, &b);
    return {r, g, b};
}

// The pen whose colour is nearest: the least product of the component distances (each plus one), looked
// for first among the pens within 32 of the colour in every component and then in a window twice as
// wide, so that a pen close in all three components beats one exact in two and far off in the third.
uint8_t nearest_pen(const Rgb *pens, Rgb c) {
    for (int window = 32;; window *= 2) {
        int best = -1;
        long best_product = 0;
        for (int p = 0; p < 256; p++) {
            const int dr = std::abs(pens[p].r - c.r), dg = std::abs(pens[p].g - c.g),
                      db = std::abs(pens[p].b - c.b);
            if (dr > window || dg > window || db > window) continue;
            const long product = long(dr + 1) * (dg + 1) * (db + 1);
            if (best < 0 || product < best_product) {
                best = p;
                best_product = product;
            }
        }
        if (best >= 0) return uint8_t(best);
    }
}

void build_pen_tables() {
    Rgb pens[256];
    for (int p = 0; p < 256; p++) {
        pens[p] = pen_rgb(p);
        t.brightness[p] = uint8_t(std::max({pens[p].r, pens[p].g, pens[p].b}));
    }
    // Intensities in steps of 4 share a row; each row takes the brightest intensity of its step, so that
    // 255 shows the pen's own colour.
    for (int row = 0; row < 256; row += 4) {
        const int scale = (row | 3) + 1;
        uint8_t *out = t.intensity_pen + row * 256;
        for (int p = 0; p < 256; p++)
            out[p] = nearest_pen(pens,
                                 {pens[p].r * scale / 256, pens[p].g * scale / 256, pens[p].b * scale / 256});
        for (int copy = 1; copy < 4; copy++)
            std::memcpy(t.intensity_pen + (row + copy) * 256, out, 256);
    }
    for (int a = 0; a < 256; a++)
        for (int b = a; b < 256; b++) {
            const auto combine = [](int u, int v) {
                return translucency ? std::min(255, u + v) : std::max(u, v);
            };
            const uint8_t pen =
                nearest_pen(pens, {combine(pens[a].r, pens[b].r), combine(pens[a].g, pens[b].g),
                                   combine(pens[a].b, pens[b].b)});
            t.mix[a * 256 + b] = pen;
            t.mix[b * 256 + a] = pen;
        }
}

void build_gamma_tables() {
    for (int i = 0; i < 256; i++) {
        // The small offset keeps a value that is exactly whole (every entry at gamma 1.0) from landing
        // just below it in floating point.
        const double v = 255.0 * std::pow(i / 255.0, 1.0 / double(gamma_value)) + 1e-9;
        t.gamma[i] = uint8_t(std::min(255, int(v)));
    }
    for (int i = 0; i < 256; i++)
        t.gamma_reverse[i] = t.gamma[255 - i];
}

int to_fixed(int v) {
    const int64_t f = shift <= 16 ? int64_t(v) * (int64_t(1) << (16 - shift)) : int64_t(v) >> (shift - 16);
    return int(std::clamp<int64_t>(f, INT32_MIN, INT32_MAX));
}

void append(const VectorEntry &e) {
    if (new_list == nullptr) return;
    if (new_count < LIST_LIMIT) {
        new_list[new_count++] = e;
        return;
    }
    new_list[LIST_LIMIT] = e;
    logerror("*** Warning! Vector list overflow!\n");
}

// Marks the 16x16 cell of a pixel in the dirty map. The maps cover a bounded area, and a display may be
// taller or wider than it: pixels beyond are left unmarked rather than written past the map.
inline void mark_cell(uint8_t *map, int x, int y) {
    const unsigned cx = unsigned(x) >> 4, cy = unsigned(y) >> 4;
    if (cx < unsigned(DIRTY_MAP_STRIDE) && cy < unsigned(DIRTY_MAP_ROWS)) map[cy * DIRTY_MAP_STRIDE + cx] = 1;
}

void mark_point_pixels(const VectorEntry &e) {
    // The marks may be stale (a list drawn two refreshes ago): only the pixels recorded now count.
    const int from = std::clamp(e.arg1, 0, pixel_count), to = std::clamp(e.arg2, 0, pixel_count);
    const uint32_t *const pixels = t.pixels;
    uint8_t *const map = dirty_new;
    for (int i = from; i < to; i++)
        mark_cell(map, int(pixels[i] >> 16), int(pixels[i] & 0xffff));
}

void set_target(const EmuBitmap *bitmap) {
    target_width = std::max(1, bitmap->width);
    target_height = std::max(1, bitmap->height);
}

void compute_scale() {
    const bool swap = active_machine->orientation & ORIENT_SWAP_XY;
    const int game_width = swap ? target_height : target_width;
    const int game_height = swap ? target_width : target_height;
    int vis_width = game_width, vis_height = game_height;
    if (current_spec != nullptr) {
        vis_width = current_spec->visible_area.max_x - current_spec->visible_area.min_x + 1;
        vis_height = current_spec->visible_area.max_y - current_spec->visible_area.min_y + 1;
    }
    x_scale = (int64_t(game_width) << 16) / std::max(1, vis_width);
    y_scale = (int64_t(game_height) << 16) / std::max(1, vis_height);
}

void clip_to_target() {
    clip_min_x = clip_min_y = 0;
    clip_max_x = target_width;
    clip_max_y = target_height;
}

int clamp_fixed(int64_t v) {
    return int(std::clamp<int64_t>(v, -(int64_t(1) << 30), int64_t(1) << 30));
}

// Game 16.16 to display 16.16: scaled to the bitmap, then swapped and flipped by the orientation. A point
// in pixel n lands in pixel size - 1 - n when flipped; a corner of a clip rectangle (the edge between two
// pixels) at edge size - n.
void to_display(int x, int y, int *dx, int *dy, bool corner = false) {
    int64_t gx = (int64_t(x) * x_scale) >> 16, gy = (int64_t(y) * y_scale) >> 16;
    const uint32_t orientation = active_machine->orientation;
    const int64_t inside = corner ? 0 : 1;
    if (orientation & ORIENT_SWAP_XY) std::swap(gx, gy);
    if (orientation & ORIENT_FLIP_X) gx = (int64_t(target_width) << 16) - inside - gx;
    if (orientation & ORIENT_FLIP_Y) gy = (int64_t(target_height) << 16) - inside - gy;
    *dx = clamp_fixed(gx);
    *dy = clamp_fixed(gy);
}

EmuBitmap *draw_target;

// What a line's pixels need, copied out of the module's state for the length of one line: the pixel
// stores go through byte pointers, which could alias any global, and would otherwise make every pixel
// reload the tables, the clip window and the pixel count.
struct Canvas {
    uint8_t *const *line;
    const uint8_t *mix;
    const uint8_t *intensity_pen;
    const uint8_t *gamma;
    const uint8_t *gamma_reverse;
    uint32_t *pixels;
    uint8_t *dirty;
    int count;
    int min_x, min_y, max_x, max_y;

    template <bool Dirty> inline void plot(int x, int y, uint8_t pen) {
        if (x < min_x || x >= max_x || y < min_y || y >= max_y) return;
        uint8_t *p = line[y] + x;
        *p = mix[*p * 256 + pen];
        if (count < VECTOR_MAX_PIXELS) pixels[count++] = uint32_t(x) << 16 | uint32_t(y);
        if (Dirty) mark_cell(dirty, x, y);
    }
};

// Steps along the major axis; the minor one follows the error term without a branch, since the steps of
// a line's minor axis do not follow a pattern the processor could predict.
template <bool Dirty, bool XMajor>
void bresenham_steps(Canvas &c, int x, int y, int major, int minor, int sx, int sy, uint8_t pen) {
    int err = major / 2;
    for (int i = 0;; i++) {
        c.plot<Dirty>(x, y, pen);
        if (i == major) break;
        err -= minor;
        const int carry = err >> 31; // -1 when the minor axis steps
        err += major & carry;
        if (XMajor) {
            x += sx;
            y += sy & carry;
        } else {
            y += sy;
            x += sx & carry;
        }
    }
}

template <bool Dirty> void bresenham(Canvas &c, int x0, int y0, int x1, int y1, uint8_t pen) {
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    if (dx >= dy)
        bresenham_steps<Dirty, true>(c, x0, y0, dx, dy, sx, sy, pen);
    else
        bresenham_steps<Dirty, false>(c, x0, y0, dy, dx, sx, sy, pen);
}

// One position along the major axis: the beam covers lo..hi (16.16) across it. The partly covered
// pixels at either edge take the pen dimmed by their coverage through the gamma curve.
template <bool XMajor, bool Dirty> inline void beam_span(Canvas &c, int major, int lo, int hi, uint8_t pen) {
    const auto put = [&c, major](int minor, uint8_t p) {
        if (XMajor)
            c.plot<Dirty>(major, minor, p);
        else
            c.plot<Dirty>(minor, major, p);
    };
    const auto dimmed = [&c, pen](int weight) { return c.intensity_pen[weight * 256 + pen]; };
    const int first = lo >> 16, last = (hi - 1) >> 16;
    if (first >= last) {
        put(first, dimmed(c.gamma[std::min(255, (hi - lo) >> 8)]));
        return;
    }
    put(first, dimmed(c.gamma_reverse[(lo >> 8) & 0xff]));
    for (int m = first + 1; m < last; m++)
        put(m, pen);
    put(last, dimmed(c.gamma[std::min(255, (hi - (last << 16)) >> 8)]));
}

template <bool XMajor, bool Dirty> void antialiased(Canvas &c, int a0, int m0, int a1, int m1, uint8_t pen) {
    const int64_t da = int64_t(a1) - a0, dm = int64_t(m1) - m0;
    int64_t slope = da != 0 ? (dm << 16) / da : 0;
    slope = std::clamp<int64_t>(slope, -0x10000, 0x10000);
    const int width = int((int64_t(beam) * t.profile[std::abs(int(slope)) >> 5]) >> 28);
    const int half = width / 2;
    const int from = a0 >> 16, to = a1 >> 16;
    const int step = from <= to ? 1 : -1;
    const int64_t minor_step = step * slope;
    int64_t m = m0;
    for (int a = from;; a += step) {
        const int centre = clamp_fixed(m);
        beam_span<XMajor, Dirty>(c, a, centre - half, centre - half + width, pen);
        if (a == to) break;
        m += minor_step;
    }
}

template <bool Dirty> void draw_line_to(int x, int y, uint8_t pen) {
    // A line wholly outside the clip window, beam width included, draws nothing; skip its steps.
    constexpr int MARGIN = 32;
    if (std::max(beam_x, x) >> 16 < clip_min_x - MARGIN || std::min(beam_x, x) >> 16 >= clip_max_x + MARGIN ||
        std::max(beam_y, y) >> 16 < clip_min_y - MARGIN || std::min(beam_y, y) >> 16 >= clip_max_y + MARGIN)
        return;
    Canvas c{draw_target->line, t.mix,       t.intensity_pen, t.gamma,    t.gamma_reverse, t.pixels,
             dirty_new,         pixel_count, clip_min_x,      clip_min_y, clip_max_x,      clip_max_y};
    if (!antialias) {
        bresenham<Dirty>(c, beam_x >> 16, beam_y >> 16, x >> 16, y >> 16, pen);
    } else if (std::abs(int64_t(x) - beam_x) >= std::abs(int64_t(y) - beam_y)) {
        antialiased<true, Dirty>(c, beam_x, beam_y, x, y, pen);
    } else {
        antialiased<false, Dirty>(c, beam_y, beam_x, y, x, pen);
    }
    pixel_count = c.count;
}

void vector_compare_lists() {
    VectorEntry clip_new{}, clip_old{};
    bool clips_equal = true, run = false;
    const int common = std::min(new_count, old_count);
    for (int i = 0; i < common; i++) {
        VectorEntry &n = new_list[i];
        const VectorEntry &o = old_list[i];
        if (n.type == VECTOR_TYPE_CLIP || o.type == VECTOR_TYPE_CLIP) {
            if (n.type == VECTOR_TYPE_CLIP) clip_new = n;
            if (o.type == VECTOR_TYPE_CLIP) clip_old = o;
            clips_equal = clip_new.x == clip_old.x && clip_new.y == clip_old.y &&
                          clip_new.arg1 == clip_old.arg1 && clip_new.arg2 == clip_old.arg2;
            if (!clips_equal) run = false;
            if (o.type != VECTOR_TYPE_CLIP) mark_point_pixels(o);
            continue;
        }
        if (!clips_equal || n.x != o.x || n.y != o.y || n.color != o.color || n.intensity != o.intensity) {
            run = false;
            mark_point_pixels(o);
        } else if (!run) {
            // The first point of an unchanged run starts its line where the changed part left the beam.
            run = true;
            mark_point_pixels(o);
        } else {
            n.type = VECTOR_TYPE_QUIET;
        }
    }
    for (int i = common; i < old_count; i++)
        if (old_list[i].type != VECTOR_TYPE_CLIP) mark_point_pixels(old_list[i]);
}

// The refresh shared by the plain and artwork forms: lines go into `target`; erased pixels take the
// background pen or, with a backdrop bitmap, its pixel, in the target and, when the target is an
// overlay's vector bitmap, in the screen bitmap too.
void refresh_into(EmuBitmap *target, EmuBitmap *screen, const EmuBitmap *backdrop) {
    if (t.pixels == nullptr || target == nullptr || target->depth != 8 || screen->depth != 8) return;
    set_target(target);
    compute_scale();
    clip_to_target();
    vector_compare_lists();
    const uint8_t background = active_machine->pens != nullptr ? uint8_t(active_machine->pens[0]) : 0;
    const uint32_t *const pixels = t.pixels;
    const int count = pixel_count;
    for (int i = 0; i < count; i++) {
        const int x = int(pixels[i] >> 16), y = int(pixels[i] & 0xffff);
        // A pixel of an earlier, larger bitmap has nothing to erase here.
        if (x >= target->width || y >= target->height) continue;
        const bool from_backdrop = backdrop != nullptr && x < backdrop->width && y < backdrop->height;
        if (screen != target) {
            target->line[y][x] = background;
            if (x < screen->width && y < screen->height)
                screen->line[y][x] = from_backdrop ? backdrop->line[y][x] : background;
        } else {
            target->line[y][x] = from_backdrop ? backdrop->line[y][x] : background;
        }
    }
    pixel_count = 0;
    draw_target = target;
    for (int i = 0; i < new_count; i++) {
        VectorEntry &e = new_list[i];
        if (e.type == VECTOR_TYPE_CLIP) {
            vector_set_clip(e.x, e.y, e.arg1, e.arg2);
            continue;
        }
        e.arg1 = pixel_count;
        vector_draw_line(e.x, e.y, e.color, t.gamma[std::clamp(e.intensity, 0, 255)],
                         e.type == VECTOR_TYPE_POINT);
        e.arg2 = pixel_count;
    }
    // Lines are drawn only inside a refresh, into the bitmap it was given.
    draw_target = nullptr;
    swapped_since_refresh = false;
}

// A full refresh over a backdrop starts from the whole backdrop picture.
void copy_backdrop(EmuBitmap *bitmap, const EmuBitmap *backdrop) {
    if (bitmap->depth != 8 || backdrop->depth != 8) return;
    const int w = std::min(bitmap->width, backdrop->width), h = std::min(bitmap->height, backdrop->height);
    for (int y = 0; y < h; y++)
        std::memcpy(bitmap->line[y], backdrop->line[y], size_t(w));
    osd_mark_dirty(0, 0, bitmap->width - 1, bitmap->height - 1);
}

// The drawn pixels of an overlay's vector bitmap onto the screen: under a transparent colour of the
// overlay the pixel takes that colour's shade for its brightness, elsewhere it shows as drawn.
void show_through_overlay(EmuBitmap *screen, const ArtworkLayer *overlay) {
    const EmuBitmap *drawn = overlay->vector_bitmap, *indexed = overlay->indexed;
    const uint16_t *pens = active_machine->pens;
    const int colors = current_spec != nullptr ? current_spec->total_colors : 0;
    for (int i = 0; i < pixel_count; i++) {
        const int x = int(t.pixels[i] >> 16), y = int(t.pixels[i] & 0xffff);
        if (x >= screen->width || y >= screen->height) continue;
        const uint8_t v = drawn->line[y][x];
        int shown = v;
        const int o =
            indexed != nullptr && x < indexed->width && y < indexed->height ? indexed->line[y][x] : -1;
        if (o >= 0 && o < overlay->transparent_pens && overlay->shade_table != nullptr) {
            const int color = overlay->shade_table[o * 256 + t.brightness[v]];
            shown = pens != nullptr && color < colors ? pens[color] & 0xff : color;
        }
        screen->line[y][x] = uint8_t(shown);
    }
}

void refresh_with_artwork(EmuBitmap *bitmap, ArtworkLayer *overlay, ArtworkLayer *backdrop,
                          int full_refresh) {
    if (bitmap == nullptr) return;
    const EmuBitmap *back = backdrop != nullptr ? backdrop->shown : nullptr;
    if (full_refresh && back != nullptr) copy_backdrop(bitmap, back);
    EmuBitmap *drawn = overlay != nullptr ? overlay->vector_bitmap : nullptr;
    if (drawn == nullptr) {
        refresh_into(bitmap, bitmap, back);
        return;
    }
    refresh_into(drawn, bitmap, back);
    show_through_overlay(bitmap, overlay);
}

} // namespace

int vector_start() {
    free_tables();
    antialias = game_options.antialias;
    translucency = game_options.translucency;
    flicker = std::clamp(int(game_options.flicker), 0, 255);
    beam = game_options.beam;
    gamma_value = 1.0f;
    t.profile = static_cast<int32_t *>(std::malloc(PROFILE_SIZE * sizeof(int32_t)));
    t.intensity_pen = static_cast<uint8_t *>(std::malloc(65536));
    t.mix = static_cast<uint8_t *>(std::malloc(65536));
    t.gamma = static_cast<uint8_t *>(std::malloc(256));
    t.gamma_reverse = static_cast<uint8_t *>(std::malloc(256));
    t.lists[0] = static_cast<VectorEntry *>(std::calloc(VECTOR_LIST_SIZE, sizeof(VectorEntry)));
    t.lists[1] = static_cast<VectorEntry *>(std::calloc(VECTOR_LIST_SIZE, sizeof(VectorEntry)));
    t.pixels = static_cast<uint32_t *>(std::malloc(VECTOR_MAX_PIXELS * sizeof(uint32_t)));
    t.brightness = static_cast<uint8_t *>(std::malloc(256));
    if (!t.profile || !t.intensity_pen || !t.mix || !t.gamma || !t.gamma_reverse || !t.lists[0] ||
        !t.lists[1] || !t.pixels || !t.brightness) {
        free_tables();
        return 1;
    }
    // A line of slope s is 1 / cos(atan(s)) times as long across its minor axis as a flat one is thick.
    for (int i = 0; i < PROFILE_SIZE; i++)
        t.profile[i] = int32_t(std::trunc(268435456.0 / std::cos(std::atan(i / 2048.0)) + 0.5));
    build_pen_tables();
    build_gamma_tables();
    new_list = t.lists[0];
    old_list = t.lists[1];
    new_count = old_count = 0;
    swapped_since_refresh = false;
    pixel_count = 0;
    beam_x = beam_y = 0;
    if (active_machine->screen_bitmap != nullptr) set_target(active_machine->screen_bitmap);
    compute_scale();
    clip_to_target();
    return 0;
}

void vector_stop() {
    free_tables();
}

void vector_add_point(int x, int y, int color, int intensity) {
    if (flicker && intensity > 0) {
        const int noise = 128 - (std::rand() & 0xff);
        intensity = std::clamp(intensity + ((noise * intensity * flicker) >> 16), 0, 255);
    }
    append({to_fixed(x), to_fixed(y), color, intensity, 0, 0, VECTOR_TYPE_POINT});
}

void vector_add_clip(int x1, int y1, int x2, int y2) {
    append({to_fixed(x1), to_fixed(y1), 0, 0, to_fixed(x2), to_fixed(y2), VECTOR_TYPE_CLIP});
}

void vector_clear_list() {
    if (!swapped_since_refresh) {
        std::swap(new_list, old_list);
        old_count = new_count;
        swapped_since_refresh = true;
    }
    new_count = 0;
}

void vector_set_shift(int bits) {
    shift = std::clamp(bits, 0, 31);
}

void vector_set_clip(int x1, int y1, int x2, int y2) {
    if (x1 >= x2 || y1 >= y2) {
        logerror("Error in clipping parameters.\n");
        clip_to_target();
        return;
    }
    int ax, ay, bx, by;
    to_display(x1, y1, &ax, &ay, true);
    to_display(x2, y2, &bx, &by, true);
    clip_min_x = std::clamp(std::min(ax, bx) >> 16, 0, target_width);
    clip_max_x = std::clamp(std::max(ax, bx) >> 16, 0, target_width);
    clip_min_y = std::clamp(std::min(ay, by) >> 16, 0, target_height);
    clip_max_y = std::clamp(std::max(ay, by) >> 16, 0, target_height);
}

void vector_refresh(EmuBitmap *bitmap) {
    if (bitmap != nullptr) refresh_into(bitmap, bitmap, nullptr);
}

void vector_refresh_backdrop(EmuBitmap *bitmap, ArtworkLayer *backdrop, int full_refresh) {
    refresh_with_artwork(bitmap, nullptr, backdrop, full_refresh);
}

void vector_refresh_overlay(EmuBitmap *bitmap, ArtworkLayer *overlay, int full_refresh) {
    refresh_with_artwork(bitmap, overlay, nullptr, full_refresh);
}

void vector_refresh_overlay_backdrop(EmuBitmap *bitmap, ArtworkLayer *overlay, ArtworkLayer *backdrop,
                                     int full_refresh) {
    refresh_with_artwork(bitmap, overlay, backdrop, full_refresh);
}

void vector_set_gamma(float gamma) {
    gamma_value = gamma;
    if (t.gamma != nullptr) build_gamma_tables();
}

float vector_get_gamma() {
    return gamma_value;
}

void vector_draw_line(int x, int y, int color, int intensity, int dirty) {
    to_display(x, y, &x, &y);
    if (antialias && beam == VECTOR_BEAM_ONE_PIXEL) {
        // A one-pixel beam centred on pixel centres covers exactly one pixel across: crisp lines.
        x = (x & ~0xffff) | 0x8000;
        y = (y & ~0xffff) | 0x8000;
    }
    intensity = std::clamp(intensity, 0, 255);
    if (intensity > 0 && draw_target != nullptr && t.pixels != nullptr) {
        const uint16_t *pens = active_machine->pens;
        const bool known =
            pens != nullptr && current_spec != nullptr && color >= 0 && color < current_spec->total_colors;
        const uint8_t pen = t.intensity_pen[intensity * 256 + (known ? pens[color] & 0xff : color & 0xff)];
        if (dirty)
            draw_line_to<true>(x, y, pen);
        else
            draw_line_to<false>(x, y, pen);
    }
    beam_x = x;
    beam_y = y;
}

int vector_point_count() {
    return new_count;
}
const VectorEntry *vector_point_list() {
    return new_list;
}
int vector_pixel_count() {
    return pixel_count;
}
const uint32_t *vector_pixel_list() {
    return t.pixels;
}
const uint8_t *vector_gamma_table() {
    return t.gamma;
}
const uint8_t *vector_gamma_reverse_table() {
    return t.gamma_reverse;
}
const uint8_t *vector_intensity_pens() {
    return t.intensity_pen;
}
const uint8_t *vector_mix_pens() {
    return t.mix;
}
const int32_t *vector_beam_profile() {
    return t.profile;
}

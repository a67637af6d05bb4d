// Bitmaps with their safety margin, the dirty maps, the shadow palette with gamma and brightness, and the
// pens: the parts of the display that the emulation's drawing code and palette manager use directly.
#include "dos/video.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dos/host/vga_screen.h"
#include "dos/options.h"
#include "drawgfx.h"
#include "driver.h"
#include "errorlog.h"
#include "machine.h"

namespace {

// Drawing and blitting code reaches these buffers through dirty_new and dirty_old. The pointers
// trade places at each swap, so neither buffer belongs to a fixed frame.
uint8_t dirty_map_a[DIRTY_MAP_SIZE];
uint8_t dirty_map_b[DIRTY_MAP_SIZE];

EmuBitmap *screen_bitmap_owned;
float display_gamma = 1.0f;
int display_brightness = 100;

} // namespace

DisplayState display_state;
uint8_t *dirty_new = dirty_map_a;
uint8_t *dirty_old = dirty_map_b;
ShadowPalette shadow_palette;
uint16_t ui_colors[4];

void swap_dirty_maps() {
    uint8_t *t = dirty_new;
    dirty_new = dirty_old;
    dirty_old = t;
    // After the exchange this map still holds the marks of an earlier frame. Left in place, they
    // would mix with those of the next one.
    fill_dirty_map(dirty_new, 0);
}

void fill_dirty_map(uint8_t *map, uint8_t value) {
    std::memset(map, value, DIRTY_MAP_SIZE);
}

void flag_all_pens() {
    std::memset(shadow_palette.changed, 1, sizeof shadow_palette.changed);
    shadow_palette.pens_changed = 1;
}

EmuBitmap *display_screen_bitmap() {
    return screen_bitmap_owned;
}
void set_display_screen_bitmap(EmuBitmap *bitmap) {
    screen_bitmap_owned = bitmap;
}
// With no bitmap the answer is 8, so osd_modify_pen and the gamma and brightness setters also work
// before a display is open.
int display_screen_depth() {
    return screen_bitmap_owned != nullptr ? screen_bitmap_owned->depth : 8;
}

void reset_display_state() {
    display_gamma = display_options.gamma;
    display_brightness = 100;
    // The pointer is dropped without freeing the bitmap; releasing it is the job of
    // osd_close_display, which has to come first.
    screen_bitmap_owned = nullptr;
}

EmuBitmap *osd_alloc_bitmap(int width, int height, int depth) {
    // Callers pass the size in the game's orientation. From here on, and in the finished bitmap,
    // width and height are those of the rotated picture.
    if (active_machine->orientation & ORIENT_SWAP_XY) {
        int t = width;
        width = height;
        height = t;
    }
    if (depth != 8 && depth != 16) depth = 8;
    if (width < 0 || height < 0) return nullptr;

    // Drawers may run up to m pixels past every edge of a large bitmap.
    const int margin = width > 64 ? 8 : 0;
    // The width is rounded up to a multiple of 8 and a margin is added on both sides: 290 pixels
    // become 296 + 16 = 312, or 624 bytes a row at 16 bits.
    const size_t row_pixels = size_t((width + 7) & ~7) + 2 * margin;
    const size_t row_bytes = row_pixels * size_t(depth / 8);
    const size_t rows = size_t(height) + 2 * margin;

    auto *bitmap = static_cast<EmuBitmap *>(std::calloc(1, sizeof(EmuBitmap)));
    if (bitmap == nullptr) return nullptr;
    // A bitmap of no rows or columns still asks for one byte, because calloc may return null for a
    // size of zero and that would pass for a failure.
    bitmap->block = static_cast<uint8_t *>(std::calloc(rows * row_bytes > 0 ? rows * row_bytes : 1, 1));
    // One row pointer more than rows, so that line[1] - line[0] gives the stride of a one-row bitmap too.
    bitmap->line = static_cast<uint8_t **>(std::malloc((size_t(height) + 1) * sizeof(uint8_t *)));
    if (bitmap->block == nullptr || bitmap->line == nullptr) {
        osd_free_bitmap(bitmap);
        return nullptr;
    }
    bitmap->width = width;
    bitmap->height = height;
    bitmap->depth = depth;
    // The loop includes i == height. That extra pointer serves the stride calculation and is no
    // row of the picture.
    for (int i = 0; i <= height; i++)
        bitmap->line[i] = bitmap->block + (margin + size_t(i)) * row_bytes + margin;
    osd_clear_bitmap(bitmap);
    return bitmap;
}

void osd_free_bitmap(EmuBitmap *bitmap) {
    if (bitmap == nullptr) return;
    std::free(bitmap->line);
    std::free(bitmap->block);
    std::free(bitmap);
}

void osd_clear_bitmap(EmuBitmap *bitmap) {
    if (bitmap == nullptr) return;
    const size_t bytes = size_t(bitmap->width) * size_t(bitmap->depth / 8);
    for (int i = 0; i < bitmap->height; i++)
        std::memset(bitmap->line[i], 0, bytes);
    // Clearing the screen bitmap bypasses the drawing code that marks cells, so the whole picture
    // is marked here and a full refresh requested.
    if (bitmap == screen_bitmap_owned) {
        osd_mark_dirty(0, 0, bitmap->width - 1, bitmap->height - 1);
        full_refresh_pending = 1;
    }
}

// Takes inclusive bitmap coordinates, moves them into the shown area and marks each cell touched.
// With skipcolumns 8, columns 20 to 45 become 12 to 37, which are cells 0 to 2.
void osd_mark_dirty(int x1, int y1, int x2, int y2) {
    const DisplayState &d = display_state;
    if (!d.dirty_mode) return;
    x1 -= d.skipcolumns;
    x2 -= d.skipcolumns;
    y1 -= d.skiplines;
    y2 -= d.skiplines;
    // The shown area, cut to what the maps cover.
    const int columns =
        d.gfx_display_columns < DIRTY_MAP_STRIDE * 16 ? d.gfx_display_columns : DIRTY_MAP_STRIDE * 16;
    const int lines = d.gfx_display_lines < DIRTY_MAP_ROWS * 16 ? d.gfx_display_lines : DIRTY_MAP_ROWS * 16;
    // Rectangles wholly outside must go before the clipping. Columns -40 to -20 would otherwise
    // give a length of -2 - 0 + 1 = -1, which as a size_t is enormous.
    if (x2 < 0 || y2 < 0 || x1 >= columns || y1 >= lines || x1 > x2 || y1 > y2) return;
    if (x1 < 0) x1 = 0;
    if (y1 < 0) y1 = 0;
    if (x2 >= columns) x2 = columns - 1;
    if (y2 >= lines) y2 = lines - 1;
    for (int row = y1 >> 4; row <= y2 >> 4; row++)
        std::memset(dirty_new + row * DIRTY_MAP_STRIDE + (x1 >> 4), 1, size_t((x2 >> 4) - (x1 >> 4) + 1));
}

void osd_map_palette(int count, const uint8_t *colors, uint16_t *pens) {
    if (count == 32768) {
        // Direct colour: every 5-bit RGB gets its packed pixel, gamma and brightness applied here once.
        uint8_t level[32];
        // At gamma 1 and brightness 100, step 16 gives 16 / 31 x 255 = 131. The result is baked
        // into the pens, which is why the setters below ignore this depth.
        for (int c = 0; c < 32; c++)
            level[c] = uint8_t(std::pow(c / 31.0, 1.0 / display_gamma) * 255.0 * display_brightness / 100.0);
        for (int r = 0; r < 32; r++)
            for (int g = 0; g < 32; g++)
                for (int b = 0; b < 32; b++)
                    pens[(r << 10) | (g << 5) | b] = host_pack_rgb(level[r], level[g], level[b]);
        const uint16_t black = host_pack_rgb(0, 0, 0), white = host_pack_rgb(255, 255, 255);
        ui_colors[0] = black;
        ui_colors[1] = white;
        ui_colors[2] = white;
        ui_colors[3] = black;
    } else {
        std::memset(shadow_palette.rgb, 0, sizeof shadow_palette.rgb);
        // Counting down from 255, a count of 254 ends at pen 2. One colour more would take pen 1
        // from the user interface.
        if (count < 255) {
            // The game's colours from the top down leave pens 0 and 1 for the user interface.
            for (int i = 0; i < count; i++)
                pens[i] = uint16_t(255 - i);
            shadow_palette.rgb[1][0] = shadow_palette.rgb[1][1] = shadow_palette.rgb[1][2] = 0xff;
            ui_colors[0] = 0;
            ui_colors[1] = 1;
            ui_colors[2] = 1;
            ui_colors[3] = 0;
        } else {
            int darkest = 0, brightest = 0;
            // Both start values lie outside the possible sums, 0 to 195075, so the first colour
            // replaces them. The strict comparisons keep the earlier colour on a tie.
            long darkest_sum = 3 * 255 * 255 + 1, brightest_sum = -1;
            for (int i = 0; i < count; i++) {
                pens[i] = uint16_t(i);
                const uint8_t *c = colors + 3 * i;
                long sum = long(c[0]) * c[0] + long(c[1]) * c[1] + long(c[2]) * c[2];
                if (sum < darkest_sum) darkest_sum = sum, darkest = i;
                if (sum > brightest_sum) brightest_sum = sum, brightest = i;
            }
            // The darkest colour takes pen 0, which the screen shows around the picture.
            pens[0] = uint16_t(darkest);
            pens[darkest] = 0;
            // The pens are read back after the exchange, so the text colours stay right even when
            // the brightest or darkest entry was one of the two that moved.
            ui_colors[0] = pens[darkest];
            ui_colors[1] = pens[brightest];
            ui_colors[2] = pens[brightest];
            ui_colors[3] = pens[darkest];
        }
        // Entries are stored by pen, not by game colour. A larger palette can have pens of 256 and
        // above, which have no place in the shadow table.
        for (int i = 0; i < count; i++)
            if (pens[i] < 256) std::memcpy(shadow_palette.rgb[pens[i]], colors + 3 * i, 3);
    }
    GfxSet *font = active_machine->ui_font_set;
    if (font != nullptr && font->colortable != nullptr)
        std::memcpy(font->colortable, ui_colors, sizeof ui_colors);
}

void osd_modify_pen(int pen, uint8_t red, uint8_t green, uint8_t blue) {
    if (display_screen_depth() != 8) {
        logerror("error: osd_modify_pen() doesn't work with %d bit video modes.\n", display_screen_depth());
        return;
    }
    uint8_t *c = shadow_palette.rgb[pen & 0xff];
    // An unchanged colour sets no flag, so a game that rewrites its palette each frame causes no
    // needless uploads.
    if (c[0] == red && c[1] == green && c[2] == blue) return;
    c[0] = red;
    c[1] = green;
    c[2] = blue;
    shadow_palette.changed[pen & 0xff] = 1;
    shadow_palette.pens_changed = 1;
}

void osd_get_pen_rgb(int pen, uint8_t *red, uint8_t *green, uint8_t *blue) {
    if (display_screen_depth() == 16) {
        // Here the pen is the pixel value itself, so the colour includes the gamma and brightness
        // packed into it. The 8-bit path returns the colour as the game set it.
        host_unpack_rgb(uint16_t(pen), red, green, blue);
        return;
    }
    const uint8_t *c = shadow_palette.rgb[pen & 0xff];
    *red = c[0];
    *green = c[1];
    *blue = c[2];
}

namespace {

// A new gamma or brightness changes every shown colour except the user interface's text, which stays
// readable whatever the user sets.
void reupload_all_but_text_pen() {
    const GfxSet *font = active_machine->ui_font_set;
    // The font's own table comes first, since it may differ from ui_colors. The skipped pen's flag
    // is left as it was, so an upload already due for it still happens.
    const int text_pen = font != nullptr && font->colortable != nullptr ? font->colortable[1] : ui_colors[1];
    for (int pen = 0; pen < 256; pen++)
        if (pen != text_pen) shadow_palette.changed[pen] = 1;
    shadow_palette.pens_changed = 1;
}

} // namespace

void osd_set_gamma(float gamma) {
    if (display_screen_depth() != 8) return;
    display_gamma = gamma;
    reupload_all_but_text_pen();
}

float osd_get_gamma() {
    return display_gamma;
}

void osd_set_brightness(int brightness) {
    if (display_screen_depth() != 8) return;
    display_brightness = brightness;
    reupload_all_but_text_pen();
}

int osd_get_brightness() {
    return display_brightness;
}

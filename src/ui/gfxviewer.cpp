// The graphics viewer. It holds the emulation in a loop of its own, drawing over the screen bitmap in the
// user's orientation, so the page stands upright whatever the game's rotation.
#include "ui/gfxviewer.h"

#include <cstdio>

#include "drawgfx.h"
#include "driver.h"
#include "drivers/neogeo.h"
#include "drivers/neogeo_video.h"
#include "inputcodes.h"
#include "machine.h"
#include "osdepend.h"
#include "ui/uitext.h"

namespace {

constexpr int MAX_SETS = 32;
constexpr int NEOGEO_SPRITE_SET = 2;

// draw and keys take turns on the shared set, color and first: keys changes them and asks for a
// redraw, draw turns them into a page. A change of set leaves first alone, and draw pulls it back
// if the new set is too short for it.
struct Viewer {
    const GfxDecodeEntry *list;
    bool neogeo;
    int set = 0, color = 0, first = 0;

    bool sprites() const { return neogeo && set == NEOGEO_SPRITE_SET; }
    // Walks the list from its start, so the -1 end marker stops it before an entry past the end is
    // read. A set without decoded graphics also bars the way to those behind it, since RIGHT moves
    // one set at a time.
    bool has_set(int n) const {
        for (int i = 0; i <= n; i++)
            if (list[i].memory_region == -1) return false;
        return n < MAX_SETS && active_machine->gfx[n] != nullptr;
    }
    // The Neo Geo's sprite tiles are counted by its video start; every other set by its layout.
    int elements() const { return sprites() ? int(neogeo_sprite_tile_count) : int(list[set].layout->count); }
    int color_codes() const { return int(list[set].color_codes); }
    int element_width() const { return list[set].layout->width; }
    int element_height() const { return list[set].layout->height; }
    int columns() const { return active_machine->ui_area_width / element_width(); }
    // One character height is set aside for the caption: a height of 224 with an 8-pixel character
    // and 16-pixel elements gives 216 / 16 = 13 rows.
    int rows() const {
        return (active_machine->ui_area_height - active_machine->ui_char_height) / element_height();
    }
    // It is 0 when an element is wider than the area; the loops in draw then make no pass, so k %
    // cols never divides by 0.
    int page() const { return columns() * rows(); }

    void draw() {
        const ActiveMachine &m = *active_machine;
        EmuBitmap *screen = m.screen_bitmap;
        osd_clear_bitmap(screen);
        const int count = elements();
        // Falls back to the last full page, or to 0 when the set fills less than one: with 256
        // elements and a page of 100, a first of 300 becomes 156.
        if (first >= count) first = count - page() > 0 ? count - page() : 0;
        const int w = element_width(), h = element_height(), cols = columns();
        const GfxSet *gfx = m.gfx[set];
        int last = first;
        if (sprites()) {
            // The bounds are inclusive, hence the - 1. Tiles start one pixel lower here than in
            // the other branch, so a bottom row that fills the height exactly reaches one pixel
            // past the area.
            const ClipRect area = {m.ui_left, m.ui_left + m.ui_area_width - 1, m.ui_top,
                                   m.ui_top + m.ui_area_height - 1};
            for (int k = 0; k < page() && first + k < count; k++) {
                last = first + k;
                const int x = k % cols * w + m.ui_left, y = k / cols * h + m.ui_char_height + 1 + m.ui_top;
                // The drawer for the screen's pixel size: an 8-bit one would write half a 16-bit pixel.
                if (screen->depth == 16)
                    neogeo_draw_sprite_tile16(screen, gfx, uint32_t(last), color, 0, 0, x, y, 16, 16, &area);
                else
                    neogeo_draw_sprite_tile8(screen, gfx, uint32_t(last), color, 0, 0, x, y, 16, 16, &area);
            }
        } else {
            // With 20 columns of 16-pixel elements, k = 21 falls in column 1 of row 1. No clip is
            // passed, because page counts whole elements only.
            for (int k = 0; k < page() && first + k < count; k++) {
                last = first + k;
                draw_gfx_element(screen, gfx, unsigned(last), unsigned(color), 0, 0, k % cols * w + m.ui_left,
                                 k / cols * h + m.ui_char_height + m.ui_top, nullptr, DRAW_OPAQUE, 0);
            }
        }
        char caption[80];
        std::snprintf(caption, sizeof caption, "GFXSET %d COLOR %d CODE %x-%x", set, color, first, last);
        const UiTextItem items[] = {{caption, UI_COLOR_NORMAL, 0, 0}, {nullptr, 0, 0, 0}};
        ui_draw_text_list(items, 0, 0);
    }

    // One pass's keys; true when the page must be drawn again. `leave` is set by the keys that end it.
    bool keys(bool &leave) {
        bool redraw = false;
        int step = page();
        // Shift is tested after Ctrl and wins when both are held: one element instead of one row.
        if (osd_key_down(KEY_LCTRL) || osd_key_down(KEY_RCTRL)) step = columns();
        if (osd_key_down(KEY_LSHIFT) || osd_key_down(KEY_RSHIFT)) step = 1;
        if (osd_key_pressed_repeat(UI_KEY_RIGHT, 8) && set + 1 < MAX_SETS && has_set(set + 1)) {
            set++;
            redraw = true;
        }
        if (osd_key_pressed_repeat(UI_KEY_LEFT, 8) && set > 0) {
            set--;
            redraw = true;
        }
        // Refused when the new start would lie past the set: 250 elements in pages of 100 stop at
        // first = 200, a short page.
        if (osd_key_pressed_repeat(KEY_PGDN, 4) && first + step < elements()) {
            first += step;
            redraw = true;
        }
        if (osd_key_pressed_repeat(KEY_PGUP, 4)) {
            first = first - step > 0 ? first - step : 0;
            redraw = true;
        }
        if (osd_key_pressed_repeat(UI_KEY_UP, 6) && color + 1 < color_codes()) {
            color++;
            redraw = true;
        }
        if (osd_key_pressed_repeat(UI_KEY_DOWN, 6) && color > 0) {
            color--;
            redraw = true;
        }
        if (osd_key_pressed_once(UI_KEY_SNAPSHOT)) osd_save_snapshot();
        leave = osd_key_pressed_once(UI_KEY_GFX_VIEWER) || osd_key_pressed_once(UI_KEY_CANCEL) ||
                osd_key_pressed_once(UI_KEY_QUIT) || osd_window_closed();
        return redraw;
    }
};

} // namespace

void ui_gfx_viewer() {
    ActiveMachine &m = *active_machine;
    const GfxDecodeEntry *list = current_spec->gfx_decode;
    if (list == nullptr || list[0].memory_region == -1 || m.screen_bitmap == nullptr) return;
    Viewer viewer{list, current_game->clone_of == &neogeo_bios_entry};
    if (!viewer.has_set(0)) return; // its decoding failed: nothing to show
    // The loop runs under the text's orientation, so the game's own must be put back on the way
    // out.
    const uint32_t orientation = m.orientation;
    m.orientation = m.ui_text_orientation;
    bool redraw = true, leave = false;
    while (!leave) {
        if (redraw) viewer.draw();
        osd_update_frame();
        redraw = viewer.keys(leave);
    }
    osd_clear_bitmap(m.screen_bitmap);
    m.orientation = orientation;
}

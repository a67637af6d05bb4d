// What the platform last handed to the window: the host's screen surface read back through its palette, and
// the user interface's text read from it at the place and scale the display shows the screen bitmap. A
// picture drawn into the bitmap but never output is not here.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos/host/vga_screen.h"
#include "dos/video.h"
#include "driver.h"
#include "osdepend.h"
#include "ui/uitext.h"

struct PresentedFrame {
    HostSurface surface = host_surface();

    // A surface pixel in 8-bit components.
    std::array<int, 3> rgb(int x, int y) const {
        const uint8_t *p = surface.base + size_t(y) * surface.pitch + size_t(x) * surface.bytes_per_pixel;
        uint8_t c[3];
        if (surface.bytes_per_pixel == 1) {
            host_get_color(p[0], &c[0], &c[1], &c[2]);
            return {c[0] * 255 / 63, c[1] * 255 / 63, c[2] * 255 / 63};
        }
        uint16_t v;
        std::memcpy(&v, p, 2);
        host_unpack_rgb(v, &c[0], &c[1], &c[2]);
        return {c[0], c[1], c[2]};
    }

    // The display's scale of a bitmap pixel.
    static int scale_x() {
        const DisplayState &d = display_state;
        return d.quad_width ? 4 : d.triple_width ? 3 : d.pixel_double == 1 ? 2 : 1;
    }
    static int scale_y() {
        const DisplayState &d = display_state;
        return d.quad_width ? 3 : (d.triple_width || d.pixel_double == 1 || d.double_rows) ? 2 : 1;
    }
    // The surface pixel showing the top-left corner of the bitmap pixel at UI (x, y), or false when the
    // display does not show it.
    bool at_ui(int x, int y, int &sx, int &sy) const {
        const DisplayState &d = display_state;
        const int bx = x + active_machine->ui_left, by = y + active_machine->ui_top;
        sx = d.display_xoffset + (bx - d.skipcolumns) * scale_x();
        sy = d.display_yoffset + (by - d.skiplines) * scale_y();
        return surface.base != nullptr && sx >= 0 && sy >= 0 && sx < surface.width && sy < surface.height;
    }
    // 1 white, 0 black, -1 anything else or not shown.
    int ui_pixel(int x, int y) const {
        int sx, sy;
        if (!at_ui(x, y, sx, sy)) return -1;
        const auto c = rgb(sx, sy);
        if (c == std::array<int, 3>{255, 255, 255}) return 1;
        if (c == std::array<int, 3>{0, 0, 0}) return 0;
        return -1;
    }
    // Whether the cell at UI (x, y) shows glyph g of the user interface's font, white on black.
    bool shows_glyph(int x, int y, int g) const {
        const int c = active_machine->ui_char_width, h = active_machine->ui_char_height;
        const int xr = c / 6, yr = h / 8;
        for (int row = 0; row < h; row++)
            for (int col = 0; col < c; col++) {
                const bool on = ui_font_data[(g % UI_FONT_GLYPHS) * 8 + row / yr] & (0x80 >> (col / xr));
                if (ui_pixel(x + col, y + row) != (on ? 1 : 0)) return false;
            }
        return true;
    }
    bool shows(const std::string &text, int x, int y) const {
        for (size_t i = 0; i < text.size(); i++)
            if (!shows_glyph(x + int(i) * active_machine->ui_char_width, y,
                             static_cast<unsigned char>(text[i])))
                return false;
        return true;
    }
    // Whether every pixel of the UI area shows the screen bitmap's pen there, within what the display's
    // colour conversion may change; the first pixel that does not is named in `why`.
    bool shows_bitmap(std::string &why) const {
        const EmuBitmap *b = active_machine->screen_bitmap;
        for (int y = 0; y < active_machine->ui_area_height; y++)
            for (int x = 0; x < active_machine->ui_area_width; x++) {
                int sx, sy;
                if (!at_ui(x, y, sx, sy)) continue;
                const int bx = x + active_machine->ui_left, by = y + active_machine->ui_top;
                const int pen =
                    b->depth == 16 ? reinterpret_cast<const uint16_t *>(b->line[by])[bx] : b->line[by][bx];
                uint8_t c[3];
                osd_get_pen_rgb(pen, &c[0], &c[1], &c[2]);
                const auto shown = rgb(sx, sy);
                for (int i = 0; i < 3; i++)
                    if (std::abs(shown[i] - c[i]) > 12) {
                        why = "UI pixel " + std::to_string(x) + "," + std::to_string(y) + " drawn " +
                              std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) +
                              ", shown " + std::to_string(shown[0]) + "," + std::to_string(shown[1]) + "," +
                              std::to_string(shown[2]);
                        return false;
                    }
            }
        return true;
    }
    // Where the text stands in the UI area, first by rows then by columns; false when nowhere.
    bool find(const std::string &text, int &x, int &y) const {
        const int c = active_machine->ui_char_width, h = active_machine->ui_char_height;
        for (y = 0; y + h <= active_machine->ui_area_height; y++)
            for (x = 0; x + int(text.size()) * c <= active_machine->ui_area_width; x++)
                if (shows(text, x, y)) return true;
        return false;
    }
};

// A screen for tests of the user interface: a machine record of a given size and orientation, a memory
// screen bitmap, the UI area and the font with pens of their own (background 1, foreground 2, so that a
// cleared pixel 0 tells apart from both), and readers that turn the bitmap back into text and pictures.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../golden_image.h"
#include "drawgfx.h"
#include "driver.h"
#include "osdepend.h"
#include "ui/uitext.h"

constexpr uint16_t UI_TEST_BACKGROUND = 1;
constexpr uint16_t UI_TEST_FOREGROUND = 2;

struct UiScreen {
    MachineSpec spec{};
    GameEntry game{};
    EmuBitmap *screen = nullptr;

    // width x height in the game's orientation; `orientation` is both the game's and the user's.
    UiScreen(int width, int height, uint32_t orientation = 0, int depth = 8, uint32_t attributes = 0) {
        spec.screen_width = width;
        spec.screen_height = height;
        spec.visible_area = {0, width - 1, 0, height - 1};
        spec.video_attributes = attributes;
        spec.frames_per_second = 60;
        game.name = "uitest";
        game.description = "UI test";
        game.machine = &spec;
        current_game = active_machine->game = &game;
        current_spec = active_machine->spec = &spec;
        active_machine->orientation = orientation;
        active_machine->ui_text_orientation = orientation;
        screen = osd_alloc_bitmap(width, height, depth);
        active_machine->screen_bitmap = screen;
        ui_set_visible_area(0, 0, screen->width - 1, screen->height - 1);
        active_machine->ui_font_set = ui_font_build();
        GfxSet *font = active_machine->ui_font_set;
        font->colortable[0] = UI_TEST_BACKGROUND;
        font->colortable[1] = UI_TEST_FOREGROUND;
        font->colortable[2] = UI_TEST_FOREGROUND;
        font->colortable[3] = UI_TEST_BACKGROUND;
    }
    ~UiScreen() {
        free_gfx_set(active_machine->ui_font_set);
        active_machine->ui_font_set = nullptr;
        active_machine->screen_bitmap = nullptr;
        osd_free_bitmap(screen);
        active_machine->orientation = active_machine->ui_text_orientation = 0;
    }
    UiScreen(const UiScreen &) = delete;
    UiScreen &operator=(const UiScreen &) = delete;

    int area_width() const { return active_machine->ui_area_width; }
    int area_height() const { return active_machine->ui_area_height; }

    // The bitmap position of a UI point, as the user's orientation maps it.
    void map(int x, int y, int &bx, int &by) const {
        const uint32_t o = active_machine->ui_text_orientation;
        bx = x + active_machine->ui_left;
        by = y + active_machine->ui_top;
        if (o & ORIENT_SWAP_XY) std::swap(bx, by);
        if (o & ORIENT_FLIP_X) bx = screen->width - 1 - bx;
        if (o & ORIENT_FLIP_Y) by = screen->height - 1 - by;
    }
    int pixel(int x, int y) const {
        int bx, by;
        map(x, y, bx, by);
        if (screen->depth == 16) return reinterpret_cast<const uint16_t *>(screen->line[by])[bx];
        return screen->line[by][bx];
    }

    // Rows of the UI rectangle as the user sees it: ' ' cleared, '.' background pen, '#' foreground pen.
    std::string picture(int x, int y, int width, int height) const {
        std::string s;
        for (int row = y; row < y + height; row++) {
            for (int col = x; col < x + width; col++) {
                const int p = pixel(col, row);
                s += p == 0 ? ' ' : p == UI_TEST_BACKGROUND ? '.' : p == UI_TEST_FOREGROUND ? '#' : '?';
            }
            s += '\n';
        }
        return s;
    }
    std::string picture() const { return picture(0, 0, area_width(), area_height()); }

    // The glyph drawn in the cell at UI (x, y) in the given colour, or '?' when no glyph matches.
    char glyph_at(int x, int y, int color = UI_COLOR_NORMAL) const {
        const int c = active_machine->ui_char_width, h = active_machine->ui_char_height;
        const int xr = c / 6, yr = h / 8;
        // Printable glyphs first, so that an empty cell reads as a blank.
        for (int i = 0; i < UI_FONT_GLYPHS; i++) {
            const int g = (i + 32) % UI_FONT_GLYPHS;
            bool match = true;
            for (int row = 0; row < h && match; row++)
                for (int col = 0; col < c && match; col++) {
                    const bool on = ui_font_data[g * 8 + row / yr] & (0x80 >> (col / xr));
                    const int want =
                        (on != (color == UI_COLOR_INVERSE)) ? UI_TEST_FOREGROUND : UI_TEST_BACKGROUND;
                    match = pixel(x + col, y + row) == want;
                }
            if (match) return char(g);
        }
        return '?';
    }
    std::string text_at(int x, int y, int length, int color = UI_COLOR_NORMAL) const {
        std::string s;
        for (int i = 0; i < length; i++)
            s += glyph_at(x + i * active_machine->ui_char_width, y, color);
        return s;
    }

    // The bitmap as a binary PGM: cleared pixels black, the background pen dark grey, the foreground pen
    // white, any other pen a grey from its low four bits.
    std::string pgm() const {
        std::string bytes =
            "P5\n" + std::to_string(screen->width) + " " + std::to_string(screen->height) + "\n255\n";
        for (int y = 0; y < screen->height; y++)
            for (int x = 0; x < screen->width; x++) {
                const int p = screen->depth == 16 ? reinterpret_cast<const uint16_t *>(screen->line[y])[x]
                                                  : screen->line[y][x];
                bytes += char(p == UI_TEST_FOREGROUND   ? 255
                              : p == UI_TEST_BACKGROUND ? 40
                              : p == 0                  ? 0
                                                        : 64 + (p & 15) * 12);
            }
        return bytes;
    }

    // A PGM of the bitmap for checking a picture by eye, when ZARV_UI_DUMP names a folder.
    void dump(const char *name) const {
        const char *dir = std::getenv("ZARV_UI_DUMP");
        if (dir == nullptr) return;
        write_bytes(std::string(dir) + "/" + name + ".pgm", pgm());
    }

    // The bitmap against the golden picture tests/ui/golden/<name>.pgm (made once with ZARV_WRITE_GOLDEN set,
    // which rewrites it, and checked by eye).
    ::testing::AssertionResult matches_golden(const char *name) const {
        return matches_golden_picture(pgm(), screen->width, screen->height, 1,
                                      std::string("tests/ui/golden/") + name + ".pgm");
    }

  private:
    static void write_bytes(const std::string &path, const std::string &bytes) {
        FILE *f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
};

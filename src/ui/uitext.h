// The user interface's drawing primitives: the built-in font in its three cell sizes, text in the user's
// orientation with word wrap, framed boxes, slider bars, menus and message boxes, all drawn straight into
// the screen bitmap over the game's picture. Positions are UI coordinates: relative to the UI area, x to
// the right and y downwards as the user sees the screen.
#pragma once

#include <cstdint>

#include "driver.h"

struct GfxSet;
struct GfxPlaneLayout;

// Colour codes of the font: background and foreground pens of normal and of inverse text.
constexpr int UI_COLOR_NORMAL = 0;
constexpr int UI_COLOR_INVERSE = 1;

// The symbol glyphs the user interface draws besides the printable characters.
constexpr char UI_GLYPH_TICK_BOX = 12;
constexpr char UI_GLYPH_RIGHT_TRIANGLE = 16;
constexpr char UI_GLYPH_LEFT_TRIANGLE = 17;
constexpr char UI_GLYPH_UP_ARROW = 24;
constexpr char UI_GLYPH_DOWN_ARROW = 25;
constexpr char UI_GLYPH_RIGHT_ARROW = 26;
constexpr char UI_GLYPH_LEFT_ARROW = 27;

constexpr int UI_FONT_GLYPHS = 128;
// 8 bytes a glyph, one a pixel row from the top; bits 7 to 2 are the row's six pixels from the left.
extern const uint8_t ui_font_data[UI_FONT_GLYPHS * 8];
// The cell layouts: 6 x 8, 12 x 8 (pixels doubled across, for machines whose rows the display doubles)
// and 12 x 16 (pixels doubled both ways, for large screens).
extern const GfxPlaneLayout ui_font_small;
extern const GfxPlaneLayout ui_font_wide;
extern const GfxPlaneLayout ui_font_large;

// One positioned text; a list ends with an item whose text is NULL.
struct UiTextItem {
    const char *text;
    int color;
    int x, y;
};

// Decodes the font upright for the user in the cell size the machine and the UI area call for, and sets
// ui_char_width and ui_char_height; NULL when decoding fails. Its colour table starts black; the palette
// mapping gives it its pens.
GfxSet *ui_font_build();
// Takes the shown part of the screen bitmap (inclusive bounds in its coordinates) as the UI area.
void ui_set_visible_area(int min_x, int min_y, int max_x, int max_y);

// Draws a list with word wrap at blanks and line breaks at '\n'; `clear` clears the screen bitmap first,
// `update` ends with one frame output.
void ui_draw_text_list(const UiTextItem *items, int clear, int update);
// One line in the normal colour, no wrapping.
void ui_draw_string(const char *text, int x, int y);
// A white frame filled with black.
void ui_draw_box(int x, int y, int width, int height);
// A slider's bar: tick marks at the ends and the middle, and a run of `percent` of the width.
void ui_draw_slider_bar(int x, int y, int width, int height, int percent);
// A vertical menu centred in the UI area. `subitems` (optional) are shown right-aligned, inverse where
// `highlights` (optional) is non-zero; bit 0 of `arrows` puts a left triangle before the selected
// sub-item, bit 1 a right triangle after it.
void ui_draw_menu(const char *const *items, const char *const *subitems, const char *highlights, int selected,
                  int arrows);
// Word-wraps a text into a centred box; a line that starts with a tab is centred.
void ui_draw_message_box(const char *text);

// The user interface's font and drawing primitives. Text goes through the graphics-element drawer with the
// machine's orientation set to the user's for the length of the call; boxes and bars map each UI
// rectangle to the screen bitmap themselves and fill it pen by pen.
#include "ui/uitext.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "drawgfx.h"
#include "osdepend.h"

// Turns strings, boxes, bars, menus and message boxes into drawing calls on the running machine's
// screen bitmap. The area setter fixes the UI's origin and size, the font builder then picks a
// cell size from that area, and the drawing functions read both from the active machine, so they
// need to run in that order. Menus and message boxes lay out their lines, fill a box and then hand
// a terminated item list to the text drawer. Glyphs get the user's orientation through a temporary
// swap in the machine, while filled rectangles work out their own bitmap coordinates.
const uint8_t ui_font_data[UI_FONT_GLYPHS * 8] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 0 blank
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 1 blank
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 2 blank
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 3 blank
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 4 blank
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 5 blank
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 6 blank
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 7 blank
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 8 blank
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 9 blank
    0x10, 0x18, 0x10, 0x10, 0x60, 0xe0, 0x40, 0x00, // 10 (music note)
    0x00, 0x20, 0x70, 0xf8, 0x70, 0x20, 0x00, 0x00, // 11 (diamond)
    0x00, 0xfc, 0x84, 0x8c, 0xd4, 0xa4, 0xfc, 0x00, // 12 box with a tick
    0x00, 0x88, 0x50, 0x20, 0x50, 0x88, 0x00, 0x00, // 13 (cross)
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 14 blank
    0x20, 0xa8, 0x70, 0xd8, 0x70, 0xa8, 0x20, 0x00, // 15 (sun)
    0x80, 0xc0, 0xe0, 0xf0, 0xe0, 0xc0, 0x80, 0x00, // 16 right triangle
    0x04, 0x0c, 0x1c, 0x3c, 0x1c, 0x0c, 0x04, 0x00, // 17 left triangle
    0x20, 0x70, 0xa8, 0x20, 0xa8, 0x70, 0x20, 0x00, // 18 (up-down arrow)
    0x50, 0x50, 0x50, 0x50, 0x50, 0x00, 0x50, 0x00, // 19 (double bar)
    0x78, 0xa8, 0xa8, 0x68, 0x28, 0x28, 0x28, 0x00, // 20 (pilcrow)
    0x70, 0x80, 0x60, 0x90, 0x60, 0x10, 0xe0, 0x00, // 21 (section)
    0x00, 0x00, 0x00, 0x00, 0xf8, 0xf8, 0x00, 0x00, // 22 (bar)
    0x20, 0x70, 0x20, 0x20, 0x70, 0x20, 0xf8, 0x00, // 23 (up-down arrow underlined)
    0x20, 0x70, 0xf8, 0x70, 0x70, 0x70, 0x70, 0x00, // 24 up arrow
    0x70, 0x70, 0x70, 0x70, 0xf8, 0x70, 0x20, 0x00, // 25 down arrow
    0x00, 0x10, 0xf8, 0xfc, 0xf8, 0x10, 0x00, 0x00, // 26 right arrow
    0x00, 0x20, 0x7c, 0xfc, 0x7c, 0x20, 0x00, 0x00, // 27 left arrow
    0x00, 0x00, 0x80, 0x80, 0xf8, 0x00, 0x00, 0x00, // 28 (corner)
    0x00, 0x50, 0xf8, 0x50, 0x00, 0x00, 0x00, 0x00, // 29 (left-right arrow)
    0x00, 0x20, 0x20, 0x70, 0x70, 0xf8, 0x00, 0x00, // 30 (up triangle)
    0x00, 0xf8, 0x70, 0x70, 0x20, 0x20, 0x00, 0x00, // 31 (down triangle)
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 32 blank
    0x20, 0x20, 0x20, 0x20, 0x20, 0x00, 0x20, 0x00, // 33 '!'
    0x50, 0x50, 0x50, 0x00, 0x00, 0x00, 0x00, 0x00, // 34 '"'
    0x50, 0x50, 0xf8, 0x50, 0xf8, 0x50, 0x50, 0x00, // 35 '#'
    0x20, 0x78, 0xa0, 0x70, 0x28, 0xf0, 0x20, 0x00, // 36 '$'
    0xc0, 0xc8, 0x10, 0x20, 0x40, 0x98, 0x18, 0x00, // 37 '%'
    0x60, 0x90, 0xa0, 0x40, 0xa8, 0x90, 0x68, 0x00, // 38 '&'
    0x20, 0x20, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, // 39 '''
    0x10, 0x20, 0x40, 0x40, 0x40, 0x20, 0x10, 0x00, // 40 '('
    0x40, 0x20, 0x10, 0x10, 0x10, 0x20, 0x40, 0x00, // 41 ')'
    0x00, 0x20, 0xa8, 0x70, 0xa8, 0x20, 0x00, 0x00, // 42 '*'
    0x00, 0x20, 0x20, 0xf8, 0x20, 0x20, 0x00, 0x00, // 43 '+'
    0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x20, 0x40, // 44 ','
    0x00, 0x00, 0x00, 0xf8, 0x00, 0x00, 0x00, 0x00, // 45 '-'
    0x00, 0x00, 0x00, 0x00, 0x00, 0x60, 0x60, 0x00, // 46 '.'
    0x00, 0x08, 0x10, 0x20, 0x40, 0x80, 0x00, 0x00, // 47 '/'
    0x70, 0x88, 0x98, 0xa8, 0xc8, 0x88, 0x70, 0x00, // 48 '0'
    0x20, 0x60, 0x20, 0x20, 0x20, 0x20, 0x70, 0x00, // 49 '1'
    0x70, 0x88, 0x08, 0x10, 0x20, 0x40, 0xf8, 0x00, // 50 '2'
    0xf8, 0x10, 0x20, 0x10, 0x08, 0x88, 0x70, 0x00, // 51 '3'
    0x10, 0x30, 0x50, 0x90, 0xf8, 0x10, 0x10, 0x00, // 52 '4'
    0xf8, 0x80, 0xf0, 0x08, 0x08, 0x88, 0x70, 0x00, // 53 '5'
    0x30, 0x40, 0x80, 0xf0, 0x88, 0x88, 0x70, 0x00, // 54 '6'
    0xf8, 0x08, 0x10, 0x20, 0x40, 0x40, 0x40, 0x00, // 55 '7'
    0x70, 0x88, 0x88, 0x70, 0x88, 0x88, 0x70, 0x00, // 56 '8'
    0x70, 0x88, 0x88, 0x78, 0x08, 0x10, 0x60, 0x00, // 57 '9'
    0x00, 0x60, 0x60, 0x00, 0x60, 0x60, 0x00, 0x00, // 58 ':'
    0x00, 0x60, 0x60, 0x00, 0x60, 0x20, 0x40, 0x00, // 59 ';'
    0x10, 0x20, 0x40, 0x80, 0x40, 0x20, 0x10, 0x00, // 60 '<'
    0x00, 0x00, 0xf8, 0x00, 0xf8, 0x00, 0x00, 0x00, // 61 '='
    0x40, 0x20, 0x10, 0x08, 0x10, 0x20, 0x40, 0x00, // 62 '>'
    0x70, 0x88, 0x08, 0x10, 0x20, 0x00, 0x20, 0x00, // 63 '?'
    0x70, 0x88, 0x08, 0x68, 0xa8, 0xa8, 0x70, 0x00, // 64 '@'
    0x70, 0x88, 0x88, 0xf8, 0x88, 0x88, 0x88, 0x00, // 65 'A'
    0xf0, 0x88, 0x88, 0xf0, 0x88, 0x88, 0xf0, 0x00, // 66 'B'
    0x70, 0x88, 0x80, 0x80, 0x80, 0x88, 0x70, 0x00, // 67 'C'
    0xe0, 0x90, 0x88, 0x88, 0x88, 0x90, 0xe0, 0x00, // 68 'D'
    0xf8, 0x80, 0x80, 0xf0, 0x80, 0x80, 0xf8, 0x00, // 69 'E'
    0xf8, 0x80, 0x80, 0xf0, 0x80, 0x80, 0x80, 0x00, // 70 'F'
    0x70, 0x88, 0x80, 0xb8, 0x88, 0x88, 0x78, 0x00, // 71 'G'
    0x88, 0x88, 0x88, 0xf8, 0x88, 0x88, 0x88, 0x00, // 72 'H'
    0x70, 0x20, 0x20, 0x20, 0x20, 0x20, 0x70, 0x00, // 73 'I'
    0x38, 0x10, 0x10, 0x10, 0x10, 0x90, 0x60, 0x00, // 74 'J'
    0x88, 0x90, 0xa0, 0xc0, 0xa0, 0x90, 0x88, 0x00, // 75 'K'
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xf8, 0x00, // 76 'L'
    0x88, 0xd8, 0xa8, 0xa8, 0x88, 0x88, 0x88, 0x00, // 77 'M'
    0x88, 0x88, 0xc8, 0xa8, 0x98, 0x88, 0x88, 0x00, // 78 'N'
    0x70, 0x88, 0x88, 0x88, 0x88, 0x88, 0x70, 0x00, // 79 'O'
    0xf0, 0x88, 0x88, 0xf0, 0x80, 0x80, 0x80, 0x00, // 80 'P'
    0x70, 0x88, 0x88, 0x88, 0xa8, 0x90, 0x68, 0x00, // 81 'Q'
    0xf0, 0x88, 0x88, 0xf0, 0xa0, 0x90, 0x88, 0x00, // 82 'R'
    0x78, 0x80, 0x80, 0x70, 0x08, 0x08, 0xf0, 0x00, // 83 'S'
    0xf8, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x00, // 84 'T'
    0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x70, 0x00, // 85 'U'
    0x88, 0x88, 0x88, 0x88, 0x88, 0x50, 0x20, 0x00, // 86 'V'
    0x88, 0x88, 0x88, 0xa8, 0xa8, 0xa8, 0x50, 0x00, // 87 'W'
    0x88, 0x88, 0x50, 0x20, 0x50, 0x88, 0x88, 0x00, // 88 'X'
    0x88, 0x88, 0x88, 0x50, 0x20, 0x20, 0x20, 0x00, // 89 'Y'
    0xf8, 0x08, 0x10, 0x20, 0x40, 0x80, 0xf8, 0x00, // 90 'Z'
    0x70, 0x40, 0x40, 0x40, 0x40, 0x40, 0x70, 0x00, // 91 '['
    0x00, 0x80, 0x40, 0x20, 0x10, 0x08, 0x00, 0x00, // 92 '\'
    0x70, 0x10, 0x10, 0x10, 0x10, 0x10, 0x70, 0x00, // 93 ']'
    0x20, 0x50, 0x88, 0x00, 0x00, 0x00, 0x00, 0x00, // 94 '^'
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf8, // 95 '_'
    0x40, 0x20, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, // 96 '`'
    0x00, 0x00, 0x70, 0x08, 0x78, 0x88, 0x78, 0x00, // 97 'a'
    0x80, 0x80, 0xb0, 0xc8, 0x88, 0x88, 0xf0, 0x00, // 98 'b'
    0x00, 0x00, 0x70, 0x80, 0x80, 0x88, 0x70, 0x00, // 99 'c'
    0x08, 0x08, 0x68, 0x98, 0x88, 0x88, 0x78, 0x00, // 100 'd'
    0x00, 0x00, 0x70, 0x88, 0xf8, 0x80, 0x70, 0x00, // 101 'e'
    0x30, 0x48, 0x40, 0xe0, 0x40, 0x40, 0x40, 0x00, // 102 'f'
    0x00, 0x00, 0x78, 0x88, 0x88, 0x78, 0x08, 0x70, // 103 'g'
    0x80, 0x80, 0xb0, 0xc8, 0x88, 0x88, 0x88, 0x00, // 104 'h'
    0x20, 0x00, 0x60, 0x20, 0x20, 0x20, 0x70, 0x00, // 105 'i'
    0x10, 0x00, 0x30, 0x10, 0x10, 0x10, 0x90, 0x60, // 106 'j'
    0x80, 0x80, 0x90, 0xa0, 0xc0, 0xa0, 0x90, 0x00, // 107 'k'
    0x60, 0x20, 0x20, 0x20, 0x20, 0x20, 0x70, 0x00, // 108 'l'
    0x00, 0x00, 0xd0, 0xa8, 0xa8, 0x88, 0x88, 0x00, // 109 'm'
    0x00, 0x00, 0xb0, 0xc8, 0x88, 0x88, 0x88, 0x00, // 110 'n'
    0x00, 0x00, 0x70, 0x88, 0x88, 0x88, 0x70, 0x00, // 111 'o'
    0x00, 0x00, 0xf0, 0x88, 0x88, 0xf0, 0x80, 0x80, // 112 'p'
    0x00, 0x00, 0x78, 0x88, 0x88, 0x78, 0x08, 0x08, // 113 'q'
    0x00, 0x00, 0xb0, 0xc8, 0x80, 0x80, 0x80, 0x00, // 114 'r'
    0x00, 0x00, 0x78, 0x80, 0x70, 0x08, 0xf0, 0x00, // 115 's'
    0x40, 0x40, 0xe0, 0x40, 0x40, 0x48, 0x30, 0x00, // 116 't'
    0x00, 0x00, 0x88, 0x88, 0x88, 0x98, 0x68, 0x00, // 117 'u'
    0x00, 0x00, 0x88, 0x88, 0x88, 0x50, 0x20, 0x00, // 118 'v'
    0x00, 0x00, 0x88, 0x88, 0xa8, 0xa8, 0x50, 0x00, // 119 'w'
    0x00, 0x00, 0x88, 0x50, 0x20, 0x50, 0x88, 0x00, // 120 'x'
    0x00, 0x00, 0x88, 0x88, 0x88, 0x78, 0x08, 0x70, // 121 'y'
    0x00, 0x00, 0xf8, 0x10, 0x20, 0x40, 0xf8, 0x00, // 122 'z'
    0x10, 0x20, 0x20, 0x40, 0x20, 0x20, 0x10, 0x00, // 123 '{'
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x00, // 124 '|'
    0x40, 0x20, 0x20, 0x10, 0x20, 0x20, 0x40, 0x00, // 125 '}'
    0x00, 0x00, 0x40, 0xa8, 0x10, 0x00, 0x00, 0x00, // 126 '~'
    0x00, 0x20, 0x50, 0x88, 0x88, 0xf8, 0x00, 0x00, // 127 (house)
};

namespace {

// Builds a decoding layout that enlarges the one set of glyph bytes by whole factors. The width
// has to be a multiple of 6 and the height a multiple of 8; anything smaller makes a repeat factor
// zero and the divisions below fail.
constexpr GfxPlaneLayout font_layout(uint16_t width, uint16_t height) {
    GfxPlaneLayout l{};
    l.width = width;
    l.height = height;
    l.count = UI_FONT_GLYPHS;
    l.planes = 1;
    l.plane_offset[0] = 0;
    // A doubled cell reads each source pixel (and in the large cell each source row) twice.
    const int x_repeat = width / 6, y_repeat = height / 8;
    // Offsets count bits. With a width of 12 the repeat is 2, so columns 0 to 11 read bits 0,0,1,1
    // up to 5,5; the two lowest bits of a font byte are not read at any size.
    for (int x = 0; x < width; x++)
        l.x_offset[x] = x / x_repeat;
    // Each source row is one byte, hence the factor 8. With a height of 16, rows 0 and 1 read from
    // bit 0, rows 2 and 3 from bit 8, and row 15 from bit 56.
    for (int y = 0; y < height; y++)
        l.y_offset[y] = 8 * (y / y_repeat);
    // Eight bytes of 8 bits each lead from one glyph to the next, whatever the size of the decoded
    // cell.
    l.element_stride = 64;
    return l;
}

// The font's colour table: normal background and foreground, then inverse background and foreground.
uint16_t font_pens[4];

// Draws with the machine's orientation replaced by the user's for as long as the object lives.
class UiOrientation {
  public:
    // The old value has to be saved before it is overwritten, which the initializer list
    // guarantees. Objects may nest: an inner one saves and restores the user's orientation, and
    // the outermost brings back the machine's.
    UiOrientation() : saved_(active_machine->orientation) {
        active_machine->orientation = active_machine->ui_text_orientation;
    }
    // Restoring in the destructor covers early returns too. The active machine must stay the same
    // while the object lives, or the saved value would go into another one.
    ~UiOrientation() { active_machine->orientation = saved_; }
    // A copy would restore the orientation a second time, possibly after other code has changed
    // it, so copying is ruled out.
    UiOrientation(const UiOrientation &) = delete;
    UiOrientation &operator=(const UiOrientation &) = delete;

  private:
    uint32_t saved_;
};

// Adds the UI area's origin to the given position. It doesn't set the orientation itself, so the
// caller has to hold a UiOrientation while it draws. The character comes in as unsigned char so
// that codes above 127 don't turn into negative glyph numbers.
void draw_glyph(EmuBitmap *screen, unsigned char ch, int color, int x, int y) {
    const ActiveMachine &m = *active_machine;
    draw_gfx_element(screen, m.ui_font_set, ch, unsigned(color), 0, 0, x + m.ui_left, y + m.ui_top, nullptr,
                     DRAW_OPAQUE, 0);
}

// Fills a rectangle given in UI coordinates with the font pen of that colour-table entry, cut to the
// bitmap, and marks it dirty.
void fill_ui_rect(int x, int y, int width, int height, int entry) {
    const ActiveMachine &m = *active_machine;
    EmuBitmap *screen = m.screen_bitmap;
    if (screen == nullptr || width <= 0 || height <= 0) return;
    // The user's orientation is read directly here, so the result is the same whether or not a
    // UiOrientation is alive; boxes and bars are drawn without one.
    const uint32_t o = m.ui_text_orientation;
    int x1 = x + m.ui_left, y1 = y + m.ui_top;
    // Both corners are inclusive from here on, which the flips, the clipping and the fill count
    // below rely on.
    int x2 = x1 + width - 1, y2 = y1 + height - 1;
    // The axes are swapped before the flips because the flips measure against the bitmap's real
    // width and height. The visible-area setter undoes these steps in the reverse order, so the
    // two must be changed together.
    if (o & ORIENT_SWAP_XY) {
        std::swap(x1, y1);
        std::swap(x2, y2);
    }
    // A flip mirrors both ends and exchanges them, so the first stays the smaller. On a bitmap 320
    // wide, columns 10 to 19 become 300 to 309.
    if (o & ORIENT_FLIP_X) {
        const int a = screen->width - 1 - x2, b = screen->width - 1 - x1;
        x1 = a;
        x2 = b;
    }
    if (o & ORIENT_FLIP_Y) {
        const int a = screen->height - 1 - y2, b = screen->height - 1 - y1;
        y1 = a;
        y2 = b;
    }
    // Clipping comes last, when the coordinates are those of the bitmap. It keeps the row writes
    // below inside the line buffers, and a rectangle wholly outside ends up with its corners
    // crossed and is dropped.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, screen->width - 1);
    y2 = std::min(y2, screen->height - 1);
    if (x1 > x2 || y1 > y2) return;
    const GfxSet *font = m.ui_font_set;
    // Without a font or its colour table the fill falls back to pen 0 instead of reading through a
    // null pointer.
    const uint16_t pen = font != nullptr && font->colortable != nullptr ? font->colortable[entry] : 0;
    const size_t n = size_t(x2 - x1 + 1);
    for (int row = y1; row <= y2; row++) {
        // Lines are addressed as bytes, so at 16 bits the pointer is converted first to make the
        // column offset and the count step in pixels. Any other depth is filled with one byte a
        // pixel, which keeps just the low 8 bits of the pen.
        if (screen->depth == 16)
            std::fill_n(reinterpret_cast<uint16_t *>(screen->line[row]) + x1, n, pen);
        else
            std::memset(screen->line[row] + x1, uint8_t(pen), n);
    }
    osd_mark_dirty(x1, y1, x2, y2);
}

// These are indexes into the font's colour table, not pens, so boxes and bars follow the pens that
// normal text uses.
constexpr int FOREGROUND = 1;
constexpr int BACKGROUND = 0;

// The clamping shared by boxes and bars: the left and top edges stay in the area, and neither side grows
// past the area's size.
void clamp_to_area(int &x, int &y, int &width, int &height) {
    // A negative position is moved to 0 without shortening the rectangle. Position and size are
    // limited separately, so their sum may still pass the far edge; the fill then cuts it at the
    // bitmap's border.
    const ActiveMachine &m = *active_machine;
    x = std::max(x, 0);
    y = std::max(y, 0);
    width = std::min(width, m.ui_area_width);
    height = std::min(height, m.ui_area_height);
}

// Width in pixels of the word that starts at text: up to the next NUL, blank or line break.
int word_width(const char *text) {
    int n = 0;
    while (text[n] != '\0' && text[n] != ' ' && text[n] != '\n')
        n++;
    return n * active_machine->ui_char_width;
}

// A null string counts as length 0, so menu code can measure a missing text without a test of its
// own.
int text_length(const char *text) {
    return text != nullptr ? int(std::strlen(text)) : 0;
}

} // namespace

// The small cell uses the 6 by 8 glyphs as they are, the wide one doubles the columns alone, and
// the large one doubles columns and rows.
const GfxPlaneLayout ui_font_small = font_layout(6, 8);
const GfxPlaneLayout ui_font_wide = font_layout(12, 8);
const GfxPlaneLayout ui_font_large = font_layout(12, 16);

// Needs the UI area set beforehand, since its size decides the cell. The font is returned and not
// stored in the machine here, but the character size is, and only after decoding has succeeded; on
// failure the old cell size stays.
GfxSet *ui_font_build() {
    ActiveMachine &m = *active_machine;
    const GfxPlaneLayout *layout;
    // The double-row attribute wins over the area's size. Otherwise one short side is enough for
    // the small cell: an area of 512 by 384 gets 6 by 8, while 640 by 480 gets 12 by 16.
    if (m.spec != nullptr && (m.spec->video_attributes & VIDEO_DOUBLE_ROWS))
        layout = &ui_font_wide;
    else if (m.ui_area_width < 420 || m.ui_area_height < 420)
        layout = &ui_font_small;
    else
        layout = &ui_font_large;
    GfxSet *font;
    {
        // Decoded in the user's orientation, the glyphs stand upright on the screen.
        UiOrientation upright;
        font = decode_gfx_set(ui_font_data, layout);
    }
    if (font == nullptr) return nullptr;
    // The table is shared static storage, so building a font again clears the pens of an earlier
    // one too. Until it is filled with real pens, foreground and background are both pen 0 and
    // text can't be told from its background.
    std::fill(std::begin(font_pens), std::end(font_pens), uint16_t(0));
    font->colortable = font_pens;
    font->color_codes = 2;
    m.ui_char_width = layout->width;
    m.ui_char_height = layout->height;
    return font;
}

// Takes inclusive limits in screen coordinates and stores them as the origin and size of the UI
// area as the user sees it.
void ui_set_visible_area(int min_x, int min_y, int max_x, int max_y) {
    ActiveMachine &m = *active_machine;
    int w = m.spec != nullptr ? m.spec->screen_width : 0;
    int h = m.spec != nullptr ? m.spec->screen_height : 0;
    // The flips below need the size of the screen as it is displayed, so the machine's own swapped
    // axes are applied to the specified size first.
    if (m.orientation & ORIENT_SWAP_XY) std::swap(w, h);
    const uint32_t o = m.ui_text_orientation;
    // With a width of 320, limits 0 to 255 become 64 to 319. The origin is then 64, and a fill at
    // UI column 0 flips back to bitmap column 255, the far end of the visible part.
    if (o & ORIENT_FLIP_X) {
        const int a = w - 1 - max_x, b = w - 1 - min_x;
        min_x = a;
        max_x = b;
    }
    if (o & ORIENT_FLIP_Y) {
        const int a = h - 1 - max_y, b = h - 1 - min_y;
        min_y = a;
        max_y = b;
    }
    // Swapping after the flips is the inverse of the fill's order, swap and then flip; with both
    // in the same order, a rotated and flipped screen would place the area wrongly.
    if (o & ORIENT_SWAP_XY) {
        std::swap(min_x, min_y);
        std::swap(max_x, max_y);
    }
    m.ui_left = min_x;
    m.ui_top = min_y;
    m.ui_area_width = max_x - min_x + 1;
    m.ui_area_height = max_y - min_y + 1;
}

// Draws items until one with a null text; a null list draws nothing. Clearing happens before the
// text and the frame update after it, each only on request, so several calls can build up one
// frame.
void ui_draw_text_list(const UiTextItem *items, int clear, int update) {
    ActiveMachine &m = *active_machine;
    EmuBitmap *screen = m.screen_bitmap;
    if (clear) osd_clear_bitmap(screen);
    {
        // The enclosing block ends before the frame update, so the update already runs with the
        // machine's own orientation.
        UiOrientation upright;
        const int c = m.ui_char_width, line_step = m.ui_char_height + 1;
        for (const UiTextItem *item = items; item != nullptr && item->text != nullptr; item++) {
            int x = item->x, y = item->y;
            for (const char *p = item->text; *p != '\0'; p++) {
                if (*p == '\n') {
                    x = item->x;
                    y += line_step;
                    continue;
                }
                // A blank is the only place where a line wraps, and one at the start of a line is
                // drawn as it is. With 6-pixel cells in a 256-pixel area, a blank at column 204
                // before an eight-letter word needs 204 + 6 + 48 = 258, so the blank is dropped
                // and the word starts the next line. A word too long for a whole line is not
                // split.
                if (*p == ' ' && x != item->x) {
                    const int next = p[1] == ' ' ? 0 : word_width(p + 1);
                    if (x + c + next > m.ui_area_width) {
                        x = item->x;
                        y += line_step;
                        continue;
                    }
                }
                draw_glyph(screen, static_cast<unsigned char>(*p), item->color, x, y);
                x += c;
            }
        }
    }
    if (update) osd_update_frame();
}

// Draws one line with no wrapping: a line break is not acted on but drawn as glyph 10. The text
// must not be null.
void ui_draw_string(const char *text, int x, int y) {
    ActiveMachine &m = *active_machine;
    UiOrientation upright;
    for (const char *p = text; *p != '\0'; p++, x += m.ui_char_width)
        draw_glyph(m.screen_bitmap, static_cast<unsigned char>(*p), UI_COLOR_NORMAL, x, y);
}

void ui_draw_box(int x, int y, int width, int height) {
    clamp_to_area(x, y, width, height);
    if (width <= 0 || height <= 0) return;
    fill_ui_rect(x, y, width, 1, FOREGROUND);
    fill_ui_rect(x, y + height - 1, width, 1, FOREGROUND);
    fill_ui_rect(x, y, 1, height, FOREGROUND);
    fill_ui_rect(x + width - 1, y, 1, height, FOREGROUND);
    // The inside is one pixel smaller on each side, so it leaves the frame alone. For a box 1 or 2
    // pixels wide or high its size is zero or less and the fill ignores it.
    fill_ui_rect(x + 1, y + 1, width - 2, height - 2, BACKGROUND);
}

void ui_draw_slider_bar(int x, int y, int width, int height, int percent) {
    clamp_to_area(x, y, width, height);
    if (width <= 0 || height <= 0) return;
    // The marks take an eighth of the height above and below the bar. A height of 16 gives marks
    // of 2 pixels and a bar of 12; below 8 there are no marks and the bar takes the full height.
    const int ticks = height / 8;
    // Two-pixel marks at the left end, the middle and the right end: a width of 100 puts them at
    // columns 0, 1, 49, 50, 98 and 99.
    const int tick_columns[] = {x, x + 1, x + width / 2 - 1, x + width / 2, x + width - 2, x + width - 1};
    for (int column : tick_columns) {
        fill_ui_rect(column, y, 1, ticks, FOREGROUND);
        fill_ui_rect(column, y + height - ticks, 1, ticks, FOREGROUND);
    }
    // The percentage isn't limited here, so a value above 100 runs past the end marks, and 0 or
    // less draws no bar. The unfilled rest keeps what was on the screen, so a shrinking bar needs
    // its background redrawn first.
    fill_ui_rect(x, y + ticks, percent * width / 100, height - 2 * ticks, FOREGROUND);
}

// The item array ends with a null pointer, and subitems and highlights, where given, run parallel
// to it. An empty menu draws nothing, not even a box.
void ui_draw_menu(const char *const *items, const char *const *subitems, const char *highlights, int selected,
                  int arrows) {
    const ActiveMachine &m = *active_machine;
    const int c = m.ui_char_width, h = m.ui_char_height;
    if (items == nullptr || c <= 0 || h <= 0) return;
    int count = 0, width_cells = 0;
    for (; items[count] != nullptr; count++) {
        int len = text_length(items[count]);
        if (subitems != nullptr && subitems[count] != nullptr) len += text_length(subitems[count]) + 1;
        width_cells = std::max(width_cells, len);
    }
    // Three more cells hold half a cell of margin and one arrow on each side. An item of 6
    // characters with a subitem of 2 and a blank between them makes 9, so 12 cells in all.
    width_cells += 3;
    if (width_cells * c > m.ui_area_width) width_cells = m.ui_area_width / c;

    const int line_step = 3 * h / 2;
    // One row is given up for the box's padding. An area 240 high with 8-pixel characters has a
    // step of 12 and shows 19 rows, in a box of (3 * 19 + 1) * 8 / 2 = 232 pixels.
    int visible = m.ui_area_height / line_step - 1;
    int first = 0;
    if (count < visible)
        visible = count;
    else
        first = std::clamp(selected - visible / 2, 0, std::max(count - visible, 0));
    if (visible <= 0) return;

    const int box_width = width_cells * c, box_height = (3 * visible + 1) * h / 2;
    const int left = (m.ui_area_width - box_width) / 2, top = (m.ui_area_height - box_height) / 2;
    ui_draw_box(left, top, box_width, box_height);

    static const char up_arrow[] = {UI_GLYPH_UP_ARROW, 0}, down_arrow[] = {UI_GLYPH_DOWN_ARROW, 0};
    static const char right_arrow[] = {UI_GLYPH_RIGHT_ARROW, 0}, left_arrow[] = {UI_GLYPH_LEFT_ARROW, 0};
    static const char left_triangle[] = {UI_GLYPH_LEFT_TRIANGLE, 0};
    static const char right_triangle[] = {UI_GLYPH_RIGHT_TRIANGLE, 0};
    constexpr int MAX_ITEMS = 256;
    // The extra entry is for the terminator; the helper below drops entries past the limit, so the
    // index written at the end stays in bounds.
    UiTextItem list[MAX_ITEMS + 1];
    int n = 0;
    auto add = [&](const char *text, int color, int x, int y) {
        if (n < MAX_ITEMS) list[n++] = {text, color, x, y};
    };
    const int centred_glyph_x = (m.ui_area_width - c) / 2;
    for (int i = 0; i < visible; i++) {
        const int item = first + i;
        const int y = top + (3 * i + 1) * h / 2;
        // When the list goes on beyond the window, its first or last row shows an arrow in place
        // of the item there.
        if (i == 0 && first > 0) {
            add(up_arrow, UI_COLOR_NORMAL, centred_glyph_x, top + h / 2);
        } else if (i == visible - 1 && item < count - 1) {
            add(down_arrow, UI_COLOR_NORMAL, centred_glyph_x, y);
        } else if (subitems != nullptr && subitems[item] != nullptr) {
            add(items[item], UI_COLOR_NORMAL, left + 3 * c / 2, y);
            // Right-aligns the subitem, leaving a cell and a half for the arrow and margin. In a
            // box of 12 cells, 2 characters start at 8.5 cells and end at 10.5, where the right
            // triangle goes.
            const int sub_x = left + (width_cells - text_length(subitems[item]) - 1) * c - c / 2;
            const bool inverse = highlights != nullptr && highlights[item] != 0;
            add(subitems[item], inverse ? UI_COLOR_INVERSE : UI_COLOR_NORMAL, sub_x, y);
        } else {
            add(items[item], UI_COLOR_NORMAL, (m.ui_area_width - text_length(items[item]) * c) / 2, y);
        }
        // Only the selected row gets markers. Bits 1 and 2 of the arrows value put triangles left
        // and right of the subitem; with no subitem or a value of 0, a pair of arrows encloses the
        // whole line instead.
        if (item != selected) continue;
        add(right_arrow, UI_COLOR_NORMAL, left + c / 2, y);
        if (subitems != nullptr && subitems[item] != nullptr && arrows != 0) {
            if (arrows & 1)
                add(left_triangle, UI_COLOR_NORMAL,
                    left + (width_cells - text_length(subitems[item]) - 2) * c - c / 2 - 1, y);
            if (arrows & 2) add(right_triangle, UI_COLOR_NORMAL, left + (width_cells - 1) * c - c / 2, y);
        } else {
            add(left_arrow, UI_COLOR_NORMAL, left + (width_cells - 1) * c - c / 2, y);
        }
    }
    list[n].text = nullptr;
    // Neither clears nor updates the screen, so showing the menu is left to the caller's frame.
    ui_draw_text_list(list, 0, 0);
}

void ui_draw_message_box(const char *text) {
    const ActiveMachine &m = *active_machine;
    const int c = m.ui_char_width, h = m.ui_char_height;
    if (text == nullptr || c <= 0 || h <= 0) return;
    const size_t columns = size_t(std::max(m.ui_area_width / c - 1, 1));
    // This is the box height (3 * lines + 1) * h / 2 solved for the lines that fit: 240 pixels
    // with 8-pixel characters give (480 - 8) / 24 = 19.
    const size_t max_lines = size_t(std::max((2 * m.ui_area_height - h) / (3 * h), 0));

    // The lines are kept in strings of their own, so no text is too long for them.
    std::vector<std::string> lines;
    std::string line;
    const char *p = text;
    while (*p != '\0') {
        // Tested before the width, so a break right after a line that is exactly full doesn't add
        // an empty one. Breaks in a row do give empty lines.
        if (*p == '\n') {
            lines.push_back(line);
            line.clear();
            p++;
            continue;
        }
        // Acts only when another character follows a full line. With 10 columns, "hello brave
        // world" fills up at "hello brav", keeps "hello" and carries "brav" over. The current
        // character isn't consumed then, but the carried part is always shorter than a full line,
        // so the loop moves on. A line without a blank is cut at the column limit.
        if (line.size() == columns) {
            if (*p == ' ') {
                p++;
            } else {
                const size_t blank = line.rfind(' ');
                if (blank != std::string::npos) {
                    // The partial word goes on to the next line.
                    std::string rest = line.substr(blank + 1);
                    line.resize(blank);
                    lines.push_back(line);
                    line = std::move(rest);
                    continue;
                }
            }
            lines.push_back(line);
            line.clear();
            continue;
        }
        line += *p++;
    }
    if (!line.empty()) lines.push_back(line);
    // A text longer than the box loses lines before its last one: that is the line that tells the user
    // what to do (press a key, return to the menu), and without it the screen cannot be left knowingly.
    if (lines.size() > max_lines) {
        if (max_lines == 0) return;
        // The last line is moved out first because the resize destroys it. Of 22 lines with room
        // for 19, the first 18 and the 22nd remain.
        std::string last = std::move(lines.back());
        lines.resize(max_lines - 1);
        lines.push_back(std::move(last));
    }
    if (lines.empty()) return;

    size_t longest = 0;
    for (const std::string &l : lines)
        longest = std::max(longest, l.size());
    const int box_width = int(longest + 1) * c;
    const int left = std::max((m.ui_area_width - box_width) / 2, 0);
    const int box_height = (3 * int(lines.size()) + 1) * h / 2;
    const int top = (m.ui_area_height - box_height) / 2;
    ui_draw_box(left, top, box_width, box_height);

    // The items point into the strings in the line list, so that list must not change until the
    // text is drawn.
    std::vector<UiTextItem> items;
    items.reserve(lines.size() + 1);
    for (size_t j = 0; j < lines.size(); j++) {
        const std::string &l = lines[j];
        const int y = top + (3 * int(j) + 1) * h / 2;
        // A leading tab marks a centred line and is skipped when drawing. An empty line still
        // passes a non-null pointer, so it leaves a gap without ending the list early.
        if (!l.empty() && l[0] == '\t')
            items.push_back({l.c_str() + 1, UI_COLOR_NORMAL, (m.ui_area_width - int(l.size()) * c) / 2, y});
        else
            items.push_back({l.c_str(), UI_COLOR_NORMAL, left + c / 2, y});
    }
    items.push_back({nullptr, 0, 0, 0});
    ui_draw_text_list(items.data(), 0, 0);
}

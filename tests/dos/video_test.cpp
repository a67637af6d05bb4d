// Bitmaps, dirty maps and pens: the layout and margins of allocated bitmaps, the orientation swap, clearing
// the screen bitmap, marking dirty cells (clipped, and inside the maps for the largest shown areas), the
// palette mapping in its three forms, pen changes, and gamma and brightness.
#include "dos/video.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "dos/host/vga_screen.h"
#include "dos/options.h"
#include "drawgfx.h"
#include "driver.h"
#include "errorlog.h"
#include "machine.h"

namespace {

// The tests work on global state, so each one starts from the same point: an unrotated machine, a
// default display state, gamma 1.0, both dirty maps empty, a zeroed shadow palette and 16-bit host
// pixels. The suite names BitmapLayout, DirtyMap and Pens are aliases of this struct and share
// that start.
struct DisplayFixture : ::testing::Test {
    void SetUp() override {
        active_machine->orientation = 0;
        active_machine->ui_font_set = nullptr;
        display_state = DisplayState{};
        display_options.gamma = 1.0f;
        reset_display_state();
        fill_dirty_map(dirty_new, 0);
        fill_dirty_map(dirty_old, 0);
        std::memset(&shadow_palette, 0, sizeof shadow_palette);
        full_refresh_pending = 0;
        host_set_color_bits(16);
    }
    // A failed ASSERT leaves a test body early and skips its own clean-up, so the screen bitmap is
    // detached here as well; otherwise the next test could start with a stale screen.
    void TearDown() override {
        set_display_screen_bitmap(nullptr);
        active_machine->orientation = 0;
    }
    // Shows a columns x lines area from (skipcolumns, skiplines) with dirty cells.
    void show(int columns, int lines, int skipcolumns = 0, int skiplines = 0) {
        // Without dirty mode osd_mark_dirty() marks nothing, so a test that wants it off has to
        // clear it after this call.
        display_state.dirty_mode = 1;
        display_state.gfx_display_columns = columns;
        display_state.gfx_display_lines = lines;
        display_state.skipcolumns = skipcolumns;
        display_state.skiplines = skiplines;
    }
    // A marked cell holds 1, so the sum is the number of marked cells. The loop covers the whole
    // map and not just the shown area, so a mark that lands outside the area spoils the count too.
    static int marked_cells() {
        int n = 0;
        for (int i = 0; i < DIRTY_MAP_SIZE; i++)
            n += dirty_new[i];
        return n;
    }
};

using BitmapLayout = DisplayFixture;

// Worked example for 65x10 at 16 bits: 65 rounds up to 72 pixels, 8 more on each side make 88, and
// two bytes each give a stride of 176. Eight margin rows and 8 bytes then put line[0] at 8 * 176 +
// 8 = 1416. The left margin is 8 bytes at either depth, which is four pixels at 16 bits.
TEST_F(BitmapLayout, RowsAndMarginsFollowWidthAndDepth) {
    struct Case {
        int width, height, depth;
        int want_depth;
        ptrdiff_t stride;     // bytes per row
        ptrdiff_t first_line; // offset of line[0] in the block
    };
    const Case cases[] = {
        {64, 64, 8, 8, 64, 0},                        // no margin at 64
        {65, 10, 16, 16, (72 + 16) * 2, 8 * 176 + 8}, // margin 8: 8 rows above, 8 bytes left
        {65, 10, 8, 8, 72 + 16, 8 * 88 + 8},
        {1, 1, 8, 8, 8, 0},                  // rows rounded up to 8 pixels
        {320, 224, 24, 8, 336, 8 * 336 + 8}, // a depth other than 8 or 16 becomes 8
        {30, 5, 16, 16, 64, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                     std::to_string(c.depth));
        EmuBitmap *b = osd_alloc_bitmap(c.width, c.height, c.depth);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->width, c.width);
        EXPECT_EQ(b->height, c.height);
        EXPECT_EQ(b->depth, c.want_depth);
        EXPECT_EQ(b->line[1] - b->line[0], c.stride);
        EXPECT_EQ(b->line[0] - b->block, c.first_line);
        // Every row pointer is compared, since code that steps by a fixed stride from line[0]
        // needs the rows evenly spaced.
        for (int i = 0; i < c.height; i++)
            EXPECT_EQ(b->line[i] - b->line[0], i * c.stride);
        osd_free_bitmap(b);
    }
}

TEST_F(BitmapLayout, DrawersMayWriteEveryMarginByte) {
    // Under the address sanitizer a margin that is too small shows as an overflow here.
    for (int depth : {8, 16}) {
        EmuBitmap *b = osd_alloc_bitmap(65, 10, depth);
        ASSERT_NE(b, nullptr);
        const ptrdiff_t stride = b->line[1] - b->line[0];
        // The row length is in bytes: 130 for 65 pixels at 16 bits, 65 at 8 bits.
        const int m = 8, bytes = b->width * depth / 8;
        // Addresses are reckoned from line[0] with negative rows and columns, because the line
        // table is checked for the bitmap's own rows and not for the margin rows. The loop covers
        // rows -8 to 17.
        for (int row = -m; row < b->height + m; row++)
            for (int x = -m; x < bytes + m; x++)
                b->line[0][row * stride + x] = 0x5a;
        // The margins do not reach into the next row's pixels.
        EXPECT_LE(bytes + 2 * m, stride);
        osd_free_bitmap(b);
    }
}

// A request for 320x100 comes back as 100x320. The flip bit set beside the swap has no effect on
// the size.
TEST_F(BitmapLayout, SwapXYExchangesTheSizeAndNewBitmapsAreClear) {
    active_machine->orientation = ORIENT_SWAP_XY | ORIENT_FLIP_X;
    EmuBitmap *b = osd_alloc_bitmap(320, 100, 16);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 100);
    EXPECT_EQ(b->height, 320);
    // At 16 bits a row has width * 2 bytes. ASSERT stops at the first byte that is not zero
    // instead of reporting up to 64000 of them.
    for (int y = 0; y < b->height; y++)
        for (int x = 0; x < b->width * 2; x++)
            ASSERT_EQ(b->line[y][x], 0);
    osd_free_bitmap(b);
    osd_free_bitmap(nullptr); // ignored
}

// Two bitmaps of the same size differ just in which one is registered as the screen, so the side
// effects can be put down to that registration.
TEST_F(BitmapLayout, ClearingTheScreenBitmapMarksItAllAndAsksForAFullRedraw) {
    EmuBitmap *other = osd_alloc_bitmap(100, 40, 8);
    EmuBitmap *screen = osd_alloc_bitmap(100, 40, 8);
    ASSERT_TRUE(other && screen);
    show(100, 40);
    set_display_screen_bitmap(screen);
    // New bitmaps are already zero, so both are filled with 7 to make the clearing visible. The
    // fill starts 8 bytes left of row -8 and writes 116 bytes a row through row 47, which takes in
    // the margins.
    for (EmuBitmap *b : {other, screen})
        for (int y = -8; y < 48; y++)
            std::memset(b->line[0] + y * (b->line[1] - b->line[0]) - 8, 7, 100 + 16);

    // This has to come before the screen is cleared: that call sets the refresh flag and marks the
    // map, and nothing here resets them in between.
    osd_clear_bitmap(other);
    EXPECT_EQ(marked_cells(), 0);
    EXPECT_EQ(full_refresh_pending, 0);

    osd_clear_bitmap(screen);
    EXPECT_EQ(full_refresh_pending, 1);
    // A partly covered cell counts as a whole one: 100 / 16 is 6 and a rest, 40 / 16 is 2 and a
    // rest.
    EXPECT_EQ(marked_cells(), 7 * 3); // 100x40 covers 7 x 3 cells
    for (int y = 0; y < 40; y++) {
        EXPECT_EQ(screen->line[y][-1], 7); // only width pixels of each row are cleared
        EXPECT_EQ(screen->line[y][0], 0);
        EXPECT_EQ(screen->line[y][99], 0);
        EXPECT_EQ(screen->line[y][100], 7);
    }
    osd_free_bitmap(other);
    osd_free_bitmap(screen);
}

using DirtyMap = DisplayFixture;

// Cells are 16x16 pixels, counted from (skipcolumns, skiplines), and x2 and y2 are inclusive.
// Pixel (17, 33) falls in column 17 / 16 = 1 and row 33 / 16 = 2. With a corner of (8, 16), the
// rectangle 8,16 to 23,31 becomes 0,0 to 15,15 and touches cell (0, 0) alone.
TEST_F(DirtyMap, MarksTheCellsARectangleTouchesInsideTheShownArea) {
    struct Case {
        const char *what;
        int skipcolumns, skiplines;
        int x1, y1, x2, y2;
        int first_col, first_row, last_col, last_row; // marked cells; first_col -1: none
    };
    // In the case clipped on every side, the last shown pixel (319, 223) lies in column 19 and row
    // 13, so 20 * 14 = 280 cells are expected.
    const Case cases[] = {
        {"one pixel", 0, 0, 17, 33, 17, 33, 1, 2, 1, 2},
        {"cell edges", 0, 0, 15, 15, 16, 16, 0, 0, 1, 1},
        {"counted from the shown corner", 8, 16, 8, 16, 23, 31, 0, 0, 0, 0},
        {"left of skipcolumns", 40, 0, 0, 0, 39, 100, -1, 0, 0, 0},
        {"above skiplines", 0, 40, 0, 0, 300, 39, -1, 0, 0, 0},
        {"right of the shown area", 0, 0, 320, 0, 400, 10, -1, 0, 0, 0},
        {"clipped on every side", 0, 0, -50, -50, 1000, 1000, 0, 0, 19, 13},
        {"inverted", 0, 0, 20, 20, 10, 10, -1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Marks add up from call to call, so each case needs an empty map.
        fill_dirty_map(dirty_new, 0);
        show(320, 224, c.skipcolumns, c.skiplines);
        osd_mark_dirty(c.x1, c.y1, c.x2, c.y2);
        int want = c.first_col < 0 ? 0 : (c.last_col - c.first_col + 1) * (c.last_row - c.first_row + 1);
        EXPECT_EQ(marked_cells(), want);
        // The count alone would also fit a block of the right size in the wrong place; the first
        // and last corner tie it down.
        if (c.first_col >= 0) {
            EXPECT_EQ(dirty_new[c.first_row * DIRTY_MAP_STRIDE + c.first_col], 1);
            EXPECT_EQ(dirty_new[c.last_row * DIRTY_MAP_STRIDE + c.last_col], 1);
        }
    }
}

TEST_F(DirtyMap, NothingIsMarkedWithoutDirtyMode) {
    show(320, 224);
    // The order matters, as show() turns the mode on.
    display_state.dirty_mode = 0;
    osd_mark_dirty(0, 0, 319, 223);
    EXPECT_EQ(marked_cells(), 0);
}

TEST_F(DirtyMap, TheLargestShownAreasStayInsideTheMaps) {
    // 1024x768 and its rotation: the last cell lies beyond a 10000-byte map of stride 256.
    struct Case {
        // 1024x768 has 64 x 48 cells; with a stride of 256 its last one is at 47 * 256 + 63 =
        // 12095. The rotated size ends at 63 * 256 + 47 = 16175. 4096x4096 needs 256 cells in each
        // direction, so a row must hold at least that many.
        int columns, lines;
    } cases[] = {{1024, 768}, {768, 1024}, {4096, 4096}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.lines));
        fill_dirty_map(dirty_new, 0);
        show(c.columns, c.lines);
        // The far corner lies well outside every area listed, so the marked block is set by the
        // clipping and not by the rectangle.
        osd_mark_dirty(0, 0, 1 << 20, 1 << 20);
        const int cols = c.columns / 16, rows = c.lines / 16;
        EXPECT_EQ(marked_cells(), cols * rows);
        EXPECT_EQ(dirty_new[(rows - 1) * DIRTY_MAP_STRIDE + cols - 1], 1);
    }
}

TEST_F(DirtyMap, SwapKeepsThisFrameAsThePreviousOne) {
    show(64, 64);
    osd_mark_dirty(0, 0, 0, 0);
    // The finished frame's marks move to dirty_old, and dirty_new comes back empty so that the
    // next frame collects its own marks.
    swap_dirty_maps();
    EXPECT_EQ(dirty_old[0], 1);
    EXPECT_EQ(marked_cells(), 0);
}

using Pens = DisplayFixture;

// Colour i gets pen 255 - i. That keeps the low pens free, and the user interface takes pen 0 for
// black and pen 1 for white, giving the table 0, 1, 1, 0.
TEST_F(Pens, FewColoursCountDownFromPen255AndLeaveBlackAndWhiteBelow) {
    uint8_t colors[3 * 3] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    uint16_t pens[3] = {};
    osd_map_palette(3, colors, pens);
    EXPECT_EQ(pens[0], 255);
    EXPECT_EQ(pens[1], 254);
    EXPECT_EQ(pens[2], 253);
    // Colours are three bytes each, so colour 1 starts at byte 3, and it belongs in palette entry
    // 254.
    EXPECT_EQ(0, std::memcmp(shadow_palette.rgb[254], colors + 3, 3));
    const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
    EXPECT_EQ(0, std::memcmp(shadow_palette.rgb[1], white, 3));
    EXPECT_EQ(0, std::memcmp(shadow_palette.rgb[0], black, 3));
    EXPECT_EQ(ui_colors[0], 0);
    EXPECT_EQ(ui_colors[1], 1);
    EXPECT_EQ(ui_colors[2], 1);
    EXPECT_EQ(ui_colors[3], 0);
}

// With 256 colours no pen is left over for the user interface, so it borrows the darkest and the
// brightest game colour. The darkest trades places with colour 0 to reach pen 0; the other colours
// keep their own number.
TEST_F(Pens, ManyColoursPutTheDarkestOnPen0AndTheUiOnDarkestAndBrightest) {
    uint8_t colors[256 * 3];
    // The filler greys run from 128 to 227, so the 5s and 250s set below are certain to be the
    // extremes.
    for (int i = 0; i < 256; i++)
        colors[3 * i] = colors[3 * i + 1] = colors[3 * i + 2] = uint8_t(128 + (i % 100));
    // Two darkest and two brightest: the first of each pair wins.
    const int darkest = 40, brightest = 70;
    std::memset(colors + 3 * darkest, 5, 3);
    std::memset(colors + 3 * 41, 5, 3);
    std::memset(colors + 3 * brightest, 250, 3);
    std::memset(colors + 3 * 200, 250, 3);
    // The font's colour table receives the user-interface pens.
    uint16_t font_colors[4] = {};
    GfxSet font{};
    font.colortable = font_colors;
    active_machine->ui_font_set = &font;

    uint16_t pens[256];
    osd_map_palette(256, colors, pens);
    // The font set lives on this test's stack, so the machine must let go of it before the test
    // returns.
    active_machine->ui_font_set = nullptr;
    // Colour 40 moves to pen 0 and colour 0 takes the vacated pen 40. Colour 41 is just as dark
    // but comes second, so it stays where it was.
    EXPECT_EQ(pens[darkest], 0);
    EXPECT_EQ(pens[0], darkest);
    EXPECT_EQ(pens[41], 41);
    EXPECT_EQ(pens[brightest], brightest);
    EXPECT_EQ(0, std::memcmp(shadow_palette.rgb[0], colors + 3 * darkest, 3));
    EXPECT_EQ(0, std::memcmp(shadow_palette.rgb[darkest], colors, 3));
    const uint16_t want[4] = {0, brightest, brightest, 0};
    EXPECT_EQ(0, std::memcmp(ui_colors, want, sizeof want));
    EXPECT_EQ(0, std::memcmp(font_colors, want, sizeof want));
}

// A 16-bit screen bitmap selects the direct mapping, which needs no colour table: the index itself
// holds five bits each of red, green and blue. Full red and blue, for instance, is (31 << 10) | 31
// = 0x7c1f.
TEST_F(Pens, DirectColourMapsEachFiveBitColourWithGammaAndBrightness) {
    EmuBitmap *screen = osd_alloc_bitmap(16, 16, 16);
    set_display_screen_bitmap(screen);
    static uint16_t pens[32768];
    // The pens are the library's packed pixels; read back they give the mapped components.
    struct Case {
        int bits, r5, g5, b5;
        uint8_t r, g, b;
    };
    // The 15-bit cases stand last because the check after the loop reads the pens left by the
    // final mapping.
    const Case cases[] = {
        {16, 31, 31, 31, 255, 255, 255}, // white at gamma 1.0, brightness 100
        {16, 0, 0, 0, 0, 0, 0},          {16, 31, 0, 31, 255, 0, 255},
        {15, 31, 31, 31, 255, 255, 255}, {15, 0, 31, 0, 0, 255, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits");
        host_set_color_bits(c.bits);
        osd_map_palette(32768, nullptr, pens);
        uint8_t r, g, b;
        osd_get_pen_rgb(pens[(c.r5 << 10) | (c.g5 << 5) | c.b5], &r, &g, &b);
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(b, c.b);
        EXPECT_EQ(ui_colors[0], host_pack_rgb(0, 0, 0));
        // The user-interface entries are packed pixels here and not pen numbers, so they change
        // with the host's pixel format and are compared through host_pack_rgb().
        EXPECT_EQ(ui_colors[1], host_pack_rgb(255, 255, 255));
        EXPECT_EQ(ui_colors[2], ui_colors[1]);
        EXPECT_EQ(ui_colors[3], ui_colors[0]);
    }
    // 15-bit pixels leave the top bit clear.
    EXPECT_EQ(pens[0x7fff] & 0x8000, 0);
    set_display_screen_bitmap(nullptr);
    osd_free_bitmap(screen);
}

TEST_F(Pens, GammaAndBrightnessShapeTheDirectColours) {
    static uint16_t pens[32768];
    EmuBitmap *screen = osd_alloc_bitmap(16, 16, 16);
    // Brightness 50 (set while the screen was 8-bit) halves every component.
    osd_set_brightness(50);
    // The screen may become 16-bit only after the brightness is set, because osd_set_brightness()
    // leaves the value alone on a 16-bit screen.
    set_display_screen_bitmap(screen);
    osd_map_palette(32768, nullptr, pens);
    uint8_t r, g, b;
    osd_get_pen_rgb(pens[0x7fff], &r, &g, &b);
    // White at brightness 50 is 255 * 50 / 100, or 127. A 16-bit pixel keeps five bits of red and
    // six of green, so the low bits are lost in packing and just the kept ones are compared: 15
    // and 31.
    EXPECT_EQ(r >> 3, 127 >> 3);
    EXPECT_EQ(g >> 2, 127 >> 2);
    set_display_screen_bitmap(nullptr);
    osd_free_bitmap(screen);
}

TEST_F(Pens, ModifyPenFlagsOnlyRealChanges) {
    osd_modify_pen(300, 1, 2, 3); // pens are 8-bit: 300 is pen 44
    EXPECT_EQ(shadow_palette.changed[44], 1);
    EXPECT_EQ(shadow_palette.pens_changed, 1);
    uint8_t r, g, b;
    osd_get_pen_rgb(44, &r, &g, &b);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(g, 2);
    EXPECT_EQ(b, 3);
    // The flags are cleared by hand so that the second call, with the colour the pen already has,
    // would show if it set them again.
    shadow_palette.changed[44] = 0;
    shadow_palette.pens_changed = 0;
    osd_modify_pen(44, 1, 2, 3);
    EXPECT_EQ(shadow_palette.changed[44], 0);
    EXPECT_EQ(shadow_palette.pens_changed, 0);
}

TEST_F(Pens, ModifyPenOnA16BitScreenOnlyLogs) {
    EmuBitmap *screen = osd_alloc_bitmap(16, 16, 16);
    set_display_screen_bitmap(screen);
    FILE *log = std::tmpfile();
    error_log = log;
    osd_modify_pen(5, 9, 9, 9);
    // Logging is switched off before the file is read and closed, so that no later message goes to
    // a closed stream.
    error_log = nullptr;
    EXPECT_EQ(shadow_palette.changed[5], 0);
    EXPECT_EQ(shadow_palette.rgb[5][0], 0);
    // A stream that was just written must be repositioned before it is read.
    std::rewind(log);
    char text[128] = {};
    ASSERT_NE(std::fgets(text, sizeof text, log), nullptr);
    EXPECT_STREQ(text, "error: osd_modify_pen() doesn't work with 16 bit video modes.\n");
    std::fclose(log);
    set_display_screen_bitmap(nullptr);
    osd_free_bitmap(screen);
}

TEST_F(Pens, GammaAndBrightnessReuploadEveryPenButTheTextPen) {
    uint8_t colors[3 * 3] = {};
    uint16_t pens[3];
    osd_map_palette(3, colors, pens); // the text pen is 1
    // The unary plus turns each lambda into a plain function pointer; without it the two would
    // have different types and could not share a list.
    for (auto set : {+[] { osd_set_gamma(1.5f); }, +[] { osd_set_brightness(80); }}) {
        // Earlier calls may have left flags set, so they are cleared to count what this one setter
        // flags: 256 pens less the text pen.
        std::memset(shadow_palette.changed, 0, sizeof shadow_palette.changed);
        shadow_palette.pens_changed = 0;
        set();
        EXPECT_EQ(shadow_palette.pens_changed, 1);
        int flagged = 0;
        for (int pen = 0; pen < 256; pen++)
            flagged += shadow_palette.changed[pen];
        EXPECT_EQ(flagged, 255);
        EXPECT_EQ(shadow_palette.changed[1], 0);
    }
    EXPECT_FLOAT_EQ(osd_get_gamma(), 1.5f);
    EXPECT_EQ(osd_get_brightness(), 80);

    // 16-bit screens keep their values and flags.
    EmuBitmap *screen = osd_alloc_bitmap(16, 16, 16);
    set_display_screen_bitmap(screen);
    // The brightness change in the loop left this flag at 1, so it is cleared before the check
    // that a 16-bit screen leaves it alone.
    shadow_palette.pens_changed = 0;
    osd_set_gamma(0.7f);
    osd_set_brightness(10);
    EXPECT_FLOAT_EQ(osd_get_gamma(), 1.5f);
    EXPECT_EQ(osd_get_brightness(), 80);
    EXPECT_EQ(shadow_palette.pens_changed, 0);
    set_display_screen_bitmap(nullptr);
    osd_free_bitmap(screen);
}

} // namespace

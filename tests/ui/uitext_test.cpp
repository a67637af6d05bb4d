// The user interface's font and drawing primitives, drawn into memory bitmaps and read back as pictures
// and as text.
#include "ui/uitext.h"

#include <gtest/gtest.h>

#include <string>

#include "ui_screen.h"

namespace {

// Both sides must reach 420 for the 12 x 16 cell: 420 x 419 and 419 x 420 each fall one pixel
// short and keep 6 x 8. The doubled-rows attribute widens the cell without making it taller, and
// it wins over the size, since 640 x 480 still gives 12 x 8.
TEST(UiFont, CellSizeFollowsTheDoubledRowsAttributeAndTheAreaSize) {
    struct Case {
        int width, height;
        uint32_t attributes;
        int cell_width, cell_height;
    } cases[] = {
        {420, 419, 0, 6, 8},
        {419, 420, 0, 6, 8},
        {420, 420, 0, 12, 16},
        {320, 224, VIDEO_DOUBLE_ROWS, 12, 8},
        {640, 480, VIDEO_DOUBLE_ROWS, 12, 8},
    };
    for (const Case &c : cases) {
        // The constructor sets the area and then builds the font from it, so each case needs a
        // screen of its own. It goes out of scope, freeing that font, before the next one takes
        // over the global machine.
        UiScreen s(c.width, c.height, 0, 8, c.attributes);
        EXPECT_EQ(active_machine->ui_char_width, c.cell_width) << c.width << "x" << c.height;
        EXPECT_EQ(active_machine->ui_char_height, c.cell_height) << c.width << "x" << c.height;
        // Two codes of two pens each: entries 0 and 1 of the colour table are the normal colours,
        // 2 and 3 the inverse ones.
        EXPECT_EQ(active_machine->ui_font_set->color_codes, 2);
    }
}

// Compares pixels with the font data directly. glyph_at would not do here, because it derives its
// repeats from the machine's cell size, so a wrong cell size would go unnoticed.
TEST(UiFont, WideAndLargeCellsDoubleEveryPixelOfTheGlyph) {
    struct Case {
        int width, height;
        uint32_t attributes;
        int x_repeat, y_repeat;
    } cases[] = {{320, 224, VIDEO_DOUBLE_ROWS, 2, 1}, {480, 480, 0, 2, 2}};
    for (const Case &c : cases) {
        UiScreen s(c.width, c.height, 0, 8, c.attributes);
        ui_draw_string("A&", 0, 0);
        for (int g = 0; g < 2; g++) {
            const unsigned char ch = "A&"[g];
            for (int y = 0; y < 8 * c.y_repeat; y++)
                for (int x = 0; x < 6 * c.x_repeat; x++) {
                    // Dividing by the repeat turns a screen pixel back into a font bit. With both
                    // repeats 2, pixel x 3, y 5 of 'A' is row 2, column 1: byte 65 x 8 + 2, mask
                    // 0x40.
                    const bool on = ui_font_data[ch * 8 + y / c.y_repeat] & (0x80 >> (x / c.x_repeat));
                    // An ASSERT, so that a wrong glyph reports its first bad pixel and leaves the
                    // test instead of failing once for every pixel.
                    ASSERT_EQ(s.pixel(g * 6 * c.x_repeat + x, y),
                              on ? UI_TEST_FOREGROUND : UI_TEST_BACKGROUND)
                        << ch << " at " << x << "," << y;
                }
        }
    }
}

// Bit 7 is the leftmost pixel, so 0x80 is "#.....", 0xF0 is "####.." and 0xFC fills the six-pixel
// row.
TEST(UiFont, SymbolGlyphsHaveTheirShapes) {
    const struct {
        int glyph;
        uint8_t rows[8];
    } glyphs[] = {
        {UI_GLYPH_RIGHT_TRIANGLE, {0x80, 0xC0, 0xE0, 0xF0, 0xE0, 0xC0, 0x80, 0x00}},
        {UI_GLYPH_LEFT_TRIANGLE, {0x04, 0x0C, 0x1C, 0x3C, 0x1C, 0x0C, 0x04, 0x00}},
        {UI_GLYPH_UP_ARROW, {0x20, 0x70, 0xF8, 0x70, 0x70, 0x70, 0x70, 0x00}},
        {UI_GLYPH_DOWN_ARROW, {0x70, 0x70, 0x70, 0x70, 0xF8, 0x70, 0x20, 0x00}},
        {UI_GLYPH_RIGHT_ARROW, {0x00, 0x10, 0xF8, 0xFC, 0xF8, 0x10, 0x00, 0x00}},
        {UI_GLYPH_LEFT_ARROW, {0x00, 0x20, 0x7C, 0xFC, 0x7C, 0x20, 0x00, 0x00}},
        {UI_GLYPH_TICK_BOX, {0x00, 0xFC, 0x84, 0x8C, 0xD4, 0xA4, 0xFC, 0x00}},
        {0, {}},
        {14, {}},
    };
    // The empty braces of glyphs 0 and 14 zero all eight rows, so those two are expected to be
    // blank.
    for (const auto &g : glyphs)
        for (int row = 0; row < 8; row++)
            EXPECT_EQ(ui_font_data[g.glyph * 8 + row], g.rows[row]) << g.glyph << " row " << row;
    // Bits 1 and 0 of every row lie outside the six-pixel cell.
    for (int i = 0; i < UI_FONT_GLYPHS * 8; i++)
        EXPECT_EQ(ui_font_data[i] & 3, 0) << "glyph " << i / 8;
}

// Three cells cover x 1 to 18 and y 2 to 9, background included. The picture is read with a
// cleared margin on every side, so a pixel drawn outside the cells would show.
TEST(UiText, StringIsDrawnInTheNormalColours) {
    UiScreen s(64, 48);
    ui_draw_string("Hi!", 1, 2);
    s.dump("string");
    EXPECT_EQ(s.picture(0, 0, 20, 11), "                    \n"
                                       "                    \n"
                                       " #...#...#.....#... \n"
                                       " #...#.........#... \n"
                                       " #...#..##.....#... \n"
                                       " #####...#.....#... \n"
                                       " #...#...#.....#... \n"
                                       " #...#...#......... \n"
                                       " #...#..###....#... \n"
                                       " .................. \n"
                                       "                    \n");
}

// The entry with null text ends the list. "AAAA BBBB" takes cells 0 to 8; the blank and "CC" would
// need cells 9 to 11 of the ten, so "CC" moves to the next line.
TEST(UiText, ListWrapsAWordThatDoesNotFitAndDropsTheBlankBeforeIt) {
    UiScreen s(60, 48); // ten cells across
    const UiTextItem items[] = {
        {"AAAA BBBB CC", UI_COLOR_NORMAL, 0, 0}, {" X\nY", UI_COLOR_INVERSE, 30, 27}, {nullptr, 0, 0, 0}};
    ui_draw_text_list(items, 0, 0);
    EXPECT_EQ(s.text_at(0, 0, 9), "AAAA BBBB");
    // The blank that broke the line is not drawn.
    EXPECT_EQ(s.pixel(54, 0), 0);
    // Lines are one cell height and one pixel apart.
    EXPECT_EQ(s.text_at(0, 9, 2), "CC");
    // A blank at the very start of an item is drawn even where its word would not fit.
    EXPECT_EQ(s.text_at(30, 27, 2, UI_COLOR_INVERSE), " X");
    // A line feed returns to the item's own x, 30, and not to the left edge; y is 27 + 9 = 36.
    EXPECT_EQ(s.text_at(30, 36, 1, UI_COLOR_INVERSE), "Y");
}

TEST(UiText, ListClearsTheScreenFirstWhenAsked) {
    UiScreen s(60, 48);
    // The box leaves a foreground pixel at (0, 0), so the 0 read there afterwards can only come
    // from the clearing.
    ui_draw_box(0, 0, 60, 48);
    const UiTextItem items[] = {{"Z", UI_COLOR_NORMAL, 6, 0}, {nullptr, 0, 0, 0}};
    ui_draw_text_list(items, 1, 0);
    EXPECT_EQ(s.pixel(0, 0), 0);
    EXPECT_EQ(s.glyph_at(6, 0), 'Z');
}

// Width and height count the frame itself: the last column is 2 + 8 - 1 = 9 and the last row 1 + 5
// - 1 = 5.
TEST(UiBox, FrameIsForegroundAndInsideBackground) {
    UiScreen s(64, 48);
    ui_draw_box(2, 1, 8, 5);
    s.dump("box");
    EXPECT_EQ(s.picture(0, 0, 12, 7), "            \n"
                                      "  ########  \n"
                                      "  #......#  \n"
                                      "  #......#  \n"
                                      "  #......#  \n"
                                      "  ########  \n"
                                      "            \n");
}

// The area is the whole bitmap here, so an unclamped box would be drawn outside its memory. The
// frame follows the clamped rectangle, which is why all four edges are visible instead of being
// cut off.
TEST(UiBox, NegativeCornerAndOversizeAreClampedToTheArea) {
    UiScreen s(12, 6);
    ui_draw_box(-3, -2, 100, 100);
    EXPECT_EQ(s.picture(), "############\n"
                           "#..........#\n"
                           "#..........#\n"
                           "#..........#\n"
                           "#..........#\n"
                           "############\n");
}

// 45 percent of 20 columns is a run of 9, x 1 to 9, ending just before the middle tick at x 10.
// The ticks take two rows above and two below the run. The bar paints no background, so the rest
// stays cleared.
TEST(UiSliderBar, TicksAtBothEndsAndTheMiddleAndARunOfThePercent) {
    UiScreen s(64, 48);
    ui_draw_slider_bar(1, 1, 20, 16, 45);
    s.dump("slider");
    EXPECT_EQ(s.picture(0, 0, 22, 18), "                      \n"
                                       " ##       ##       ## \n"
                                       " ##       ##       ## \n"
                                       " #########            \n"
                                       " #########            \n"
                                       " #########            \n"
                                       " #########            \n"
                                       " #########            \n"
                                       " #########            \n"
                                       " #########            \n"
                                       " #########            \n"
                                       " #########            \n"
                                       " #########            \n"
                                       " #########            \n"
                                       " #########            \n"
                                       " ##       ##       ## \n"
                                       " ##       ##       ## \n"
                                       "                      \n");
}

// 30 items in an area of 132 lines: 132 / 12 - 1 = 10 lines are shown, 12 pixels apart from y 8.
TEST(UiMenu, LongMenuScrollsWithArrowsAndKeepsTheSelectionCentred) {
    // "Item 00" is seven characters, which with the terminator fill the eight bytes exactly.
    static char names[30][8];
    const char *items[31];
    for (int i = 0; i < 30; i++) {
        std::snprintf(names[i], sizeof names[i], "Item %02d", i);
        items[i] = names[i];
    }
    items[30] = nullptr;
    struct Case {
        int selected;
        int first_item; // item on line 0, or -1 for an up arrow there
        int last_item;  // item on line 9, or -1 for a down arrow there
        int selected_line;
    } cases[] = {{0, 0, -1, 0}, {4, 0, -1, 4}, {15, -1, -1, 5}, {29, -1, 29, 9}, {26, -1, 29, 6}};
    for (const Case &c : cases) {
        UiScreen s(100, 132);
        ui_draw_menu(items, nullptr, nullptr, c.selected, 0);
        const int first = std::clamp(c.selected - 5, 0, 20);
        for (int line = 0; line < 10; line++) {
            const int y = 8 + 12 * line;
            // An arrow takes the place of an item and is centred in the area, (100 - 6) / 2 = 47.
            // With item 15 selected, items 10 and 19 give way and 11 to 18 are readable.
            if (line == 0 && c.first_item < 0)
                EXPECT_EQ(s.glyph_at(47, y), UI_GLYPH_UP_ARROW) << c.selected;
            else if (line == 9 && c.last_item < 0)
                EXPECT_EQ(s.glyph_at(47, y), UI_GLYPH_DOWN_ARROW) << c.selected;
            else
                EXPECT_EQ(s.text_at(29, y, 7), names[first + line]) << c.selected << " line " << line;
        }
        const int y = 8 + 12 * c.selected_line;
        // From the frame at x 20: 3 pixels of margin, the arrow at 23, seven letters from 29 to
        // 70, then the other arrow at 71.
        EXPECT_EQ(s.glyph_at(23, y), UI_GLYPH_RIGHT_ARROW) << c.selected;
        EXPECT_EQ(s.glyph_at(71, y), UI_GLYPH_LEFT_ARROW) << c.selected;
        // The frame: 10 cells wide from x 20, (3 x 10 + 1) x 4 = 124 high from y 4.
        EXPECT_EQ(s.pixel(20, 4), UI_TEST_FOREGROUND);
        // The last column is 20 + 60 - 1 = 79 and the last row 4 + 124 - 1 = 127; the two checks
        // after this one lie one pixel outside the frame.
        EXPECT_EQ(s.pixel(79, 127), UI_TEST_FOREGROUND);
        EXPECT_EQ(s.pixel(19, 4), 0);
        EXPECT_EQ(s.pixel(80, 127), 0);
    }
}

TEST(UiMenu, SubItemsAreRightAlignedInverseWhenHighlightedWithTrianglesOnTheSelection) {
    UiScreen s(120, 60);
    const char *items[] = {"Volume", "Mode", nullptr};
    const char *subitems[] = {"50%", "Off"};
    const char highlights[] = {0, 1};
    // The last argument, 3, asks for both triangles; the call below passes 0 and gets neither.
    ui_draw_menu(items, subitems, highlights, 0, 3);
    s.dump("menu_subitems");
    // 13 cells wide from x 21; lines at y 20 and 32.
    EXPECT_EQ(s.text_at(30, 20, 6), "Volume");
    EXPECT_EQ(s.text_at(72, 20, 3), "50%");
    EXPECT_EQ(s.text_at(30, 32, 4), "Mode");
    // Highlighting is independent of the selection: "Off" is inverse while the first line is the
    // selected one.
    EXPECT_EQ(s.text_at(72, 32, 3, UI_COLOR_INVERSE), "Off");
    EXPECT_EQ(s.glyph_at(24, 20), UI_GLYPH_RIGHT_ARROW);
    // This cell starts on the last column of the "e" in "Volume", x 65. The triangle's own first
    // column is blank in every row, so both glyphs can still be read.
    EXPECT_EQ(s.glyph_at(65, 20), UI_GLYPH_LEFT_TRIANGLE);
    EXPECT_EQ(s.glyph_at(90, 20), UI_GLYPH_RIGHT_TRIANGLE);

    // Without arrow bits the selected line ends in the left arrow instead.
    ui_draw_menu(items, subitems, highlights, 1, 0);
    EXPECT_EQ(s.glyph_at(24, 32), UI_GLYPH_RIGHT_ARROW);
    EXPECT_EQ(s.glyph_at(90, 32), UI_GLYPH_LEFT_ARROW);
}

// x 12 is where six columns are centred, the tab counted with the five letters: 3 + (54 - 36) / 2.
// "hello world" would need eleven columns and breaks at its blank, while "world foo" fills the
// nine exactly.
TEST(UiMessageBox, WrapsAtBlanksCentresTabbedLinesAndKeepsEmptyLines) {
    UiScreen s(60, 100); // nine columns
    ui_draw_message_box("\tTitle\n\nhello world foo");
    s.dump("message_box");
    // Lines "\tTitle", "", "hello", "world foo": a box 10 cells wide, (3 x 4 + 1) x 4 = 52 high from y 24.
    EXPECT_EQ(s.text_at(12, 28, 5), "Title");
    // The empty line keeps its 12 pixels: y 40 is plain background between the title at 28 and
    // "hello" at 52.
    EXPECT_EQ(s.pixel(3, 40), UI_TEST_BACKGROUND);
    EXPECT_EQ(s.text_at(3, 52, 5), "hello");
    EXPECT_EQ(s.text_at(3, 64, 9), "world foo");
    EXPECT_EQ(s.pixel(0, 24), UI_TEST_FOREGROUND);
    EXPECT_EQ(s.pixel(59, 75), UI_TEST_FOREGROUND);
    EXPECT_EQ(s.pixel(0, 23), 0);
}

TEST(UiMessageBox, FullLineDropsTheBlankAfterItAndAWordWithoutBlanksIsCutHard) {
    UiScreen s(60, 100);
    ui_draw_message_box("abcdefghi jkl\nABCDEFGHIJKL");
    // Lines "abcdefghi", "jkl", "ABCDEFGHI", "JKL": from y 24 + 4, 12 apart.
    EXPECT_EQ(s.text_at(3, 28, 9), "abcdefghi");
    // The fourth cell is read as well, to show that the rest of a short line is background. "jkl"
    // starts at the left edge because the blank before it was dropped.
    EXPECT_EQ(s.text_at(3, 40, 4), "jkl ");
    EXPECT_EQ(s.text_at(3, 52, 9), "ABCDEFGHI");
    EXPECT_EQ(s.text_at(3, 64, 3), "JKL");
}

TEST(UiMessageBox, TextBeyondTheLinesThatFitKeepsItsLastLine) {
    UiScreen s(60, 40); // (80 - 8) / 24 = 3 lines
    std::string long_text;
    for (int i = 0; i < 4000; i++)
        long_text += i % 10 == 9 ? '\n' : char('a' + i % 26);
    ui_draw_message_box(long_text.c_str());
    // Three lines of nine: (3 x 3 + 1) x 4 = 40 high from y 0; the lines between the second and the text's
    // last are not shown.
    EXPECT_EQ(s.text_at(3, 4, 9), "abcdefghi");
    EXPECT_EQ(s.text_at(3, 16, 9), "klmnopqrs");
    EXPECT_EQ(s.text_at(3, 28, 9), "mnopqrstu");
    EXPECT_EQ(s.pixel(0, 39), UI_TEST_FOREGROUND);
}

// The screens' texts end in what the user must do; a text that wraps to more lines than the box holds
// still shows that prompt, centred on the box's last line, and the box keeps to the area.
TEST(UiMessageBox, OverlongTextStillShowsItsClosingPrompt) {
    UiScreen s(320, 224); // (448 - 8) / 24 = 18 lines of 52 columns
    std::string text;
    for (int i = 0; i < 20; i++)
        text += "line " + std::to_string(i) + "\n";
    text += "\n\tPress any key";
    ui_draw_message_box(text.c_str());
    // 18 lines: (3 x 18 + 1) x 8 / 2 = 220 high from y 2, 15 cells wide from x 115; the last line at
    // y 2 + 52 x 4 = 210, centred with its tab counted.
    EXPECT_EQ(s.text_at((320 - 14 * 6) / 2, 210, 13), "Press any key");
    EXPECT_EQ(s.text_at(118, 6, 6), "line 0");
    EXPECT_EQ(s.text_at(118, 198, 7), "line 16");
    EXPECT_EQ(s.pixel(115, 221), UI_TEST_FOREGROUND) << "the box's bottom edge";
}

// The corners are inclusive, so 10 to 59 is 50 wide. A flip measures from the far edge: left 100 -
// 1 - 59 = 40, top 80 - 1 - 44 = 35. In the last case the turned bitmap is 80 wide, so top is 80 -
// 1 - 59 = 20.
TEST(UiArea, VisibleAreaFollowsTheUsersOrientation) {
    struct Case {
        uint32_t game, text;
        int left, top, width, height;
    } cases[] = {
        {0, 0, 10, 5, 50, 40},
        {0, ORIENT_FLIP_X, 40, 5, 50, 40},
        {0, ORIENT_FLIP_Y, 10, 35, 50, 40},
        {ORIENT_SWAP_XY, ORIENT_SWAP_XY, 5, 10, 40, 50},
        {ORIENT_SWAP_XY | ORIENT_FLIP_X, ORIENT_SWAP_XY | ORIENT_FLIP_X, 5, 20, 40, 50},
    };
    for (const Case &c : cases) {
        UiScreen s(100, 80, c.game);
        // The constructor gave the user the game's orientation, so the text orientation is
        // replaced first and the area set again; the other order would leave the values of the old
        // orientation.
        active_machine->ui_text_orientation = c.text;
        ui_set_visible_area(10, 5, 59, 44);
        EXPECT_EQ(active_machine->ui_left, c.left) << c.game << "/" << c.text;
        EXPECT_EQ(active_machine->ui_top, c.top) << c.game << "/" << c.text;
        EXPECT_EQ(active_machine->ui_area_width, c.width) << c.game << "/" << c.text;
        EXPECT_EQ(active_machine->ui_area_height, c.height) << c.game << "/" << c.text;
    }
}

// Everything lies off centre, so a missed flip or swap moves it. The list is drawn without
// clearing, which would wipe out what came before.
void draw_scene() {
    ui_draw_box(2, 3, 40, 20);
    ui_draw_string("Rot", 4, 5);
    ui_draw_slider_bar(4, 14, 30, 8, 60);
    // "cd" would reach x 74, past the 64 columns, and wraps to y 39. The scene therefore also
    // tests that wrapping uses the width the user sees.
    const UiTextItem items[] = {{"ab cd", UI_COLOR_INVERSE, 44, 30}, {nullptr, 0, 0, 0}};
    ui_draw_text_list(items, 0, 0);
}

// Every orientation of the user's, and a 16-bit screen, show the user the same picture: text and boxes
// land on the same screen area.
TEST(UiArea, EveryOrientationAndDepthShowsTheUserTheSamePicture) {
    std::string upright;
    {
        // The inner block ends this screen before the others are built, since all of them use the
        // one global machine. Only the picture, a string, is kept.
        UiScreen s(64, 48);
        draw_scene();
        upright = s.picture();
    }
    for (uint32_t o = 0; o < 8; o++)
        for (int depth : {8, 16}) {
            UiScreen s(64, 48, o, depth);
            // The size is given in the game's orientation, which is also the user's, so the area
            // stays 64 x 48 even when the bitmap is turned. Otherwise the pictures could not be
            // compared row by row.
            EXPECT_EQ(s.area_width(), 64);
            EXPECT_EQ(s.area_height(), 48);
            draw_scene();
            if (o == 5 && depth == 8) s.dump("rotated");
            EXPECT_EQ(s.picture(), upright) << "orientation " << o << " depth " << depth;
        }
}

} // namespace

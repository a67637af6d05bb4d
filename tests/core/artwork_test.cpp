// Artwork layers: pictures written by the tests' own PNG encoder are loaded, scaled into the layer in every
// orientation and given game colours; overlay shades are counted and placed without dividing by zero or
// running past the colours given; backdrops and overlays are blended into memory bitmaps against golden
// pictures; and a machine whose artwork is missing or damaged logs why and runs without it.
#include "artwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../file_helpers.h"
#include "../returning_user.h"
#include "dos/options.h"
#include "drawgfx.h"
#include "driver.h"
#include "fake_cpu.h"
#include "log_capture.h"
#include "memory.h"
#include "osdepend.h"
#include "palette.h"
#include "palette_machine.h"
#include "png_maker.h"
#include "test_machine.h"

using test_files::ScratchDir;

namespace {

// An 8-bit bitmap from rows of digits (pen = digit), and back.
EmuBitmap *bitmap_of(const std::vector<std::string> &rows) {
    // The first row sets the width, so no later row may be longer. The caller frees the bitmap
    // with osd_free_bitmap.
    EmuBitmap *b = osd_alloc_bitmap(int(rows[0].size()), int(rows.size()), 8);
    for (size_t y = 0; y < rows.size(); y++)
        for (size_t x = 0; x < rows[y].size(); x++)
            b->line[y][x] = uint8_t(rows[y][x] - '0');
    return b;
}
// Pens 0 to 9 come back as the digits bitmap_of takes. Pen 255 has a character of its own, since
// adding it to '0' would wrap around to '/'.
std::vector<std::string> rows_of(const EmuBitmap *b, char pen255 = '.') {
    std::vector<std::string> rows;
    for (int y = 0; y < b->height; y++) {
        std::string row;
        for (int x = 0; x < b->width; x++)
            row += b->line[y][x] == 255 ? pen255 : char('0' + b->line[y][x]);
        rows.push_back(row);
    }
    return rows;
}

// Gives each test a scratch artwork directory, artwork switched on, orientation 0 and a blank
// MachineSpec. The code under test reads these through globals, so a test changes the globals or
// spec_ directly and TearDown puts the old state back.
class Artwork : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_dir_ = directory_options;
        saved_options_ = game_options;
        saved_orientation_ = active_machine->orientation;
        directory_options.artwork = dir_.path();
        game_options.artwork = 1;
        active_machine->orientation = 0;
        spec_.total_colors = 256;
        // Points into the fixture itself, so TearDown has to clear it before the fixture is
        // destroyed.
        current_spec = &spec_;
    }
    void TearDown() override {
        directory_options = saved_dir_;
        game_options = saved_options_;
        active_machine->orientation = saved_orientation_;
        current_spec = nullptr;
    }
    // An ASSERT leaves just the function it stands in: if the picture cannot be written, the
    // failure is recorded but the calling test carries on.
    void make(const char *name, int width, int height, int depth, int entries,
              const std::string &extra = "") {
        ASSERT_TRUE(make_test_png(dir_ / name, width, height, depth, 3, entries, "01234", extra));
    }

    ScratchDir dir_;
    MachineSpec spec_{};
    DirectoryOptions saved_dir_;
    GameOptions saved_options_{};
    uint32_t saved_orientation_ = 0;
    LogCapture log_;
};

TEST_F(Artwork, OptionOffLoadsNothingAndOpensNoFile) {
    game_options.artwork = 0;
    // The file does not exist, so an attempt to open it would be logged. The same call with the
    // option on, below, proves that, which gives the empty log here its meaning.
    EXPECT_EQ(artwork_load_scaled("missing.png", 0, 256, 32, 32), nullptr);
    EXPECT_EQ(log_.text(), "");
    game_options.artwork = 1;
    EXPECT_EQ(artwork_load_scaled("missing.png", 0, 256, 32, 32), nullptr);
    EXPECT_EQ(log_.text(), "Unable to open PNG missing.png\n");
}

// The picture fills the layer exactly, per display axis, whatever the orientation: each layer pixel shows
// the picture pixel that lies under it in game orientation.
TEST_F(Artwork, PictureIsScaledToFillTheLayerInEveryOrientation) {
    // Sizes and factors are in game orientation. With ORIENT_SWAP_XY the bitmap has the axes
    // exchanged: a 16 x 8 picture with factors 4 and 2 fills 64 x 16 in the game and a bitmap 16
    // wide and 64 high.
    struct Case {
        uint32_t orientation;
        int picture_w, picture_h; // game orientation
        int factor_x, factor_y;   // game orientation, powers of two so that the zoom's steps are exact
        int depth;
    };
    const Case cases[] = {
        {0, 160, 120, 2, 2, 8},
        {0, 16, 8, 2, 4, 4},
        {ORIENT_FLIP_X, 16, 8, 2, 4, 4},
        {ORIENT_FLIP_Y, 16, 8, 4, 2, 4},
        {ORIENT_SWAP_XY, 16, 8, 2, 4, 4},
        {ORIENT_SWAP_XY | ORIENT_FLIP_X, 16, 8, 4, 2, 4},
        {ORIENT_SWAP_XY | ORIENT_FLIP_X | ORIENT_FLIP_Y, 16, 8, 2, 4, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation) + ", " + std::to_string(c.picture_w) +
                     " wide");
        active_machine->orientation = c.orientation;
        make("art.png", c.picture_w, c.picture_h, c.depth, 16);
        const int game_w = c.picture_w * c.factor_x, game_h = c.picture_h * c.factor_y;
        const bool swap = c.orientation & ORIENT_SWAP_XY;
        const int width = swap ? game_h : game_w, height = swap ? game_w : game_h; // as the screen bitmap
        ArtworkLayer *layer = artwork_load_scaled("art.png", 4, 16, width, height);
        ASSERT_NE(layer, nullptr) << log_.text();
        ASSERT_EQ(layer->indexed->width, width);
        ASSERT_EQ(layer->indexed->height, height);
        EXPECT_EQ(layer->shown->width, width);
        EXPECT_EQ(layer->shown->height, height);
        EXPECT_EQ(layer->vector_bitmap, nullptr);
        EXPECT_EQ(layer->start_pen, 4);
        ASSERT_EQ(layer->pens_used, 16); // every index of the picture is used, so none is renumbered
        // Mismatches are counted, so a bad scale gives one failure per case and not one per pixel.
        int wrong = 0;
        for (int dy = 0; dy < height; dy++)
            for (int dx = 0; dx < width; dx++) {
                // Goes from bitmap to picture: undo the flips along the bitmap's axes, then swap,
                // then divide by the factors. With swap and flip x, a 16 x 64 bitmap and factors 4
                // and 2, dx 0 and dy 5 become 15 and 5, swap to x 5 and y 15, and land on picture
                // pixel (1, 7). Swapping first would flip the wrong axis.
                int x = c.orientation & ORIENT_FLIP_X ? width - 1 - dx : dx;
                int y = c.orientation & ORIENT_FLIP_Y ? height - 1 - dy : dy;
                if (swap) std::swap(x, y);
                wrong += layer->indexed->line[dy][dx] != png_maker_index(x / c.factor_x, y / c.factor_y, 16);
            }
        EXPECT_EQ(wrong, 0);
        uint8_t rgb[3];
        png_maker_color(5, rgb);
        // The palette holds three bytes per colour counted from the picture's first colour, not
        // from start_pen, so colour 5 begins at byte 15.
        EXPECT_EQ(std::memcmp(layer->artwork_palette + 15, rgb, 3), 0);
        artwork_release(layer);
    }
}

TEST_F(Artwork, VectorMachinesGetAThirdClearedBitmap) {
    // Has to be set before the allocation, which picks the bitmaps from the current spec. The
    // other tests leave the attribute clear and get a null vector_bitmap.
    spec_.video_attributes = VIDEO_IS_VECTOR;
    ArtworkLayer *layer = artwork_alloc(40, 30);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layer->vector_bitmap, nullptr);
    EXPECT_EQ(layer->vector_bitmap->width, 40);
    EXPECT_EQ(layer->vector_bitmap->height, 30);
    int lit = 0;
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++)
            lit += layer->vector_bitmap->line[y][x] != 0 || layer->indexed->line[y][x] != 0;
    EXPECT_EQ(lit, 0);
    artwork_release(layer);
}

TEST_F(Artwork, PictureWithMoreColoursThanAllowedIsRefused) {
    // Sixteen colours against a limit of 15, the smallest excess there can be.
    make("art.png", 8, 8, 4, 16);
    EXPECT_EQ(artwork_load_scaled("art.png", 0, 15, 8, 8), nullptr);
    const std::string log = log_.text();
    EXPECT_NE(log.find("Too many colors in overlay.\nColors found: 16  Max Allowed: 15\n"), std::string::npos)
        << log;
}

// In the shared and direct pen modes a colour change reaches the colour's pen only at the next pen
// update; the shown picture is drawn in those pens, so it must show the artwork's colours in every mode.
TEST_F(Artwork, ShownPictureHasTheArtworksColoursInEveryPenMode) {
    struct Case {
        const char *name;
        int total_colors;
        uint32_t attributes;
    };
    const Case cases[] = {
        {"one to one", 32, VIDEO_MODIFIES_PALETTE},
        {"shared", 300, VIDEO_MODIFIES_PALETTE},
        {"direct 8-bit", 300, VIDEO_MODIFIES_PALETTE | VIDEO_NEEDS_16BIT},
    };
    // Red, green, blue and white: exact in the 3-3-2 pens of the direct mode, and no game colour.
    const uint8_t art[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PaletteMachine m;
        m.bind(c.total_colors, c.attributes, [](int i) { return Rgb{uint8_t(i), 0x40, 0x80}; });
        ASSERT_EQ(palette_alloc_tables(), 0);
        palette_setup();
        ArtworkLayer *layer = artwork_alloc(4, 2);
        ASSERT_NE(layer, nullptr);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 4; x++)
                layer->indexed->line[y][x] = uint8_t((x + y) % 4);
        layer->pens_used = 4;
        layer->start_pen = 16;
        artwork_set_pens(layer, &art[0][0]);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 4; x++) {
                Rgb shown{};
                osd_get_pen_rgb(layer->shown->line[y][x], &shown[0], &shown[1], &shown[2]);
                const uint8_t *want = art[(x + y) % 4];
                EXPECT_EQ(shown, (Rgb{want[0], want[1], want[2]})) << x << "," << y;
            }
        artwork_release(layer);
    }
}

// A layer made by hand: pixels of the given colour indices, its palette and transparency.
struct Overlay {
    ArtworkLayer *layer;
    // Lays the colours out in one row in index order. Counts {6, 4} with three pens give a bitmap
    // 11 wide: six pixels of 0, four of 1 and one of 2. Transparent colours must come first, as
    // alpha has one value for each of them and its size becomes transparent_pens.
    Overlay(const std::vector<int> &pixel_counts, int pens_used, int start_pen,
            const std::vector<uint8_t> &rgb, const std::vector<uint8_t> &alpha) {
        int total = 0;
        for (int n : pixel_counts)
            total += n;
        layer = artwork_alloc(total + 1, 1); // one pixel of the last, opaque colour
        int x = 0;
        for (size_t i = 0; i < pixel_counts.size(); i++)
            for (int k = 0; k < pixel_counts[i]; k++)
                layer->indexed->line[0][x++] = uint8_t(i);
        layer->indexed->line[0][x] = uint8_t(pens_used - 1);
        layer->pens_used = pens_used;
        layer->start_pen = start_pen;
        // Zeroed, so colours that rgb does not list are black. The copy below is capped at the
        // palette's size in case rgb is longer.
        layer->artwork_palette = static_cast<uint8_t *>(std::calloc(size_t(pens_used) * 3, 1));
        std::copy_n(rgb.begin(), std::min(rgb.size(), size_t(pens_used) * 3), layer->artwork_palette);
        layer->transparent_pens = int(alpha.size());
        // The extra byte keeps the request above zero when alpha is empty.
        layer->transparency = static_cast<uint8_t *>(std::malloc(alpha.size() + 1));
        std::copy(alpha.begin(), alpha.end(), layer->transparency);
    }
    ~Overlay() { artwork_release(layer); }
};

// The colours left for extra shades are shared out by the pixels each transparent colour covers; when
// none are left, or fewer overlay pixels than colours, the counts still come out (no division by zero).
TEST_F(Artwork, ShadeCountsShareTheColoursLeftAndNeverDivideByZero) {
    // The expected counts fit this sum: spare is available minus pens_used minus two per
    // transparent colour, a step is the covered pixels divided by spare but at least 1, and a
    // colour gets its pixels divided by the step, plus 3. For 30 and 10 pixels with 16 colours and
    // 3 pens, spare is 9, the step 40 / 9 = 4, and the counts 7 + 3 and 2 + 3. With no spare
    // colours, every count is 0.
    struct Case {
        const char *name;
        int available, pens_used;
        std::vector<int> pixels; // per transparent colour
        std::vector<int> shades;
        bool too_many; // the "vector colors may be wrong" line
    };
    const Case cases[] = {
        {"one shade per pixel", 16, 3, {6, 4}, {9, 7}, false},
        {"four pixels per shade", 16, 3, {30, 10}, {10, 5}, false},
        {"no colours left at all", 2, 4, {5, 5}, {0, 0}, true},
        {"fewer colours than none", 1, 4, {5, 5}, {0, 0}, true},
        {"fewer overlay pixels than colours", 256, 2, {1}, {4}, false},
        {"no overlay pixels", 64, 3, {0, 0}, {3, 3}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The log lives as long as the fixture, so without this the message of one case would be
        // counted again in the next.
        log_.clear();
        Overlay o(c.pixels, c.pens_used, 0, {}, std::vector<uint8_t>(c.pixels.size(), 255));
        int *shades = overlay_count_shades(o.layer, c.available);
        ASSERT_NE(shades, nullptr);
        // The array has one count per transparent colour and belongs to the caller, who frees it.
        EXPECT_EQ(std::vector<int>(shades, shades + c.pixels.size()), c.shades);
        std::free(shades);
        EXPECT_EQ(log_.count("Too many colors in overlay. Vector colors may be wrong.\n"),
                  c.too_many ? 1 : 0);
    }
}

TEST_F(Artwork, FourShadesSplitTheBrightnessIntoQuartersOfBrighterColours) {
    // Colour 0 is a transparent blue, colour 1 opaque; five colours leave room for three extra shades.
    Overlay o({7}, 2, 10, {0, 0, 200, 9, 9, 9}, {255});
    // The filler 0xee marks colours that must stay unwritten. The table covers pens from 0, so the
    // layer's pens 10 to 14 are bytes 30 to 44, and byte 45 is the first that must be left alone.
    std::vector<uint8_t> palette(3 * 24, 0xee);
    ASSERT_EQ(overlay_build_shade_tables(o.layer, palette.data(), 5), 1);
    // Pens 10 and 11 are the layer's own colours; the extra shades follow at 12 to 14. Blue climbs
    // from 200 to 255 in three equal steps of 55 / 3, rounded: 218, 237, 255. The zeros stay zero,
    // which keeps the hue.
    const std::vector<uint8_t> expected = {0, 0, 200, 9, 9, 9, 0, 0, 218, 0, 0, 237, 0, 0, 255};
    EXPECT_EQ(std::vector<uint8_t>(palette.begin() + 30, palette.begin() + 45), expected);
    EXPECT_EQ(palette[45], 0xee);
    // Each shade takes 64 brightness values. The darkest quarter maps to the colour's own pen 10,
    // then 64 to 127 give pen 12, 128 to 191 pen 13 and the rest pen 14. Pen 11 is skipped because
    // it is the opaque colour.
    for (int m = 0; m < 256; m++)
        EXPECT_EQ(o.layer->shade_table[m], m < 64 ? 10 : 12 + (m / 64 - 1)) << m;
}

TEST_F(Artwork, ShadeValueFollowsTheTransparencyAndKeepsTheHue) {
    Overlay o({1}, 2, 0, {255, 128, 0, 0, 0, 0}, {128});
    std::vector<uint8_t> palette(3 * 8, 0xee);
    ASSERT_EQ(overlay_build_shade_tables(o.layer, palette.data(), 4), 1); // one shade: no extra colours
    // Each component is scaled by 128 / 255: 255 becomes 128, 128 becomes 64 and 0 stays 0.
    EXPECT_EQ(std::vector<uint8_t>(palette.begin(), palette.begin() + 3), (std::vector<uint8_t>{128, 64, 0}));
    for (int m = 0; m < 256; m++)
        ASSERT_EQ(o.layer->shade_table[m], 0);
}

// Counts that round past the colours given (17 pixels over 9 spare colours) stop at the last colour.
TEST_F(Artwork, ExtraShadesNeverReachPastTheColoursGiven) {
    // By the sum used for the counts above, the two colours ask for 12 and 11 shades. The first
    // shade of each is its own pen, so 21 extra pens are wanted where only 16 - 3 = 13 are left.
    Overlay o({9, 8}, 3, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90}, {255, 255});
    std::vector<uint8_t> palette(3 * 40, 0xee);
    ASSERT_EQ(overlay_build_shade_tables(o.layer, palette.data(), 16), 1);
    // The layer owns pens 3 to 18, so the untouched part starts at pen 19, byte 57.
    for (size_t i = 3 * (3 + 16); i < palette.size(); i++)
        ASSERT_EQ(palette[i], 0xee) << "colour " << i / 3;
    // shade_table is a run of 256-entry tables, one per transparent colour; colour i starts at 256
    // * i.
    for (int i = 0; i < 2; i++)
        for (int m = 0; m < 256; m++) {
            const int pen = o.layer->shade_table[256 * i + m];
            ASSERT_TRUE(pen >= 3 && pen < 3 + 16) << i << " " << m << " " << pen;
        }
    // The zero-divisor counts build tables too.
    Overlay none({5, 5}, 4, 0, {}, {255, 255});
    std::vector<uint8_t> small(3 * 8, 0xee);
    ASSERT_EQ(overlay_build_shade_tables(none.layer, small.data(), 2), 1);
    // With no extra shades, every brightness maps to the colour's own pen: 0 throughout the first
    // table and 1 throughout the second.
    for (int m = 0; m < 512; m++)
        ASSERT_EQ(none.layer->shade_table[m], m / 256);
}

// Pens 0 and 5 are black on the display.
void make_pens_0_and_5_black() {
    // The other pens get a very dark colour that is still not black, so a test for nearly black
    // would fail here.
    for (int pen = 0; pen < 256; pen++)
        osd_modify_pen(pen, 1, 2, 3);
    osd_modify_pen(0, 0, 0, 0);
    osd_modify_pen(5, 0, 0, 0);
    // The drawing functions under test go by black_pen_table, which follows the display when this
    // is called. Without the call they would work from the pens of an earlier test.
    artwork_update_black_pens();
}

TEST_F(Artwork, BlackPensAreReadBackFromTheDisplay) {
    make_pens_0_and_5_black();
    EXPECT_EQ(artwork_update_black_pens(), 0) << "nothing changed";
    osd_modify_pen(7, 0, 0, 0);
    EXPECT_EQ(artwork_update_black_pens(), 1);
    for (int pen = 0; pen < 256; pen++)
        EXPECT_EQ(black_pen_table[pen], pen == 0 || pen == 5 || pen == 7) << pen;
    // A single step of blue is enough to stop a pen being black. The return value reports a change
    // in this direction as well.
    osd_modify_pen(7, 0, 0, 1);
    EXPECT_EQ(artwork_update_black_pens(), 1);
    EXPECT_EQ(black_pen_table[7], 0);
}

TEST_F(Artwork, BackdropShowsThroughTheBlackPixelsOfTheArea) {
    make_pens_0_and_5_black();
    struct Case {
        uint32_t orientation;
        std::vector<std::string> expected;
    };
    // The 3 x 2 source lies at (2, 1). In row 1 the pens 0, 5, 0 at columns 2 to 4 are black and
    // become 7, 8, 9; in row 2 column 2 holds pen 1 and keeps it. With ORIENT_FLIP_X the area
    // moves to columns 6 - 3 - 2 = 1 to 3, but the source pixels keep their left-to-right order.
    const Case cases[] = {
        {0, {"105050", "057891", "111340"}},
        {ORIENT_FLIP_X, {"105050", "078901", "111400"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.orientation);
        active_machine->orientation = c.orientation;
        EmuBitmap *dest = bitmap_of({"105050", "050501", "111000"});
        EmuBitmap *source = bitmap_of({"789", "234"});
        const ClipRect clip{0, 4, 0, 2};
        artwork_copy_into_black(dest, source, 2, 1, &clip);
        EXPECT_EQ(rows_of(dest), c.expected);
        osd_free_bitmap(dest);
        osd_free_bitmap(source);
    }
}

TEST_F(Artwork, ElementsShowTheBackdropWhereTheirPenIsBlack) {
    make_pens_0_and_5_black();
    // Pixel value 1 tells the two cases apart: through the table it is pen 5, which is black,
    // while as a raw pen it is 1 and is drawn.
    uint16_t table[4] = {0, 5, 6, 7};
    struct Case {
        const char *name;
        uint16_t *colortable;
        std::vector<std::string> expected;
    };
    // Element 1 is drawn flipped in x at column 1, so its rows read 21 and 03. Through the table
    // the first row is pens 6 and 5: the 6 is drawn and the black 5 shows the backdrop's 3 from
    // the same screen position, giving 9639. In the second row pixel 0 is black either way and
    // shows the backdrop's 6.
    const Case cases[] = {
        {"colour table", table, {"9639", "9679"}},
        {"raw pens", nullptr, {"9219", "9639"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EmuBitmap *pixels = bitmap_of({"00", "00", "12", "30"}); // element 1 is 12 / 30
        GfxSet set{};
        set.width = 2;
        set.height = 2;
        set.pixels = pixels;
        set.count = 2;
        set.color_granularity = 4;
        set.colortable = c.colortable;
        set.color_codes = 1;
        EmuBitmap *dest = bitmap_of({"9999", "9999"});
        EmuBitmap *backdrop = bitmap_of({"1234", "5648"});
        // Code 3 and colour 1 wrap to element 1 and colour code 0.
        draw_gfx_element_with_backdrop(dest, &set, 3, 1, 1, 0, 1, 0, nullptr, backdrop);
        EXPECT_EQ(rows_of(dest), c.expected);
        osd_free_bitmap(dest);
        osd_free_bitmap(backdrop);
        osd_free_bitmap(pixels);
    }
}

TEST_F(Artwork, OverlayColoursOnlyTheLitPixelsItCovers) {
    uint16_t pens[4] = {2, 0, 0, 0}; // pen 2 is the machine's unlit background
    // The array is local to the test, so the old pointer must be back before the test returns. The
    // checks in between are EXPECTs, which do not leave the function early.
    uint16_t *saved_pens = active_machine->pens;
    active_machine->pens = pens;
    EmuBitmap *dest = bitmap_of({"2309", "0222"});
    ArtworkLayer layer{};
    layer.shown = bitmap_of({"567", "123"}); // narrower than the screen
    artwork_overlay_lit_pixels(dest, &layer);
    // Lit means different from pens[0], here 2, so pen 0 counts as lit and is replaced. The last
    // column lies outside the overlay and keeps its 9.
    EXPECT_EQ(rows_of(dest), (std::vector<std::string>{"2679", "1222"}));
    osd_free_bitmap(dest);
    osd_free_bitmap(layer.shown);

    // Rows long enough to be blended several pixels at a time, with pens around the unlit one and at the
    // byte's edges.
    const uint8_t values[] = {0x00, 0x01, 0x7f, 0x80, 0x81, 0xfe, 0xff};
    for (uint16_t unlit : {0x00, 0x80, 0xff}) {
        SCOPED_TRACE(unlit);
        pens[0] = unlit;
        // A width of 21 is no multiple of 4 or 8, so a row handled in groups of either size also
        // has a remainder to blend.
        dest = osd_alloc_bitmap(21, 3, 8);
        layer.shown = osd_alloc_bitmap(21, 3, 8);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 21; x++) {
                // Stepping by 5 modulo 7 visits all seven values in every seven columns, and the
                // row term shifts the pattern, so each value meets different positions within a
                // group.
                dest->line[y][x] = values[(x * 5 + y * 3) % 7];
                // Runs from 0x40 to 0x7e without repeating and shares no value with the screen's
                // pens, so a pixel taken from the wrong place or left unblended is noticed.
                layer.shown->line[y][x] = uint8_t(0x40 + x + 21 * y);
            }
        artwork_overlay_lit_pixels(dest, &layer);
        int wrong = 0;
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 21; x++) {
                const uint8_t before = values[(x * 5 + y * 3) % 7];
                wrong += dest->line[y][x] != (before == unlit ? before : uint8_t(0x40 + x + 21 * y));
            }
        EXPECT_EQ(wrong, 0);
        osd_free_bitmap(dest);
        osd_free_bitmap(layer.shown);
    }
    active_machine->pens = saved_pens;
}

TEST_F(Artwork, CirclesAreFilledInsideASquareOfPen255) {
    struct Case {
        int radius;
        std::vector<std::string> expected;
    };
    // The square is twice the radius on each side. For radius 1 every pixel of the 2 x 2 square is
    // inside, so no pen 255 is left.
    const Case cases[] = {
        {1, {"11", "11"}},
        {3, {"..11..", ".1111.", "111111", "111111", ".1111.", "..11.."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.radius);
        EmuBitmap *circle = artwork_create_circle(c.radius, 1);
        ASSERT_NE(circle, nullptr);
        EXPECT_EQ(rows_of(circle), c.expected);
        osd_free_bitmap(circle);
    }
}

TEST_F(Artwork, ElementsAreScaledFromTheFirstElementsAreaToTheScreen) {
    for (uint32_t orientation : {0u, ORIENT_SWAP_XY}) {
        SCOPED_TRACE(orientation);
        active_machine->orientation = orientation;
        // The first element spans 100 x 50, which sets the scale for all of them: 3 across and 2
        // down for a 300 x 100 screen. An x1 of -1 ends the list.
        ArtworkElement elements[] = {
            {0, 99, 0, 49, {1, 2, 3, 4}},
            {10, 20, 5, -1, {5, 6, 7, 8}},
            {50, 99, 25, 49, {9, 10, 11, 12}},
            {-1, 7, 7, 7, {0, 0, 0, 0}},
        };
        // The screen bitmap's size: 300 x 100 in game orientation.
        if (orientation & ORIENT_SWAP_XY)
            artwork_elements_scale(elements, 100, 300);
        else
            artwork_elements_scale(elements, 300, 100);
        // The end coordinates are multiplied as they stand, so 99 becomes 297 and not 299. The y2
        // of -1 in the second element is kept rather than scaled to -2, and the end entry keeps
        // its 7s.
        const int expected[4][4] = {{0, 297, 0, 98}, {30, 60, 10, -1}, {150, 297, 50, 98}, {-1, 7, 7, 7}};
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(elements[i].x1, expected[i][0]) << i;
            EXPECT_EQ(elements[i].x2, expected[i][1]) << i;
            EXPECT_EQ(elements[i].y1, expected[i][2]) << i;
            EXPECT_EQ(elements[i].y2, expected[i][3]) << i;
        }
        // The values after the coordinates must come through the scaling unchanged.
        EXPECT_EQ(elements[2].extra[3], 12);
    }
}

// A running machine that lays an overlay over its picture: with the file it shows the artwork's colours
// over its lit pixels; with the file missing or damaged it logs why and runs its frames without it.
const ReadMapEntry machine_reads[] = {{0x0000, 0xffff, MAP_ROM}, {MAP_END}};
const WriteMapEntry machine_writes[] = {{0x0000, 0xffff, MAP_RAM}, {MAP_END}};
const RomModule machine_roms[] = {ROM_REGION(0x10000), ROM_END()};

// The video callbacks have no parameter for test data, so the file name goes in and the results
// come out through these variables, which the test resets for each case.
ArtworkLayer *running_overlay;
const char *overlay_file;
int frames_drawn;
std::vector<std::string> shown_rgb; // the screen's colours after the first frame, "r,g,b" per pixel

// Returns 0 even if the load gave a null pointer; this is what lets the machine run without its
// artwork.
int start_with_overlay() {
    running_overlay = artwork_load_screen_size(overlay_file, 16, 16);
    return 0;
}
// Also runs in the cases where nothing was loaded and the pointer is null. Clearing it keeps a
// later case from seeing a released layer.
void stop_overlay() {
    artwork_release(running_overlay);
    running_overlay = nullptr;
}
// The left half lit in colour 1, the right half the unlit colour 0, then the overlay.
void draw_with_overlay(EmuBitmap *bitmap, int) {
    // Clip edges are inclusive, so on the 8-pixel-wide screen the left half is columns 0 to 3.
    const ClipRect left{0, bitmap->width / 2 - 1, 0, bitmap->height - 1};
    fill_bitmap_area(bitmap, active_machine->pens[0], nullptr);
    fill_bitmap_area(bitmap, active_machine->pens[1], &left);
    // Has to come after both fills: the overlay decides what to colour by comparing the pixels
    // already drawn with pens[0].
    if (running_overlay != nullptr) artwork_overlay_lit_pixels(bitmap, running_overlay);
    frames_drawn++;
}

TEST_F(Artwork, MachineShowsItsOverlayOrRunsWithoutIt) {
    struct Case {
        const char *file;
        const char *damage; // nullptr: no file at all
        const char *message;
    };
    // An empty damage string writes an intact picture. Each failing case is matched by a part of
    // the log, as a full run may log other lines too.
    const Case cases[] = {
        {"good.png", "", nullptr},
        {"missing.png", nullptr, "Unable to open PNG missing.png\n"},
        {"crc.png", "bad_crc", "CRC check failed while reading PNG chunk tEXt\n"},
        {"cut.png", "truncated", "Unexpected EOF in PNG"},
    };
    const std::vector<uint8_t> machine_colors = {10, 10, 10, 250, 250, 250};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        if (c.damage != nullptr) make(c.file, 4, 2, 4, 16, c.damage);
        log_.clear();
        FakeCpuTable table;
        TestMachine machine{{test_cpu(CPU_Z80, 4000000)}};
        machine.spec.cpu[0].memory_read = machine_reads;
        machine.spec.cpu[0].memory_write = machine_writes;
        machine.game.rom = machine_roms;
        machine.spec.screen_width = 8;
        machine.spec.screen_height = 4;
        machine.spec.visible_area = {0, 7, 0, 3};
        machine.spec.total_colors = 32;
        machine.spec.video_attributes = VIDEO_MODIFIES_PALETTE;
        // Only the first two of the 32 colours are set by the machine; the others start black. The
        // vector must outlive the run, because the game's palette pointer refers to its data.
        std::vector<uint8_t> colors(32 * 3, 0);
        std::copy(machine_colors.begin(), machine_colors.end(), colors.begin());
        machine.game.palette = colors.data();
        machine.spec.video_start = start_with_overlay;
        machine.spec.video_stop = stop_overlay;
        machine.spec.video_update = draw_with_overlay;
        overlay_file = c.file;
        frames_drawn = 0;
        shown_rgb.clear();
        game_options = GameOptions{};
        game_options.artwork = 1;
        game_options.errorlog = error_log;
        // Static because the hook below captures nothing and so cannot reach a local variable. The
        // assignment is separate since a static's initialiser runs once, not once per case.
        static bool loaded;
        loaded = false;
        // Records the screen on its first call, recognised by shown_rgb being empty, and ends the
        // run once three frames are drawn. The recording must happen during the run, since
        // stop_overlay clears running_overlay.
        frame_quit_hook = [] {
            if (shown_rgb.empty()) {
                loaded = running_overlay != nullptr;
                const EmuBitmap *screen = active_machine->screen_bitmap;
                for (int y = 0; y < screen->height; y++)
                    for (int x = 0; x < screen->width; x++) {
                        uint8_t r, g, b;
                        // Colours are compared rather than pen numbers, because the layer may
                        // renumber its pens when it drops unused ones.
                        osd_get_pen_rgb(screen->line[y][x], &r, &g, &b);
                        shown_rgb.push_back(std::to_string(r) + "," + std::to_string(g) + "," +
                                            std::to_string(b));
                    }
            }
            return frames_drawn >= 3 ? 1 : 0;
        };
        write_returning_user_settings(machine.game.name);
        EXPECT_EQ(emulate_game_entry(&machine.game), 0);
        frame_quit_hook = nullptr;
        EXPECT_EQ(frames_drawn, 3);
        // An ASSERT, as the loop below indexes all 8 x 4 entries and must not run on a shorter
        // vector.
        ASSERT_EQ(shown_rgb.size(), 32u);
        const std::string log = log_.text();
        // The overlay must be present exactly when the case expects no message.
        EXPECT_EQ(loaded, c.message == nullptr) << log;
        if (c.message != nullptr) {
            EXPECT_NE(log.find(c.message), std::string::npos) << log;
        }
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 8; x++) {
                // Without an overlay the left half shows the machine's colour 1. The right half is
                // unlit, so it stays 10,10,10 in every case, even under a loaded overlay.
                std::string expected = x >= 4 ? "10,10,10" : "250,250,250";
                if (loaded && x < 4) {
                    // The 4 x 2 picture doubled onto the 8 x 4 screen; dropping its unused pens keeps the
                    // colours.
                    uint8_t rgb[3];
                    // Halving the coordinates finds the picture pixel: screen (3, 2) shows picture
                    // pixel (1, 1).
                    png_maker_color(png_maker_index(x / 2, y / 2, 16), rgb);
                    expected =
                        std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," + std::to_string(rgb[2]);
                }
                EXPECT_EQ(shown_rgb[size_t(y) * 8 + x], expected) << x << "," << y;
            }
    }
}

} // namespace

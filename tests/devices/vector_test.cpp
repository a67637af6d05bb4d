// The vector display: lines drawn into memory bitmaps against golden pictures, the colour and gamma
// tables, clipping, list overflow, the comparison of one frame's list with the last, and dirty marking
// that stays inside the dirty maps however tall or wide the display is.
#include "devices/vector.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "../core/log_capture.h"
#include "artwork.h"
#include "vector_screen.h"

using vectest::Options;
using vectest::point;
using vectest::VectorScreen;

namespace {

// Lines from the centre in ten directions with every colour, a dot, and a half-bright red line drawn
// there and back along the same pixels, so that additive and maximum mixing differ.
void star_scene() {
    // Ten end points for seven colours: the colours run 1 to 7, then 1 to 3 again.
    const int ends[][2] = {{60, 24}, {60, 44}, {32, 44}, {4, 44},  {4, 24},
                           {4, 4},   {32, 4},  {60, 4},  {60, 30}, {40, 44}};
    // A point of intensity 0 moves the beam without drawing. The loop does the same after each
    // ray, so the next one starts from the centre again.
    point(32, 24, 0, 0);
    int color = 1;
    for (const auto &e : ends) {
        point(e[0], e[1], color, 255);
        point(32, 24, 0, 0);
        color = color % 7 + 1;
    }
    // A dark move followed by a lit point at the same place gives a line of no length, which is
    // the dot.
    point(10, 10, 7, 0);
    point(10, 10, 7, 255);
    point(5, 40, 0, 0);
    point(58, 40, 4, 128);
    point(5, 40, 4, 128);
}

// The options are given in the order antialias, translucency, beam, flicker, orientation. With
// clipped set, the scene is drawn inside a rectangle smaller than the screen.
struct GoldenCase {
    const char *name;
    Options options;
    bool clipped;
};

TEST(VectorPicture, LinesMatchGoldenPictures) {
    const GoldenCase cases[] = {
        {"plain_translucent", {0, 1, VECTOR_BEAM_ONE_PIXEL, 0, 0}, false},
        {"plain_opaque", {0, 0, VECTOR_BEAM_ONE_PIXEL, 0, 0}, false},
        {"antialias_one_pixel", {1, 1, VECTOR_BEAM_ONE_PIXEL, 0, 0}, false},
        {"antialias_wide_beam", {1, 1, 0x28000, 0, 0}, false},
        {"swapped_flipped_clipped", {0, 1, VECTOR_BEAM_ONE_PIXEL, 0, ORIENT_SWAP_XY | ORIENT_FLIP_X}, true},
    };
    for (const GoldenCase &c : cases) {
        SCOPED_TRACE(c.name);
        VectorScreen screen(c.options);
        ASSERT_TRUE(screen.started);
        vector_clear_list();
        // The clip is an entry in the same list as the points, so it goes in after the clear and
        // ahead of the scene it is to limit.
        if (c.clipped) vector_add_clip(8 << 16, 6 << 16, 56 << 16, 40 << 16);
        star_scene();
        vector_refresh(screen.bitmap);
        vectest::expect_golden(screen.bitmap, c.name);
    }
}

TEST(VectorPicture, NextFrameErasesWhatTheLastOneDrew) {
    std::string fresh;
    {
        // The inner block destroys this screen before the next one is built. Both set the same
        // globals, and the destructor nulls them, so two overlapping screens would break each
        // other.
        VectorScreen screen;
        vector_clear_list();
        point(2, 2, 0, 0);
        point(60, 40, 2, 255);
        vector_refresh(screen.bitmap);
        fresh = screen.ppm();
    }
    VectorScreen screen;
    vector_clear_list();
    star_scene();
    vector_refresh(screen.bitmap);
    // The second list is much shorter than the star scene, so the pictures can match only if
    // refresh also erases lines that have no counterpart in the new list.
    vector_clear_list();
    point(2, 2, 0, 0);
    point(60, 40, 2, 255);
    vector_refresh(screen.bitmap);
    EXPECT_TRUE(screen.ppm() == fresh);
}

TEST(VectorTables, GammaTableFollowsTheCurveAndItsReverseMirrorsIt) {
    struct Case {
        float gamma;
        int index, value;
    };
    // The values follow 255 * (index / 255) ^ (1 / gamma), cut down to an integer. For gamma 2.0
    // and index 64 that is 255 * sqrt(0.251) = 127.7, so 127; for gamma 0.5 and index 128 it is
    // 128 * 128 / 255 = 64.2, so 64.
    const Case cases[] = {{1.0f, 0, 0},     {1.0f, 1, 1},     {1.0f, 100, 100}, {1.0f, 254, 254},
                          {1.0f, 255, 255}, {2.0f, 1, 15},    {2.0f, 64, 127},  {2.0f, 128, 180},
                          {2.0f, 200, 225}, {2.0f, 255, 255}, {0.5f, 64, 16},   {0.5f, 128, 64},
                          {0.5f, 200, 156}};
    VectorScreen screen;
    EXPECT_FLOAT_EQ(vector_get_gamma(), 1.0f);
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(vector_gamma_table()[i], i) << "gamma 1.0 is the identity";
    for (const Case &c : cases) {
        vector_set_gamma(c.gamma);
        EXPECT_FLOAT_EQ(vector_get_gamma(), c.gamma);
        EXPECT_EQ(vector_gamma_table()[c.index], c.value) << "gamma " << c.gamma << " entry " << c.index;
        // The reverse table is read from the other end: with gamma 2.0, entry 191 holds the 127
        // that the forward table has at 64.
        EXPECT_EQ(vector_gamma_reverse_table()[255 - c.index], c.value);
    }
}

TEST(VectorTables, BeamProfileKeepsTheWidthAcrossSlopes) {
    VectorScreen screen;
    // The index is the slope in 2048ths, and the three values fit 2^28 * sqrt(1 + slope^2): a
    // factor of 1 for a level line, 1.118 at slope 1/2 and 1.414 at slope 1. A sloping line needs
    // that longer cross-section to look equally wide.
    EXPECT_EQ(vector_beam_profile()[0], 268435456);
    EXPECT_EQ(vector_beam_profile()[1024], 300119964);
    EXPECT_EQ(vector_beam_profile()[2048], 379625062);
}

TEST(VectorTables, FullIntensityAndMixingWithBlackKeepEveryPen) {
    for (int translucency : {0, 1}) {
        VectorScreen screen({0, translucency});
        for (int pen = 0; pen < 256; pen++) {
            // The table has one row of 256 pens per intensity, so the index is intensity * 256 +
            // pen.
            ASSERT_EQ(vector_intensity_pens()[255 * 256 + pen], pen);
            ASSERT_EQ(vector_intensity_pens()[252 * 256 + pen], pen)
                << "intensities in steps of 4 share a row";
            // Pen 0 is black. It is tried as the first and as the second colour of the pair, and
            // the other pen must come back unchanged both times.
            ASSERT_EQ(vector_mix_pens()[pen], pen);
            ASSERT_EQ(vector_mix_pens()[pen * 256], pen);
        }
        // Two half-bright reds: added they are brighter, the greater of the two is the same red.
        const int half_red = 0x80;
        // Red is the top three bits of a 3-3-2 pen, so 0x80 is red level 4 of 7. Adding two of
        // them passes the maximum and stops at 7, pen 0xe0; taking the greater leaves 0x80.
        const int mixed = vector_mix_pens()[half_red * 256 + half_red];
        EXPECT_EQ(mixed, translucency ? 0xe0 : half_red);
        EXPECT_EQ(vector_mix_pens()[0x03 * 256 + 0xe0], 0xe3) << "blue and red mix to magenta either way";
    }
}

TEST(VectorClip, BadRectangleLogsAndClipsToTheWholeBitmap) {
    struct Case {
        int x1, y1, x2, y2;
        bool error;
        int first_lit, last_lit; // along row 20 of a line across the whole screen
        uint32_t orientation = 0;
    };
    // Row 20 lies inside the y range of the valid rectangles, so only their x limits show. The
    // right edge is exclusive: a rectangle from 8 to 56 lights pixels 8 to 55.
    const Case cases[] = {
        {10, 10, 10, 30, true, 0, 63},                                         // x1 = x2
        {10, 30, 50, 30, true, 0, 63},                                         // y1 = y2
        {50, 10, 10, 30, true, 0, 63},                                         // corners reversed
        {8, 10, 56, 30, false, 8, 55}, {-100, -100, 1000, 1000, false, 0, 63}, // clamped to the bitmap
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x1);
        VectorScreen screen({0, 1, VECTOR_BEAM_ONE_PIXEL, 0, c.orientation});
        LogCapture log;
        vector_clear_list();
        vector_add_clip(c.x1 << 16, c.y1 << 16, c.x2 << 16, c.y2 << 16);
        point(0, 20, 0, 0);
        point(63, 20, 7, 255);
        vector_refresh(screen.bitmap);
        EXPECT_EQ(log.count("Error in clipping parameters.\n"), c.error ? 1 : 0);
        // Both stay at -1 if nothing on the row is lit, which no case expects, so an empty picture
        // fails too.
        int first = -1, last = -1;
        for (int x = 0; x < 64; x++)
            if (screen.pixel(x, 20) != 0) {
                if (first < 0) first = x;
                last = x;
            }
        EXPECT_EQ(first, c.first_lit);
        EXPECT_EQ(last, c.last_lit);
    }
}

TEST(VectorList, PointsBeyondTheLimitAreDroppedWithOneLineEach) {
    VectorScreen screen;
    LogCapture log;
    vector_clear_list();
    // The list takes 4999 entries and refuses the next one. The x values are just the loop index,
    // so an entry can be recognised later.
    for (int i = 0; i < 4999; i++)
        vector_add_point(i, 0, 1, 255);
    EXPECT_EQ(vector_point_count(), 4999);
    EXPECT_EQ(log.count("*** Warning! Vector list overflow!\n"), 0);
    vector_add_point(5000, 0, 1, 255);
    vector_add_point(5001, 0, 1, 255);
    // A clip needs a list entry as well, so it is refused and logged like the two points before
    // it, giving three lines.
    vector_add_clip(0, 0, 10, 10);
    EXPECT_EQ(vector_point_count(), 4999);
    EXPECT_EQ(log.count("*** Warning! Vector list overflow!\n"), 3);
    // The last accepted entry still holds its own x, so the refused points did not overwrite it.
    EXPECT_EQ(vector_point_list()[4998].x, 4998);
}

TEST(VectorList, FlickerVariesIntensityWithinRange) {
    VectorScreen screen({0, 1, VECTOR_BEAM_ONE_PIXEL, 255});
    vector_clear_list();
    // Even entries are bright and odd ones dark. At 250 there is little room below 255, so an
    // upward variation has to be limited to stay in range.
    for (int i = 0; i < 200; i++) {
        vector_add_point(0, 0, 1, 250);
        vector_add_point(0, 0, 1, 0);
    }
    bool varied = false;
    for (int i = 0; i < 400; i++) {
        const int v = vector_point_list()[i].intensity;
        if (i % 2) {
            EXPECT_EQ(v, 0) << "a dark point stays dark";
        } else {
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 255);
            // One changed value is enough, since a random variation may also leave an entry at
            // 250.
            varied |= v != 250;
        }
    }
    EXPECT_TRUE(varied);
}

// Runs a frame: clears the dirty map, lists the points, refreshes.
void frame(VectorScreen &screen, const std::vector<std::array<int, 4>> &points) {
    // Clearing the map first means that cell() afterwards shows just the marks made by this frame.
    // The list is cleared before the new points go in, and the display keeps the previous one to
    // compare and erase.
    fill_dirty_map(dirty_new, 0);
    vector_clear_list();
    for (const auto &p : points)
        point(p[0], p[1], p[2], p[3]);
    vector_refresh(screen.bitmap);
}

// A cell covers 16 by 16 pixels: a line on row 40 from x = 40 to 60 falls in row 2, columns 2 and
// 3.
bool cell(int cx, int cy) {
    return dirty_new[cy * DIRTY_MAP_STRIDE + cx] != 0;
}

TEST(VectorList, UnchangedRunIsRedrawnWithoutDirtyMarksAfterItsFirstPoint) {
    VectorScreen screen;
    // A: a short line in cell (0, 0); B: a line along row 40 in cells (2..3, 2); C: a line along row 36.
    const std::array<int, 4> start{1, 1, 0, 0}, a{10, 1, 1, 255}, b_start{40, 40, 0, 0}, b{60, 40, 2, 255};
    frame(screen, {start, a, b_start, b});
    EXPECT_TRUE(cell(0, 0) && cell(2, 2) && cell(3, 2)) << "a first frame marks what it draws";
    frame(screen, {start, a, b_start, b});
    // The entries are in the order they were added: 0 is the start, 1 the end of A, 2 the move to
    // B and 3 the end of B.
    const VectorEntry *list = vector_point_list();
    EXPECT_EQ(list[0].type, VECTOR_TYPE_POINT) << "the first point of a run";
    EXPECT_EQ(list[1].type, VECTOR_TYPE_QUIET);
    EXPECT_EQ(list[3].type, VECTOR_TYPE_QUIET);
    EXPECT_FALSE(cell(2, 2) || cell(3, 2)) << "an unchanged line is not marked";
    EXPECT_NE(screen.pixel(50, 40), 0) << "but it is drawn";

    // B moves to row 36 of the same cells' column range but C lies in row 2 too; the old B is marked so
    // that its erasure shows, and it is erased.
    frame(screen, {start, a, {40, 20, 0, 0}, {60, 20, 2, 255}});
    // Two places need marks when a line moves: cell row 2 for the old line on pixel row 40, and
    // cell row 1 for the new one on pixel row 20.
    EXPECT_TRUE(cell(2, 2) && cell(3, 2)) << "the old line's cells";
    EXPECT_TRUE(cell(2, 1) && cell(3, 1)) << "the new line's cells";
    EXPECT_EQ(screen.pixel(50, 40), 0);
    EXPECT_NE(screen.pixel(50, 20), 0);

    // A shorter list: the points beyond it in the last one mark their pixels.
    frame(screen, {start, a});
    // Nothing in the new list touches these cells, so the marks come from erasing the line that
    // was dropped. Without them the erased pixels would not be reported as changed.
    EXPECT_TRUE(cell(2, 1) && cell(3, 1));
    EXPECT_EQ(screen.pixel(50, 20), 0);
}

TEST(VectorDirty, MarkingStaysInsideTheMapsForEveryDisplaySize) {
    struct Case {
        int width, height;
    };
    // Heights 4095 to 4097 lie around 256 cells of 16 pixels, and 6000 goes far beyond in each
    // direction.
    const Case cases[] = {{48, 48}, {16, 4095}, {16, 4096}, {16, 4097}, {16, 6000}, {6000, 16}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // The map under test sits between two guard zones that must stay untouched.
        std::vector<uint8_t> guarded(3 * size_t(DIRTY_MAP_SIZE), 0);
        uint8_t *const saved = dirty_new;
        // The buffer is three maps long and dirty_new points at the middle one, so a write up to
        // one map length before or after it lands in zeroed memory where it can be seen.
        dirty_new = guarded.data() + DIRTY_MAP_SIZE;
        {
            // The screen is destroyed at the end of this block, before the guards are checked, so
            // writes made while the display stops count too.
            VectorScreen screen({}, c.width, c.height);
            ASSERT_TRUE(screen.started);
            vector_clear_list();
            point(0, 0, 0, 0);
            // The diagonal ends on the last pixel. On the long displays, which are one cell wide
            // or high, it passes through every cell, so the last mapped cell is marked even where
            // the end point lies beyond the map.
            point(c.width - 1, c.height - 1, 7, 255);
            vector_refresh(screen.bitmap);
            EXPECT_NE(screen.pixel(c.width - 1, c.height - 1), 0);
        }
        // Partly covered cells count: a height of 4097 gives 257 rows before the limit of the map
        // is applied.
        const int rows = std::min(DIRTY_MAP_ROWS, (c.height + 15) / 16);
        const int cols = std::min(DIRTY_MAP_STRIDE, (c.width + 15) / 16);
        EXPECT_TRUE(dirty_new[(rows - 1) * DIRTY_MAP_STRIDE + cols - 1]) << "the last cell inside the map";
        const bool guards_clean =
            std::all_of(guarded.begin(), guarded.begin() + DIRTY_MAP_SIZE,
                        [](uint8_t v) { return v == 0; }) &&
            std::all_of(guarded.end() - DIRTY_MAP_SIZE, guarded.end(), [](uint8_t v) { return v == 0; });
        EXPECT_TRUE(guards_clean);
        // The old pointer has to come back before guarded is freed at the end of the pass, or
        // dirty_new would dangle.
        dirty_new = saved;
    }
}

// A backdrop of two dim colours in a checker pattern.
ArtworkLayer *checker_backdrop(const EmuBitmap *like) {
    // The caller owns the layer and releases it. Pixels with an odd x + y get 0x24, the others
    // 0x49.
    ArtworkLayer *layer = artwork_alloc(like->width, like->height);
    for (int y = 0; y < like->height; y++)
        for (int x = 0; x < like->width; x++)
            layer->shown->line[y][x] = ((x + y) & 1) ? 0x24 : 0x49;
    return layer;
}

TEST(VectorArtwork, BackdropShowsWhereLinesWereErasedAndAllOfItOnAFullRefresh) {
    for (bool with_overlay : {false, true}) {
        SCOPED_TRACE(with_overlay ? "overlay and backdrop" : "backdrop");
        VectorScreen screen;
        ArtworkLayer *back = checker_backdrop(screen.bitmap);
        ArtworkLayer *over = with_overlay ? artwork_alloc(64, 48) : nullptr; // no transparent colours
        // Hides which of the two refresh functions is used, so the same checks run with and
        // without an overlay.
        const auto refresh = [&](int full) {
            if (with_overlay)
                vector_refresh_overlay_backdrop(screen.bitmap, over, back, full);
            else
                vector_refresh_backdrop(screen.bitmap, back, full);
        };
        vector_clear_list();
        point(0, 20, 0, 0);
        point(63, 20, 7, 255);
        refresh(1);
        // Neighbouring pixels have different backdrop colours, so these two checks cover both.
        EXPECT_EQ(screen.pixel(5, 5), back->shown->line[5][5]) << "the full refresh copied the backdrop";
        EXPECT_EQ(screen.pixel(6, 5), back->shown->line[5][6]);
        EXPECT_EQ(screen.pixel(30, 20), 0xff) << "the line";
        vector_clear_list();
        point(0, 30, 0, 0);
        point(63, 30, 7, 255);
        // This refresh is not a full one, so the backdrop on row 20 has to be restored by erasing
        // the old line.
        refresh(0);
        for (int x : {0, 30, 31, 63})
            EXPECT_EQ(screen.pixel(x, 20), back->shown->line[20][x])
                << "the erased line shows the backdrop at " << x;
        EXPECT_EQ(screen.pixel(30, 30), 0xff);
        artwork_release(over);
        artwork_release(back);
    }
}

TEST(VectorArtwork, OverlayShadesLinesUnderItsTransparentColours) {
    VectorScreen screen;
    ArtworkLayer *over = artwork_alloc(64, 48);
    // Lines are first drawn into this bitmap, and the shading reads their brightness from it.
    ASSERT_NE(over->vector_bitmap, nullptr);
    // Left half transparent colour 0, whose shades are blue below brightness 128 and red from it; the
    // right half an opaque colour.
    for (int y = 0; y < 48; y++)
        for (int x = 32; x < 64; x++)
            over->indexed->line[y][x] = 1;
    // This is a count: indexed colours below it are transparent, so 0 is and the 1 on the right
    // half is not.
    over->transparent_pens = 1;
    // One transparent colour needs 256 entries, one per brightness.
    over->shade_table = static_cast<uint8_t *>(std::malloc(256));
    for (int b = 0; b < 256; b++)
        over->shade_table[b] = b < 128 ? 1 : 4;
    vector_clear_list();
    point(0, 20, 0, 0);
    point(63, 20, 7, 255);
    point(0, 30, 0, 0);
    // The dim line: intensity 40 leaves its brightness under 128, so it picks shade 1, while the
    // full line above picks shade 4.
    point(63, 30, 7, 40);
    vector_refresh_overlay(screen.bitmap, over, 0);
    EXPECT_EQ(over->vector_bitmap->line[20][10], 0xff) << "drawn into the overlay's bitmap";
    // The shade numbers index the machine's pens, so shade 4 appears as the fifth primary and not
    // as pen value 4.
    EXPECT_EQ(screen.pixel(10, 20), vectest::primary_pen(4)) << "bright under the transparent colour";
    EXPECT_EQ(screen.pixel(10, 30), vectest::primary_pen(1)) << "dim under the transparent colour";
    EXPECT_EQ(screen.pixel(50, 20), 0xff) << "as drawn elsewhere";
    EXPECT_EQ(screen.pixel(10, 25), 0);
    vector_clear_list();
    // An empty list draws nothing, so this frame just erases. The old line must go from both
    // bitmaps, or a leftover in the overlay's could be shaded onto the screen again.
    vector_refresh_overlay(screen.bitmap, over, 0);
    EXPECT_EQ(screen.pixel(10, 20), 0) << "erased on the screen";
    EXPECT_EQ(over->vector_bitmap->line[20][10], 0) << "and in the overlay's bitmap";
    artwork_release(over);
}

} // namespace

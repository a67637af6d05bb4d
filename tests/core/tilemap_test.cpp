// Tilemaps: layers of test tiles drawn into memory bitmaps and compared with a model of the layer worked
// out pixel by pixel in game orientation, in every display orientation; golden pictures of scrolled and
// transparent layers; the scroll layout's placements; dirty tracking, visibility, priority and masks.
#include "tilemap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../golden_image.h"
#include "driver.h"
#include "log_capture.h"
#include "osdepend.h"
#include "palette.h"
#include "palette_machine.h"

namespace {

// Draws tilemaps of synthetic tiles into memory bitmaps and checks them mostly against an
// independent per-pixel model, in game orientation. A test calls machine() for the orientation,
// screen and decoded tiles, then layer() and set_scroll(), and frame() to update, render and draw;
// expect_model() then compares the screen with model(). The tile callback receives only a column
// and a row, so it reads its data through the global scene pointer, which the fixture sets. Other
// tests look directly at masks, dirty flags, scroll arrays, recorded placements or palette usage.
// BACKGROUND fills the destination beforehand and marks pixels that nothing has drawn.
constexpr int BACKGROUND = 0x08;

// Pen value of game-orientation pixel (x, y) of tile `code`: a border, a notch at the top left that shows
// the tile's orientation, a centre square of its own pen, pen 0 (transparent) elsewhere. Code 6 is all
// pen 0, code 7 has no pen 0 at all.
int game_tile_pixel(int code, int x, int y, int s) {
    // The order of the tests matters: the border wins over the notch, and both win over the
    // filling of code 7, which therefore uses pens 1, 2 and 7.
    if (code == 6) return 0;
    if (x == 0 || y == 0 || x == s - 1 || y == s - 1) return 1;
    // For a 16-pixel tile the notch covers 1 to 4 on both axes. Being in one corner, it makes
    // every flip or axis mix-up but a plain transposition visible.
    if (x <= s / 4 && y <= s / 4) return 2;
    if (code == 7) return 7;
    // For 16 pixels the square spans 6 to 11 and for 8 pixels 4 to 5. Its pen is 3 to 6 by code,
    // so codes 0 and 4 share pen 3.
    if (x >= s / 4 + 2 && x < 3 * s / 4 && y >= s / 4 + 2 && y < 3 * s / 4) return 3 + code % 4;
    return 0;
}

// What the callback answers from. Code, flags and priority are pure functions of the game's column
// and row, so the model can work them out again without asking the tilemap.
struct Scene {
    int size = 16;
    int game_cols = 0, game_rows = 0;
    std::vector<uint8_t> tiles; // 8 codes, display orientation, as decoded graphics are
    // Bit p is set when pen p occurs in the tile; machine() collects the bits from the decoded
    // pixels, so the two always agree.
    uint32_t usage[8] = {};
    uint16_t pens[256] = {};
    bool with_flags = false, with_priority = false;
    // Every request for tile info in order, repeats included, so tests can check which tiles were
    // asked for and how often.
    std::vector<std::pair<int, int>> calls;

    int code(int col, int row) const { return (col * 3 + row * 5) % 8; }
    uint8_t flags(int col, int row) const {
        if (!with_flags) return 0;
        // Neighbours get different flips: tile (0, 0) has none, and tile (1, 0) gives 7 % 4 = 3,
        // both of them.
        uint8_t f = uint8_t((col * 7 + row) % 4); // both flips in turn
        if ((col + 2 * row) % 5 == 0) f |= TILE_NO_TRANSPARENCY;
        return f;
    }
    uint8_t priority(int col, int row) const { return with_priority && (col + row) % 3 == 0 ? 1 : 0; }
};
// The callback has no user argument, so the current scene is reached through this pointer. It is
// valid between SetUp and TearDown.
Scene *scene;

// Fills the global tile_info for one tile. The pixel pointer leads into scene->tiles, so those
// pixels must stay in place as long as a layer may render from them.
void scene_tile_info(int col, int row) {
    scene->calls.push_back({col, row});
    const int c = scene->code(col, row);
    tile_info.pixel_data = scene->tiles.data() + size_t(c) * size_t(scene->size * scene->size);
    tile_info.palette_base = scene->pens;
    tile_info.pen_usage = scene->usage[c];
    tile_info.flags = scene->flags(col, row);
    tile_info.priority = scene->priority(col, row);
}

// Game-orientation scroll values: none, one or several on each axis.
struct Scroll {
    std::vector<int> rows, cols;
};

// The % operator keeps the sign of the dividend, hence the second step: -21 in a size of 192 gives
// -21, then 171. The 64-bit type leaves room for the extreme int scroll values.
int64_t wrap(int64_t v, int64_t size) {
    return ((v % size) + size) % size;
}

// Owns the scene, the spec and the screen of one test and publishes them through globals, which
// TearDown clears again because the objects die with the fixture.
class TilemapTest : public ::testing::Test {
  protected:
    Scene sc;
    MachineSpec spec{};
    EmuBitmap *screen = nullptr;
    int game_w = 0, game_h = 0;
    ClipRect clip{};

    void SetUp() override { scene = &sc; }
    void TearDown() override {
        // The tilemap module stops first, while the bitmap, the spec and the scene's tiles that
        // its layers work with still exist.
        tilemap_module_stop();
        active_machine->screen_bitmap = nullptr;
        osd_free_bitmap(screen);
        active_machine->orientation = 0;
        current_spec = nullptr;
        scene = nullptr;
    }

    // A machine of the orientation given with a game screen of w x h whose visible area is `visible`, and
    // test tiles of size s decoded for it.
    void machine(uint32_t orientation, int w, int h, ClipRect visible, int s = 16) {
        // A test may call this once per case: the previous module run and screen go before the
        // tile pixels are replaced below.
        tilemap_module_stop();
        osd_free_bitmap(screen);
        // Set before the bitmap is allocated, because game_pixel() relies on display dimensions: a
        // 160 x 120 game with swapped axes has a screen 120 wide.
        active_machine->orientation = orientation;
        spec.screen_width = game_w = w;
        spec.screen_height = game_h = h;
        // The clip stays in game coordinates with inclusive limits, which is how model() tests it.
        spec.visible_area = clip = visible;
        current_spec = &spec;
        screen = osd_alloc_bitmap(w, h, 8);
        active_machine->screen_bitmap = screen;
        sc.size = s;
        sc.tiles.assign(size_t(8 * s * s), 0);
        for (int c = 0; c < 8; c++) {
            sc.usage[c] = 0;
            for (int yd = 0; yd < s; yd++)
                for (int xd = 0; xd < s; xd++) {
                    // Where a display pixel of the tile comes from in the game's picture of it.
                    int xo = orientation & ORIENT_FLIP_X ? s - 1 - xd : xd;
                    int yo = orientation & ORIENT_FLIP_Y ? s - 1 - yd : yd;
                    // The flips are undone in display coordinates first and the axes swapped
                    // afterwards, the reverse of game_pixel(). With a swap and an x flip, display
                    // pixel (15, 3) of a 16-pixel tile comes from game pixel (3, 0).
                    if (orientation & ORIENT_SWAP_XY) std::swap(xo, yo);
                    const int p = game_tile_pixel(c, xo, yo, s);
                    sc.tiles[size_t(c * s * s + yd * s + xd)] = uint8_t(p);
                    sc.usage[c] |= 1u << p;
                }
        }
        // The low bytes run from 0x20 for pen 0 to 0xe4 for pen 7, all different and none equal to
        // BACKGROUND, so a screen byte tells which pen was drawn.
        for (int p = 0; p < 256; p++)
            sc.pens[p] = uint16_t(0x1100 + 0x20 + 0x1c * (p & 7)); // only the low byte reaches the screen
        // Started last, when orientation, spec and screen are in place for the module to use.
        tilemap_module_start();
    }

    // Takes the size in game tiles and remembers it for the model. The result is null when
    // tilemap_new refuses.
    CachedTilemap *layer(int kind, int cols, int rows) {
        sc.game_cols = cols;
        sc.game_rows = rows;
        CachedTilemap *tm = tilemap_new(scene_tile_info, kind, sc.size, sc.size, cols, rows);
        // A new layer has transparent pen -1, that is none, so the kinds with transparency need
        // pen 0 set here before the first update.
        if (tm != nullptr && kind != TILEMAP_KIND_OPAQUE) tm->transparent_pen = 0;
        return tm;
    }

    void set_scroll(CachedTilemap *tm, const Scroll &s) {
        // The counts come first, since setting one makes a new array of zeroes and an index
        // outside the array is ignored. An ASSERT here leaves this helper but not the calling
        // test.
        ASSERT_EQ(tilemap_set_scroll_rows(tm, int(s.rows.size())), 0);
        ASSERT_EQ(tilemap_set_scroll_cols(tm, int(s.cols.size())), 0);
        for (size_t i = 0; i < s.rows.size(); i++)
            tilemap_set_row_scroll(tm, int(i), s.rows[i]);
        for (size_t i = 0; i < s.cols.size(); i++)
            tilemap_set_col_scroll(tm, int(i), s.cols[i]);
    }

    void fill(EmuBitmap *b, int pen) {
        for (int y = 0; y < b->height; y++)
            std::memset(b->line[y], pen, size_t(b->width));
    }

    // The order is fixed: the update asks for dirty visible tiles, the render turns them into
    // layer pixels and masks, and the draw copies those through the scroll layout.
    void frame(CachedTilemap *tm, int flags = 0, EmuBitmap *dest = nullptr) {
        tilemap_update(tm);
        tilemap_render(tm);
        tilemap_draw(dest != nullptr ? dest : screen, tm, flags);
    }

    // The screen pixel at game-orientation (x, y).
    int game_pixel(int x, int y) const {
        const uint32_t o = active_machine->orientation;
        // Swapping comes before the flips, as the flips mirror in the display's own width and
        // height. Coordinates are passed by value, so the caller's loop variables stay as they
        // are.
        if (o & ORIENT_SWAP_XY) std::swap(x, y);
        if (o & ORIENT_FLIP_X) x = screen->width - 1 - x;
        if (o & ORIENT_FLIP_Y) y = screen->height - 1 - y;
        return screen->line[y][x];
    }

    // What the layer shows at game (x, y): the layer pixel the scroll values bring there, through the
    // tile's flips, priority and transparency; BACKGROUND where nothing is drawn.
    int model(const Scroll &s, int x, int y, int kind, int priority, bool force_opaque = false) const {
        if (x < clip.min_x || x > clip.max_x || y < clip.min_y || y > clip.max_y) return BACKGROUND;
        const int t = sc.size, w = sc.game_cols * t, h = sc.game_rows * t;
        const size_t nr = s.rows.size(), nc = s.cols.size();
        int64_t lx = x, ly = y;
        // With column values alone the band is chosen by the screen's x. Twelve values on a layer
        // 192 wide make bands of 16, so x = 40 uses value 2.
        if (nr == 0 && nc > 0) {
            const int band = w / int(nc);
            // The division may leave a remainder at the right edge. Those pixels belong to no band
            // and stay background.
            if (x >= band * int(nc)) return BACKGROUND;
            ly = wrap(y - int64_t(s.cols[size_t(x / band)]), h);
        } else if (nc == 0 && nr > 0) {
            const int band = h / int(nr);
            if (y >= band * int(nr)) return BACKGROUND;
            // Subtracting makes a positive value move the layer right: with 5, screen x = 5 shows
            // layer column 0.
            lx = wrap(x - int64_t(s.rows[size_t(y / band)]), w);
        } else if (nr == 1 && nc == 1) {
            lx = wrap(x - int64_t(s.rows[0]), w);
            ly = wrap(y - int64_t(s.cols[0]), h);
        } else if (nr == 1) {
            lx = wrap(x - int64_t(s.rows[0]), w);
            // The column value is chosen after the row scroll, by the layer's x. With row value 45
            // and four columns of 48 pixels, screen x = 50 is layer x 5 and uses column value 0,
            // although the screen position lies in band 1.
            ly = wrap(y - int64_t(s.cols[size_t(lx / (w / int(nc)))]), h);
        } else if (nc == 1) {
            ly = wrap(y - int64_t(s.cols[0]), h);
            // The same with the axes exchanged: the column value moves first, and the resulting
            // layer row picks the row value.
            lx = wrap(x - int64_t(s.rows[size_t(ly / (h / int(nr)))]), w);
        } else if (nr > 1 && nc > 1) {
            // Several values on both axes have no defined layout, and such a layer draws nothing.
            return BACKGROUND;
        }
        // Reached when an axis has no scroll values: its coordinate was not wrapped, so a layer
        // smaller than the screen appears once and does not repeat.
        if (lx >= w || ly >= h) return BACKGROUND;
        const int col = int(lx) / t, row = int(ly) / t;
        // A draw call shows the tiles of one priority; the others leave the background visible and
        // need a pass of their own.
        if (sc.priority(col, row) != priority) return BACKGROUND;
        const uint8_t f = sc.flags(col, row);
        int tx = int(lx) % t, ty = int(ly) % t;
        // A flipped tile shows the mirrored source pixel: in a 16-pixel tile, position 0 reads
        // pixel 15.
        if (f & TILE_FLIP_X) tx = t - 1 - tx;
        if (f & TILE_FLIP_Y) ty = t - 1 - ty;
        const int p = game_tile_pixel(sc.code(col, row), tx, ty, t);
        // Pen 0 is written out if the layer kind, the draw call or the tile itself turns
        // transparency off.
        const bool opaque = kind == TILEMAP_KIND_OPAQUE || force_opaque || (f & TILE_NO_TRANSPARENCY);
        if (p == 0 && !opaque) return BACKGROUND;
        // The destination has one byte per pixel, so just the low byte of the pen arrives there.
        return sc.pens[p] & 0xff;
    }

    // Every game pixel of the screen against the model; the first few differences are reported.
    void expect_model(const Scroll &s, int kind, int priority, const std::string &what,
                      bool force_opaque = false) {
        int wrong = 0;
        for (int y = 0; y < game_h; y++)
            for (int x = 0; x < game_w; x++) {
                const int want = model(s, x, y, kind, priority, force_opaque), got = game_pixel(x, y);
                // The counter goes up for each difference, but only the first three produce a
                // message; the total is reported by the check after the loops.
                if (want != got && wrong++ < 3)
                    ADD_FAILURE() << what << " at (" << x << ", " << y << "): " << got << " instead of "
                                  << want;
            }
        EXPECT_EQ(wrong, 0) << what;
    }
};

// --- Creation ---

TEST_F(TilemapTest, NewAcceptsSquareTilesOf8_16_32AndLogsItsSizes) {
    // A refused size must give null: tiles that are not square or not 8, 16 or 32 pixels, counts
    // below one, and a layer whose 65536 x 65536 tiles are beyond a 32-bit count.
    struct Case {
        int tw, th, cols, rows;
        bool made;
    };
    const Case cases[] = {{8, 8, 4, 3, true},           {16, 16, 4, 3, true}, {32, 32, 4, 3, true},
                          {8, 16, 4, 3, false},         {16, 8, 4, 3, false}, {24, 24, 4, 3, false},
                          {0, 0, 4, 3, false},          {8, 8, 0, 3, false},  {8, 8, 4, -1, false},
                          {32, 32, 65536, 65536, false}};
    machine(0, 160, 120, {2, 150, 1, 110});
    for (const Case &c : cases) {
        LogCapture log;
        CachedTilemap *tm = tilemap_new(scene_tile_info, TILEMAP_KIND_OPAQUE, c.tw, c.th, c.cols, c.rows);
        EXPECT_EQ(tm != nullptr, c.made) << c.tw << "x" << c.th << " " << c.cols << "," << c.rows;
        // The sizes are logged for refused layers too. The clip is logged as left, top, right,
        // bottom with exclusive ends, so x 2-150 and y 1-110 read 2,1,151,111.
        EXPECT_EQ(log.text(), "cached tilemap info:\ntilewidth,tileheight:" + std::to_string(c.tw) + "," +
                                  std::to_string(c.th) + "\ncols,rows:" + std::to_string(c.cols) + "," +
                                  std::to_string(c.rows) + "\nclip: 2,1,151,111\n");
        if (tm == nullptr) continue;
        EXPECT_EQ(tm->width, c.tw * c.cols);
        EXPECT_EQ(tm->height, c.th * c.rows);
        EXPECT_EQ(tm->enable, 1);
        EXPECT_EQ(tm->transparent_pen, -1);
        EXPECT_EQ(tm->scrolled, 1);
        tilemap_delete(tm);
    }
}

TEST_F(TilemapTest, SizesAndClipAreKeptInDisplayOrientation) {
    machine(ORIENT_SWAP_XY | ORIENT_FLIP_X, 160, 120, {2, 150, 1, 110}, 8);
    LogCapture log;
    CachedTilemap *tm = tilemap_new(scene_tile_info, TILEMAP_KIND_OPAQUE, 8, 8, 5, 3);
    ASSERT_NE(tm, nullptr);
    // Swapped axes exchange the counts: 5 x 3 game tiles are kept as 3 columns and 5 rows, which
    // makes 24 x 40 pixels.
    EXPECT_EQ(tm->cols, 3);
    EXPECT_EQ(tm->rows, 5);
    EXPECT_EQ(tm->width, 24);
    EXPECT_EQ(tm->height, 40);
    // The game's y range 1-110 becomes x 1-110 mirrored in the 120-wide display screen.
    EXPECT_EQ(log.text(),
              "cached tilemap info:\ntilewidth,tileheight:8,8\ncols,rows:3,5\nclip: 9,2,119,151\n");
    log.clear();
    // Game y 20-29 becomes display x 119 - 29 = 90 to 119 - 20 = 99, logged as 90 and the
    // exclusive end 100; game x 0-9 becomes display y 0 to 10.
    tilemap_set_clip(tm, {0, 9, 20, 29});
    EXPECT_EQ(log.text(), "clip: 90,0,100,10\n");
}

// --- The scroll layout ---

struct Placement {
    int x, y, left, top, right, bottom;
    bool operator==(const Placement &) const = default;
};
// Global because the blitter is installed as a plain function, which carries no state of its own.
std::vector<Placement> placements;

// Stands in for the opaque blitter and writes down its arguments. Calls with an empty area are
// dropped, so the expected lists hold just those that could reach pixels.
void record_placement(const TilemapBlit &job, int x, int y) {
    if (job.left < job.right && job.top < job.bottom)
        placements.push_back({x, y, job.left, job.top, job.right, job.bottom});
}

// Lets a failed comparison print placements readably. It has to be in the namespace of Placement
// for the test library to find it.
std::ostream &operator<<(std::ostream &out, const Placement &p) {
    return out << "(" << p.x << "," << p.y << " in " << p.left << "," << p.top << "-" << p.right << ","
               << p.bottom << ")";
}

TEST_F(TilemapTest, ScrollLayoutPlacesTheLayerOnceOrTwicePerBand) {
    struct Case {
        const char *what;
        Scroll scroll;
        std::vector<Placement> want;
    };
    // The layer is 256 x 256 and the view 256 x 224. A scroll of -8 wraps to 248, and a second
    // copy at 248 - 256 = -8 covers the rest. Four row values make bands of 64 lines, and equal
    // neighbours join: 5, 5, 7, 7 gives 0-128 and 128-256, the latter cut to 224.
    const Case cases[] = {
        {"no scroll", {}, {{0, 0, 0, 0, 256, 224}}},
        {"one row and one column value of -8",
         {{-8}, {-8}},
         {{248, 248, 0, 0, 256, 224},
          {248, -8, 0, 0, 256, 224},
          {-8, 248, 0, 0, 256, 224},
          {-8, -8, 0, 0, 256, 224}}},
        {"row values in runs",
         {{5, 5, 7, 7}, {}},
         {{5, 0, 0, 0, 256, 128},
          {-251, 0, 0, 0, 256, 128},
          {7, 0, 0, 128, 256, 224},
          {-249, 0, 0, 128, 256, 224}}},
        {"column values",
         {{}, {1, -2}},
         {{0, 1, 0, 0, 128, 224},
          {0, -255, 0, 0, 128, 224},
          {0, 254, 128, 0, 256, 224},
          {0, -2, 128, 0, 256, 224}}},
        {"a value past the size and a negative multiple of it",
         {{300, -256}, {}},
         {{44, 0, 0, 0, 256, 128},
          {-212, 0, 0, 0, 256, 128},
          {256, 0, 0, 128, 256, 224},
          {0, 0, 0, 128, 256, 224}}},
        {"one row value and column runs",
         {{10}, {0, 0, 3, 3}},
         {{10, 0, 10, 0, 138, 224},
          {10, -256, 10, 0, 138, 224},
          {10, 3, 138, 0, 256, 224},
          {10, -253, 138, 0, 256, 224},
          {-246, 3, 0, 0, 10, 224},
          {-246, -253, 0, 0, 10, 224}}},
        {"row runs and one column value",
         {{0, 0, 4, 4}, {20}},
         {{0, 20, 0, 20, 256, 148},
          {-256, 20, 0, 20, 256, 148},
          {4, 20, 0, 148, 256, 224},
          {-252, 20, 0, 148, 256, 224},
          {4, -236, 0, 0, 256, 20},
          {-252, -236, 0, 0, 256, 20}}},
        {"several values on both axes", {{1, 2}, {3, 4}}, {}},
    };
    machine(0, 256, 224, {0, 255, 0, 223});
    for (const Case &c : cases) {
        CachedTilemap *tm = layer(TILEMAP_KIND_OPAQUE, 16, 16);
        ASSERT_NE(tm, nullptr);
        set_scroll(tm, c.scroll);
        // With the blitter replaced no pixels are needed, so the layer is drawn without an update
        // or a render.
        tm->blit_opaque = record_placement;
        placements.clear();
        tilemap_draw(screen, tm, 0);
        EXPECT_EQ(placements, c.want) << c.what;
        tilemap_delete(tm);
    }
}

// --- Pictures ---

// A transparent layer with tile flips, tiles that turn transparency off and two priorities, scrolled every
// way the layout knows, in all eight orientations: the game must see the same picture in each.
TEST_F(TilemapTest, EveryOrientationShowsTheGameThePictureOfTheModel) {
    // The layer is 192 x 160. The values include runs of equal neighbours, negative ones, 300
    // beyond the width, 191 just below it, and -160, exactly one height backwards.
    const std::pair<const char *, Scroll> scrolls[] = {
        {"none", {}},
        {"one row and one column", {{-21}, {37}}},
        {"rows", {{0, 5, 5, -40, 300, 17, 17, 17, -1, 191}, {}}},
        {"columns", {{}, {3, 3, -9, 100, 0, 0, 77, -160, 8, 8, 1, 2}}},
        {"one row, several columns", {{45}, {0, 12, -30, 12}}},
        {"several rows, one column", {{7, -7, 70, 0, 150}, {-3}}},
    };
    sc.with_flags = sc.with_priority = true;
    // The numbers 0 to 7 are all combinations of the three orientation bits: two flips and the
    // axis swap.
    for (uint32_t o = 0; o < 8; o++) {
        // The game screen as large as the layer: an axis without scroll values keeps the layer at the
        // display's origin, which only then is the game's too.
        machine(o, 192, 160, {3, 180, 5, 150});
        for (const auto &[what, scroll] : scrolls) {
            CachedTilemap *tm = layer(TILEMAP_KIND_TRANSPARENT, 12, 10);
            ASSERT_NE(tm, nullptr);
            set_scroll(tm, scroll);
            for (int priority = 0; priority < 2; priority++) {
                // Each priority starts from a clean background, as the model describes a single
                // pass and not the two on top of each other.
                fill(screen, BACKGROUND);
                frame(tm, priority);
                expect_model(scroll, TILEMAP_KIND_TRANSPARENT, priority,
                             std::string(what) + ", orientation " + std::to_string(o) + ", priority " +
                                 std::to_string(priority));
            }
            tilemap_delete(tm);
        }
    }
}

TEST_F(TilemapTest, ExtremeScrollValuesWrapLikeAnyOther) {
    // INT_MIN cannot be negated in an int, and neither value can take an addition in its own
    // direction. On the 192 x 160 layer they amount to 64 and 127.
    const Scroll scroll{{INT_MIN}, {INT_MAX}};
    machine(0, 160, 120, {0, 159, 0, 119});
    CachedTilemap *tm = layer(TILEMAP_KIND_OPAQUE, 12, 10);
    ASSERT_NE(tm, nullptr);
    set_scroll(tm, scroll);
    frame(tm);
    expect_model(scroll, TILEMAP_KIND_OPAQUE, 0, "INT_MIN and INT_MAX");
}

TEST_F(TilemapTest, OpaqueDrawingOfATransparentLayerWritesItsTransparentPixels) {
    const Scroll scroll{{-21}, {37}};
    sc.with_priority = true;
    machine(ORIENT_FLIP_Y, 160, 120, {0, 159, 0, 119});
    CachedTilemap *tm = layer(TILEMAP_KIND_TRANSPARENT, 12, 10);
    ASSERT_NE(tm, nullptr);
    set_scroll(tm, scroll);
    fill(screen, BACKGROUND);
    // The low bits carry the priority beside the draw flag: tiles of priority 1 are written with
    // their pen 0 included, and the others still leave the background alone.
    frame(tm, TILEMAP_DRAW_OPAQUE | 1);
    expect_model(scroll, TILEMAP_KIND_TRANSPARENT, 1, "opaque priority 1", true);
}

TEST_F(TilemapTest, GoldenPicturesOfScrolledLayers) {
    struct Case {
        const char *golden;
        int kind;
        Scroll scroll;
    };
    // The scroll sets repeat those of the model test, but here the layer is larger than the 160 x
    // 120 screen and the window starts at (3, 5).
    const Case cases[] = {
        {"tilemap/transparent_rows",
         TILEMAP_KIND_TRANSPARENT,
         {{0, 5, 5, -40, 300, 17, 17, 17, -1, 191}, {}}},
        {"tilemap/opaque_row_and_columns", TILEMAP_KIND_OPAQUE, {{45}, {0, 12, -30, 12}}},
        {"tilemap/transparent_row_and_column", TILEMAP_KIND_TRANSPARENT, {{-21}, {37}}},
    };
    sc.with_flags = true;
    for (const Case &c : cases) {
        machine(0, 160, 120, {3, 150, 5, 117});
        CachedTilemap *tm = layer(c.kind, 12, 10);
        ASSERT_NE(tm, nullptr);
        set_scroll(tm, c.scroll);
        fill(screen, BACKGROUND);
        frame(tm);
        EXPECT_TRUE(matches_golden(screen, c.golden));
    }
}

// A split layer whose front leaves pens 0, 2 and 3 out: pens 2 and 3 (the notch and some centres) are
// drawn in the back layer, the rest but the transparent pen 0 in the front.
TEST_F(TilemapTest, GoldenPictureOfASplitLayersBackAndFront) {
    machine(0, 160, 120, {0, 159, 0, 119});
    CachedTilemap *tm = layer(TILEMAP_KIND_SPLIT, 12, 10);
    ASSERT_NE(tm, nullptr);
    // A set bit keeps a pen out of the front. Tiles without mask selection bits in their flags use
    // mask 0, and with priorities and flags off that is every tile here.
    tm->split_masks[0] = (1u << 0) | (1u << 2) | (1u << 3);
    set_scroll(tm, {{-21}, {37}});
    fill(screen, BACKGROUND);
    tilemap_update(tm);
    tilemap_render(tm);
    // The back is drawn first and the front then goes over it on the same screen without a refill,
    // so the second picture includes the first.
    tilemap_draw(screen, tm, TILEMAP_DRAW_BACK);
    EXPECT_TRUE(matches_golden(screen, "tilemap/split_back"));
    tilemap_draw(screen, tm, 0);
    EXPECT_TRUE(matches_golden(screen, "tilemap/split_back_and_front"));
}

TEST_F(TilemapTest, MirrorAttributesMirrorTheWholeLayer) {
    machine(0, 160, 120, {0, 159, 0, 119}, 8);
    sc.with_flags = true;
    // A layer of 20 x 15 tiles of 8 pixels fills the 160 x 120 screen exactly, so mirroring the
    // layer equals mirroring the picture.
    CachedTilemap *tm = layer(TILEMAP_KIND_OPAQUE, 20, 15);
    ASSERT_NE(tm, nullptr);
    frame(tm);
    // A copy of the unmirrored screen, row after row; pixel (x, y) is at y * 160 + x.
    std::vector<uint8_t> plain;
    for (int y = 0; y < 120; y++)
        plain.insert(plain.end(), screen->line[y], screen->line[y] + 160);
    // The closing case with attributes 0 must bring the plain picture back, which shows that new
    // attributes replace the old ones.
    const struct {
        int attributes;
        bool mirror_x, mirror_y;
    } cases[] = {
        {TILEMAP_MIRROR_X, true, false}, {TILEMAP_MIRROR_Y, false, true}, {3, true, true}, {0, false, false}};
    for (const auto &c : cases) {
        // A null layer stands for all of them, this one included. The tiles are not marked by
        // hand, so the change itself has to lead to a correct redraw.
        tilemap_set_flip(nullptr, c.attributes);
        fill(screen, BACKGROUND);
        frame(tm);
        int wrong = 0;
        for (int y = 0; y < 120; y++)
            for (int x = 0; x < 160; x++) {
                const int px = c.mirror_x ? 159 - x : x, py = c.mirror_y ? 119 - y : y;
                wrong += screen->line[y][x] != plain[size_t(py * 160 + px)];
            }
        EXPECT_EQ(wrong, 0) << "attributes " << c.attributes;
    }
}

// --- Masks and transparency ---

// A window edge that is not a multiple of 8 cuts the masked runs there: nothing left of, right of or
// below the clip changes, in a destination too small to have a margin and smaller than the clip.
TEST_F(TilemapTest, MaskedDrawingStaysInsideTheClipAndTheDestination) {
    machine(0, 160, 120, {3, 34, 2, 13}, 8);
    CachedTilemap *tm = layer(TILEMAP_KIND_TRANSPARENT, 20, 15);
    ASSERT_NE(tm, nullptr);
    set_scroll(tm, {{5}, {-3}});
    // The destination of 30 x 10 ends before the clip does at x = 34 and y = 13, so both limits
    // are at work: the clip at left and top, the bitmap at right and bottom.
    std::unique_ptr<EmuBitmap, decltype(&osd_free_bitmap)> small(osd_alloc_bitmap(30, 10, 8),
                                                                 osd_free_bitmap);
    fill(small.get(), BACKGROUND);
    frame(tm, 0, small.get());
    int inside = 0;
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 30; x++) {
            const int want = model({{5}, {-3}}, x, y, TILEMAP_KIND_TRANSPARENT, 0);
            EXPECT_EQ(small->line[y][x], want) << x << "," << y;
            inside += want != BACKGROUND;
        }
    // Guards against an empty pass: without any drawn pixel the comparison above would hold for a
    // layer that shows nothing.
    EXPECT_GT(inside, 0);
}

// Screens of 64 pixels or less have no margin round them: the masked copy's partial mask bytes at the
// window's edges must touch only the pixels inside (the sanitizer build reports any byte beyond). Every
// width and row scroll gives the model's picture.
TEST_F(TilemapTest, MaskedDrawingOfNarrowScreensKeepsToTheirPixels) {
    const int widths[] = {8, 13, 16, 40, 63, 64, 65, 72};
    const int scrolls[] = {-3, 0, 5, -11, 7, 131};
    for (int w : widths)
        for (int scroll : scrolls) {
            SCOPED_TRACE("width " + std::to_string(w) + ", row scroll " + std::to_string(scroll));
            machine(0, w, 16, {0, w - 1, 0, 15}, 8);
            CachedTilemap *tm = layer(TILEMAP_KIND_TRANSPARENT, 16, 4);
            ASSERT_NE(tm, nullptr);
            set_scroll(tm, {{scroll}, {}});
            fill(screen, BACKGROUND);
            frame(tm);
            expect_model({{scroll}, {}}, TILEMAP_KIND_TRANSPARENT, 0, "narrow screen");
        }
}

TEST_F(TilemapTest, MaskTypesFollowThePensATileUses) {
    struct Case {
        int kind;
        int transparent_pen;
        // Pens to leave out of the front, one bit each. With 0x86 the pens 1, 2 and 7 of code 7
        // all go to the back, giving an empty front and a whole back. With 0x0c code 0 has pen 1
        // in front and pens 2 and 3 behind, so both masks are partial.
        uint32_t split;
        int code;
        uint8_t flags;
        uint8_t front, back;
    };
    // Code 6 is all pen 0, code 7 has pens 1, 2, 7 and code 0 pens 0, 1, 2, 3.
    const Case cases[] = {
        {TILEMAP_KIND_OPAQUE, 0, 0, 6, 0, TILE_MASK_WHOLE, 0},
        {TILEMAP_KIND_TRANSPARENT, 0, 0, 6, 0, TILE_MASK_NONE, 0},
        {TILEMAP_KIND_TRANSPARENT, 0, 0, 7, 0, TILE_MASK_WHOLE, 0},
        {TILEMAP_KIND_TRANSPARENT, 0, 0, 0, 0, TILE_MASK_SOME, 0},
        {TILEMAP_KIND_TRANSPARENT, 0, 0, 0, TILE_NO_TRANSPARENCY, TILE_MASK_WHOLE, 0},
        {TILEMAP_KIND_TRANSPARENT, -1, 0, 0, 0, TILE_MASK_WHOLE, 0},
        {TILEMAP_KIND_TRANSPARENT, 32 + 1, 0, 7, 0, TILE_MASK_SOME, 0}, // pen 33 is pen 1 in the masks
        {TILEMAP_KIND_SPLIT, 0, 0x0c, 0, TILE_NO_TRANSPARENCY, TILE_MASK_WHOLE, TILE_MASK_WHOLE},
        {TILEMAP_KIND_SPLIT, 0, 0x0c, 6, 0, TILE_MASK_NONE, TILE_MASK_NONE},
        {TILEMAP_KIND_SPLIT, 0, 0x30, 7, 0, TILE_MASK_WHOLE, TILE_MASK_NONE},
        {TILEMAP_KIND_SPLIT, 0, 0x86, 7, 0, TILE_MASK_NONE, TILE_MASK_WHOLE},
        {TILEMAP_KIND_SPLIT, 0, 0x0c, 0, 0, TILE_MASK_SOME, TILE_MASK_SOME},
        {TILEMAP_KIND_SPLIT, 0, 0x0f, 0, 0, TILE_MASK_NONE, TILE_MASK_SOME},
        {TILEMAP_KIND_SPLIT, 0, 0x04, 7, 0, TILE_MASK_SOME, TILE_MASK_SOME},
        // The mask is chosen by flag bits 2-3.
        {TILEMAP_KIND_SPLIT, 0, 0x0f, 0, 1 << 2, TILE_MASK_WHOLE, TILE_MASK_NONE},
    };
    machine(0, 64, 64, {0, 63, 0, 63}, 8);
    // Static so that the callback can read it without a capture; a lambda that captures does not
    // convert to the function pointer tilemap_new takes.
    static const Case *now;
    for (const Case &c : cases) {
        now = &c;
        CachedTilemap *tm = tilemap_new(
            [](int, int) {
                const int s = scene->size;
                tile_info.pixel_data = scene->tiles.data() + size_t(now->code * s * s);
                tile_info.palette_base = scene->pens;
                tile_info.pen_usage = scene->usage[now->code];
                tile_info.flags = now->flags;
            },
            c.kind, 8, 8, 8, 8);
        ASSERT_NE(tm, nullptr);
        tm->transparent_pen = c.transparent_pen;
        // Mask 1 is set to differ from mask 0. In the case with flags 1 << 2, mask 1 is 0 and puts
        // every pen in front, whereas mask 0 with 0x0f would leave the front empty.
        tm->split_masks[1] = c.split == 0x0f ? 0 : 0xff;
        tm->split_masks[0] = c.split;
        tilemap_update(tm);
        tilemap_render(tm);
        // All tiles of the 8 x 8 layer are alike, so one is enough: index 9 is column 1, row 1,
        // away from the edges.
        EXPECT_EQ(tm->fg_mask_data[9], c.front)
            << "kind " << c.kind << " code " << c.code << " split " << c.split;
        // The back mask is looked at for split layers alone, since the other kinds have no back.
        if (c.kind == TILEMAP_KIND_SPLIT) {
            EXPECT_EQ(tm->bg_mask_data[9], c.back) << "code " << c.code << " split " << c.split;
        }
        tilemap_delete(tm);
    }
}

// The masks hold one bit per pixel with the leftmost in the highest bit. A pixel at the top left
// is 0x80 in the first byte, and flipped in x it becomes 0x01 in the last byte of its row.
TEST_F(TilemapTest, TileMasksFollowTheTileFlips) {
    struct Case {
        int size;
        uint8_t flags;
        int row;                    // the only mask row with a bit set
        std::vector<uint8_t> bytes; // that row's bytes
    };
    const Case cases[] = {
        {8, 0, 0, {0x80}},
        {8, TILE_FLIP_X, 0, {0x01}},
        {8, TILE_FLIP_Y, 7, {0x80}},
        {8, TILE_FLIP_X | TILE_FLIP_Y, 7, {0x01}},
        {16, TILE_FLIP_X, 0, {0x00, 0x01}},
        {32, TILE_FLIP_Y, 31, {0x80, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        machine(0, 128, 128, {0, 127, 0, 127}, c.size);
        // One pixel of pen 5 at the tile's top left, pen 0 elsewhere.
        static std::vector<uint8_t> pixels;
        // Static, like the pixels, because the callback below captures nothing. Both are set anew
        // for each case before the layer is created.
        static uint8_t flags;
        pixels.assign(size_t(c.size * c.size), 0);
        pixels[0] = 5;
        flags = c.flags;
        CachedTilemap *tm = tilemap_new(
            [](int, int) {
                tile_info.pixel_data = pixels.data();
                tile_info.palette_base = scene->pens;
                // Bits 0 and 5: the tile mixes the transparent pen with another, so its mask is
                // partial and has to be worked out pixel by pixel.
                tile_info.pen_usage = 0x21;
                tile_info.flags = flags;
            },
            TILEMAP_KIND_TRANSPARENT, c.size, c.size, 2, 2);
        ASSERT_NE(tm, nullptr);
        tm->transparent_pen = 0;
        tilemap_update(tm);
        tilemap_render(tm);
        // Tile (1, 1) of the mask.
        const int bytes = c.size / 8;
        for (int y = 0; y < c.size; y++)
            for (int b = 0; b < bytes; b++) {
                const uint8_t want = y == c.row ? c.bytes[size_t(b)] : 0;
                // Tile (1, 1) starts size rows down and size / 8 bytes across. Its neighbours hold
                // the same pixels, so a shift by a whole tile would go unnoticed, but a wrong flip
                // or bit order would not.
                EXPECT_EQ(tm->fg_mask->line[c.size + y][bytes + b], want)
                    << "size " << c.size << " flags " << int(c.flags) << " row " << y << " byte " << b;
            }
        tilemap_delete(tm);
    }
}

TEST_F(TilemapTest, PriorityPicksTheTilesOfOnePass) {
    sc.with_priority = true;
    machine(0, 160, 120, {0, 159, 0, 119});
    CachedTilemap *tm = layer(TILEMAP_KIND_TRANSPARENT, 12, 10);
    ASSERT_NE(tm, nullptr);
    for (int flags : {0, 1, 0x41}) { // bits above the priority and the two draw flags are not a priority
        fill(screen, BACKGROUND);
        frame(tm, flags);
        // The expected priority is the low four bits: 0x41 must show the same tiles as 1.
        expect_model({}, TILEMAP_KIND_TRANSPARENT, flags & 0xf, "flags " + std::to_string(flags));
    }
    // A priority no tile has draws nothing.
    fill(screen, BACKGROUND);
    // Even with transparency off nothing may appear, because tiles are picked by priority before
    // their pixels matter.
    frame(tm, TILEMAP_DRAW_OPAQUE | 5);
    expect_model({}, TILEMAP_KIND_TRANSPARENT, 5, "priority 5");
}

TEST_F(TilemapTest, BackLayerOfALayerThatIsNotSplitIsEmpty) {
    machine(0, 160, 120, {0, 159, 0, 119});
    CachedTilemap *tm = layer(TILEMAP_KIND_TRANSPARENT, 12, 10);
    ASSERT_NE(tm, nullptr);
    fill(screen, BACKGROUND);
    frame(tm, TILEMAP_DRAW_BACK);
    // No tile has priority 99, so the model answers BACKGROUND for every pixel, which is just what
    // an empty back layer must leave.
    expect_model({}, TILEMAP_KIND_TRANSPARENT, 99, "back layer");
}

// The layer's pixels are screen pens of one byte: a 16-bit destination is left as it was.
TEST_F(TilemapTest, SixteenBitDestinationIsNotDrawnInto) {
    machine(0, 160, 120, {0, 159, 0, 119});
    CachedTilemap *tm = layer(TILEMAP_KIND_OPAQUE, 12, 10);
    ASSERT_NE(tm, nullptr);
    // Relies on a new bitmap starting out as zeroes; any other value afterwards counts as drawing.
    std::unique_ptr<EmuBitmap, decltype(&osd_free_bitmap)> wide(osd_alloc_bitmap(160, 120, 16),
                                                                osd_free_bitmap);
    frame(tm, 0, wide.get());
    for (int y = 0; y < 120; y++)
        for (int x = 0; x < 160; x++)
            ASSERT_EQ(reinterpret_cast<const uint16_t *>(wide->line[y])[x], 0) << x << "," << y;
}

// --- Dirty tracking and visibility ---

std::set<std::pair<int, int>> tiles_in(int col0, int col1, int row0, int row1) {
    std::set<std::pair<int, int>> s;
    for (int r = row0; r <= row1; r++)
        for (int c = col0; c <= col1; c++)
            s.insert({c, r});
    return s;
}

TEST_F(TilemapTest, OnlyVisibleDirtyTilesAreAskedForAndEachOnce) {
    machine(0, 64, 48, {0, 63, 0, 47}, 8);
    CachedTilemap *tm = layer(TILEMAP_KIND_OPAQUE, 16, 16);
    ASSERT_NE(tm, nullptr);
    frame(tm);
    // The view of 64 x 48 covers 8 x 6 of the 16 x 16 tiles. Count and set together show that each
    // of the 48 was asked for once.
    EXPECT_EQ(sc.calls.size(), 48u);
    EXPECT_EQ(std::set(sc.calls.begin(), sc.calls.end()), tiles_in(0, 7, 0, 5));
    sc.calls.clear();
    frame(tm);
    EXPECT_TRUE(sc.calls.empty());

    tilemap_mark_tile_dirty(tm, 2, 3);
    // The mark has to outlast frames in which the tile is hidden. It is still pending when columns
    // 8-15 appear, as the view then ends at row 5.
    tilemap_mark_tile_dirty(tm, 12, 12); // not visible: asked for once it is
    frame(tm);
    EXPECT_EQ(sc.calls, (std::vector<std::pair<int, int>>{{2, 3}}));
    sc.calls.clear();

    // Scrolled by 64 to the left: columns 8-15 come into view and are asked for, 0-7 are not again.
    ASSERT_EQ(tilemap_set_scroll_rows(tm, 1), 0);
    tilemap_set_row_scroll(tm, 0, -64);
    frame(tm);
    EXPECT_EQ(std::set(sc.calls.begin(), sc.calls.end()), tiles_in(8, 15, 0, 5));
    EXPECT_EQ(sc.calls.size(), 48u);
    sc.calls.clear();

    // Marks columns 0-7 too, yet the next frame asks for the visible half alone; the hidden tiles
    // wait.
    tilemap_mark_all_tiles_dirty(tm);
    frame(tm);
    EXPECT_EQ(std::set(sc.calls.begin(), sc.calls.end()), tiles_in(8, 15, 0, 5));
    sc.calls.clear();

    // A new clip is a new view.
    tilemap_set_clip(tm, {0, 63, 0, 103});
    frame(tm);
    EXPECT_EQ(std::set(sc.calls.begin(), sc.calls.end()), tiles_in(8, 15, 6, 12));
}

TEST_F(TilemapTest, PixelsAreRedrawnOnlyWhenMarked) {
    machine(0, 64, 48, {0, 63, 0, 47}, 8);
    CachedTilemap *tm = layer(TILEMAP_KIND_OPAQUE, 8, 6);
    ASSERT_NE(tm, nullptr);
    frame(tm);
    const int before = screen->line[4][4]; // tile (0, 0) is code 0; its centre pen is 3
    ASSERT_EQ(before, sc.pens[3] & 0xff);
    std::fill(sc.tiles.begin(), sc.tiles.begin() + 64, uint8_t(5)); // code 0 changes behind the layer's back
    frame(tm);
    EXPECT_EQ(screen->line[4][4], before);
    // Null marks the layers without naming one. Unlike marking tiles, this keeps the tile info and
    // repeats just the drawing of the pixels.
    tilemap_mark_all_pixels_dirty(nullptr);
    frame(tm);
    EXPECT_EQ(screen->line[4][4], sc.pens[5] & 0xff);
    EXPECT_EQ(sc.calls.size(), 48u); // redrawing pixels asks for no tile again
}

TEST_F(TilemapTest, ScrolledFlagFollowsChangedValuesAndNewArrays) {
    machine(0, 64, 48, {0, 63, 0, 47}, 8);
    CachedTilemap *tm = layer(TILEMAP_KIND_OPAQUE, 16, 16);
    ASSERT_NE(tm, nullptr);
    ASSERT_EQ(tilemap_set_scroll_rows(tm, 2), 0);
    tilemap_set_row_scroll(tm, 1, 9);
    // The update takes the new scroll values into account and clears the flag, which gives the
    // checks below a known starting point.
    tilemap_update(tm);
    ASSERT_EQ(tm->scrolled, 0);
    tilemap_set_row_scroll(tm, 1, 9);
    EXPECT_EQ(tm->scrolled, 0) << "the value already stored";
    tilemap_set_row_scroll(tm, 1, 10);
    EXPECT_EQ(tm->scrolled, 1);
    tilemap_update(tm);
    // Indices out of range are not stored and change nothing.
    for (int row : {-1, 2, INT_MIN, INT_MAX}) {
        tilemap_set_row_scroll(tm, row, 77);
        tilemap_set_col_scroll(tm, row, 77);
    }
    EXPECT_EQ(tm->scrolled, 0);
    EXPECT_EQ(tm->rowscroll[0], 0);
    EXPECT_EQ(tm->rowscroll[1], 10);
    // A new array, even of zeroes, is a new layout.
    ASSERT_EQ(tilemap_set_scroll_rows(tm, 2), 0);
    EXPECT_EQ(tm->scrolled, 1);
    EXPECT_EQ(tm->rowscroll[1], 0);
    // A negative count is reported with 1 and leaves the layer without column scrolling: a count
    // of 0 and no array.
    EXPECT_EQ(tilemap_set_scroll_cols(tm, -1), 1);
    EXPECT_EQ(tm->scroll_cols, 0);
    EXPECT_EQ(tm->colscroll, nullptr);
}

TEST_F(TilemapTest, DisabledLayerIsNeitherUpdatedNorDrawn) {
    machine(0, 64, 48, {0, 63, 0, 47}, 8);
    CachedTilemap *tm = layer(TILEMAP_KIND_OPAQUE, 8, 6);
    ASSERT_NE(tm, nullptr);
    tilemap_set_enable(tm, 0);
    fill(screen, BACKGROUND);
    frame(tm);
    // The tiles stay dirty while the layer is off, and that is why enabling it brings requests for
    // all 48.
    EXPECT_TRUE(sc.calls.empty());
    EXPECT_EQ(screen->line[20][20], BACKGROUND);
    tilemap_set_enable(tm, 1);
    frame(tm);
    EXPECT_EQ(sc.calls.size(), 48u);
}

// --- Orientation of tile coordinates and scroll values ---

TEST_F(TilemapTest, TileAndScrollIndicesTurnWithTheOrientation) {
    // A 6 x 4 tile layer (game orientation) of 8 x 8 tiles on a 64 x 40 game screen.
    struct Case {
        uint32_t orientation;
        int dirty_col, dirty_row; // display tile flagged by game tile (1, 0)
        bool rows_array;          // game row scroll values land in the display's row array
        int row_index;            // where game row value 0 of 2 lands
        int row_value;            // what game row value 10 becomes
    };
    // Mirroring turns a distance from one edge into the distance from the other: the layer is 48
    // wide on a screen of 64, so a gap of 10 on the left leaves 64 - 48 - 10 = 6 on the right.
    // Flips also reverse tile positions: column 1 of 6 becomes column 4.
    const Case cases[] = {
        {0, 1, 0, true, 0, 10},
        {ORIENT_FLIP_X, 4, 0, true, 0, 64 - 48 - 10},
        {ORIENT_FLIP_Y, 1, 3, true, 1, 10},
        {ORIENT_FLIP_X | ORIENT_FLIP_Y, 4, 3, true, 1, 64 - 48 - 10},
        {ORIENT_SWAP_XY, 0, 1, false, 0, 10},
        {ORIENT_SWAP_XY | ORIENT_FLIP_X, 3, 1, false, 1, 10},
        {ORIENT_SWAP_XY | ORIENT_FLIP_Y, 0, 4, false, 0, 64 - 48 - 10},
        {ORIENT_SWAP_XY | ORIENT_FLIP_X | ORIENT_FLIP_Y, 3, 4, false, 1, 64 - 48 - 10},
    };
    for (const Case &c : cases) {
        machine(c.orientation, 64, 40, {0, 63, 0, 39}, 8);
        CachedTilemap *tm = layer(TILEMAP_KIND_OPAQUE, 6, 4);
        ASSERT_NE(tm, nullptr);
        // A new layer starts with its tiles dirty; clearing the flags lets the single mark stand
        // out.
        std::memset(tm->tile_dirty, 0, size_t(tm->num_tiles));
        tilemap_mark_tile_dirty(tm, 1, 0);
        for (int i = 0; i < tm->num_tiles; i++)
            EXPECT_EQ(tm->tile_dirty[i], i == c.dirty_row * tm->cols + c.dirty_col ? 1 : 0)
                << "orientation " << c.orientation << " tile " << i;
        // Tiles outside the layer are not marked.
        for (auto [col, row] : {std::pair{-1, 0}, {6, 0}, {0, 4}, {0, -1}, {INT_MIN, INT_MAX}})
            tilemap_mark_tile_dirty(tm, col, row);
        // Still one mark after the calls with positions outside the layer. The check of the
        // extreme values also shows that mirroring an index does not carry it back into range.
        EXPECT_EQ(std::count(tm->tile_dirty, tm->tile_dirty + tm->num_tiles, 1), 1);

        ASSERT_EQ(tilemap_set_scroll_rows(tm, 2), 0);
        tilemap_set_row_scroll(tm, 0, 10);
        // With swapped axes the game's rows are the display's columns, so the values land in the
        // other array and the row array stays unused.
        const int *values = c.rows_array ? tm->rowscroll : tm->colscroll;
        EXPECT_EQ(c.rows_array ? tm->scroll_rows : tm->scroll_cols, 2) << "orientation " << c.orientation;
        EXPECT_EQ(c.rows_array ? tm->scroll_cols : tm->scroll_rows, 0) << "orientation " << c.orientation;
        ASSERT_NE(values, nullptr);
        EXPECT_EQ(values[c.row_index], c.row_value) << "orientation " << c.orientation;
        // The entry that was not set keeps the plain 0 of a new array; a game value of 0 set on a
        // mirrored axis would be stored as 64 - 48 = 16.
        EXPECT_EQ(values[1 - c.row_index], 0) << "orientation " << c.orientation;
        // Indices outside the arrays are not stored, mirrored or not.
        for (int index : {-1, 2, INT_MIN, INT_MAX}) {
            tilemap_set_row_scroll(tm, index, 5);
            tilemap_set_col_scroll(tm, index, 5);
        }
        EXPECT_EQ(values[c.row_index], c.row_value) << "orientation " << c.orientation;
        EXPECT_EQ(values[1 - c.row_index], 0) << "orientation " << c.orientation;
    }
}

// The callback gets game coordinates in every orientation, each visible tile once.
TEST_F(TilemapTest, TileInfoIsAskedInGameCoordinates) {
    for (uint32_t o = 0; o < 8; o++) {
        // The screen matches the 6 x 4 layer of 8-pixel tiles, so the layer covers the same game
        // area in all orientations.
        machine(o, 48, 32, {0, 47, 0, 31}, 8);
        sc.calls.clear();
        CachedTilemap *tm = layer(TILEMAP_KIND_OPAQUE, 6, 4);
        ASSERT_NE(tm, nullptr);
        // Given in game coordinates and turned by the tilemap: the same two game tiles must be
        // visible whichever display corner they end up in.
        tilemap_set_clip(tm, {0, 15, 0, 7}); // game tiles (0, 0) and (1, 0)
        tilemap_update(tm);
        EXPECT_EQ(std::set(sc.calls.begin(), sc.calls.end()), tiles_in(0, 1, 0, 0)) << "orientation " << o;
        EXPECT_EQ(sc.calls.size(), 2u);
    }
}

// --- Palette usage ---

TEST_F(TilemapTest, TilesCountTheirPensInThePaletteUsage) {
    PaletteMachine pm;
    // Red and green together hold the index, so the 300 colours are all different and none can be
    // merged with another.
    pm.bind(300, VIDEO_MODIFIES_PALETTE, [](int i) { return Rgb{uint8_t(i), uint8_t(i >> 8), 7}; });
    pm.spec.color_table_length = 64;
    std::vector<uint16_t> lookup(64);
    // Table entry j leads to colour 100 + j, which keeps table positions and colour numbers apart
    // in the results.
    for (int j = 0; j < 64; j++)
        lookup[size_t(j)] = uint16_t(100 + j);
    pm.game.color_lookup = lookup.data();
    ASSERT_EQ(palette_alloc_tables(), 0);
    palette_setup();
    // The view is a single 8 x 8 tile and has to be set before the module and the layer take their
    // clip from it.
    pm.spec.visible_area = {0, 7, 0, 7};
    tilemap_module_start();
    static int base;
    static uint32_t usage;
    static std::vector<uint8_t> pixels(64, 1);
    base = 16;
    // Pens 1 and 2. With base 16 they are table entries 17 and 18, colours 117 and 118. The pixels
    // use pen 1 alone, so the count goes by pen_usage and not by the pixels.
    usage = 0x6;
    CachedTilemap *tm = tilemap_new(
        [](int, int) {
            tile_info.pixel_data = pixels.data();
            tile_info.palette_base = active_machine->color_table + base;
            tile_info.pen_usage = usage;
        },
        TILEMAP_KIND_OPAQUE, 8, 8, 2, 2);
    ASSERT_NE(tm, nullptr);
    // Starts a new count and lists the colours in use; whatever the visible tile contributes has
    // to show up after the reset.
    auto visible_colors = [] {
        palette_reset_usage();
        std::vector<int> v;
        for (int i = 0; i < 300; i++)
            if (palette_color_usage[i] != COLOR_USAGE_NONE) v.push_back(i);
        return v;
    };
    tilemap_update(tm); // only tile (0, 0) is inside the clip
    EXPECT_EQ(visible_colors(), (std::vector<int>{117, 118}));
    base = 40;
    usage = 0x1;
    tilemap_mark_tile_dirty(tm, 0, 0);
    tilemap_update(tm);
    // The colours 117 and 118 must be gone: when a tile changes, its old pens are taken out of the
    // count before the new one, 40 + 0, is added.
    EXPECT_EQ(visible_colors(), (std::vector<int>{140}));
    // Stopped here and not left to TearDown, because the palette machine and the lookup table are
    // locals that go away at the end of this test.
    tilemap_module_stop();
}

// --- The zoomed sprite record ---

TEST_F(TilemapTest, ZoomedSpriteScalesMirrorsAndClipsInEveryOrientation) {
    // A 4 x 3 source, pixel value 1 + x + 4y except a transparent 0 at (1, 1).
    static const uint8_t data[12] = {1, 2, 3, 4, 5, 0, 7, 8, 9, 10, 11, 12};
    // The low bytes 0x40 to 0x4f stay clear of BACKGROUND, so a drawn pixel cannot pass for an
    // untouched one.
    uint16_t pens[16];
    for (int i = 0; i < 16; i++)
        pens[i] = uint16_t(0x300 + 0x40 + i);
    struct Case {
        int flags, x, y, w, h;
    };
    // Among the cases are both mirrorings, one sprite that starts above and left of the screen,
    // one that runs over its right and bottom edges, and one drawn at its source size.
    const Case cases[] = {
        {0, 2, 3, 8, 6},   {1, 2, 3, 8, 6},   {2, 5, 1, 16, 12},
        {3, -3, -2, 8, 6}, {0, 28, 17, 8, 6}, {0, 1, 1, 4, 3},
    };
    for (uint32_t o = 0; o < 8; o++) {
        machine(o, 32, 20, {0, 31, 0, 19});
        for (const Case &c : cases) {
            fill(screen, BACKGROUND);
            zoomed_sprite = {c.flags, pens, 4, 3, data, 4, c.x, c.y, c.w, c.h};
            draw_sprite_record_zoomed(screen);
            // Source steps per screen pixel in 16.16 fixed point: 4 source columns on 8 pixels
            // give 0x8000, a half, so each column is drawn twice.
            const int dx = (4 << 16) / c.w, dy = (3 << 16) / c.h;
            for (int y = 0; y < 20; y++)
                for (int x = 0; x < 32; x++) {
                    int want = BACKGROUND;
                    if (x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h) {
                        // Counted from the sprite's own corner even if that is off screen: at x =
                        // -3 the first visible pixel is 3 steps in, 3 * 0.5 = 1.5, source column
                        // 1.
                        int col = ((x - c.x) * dx) >> 16, row = ((y - c.y) * dy) >> 16;
                        // Mirroring applies to the source position after scaling, so the drawn
                        // rectangle stays where it is.
                        if (c.flags & 1) col = 3 - col;
                        if (c.flags & 2) row = 2 - row;
                        const int p = data[row * 4 + col];
                        if (p != 0) want = pens[p] & 0xff;
                    }
                    ASSERT_EQ(game_pixel(x, y), want)
                        << "orientation " << o << " flags " << c.flags << " at " << x << "," << y;
                }
        }
    }
    // Nothing for an empty drawn size.
    machine(0, 32, 20, {0, 31, 0, 19});
    fill(screen, BACKGROUND);
    // Zero would be a divisor in the scaling and a negative size has no pixels; in both cases the
    // screen must stay as filled.
    for (auto [w, h] : {std::pair{0, 6}, {8, 0}, {-4, 6}, {8, -2}}) {
        zoomed_sprite = {0, pens, 4, 3, data, 4, 0, 0, w, h};
        draw_sprite_record_zoomed(screen);
    }
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 32; x++)
            ASSERT_EQ(screen->line[y][x], BACKGROUND);
}

} // namespace

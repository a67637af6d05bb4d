// The blitters against a plain reference loop: every member of the family, whole area and dirty cells,
// on a shown area that starts inside the bitmap and whose width is no multiple of 4 or 16; the Eagle
// scaler against the "three of four equal" rule; the choice of the member for a display state.
#include "dos/blit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dos/host/vga.h"
#include "dos/host/vga_screen.h"
#include "dos/video.h"
#include "driver.h"

namespace {

// Random pixels are drawn by each blitter onto a host surface, and the bytes that arrive are
// compared with those a simple loop predicts. The expected scaling is read from the blitter's
// name, the fixture builds the bitmap and screen for it, and show fills the global display state
// that describes the area to draw. The dirty maps and the screen are global too, so make comes
// before show and the blit, and TearDown must run before the next make. The last tests need no
// screen: they call the Eagle line functions directly or check the choice and lookup of table
// entries.
struct Shape {
    int wide = 1, high = 1;
    bool scanlines = false, dirty = false, vga = false, eagle = false;
    int depth = 8;
};

// Reads single digits at fixed distances from "vesa_". In "vesa_3x_2xs_8bpp" offset 5 is 3, offset
// 8 is 2 and offset 10 is the s for scanlines; in "vesa_3x_2x_8bpp" offset 10 is an underscore.
// VGA and Eagle names have no such part and keep the 1 by 1 default.
Shape shape_of(const std::string &name) {
    Shape s;
    s.dirty = name.find("dirty1") != std::string::npos;
    s.vga = name.find("_vga") != std::string::npos;
    s.eagle = name.find("eagle") != std::string::npos;
    s.depth = name.find("16bpp") != std::string::npos ? 16 : 8;
    const size_t v = name.find("vesa_");
    if (v != std::string::npos) {
        s.wide = name[v + 5] - '0';
        s.high = name[v + 8] - '0';
        s.scanlines = name[v + 10] == 's';
    }
    return s;
}

// A random source byte can have this value too, so the copy test compares whole surfaces and does
// not search for it. Eagle bitmaps hold only bytes 0 and 1, so there it does prove that nothing
// was written.
constexpr uint8_t UNTOUCHED = 0xa5;

struct BlitFixture : ::testing::Test {
    EmuBitmap *bitmap = nullptr;
    HostSurface target{};

    static void SetUpTestSuite() { unsetenv("DISPLAY"); } // the surfaces stay off-screen here

    // A bitmap of random pixels and a target surface filled with UNTOUCHED.
    void make(const Shape &s, int width, int height, int screen_width, int screen_height, unsigned seed) {
        active_machine->orientation = 0;
        bitmap = osd_alloc_bitmap(width, height, s.depth);
        ASSERT_NE(bitmap, nullptr);
        // A fixed seed makes a failure repeatable. Eagle bytes are limited to 0 and 1 so that
        // three equal pixels out of four turn up often.
        std::mt19937 random(seed);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width * s.depth / 8; x++)
                bitmap->line[y][x] = uint8_t(random() % (s.eagle ? 2 : 256));
        set_display_screen_bitmap(bitmap);
        if (s.vga) {
            vga_set_standard_mode();
            host_show_vga(screen_width);
        } else {
            const char *error = "";
            ASSERT_EQ(host_set_vesa_mode(0, screen_width, screen_height, s.depth, &error), 0) << error;
        }
        // Sizes are taken from the surface from here on, because the VGA branch asks only for a
        // width and gets its height from the mode.
        target = host_surface();
        ASSERT_NE(target.base, nullptr);
        // Rows are filled one by one because the pitch may exceed the visible width; padding bytes
        // are neither set nor compared.
        for (int y = 0; y < target.height; y++)
            std::memset(target.base + y * target.pitch, UNTOUCHED,
                        size_t(target.width * target.bytes_per_pixel));
        fill_pixel_widen_table();
    }
    // Tests that draw several times call this by hand and then null the bitmap. The framework
    // calls it once more at the end, so the functions used here must accept a closed screen and a
    // null bitmap. The bitmap is detached from the display before it is freed.
    void TearDown() override {
        host_close_screen();
        set_display_screen_bitmap(nullptr);
        osd_free_bitmap(bitmap);
    }
    // Packs the visible rows without padding, so pixel (x, y) starts at (y * width + x) * bytes
    // per pixel whatever the surface's pitch.
    std::vector<uint8_t> snapshot() const {
        std::vector<uint8_t> bytes;
        for (int y = 0; y < target.height; y++)
            bytes.insert(bytes.end(), target.base + y * target.pitch,
                         target.base + y * target.pitch + target.width * target.bytes_per_pixel);
        return bytes;
    }
    void show(int skipcolumns, int skiplines, int columns, int lines, int xoffset, int yoffset, int dirty) {
        DisplayState &d = display_state;
        // Resets the whole state first, so nothing set for an earlier blitter carries over.
        d = DisplayState{};
        d.skipcolumns = skipcolumns;
        d.skiplines = skiplines;
        d.gfx_display_columns = columns;
        d.gfx_display_lines = lines;
        d.display_xoffset = xoffset;
        d.display_yoffset = yoffset;
        d.dirty_mode = dirty;
    }
};

// Cells are 16 by 16 pixels, counted from the corner of the shown area and not of the bitmap. Row
// 20, column 17 falls in cell row 1, column 1. A mark in either map is enough for the cell to be
// copied.
bool cell_marked(int row, int column) {
    const int i = (row / 16) * DIRTY_MAP_STRIDE + column / 16;
    return dirty_new[i] || dirty_old[i];
}

using Blitters = BlitFixture;

TEST_F(Blitters, EveryMemberCopiesWhatThePlainLoopCopies) {
    // The last cells are partial: 90 columns are five cells and 10 pixels, 45 lines are two cells
    // and 13 lines.
    const int skipcolumns = 3, skiplines = 2, columns = 90, lines = 45, xoffset = 8, yoffset = 5;
    int checked = 0;
    for (const BlitterEntry &b : blitters) {
        const Shape s = shape_of(b.name);
        if (s.eagle) continue;
        SCOPED_TRACE(b.name);
        const int bpp = s.depth / 8;
        // The screen is 7 pixels wider and 3 lines taller than needed, so a write past the area
        // shows up. A 3x_2xs member gets 8 + 270 + 7 = 285 by 5 + 90 + 3 = 98.
        make(s, 100, 50, xoffset + columns * s.wide + 7, yoffset + lines * s.high + 3, 1234u + checked);
        show(skipcolumns, skiplines, columns, lines, xoffset, yoffset, s.dirty);
        // The maps are global and still hold the marks of the previous member.
        fill_dirty_map(dirty_new, 0);
        fill_dirty_map(dirty_old, 0);
        if (s.dirty) {
            // A frame with nothing marked copies nothing.
            b.blit();
            ASSERT_EQ(snapshot(), std::vector<uint8_t>(snapshot().size(), UNTOUCHED));
            // Cells of this frame and of the one before; a run of two; a cell cut at the right edge.
            dirty_new[0] = 1;
            dirty_new[2] = dirty_new[3] = 1;
            dirty_old[DIRTY_MAP_STRIDE + 1] = 1;
            dirty_new[2 * DIRTY_MAP_STRIDE + 4] = dirty_old[2 * DIRTY_MAP_STRIDE + 5] = 1;
        }
        // The prediction starts from the untouched surface, so margins, unmarked cells and
        // scanline gaps must all keep their fill.
        std::vector<uint8_t> want = snapshot();
        // This is the row size of the packed snapshot, not the surface's own pitch.
        const int pitch = target.width * bpp;
        for (int r = 0; r < lines; r++)
            for (int c = 0; c < columns; c++) {
                if (s.dirty && !cell_marked(r, c)) continue;
                const uint8_t *pixel = bitmap->line[skiplines + r] + (skipcolumns + c) * bpp;
                for (int h = 0; h < s.high; h++) {
                    // Scanline members write only the first line of each group: 4x_3xs writes one
                    // line and leaves two blank.
                    if (s.scanlines && h > 0) continue;
                    for (int w = 0; w < s.wide; w++)
                        std::memcpy(&want[size_t((yoffset + r * s.high + h) * pitch +
                                                 (xoffset + c * s.wide + w) * bpp)],
                                    pixel, size_t(bpp));
                }
            }
        b.blit();
        EXPECT_EQ(snapshot(), want);
        TearDown();
        bitmap = nullptr;
        checked++;
    }
    // Catches a table that lost an entry, or a name wrongly taken for Eagle and skipped.
    EXPECT_EQ(checked, 30);
}

// Eagle by its rule: an output block takes the colour that three or four of its source pixels share,
// else the pixels shifted one output pixel right and down. The 16-bit rule starts from the upper-row pixel
// that the previous line pair, of this frame or the one before, ended on.
template <typename Pixel>
void eagle_reference(const EmuBitmap *bm, int lines, int count, std::vector<Pixel> &out, int out_width,
                     Pixel carry) {
    for (int i = 0; i + 1 < lines; i++) {
        const Pixel *a = reinterpret_cast<const Pixel *>(bm->line[i]);
        const Pixel *b = reinterpret_cast<const Pixel *>(bm->line[i + 1]);
        for (int k = 0; k < count; k++) {
            Pixel src[4] = {k ? a[k - 1] : (sizeof(Pixel) == 2 ? carry : Pixel(0)), a[k],
                            k ? b[k - 1] : Pixel(0), b[k]};
            Pixel block[4] = {src[0], src[1], src[2], src[3]};
            for (Pixel candidate : src) {
                int same = 0;
                for (Pixel p : src)
                    same += p == candidate;
                if (same >= 3)
                    for (Pixel &p : block)
                        p = candidate;
            }
            out[size_t(2 * i) * out_width + 2 * k] = block[0];
            out[size_t(2 * i) * out_width + 2 * k + 1] = block[1];
            out[size_t(2 * i + 1) * out_width + 2 * k] = block[2];
            out[size_t(2 * i + 1) * out_width + 2 * k + 1] = block[3];
        }
        carry = a[count - 1];
    }
}

template <typename Pixel> void check_eagle(BlitFixture &f, const char *name, int depth) {
    SCOPED_TRACE(name);
    Shape s;
    s.eagle = true;
    s.depth = depth;
    // 40 rows of 50 two-colour pixels, shown whole at (0, 0) of a screen wide enough for the output.
    const int width = 50, lines = 40;
    f.make(s, width, lines, 2 * width, 2 * lines, 99u);
    f.show(0, 0, width, lines, 0, 0, 0);
    const int stride = int(f.bitmap->line[1] - f.bitmap->line[0]) / int(sizeof(Pixel));
    const int count = std::min(sizeof(Pixel) == 1 ? stride : stride - 64 / int(sizeof(Pixel)), width);
    std::vector<Pixel> want(size_t(2 * width) * 2 * lines);
    std::memset(want.data(), UNTOUCHED, want.size() * sizeof(Pixel));
    // A frame shown before, so that what the 16-bit rule carries over from it is known.
    find_blitter(name)->blit();
    const Pixel carried =
        sizeof(Pixel) == 2 ? reinterpret_cast<const Pixel *>(f.bitmap->line[lines - 2])[count - 1] : 0;
    eagle_reference<Pixel>(f.bitmap, lines, count, want, 2 * width, carried);
    find_blitter(name)->blit();
    std::vector<uint8_t> got = f.snapshot();
    ASSERT_EQ(got.size(), want.size() * sizeof(Pixel));
    EXPECT_EQ(0, std::memcmp(got.data(), want.data(), got.size()));
    // The last two screen lines of the area stay as they were.
    for (size_t i = size_t(2 * width) * (2 * lines - 2) * sizeof(Pixel); i < got.size(); i++)
        ASSERT_EQ(got[i], UNTOUCHED);
}

TEST_F(Blitters, EagleFollowsItsRuleAndLeavesTheLastTwoLines) {
    check_eagle<uint8_t>(*this, "blitscreen_eagle_8bpp", 8);
    TearDown();
    bitmap = nullptr;
    check_eagle<uint16_t>(*this, "blitscreen_eagle_16bpp", 16);
}

TEST(EagleLine, UniformStaysUniformAndALonePixelYieldsToItsThreeNeighbours) {
    const uint8_t c = 7, odd = 3;
    uint8_t a[8], b[8], out_a[16], out_b[16];
    std::memset(a, c, 8);
    std::memset(b, c, 8);
    eagle_line_8(a, b, 8, c, out_a, out_b);
    // Starts at 1 because the first output pixel comes from a left neighbour that the line does
    // not have.
    for (int i = 1; i < 16; i++) {
        EXPECT_EQ(out_a[i], c);
        EXPECT_EQ(out_b[i], c);
    }
    // The odd pixel at the upper-left corner of the block of k = 4.
    a[3] = odd;
    // The block takes 3, 7, 7, 7 and becomes all 7; plain doubling would leave 3 in out_a[8].
    eagle_line_8(a, b, 8, c, out_a, out_b);
    EXPECT_EQ(out_a[8], c);
    EXPECT_EQ(out_a[9], c);
    EXPECT_EQ(out_b[8], c);
    EXPECT_EQ(out_b[9], c);
    // Two against two: the block is the plain shifted doubling.
    uint16_t a16[2] = {1, 1}, b16[2] = {2, 2}, oa[4], ob[4];
    eagle_line_16(a16, b16, 2, 1, oa, ob);
    EXPECT_EQ(oa[2], 1);
    EXPECT_EQ(ob[2], 2);
}

TEST(BlitterChoice, FollowsModeDepthScaleAndScanlines) {
    struct Case {
        int vesa, pixel_double, double_rows, triple, quad, scanlines, dirty, depth, eagle;
        const char *want;
    };
    // Eagle needs doubled pixels, scanlines on and no dirty cells; otherwise the plain 2x member
    // is taken. VGA ignores scaling and scanlines, and scanlines make no difference when rows are
    // not repeated.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 1, 0, 8, 0, "blitscreen_dirty0_vga"},
        {0, 1, 0, 0, 0, 1, 1, 8, 0, "blitscreen_dirty1_vga"},
        {1, 1, 0, 0, 0, 1, 0, 16, 1, "blitscreen_eagle_16bpp"},
        {1, 1, 0, 0, 0, 1, 1, 16, 1, "blitscreen_dirty1_vesa_2x_2xs_16bpp"}, // no dirty-cell Eagle
        {1, 1, 0, 0, 0, 1, 0, 16, 0, "blitscreen_dirty0_vesa_2x_2xs_16bpp"},
        {1, 1, 0, 0, 0, 0, 0, 16, 1, "blitscreen_dirty0_vesa_2x_2x_16bpp"},
        {1, 1, 0, 0, 0, 1, 0, 8, 1, "blitscreen_eagle_8bpp"},
        {1, 1, 0, 0, 0, 0, 1, 8, 0, "blitscreen_dirty1_vesa_2x_2x_8bpp"},
        {1, 0, 1, 1, 0, 1, 0, 8, 0, "blitscreen_dirty0_vesa_3x_2xs_8bpp"},
        {1, 0, 1, 1, 0, 0, 0, 8, 0, "blitscreen_dirty0_vesa_3x_2x_8bpp"},
        {1, 0, 0, 0, 1, 1, 1, 8, 0, "blitscreen_dirty1_vesa_4x_3xs_8bpp"},
        {1, 0, 0, 0, 1, 0, 0, 8, 0, "blitscreen_dirty0_vesa_4x_3x_8bpp"},
        {1, 0, 0, 0, 0, 1, 0, 8, 0, "blitscreen_dirty0_vesa_1x_1x_8bpp"},
        {1, 0, 1, 0, 0, 1, 0, 8, 0, "blitscreen_dirty0_vesa_1x_2xs_8bpp"},
        {1, 0, 1, 0, 0, 0, 1, 16, 0, "blitscreen_dirty1_vesa_1x_2x_16bpp"},
        {1, 0, 0, 0, 0, 0, 1, 16, 0, "blitscreen_dirty1_vesa_1x_1x_16bpp"},
        {1, 0, 1, 1, 0, 1, 0, 16, 0, "blitscreen_dirty0_vesa_1x_2xs_16bpp"}, // 16 bits: no 3x
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.want);
        DisplayState &d = display_state;
        d = DisplayState{};
        d.vesa = c.vesa;
        d.pixel_double = c.pixel_double;
        d.double_rows = c.double_rows;
        d.triple_width = c.triple;
        d.quad_width = c.quad;
        d.scanlines = c.scanlines;
        d.dirty_mode = c.dirty;
        EXPECT_STREQ(choose_blitter(c.depth, c.eagle).name, c.want);
    }
}

TEST(BlitterChoice, TheTableHoldsEveryNameOnce) {
    for (int i = 0; i < BLITTER_COUNT; i++) {
        // Comparing addresses exposes duplicates: two entries with one name would both resolve to
        // the same entry, and one comparison would fail.
        EXPECT_EQ(find_blitter(blitters[i].name), &blitters[i]);
        EXPECT_NE(blitters[i].blit, nullptr);
    }
    // The lookup would pass in any order, so these three fix positions in the table.
    EXPECT_STREQ(blitters[0].name, "blitscreen_dirty1_vga");
    EXPECT_STREQ(blitters[15].name, "blitscreen_dirty0_vga");
    EXPECT_STREQ(blitters[31].name, "blitscreen_eagle_16bpp");
}

} // namespace

// Graphics elements: tiles encoded into ROM data by the test for several layouts are decoded and drawn into
// memory bitmaps, and the pictures are compared pixel by pixel with what each rule gives.
#include "drawgfx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "../returning_user.h"
#include "dos/video.h"
#include "driver.h"
#include "fake_cpu.h"
#include "machine.h"
#include "osdepend.h"
#include "test_machine.h"

namespace {

using Bitmap = std::unique_ptr<EmuBitmap, decltype(&osd_free_bitmap)>;
using Set = std::unique_ptr<GfxSet, decltype(&free_gfx_set)>;

// Sizes are in game orientation, and under a swap the stored width and height are exchanged, so
// the orientation must be set before the call. The returned pointer owns the bitmap. Most tests
// draw straight away and expect 0 in untouched pixels, so they lean on a new bitmap being zeroed.
Bitmap make_bitmap(int width, int height, int depth) {
    return Bitmap(osd_alloc_bitmap(width, height, depth), osd_free_bitmap);
}

// Coordinates are stored ones; no orientation is applied. The line pointers address bytes, so a
// 16-bit row has to be reinterpreted before x can count pixels.
uint32_t pixel(const EmuBitmap *b, int x, int y) {
    return b->depth == 16 ? reinterpret_cast<const uint16_t *>(b->line[y])[x] : b->line[y][x];
}

// The value is cut to the depth of the bitmap: 0x301 stays 0x301 at 16 bits and becomes 0x01 at 8
// bits. Expected values therefore have to be masked the same way.
void set_pixel(EmuBitmap *b, int x, int y, uint32_t v) {
    if (b->depth == 16)
        reinterpret_cast<uint16_t *>(b->line[y])[x] = uint16_t(v);
    else
        b->line[y][x] = uint8_t(v);
}

// The stored position of a point in game orientation: swapped first, then mirrored in the stored size.
void to_display(int &x, int &y, int width, int height) {
    // width and height are the stored sizes, already exchanged under a swap. For a 16x12 game
    // picture with ORIENT_SWAP_XY | ORIENT_FLIP_X the bitmap is 12 wide and 16 high: game point
    // (2, 5) swaps to (5, 2) and mirrors to (12 - 1 - 5, 2) = (6, 2). Mirroring before the swap
    // would use the wrong size.
    const uint32_t o = active_machine->orientation;
    if (o & ORIENT_SWAP_XY) std::swap(x, y);
    if (o & ORIENT_FLIP_X) x = width - 1 - x;
    if (o & ORIENT_FLIP_Y) y = height - 1 - y;
}

// Reads through to_display, so an expected picture written once in game coordinates can be
// compared under every orientation.
uint32_t game_pixel(const EmuBitmap *b, int x, int y) {
    to_display(x, y, b->width, b->height);
    return pixel(b, x, y);
}

// Width and height as the game sees the bitmap.
int game_width(const EmuBitmap *b) {
    // The & binds tighter than the conditional, so this tests the swap flag and then picks the
    // stored side that the game calls width.
    return active_machine->orientation & ORIENT_SWAP_XY ? b->height : b->width;
}
int game_height(const EmuBitmap *b) {
    return active_machine->orientation & ORIENT_SWAP_XY ? b->width : b->height;
}

using Pattern = std::function<int(int n, int x, int y)>;

// Writes the pattern's pixels into ROM data the way the layout reads them: plane 0 is the top bit of a
// pixel, bit b is bit 7 - b % 8 of byte b / 8.
std::vector<uint8_t> encode(const GfxPlaneLayout &l, const Pattern &pattern) {
    // The 64 spare bytes take up what the division drops: one element of 156 bits gives 19 whole
    // bytes, and its last four bits land in the spare part.
    std::vector<uint8_t> data(size_t(l.count) * size_t(std::abs(l.element_stride)) / 8 + 64, 0);
    for (int n = 0; n < int(l.count); n++)
        for (int y = 0; y < l.height; y++)
            for (int x = 0; x < l.width; x++)
                for (int p = 0; p < l.planes; p++)
                    if ((pattern(n, x, y) >> (l.planes - 1 - p)) & 1) {
                        // All offsets are in bits and simply add up. For the packed nibble layout,
                        // element 1, x 2, y 1, plane 3 gives 256 + 3 + 32 + 8 = 299, which is byte
                        // 37 and mask 0x80 >> 3 = 0x10.
                        const long bit =
                            long(n) * l.element_stride + l.plane_offset[p] + l.y_offset[y] + l.x_offset[x];
                        // Bits are ORed into zeroed data because several planes or pixels can
                        // share a byte; a plain store would wipe out the earlier ones.
                        data[size_t(bit / 8)] |= uint8_t(0x80 >> (bit % 8));
                    }
    return data;
}

// Builds a layout from three functions that map a plane, a column and a row to a bit offset.
// stride is the distance in bits from one element to the next.
GfxPlaneLayout layout(int width, int height, int count, int planes, std::function<int(int)> plane,
                      std::function<int(int)> xo, std::function<int(int)> yo, int stride) {
    // Value initialisation leaves the offset entries past the given width, height and planes at 0,
    // so a layout's content does not depend on what was in memory.
    GfxPlaneLayout l{};
    l.width = uint16_t(width);
    l.height = uint16_t(height);
    l.count = uint32_t(count);
    l.planes = uint16_t(planes);
    for (int i = 0; i < planes; i++)
        l.plane_offset[i] = plane(i);
    for (int i = 0; i < width; i++)
        l.x_offset[i] = xo(i);
    for (int i = 0; i < height; i++)
        l.y_offset[i] = yo(i);
    // The stride is stored as a signed 16-bit number, so a larger one would not survive the cast.
    // The largest used here is 1024.
    l.element_stride = int16_t(stride);
    return l;
}

// The name goes into the failure trace, which tells the layouts apart when one of them fails
// inside a loop.
struct NamedLayout {
    const char *name;
    GfxPlaneLayout l;
};

// Other tests pick entries by index: 0 for the single plane, 1 for the 128 bytes of packed
// nibbles, 2 for the 16x16 element and 3 for the 12x10 one. Add new layouts at the end. The four
// differ in where planes lie (adjacent bits or separate blocks), in pixel order, and in whether
// rows start on a byte; the 12-bit rows of the last do not always.
std::vector<NamedLayout> layouts() {
    return {
        {"one plane 8x8",
         layout(
             8, 8, 3, 1, [](int) { return 0; }, [](int x) { return x; }, [](int y) { return 8 * y; }, 64)},
        {"packed nibbles 8x8", layout(
                                   8, 8, 4, 4, [](int p) { return p; }, [](int x) { return 4 * x; },
                                   [](int y) { return 32 * y; }, 256)},
        {"planar 16x16", layout(
                             16, 16, 2, 4, [](int p) { return 256 * p; }, [](int x) { return x; },
                             [](int y) { return 16 * y; }, 1024)},
        {"three planes 12x10 right to left",
         layout(
             12, 10, 3, 3, [](int p) { return 120 * p; }, [](int x) { return 11 - x; },
             [](int y) { return 12 * y; }, 360)},
    };
}

// The x * y term keeps rows and columns from being plain shifts of each other, so swapped or
// mirrored pictures differ. The modulo keeps the value within the planes: element 2 at x 3, y 1
// with three planes gives (14 + 9 + 5 + 3) % 8 = 7.
int test_pattern(int n, int x, int y, int planes) {
    return (n * 7 + x * 3 + y * 5 + x * y) % (1 << planes);
}

// Points the global machine state at members of the fixture for the length of one test.
// Orientation starts at 0, and a test that wants another sets it before it allocates bitmaps or
// decodes sets.
class DrawGfx : public ::testing::Test {
  protected:
    MachineSpec spec{};
    // Looked up by DRAW_SKIP_COLOR, whose value is an index into this array and not a pen.
    uint16_t pens[16] = {};
    void SetUp() override {
        active_machine->orientation = 0;
        spec.total_colors = 16;
        current_spec = &spec;
        active_machine->pens = pens;
    }
    // The globals point into this fixture object, which is destroyed after the test, so they have
    // to be cleared here. The orientation is reset because tests leave it at the last one they
    // tried.
    void TearDown() override {
        active_machine->orientation = 0;
        active_machine->pens = nullptr;
        current_spec = nullptr;
    }
    // The orientation at the time of this call is built into the decoded pixels, so a set has to
    // be decoded again after a change. The result is null when the layout is refused, and a null
    // Set runs no deleter.
    Set decode(const GfxPlaneLayout &l, const std::vector<uint8_t> &data) {
        return Set(decode_gfx_set(data.data(), &l), free_gfx_set);
    }
};

// All eight combinations of the swap flag and the two mirror flags.
const uint32_t orientations[] = {0,
                                 ORIENT_FLIP_X,
                                 ORIENT_FLIP_Y,
                                 ORIENT_FLIP_X | ORIENT_FLIP_Y,
                                 ORIENT_SWAP_XY,
                                 ORIENT_SWAP_XY | ORIENT_FLIP_X,
                                 ORIENT_SWAP_XY | ORIENT_FLIP_Y,
                                 ORIENT_SWAP_XY | ORIENT_FLIP_X | ORIENT_FLIP_Y};

TEST_F(DrawGfx, PlaneZeroIsTheTopBitAndBitZeroTheTopOfTheFirstByte) {
    // Two planes, a byte apart: plane 0 gives 1111 0000, plane 1 gives 1100 1100.
    const GfxPlaneLayout two = layout(
        8, 1, 1, 2, [](int p) { return 8 * p; }, [](int x) { return x; }, [](int) { return 0; }, 16);
    // Column by column the two bytes give the bit pairs 11, 11, 10, 10, 01, 01, 00, 00 with plane
    // 0 as the high bit, which are the pens 3, 3, 2, 2, 1, 1, 0, 0.
    const std::vector<uint8_t> data = {0xf0, 0xcc};
    Set set = decode(two, data);
    ASSERT_NE(set, nullptr);
    const int expected[8] = {3, 3, 2, 2, 1, 1, 0, 0};
    for (int x = 0; x < 8; x++)
        EXPECT_EQ(set->pixels->line[0][x], expected[x]) << x;
    // Two planes give 1 << 2 = 4 pens per colour code. The usage word has one bit per pen, and as
    // pens 0 to 3 all occur it is binary 1111.
    EXPECT_EQ(set->color_granularity, 4);
    EXPECT_EQ(set->pen_usage[0], 0xfu);

    // Offsets that do not start on a byte: bits 3 to 6 of 0001 0010.
    const GfxPlaneLayout odd = layout(
        4, 1, 1, 1, [](int) { return 0; }, [](int x) { return 3 + x; }, [](int) { return 0; }, 8);
    Set set2 = decode(odd, {0x12});
    ASSERT_NE(set2, nullptr);
    const int expected2[4] = {1, 0, 0, 1};
    for (int x = 0; x < 4; x++)
        EXPECT_EQ(set2->pixels->line[0][x], expected2[x]) << x;
}

TEST_F(DrawGfx, DecodesEveryLayoutInEveryOrientationWithPenUsage) {
    for (const NamedLayout &nl : layouts()) {
        const GfxPlaneLayout &l = nl.l;
        const Pattern pattern = [&](int n, int x, int y) { return test_pattern(n, x, y, l.planes); };
        // The data depends on the layout alone, so one encoding serves all orientations; only the
        // decoding changes.
        const std::vector<uint8_t> data = encode(l, pattern);
        for (uint32_t o : orientations) {
            SCOPED_TRACE(std::string(nl.name) + " orientation " + std::to_string(o));
            // Has to come before decode, which reads the orientation to place the pixels.
            active_machine->orientation = o;
            Set set = decode(l, data);
            ASSERT_NE(set, nullptr);
            const bool swap = o & ORIENT_SWAP_XY;
            ASSERT_EQ(set->width, swap ? l.height : l.width);
            ASSERT_EQ(set->height, swap ? l.width : l.height);
            ASSERT_EQ(set->count, int(l.count));
            ASSERT_EQ(set->pixels->width, set->width);
            // Elements are stacked from top to bottom in one bitmap, so its height is the element
            // height times the count, and element n starts at row n * height.
            ASSERT_EQ(set->pixels->height, set->height * set->count);
            for (int n = 0; n < set->count; n++) {
                uint32_t used = 0;
                for (int y = 0; y < l.height; y++)
                    for (int x = 0; x < l.width; x++) {
                        // The position is transformed within one element, with the set's own
                        // stored size, and the element's first row is added afterwards. Mirroring
                        // the whole stack would also reverse the order of the elements.
                        int dx = x, dy = y;
                        to_display(dx, dy, set->width, set->height);
                        ASSERT_EQ(set->pixels->line[n * set->height + dy][dx], pattern(n, x, y))
                            << "element " << n << " at " << x << "," << y;
                        used |= 1u << pattern(n, x, y);
                    }
                // used is gathered from the pattern and not from the decoded pixels, so this
                // checks the usage word independently of them. With at most four planes the pens
                // stay below 16 and fit the 32-bit word.
                EXPECT_EQ(set->pen_usage[n], used) << n;
            }
        }
    }
}

TEST_F(DrawGfx, DrawnElementsShowTheGamePictureInEveryOrientationAndFlip) {
    const GfxPlaneLayout l = layouts()[3].l; // 12x10, not square
    // Gives 1 to 7 and never 0, so each drawn pixel differs from the empty background and a
    // missing one shows.
    const Pattern pattern = [&](int n, int x, int y) { return 1 + test_pattern(n, x, y, 3) % 7; };
    const std::vector<uint8_t> data = encode(l, pattern);
    for (uint32_t o : orientations)
        for (int flip = 0; flip < 4; flip++)
            for (int depth : {8, 16}) {
                SCOPED_TRACE("orientation " + std::to_string(o) + " flip " + std::to_string(flip) +
                             " depth " + std::to_string(depth));
                active_machine->orientation = o;
                Set set = decode(l, data);
                Bitmap b = make_bitmap(40, 30, depth); // game size; stored swapped under a swap
                // Bit 0 of flip mirrors left to right and bit 1 top to bottom, which covers the
                // four combinations. The unequal position shows an exchange of x and y.
                const int gx = 5, gy = 7, fx = flip & 1, fy = flip >> 1;
                draw_gfx_element(b.get(), set.get(), 2, 0, fx, fy, gx, gy, nullptr, DRAW_OPAQUE, 0);
                for (int y = 0; y < 30; y++)
                    for (int x = 0; x < 40; x++) {
                        const int ex = x - gx, ey = y - gy;
                        const bool inside = ex >= 0 && ex < l.width && ey >= 0 && ey < l.height;
                        // A flip mirrors inside the element and leaves its position alone: with fx
                        // set, the column drawn at gx is element column 11 and the one at gx + 11
                        // is column 0.
                        const int want =
                            inside ? pattern(2, fx ? l.width - 1 - ex : ex, fy ? l.height - 1 - ey : ey) : 0;
                        // Reading in game orientation means the wanted picture is the same for all
                        // eight orientations; the stored bitmaps differ.
                        ASSERT_EQ(game_pixel(b.get(), x, y), uint32_t(want)) << x << "," << y;
                    }
            }
}

TEST_F(DrawGfx, MirroredDisplayPutsXZeroAtTheRightEdgeAndMirrorsTheClip) {
    const GfxPlaneLayout l = layouts()[0].l; // 8x8, one plane
    const std::vector<uint8_t> data = encode(l, [](int, int, int) { return 1; });
    active_machine->orientation = ORIENT_FLIP_X;
    Set set = decode(l, data);
    Bitmap b = make_bitmap(32, 8, 8);
    draw_gfx_element(b.get(), set.get(), 0, 0, 0, 0, 0, 0, nullptr, DRAW_OPAQUE, 0);
    // Stored column is 31 - x, so game columns 0 to 7 of the element fill stored columns 31 down
    // to 24.
    for (int x = 0; x < 32; x++)
        EXPECT_EQ(pixel(b.get(), x, 0), x >= 24 ? 1u : 0u) << x;

    // Game clip [0, 9] is stored columns [22, 31]: of an element at game x 4 only game columns 4-9 show.
    Bitmap c = make_bitmap(32, 8, 8);
    // ClipRect lists min_x, max_x, min_y, max_y, with both ends included. It is given in game
    // coordinates, so drawing has to mirror it too: unmirrored, it would cover stored columns 0 to
    // 9 and hide the element.
    const ClipRect clip{0, 9, 0, 7};
    draw_gfx_element(c.get(), set.get(), 0, 0, 0, 0, 4, 0, &clip, DRAW_OPAQUE, 0);
    for (int x = 0; x < 32; x++)
        EXPECT_EQ(pixel(c.get(), x, 3), x >= 22 && x <= 27 ? 1u : 0u) << x;
}

// One 13x3 element of four planes with runs of pen 0 longer than a group of four, in two colour codes.
class DrawModes : public DrawGfx {
  protected:
    // Thirteen is a multiple of neither four nor eight, so code that handles pixels in groups has
    // a remainder to deal with in each row.
    static constexpr int W = 13, H = 3;
    // The middle row has a different pen in each column, which makes a shifted or mirrored row
    // visible. The outer rows have runs of four, five and eight zeros next to single drawn pixels.
    const int rows[H][W] = {{0, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0, 5},
                            {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
                            {0, 0, 0, 0, 0, 0, 0, 0, 15, 0, 0, 0, 3}};
    uint16_t colortable[32];
    // Four bits per pixel make a row 52 bits long, six and a half bytes, so the middle row starts
    // in the middle of a byte.
    GfxPlaneLayout l = layout(
        W, H, 1, 4, [](int p) { return p; }, [](int x) { return 4 * x; }, [](int y) { return 4 * W * y; },
        4 * W * H);
    // The pens are above 0xff, so an 8-bit bitmap keeps their low byte only, and they cannot be
    // mistaken for raw pens 0 to 15. Code 1 with raw pen 3 gives 0x300 + 0x20 + 6 + 1 = 0x327.
    // Codes are 0x20 apart and the largest step within one is 31, so their ranges do not meet.
    static uint16_t table_pen(int code, int p) { return uint16_t(0x300 + code * 0x20 + p * 2 + 1); }
    // This override replaces the base version, which therefore has to be called explicitly to
    // connect the machine's pens to the array filled below.
    void SetUp() override {
        DrawGfx::SetUp();
        for (int c = 0; c < 2; c++)
            for (int p = 0; p < 16; p++)
                colortable[c * 16 + p] = table_pen(c, p);
        // Entry 25 now holds 0x327 instead of 0x333. A mode that compares colours must skip both
        // raw pens, while one that compares raw pens must tell them apart.
        colortable[16 + 9] = table_pen(1, 3); // raw 3 and raw 9 give one pen in colour code 1
        // Index 5 matches only through the colour table, since no raw pen is 0x327. Index 6 holds
        // 3, which matches raw pen 3 without a table and nothing with one.
        pens[5] = table_pen(1, 3);
        pens[6] = 3;
    }
    // The table is attached after decoding, as the set only points to it. It belongs to the
    // fixture and has to outlive the drawing. Without it the raw pens are drawn.
    Set element(bool with_table) {
        const std::vector<uint8_t> data = encode(l, [&](int, int x, int y) { return rows[y][x]; });
        Set set = decode(l, data);
        if (with_table) {
            set->colortable = colortable;
            set->color_codes = 2;
        }
        return set;
    }
    // Cycles through 0x300, 0x301 and 0x302 along each row, so neighbouring pixels differ and
    // about a third of them match the pen used for DRAW_ONLY_OVER_PEN. An 8-bit bitmap holds 0, 1
    // and 2 instead.
    static uint32_t background(int x, int y) { return 0x300 + uint32_t((x + y) % 3); }
};

TEST_F(DrawModes, EveryModeWithAndWithoutColourTableAtBothDepthsAndFlips) {
    struct Case {
        int mode;
        int value;
    };
    // The meaning of value depends on the mode: a raw pen for DRAW_SKIP_PEN, an index into pens
    // for DRAW_SKIP_COLOR, the pen already in the bitmap for DRAW_ONLY_OVER_PEN, and one bit per
    // raw pen for the mask. The mask here leaves out raw pens 0, 5 and 13.
    const Case cases[] = {
        {DRAW_OPAQUE, 0},
        {DRAW_SKIP_PEN, 0},
        {DRAW_SKIP_PEN, 3},
        {DRAW_SKIP_COLOR, 5},
        {DRAW_SKIP_COLOR, 6},
        {DRAW_ONLY_OVER_PEN, 0x301},
        {DRAW_SKIP_PEN_MASK, (1 << 0) | (1 << 5) | (1 << 13)},
    };
    for (bool with_table : {true, false})
        for (const Case &c : cases)
            for (int depth : {8, 16})
                for (int flip = 0; flip < 4; flip++)
                    for (int gx : {3, -2})
                        for (bool clipped : {false, true}) {
                            SCOPED_TRACE("table " + std::to_string(with_table) + " mode " +
                                         std::to_string(c.mode) + " value " + std::to_string(c.value) +
                                         " depth " + std::to_string(depth) + " flip " + std::to_string(flip) +
                                         " x " + std::to_string(gx) + " clipped " + std::to_string(clipped));
                            // Decoded and drawn afresh for each combination, so no state carries
                            // over from the case before. With gx at -2 the first two columns of
                            // the element fall off the bitmap.
                            Set set = element(with_table);
                            Bitmap b = make_bitmap(20, 6, depth);
                            const uint32_t mask = depth == 8 ? 0xff : 0xffff;
                            for (int y = 0; y < 6; y++)
                                for (int x = 0; x < 20; x++)
                                    set_pixel(b.get(), x, y, background(x, y));
                            // The value is compared with what the bitmap holds. At 8 bits 0x301
                            // was stored as 0x01, so the unmasked number would match no pixel.
                            const int value = c.mode == DRAW_ONLY_OVER_PEN ? int(c.value & mask) : c.value;
                            const int fx = flip & 1, fy = flip >> 1, gy = 2, code = 1;
                            // Eight columns of the element: whole rows of eight pixels.
                            const ClipRect clip{gx + 1, gx + 8, 0, 5};
                            draw_gfx_element(b.get(), set.get(), 0, code, fx, fy, gx, gy,
                                             clipped ? &clip : nullptr, c.mode, value);
                            for (int y = 0; y < 6; y++)
                                for (int x = 0; x < 20; x++) {
                                    const uint32_t before = background(x, y) & mask;
                                    // Starts as the background, so the comparison also finds
                                    // pixels written outside the element, outside the clip or
                                    // where the mode should have left them alone.
                                    uint32_t want = before;
                                    const int ex = x - gx, ey = y - gy;
                                    const bool in_clip = !clipped || (x >= clip.min_x && x <= clip.max_x);
                                    if (in_clip && ex >= 0 && ex < W && ey >= 0 && ey < H) {
                                        // The flip is undone to find which element pixel lands
                                        // here; the position and the clip are unaffected by it.
                                        const int p = rows[fy ? H - 1 - ey : ey][fx ? W - 1 - ex : ex];
                                        const uint32_t pen =
                                            with_table ? colortable[code * 16 + p] : uint32_t(p);
                                        bool write = false;
                                        switch (c.mode) {
                                        case DRAW_OPAQUE: write = true; break;
                                        case DRAW_SKIP_PEN: write = p != c.value; break;
                                        // The full 16-bit pen is compared, before it is cut to the
                                        // depth of the bitmap. With index 5 this leaves out raw
                                        // pens 3 and 9 when the table is used.
                                        case DRAW_SKIP_COLOR: write = pen != pens[c.value]; break;
                                        case DRAW_ONLY_OVER_PEN: write = before == uint32_t(value); break;
                                        case DRAW_SKIP_PEN_MASK:
                                            // Mask mode draws through the colour table only; with
                                            // no table attached nothing is written.
                                            write = with_table && !((c.value >> p) & 1);
                                            break;
                                        }
                                        // The mask is applied last, on the write, so the decisions
                                        // above see the whole pen even at 8 bits.
                                        if (write) want = pen & mask;
                                    }
                                    ASSERT_EQ(pixel(b.get(), x, y), want) << x << "," << y;
                                }
                        }
}

TEST_F(DrawModes, PenUsageSkipsWhollyTransparentElementsAndKeepsOnlyOverPen) {
    // All pixels pen 0: nothing drawn in the skip modes, even partly inside.
    const GfxPlaneLayout blank = layout(
        8, 8, 1, 4, [](int p) { return p; }, [](int x) { return 4 * x; }, [](int y) { return 32 * y; }, 256);
    const std::vector<uint8_t> zeros = encode(blank, [](int, int, int) { return 0; });
    Set set = decode(blank, zeros);
    set->colortable = colortable;
    set->color_codes = 2;
    // Raw pen 0 in colour code 0 becomes 0x301, so DRAW_SKIP_COLOR with index 7 leaves out the
    // whole element as well.
    pens[7] = table_pen(0, 0);
    Bitmap b = make_bitmap(16, 16, 16);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            set_pixel(b.get(), x, y, 0x777);
    // Three skip modes in turn over the same bitmap. None may write, so one check afterwards
    // covers them all, and the bitmap is still uniformly 0x777 for the last part of the test.
    draw_gfx_element(b.get(), set.get(), 0, 0, 0, 0, -4, 2, nullptr, DRAW_SKIP_PEN, 0);
    draw_gfx_element(b.get(), set.get(), 0, 0, 0, 0, 4, 2, nullptr, DRAW_SKIP_PEN_MASK, 1);
    draw_gfx_element(b.get(), set.get(), 0, 0, 0, 0, 4, 2, nullptr, DRAW_SKIP_COLOR, 7);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            ASSERT_EQ(pixel(b.get(), x, y), 0x777u) << x << "," << y;

    // A pen number no pixel can hold leaves nothing out, even when it equals a used pen modulo 32.
    const std::vector<uint8_t> threes = encode(blank, [](int, int, int) { return 3; });
    Set all3 = decode(blank, threes);
    Bitmap c = make_bitmap(8, 8, 8);
    // The usage word shows only pen 3, and 35 % 32 is 3. Shifting by the pen number without a
    // range check could take the element for fully transparent.
    draw_gfx_element(c.get(), all3.get(), 0, 0, 0, 0, 0, 0, nullptr, DRAW_SKIP_PEN, 35);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            ASSERT_EQ(pixel(c.get(), x, y), 3u) << x << "," << y;

    // An element without pen 0 in DRAW_ONLY_OVER_PEN still writes only over the given pen.
    const std::vector<uint8_t> ones = encode(blank, [](int, int x, int) { return 1 + x; });
    Set full = decode(blank, ones);
    full->colortable = colortable;
    full->color_codes = 2;
    // The one pixel with the wanted background. It lies at column 1, row 1 of the element drawn at
    // 4, 2, where the raw pen is 1 + 1 = 2 and the table gives 0x305.
    set_pixel(b.get(), 5, 3, 0x123);
    draw_gfx_element(b.get(), full.get(), 0, 0, 0, 0, 4, 2, nullptr, DRAW_ONLY_OVER_PEN, 0x123);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            ASSERT_EQ(pixel(b.get(), x, y), x == 5 && y == 3 ? table_pen(0, 2) : 0x777u) << x << "," << y;
}

TEST_F(DrawModes, CodeAndColourWrapAndEmptySetsDrawNothing) {
    const GfxPlaneLayout two = layout(
        2, 1, 2, 4, [](int p) { return p; }, [](int x) { return 4 * x; }, [](int) { return 0; }, 8);
    const std::vector<uint8_t> data = {0x12, 0x34}; // element 0: pens 1, 2; element 1: pens 3, 4
    Set set = decode(two, data);
    set->colortable = colortable;
    set->color_codes = 2;
    Bitmap b = make_bitmap(4, 1, 16);
    // Both numbers are taken modulo their counts: 2 % 2 = 0 for the element and for the colour
    // code.
    draw_gfx_element(b.get(), set.get(), 2, 2, 0, 0, 0, 0, nullptr, DRAW_OPAQUE, 0); // element 0, code 0
    EXPECT_EQ(pixel(b.get(), 0, 0), table_pen(0, 1));
    EXPECT_EQ(pixel(b.get(), 1, 0), table_pen(0, 2));
    // 3 % 2 = 1 for both, so raw pen 3 is looked up in code 1 and gives 0x327 at x 2.
    draw_gfx_element(b.get(), set.get(), 3, 3, 0, 0, 2, 0, nullptr, DRAW_OPAQUE, 0); // element 1, code 1
    EXPECT_EQ(pixel(b.get(), 2, 0), table_pen(1, 3));

    // No elements, or a colour table without colour codes: nothing to draw, and no division by zero.
    Bitmap c = make_bitmap(4, 1, 8);
    // A copy by value that is not handed to free_gfx_set, so the release stays with set, which has
    // to live as long as the copies are drawn from.
    GfxSet empty = *set;
    empty.count = 0;
    draw_gfx_element(c.get(), &empty, 5, 0, 0, 0, 0, 0, nullptr, DRAW_OPAQUE, 0);
    draw_gfx_element_zoomed(c.get(), &empty, 5, 0, 0, 0, 0, 0, nullptr, DRAW_SKIP_PEN, 0, 0x10000, 0x10000);
    GfxSet no_codes = *set;
    no_codes.color_codes = 0;
    // A colour table is attached but has no codes, so taking colour 7 modulo the count would
    // divide by zero. The zoomed call takes the same check.
    draw_gfx_element(c.get(), &no_codes, 0, 7, 0, 0, 0, 0, nullptr, DRAW_OPAQUE, 0);
    draw_gfx_element_zoomed(c.get(), &no_codes, 0, 7, 0, 0, 0, 0, nullptr, DRAW_SKIP_PEN, 0, 0x10000,
                            0x10000);
    for (int x = 0; x < 4; x++)
        EXPECT_EQ(pixel(c.get(), x, 0), 0u);
    // Without a colour table the colour code is not needed: raw pens are drawn.
    GfxSet raw = *set;
    raw.colortable = nullptr;
    raw.color_codes = 0;
    // Element 1 holds raw pens 3 and 4. Colour code 9 is out of range but goes unused, as there is
    // no table to index.
    draw_gfx_element(c.get(), &raw, 1, 9, 0, 0, 0, 0, nullptr, DRAW_OPAQUE, 0);
    EXPECT_EQ(pixel(c.get(), 0, 0), 3u);
    EXPECT_EQ(pixel(c.get(), 1, 0), 4u);
}

// Every byte of the block that is not a pixel of the bitmap (the margins and row padding) is still 0.
void expect_margins_clear(const EmuBitmap *b) {
    // Has to agree with the allocation: bitmaps wider than 64 pixels have a margin of 8 rows and 8
    // bytes around the picture, narrower ones none. A larger value here would read outside the
    // block.
    const int margin = b->width > 64 ? 8 : 0;
    // The row distance is measured from the first two line pointers and includes margin and
    // padding, so the bitmap needs at least two rows.
    const std::ptrdiff_t stride = b->line[1] - b->line[0];
    const int bpp = b->depth / 8;
    // Walks the block by bytes, relative to the first pixel of row 0. Negative rows and offsets
    // reach the margin above and to the left, and each row ends where the left margin of the next
    // begins.
    for (int row = -margin; row < b->height + margin; row++)
        for (std::ptrdiff_t off = -margin; off < stride - margin; off++) {
            const bool in_picture = row >= 0 && row < b->height && off >= 0 && off < b->width * bpp;
            if (!in_picture) {
                // A fatal assertion leaves this helper and not the calling test, which carries on
                // with its next step.
                ASSERT_EQ(b->line[0][row * stride + off], 0) << "row " << row << " byte " << off;
            }
        }
}

TEST_F(DrawGfx, ClipsAtEveryEdgeOfBitmapAndClipRectangle) {
    const GfxPlaneLayout l = layouts()[2].l; // 16x16
    const Pattern pattern = [](int, int x, int y) { return (x + y) % 16; };
    uint16_t table[16];
    // The low byte equals the raw pen: raw 5 is 0x1105 at 16 bits and 5 at 8 bits, so the high
    // byte shows at 16 bits whether the table was used.
    for (int p = 0; p < 16; p++)
        table[p] = uint16_t(0x1100 + p);
    const std::vector<uint8_t> data = encode(l, pattern);
    struct Case {
        int x, y;
        bool has_clip;
        ClipRect clip;
    };
    // The first four cut the element at one edge each; at x -9 seven columns remain. The next four
    // lie just outside, touching an edge. Then come two corners, clips that cut it on different
    // sides, a clip with min_x above max_x, which is empty, and a clip larger than the bitmap.
    const Case cases[] = {
        {-9, 5, false, {}},
        {92, 5, false, {}},
        {30, -11, false, {}},
        {30, 30, false, {}},
        {-16, 5, false, {}},
        {100, 5, false, {}},
        {30, -16, false, {}},
        {30, 40, false, {}},
        {-5, -5, false, {}},
        {95, 35, false, {}},
        {20, 10, true, {25, 30, 12, 40}},
        {20, 10, true, {0, 22, 20, 39}},
        {20, 10, true, {36, 99, 0, 25}},
        {20, 10, true, {10, 5, 0, 39}},
        {-8, -8, true, {-20, 120, -20, 60}},
    };
    // Raw pens copied opaque, and pens through a colour table with pen 0 left out.
    for (bool with_table : {false, true})
        for (int depth : {8, 16})
            for (const Case &c : cases) {
                SCOPED_TRACE("table " + std::to_string(with_table) + " depth " + std::to_string(depth) +
                             " at " + std::to_string(c.x) + "," + std::to_string(c.y));
                Set set = decode(l, data);
                if (with_table) {
                    set->colortable = table;
                    set->color_codes = 1;
                }
                // 100 pixels is above the limit of 64, so the bitmap has margins and
                // expect_margins_clear can find writes just past an edge.
                Bitmap b = make_bitmap(100, 40, depth);
                // Clears the picture bytes only. Margins and padding are left as allocated, and
                // the later check counts on them being 0.
                for (int y = 0; y < 40; y++)
                    std::memset(b->line[y], 0, size_t(100 * depth / 8));
                draw_gfx_element(b.get(), set.get(), 1, 0, 0, 0, c.x, c.y, c.has_clip ? &c.clip : nullptr,
                                 with_table ? DRAW_SKIP_PEN : DRAW_OPAQUE, 0);
                const uint32_t mask = depth == 8 ? 0xff : 0xffff;
                for (int y = 0; y < 40; y++)
                    for (int x = 0; x < 100; x++) {
                        const bool in_clip = !c.has_clip || (x >= c.clip.min_x && x <= c.clip.max_x &&
                                                             y >= c.clip.min_y && y <= c.clip.max_y);
                        const int ex = x - c.x, ey = y - c.y;
                        const bool inside = in_clip && ex >= 0 && ex < 16 && ey >= 0 && ey < 16;
                        const int p = inside ? pattern(1, ex, ey) : 0;
                        // Without a table pen 0 is written as 0, and with one it is skipped over a
                        // background of 0, so both give 0 where the pattern is 0.
                        const uint32_t want = !inside       ? 0u
                                              : !with_table ? uint32_t(p)
                                              : p == 0      ? 0u
                                                            : table[p] & mask;
                        ASSERT_EQ(pixel(b.get(), x, y), want) << x << "," << y;
                    }
                expect_margins_clear(b.get());
            }
}

TEST_F(DrawGfx, DrawBitmapCopiesRawValuesAtEitherDepth) {
    for (int depth : {8, 16}) {
        Bitmap src = make_bitmap(5, 3, depth);
        // The values differ from pixel to pixel and are never 0. At 16 bits they exceed 0xff, so a
        // copy that handled bytes instead of pixels would lose the high part.
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 5; x++)
                set_pixel(src.get(), x, y, uint32_t(depth == 16 ? 0x1100 + x + 10 * y : 1 + x + 10 * y));
        Bitmap dst = make_bitmap(8, 5, depth);
        draw_bitmap(dst.get(), src.get(), 1, 0, 2, 1, nullptr, DRAW_OPAQUE, 0);
        // The picture was drawn flipped left to right at 2, 1, so destination column 2 + x shows
        // source column 4 - x.
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 5; x++)
                EXPECT_EQ(pixel(dst.get(), 2 + x, 1 + y), pixel(src.get(), 4 - x, y)) << depth << " " << x;
        // Skip modes compare raw values; without a colour table the mask mode draws nothing.
        Bitmap skip = make_bitmap(8, 5, depth);
        // Flipped top to bottom, source row 2 lands on row 0. The skipped value is that of source
        // pixel (1, 2), so destination (1, 0) stays empty while its neighbour is drawn.
        draw_bitmap(skip.get(), src.get(), 0, 1, 0, 0, nullptr, DRAW_SKIP_PEN, int(pixel(src.get(), 1, 2)));
        EXPECT_EQ(pixel(skip.get(), 1, 0), 0u);
        EXPECT_EQ(pixel(skip.get(), 2, 0), pixel(src.get(), 2, 2));
        Bitmap none = make_bitmap(8, 5, depth);
        draw_bitmap(none.get(), src.get(), 0, 0, 0, 0, nullptr, DRAW_SKIP_PEN_MASK, 0);
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 8; x++)
                EXPECT_EQ(pixel(none.get(), x, y), 0u);
    }
    // A source of the other depth is read at its own depth: whole rows, never past them.
    Bitmap src8 = make_bitmap(70, 2, 8), src16 = make_bitmap(70, 2, 16);
    for (int x = 0; x < 70; x++) {
        set_pixel(src8.get(), x, 1, uint32_t(x + 1));
        set_pixel(src16.get(), x, 1, uint32_t(0x4200 + x));
    }
    Bitmap d16 = make_bitmap(70, 2, 16), d8 = make_bitmap(70, 2, 8);
    draw_bitmap(d16.get(), src8.get(), 0, 0, 0, 0, nullptr, DRAW_OPAQUE, 0);
    // Only the low byte fits: 0x4200 + x becomes x. Reading this source as bytes would give
    // alternating halves of pixels instead.
    draw_bitmap(d8.get(), src16.get(), 0, 0, 0, 0, nullptr, DRAW_OPAQUE, 0);
    for (int x = 0; x < 70; x++) {
        ASSERT_EQ(pixel(d16.get(), x, 1), uint32_t(x + 1));
        ASSERT_EQ(pixel(d8.get(), x, 1), uint32_t(x));
    }
    expect_margins_clear(d16.get());
    expect_margins_clear(d8.get());
}

TEST_F(DrawGfx, FillBitmapAreaClipsAndFillsBothDepths) {
    struct Case {
        int depth;
        int pen;
        uint32_t orientation;
        bool has_clip;
        ClipRect clip;
    };
    // 0x1234 has two different bytes, which a fill by single bytes would get wrong at 16 bits,
    // while 0x1212 has equal ones; at 8 bits it becomes 0x34. The clip {-5, 3, 2, 99} is cut to
    // columns 0 to 3 and rows 2 to 5. Of the last two clips one is empty and one lies right of the
    // bitmap, so neither fills anything.
    const Case cases[] = {
        {8, 0x1234, 0, false, {}},
        {16, 0x1212, 0, true, {-5, 3, 2, 99}},
        {16, 0x1234, 0, true, {-5, 3, 2, 99}},
        {16, 0x1234, ORIENT_FLIP_X, true, {0, 3, 1, 2}},
        {8, 7, ORIENT_SWAP_XY | ORIENT_FLIP_Y, true, {1, 2, 0, 4}},
        {8, 7, 0, true, {6, 2, 0, 4}},
        {16, 9, 0, true, {100, 120, 0, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.depth) + " pen " + std::to_string(c.pen) + " orientation " +
                     std::to_string(c.orientation));
        active_machine->orientation = c.orientation;
        Bitmap b = make_bitmap(10, 6, c.depth);
        fill_bitmap_area(b.get(), c.pen, c.has_clip ? &c.clip : nullptr);
        const uint32_t pen = uint32_t(c.pen) & (c.depth == 8 ? 0xff : 0xffff);
        // Loops over the size in game orientation, since the clip is given in game coordinates and
        // a swapped bitmap is stored 6 wide and 10 high.
        for (int y = 0; y < game_height(b.get()); y++)
            for (int x = 0; x < game_width(b.get()); x++) {
                const bool in = !c.has_clip || (x >= c.clip.min_x && x <= c.clip.max_x && y >= c.clip.min_y &&
                                                y <= c.clip.max_y);
                ASSERT_EQ(game_pixel(b.get(), x, y), in ? pen : 0u) << x << "," << y;
            }
    }
}

TEST_F(DrawGfx, ScrolledBitmapWrapsEveryScrollIntoTheSource) {
    Bitmap src = make_bitmap(256, 4, 8);
    // Within a row all 256 values differ, and each row is shifted by 3 from the one above, so a
    // wrong scroll on either axis shows.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 256; x++)
            set_pixel(src.get(), x, y, uint32_t((x + 3 * y) & 0xff));
    const ClipRect all{0, 255, 0, 3};
    // One row scroll of -1: copies at 255 and -1, so every pixel shows its right neighbour.
    {
        Bitmap dst = make_bitmap(256, 4, 8);
        const int row_scroll[1] = {-1};
        draw_scrolled_bitmap(dst.get(), src.get(), 1, row_scroll, 0, nullptr, &all, DRAW_OPAQUE, 0);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 256; x++)
                ASSERT_EQ(pixel(dst.get(), x, y), pixel(src.get(), (x + 1) & 0xff, y)) << x << "," << y;
    }
    // Per-column vertical scroll, runs of equal values drawn together; with one row scroll as well.
    for (int row_scroll_given : {0, 1}) {
        Bitmap dst = make_bitmap(256, 4, 8);
        // With a height of 4 the scrolls wrap to 1, 1, 1 and 2. The first two are equal as given,
        // and -3 becomes equal to them only after wrapping.
        const int col_scroll[4] = {1, 1, -3, 6};
        const int row_scroll[1] = {10};
        draw_scrolled_bitmap(dst.get(), src.get(), row_scroll_given, row_scroll, 4, col_scroll, &all,
                             DRAW_OPAQUE, 0);
        const int sx = row_scroll_given ? 10 : 0;
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 256; x++) {
                // Vertical scrolls belong to source columns, 256 / 4 = 64 pixels wide, so the row
                // scroll is undone first. With sx 10, x 5 comes from source x 251, which is column
                // 3 with scroll 6.
                const int column = ((x - sx) & 0xff) / 64; // the source column that lands here
                // The remainder of a negative number is negative in C++, so the size is added and
                // the remainder taken again: -3 gives -3 + 4 = 1, and 6 gives 2.
                const int sy = ((col_scroll[column] % 4) + 4) % 4;
                ASSERT_EQ(pixel(dst.get(), x, y), pixel(src.get(), (x - sx) & 0xff, (y - sy + 4) % 4))
                    << row_scroll_given << " at " << x << "," << y;
            }
    }
    // Scroll values need a clip to cut the copies at; without one the whole destination is the clip.
    {
        Bitmap with = make_bitmap(256, 4, 8), without = make_bitmap(256, 4, 8);
        // A scroll of -1 wraps to 3 on a height of 4, so the top row of the first half shows
        // source row (0 - 3 + 4) % 4 = 1.
        const int col_scroll[2] = {-1, 2};
        draw_scrolled_bitmap(with.get(), src.get(), 0, nullptr, 2, col_scroll, &all, DRAW_OPAQUE, 0);
        draw_scrolled_bitmap(without.get(), src.get(), 0, nullptr, 2, col_scroll, nullptr, DRAW_OPAQUE, 0);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 256; x++)
                ASSERT_EQ(pixel(without.get(), x, y), pixel(with.get(), x, y)) << x << "," << y;
        EXPECT_EQ(pixel(with.get(), 0, 0), pixel(src.get(), 0, 1)); // scrolled down by 3
    }
    // Several rows and several columns: nothing.
    Bitmap dst = make_bitmap(256, 4, 8);
    // More than one scroll on both axes at once is not drawn at all, so the destination keeps its
    // zeros.
    const int rs[2] = {1, 2}, cs[2] = {1, 2};
    draw_scrolled_bitmap(dst.get(), src.get(), 2, rs, 2, cs, &all, DRAW_OPAQUE, 0);
    for (int x = 0; x < 256; x++)
        ASSERT_EQ(pixel(dst.get(), x, 0), 0u);
}

// One scroll value on one axis and one or more on the other: every destination pixel shows the source
// pixel its scrolls bring there, wrapped on both axes. The source is not square and every pixel of it
// distinct, so a missing copy, a copy at the wrong place or exchanged axes all show.
TEST_F(DrawGfx, ScrolledBitmapWithOneScrollOnAnAxisWrapsBothAxes) {
    struct Case {
        const char *name;
        uint32_t orientation;
        std::vector<int> row_scroll, col_scroll;
    };
    // Scrolls beyond the size are wrapped: on 16 columns -21 acts as 11, and on 12 rows 15 acts as
    // 3. The cases with three row scrolls split the 12 rows into groups of four; equal neighbours
    // form runs that can be drawn in one piece.
    const Case cases[] = {
        {"one row, one column", 0, {5}, {-2}},
        {"one row, one column, scrolls beyond the size", 0, {-21}, {15}},
        {"one row, one column, swapped", ORIENT_SWAP_XY | ORIENT_FLIP_X, {3}, {7}},
        {"one column, rows in runs", 0, {2, 2, -7}, {4}},
        {"one column, rows in runs, flipped", ORIENT_FLIP_Y, {-1, 6, 6}, {-5}},
        {"one column, rows, swapped", ORIENT_SWAP_XY, {9, 0, 4}, {1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        active_machine->orientation = c.orientation;
        const int w = 16, h = 12; // game orientation
        Bitmap src = make_bitmap(w, h, 8), dst = make_bitmap(w, h, 8);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                int dx = x, dy = y;
                to_display(dx, dy, src->width, src->height);
                // The largest value is 1 + 15 + 16 * 11 = 192, which fits 8 bits, and none is 0,
                // so a destination pixel that was never drawn is told apart from any copied one.
                set_pixel(src.get(), dx, dy, uint32_t(1 + x + w * y));
            }
        const ClipRect all{0, w - 1, 0, h - 1};
        const int rows = int(c.row_scroll.size()), cols = int(c.col_scroll.size());
        draw_scrolled_bitmap(dst.get(), src.get(), rows, c.row_scroll.data(), cols, c.col_scroll.data(), &all,
                             DRAW_OPAQUE, 0);
        auto wrap = [](int v, int size) { return ((v % size) + size) % size; };
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                int sx, sy; // the source pixel that lands at x, y
                if (cols == 1) {
                    // The row scroll is chosen by source row, so the vertical scroll has to be
                    // undone first. With row scrolls 2, 2, -7 and column scroll 4, point (0, 2)
                    // comes from row 10, which is in group 10 / 4 = 2 with scroll -7, and so from
                    // column 7.
                    sy = wrap(y - c.col_scroll[0], h);
                    sx = wrap(x - c.row_scroll[size_t(sy / (h / rows))], w);
                } else {
                    sx = wrap(x - c.row_scroll[0], w);
                    sy = wrap(y - c.col_scroll[size_t(sx / (w / cols))], h);
                }
                ASSERT_EQ(game_pixel(dst.get(), x, y), uint32_t(1 + sx + w * sy)) << x << "," << y;
            }
    }
}

TEST_F(DrawModes, ZoomedElementsScaleFlipClipAndStayInsideTheBitmap) {
    Set set = element(true);
    struct Case {
        int scale_x, scale_y, fx, fy, x, y;
        bool has_clip;
        ClipRect clip;
    };
    // Scales are 16.16 fixed point: 0x10000 is natural size, 0x20000 doubles and 0x8000 halves.
    // The fourth case starts left of and above the bitmap and has a clip; the last is 9 rows high
    // at y 7, so 3 rows show.
    const Case cases[] = {
        {0x20000, 0x20000, 0, 0, 1, 1, false, {}},  {0x20000, 0x10000, 1, 1, 0, 2, false, {}},
        {0x8000, 0x10000, 0, 0, 3, 0, false, {}},   {0x20000, 0x20000, 0, 0, -3, -2, true, {0, 15, 1, 5}},
        {0x30000, 0x30000, 1, 0, 30, 7, false, {}}, // mostly outside the bitmap
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale_x) + " at " + std::to_string(c.x));
        Bitmap b = make_bitmap(80, 10, 16);
        draw_gfx_element_zoomed(b.get(), set.get(), 0, 1, c.fx, c.fy, c.x, c.y,
                                c.has_clip ? &c.clip : nullptr, DRAW_SKIP_PEN, 0, c.scale_x, c.scale_y);
        // The drawn size is rounded, with an exact half going down: 13 columns at 0x8000 are 6.5
        // and give 6. The step through the source is then 13 / 6 in fixed point, or 141994, so the
        // last drawn column reads source column 5 * 141994 >> 16 = 10 and stays inside the
        // element.
        const int w = (c.scale_x * W + 0x7fff) >> 16, h = (c.scale_y * H + 0x7fff) >> 16;
        const int dx = (W << 16) / w, dy = (H << 16) / h;
        for (int y = 0; y < 10; y++)
            for (int x = 0; x < 80; x++) {
                const int ex = x - c.x, ey = y - c.y;
                const bool in_clip = !c.has_clip || (x >= c.clip.min_x && x <= c.clip.max_x &&
                                                     y >= c.clip.min_y && y <= c.clip.max_y);
                uint32_t want = 0;
                if (in_clip && ex >= 0 && ex < w && ey >= 0 && ey < h) {
                    // A flip mirrors the drawn column before scaling and not the source column
                    // after it. The two differ when the scale is uneven.
                    const int sx = (c.fx ? (w - 1 - ex) * dx : ex * dx) >> 16;
                    const int sy = (c.fy ? (h - 1 - ey) * dy : ey * dy) >> 16;
                    const int p = rows[sy][sx];
                    if (p != 0) want = colortable[16 + p];
                }
                ASSERT_EQ(pixel(b.get(), x, y), want) << x << "," << y;
            }
        expect_margins_clear(b.get());
    }
    // Only the two skip modes draw, a scale that leaves no pixel draws nothing.
    Bitmap b = make_bitmap(20, 10, 8);
    // The 9 is not one of the named modes used in these tests and must draw nothing, like the
    // other three.
    for (int mode : {DRAW_OPAQUE, DRAW_ONLY_OVER_PEN, DRAW_SKIP_PEN_MASK, 9})
        draw_gfx_element_zoomed(b.get(), set.get(), 0, 0, 0, 0, 0, 0, nullptr, mode, 0, 0x10000, 0x10000);
    // 13 columns at 0x100 round to (3328 + 0x7fff) >> 16 = 0, so the drawing has to stop before it
    // divides by the width.
    draw_gfx_element_zoomed(b.get(), set.get(), 0, 0, 0, 0, 0, 0, nullptr, DRAW_SKIP_PEN, 0, 0x100, 0x10000);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 20; x++)
            ASSERT_EQ(pixel(b.get(), x, y), 0u);
    // DRAW_SKIP_COLOR compares the colour-table pen: colour 5 is the pen of raw 3 and raw 9 in code 1.
    draw_gfx_element_zoomed(b.get(), set.get(), 0, 1, 0, 0, 0, 0, nullptr, DRAW_SKIP_COLOR, 5, 0x10000,
                            0x10000);
    // Raw pen 0 is drawn in this mode, as its pen 0x321 differs from the skipped colour 0x327; the
    // 8-bit bitmap keeps 0x21.
    EXPECT_EQ(pixel(b.get(), 0, 0), uint32_t(colortable[16] & 0xff));
    EXPECT_EQ(pixel(b.get(), 6, 0), 0u); // raw 3 skipped
    EXPECT_EQ(pixel(b.get(), 8, 1), 0u); // raw 9 skipped
    EXPECT_EQ(pixel(b.get(), 7, 1), uint32_t(colortable[16 + 8] & 0xff));
}

TEST_F(DrawModes, ZoomedElementsShowTheGamePictureInEveryOrientation) {
    const std::vector<uint8_t> data = encode(l, [&](int, int x, int y) { return rows[y][x]; });
    for (uint32_t o : orientations)
        for (int flip = 0; flip < 4; flip++) {
            SCOPED_TRACE("orientation " + std::to_string(o) + " flip " + std::to_string(flip));
            active_machine->orientation = o;
            Set set = decode(l, data);
            set->colortable = colortable;
            set->color_codes = 2;
            Bitmap b = make_bitmap(40, 12, 16);
            const int fx = flip & 1, fy = flip >> 1, gx = 3, gy = 2;
            const ClipRect clip{0, 30, 0, 11}; // game columns past 30 stay empty
            draw_gfx_element_zoomed(b.get(), set.get(), 0, 0, fx, fy, gx, gy, &clip, DRAW_SKIP_PEN, 0,
                                    0x20000, 0x20000);
            for (int y = 0; y < 12; y++)
                for (int x = 0; x < 40; x++) {
                    // At double size two drawn pixels share one source pixel. The division rounds
                    // towards zero, so x = gx - 1 would also give column 0; that is why the
                    // condition below tests x and y against the origin and not ex and ey against
                    // 0.
                    const int ex = (x - gx) / 2, ey = (y - gy) / 2;
                    uint32_t want = 0;
                    if (x >= gx && x <= 30 && y >= gy && ex < W && ey < H) {
                        const int p = rows[fy ? H - 1 - ey : ey][fx ? W - 1 - ex : ex];
                        if (p != 0) want = colortable[p];
                    }
                    ASSERT_EQ(game_pixel(b.get(), x, y), want) << x << "," << y;
                }
        }
}

TEST_F(DrawGfx, ZoomedBitmapTakesItsValuesAsPens) {
    Bitmap src = make_bitmap(2, 2, 8);
    set_pixel(src.get(), 0, 0, 0);
    set_pixel(src.get(), 1, 0, 200);
    set_pixel(src.get(), 0, 1, 17);
    set_pixel(src.get(), 1, 1, 255);
    Bitmap dst = make_bitmap(4, 4, 16);
    // An 8-bit source drawn on a 16-bit destination. Values such as 200 and 255 lie past the 16
    // entries of pens and are to arrive unchanged, each as a 2x2 block.
    draw_bitmap_zoomed(dst.get(), src.get(), 0, 0, 0, 0, nullptr, DRAW_SKIP_PEN, 0, 0x20000, 0x20000);
    const uint32_t want[4][4] = {{0, 0, 200, 200}, {0, 0, 200, 200}, {17, 17, 255, 255}, {17, 17, 255, 255}};
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(pixel(dst.get(), x, y), want[y][x]) << x << "," << y;
}

TEST_F(DrawGfx, LayoutsThatDoNotFitTheirDataAreFound) {
    const GfxPlaneLayout l = layouts()[1].l; // 4 elements of 256 bits: 128 bytes
    // The arguments are the layout, the start offset and the length of the data, in bytes. Four
    // elements need exactly 128 bytes, so one byte less, or a start one byte later, no longer
    // fits.
    EXPECT_TRUE(gfx_layout_fits(&l, 0, 128));
    EXPECT_FALSE(gfx_layout_fits(&l, 0, 127));
    EXPECT_FALSE(gfx_layout_fits(&l, 1, 128));
    EXPECT_TRUE(gfx_layout_fits(&l, 1, 129));
    GfxPlaneLayout too_wide = l;
    too_wide.width = 65;
    EXPECT_FALSE(gfx_layout_fits(&too_wide, 0, 1 << 20));
    // The length is ample here, so it is the width that is refused, and decode_gfx_set has to
    // refuse it on its own as well. The temporary vector lives until the whole expression is done,
    // so the pointer stays valid during the call.
    EXPECT_EQ(decode_gfx_set(std::vector<uint8_t>(1 << 16).data(), &too_wide), nullptr);
}

// Which 16x16 cells of the shown area the drawing marked, as (column, row) pairs.
std::vector<std::pair<int, int>> marked_cells() {
    std::vector<std::pair<int, int>> cells;
    // Scans row by row, which gives the same order as cells_of. The two vectors are compared
    // element by element, so the orders have to agree.
    for (int r = 0; r < DIRTY_MAP_ROWS; r++)
        for (int c = 0; c < DIRTY_MAP_STRIDE; c++)
            if (dirty_new[r * DIRTY_MAP_STRIDE + c]) cells.push_back({c, r});
    return cells;
}

// Takes the corners in pixels, both included, and returns each 16x16 cell the rectangle touches.
// From (10, 14) to (22, 16) it covers columns 0 to 1 and rows 0 to 1, four cells for a 13x3
// element.
std::vector<std::pair<int, int>> cells_of(int x1, int y1, int x2, int y2) {
    std::vector<std::pair<int, int>> cells;
    for (int r = y1 >> 4; r <= y2 >> 4; r++)
        for (int c = x1 >> 4; c <= x2 >> 4; c++)
            cells.push_back({c, r});
    std::sort(cells.begin(), cells.end(),
              [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
    return cells;
}

TEST_F(DrawModes, DrawingMarksTheDrawnRectangleDirtyAndNothingElse) {
    // The display state is global, so it is saved here and put back at the end. The loop uses
    // EXPECT_EQ, which does not leave the test, so a failed case still reaches the restore.
    const DisplayState saved = display_state;
    display_state.dirty_mode = 1;
    display_state.skipcolumns = display_state.skiplines = 0;
    // The shown area is the full size of the bitmap drawn into, with no skipped lines or columns,
    // so bitmap coordinates and map cells correspond directly.
    display_state.gfx_display_columns = 200;
    display_state.gfx_display_lines = 100;
    Set set = element(true); // 13x3
    const std::vector<uint8_t> zeros(64, 0);
    const GfxPlaneLayout blank = layout(
        8, 8, 1, 4, [](int p) { return p; }, [](int x) { return 4 * x; }, [](int y) { return 32 * y; }, 256);
    Set transparent = decode(blank, zeros);
    transparent->colortable = colortable;
    transparent->color_codes = 2;
    Bitmap b = make_bitmap(200, 100, 16);
    Bitmap small = make_bitmap(40, 40, 16);
    const ClipRect clip{30, 40, 20, 60};
    struct Case {
        const char *name;
        uint32_t orientation;
        // The functions capture the sets and bitmaps by reference and run later in the loop, so
        // those objects have to be declared before the list and outlive it.
        std::function<void()> draw;
        std::vector<std::pair<int, int>> cells;
    };
    // Marks follow the rectangle left after clipping: at x 25 the element spans 25 to 37 and the
    // clip starts at 30, so 30 to 37 is marked. Mirrored, game columns 0 to 12 become stored
    // columns 187 to 199. An element that is transparent or outside marks nothing, and neither
    // does draw_bitmap.
    const std::vector<Case> cases = {
        {"element", 0,
         [&] { draw_gfx_element(b.get(), set.get(), 0, 0, 0, 0, 10, 14, nullptr, DRAW_OPAQUE, 0); },
         cells_of(10, 14, 22, 16)},
        {"element at the left edge", 0,
         [&] { draw_gfx_element(b.get(), set.get(), 0, 0, 0, 0, -5, 40, nullptr, DRAW_SKIP_PEN, 0); },
         cells_of(0, 40, 7, 42)},
        {"element in a clip", 0,
         [&] { draw_gfx_element(b.get(), set.get(), 0, 0, 1, 1, 25, 30, &clip, DRAW_OPAQUE, 0); },
         cells_of(30, 30, 37, 32)},
        {"element mirrored", ORIENT_FLIP_X,
         [&] { draw_gfx_element(b.get(), set.get(), 0, 0, 0, 0, 0, 0, nullptr, DRAW_OPAQUE, 0); },
         cells_of(187, 0, 199, 2)},
        {"transparent element",
         0,
         [&] { draw_gfx_element(b.get(), transparent.get(), 0, 0, 0, 0, 50, 50, nullptr, DRAW_SKIP_PEN, 0); },
         {}},
        {"element outside",
         0,
         [&] { draw_gfx_element(b.get(), set.get(), 0, 0, 0, 0, 250, 50, nullptr, DRAW_OPAQUE, 0); },
         {}},
        {"bitmap", 0, [&] { draw_bitmap(b.get(), small.get(), 0, 0, 5, 5, nullptr, DRAW_OPAQUE, 0); }, {}},
        {"fill", 0, [&] { fill_bitmap_area(b.get(), 3, &clip); }, cells_of(30, 20, 40, 60)},
        {"fill everything", 0, [&] { fill_bitmap_area(b.get(), 3, nullptr); }, cells_of(0, 0, 199, 99)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        active_machine->orientation = c.orientation;
        // Cleared before each drawing, so only the marks of that one call are compared.
        fill_dirty_map(dirty_new, 0);
        c.draw();
        EXPECT_EQ(marked_cells(), c.cells);
    }
    fill_dirty_map(dirty_new, 0);
    display_state = saved;
}

// The display start decodes each row of the machine's decode list from its region into a slot, with the
// row's share of the colour table; the stop frees them.
const ReadMapEntry lifecycle_reads[] = {{0x0000, 0xffff, MAP_ROM}, {MAP_END}};
const WriteMapEntry lifecycle_writes[] = {{0x0000, 0xffff, MAP_RAM}, {MAP_END}};
// Region 1 is 64 bytes long, exactly the two elements of lifecycle_layout when decoding starts at
// offset 0.
const RomModule lifecycle_roms[] = {ROM_REGION(0x10000), ROM_REGION(0x40), ROM_END()};
const GfxPlaneLayout lifecycle_layout = layout(
    8, 8, 2, 4, [](int p) { return p; }, [](int x) { return 4 * x; }, [](int y) { return 32 * y; },
    256); // 64 bytes
// Each row gives a region, a start offset, a layout, the first colour table entry and the number
// of colour codes; region -1 ends the list. In the first row (48 - 16) / 16 = 2 codes fit. A row's
// place in the list is also its slot, so a row that fails leaves its slot empty and does not move
// the later ones.
const GfxDecodeEntry lifecycle_decode[] = {
    {1, 0, &lifecycle_layout, 16, 4}, // two of its four colour codes fit the 48-entry table
    {1, 1, &lifecycle_layout, 0, 1},  // one byte short of its region
    {7, 0, &lifecycle_layout, 0, 1},  // a region the machine has not got
    {1, 0, &lifecycle_layout, 64, 1}, // colours past the table
    {-1, 0, nullptr, 0, 0},
};

TEST(GfxLifecycle, DisplayStartDecodesTheSetsIntoTheSlotsAndTheStopFreesThem) {
    FakeCpuTable table;
    TestMachine machine{{test_cpu(CPU_Z80, 4000000)}};
    machine.spec.cpu[0].memory_read = lifecycle_reads;
    machine.spec.cpu[0].memory_write = lifecycle_writes;
    machine.game.rom = lifecycle_roms;
    machine.spec.gfx_decode = lifecycle_decode;
    machine.spec.total_colors = 16;
    machine.spec.color_table_length = 48;
    active_machine->orientation = 0;
    active_machine->screen_bitmap = nullptr;
    // The hook captures nothing, so it reaches the region through the global machine. The bytes
    // have to be in place before the sets are decoded from it.
    machine.game.rom_decode_hook = [] {
        // Element 0 row 0 holds pens 1 to 8.
        const uint8_t row[4] = {0x12, 0x34, 0x56, 0x78};
        std::memcpy(active_machine->memory_region[1], row, 4);
    };
    // A lambda without captures can still use a static variable. It is set to false at run time
    // too, because a static keeps its value if the test is run again in the same process.
    static bool checked;
    checked = false;
    // The checks on the sets run inside this hook, while the display is up; once
    // emulate_game_entry returns, the slots are empty. The function returns a value, so it uses
    // EXPECT checks with null tests, as a fatal assertion needs a void function.
    machine.spec.video_start = [] {
        ActiveMachine &m = *active_machine;
        EXPECT_NE(m.pens, nullptr);
        EXPECT_NE(m.color_table, nullptr);
        GfxSet *set = m.gfx[0];
        EXPECT_NE(set, nullptr);
        if (set != nullptr) {
            EXPECT_EQ(set->count, 2);
            EXPECT_EQ(set->colortable, m.color_table + 16);
            // The row asks for four codes, but only two lie within the table; more would let
            // drawing read past its end.
            EXPECT_EQ(set->color_codes, 2);
            for (int x = 0; x < 8; x++)
                EXPECT_EQ(set->pixels->line[0][x], x + 1) << x;
        }
        EXPECT_EQ(m.gfx[1], nullptr);
        EXPECT_EQ(m.gfx[2], nullptr);
        // A row whose colours start past the table is still decoded, but with no colour codes, and
        // drawing with such a set does nothing.
        EXPECT_NE(m.gfx[3], nullptr);
        if (m.gfx[3] != nullptr) {
            EXPECT_EQ(m.gfx[3]->color_codes, 0);
        }
        checked = true;
        return 0;
    };
    game_options = GameOptions{};
    frame_quit_hook = [] { return 1; };
    write_returning_user_settings(machine.game.name);
    EXPECT_EQ(emulate_game_entry(&machine.game), 0);
    // The hook is global and would otherwise stay in place for the tests that follow.
    frame_quit_hook = nullptr;
    // Without this the test would pass even if the display start had never been reached, because
    // the checks are inside the hook.
    EXPECT_TRUE(checked);
    // The stop has to clear the slots and both colour pointers as well as free the memory, so that
    // nothing later uses a stale pointer.
    for (GfxSet *set : active_machine->gfx)
        EXPECT_EQ(set, nullptr);
    EXPECT_EQ(active_machine->pens, nullptr);
    EXPECT_EQ(active_machine->color_table, nullptr);
}

} // namespace

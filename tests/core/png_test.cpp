// The PNG reader on images that a small Python encoder (zlib and struct, tests/core/make_png.py) writes
// into a scratch artwork directory: palette images of every depth and filter decode to the indices and
// palette the encoder used, and damaged files fail with their messages and no image.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../file_helpers.h"
#include "dos/options.h"
#include "driver.h"
#include "errorlog.h"
#include "log_capture.h"
#include "osdepend.h"
#include "png.h"
#include "png_maker.h"

using test_files::ScratchDir;

namespace {

// Tests pass pixels in the encoder's own x and y. For 16 entries, pixel (2, 1) gives 6 + 5 + 2 =
// 13.
int expected_index(int x, int y, int entries) {
    return png_maker_index(x, y, entries);
}
// Three bytes per entry, red first, so entry i starts at 3 * i. Each component wraps at 256: entry
// 7 is 259, 644 and 248, stored as 3, 132 and 248.
std::vector<uint8_t> expected_palette(int entries) {
    std::vector<uint8_t> p(size_t(entries) * 3);
    for (int i = 0; i < entries; i++)
        png_maker_color(i, &p[3 * size_t(i)]);
    return p;
}

// Points the artwork directory at a scratch directory and keeps the log of one test. The directory
// options and the orientation are globals shared with other tests, so both are saved before they
// change and put back afterwards.
class PngReader : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_dir_ = directory_options;
        saved_orientation_ = active_machine->orientation;
        directory_options.artwork = dir_.path();
        // The reader turns the image by this value, so pixel (x, y) is found at line[y][x] only
        // while it is 0.
        active_machine->orientation = 0;
    }
    void TearDown() override {
        directory_options = saved_dir_;
        active_machine->orientation = saved_orientation_;
    }
    // Writes art.png with the encoder; the arguments follow its usage line.
    void make(int width, int height, int depth, int color_type, int entries, const char *filters,
              const std::string &damage = "") {
        // A failed assertion returns from this helper alone. The calling test is marked as failed
        // but goes on to its next statement.
        ASSERT_TRUE(
            make_test_png(dir_ / "art.png", width, height, depth, color_type, entries, filters, damage));
    }
    std::string log_text() { return log_.text(); }
    // Drops what was logged so far, so that a later comparison sees the messages of one call.
    void clear_log() { log_.clear(); }

    ScratchDir dir_;
    DirectoryOptions saved_dir_;
    uint32_t saved_orientation_ = 0;
    LogCapture log_;
};

TEST_F(PngReader, PaletteImagesOfEveryDepthAndFilterDecodeToTheEncodersIndices) {
    struct Case {
        int width, height, depth, entries;
        const char *filters;
        const char *extra;
    };
    // Most of the low-depth widths leave a row's last byte partly filled: 13 pixels of 1 bit take
    // 2 bytes with 3 bits over, and 9 pixels of 2 bits take 3 bytes with 6 over. A reader that
    // carried those spare bits into the next row would shift its pixels.
    const Case cases[] = {
        {13, 5, 1, 2, "01234", ""},
        {9, 6, 2, 4, "43210", "split_idat"},
        {3, 4, 4, 16, "1", ""},
        {13, 7, 4, 11, "2413", "trns"},
        {17, 9, 8, 256, "01234", "trns"},
        {1, 1, 8, 1, "4", ""},
        {40, 30, 8, 200, "34", "split_idat"},
        // Paeth rows with ties that decide between left and upper left, and between up and upper left.
        {10, 6, 8, 5, "4", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + " bits, " + std::to_string(c.width) + " wide, filters " +
                     c.filters);
        make(c.width, c.height, c.depth, 3, c.entries, c.filters, c.extra);
        // Zeroed so that the transparency pointer is null when the file has no tRNS chunk; freeing
        // it below then does nothing.
        PngImageInfo info{};
        EmuBitmap *bitmap = nullptr;
        ASSERT_EQ(png_to_artwork_bitmap("art.png", &bitmap, &info), 1) << log_text();
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->width, c.width);
        EXPECT_EQ(bitmap->height, c.height);
        // The bitmap has one byte per pixel whatever the depth in the file, so packed 1, 2 and
        // 4-bit pixels have to be spread out.
        EXPECT_EQ(bitmap->depth, 8);
        // Differences are counted, so a broken filter gives one failure and not up to 1200 for the
        // 40 x 30 image.
        int wrong = 0;
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++)
                wrong += bitmap->line[y][x] != expected_index(x, y, c.entries);
        EXPECT_EQ(wrong, 0);
        // Must hold before the next check, which reads 3 * entries bytes from the palette.
        ASSERT_EQ(info.palette_count, c.entries);
        EXPECT_EQ(std::vector<uint8_t>(info.palette, info.palette + 3 * c.entries),
                  expected_palette(c.entries));
        if (std::string(c.extra) == "trns") {
            ASSERT_EQ(info.transparency_count, c.entries);
            // The encoder's transparency falls by 16 per entry, so entry 1 is 239.
            EXPECT_EQ(info.transparency[1], 255 - 16);
        }
        // A gAMA chunk stores the gamma as an integer times 100000, here 45455. The division is
        // not exact in binary, hence the tolerance.
        EXPECT_NEAR(info.source_gamma, 0.45455, 1e-9);
        EXPECT_EQ(info.x_pixels_per_unit, 2835u);
        EXPECT_EQ(info.unit, 1);
        // After a successful read the caller owns both tables, which are released with free, and
        // the bitmap, which goes back through osd_free_bitmap.
        std::free(info.palette);
        std::free(info.transparency);
        osd_free_bitmap(bitmap);
    }
}

TEST_F(PngReader, ChunksAreLoggedAsRead) {
    make(3, 2, 4, 3, 16, "0", "trns");
    PngImageInfo info{};
    EmuBitmap *bitmap = nullptr;
    ASSERT_EQ(png_to_artwork_bitmap("art.png", &bitmap, &info), 1);
    // The whole log is compared, so an extra line, a missing one or another chunk order fails.
    // Numbers are printed without padding, as the seconds of the tIME line show.
    EXPECT_EQ(log_text(), "Reading PNG chunk IHDR\n"
                          "PNG IHDR information:\n"
                          "Width: 3, Height: 2\n"
                          "Bit depth 4, color type: 3\n"
                          "Compression method: 0, filter: 0, interlace: 0\n"
                          "Reading PNG chunk tEXt\n"
                          "Keyword: Title\n"
                          "Text: made by make_png.py\n"
                          "Reading PNG chunk gAMA\n"
                          "Source gamma: 0.454550\n"
                          "Reading PNG chunk PLTE\n"
                          "16 palette entries\n"
                          "Reading PNG chunk tRNS\n"
                          "16 transparent palette entries\n"
                          "Reading PNG chunk pHYs\n"
                          "Pixel per unit, X axis: 2835\n"
                          "Pixel per unit, Y axis: 2835\n"
                          "Unit is meter\n"
                          "Reading PNG chunk tIME\n"
                          "Image last-modification time: 2026/12/26 (18:30:5) GMT\n"
                          "Reading PNG chunk IDAT\n"
                          "Reading PNG chunk IEND\n");
    std::free(info.palette);
    std::free(info.transparency);
    osd_free_bitmap(bitmap);
}

TEST_F(PngReader, DamagedFilesFailWithTheirMessagesAndNoImage) {
    struct Case {
        const char *damage;
        int color_type, depth;
        const char *message; // the last line logged
    };
    // In the "outside" row, 4-bit pixels can hold 0 to 15 but the palette ends at entry 9, so a
    // value of 12 has no colour. Without a palette even the first pixel, index 0, is refused. An
    // IHDR chunk has 13 bytes by the standard, which makes 12 invalid.
    const Case cases[] = {
        {"truncated", 3, 8, "Unexpected EOF in PNG file\n"},
        {"huge_length", 3, 8, "Unexpected EOF in PNG file\n"},
        {"idat_tiny", 3, 8, "Error inflating compressed PNG data\n"},
        {"ihdr_short", 3, 8, "Invalid length 12 of PNG chunk IHDR\n"},
        {"outside", 3, 4, "PNG pixel value 12 outside the palette of 10 entries\n"},
        {"no_plte", 3, 2, "PNG pixel value 0 outside the palette of 0 entries\n"},
        {"interlace", 3, 4, "Interlace unsupported\n"},
        {"", 2, 8, "Unsupported color type 2 (has to be 3)\n"},
        {"", 0, 16, "Unsupported bit depth 16 (8 bit max.)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.damage) + " type " + std::to_string(c.color_type));
        make(12, 10, c.depth, c.color_type, 10, "01234", c.damage);
        // Needed because just the end of the log is compared. The first two rows expect the same
        // message, so without this a silent failure of the second would pass on the text left by
        // the first.
        clear_log();
        PngImageInfo info{};
        // Any non-null address will do, as it is never dereferenced.
        EmuBitmap *bitmap = reinterpret_cast<EmuBitmap *>(&info); // must be cleared
        EXPECT_EQ(png_to_artwork_bitmap("art.png", &bitmap, &info), 0);
        EXPECT_EQ(bitmap, nullptr);
        // A failed read leaves nothing for the caller to release, which is why this loop frees
        // nothing.
        EXPECT_EQ(info.palette, nullptr);
        EXPECT_EQ(info.image, nullptr);
        const std::string log = log_text();
        // Guards the subtraction below: with a log shorter than the message it would wrap round,
        // and substr would throw.
        ASSERT_GE(log.size(), std::strlen(c.message));
        EXPECT_EQ(log.substr(log.size() - std::strlen(c.message)), c.message) << log;
    }
}

TEST_F(PngReader, WrongCrcOfTheSecondChunkStopsAfterTheFirst) {
    make(4, 4, 8, 3, 4, "0", "bad_crc");
    PngImageInfo info{};
    ASSERT_EQ(png_open_and_read("art.png", &info), 0);
    const std::string log = log_text();
    const std::string tail = "Compression method: 0, filter: 0, interlace: 0\n"
                             "CRC check failed while reading PNG chunk tEXt\n";
    EXPECT_EQ(log.find("Reading PNG chunk"), 0u);
    // The first match is at position 0, so a search from 1 finds any second one. None means that
    // IHDR was announced and tEXt was not: the checksum is tested before a chunk is logged as
    // read.
    EXPECT_EQ(log.find("Reading PNG chunk", 1), std::string::npos);
    // The checksum values after "Found: " are left out of the comparison.
    EXPECT_NE(log.find(tail + "Found: "), std::string::npos) << log;
}

TEST_F(PngReader, FilesThatAreNoPngsFailAtTheSignature) {
    PngImageInfo info{};
    EXPECT_EQ(png_open_and_read("missing.png", &info), 0);
    // Three bytes, fewer than the eight of a signature, so the read ends early and nothing is
    // compared.
    test_files::write_file(dir_ / "short.png", "\x89PN");
    EXPECT_EQ(png_open_and_read("short.png", &info), 0);
    // Exactly eight bytes, enough to get past the length check and fail on the contents. They
    // appear in hexadecimal in the expected message, from 47 for G to 2E for each dot.
    test_files::write_file(dir_ / "text.png", "GIF89a..");
    EXPECT_EQ(png_open_and_read("text.png", &info), 0);
    EXPECT_EQ(log_text(), "Unable to open PNG missing.png\n"
                          "Unable to read PNG signature (EOF)\n"
                          "PNG signature mismatch found: 4749463839612E2E expected: 89504E470D0A1A0A\n");
}

TEST_F(PngReader, OrientationPlacesPixelsInDisplayOrder) {
    make(100, 50, 8, 3, 97, "1");
    struct Case {
        uint32_t orientation;
        int width, height;
    };
    // Width and height are those of the turned bitmap, so swapping the axes exchanges 100 and 50.
    const Case cases[] = {{ORIENT_SWAP_XY, 50, 100},
                          {ORIENT_FLIP_X, 100, 50},
                          {ORIENT_FLIP_Y, 100, 50},
                          {ORIENT_SWAP_XY | ORIENT_FLIP_X | ORIENT_FLIP_Y, 50, 100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.orientation);
        active_machine->orientation = c.orientation;
        PngImageInfo info{};
        EmuBitmap *bitmap = nullptr;
        ASSERT_EQ(png_to_artwork_bitmap("art.png", &bitmap, &info), 1);
        // The loop below indexes rows and columns by these sizes, so a wrong size has to end the
        // test here.
        ASSERT_EQ(bitmap->width, c.width);
        ASSERT_EQ(bitmap->height, c.height);
        int wrong = 0;
        for (int y = 0; y < 50; y++) {
            for (int x = 0; x < 100; x++) {
                int row = y, column = x;
                // The swap comes first and the flips then mirror within the turned size. With all
                // three flags, pixel (10, 3) starts as row 3, column 10, becomes row 10, column 3,
                // and ends at row 89, column 46.
                if (c.orientation & ORIENT_SWAP_XY) std::swap(row, column);
                if (c.orientation & ORIENT_FLIP_Y) row = c.height - 1 - row;
                if (c.orientation & ORIENT_FLIP_X) column = c.width - 1 - column;
                wrong += bitmap->line[row][column] != expected_index(x, y, 97);
            }
        }
        EXPECT_EQ(wrong, 0);
        std::free(info.palette);
        osd_free_bitmap(bitmap);
    }
}

TEST_F(PngReader, UnusedPensAreDroppedWithTheirTransparency) {
    // 3 x 2 pixels use indices 0, 3, 6, 5, 9 and 13 of a 16-entry palette.
    make(3, 2, 4, 3, 16, "0", "trns");
    clear_log();
    EmuBitmap *bitmap = nullptr;
    uint8_t *palette = nullptr, *transparency = nullptr;
    int palette_count = 0, transparency_count = 0;
    ASSERT_EQ(png_load_artwork_image("art.png", &bitmap, &palette, &palette_count, &transparency,
                                     &transparency_count),
              1);
    // In ascending order, because kept entries keep their order: the position in this list is the
    // new pen number.
    const int used[] = {0, 3, 5, 6, 9, 13};
    ASSERT_EQ(palette_count, 6);
    ASSERT_EQ(transparency_count, 6);
    const std::vector<uint8_t> full = expected_palette(16);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(palette[3 * i], full[3 * used[i]]);
        EXPECT_EQ(palette[3 * i + 2], full[3 * used[i] + 2]);
        EXPECT_EQ(transparency[i], 255 - 16 * used[i]);
    }
    // Pixels now point at the kept entries in their order.
    EXPECT_EQ(bitmap->line[0][0], 0);
    EXPECT_EQ(bitmap->line[0][1], 1);
    // This pixel had index 6, the fourth used one after 0, 3 and 5, so it becomes 3. Index 5 in
    // the next row becomes 2.
    EXPECT_EQ(bitmap->line[0][2], 3);
    EXPECT_EQ(bitmap->line[1][0], 2);
    EXPECT_EQ(bitmap->line[1][1], 4);
    EXPECT_EQ(bitmap->line[1][2], 5);
    EXPECT_NE(log_text().find("10 unused pen(s) deleted\n"), std::string::npos);
    std::free(palette);
    std::free(transparency);
    osd_free_bitmap(bitmap);
}

TEST_F(PngReader, UnusedPensOfATableShorterThanThePalette) {
    // A row of ten pixels uses all of a 10-entry palette (3 x mod 10); widened to 16 entries with a
    // transparency table of 4, six entries go and the four transparency values stay.
    make(10, 1, 4, 3, 10, "0");
    PngImageInfo info{};
    EmuBitmap *bitmap = nullptr;
    ASSERT_EQ(png_to_artwork_bitmap("art.png", &bitmap, &info), 1);
    // Widen the palette to 16 entries that the image does not use, with 4 transparency values.
    auto *palette = static_cast<uint8_t *>(std::realloc(info.palette, 48));
    ASSERT_NE(palette, nullptr);
    // realloc may have moved the block, so info has to take the new pointer. Entries 10 to 15 stay
    // unset, which does not matter because no pixel uses them.
    info.palette = palette;
    info.palette_count = 16;
    info.transparency = static_cast<uint8_t *>(std::malloc(4));
    const uint8_t alpha[4] = {10, 20, 30, 40};
    std::memcpy(info.transparency, alpha, 4);
    // Entries from 4 up have no transparency value. Dropping 10 to 15 must therefore shrink the
    // palette count and leave this one alone.
    info.transparency_count = 4;
    clear_log();
    // Called directly, since the table lengths set up here differ from those in the file.
    png_drop_unused_pens(&info, bitmap);
    EXPECT_EQ(info.palette_count, 10);
    EXPECT_EQ(info.transparency_count, 4);
    EXPECT_EQ(info.transparency[3], 40);
    EXPECT_EQ(log_text(), "6 unused pen(s) deleted\n");
    std::free(info.palette);
    std::free(info.transparency);
    osd_free_bitmap(bitmap);
}

} // namespace

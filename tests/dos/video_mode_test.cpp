// Display modes: the mode chosen for a game's size, orientation, colour depth and options, the register
// list a tweaked mode writes, where the shown area goes, the blitter, the failure texts, the VESA retry
// series, closing, and snapshot names.
#include "dos/video_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../file_helpers.h"
#include "dos/blit.h"
#include "dos/frameout.h"
#include "dos/host/clock.h"
#include "dos/host/vga_screen.h"
#include "dos/options.h"
#include "dos/video.h"
#include "driver.h"
#include "errorlog.h"

using namespace test_files;

namespace {

// Value-initialising the struct first leaves every option not set here at zero. The cases rely on
// that for gfx_width and gfx_height: with both at zero the size is picked from the game, and a
// case that wants a user size sets them itself.
DisplayOptions default_display_options() {
    DisplayOptions o{};
    o.scanlines = 1;
    o.pixel_double = -1;
    o.vesa = 0;
    o.vgafreq = -1;
    o.depth = 16;
    o.gamma = 1.0f;
    o.tweaked_256x224_hor = 1;
    // The array takes its length from TWEAKED_TIMING_COUNT, so a value too many fails to compile,
    // and the sizeof in the copy below follows the same count.
    const uint8_t timing[TWEAKED_TIMING_COUNT] = {95, 83, 95, 67, 86, 63, 95, 11, 98, 66, 95, 35,
                                                  85, 66, 82, 43, 95, 35, 95, 16, 85, 97, 84, 51};
    std::memcpy(o.tweaked_timing, timing, sizeof timing);
    return o;
}

// A clock that moves only when it is read keeps a retrace measurement exact on a loaded host.
int64_t counting_clock() {
    // The value is static and carries over from one test to the next, so only differences between
    // two reads mean anything: each read is 16 ticks after the last, however long the host really
    // took.
    static int64_t now = 0;
    return now += 16;
}

// Puts the display globals into a known state around each test. The loops below also call SetUp
// and TearDown by hand for each case, so both have to stay repeatable and must cope with a display
// that is already closed.
struct ModeFixture : ::testing::Test {
    MachineSpec spec{};
    GameEntry game{};
    std::string log_text;

    // Without DISPLAY no window can be opened, so the modes run on the off-screen driver and the
    // results don't depend on the desktop of the host.
    static void SetUpTestSuite() { unsetenv("DISPLAY"); }
    void SetUp() override {
        // The whole structure is replaced, not single fields, so an option changed by one case
        // can't reach the next.
        display_options = default_display_options();
        neogeo_options.eagle = 0;
        spec.frames_per_second = 60;
        spec.screen_width = 320;
        spec.screen_height = 224;
        // The limits are inclusive, in the order min x, max x, min y, max y: 8 to 311 is 304
        // columns and 0 to 223 is 224 lines.
        spec.visible_area = {8, 311, 0, 223};
        // Nine characters on purpose for the snapshot tests: the file name keeps eight of them and
        // becomes snapgame.pcx.
        game.name = "snapgame1";
        game.machine = &spec;
        current_game = &game;
        current_spec = &spec;
        active_machine->orientation = 0;
        active_machine->sample_rate = 0;
        frameskip = 0;
        host_vesa_mode_set = real_mode_set;
    }
    void TearDown() override {
        // The display closes first, while current_game and current_spec still point at this
        // fixture's members. The pointers are cleared afterwards because those members die with
        // the fixture.
        osd_close_display();
        host_vesa_mode_set = real_mode_set;
        current_game = nullptr;
        current_spec = nullptr;
        active_machine->orientation = 0;
    }
    // Opens the display with the error log captured into log_text.
    EmuBitmap *open(uint32_t attributes = 0) {
        FILE *log = std::tmpfile();
        error_log = log;
        EmuBitmap *b = osd_open_display(spec.screen_width, spec.screen_height, attributes);
        // The global is detached before the file is read and closed, so that nothing logged later
        // can go to a closed stream.
        error_log = nullptr;
        // A stream that was written must be repositioned before it may be read; the rewind does
        // that and goes back to the first line.
        std::rewind(log);
        // The text is that of the latest open only. Tests that open the display twice see the
        // second log.
        log_text.clear();
        char buf[512];
        while (std::fgets(buf, sizeof buf, log) != nullptr)
            log_text += buf;
        std::fclose(log);
        return b;
    }
    // Holds the function that was installed before any test replaced it. It is static so that a
    // lambda without captures, the only kind that converts to the hook's plain function pointer,
    // can still call it.
    static inline int (*const real_mode_set)(uint32_t, int, int, int, const char **) = host_vesa_mode_set;
};

// The blitter osd_open_display chose, by the name it logs last (members with the same copy share code).
std::string blitter_name(const std::string &log) {
    // The final newline is cut off first, then the newline before it is searched. For "a\nfoo\n"
    // end is 5, the search from 4 finds 1, and the three characters from 2 give "foo". A log of
    // one line has no earlier newline and is taken from 0; an empty log gives an empty name.
    const size_t end = log.size() > 0 ? log.size() - 1 : 0;
    const size_t start = log.rfind('\n', end > 0 ? end - 1 : 0);
    return log.substr(start == std::string::npos ? 0 : start + 1,
                      end - (start == std::string::npos ? 0 : start + 1));
}

using ModeChoice = ModeFixture;

// The offsets centre the scaled picture. In the first case 304 columns doubled are 608 of 640,
// which leaves 16 on each side, and 224 lines doubled are 448 of 480, again 16. Skipcolumns is 8
// because the visible area starts there. When the screen is the smaller one the surplus is split
// instead: 400x300 on 320x240 skips 40 columns and 30 lines.
TEST_F(ModeChoice, SizesOrientationsDepthsAndOptionsPickTheirModes) {
    struct Case {
        const char *what;
        ClipRect visible;
        uint32_t orientation, attributes;
        // A plain function pointer is enough since the lambdas in the table capture nothing; each
        // one edits the defaults that SetUp has just restored.
        void (*options)(DisplayOptions &);
        int fps;
        int vesa, width, height, list; // list 0: no tweaked mode
        const char *blitter;
        int xoffset, yoffset, skipcolumns, skiplines, columns, lines;
    };
    auto none = [](DisplayOptions &) {};
    // clang-format off
    const Case cases[] = {
        {"304x224: VESA 640x480 doubled with scanlines", {8, 311, 0, 223}, 0, 0, none, 60,
         1, 640, 480, 0, "blitscreen_dirty0_vesa_2x_2xs_8bpp", 16, 16, 8, 0, 304, 224},
        {"224x256 rotated, 256x224_hor: tweaked 256x256", {0, 223, 0, 255}, ORIENT_SWAP_XY, 0, none, 60,
         0, 256, 256, 1, "blitscreen_dirty0_vga", 0, 16, 0, 0, 256, 224},
        {"256x224 without 256x224_hor: tweaked 288x224", {0, 255, 0, 223}, 0, 0,
         [](DisplayOptions &o) { o.tweaked_256x224_hor = 0; }, 60,
         0, 288, 224, 2, "blitscreen_dirty0_vga", 16, 0, 0, 0, 256, 224},
        {"256x224 unrotated, 256x256: list 10 with scanlines", {0, 255, 0, 223}, 0, 0, none, 60,
         0, 256, 256, 10, "blitscreen_dirty0_vga", 0, 16, 0, 0, 256, 224},
        {"... and list 9 without", {0, 255, 0, 223}, 0, 0, [](DisplayOptions &o) { o.scanlines = 0; }, 60,
         0, 256, 256, 9, "blitscreen_dirty0_vga", 0, 16, 0, 0, 256, 224},
        {"a user size below 320x240 forces tweaked VGA", {0, 287, 0, 223}, 0, 0,
         [](DisplayOptions &o) { o.vesa = 1; o.gfx_width = 288; o.gfx_height = 224; }, 60,
         0, 288, 224, 2, "blitscreen_dirty0_vga", 0, 0, 0, 0, 288, 224},
        {"a 16-bit game forces VESA", {0, 255, 0, 223}, 0, VIDEO_NEEDS_16BIT, none, 60,
         1, 640, 480, 0, "blitscreen_dirty0_vesa_2x_2xs_16bpp", 64, 16, 0, 0, 256, 224},
        {"the NTSC mode", {0, 255, 0, 223}, 0, 0, [](DisplayOptions &o) { o.ntsc = 1; }, 60,
         0, 288, 224, 14, "blitscreen_dirty0_vga", 16, 0, 0, 0, 256, 224},
        {"no tweaked mode fits 400x300: VESA 800x600 doubled", {0, 399, 0, 299}, 0, 0, none, 60,
         1, 800, 600, 0, "blitscreen_dirty0_vesa_2x_2xs_8bpp", 0, 0, 0, 0, 400, 300},
        {"without scanlines no doubling: 320x240", {8, 311, 0, 223}, 0, 0,
         [](DisplayOptions &o) { o.scanlines = 0; }, 60,
         1, 320, 240, 0, "blitscreen_dirty0_vesa_1x_1x_8bpp", 8, 8, 8, 0, 304, 224},
        {"stretch 800x600: 3 wide, 2 high, 8 bits", {0, 255, 0, 223}, 0, VIDEO_NEEDS_16BIT,
         [](DisplayOptions &o) { o.stretch = 1; }, 60,
         1, 800, 600, 0, "blitscreen_dirty0_vesa_3x_2xs_8bpp", 16, 76, 0, 0, 256, 224},
        {"stretch 1024x768: 4 wide, 3 high", {0, 255, 0, 223}, 0, 0, [](DisplayOptions &o) { o.stretch = 2; }, 60,
         1, 1024, 768, 0, "blitscreen_dirty0_vesa_4x_3xs_8bpp", 0, 48, 0, 0, 256, 224},
        {"rows doubled by the machine", {0, 319, 0, 119}, 0, VIDEO_DOUBLE_ROWS, none, 60,
         1, 320, 240, 0, "blitscreen_dirty0_vesa_1x_2xs_8bpp", 0, 0, 0, 0, 320, 120},
        {"dirty cells", {8, 311, 0, 223}, 0, VIDEO_DIRTY_CAPABLE, none, 60,
         1, 640, 480, 0, "blitscreen_dirty1_vesa_2x_2xs_8bpp", 16, 16, 8, 0, 304, 224},
        {"a screen smaller than the game scrolls into it", {0, 399, 0, 299}, 0, 0,
         [](DisplayOptions &o) { o.gfx_width = 320; o.gfx_height = 240; }, 60,
         1, 320, 240, 0, "blitscreen_dirty0_vesa_1x_1x_8bpp", 0, 0, 40, 30, 320, 240},
        {"a mirrored game shows its mirrored area", {0, 299, 0, 223}, ORIENT_FLIP_X, 0,
         [](DisplayOptions &o) { o.scanlines = 0; }, 60,
         1, 320, 240, 0, "blitscreen_dirty0_vesa_1x_1x_8bpp", 8, 8, 20, 0, 300, 224},
        {"skip options count from the visible corner", {8, 311, 0, 223}, 0, 0,
         [](DisplayOptions &o) { o.gfx_width = 256; o.gfx_height = 256; o.skipcolumns = 10; }, 60,
         0, 256, 256, 10, "blitscreen_dirty0_vga", 0, 16, 42, 0, 256, 224},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The framework ran SetUp once before the body, but each case needs fresh options and a
        // closed display, so the pair is repeated here.
        SetUp();
        spec.visible_area = c.visible;
        spec.frames_per_second = c.fps;
        // The bitmap is at least 320 wide even when less is visible. The mirrored case needs this:
        // columns 0 to 299 of a 320 wide bitmap become 20 to 319, hence its skipcolumns of 20.
        spec.screen_width = std::max(c.visible.max_x + 1, 320);
        spec.screen_height = c.visible.max_y + 1;
        active_machine->orientation = c.orientation;
        // Runs after SetUp, which would undo it, and before the open, which reads the options.
        c.options(display_options);
        EmuBitmap *b = open(c.attributes);
        // Stops the test here because b is dereferenced below. TearDown still runs.
        ASSERT_NE(b, nullptr);
        const DisplayState &d = display_state;
        EXPECT_EQ(d.vesa, c.vesa);
        EXPECT_EQ(d.gfx_width, c.width);
        EXPECT_EQ(d.gfx_height, c.height);
        EXPECT_EQ(current_register_list(), c.list);
        EXPECT_EQ(blitter_name(log_text), c.blitter);
        ASSERT_NE(find_blitter(c.blitter), nullptr);
        // Name and function are both compared: several names may share one function, so the
        // pointer alone would not tell them apart.
        EXPECT_EQ(display_state.update_screen, find_blitter(c.blitter)->blit);
        EXPECT_EQ(d.display_xoffset, c.xoffset);
        EXPECT_EQ(d.display_yoffset, c.yoffset);
        EXPECT_EQ(d.skipcolumns, c.skipcolumns);
        EXPECT_EQ(d.skiplines, c.skiplines);
        EXPECT_EQ(d.gfx_display_columns, c.columns);
        EXPECT_EQ(d.gfx_display_lines, c.lines);
        // The depth follows the blitter and not the game's request: the 800x600 stretch case asks
        // for 16 bits and still gets an 8-bit bitmap.
        EXPECT_EQ(b->depth, std::string(c.blitter).find("16bpp") != std::string::npos ? 16 : 8);
        // The dirty maps start all marked so that the first frame is copied whole.
        if (c.attributes & VIDEO_DIRTY_CAPABLE) {
            // The bitwise and is 1 only if the first entry is marked in both maps.
            EXPECT_EQ(dirty_new[0] & dirty_old[0], 1);
        }
        // Closes this case's display so that the next one doesn't open on top of it.
        TearDown();
    }
}

// Without vsync the same 256x224 area at 60 frames takes list 10, and the rotated one list 1; here
// 57 frames with vsync lead to 12 and 13.
TEST_F(ModeChoice, VsyncAt57FramesTakesTheListsMadeForIt) {
    struct Case {
        uint32_t orientation;
        int scanlines;
        int list;
    } cases[] = {{0, 1, 12}, {ORIENT_SWAP_XY, 1, 13}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        SetUp();
        spec.frames_per_second = 57;
        // The rotated game is described in its own unrotated axes, 224 wide and 256 high, so that
        // it comes out as 256x224 on the screen.
        spec.visible_area = c.orientation ? ClipRect{0, 223, 0, 255} : ClipRect{0, 255, 0, 223};
        spec.screen_height = spec.visible_area.max_y + 1;
        active_machine->orientation = c.orientation;
        // SetUp leaves the rate at 0. A real rate is needed for the adjustment whose log line is
        // checked below.
        active_machine->sample_rate = 44100;
        display_options.vsync = 1;
        display_options.scanlines = c.scanlines;
        // Installed only around the open, where the retrace is measured, and taken out again
        // before any check can leave the body.
        clock_ticks_source = counting_clock;
        EmuBitmap *b = open();
        clock_ticks_source = nullptr;
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(current_register_list(), c.list);
        // The retrace runs at the registers' rate (halved when it is twice the game's) and paces the game.
        EXPECT_NE(log_text.find("target frame rate = 57fps"), std::string::npos);
        // The bounds are integer divisions, so they round down: 57 * 92 / 100 is 52 and 57 * 108 /
        // 100 is 61.
        EXPECT_GE(display_state.video_rate, 57 * 92 / 100);
        EXPECT_LE(display_state.video_rate, 57 * 108 / 100);
        EXPECT_NE(log_text.find("sample rate adjusted to match video freq: "), std::string::npos);
        TearDown();
    }
}

TEST_F(ModeChoice, RetraceTooSlowForTheGameClosesTheDisplayOnce) {
    // The tweaked 256x256 mode refreshes at about 60 Hz, far below a 100 frames-per-second game.
    spec.frames_per_second = 100;
    // The same area as the unrotated 256x224 cases above, which is what selects the 256x256 mode.
    spec.visible_area = {0, 255, 0, 223};
    spec.screen_height = 224;
    display_options.vsync = 1;
    clock_ticks_source = counting_clock;
    EmuBitmap *b = open();
    clock_ticks_source = nullptr;
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(
        log_text.find("-vsync option cannot be used with this display mode:\nvideo refresh frequency = "),
        std::string::npos);
    // A failed open has to leave nothing behind, since TearDown closes the display again after
    // this.
    EXPECT_EQ(display_screen_bitmap(), nullptr);
    EXPECT_EQ(display_state.display_open, 0);
}

// A user size below 320x240 goes to the tweaked modes, and 300x200 has no register list there. The
// console text is compared whole, so any further message would fail the test.
TEST_F(ModeChoice, ATweakedSizeWithoutARegisterListFails) {
    display_options.gfx_width = 300;
    display_options.gfx_height = 200;
    ConsoleCapture console;
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(console.out(), "\nNo 300x200 tweaked VGA mode available.\n");
    EXPECT_EQ(display_screen_bitmap(), nullptr);
}

TEST_F(ModeChoice, FailingVesaModesStepDownTheInterfacesThenGrowTheSize) {
    // The hook must set the error text as well as return -1, because the text is logged on its own
    // line after each attempt.
    host_vesa_mode_set = [](uint32_t, int, int, int, const char **error) {
        *error = "no such mode";
        return -1;
    };
    // With scanlines off nothing is doubled, so the series starts at 320x240 and has a larger size
    // to grow to.
    display_options.scanlines = 0;
    spec.visible_area = {0, 255, 0, 223};
    // Needed because this area would otherwise fit a tweaked mode and no VESA mode would be tried.
    display_options.vesa = 1;
    ConsoleCapture console;
    EXPECT_EQ(open(), nullptr);
    const std::string out = console.out();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The message names 640x480, the last size tried, not the 320x240 it began with.
    EXPECT_EQ(out.rfind("\nNo 8-bit 640x480 VESA mode available.\n\nPossible causes:\n", 0), 0u) << out;
    EXPECT_NE(out.find("resolution ('-640x480', '-800x600').\n"), std::string::npos);
    // All three interfaces are tried at one size before the size grows. The attempts stand in one
    // string so that their order is checked too.
    const char *want = "Trying VESA2L  320x240, 8 bit\nno such mode\n"
                       "Trying VESA2B  320x240, 8 bit\nno such mode\n"
                       "Trying VESA1  320x240, 8 bit\nno such mode\n"
                       "Trying VESA2L  640x480, 8 bit\nno such mode\n"
                       "Trying VESA2B  640x480, 8 bit\nno such mode\n"
                       "Trying VESA1  640x480, 8 bit\nno such mode\n";
    EXPECT_NE(log_text.find(want), std::string::npos) << log_text;
}

TEST_F(ModeChoice, A16BitModeThatFailsIsTriedAt15Bits) {
    host_vesa_mode_set = [](uint32_t card, int w, int h, int bits, const char **error) {
        // Only 16 bits are refused; other depths go through to the real function, so the retry can
        // succeed.
        if (bits == 16) {
            *error = "16 bits refused";
            return -1;
        }
        return real_mode_set(card, w, h, bits, error);
    };
    EmuBitmap *b = open(VIDEO_NEEDS_16BIT);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(host_color_bits(), 15);
    // The lower depth is tried on the same interface and size before any step down to VESA2B.
    EXPECT_NE(
        log_text.find("Trying VESA2L  640x480, 16 bit\n16 bits refused\nTrying VESA2L  640x480, 15 bit\n"
                      "Found matching off-screen mode\n"),
        std::string::npos)
        << log_text;
    // The depth is global and SetUp doesn't reset it, so it is put back for later tests.
    host_set_color_bits(16);
}

TEST_F(ModeChoice, ClosingPrintsTheAverageAfterTwentyFramesAndAcceptsAClosedDisplay) {
    osd_close_display(); // never opened
    ASSERT_NE(open(), nullptr);
    // The frame count, then the start and end in timer ticks, 1193180 to the second. The first
    // twenty frames are left out of the average: (30 - 20) frames in one second print 10.
    frames_shown = {30, 1000, 1000 + 1193180};
    {
        ConsoleCapture console;
        osd_close_display();
        EXPECT_EQ(console.out(), "Average FPS: 10.000000\n");
    }
    EXPECT_EQ(display_screen_bitmap(), nullptr);
    EXPECT_EQ(display_state.display_open, 0);
    ASSERT_NE(open(), nullptr);
    // Exactly twenty frames leave none to average. Nothing is printed, and the equal start and end
    // are never divided by.
    frames_shown = {20, 0, 0};
    ConsoleCapture console;
    osd_close_display();
    EXPECT_EQ(console.out(), "");
    frames_shown = {};
}

TEST_F(ModeChoice, WithoutADisplayOneConsoleLineSaysTheScreenIsOffScreen) {
    // The line is printed once per process and earlier tests have opened displays already, so the
    // flag is reset to see it again.
    off_screen_line_printed = false;
    std::string first, second;
    {
        ConsoleCapture console;
        ASSERT_NE(open(), nullptr);
        osd_close_display();
        first = console.out();
    }
    {
        ConsoleCapture console;
        ASSERT_NE(open(), nullptr);
        // The flag stayed set through the close, so the second open is silent. TearDown closes
        // this display.
        second = console.out();
    }
    EXPECT_EQ(first, "No display could be opened: the game runs with an off-screen screen.\n");
    EXPECT_EQ(second, "");
    EXPECT_FALSE(host_window_open());
    EXPECT_STREQ(host_driver_name(), "off-screen");
}

// The tighter side sets the scale: 500x300 on 640x480 fills the width, and 300 * 640 / 500 gives
// 384 lines. A width of 322 drops to 320, the next multiple of four below. For a rotated game the
// result stays in the game's own axes, so 300x400 becomes 240x320.
TEST(StretchedDisplay, ScalesToTheScreenInMultiplesOfFour) {
    struct Case {
        uint32_t orientation;
        int max_w, max_h, w, h, want_w, want_h;
    } cases[] = {
        {0, 320, 240, 400, 300, 320, 240},
        {0, 640, 480, 500, 300, 640, 384},
        {ORIENT_SWAP_XY, 320, 240, 300, 400, 240, 320},
        {0, 322, 1000, 100, 100, 320, 320},
    };
    for (const Case &c : cases) {
        active_machine->orientation = c.orientation;
        // The function writes its result through the pointers, so it gets copies and the table
        // keeps the input.
        int w = c.w, h = c.h;
        fit_stretched_display(c.max_w, c.max_h, &w, &h);
        EXPECT_EQ(w, c.want_w);
        EXPECT_EQ(h, c.want_h);
    }
    // This test has no fixture to put the orientation back.
    active_machine->orientation = 0;
}

using Snapshots = ModeFixture;

// Reads the width from a PCX header, which is 128 bytes long and starts with 0x0a. The left and
// right edges are inclusive, so 0 and 623 mean 624 columns. Anything too short or with another
// first byte gives -1, which fails the callers' comparisons.
int pcx_width(const std::string &path) {
    const std::string bytes = read_file(path);
    if (bytes.size() < 128 || bytes[0] != 0x0a) return -1;
    // Words are stored low byte first. The casts matter where char is signed: a byte from 0x80 up
    // would otherwise turn negative and spoil the result.
    auto word = [&](int at) { return uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8; };
    return word(8) - word(4) + 1;
}

// The numbers are written out here, so this test counts on no numbered snapshot having been saved
// earlier in the process.
TEST_F(Snapshots, TakeTheGameNameThenTheFirstFreeNumberedName) {
    ScratchDir dir;
    directory_options.pcx = dir / "PCX";
    ASSERT_NE(open(), nullptr); // VESA 640x480, doubled, 8 columns skipped
    osd_save_snapshot();
    // The picture runs from the first shown column to the right edge of the 320 wide bitmap, not
    // just over the 304 visible ones: 312 columns doubled are 624.
    EXPECT_EQ(pcx_width(dir / "PCX/snapgame.pcx"), (320 - 8) * 2);
    osd_save_snapshot();
    EXPECT_GT(pcx_width(dir / "PCX/snap0001.pcx"), 0);
    // A name taken by someone else is passed over, and the counter keeps counting.
    write_file(dir / "PCX/snap0003.pcx", "mine");
    // This one takes 0002. The next finds 0003 occupied and goes on to 0004.
    osd_save_snapshot();
    osd_save_snapshot();
    EXPECT_GT(pcx_width(dir / "PCX/snap0002.pcx"), 0);
    EXPECT_EQ(read_file(dir / "PCX/snap0003.pcx"), "mine");
    EXPECT_GT(pcx_width(dir / "PCX/snap0004.pcx"), 0);
    osd_close_display();

    // Tweaked modes save a copy of the screen bitmap.
    spec.visible_area = {0, 255, 0, 223};
    spec.screen_width = 256;
    ASSERT_NE(open(), nullptr);
    osd_save_snapshot();
    // Not doubled, and numbered 5: the counter outlives closing and reopening the display.
    EXPECT_EQ(pcx_width(dir / "PCX/snap0005.pcx"), 256);
    osd_close_display();
    // The scratch folder goes away with the test, so the global must not keep its path.
    directory_options.pcx.clear();
}

// A name that a pipe, a device or a folder holds is taken: it is passed over without being opened (a pipe
// would keep F12 waiting for its writer) and stays as it was.
TEST_F(Snapshots, PassOverAPipeDeviceOrFolderWithoutWaiting) {
    namespace fs = std::filesystem;
    ScratchDir dir;
    directory_options.pcx = dir / "PCX";
    ASSERT_NE(open(), nullptr);
    osd_save_snapshot();
    // The counter goes on from earlier snapshots of the process: the names after this one are the next.
    std::vector<fs::path> taken;
    for (const auto &entry : fs::directory_iterator(dir / "PCX"))
        taken.push_back(entry.path());
    // The folder is new, so exactly one file proves that the snapshot was saved, and it makes
    // taken[0] valid below.
    ASSERT_EQ(taken.size(), 1u);
    const std::string first = taken[0].filename().string();
    // The four characters after "snap" are the number: snap0007.pcx gives 7, so 8 to 10 are
    // blocked below and 11 is the next free name.
    const int number = first == "snapgame.pcx" ? 0 : std::stoi(first.substr(4, 4));
    auto numbered = [&](int n) {
        char name[32];
        std::snprintf(name, sizeof name, "snap%04d.pcx", n);
        return dir / "PCX/" + name;
    };
    NamedPipe pipe(numbered(number + 1));
    ASSERT_TRUE(pipe.made());
    fs::create_symlink("/dev/null", numbered(number + 2));
    fs::create_directory(numbered(number + 3));
    const auto start = std::chrono::steady_clock::now();
    osd_save_snapshot();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "the snapshot waited";
    EXPECT_GT(pcx_width(numbered(number + 4)), 0);
    EXPECT_EQ(fs::status(numbered(number + 1)).type(), fs::file_type::fifo);
    // The status follows the link, so this sees the device behind it. A snapshot that had replaced
    // the link would show up as a regular file.
    EXPECT_EQ(fs::status(numbered(number + 2)).type(), fs::file_type::character);
    EXPECT_TRUE(fs::is_empty(numbered(number + 3)));
    osd_close_display();
    directory_options.pcx.clear();
}

// A snapshot that does not fit on the disk leaves no file, half or whole, and says so.
TEST_F(Snapshots, ASnapshotThatCannotBeWrittenLeavesNoFileAndSaysWhy) {
    ScratchDir dir;
    directory_options.pcx = dir / "PCX";
    ASSERT_NE(open(), nullptr);
    ConsoleCapture console;
    {
        // The limit of 1000 bytes, far less than the picture needs, makes the write fail partway.
        // The braces lift it again before the output is collected and checked.
        FileSizeLimit full(1000);
        osd_save_snapshot();
    }
    console.finish();
    EXPECT_TRUE(std::filesystem::is_empty(dir / "PCX")) << "neither the picture nor a temporary";
    const std::string said = console.out();
    // Only the common start of the name is compared, since snapgame.pcx and a numbered name both
    // begin with "snap" and the number depends on earlier tests.
    EXPECT_EQ(said.rfind("Unable to write " + dir / "PCX/snap", 0), 0u) << said;
    EXPECT_NE(said.find(".pcx: the picture could not be written (is the disk full?)\n"), std::string::npos)
        << said;
    osd_close_display();
    directory_options.pcx.clear();
}

} // namespace

// Frame output: the skip and wait tables, which frames are drawn, the throttle and the retrace waits on a
// clock of the test's own, the late frame's sound, the automatic frame skip of a slow machine, the speed
// line, the pen upload with gamma and brightness, and the dirty maps after each drawn frame.
#include "dos/frameout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos/audio.h"
#include "dos/host/clock.h"
#include "dos/host/vga_screen.h"
#include "dos/options.h"
#include "dos/video.h"
#include "driver.h"
#include "fake_input_host.h"
#include "inputcodes.h"
#include "machine.h"
#include "osdepend.h"

namespace {

int64_t fake_now;
// Every read moves the clock on by one tick, so that a busy wait ends.
int64_t fake_clock() {
    return fake_now++;
}

int blits;
void counting_blit() {
    blits++;
}

constexpr int64_t PERIOD = CLOCK_TICKS_PER_SECOND / 60;

struct FrameFixture : ::testing::Test {
    MachineSpec spec{};
    void SetUp() override {
        spec.frames_per_second = 60;
        current_spec = &spec;
        display_options = DisplayOptions{};
        display_options.gamma = 1.0f;
        reset_display_state();
        reset_frame_output();
        display_state = DisplayState{};
        display_state.video_rate = 60;
        display_state.update_screen = counting_blit;
        blits = 0;
        throttle = 1;
        fake_now = 1000000;
        frame_clock = fake_clock;
        clock_ticks_source = fake_clock; // the retrace waits count on the same clock
    }
    void TearDown() override {
        frame_clock = clock_ticks;
        clock_ticks_source = nullptr;
        frame_sound_update = sound_frame_update;
        throttle = 1;
        current_spec = nullptr;
        set_display_screen_bitmap(nullptr);
    }
};

TEST(FrameTables, EachLevelSkipsThatManyFramesAndEachDrawnFrameWaitsForTheSkippedOnesBeforeIt) {
    for (int level = 0; level < FRAMESKIP_LEVELS; level++) {
        SCOPED_TRACE("level " + std::to_string(level));
        int skipped = 0, periods = 0;
        for (int i = 0; i < FRAMESKIP_LEVELS; i++) {
            skipped += SKIP_TABLE[level][i];
            periods += WAIT_TABLE[level][i];
            if (SKIP_TABLE[level][i]) {
                EXPECT_EQ(WAIT_TABLE[level][i], 0) << i;
                continue;
            }
            int before = 0; // skipped frames right before this one, across the end of the cycle
            while (SKIP_TABLE[level][(i - before - 1 + FRAMESKIP_LEVELS) % FRAMESKIP_LEVELS])
                before++;
            EXPECT_EQ(WAIT_TABLE[level][i], 1 + before) << i;
        }
        EXPECT_EQ(skipped, level);
        EXPECT_EQ(periods, FRAMESKIP_LEVELS);
        EXPECT_EQ(SKIP_TABLE[level][0], 0); // every cycle starts with a drawn frame
    }
    const uint8_t level7[12] = {0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1};
    EXPECT_EQ(0, std::memcmp(SKIP_TABLE[7], level7, 12));
}

using FrameOutput = FrameFixture;

TEST_F(FrameOutput, SkippedFramesAreNeitherDrawnNorBlitted) {
    frameskip = 6;
    throttle = 0;
    std::string pattern;
    for (int i = 0; i < 24; i++) {
        pattern += osd_frame_is_skipped() ? 's' : 'd';
        osd_update_frame();
    }
    EXPECT_EQ(pattern, "dsdsdsdsdsdsdsdsdsdsdsds");
    EXPECT_EQ(blits, 12);
    EXPECT_EQ(frames_shown.frames, 12);
    EXPECT_EQ(frameindex, 0);
}

TEST_F(FrameOutput, ThrottleHoldsEachDrawnFrameToItsPeriods) {
    // Without a display mode the retrace comes at 60 Hz, one PERIOD apart.
    ASSERT_EQ(host_refresh_hz(), 60.0);
    struct Case {
        const char *what;
        int level = 0, throttled = 1, vsync = 0, wait_vsync = 0, fps = 60;
        int late_frame = -1; // this frame of the cycle takes three periods of work before its call
        int periods = 12;    // one cycle of frames that otherwise take no time lasts this many PERIODs
        int speed = 100;
    } cases[] = {
        {.what = "on the clock"},
        {.what = "every other frame drawn", .level = 6},
        {.what = "free", .throttled = 0, .periods = 0},
        // The frames after a late one catch up: the cycle still takes its twelve periods.
        {.what = "one late frame", .late_frame = 3},
        // A 30 fps game on a 60 Hz retrace waits for two retraces a frame; a 60 fps game for one.
        {.what = "vsync at half the retrace", .vsync = 1, .fps = 30, .periods = 24},
        {.what = "vsync at the retrace", .vsync = 1},
        // Up to a tenth slower than the retrace a game waits for one retrace and runs a little fast.
        {.what = "vsync a little below the retrace", .vsync = 1, .fps = 57, .speed = 105},
        // Waiting for the retrace first holds a 120 fps game to the 60 Hz retrace: half its speed.
        {.what = "waitvsync", .wait_vsync = 1, .fps = 120, .speed = 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        frameskip = c.level;
        throttle = c.throttled;
        display_options.vsync = c.vsync;
        display_options.wait_vsync = c.wait_vsync;
        spec.frames_per_second = c.fps;
        display_state.video_rate = c.fps;
        for (int i = 0; i < 12; i++) // one cycle to settle the times
            osd_update_frame();
        const int64_t start = fake_now;
        for (int i = 0; i < 12; i++) {
            if (i == c.late_frame) fake_now += 3 * PERIOD;
            osd_update_frame();
        }
        EXPECT_GE(fake_now - start, c.periods * PERIOD - 12);
        EXPECT_LE(fake_now - start, c.periods * PERIOD + 200);
        if (c.throttled) {
            EXPECT_EQ(speed, c.speed);
        }
    }
}

TEST_F(FrameOutput, AFrameTwoPeriodsLateLetsTheAudioOutputWriteWithoutWaiting) {
    static std::vector<int> throttle_seen;
    static int paced;
    struct Case {
        const char *what;
        int throttled;
        int64_t gap; // added to the previous frame's own wait of one period before the third call
        int paced;   // what the audio output answers
        int throttle_in_sound;
        int64_t min_ticks, max_ticks; // of the third frame, after the gap
    } cases[] = {
        {"on time", 1, 0, 0, 1, PERIOD - 12, PERIOD + 200},
        {"three periods since the last call", 1, 2 * PERIOD, 0, 0, 0, 200},
        // An audio output that wrote its streams has paced the frame: no wait on the clock as well.
        {"paced by the audio output", 1, 0, 1, 1, 0, 200},
        {"throttle off", 0, 0, 0, 0, 0, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        throttle = c.throttled;
        paced = c.paced;
        throttle_seen.clear();
        frame_sound_update = [] {
            throttle_seen.push_back(throttle);
            return paced;
        };
        osd_update_frame();
        osd_update_frame();
        fake_now += c.gap;
        const int64_t start = fake_now;
        osd_update_frame();
        EXPECT_GE(fake_now - start, c.min_ticks);
        EXPECT_LE(fake_now - start, c.max_ticks);
        ASSERT_EQ(throttle_seen.size(), 3u);
        EXPECT_EQ(throttle_seen[2], c.throttle_in_sound);
        EXPECT_EQ(throttle, c.throttled) << "the throttle is as it was after the sound";
    }
}

TEST_F(FrameOutput, ASlowMachineRaisesTheFrameSkipThenFallsBackAtFullSpeed) {
    struct Case {
        const char *what;
        int64_t skipped_cost, drawn_cost; // ticks of work before each frame
        std::vector<int> levels;          // at each cycle start, after its adjustment
    } cases[] = {
        // Emulating a frame takes half a period and drawing it one and a half: 50% speed without skipping.
        // The first cycle has nothing to measure against; then +3 at 50%, +2 while under 80%, +1 up to 8;
        // at full speed the level falls by one every third cycle, and rises again.
        {"half speed", PERIOD / 2, 2 * PERIOD, {0, 3, 5, 7, 8, 8, 8, 7, 8, 8, 8, 7}},
        // Drawing costs nothing more than emulating: 90% at every level, so the level rises by one a
        // cycle and stops at 8.
        {"nine tenths", PERIOD * 10 / 9, PERIOD * 10 / 9, {0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 8, 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        autoframeskip = 1;
        std::vector<int> levels;
        for (int frame = 0; frame < 12 * 12; frame++) {
            fake_now += osd_frame_is_skipped() ? c.skipped_cost : c.drawn_cost;
            const bool cycle_start = frameindex == 0;
            osd_update_frame();
            if (cycle_start) levels.push_back(frameskip);
        }
        EXPECT_EQ(levels, c.levels);
    }
}

TEST_F(FrameOutput, TheSpeedLineShowsLevelSpeedAndDrawnFrames) {
    char text[64];
    speed_line_text(text, sizeof text);
    EXPECT_STREQ(text, "fskp 0 100%(60/60 fps)");
    frameskip = 6;
    autoframeskip = 1;
    speed = 100;
    speed_line_text(text, sizeof text);
    EXPECT_STREQ(text, "autofskp 6 100%(30/60 fps)");
}

TEST_F(FrameOutput, ChangedPensGoUpWithGammaAndBrightness) {
    EmuBitmap *screen = osd_alloc_bitmap(16, 16, 8);
    set_display_screen_bitmap(screen);
    throttle = 0;
    struct Case {
        float gamma;
        int brightness;
        uint8_t r, g, b; // 6-bit values for (255, 128, 0)
    } cases[] = {{1.0f, 100, 63, 32, 0}, {2.0f, 100, 63, 45, 0}, {1.0f, 50, 31, 16, 0}};
    for (const Case &c : cases) {
        osd_set_gamma(c.gamma);
        osd_set_brightness(c.brightness);
        shadow_palette.rgb[5][0] = 255;
        shadow_palette.rgb[5][1] = 128;
        shadow_palette.rgb[5][2] = 0;
        shadow_palette.changed[5] = 1;
        shadow_palette.pens_changed = 1;
        osd_update_frame();
        uint8_t r, g, b;
        host_get_color(5, &r, &g, &b);
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(b, c.b);
        EXPECT_EQ(shadow_palette.changed[5], 0);
        EXPECT_EQ(shadow_palette.pens_changed, 0);
    }
    set_display_screen_bitmap(nullptr);
    osd_free_bitmap(screen);
}

TEST_F(FrameOutput, TheDirtyMapsMoveOnAfterEachDrawnFrame) {
    display_state.dirty_mode = 1;
    display_state.gfx_display_columns = 64;
    display_state.gfx_display_lines = 64;
    throttle = 0;
    fill_dirty_map(dirty_new, 0);
    fill_dirty_map(dirty_old, 0);
    osd_mark_dirty(20, 20, 20, 20);
    osd_update_frame();
    EXPECT_EQ(dirty_old[DIRTY_MAP_STRIDE + 1], 1);
    EXPECT_EQ(dirty_new[DIRTY_MAP_STRIDE + 1], 0);
    osd_update_frame();
    EXPECT_EQ(dirty_old[DIRTY_MAP_STRIDE + 1], 0);
}

using FrameKeys = FrameFixture;

// Holds a key for one frame, then lets it go for one.
void press(FakeInputHost &host, int scan) {
    host.keys[scan] = true;
    osd_update_frame();
    host.keys[scan] = false;
    osd_update_frame();
}

TEST_F(FrameKeys, FrameSkipKeyStepsUpThenWrapsToAutomaticThenLeavesIt) {
    FakeInputHost host;
    throttle = 0;
    frameskip = 10;
    press(host, KEY_F9);
    EXPECT_EQ(frameskip, 11);
    EXPECT_EQ(autoframeskip, 0);
    EXPECT_GE(showfps_timer, 2 * 60 - 1); // two seconds of speed line, counted on drawn frames
    EXPECT_LE(showfps_timer, 2 * 60);
    press(host, KEY_F9); // past 11: level 0, automatic
    EXPECT_EQ(frameskip, 0);
    EXPECT_EQ(autoframeskip, 1);
    press(host, KEY_F9); // automatic off, level 0
    EXPECT_EQ(frameskip, 0);
    EXPECT_EQ(autoframeskip, 0);
    EXPECT_LE(frames_shown.frames, 1); // the count restarts with each change
}

TEST_F(FrameKeys, ThrottleKeyTogglesTheThrottle) {
    FakeInputHost host;
    throttle = 0;
    press(host, KEY_F10);
    EXPECT_EQ(throttle, 1);
    press(host, KEY_F10);
    EXPECT_EQ(throttle, 0);
}

TEST_F(FrameKeys, SwitchingTheSpeedLineOffClearsTheScreenForAFullRedraw) {
    FakeInputHost host;
    throttle = 0;
    EmuBitmap *screen = osd_alloc_bitmap(16, 16, 8);
    set_display_screen_bitmap(screen);
    display_state.dirty_mode = 1;
    display_state.gfx_display_columns = 16;
    display_state.gfx_display_lines = 16;
    press(host, KEY_F11);
    EXPECT_EQ(showfps, 1);
    screen->line[5][5] = 9;
    full_refresh_pending = 0;
    fill_dirty_map(dirty_new, 0);
    fill_dirty_map(dirty_old, 0);
    host.keys[KEY_F11] = true;
    osd_update_frame();
    EXPECT_EQ(showfps, 0);
    EXPECT_EQ(screen->line[5][5], 0);
    EXPECT_EQ(full_refresh_pending, 1);
    // Both dirty maps mark the whole screen: the one the blitter compares next and the new one.
    EXPECT_EQ(dirty_old[0], 1);
    EXPECT_EQ(dirty_new[0], 1);
    set_display_screen_bitmap(nullptr);
    osd_free_bitmap(screen);
}

TEST_F(FrameKeys, PageKeysScrollABitmapLargerThanTheShownArea) {
    FakeInputHost host;
    throttle = 0;
    EmuBitmap *screen = osd_alloc_bitmap(320, 300, 8);
    set_display_screen_bitmap(screen);
    DisplayState &d = display_state;
    d.gfx_display_columns = 300;
    d.gfx_display_lines = 240;
    d.area_min_x = 4;
    d.area_min_y = 10;
    d.area_width = 310;
    d.area_height = 280;
    d.skipcolumns = 4;
    d.skiplines = 10;
    host.keys[KEY_PGDN] = true;
    for (int i = 0; i < 50; i++)
        osd_update_frame();
    EXPECT_EQ(d.skiplines, 10 + 280 - 240); // one line a frame, up to the bottom limit
    host.keys[KEY_PGDN] = false;
    host.keys[KEY_PGUP] = true;
    for (int i = 0; i < 3; i++)
        osd_update_frame();
    EXPECT_EQ(d.skiplines, 47);
    host.keys[KEY_LSHIFT] = true; // with the shift key page up scrolls right
    for (int i = 0; i < 20; i++)
        osd_update_frame();
    EXPECT_EQ(d.skipcolumns, 4 + 310 - 300);
    EXPECT_EQ(d.skiplines, 47);
    set_display_screen_bitmap(nullptr);
    osd_free_bitmap(screen);
}

} // namespace

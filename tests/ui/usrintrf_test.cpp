// The per-frame user interface on a fake keyboard: the setup menu's state machine over key sequences, the
// items a game gets, the save-slot keys and notice, and the pause loop.
#include "ui/usrintrf.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "../dos/fake_input_host.h"
#include "dos/options.h"
#include "dos/video.h"
#include "inptport.h"
#include "inputcodes.h"
#include "machine.h"
#include "scheduler.h"
#include "scripted_keyboard.h"
#include "ui_screen.h"

namespace {

// One frame: the keys held while it runs.
using Frame = std::vector<int>;

class UserInterface : public ::testing::Test {
  protected:
    UiScreen screen{320, 224};
    FakeInputHost keyboard;

    void SetUp() override {
        game_options.cheat = 0;
        reset_requested = 0;
        ui_screen_dirty = 0;
        quick_state_slot = 0;
        start_run();
    }
    // A run starts with the menu closed and no key left reported from an earlier press.
    void start_run() {
        keyboard.release_all();
        for (int code = 1; code <= KEY_CODE_COUNT; code++)
            osd_key_pressed_once(code);
        ui_run_init();
    }
    void TearDown() override { reset_requested = 0; }

    // Runs one frame per entry with those keys held; the results of the frames in order.
    std::vector<int> run(std::initializer_list<Frame> frames) {
        std::vector<int> results;
        for (const Frame &held : frames) {
            keyboard.release_all();
            for (int k : held)
                keyboard.keys[k] = true;
            results.push_back(ui_frame_update());
        }
        keyboard.release_all();
        return results;
    }
};

// The items of a game without analog controls, joystick or cheats.
enum : int {
    DIP,
    GAME_KEYS,
    GAME_JOY,
    DEF_KEYS,
    DEF_JOY,
    BOOKKEEPING,
    CREDITS,
    INFO,
    HISTORY,
    RESET,
    RETURN
};

TEST_F(UserInterface, SetupMenuFollowsKeySequences) {
    const Frame none{}, tab{KEY_TAB}, down{KEY_DOWN}, up{KEY_UP}, enter{KEY_ENTER}, esc{KEY_ESC};
    struct Case {
        const char *what;
        std::initializer_list<Frame> frames;
        int state;
    } cases[] = {
        {"setup key opens the menu on the first item", {tab}, ui_overlay_state(DIP, 0)},
        {"down moves on", {tab, none, down, none, down}, ui_overlay_state(GAME_JOY, 0)},
        {"up from the first item wraps to the last", {tab, none, up}, ui_overlay_state(RETURN, 0)},
        {"down from the last item wraps to the first", {tab, none, up, none, down}, ui_overlay_state(DIP, 0)},
        {"setup key again closes it", {tab, none, tab}, 0},
        {"escape closes it", {tab, none, down, none, esc}, 0},
        {"reopening returns to where it was closed",
         {tab, none, down, none, esc, none, tab},
         ui_overlay_state(GAME_KEYS, 0)},
        {"Return to Game closes it and forgets the place",
         {tab, none, up, none, enter, none, tab},
         ui_overlay_state(DIP, 0)},
        {"Reset Game leaves the menu open on that item",
         {tab, none, up, none, up, none, enter},
         ui_overlay_state(RESET, 0)},
        {"an item with a screen opens it in state 1",
         {tab, none, down, none, enter},
         ui_overlay_state(GAME_KEYS, 1)},
        {"escape in a screen goes back to the menu on its item",
         {tab, none, up, none, up, none, up, none, up, none, up, none, enter, none, esc},
         ui_overlay_state(CREDITS, 0)},
        {"setup key in a screen closes it all and the next one reopens that screen",
         {tab, none, up, none, up, none, up, none, up, none, up, none, enter, none, tab, none, tab},
         ui_overlay_state(CREDITS, 1)},
        {"sliders key closes the menu, keeping its place",
         {tab, none, down, none, {KEY_TILDE}, none, tab},
         ui_overlay_state(DIP, 0)},
    };
    for (const Case &c : cases) {
        start_run();
        SCOPED_TRACE(c.what);
        for (int result : run(c.frames))
            EXPECT_EQ(result, 0);
        EXPECT_EQ(ui_setup_menu_state(), c.state);
    }
}

TEST_F(UserInterface, DipSwitchesItemRunsItsScreenOnTheWorkingRows) {
    InputPort ports[] = {{0xff, 0xff, PORT_START, nullptr, 0, 0},
                         {0x01, 0x01, IPT_DIPSWITCH_NAME, "Demo Sounds", INPUT_CODE_NONE, INPUT_CODE_NONE},
                         {0x01, 0x01, IPT_DIPSWITCH_SETTING, "Off", INPUT_CODE_NONE, INPUT_CODE_NONE},
                         {0x01, 0x00, IPT_DIPSWITCH_SETTING, "On", INPUT_CODE_NONE, INPUT_CODE_NONE},
                         {0, 0, IPT_END, nullptr, 0, 0}};
    active_machine->input_ports = ports;
    start_run();
    // Into the screen, RIGHT to the next setting, TAB closes it all; TAB again reopens the screen.
    run({{KEY_TAB}, {}, {KEY_ENTER}, {}, {KEY_RIGHT}, {}, {KEY_TAB}});
    EXPECT_EQ(ports[1].default_value, 0x00);
    EXPECT_EQ(ui_setup_menu_state(), 0);
    run({{}, {KEY_TAB}});
    EXPECT_EQ(ui_setup_menu_state(), ui_overlay_state(DIP, 1));
    // ESC goes back to the menu on the item.
    run({{}, {KEY_ESC}});
    EXPECT_EQ(ui_setup_menu_state(), ui_overlay_state(DIP, 0));
    active_machine->input_ports = nullptr;
}

TEST_F(UserInterface, ResetGameResetsTheMachine) {
    run({{KEY_TAB}, {}, {KEY_UP}, {}, {KEY_UP}, {}, {KEY_ENTER}});
    EXPECT_EQ(reset_requested, 1);
    reset_requested = 0;
    run({{KEY_F3}});
    EXPECT_EQ(reset_requested, 1);
}

TEST_F(UserInterface, ClosingTheMenuAsksForTheGameToBeRedrawn) {
    run({{KEY_TAB}});
    EXPECT_EQ(ui_screen_dirty, 0);
    run({{}, {KEY_ESC}});
    EXPECT_EQ(ui_screen_dirty, 1);
}

TEST_F(UserInterface, EscapeEndsTheEmulationOnlyWhileTheMenuIsClosed) {
    EXPECT_EQ(run({{KEY_TAB}, {}, {KEY_ESC}}), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(run({{}, {KEY_ESC}}), (std::vector<int>{0, 1}));
    // ... also while the sliders are shown.
    run({{}, {KEY_TILDE}});
    EXPECT_EQ(ui_sliders_state(), 1); // open on the first slider
    EXPECT_EQ(run({{}, {KEY_ESC}}), (std::vector<int>{0, 1}));
}

TEST_F(UserInterface, SetupKeyClosesTheSliders) {
    run({{KEY_TILDE}, {}, {KEY_TAB}});
    EXPECT_EQ(ui_sliders_state(), 0);
    EXPECT_EQ(ui_setup_menu_state(), ui_overlay_state(DIP, 0));
    EXPECT_EQ(ui_screen_dirty, 1);
}

TEST_F(UserInterface, OpenMenuIsDrawnOverThePicture) {
    run({{KEY_TAB}, {}, {KEY_DOWN}, {}});
    screen.dump("setup_menu");
    // 11 items, 20 + 3 cells wide: a box 138 wide from x 91 and 136 high from y 44, lines 12 apart from
    // y 48, each item centred; the selected second line has the arrows.
    EXPECT_EQ(screen.text_at(124, 48, 12), "Dip Switches");
    EXPECT_EQ(screen.text_at(112, 60, 16), "Keys (this game)");
    EXPECT_EQ(screen.glyph_at(94, 60), UI_GLYPH_RIGHT_ARROW);
    EXPECT_EQ(screen.glyph_at(220, 60), UI_GLYPH_LEFT_ARROW);
    EXPECT_EQ(screen.text_at(118, 168, 14), "Return to Game");
    EXPECT_EQ(screen.pixel(91, 44), UI_TEST_FOREGROUND);
    EXPECT_EQ(screen.pixel(228, 179), UI_TEST_FOREGROUND);
}

std::vector<std::string> item_texts() {
    std::vector<std::string> texts;
    for (int i = 0; i < ui_setup_menu_count(); i++)
        texts.push_back(ui_setup_menu_items()[i].text);
    return texts;
}

bool has_item(const char *text) {
    for (const std::string &t : item_texts())
        if (t == text) return true;
    return false;
}

TEST_F(UserInterface, MenuListsAnalogCalibrationAndCheatItemsOnlyWhenTheGameAndSetupHaveThem) {
    EXPECT_EQ(item_texts(), (std::vector<std::string>{
                                "Dip Switches", "Keys (this game)", "Joystick (this game)", "Keys (defaults)",
                                "Joystick (defaults)", "Bookkeeping Info", "Credits", "Game Information",
                                "Game History", "Reset Game", "Return to Game"}));
    struct Case {
        uint32_t analog_type; // 0: no analog row
        int cheat;
        bool analog_listed;
    } cases[] = {
        {IPT_PADDLE, 0, true}, {IPT_AD_STICK_Y, 0, true},        {IPT_BUTTON1, 0, false},
        {0, 1, false},         {IPT_DIAL | IPF_CHEAT, 0, false}, {IPT_DIAL | IPF_CHEAT, 1, true},
    };
    for (const Case &c : cases) {
        InputPort ports[3] = {{0xff, 0xff, PORT_START, nullptr, 0, 0},
                              {0xff, 0, c.analog_type != 0 ? c.analog_type : IPT_BUTTON1, nullptr, 0, 0},
                              {0, 0, IPT_END, nullptr, 0, 0}};
        active_machine->input_ports = ports;
        game_options.cheat = int8_t(c.cheat);
        ui_setup_menu_build();
        EXPECT_EQ(has_item("Analog Controls"), c.analog_listed) << c.analog_type << " cheat " << c.cheat;
        EXPECT_EQ(has_item("Cheat"), c.cheat != 0);
        EXPECT_FALSE(has_item("Calibrate Joysticks"));
    }
    active_machine->input_ports = nullptr;
    game_options.cheat = 0;

    input_options.joystick_type = 1;
    keyboard.joysticks = 1;
    ASSERT_EQ(input_open(), 0);
    ui_setup_menu_build();
    EXPECT_TRUE(has_item("Calibrate Joysticks"));
    input_close();
    // Closing the input keeps the joystick; only opening without one forgets it, as the next test needs.
    input_options.joystick_type = 0;
    ASSERT_EQ(input_open(), 0);
    input_close();
}

TEST_F(UserInterface, ShiftedStateKeysChangeTheSlotWithinItsLimitsAndShowItForNineFrames) {
    struct Case {
        int slot;
        int key;
        int expected;
    } cases[] = {{0, KEY_F6, 0}, {5, KEY_F6, 4}, {5, KEY_F7, 6}, {998, KEY_F7, 999}, {999, KEY_F7, 999}};
    for (const Case &c : cases) {
        quick_state_slot = c.slot;
        run({{KEY_LSHIFT, c.key}});
        EXPECT_EQ(quick_state_slot, c.expected);
        const std::string text = "Save Slot " + std::to_string(c.expected);
        int shown = 0;
        for (int frame = 0; frame < 12; frame++) {
            osd_clear_bitmap(screen.screen);
            run({{}});
            if (screen.text_at(0, 0, int(text.size())) == text) shown++;
        }
        EXPECT_EQ(shown, 9) << c.slot;
    }
    // Without shift the slot stays.
    quick_state_slot = 3;
    run({{}, {KEY_F6}, {}, {KEY_F7}});
    EXPECT_EQ(quick_state_slot, 3);
}

TEST_F(UserInterface, TimedNoticeShowsForTwoSecondsThenAsksForARedraw) {
    ui_show_message("Hello");
    int frames = 0;
    while (ui_screen_dirty == 0 && frames < 1000) {
        osd_clear_bitmap(screen.screen);
        run({{}});
        frames++;
        // Box from y 224 - 24, text at y 224 - 20, centred.
        if (ui_screen_dirty == 0) {
            ASSERT_EQ(screen.text_at(145, 204, 5), "Hello") << frames;
        }
    }
    EXPECT_EQ(frames, 120);
}

// The sliders key is asked exactly once a frame and once a pause pass while the sliders are closed, so
// each of those questions brings the next keys of the script. A script that runs out holds ESC, which ends
// the pause.
struct PauseScript {
    ScriptedKeyboard keyboard;
    std::vector<Frame> passes;
    size_t pass = 0;
    std::vector<int> brightness_seen;

    PauseScript() {
        keyboard.after = [this](int scan) {
            if (scan != KEY_TILDE) return;
            brightness_seen.push_back(osd_get_brightness());
            pass++;
            keyboard.hold(pass < passes.size() ? passes[pass] : Frame{KEY_ESC});
        };
    }
};

int video_updates;
void count_video_update(EmuBitmap *, int) {
    video_updates++;
}

TEST(UserInterfacePause, HeldPauseKeyDoesNotResumeAndTheGameIsRedrawnWhenTheMenuCloses) {
    UiScreen screen(320, 224);
    screen.spec.video_update = count_video_update;
    video_updates = 0;
    full_refresh_pending = ui_screen_dirty = 0;
    PauseScript script;
    for (int code = 1; code <= KEY_CODE_COUNT; code++)
        osd_key_pressed_once(code);
    ui_run_init();
    // Entry k: the keys from the k-th question on. The frame pauses; P stays held over pass 1; the menu
    // opens in pass 4 and closes in pass 6; P resumes at the end of pass 7.
    script.passes = {{}, {KEY_P}, {KEY_P}, {}, {KEY_TAB}, {}, {KEY_TAB}, {}, {KEY_P}};
    script.pass = 0;
    script.brightness_seen.clear();
    script.keyboard.hold(script.passes[0]);
    EXPECT_EQ(ui_frame_update(), 0);
    // The frame's question and seven passes.
    EXPECT_EQ(script.pass, 8u);
    EXPECT_EQ(script.brightness_seen, (std::vector<int>{100, 65, 65, 65, 65, 65, 65, 65}));
    EXPECT_EQ(osd_get_brightness(), 100);
    // Closing the menu in pass 6 has the next pass redraw the game once.
    EXPECT_EQ(video_updates, 1);
    EXPECT_EQ(ui_setup_menu_state(), 0);
}

TEST(UserInterfacePause, EscapeInThePauseEndsTheEmulationAndRestoresTheBrightness) {
    UiScreen screen(320, 224);
    PauseScript script;
    for (int code = 1; code <= KEY_CODE_COUNT; code++)
        osd_key_pressed_once(code);
    ui_run_init();
    script.passes = {{}, {KEY_P}, {}, {KEY_ESC}, {}};
    script.pass = 0;
    script.brightness_seen.clear();
    script.keyboard.hold(script.passes[0]);
    EXPECT_EQ(ui_frame_update(), 1);
    EXPECT_EQ(osd_get_brightness(), 100);
}

} // namespace

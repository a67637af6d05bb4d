// The setup screens on a fake keyboard: dip switches stepped through their settings, key and joystick
// capture on the default table and the game's rows, the analog controls within their limits and with
// long names, joystick calibration, bookkeeping, and the screens drawn against golden pictures.
#include "ui/setupscreens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "../dos/fake_input_host.h"
#include "dos/input.h"
#include "dos/options.h"
#include "inptport.h"
#include "inputcodes.h"
#include "machine.h"
#include "ui_screen.h"

namespace {

using Frame = std::vector<int>;
constexpr uint16_t NONE = INPUT_CODE_NONE, DEFAULT = INPUT_CODE_DEFAULT;

class SetupScreens : public ::testing::Test {
  protected:
    UiScreen screen{240, 160};
    FakeInputHost keyboard;
    std::vector<InputPort> rows;

    void SetUp() override {
        game_options.cheat = 0;
        ui_screen_dirty = 0;
        forget_keys();
    }
    void TearDown() override {
        active_machine->input_ports = nullptr;
        game_options.cheat = 0;
    }
    void forget_keys() {
        keyboard.release_all();
        for (int code = 1; code <= KEY_CODE_COUNT; code++)
            osd_key_pressed_once(code);
    }
    void use(std::vector<InputPort> list) {
        rows = std::move(list);
        active_machine->input_ports = rows.data();
    }
    // Runs the screen one frame per entry with those keys held, from `state`; the last state returned.
    // A frame that returns 0 or -1 ends the run there.
    int run(int (*screen_step)(int), int state, std::initializer_list<Frame> frames) {
        for (const Frame &held : frames) {
            keyboard.release_all();
            for (int k : held)
                keyboard.keys[k] = true;
            osd_clear_bitmap(screen.screen);
            state = screen_step(state);
            if (state <= 0) break;
        }
        keyboard.release_all();
        return state;
    }
};

// A list with two dip switches on show: "Lives" (current 3, a cheat setting at its end) and "Bonus" whose
// value matches none of its settings; an unused one and a cheat one are not shown.
std::vector<InputPort> dip_list() {
    return {
        {0xff, 0xff, PORT_START, nullptr, 0, 0},
        {0x03, 0x02, IPT_DIPSWITCH_NAME, "Lives", NONE, NONE},
        {0x03, 0x00, IPT_DIPSWITCH_SETTING, "1", NONE, NONE},
        {0x03, 0x01, IPT_DIPSWITCH_SETTING, "2", NONE, NONE},
        {0x03, 0x02, IPT_DIPSWITCH_SETTING, "3", NONE, NONE},
        {0x03, 0x03, IPT_DIPSWITCH_SETTING | IPF_CHEAT, "Infinite", NONE, NONE},
        {0x0c, 0x0c, IPT_DIPSWITCH_NAME | IPF_UNUSED, "Unused", NONE, NONE},
        {0x0c, 0x0c, IPT_DIPSWITCH_SETTING, "Off", NONE, NONE},
        {0x30, 0x30, IPT_DIPSWITCH_NAME, "Bonus", NONE, NONE},
        {0x30, 0x00, IPT_DIPSWITCH_SETTING, "10000", NONE, NONE},
        {0x30, 0x10, IPT_DIPSWITCH_SETTING, "20000", NONE, NONE},
        {0x40, 0x40, IPT_DIPSWITCH_NAME | IPF_CHEAT, "Invincible", NONE, NONE},
        {0x40, 0x40, IPT_DIPSWITCH_SETTING, "Off", NONE, NONE},
        {0, 0, IPT_END, nullptr, 0, 0},
    };
}

TEST_F(SetupScreens, DipSwitchesStepThroughTheirSelectableSettings) {
    const Frame none{}, right{KEY_RIGHT}, left{KEY_LEFT}, down{KEY_DOWN};
    struct Case {
        const char *what;
        int cheat;
        std::initializer_list<Frame> frames;
        uint16_t lives, bonus;
    } cases[] = {
        {"right from 3 stops there without cheats", 0, {right, none, right}, 0x02, 0x30},
        {"right reaches the cheat setting with cheats", 1, {right}, 0x03, 0x30},
        {"left from 3 goes to 2, then 1, then stays", 0, {left, none, left, none, left}, 0x00, 0x30},
        {"an invalid value goes to the first setting by right", 0, {down, none, right}, 0x02, 0x00},
        {"... and by left", 0, {down, none, left}, 0x02, 0x00},
        {"then right moves on from there", 0, {down, none, right, none, right}, 0x02, 0x10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        use(dip_list());
        game_options.cheat = int8_t(c.cheat);
        forget_keys();
        run(ui_setup_dip_switches, 1, c.frames);
        EXPECT_EQ(rows[1].default_value, c.lives);
        EXPECT_EQ(rows[8].default_value, c.bonus);
    }
}

TEST_F(SetupScreens, DipSwitchScreenShowsTheCurrentSettingsWithTheirArrows) {
    use(dip_list());
    // Two switches and the closing line; "Bonus" (selected) is INVALID and gets both triangles.
    EXPECT_EQ(run(ui_setup_dip_switches, 1, {{KEY_DOWN}, {}}), 2);
    screen.dump("dip_switches");
    EXPECT_TRUE(screen.matches_golden("dip_switches"));
    // "Lives" at 3 with the cheat setting hidden: only the left triangle.
    forget_keys();
    run(ui_setup_dip_switches, 1, {{}});
    EXPECT_TRUE(screen.matches_golden("dip_switches_first"));
}

// Every list screen: the lines wrap, QUIT and CANCEL go back, SETUP closes the menu, SELECT on the closing
// line goes back; each way out asks for the game to be redrawn.
TEST_F(SetupScreens, ListScreensWrapAndLeaveByTheirKeys) {
    use(dip_list());
    struct Case {
        const char *what;
        std::initializer_list<Frame> frames;
        int state;
    } cases[] = {
        {"up from the first line goes to the closing line", {{KEY_UP}}, 3},
        {"down from the closing line goes to the first", {{KEY_UP}, {}, {KEY_DOWN}}, 1},
        {"escape goes back", {{}, {KEY_ESC}}, 0},
        {"tab closes everything", {{}, {KEY_TAB}}, -1},
        {"enter on the closing line goes back", {{KEY_UP}, {}, {KEY_ENTER}}, 0},
        {"enter on a switch stays", {{KEY_ENTER}}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        forget_keys();
        ui_screen_dirty = 0;
        const int state = run(ui_setup_dip_switches, 1, c.frames);
        EXPECT_EQ(state, c.state);
        if (state <= 0) {
            EXPECT_EQ(ui_screen_dirty, 1);
        }
    }
}

TEST_F(SetupScreens, ScreensWithNothingToShowGoBackAtOnce) {
    use({{0xff, 0xff, PORT_START, nullptr, 0, 0}, {0, 0, IPT_END, nullptr, 0, 0}});
    for (int (*step)(int) :
         {ui_setup_dip_switches, ui_setup_game_keys, ui_setup_game_joystick, ui_setup_analog})
        EXPECT_EQ(step(1), 0);
    active_machine->input_ports = nullptr;
    EXPECT_EQ(ui_setup_dip_switches(1), 0);
}

// The default table's first rows are Coin A (key 3) and Coin B; "Tilt" has no joystick code, so in the
// joystick screen Coin A, Coin B, Coin C, Coin D and then 1 Player Start come first.
TEST_F(SetupScreens, DefaultTableCaptureTakesNewCodesAndKeepsReservedKeysOut) {
    const uint16_t coin_b_key = input_key_defaults[1].key, coin_b_joy = input_key_defaults[1].joystick;
    struct Case {
        const char *what;
        int (*screen_step)(int);
        Frame key_pressed;
        int joystick_code; // held on joystick 1 (its button), or 0
        uint16_t key, joystick;
    } cases[] = {
        {"a free key becomes the key", ui_setup_default_keys, {KEY_Y}, 0, KEY_Y, coin_b_joy},
        {"TAB is reserved: nothing changes", ui_setup_default_keys, {KEY_TAB}, 0, coin_b_key, coin_b_joy},
        {"ESC is reserved: nothing changes", ui_setup_default_keys, {KEY_ESC}, 0, coin_b_key, coin_b_joy},
        {"A gives any button", ui_setup_default_joystick, {KEY_A}, 0, coin_b_key, JOY_ANY_BUTTON},
        {"B gives any button of joystick 2",
         ui_setup_default_joystick,
         {KEY_B},
         0,
         coin_b_key,
         JOY2_ANY_BUTTON},
        {"N clears it", ui_setup_default_joystick, {KEY_N}, 0, coin_b_key, 0},
        {"ESC changes nothing", ui_setup_default_joystick, {KEY_ESC}, 0, coin_b_key, coin_b_joy},
        {"a joystick button is taken", ui_setup_default_joystick, {}, JOY_BUTTON_C, coin_b_key, JOY_BUTTON_C},
        {"a later match wins: N then the button",
         ui_setup_default_joystick,
         {KEY_N},
         JOY_BUTTON_C,
         coin_b_key,
         JOY_BUTTON_C},
    };
    keyboard.joysticks = 1;
    input_options = {};
    input_options.joystick_type = 1;
    ASSERT_EQ(input_open(), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        input_key_defaults[1].key = coin_b_key;
        input_key_defaults[1].joystick = coin_b_joy;
        forget_keys();
        // Down to Coin B, select it: capture mode on that line.
        int state = run(c.screen_step, 1, {{KEY_DOWN}, {}, {KEY_ENTER}});
        EXPECT_EQ(state, (1 | UI_CAPTURE_FLAG) + 1);
        state = run(c.screen_step, state, {{KEY_ENTER}}); // the ENTER still held is no new key
        EXPECT_EQ(state, (1 | UI_CAPTURE_FLAG) + 1);
        keyboard.release_all();
        for (int k : c.key_pressed)
            keyboard.keys[k] = true;
        if (c.joystick_code != 0) keyboard.button[0][c.joystick_code - JOY_BUTTON_A] = true;
        ui_screen_dirty = 0;
        state = c.screen_step(state);
        EXPECT_EQ(state, 2) << "capture ends on the same line";
        EXPECT_EQ(ui_screen_dirty, 1);
        EXPECT_EQ(input_key_defaults[1].key, c.key);
        EXPECT_EQ(input_key_defaults[1].joystick, c.joystick);
    }
    input_key_defaults[1].key = coin_b_key;
    input_key_defaults[1].joystick = coin_b_joy;
    input_close();
    input_options = {};
}

TEST_F(SetupScreens, AwaitedCodeShowsBlankBetweenTriangles) {
    const uint16_t coin_a_key = input_key_defaults[0].key;
    int state = run(ui_setup_default_keys, 1, {{KEY_ENTER}, {}});
    EXPECT_EQ(state, (0 | UI_CAPTURE_FLAG) + 1);
    screen.dump("default_keys_capture");
    EXPECT_TRUE(screen.matches_golden("default_keys_capture"));
    EXPECT_EQ(input_key_defaults[0].key, coin_a_key);
}

// A game's own rows: one following the default table, one with a key of its own, one that has no key.
std::vector<InputPort> game_rows() {
    return {
        {0xff, 0xff, PORT_START, nullptr, 0, 0},
        {0x01, 0x01, IPT_BUTTON1, INPUT_NAME_DEFAULT, DEFAULT, DEFAULT},
        {0x02, 0x02, IPT_BUTTON2, "Jump", KEY_J, JOY_BUTTON_D},
        {0x04, 0x04, IPT_DIPSWITCH_NAME, "Switch", NONE, NONE},
        {0x04, 0x04, IPT_DIPSWITCH_SETTING, "On", NONE, NONE},
        {0, 0, IPT_END, nullptr, 0, 0},
    };
}

TEST_F(SetupScreens, GameRowCaptureSetsOwnCodesOrReturnsToTheDefault) {
    struct Case {
        const char *what;
        int (*screen_step)(int);
        int line;
        int key; // held when the capture answers
        uint16_t key_code, joystick_code;
    } cases[] = {
        {"a new key on the default row", ui_setup_game_keys, 0, KEY_Y, KEY_Y, DEFAULT},
        {"TAB on the own row returns it to the default", ui_setup_game_keys, 1, KEY_TAB, DEFAULT,
         JOY_BUTTON_D},
        {"ESC likewise", ui_setup_game_keys, 1, KEY_ESC, DEFAULT, JOY_BUTTON_D},
        {"ESC in the joystick screen returns it to the default", ui_setup_game_joystick, 1, KEY_ESC, KEY_J,
         DEFAULT},
        {"N clears the joystick", ui_setup_game_joystick, 0, KEY_N, DEFAULT, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        use(game_rows());
        forget_keys();
        int state = run(c.screen_step, 1, {});
        if (c.line == 1) state = run(c.screen_step, 1, {{KEY_DOWN}, {}});
        state = run(c.screen_step, state, {{KEY_ENTER}, {}});
        ASSERT_EQ(state, (c.line | UI_CAPTURE_FLAG) + 1);
        state = run(c.screen_step, state, {{c.key}});
        EXPECT_EQ(state, c.line + 1);
        const InputPort &row = rows[size_t(1 + c.line)];
        EXPECT_EQ(row.key, c.key_code);
        EXPECT_EQ(row.joystick, c.joystick_code);
    }
}

TEST_F(SetupScreens, GameKeysHighlightRowsThatLeaveTheDefaultTable) {
    use(game_rows());
    run(ui_setup_game_keys, 1, {{}});
    // Two rows and the closing line in a 240 x 160 area: a box of 3 + 19 cells from x 54, lines from y 64
    // 12 apart, sub-items right-aligned to end at x 54 + 21 x 6 - 3; the own key in inverse.
    screen.dump("game_keys");
    EXPECT_TRUE(screen.matches_golden("game_keys"));
    EXPECT_EQ(screen.text_at(147, 64, 5), "LCTRL");
    EXPECT_EQ(screen.text_at(171, 76, 1, UI_COLOR_INVERSE), "J");
    // Back to the default, the highlight goes.
    rows[2].key = DEFAULT;
    run(ui_setup_game_keys, 1, {{}});
    EXPECT_EQ(screen.text_at(159, 76, 3), "ALT"); // button 2 of the default table
}

TEST_F(SetupScreens, AnalogSettingsStayWithinTheirLimits) {
    use({
        {0xff, 0xff, PORT_START, nullptr, 0, 0},
        {0xff, 0x80, IPT_DIAL, "Dial", 0, 0},
        {0x00, 0xff, IPT_EXTENSION | 100 << 8 | 1 << 16, nullptr, 0, 0},
        {0xff, 0x80, IPT_PADDLE | IPF_CHEAT, "Cheat paddle", 0, 0},
        {0x00, 0xff, IPT_EXTENSION | 50 << 8 | 10 << 16, nullptr, 0, 0},
        {0, 0, IPT_END, nullptr, 0, 0},
    });
    auto delta = [&] { return int(rows[2].type >> 16 & 0xff); };
    auto sensitivity = [&] { return int(rows[2].type >> 8 & 0xff); };
    const Frame left{KEY_LEFT}, right{KEY_RIGHT}, down{KEY_DOWN}, none{};
    // The delta is at 1: left stays there, right goes up.
    run(ui_setup_analog, 1, {left, none, left});
    EXPECT_EQ(delta(), 1);
    run(ui_setup_analog, 1, {right, none, right});
    EXPECT_EQ(delta(), 3);
    rows[2].type = (rows[2].type & ~0xff0000u) | 255 << 16;
    run(ui_setup_analog, 1, {right});
    EXPECT_EQ(delta(), 255);
    // The second line toggles the reverse flag of the analog row itself.
    forget_keys();
    run(ui_setup_analog, 1, {down, none, right});
    EXPECT_TRUE(rows[1].type & IPF_REVERSE);
    run(ui_setup_analog, 2, {left});
    EXPECT_FALSE(rows[1].type & IPF_REVERSE);
    forget_keys();
    run(ui_setup_analog, 3, {left, none, left});
    EXPECT_EQ(sensitivity(), 98);
    EXPECT_EQ(rows[2].type & 0xff, IPT_EXTENSION) << "the kind stays";
    // Three lines and the closing one without cheats: up from the first line is the closing line (4).
    forget_keys();
    EXPECT_EQ(run(ui_setup_analog, 1, {{KEY_UP}}), 4);
    game_options.cheat = 1;
    forget_keys();
    EXPECT_EQ(run(ui_setup_analog, 1, {{KEY_UP}}), 7);
    // On the closing line left and right change nothing; enter goes back.
    const std::vector<InputPort> before = rows;
    EXPECT_EQ(run(ui_setup_analog, 7, {left, none, right, none, {KEY_ENTER}}), 0);
    for (size_t i = 0; i < rows.size(); i++)
        EXPECT_EQ(rows[i].type, before[i].type);
}

TEST(SetupScreensWide, AnalogNamesLongerThanTheirSlotAreCutSafely) {
    UiScreen wide(640, 160);
    FakeInputHost keyboard;
    const std::string long_name(70, 'W');
    std::vector<InputPort> rows = {
        {0xff, 0xff, PORT_START, nullptr, 0, 0},
        {0xff, 0x80, IPT_TRACK_X, long_name.c_str(), 0, 0},
        {0x00, 0xff, IPT_EXTENSION | 100 << 8 | 20 << 16, nullptr, 0, 0},
        {0, 0, IPT_END, nullptr, 0, 0},
    };
    active_machine->input_ports = rows.data();
    EXPECT_EQ(ui_setup_analog(2), 2);
    active_machine->input_ports = nullptr;
    // The first line's item is the first 39 characters of name and suffix: all W. The sensitivity line
    // (39 cells and "100%") makes the box 3 + 39 + 5 cells of 6 pixels wide, from x 179; the four lines
    // start at y 58; the item 1.5 cells into the box, and right after it the box's background.
    EXPECT_EQ(wide.text_at(188, 58, UI_ANALOG_TEXT_SLOT), std::string(UI_ANALOG_TEXT_SLOT - 1, 'W') + " ");
}

TEST_F(SetupScreens, AnalogScreenIsDrawnWithTriangles) {
    use({
        {0xff, 0xff, PORT_START, nullptr, 0, 0},
        {0xff, 0x80, IPT_DIAL | IPF_REVERSE, "Dial", 0, 0},
        {0x00, 0xff, IPT_EXTENSION | 100 << 8 | 4 << 16, nullptr, 0, 0},
        {0, 0, IPT_END, nullptr, 0, 0},
    });
    run(ui_setup_analog, 2, {{}});
    screen.dump("analog");
    EXPECT_TRUE(screen.matches_golden("analog"));
}

TEST_F(SetupScreens, CalibrationAsksEachStepUntilNoJoystickNeedsIt) {
    keyboard.joysticks = 2;
    input_options = {};
    input_options.joystick_type = 1;
    ASSERT_EQ(input_open(), 0);
    keyboard.needs_calibration = {false, true, false, false};
    keyboard.calls.clear();
    // The prompt of joystick 1, then waiting; ENTER performs the step and asks again: none is left, so
    // the calibration is saved and the screen goes back.
    int state = run(ui_calibrate_joysticks, 1, {{}});
    EXPECT_EQ(state, (0 | UI_CAPTURE_FLAG) + 1);
    EXPECT_EQ(screen.text_at(0, 0, 0), "");
    state = run(ui_calibrate_joysticks, state, {{}, {KEY_ENTER}});
    EXPECT_EQ(state, 1);
    EXPECT_EQ(run(ui_calibrate_joysticks, state, {{}}), 0);
    EXPECT_EQ(keyboard.calls.back(), "save_calibration");
    EXPECT_NE(std::find(keyboard.calls.begin(), keyboard.calls.end(), "calibrate 1"), keyboard.calls.end());

    // ESC while waiting stops without saving; TAB closes the menu and the calibration goes on.
    keyboard.needs_calibration = {true, false, false, false};
    keyboard.calls.clear();
    forget_keys();
    EXPECT_EQ(run(ui_calibrate_joysticks, 1, {{}, {KEY_TAB}}), -1);
    forget_keys();
    state = run(ui_calibrate_joysticks, (0 | UI_CAPTURE_FLAG) + 1, {{}});
    EXPECT_EQ(state, (0 | UI_CAPTURE_FLAG) + 1);
    EXPECT_EQ(std::count(keyboard.calls.begin(), keyboard.calls.end(), "remove_joystick"), 1)
        << "started once";
    EXPECT_EQ(run(ui_calibrate_joysticks, state, {{KEY_ESC}}), 0);
    EXPECT_EQ(std::count(keyboard.calls.begin(), keyboard.calls.end(), "save_calibration"), 0);
    input_close();
    input_options = {};
}

TEST_F(SetupScreens, BookkeepingShowsTheCountersOrNA) {
    struct Case {
        uint32_t tickets, coins[3];
        const char *text;
    } cases[] = {
        {0, {0, 0, 0}, "Tickets dispensed: NA\n\nCoin A: NA\nCoin B: NA\nCoin C: NA\n"},
        {3, {12, 0, 7}, "Tickets dispensed: 3\n\nCoin A: 12\nCoin B: NA\nCoin C: 7\n"},
    };
    for (const Case &c : cases) {
        tickets_dispensed = c.tickets;
        for (int i = 0; i < 3; i++)
            coin_count[i] = c.coins[i];
        EXPECT_EQ(ui_bookkeeping_text(), c.text);
    }
    run(ui_show_bookkeeping, 1, {{}});
    screen.dump("bookkeeping");
    EXPECT_TRUE(screen.matches_golden("bookkeeping"));
    EXPECT_EQ(run(ui_show_bookkeeping, 1, {{KEY_ENTER}}), 0);
    tickets_dispensed = 0;
    for (uint32_t &count : coin_count)
        count = 0;
}

} // namespace

// Keyboard, joysticks and mouse as the rest of the system sees them: the user-interface key map, the held,
// edge, repeat and new-key tests, names, joystick install and calibration, the mouse, the LEDs and the
// scan-code table of the graphics library; devices come from a stand-in, and once from the library's
// stub driver, whose keyboard never reports a key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../drivers/neogeo_fixture_run.h"
#include "../file_helpers.h"
#include "dos/fileio.h"
#include "dos/host/allegro_start.h"
#include "dos/host/keys.h"
#include "dos/input.h"
#include "dos/options.h"
#include "errorlog.h"
#include "fake_input_host.h"
#include "inptport.h"
#include "inputcodes.h"
#include "machine.h"
#include "osdepend.h"
#include "program_runner.h"

namespace {

// Rewinding first brings in what has been written so far. The loop ends at the end of the file, so
// a log that is written to again afterwards goes on behind the text already read.
std::string read_all(FILE *f) {
    std::string text;
    std::rewind(f);
    // The character stays an int until it has been compared with EOF, since a char could not tell
    // a 0xff byte from the end.
    for (int ch; (ch = std::fgetc(f)) != EOF;)
        text += static_cast<char>(ch);
    return text;
}

// Each test starts with the mouse on, no joystick type and debug off, and with the error log going
// to a temporary file whose text it can compare. Tests that want a joystick set its type and
// driver before they call input_open(), which acts on the options.
class Input : public ::testing::Test {
  protected:
    void SetUp() override {
        input_options = {};
        input_options.mouse = 1;
        game_options.debug = 0;
        log_ = std::tmpfile();
        error_log = log_;
    }
    void TearDown() override {
        // The devices are closed while the fake host and the log file still exist. The log pointer
        // is cleared before the file is closed, so nothing can write to a closed file.
        input_close();
        error_log = nullptr;
        std::fclose(log_);
    }
    std::string log() { return read_all(log_); }
    // Every edge and repeat state back to "released".
    void release_everything() {
        // The order matters: the keys and mouse buttons go up first, then the scan and the
        // pressed-once test are called for the codes, and it is these calls, seeing nothing held,
        // that forget an earlier press.
        host.release_all();
        host.mice_buttons = 0;
        osd_scan_new_key();
        for (int code = 1; code < 256; code++)
            osd_key_pressed_once(code);
    }

    // As a member of the fixture the host is destroyed after TearDown, so input_close() still
    // finds it.
    FakeInputHost host;
    FILE *log_ = nullptr;
};

TEST_F(Input, UserInterfaceCodesMapToTheirKeys) {
    // The shift and control fields hold the scan code of the key to hold down, or 0 for none, so
    // rows can use the left or the right key. An expected key of 0 means that the code has no key
    // under those conditions.
    struct Case {
        int code;
        int shift, control, debug;
        int key;
    };
    // Some keys are shared and the rows show who gets them. F11 alone is the frame rate, with
    // shift the profiler and with control UI_KEY_CONTROL_F11. The tilde belongs to the sliders
    // with debug off and to UI_KEY_DEBUG_TILDE with debug on.
    const Case cases[] = {
        {UI_KEY_QUIT, 0, 0, 0, 0},
        {UI_KEY_CANCEL, 0, 0, 0, KEY_ESC},
        {UI_KEY_RESET, 0, 0, 0, KEY_F3},
        {UI_KEY_PAUSE, 0, 0, 0, KEY_P},
        {UI_KEY_RESUME, 0, 0, 0, KEY_P},
        {UI_KEY_SETUP, 0, 0, 0, KEY_TAB},
        {UI_KEY_SLIDERS, 0, 0, 0, KEY_TILDE},
        {UI_KEY_SLIDERS, 0, 0, 1, 0},
        {UI_KEY_DEBUG_TILDE, 0, 0, 0, 0},
        {UI_KEY_DEBUG_TILDE, 0, 0, 1, KEY_TILDE},
        {UI_KEY_GFX_VIEWER, 0, 0, 0, KEY_F4},
        {UI_KEY_FRAMESKIP, 0, 0, 0, KEY_F9},
        {UI_KEY_THROTTLE, 0, 0, 0, KEY_F10},
        {UI_KEY_SHOW_FPS, 0, 0, 0, KEY_F11},
        {UI_KEY_SHOW_FPS, KEY_LSHIFT, 0, 0, 0},
        {UI_KEY_SHOW_FPS, 0, KEY_RCTRL, 0, 0},
        {UI_KEY_SHOW_PROFILER, 0, 0, 0, 0},
        {UI_KEY_SHOW_PROFILER, KEY_RSHIFT, 0, 0, KEY_F11},
        {UI_KEY_CONTROL_F11, 0, 0, 0, 0},
        {UI_KEY_CONTROL_F11, 0, KEY_LCTRL, 0, KEY_F11},
        {UI_KEY_SNAPSHOT, 0, 0, 0, KEY_F12},
        {UI_KEY_CHEAT_TOGGLE, 0, 0, 0, KEY_F5},
        {UI_KEY_LEFT, 0, 0, 0, KEY_LEFT},
        {UI_KEY_RIGHT, 0, 0, 0, KEY_RIGHT},
        {UI_KEY_UP, 0, 0, 0, KEY_UP},
        {UI_KEY_DOWN, 0, 0, 0, KEY_DOWN},
        {UI_KEY_SELECT, 0, 0, 0, KEY_ENTER},
        {UI_KEY_SAVE_STATE, 0, 0, 0, KEY_F6},
        {UI_KEY_LOAD_STATE, 0, 0, 0, KEY_F7},
        {150, 0, 0, 0, 150}, // no function: unchanged
        {KEY_A, 0, 0, 0, KEY_A},
    };
    for (const Case &c : cases) {
        host.release_all();
        game_options.debug = c.debug;
        // A field of 0 must be skipped, or the row would mark code 0 itself as held.
        if (c.shift) host.keys[c.shift] = true;
        if (c.control) host.keys[c.control] = true;
        EXPECT_EQ(map_ui_key(c.code), c.key) << c.code << " shift " << c.shift << " control " << c.control;
    }
}

TEST_F(Input, QuitIsNeverPressedAndShiftF11IsTheProfilerKey) {
    // This marks entry 0 as held too. UI_KEY_QUIT maps to 0, so the two zeros below show that a
    // code without a key counts as released whatever the host says.
    host.keys.fill(true); // every key held
    EXPECT_EQ(osd_key_down(UI_KEY_QUIT), 0);
    EXPECT_EQ(osd_key_pressed_once(UI_KEY_QUIT), 0);
    host.release_all();
    host.keys[KEY_F11] = host.keys[KEY_LSHIFT] = true;
    EXPECT_NE(osd_key_down(UI_KEY_SHOW_PROFILER), 0);
    EXPECT_EQ(osd_key_down(UI_KEY_SHOW_FPS), 0);
    // Codes 0 and 116 lie on either side of the named keys, which run from 1 (ESC) to 115 (ENTER
    // PAD).
    EXPECT_EQ(osd_key_down(0), 0);
    EXPECT_EQ(osd_key_down(116), 0);
}

TEST_F(Input, PressedOnceReportsAHeldKeyOnlyOnItsFirstCall) {
    release_everything();
    host.keys[KEY_F12] = true;
    EXPECT_EQ(osd_key_pressed_once(UI_KEY_SNAPSHOT), 1);
    for (int frame = 0; frame < 50; frame++)
        EXPECT_EQ(osd_key_pressed_once(UI_KEY_SNAPSHOT), 0) << frame;
    host.keys[KEY_F12] = false;
    // This call sees the key up and so arms the next press. The test works on what its calls see,
    // not on key events.
    EXPECT_EQ(osd_key_pressed_once(UI_KEY_SNAPSHOT), 0);
    host.keys[KEY_F12] = true;
    EXPECT_EQ(osd_key_pressed_once(UI_KEY_SNAPSHOT), 1) << "a new press";
    // The flag belongs to the key the code maps to: F12 itself is the same press.
    EXPECT_EQ(osd_key_pressed_once(KEY_F12), 0);
}

TEST_F(Input, RepeatFiresAtOnceThenAfterThreeTimesTheSpeedThenEverySpeed) {
    release_everything();
    host.keys[KEY_LEFT] = true;
    // The gaps are one call longer than the limits: 3 * 8 + 1 = 25 before the first repeat, then 8
    // + 1 = 9, which gives 25, 34, 43 and 52. The next would be call 61, outside the 60 made here.
    std::vector<int> fired;
    for (int call = 0; call < 60; call++)
        if (osd_key_pressed_repeat(UI_KEY_LEFT, 8)) fired.push_back(call);
    // Speed 8 at 60 frames a second: the first call, the 25th after it, then every 9th.
    EXPECT_EQ(fired, (std::vector<int>{0, 25, 34, 43, 52}));
    host.keys[KEY_LEFT] = false;
    // A call with the key up ends the repeat, so the next press fires at once instead of waiting
    // out the rest of a gap.
    EXPECT_EQ(osd_key_pressed_repeat(UI_KEY_LEFT, 8), 0);
    host.keys[KEY_LEFT] = true;
    EXPECT_EQ(osd_key_pressed_repeat(UI_KEY_LEFT, 8), 1) << "released and pressed again";
}

TEST_F(Input, NewKeyScanReportsTheHighestHeldKeyOnce) {
    release_everything();
    EXPECT_EQ(osd_scan_new_key(), 0);
    // Both keys go down between two scans. The scan gives the pad's Enter, code 115, and on the
    // next call it returns 0 rather than going on to the lower A, which is still held and
    // unreported.
    host.keys[KEY_A] = host.keys[KEY_ENTER_PAD] = true;
    EXPECT_EQ(osd_scan_new_key(), KEY_ENTER_PAD);
    EXPECT_EQ(osd_scan_new_key(), 0) << "the highest held key was reported already";
    host.keys[KEY_ENTER_PAD] = false;
    // With the higher key gone A becomes the highest held key, and as it was not reported before
    // it counts as new now.
    EXPECT_EQ(osd_scan_new_key(), KEY_A);
    // Z has a higher scan code than the held A, so there is a new highest key. UI_KEY_ANY answers
    // 1 for it, not the scan code, and like the scan it answers once for a press.
    host.keys[KEY_Z] = true;
    EXPECT_EQ(osd_key_pressed_once(UI_KEY_ANY), 1);
    EXPECT_EQ(osd_key_pressed_once(UI_KEY_ANY), 0);
}

TEST_F(Input, WaitKeyEmptiesTheBufferFirstAndGivesTheScanCode) {
    // The queued key is returned although the buffer is cleared in the same call, and the clearing
    // is the last call the host records.
    host.key_queue = {KEY_RCTRL};
    EXPECT_EQ(osd_wait_key(), KEY_RCTRL);
    EXPECT_EQ(host.calls.back(), "clear_key_buffer");
    EXPECT_EQ(osd_wait_key_copy(), 0);
}

TEST_F(Input, KeyAndJoystickNames) {
    // One number is looked up in both name tables, where it means unrelated things: 1 is the ESC
    // key and also joystick 1's left.
    struct Case {
        int code;
        const char *key, *joystick;
    };
    // Joystick codes come in groups of 15: four directions, ten buttons and "any button". Joystick
    // 3 starts at 31, so its button A is 35 and its ninth button, I, is 43. Joystick 4 ends at 60,
    // and 61 is unknown. For keys, "Error" marks a gap inside the range, as at 43 and 86, while 0
    // and 116 give "None".
    const Case cases[] = {
        {0, "None", "None"},       {1, "ESC", "Left"},
        {15, "TAB", "Any Button"}, {16, "Q", "J2 Left"},
        {20, "T", "J2 Button A"},  {43, "Error", "J3 Button I"},
        {46, "C", "J4 Left"},      {60, "F2", "J4 Any Button"},
        {61, "F3", "Unknown"},     {85, "ALTGR", "Unknown"},
        {86, "Error", "Unknown"},  {52, ".", "J4 Button C"},
        {112, "= PAD", "Unknown"}, {115, "ENTER PAD", "Unknown"},
        {116, "None", "Unknown"},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(osd_key_name(c.code), c.key) << c.code;
        EXPECT_STREQ(osd_joy_name(c.code), c.joystick) << c.code;
    }
    const int reserved[] = {KEY_ESC, KEY_TAB, KEY_P,  KEY_TILDE, KEY_F3,
                            KEY_F4,  KEY_F5,  KEY_F9, KEY_F10,   KEY_F11};
    // The sum over the whole range catches a key that is reserved without being in the list, which
    // the loop over the list alone would miss.
    int count = 0;
    for (int code = 0; code <= 120; code++)
        count += osd_key_reserved(code);
    EXPECT_EQ(count, 10);
    for (int code : reserved)
        EXPECT_EQ(osd_key_reserved(code), 1) << code;
}

TEST_F(Input, JoystickCodesReadTheirStickAndTheMouseButtons) {
    // The type and driver must be set before input_open(), which installs the joystick. The number
    // of joysticks is changed afterwards, row by row.
    input_options.joystick_type = 1;
    input_options.joystick_driver = 0x53544420;
    input_open();
    host.joysticks = 4;
    // The joystick j, the direction and the button are counted from 0, and -1 holds nothing down.
    // Direction 1 is right and 2 is up; button 6 is the seventh, G. The mouse buttons are a bit
    // mask, so 2 is the second button and 4 the third.
    struct Case {
        const char *what;
        int joysticks, mouse_buttons;
        int j, direction, button;
        int code;
        int down;
    };
    // The "beyond the codes" row holds joystick 4's tenth button and asks for 61, one past that
    // joystick's last code. The row with two joysticks presses a button on the third, which must
    // not count because the host reports no such joystick.
    const Case cases[] = {
        {"joystick 4 button 7 is any button", 4, 0, 3, -1, 6, JOY4_ANY_BUTTON, 1},
        {"joystick 4 button 7 is not button A", 4, 0, 3, -1, 6, JOY4_BUTTON_A, 0},
        {"joystick 4 button 7 is button G", 4, 0, 3, -1, 6, JOY4_BUTTON_G, 1},
        {"joystick 2 up", 4, 0, 1, 2, -1, JOY2_UP, 1},
        {"joystick 2 up is not down", 4, 0, 1, 2, -1, JOY2_DOWN, 0},
        {"joystick 1 right", 4, 0, 0, 1, -1, JOY_RIGHT, 1},
        {"beyond the codes", 4, 0, 3, -1, 9, 61, 0},
        {"code 0", 4, 0, 0, 0, -1, 0, 0},
        {"fewer joysticks than the group", 2, 0, 2, -1, 0, JOY3_BUTTON_A, 0},
        {"mouse button 2 without a joystick", 0, 2, 0, -1, -1, JOY_BUTTON_B, 1},
        {"mouse button 3", 0, 4, 0, -1, -1, JOY_BUTTON_C, 1},
        {"mouse button 1 is no button B", 0, 1, 0, -1, -1, JOY_BUTTON_B, 0},
        {"any mouse button", 0, 4, 0, -1, -1, JOY_ANY_BUTTON, 1},
        {"the mouse stands in for joystick 1 only", 0, 2, 0, -1, -1, JOY2_BUTTON_B, 0},
    };
    for (const Case &c : cases) {
        // What the previous row held has to go first, or its button would still answer for this
        // row.
        host.release_all();
        host.joysticks = c.joysticks;
        host.mice_buttons = c.mouse_buttons;
        if (c.direction >= 0) host.direction[c.j][c.direction] = true;
        if (c.button >= 0) host.button[c.j][c.button] = true;
        // Both sides are reduced to true or false, as a held button may be reported by a nonzero
        // value other than 1.
        EXPECT_EQ(osd_joy_down(c.code) != 0, c.down != 0) << c.what;
    }
}

TEST_F(Input, MouseOptionOffNeverInstallsTheMouse) {
    input_options.mouse = 0;
    input_open();
    for (const std::string &call : host.calls)
        EXPECT_NE(call, "install_mouse");
    // The host offers buttons and movement all the same, so the zeros below come from the option
    // and not from an idle mouse.
    host.mice_buttons = 7;
    host.mickey_x = 5;
    EXPECT_EQ(osd_joy_down(JOY_ANY_BUTTON), 0);
    // Starting from -1 shows that the call writes zeros itself and does not leave the caller's
    // values alone.
    int dx = -1, dy = -1;
    osd_mouse_delta(0, &dx, &dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
}

TEST_F(Input, MouseMovesPlayerOneOnly) {
    input_open();
    host.mickey_x = 7;
    host.mickey_y = -3;
    int dx, dy;
    // Players are counted from 0, so index 1 is the second player, who gets no movement although
    // the mouse has moved.
    osd_mouse_delta(1, &dx, &dy);
    EXPECT_EQ(dx, 0);
    osd_mouse_delta(0, &dx, &dy);
    EXPECT_EQ(dx, 7);
    EXPECT_EQ(dy, -3);
}

TEST_F(Input, JoystickInstallByCalibrationOrType) {
    constexpr uint32_t STD = 0x53544420, GPRO = 0x4750524f;
    // The saved flag and saved_driver describe the calibration the host can load, and present says
    // whether a joystick answers. The log is what goes to the error log, out what the user sees on
    // the console.
    struct Case {
        const char *what;
        int type;
        uint32_t driver;
        bool saved;
        uint32_t saved_driver;
        bool present;
        const char *log;
        const char *out;
        int installed;
        std::vector<std::string> calls;
    };
    // The call lists are compared whole, so they fix the order as well: keyboard first, then the
    // joystick, the mouse last. A matching calibration makes install_joystick unnecessary. One
    // made for another driver has that joystick removed before the wanted one is installed. A
    // joystick that is not found does not keep the mouse from being installed.
    const Case cases[] = {
        {"no joystick type", 0, 0, true, STD, true, "", "", 0, {"install_keyboard", "install_mouse"}},
        {"calibration of this joystick",
         1,
         STD,
         true,
         STD,
         true,
         "Installed Fake stick\n",
         "",
         1,
         {"install_keyboard", "load_calibration", "install_mouse"}},
        {"no calibration",
         1,
         STD,
         false,
         0,
         true,
         "No calibration data found\nInstalled Fake stick\n",
         "",
         1,
         {"install_keyboard", "load_calibration", "install_joystick", "install_mouse"}},
        {"calibration of another joystick",
         9,
         GPRO,
         true,
         STD,
         true,
         "Calibration data is from different joystick\nInstalled Fake stick\n",
         "",
         1,
         {"install_keyboard", "load_calibration", "remove_joystick", "install_joystick", "install_mouse"}},
        {"no joystick there",
         1,
         STD,
         false,
         0,
         false,
         "No calibration data found\nJoystick not found\n",
         "Joystick not found.\n",
         0,
         {"install_keyboard", "load_calibration", "install_joystick", "install_mouse"}},
    };
    for (const Case &c : cases) {
        // A new file for each row keeps the messages of earlier rows out of the comparison. The
        // log pointer must move to it before the next input_open() writes.
        std::fclose(log_);
        log_ = std::tmpfile();
        error_log = log_;
        host.calls.clear();
        // The host outlives the row, so the driver installed by the row before is cleared along
        // with its recorded calls.
        host.installed_driver = 0;
        host.calibration_saved = c.saved;
        host.calibrated_driver = c.saved_driver;
        host.joystick_present = c.present;
        input_options.joystick_type = c.type;
        input_options.joystick_driver = c.driver;
        // The capture has to start before input_open(), which prints the message for a missing
        // joystick.
        test_files::ConsoleCapture console;
        input_open();
        EXPECT_EQ(console.out(), c.out) << c.what;
        EXPECT_EQ(log(), c.log) << c.what;
        EXPECT_EQ(osd_joystick_installed(), c.installed) << c.what;
        EXPECT_EQ(host.calls, c.calls) << c.what;
    }
}

TEST_F(Input, PollingAndAnalogSticksNeedAnInstalledJoystick) {
    host.joysticks = 2;
    // The second joystick is deflected from the start, so the 0 read before a joystick is
    // installed is not just a centred stick.
    host.axis[1][0] = -90;
    host.axis[1][1] = 40;
    input_open(); // no joystick type
    osd_poll_joysticks();
    // The 1 has to be overwritten, which shows that a missing joystick still gives the caller a
    // value.
    int x = 1, y = 1;
    osd_analog_joy(1, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(host.calls.back(), "install_mouse") << "no poll without a joystick";
    input_options.joystick_type = 1;
    input_options.joystick_driver = 0x53544420;
    input_open();
    osd_poll_joysticks();
    EXPECT_EQ(host.calls.back(), "poll_joysticks");
    osd_analog_joy(1, &x, &y);
    EXPECT_EQ(x, -90);
    EXPECT_EQ(y, 40);
    // With two joysticks the valid indices are 0 and 1, so 2 is the first one past the end.
    osd_analog_joy(2, &x, &y);
    EXPECT_EQ(x, 0) << "a joystick that is not there";
}

TEST_F(Input, CalibrationWalksTheJoysticksThatNeedIt) {
    input_options.joystick_type = 1;
    input_options.joystick_driver = 0x53544420;
    input_open();
    host.joysticks = 3;
    // There are three joysticks, so the fourth entry is beyond the count. The walk should stop at
    // 0 and 2.
    host.needs_calibration = {true, false, true, false};
    host.calls.clear();
    // Starting the calibration installs the joystick afresh; the calls were cleared above so that
    // these two stand alone.
    osd_joy_calibrate_start();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"remove_joystick", "install_joystick"}));
    // Asking for the prompt twice gives the same joystick: the prompt only reads the position, and
    // osd_joy_calibrate_step() moves it. A null prompt means that nothing is left to calibrate,
    // and the test saves only then.
    ASSERT_NE(osd_joy_calibrate_prompt(), nullptr);
    EXPECT_STREQ(osd_joy_calibrate_prompt(), "Centre joystick 0");
    osd_joy_calibrate_step();
    EXPECT_STREQ(osd_joy_calibrate_prompt(), "Centre joystick 2") << "joystick 1 needs nothing";
    osd_joy_calibrate_step();
    EXPECT_EQ(osd_joy_calibrate_prompt(), nullptr);
    osd_joy_calibrate_save();
    EXPECT_EQ(host.calls.back(), "save_calibration");
}

TEST_F(Input, LedStateIsSentOnlyWhenItChanges) {
    input_open();
    // Opening the devices sends a state of 0, which is why the later list begins with one.
    EXPECT_EQ(host.leds_sent, (std::vector<int>{0})) << "all LEDs off at the start";
    // LED 1 is bit 0x400, LED 0 is 0x200 and LED 2 is 0x100. The second call for LED 1 changes
    // nothing and LED 3 does not exist, so neither sends anything. The sums are 0x400, 0x600,
    // 0x700 and, with LED 1 off again, 0x300.
    osd_set_led(1, 1);
    osd_set_led(1, 1);
    osd_set_led(3, 1);
    osd_set_led(0, 1);
    osd_set_led(2, 1);
    osd_set_led(1, 0);
    EXPECT_EQ(host.leds_sent, (std::vector<int>{0, 0x400, 0x600, 0x700, 0x300}));
    EXPECT_EQ(input_led_state(), LED_FLAG_NUM_LOCK | LED_FLAG_SCROLL_LOCK);
}

TEST_F(Input, ClosingTheWindowIsRememberedUntilTheNextRun) {
    input_open();
    EXPECT_EQ(osd_window_closed(), 0);
    // The action is called on the next line, so a null one has to end the test here.
    ASSERT_NE(host.close_action, nullptr);
    host.close_action();
    EXPECT_EQ(osd_window_closed(), 1);
    input_close();
    EXPECT_EQ(host.close_action, nullptr) << "no action once the devices are closed";
    // Opening again must clear the remembered close, or the next game would end as soon as it
    // asked.
    input_open();
    EXPECT_EQ(osd_window_closed(), 0);
}

// The one table between scan codes and the library's keys: every named key has its own library key and
// comes back as itself; the codes without a key have none.
TEST(KeyTable, EveryNamedScanCodeMapsToItsOwnLibraryKeyAndBack) {
    // Library keys found so far; each new one is compared with them, as two scan codes sharing a
    // key could not both be read.
    std::vector<int> seen;
    for (int scan = 1; scan <= KEY_CODE_COUNT; scan++) {
        int library = scan_to_library_key(scan);
        // The name table tells which codes in the range have no key. The two tables must agree on
        // these gaps, and 100 keys remain.
        if (std::string(osd_key_name(scan)) == "Error") {
            EXPECT_EQ(library, 0) << scan;
            continue;
        }
        ASSERT_NE(library, 0) << scan;
        EXPECT_EQ(library_key_to_scan(library), scan) << scan;
        for (int other : seen)
            EXPECT_NE(other, library) << scan;
        seen.push_back(library);
    }
    EXPECT_EQ(seen.size(), 100u);
    // Numbers outside the table give 0 in both directions, even one as large as 100000.
    EXPECT_EQ(scan_to_library_key(0), 0);
    EXPECT_EQ(scan_to_library_key(116), 0);
    EXPECT_EQ(library_key_to_scan(0), 0);
    EXPECT_EQ(library_key_to_scan(100000), 0);
}

// The demo cartridge plays with the first controller: the held keys reach it through the input ports and
// the board's controller port, the ball moves two pixels a frame per held direction and button A changes
// the message line.
TEST(DemoCartridge, StickMovesTheBallAndButtonAChangesTheMessage) {
    // Addresses in the cartridge's work RAM where it leaves its frame count, the ball's position
    // and the controller byte it read.
    constexpr uint32_t RES_FRAMES = 0x10f00a, VAR_BALL_X = 0x10f04c, VAR_BALL_Y = 0x10f04e,
                       VAR_PAD = 0x10f050;
    struct Case {
        std::vector<int> keys;
        uint16_t pad;
        int dx, dy;
        std::string message;
    };
    // The controller byte is active low: up is 0x01, down 0x02, left 0x04, right 0x08 and A 0x10.
    // Right, down and A give 0xff - 0x08 - 0x02 - 0x10 = 0xe5; left and up give 0xfa. The button
    // message is padded to the 23 characters of the other, so the comparison also covers the end
    // of the line.
    const Case cases[] = {
        {{}, 0xff, 0, 0, "THE DEMO CARTRIDGE RUNS"},
        {{KEY_RIGHT, KEY_DOWN, KEY_LCTRL}, 0xe5, 2, 2, "BUTTON A IS PRESSED    "},
        {{KEY_LEFT, KEY_UP}, 0xfa, -2, -2, "THE DEMO CARTRIDGE RUNS"},
    };
    test_files::ScratchDir dir;
    input_options = {};
    // The run's settings go to the scratch directory, and the directories are put back at the end
    // for the tests that follow.
    DirectoryOptions saved_directories = directory_options;
    directory_options.cfg = dir.path();
    for (const Case &c : cases) {
        FakeInputHost host;
        for (int k : c.keys)
            host.keys[k] = true;
        FixtureRunner runner(dir.path());
        FixtureResult r = runner.run("ttbb", 30);
        ASSERT_EQ(r.status, 0);
        // The cartridge's own count is used instead of the 30 frames asked for, so frames spent
        // before the ball starts moving do not matter. After 20 counted frames to the right the
        // ball is at 160 + 2 * 20 = 200.
        int frames = int(r.longword(RES_FRAMES));
        ASSERT_GT(frames, 10);
        EXPECT_EQ(r.word(VAR_PAD), c.pad);
        EXPECT_EQ(r.word(VAR_BALL_X), 160 + c.dx * frames);
        EXPECT_EQ(r.word(VAR_BALL_Y), 96 + c.dy * frames);
        // The text layer's map starts at word 0x7000 and runs down the columns, 32 entries each.
        // The message begins in column 3 of row 27, at 0x7000 + 3 * 32 + 27 = 0x707b, and the next
        // character is 32 entries further on. The low byte of an entry is compared as the
        // character.
        std::string shown;
        for (size_t i = 0; i < c.message.size(); i++)
            shown += char(r.vram[0x7000 + (3 + i) * 32 + 27] & 0xff);
        EXPECT_EQ(shown, c.message);
    }
    directory_options = saved_directories;
}

// Closing the game window ends the run as the quit key does: the stop steps run, so the settings are saved.
TEST(GameWindow, ClosingItEndsTheRunThroughItsStopSteps) {
    test_files::ScratchDir dir;
    DirectoryOptions saved_directories = directory_options;
    directory_options.cfg = dir.path();
    input_options = {};
    // Without a joystick type there would be no polls to count, and the window would not be closed
    // before the run's limit of 200 frames.
    input_options.joystick_type = 1; // the stand-in's joystick is polled once a frame
    input_options.joystick_driver = 0x53544420;
    FakeInputHost host;
    // The host closes the window at the 12th poll.
    host.close_after_polls = 12;
    FixtureRunner runner(dir.path());
    FixtureResult r = runner.run("ttbb", 200);
    directory_options = saved_directories;
    input_options = {};
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.frames, 13) << "closed after the 12th frame: the next frame's end is the last";
    EXPECT_EQ(test_files::read_file(dir / "ttbb.cfg").substr(0, 8), "ZARVCFG\x04");
    EXPECT_EQ(test_files::read_file(dir / "default.cfg").substr(0, 8), "ZARVDEF\x02");
    EXPECT_EQ(host.calls.back(), "remove_keyboard") << "the devices were closed";
}

// A recording the real program makes (headless: nothing is pressed) holds its header and one block of the
// 16 port values per input update. With a stretch of frames changed to "right and A held" it is played
// back through the same life cycle, frame by frame, and then by the real program up to its end.
TEST(Recording, MadeByTheProgramIsPlayedBackFrameByFrame) {
    namespace fs = std::filesystem;
    test_files::ScratchDir dir;
    // The program runs with the scratch directory as its current one, so the game's files and the
    // directory for recordings are put there.
    fs::copy(NEOGEO_FIXTURE_DIR "/roms/neogeo", dir / "neogeo");
    fs::copy(NEOGEO_FIXTURE_DIR "/neogeo.drv", dir / "neogeo.drv");
    fs::create_directories(dir / "INP");
    test_files::write_returning_user_settings(dir.path(), "ttbb");
    program::Result made = program::run_in(
        dir.path(), {"ttbb", "-record", "take", "-soundcard", "0"}, [&](pid_t pid, const std::string &) {
            // Waits up to 4000 * 5 ms = 20 seconds for the recording, which has a temporary name
            // while it is written. At 4096 bytes it holds the 32-byte header and 127 blocks,
            // enough for the 100 checked below.
            for (int tries = 0; tries < 4000; tries++) {
                std::error_code ec;
                const std::vector<std::string> writing = test_files::temporaries_in(dir / "INP");
                // The error code has to be tested as well: on failure file_size() returns the
                // largest possible number, which would pass the size test.
                if (!writing.empty() && fs::file_size(dir / ("INP/" + writing[0]), ec) >= 4096 && !ec) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            kill(pid, SIGTERM); // an orderly end: the recording is closed and kept
        });
    EXPECT_EQ(made.signal, SIGTERM) << made.out << made.err;
    std::string take = test_files::read_file(dir / "INP/take.inp");
    ASSERT_GE(take.size(), 32u + 32 * 100) << made.out;
    // A remainder would mean that the recording stopped in the middle of a block.
    ASSERT_EQ((take.size() - 32) % 32, 0u);
    EXPECT_EQ(take.substr(0, 32), std::string("ttbb") + std::string(28, '\0'));
    const size_t blocks = (take.size() - 32) / 32;
    // Values are stored high byte first, after a header as long as one block. Port 4 of block 0 is
    // at 32 + 4 * 2 = 40. The casts keep a byte such as 0xff from being sign-extended. The text is
    // taken by reference, so after the change below this gives the changed values, which the
    // playback is compared with.
    auto port = [&](size_t block, int n) {
        size_t at = 32 + block * 32 + size_t(n) * 2;
        return uint16_t(uint8_t(take[at]) << 8 | uint8_t(take[at + 1]));
    };
    for (size_t b = 0; b < blocks; b++)
        ASSERT_EQ(take.compare(32 + b * 32, 32, take, 32, 32), 0) << "nothing is pressed: block " << b;
    EXPECT_EQ(port(0, 0), 0x00ff) << "player 1 idle";
    EXPECT_EQ(port(0, 4), 0x0007) << "coins idle";
    EXPECT_EQ(port(0, 15), 1) << "the autofire delay";

    // Blocks 20-39 (the frames after the settings load's and the reset's blocks) hold right and A.
    for (size_t b = 20; b < 40; b++) {
        // Port 0 becomes 0x00e7, that is 0xff without right (0x08) and A (0x10).
        take[32 + b * 32] = 0;
        take[32 + b * 32 + 1] = char(0xe7);
    }
    test_files::write_file(dir / "INP/take.inp", take);

    // Played back through the life cycle, each frame's ports are the recording's, then the live ones.
    FixtureRunner runner(dir.path());
    game_options.samplerate = 0;
    DirectoryOptions saved_directories = directory_options;
    directory_options.inp = dir / "INP";
    directory_options.cfg = dir / "CFG";
    int dummy = find_driver_index("dummy");
    // The loaded game uses the "dummy" entry of the game list, so that entry is copied here and
    // put back after the run.
    GameEntry saved = *game_list[dummy];
    int index = dummy;
    ASSERT_GE(load_driver_description_from(NEOGEO_FIXTURE_DIR "/neogeo.drv", "ttbb", &index), 0);
    game_options.playback = osd_fopen("take", nullptr, OSD_FILE_INPUT_LOG, 0);
    ASSERT_NE(game_options.playback, nullptr);
    char header[32];
    // The header must be read off before the game starts, so that the first input update gets
    // block 0.
    ASSERT_EQ(osd_fread(game_options.playback, header, 32), 32);
    // The hook's lambda captures nothing, so what it shares with the test is static. The list is
    // cleared before use because it would survive a repeated run.
    static std::vector<std::array<uint16_t, 16>> seen;
    static size_t frames_wanted;
    static int ball_x;
    seen.clear();
    // Two blocks are used up before frame 0, so the recording covers blocks - 2 frames and the
    // last five are live.
    frames_wanted = blocks + 3;
    // Called with a frame's ports in place; 0 lets the run go on and 1 ends it.
    frame_quit_hook = [] {
        std::array<uint16_t, 16> ports;
        for (int n = 0; n < 16; n++)
            ports[n] = read_input_port(n);
        seen.push_back(ports);
        if (seen.size() < frames_wanted) return 0;
        // This array holds the low byte of a word first, so the ball's x position is put together
        // the other way round from the recording's values.
        ball_x = neogeo_work_ram[0xf04c] | neogeo_work_ram[0xf04d] << 8;
        return 1;
    };
    test_files::ConsoleCapture console;
    int status = emulate_game(index);
    console.finish();
    // The hook and the playback file are reset before the assertions, as a failed one leaves the
    // test at once.
    frame_quit_hook = nullptr;
    osd_fclose(game_options.playback);
    game_options.playback = nullptr;
    *game_list[dummy] = saved;
    directory_options = saved_directories;
    ASSERT_EQ(status, 0);
    ASSERT_EQ(seen.size(), blocks + 3);
    // The first two blocks are the settings load's and the reset's; frame k shows block k + 2.
    for (size_t k = 0; k + 2 < blocks; k++)
        for (int n = 0; n < 16; n++)
            ASSERT_EQ(seen[k][n], port(k + 2, n)) << "frame " << k << ", port " << n;
    // This is the third of the five live frames. The ball has stayed where the 20 recorded frames
    // left it, at 200.
    EXPECT_EQ(seen[blocks][0], 0x00ff) << "live and idle after the end";
    EXPECT_EQ(ball_x, 160 + 2 * 20) << "twenty frames of right reached the cartridge";
    EXPECT_NE(console.out().find("The input recording has ended; the controls are live from here on\n"),
              std::string::npos);

    // The real program plays it back to its end and goes on with the live controls. The header is matched
    // with the built-in games only, so a game of neogeo.drv is named on the command line as well.
    program::Result played = program::run_in(
        dir.path(), {"ttbb", "-playback", "take", "-soundcard", "0"}, [](pid_t pid, const std::string &out) {
            // The message in the program's output file is the sign that the recording has been
            // used up. The wait is bounded, so a message that does not come fails the checks below
            // instead of hanging the test.
            for (int tries = 0; tries < 4000; tries++) {
                if (test_files::read_file(out).find("recording has ended") != std::string::npos) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            kill(pid, SIGTERM);
        });
    EXPECT_EQ(played.signal, SIGTERM) << played.out << played.err;
    EXPECT_NE(played.out.find("Game name : ttbb\n"), std::string::npos) << played.out;
    EXPECT_NE(played.out.find("The input recording has ended; the controls are live from here on\n"),
              std::string::npos)
        << played.out;
}

// Real key presses in the game window: under a virtual X server of its own the program runs the demo
// cartridge with a recording, xdotool holds the right arrow and then the left control key in its window,
// and the recording shows the board's first controller port with those bits pressed.
TEST(GameWindowKeys, RealKeyPressesReachTheControllerPort) {
    if (std::system("command -v xvfb-run > /dev/null && command -v xdotool > /dev/null") != 0)
        GTEST_SKIP() << "xvfb-run or xdotool missing";
    namespace fs = std::filesystem;
    test_files::ScratchDir dir;
    fs::copy(NEOGEO_FIXTURE_DIR "/roms/neogeo", dir / "neogeo");
    fs::copy(NEOGEO_FIXTURE_DIR "/neogeo.drv", dir / "neogeo.drv");
    fs::create_directories(dir / "INP");
    test_files::write_returning_user_settings(dir.path(), "ttbb");
    // The window is the top-level one named after the program; the keys go to the window with the focus.
    test_files::write_file(
        dir / "keys.sh", "cd \"" + dir.path() +
                             "\" || exit 1\n"
                             "\"" ZARV_PROGRAM "\" ttbb -record take -soundcard 0 > out.txt 2>&1 &\n"
                             "pid=$!\n"
                             "w=$(timeout 30 xdotool search --sync --onlyvisible --name '^zarv$' | head -1)\n"
                             "if [ -n \"$w\" ]; then\n"
                             "  sleep 0.5\n"
                             "  xdotool windowfocus --sync \"$w\"\n"
                             "  xdotool keydown " +
                             std::string(test_files::START_UP_KEY) + "; sleep 0.3; xdotool keyup " +
                             test_files::START_UP_KEY +
                             "; sleep 0.3\n"
                             "  xdotool keydown Right; sleep 0.5; xdotool keyup Right; sleep 0.3\n"
                             "  xdotool keydown Control_L; sleep 0.5; xdotool keyup Control_L; sleep 0.3\n"
                             "fi\n"
                             "kill -TERM $pid\n"
                             "wait $pid\n"
                             "[ -n \"$w\" ]\n");
    // The script's status is that of its last test, so 0 means a window was found. The program is
    // stopped and waited for in either case, so the recording is finished before it is read below.
    const std::string command = "xvfb-run -a sh \"" + dir / "keys.sh" + "\" < /dev/null > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0)
        << "no game window: " << test_files::read_file(dir / "out.txt");
    std::string take = test_files::read_file(dir / "INP/take.inp");
    ASSERT_GT(take.size(), 32u);
    bool idle = false, right = false, button_a = false;
    // Looks at port 0 in each whole block. The values are compared exactly, with one bit cleared:
    // 0xff - 0x08 = 0xf7 and 0xff - 0x10 = 0xef. This works because the script releases the first
    // key before it presses the second.
    for (size_t at = 32; at + 32 <= take.size(); at += 32) {
        uint16_t player1 = uint16_t(uint8_t(take[at]) << 8 | uint8_t(take[at + 1]));
        idle |= player1 == 0x00ff;
        right |= player1 == 0x00f7;    // NEOGEO_IN_RIGHT, active low
        button_a |= player1 == 0x00ef; // NEOGEO_IN_A
    }
    EXPECT_TRUE(idle);
    EXPECT_TRUE(right) << "the right arrow reached player 1's port";
    EXPECT_TRUE(button_a) << "the left control key reached button A";
}

// With no display the library runs on its stub driver: the run's keyboard is the library's own and never
// reports a key.
TEST(HeadlessKeyboard, ReportsNothingPressed) {
    // The display has to be gone before the library starts, as that is when it chooses its driver.
    unsetenv("DISPLAY");
    ASSERT_NE(start_allegro(), ALLEGRO_NOT_STARTED);
    input_options = {};
    input_open();
    for (int code = 1; code <= KEY_CODE_COUNT; code++)
        EXPECT_EQ(osd_key_down(code), 0) << code;
    EXPECT_EQ(osd_scan_new_key(), 0);
    // With no key to come, the wait must return 0 and not block.
    EXPECT_EQ(osd_wait_key(), 0);
    input_close();
}

} // namespace

// Keyboard, joysticks and mouse for the rest of the system: the user-interface key map, the held, edge,
// repeat and new-key tests, key and joystick names, joystick install, polling and calibration, the mouse
// and the keyboard LEDs. Owns the reported flags and repeat state (they live for the process), the
// installed joystick type, the mouse flag, the LED state and the window-closed flag.
#include "dos/input.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <string>

#include "dos/host/allegro_start.h"
#include "dos/host/keys.h"
#include "dos/options.h"
#include "dos/startup.h"
#include "driver.h"
#include "errorlog.h"
#include "inputcodes.h"
#include "osdepend.h"

namespace {

InputHost *current_host = nullptr; // NULL until first asked: then the graphics library's devices

// One flag per mapped code, shared by the edge, repeat and new-key tests; one repeat counter and
// multiplier for all keys, so holding two repeating keys interferes.
std::array<bool, 256> reported{};
// Counts the calls of osd_key_pressed_repeat that went unanswered since its last report. The
// multiplier is 3 for the first gap after a press and 1 for later gaps.
int repeat_counter = 0;
int repeat_multiplier = 1;

int joystick_type = 0;        // row of the joystick table, 0 none
uint32_t joystick_driver = 0; // the driver identifier of that row
int mouse_enabled = 0;
int led_state = 0;
// The stick that osd_joy_calibrate_prompt last stopped at. osd_joy_calibrate_step works on this
// same number, so the two must be called in turn.
int calibrating = 0;
// Atomic because the window's close action may set it on any thread while the program reads it.
std::atomic<bool> window_closed{false};
bool keyboard_missing = false; // the last install found no keyboard: nobody can press a key

// Indexed directly by scan code, so the order of the entries matters. Entry 0 stands for no key,
// and codes without a name hold "Error" to keep later entries in place.
constexpr const char *KEY_NAMES[KEY_CODE_COUNT + 1] = {
    "None",    "ESC",   "1",         "2",     "3",        "4",       "5",        "6",         "7",
    "8",       "9",     "0",         "MINUS", "EQUAL",    "BKSPACE", "TAB",      "Q",         "W",
    "E",       "R",     "T",         "Y",     "U",        "I",       "O",        "P",         "OPBRACE",
    "CLBRACE", "ENTER", "LCTRL",     "A",     "S",        "D",       "F",        "G",         "H",
    "J",       "K",     "L",         "COLON", "QUOTE",    "TILDE",   "LSHIFT",   "Error",     "Z",
    "X",       "C",     "V",         "B",     "N",        "M",       "COMMA",    ".",         "SLASH",
    "RSHIFT",  "*",     "ALT",       "SPACE", "CAPSLOCK", "F1",      "F2",       "F3",        "F4",
    "F5",      "F6",    "F7",        "F8",    "F9",       "F10",     "NUMLOCK",  "SCRLOCK",   "HOME",
    "UP",      "PGUP",  "MINUS PAD", "LEFT",  "5 PAD",    "RIGHT",   "PLUS PAD", "END",       "DOWN",
    "PGDN",    "INS",   "DEL",       "RCTRL", "ALTGR",    "Error",   "F11",      "F12",       "Error",
    "Error",   "Error", "Error",     "Error", "Error",    "Error",   "Error",    "Error",     "Error",
    "Error",   "Error", "1 PAD",     "2 PAD", "3 PAD",    "4 PAD",   "Error",    "6 PAD",     "7 PAD",
    "8 PAD",   "9 PAD", "0 PAD",     ". PAD", "= PAD",    "/ PAD",   "* PAD",    "ENTER PAD",
};

// The order within each stick's 15 codes: four directions, ten buttons, then any button.
// osd_joy_down splits a code in the same order, so the two must change together.
constexpr const char *JOY_GROUP_NAMES[JOY_CODES_PER_STICK] = {
    "Left",     "Right",    "Up",       "Down",     "Button A", "Button B", "Button C",   "Button D",
    "Button E", "Button F", "Button G", "Button H", "Button I", "Button J", "Any Button",
};

const std::array<std::string, JOY_CODE_COUNT + 1> &joystick_names() {
    // Built at the first call and kept for the process, which keeps the pointers that osd_joy_name
    // hands out valid.
    static const std::array<std::string, JOY_CODE_COUNT + 1> names = [] {
        std::array<std::string, JOY_CODE_COUNT + 1> n;
        n[0] = "None";
        for (int code = 1; code <= JOY_CODE_COUNT; code++) {
            // Codes start at 1, hence the code - 1. Code 17 gives stick 16 / 15 = 1 and entry 16 %
            // 15 = 1, so its name is "J2 Right".
            int stick = (code - 1) / JOY_CODES_PER_STICK;
            std::string name = JOY_GROUP_NAMES[(code - 1) % JOY_CODES_PER_STICK];
            n[code] = stick == 0 ? name : "J" + std::to_string(stick + 1) + " " + name;
        }
        return n;
    }();
    return names;
}

// The range test lets callers pass whatever map_ui_key returns: 0, its answer for no key, and
// codes beyond the keyboard read as not held without reaching the host.
bool scan_held(int scan) {
    return scan >= 1 && scan <= KEY_CODE_COUNT && input_host().key_held(scan);
}

bool code_held(int code) {
    return scan_held(map_ui_key(code));
}

bool shift_held() {
    return input_host().key_held(KEY_LSHIFT) || input_host().key_held(KEY_RSHIFT);
}

bool control_held() {
    return input_host().key_held(KEY_LCTRL) || input_host().key_held(KEY_RCTRL);
}

// Only sets the flag, as it may run on a thread other than the program's; the main program polls
// it through input_window_closed.
void note_window_closed() {
    window_closed.store(true);
}

// Falls back to 60 when no game is loaded or its rate is not positive, which leaves repeat speeds
// unscaled.
int frames_per_second() {
    return current_spec != nullptr && current_spec->frames_per_second > 0 ? current_spec->frames_per_second
                                                                          : 60;
}

// Loads the saved calibration or installs the type's driver; 0 when a joystick driver stands.
int install_joystick_of_type() {
    InputHost &host = input_host();
    if (host.load_joystick_calibration() != 0) {
        logerror("No calibration data found\n");
        return host.install_joystick(joystick_driver);
    }
    // A successful load has already installed the driver the calibration names. If that is not the
    // chosen type, it has to be removed before the chosen one is installed.
    if (!host.joystick_driver_is(joystick_driver)) {
        logerror("Calibration data is from different joystick\n");
        host.remove_joystick();
        return host.install_joystick(joystick_driver);
    }
    return 0;
}

} // namespace

void set_input_host(InputHost *host) {
    current_host = host != nullptr ? host : &allegro_input_host();
}

InputHost &input_host() {
    if (current_host == nullptr) current_host = &allegro_input_host();
    return *current_host;
}

// Returns 0 whatever was found: a missing keyboard, joystick or mouse is only recorded in the
// state here, and the run goes on without it.
int input_open() {
    InputHost &host = input_host();
    // Cleared before the close action is registered below, so a close that arrives right after
    // registration is not wiped out.
    window_closed.store(false);
    keyboard_missing = host.install_keyboard() != 0;
    // The stored state and the keyboard start out equal; osd_set_led relies on that when it skips
    // unchanged states.
    led_state = 0;
    host.set_leds(0);
    host.on_window_close(note_window_closed);
    joystick_type = input_options.joystick_type;
    joystick_driver = input_options.joystick_driver;
    if (joystick_type != 0) {
        if (install_joystick_of_type() != 0) {
            std::printf("Joystick not found.\n");
            // Clearing the type makes polling, osd_joystick_installed and osd_analog_joy treat the
            // joystick as absent. The driver identifier stays for osd_joy_calibrate_start.
            joystick_type = 0;
        }
        if (joystick_type != 0)
            logerror("Installed %s %s\n", host.joystick_driver_name(), host.joystick_driver_description());
        else
            logerror("Joystick not found\n");
    }
    // With the option off the mouse is never installed and its buttons never count.
    mouse_enabled = input_options.mouse && host.install_mouse() >= 0 ? 1 : 0;
    return 0;
}

// The close flag is left as it is, so input_window_closed still answers for the ended run until
// the next input_open.
void input_close() {
    input_host().on_window_close(nullptr);
    input_host().remove_keyboard();
    keyboard_missing = false;
}

bool input_window_closed() {
    // A lost display is a window gone as surely as a closed one.
    return window_closed.load() || allegro_display_lost();
}

int osd_window_closed() {
    return input_window_closed() || run_interrupt_pending() ? 1 : 0;
}

int osd_keyboard_installed() {
    return keyboard_missing ? 0 : 1;
}

int input_led_state() {
    return led_state;
}

// The result depends on the modifiers held at the moment of the call and on the debug option. F11
// alone shows the frame rate, with Shift the profiler, with Control its own code; tilde serves
// either the sliders or the debug code. A result of 0 means that no key answers now.
int map_ui_key(int code) {
    if (code < UI_KEY_QUIT) return code; // a key code, the common case
    switch (code) {
    case UI_KEY_QUIT: return 0;
    case UI_KEY_CANCEL: return KEY_ESC;
    case UI_KEY_RESET: return KEY_F3;
    case UI_KEY_PAUSE:
    case UI_KEY_RESUME: return KEY_P;
    case UI_KEY_SETUP: return KEY_TAB;
    case UI_KEY_SLIDERS: return game_options.debug ? 0 : KEY_TILDE;
    case UI_KEY_GFX_VIEWER: return KEY_F4;
    case UI_KEY_FRAMESKIP: return KEY_F9;
    case UI_KEY_THROTTLE: return KEY_F10;
    case UI_KEY_SHOW_FPS: return shift_held() || control_held() ? 0 : KEY_F11;
    case UI_KEY_SHOW_PROFILER: return shift_held() ? KEY_F11 : 0;
    case UI_KEY_CONTROL_F11: return control_held() ? KEY_F11 : 0;
    case UI_KEY_SNAPSHOT: return KEY_F12;
    case UI_KEY_CHEAT_TOGGLE: return KEY_F5;
    case UI_KEY_DEBUG_TILDE: return game_options.debug ? KEY_TILDE : 0;
    case UI_KEY_LEFT: return KEY_LEFT;
    case UI_KEY_RIGHT: return KEY_RIGHT;
    case UI_KEY_UP: return KEY_UP;
    case UI_KEY_DOWN: return KEY_DOWN;
    case UI_KEY_SELECT: return KEY_ENTER;
    case UI_KEY_SAVE_STATE: return KEY_F6;
    case UI_KEY_LOAD_STATE: return KEY_F7;
    default: return code;
    }
}

// For UI_KEY_ANY the result is the scan code, not 1, and asking consumes the press, because
// osd_scan_new_key marks the key as reported.
int osd_key_down(int code) {
    if (code == UI_KEY_ANY) return osd_scan_new_key();
    return code_held(code) ? 1 : 0;
}

// Answers 1 once per press and arms again only when a call finds the key up. Codes that map to one
// key share its flag: UI_KEY_PAUSE and UI_KEY_RESUME both use P, so whichever is asked first takes
// the press.
int osd_key_pressed_once(int code) {
    if (code == UI_KEY_ANY) return osd_scan_new_key() != 0 ? 1 : 0;
    // The mask keeps the index inside the 256 flags for whatever code comes in.
    int mapped = map_ui_key(code) & 0xff;
    if (!code_held(code)) {
        reported[mapped] = false;
        return 0;
    }
    if (reported[mapped]) return 0;
    reported[mapped] = true;
    return 1;
}

// Answers 1 at the press, again after a long first gap, then at shorter even gaps while the key
// stays down. It counts calls, so it expects to be called once a frame.
int osd_key_pressed_repeat(int code, int speed) {
    bool held = code == UI_KEY_ANY ? osd_scan_new_key() != 0 : code_held(code);
    int mapped = map_ui_key(code) & 0xff;
    if (!held) {
        reported[mapped] = false;
        return 0;
    }
    if (!reported[mapped]) {
        repeat_multiplier = 3;
        repeat_counter = 0;
        reported[mapped] = true;
        return 1;
    }
    int n = repeat_counter++;
    // The gap is scaled from 60 frames per second to the game's rate. With speed 8 at 60, the
    // limit is 8 * 3 = 24, so the 25th call after the press reports; from then on the limit is 8
    // and every 9th call reports. At 30 frames per second the first limit is 12.
    if (speed * repeat_multiplier * frames_per_second() / 60 >= n + 1) return 0;
    repeat_multiplier = 1;
    repeat_counter = 0;
    return 1;
}

int osd_scan_new_key() {
    // Released keys are re-armed in a pass of their own, since the search below can return before
    // it has seen every key.
    for (int scan = KEY_CODE_COUNT; scan >= 1; scan--)
        if (!scan_held(scan)) reported[scan] = false;
    for (int scan = KEY_CODE_COUNT; scan >= 1; scan--) {
        if (!scan_held(scan)) continue;
        // The highest held scan code alone decides. While key 60 is held and already reported, a
        // new press of key 30 gives 0; it is reported once 60 is released, if still held then.
        if (reported[scan]) return 0;
        reported[scan] = true;
        return scan;
    }
    return 0;
}

// The buffer is emptied first so that an earlier keystroke does not end the wait. The reported
// flags are not touched, so a key still held afterwards can count as new in the edge tests.
int osd_wait_key() {
    input_host().clear_key_buffer();
    return input_host().read_key();
}

int osd_wait_key_copy() {
    return osd_wait_key();
}

// Expects a scan code; a user-interface code is not mapped here and gives 0.
int osd_key_reserved(int code) {
    switch (code) {
    case KEY_ESC:
    case KEY_TAB:
    case KEY_P:
    case KEY_TILDE:
    case KEY_F3:
    case KEY_F4:
    case KEY_F5:
    case KEY_F9:
    case KEY_F10:
    case KEY_F11: return 1;
    default: return 0;
    }
}

const char *osd_key_name(int code) {
    return code >= 1 && code <= KEY_CODE_COUNT ? KEY_NAMES[code] : "None";
}

const char *osd_joy_name(int code) {
    if (code > JOY_CODE_COUNT) return "Unknown";
    if (code < 0) return "None";
    // Code 0 reaches the table, whose first entry is "None".
    return joystick_names()[code].c_str();
}

int osd_joy_down(int code) {
    if (code <= 0 || code > JOY_CODE_COUNT) return 0;
    int stick = (code - 1) / JOY_CODES_PER_STICK;
    // Position 1 to 15 within the stick. Code 22 gives stick 1 and position 7, which is button 2
    // of the second joystick, counted from 0.
    int within = (code - 1) % JOY_CODES_PER_STICK + 1;
    InputHost &host = input_host();
    // The mouse buttons stand in for the first joystick's first three buttons.
    if (stick == 0 && mouse_enabled) {
        int buttons = host.mouse_buttons();
        if ((within == 5 && (buttons & 1)) || (within == 6 && (buttons & 2)) ||
            (within == 7 && (buttons & 4)) || (within == 15 && buttons != 0))
            return 1;
    }
    // Tested after the mouse, so mouse buttons work with no joystick connected.
    if (host.joystick_count() <= stick) return 0;
    if (within <= 4) return host.joystick_direction(stick, within - 1) ? 1 : 0;
    if (within <= 14) return host.joystick_button(stick, within - 5) ? 1 : 0;
    for (int b = 0; b < 10; b++)
        if (host.joystick_button(stick, b)) return 1;
    return 0;
}

void osd_poll_joysticks() {
    if (joystick_type != 0) input_host().poll_joysticks();
}

int osd_joystick_installed() {
    return joystick_type != 0 ? 1 : 0;
}

// Starts a calibration afresh from stick 0, without loading the saved one. Afterwards the caller
// alternates prompt and step until the prompt is NULL, then saves.
void osd_joy_calibrate_start() {
    InputHost &host = input_host();
    host.remove_joystick();
    host.install_joystick(joystick_driver);
    calibrating = 0;
}

const char *osd_joy_calibrate_prompt() {
    InputHost &host = input_host();
    // Moves on only when a stick needs nothing more, so one stick can ask for several steps in a
    // row.
    for (; calibrating < host.joystick_count(); calibrating++)
        if (host.joystick_needs_calibration(calibrating))
            return host.joystick_calibration_prompt(calibrating);
    return nullptr;
}

// Valid only after a prompt that was not NULL; after a NULL one the number equals the joystick
// count and names no stick.
void osd_joy_calibrate_step() {
    input_host().calibrate_joystick(calibrating);
}

void osd_joy_calibrate_save() {
    input_host().save_joystick_calibration();
}

void osd_mouse_delta(int player, int *dx, int *dy) {
    *dx = *dy = 0;
    if (player == 0 && mouse_enabled) input_host().mouse_mickeys(dx, dy);
}

void osd_analog_joy(int player, int *x, int *y) {
    *x = *y = 0;
    InputHost &host = input_host();
    if (joystick_type == 0 || player < 0 || player >= host.joystick_count()) return;
    *x = host.joystick_axis(player, 0);
    *y = host.joystick_axis(player, 1);
}

void osd_set_led(int led, int on) {
    // Indexed by LED number: 0 Num Lock, 1 Caps Lock, 2 Scroll Lock, which is not the order of the
    // flag values.
    static constexpr int BITS[3] = {LED_FLAG_NUM_LOCK, LED_FLAG_CAPS_LOCK, LED_FLAG_SCROLL_LOCK};
    if (led < 0 || led > 2) return;
    int state = on ? led_state | BITS[led] : led_state & ~BITS[led];
    // Callers may repeat the same state freely; the keyboard is only written to on a change.
    if (state == led_state) return;
    led_state = state;
    input_host().set_leds(led_state);
}

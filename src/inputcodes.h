// The one vocabulary of input codes that the core, the drivers, the user interface and the platform share:
// key codes 1-115 are PC keyboard scan codes, joystick codes 1-60 name the directions and buttons of four
// joysticks, and user-interface codes 128-152 name functions that the platform maps to keys.
#pragma once

#include <cstdint>

// Key codes. Scan codes without a key ("Error" in the key names) have no constant.
enum : uint16_t {
    KEY_ESC = 1,
    KEY_1 = 2,
    KEY_2 = 3,
    KEY_3 = 4,
    KEY_4 = 5,
    KEY_5 = 6,
    KEY_6 = 7,
    KEY_7 = 8,
    KEY_8 = 9,
    KEY_9 = 10,
    KEY_0 = 11,
    KEY_MINUS = 12,
    KEY_EQUAL = 13,
    KEY_BKSPACE = 14,
    KEY_TAB = 15,
    KEY_Q = 16,
    KEY_W = 17,
    KEY_E = 18,
    KEY_R = 19,
    KEY_T = 20,
    KEY_Y = 21,
    KEY_U = 22,
    KEY_I = 23,
    KEY_O = 24,
    KEY_P = 25,
    KEY_OPBRACE = 26,
    KEY_CLBRACE = 27,
    KEY_ENTER = 28,
    KEY_LCTRL = 29,
    KEY_A = 30,
    KEY_S = 31,
    KEY_D = 32,
    KEY_F = 33,
    KEY_G = 34,
    KEY_H = 35,
    KEY_J = 36,
    KEY_K = 37,
    KEY_L = 38,
    KEY_COLON = 39,
    KEY_QUOTE = 40,
    KEY_TILDE = 41,
    KEY_LSHIFT = 42,
    KEY_Z = 44,
    KEY_X = 45,
    KEY_C = 46,
    KEY_V = 47,
    KEY_B = 48,
    KEY_N = 49,
    KEY_M = 50,
    KEY_COMMA = 51,
    KEY_DOT = 52,
    KEY_SLASH = 53,
    KEY_RSHIFT = 54,
    KEY_ASTERISK = 55,
    KEY_ALT = 56,
    KEY_SPACE = 57,
    KEY_CAPSLOCK = 58,
    KEY_F1 = 59,
    KEY_F2 = 60,
    KEY_F3 = 61,
    KEY_F4 = 62,
    KEY_F5 = 63,
    KEY_F6 = 64,
    KEY_F7 = 65,
    KEY_F8 = 66,
    KEY_F9 = 67,
    KEY_F10 = 68,
    KEY_NUMLOCK = 69,
    KEY_SCRLOCK = 70,
    KEY_HOME = 71,
    KEY_UP = 72,
    KEY_PGUP = 73,
    KEY_MINUS_PAD = 74,
    KEY_LEFT = 75,
    KEY_5_PAD = 76,
    KEY_RIGHT = 77,
    KEY_PLUS_PAD = 78,
    KEY_END = 79,
    KEY_DOWN = 80,
    KEY_PGDN = 81,
    KEY_INS = 82,
    KEY_DEL = 83,
    KEY_RCTRL = 84,
    KEY_ALTGR = 85,
    KEY_F11 = 87,
    KEY_F12 = 88,
    KEY_1_PAD = 101,
    KEY_2_PAD = 102,
    KEY_3_PAD = 103,
    KEY_4_PAD = 104,
    KEY_6_PAD = 106,
    KEY_7_PAD = 107,
    KEY_8_PAD = 108,
    KEY_9_PAD = 109,
    KEY_0_PAD = 110,
    KEY_DOT_PAD = 111,
    KEY_EQUAL_PAD = 112,
    KEY_SLASH_PAD = 113,
    KEY_ASTERISK_PAD = 114,
    KEY_ENTER_PAD = 115,
};

constexpr int KEY_CODE_COUNT = 115; // key codes are 1..115

// Joystick codes: joystick j (1-4) owns 15 (j - 1) + 1 .. 15 j: left, right, up, down (stick 0, axes 0 and
// 1 negative then positive), buttons A-J (1-10), any of those buttons.
constexpr int JOY_CODES_PER_STICK = 15;
constexpr int JOY_CODE_COUNT = 60;

#define ZARV_JOYSTICK_CODES(prefix, base)                                                                    \
    prefix##_LEFT = (base) + 1, prefix##_RIGHT = (base) + 2, prefix##_UP = (base) + 3,                       \
    prefix##_DOWN = (base) + 4, prefix##_BUTTON_A = (base) + 5, prefix##_BUTTON_B = (base) + 6,              \
    prefix##_BUTTON_C = (base) + 7, prefix##_BUTTON_D = (base) + 8, prefix##_BUTTON_E = (base) + 9,          \
    prefix##_BUTTON_F = (base) + 10, prefix##_BUTTON_G = (base) + 11, prefix##_BUTTON_H = (base) + 12,       \
    prefix##_BUTTON_I = (base) + 13, prefix##_BUTTON_J = (base) + 14, prefix##_ANY_BUTTON = (base) + 15

enum : uint16_t {
    ZARV_JOYSTICK_CODES(JOY, 0),
    ZARV_JOYSTICK_CODES(JOY2, 15),
    ZARV_JOYSTICK_CODES(JOY3, 30),
    ZARV_JOYSTICK_CODES(JOY4, 45),
};

#undef ZARV_JOYSTICK_CODES

// User-interface codes: functions of the user interface, mapped to keys by the platform.
enum : uint16_t {
    UI_KEY_QUIT = 128,
    UI_KEY_CANCEL = 129,
    UI_KEY_RESET = 130,
    UI_KEY_PAUSE = 131,
    UI_KEY_RESUME = 132,
    UI_KEY_SETUP = 133,
    UI_KEY_SLIDERS = 134,
    UI_KEY_GFX_VIEWER = 135,
    UI_KEY_FRAMESKIP = 136,
    UI_KEY_THROTTLE = 137,
    UI_KEY_SHOW_FPS = 138,
    UI_KEY_SHOW_PROFILER = 139,
    UI_KEY_CONTROL_F11 = 140,
    UI_KEY_SNAPSHOT = 141,
    UI_KEY_CHEAT_TOGGLE = 142,
    UI_KEY_DEBUG_TILDE = 143,
    UI_KEY_LEFT = 144,
    UI_KEY_RIGHT = 145,
    UI_KEY_UP = 146,
    UI_KEY_DOWN = 147,
    UI_KEY_SELECT = 148,
    UI_KEY_ANY = 149,
    UI_KEY_SAVE_STATE = 151,
    UI_KEY_LOAD_STATE = 152,
};

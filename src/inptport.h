// Input-port rows: how a game describes its controls and DIP switches as up to 16 ports of 16 bits. A game
// keeps its list in its GameEntry; the running machine works on a copy. The input-port module (update,
// read, analog inputs) builds on these records.
#pragma once

#include <cstdint>

struct InputPort {
    uint16_t mask;          // bits of the port this row drives
    uint16_t default_value; // idle value of those bits; for a DIP switch name row the current setting
    uint32_t type;          // IPT_ kind in bits 0-7, impulse length in bits 8-15, IPF_ flags above
    const char *name;       // display name, or INPUT_NAME_DEFAULT
    uint16_t key;
    uint16_t joystick;
};

// The name word "-1" (take the default table's name): an address of our own on a 64-bit host.
inline constexpr char input_name_default_tag[] = "<default>";
inline constexpr const char *INPUT_NAME_DEFAULT = input_name_default_tag;

constexpr uint16_t INPUT_CODE_DEFAULT = 0xffff;
constexpr uint16_t INPUT_CODE_NONE = 0xfffe;
constexpr uint16_t INPUT_CODE_PREVIOUS = 0xfffd;

// Kinds (bits 0-7 of type).
enum : uint32_t {
    IPT_OTHER = 0,
    IPT_END = 1,
    PORT_START = 2,
    IPT_JOYSTICK_UP = 3,
    IPT_JOYSTICK_DOWN = 4,
    IPT_JOYSTICK_LEFT = 5,
    IPT_JOYSTICK_RIGHT = 6,
    IPT_RIGHT_STICK_UP = 7,
    IPT_RIGHT_STICK_DOWN = 8,
    IPT_RIGHT_STICK_LEFT = 9,
    IPT_RIGHT_STICK_RIGHT = 10,
    IPT_LEFT_STICK_UP = 11,
    IPT_LEFT_STICK_DOWN = 12,
    IPT_LEFT_STICK_LEFT = 13,
    IPT_LEFT_STICK_RIGHT = 14,
    IPT_BUTTON1 = 15,
    IPT_BUTTON2 = 16,
    IPT_BUTTON3 = 17,
    IPT_BUTTON4 = 18,
    IPT_BUTTON5 = 19,
    IPT_BUTTON6 = 20,
    IPT_BUTTON7 = 21,
    IPT_BUTTON8 = 22,
    IPT_PADDLE = 24,
    IPT_DIAL = 25,
    IPT_TRACK_X = 26,
    IPT_TRACK_Y = 27,
    IPT_AD_STICK_X = 28,
    IPT_AD_STICK_Y = 29,
    IPT_COIN1 = 31,
    IPT_COIN2 = 32,
    IPT_COIN3 = 33,
    IPT_COIN4 = 34,
    IPT_START1 = 35,
    IPT_START2 = 36,
    IPT_START3 = 37,
    IPT_START4 = 38,
    IPT_TILT = 40,
    IPT_DIPSWITCH_NAME = 41,
    IPT_DIPSWITCH_SETTING = 42,
    IPT_VBLANK = 43,
    IPT_UNKNOWN = 44,
    IPT_EXTENSION = 45,
};

constexpr uint32_t IPT_KIND_MASK = 0xff;
constexpr uint32_t IPT_IMPULSE_SHIFT = 8;

// Flags (above the kind and the impulse length).
constexpr uint32_t IPF_PLAYER1 = 0;
constexpr uint32_t IPF_PLAYER2 = 0x10000;
constexpr uint32_t IPF_PLAYER3 = 0x20000;
constexpr uint32_t IPF_PLAYER4 = 0x30000;
constexpr uint32_t IPF_PLAYER_MASK = 0x30000;
constexpr uint32_t IPF_4WAY = 0x80000;
constexpr uint32_t IPF_IMPULSE = 0x100000;
constexpr uint32_t IPF_TOGGLE = 0x200000;
constexpr uint32_t IPF_REVERSE = 0x400000;
constexpr uint32_t IPF_CENTER = 0x800000;
constexpr uint32_t IPF_RESET_CPU = 0x2000000;
constexpr uint32_t IPF_CHEAT = 0x40000000;
constexpr uint32_t IPF_UNUSED = 0x80000000;

constexpr int MAX_INPUT_PORTS = 16;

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

// --- The input-port module ---

// A row of the default key table: what an input kind (with its player bits) is played with unless a
// game's row names a code of its own.
struct InputKeyDefault {
    uint32_t type;
    const char *name;
    uint16_t key;
    uint16_t joystick;
};

constexpr int INPUT_KEY_DEFAULT_ROWS = 114; // without the end row
// The table in the order the setup screens list and the "default" settings file stores it, ended by an
// IPT_END row. The keys and joysticks are the user's to change.
extern InputKeyDefault input_key_defaults[INPUT_KEY_DEFAULT_ROWS + 1];

constexpr int MAX_INPUT_ROWS = 1024;
constexpr int COIN_SLOTS = 4;

// Coin counters: counts, latches and lockouts (the settings file keeps the counts), and the tickets given.
extern uint32_t coin_count[COIN_SLOTS];
extern int coin_latch[COIN_SLOTS];
extern int coin_lockout[COIN_SLOTS];
extern uint32_t tickets_dispensed;

// Rebuilds the 16 ports from the working rows and the keys and joysticks (the start of every vblank).
void update_input_ports();
// The vblank bits back to their idle state, joysticks polled, analog sticks and mouse moved (the vblank end).
void poll_analog_inputs();
// Port n as the emulated hardware reads it; its analog input moves first.
uint16_t read_input_port(int n);
void update_analog_port(int n);
// Every port's analog input starts again from its row's default at the next update.
void reset_analog_inputs();
// Nothing held, no impulse running: the state a new machine starts from (the state of a list must not
// leak into another one's).
void forget_input_presses();

uint32_t input_port_0_read(uint32_t offset);
uint32_t input_port_1_read(uint32_t offset);
uint32_t input_port_2_read(uint32_t offset);
uint32_t input_port_3_read(uint32_t offset);
uint32_t input_port_4_read(uint32_t offset);
uint32_t input_port_5_read(uint32_t offset);
uint32_t input_port_6_read(uint32_t offset);
uint32_t input_port_7_read(uint32_t offset);
uint32_t input_port_8_read(uint32_t offset);
uint32_t input_port_9_read(uint32_t offset);
uint32_t input_port_10_read(uint32_t offset);
uint32_t input_port_11_read(uint32_t offset);
uint32_t input_port_12_read(uint32_t offset);
uint32_t input_port_13_read(uint32_t offset);
uint32_t input_port_14_read(uint32_t offset);
uint32_t input_port_15_read(uint32_t offset);

// The codes a row of the running game's list is played with, after INPUT_CODE_PREVIOUS, the cheat and
// unused flags and the default table; and its display name (NULL when it has none).
uint16_t input_port_key_code(const InputPort *row);
uint16_t input_port_joystick_code(const InputPort *row);
const char *input_port_name(const InputPort *row);

void coin_counter_latch(int slot, int value);
void coin_lockout_slot(int slot, int locked);
void coin_lockout_all(int locked);

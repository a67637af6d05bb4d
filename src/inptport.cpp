// Input ports: the 16 port values a machine reads, rebuilt at every vblank start from the running game's
// rows and the keys and joysticks assigned to them (4-way sticks, impulses, toggles, coin lockouts, vblank
// bits), analog inputs moved on each read, the default key table and the coin counters. Owns the port
// values and every per-row, per-stick and per-player state of the update.
#include "inptport.h"

#include <array>
#include <cmath>
#include <cstring>

#include "cpuintrf.h"
#include "driver.h"
#include "drivers/neogeo_combo.h"
#include "errorlog.h"
#include "inputcfg.h"
#include "inputcodes.h"
#include "osdepend.h"

// clang-format off
InputKeyDefault input_key_defaults[INPUT_KEY_DEFAULT_ROWS + 1] = {
    {IPT_COIN1, "Coin A", KEY_3, 0},
    {IPT_COIN2, "Coin B", KEY_4, 0},
    {IPT_COIN3, "Coin C", KEY_5, 0},
    {IPT_COIN4, "Coin D", KEY_6, 0},
    {IPT_TILT, "Tilt", KEY_T, INPUT_CODE_NONE},
    {IPT_START1, "1 Player Start", KEY_1, 0},
    {IPT_START2, "2 Players Start", KEY_2, 0},
    {IPT_START3, "3 Players Start", KEY_7, 0},
    {IPT_START4, "4 Players Start", KEY_8, 0},
    {IPT_JOYSTICK_UP, "P1 Up", KEY_UP, JOY_UP},
    {IPT_JOYSTICK_DOWN, "P1 Down", KEY_DOWN, JOY_DOWN},
    {IPT_JOYSTICK_LEFT, "P1 Left", KEY_LEFT, JOY_LEFT},
    {IPT_JOYSTICK_RIGHT, "P1 Right", KEY_RIGHT, JOY_RIGHT},
    {IPT_BUTTON1, "P1 Button 1", KEY_LCTRL, JOY_BUTTON_A},
    {IPT_BUTTON2, "P1 Button 2", KEY_ALT, JOY_BUTTON_B},
    {IPT_BUTTON3, "P1 Button 3", KEY_SPACE, JOY_BUTTON_C},
    {IPT_BUTTON4, "P1 Button 4", KEY_LSHIFT, JOY_BUTTON_D},
    {IPT_BUTTON5, "P1 Button 5", KEY_Z, JOY_BUTTON_E},
    {IPT_BUTTON6, "P1 Button 6", KEY_X, JOY_BUTTON_F},
    {IPT_BUTTON7, "P1 Button 7", KEY_C, JOY_BUTTON_G},
    {IPT_BUTTON8, "P1 Button 8", KEY_V, JOY_BUTTON_H},
    {IPT_RIGHT_STICK_UP, "P1 Right/Up", KEY_I, JOY_BUTTON_B},
    {IPT_RIGHT_STICK_DOWN, "P1 Right/Down", KEY_K, JOY_BUTTON_C},
    {IPT_RIGHT_STICK_LEFT, "P1 Right/Left", KEY_J, JOY_BUTTON_A},
    {IPT_RIGHT_STICK_RIGHT, "P1 Right/Right", KEY_L, JOY_BUTTON_D},
    {IPT_LEFT_STICK_UP, "P1 Left/Up", KEY_E, JOY_UP},
    {IPT_LEFT_STICK_DOWN, "P1 Left/Down", KEY_D, JOY_DOWN},
    {IPT_LEFT_STICK_LEFT, "P1 Left/Left", KEY_S, JOY_LEFT},
    {IPT_LEFT_STICK_RIGHT, "P1 Left/Right", KEY_F, JOY_RIGHT},
    {IPT_JOYSTICK_UP | IPF_PLAYER2, "P2 Up", KEY_R, JOY2_UP},
    {IPT_JOYSTICK_DOWN | IPF_PLAYER2, "P2 Down", KEY_F, JOY2_DOWN},
    {IPT_JOYSTICK_LEFT | IPF_PLAYER2, "P2 Left", KEY_D, JOY2_LEFT},
    {IPT_JOYSTICK_RIGHT | IPF_PLAYER2, "P2 Right", KEY_G, JOY2_RIGHT},
    {IPT_BUTTON1 | IPF_PLAYER2, "P2 Button 1", KEY_A, JOY2_BUTTON_A},
    {IPT_BUTTON2 | IPF_PLAYER2, "P2 Button 2", KEY_S, JOY2_BUTTON_B},
    {IPT_BUTTON3 | IPF_PLAYER2, "P2 Button 3", KEY_Q, JOY2_BUTTON_C},
    {IPT_BUTTON4 | IPF_PLAYER2, "P2 Button 4", KEY_W, JOY2_BUTTON_D},
    {IPT_BUTTON5 | IPF_PLAYER2, "P2 Button 5", 0, JOY2_BUTTON_E},
    {IPT_BUTTON6 | IPF_PLAYER2, "P2 Button 6", 0, JOY2_BUTTON_F},
    {IPT_BUTTON7 | IPF_PLAYER2, "P2 Button 7", 0, JOY2_BUTTON_G},
    {IPT_BUTTON8 | IPF_PLAYER2, "P2 Button 8", 0, JOY2_BUTTON_H},
    {IPT_RIGHT_STICK_UP | IPF_PLAYER2, "P2 Right/Up", 0, 0},
    {IPT_RIGHT_STICK_DOWN | IPF_PLAYER2, "P2 Right/Down", 0, 0},
    {IPT_RIGHT_STICK_LEFT | IPF_PLAYER2, "P2 Right/Left", 0, 0},
    {IPT_RIGHT_STICK_RIGHT | IPF_PLAYER2, "P2 Right/Right", 0, 0},
    {IPT_LEFT_STICK_UP | IPF_PLAYER2, "P2 Left/Up", 0, 0},
    {IPT_LEFT_STICK_DOWN | IPF_PLAYER2, "P2 Left/Down", 0, 0},
    {IPT_LEFT_STICK_LEFT | IPF_PLAYER2, "P2 Left/Left", 0, 0},
    {IPT_LEFT_STICK_RIGHT | IPF_PLAYER2, "P2 Left/Right", 0, 0},
    {IPT_JOYSTICK_UP | IPF_PLAYER3, "P3 Up", KEY_I, JOY3_UP},
    {IPT_JOYSTICK_DOWN | IPF_PLAYER3, "P3 Down", KEY_K, JOY3_DOWN},
    {IPT_JOYSTICK_LEFT | IPF_PLAYER3, "P3 Left", KEY_J, JOY3_LEFT},
    {IPT_JOYSTICK_RIGHT | IPF_PLAYER3, "P3 Right", KEY_L, JOY3_RIGHT},
    {IPT_BUTTON1 | IPF_PLAYER3, "P3 Button 1", KEY_RCTRL, JOY3_BUTTON_A},
    {IPT_BUTTON2 | IPF_PLAYER3, "P3 Button 2", KEY_RSHIFT, JOY3_BUTTON_B},
    {IPT_BUTTON3 | IPF_PLAYER3, "P3 Button 3", KEY_ENTER, JOY3_BUTTON_C},
    {IPT_BUTTON4 | IPF_PLAYER3, "P3 Button 4", 0, JOY3_BUTTON_D},
    {IPT_JOYSTICK_UP | IPF_PLAYER4, "P4 Up", 0, JOY4_UP},
    {IPT_JOYSTICK_DOWN | IPF_PLAYER4, "P4 Down", 0, JOY4_DOWN},
    {IPT_JOYSTICK_LEFT | IPF_PLAYER4, "P4 Left", 0, JOY4_LEFT},
    {IPT_JOYSTICK_RIGHT | IPF_PLAYER4, "P4 Right", 0, JOY4_RIGHT},
    {IPT_BUTTON1 | IPF_PLAYER4, "P4 Button 1", 0, JOY4_BUTTON_A},
    {IPT_BUTTON2 | IPF_PLAYER4, "P4 Button 2", 0, JOY4_BUTTON_B},
    {IPT_BUTTON3 | IPF_PLAYER4, "P4 Button 3", 0, JOY4_BUTTON_C},
    {IPT_BUTTON4 | IPF_PLAYER4, "P4 Button 4", 0, JOY4_BUTTON_D},
#define ANALOG_PAIRS(kind, name, decrease_key, increase_key, decrease_joy, increase_joy)                     \
    {(kind), name, decrease_key, decrease_joy},                                                              \
    {(kind) + IPT_EXTENSION, name, increase_key, increase_joy},                                              \
    {(kind) | IPF_PLAYER2, name " 2", 0, 0},                                                                 \
    {((kind) + IPT_EXTENSION) | IPF_PLAYER2, name " 2", 0, 0},                                               \
    {(kind) | IPF_PLAYER3, name " 3", 0, 0},                                                                 \
    {((kind) + IPT_EXTENSION) | IPF_PLAYER3, name " 3", 0, 0},                                               \
    {(kind) | IPF_PLAYER4, name " 4", 0, 0},                                                                 \
    {((kind) + IPT_EXTENSION) | IPF_PLAYER4, name " 4", 0, 0}
    ANALOG_PAIRS(IPT_PADDLE, "Paddle", KEY_LEFT, KEY_RIGHT, JOY_LEFT, JOY_RIGHT),
    ANALOG_PAIRS(IPT_DIAL, "Dial", KEY_LEFT, KEY_RIGHT, JOY_LEFT, JOY_RIGHT),
    ANALOG_PAIRS(IPT_TRACK_X, "Track X", KEY_LEFT, KEY_RIGHT, JOY_LEFT, JOY_RIGHT),
    ANALOG_PAIRS(IPT_TRACK_Y, "Track Y", KEY_UP, KEY_DOWN, JOY_UP, JOY_DOWN),
    ANALOG_PAIRS(IPT_AD_STICK_X, "AD Stick X", KEY_LEFT, KEY_RIGHT, JOY_LEFT, JOY_RIGHT),
    ANALOG_PAIRS(IPT_AD_STICK_Y, "AD Stick Y", KEY_UP, KEY_DOWN, JOY_UP, JOY_DOWN),
#undef ANALOG_PAIRS
    {IPT_UNKNOWN, "UNKNOWN", INPUT_CODE_NONE, INPUT_CODE_NONE},
    {IPT_END, nullptr, 0, 0},
};
// clang-format on

namespace {

// The kind sits in the low 8 bits of a type; player bits, flags and impulse length lie above it,
// so types are compared by kind after masking.
constexpr uint32_t kind_of(uint32_t type) {
    return type & IPT_KIND_MASK;
}
// Yields 0 to 3, which keeps it in range for the per-player arrays: 0x20000, the IPF_PLAYER3 bits,
// gives 2.
constexpr int player_of(uint32_t type) {
    return static_cast<int>((type & IPF_PLAYER_MASK) >> 16);
}
// A range test that relies on the analog kinds being numbered 24 to 29 without a gap or a stranger
// between them.
constexpr bool is_analog(uint32_t kind) {
    return kind >= IPT_PADDLE && kind <= IPT_AD_STICK_Y;
}
// Kinds 3 to 14 are three sticks of four directions each, in the order up, down, left, right. The
// index arithmetic on press_time depends on that order.
constexpr bool is_direction(uint32_t kind) {
    return kind >= IPT_JOYSTICK_UP && kind <= IPT_LEFT_STICK_RIGHT;
}
constexpr bool is_coin(uint32_t kind) {
    return kind >= IPT_COIN1 && kind <= IPT_COIN4;
}
// Expects a resolved code: INPUT_CODE_DEFAULT and INPUT_CODE_PREVIOUS would pass as usable here,
// so callers go through effective_code or the default table first.
constexpr bool usable(uint16_t code) {
    return code != 0 && code != INPUT_CODE_NONE;
}

// Rebuilt by update_input_ports, then changed in place until the next update: poll_analog_inputs
// flips the vblank bits back and update_analog_port replaces the bits of the analog row.
std::array<uint16_t, MAX_INPUT_PORTS> port_value{};
// The bits an IPT_VBLANK row inverted until the vblank end; the whole 16 bits, so that a vblank bit in a
// port's upper byte is restored as well.
std::array<uint16_t, MAX_INPUT_PORTS> vblank_bits{};
// Index of the port's analog row, -1 for none.
std::array<int, MAX_INPUT_PORTS> analog_row = [] {
    std::array<int, MAX_INPUT_PORTS> rows;
    // Zero would pass for a row index in read_input_port's test, so a port read before the first
    // update must already find -1.
    rows.fill(-1);
    return rows;
}();
// The port shows s * value / 100, where s is the sensitivity in percent. With s = 50 a default of
// 128 is kept as 256, which reads back as 128.
std::array<int, MAX_INPUT_PORTS> analog_value{}; // in sensitivity-scaled units
// Requests set by reset_analog_inputs; build_port carries each out when it next meets a complete
// analog row in that port, since the default comes from the row.
std::array<bool, MAX_INPUT_PORTS> analog_reset{};

// Per input row, counted over the rows that are not PORT_START rows (the numbering the combos use).
std::array<uint8_t, MAX_INPUT_ROWS> row_pressed{};
// Updates for which an IPF_IMPULSE row still flips its bit, whatever the key does meanwhile.
std::array<int, MAX_INPUT_ROWS> impulse_left{};

// Update number at which each (player, stick, direction) was pressed; 0 while released.
int press_time[4][3][4];
// Starts at 1 because a press time of 0 means released.
int update_counter = 1;

// A running mouse position: previous and current are the totals at the last two polls, and used is
// the point up to which reads have already taken the movement.
struct Axis {
    int current, previous, used;
};
Axis mouse_axis[4][2];
// Absolute stick positions at the last two polls. Nothing is used up by a read, so there is no
// counterpart to the mouse's third field.
struct StickAxis {
    int current, previous;
};
StickAxis joystick_axis[4][2];

InputPort *working_list() {
    return active_machine != nullptr ? active_machine->input_ports : nullptr;
}

// The default table's row for a kind and its player bits. The table's types never change, so the index is
// built once, when the program starts.
const std::array<int16_t, 1024> default_index = [] {
    // 1024 slots cover 256 kinds for each of 4 players.
    std::array<int16_t, 1024> map;
    map.fill(-1);
    for (int i = 0; kind_of(input_key_defaults[i].type) != IPT_END; i++) {
        uint32_t t = input_key_defaults[i].type;
        // The player goes above the 8 kind bits: P2 Up is 3 | 1 << 8 = 259. default_row_index must
        // build its slot in the same way.
        int slot = static_cast<int>(kind_of(t)) | player_of(t) << 8;
        // Should two table rows share a kind and player, the earlier one stays in the index.
        if (map[slot] < 0) map[slot] = static_cast<int16_t>(i);
    }
    return map;
}();

int default_row_index(uint32_t type) {
    // Flags other than the player bits play no part in the look-up; -1 means the table has no such
    // row.
    return default_index[static_cast<int>(kind_of(type)) | player_of(type) << 8];
}

// The row whose own code counts for `row` (INPUT_CODE_PREVIOUS steps back, never before the list) and
// that code; NULL when the first row of the list asks for a previous one.
const InputPort *code_row(const InputPort *row, bool joystick, uint16_t &code) {
    const InputPort *list = working_list();
    code = joystick ? row->joystick : row->key;
    while (code == INPUT_CODE_PREVIOUS) {
        // The start of the list is tested before stepping, so a chain of previous codes cannot run
        // off the front. The steps cross PORT_START rows like any other.
        if (row == list || list == nullptr) return nullptr;
        row--;
        code = joystick ? row->joystick : row->key;
    }
    return row;
}

// The type that decides a row's defaults: an extension row is played as part of the analog row before it.
uint32_t effective_type(const InputPort *row, bool &extension) {
    // An extension row keeps its analog settings where other rows keep flags. A movement limit of
    // 128 in its top byte sets the same bit as IPF_UNUSED, so flags and player must come from the
    // analog row before it.
    extension = kind_of(row->type) == IPT_EXTENSION;
    if (extension && row != working_list() && working_list() != nullptr) return (row - 1)->type;
    return row->type;
}

uint16_t effective_code(const InputPort *row, bool joystick) {
    // Most rows name their own code or none: no stepping, no table.
    uint16_t own = joystick ? row->joystick : row->key;
    // Anything that could change the outcome leaves this short path: a stepped or default code, an
    // unused or cheat flag, or an extension row whose flags belong to its neighbour.
    if (own != INPUT_CODE_PREVIOUS && own != INPUT_CODE_DEFAULT &&
        (row->type & (IPF_UNUSED | IPF_CHEAT)) == 0 && kind_of(row->type) != IPT_EXTENSION)
        return own;
    uint16_t code;
    // From here on the row that was found decides: its flags and its default table entry count,
    // not those of the row that asked for a previous code.
    row = code_row(row, joystick, code);
    if (row == nullptr) return INPUT_CODE_NONE;
    bool extension;
    uint32_t type = effective_type(row, extension);
    // An unused row, or a cheat row while cheats are off, is not played at all, even when it names
    // a key of its own.
    if ((type & IPF_UNUSED) || ((type & IPF_CHEAT) && !game_options.cheat)) return INPUT_CODE_NONE;
    if (code != INPUT_CODE_DEFAULT) return code;
    int i = default_row_index(type);
    if (i < 0) return 0;
    // In the table the increasing half of an analog pair directly follows the decreasing half. For
    // the extension of a player 1 paddle, i finds the KEY_LEFT row and the step moves on to
    // KEY_RIGHT.
    if (extension && kind_of(input_key_defaults[++i].type) == IPT_END) return 0;
    return joystick ? input_key_defaults[i].joystick : input_key_defaults[i].key;
}

bool row_is_down(const InputPort *row) {
    uint16_t key, joy;
    // Flagged and extension rows must go through effective_code, which may turn their codes into
    // none; for the others the table entry is already the final answer.
    bool plain = (row->type & (IPF_UNUSED | IPF_CHEAT)) == 0 && kind_of(row->type) != IPT_EXTENSION;
    if (plain && row->key == INPUT_CODE_DEFAULT && row->joystick == INPUT_CODE_DEFAULT) {
        // Both codes from the same table row: one look-up (most rows of a game's list).
        int i = default_row_index(row->type);
        key = i < 0 ? 0 : input_key_defaults[i].key;
        joy = i < 0 ? 0 : input_key_defaults[i].joystick;
    } else {
        key = effective_code(row, false);
        joy = effective_code(row, true);
    }
    // Either device is enough to hold the row down. The codes are filtered first so that an
    // unassigned one is never asked of the osd layer.
    return (usable(key) && osd_key_down(key)) || (usable(joy) && osd_joy_down(joy));
}

// Percent, from bits 8 to 15 of the extension row's type.
int sensitivity_of(const InputPort &extension) {
    int s = static_cast<int>((extension.type >> 8) & 0xff);
    return s != 0 ? s : 100; // a sensitivity of 0 would divide by zero: taken as unscaled
}

// The direction of (player, stick) pressed last; among equal times the first of up, down, left, right.
int latest_direction(const int (&times)[4]) {
    // The strict comparison below keeps the earlier direction on a tie: times of {7, 0, 7, 0} give
    // 0, up, while {5, 0, 9, 0} give 2, left.
    int best = 0;
    for (int d = 1; d < 4; d++)
        if (times[d] > times[best]) best = d;
    return best;
}

// Whether each direction row was down in this update's direction pass, so the row is not asked twice.
std::array<uint8_t, MAX_INPUT_ROWS> direction_down{};

// Runs over the whole list before any port is built, because the opposite and 4-way tests in
// press_digital need the press times of all of a stick's directions, wherever in the list their
// rows stand.
void direction_pass(InputPort *list) {
    int port = -1;
    int n = 0;
    for (InputPort *row = list; kind_of(row->type) != IPT_END; row++) {
        uint32_t kind = kind_of(row->type);
        if (kind == PORT_START) {
            // Stops at the 17th PORT_START, in step with the port loop of update_input_ports, so
            // rows that build no port cannot touch the press times.
            if (++port == MAX_INPUT_PORTS) break;
            continue;
        }
        // Counts every row other than PORT_START, directions or not, because build_port finds
        // direction_down by the same number.
        int index = n++;
        if (!is_direction(kind)) continue;
        // Cleared before the row can be skipped, or an unassigned row would keep the state of an
        // earlier update.
        if (index < MAX_INPUT_ROWS) direction_down[index] = 0;
        // A row that no key or joystick can press says nothing about its direction: were it to clear the
        // press time, a spare row of a game's list would release the real one every update.
        if (!usable(effective_code(row, false)) && !usable(effective_code(row, true))) continue;
        // The kind splits into stick and direction: IPT_RIGHT_STICK_LEFT is 9, and 9 - 3 = 6 gives
        // stick 1, direction 2.
        int &time =
            press_time[player_of(row->type)][(kind - IPT_JOYSTICK_UP) / 4][(kind - IPT_JOYSTICK_UP) % 4];
        bool down = row_is_down(row);
        if (index < MAX_INPUT_ROWS) direction_down[index] = down;
        if (down) {
            // The time of the first update is kept while the direction stays held; renewing it
            // would make all held directions look equally recent.
            if (time == 0) time = update_counter;
        } else {
            time = 0;
        }
    }
}

// A pressed digital row: its bit, toggle, impulse start or reset.
void press_digital(InputPort &row, int n, uint16_t &value) {
    uint32_t kind = kind_of(row.type);
    // The state left by the previous update. Resets, impulses and toggles act on the change from
    // released to pressed, so holding the key does not repeat them.
    bool was_pressed = row_pressed[n] != 0;
    if ((row.type & IPF_RESET_CPU) && !was_pressed) cpu_schedule_reset(0);
    if (row.type & IPF_IMPULSE) {
        int length = static_cast<int>((row.type >> IPT_IMPULSE_SHIFT) & 0xff);
        if (length == 0) logerror("error in input port definition: IPF_IMPULSE with length = 0\n");
        // The bit is not flipped here: build_port does that while it counts the impulse down,
        // starting in this same update. A length of 0 therefore never shows in the port.
        if (!was_pressed) impulse_left[n] = length;
    } else if (row.type & IPF_TOGGLE) {
        if (!was_pressed) {
            // Flipping the working row's default makes the toggle last, since each update starts
            // from the defaults. This update's defaults are already in value, so it needs the flip
            // as well.
            row.default_value ^= row.mask;
            value ^= row.mask;
        }
    } else if (is_direction(kind)) {
        const int(&times)[4] = press_time[player_of(row.type)][(kind - IPT_JOYSTICK_UP) / 4];
        int direction = static_cast<int>(kind - IPT_JOYSTICK_UP) % 4;
        // Flipping the lowest bit pairs up with down (0 and 1) and left with right (2 and 3).
        // While both of a pair are held, neither reaches the port.
        bool opposite_held = times[direction ^ 1] != 0;
        // On a 4-way stick the newest direction wins: with up pressed at update 5 and left at 9,
        // left alone is reported, and up returns once left is released.
        if (!opposite_held && (!(row.type & IPF_4WAY) || latest_direction(times) == direction))
            value ^= row.mask;
    } else {
        // Pressing inverts the idle state, so the same line serves bits that idle at 1 and bits
        // that idle at 0.
        value ^= row.mask;
    }
    row_pressed[n] = 1;
}

// One port's rows, [first, end): defaults first, then each row by kind. `n` counts the input rows.
void build_port(int port, InputPort *first, InputPort *end, int &n) {
    uint16_t value = 0;
    for (InputPort *row = first; row != end; row++) {
        uint32_t kind = kind_of(row->type);
        // These two kinds do not describe idle bits: an extension row's mask and default hold the
        // analog minimum and maximum, and the current DIP setting is in the name row.
        if (kind != IPT_DIPSWITCH_SETTING && kind != IPT_EXTENSION)
            value = static_cast<uint16_t>((value & ~row->mask) | (row->default_value & row->mask));
    }
    // The count advances in the loop header so that rows skipped with continue are numbered too;
    // otherwise the per-row state would slip out of line with direction_pass.
    for (InputPort *row = first; row != end; row++, n++) {
        uint32_t kind = kind_of(row->type);
        bool tracked = n < MAX_INPUT_ROWS;
        if (is_analog(kind)) {
            // An analog row needs its extension row right after it.
            if (row + 1 == end || kind_of(row[1].type) != IPT_EXTENSION) continue;
            // An index into the whole list, PORT_START rows included, unlike n. A port holds one
            // such index, so a later analog row in the same port replaces an earlier one.
            analog_row[port] = static_cast<int>(row - working_list());
            if (analog_reset[port]) {
                analog_reset[port] = false;
                // Converts the default to the scaled units of analog_value; sensitivity_of never
                // returns 0, so the division holds.
                analog_value[port] = row->default_value * 100 / sensitivity_of(row[1]);
            }
            // Until the port is read its analog bits show the row's default; update_analog_port
            // puts the moved value in.
            continue;
        }
        if (kind == IPT_DIPSWITCH_SETTING || kind == IPT_EXTENSION) continue;
        if (kind == IPT_VBLANK) {
            // Remembers which bits were flipped so that poll_analog_inputs can undo exactly these
            // at the vblank end.
            vblank_bits[port] ^= row->mask;
            value ^= row->mask;
            if (current_spec != nullptr && current_spec->vblank_duration == 0)
                logerror("Warning: you are using IPT_VBLANK with vblank_duration = 0. You need to increase "
                         "vblank_duration for IPT_VBLANK to work.\n");
            continue;
        }
        if (!tracked) continue; // beyond the rows whose state is kept
        // Directions were already sampled by direction_pass; using that answer keeps the bit in
        // agreement with the press times.
        if (is_direction(kind) ? direction_down[n] != 0 : row_is_down(row)) {
            // A locked coin row is left before its state is touched: neither row_pressed nor a
            // running impulse moves on while the key is held.
            if (is_coin(kind) && coin_lockout[kind - IPT_COIN1]) continue;
            press_digital(*row, n, value);
        } else {
            row_pressed[n] = 0;
        }
        // With a length of 3 the bit is flipped in the update of the press and the two after it,
        // whether the key is released early or held on.
        if ((row->type & IPF_IMPULSE) && impulse_left[n] > 0) {
            impulse_left[n]--;
            // A running impulse counts as pressed, so a second press before it ends does not start
            // it again.
            row_pressed[n] = 1;
            value ^= row->mask;
        }
    }
    port_value[port] = value;
}

} // namespace

uint32_t coin_count[COIN_SLOTS];
int coin_latch[COIN_SLOTS];
int coin_lockout[COIN_SLOTS];
uint32_t tickets_dispensed;

// The row must lie in the running machine's list, since stepping back to a previous code is
// bounded by the start of that list.
uint16_t input_port_key_code(const InputPort *row) {
    return effective_code(row, false);
}

uint16_t input_port_joystick_code(const InputPort *row) {
    return effective_code(row, true);
}

const char *input_port_name(const InputPort *row) {
    // Compares addresses, not text: a row takes the table's name if it holds this very pointer,
    // and a separate string with the same letters would be shown as it is.
    if (row->name != INPUT_NAME_DEFAULT) return row->name;
    bool extension;
    int i = default_row_index(effective_type(row, extension));
    if (i < 0) return nullptr;
    if (extension) i++;
    return input_key_defaults[i].name;
}

void update_input_ports() {
    // Ports without rows read as 0. The pending vblank flips are dropped along with the old
    // values, or the next vblank end would invert bits of the newly built ones.
    port_value.fill(0);
    vblank_bits.fill(0);
    analog_row.fill(-1);
    InputPort *list = working_list();
    if (list == nullptr || kind_of(list->type) == IPT_END) return;
    if (kind_of(list->type) != PORT_START) {
        logerror("Error in InputPort definition: expecting PORT_START\n");
        return;
    }
    direction_pass(list);
    // Advanced after the whole pass, so directions first seen down in the same update share one
    // time and the tie rule of latest_direction applies.
    update_counter++;

    InputPort *row = list;
    int n = 0; // input rows so far, PORT_START rows not counted
    for (int port = 0; port < MAX_INPUT_PORTS && kind_of(row->type) == PORT_START; port++) {
        // Steps over the PORT_START row; the scan below then stops at the next one or at the end
        // row, which becomes the exclusive end of this port's rows.
        InputPort *first = ++row;
        while (kind_of(row->type) != IPT_END && kind_of(row->type) != PORT_START)
            row++;
        // The row count is passed by reference and runs on across ports, so the per-row state is
        // numbered over the whole list.
        build_port(port, first, row, n);
    }

    apply_autofire(port_value.data());
    play_combo(port_value.data(), row_pressed.data());
    // Comes last so that a recording stores the values after autofire and combos, and a playback
    // overwrites whatever the live controls produced.
    input_log_ports(port_value.data(), MAX_INPUT_PORTS);
}

void update_analog_port(int n) {
    if (n < 0 || n >= MAX_INPUT_PORTS || analog_row[n] < 0 || working_list() == nullptr) return;
    const InputPort &a = working_list()[analog_row[n]];
    // The extension row is certain to be there, because build_port records an analog row only when
    // one follows it.
    const InputPort &x = (&a)[1];
    if ((a.type & IPF_CHEAT) && !game_options.cheat) return;

    // The analog row's own codes move the value down and the extension row's codes move it up.
    uint16_t decrease_key = input_port_key_code(&a), decrease_joy = input_port_joystick_code(&a);
    uint16_t increase_key = input_port_key_code(&x), increase_joy = input_port_joystick_code(&x);
    int s = sensitivity_of(x);
    // The step a held key or joystick adds on each read, followed by the limit on one read's
    // movement in port units; a limit of 0 means none.
    int d = static_cast<int>((x.type >> 16) & 0xff);
    int c = static_cast<int>((x.type >> 24) & 0xff);
    int min = x.mask, max = x.default_value;
    // A minimum above the maximum stands for a negative one: with an 8-bit mask, 0xf0 to 0x10
    // becomes -16 to 16. Masking on the way into the port turns -16 back into 0xf0.
    if (min > max) min -= a.mask > 0xff ? 0x10000 : 0x100;

    uint32_t kind = kind_of(a.type);
    int axis = kind == IPT_TRACK_Y || kind == IPT_AD_STICK_Y ? 1 : 0;
    // Dials and trackballs are left out: they turn without end and simply wrap within their mask.
    bool clamped = kind == IPT_PADDLE || kind == IPT_AD_STICK_X || kind == IPT_AD_STICK_Y;
    bool stick = kind == IPT_AD_STICK_X || kind == IPT_AD_STICK_Y;
    if (kind > IPT_AD_STICK_Y) logerror("Oops, polling non analog device in update_analog_port()????\n");

    int def = a.default_value;
    int player = player_of(a.type);
    int &value = analog_value[n];
    // Takes the value back to the default before this read's movement is added. With s = 50, a
    // default of 128 and a value of 300, the port showed 150; 22 * 100 / 50 = 44 comes off,
    // leaving 256, which reads as 128.
    if ((a.type & IPF_CENTER) && !stick) value = value - (s * value / 100 - def) * 100 / s;

    Axis &mouse = mouse_axis[player][axis];
    // Spreads the movement between the last two polls over the frame, so a game that reads several
    // times sees the mouse travel rather than jump.
    int position = mouse.previous + cpu_scale_by_frame_position(mouse.current - mouse.previous);
    int delta = position - mouse.used;
    // Remembering the position reached gives each stretch of movement out once: from used = 100 a
    // read at 106 moves by 6, and another read at 106 by 0.
    mouse.used = position;

    // The steps are added per read, not per frame, so a game that reads the port more often moves
    // faster. Opposite inputs held together cancel out.
    if (osd_key_down(decrease_key)) delta -= d;
    if (osd_key_down(increase_key)) delta += d;
    if (osd_joy_down(decrease_joy)) delta -= d;
    if (osd_joy_down(increase_joy)) delta += d;
    // The limit is compared after scaling and converted back: with s = 50 and c = 10, a delta of
    // 30 would show as 15, so it becomes 20, which shows as 10.
    if (c != 0 && (s * delta / 100 < -c || s * delta / 100 > c)) delta = (delta < 0 ? -c : c) * 100 / s;
    if (a.type & IPF_REVERSE) delta = -delta;

    if (stick) {
        // A centring stick that nothing moves drifts back towards its default a little on each
        // read, in steps of 100 / s: at s = 50 that is 2, or one port unit.
        if (delta == 0 && (a.type & IPF_CENTER)) {
            if (value > def * 100 / s)
                delta = -100 / s;
            else if (value < def * 100 / s)
                delta = 100 / s;
        }
        StickAxis &joy = joystick_axis[player][axis];
        // A deflected analog stick sets the position outright and discards key and mouse movement.
        // The previous sample is tested too, so that the frame in which the stick returns to rest
        // is still followed back to the default.
        if (joy.current != 0 || joy.previous != 0) {
            delta = 0;
            int now = joy.current, before = joy.previous;
            // The reversal applied to delta above is lost when delta is cleared, so the stick
            // samples need their own.
            if (a.type & IPF_REVERSE) {
                now = -now;
                before = -before;
            }
            int position_now = before + cpu_scale_by_frame_position(now - before);
            double k = a.mask <= 0xff ? 1.0 / 128 : 1.0 / 32768;
            // The signed distance from the default to the limit on the side the stick leans to.
            // The sign is carried here because the power below works on the absolute position.
            double span = position_now > 0 ? max - def : min - def;
            // Sensitivity bends the curve: at s = 50 the exponent is 2, so position 64 of 128
            // gives a quarter of the travel. From a default of 128 to a maximum of 255 that is
            // 159.75, cut to 159.
            double shaped = std::pow(std::abs(position_now) * k, 100.0 / s) * span + def;
            value = static_cast<int>(shaped) * 100 / s;
        }
    }

    value += delta;
    if (clamped) {
        // The stored value itself is pulled back to the limit, not just the reported one;
        // otherwise movement past the end would have to be undone before the port changed again.
        if (s * value / 100 < min) value = min * 100 / s;
        if (s * value / 100 > max) value = max * 100 / s;
    }
    // Replaces the analog row's bits alone, leaving buttons or switches that share the port as the
    // last update built them.
    port_value[n] = static_cast<uint16_t>((port_value[n] & ~a.mask) | ((s * value / 100) & a.mask));
    // Each analog read adds one value to the recording between the 16 of every update, with
    // nothing to tell them apart, so a playback depends on the same reads happening in the same
    // order.
    input_log_ports(&port_value[n], 1);
}

uint16_t read_input_port(int n) {
    if (n < 0 || n >= MAX_INPUT_PORTS) return 0;
    // Reading has a side effect: each call on an analog port uses up mouse movement and applies
    // key steps.
    if (analog_row[n] >= 0) update_analog_port(n);
    return port_value[n];
}

void poll_analog_inputs() {
    for (int p = 0; p < MAX_INPUT_PORTS; p++) {
        port_value[p] ^= vblank_bits[p];
        // Cleared so that another call before the next update does not flip the bits again.
        vblank_bits[p] = 0;
    }
    osd_poll_joysticks();
    for (int player = 0; player < 4; player++) {
        int x, y;
        // The old samples must be saved before the new poll overwrites them, since
        // update_analog_port moves between the two.
        joystick_axis[player][0].previous = joystick_axis[player][0].current;
        joystick_axis[player][1].previous = joystick_axis[player][1].current;
        osd_analog_joy(player, &x, &y);
        joystick_axis[player][0].current = x;
        joystick_axis[player][1].current = y;
        mouse_axis[player][0].previous = mouse_axis[player][0].current;
        mouse_axis[player][1].previous = mouse_axis[player][1].current;
        osd_mouse_delta(player, &x, &y);
        // The mouse reports movement, so it is summed into a running position, whereas the stick
        // values above are positions and simply replace the old ones.
        mouse_axis[player][0].current += x;
        mouse_axis[player][1].current += y;
    }
}

void reset_analog_inputs() {
    analog_reset.fill(true);
}

void forget_input_presses() {
    // Without this, a key held on one list would count as already pressed on the row with the same
    // number in the next. direction_down needs no clearing because direction_pass rewrites it
    // before use.
    row_pressed.fill(0);
    impulse_left.fill(0);
    std::memset(press_time, 0, sizeof press_time);
}

// Makes one handler per port with the number fixed in its name; the offset argument is ignored.
#define INPUT_PORT_READ(n)                                                                                   \
    uint32_t input_port_##n##_read(uint32_t) {                                                               \
        return read_input_port(n);                                                                           \
    }
INPUT_PORT_READ(0)
INPUT_PORT_READ(1)
INPUT_PORT_READ(2)
INPUT_PORT_READ(3)
INPUT_PORT_READ(4)
INPUT_PORT_READ(5)
INPUT_PORT_READ(6)
INPUT_PORT_READ(7)
INPUT_PORT_READ(8)
INPUT_PORT_READ(9)
INPUT_PORT_READ(10)
INPUT_PORT_READ(11)
INPUT_PORT_READ(12)
INPUT_PORT_READ(13)
INPUT_PORT_READ(14)
INPUT_PORT_READ(15)
#undef INPUT_PORT_READ

void coin_counter_latch(int slot, int value) {
    if (slot < 0 || slot >= COIN_SLOTS) return;
    // Counts the change from zero to nonzero, so a game may write the same level repeatedly: 0, 1,
    // 1, 0, 1 adds two coins.
    if (coin_latch[slot] == 0 && value != 0) coin_count[slot]++;
    coin_latch[slot] = value;
}

void coin_lockout_slot(int slot, int locked) {
    // Any nonzero value makes build_port ignore presses of that coin slot; a slot out of range is
    // ignored.
    if (slot >= 0 && slot < COIN_SLOTS) coin_lockout[slot] = locked;
}

void coin_lockout_all(int locked) {
    for (int &lock : coin_lockout)
        lock = locked;
}

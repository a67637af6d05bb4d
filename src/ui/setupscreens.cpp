// The setup screens. Each builds its menu afresh on every call from the running game's working input
// rows or the default key table, so what it shows is always what is in force; what it edits is those rows
// and that table, which the settings files keep when the run ends.
#include "ui/setupscreens.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver.h"
#include "inptport.h"
#include "inputcodes.h"
#include "machine.h"
#include "osdepend.h"
#include "ui/infoscreens.h"
#include "ui/uitext.h"

namespace {

constexpr int GAME_SCREEN_ENTRIES = 38;     // lines of the dip-switch and game-input screens
constexpr int DEFAULT_SCREEN_ENTRIES = 398; // lines of the default-table screens
constexpr int ARROW_LEFT = 1, ARROW_RIGHT = 2, ARROWS_BOTH = 3;

const char RETURN_TO_MENU[] = "Return to Main Menu";
const char AWAITED_CODE[] = "    "; // the sub-item of a line waiting for its new code

InputPort *working_rows() {
    return active_machine->input_ports;
}

bool is_end(const InputPort *row) {
    return (row->type & IPT_KIND_MASK) == IPT_END;
}

uint32_t kind_of(const InputPort *row) {
    return row->type & IPT_KIND_MASK;
}

// Rows only cheats may use are offered only with the cheat option.
bool allowed(uint32_t type) {
    return !(type & IPF_CHEAT) || game_options.cheat;
}

bool is_analog(const InputPort *row) {
    const uint32_t kind = kind_of(row);
    return kind >= IPT_PADDLE && kind <= IPT_AD_STICK_Y && allowed(row->type);
}

// A list screen's menu as ui_draw_menu takes it: the entries' texts, their sub-items and highlights, and
// the closing line.
struct ListMenu {
    std::vector<const char *> items, subitems;
    std::vector<char> highlights;
    void add(const char *item, const char *subitem, bool highlight = false) {
        items.push_back(item);
        subitems.push_back(subitem);
        highlights.push_back(highlight ? 1 : 0);
    }
    // The closing line and the end marker.
    void finish() {
        add(RETURN_TO_MENU, nullptr);
        items.push_back(nullptr);
        subitems.push_back(nullptr);
        highlights.push_back(0);
    }
    int lines() const { return int(items.size()) - 1; }
    bool on_return_line(int selected) const { return selected == lines() - 1; }
    void draw(int selected, int arrows) const {
        ui_draw_menu(items.data(), subitems.data(), highlights.data(), selected, arrows);
    }
};

// UP and DOWN move the selection, wrapping at both ends.
int move_selection(int selected, int lines) {
    if (osd_key_pressed_repeat(UI_KEY_DOWN, 8)) selected = (selected + 1) % lines;
    if (osd_key_pressed_repeat(UI_KEY_UP, 8)) selected = (selected + lines - 1) % lines;
    return selected;
}

// The keys that leave a list screen: QUIT and CANCEL (and SELECT on the closing line) go back to the
// menu, SETUP closes it all. The screen's next state otherwise.
int leave_or_stay(const ListMenu &menu, int selected, int internal) {
    if ((menu.on_return_line(selected) && osd_key_pressed_once(UI_KEY_SELECT)) ||
        osd_key_pressed_once(UI_KEY_QUIT) || osd_key_pressed_once(UI_KEY_CANCEL)) {
        ui_screen_dirty = 1;
        return 0;
    }
    if (osd_key_pressed_once(UI_KEY_SETUP)) {
        ui_screen_dirty = 1;
        return -1;
    }
    return internal + 1;
}

// The selected line kept within a list that may have shrunk since the last frame.
int selection_in(int internal, int lines) {
    const int selected = internal & 0xff;
    return selected < lines ? selected : 0;
}

// --- Dip switches ---

bool selectable_setting(const InputPort *row) {
    return kind_of(row) == IPT_DIPSWITCH_SETTING && allowed(row->type);
}

// The setting that matches the switch's value among the settings right after it, or NULL.
const InputPort *current_setting(const InputPort *name) {
    for (const InputPort *s = name + 1; kind_of(s) == IPT_DIPSWITCH_SETTING; s++)
        if (s->default_value == name->default_value) return s;
    return nullptr;
}

const InputPort *next_setting(const InputPort *setting) {
    for (const InputPort *s = setting + 1; kind_of(s) == IPT_DIPSWITCH_SETTING; s++)
        if (selectable_setting(s)) return s;
    return nullptr;
}

const InputPort *previous_setting(const InputPort *name, const InputPort *setting) {
    for (const InputPort *s = setting - 1; s > name; s--)
        if (selectable_setting(s)) return s;
    return nullptr;
}

} // namespace

int ui_setup_dip_switches(int state) {
    InputPort *rows = working_rows();
    std::vector<InputPort *> entries;
    ListMenu menu;
    for (InputPort *row = rows; row != nullptr && !is_end(row); row++) {
        if (kind_of(row) != IPT_DIPSWITCH_NAME || (row->type & IPF_UNUSED) || !allowed(row->type)) continue;
        const char *name = input_port_name(row);
        if (name == nullptr) continue;
        if (int(entries.size()) == GAME_SCREEN_ENTRIES) break;
        const InputPort *setting = current_setting(row);
        entries.push_back(row);
        menu.add(name, setting != nullptr ? input_port_name(setting) : "INVALID");
    }
    if (entries.empty()) return 0;
    menu.finish();

    int internal = state - 1;
    int selected = selection_in(internal, menu.lines());
    int arrows = 0;
    if (!menu.on_return_line(selected)) {
        InputPort *name = entries[size_t(selected)];
        const InputPort *setting = current_setting(name);
        if (setting == nullptr) {
            arrows = ARROWS_BOTH;
        } else {
            if (previous_setting(name, setting) != nullptr) arrows |= ARROW_LEFT;
            if (next_setting(setting) != nullptr) arrows |= ARROW_RIGHT;
        }
    }
    menu.draw(selected, arrows);

    selected = move_selection(selected, menu.lines());
    if (!menu.on_return_line(selected)) {
        InputPort *name = entries[size_t(selected)];
        const bool right = osd_key_pressed_repeat(UI_KEY_RIGHT, 8);
        const bool left = osd_key_pressed_repeat(UI_KEY_LEFT, 8);
        if (right || left) {
            const InputPort *setting = current_setting(name);
            const InputPort *to = nullptr;
            // A value that matches no setting goes to the first one. Only a setting row is taken: the row
            // after a switch without settings belongs to something else.
            if (setting == nullptr)
                to = kind_of(name + 1) == IPT_DIPSWITCH_SETTING ? name + 1 : nullptr;
            else
                to = right ? next_setting(setting) : previous_setting(name, setting);
            if (to != nullptr) name->default_value = to->default_value & name->mask;
            ui_screen_dirty = 1;
        }
    }
    internal = selected;
    return leave_or_stay(menu, selected, internal);
}

namespace {

// --- Key and joystick assignment ---

enum class Column { KEY, JOYSTICK };

// The joystick capture's answer this frame: the new code, or -1 while none came. Later matches overwrite
// earlier ones. `cancel_code` is what QUIT or CANCEL leave (-2 for "no change").
int captured_joystick_code(int cancel_code) {
    int code = -1;
    if (osd_key_pressed_once(UI_KEY_QUIT) || osd_key_pressed_once(UI_KEY_CANCEL)) code = cancel_code;
    if (osd_key_pressed_once(KEY_A)) code = JOY_ANY_BUTTON;
    if (osd_key_pressed_once(KEY_B)) code = JOY2_ANY_BUTTON;
    if (osd_key_pressed_once(KEY_N)) code = 0;
    for (int joy = 1; joy < JOY_CODE_COUNT; joy++)
        if (osd_joy_down(joy)) {
            code = joy;
            break;
        }
    return code;
}

constexpr int NO_CHANGE = -2;

// One assignment screen: the lines, the code each line edits and what a captured code does to it.
struct AssignScreen {
    Column column;
    ListMenu menu;
    std::vector<uint16_t *> codes; // the code each entry line edits
    std::vector<std::string> names;
    uint16_t reserved_key_code; // what a reserved key leaves: the code kept, or INPUT_CODE_DEFAULT
    int joystick_cancel_code;   // what QUIT or CANCEL leave while a joystick code is awaited

    const char *code_name(uint16_t code) const {
        return column == Column::KEY ? osd_key_name(code) : osd_joy_name(code);
    }

    int step(int state) {
        if (codes.empty()) return 0;
        menu.finish();
        int internal = state - 1;
        int selected = selection_in(internal, menu.lines());
        const bool capturing = (internal & UI_CAPTURE_FLAG) && !menu.on_return_line(selected);
        if (capturing) {
            menu.subitems[size_t(selected)] = AWAITED_CODE;
            menu.draw(selected, ARROWS_BOTH);
            uint16_t &code = *codes[size_t(selected)];
            if (column == Column::KEY) {
                const int key = osd_scan_new_key();
                if (key == 0) return internal + 1;
                if (!osd_key_reserved(key))
                    code = uint16_t(key);
                else if (reserved_key_code == INPUT_CODE_DEFAULT)
                    code = INPUT_CODE_DEFAULT;
            } else {
                const int joy = captured_joystick_code(joystick_cancel_code);
                if (joy == -1) return internal + 1;
                if (joy != NO_CHANGE) code = uint16_t(joy);
            }
            ui_screen_dirty = 1;
            return selected + 1;
        }
        menu.draw(selected, 0);
        selected = move_selection(selected, menu.lines());
        if (!menu.on_return_line(selected) && osd_key_pressed_once(UI_KEY_SELECT)) {
            ui_screen_dirty = 1;
            return (selected | UI_CAPTURE_FLAG) + 1;
        }
        return leave_or_stay(menu, selected, selected);
    }
};

int default_table_screen(int state, Column column) {
    AssignScreen screen{column, {}, {}, {}, 0, NO_CHANGE};
    // The sub-item texts must stay put while the menu points at them.
    screen.names.reserve(INPUT_KEY_DEFAULT_ROWS);
    for (InputKeyDefault *row = input_key_defaults; (row->type & IPT_KIND_MASK) != IPT_END; row++) {
        uint16_t &code = column == Column::KEY ? row->key : row->joystick;
        if (row->name == nullptr || code == INPUT_CODE_NONE || (row->type & IPF_UNUSED) ||
            !allowed(row->type))
            continue;
        if (int(screen.codes.size()) == DEFAULT_SCREEN_ENTRIES) break;
        screen.codes.push_back(&code);
        screen.names.push_back(screen.code_name(code));
        screen.menu.add(row->name, screen.names.back().c_str());
    }
    screen.reserved_key_code = 0; // a reserved key keeps the row's code
    return screen.step(state);
}

int game_rows_screen(int state, Column column) {
    AssignScreen screen{column, {}, {}, {}, INPUT_CODE_DEFAULT, INPUT_CODE_DEFAULT};
    screen.names.reserve(GAME_SCREEN_ENTRIES);
    for (InputPort *row = working_rows(); row != nullptr && !is_end(row); row++) {
        const char *name = input_port_name(row);
        const uint16_t effective =
            column == Column::KEY ? input_port_key_code(row) : input_port_joystick_code(row);
        if (name == nullptr || effective == INPUT_CODE_NONE) continue;
        if (int(screen.codes.size()) == GAME_SCREEN_ENTRIES) break;
        uint16_t &own = column == Column::KEY ? row->key : row->joystick;
        screen.codes.push_back(&own);
        screen.names.push_back(screen.code_name(effective));
        // Highlighted where the game's assignment no longer follows the default table.
        screen.menu.add(name, screen.names.back().c_str(), own != INPUT_CODE_DEFAULT);
    }
    return screen.step(state);
}

} // namespace

int ui_setup_default_keys(int state) {
    return default_table_screen(state, Column::KEY);
}

int ui_setup_default_joystick(int state) {
    return default_table_screen(state, Column::JOYSTICK);
}

int ui_setup_game_keys(int state) {
    return game_rows_screen(state, Column::KEY);
}

int ui_setup_game_joystick(int state) {
    return game_rows_screen(state, Column::JOYSTICK);
}

// --- Analog controls ---

namespace {

enum AnalogLine { DELTA, REVERSE, SENSITIVITY, ANALOG_LINES };

constexpr uint32_t SENSITIVITY_SHIFT = 8, DELTA_SHIFT = 16;

int field(const InputPort *extension, uint32_t shift) {
    return int((extension->type >> shift) & 0xff);
}

void set_field(InputPort *extension, uint32_t shift, int value) {
    extension->type = (extension->type & ~(0xffu << shift)) | uint32_t(value) << shift;
}

// An analog row's item text: its name and the line's suffix, cut to the slot whatever the name's length.
struct AnalogText {
    char text[UI_ANALOG_TEXT_SLOT];
    char value[8];
};

} // namespace

int ui_setup_analog(int state) {
    std::vector<InputPort *> analog;
    for (InputPort *row = working_rows(); row != nullptr && !is_end(row); row++)
        if (is_analog(row) && kind_of(row + 1) == IPT_EXTENSION) analog.push_back(row);
    if (analog.empty()) return 0;

    static const char *const suffix[ANALOG_LINES] = {" Key/Joy Delta", " Reverse", " Sensitivity"};
    std::vector<AnalogText> texts(analog.size() * ANALOG_LINES);
    ListMenu menu;
    for (size_t i = 0; i < analog.size(); i++) {
        const InputPort *row = analog[i], *extension = row + 1;
        const char *name = input_port_name(row) != nullptr ? input_port_name(row) : "";
        for (int line = 0; line < ANALOG_LINES; line++) {
            AnalogText &t = texts[i * ANALOG_LINES + size_t(line)];
            std::snprintf(t.text, sizeof t.text, "%s%s", name, suffix[line]);
            if (line == DELTA) std::snprintf(t.value, sizeof t.value, "%d", field(extension, DELTA_SHIFT));
            if (line == REVERSE)
                std::snprintf(t.value, sizeof t.value, "%s", (row->type & IPF_REVERSE) ? "On" : "Off");
            if (line == SENSITIVITY)
                std::snprintf(t.value, sizeof t.value, "%3d%%", field(extension, SENSITIVITY_SHIFT));
            menu.add(t.text, t.value);
        }
    }
    menu.finish();

    int selected = selection_in(state - 1, menu.lines());
    menu.draw(selected, menu.on_return_line(selected) ? 0 : ARROWS_BOTH);
    selected = move_selection(selected, menu.lines());
    if (!menu.on_return_line(selected)) {
        const int step = osd_key_pressed_repeat(UI_KEY_RIGHT, 8) ? 1 : 0;
        const int down = osd_key_pressed_repeat(UI_KEY_LEFT, 8) ? 1 : 0;
        InputPort *row = analog[size_t(selected / ANALOG_LINES)], *extension = row + 1;
        const int line = selected % ANALOG_LINES;
        for (int change : {step, -down}) {
            if (change == 0) continue;
            if (line == REVERSE) {
                row->type ^= IPF_REVERSE;
                continue;
            }
            const uint32_t shift = line == DELTA ? DELTA_SHIFT : SENSITIVITY_SHIFT;
            const int value = field(extension, shift) + change;
            if (value >= 1 && value <= 255) set_field(extension, shift, value);
        }
    }
    return leave_or_stay(menu, selected, selected);
}

// --- Joystick calibration ---

namespace {

bool calibration_started;
char calibration_text[2048];

int stop_calibration(int result) {
    calibration_started = false;
    ui_screen_dirty = 1;
    return result;
}

} // namespace

int ui_calibrate_joysticks(int state) {
    int internal = state - 1;
    if (!calibration_started) {
        osd_joy_calibrate_start();
        calibration_started = true;
        calibration_text[0] = '\0';
    }
    const bool waiting = internal & UI_CAPTURE_FLAG;
    if (!waiting) {
        ui_screen_dirty = 1;
        const char *prompt = osd_joy_calibrate_prompt();
        if (prompt == nullptr) {
            osd_joy_calibrate_save();
            return stop_calibration(0);
        }
        std::snprintf(calibration_text, sizeof calibration_text, "%s", prompt);
        internal |= UI_CAPTURE_FLAG;
    }
    ui_draw_message_box(calibration_text);
    if (waiting) {
        if (osd_key_pressed_once(UI_KEY_QUIT) || osd_key_pressed_once(UI_KEY_CANCEL))
            return stop_calibration(0);
        if (osd_key_pressed_once(UI_KEY_SELECT)) {
            osd_joy_calibrate_step();
            internal &= ~UI_CAPTURE_FLAG;
        }
    }
    // The calibration stays under way: the next setup key reopens this screen where it stood.
    if (osd_key_pressed_once(UI_KEY_SETUP)) {
        ui_screen_dirty = 1;
        return -1;
    }
    return internal + 1;
}

// --- Bookkeeping ---

namespace {

std::string count_or_na(uint32_t count, const char *end) {
    return (count != 0 ? std::to_string(count) : std::string("NA")) + end;
}

} // namespace

std::string ui_bookkeeping_text() {
    std::string text = "Tickets dispensed: " + count_or_na(tickets_dispensed, "\n\n");
    static const char *const coins[] = {"Coin A: ", "Coin B: ", "Coin C: "};
    for (int slot = 0; slot < 3; slot++)
        text += coins[slot] + count_or_na(coin_count[slot], "\n");
    return text;
}

int ui_show_bookkeeping(int state) {
    ui_draw_message_box((ui_bookkeeping_text() + ui_return_line()).c_str());
    return ui_text_screen_keys(state);
}

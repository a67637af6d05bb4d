// The graphics library's devices of the game window as an InputHost: its key-state array through the
// scan-code table, its joystick drivers (the DOS-only driver types fall back to its autodetection), its
// mouse, LEDs and the window's close button. With the library on its stub system driver the keyboard
// stays empty: nothing is ever pressed.
#include "dos/host/keys.h"

#include <allegro.h>

#include <array>

#include "dos/input.h"
#include "errorlog.h"

namespace {

// One row links a scan code to a library key; both lookup directions are built from these rows, so
// a key is added or moved in one place only.
struct KeyPair {
    int scan;
    int library;
};

// Scan code (the system's key code, named as in the key names) and the library's key. The right control
// key (84) and AltGr (85) have no scan code of their own on a PC keyboard: the codes stand for the
// library's keys of those names. Scan code 55, the old "PrtSc *" key, is the library's print-screen key,
// so that the keypad's asterisk (114) keeps a key of its own.
constexpr KeyPair KEY_TABLE[] = {
    {1, __allegro_KEY_ESC},
    {2, __allegro_KEY_1},
    {3, __allegro_KEY_2},
    {4, __allegro_KEY_3},
    {5, __allegro_KEY_4},
    {6, __allegro_KEY_5},
    {7, __allegro_KEY_6},
    {8, __allegro_KEY_7},
    {9, __allegro_KEY_8},
    {10, __allegro_KEY_9},
    {11, __allegro_KEY_0},
    {12, __allegro_KEY_MINUS},
    {13, __allegro_KEY_EQUALS},
    {14, __allegro_KEY_BACKSPACE},
    {15, __allegro_KEY_TAB},
    {16, __allegro_KEY_Q},
    {17, __allegro_KEY_W},
    {18, __allegro_KEY_E},
    {19, __allegro_KEY_R},
    {20, __allegro_KEY_T},
    {21, __allegro_KEY_Y},
    {22, __allegro_KEY_U},
    {23, __allegro_KEY_I},
    {24, __allegro_KEY_O},
    {25, __allegro_KEY_P},
    {26, __allegro_KEY_OPENBRACE},
    {27, __allegro_KEY_CLOSEBRACE},
    {28, __allegro_KEY_ENTER},
    {29, __allegro_KEY_LCONTROL},
    {30, __allegro_KEY_A},
    {31, __allegro_KEY_S},
    {32, __allegro_KEY_D},
    {33, __allegro_KEY_F},
    {34, __allegro_KEY_G},
    {35, __allegro_KEY_H},
    {36, __allegro_KEY_J},
    {37, __allegro_KEY_K},
    {38, __allegro_KEY_L},
    {39, __allegro_KEY_COLON},
    {40, __allegro_KEY_QUOTE},
    {41, __allegro_KEY_TILDE},
    {42, __allegro_KEY_LSHIFT},
    {44, __allegro_KEY_Z},
    {45, __allegro_KEY_X},
    {46, __allegro_KEY_C},
    {47, __allegro_KEY_V},
    {48, __allegro_KEY_B},
    {49, __allegro_KEY_N},
    {50, __allegro_KEY_M},
    {51, __allegro_KEY_COMMA},
    {52, __allegro_KEY_STOP},
    {53, __allegro_KEY_SLASH},
    {54, __allegro_KEY_RSHIFT},
    {55, __allegro_KEY_PRTSCR},
    {56, __allegro_KEY_ALT},
    {57, __allegro_KEY_SPACE},
    {58, __allegro_KEY_CAPSLOCK},
    {59, __allegro_KEY_F1},
    {60, __allegro_KEY_F2},
    {61, __allegro_KEY_F3},
    {62, __allegro_KEY_F4},
    {63, __allegro_KEY_F5},
    {64, __allegro_KEY_F6},
    {65, __allegro_KEY_F7},
    {66, __allegro_KEY_F8},
    {67, __allegro_KEY_F9},
    {68, __allegro_KEY_F10},
    {69, __allegro_KEY_NUMLOCK},
    {70, __allegro_KEY_SCRLOCK},
    {71, __allegro_KEY_HOME},
    {72, __allegro_KEY_UP},
    {73, __allegro_KEY_PGUP},
    {74, __allegro_KEY_MINUS_PAD},
    {75, __allegro_KEY_LEFT},
    {76, __allegro_KEY_5_PAD},
    {77, __allegro_KEY_RIGHT},
    {78, __allegro_KEY_PLUS_PAD},
    {79, __allegro_KEY_END},
    {80, __allegro_KEY_DOWN},
    {81, __allegro_KEY_PGDN},
    {82, __allegro_KEY_INSERT},
    {83, __allegro_KEY_DEL},
    {84, __allegro_KEY_RCONTROL},
    {85, __allegro_KEY_ALTGR},
    {87, __allegro_KEY_F11},
    {88, __allegro_KEY_F12},
    {101, __allegro_KEY_1_PAD},
    {102, __allegro_KEY_2_PAD},
    {103, __allegro_KEY_3_PAD},
    {104, __allegro_KEY_4_PAD},
    {106, __allegro_KEY_6_PAD},
    {107, __allegro_KEY_7_PAD},
    {108, __allegro_KEY_8_PAD},
    {109, __allegro_KEY_9_PAD},
    {110, __allegro_KEY_0_PAD},
    {111, __allegro_KEY_DEL_PAD},
    {112, __allegro_KEY_EQUALS_PAD},
    {113, __allegro_KEY_SLASH_PAD},
    {114, __allegro_KEY_ASTERISK},
    {115, __allegro_KEY_ENTER_PAD},
};

// One more than the highest scan code in the table (115). A row with a larger code needs this
// raised too: the maps are filled at compile time, where an index out of range does not compile.
constexpr int SCAN_CODES = 116;

// Both arrays start as zeros, and 0 means "no such key" in either direction. Scan codes the table
// skips, such as 43 or 105, keep that 0.
struct KeyMaps {
    std::array<int, SCAN_CODES> to_library{};
    std::array<int, __allegro_KEY_MAX> to_scan{};
};

// Fills both directions in one pass. Each library key must stand in one row only, since a later
// row would overwrite its scan code in to_scan while to_library kept both.
constexpr KeyMaps make_key_maps() {
    KeyMaps maps;
    for (const KeyPair &pair : KEY_TABLE) {
        maps.to_library[pair.scan] = pair.library;
        maps.to_scan[pair.library] = pair.scan;
    }
    return maps;
}

constexpr KeyMaps KEY_MAPS = make_key_maps();

// Looks for a driver by its ID in the list the system driver supplies, or in the library's
// built-in list when it supplies none. The entry with a null driver pointer ends the list.
bool has_driver(int type) {
    _DRIVER_INFO *list = system_driver != nullptr && system_driver->joystick_drivers != nullptr
                             ? system_driver->joystick_drivers()
                             : _joystick_driver_list;
    for (_DRIVER_INFO *d = list; d != nullptr && d->driver != nullptr; d++)
        if (d->id == type) return true;
    return false;
}

// The joystick types of the configuration name DOS drivers; where this library has no such driver, its
// autodetection picks the platform's own.
int library_joystick_type(uint32_t driver) {
    if (driver == 0) return JOY_TYPE_NONE;
    // An ID the platform does have is passed through unchanged, so that an explicit choice is
    // honoured.
    if (has_driver(static_cast<int>(driver))) return static_cast<int>(driver);
    static bool told = false;
    if (!told) {
        // The type is four characters packed into one number, highest byte first: 0x41424344 is
        // logged as "ABCD". The static flag keeps this to one message per run, as
        // joystick_driver_is comes through here too.
        logerror("Joystick driver %c%c%c%c is not available here, using autodetection\n", char(driver >> 24),
                 char(driver >> 16), char(driver >> 8), char(driver));
        told = true;
    }
    return JOY_TYPE_AUTODETECT;
}

// A program that never started the library (a test of the core) has no devices at all.
bool library_running() {
    return system_driver != nullptr;
}

// Directions and axes are read from the first stick only, and only when it has at least two axes.
// That makes axis indexes 0 and 1 valid for the callers.
bool stick_usable(int j) {
    return j >= 0 && j < num_joysticks && joy[j].num_sticks > 0 && joy[j].stick[0].num_axis >= 2;
}

// Holds no state of its own: everything is read from the library's globals. Installing and
// removing devices depends on the library running, most other calls on the device's driver being
// present, so a missing device gives neutral answers such as 0, false or an empty name.
class AllegroInputHost final : public InputHost {
  public:
    // The leading :: picks the library's function; without it the name would mean this method. The
    // other wrappers that share a name with a library function do the same.
    int install_keyboard() override { return library_running() ? ::install_keyboard() : -1; }
    void remove_keyboard() override {
        if (library_running()) ::remove_keyboard();
    }
    bool key_held(int scan) override {
        if (scan <= 0 || scan >= SCAN_CODES) return false;
        int library = KEY_MAPS.to_library[scan];
        // Key 0 has to be ruled out first, because it marks a scan code without a library key and
        // is no real index into the key array.
        return library != 0 && key[library] != 0;
    }
    void clear_key_buffer() override {
        if (keyboard_driver != nullptr) clear_keybuf();
    }
    int read_key() override {
        if (keyboard_driver == nullptr) return 0; // nothing would ever come
        // Waits until a key comes. The library returns its key code in the high byte and the
        // character in the low one, so the shift leaves the key code; a key outside the table
        // comes back as 0.
        return library_key_to_scan(readkey() >> 8);
    }
    void set_leds(int flags) override {
        if (keyboard_driver != nullptr) ::set_leds(flags);
    }

    int load_joystick_calibration() override { return library_running() ? load_joystick_data(nullptr) : -1; }
    bool joystick_driver_is(uint32_t driver) override {
        if (joystick_driver == nullptr || joystick_driver == &joystick_none) return false;
        // The configured type goes through the same mapping as in install_joystick. A type this
        // platform lacks becomes autodetection, and then whichever real driver is running counts
        // as a match.
        int type = library_joystick_type(driver);
        return type == JOY_TYPE_AUTODETECT || type == joystick_driver->id;
    }
    int install_joystick(uint32_t driver) override {
        if (!library_running()) return -1;
        int result = ::install_joystick(library_joystick_type(driver));
        // The library can report success while only its "no joystick" driver is in place, so that
        // case is turned into a failure as well.
        return result != 0 || joystick_driver == nullptr || joystick_driver == &joystick_none ? -1 : 0;
    }
    void remove_joystick() override {
        if (library_running()) ::remove_joystick();
    }
    const char *joystick_driver_name() override {
        return joystick_driver != nullptr && joystick_driver->ascii_name != nullptr
                   ? joystick_driver->ascii_name
                   : "";
    }
    const char *joystick_driver_description() override {
        return joystick_driver != nullptr && joystick_driver->desc != nullptr ? joystick_driver->desc : "";
    }
    int joystick_count() override { return num_joysticks; }
    void poll_joysticks() override {
        if (joystick_driver != nullptr) poll_joystick();
    }
    bool joystick_direction(int j, int direction) override {
        if (!stick_usable(j)) return false;
        // Directions come in pairs per axis: 0 and 1 are the two ends of axis 0, 2 and 3 those of
        // axis 1. Direction 3 gives axis 3 / 2 = 1 and, being odd, its d2 end.
        const JOYSTICK_AXIS_INFO &axis = joy[j].stick[0].axis[direction / 2];
        return (direction % 2 == 0 ? axis.d1 : axis.d2) != 0;
    }
    bool joystick_button(int j, int button) override {
        return j >= 0 && j < num_joysticks && button < joy[j].num_buttons && joy[j].button[button].b != 0;
    }
    int joystick_axis(int j, int axis) override {
        // An unusable stick reads as 0, the centre position, so it looks like a stick at rest.
        return stick_usable(j) ? joy[j].stick[0].axis[axis].pos : 0;
    }
    bool joystick_needs_calibration(int j) override {
        return j >= 0 && j < num_joysticks && (joy[j].flags & JOYFLAG_CALIBRATE) != 0;
    }
    // Names the next calibration step for the user. The library calibrates in steps:
    // calibrate_joystick performs one, and joystick_needs_calibration stays true while more
    // remain.
    const char *joystick_calibration_prompt(int j) override {
        return joystick_driver != nullptr ? calibrate_joystick_name(j) : nullptr;
    }
    void calibrate_joystick(int j) override {
        if (joystick_driver != nullptr) ::calibrate_joystick(j);
    }
    void save_joystick_calibration() override {
        if (joystick_driver != nullptr) save_joystick_data(nullptr);
    }

    int install_mouse() override { return library_running() ? ::install_mouse() : -1; }
    // Keeps the lowest three bits, one per button: a state of 9 (binary 1001) is returned as 1.
    int mouse_buttons() override { return mouse_b & 7; }
    void mouse_mickeys(int *dx, int *dy) override {
        *dx = *dy = 0;
        // Gives the movement since the previous call, so each call uses it up. The outputs are
        // zeroed beforehand so that they are defined without a mouse driver.
        if (mouse_driver != nullptr) get_mouse_mickeys(dx, dy);
    }

    void on_window_close(void (*action)()) override {
        // The library may call the action outside the main flow of the program, so it should do
        // very little, such as setting a flag.
        if (library_running()) set_close_button_callback(action);
    }
};

AllegroInputHost the_host;

} // namespace

InputHost &allegro_input_host() {
    return the_host;
}

// Codes outside 1..115 and gaps in the table both give 0, so a caller has a single "no key" value
// to test.
int scan_to_library_key(int scan) {
    return scan > 0 && scan < SCAN_CODES ? KEY_MAPS.to_library[scan] : 0;
}

// The reverse lookup, which read_key also relies on; library keys that no table row names give 0.
int library_key_to_scan(int library_key) {
    return library_key > 0 && library_key < __allegro_KEY_MAX ? KEY_MAPS.to_scan[library_key] : 0;
}

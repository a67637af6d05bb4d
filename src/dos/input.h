// Keyboard, joysticks and mouse: the key, joystick and user-interface code tests the rest of the system
// asks through osd_ calls, the user-interface key map, key names, joystick install and calibration, the
// mouse and the keyboard LEDs. What the devices report comes from an InputHost: the graphics library's
// devices of the game window in a run, a stand-in in tests.
#pragma once

#include <cstdint>

// What the input devices report, in the system's own codes: keys by scan code (1-115), joysticks by
// number (0-3) with stick 0's digital directions and the positions of its two axes (-128..128).
class InputHost {
  public:
    virtual ~InputHost() = default;
    virtual int install_keyboard() = 0; // 0 when installed
    virtual void remove_keyboard() = 0;
    virtual bool key_held(int scan) = 0;
    virtual void clear_key_buffer() = 0;
    virtual int read_key() = 0; // waits for a key; its scan code, 0 when it has none
    virtual void set_leds(int flags) = 0;

    // Loads the calibration of the configuration file and installs the joystick driver it names; 0 when
    // found.
    virtual int load_joystick_calibration() = 0;
    virtual bool joystick_driver_is(uint32_t driver) = 0; // the installed driver serves this type
    virtual int install_joystick(uint32_t driver) = 0;    // 0 when installed
    virtual void remove_joystick() = 0;
    virtual const char *joystick_driver_name() = 0;
    virtual const char *joystick_driver_description() = 0;
    virtual int joystick_count() = 0;
    virtual void poll_joysticks() = 0;
    virtual bool joystick_direction(int joystick, int direction) = 0; // 0 left, 1 right, 2 up, 3 down
    virtual bool joystick_button(int joystick, int button) = 0;       // buttons 0-9
    virtual int joystick_axis(int joystick, int axis) = 0;
    virtual bool joystick_needs_calibration(int joystick) = 0;
    virtual const char *joystick_calibration_prompt(int joystick) = 0;
    virtual void calibrate_joystick(int joystick) = 0;
    virtual void save_joystick_calibration() = 0;

    virtual int install_mouse() = 0; // number of buttons, or below 0 without a mouse
    virtual int mouse_buttons() = 0; // bit 0 button 1, bit 1 button 2, bit 2 button 3
    virtual void mouse_mickeys(int *dx, int *dy) = 0;

    // The game window's close button: `action` runs (on any thread) when the user closes it.
    virtual void on_window_close(void (*action)()) = 0;
};

// The host that input_open and the osd_ tests use. Tests put a stand-in of their own; NULL goes back to
// the graphics library's devices.
void set_input_host(InputHost *host);
InputHost &input_host();

// --- Around a run (osd_open_devices, osd_close_devices) ---
int input_open();
void input_close();

// The key a user-interface code stands for (129-152); any other code comes back as it is.
int map_ui_key(int code);

// Set once the user closed the game window; the frame's end then stops the run as the quit key does.
bool input_window_closed();

// The LED bits in the library's flags.
constexpr int LED_FLAG_SCROLL_LOCK = 0x100;
constexpr int LED_FLAG_NUM_LOCK = 0x200;
constexpr int LED_FLAG_CAPS_LOCK = 0x400;
// The LED state last sent to the keyboard.
int input_led_state();

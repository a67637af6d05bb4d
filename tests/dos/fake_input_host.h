// A stand-in for the input devices: keys held by scan code, joysticks with their directions, buttons and
// axes, a mouse and the calls the platform made. Installed for its lifetime.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "dos/input.h"

// Answers the input calls from plain public fields: a test sets a field and the code under test
// sees it at its next call. The constructor installs the object as the input host and the
// destructor sets the host to null, so two of them must not overlap. Installs, removals, polls and
// the loading, running and saving of calibration add a word to `calls` in order, while queries
// such as key_held leave no trace there. Installing a joystick and loading its calibration both
// set installed_driver, which joystick_driver_is compares.
class FakeInputHost final : public InputHost {
  public:
    FakeInputHost() { set_input_host(this); }
    ~FakeInputHost() override { set_input_host(nullptr); }

    std::array<bool, 128> keys{};
    int joysticks = 0;
    bool direction[4][4] = {}; // left, right, up, down
    bool button[4][10] = {};
    int axis[4][2] = {};
    int mice_buttons = 0;
    int mickey_x = 0, mickey_y = 0;
    bool has_mouse = true;
    bool calibration_saved = false; // the configuration file holds calibration data
    uint32_t calibrated_driver = 0; // ... for this driver
    bool joystick_present = true;
    uint32_t installed_driver = 0;
    std::vector<int> leds_sent;
    std::vector<std::string> calls;
    std::vector<int> key_queue; // keys read_key hands out
    std::array<bool, 4> needs_calibration{};
    void (*close_action)() = nullptr;
    // Counted down by poll_joysticks: with 2, the second poll runs close_action and later polls do
    // nothing, as the count stays at 0.
    int close_after_polls = 0;
    bool keyboard_present = true; // false: the install finds none, as on a machine without a display

    int install_keyboard() override {
        calls.push_back("install_keyboard");
        return keyboard_present ? 0 : -1;
    }
    void remove_keyboard() override { calls.push_back("remove_keyboard"); }
    // Codes outside 1 to 127 count as not held, and the range is tested before the array is
    // indexed.
    bool key_held(int scan) override { return scan > 0 && scan < 128 && keys[scan]; }
    void clear_key_buffer() override { calls.push_back("clear_key_buffer"); }
    int read_key() override {
        if (key_queue.empty()) return 0;
        int k = key_queue.front();
        key_queue.erase(key_queue.begin());
        return k;
    }
    void set_leds(int flags) override { leds_sent.push_back(flags); }

    // A failed load leaves installed_driver as it was.
    int load_joystick_calibration() override {
        calls.push_back("load_calibration");
        if (!calibration_saved) return -1;
        installed_driver = calibrated_driver;
        return 0;
    }
    // Asking for driver 0 gives true while nothing is installed.
    bool joystick_driver_is(uint32_t driver) override { return installed_driver == driver; }
    int install_joystick(uint32_t driver) override {
        calls.push_back("install_joystick");
        if (!joystick_present) return -1;
        installed_driver = driver;
        return 0;
    }
    void remove_joystick() override {
        calls.push_back("remove_joystick");
        installed_driver = 0;
    }
    const char *joystick_driver_name() override { return "Fake"; }
    const char *joystick_driver_description() override { return "stick"; }
    int joystick_count() override { return joysticks; }
    void poll_joysticks() override {
        calls.push_back("poll_joysticks");
        // The user closes the game window after this many polls (one a frame).
        if (close_after_polls > 0 && --close_after_polls == 0 && close_action != nullptr) close_action();
    }
    bool joystick_direction(int j, int d) override { return direction[j][d]; }
    bool joystick_button(int j, int b) override { return button[j][b]; }
    int joystick_axis(int j, int a) override { return axis[j][a]; }
    bool joystick_needs_calibration(int j) override { return needs_calibration[j]; }
    // The text is kept in `prompts`, so the returned pointer stays good until the next call for
    // the same joystick.
    const char *joystick_calibration_prompt(int j) override {
        prompts[j] = "Centre joystick " + std::to_string(j);
        return prompts[j].c_str();
    }
    void calibrate_joystick(int j) override {
        calls.push_back("calibrate " + std::to_string(j));
        needs_calibration[j] = false;
    }
    void save_joystick_calibration() override { calls.push_back("save_calibration"); }

    int install_mouse() override {
        calls.push_back("install_mouse");
        return has_mouse ? 3 : -1;
    }
    int mouse_buttons() override { return mice_buttons; }
    // Movement is handed out once: a second read without new values gives 0, 0.
    void mouse_mickeys(int *dx, int *dy) override {
        *dx = mickey_x;
        *dy = mickey_y;
        mickey_x = mickey_y = 0;
    }
    void on_window_close(void (*action)()) override { close_action = action; }

    // Lets go of keys, directions and joystick buttons; axes, mouse state and queued keys stay.
    void release_all() {
        keys = {};
        for (auto &d : direction)
            for (bool &b : d)
                b = false;
        for (auto &j : button)
            for (bool &b : j)
                b = false;
    }

  private:
    std::string prompts[4];
};

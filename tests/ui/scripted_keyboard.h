// A keyboard for the user interface's modal loops: the keys of a fake host, changed by a script as the loop
// goes. `before` and `after` run around every key question the platform asks of it, `before_read` before
// every key a modal screen reads.
#pragma once

#include <functional>
#include <vector>

#include "../dos/fake_input_host.h"
#include "dos/frameout.h"
#include "inputcodes.h"
#include "osdepend.h"

class ScriptedKeyboard final : public InputHost {
  public:
    FakeInputHost base; // the keys, and every device but the keys
    std::function<void(int scan)> before, after;
    // Runs before each key a modal screen waits for, when the screen has drawn itself.
    std::function<void()> before_read;

    ScriptedKeyboard() { set_input_host(this); }
    ~ScriptedKeyboard() override { set_input_host(nullptr); }
    void hold(const std::vector<int> &keys) {
        base.release_all();
        for (int k : keys)
            base.keys[k] = true;
    }

    bool key_held(int scan) override {
        if (before) before(scan);
        const bool held = base.key_held(scan);
        if (after) after(scan);
        return held;
    }
    int install_keyboard() override { return base.install_keyboard(); }
    void remove_keyboard() override { base.remove_keyboard(); }
    void clear_key_buffer() override { base.clear_key_buffer(); }
    int read_key() override {
        if (before_read) before_read();
        return base.read_key();
    }
    void set_leds(int flags) override { base.set_leds(flags); }
    int load_joystick_calibration() override { return base.load_joystick_calibration(); }
    bool joystick_driver_is(uint32_t driver) override { return base.joystick_driver_is(driver); }
    int install_joystick(uint32_t driver) override { return base.install_joystick(driver); }
    void remove_joystick() override { base.remove_joystick(); }
    const char *joystick_driver_name() override { return base.joystick_driver_name(); }
    const char *joystick_driver_description() override { return base.joystick_driver_description(); }
    int joystick_count() override { return base.joystick_count(); }
    void poll_joysticks() override { base.poll_joysticks(); }
    bool joystick_direction(int j, int d) override { return base.joystick_direction(j, d); }
    bool joystick_button(int j, int b) override { return base.joystick_button(j, b); }
    int joystick_axis(int j, int a) override { return base.joystick_axis(j, a); }
    bool joystick_needs_calibration(int j) override { return base.joystick_needs_calibration(j); }
    const char *joystick_calibration_prompt(int j) override { return base.joystick_calibration_prompt(j); }
    void calibrate_joystick(int j) override { base.calibrate_joystick(j); }
    void save_joystick_calibration() override { base.save_joystick_calibration(); }
    int install_mouse() override { return base.install_mouse(); }
    int mouse_buttons() override { return base.mouse_buttons(); }
    void mouse_mickeys(int *dx, int *dy) override { base.mouse_mickeys(dx, dy); }
    void on_window_close(void (*action)()) override { base.on_window_close(action); }
};

using Keys = std::vector<int>;

// Keys by the number of frames the loop has output so far (entry 0 holds until the first frame output);
// after the script, ESC, which ends every loop.
struct FrameScript {
    ScriptedKeyboard keyboard;
    std::vector<Keys> frames;
    int first_frame = frames_shown.frames;

    explicit FrameScript(std::vector<Keys> script) : frames(std::move(script)) {
        for (int code = 1; code <= KEY_CODE_COUNT; code++)
            osd_key_pressed_once(code);
        keyboard.before = [this](int) {
            const size_t n = size_t(frames_shown.frames - first_frame);
            keyboard.hold(n < frames.size() ? frames[n] : Keys{KEY_ESC});
        };
    }
    int frames_output() const { return frames_shown.frames - first_frame; }
};

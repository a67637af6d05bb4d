// An input host that hands every question to another one: a stand-in derives from it and changes only what
// it needs, while the devices of the host it wraps answer the rest.
#pragma once

#include "dos/input.h"

// Passes each device call straight to the host it was given and returns that host's answer,
// keeping no state but the reference. A derived class overrides the calls it wants to change, and
// code that holds an InputHost reaches those overrides through the virtual functions. The wrapped
// host does not see them: a call it makes on itself stays inside it.
class ForwardingInputHost : public InputHost {
  public:
    // The target is borrowed, neither copied nor owned, so it has to outlive this object.
    explicit ForwardingInputHost(InputHost &target) : target_(target) {}

    int install_keyboard() override { return target_.install_keyboard(); }
    void remove_keyboard() override { target_.remove_keyboard(); }
    bool key_held(int scan) override { return target_.key_held(scan); }
    void clear_key_buffer() override { target_.clear_key_buffer(); }
    int read_key() override { return target_.read_key(); }
    void set_leds(int flags) override { target_.set_leds(flags); }
    int load_joystick_calibration() override { return target_.load_joystick_calibration(); }
    bool joystick_driver_is(uint32_t driver) override { return target_.joystick_driver_is(driver); }
    int install_joystick(uint32_t driver) override { return target_.install_joystick(driver); }
    void remove_joystick() override { target_.remove_joystick(); }
    const char *joystick_driver_name() override { return target_.joystick_driver_name(); }
    const char *joystick_driver_description() override { return target_.joystick_driver_description(); }
    int joystick_count() override { return target_.joystick_count(); }
    void poll_joysticks() override { target_.poll_joysticks(); }
    bool joystick_direction(int j, int d) override { return target_.joystick_direction(j, d); }
    bool joystick_button(int j, int b) override { return target_.joystick_button(j, b); }
    int joystick_axis(int j, int a) override { return target_.joystick_axis(j, a); }
    bool joystick_needs_calibration(int j) override { return target_.joystick_needs_calibration(j); }
    const char *joystick_calibration_prompt(int j) override { return target_.joystick_calibration_prompt(j); }
    void calibrate_joystick(int j) override { target_.calibrate_joystick(j); }
    void save_joystick_calibration() override { target_.save_joystick_calibration(); }
    int install_mouse() override { return target_.install_mouse(); }
    int mouse_buttons() override { return target_.mouse_buttons(); }
    void mouse_mickeys(int *dx, int *dy) override { target_.mouse_mickeys(dx, dy); }
    // The pointer goes on to the target, so a derived class that wants to fire the action itself
    // must override this and keep the pointer.
    void on_window_close(void (*action)()) override { target_.on_window_close(action); }

  protected:
    // Protected so that an override can still ask the wrapped host, for example to note a call and
    // then pass it on.
    InputHost &target_;
};

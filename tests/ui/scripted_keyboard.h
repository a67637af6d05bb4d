// A keyboard for the user interface's modal loops: the keys of a fake host, changed by a script as the loop
// goes. `before` and `after` run around every key question the platform asks of it, `before_read` before
// every key a modal screen reads.
#pragma once

#include <functional>
#include <vector>

#include "../dos/fake_input_host.h"
#include "../dos/forwarding_input_host.h"
#include "dos/frameout.h"
#include "inputcodes.h"
#include "osdepend.h"

class ScriptedKeyboard final : public ForwardingInputHost {
  public:
    FakeInputHost base; // the keys, and every device but the keys
    std::function<void(int scan)> before, after;
    // Runs before each key a modal screen waits for, when the screen has drawn itself.
    std::function<void()> before_read;

    ScriptedKeyboard() : ForwardingInputHost(base) { set_input_host(this); }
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
    int read_key() override {
        if (before_read) before_read();
        return base.read_key();
    }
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

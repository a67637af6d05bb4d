// The sliders: their list, the keys that pick and change them, the limits of every value, the relative
// channel volume with its reference, and where a slider is drawn.
#include "ui/sliders.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "../dos/fake_input_host.h"
#include "devices/vector.h"
#include "dos/video.h"
#include "inputcodes.h"
#include "machine.h"
#include "osdepend.h"
#include "sound/sndintrf.h"
#include "sound/streams.h"
#include "ui_screen.h"

namespace {

void silence(int, void *buffer, int length) {
    std::memset(buffer, 0, size_t(length) * 2);
}

class Sliders : public ::testing::Test {
  protected:
    UiScreen screen{320, 224};
    FakeInputHost keyboard;
    int fm = -1, ssg = -1;

    void SetUp() override {
        sound_reset_channel_count();
        streams_start();
        fm = stream_init("FM", 44100, 16, 0, silence);
        ssg = stream_init("SSG", 44100, 16, 0, silence);
        ASSERT_EQ(fm, 0);
        ASSERT_EQ(ssg, 1);
        for (int code = 1; code <= KEY_CODE_COUNT; code++)
            osd_key_pressed_once(code);
        osd_set_gamma(1.0f);
        osd_set_brightness(100);
        osd_set_master_volume_db(0);
        ui_sliders_build();
    }
    void TearDown() override { streams_stop(); }

    // Calls the slider's handler with these keys held.
    void change(int slider, int increment, std::initializer_list<int> held = {}) {
        keyboard.release_all();
        for (int k : held)
            keyboard.keys[k] = true;
        const UiSlider &s = ui_slider_list()[slider];
        s.handler(increment, s.argument);
        keyboard.release_all();
    }
    // One step with these keys held; its new state.
    int step(int state, std::initializer_list<int> held) {
        keyboard.release_all();
        for (int k : held)
            keyboard.keys[k] = true;
        const int next = ui_sliders_step(state);
        keyboard.release_all();
        return next;
    }
    // The slider's text line, centred at the bottom of the area.
    std::string shown(int length) { return screen.text_at((320 - length * 6) / 2, 224 - 16 + 2, length); }
};

TEST_F(Sliders, ListHoldsVolumeEachNamedChannelBrightnessAndGamma) {
    ASSERT_EQ(ui_slider_count(), 5);
    const UiSlider *s = ui_slider_list();
    EXPECT_EQ(s[0].handler, ui_slider_volume);
    EXPECT_EQ(s[1].handler, ui_slider_channel_volume);
    EXPECT_EQ(s[1].argument, fm);
    EXPECT_EQ(s[2].argument, ssg);
    EXPECT_EQ(s[3].handler, ui_slider_brightness);
    EXPECT_EQ(s[4].handler, ui_slider_gamma);
}

TEST_F(Sliders, UpDownWrapAndReopeningShowsTheLastSlider) {
    EXPECT_EQ(step(1, {KEY_TILDE}), 0); // the first slider shown last, whatever was shown before
    int state = step(-1, {});
    EXPECT_EQ(state, 1);
    EXPECT_EQ(shown(12), "Volume   0dB");
    state = step(state, {KEY_UP});
    EXPECT_EQ(state, 5);
    EXPECT_EQ(shown(10), "Gamma 1.00");
    state = step(state, {});
    state = step(state, {KEY_DOWN});
    EXPECT_EQ(state, 1);
    state = step(state, {});
    state = step(state, {KEY_DOWN});
    EXPECT_EQ(shown(14), "FM Volume 100%");
    // The sliders key closes them and asks for a redraw; -1 reopens the slider last shown.
    ui_screen_dirty = 0;
    EXPECT_EQ(step(state, {KEY_TILDE}), 0);
    EXPECT_EQ(ui_screen_dirty, 1);
    EXPECT_EQ(step(-1, {}), 2);
}

TEST_F(Sliders, RightAndLeftChangeTheValueWithinItsLimits) {
    struct Case {
        int slider;
        int start; // volume in dB, brightness or channel volume
        int increment;
        std::initializer_list<int> held;
        int expected;
    } cases[] = {
        {0, 0, 1, {}, 0},    {0, -32, -1, {}, -32},       {0, -10, 1, {}, -9}, {3, 100, 1, {}, 100},
        {3, 50, -1, {}, 45}, {3, 2, -1, {}, 0},           {1, 98, 1, {}, 100}, {1, 98, 1, {KEY_LCTRL}, 99},
        {1, 3, -1, {}, 0},   {1, 50, 1, {KEY_RCTRL}, 51},
    };
    for (const Case &c : cases) {
        if (c.slider == 0) osd_set_master_volume_db(c.start);
        if (c.slider == 3) osd_set_brightness(c.start);
        if (c.slider == 1) stream_set_volume(fm, c.start);
        change(c.slider, c.increment, c.held);
        const int now = c.slider == 0   ? osd_get_master_volume_db()
                        : c.slider == 3 ? osd_get_brightness()
                                        : stream_get_volume(fm);
        EXPECT_EQ(now, c.expected) << "slider " << c.slider << " from " << c.start;
    }
    osd_set_gamma(2.0f);
    change(4, 1);
    EXPECT_FLOAT_EQ(osd_get_gamma(), 2.0f);
    osd_set_gamma(0.5f);
    change(4, -1);
    EXPECT_FLOAT_EQ(osd_get_gamma(), 0.5f);
    EXPECT_EQ(shown(10), "Gamma 0.50");
}

TEST_F(Sliders, GammaOfAVectorMachineIsTheVectorDisplays) {
    screen.spec.video_attributes |= VIDEO_IS_VECTOR;
    ASSERT_EQ(vector_start(), 0);
    change(4, 1);
    EXPECT_FLOAT_EQ(vector_get_gamma(), 1.05f);
    EXPECT_FLOAT_EQ(osd_get_gamma(), 1.0f) << "the display's gamma stays";
    EXPECT_EQ(shown(10), "Gamma 1.05");
    EXPECT_EQ(vector_gamma_table()[64], 68) << "the beam intensities follow the new gamma";
    vector_set_gamma(2.0f);
    change(4, 1);
    EXPECT_FLOAT_EQ(vector_get_gamma(), 2.0f);
    vector_stop();
    screen.spec.video_attributes &= ~VIDEO_IS_VECTOR;
}

TEST_F(Sliders, ShiftSetsEveryChannel) {
    stream_set_volume(fm, 50);
    stream_set_volume(ssg, 20);
    change(1, 1, {KEY_LSHIFT});
    EXPECT_EQ(stream_get_volume(fm), 55);
    EXPECT_EQ(stream_get_volume(ssg), 55);
    EXPECT_EQ(shown(24), "ALL CHANNELS Volume  55%");
}

TEST_F(Sliders, RelativeStepsKeepTheProportionsAndStopBeforeAChannelPassesAHundred) {
    stream_set_volume(fm, 40);
    stream_set_volume(ssg, 80);
    change(1, 1, {KEY_ALT});
    EXPECT_EQ(stream_get_volume(fm), 45);
    EXPECT_EQ(stream_get_volume(ssg), 90);
    EXPECT_EQ(shown(26), "ALL CHANNELS Relative  45%");
    change(1, 1, {KEY_ALT});
    EXPECT_EQ(stream_get_volume(ssg), 100);
    // 55 / 40 of 80 would be 110: nothing changes.
    change(1, 1, {KEY_ALTGR});
    EXPECT_EQ(stream_get_volume(fm), 50);
    EXPECT_EQ(stream_get_volume(ssg), 100);
    // An absolute step makes the next relative step take the volumes of then as its reference.
    change(2, -1);
    change(2, -1);
    EXPECT_EQ(stream_get_volume(ssg), 90);
    change(1, 1, {KEY_ALT});
    EXPECT_EQ(stream_get_volume(fm), 55);
    EXPECT_EQ(stream_get_volume(ssg), 99);
}

TEST_F(Sliders, SliderIsABoxWithItsBarAndTextAtTheBottomOfTheArea) {
    ui_draw_slider("Half", 50);
    screen.dump("slider_screen");
    // 53 x 19 / 20 = 50 cells: a box 300 wide from x 10, 24 high from y 196; the bar 294 wide from x 13,
    // 8 high from y 200, half of it run; the text at y 210.
    EXPECT_EQ(screen.pixel(10, 196), UI_TEST_FOREGROUND);
    EXPECT_EQ(screen.pixel(309, 219), UI_TEST_FOREGROUND);
    EXPECT_EQ(screen.pixel(9, 196), 0);
    EXPECT_EQ(screen.pixel(13, 203), UI_TEST_FOREGROUND);
    EXPECT_EQ(screen.pixel(13 + 146, 203), UI_TEST_FOREGROUND);
    EXPECT_EQ(screen.pixel(13 + 147, 203), UI_TEST_BACKGROUND);
    EXPECT_EQ(screen.text_at(148, 210, 4), "Half");
}

} // namespace

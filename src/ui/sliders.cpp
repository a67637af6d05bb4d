// The sliders: their list for the running machine, the step that picks one and changes it, and the
// handlers of master volume, channel volumes (absolute, all channels, or relative to a reference that
// keeps the channels' proportions), brightness and gamma.
#include "ui/sliders.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devices/vector.h"
#include "dos/video.h"
#include "inputcodes.h"
#include "machine.h"
#include "osdepend.h"
#include "sound/streams.h"
#include "ui/uitext.h"

namespace {

// Only the first slider_count entries are live. A rebuild overwrites them in place, so a pointer
// from ui_slider_list stays usable but its contents change.
UiSlider sliders[MAX_UI_SLIDERS];
int slider_count;
// Index of the slider drawn last. It outlives closing the overlay, so entering with state -1
// reopens the same slider.
int last_shown;

// The channel volumes that relative steps scale from, valid while the marker is the running machine.
int reference_volume[STREAM_CHANNELS];
// Compared by address only and never dereferenced here. Null matches no running machine, so it
// forces a fresh reference.
const MachineSpec *reference_marker;

// An entry that finds the array full is dropped silently, and slider_count never passes
// MAX_UI_SLIDERS.
void add_slider(void (*handler)(int, int), int argument) {
    if (slider_count < MAX_UI_SLIDERS) sliders[slider_count++] = {handler, argument};
}

bool held(int a, int b) {
    return osd_key_down(a) || osd_key_down(b);
}

// Relative mode: every channel scaled by one factor from the reference, or nothing when a named channel
// would leave 0..100.
void scale_channels(int channel, int delta) {
    // The reference is taken once and then kept over successive relative steps. Scaling from it,
    // not from the current volumes, stops the truncation to int from piling up.
    if (reference_marker != current_spec) {
        reference_marker = current_spec;
        for (int i = 0; i < STREAM_CHANNELS; i++)
            reference_volume[i] = stream_get_volume(i);
    }
    // With references 20 and 40 and the first channel now at 20, a step of +5 gives 25 / 20 = 1.25
    // and volumes 25 and 50. The next gives 30 / 20 = 1.5 and 30 and 60. A zero reference cannot
    // be divided by, so the factor stays 1.
    double factor = 1.0;
    if (reference_volume[channel] != 0)
        factor = double(stream_get_volume(channel) + delta) / reference_volume[channel];
    // The whole set is tested before anything is written, so a refused step leaves every channel
    // as it was.
    for (int i = 0; i < STREAM_CHANNELS; i++) {
        const int v = int(factor * reference_volume[i]);
        if (stream_get_name(i) != nullptr && (v < 0 || v > 100)) return;
    }
    for (int i = 0; i < STREAM_CHANNELS; i++)
        stream_set_volume(i, int(factor * reference_volume[i]));
}

} // namespace

void ui_sliders_build() {
    slider_count = 0;
    add_slider(ui_slider_volume, 0);
    for (int channel = 0; channel < STREAM_CHANNELS; channel++)
        if (stream_get_name(channel) != nullptr) add_slider(ui_slider_channel_volume, channel);
    add_slider(ui_slider_brightness, 0);
    add_slider(ui_slider_gamma, 0);
    // The new list may be shorter than the one last_shown was set for.
    if (last_shown >= slider_count) last_shown = 0;
}

int ui_slider_count() {
    return slider_count;
}

const UiSlider *ui_slider_list() {
    return sliders;
}

// A positive state is the slider's index plus one, which leaves 0 free to mean closed. The handler
// runs on each step, even with increment 0, because it also draws the slider.
int ui_sliders_step(int state) {
    // An empty list closes at once; the wrapping below would otherwise divide by zero.
    if (slider_count == 0) return 0;
    int index = state == -1 ? last_shown : state - 1;
    if (index < 0 || index >= slider_count) index = 0;
    int increment = 0;
    if (osd_key_pressed_repeat(UI_KEY_LEFT, 8)) increment = -1;
    if (osd_key_pressed_repeat(UI_KEY_RIGHT, 8)) increment = 1;
    if (osd_key_pressed_repeat(UI_KEY_DOWN, 8)) index = (index + 1) % slider_count;
    // Adding slider_count first keeps the left side of % from going negative: with 6 sliders,
    // index 0 moves to 5.
    if (osd_key_pressed_repeat(UI_KEY_UP, 8)) index = (index + slider_count - 1) % slider_count;
    // Up and down were handled first, so a newly picked slider is drawn in the same frame.
    sliders[index].handler(increment, sliders[index].argument);
    last_shown = index;
    if (osd_key_pressed_once(UI_KEY_SLIDERS)) {
        ui_screen_dirty = 1;
        return 0;
    }
    return index + 1;
}

void ui_draw_slider(const char *text, int percent) {
    const ActiveMachine &m = *active_machine;
    const int c = m.ui_char_width, h = m.ui_char_height;
    if (c <= 0 || h <= 0) return;
    // The box takes 19/20 of the columns. An area 320 wide with 6-pixel characters has 53 columns,
    // so n is 50 and the box is 300 pixels wide starting at x 10.
    const int n = (m.ui_area_width / c) * 19 / 20;
    ui_draw_box((m.ui_area_width - n * c) / 2, m.ui_area_height - 7 * h / 2, n * c, 3 * h);
    ui_draw_slider_bar((m.ui_area_width - (n - 1) * c) / 2, m.ui_area_height - 3 * h, (n - 1) * c, h,
                       percent);
    const UiTextItem items[] = {{text, UI_COLOR_NORMAL, (m.ui_area_width - int(std::strlen(text)) * c) / 2,
                                 m.ui_area_height - 2 * h + 2},
                                {nullptr, 0, 0, 0}};
    ui_draw_text_list(items, 0, 0);
}

void ui_slider_volume(int increment, int) {
    const int db = std::clamp(osd_get_master_volume_db() + increment, -32, 0);
    osd_set_master_volume_db(db);
    char text[32];
    std::snprintf(text, sizeof text, "Volume %3ddB", db);
    // Maps -32..0 dB onto 0..100 percent: -16 dB gives (-1600 + 3200) / 32 = 50.
    ui_draw_slider(text, (db * 100 + 3200) / 32);
}

void ui_slider_channel_volume(int increment, int channel) {
    const int step = held(KEY_LCTRL, KEY_RCTRL) ? 1 : 5;
    const bool all = held(KEY_LSHIFT, KEY_RSHIFT);
    const bool relative = held(KEY_ALT, KEY_ALTGR);
    // An increment of 0 writes no volume and leaves the reference alone, so merely showing the
    // slider changes nothing. Relative mode wins when both modifiers are held.
    if (increment != 0) {
        const int delta = increment * step;
        if (relative) {
            scale_channels(channel, delta);
        } else {
            // An absolute change ends the reference: the next relative step takes a new one.
            reference_marker = nullptr;
            const int volume = std::clamp(stream_get_volume(channel) + delta, 0, 100);
            if (all)
                for (int i = 0; i < STREAM_CHANNELS; i++)
                    stream_set_volume(i, volume);
            else
                stream_set_volume(channel, volume);
        }
    }
    // Read back after the change, so a refused relative step shows the volume still in force.
    const int volume = stream_get_volume(channel);
    char text[64];
    if (relative)
        std::snprintf(text, sizeof text, "ALL CHANNELS Relative %3d%%", volume);
    else if (all)
        std::snprintf(text, sizeof text, "ALL CHANNELS Volume %3d%%", volume);
    else
        std::snprintf(text, sizeof text, "%s Volume %3d%%", stream_get_name(channel), volume);
    ui_draw_slider(text, volume);
}

void ui_slider_brightness(int increment, int) {
    const int brightness = std::clamp(osd_get_brightness() + increment * 5, 0, 100);
    osd_set_brightness(brightness);
    char text[32];
    std::snprintf(text, sizeof text, "Brightness %3d%%", brightness);
    ui_draw_slider(text, brightness);
}

void ui_slider_gamma(int increment, int) {
    // A vector display applies gamma to its beam intensities; a raster one to the display's pens.
    const bool vector = current_spec != nullptr && (current_spec->video_attributes & VIDEO_IS_VECTOR);
    const float gamma =
        std::clamp((vector ? vector_get_gamma() : osd_get_gamma()) + increment * 0.05f, 0.5f, 2.0f);
    if (vector)
        vector_set_gamma(gamma);
    else
        osd_set_gamma(gamma);
    char text[32];
    std::snprintf(text, sizeof text, "Gamma %1.2f", double(gamma));
    // The range 0.5 to 2.0 is 1.5 wide, so the factor is 100 / 1.5, and the lowest gamma draws an
    // empty bar.
    ui_draw_slider(text, int((gamma - 0.5f) * (200.0f / 3.0f)));
}

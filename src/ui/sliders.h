// The on-screen sliders: master volume, the volume of each named sound channel, brightness and gamma, one
// shown at a time at the bottom of the UI area while the game runs.
#pragma once

// A slider's handler applies an increment of -1, 0 or +1 and draws the slider.
struct UiSlider {
    void (*handler)(int increment, int argument);
    int argument;
};
constexpr int MAX_UI_SLIDERS = 30;

// Builds the list for the running machine: master volume, each named stream channel, brightness, gamma.
void ui_sliders_build();
int ui_slider_count();
const UiSlider *ui_slider_list();
// One frame of the sliders in the overlay state encoding; returns the new state.
int ui_sliders_step(int state);
void ui_draw_slider(const char *text, int percent);

void ui_slider_volume(int increment, int argument);
void ui_slider_channel_volume(int increment, int channel);
void ui_slider_brightness(int increment, int argument);
void ui_slider_gamma(int increment, int argument);

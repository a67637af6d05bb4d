// Frame output: skipping, throttling, the speed figures, pen upload, the blit and the dirty maps, once a
// frame after the machine's video update and the user interface.
#include "dos/frameout.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "dos/audio.h"
#include "dos/host/clock.h"
#include "dos/host/vga_screen.h"
#include "dos/options.h"
#include "dos/profiler.h"
#include "dos/video.h"
#include "driver.h"
#include "inputcodes.h"
#include "machine.h"
#include "osdepend.h"
#include "ui/uitext.h"

const uint8_t SKIP_TABLE[FRAMESKIP_LEVELS][FRAMESKIP_LEVELS] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
    {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1},
    {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1},
    {0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1}, {0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
};

const uint8_t WAIT_TABLE[FRAMESKIP_LEVELS][FRAMESKIP_LEVELS] = {
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0},
    {2, 1, 1, 1, 1, 0, 2, 1, 1, 1, 1, 0}, {2, 1, 1, 0, 2, 1, 1, 0, 2, 1, 1, 0},
    {2, 1, 0, 2, 1, 0, 2, 1, 0, 2, 1, 0}, {2, 0, 2, 1, 0, 2, 0, 2, 1, 0, 2, 0},
    {2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0}, {2, 0, 2, 0, 0, 3, 0, 2, 0, 0, 3, 0},
    {3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0}, {4, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0},
    {6, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

int frameskip;
int autoframeskip;
int frameindex;
int throttle = 1;
int speed = 100;
int showfps, showfps_timer, showprofile;
int slow_count;
FrameCount frames_shown;
int64_t (*frame_clock)() = clock_ticks;
int (*frame_sound_update)() = sound_frame_update;

namespace {

int64_t last_call;                    // for the late-frame test of the sound step
int64_t last_retrace;                 // vsync throttling
int64_t previous_drawn;               // the previous drawn frame
int64_t cycle_ring[FRAMESKIP_LEVELS]; // when each cycle index was last passed
int vector_periods, vector_updates_shown;
int vector_update_counter; // nothing counts vector updates in this system yet
bool timing_started;       // the times above hold a real clock reading

int fps() {
    const int f = current_spec != nullptr ? current_spec->frames_per_second : 60;
    return f > 0 ? f : 60;
}

void upload_pens() {
    if (display_screen_depth() != 8 || !shadow_palette.pens_changed) return;
    shadow_palette.pens_changed = 0;
    const double gamma = osd_get_gamma(), brightness = osd_get_brightness();
    for (int pen = 0; pen < 256; pen++) {
        if (!shadow_palette.changed[pen]) continue;
        shadow_palette.changed[pen] = 0;
        uint8_t dac[3];
        for (int i = 0; i < 3; i++) {
            const int v =
                int(std::pow(shadow_palette.rgb[pen][i] / 255.0, 1.0 / gamma) * brightness * 255.0 / 100.0);
            dac[i] = uint8_t((v < 0 ? 0 : v > 255 ? 255 : v) >> 2);
        }
        host_set_color(pen, dac[0], dac[1], dac[2]);
    }
}

void clear_screen_bitmap() {
    EmuBitmap *screen = display_screen_bitmap();
    if (screen == nullptr) return;
    // osd_clear_bitmap marks the whole screen bitmap dirty and asks for a full redraw.
    osd_clear_bitmap(screen);
}

// Throttle: wait until the drawn frame is due, by the retrace or on the clock.
int64_t throttle_frame(int waits, int sound_paced) {
    const int f = fps();
    int64_t now;
    if (display_options.vsync) {
        for (;;) {
            host_wait_retrace();
            now = frame_clock();
            const int64_t ticks = now - last_retrace;
            const int64_t rate = ticks > 0 ? CLOCK_TICKS_PER_SECOND / ticks : 0;
            if (rate <= f * 11 / 10) break;
        }
        last_retrace = now;
        return now;
    }
    if (display_options.wait_vsync) host_wait_retrace();
    now = frame_clock();
    if (!sound_paced) {
        int64_t target = previous_drawn + waits * CLOCK_TICKS_PER_SECOND / f;
        const int64_t bound = cycle_ring[frameindex] + 12 * CLOCK_TICKS_PER_SECOND / f;
        if (bound < target) target = bound;
        while (now < target)
            now = frame_clock();
    }
    return now;
}

void adjust_frameskip() {
    const int x = speed * fps() / (display_state.video_rate > 0 ? display_state.video_rate : fps());
    if (x <= 59) {
        slow_count = 0;
        frameskip += 3;
    } else if (x <= 79) {
        slow_count = 0;
        frameskip += 2;
    } else if (x <= 98) {
        slow_count = 0;
        if (frameskip <= 7) frameskip++;
    } else if (x >= 100) {
        if (++slow_count > 2) {
            slow_count = 0;
            if (frameskip > 0) frameskip--;
        }
    }
    if (frameskip > FRAMESKIP_LEVELS - 1) frameskip = FRAMESKIP_LEVELS - 1;
}

void draw_right_aligned(const char *text, int y) {
    const int x = active_machine->ui_area_width - int(std::strlen(text)) * active_machine->ui_char_width;
    ui_draw_string(text, x, y);
}

// Page up and down move the shown area over a bitmap larger than it, one line (or with the left shift
// key one column) a frame, inside the visible area.
void scroll_keys() {
    DisplayState &d = display_state;
    const EmuBitmap *screen = display_screen_bitmap();
    if (screen == nullptr ||
        (screen->width <= d.gfx_display_columns && screen->height <= d.gfx_display_lines))
        return;
    const bool down = osd_key_down(KEY_PGDN) != 0, up = osd_key_down(KEY_PGUP) != 0;
    if (!down && !up) return;
    if (osd_key_down(KEY_LSHIFT)) {
        const int last = d.area_min_x + d.area_width - d.gfx_display_columns;
        if (up && d.skipcolumns < last) d.skipcolumns++;
        if (down && d.skipcolumns > d.area_min_x) d.skipcolumns--;
    } else {
        const int last = d.area_min_y + d.area_height - d.gfx_display_lines;
        if (down && d.skiplines < last) d.skiplines++;
        if (up && d.skiplines > d.area_min_y) d.skiplines--;
    }
    if (d.dirty_mode) fill_dirty_map(dirty_new, 1);
    ui_set_visible_area(d.skipcolumns, d.skiplines, d.skipcolumns + d.gfx_display_columns - 1,
                        d.skiplines + d.gfx_display_lines - 1);
}

} // namespace

void reset_frame_output() {
    frameskip = display_options.frameskip;
    autoframeskip = display_options.autoframeskip;
    frameindex = 0;
    speed = 100;
    showfps = showfps_timer = showprofile = 0;
    slow_count = 0;
    frames_shown = {};
    last_call = last_retrace = previous_drawn = 0;
    for (int64_t &t : cycle_ring)
        t = 0;
    vector_periods = vector_updates_shown = vector_update_counter = 0;
    timing_started = false;
}

int osd_frame_is_skipped() {
    return SKIP_TABLE[frameskip][frameindex];
}

void speed_line_text(char *text, int size) {
    const int f = fps();
    std::snprintf(text, size_t(size), "%s%2d %3d%%(%2d/%d fps)", autoframeskip ? "autofskp" : "fskp",
                  frameskip, speed, ((12 - frameskip) * f * speed + 600) / 1200, f);
}

void osd_update_frame() {
    const int f = fps();
    int sound_paced = 0;
    if (throttle) {
        const int64_t now = frame_clock();
        // A frame two periods late does not wait for the audio output as well.
        if (now - last_call > 2 * CLOCK_TICKS_PER_SECOND / f) throttle = 0;
        last_call = now;
        sound_paced = frame_sound_update();
        throttle = 1;
    } else {
        frame_sound_update();
    }

    if (!SKIP_TABLE[frameskip][frameindex]) {
        bool clear_asked = false;
        if (showfps_timer) {
            if (--showfps_timer == 0 && !showfps) clear_asked = true;
        }
        if (osd_key_pressed_once(UI_KEY_SHOW_FPS)) {
            if (showfps_timer) {
                showfps_timer = 0;
                clear_asked = true;
            } else {
                showfps ^= 1;
                if (!showfps) clear_asked = true;
            }
        }
        if (display_options.profiler && osd_key_pressed_once(UI_KEY_SHOW_PROFILER)) {
            showprofile ^= 1;
            if (!showprofile) clear_asked = true;
        }

        // The first drawn frame starts the times from the clock: a cycle measured against a clock of 0
        // would give a nonsense speed, and an empty ring would let the first cycle run unthrottled.
        const bool first_frame = !timing_started;
        if (first_frame) {
            timing_started = true;
            previous_drawn = frame_clock();
            for (int64_t &t : cycle_ring)
                t = previous_drawn;
        }
        const int waits = WAIT_TABLE[frameskip][frameindex];
        int64_t now;
        if (throttle) {
            profiler_switch(PROFILER_IDLE);
            now = throttle_frame(waits, sound_paced);
            profiler_switch(PROFILER_END);
        } else {
            now = frame_clock();
        }

        frames_shown.frames++;
        if (frames_shown.frames == 20)
            frames_shown.start = now;
        else
            frames_shown.end = now;

        if (frameindex == 0 && !first_frame && cycle_ring[0] != now) {
            const int64_t c = int64_t(f) * (now - cycle_ring[0]) / 1200;
            if (c > 0) speed = int((CLOCK_TICKS_PER_SECOND + c / 2) / c);
        }
        previous_drawn = now;
        for (int k = 0; k < waits; k++)
            cycle_ring[(frameindex - k + FRAMESKIP_LEVELS) % FRAMESKIP_LEVELS] = now;

        vector_periods += waits;
        if (vector_periods >= f) {
            vector_updates_shown = vector_update_counter;
            vector_update_counter = 0;
            vector_periods = 0;
        }
        if (showfps || showfps_timer) {
            char text[64];
            speed_line_text(text, sizeof text);
            draw_right_aligned(text, 0);
            if (display_state.vector_game) {
                std::snprintf(text, sizeof text, " %d vector updates", vector_updates_shown);
                draw_right_aligned(text, active_machine->ui_char_height);
            }
        }
        if (showprofile) profiler_show();

        upload_pens();
        // Showing the blitted surface in the window is most of a windowed frame's cost, so it is charged
        // to the blit with it.
        profiler_switch(PROFILER_BLIT);
        if (display_state.update_screen != nullptr) display_state.update_screen();
        host_present();
        profiler_switch(PROFILER_END);

        if (clear_asked) clear_screen_bitmap();
        if (display_state.dirty_mode) {
            if (!display_state.vector_game)
                swap_dirty_maps();
            else
                fill_dirty_map(dirty_new, 0);
        }
        if (clear_asked) clear_screen_bitmap();

        if (throttle && autoframeskip && frameindex == 0) adjust_frameskip();
    }

    scroll_keys();
    if (osd_key_pressed_once(UI_KEY_FRAMESKIP)) {
        if (autoframeskip) {
            autoframeskip = 0;
            frameskip = 0;
        } else if (++frameskip >= FRAMESKIP_LEVELS) {
            frameskip = 0;
            autoframeskip = 1;
        }
        // The speed line shows the new level for two seconds.
        if (!showfps) showfps_timer = 2 * f;
        frames_shown = {};
    }
    if (osd_key_pressed_once(UI_KEY_THROTTLE)) {
        throttle ^= 1;
        frames_shown = {};
    }

    frameindex = (frameindex + 1) % FRAMESKIP_LEVELS;
}

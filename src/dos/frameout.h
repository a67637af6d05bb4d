// Frame output: which frames of each cycle of 12 are drawn (fixed or automatic frame skipping), holding the
// emulation to the game's speed (retrace waits or busy-waiting on the 1193180 Hz clock), the speed and
// FPS line, the pen upload, the blit, the dirty-map swap, and the frame-skip, throttle, FPS and scrolling
// keys.
#pragma once

#include <cstdint>

constexpr int FRAMESKIP_LEVELS = 12;

// 1 = the frame at that index of the cycle is not drawn.
extern const uint8_t SKIP_TABLE[FRAMESKIP_LEVELS][FRAMESKIP_LEVELS];
// Game frame periods a drawn frame stands for: itself and the skipped frames before it.
extern const uint8_t WAIT_TABLE[FRAMESKIP_LEVELS][FRAMESKIP_LEVELS];

extern int frameskip;     // level 0..11
extern int autoframeskip; // automatic frame skipping on
extern int frameindex;    // position 0..11 in the cycle
extern int throttle;      // 1 holds the game's speed, 0 runs as fast as it can
extern int speed;         // percent of real time over the last cycle
extern int showfps, showfps_timer, showprofile;
extern int slow_count; // cycles in a row at full speed

// Frames shown since the count last restarted, and the clock at the 20th and at the latest one.
struct FrameCount {
    int frames;
    int64_t start, end;
};
extern FrameCount frames_shown;

// Takes frameskip and autoframeskip from the options and starts every counter afresh.
void reset_frame_output();

// The clock the frame output reads (the 1193180 Hz clock; a test may put a clock of its own here).
extern int64_t (*frame_clock)();
// The audio output's frame step (sound_frame_update; a test may put one of its own here to see whether a
// late frame lets the audio output write without waiting).
extern int (*frame_sound_update)();
// The speed line: "fskp 0 100%(60/60 fps)" and the like.
void speed_line_text(char *text, int size);

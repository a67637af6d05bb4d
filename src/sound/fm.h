// The YM2610's FM engine and the frame of the whole chip: register ports A and B, timers A and B with the
// status and interrupt logic, and the render that mixes four FM channels, six ADPCM-A channels and the
// ADPCM-B channel into a left and a right 16-bit buffer. Owns every chip's state and the shared tables.
#pragma once

#include <cstdint>

// Asks the host for a timer: count 0 stops it, count > 0 wants an overflow (fm_timer_over) after
// count x step seconds.
using FmTimerHandler = void (*)(int chip, int timer, int count, double step);
// Called with 1 when the chip's IRQ output rises and 0 when it falls.
using FmIrqHandler = void (*)(int chip, int state);

constexpr int FM_TIMER_A = 0;
constexpr int FM_TIMER_B = 1;

// Attenuation to amplitude: 0 .. 4094 in steps of 0.0234375 dB give positive amplitudes below 2^26,
// 8192 + t the same negated; the rest is silence. Shared by every chip; ADPCM-A reads its levels here.
constexpr int TL_TABLE_SIZE = 16384;
extern int *TL_TABLE;

// Starts count chips; the region arrays name each chip's ADPCM-B and ADPCM-A sample memory in the
// running machine. 0, or -1 when chips already exist or memory runs out.
int fm_init(int count, int clock, int rate, const int *adpcmb_regions, const int *adpcma_regions,
            FmTimerHandler timer_handler, FmIrqHandler irq_handler);
void fm_shutdown();

// Offsets: 0 address A, 1 data A, 2 address B, 3 data B. The write returns the chip's IRQ output.
int fm_write(int chip, int offset, int data);
// Offsets: 0 status A (timer flags), 1 data A, 2 status B (ADPCM end flags), 3 nothing.
int fm_read(int chip, int offset);
// The host timer asked for by the timer handler has run out; returns the IRQ output.
int fm_timer_over(int chip, int timer);

// Stream fill functions: buffers[0] left, buffers[1] right, both of 16-bit samples. The YM2610 plays FM
// channels 2, 3, 5 and 6; the six-channel variant plays all six.
void fm_update_ym2610(int chip, void **buffers, int length);
void fm_update_ym2610b(int chip, void **buffers, int length);

// Recomputes the chip's clock-derived values for other divider settings (a reset sets 144, 144, 8).
void fm_set_prescaler(int chip, int fm_prescaler, int timer_prescaler, int ssg_prescaler);

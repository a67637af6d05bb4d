// Audio output: chooses and opens the output device at the machine's sample rate, makes the rate the
// device really plays at the machine's (as the device reports it, or measured against the clock for a
// device that reports none), feeds each stream channel's frame buffers to its own voice through a looping
// wave written a third at a time, plays one-shot samples, and keeps the master volume and muting. The
// osd_ calls the emulation makes are declared in osdepend.h.
#pragma once

// Starts the audio library: 0, or 1 when it cannot be started.
int init_audio_library();

// Opens the device for the run: 0 on success (also when sound is off), 1 on failure.
int sound_open();
void sound_close();
// Once a frame: mixes and plays a frame of sound and feeds the queued stream buffers. Non-zero when the
// last pass wrote stream data, that is when the device has paced the frame.
int sound_frame_update();

// The answer to the device question, read from the terminal `fd`: one key (its digit value) when there
// are at most 9 devices, else a decimal number and return; -1 when `fd` is no terminal or gives nothing.
int ask_audio_device(int fd, int device_count);

// Throttling of the frame output: 1 holds the emulation to the game's speed. While it is 0 the stream
// buffers are written without waiting for the device.
extern int throttle;

// The FM synthesis chip ports of a PC sound card; this platform has none, so they only note the call.
void opl_write_register(int reg);
void opl_write_data(int value);

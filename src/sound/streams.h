// Sound streams: per-channel frame buffers that the chips fill in pieces up to the present moment of the
// frame, completed at the end of each frame and handed to the platform's audio output. Sixteen channels;
// a stream is one channel or several joined ones filled by one callback.
#pragma once

#include <cstdint>

constexpr int STREAM_CHANNELS = 16;

constexpr int STREAM_PAN_CENTER = 0;
constexpr int STREAM_PAN_LEFT = 1;
constexpr int STREAM_PAN_RIGHT = 2;

// Fill functions get the first free sample of each channel (int8_t or int16_t by the stream's bits).
using StreamCallback = void (*)(int param, void *buffer, int length);
using StreamMultiCallback = void (*)(int param, void **buffers, int length);

int streams_start();
void streams_stop();

// Both return the first channel number, or -1 when a buffer cannot be had (also past the sixteenth channel).
int stream_init(const char *name, int sample_rate, int bits, int param, StreamCallback callback);
int stream_init_multichannel(int channels, const char *const *names, int sample_rate, int bits, int param,
                             StreamMultiCallback callback);

// Renders the stream up to now, unless that is no more than min_interval microseconds of sound.
void stream_update(int channel, int min_interval);
void streams_end_frame();

void stream_set_volume(int channel, int volume);
int stream_get_volume(int channel);
void stream_set_pan(int channel, int pan);
int stream_get_pan(int channel);
const char *stream_get_name(int channel);
const char *stream_set_name(int channel, const char *name);
int stream_get_sample_bits(int channel);
int stream_get_sample_rate(int channel);
int stream_get_buffer_length(int channel);
void *stream_get_buffer(int channel);
int stream_get_joined(int channel);
// Low-pass filter of R1 in parallel with R2 + R3 against Cap (pF); Cap 0 switches it off.
void stream_set_filter(int channel, int r1, int r2, int r3, int cap);

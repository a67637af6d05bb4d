// The audio library this platform plays through: output devices (no sound, each output of the host's
// audio system, and a silent device that keeps time on the clock), a set of voices mixed by our own
// mixer, and the waves they play. The host's audio system is started only when its devices are first
// listed or opened, so starting the library cannot fail for want of a sound server.
#pragma once

#include <cstdint>

#include "dos/host/voices.h"

constexpr int AUDIO_ERROR_NONE = 0;
constexpr int AUDIO_ERROR_BADPARAM = 1;
constexpr int AUDIO_ERROR_NODEVICE = 2;
constexpr int AUDIO_ERROR_NOMEMORY = 3;
constexpr int AUDIO_ERROR_NOTOPENED = 4;
constexpr int AUDIO_ERROR_NOVOICE = 5;

// What kind of device a device number names.
constexpr int AUDIO_PRODUCT_NONE = 0;   // "No sound"
constexpr int AUDIO_PRODUCT_HOST = 1;   // an output of the host's audio system
constexpr int AUDIO_PRODUCT_SILENT = 2; // plays nothing, takes samples at the rate of the clock

constexpr int AUDIO_DEVICE_NAME_SIZE = 30;

struct AudioDeviceCaps {
    int product_id;
    char name[AUDIO_DEVICE_NAME_SIZE];
    uint16_t format_mask; // AUDIO_FORMAT_16BITS | AUDIO_FORMAT_STEREO where the device takes them
};

struct AudioDeviceInfo {
    int device_id;
    uint16_t format; // AUDIO_FORMAT_16BITS, AUDIO_FORMAT_STEREO
    uint32_t rate;
};

// Starts (or starts afresh) the library: no device open, the device list to be read again.
int audiokit_initialize();
int audiokit_device_count();
int audiokit_device_caps(int device, AudioDeviceCaps *caps);
int audiokit_open_device(const AudioDeviceInfo *info);
// The rate the open device says it plays at (what the mixer then mixes at), or 0 when it says none and
// only measuring its play position against the clock can tell.
int audiokit_device_rate();
// Lets the device play what it was given, then closes it.
int audiokit_close_device();
// Mixes up to `frames` frames and hands them to the device: never more than the device has room for,
// so the voices advance at the rate the device really plays.
int audiokit_update(int frames);

int audiokit_open_voices(int count);
int audiokit_close_voices();
int audiokit_set_master(int value); // 0..256

// Waves: create allocates `length` bytes of zeroed data, write tells the library that bytes of the data
// changed, destroy frees the data and takes the wave from any voice that plays it.
int audiokit_create_wave(AudioWave *wave);
int audiokit_write_wave(AudioWave *wave, uint32_t offset, uint32_t count);
int audiokit_destroy_wave(AudioWave *wave);

int audiokit_create_voice(int *voice);
int audiokit_destroy_voice(int voice);
int audiokit_attach_wave(int voice, AudioWave *wave);
int audiokit_prime_voice(int voice, AudioWave *wave);
int audiokit_start_voice(int voice);
int audiokit_stop_voice(int voice);
int audiokit_set_voice_frequency(int voice, int hz);
int audiokit_set_voice_volume(int voice, int volume); // 0..64
int audiokit_set_voice_panning(int voice, int pan);   // 0..255, 128 centre
int audiokit_get_voice_position(int voice, uint32_t *position);
int audiokit_get_voice_status(int voice, int *stopped);

// The number of the silent device in the device list.
int audiokit_silent_device();

// Test hooks: a tap sees every block of frames handed to the device; a stalled host output takes nothing (a
// sound server that does not play).
using AudioOutputTap = void (*)(const int16_t *frames, int count, int channels);
void audiokit_set_output_tap(AudioOutputTap tap);
void audiokit_set_host_output_stalled(bool stalled);
// The silent device takes samples at `hz` instead of the rate it is opened at (0: that rate) and reports no
// rate, as a card whose clock runs off its nominal rate and that cannot tell it does.
void audiokit_set_silent_rate_for_test(int hz);
// The open host output stops taking samples, as a sound server that hangs does.
void audiokit_stop_host_output_for_test();

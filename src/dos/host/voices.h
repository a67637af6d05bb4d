// The software mixer behind the audio library: a set of voices, each playing a wave of signed 8- or 16-bit
// samples at its own frequency, volume and panning, mixed into signed 16-bit mono or interleaved stereo
// frames at the device rate. It owns no device; the library hands what it mixes to one.
#pragma once

#include <cstdint>
#include <vector>

// A wave as the library takes it: the sample data (owned by the library once created), its length, the
// loop (both in bytes), its nominal frequency and its format bits.
struct AudioWave {
    uint8_t *data;
    uint32_t length;
    uint32_t loop_start;
    uint32_t loop_end;
    uint16_t frequency;
    uint16_t format;
};

constexpr uint16_t AUDIO_FORMAT_16BITS = 0x01;
constexpr uint16_t AUDIO_FORMAT_LOOP = 0x10;
constexpr uint16_t AUDIO_FORMAT_STEREO = 0x100;

constexpr int VOICE_VOLUME_MAX = 64;
constexpr int VOICE_PAN_CENTER = 128;
constexpr int MASTER_VOLUME_MAX = 256;

class VoiceMixer {
  public:
    // Makes `count` voice slots, all free.
    void open(int count);
    void close();
    int count() const { return int(voices_.size()); }

    // A free slot becomes a voice (stopped, no wave, volume 0, centre); -1 when none is free.
    int create_voice();
    void destroy_voice(int voice);
    bool exists(int voice) const;

    // Attaching sets the play position to the wave's start and stops the voice; the wave must stay
    // valid while it is attached.
    void attach(int voice, const AudioWave *wave);
    // Forgets `wave` on every voice that plays it (the wave is about to be freed).
    void detach_wave(const AudioWave *wave);
    void prime(int voice);
    void start(int voice);
    void stop(int voice);
    void set_frequency(int voice, int hz);
    void set_volume(int voice, int volume); // 0..64
    void set_panning(int voice, int pan);   // 0 left .. 255 right, 128 centre
    uint32_t position(int voice) const;     // in samples of the attached wave
    bool stopped(int voice) const;
    void set_master(int value); // 0..256, 256 plays the voices unchanged

    // Mixes `frames` frames at `rate` Hz into `out` (frames x channels samples, 1 or 2 channels),
    // advancing every playing voice.
    void mix(int16_t *out, int frames, int channels, int rate);

  private:
    struct Voice {
        bool exists = false;
        bool playing = false;
        const AudioWave *wave = nullptr;
        uint64_t position = 0; // 32.32 fixed point, in samples
        int frequency = 0;
        int volume = 0;
        int pan = VOICE_PAN_CENTER;
    };
    template <typename Sample, int Channels> void mix_voice(Voice &v, int32_t *acc, int frames, int rate);

    std::vector<Voice> voices_;
    std::vector<int32_t> accumulator_;
    int master_ = MASTER_VOLUME_MAX;
};

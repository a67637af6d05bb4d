// The software mixer: nearest-sample playback of every voice into a 32-bit accumulator, scaled by the
// voice's volume, its panning and the master value, then clipped to 16 bits.
//
// A voice never reads a sample beyond its play position: the audio output writes a looping wave one third
// ahead of the position it reads back, and an interpolating read-ahead would take the first sample of a
// third that is not written yet.
#include "dos/host/voices.h"

#include <algorithm>
#include <cstring>

namespace {

// Gains are kept in 1/16384ths: volume 64 x master 256 is unity.
constexpr int GAIN_SHIFT = 14;

} // namespace

void VoiceMixer::open(int count) {
    voices_.assign(std::max(count, 0), Voice{});
    master_ = MASTER_VOLUME_MAX;
}

void VoiceMixer::close() {
    voices_.clear();
}

int VoiceMixer::create_voice() {
    for (size_t n = 0; n < voices_.size(); n++)
        if (!voices_[n].exists) {
            voices_[n] = Voice{};
            voices_[n].exists = true;
            return int(n);
        }
    return -1;
}

bool VoiceMixer::exists(int voice) const {
    return voice >= 0 && voice < count() && voices_[voice].exists;
}

void VoiceMixer::destroy_voice(int voice) {
    if (exists(voice)) voices_[voice] = Voice{};
}

void VoiceMixer::attach(int voice, const AudioWave *wave) {
    if (!exists(voice)) return;
    Voice &v = voices_[voice];
    v.wave = wave;
    v.position = 0;
    v.playing = false;
    if (wave != nullptr && v.frequency == 0) v.frequency = wave->frequency;
}

void VoiceMixer::detach_wave(const AudioWave *wave) {
    for (Voice &v : voices_)
        if (v.wave == wave) {
            v.wave = nullptr;
            v.playing = false;
        }
}

void VoiceMixer::prime(int voice) {
    if (!exists(voice)) return;
    voices_[voice].position = 0;
    voices_[voice].playing = false;
}

void VoiceMixer::start(int voice) {
    if (!exists(voice) || voices_[voice].wave == nullptr) return;
    Voice &v = voices_[voice];
    // A one-shot wave that has played to its end starts again from its beginning.
    uint32_t bytes = (v.wave->format & AUDIO_FORMAT_16BITS) ? 2 : 1;
    if (!(v.wave->format & AUDIO_FORMAT_LOOP) && (v.position >> 32) >= v.wave->length / bytes) v.position = 0;
    v.playing = true;
}

void VoiceMixer::stop(int voice) {
    if (exists(voice)) voices_[voice].playing = false;
}

void VoiceMixer::set_frequency(int voice, int hz) {
    if (exists(voice)) voices_[voice].frequency = std::max(hz, 0);
}

void VoiceMixer::set_volume(int voice, int volume) {
    if (exists(voice)) voices_[voice].volume = std::clamp(volume, 0, VOICE_VOLUME_MAX);
}

void VoiceMixer::set_panning(int voice, int pan) {
    if (exists(voice)) voices_[voice].pan = std::clamp(pan, 0, 255);
}

uint32_t VoiceMixer::position(int voice) const {
    return exists(voice) ? uint32_t(voices_[voice].position >> 32) : 0;
}

bool VoiceMixer::stopped(int voice) const {
    return !exists(voice) || !voices_[voice].playing;
}

void VoiceMixer::set_master(int value) {
    master_ = std::clamp(value, 0, MASTER_VOLUME_MAX);
}

template <typename Sample, int Channels>
void VoiceMixer::mix_voice(Voice &v, int32_t *acc, int frames, int rate) {
    const AudioWave &w = *v.wave;
    const Sample *data = reinterpret_cast<const Sample *>(w.data);
    const uint64_t length = w.length / sizeof(Sample);
    const uint64_t loop_start = w.loop_start / sizeof(Sample);
    const uint64_t loop_end =
        (w.format & AUDIO_FORMAT_LOOP) ? std::min<uint64_t>(w.loop_end / sizeof(Sample), length) : length;
    const bool loops = (w.format & AUDIO_FORMAT_LOOP) && loop_end > loop_start;
    const uint64_t step = (uint64_t(v.frequency) << 32) / uint64_t(rate);
    // Signed 8-bit samples are widened to the 16-bit scale.
    constexpr int WIDEN = sizeof(Sample) == 1 ? 8 : 0;
    const int32_t gain = v.volume * master_;
    const int32_t left = Channels == 2 ? gain * (255 - v.pan) / 255 : gain;
    const int32_t right = gain * v.pan / 255;
    uint64_t pos = v.position;
    for (int n = 0; n < frames; n++) {
        uint64_t index = pos >> 32;
        if (index >= loop_end) { // a one-shot wave has played to its end
            v.playing = false;
            pos = length << 32;
            break;
        }
        int32_t s = int32_t(data[index]) * (1 << WIDEN);
        if constexpr (Channels == 1) {
            acc[n] += (s * left) >> GAIN_SHIFT;
        } else {
            acc[2 * n] += (s * left) >> GAIN_SHIFT;
            acc[2 * n + 1] += (s * right) >> GAIN_SHIFT;
        }
        pos += step;
        // Going round at once keeps the position that the voice reports inside the loop.
        if (loops && (pos >> 32) >= loop_end) {
            pos -= (loop_end - loop_start) << 32;
            if ((pos >> 32) >= loop_end) pos = loop_start << 32; // a step longer than the loop
        }
    }
    v.position = pos;
}

void VoiceMixer::mix(int16_t *out, int frames, int channels, int rate) {
    if (frames <= 0) return;
    channels = channels == 2 ? 2 : 1;
    size_t samples = size_t(frames) * channels;
    accumulator_.assign(samples, 0);
    if (rate > 0)
        for (Voice &v : voices_) {
            if (!v.playing || v.wave == nullptr || v.wave->data == nullptr) continue;
            bool wide = v.wave->format & AUDIO_FORMAT_16BITS;
            if (wide && channels == 2)
                mix_voice<int16_t, 2>(v, accumulator_.data(), frames, rate);
            else if (wide)
                mix_voice<int16_t, 1>(v, accumulator_.data(), frames, rate);
            else if (channels == 2)
                mix_voice<int8_t, 2>(v, accumulator_.data(), frames, rate);
            else
                mix_voice<int8_t, 1>(v, accumulator_.data(), frames, rate);
        }
    for (size_t n = 0; n < samples; n++)
        out[n] = int16_t(std::clamp(accumulator_[n], -32768, 32767));
}

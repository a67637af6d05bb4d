// The audio library over SDL2's audio subsystem (nothing else of SDL is used: the window, keys and files
// stay with the graphics library). Our mixer makes the samples; SDL's queue carries them to the device.
// The device is kept a short, fixed time ahead of what it plays, which is what makes the voices advance
// at the device's own rate.
#include "dos/host/audiokit.h"

#include "dos/host/clock.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct DeviceEntry {
    int product;
    std::string name;      // as shown to the user
    std::string host_name; // what SDL opens; empty for its default output
    bool host_default = false;
};

// Where mixed frames go.
class Output {
  public:
    virtual ~Output() = default;
    virtual int room() = 0; // frames the device takes now
    virtual void play(const int16_t *frames, int count) = 0;
    virtual void drain() {}
    // The rate the device says it plays at, 0 when it says none.
    virtual int reported_rate() const = 0;
};

// Frames the device is kept ahead of what it plays: a twentieth of a second.
int lead_frames(int rate) {
    return std::max(rate / 20, 1);
}

// Takes frames at the rate of the clock and throws them away. It keeps time at the rate it reports, unless
// it stands for a card that cannot tell its rate.
class ClockOutput : public Output {
  public:
    explicit ClockOutput(int rate, bool reports = true)
        : rate_(rate), reports_(reports), start_(clock_ticks()) {}
    int room() override {
        uint64_t due = (clock_ticks() - start_) * uint64_t(rate_) / CLOCK_TICKS_PER_SECOND;
        int64_t room = int64_t(due) + lead_frames(rate_) - int64_t(taken_);
        return int(std::clamp<int64_t>(room, 0, 1 << 20));
    }
    void play(const int16_t *, int count) override { taken_ += uint64_t(count); }
    int reported_rate() const override { return reports_ ? rate_ : 0; }

  private:
    int rate_;
    bool reports_;
    uint64_t start_;
    uint64_t taken_ = 0;
};

class HostOutput : public Output {
  public:
    HostOutput(SDL_AudioDeviceID id, int rate, int channels)
        : id_(id), rate_(rate), frame_bytes_(2 * channels) {}
    ~HostOutput() override { SDL_CloseAudioDevice(id_); }
    int room() override {
        if (lost_) return lost_->room();
        // A device the host has lost, or one that has taken nothing for half a second, plays nothing
        // more: from then on it keeps time on the clock, so that nothing waits for it forever.
        uint32_t queued = SDL_GetQueuedAudioSize(id_);
        uint64_t now = clock_ticks();
        if (queued < queued_after_play_) last_take_ = now;
        if (paused_ || queued == 0 || queued < queued_after_play_) stuck_since_ = now;
        queued_after_play_ = std::min(queued_after_play_, queued);
        if (SDL_GetAudioDeviceStatus(id_) == SDL_AUDIO_STOPPED ||
            now - stuck_since_ > CLOCK_TICKS_PER_SECOND / 2) {
            std::printf("The audio device stopped playing: sound goes to a silent device that keeps time\n");
            lost_ = std::make_unique<ClockOutput>(rate_);
            return lost_->room();
        }
        // The device takes a whole buffer at a time but plays it sample by sample: counting what it has
        // played of its buffer since it took it keeps the voices moving smoothly, not in bursts.
        int64_t playing =
            paused_ ? 0 : int64_t((now - last_take_) * uint64_t(rate_) / CLOCK_TICKS_PER_SECOND);
        int room = lead_frames(rate_) - int(queued / uint32_t(frame_bytes_)) +
                   int(std::min<int64_t>(playing, buffer_frames(rate_)));
        // Asking again at once would only hold the lock the device's own thread needs to take samples.
        if (room <= 0) SDL_Delay(1);
        return std::max(room, 0);
    }
    void play(const int16_t *frames, int count) override {
        if (lost_) return lost_->play(frames, count);
        SDL_QueueAudio(id_, frames, uint32_t(count * frame_bytes_));
        queued_after_play_ = SDL_GetQueuedAudioSize(id_);
        // The device starts once it has a whole buffer to play, so it does not begin with silence
        // between the first samples.
        if (paused_ && SDL_GetQueuedAudioSize(id_) >= uint32_t(buffer_frames(rate_) * frame_bytes_)) {
            if (!host_stopped_) SDL_PauseAudioDevice(id_, 0);
            paused_ = false;
            stuck_since_ = last_take_ = clock_ticks();
        }
    }
    // The host stops taking samples, or never starts, while the device counts as playing.
    void stop_taking_for_test() {
        SDL_PauseAudioDevice(id_, 1);
        host_stopped_ = true;
    }
    void drain() override {
        if (lost_) return;
        SDL_PauseAudioDevice(id_, 0);
        int64_t until = clock_ticks() + CLOCK_TICKS_PER_SECOND / 4;
        while (SDL_GetQueuedAudioSize(id_) > 0 && clock_ticks() < until)
            SDL_Delay(2);
        // What left the queue is still in the device's own buffer.
        SDL_Delay(Uint32(buffer_frames(rate_) * 1000 / rate_ + 20));
    }
    // SDL plays at the rate it gives back at the open, converting where the hardware differs.
    int reported_rate() const override { return rate_; }
    static int buffer_frames(int rate) {
        int frames = 256;
        while (frames * 2 <= rate / 40)
            frames *= 2;
        return frames;
    }

  private:
    SDL_AudioDeviceID id_;
    int rate_;
    int frame_bytes_;
    std::unique_ptr<ClockOutput> lost_;
    bool paused_ = true;
    bool host_stopped_ = false;
    uint32_t queued_after_play_ = 0; // what was queued after the last samples came
    uint64_t stuck_since_ = 0;       // since when nothing has left the queue
    uint64_t last_take_ = 0;         // when the device last took samples from the queue
};

struct Library {
    bool host_tried = false;
    bool host_started = false;
    bool listed = false;
    std::vector<DeviceEntry> devices;
    std::unique_ptr<Output> output;
    int rate = 0;
    int channels = 1;
    VoiceMixer mixer;
    bool voices_open = false;
    std::vector<int16_t> block;
    AudioOutputTap tap = nullptr;
    bool host_stalled = false;
    int silent_rate = 0;
    bool output_is_host = false;
};

Library lib;

void start_host() {
    if (lib.host_tried) return;
    lib.host_tried = true;
    lib.host_started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

void list_devices() {
    if (lib.listed) return;
    lib.listed = true;
    lib.devices.clear();
    lib.devices.push_back({AUDIO_PRODUCT_NONE, "No sound", "", false});
    start_host();
    if (lib.host_started) {
        int count = SDL_GetNumAudioDevices(0);
        if (count < 0) {
            // The host cannot list its outputs but has a default one.
            lib.devices.push_back({AUDIO_PRODUCT_HOST, "Default audio output", "", true});
        }
        for (int n = 0; n < count; n++) {
            const char *name = SDL_GetAudioDeviceName(n, 0);
            if (name != nullptr) lib.devices.push_back({AUDIO_PRODUCT_HOST, name, name, false});
        }
    }
    lib.devices.push_back({AUDIO_PRODUCT_SILENT, "Silent output (keeps time)", "", false});
}

bool voice_ok(int voice) {
    return lib.voices_open && lib.mixer.exists(voice);
}

} // namespace

int audiokit_initialize() {
    audiokit_close_voices();
    audiokit_close_device();
    if (lib.host_started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    lib.host_tried = lib.host_started = lib.listed = false;
    lib.devices.clear();
    return AUDIO_ERROR_NONE;
}

int audiokit_device_count() {
    list_devices();
    return int(lib.devices.size());
}

int audiokit_device_caps(int device, AudioDeviceCaps *caps) {
    list_devices();
    if (caps == nullptr || device < 0 || device >= int(lib.devices.size())) return AUDIO_ERROR_BADPARAM;
    const DeviceEntry &d = lib.devices[device];
    caps->product_id = d.product;
    std::snprintf(caps->name, sizeof caps->name, "%s", d.name.c_str());
    caps->format_mask = d.product == AUDIO_PRODUCT_NONE ? 0 : AUDIO_FORMAT_16BITS | AUDIO_FORMAT_STEREO;
    return AUDIO_ERROR_NONE;
}

int audiokit_silent_device() {
    list_devices();
    return int(lib.devices.size()) - 1;
}

int audiokit_open_device(const AudioDeviceInfo *info) {
    list_devices();
    if (info == nullptr || info->rate == 0 || info->rate > 384000) return AUDIO_ERROR_BADPARAM;
    if (info->device_id <= 0 || info->device_id >= int(lib.devices.size())) return AUDIO_ERROR_NODEVICE;
    audiokit_close_device();
    const DeviceEntry &d = lib.devices[info->device_id];
    int rate = int(info->rate);
    int channels = (info->format & AUDIO_FORMAT_STEREO) ? 2 : 1;
    if (d.product == AUDIO_PRODUCT_SILENT) {
        if (lib.silent_rate > 0)
            lib.output = std::make_unique<ClockOutput>(lib.silent_rate, false);
        else
            lib.output = std::make_unique<ClockOutput>(rate);
    } else {
        SDL_AudioSpec want{}, have{};
        want.freq = rate;
        want.format = AUDIO_S16SYS;
        want.channels = Uint8(channels);
        want.samples = Uint16(HostOutput::buffer_frames(rate));
        // Exactly the format asked for: SDL converts where the hardware differs.
        SDL_AudioDeviceID id =
            SDL_OpenAudioDevice(d.host_default ? nullptr : d.host_name.c_str(), 0, &want, &have, 0);
        if (id == 0) return AUDIO_ERROR_NODEVICE;
        rate = have.freq;
        lib.output = std::make_unique<HostOutput>(id, rate, channels);
    }
    lib.rate = rate;
    lib.channels = channels;
    lib.output_is_host = d.product == AUDIO_PRODUCT_HOST;
    return AUDIO_ERROR_NONE;
}

int audiokit_device_rate() {
    return lib.output ? lib.output->reported_rate() : 0;
}

int audiokit_close_device() {
    if (!lib.output) return AUDIO_ERROR_NOTOPENED;
    lib.output->drain();
    lib.output.reset();
    return AUDIO_ERROR_NONE;
}

int audiokit_update(int frames) {
    if (!lib.output) return AUDIO_ERROR_NOTOPENED;
    int count = std::min(frames, lib.host_stalled && lib.output_is_host ? 0 : lib.output->room());
    if (count <= 0) return AUDIO_ERROR_NONE;
    lib.block.resize(size_t(count) * lib.channels);
    if (lib.voices_open)
        lib.mixer.mix(lib.block.data(), count, lib.channels, lib.rate);
    else
        std::fill(lib.block.begin(), lib.block.end(), int16_t(0));
    if (lib.tap != nullptr) lib.tap(lib.block.data(), count, lib.channels);
    lib.output->play(lib.block.data(), count);
    return AUDIO_ERROR_NONE;
}

int audiokit_open_voices(int count) {
    if (count <= 0 || count > 32) return AUDIO_ERROR_BADPARAM;
    lib.mixer.open(count);
    lib.voices_open = true;
    return AUDIO_ERROR_NONE;
}

int audiokit_close_voices() {
    if (!lib.voices_open) return AUDIO_ERROR_NOTOPENED;
    lib.mixer.close();
    lib.voices_open = false;
    return AUDIO_ERROR_NONE;
}

int audiokit_set_master(int value) {
    lib.mixer.set_master(value);
    return AUDIO_ERROR_NONE;
}

int audiokit_create_wave(AudioWave *wave) {
    if (wave == nullptr || wave->length == 0) return AUDIO_ERROR_BADPARAM;
    wave->data = static_cast<uint8_t *>(std::calloc(wave->length, 1));
    return wave->data != nullptr ? AUDIO_ERROR_NONE : AUDIO_ERROR_NOMEMORY;
}

int audiokit_write_wave(AudioWave *wave, uint32_t offset, uint32_t count) {
    // The mixer reads the data in place; the call only checks what the caller says it wrote.
    if (wave == nullptr || wave->data == nullptr || offset > wave->length || count > wave->length - offset)
        return AUDIO_ERROR_BADPARAM;
    return AUDIO_ERROR_NONE;
}

int audiokit_destroy_wave(AudioWave *wave) {
    if (wave == nullptr) return AUDIO_ERROR_BADPARAM;
    lib.mixer.detach_wave(wave);
    std::free(wave->data);
    wave->data = nullptr;
    return AUDIO_ERROR_NONE;
}

int audiokit_create_voice(int *voice) {
    if (voice == nullptr) return AUDIO_ERROR_BADPARAM;
    *voice = lib.voices_open ? lib.mixer.create_voice() : -1;
    return *voice >= 0 ? AUDIO_ERROR_NONE : AUDIO_ERROR_NOVOICE;
}

int audiokit_destroy_voice(int voice) {
    if (!voice_ok(voice)) return AUDIO_ERROR_NOVOICE;
    lib.mixer.destroy_voice(voice);
    return AUDIO_ERROR_NONE;
}

int audiokit_attach_wave(int voice, AudioWave *wave) {
    if (!voice_ok(voice)) return AUDIO_ERROR_NOVOICE;
    lib.mixer.attach(voice, wave);
    return AUDIO_ERROR_NONE;
}

int audiokit_prime_voice(int voice, AudioWave *wave) {
    if (!voice_ok(voice)) return AUDIO_ERROR_NOVOICE;
    lib.mixer.attach(voice, wave);
    lib.mixer.prime(voice);
    return AUDIO_ERROR_NONE;
}

int audiokit_start_voice(int voice) {
    if (!voice_ok(voice)) return AUDIO_ERROR_NOVOICE;
    lib.mixer.start(voice);
    return AUDIO_ERROR_NONE;
}

int audiokit_stop_voice(int voice) {
    if (!voice_ok(voice)) return AUDIO_ERROR_NOVOICE;
    lib.mixer.stop(voice);
    return AUDIO_ERROR_NONE;
}

int audiokit_set_voice_frequency(int voice, int hz) {
    if (!voice_ok(voice)) return AUDIO_ERROR_NOVOICE;
    lib.mixer.set_frequency(voice, hz);
    return AUDIO_ERROR_NONE;
}

int audiokit_set_voice_volume(int voice, int volume) {
    if (!voice_ok(voice)) return AUDIO_ERROR_NOVOICE;
    lib.mixer.set_volume(voice, volume);
    return AUDIO_ERROR_NONE;
}

int audiokit_set_voice_panning(int voice, int pan) {
    if (!voice_ok(voice)) return AUDIO_ERROR_NOVOICE;
    lib.mixer.set_panning(voice, pan);
    return AUDIO_ERROR_NONE;
}

int audiokit_get_voice_position(int voice, uint32_t *position) {
    if (!voice_ok(voice) || position == nullptr) return AUDIO_ERROR_NOVOICE;
    *position = lib.mixer.position(voice);
    return AUDIO_ERROR_NONE;
}

int audiokit_get_voice_status(int voice, int *stopped) {
    if (!voice_ok(voice) || stopped == nullptr) return AUDIO_ERROR_NOVOICE;
    *stopped = lib.mixer.stopped(voice) ? 1 : 0;
    return AUDIO_ERROR_NONE;
}

void audiokit_set_output_tap(AudioOutputTap tap) {
    lib.tap = tap;
}

void audiokit_set_host_output_stalled(bool stalled) {
    lib.host_stalled = stalled;
}

void audiokit_set_silent_rate_for_test(int hz) {
    lib.silent_rate = hz;
}

void audiokit_stop_host_output_for_test() {
    if (lib.output && lib.output_is_host) static_cast<HostOutput *>(lib.output.get())->stop_taking_for_test();
}

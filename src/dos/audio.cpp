// Audio output over the audio library. Each of the 16 stream channels has its own voice; a stream plays
// from a looping wave three frame buffers long, and each frame's buffer is written into the third after
// the one written last, never into the third the voice is playing. Waiting for the voice to leave that
// third is what holds the emulation to the device's clock.
#include "dos/audio.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/host/audiokit.h"
#include "dos/host/clock.h"
#include "dos/options.h"
#include "driver.h"
#include "errorlog.h"
#include "osdepend.h"

namespace {

constexpr int CHANNELS = 16;
constexpr int STREAM_PAN_CENTER = 0;
constexpr int STREAM_PAN_LEFT = 1;
constexpr int STREAM_PAN_RIGHT = 2;

struct Channel {
    int voice = -1;
    AudioWave wave{};    // data NULL when the channel has no wave
    bool stream = false; // the wave is a stream's triple buffer
    int third = 0;       // the third of the wave to be written next
};

struct QueuedChunk {
    const void *data = nullptr;
    int length = 0;
    int frequency = 0;
    int volume = 0;
    int pan = 0;
    int bits = 0;
};

bool opened = false;
int nominal_rate = 0;
Channel channels[CHANNELS];
QueuedChunk queue[CHANNELS];
int master_db = 0;
int master_value = MASTER_VOLUME_MAX;
bool stream_written = false;
bool fm_used = false;
bool fm_noted = false;

bool sound_on() {
    return opened && active_machine->sample_rate != 0;
}

bool valid_channel(int channel) {
    return channel >= 0 && channel < CHANNELS;
}

int frames_per_second() {
    const MachineSpec *spec = active_machine->spec;
    return spec != nullptr && spec->frames_per_second > 0 ? spec->frames_per_second : 60;
}

int samples_per_frame() {
    return active_machine->sample_rate / frames_per_second();
}

// A voice asked to play at `hz` is set so that it plays `hz` samples for every second of the clock the
// device really plays by.
int voice_frequency(int hz) {
    return int(int64_t(nominal_rate) * hz / active_machine->sample_rate);
}

int scaled_volume(int volume) {
    return volume > 100 ? volume * 25 / 255 : volume;
}

void free_wave(Channel &c) {
    if (c.wave.data == nullptr) return;
    audiokit_stop_voice(c.voice);
    audiokit_destroy_wave(&c.wave);
    c.wave = AudioWave{};
    c.stream = false;
}

// Samples the voice of a silent looping wave plays in a second of the clock, after a tenth of a second
// to let the device settle; -1 when the wave cannot be made.
int measure_rate() {
    AudioWave wave{};
    wave.length = uint32_t(nominal_rate) * 3;
    wave.loop_end = wave.length;
    wave.frequency = uint16_t(std::min(nominal_rate, 65535));
    wave.format = AUDIO_FORMAT_LOOP;
    if (audiokit_create_wave(&wave) != AUDIO_ERROR_NONE) return -1;
    int voice = channels[0].voice;
    audiokit_attach_wave(voice, &wave);
    audiokit_set_voice_frequency(voice, nominal_rate);
    audiokit_set_voice_volume(voice, 0);
    audiokit_start_voice(voice);
    const uint32_t chunk = uint32_t(std::max(nominal_rate / frames_per_second(), 1));
    auto position = [voice] {
        uint32_t p = 0;
        audiokit_get_voice_position(voice, &p);
        return p;
    };
    auto played = [&wave](uint32_t from, uint32_t to) { return (to + wave.length - from) % wave.length; };
    // The host may stop this program at any moment, so a position read may lag behind the clock read
    // beside it. Before each reading the device is given all it has room for, and the samples counted
    // are scaled to the ticks that really passed between the two readings.
    auto reading = [&](uint32_t *p, uint64_t *t) {
        for (int n = 0; n < 4 * frames_per_second(); n++) {
            uint32_t before = position();
            *t = clock_ticks();
            audiokit_update(int(chunk));
            if (played(before, position()) < chunk) break;
        }
        *p = position();
    };
    uint64_t start = clock_ticks();
    do
        audiokit_update(int(chunk));
    while (clock_ticks() - start <= 119317);
    uint32_t p1, p2;
    uint64_t t1, t2;
    reading(&p1, &t1);
    do
        audiokit_update(int(chunk));
    while (clock_ticks() - t1 <= 1193179);
    reading(&p2, &t2);
    audiokit_stop_voice(voice);
    audiokit_destroy_wave(&wave);
    // Rounded up: a device that keeps time on the clock itself then gives its own rate exactly or one
    // more, never one less (whole samples read against a clock that is read between them).
    uint64_t ticks = std::max<uint64_t>(t2 - t1, 1);
    return int((uint64_t(played(p1, p2)) * CLOCK_TICKS_PER_SECOND + ticks - 1) / ticks);
}

bool open_device(int device, uint16_t format, int rate) {
    AudioDeviceInfo info{device, format, uint32_t(rate)};
    return audiokit_open_device(&info) == AUDIO_ERROR_NONE;
}

void close_all() {
    for (Channel &c : channels) {
        free_wave(c);
        if (c.voice >= 0) audiokit_destroy_voice(c.voice);
        c = Channel{};
    }
    audiokit_close_voices();
    audiokit_close_device();
    for (QueuedChunk &q : queue)
        q = QueuedChunk{};
    opened = false;
}

void print_menu(int count) {
    std::printf("\nSelect the audio device:\n");
    for (int n = 0; n < count; n++) {
        AudioDeviceCaps caps;
        if (audiokit_device_caps(n, &caps) != AUDIO_ERROR_NONE) continue;
        if (std::strcmp(caps.name, "Sound Blaster AWE32") == 0) continue;
        std::printf("  %2d. %s\n", n, caps.name);
    }
    std::printf("\n");
    std::fflush(stdout);
}

int update_stream_voice(int channel, const void *data, int length, int frequency, int volume, int pan,
                        int bits) {
    volume = scaled_volume(volume);
    if (pan != STREAM_PAN_CENTER) volume /= 2;
    if (!sound_on() || !valid_channel(channel)) return 1;
    if (data == nullptr || length <= 0) return 1;
    Channel &c = channels[channel];
    uint32_t third = uint32_t(length);
    // A buffer of another length than the stream's starts the stream afresh instead of overrunning it.
    if (c.stream && c.wave.length == third * 3) {
        if (throttle) {
            uint32_t position = 0;
            audiokit_get_voice_position(c.voice, &position);
            if (bits == 16) position *= 2;
            // A voice at the very start of the third waits there too: the writer may have gone round
            // the whole wave while the device took nothing, and that third is still to be played.
            if (position >= third * c.third && position < third * (c.third + 1)) return 0;
        }
        std::memcpy(c.wave.data + third * c.third, data, third);
        audiokit_write_wave(&c.wave, third * c.third, third);
        stream_written = true;
        c.third = (c.third + 1) % 3;
    } else {
        free_wave(c);
        c.wave.length = third * 3;
        c.wave.loop_start = 0;
        c.wave.loop_end = c.wave.length;
        c.wave.frequency = uint16_t(std::clamp(frequency, 0, 65535));
        c.wave.format = AUDIO_FORMAT_LOOP | (bits == 16 ? AUDIO_FORMAT_16BITS : 0);
        if (audiokit_create_wave(&c.wave) != AUDIO_ERROR_NONE) {
            c.wave = AudioWave{};
            return 1;
        }
        std::memcpy(c.wave.data, data, third);
        audiokit_write_wave(&c.wave, 0, c.wave.length);
        audiokit_attach_wave(c.voice, &c.wave);
        audiokit_set_voice_frequency(c.voice, voice_frequency(frequency));
        audiokit_start_voice(c.voice);
        c.stream = true;
        c.third = 1;
        stream_written = true;
    }
    audiokit_set_voice_volume(c.voice, volume * VOICE_VOLUME_MAX / 100);
    switch (pan) {
    case STREAM_PAN_CENTER: audiokit_set_voice_panning(c.voice, 128); break;
    case STREAM_PAN_LEFT: audiokit_set_voice_panning(c.voice, 0); break;
    case STREAM_PAN_RIGHT: audiokit_set_voice_panning(c.voice, 255); break;
    default: break;
    }
    return 1;
}

void queue_stream(int channel, const void *data, int length, int frequency, int volume, int pan, int bits) {
    if (!valid_channel(channel)) return;
    queue[channel] = QueuedChunk{data, length, frequency, volume, pan, bits};
}

void play_sample_voice(int channel, const void *data, int length, int frequency, int volume, int loop,
                       int bits) {
    if (!sound_on() || !valid_channel(channel) || data == nullptr || length <= 0) return;
    volume = scaled_volume(volume);
    Channel &c = channels[channel];
    if (c.wave.data != nullptr && c.wave.length != uint32_t(length)) free_wave(c);
    uint16_t format = (bits == 16 ? AUDIO_FORMAT_16BITS : 0) | (loop ? AUDIO_FORMAT_LOOP : 0);
    if (c.wave.data == nullptr) {
        c.wave.length = uint32_t(length);
        c.wave.frequency = uint16_t(std::min(nominal_rate, 65535));
        if (audiokit_create_wave(&c.wave) != AUDIO_ERROR_NONE) {
            c.wave = AudioWave{};
            return;
        }
    }
    c.wave.loop_start = 0;
    c.wave.loop_end = uint32_t(length);
    c.wave.format = format;
    // The wave is the sample's now; a stream on this channel starts its own again.
    c.stream = false;
    std::memcpy(c.wave.data, data, size_t(length));
    audiokit_write_wave(&c.wave, 0, uint32_t(length));
    audiokit_attach_wave(c.voice, &c.wave);
    audiokit_set_voice_frequency(c.voice, voice_frequency(frequency));
    audiokit_set_voice_volume(c.voice, volume * VOICE_VOLUME_MAX / 100);
    audiokit_start_voice(c.voice);
}

} // namespace

int ask_audio_device(int fd, int device_count) {
    if (!isatty(fd)) return -1;
    if (device_count <= 9) {
        termios saved;
        if (tcgetattr(fd, &saved) != 0) return -1;
        termios raw = saved;
        raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &raw);
        char key = 0;
        ssize_t got = read(fd, &key, 1);
        tcsetattr(fd, TCSANOW, &saved);
        return got == 1 ? key - '0' : -1;
    }
    char line[32];
    size_t used = 0;
    char ch;
    while (used + 1 < sizeof line && read(fd, &ch, 1) == 1 && ch != '\n')
        line[used++] = ch;
    if (used == 0) return -1;
    line[used] = '\0';
    return int(std::strtol(line, nullptr, 10));
}

int init_audio_library() {
    return audiokit_initialize() == AUDIO_ERROR_NONE ? 0 : 1;
}

int sound_open() {
    close_all();
    fm_used = false;
    int card = sound_options.soundcard;
    bool first_working = false;
    if (card == -1) {
        int count = audiokit_device_count();
        // Without a terminal nobody can answer: the first device that opens is taken instead.
        if (isatty(STDIN_FILENO)) {
            print_menu(count);
            card = ask_audio_device(STDIN_FILENO, count);
        }
        if (card < 0)
            first_working = true;
        else
            sound_options.soundcard = card;
    }
    if (!first_working && card == 0) {
        active_machine->sample_rate = 0;
        return 0;
    }
    // A sample rate of 0 from the options means no sound as well.
    if (active_machine->sample_rate <= 0) {
        active_machine->sample_rate = 0;
        return 0;
    }

    nominal_rate = active_machine->sample_rate;
    bool stereo = sound_options.stereo && active_machine->spec != nullptr &&
                  (active_machine->spec->sound_attributes & SOUND_STEREO);
    uint16_t format = AUDIO_FORMAT_16BITS | (stereo ? AUDIO_FORMAT_STEREO : 0);
    int device = card;
    if (first_working) {
        int count = audiokit_device_count();
        for (device = 1; device < count; device++)
            if (open_device(device, format, nominal_rate)) break;
        if (device == audiokit_silent_device())
            std::printf("No audio device plays here: sound goes to a silent device that keeps time\n");
    }
    if (device >= audiokit_device_count() || (!first_working && !open_device(device, format, nominal_rate))) {
        std::printf("audio initialization failed\n");
        return 1;
    }
    AudioDeviceCaps caps{};
    audiokit_device_caps(device, &caps);
    logerror("Using %s at %d-bit %s %u Hz\n", caps.name, (format & AUDIO_FORMAT_16BITS) ? 16 : 8,
             stereo ? "stereo" : "mono", unsigned(nominal_rate));

    if (audiokit_open_voices(CHANNELS) != AUDIO_ERROR_NONE) {
        std::printf("voices initialization failed\n");
        close_all();
        return 1;
    }
    for (int n = 0; n < CHANNELS; n++) {
        if (audiokit_create_voice(&channels[n].voice) != AUDIO_ERROR_NONE) {
            std::printf("voice #%d creation failed\n", n);
            channels[n].voice = -1;
            close_all();
            return 1;
        }
        audiokit_set_voice_panning(channels[n].voice, VOICE_PAN_CENTER);
    }
    opened = true;
    logerror("set sample rate: %d\n", nominal_rate);

    // A device that tells the rate it plays at is taken at its word. Measuring its play position against
    // the clock takes over a second and, with the host free to stop this program between the readings,
    // comes out a little off, and every stream then plays off pitch by as much.
    int actual = audiokit_device_rate();
    if (actual > 0) {
        nominal_rate = actual;
        // The device is kept a little ahead of what it plays; given that lead in silence now, the first
        // frames play their streams from the third written, not on into the thirds still to come.
        audiokit_update(actual);
    } else {
        actual = measure_rate();
        // A device that takes less than a sample a frame would leave nothing to play and nothing to
        // divide by: it is given up for the silent device, whose clock always runs.
        if (actual >= 0 && actual < frames_per_second() && device != audiokit_silent_device()) {
            std::printf("Audio device %s does not play: sound goes to a silent device that keeps time\n",
                        caps.name);
            audiokit_close_device();
            device = audiokit_silent_device();
            open_device(device, format, nominal_rate);
            actual = audiokit_device_rate() > 0 ? audiokit_device_rate() : measure_rate();
        }
    }
    active_machine->sample_rate = actual > 0 ? actual : nominal_rate;
    logerror("actual sample rate: %d\n", active_machine->sample_rate);
    fm_used = false;
    osd_set_master_volume_db(sound_options.volume);
    return 0;
}

void sound_close() {
    if (!opened) return;
    if (active_machine->sample_rate != 0 && fm_used) {
        // Full attenuation on every operator, then the slowest release, so the chip falls silent.
        for (int reg = 0x40; reg <= 0x55; reg++) {
            opl_write_register(reg);
            opl_write_data(63);
        }
        for (int reg = 0x60; reg <= 0x95; reg++) {
            opl_write_register(reg);
            opl_write_data(255);
        }
    }
    close_all();
}

int sound_frame_update() {
    if (!sound_on()) return 0;
    int frame = samples_per_frame();
    profiler_switch(PROFILER_SOUND);
    audiokit_update(frame);
    profiler_switch(PROFILER_END);
    profiler_switch(PROFILER_IDLE);
    for (;;) {
        stream_written = false;
        bool refused = false;
        for (int n = 0; n < CHANNELS; n++) {
            QueuedChunk &q = queue[n];
            if (q.data == nullptr) continue;
            if (update_stream_voice(n, q.data, q.length, q.frequency, q.volume, q.pan, q.bits))
                q = QueuedChunk{};
            else
                refused = true;
        }
        if (!refused) break;
        audiokit_update(frame);
    }
    profiler_switch(PROFILER_END);
    return stream_written ? 1 : 0;
}

void osd_queue_stream_8bit(int channel, const void *data, int length, int frequency, int volume, int pan) {
    queue_stream(channel, data, length, frequency, volume, pan, 8);
}

void osd_queue_stream_16bit(int channel, const void *data, int length, int frequency, int volume, int pan) {
    queue_stream(channel, data, length, frequency, volume, pan, 16);
}

void osd_play_sample_8bit(int channel, const void *data, int length, int frequency, int volume, int loop) {
    play_sample_voice(channel, data, length, frequency, volume, loop, 8);
}

void osd_play_sample_16bit(int channel, const void *data, int length, int frequency, int volume, int loop) {
    play_sample_voice(channel, data, length, frequency, volume, loop, 16);
}

void osd_stop_sample(int channel) {
    if (sound_on() && valid_channel(channel)) audiokit_stop_voice(channels[channel].voice);
}

void osd_restart_sample(int channel) {
    if (sound_on() && valid_channel(channel)) audiokit_start_voice(channels[channel].voice);
}

void osd_adjust_sample(int channel, int frequency, int volume) {
    if (!sound_on() || !valid_channel(channel)) return;
    if (frequency != -1) audiokit_set_voice_frequency(channels[channel].voice, voice_frequency(frequency));
    if (volume != -1)
        audiokit_set_voice_volume(channels[channel].voice, scaled_volume(volume) * VOICE_VOLUME_MAX / 100);
}

int osd_sample_stopped(int channel) {
    if (!sound_on() || !valid_channel(channel)) return -1;
    int stopped = 1;
    audiokit_get_voice_status(channels[channel].voice, &stopped);
    return stopped;
}

void osd_set_master_volume_db(int db) {
    master_db = db;
    float x = 256.0f;
    for (int n = 0; n < -db && x > 0.0f; n++)
        x *= 0.8912509383736036f; // one decibel
    master_value = int(x);
    audiokit_set_master(master_value);
}

int osd_get_master_volume_db() {
    return master_db;
}

void osd_enable_sound(int on) {
    audiokit_set_master(on ? master_value : 0);
}

namespace {

void note_missing_fm_chip() {
    if (!fm_noted) logerror("No FM synthesis chip on this platform: its ports are not written\n");
    fm_noted = true;
}

} // namespace

void opl_write_register(int) {
    if (sound_on()) note_missing_fm_chip();
}

void opl_write_data(int) {
    if (!sound_on()) return;
    note_missing_fm_chip();
    fm_used = true;
}

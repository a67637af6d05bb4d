// Audio output end to end: the mixer's voices, the library's devices (SDL2's disk driver writes exactly
// what the device is given to a file; the silent device keeps time on the clock), and on top the device
// choice, the rate the device plays at (reported or measured), the triple-buffered streams, one-shot samples,
// master volume and muting.
#include "dos/audio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../file_helpers.h"
#include "dos/host/audiokit.h"
#include "dos/host/clock.h"
#include "dos/host/voices.h"
#include "dos/options.h"
#include "driver.h"
#include "errorlog.h"
#include "osdepend.h"
#include "program_runner.h"

namespace {

// --- The mixer on its own ---

struct MixCase {
    const char *what;
    int volume, pan, master;
    int16_t left, right; // for a 16-bit sample of 16384
};

TEST(VoiceMixer, VolumePanAndMasterScaleEachSide) {
    const MixCase cases[] = {
        {"full left", 64, 0, 256, 16384, 0},
        {"full right", 64, 255, 256, 0, 16384},
        {"half volume", 32, 0, 256, 8192, 0},
        {"half master", 64, 255, 128, 0, 8192},
        {"muted", 64, 0, 0, 0, 0},
        // Linear panning: the centre gives each side half.
        {"centre", 64, 128, 256, 8159, 8224},
    };
    std::vector<int16_t> data(64, 16384);
    AudioWave wave{reinterpret_cast<uint8_t *>(data.data()), 128, 0, 128, 22050,
                   AUDIO_FORMAT_16BITS | AUDIO_FORMAT_LOOP};
    for (const MixCase &c : cases) {
        VoiceMixer mixer;
        mixer.open(2);
        int v = mixer.create_voice();
        mixer.attach(v, &wave);
        mixer.set_frequency(v, 22050);
        mixer.set_volume(v, c.volume);
        mixer.set_panning(v, c.pan);
        mixer.set_master(c.master);
        mixer.start(v);
        int16_t out[8];
        mixer.mix(out, 4, 2, 22050);
        for (int n = 0; n < 4; n++) {
            EXPECT_EQ(out[2 * n], c.left) << c.what;
            EXPECT_EQ(out[2 * n + 1], c.right) << c.what;
        }
    }
}

TEST(VoiceMixer, VoicesAddUpAndClipAtSixteenBits) {
    std::vector<int16_t> loud(16, 30000);
    std::vector<int8_t> quiet(16, -10); // 8-bit samples count 256 times as much
    AudioWave a{reinterpret_cast<uint8_t *>(loud.data()), 32, 0, 32, 8000,
                AUDIO_FORMAT_16BITS | AUDIO_FORMAT_LOOP};
    AudioWave b{reinterpret_cast<uint8_t *>(quiet.data()), 16, 0, 16, 8000, AUDIO_FORMAT_LOOP};
    VoiceMixer mixer;
    mixer.open(16);
    int va = mixer.create_voice(), vb = mixer.create_voice();
    for (auto [v, w] : {std::pair{va, &a}, std::pair{vb, &b}}) {
        mixer.attach(v, w);
        mixer.set_frequency(v, 8000);
        mixer.set_volume(v, 64);
        mixer.start(v);
    }
    int16_t out[4];
    mixer.mix(out, 4, 1, 8000);
    EXPECT_EQ(out[0], 30000 - 2560);
    mixer.stop(vb);
    int vc = mixer.create_voice();
    mixer.attach(vc, &a);
    mixer.set_frequency(vc, 8000);
    mixer.set_volume(vc, 64);
    mixer.start(vc);
    mixer.mix(out, 4, 1, 8000);
    EXPECT_EQ(out[0], 32767);
}

TEST(VoiceMixer, LoopsBackToTheLoopStartAndOneShotsStopAtTheirEnd) {
    std::vector<int8_t> ramp(100);
    for (int n = 0; n < 100; n++)
        ramp[n] = int8_t(n);
    struct Case {
        uint16_t format;
        int frequency;                    // at a device rate of 1000
        std::vector<int> expect_start_of; // the sample index each output frame plays, -1 silence
        uint32_t position_after;
        bool stopped_after;
    };
    std::vector<int> looped, one_shot, half;
    for (int n = 0; n < 250; n++) {
        looped.push_back(n < 100 ? n : 20 + (n - 100) % 80);
        one_shot.push_back(n < 100 ? n : -1);
        half.push_back(n / 2 < 100 ? n / 2 : 20 + (n / 2 - 100) % 80);
    }
    const Case cases[] = {
        {AUDIO_FORMAT_LOOP, 1000, looped, 20 + 150 % 80, false},
        {0, 1000, one_shot, 100, true},
        {AUDIO_FORMAT_LOOP, 500, half, 45, false},
    };
    for (const Case &c : cases) {
        AudioWave wave{reinterpret_cast<uint8_t *>(ramp.data()), 100, 20, 100, 1000, c.format};
        VoiceMixer mixer;
        mixer.open(1);
        int v = mixer.create_voice();
        mixer.attach(v, &wave);
        mixer.set_frequency(v, c.frequency);
        mixer.set_volume(v, 64);
        mixer.start(v);
        std::vector<int16_t> out(250);
        mixer.mix(out.data(), 100, 1, 1000);
        mixer.mix(out.data() + 100, 150, 1, 1000);
        for (int n = 0; n < 250; n++) {
            int expect = c.expect_start_of[n] < 0 ? 0 : c.expect_start_of[n] * 256;
            ASSERT_EQ(out[n], expect) << "frame " << n << " format " << c.format;
        }
        EXPECT_EQ(mixer.position(v), c.position_after);
        EXPECT_EQ(mixer.stopped(v), c.stopped_after);
    }
}

// --- The library's devices and the audio output on top ---

std::vector<int16_t> tapped;
int tapped_channels = 0;
void tap(const int16_t *frames, int count, int channels) {
    tapped.insert(tapped.end(), frames, frames + count * channels);
    tapped_channels = channels;
}

// Plays frames until the device has been given at least `samples` samples (all channels), or for at
// most two seconds: the device takes samples only as fast as it plays them.
void play_until(size_t samples) {
    int64_t until = clock_ticks() + 2 * CLOCK_TICKS_PER_SECOND;
    while (tapped.size() < samples && clock_ticks() < until)
        sound_frame_update();
}

class AudioOutput : public testing::Test {
  protected:
    void SetUp() override {
        spec_ = MachineSpec{};
        spec_.frames_per_second = 60;
        spec_.sound_attributes = SOUND_STEREO;
        active_machine->spec = &spec_;
        sound_options = SoundOptions{};
        sound_options.stereo = 0;
        throttle = 1;
        tapped.clear();
        audiokit_set_output_tap(tap);
        use_driver("disk");
    }
    void TearDown() override {
        sound_close();
        audiokit_set_output_tap(nullptr);
        audiokit_set_host_output_stalled(false);
        audiokit_set_silent_rate_for_test(0);
        active_machine->spec = nullptr;
        active_machine->sample_rate = 0;
        throttle = 1;
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    // The host's audio system is started afresh on the driver named.
    void use_driver(const char *driver) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        setenv("SDL_DISKAUDIOFILE", (dir_ / "device.raw").c_str(), 1);
        init_audio_library();
    }
    int open_at(int rate, int card) {
        active_machine->sample_rate = rate;
        sound_options.soundcard = card;
        return sound_open();
    }
    std::vector<int16_t> device_file() {
        std::string bytes = test_files::read_file(dir_ / "device.raw");
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }
    MachineSpec spec_;
    test_files::ScratchDir dir_;
};

constexpr int DISK_DEVICE = 1; // the disk driver offers one output, after "No sound"

TEST_F(AudioOutput, DevicesAreNoSoundTheHostOutputsAndTheSilentDevice) {
    ASSERT_EQ(audiokit_device_count(), 3);
    const int products[] = {AUDIO_PRODUCT_NONE, AUDIO_PRODUCT_HOST, AUDIO_PRODUCT_SILENT};
    for (int n = 0; n < 3; n++) {
        AudioDeviceCaps caps;
        ASSERT_EQ(audiokit_device_caps(n, &caps), AUDIO_ERROR_NONE);
        EXPECT_EQ(caps.product_id, products[n]);
    }
    EXPECT_EQ(audiokit_silent_device(), 2);
    // Without a sound server the host offers nothing; the silent device is still there.
    use_driver("no-such-driver");
    EXPECT_EQ(audiokit_device_count(), 2);
    EXPECT_EQ(audiokit_silent_device(), 1);
}

TEST_F(AudioOutput, TheDeviceFileHoldsExactlyTheMixedVoices) {
    AudioDeviceInfo info{DISK_DEVICE, AUDIO_FORMAT_16BITS | AUDIO_FORMAT_STEREO, 22050};
    ASSERT_EQ(audiokit_open_device(&info), AUDIO_ERROR_NONE);
    ASSERT_EQ(audiokit_open_voices(16), AUDIO_ERROR_NONE);
    std::vector<int16_t> pattern(441);
    for (size_t n = 0; n < pattern.size(); n++)
        pattern[n] = int16_t(n * 70 + 1);
    AudioWave wave{nullptr, 882, 0, 882, 22050, AUDIO_FORMAT_16BITS | AUDIO_FORMAT_LOOP};
    ASSERT_EQ(audiokit_create_wave(&wave), AUDIO_ERROR_NONE);
    std::memcpy(wave.data, pattern.data(), 882);
    audiokit_write_wave(&wave, 0, 882);
    int voice;
    ASSERT_EQ(audiokit_create_voice(&voice), AUDIO_ERROR_NONE);
    audiokit_attach_wave(voice, &wave);
    audiokit_set_voice_frequency(voice, 22050);
    audiokit_set_voice_volume(voice, 64);
    audiokit_set_voice_panning(voice, 0);
    audiokit_start_voice(voice);
    size_t frames = 0;
    int64_t until = clock_ticks() + CLOCK_TICKS_PER_SECOND / 3;
    while (clock_ticks() < until || frames < 4410) {
        size_t before = tapped.size();
        audiokit_update(367);
        frames += (tapped.size() - before) / 2;
    }
    audiokit_close_device();
    audiokit_destroy_wave(&wave);
    audiokit_close_voices();

    // Frame by frame: the voice on the left, nothing on the right, and whole frames of silence wherever
    // the device ran dry (before the first samples, or on a loaded machine).
    std::vector<int16_t> file = device_file();
    size_t played = 0;
    for (size_t at = 0; at + 1 < file.size() && played < frames; at += 2) {
        ASSERT_EQ(file[at + 1], 0) << "frame " << at / 2;
        if (file[at] == 0) continue;
        ASSERT_EQ(file[at], pattern[played % 441]) << "frame " << played;
        played++;
    }
    EXPECT_EQ(played, frames) << "everything handed over reached the device";
}

TEST_F(AudioOutput, TheSilentDeviceTakesSamplesAtTheRateOfTheClock) {
    AudioDeviceInfo info{audiokit_silent_device(), AUDIO_FORMAT_16BITS, 22050};
    uint64_t before_open = clock_ticks();
    ASSERT_EQ(audiokit_open_device(&info), AUDIO_ERROR_NONE);
    uint64_t after_open = clock_ticks();
    // Whenever it is asked, it has taken the samples of the time since it opened, and the twentieth of a
    // second it is kept ahead.
    auto samples_in = [](uint64_t ticks) {
        return double(ticks) * 22050 / CLOCK_TICKS_PER_SECOND + 22050 / 20;
    };
    for (int n = 0; n < 10; n++) {
        usleep(30000);
        uint64_t before = clock_ticks();
        audiokit_update(1 << 20);
        uint64_t after = clock_ticks();
        double taken = double(tapped.size());
        EXPECT_GE(taken, samples_in(before - after_open) - 1);
        EXPECT_LE(taken, samples_in(after - before_open) + 1);
    }
    EXPECT_GT(tapped.size(), 22050u * 3 / 10);
    audiokit_close_device();
}

// Feeds `frames` frames of a stream whose samples count up from 1 (wrapping at `top`) and checks that
// what the device was given, once the stream began, counts up the same way: resampled to the device's
// rate, so some samples come twice or not at all, but no stretch is missing or played again.
void check_stream_continuity(int rate, int fps, int bits, int frames) {
    const int per_frame = rate / fps, stream_rate = per_frame * fps;
    const int top = bits == 16 ? 30000 : 120;
    std::vector<int16_t> chunk16(per_frame);
    std::vector<int8_t> chunk8(per_frame);
    int next = 0;
    for (int f = 0; f < frames; f++) {
        for (int n = 0; n < per_frame; n++, next++) {
            chunk16[n] = int16_t(1 + next % top);
            chunk8[n] = int8_t(1 + next % top);
        }
        if (bits == 16)
            osd_queue_stream_16bit(2, chunk16.data(), per_frame * 2, stream_rate, 100, 0);
        else
            osd_queue_stream_8bit(2, chunk8.data(), per_frame, stream_rate, 100, 0);
        EXPECT_EQ(sound_frame_update(), 1);
    }
    const int scale = bits == 16 ? 1 : 256;
    size_t start = 0;
    while (start < tapped.size() && tapped[start] == 0)
        start++;
    ASSERT_LT(start, tapped.size());
    EXPECT_EQ(tapped[start], scale);
    size_t played = tapped.size() - start;
    // All but the frames still waiting in the triple buffer, resampled from the stream's rate to the
    // device's.
    EXPECT_GE(double(played), double(per_frame) * (frames - 4) * active_machine->sample_rate / stream_rate);
    for (size_t n = start + 1; n < tapped.size(); n++) {
        int step = (tapped[n] - tapped[n - 1]) / scale;
        if (step < 0) step += top; // the count wrapped
        ASSERT_TRUE(step >= 0 && step <= 2)
            << "sample " << n - start << ": " << tapped[n - 1] << " then " << tapped[n];
    }
}

TEST_F(AudioOutput, StreamsStayContinuousOverManyFrames) {
    struct Case {
        int rate, fps, bits, per_frame;
    };
    const Case cases[] = {{44100, 60, 16, 735}, {22050, 59, 16, 373}, {22050, 59, 8, 373}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz at " << c.fps << " fps, " << c.bits << "-bit");
        spec_.frames_per_second = c.fps;
        ASSERT_EQ(open_at(c.rate, audiokit_silent_device()), 0);
        // The silent device keeps time on the clock at the rate it was opened at, and says so.
        EXPECT_NEAR(active_machine->sample_rate, c.rate, c.rate / 50);
        EXPECT_EQ(c.rate / c.fps, c.per_frame);
        tapped.clear();
        check_stream_continuity(c.rate, c.fps, c.bits, 150);
        sound_close();
    }
}

TEST_F(AudioOutput, StreamsThroughTheDiskDeviceArriveWhole) {
    ASSERT_EQ(open_at(22050, DISK_DEVICE), 0);
    EXPECT_NEAR(active_machine->sample_rate, 22050, 22050 / 20);
    tapped.clear();
    check_stream_continuity(22050, 60, 16, 90);
    sound_close();
    // The file has what the device was given, with silence wherever the device ran dry.
    std::vector<int16_t> file = device_file();
    std::vector<int16_t> sound;
    for (int16_t s : file)
        if (s != 0) sound.push_back(s);
    std::vector<int16_t> given;
    for (int16_t s : tapped)
        if (s != 0) given.push_back(s);
    EXPECT_EQ(sound, given);
}

TEST_F(AudioOutput, PannedStreamsPlayAtHalfVolumeOnTheirSide) {
    sound_options.stereo = 1;
    ASSERT_EQ(open_at(44100, audiokit_silent_device()), 0);
    std::vector<int16_t> chunk(735, 20000);
    tapped.clear();
    for (int f = 0; f < 6; f++) {
        osd_queue_stream_16bit(0, chunk.data(), 1470, 44100, 100, 1); // left
        osd_queue_stream_16bit(1, chunk.data(), 1470, 44100, 100, 2); // right
        sound_frame_update();
    }
    play_until(2 * 735);
    ASSERT_EQ(tapped_channels, 2);
    int16_t left = 0, right = 0;
    for (size_t n = 0; n + 1 < tapped.size(); n += 2) {
        left = std::max(left, tapped[n]);
        right = std::max(right, tapped[n + 1]);
    }
    EXPECT_EQ(left, 10000);
    EXPECT_EQ(right, 10000);
}

// Lets the device play until voice 0 is `past` samples into its wave.
uint32_t play_voice_past(uint32_t past) {
    uint32_t position = 0;
    int64_t until = clock_ticks() + 2 * CLOCK_TICKS_PER_SECOND;
    while (audiokit_get_voice_position(0, &position) == AUDIO_ERROR_NONE && position <= past &&
           clock_ticks() < until)
        audiokit_update(50);
    return position;
}

TEST_F(AudioOutput, AStreamBufferOfAnotherLengthStartsTheStreamAfresh) {
    ASSERT_EQ(open_at(22050, audiokit_silent_device()), 0);
    std::vector<int16_t> short_chunk(367, 100), long_chunk(734, 200);
    for (int f = 0; f < 3; f++) {
        osd_queue_stream_16bit(0, short_chunk.data(), 734, 22020, 100, 0);
        sound_frame_update();
    }
    // Twice as long: written into a wave of its own size, not over the end of the old one.
    tapped.clear();
    for (int f = 0; f < 6; f++) {
        osd_queue_stream_16bit(0, long_chunk.data(), 1468, 22020, 100, 0);
        sound_frame_update();
    }
    play_until(734 * 3);
    EXPECT_NE(std::find(tapped.begin(), tapped.end(), 200), tapped.end());
}

TEST_F(AudioOutput, AChunkForTheThirdThatPlaysWaitsUnlessThrottleIsOff) {
    ASSERT_EQ(open_at(22050, DISK_DEVICE), 0);
    // Buffers far longer than the frame's mixing, so that one frame cannot carry the voice out of a third.
    const uint32_t third = 4000; // samples
    std::vector<int16_t> chunk(third, 1000);
    osd_queue_stream_16bit(0, chunk.data(), third * 2, 22050, 100, 0);
    ASSERT_EQ(sound_frame_update(), 1); // the stream starts with its first third written
    // The voice plays in the second third, the next to be written, and the device stops.
    uint32_t position = play_voice_past(third + 50);
    audiokit_set_host_output_stalled(true);
    throttle = 0;
    osd_queue_stream_16bit(0, chunk.data(), third * 2, 22050, 100, 0);
    EXPECT_EQ(sound_frame_update(), 1) << "written at once, although the voice plays there";
    uint32_t after;
    audiokit_get_voice_position(0, &after);
    EXPECT_EQ(after, position);
    // With the throttle on, a chunk for the third the voice plays waits until the voice has left it.
    audiokit_set_host_output_stalled(false);
    throttle = 1;
    ASSERT_GT(play_voice_past(2 * third + 50), 2 * third);
    osd_queue_stream_16bit(0, chunk.data(), third * 2, 22050, 100, 0);
    EXPECT_EQ(sound_frame_update(), 1);
    audiokit_get_voice_position(0, &after);
    EXPECT_LT(after, third) << "the voice has left the last third and begun the first";
}

TEST_F(AudioOutput, OneShotSamplesPlayOnceAndLoopingOnesUntilStopped) {
    ASSERT_EQ(open_at(22050, audiokit_silent_device()), 0);
    std::vector<int8_t> sample(300, 100);
    tapped.clear();
    // Volume 255 reads as 25 of 100, that is 16 of 64.
    osd_play_sample_8bit(3, sample.data(), 300, 22050, 255, 0);
    EXPECT_EQ(osd_sample_stopped(3), 0);
    play_until(600);
    EXPECT_EQ(osd_sample_stopped(3), 1);
    size_t loud = 0;
    for (int16_t s : tapped) {
        if (s == 0) continue;
        EXPECT_EQ(s, 100 * 256 * 16 / 64);
        loud++;
    }
    // Played at 22050 Hz of the device's clock.
    EXPECT_NEAR(double(loud), 300.0 * active_machine->sample_rate / 22050, 2);

    osd_play_sample_16bit(4, std::vector<int16_t>(50, 4000).data(), 100, 11025, 100, 1);
    tapped.clear();
    play_until(600);
    EXPECT_EQ(osd_sample_stopped(4), 0);
    osd_stop_sample(4);
    EXPECT_EQ(osd_sample_stopped(4), 1);
    osd_restart_sample(4);
    EXPECT_EQ(osd_sample_stopped(4), 0);
    osd_adjust_sample(4, -1, 50);
    tapped.clear();
    play_until(1);
    ASSERT_FALSE(tapped.empty());
    EXPECT_EQ(tapped.back(), 4000 * 32 / 64);

    EXPECT_EQ(osd_sample_stopped(16), -1);
    osd_play_sample_8bit(16, sample.data(), 300, 22050, 100, 0); // no channel 16: nothing happens
    osd_play_sample_8bit(-1, sample.data(), 300, 22050, 100, 0);
}

// A device that tells the rate it plays at gives the machine that rate exactly, without the second of
// measuring, and a voice asked for that rate plays one sample for each of the device's.
TEST_F(AudioOutput, ADeviceThatReportsItsRateGivesItToTheMachineAtOnce) {
    for (int device : {DISK_DEVICE, audiokit_silent_device()}) {
        SCOPED_TRACE(testing::Message() << "device " << device);
        uint64_t start = clock_ticks();
        ASSERT_EQ(open_at(22050, device), 0);
        EXPECT_LT(double(clock_ticks() - start) / CLOCK_TICKS_PER_SECOND, 0.3);
        EXPECT_EQ(active_machine->sample_rate, 22050);
        std::vector<int16_t> sample(2205, 3000);
        tapped.clear();
        osd_play_sample_16bit(5, sample.data(), 2205 * 2, 22050, 100, 0);
        play_until(3000);
        EXPECT_EQ(std::count(tapped.begin(), tapped.end(), int16_t(3000)), 2205);
        sound_close();
    }
}

TEST_F(AudioOutput, TheMeasuredRateIsTheMachinesAndVoicesPlayByIt) {
    // A card opened at 22050 Hz that really plays 22222 samples a second.
    audiokit_set_silent_rate_for_test(22222);
    ASSERT_EQ(open_at(22050, audiokit_silent_device()), 0);
    EXPECT_NEAR(active_machine->sample_rate, 22222, 22222 / 50);
    // A sample of 2205 samples at 22050 Hz lasts a tenth of a second, which by the card's clock is 2222
    // of its samples.
    std::vector<int16_t> sample(2205, 3000);
    tapped.clear();
    osd_play_sample_16bit(5, sample.data(), 2205 * 2, 22050, 100, 0);
    play_until(3000);
    size_t loud = 0;
    for (int16_t s : tapped)
        loud += s != 0;
    EXPECT_NEAR(double(loud), 2205.0 * active_machine->sample_rate / 22050, 2);
    EXPECT_GT(loud, 2205u + 10);
}

TEST_F(AudioOutput, AskingOnATerminalTakesOneKey) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    int saved = dup(STDIN_FILENO);
    dup2(terminal, STDIN_FILENO);
    struct Case {
        const char *key;
        int rate; // the machine's sample rate after the open
    };
    for (const Case &c : {Case{"2", 22050}, Case{"0", 0}}) {
        ASSERT_EQ(write(master, c.key, 1), 1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(open_at(22050, -1), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nSelect the audio device:\n"
                                                          "   0. No sound\n"
                                                          "   1. System audio output device\n"
                                                          "   2. Silent output (keeps time)\n"
                                                          "\n");
        EXPECT_EQ(sound_options.soundcard, c.key[0] - '0');
        EXPECT_NEAR(active_machine->sample_rate, c.rate, 22050 / 50) << c.key;
        sound_close();
    }
    dup2(saved, STDIN_FILENO);
    close(saved);
    close(terminal);
    close(master);
}

TEST_F(AudioOutput, MasterVolumeInDecibelsAndMuting) {
    ASSERT_EQ(open_at(22050, audiokit_silent_device()), 0);
    std::vector<int16_t> level(64, 16384);
    osd_play_sample_16bit(0, level.data(), 128, 22050, 100, 1);
    // A 16384 sample at full voice volume comes out as 64 times the master value.
    auto master_value = [] {
        tapped.clear();
        play_until(1);
        return tapped.empty() ? -1 : tapped.back() / 64;
    };
    const std::pair<int, int> cases[] = {{0, 256}, {-1, 228}, {-6, 128}, {-32, 6}};
    for (auto [db, value] : cases) {
        osd_set_master_volume_db(db);
        EXPECT_EQ(osd_get_master_volume_db(), db);
        EXPECT_EQ(master_value(), value) << db << " dB";
    }
    osd_set_master_volume_db(-6);
    osd_enable_sound(0);
    EXPECT_EQ(master_value(), 0);
    osd_enable_sound(1);
    EXPECT_EQ(master_value(), 128);
}

TEST_F(AudioOutput, SoundOffAndAnUnopenableDevice) {
    ASSERT_EQ(open_at(22050, 0), 0);
    EXPECT_EQ(active_machine->sample_rate, 0);
    EXPECT_EQ(sound_frame_update(), 0);
    EXPECT_EQ(osd_sample_stopped(0), -1);
    sound_close();
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_at(22050, 7), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "audio initialization failed\n");
}

// Runs `body` with standard input at the end of a file that is no terminal.
template <typename Body> void without_terminal(Body body) {
    int saved = dup(STDIN_FILENO);
    int none = open("/dev/null", O_RDONLY);
    dup2(none, STDIN_FILENO);
    close(none);
    body();
    dup2(saved, STDIN_FILENO);
    close(saved);
}

TEST_F(AudioOutput, AskingWithoutATerminalTakesTheFirstDeviceThatOpens) {
    FILE *log = std::tmpfile();
    error_log = log;
    without_terminal([&] {
        testing::internal::CaptureStdout();
        EXPECT_EQ(open_at(22050, -1), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no question nobody could answer";
        sound_close();
        // No host device at all: the silent device, with one line that says so.
        use_driver("no-such-driver");
        testing::internal::CaptureStdout();
        EXPECT_EQ(open_at(22050, -1), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "No audio device plays here: sound goes to a silent device that keeps time\n");
        EXPECT_NEAR(active_machine->sample_rate, 22050, 22050 / 50);
    });
    error_log = nullptr;
    std::rewind(log);
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), log));
    std::fclose(log);
    EXPECT_NE(text.find("Using System audio output device at 16-bit mono 22050 Hz\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Using Silent output (keeps time) at 16-bit mono 22050 Hz\n"), std::string::npos);
    EXPECT_NE(text.find("set sample rate: 22050\n"), std::string::npos);
    EXPECT_NE(text.find("actual sample rate: "), std::string::npos);
}

// A sound server that stops taking samples during the run, or never plays the first ones it takes.
TEST_F(AudioOutput, ADeviceThatStopsPlayingDuringTheRunLeavesItGoingOnTheClock) {
    for (int played_before : {10, 0}) {
        SCOPED_TRACE(testing::Message() << played_before << " frames played before the stop");
        ASSERT_EQ(open_at(22050, DISK_DEVICE), 0);
        std::vector<int16_t> chunk(367, 7);
        auto frame = [&] {
            osd_queue_stream_16bit(0, chunk.data(), 734, 22020, 100, 0);
            return sound_frame_update();
        };
        for (int f = 0; f < played_before; f++)
            frame();
        audiokit_stop_host_output_for_test();
        // The triple buffer fills and the frames wait for the device; after half a second of it taking
        // nothing it is given up, and the frames go on at the clock's pace.
        testing::internal::CaptureStdout();
        tapped.clear();
        uint64_t start = clock_ticks();
        for (int f = 0; f < 60; f++)
            EXPECT_EQ(frame(), 1);
        double seconds = double(clock_ticks() - start) / CLOCK_TICKS_PER_SECOND;
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "The audio device stopped playing: sound goes to a silent device that keeps time\n");
        EXPECT_GT(seconds, 0.5);
        EXPECT_LT(seconds, 3.0);
        EXPECT_NE(std::find(tapped.begin(), tapped.end(), 7), tapped.end()) << "the stream is mixed";
        sound_close();
    }
}

TEST(AudioDeviceQuestion, OneKeyOrANumberFromTheTerminal) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    struct Case {
        const char *typed;
        int devices;
        int answer;
    };
    const Case cases[] = {{"2", 3, 2}, {"0", 3, 0}, {"11\n", 12, 11}, {"4\n", 10, 4}};
    for (const Case &c : cases) {
        ASSERT_EQ(write(master, c.typed, std::strlen(c.typed)), ssize_t(std::strlen(c.typed)));
        EXPECT_EQ(ask_audio_device(terminal, c.devices), c.answer) << c.typed;
    }
    close(terminal);
    close(master);
    int file = open("/dev/null", O_RDONLY);
    EXPECT_EQ(ask_audio_device(file, 3), -1);
    close(file);
}

// The program itself on the test cartridge, with no terminal: the audio device is chosen without asking,
// opened for the game's stereo sound at the default rate, which it reports.
TEST(AudioProgram, ARunOpensTheFirstDeviceThatPlaysOrTheSilentOne) {
    struct Case {
        const char *driver;
        std::string device_line; // in error.log
        std::string console;     // what standard output says of the device
    };
    const std::string silent_line =
        "No audio device plays here: sound goes to a silent device that keeps time\n";
    const Case cases[] = {
        {"disk", "Using System audio output device at 16-bit stereo 22050 Hz\n", ""},
        {"no-such-driver", "Using Silent output (keeps time) at 16-bit stereo 22050 Hz\n", silent_line},
    };
    for (const Case &c : cases) {
        test_files::ScratchDir dir;
        std::filesystem::copy(NEOGEO_FIXTURE_DIR "/roms/neogeo", dir / "neogeo");
        std::filesystem::copy(NEOGEO_FIXTURE_DIR "/neogeo.drv", dir / "neogeo.drv");
        test_files::write_returning_user_settings(dir.path(), "ttbb");
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        setenv("SDL_DISKAUDIOFILE", (dir / "device.raw").c_str(), 1);
        program::Result r =
            program::run_in(dir.path(), {"ttbb", "-log"}, [&](pid_t pid, const std::string &out) {
                // The log is written at the end; the device is open a little over a second after loading.
                for (int tries = 0; tries < 1000; tries++) {
                    if (test_files::read_file(out).find("loading ") != std::string::npos) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2500));
                kill(pid, SIGTERM);
            });
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        std::string log = test_files::read_file(dir / "error.log");
        EXPECT_NE(log.find(c.device_line), std::string::npos) << c.driver << "\n" << log;
        EXPECT_NE(log.find("set sample rate: 22050\n"), std::string::npos) << c.driver;
        EXPECT_NE(log.find("actual sample rate: "), std::string::npos) << c.driver;
        EXPECT_EQ(r.out.find("Select the audio device"), std::string::npos) << c.driver;
        if (std::string(c.driver) == "disk") {
            // The cartridge's sound reaches the device on both sides.
            std::string bytes = test_files::read_file(dir / "device.raw");
            int peak[2] = {0, 0};
            for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
                int16_t sample;
                std::memcpy(&sample, bytes.data() + at, 2);
                peak[at / 2 % 2] = std::max(peak[at / 2 % 2], std::abs(int(sample)));
            }
            EXPECT_GT(peak[0], 2000);
            EXPECT_GT(peak[1], 2000);
        }
        size_t line = r.out.find(silent_line);
        if (c.console.empty())
            EXPECT_EQ(line, std::string::npos) << c.driver;
        else
            EXPECT_TRUE(line != std::string::npos && r.out.find(silent_line, line + 1) == std::string::npos)
                << c.driver << "\n"
                << r.out;
    }
}

} // namespace

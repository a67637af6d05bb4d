// The demo cartridge's sound program on the whole machine: its Z80 drives the YM2610 through ports 4-7,
// counts the interrupts of timers A and B over emulated seconds, and plays an FM note, an SSG tone and the
// two ADPCM samples the build encoded; the streams' frame buffers are measured.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../drivers/neogeo_fixture_run.h"
#include "../file_helpers.h"
#include "dos/audio.h"
#include "dos/frameout.h"
#include "dos/options.h"
#include "fm_test_util.h"
#include "sound/streams.h"
#include "sound/ym2610.h"

namespace {

// The audio device's rate becomes the machine's, so the streams' rate is read back, not assumed.
struct Recorded {
    std::vector<int16_t> fm_left, fm_right, ssg_a;
    int rate = 0;
};
Recorded recorded;

void record_frame() {
    auto append = [](std::vector<int16_t> &to, int channel) {
        const int16_t *p = static_cast<const int16_t *>(stream_get_buffer(channel));
        to.insert(to.end(), p, p + stream_get_buffer_length(channel));
    };
    append(recorded.fm_left, ym2610_stream_channel(0));
    append(recorded.fm_right, ym2610_stream_channel(0) + 1);
    append(recorded.ssg_a, 0);
    recorded.rate = stream_get_sample_rate(0);
}

class DemoSound : public ::testing::Test {
  protected:
    DemoSound() : runner_(dir_.path()) {
        recorded = Recorded{};
        FixtureRunner::each_frame = record_frame;
    }
    ~DemoSound() override { FixtureRunner::each_frame = nullptr; }
    test_files::ScratchDir dir_;
    FixtureRunner runner_;
};

uint16_t word_at(const FixtureResult &r, uint32_t address) {
    return static_cast<uint16_t>(r.sound_ram[address - 0xf800] | r.sound_ram[address - 0xf800 + 1] << 8);
}

std::vector<int16_t> slice(const std::vector<int16_t> &s, double from, double to) {
    return std::vector<int16_t>(s.begin() + static_cast<long>(from * recorded.rate),
                                s.begin() + static_cast<long>(to * recorded.rate));
}

// The loudest frequency from 100 Hz to 2 kHz.
double loudest(const std::vector<int16_t> &s) {
    return fm_test::spectrum_peak(s, 100, 2000, 0.5) * recorded.rate / fm_test::RATE;
}

double magnitude(const std::vector<int16_t> &s, double hz) {
    return fm_test::tone_magnitude(s, hz, recorded.rate);
}

// Timer A with TA 512 overflows every 9.216 ms, timer B with TB 200 every 16.128 ms; the Z80 counts each
// in its interrupt routine, so two emulated seconds give 217 and 124 of them.
TEST_F(DemoSound, TimerInterruptsReachTheSoundCpuAtTheirPeriods) {
    for (const char *game : {"ttbb", "zarvbusy"}) {
        FixtureResult r = runner_.run(game, 120);
        ASSERT_EQ(r.status, 0) << game;
        EXPECT_NEAR(word_at(r, 0xf806), 2.0 / 0.009216, 2) << game;
        EXPECT_NEAR(word_at(r, 0xf808), 2.0 / 0.016128, 2) << game;
    }
}

TEST_F(DemoSound, PlaysTheFmNoteTheSsgToneAndBothSamples) {
    FixtureResult r = runner_.run("ttbb", 60);
    ASSERT_EQ(r.status, 0);
    ASSERT_GT(recorded.rate, 40000);
    ASSERT_EQ(recorded.fm_left.size(), 60u * (recorded.rate / 60));
    // After the samples have ended only the FM note is left on the FM pair, on both sides: C4 at 261.9 Hz.
    std::vector<int16_t> late = slice(recorded.fm_left, 0.5, 1.0);
    EXPECT_NEAR(loudest(late), 261.9, 1.0);
    EXPECT_NEAR(loudest(slice(recorded.fm_right, 0.5, 1.0)), 261.9, 1.0);
    EXPECT_GT(fm_test::peak(late), 4000);
    // The SSG's channel A plays 2 MHz / 16 / 284 = 440.1 Hz.
    EXPECT_NEAR(loudest(slice(recorded.ssg_a, 0.5, 1.0)), 440.1, 1.0);
    // In the first 0.2 s the two samples sound beside the note: 1200 Hz (ADPCM-A) and 660 Hz (ADPCM-B).
    std::vector<int16_t> early = slice(recorded.fm_left, 0.02, 0.2);
    std::vector<int16_t> later = slice(recorded.fm_left, 0.5, 0.68);
    for (double hz : {1200.0, 660.0}) {
        EXPECT_GT(magnitude(early, hz), 20 * magnitude(later, hz)) << hz;
        EXPECT_GT(magnitude(early, hz), 0.1 * magnitude(early, 261.9)) << hz;
    }
}

// The loudest frequency from 100 Hz to 2 kHz of sound at 44100 Hz, to a hundredth of a hertz.
double fine_peak(const std::vector<int16_t> &s) {
    double best = fm_test::spectrum_peak(s, 100, 2000, 0.5), best_magnitude = -1;
    for (double f = best - 0.5; f <= best + 0.5; f += 0.01) {
        double m = fm_test::tone_magnitude(s, f);
        if (m > best_magnitude) {
            best_magnitude = m;
            best = f;
        }
    }
    return best;
}

// Through the audio output to a real device: SDL's disk driver writes what the device plays to a file. The
// frame output plays each frame's streams, held to the device's pace as in a run (test programs otherwise
// run unthrottled). The mixed output's loudest frequency is the FM note, C4, at the pitch the chip's
// formula gives (F-number 618 at block 4 on the 8 MHz clock), whatever rate the host happens to play at:
// the device reports its rate, 44100 Hz, and the machine renders at that rate.
TEST_F(DemoSound, TheDevicePlaysTheNoteAtTheChipsPitch) {
    const std::string device_file = dir_.path() + "/device.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", device_file.c_str(), 1);
    ASSERT_EQ(init_audio_library(), 0);
    const int saved_card = sound_options.soundcard, saved_stereo = sound_options.stereo;
    sound_options.soundcard = 1; // the disk device, after "No sound"
    sound_options.stereo = 0;
    static int machine_rate;
    FixtureRunner::each_frame = [] {
        machine_rate = active_machine->sample_rate;
        recorded.rate = stream_get_sample_rate(0);
    };
    throttle = 1;
    FixtureResult r = runner_.run("ttbb", 120);
    throttle = 0;
    sound_options.soundcard = saved_card;
    sound_options.stereo = saved_stereo;
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    init_audio_library();
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(machine_rate, 44100);
    EXPECT_EQ(recorded.rate, 44100);

    std::string bytes = test_files::read_file(device_file);
    std::vector<int16_t> played(bytes.size() / 2);
    std::memcpy(played.data(), bytes.data(), played.size() * 2);
    // The device plays silence until the first frame arrives; the note is measured from 0.6 s after that,
    // once the samples beside it have ended, for a second.
    size_t start = 0;
    while (start < played.size() && played[start] == 0)
        start++;
    ASSERT_GE(played.size(), start + 70560u);
    std::vector<int16_t> note(played.begin() + start + 26460, played.begin() + start + 70560);
    const double expected = 618 * 8 * fm_test::FN_HZ;
    EXPECT_NEAR(fine_peak(note), expected, expected * 0.0005);
    EXPECT_GT(fm_test::peak(note), 2000);
}

} // namespace

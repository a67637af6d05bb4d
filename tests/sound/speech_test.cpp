// Speech through samples end to end: a phoneme sample set made in the test is loaded from disk, and each
// write plays its phoneme on the speech voice through the audio output, whose mixed output is tapped and
// compared by length (the pitch) and level (the loudness).
#include "sound/speech.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../core/log_capture.h"
#include "../file_helpers.h"
#include "dos/audio.h"
#include "dos/fileio.h"
#include "dos/host/audiokit.h"
#include "dos/host/clock.h"
#include "dos/options.h"
#include "driver.h"
#include "osdepend.h"
#include "samples.h"

namespace {

using test_files::write_file;

constexpr int VOICE = 5;

std::string sample_file(int resolution, const std::string &data) {
    std::string header = "ZARV";
    for (uint32_t v : {uint32_t(data.size()), 8000u})
        header += std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    header += char(resolution);
    header += std::string(3, '\0');
    return header + data;
}

// `count` 8-bit samples of `value`, or 16-bit ones.
std::string level8(int count, int8_t value) {
    return std::string(size_t(count), char(value));
}
std::string level16(int count, int16_t value) {
    std::string bytes;
    for (int i = 0; i < count; i++)
        bytes += std::string{char(value & 0xff), char(value >> 8)};
    return bytes;
}

std::vector<int16_t> tapped;
void tap(const int16_t *frames, int count, int channels) {
    tapped.insert(tapped.end(), frames, frames + count * channels);
}

// Plays frames until the device has taken `samples` samples, or for two seconds at most.
void play_until(size_t samples) {
    int64_t until = clock_ticks() + 2 * CLOCK_TICKS_PER_SECOND;
    while (tapped.size() < samples && clock_ticks() < until)
        sound_frame_update();
}

class Speech : public ::testing::Test {
  protected:
    void SetUp() override {
        game_options = GameOptions{};
        game_options.samples = 1;
        set_romdir_name(nullptr);
        spec_.frames_per_second = 60;
        active_machine->spec = &spec_;
        sound_options = SoundOptions{};
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (root_ / "device.raw").c_str(), 1);
        init_audio_library();
        active_machine->sample_rate = 22050;
        sound_options.soundcard = audiokit_silent_device();
        ASSERT_EQ(sound_open(), 0);
        audiokit_set_output_tap(tap);
        tapped.clear();
    }
    void TearDown() override {
        speech_stop();
        sound_close();
        audiokit_set_output_tap(nullptr);
        active_machine->spec = nullptr;
        active_machine->sample_rate = 0;
        game_options = GameOptions{};
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    // The phoneme set "votrax" under a sample path of its own, then the speech unit started on it.
    void start_with(const std::vector<std::pair<std::string, std::string>> &files) {
        const std::string path = root_ / std::to_string(sets_++);
        for (const auto &[name, bytes] : files)
            write_file(path + "/votrax/" + name, bytes);
        init_search_paths(path.c_str(), path.c_str());
        speech_start(VOICE);
    }
    // The tapped samples that are not silent, all of which must be `level`.
    size_t played_at(int16_t level) {
        size_t loud = 0;
        for (int16_t s : tapped) {
            if (s == 0) continue;
            EXPECT_EQ(s, level);
            loud++;
        }
        return loud;
    }
    MachineSpec spec_{};
    test_files::ScratchDir root_;
    int sets_ = 0;
};

TEST_F(Speech, EachPhonemePlaysItsSampleHigherAndLouderByItsIntonation) {
    start_with({{"EH3", sample_file(8, level8(2000, 40))},
                {"A1", sample_file(16, level16(1000, 3000))},
                {"STOP", sample_file(8, level8(10, 1))}});
    struct Case {
        const char *what;
        uint32_t data;
        int samples;   // in the file
        int frequency; // Hz it is played at
        int16_t level; // on the 16-bit output, after the voice volume (of 64)
    };
    const Case cases[] = {
        // 230 + 8 x 3 = 254 of 255: 24 of 100, 15 of 64.
        {"EH3 at intonation 3", 0xc0, 2000, 8000 + 3 * 256, 40 * 256 * 15 / 64},
        // 238: 23 of 100, 14 of 64.
        {"EH3 at intonation 1", 0x40, 2000, 8000 + 256, 40 * 256 * 14 / 64},
        // 230: 22 of 100, 14 of 64; 16-bit data plays as 16-bit samples.
        {"A1 at intonation 0", 0x05, 1000, 8000, 3000 * 14 / 64},
        {"A2 has no sample", 0x06, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tapped.clear();
        speech_write(0, c.data);
        const double expected =
            c.frequency != 0 ? double(c.samples) * active_machine->sample_rate / c.frequency : 0;
        EXPECT_EQ(speech_status(), c.samples != 0 ? 0 : 1);
        play_until(size_t(expected) + 1500);
        EXPECT_EQ(speech_status(), 1) << "played once";
        EXPECT_NEAR(double(played_at(c.level)), expected, 3);
    }
}

TEST_F(Speech, StopEndsThePhonemeAndPlaysAStopSampleWhenThereIsOne) {
    const std::string long_phoneme = sample_file(8, level8(20000, 40));
    start_with({{"EH3", long_phoneme}});
    speech_write(0, 0x00);
    play_until(100);
    ASSERT_EQ(speech_status(), 0);
    speech_write(0, 0x3f);
    EXPECT_EQ(speech_status(), 1);

    speech_stop();
    start_with({{"EH3", long_phoneme}, {"STOP", sample_file(8, level8(500, 20))}});
    speech_write(0, 0x00);
    play_until(100);
    LogCapture log;
    speech_write(0, 0xff);
    EXPECT_EQ(log.text(), "Speech : STOP at intonation 3\n");
    EXPECT_EQ(speech_status(), 0) << "the stop sample plays";
    tapped.clear();
    play_until(2000);
    EXPECT_NEAR(double(played_at(20 * 256 * 15 / 64)), 500.0 * active_machine->sample_rate / 8768, 3);
}

TEST_F(Speech, WithoutSamplesNothingPlays) {
    game_options.samples = 0;
    start_with({{"EH3", sample_file(8, level8(100, 40))}});
    speech_write(0, 0x00);
    EXPECT_EQ(speech_status(), 1);
    play_until(500);
    EXPECT_EQ(played_at(0), 0u);
}

} // namespace

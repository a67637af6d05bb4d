// The volume and pan controller between a test chip and its streams: it takes the chip's channel by its
// name's start, makes the copy channel, sets volumes and pans from the mix words and the CPU's writes, and
// the copy carries the source's whole frame.
#include "sound/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../core/log_capture.h"
#include "sound/streams.h"
#include "sound_machine.h"

namespace {

// The test chip: a ramp that goes on from frame to frame, so that a copy of the wrong frame shows.
int16_t ramp;
void test_chip_update(int, void *buffer, int length) {
    int16_t *p = static_cast<int16_t *>(buffer);
    for (int i = 0; i < length; i++)
        p[i] = ramp += 37;
}
void silent_update(int, void *buffer, int length) {
    std::fill_n(static_cast<int16_t *>(buffer), length, int16_t(0));
}

class Mixer : public ::testing::Test {
  protected:
    void SetUp() override { ramp = 0; }
    void TearDown() override { sound_stop(); }
    SoundMachine m{44100};
    LogCapture log;
};

TEST_F(Mixer, TakesTheFirstChannelWhoseNameStartsWithTheSource) {
    ASSERT_EQ(sound_start(), 0);
    ASSERT_EQ(stream_init("Other chip", 44100, 16, 0, silent_update), 0);
    ASSERT_EQ(stream_init("Test chip #0 (tone)", 44100, 16, 0, test_chip_update), 1);
    ASSERT_EQ(stream_init("Test chip #0 (noise)", 44100, 16, 0, silent_update), 2);
    TaitoControllerConfig config{};
    config.count = 1;
    config.source[0] = "Test chip #0";
    config.mix_ch1[0] = STREAM_PAN_LEFT << 8 | 0x80;
    config.mix_ch2[0] = STREAM_PAN_RIGHT << 8 | 0xff;
    ASSERT_EQ(taito_controller_start(&config), 0);

    EXPECT_EQ(std::string(stream_get_name(1)), "Mixer #0 Ch1(Test chip #0)");
    EXPECT_EQ(std::string(stream_get_name(2)), "Test chip #0 (noise)");
    ASSERT_NE(stream_get_name(3), nullptr);
    EXPECT_EQ(std::string(stream_get_name(3)), "Mixer #0 Ch2(Test chip #0)");
    EXPECT_EQ(stream_get_sample_rate(3), stream_get_sample_rate(1));
    EXPECT_EQ(stream_get_sample_bits(3), 16);
    EXPECT_EQ(stream_get_pan(1), STREAM_PAN_LEFT);
    EXPECT_EQ(stream_get_pan(3), STREAM_PAN_RIGHT);
    // Mix volume x base volume (255 at start) / 255; the streams read values above 100 on their 0-255 scale.
    EXPECT_EQ(stream_get_volume(1), 128 * 25 / 255);
    EXPECT_EQ(stream_get_volume(3), 255 * 25 / 255);
    EXPECT_EQ(log.text(), "taito controller starttaito controller 0 source =1\n");
}

TEST_F(Mixer, CpuWritesAndMixWordsScaleEachChannel) {
    ASSERT_EQ(sound_start(), 0);
    ASSERT_EQ(stream_init("Test chip #0", 44100, 16, 0, test_chip_update), 0);
    ASSERT_EQ(stream_init("Test chip #1", 44100, 16, 0, test_chip_update), 1);
    TaitoControllerConfig config{};
    config.count = 2;
    config.source[0] = "Test chip #0";
    config.source[1] = "Test chip #1";
    config.mix_ch1[0] = config.mix_ch2[0] = config.mix_ch1[1] = config.mix_ch2[1] = 0xff;
    ASSERT_EQ(taito_controller_start(&config), 0);
    // Channels: 0 and 1 the sources, 2 the copy of controller 0, 3 that of controller 1.
    taito_controller_volume_write(0, 128);
    EXPECT_EQ(stream_get_volume(0), 128 * 25 / 255);
    taito_controller_volume_2_write(0, 60);
    EXPECT_EQ(stream_get_volume(2), 60);
    taito_controller_volume_3_write(0, 90);
    EXPECT_EQ(stream_get_volume(1), 90);
    taito_controller_volume_4_write(0, 30);
    EXPECT_EQ(stream_get_volume(3), 30);
    // A new mix word keeps the CPU's base volume: 60 x 0x80 / 255.
    taito_controller_set_mix(0, 1, STREAM_PAN_LEFT << 8 | 0x80);
    EXPECT_EQ(stream_get_volume(2), 60 * 0x80 / 255);
    EXPECT_EQ(stream_get_pan(2), STREAM_PAN_LEFT);
    EXPECT_EQ(stream_get_volume(0), 128 * 25 / 255);
}

TEST_F(Mixer, TheCopyCarriesTheSourcesWholeFrame) {
    ASSERT_EQ(sound_start(), 0);
    ASSERT_EQ(stream_init("Test chip #0", 44100, 16, 0, test_chip_update), 0);
    TaitoControllerConfig config{};
    config.count = 1;
    config.source[0] = "Test";
    config.mix_ch1[0] = config.mix_ch2[0] = 0xff;
    ASSERT_EQ(taito_controller_start(&config), 0);
    const int length = stream_get_buffer_length(0);
    ASSERT_EQ(stream_get_buffer_length(1), length);
    for (int frame = 0; frame < 3; frame++) {
        // Part of the frame is made while the frame runs, the rest at its end.
        SoundMachine::advance(0.5 / 60);
        stream_update(0, 0);
        m.frame();
        const std::vector<int16_t> source = samples16(0, length);
        EXPECT_EQ(samples16(1, length), source) << frame;
        EXPECT_EQ(source[0], int16_t(37 * (frame * length + 1)));
    }
}

TEST_F(Mixer, FailsWithoutItsSourceOrWithTooManyControllers) {
    ASSERT_EQ(sound_start(), 0);
    ASSERT_EQ(stream_init("Test chip #0", 44100, 16, 0, test_chip_update), 0);
    TaitoControllerConfig config{};
    config.count = 1;
    config.source[0] = "Test chip #0 and more";
    EXPECT_EQ(taito_controller_start(&config), 1);
    EXPECT_EQ(log.text(),
              "taito controller starttaito controller source stream'Test chip #0 and more' was not found");
    EXPECT_EQ(std::string(stream_get_name(0)), "Test chip #0");
    EXPECT_EQ(stream_get_name(1), nullptr);
    config.count = 5;
    config.source[0] = "Test";
    EXPECT_EQ(taito_controller_start(&config), 1);
    EXPECT_EQ(std::string(stream_get_name(0)), "Test chip #0");
}

} // namespace

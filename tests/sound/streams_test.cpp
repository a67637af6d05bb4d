// Sound streams: frame sizes, rendering up to the present moment with the minimum interval, the end-of-frame
// completion of joined channels, volume scaling, the channel limit and the low-pass filter.
#include "sound/streams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound_machine.h"

namespace {

struct Block {
    int param;
    int length;
    std::vector<int> offsets; // sample offset of each channel's pointer from its buffer
};
std::vector<Block> blocks;
int16_t fill_value = 1000;

void record_single(int param, void *buffer, int length) {
    int16_t *p = static_cast<int16_t *>(buffer);
    for (int i = 0; i < length; i++)
        p[i] = fill_value;
    blocks.push_back({param, length, {}});
}

int first_channel; // of the stream record_multi fills
void record_multi(int param, void **buffers, int length) {
    Block b{param, length, {}};
    for (int c = 0; c < stream_get_joined(first_channel); c++) {
        int16_t *p = static_cast<int16_t *>(buffers[c]);
        b.offsets.push_back(
            static_cast<int>(p - static_cast<int16_t *>(stream_get_buffer(first_channel + c))));
        for (int i = 0; i < length; i++)
            p[i] = static_cast<int16_t>(fill_value * (c + 1));
    }
    blocks.push_back(b);
}

class StreamsTest : public ::testing::Test {
  protected:
    void SetUp() override { blocks.clear(); }
    void TearDown() override { sound_stop(); }
};

TEST_F(StreamsTest, FrameHoldsAWholeNumberOfSamples) {
    struct Case {
        int rate, fps, samples, reported_rate, us_per_sample;
    };
    for (const Case &c : {Case{44100, 60, 735, 44100, 22}, Case{22050, 59, 373, 22007, 45}}) {
        SoundMachine m(c.rate, c.fps);
        ASSERT_EQ(sound_start(), 0);
        int ch = stream_init("test", c.rate, 16, 0, record_single);
        ASSERT_EQ(ch, 0);
        EXPECT_EQ(stream_get_buffer_length(ch), c.samples) << c.rate;
        EXPECT_EQ(stream_get_sample_rate(ch), c.reported_rate) << c.rate;
        EXPECT_EQ(stream_get_sample_bits(ch), 16);
        m.frame();
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].length, c.samples);
        sound_stop();
        blocks.clear();
    }
}

TEST_F(StreamsTest, UpdateRendersUpToTheMomentAndTheFrameEndRendersTheRest) {
    SoundMachine m(44100);
    ASSERT_EQ(sound_start(), 0);
    int ch = stream_init("test", 44100, 16, 7, record_single);
    stream_update(ch, 0); // no time has passed: nothing is due
    EXPECT_TRUE(blocks.empty());
    m.advance(0.5 / 60);
    stream_update(ch, 0);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].param, 7);
    EXPECT_EQ(blocks[0].length, 367); // half of 735, truncated
    stream_update(ch, 0);             // nothing new since
    EXPECT_EQ(blocks.size(), 1u);
    m.advance(0.5 / 60);
    sound_update();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].length, 735 - 367);
    // The next frame counts from the frame end again.
    m.frame();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[2].length, 735);
}

TEST_F(StreamsTest, ShortIntervalsAreGatheredIntoOneBlock) {
    SoundMachine m(44100);
    ASSERT_EQ(sound_start(), 0);
    int ch = stream_init("test", 44100, 16, 0, record_single);
    m.advance(50e-6);
    stream_update(ch, 100); // 2 samples, 44 microseconds: too short
    m.advance(50e-6);
    stream_update(ch, 100); // 4 samples, 88 microseconds: still too short
    EXPECT_TRUE(blocks.empty());
    m.advance(50e-6);
    stream_update(ch, 100);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].length, 6);
}

TEST_F(StreamsTest, JoinedChannelsAreFilledTogetherAtTheirOwnOffsets) {
    SoundMachine m(44100);
    ASSERT_EQ(sound_start(), 0);
    int single = stream_init("one", 44100, 16, 0, record_single);
    const char *names[] = {"a", "b", "c"};
    first_channel = stream_init_multichannel(3, names, 44100, 16, 3, record_multi);
    int after = stream_init("after", 44100, 16, 9, record_single);
    EXPECT_EQ(single, 0);
    EXPECT_EQ(first_channel, 1);
    EXPECT_EQ(after, 4);
    EXPECT_EQ(stream_get_joined(1), 3);
    EXPECT_EQ(stream_get_joined(2), 1);
    EXPECT_EQ(stream_get_joined(3), 1);
    EXPECT_STREQ(stream_get_name(2), "b");

    m.advance(0.25 / 60);
    stream_update(first_channel, 0);
    m.advance(0.75 / 60);
    sound_update();
    // The frame end walks the joined stream as one unit, between the two single ones.
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].param, 3);
    EXPECT_EQ(blocks[0].length, 183);
    EXPECT_EQ(blocks[0].offsets, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(blocks[1].param, 0);
    EXPECT_EQ(blocks[2].param, 3);
    EXPECT_EQ(blocks[2].length, 735 - 183);
    EXPECT_EQ(blocks[2].offsets, (std::vector<int>{183, 183, 183}));
    EXPECT_EQ(blocks[3].param, 9);
    EXPECT_EQ(samples16(3, 735), std::vector<int16_t>(735, 3000));
}

TEST_F(StreamsTest, VolumeAboveOneHundredIsReadOnAByteScale) {
    SoundMachine m(44100);
    ASSERT_EQ(sound_start(), 0);
    int ch = stream_init("test", 44100, 16, 0, record_single);
    EXPECT_EQ(stream_get_volume(ch), 100);
    EXPECT_EQ(stream_get_pan(ch), STREAM_PAN_CENTER);
    struct Case {
        int set, stored;
    };
    for (const Case &c : {Case{255, 25}, Case{100, 100}, Case{101, 9}, Case{0, 0}, Case{60, 60}}) {
        stream_set_volume(ch, c.set);
        EXPECT_EQ(stream_get_volume(ch), c.stored) << c.set;
    }
    stream_set_pan(ch, STREAM_PAN_RIGHT);
    EXPECT_EQ(stream_get_pan(ch), STREAM_PAN_RIGHT);
}

TEST_F(StreamsTest, NamesBelongToChannelsThatHoldABuffer) {
    SoundMachine m(44100);
    ASSERT_EQ(sound_start(), 0);
    int ch = stream_init("a name that is far longer than the thirty-nine characters kept", 44100, 16, 0,
                         record_single);
    EXPECT_EQ(std::string(stream_get_name(ch)).size(), 39u);
    EXPECT_STREQ(stream_set_name(ch, "new"), "new");
    EXPECT_STREQ(stream_get_name(ch), "new");
    EXPECT_EQ(stream_get_name(ch + 1), nullptr);
    EXPECT_EQ(stream_set_name(ch + 1, "x"), nullptr);
    EXPECT_EQ(stream_get_sample_rate(ch + 1), 0);
    sound_stop();
    EXPECT_EQ(stream_get_name(ch), nullptr);
    EXPECT_EQ(stream_get_buffer(ch), nullptr);
}

TEST_F(StreamsTest, ASeventeenthChannelIsRefused) {
    SoundMachine m(44100);
    ASSERT_EQ(sound_start(), 0);
    const char *names[] = {"a", "b", "c"};
    for (int i = 0; i < 5; i++)
        ASSERT_EQ(stream_init_multichannel(3, names, 44100, 16, 0, record_multi), 3 * i);
    EXPECT_EQ(stream_init_multichannel(3, names, 44100, 16, 0, record_multi), -1);
    EXPECT_EQ(stream_init("last", 44100, 16, 0, record_single), 15);
    EXPECT_EQ(stream_init("one too many", 44100, 16, 0, record_single), -1);
}

TEST_F(StreamsTest, NoSampleRateMeansNoRendering) {
    SoundMachine m(0);
    ASSERT_EQ(sound_start(), 0);
    int ch = stream_init("silent", 0, 16, 0, record_single);
    ASSERT_GE(ch, 0); // the stream exists, with nothing to hold
    EXPECT_EQ(stream_get_buffer_length(ch), 0);
    m.advance(0.5 / 60);
    stream_update(ch, 0);
    m.frame();
    EXPECT_TRUE(blocks.empty());
}

// The filter is a first-order low-pass: a step settles towards its value with time constant RC, and the last
// sample of a frame carries into the next one.
TEST_F(StreamsTest, FilterFollowsAStepWithItsTimeConstant) {
    for (int bits : {16, 8}) {
        SoundMachine m(44100);
        ASSERT_EQ(sound_start(), 0);
        fill_value = bits == 16 ? 10000 : 100;
        auto fill = [](int, void *buffer, int length) {
            if (stream_get_sample_bits(0) == 16) {
                for (int i = 0; i < length; i++)
                    static_cast<int16_t *>(buffer)[i] = fill_value;
            } else {
                for (int i = 0; i < length; i++)
                    static_cast<int8_t *>(buffer)[i] = static_cast<int8_t>(fill_value);
            }
        };
        int ch = stream_init("filtered", 44100, bits, 0, fill);
        int plain = stream_init("plain", 44100, bits, 0, fill);
        // 10k in parallel with 20k against 100 nF: RC = 666.7 us, 29.4 samples.
        stream_set_filter(ch, 10000, 10000, 10000, 100000);
        m.frame();
        auto sample = [&](int channel, int i) {
            return bits == 16 ? static_cast<const int16_t *>(stream_get_buffer(channel))[i]
                              : static_cast<const int8_t *>(stream_get_buffer(channel))[i];
        };
        const double tau = 6666.6667 * 1e-7 * 44100;
        if (bits == 16) {
            for (int i : {0, 10, 29, 100}) {
                double expected = fill_value * (1 - std::exp(-(i + 1) / tau));
                EXPECT_NEAR(sample(ch, i), expected, fill_value * 0.01) << "sample " << i;
            }
        } else {
            // Truncating each step toward zero hurries small values along; the rise is still gradual.
            EXPECT_LT(sample(ch, 0), 10);
            EXPECT_LT(sample(ch, 10), sample(ch, 29));
            EXPECT_LT(sample(ch, 29), fill_value);
        }
        EXPECT_EQ(sample(plain, 0), fill_value);
        // Settled by the end of the frame; the next frame starts from there instead of from 0.
        EXPECT_NEAR(sample(ch, 734), fill_value, 1);
        m.frame();
        EXPECT_NEAR(sample(ch, 0), fill_value, 1);
        sound_stop();
    }
    fill_value = 1000;
}

// A slow filter on a full-scale square: the step k x (previous - sample) reaches 65535 x 65535, past 32
// bits; computed in full it stays a small ripple around the middle instead of wrapping.
TEST_F(StreamsTest, FilterTakesFullScaleSwings) {
    SoundMachine m(44100);
    ASSERT_EQ(sound_start(), 0);
    auto square = [](int, void *buffer, int length) {
        for (int i = 0; i < length; i++)
            static_cast<int16_t *>(buffer)[i] = (i / 8) % 2 ? 32767 : -32768;
    };
    int ch = stream_init("square", 44100, 16, 0, square);
    stream_set_filter(ch, 1000000, 1000000, 1000000, 1000000); // RC = 0.67 s
    for (int f = 0; f < 3; f++)
        m.frame();
    for (int16_t v : samples16(ch, 735))
        ASSERT_LT(std::abs(static_cast<int>(v)), 200);
}

} // namespace

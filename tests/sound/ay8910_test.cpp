// The AY-3-8910 measured on its stream output: tone pitch, noise, the sixteen envelope shapes and their
// restart, the volume table with its gain, the mixer's locked output, the register limits and the I/O ports.
#include "sound/ay8910.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sound/streams.h"
#include "sound_machine.h"

namespace {

constexpr int RATE = 44100;
constexpr int CLOCK = 2000000;

class Ay8910Test : public ::testing::Test {
  protected:
    void start(int bits = 16) {
        sound_ = std::make_unique<SoundMachine>(RATE, 60, bits);
        ASSERT_EQ(sound_start(), 0);
        ASSERT_EQ(ay8910_init(0, "AY", CLOCK, RATE, bits, nullptr, nullptr, nullptr, nullptr), 0);
    }
    void TearDown() override { sound_stop(); }
    void reg(int r, int v) {
        ay8910_write(0, 0, r);
        ay8910_write(0, 1, v);
    }
    // `frames` frames of one channel's output.
    std::vector<int> run(int frames, int channel = 0) {
        std::vector<int> out;
        for (int f = 0; f < frames; f++) {
            sound_->frame();
            int ch = ay8910_stream_channel(0) + channel;
            int n = stream_get_buffer_length(ch);
            for (int i = 0; i < n; i++)
                out.push_back(stream_get_sample_bits(ch) == 16
                                  ? static_cast<const int16_t *>(stream_get_buffer(ch))[i]
                                  : static_cast<const int8_t *>(stream_get_buffer(ch))[i]);
        }
        return out;
    }
    std::unique_ptr<SoundMachine> sound_;
};

// Times the output crosses half of `full` going up; and all crossings.
int rising_edges(const std::vector<int> &s, int full) {
    int edges = 0;
    for (size_t i = 1; i < s.size(); i++)
        edges += s[i - 1] < full / 2 && s[i] >= full / 2;
    return edges;
}

TEST_F(Ay8910Test, ToneSoundsAtTheClockOverSixteenTimesThePeriod) {
    struct Case {
        int period;
        double hz; // 125000 / period at 2 MHz
    };
    for (const Case &c : {Case{1000, 125.0}, Case{284, 440.14}, Case{100, 1250.0}, Case{0x0fff, 30.53}}) {
        start();
        reg(0, c.period & 0xff);
        reg(1, c.period >> 8);
        reg(7, 0x3e); // tone A only
        reg(8, 15);
        std::vector<int> s = run(60); // one second
        EXPECT_NEAR(rising_edges(s, 32767), c.hz, 1.0) << c.period;
        // The square wave is high half of the time.
        long long sum = 0;
        for (int v : s)
            sum += v;
        EXPECT_NEAR(static_cast<double>(sum) / s.size(), 32767 / 2.0, 32767 * 0.01) << c.period;
        sound_stop();
    }
}

TEST_F(Ay8910Test, TonePeriodZeroPlaysAsPeriodOne) {
    start();
    reg(7, 0x3e);
    reg(8, 15);
    reg(0, 1);
    std::vector<int> one = run(2);
    sound_stop();
    start();
    reg(7, 0x3e);
    reg(8, 15);
    reg(0, 0);
    EXPECT_EQ(run(2), one);
}

// The noise is a two-level signal from a 17-bit shift register stepped every 8 x period clocks; about half
// of the steps change its level.
TEST_F(Ay8910Test, NoiseChangesLevelAtHalfItsStepRate) {
    for (int period : {31, 20}) {
        start();
        reg(6, period);
        reg(7, 0x37); // noise on channel A, all tones off
        reg(8, 15);
        std::vector<int> s = run(60);
        int changes = 0, high = 0;
        for (size_t i = 1; i < s.size(); i++)
            changes += (s[i - 1] >= 16384) != (s[i] >= 16384);
        for (int v : s)
            high += v >= 16384;
        double steps = CLOCK / 8.0 / period;
        EXPECT_NEAR(changes, steps / 2, steps * 0.03) << period;
        EXPECT_NEAR(high, s.size() / 2.0, s.size() * 0.03) << period;
        // Channel B hears nothing of it.
        EXPECT_EQ(run(1, 1), std::vector<int>(735, 0));
        sound_stop();
    }
}

TEST_F(Ay8910Test, ChannelWithToneAndNoiseOffHoldsItsLevel) {
    start();
    reg(0, 100);
    reg(6, 5);
    reg(7, 0x3f);
    reg(8, 15);
    reg(9, 14);
    EXPECT_EQ(run(2), std::vector<int>(1470, 32767));
    EXPECT_EQ(run(1, 1), std::vector<int>(735, 23197)); // 1.5 dB x 2 below full scale
    EXPECT_EQ(run(1, 2), std::vector<int>(735, 0));     // level 0
}

TEST_F(Ay8910Test, EightBitStreamsKeepTheTopSevenBits) {
    start(8);
    reg(7, 0x3f);
    reg(8, 15);
    EXPECT_EQ(run(1), std::vector<int>(735, 127));
}

// Each of the 16 shapes over its first four ramps: rising, falling, staying at full level or at 0.
TEST_F(Ay8910Test, EnvelopeShapes) {
    struct Case {
        int shape;
        const char *ramps;
    };
    const Case cases[] = {
        {0x00, "\\___"},    {0x01, "\\___"}, {0x02, "\\___"},  {0x03, "\\___"},
        {0x04, "/___"},     {0x05, "/___"},  {0x06, "/___"},   {0x07, "/___"},
        {0x08, "\\\\\\\\"}, {0x09, "\\___"}, {0x0a, "\\/\\/"}, {0x0b, "\\---"},
        {0x0c, "////"},     {0x0d, "/---"},  {0x0e, "/\\/\\"}, {0x0f, "/___"},
    };
    const int period = 100;
    // One step of the envelope lasts period x 8 clocks; a ramp has 32 steps.
    const double ramp = 32.0 * period * 8 * RATE / CLOCK;
    for (const Case &c : cases) {
        start();
        reg(7, 0x3f);
        reg(8, 0x10); // channel A follows the envelope
        reg(11, period);
        reg(12, 0);
        reg(13, c.shape);
        std::vector<int> s = run(5);
        std::string seen;
        for (int r = 0; r < 4; r++) {
            int early = s[static_cast<size_t>((r + 0.1) * ramp)];
            int late = s[static_cast<size_t>((r + 0.9) * ramp)];
            if (early == 0 && late == 0)
                seen += '_';
            else if (early == 32767 && late == 32767)
                seen += '-';
            else
                seen += late > early ? '/' : '\\';
        }
        EXPECT_EQ(seen, c.ramps) << "shape " << c.shape;
        sound_stop();
    }
}

TEST_F(Ay8910Test, RewritingTheShapeRestartsTheEnvelope) {
    start();
    reg(7, 0x3f);
    reg(8, 0x10);
    reg(11, 100);
    reg(13, 0x09); // falls once, then holds 0
    std::vector<int> first = run(1);
    EXPECT_EQ(first.back(), 0);
    reg(13, 0x09); // the same value still restarts the fall
    std::vector<int> again = run(1);
    EXPECT_EQ(again, first);
}

TEST_F(Ay8910Test, EnvelopePeriodZeroStepsEveryHalfUnit) {
    start();
    reg(7, 0x3f);
    reg(8, 0x10);
    reg(13, 0x0c); // rising saw, period 0: 32 steps of half an update step each
    std::vector<int> s = run(1);
    // A ramp of 32 half steps lasts 32 x 4 x 44100 / 2000000 = 2.8 samples.
    int wraps = 0;
    for (size_t i = 1; i < s.size(); i++)
        wraps += s[i] < s[i - 1];
    EXPECT_NEAR(wraps, 735 / 2.8224, 3);
}

TEST_F(Ay8910Test, GainRaisesTheTableAndSaturatesItsTop) {
    sound_ = std::make_unique<SoundMachine>(RATE);
    active_machine->sample_bits = 16;
    ASSERT_EQ(sound_start(), 0);
    AY8910Config config{};
    config.chips = 1;
    config.clock = CLOCK;
    config.volume[0] = 0x301e; // stream volume 30, gain 48 (9.6 dB)
    ASSERT_EQ(ay8910_start(&config, "SSG"), 0);
    EXPECT_STREQ(stream_get_name(0), "SSG #0 Ch A");
    EXPECT_STREQ(stream_get_name(2), "SSG #0 Ch C");
    EXPECT_EQ(stream_get_volume(0), 30);
    reg(7, 0x3f);
    // Levels 15 down to 12 read entries 31 down to 25, all at full scale; level 11 reads entry 23.
    const double top = 32767 * std::pow(1.023292992, 48);
    for (int level : {15, 14, 13, 12}) {
        reg(8, level);
        EXPECT_EQ(run(1).front(), 32767) << level;
    }
    reg(8, 11);
    EXPECT_EQ(run(1).front(), static_cast<int>(top * std::pow(0.8413951419545804, 8)));
    // The envelope reads every entry: entry 24 is the first below full scale.
    reg(11, 100);
    reg(8, 0x10);
    reg(13, 0x0d); // rises to full and holds
    std::vector<int> s = run(2);
    int below = 0;
    for (size_t i = 0; i + 1 < s.size(); i++)
        if (s[i] < 32767 && s[i + 1] == 32767) below = s[i];
    EXPECT_EQ(below, static_cast<int>(top * std::pow(0.8413951419545804, 7)));
    // A plain start leaves the stream at 255, that is 25.
    sound_stop();
    start();
    EXPECT_EQ(stream_get_volume(0), 25);
}

// Only sixteen registers exist; a larger number must not reach the chip's other state.
TEST_F(Ay8910Test, RegisterNumberAboveFifteenWritesNothing) {
    start();
    reg(0, 100);
    reg(7, 0x3e);
    reg(8, 15);
    std::vector<int> regs;
    for (int r = 0; r < 14; r++)
        regs.push_back(ay8910_read_reg(0, r));
    for (int r = 16; r < 64; r++)
        ay8910_write_reg(0, r, 0xff);
    EXPECT_EQ(ay8910_read_reg(0, 16), 0);
    for (int r = 0; r < 14; r++)
        EXPECT_EQ(ay8910_read_reg(0, r), regs[r]) << r;
    // The tone still runs at its period, which an overwritten update step would have changed.
    ay8910_write_reg(0, 0, 100);
    EXPECT_NEAR(rising_edges(run(60), 32767), 1250, 1);
}

TEST_F(Ay8910Test, RegistersKeepOnlyTheirBits) {
    start();
    struct Case {
        int reg, written, kept;
    };
    for (const Case &c : {Case{1, 0xff, 0x0f}, Case{3, 0xf3, 0x03}, Case{6, 0xff, 0x1f}, Case{8, 0xff, 0x1f},
                          Case{13, 0xff, 0x0f}, Case{7, 0xff, 0xff}, Case{0, 0xff, 0xff}}) {
        reg(c.reg, c.written);
        EXPECT_EQ(ay8910_read_reg(0, c.reg), c.kept) << c.reg;
    }
    // The address latch keeps four bits: 0x10 + 1 selects register 1.
    ay8910_write(0, 0, 0x11);
    EXPECT_EQ(ay8910_read(0), 0x0f);
}

uint32_t port_value = 0;
std::vector<uint32_t> port_writes;

TEST_F(Ay8910Test, PortsWithoutHandlersKeepTheLastValueAndSaySo) {
    sound_ = std::make_unique<SoundMachine>(RATE, 60, 16, true);
    ASSERT_EQ(sound_start(), 0);
    ASSERT_EQ(ay8910_init(1, "AY", CLOCK, RATE, 16, nullptr, nullptr, nullptr, nullptr), 0);
    std::string log = logged([] {
        ay8910_write(1, 0, 14);
        ay8910_write(1, 1, 0x5a);
        EXPECT_EQ(ay8910_read(1), 0x5a);
    });
    EXPECT_EQ(log, "warning: write to 8910 #1 Port A set as input\n"
                   "PC 0000: warning - write 5a to 8910 #1 Port A\n"
                   "PC 0000: warning - read 8910 #1 Port A\n");
    log = logged([] {
        ay8910_write(1, 0, 7);
        ay8910_write(1, 1, 0x80); // port B as output
        ay8910_write(1, 0, 15);
        ay8910_write(1, 1, 0x33);
        EXPECT_EQ(ay8910_read(1), 0x33);
    });
    EXPECT_EQ(log, "PC 0000: warning - write 33 to 8910 #1 Port B\n"
                   "warning: read from 8910 #1 Port B set as output\n"
                   "PC 0000: warning - read 8910 #1 Port B\n");
}

TEST_F(Ay8910Test, PortHandlersServeTheIoRegisters) {
    sound_ = std::make_unique<SoundMachine>(RATE);
    ASSERT_EQ(sound_start(), 0);
    port_writes.clear();
    port_value = 0xc3;
    ASSERT_EQ(ay8910_init(
                  0, "AY", CLOCK, RATE, 16, [](uint32_t) { return port_value; }, nullptr,
                  [](uint32_t, uint32_t v) { port_writes.push_back(v); }, nullptr),
              0);
    reg(7, 0x40); // port A as output
    std::string log = logged([this] {
        reg(14, 0x21);
        ay8910_write(0, 0, 14);
        EXPECT_EQ(ay8910_read(0), 0xc3);
    });
    EXPECT_EQ(port_writes, std::vector<uint32_t>{0x21});
    EXPECT_EQ(log, "warning: read from 8910 #0 Port A set as output\n");
}

} // namespace

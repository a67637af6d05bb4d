/*
 * Plays encoded sines and constant levels through the YM2610's two ADPCM players and compares the
 * output, sample by sample where possible, with reference decoders. The chip tests that need
 * samples set the sample memory first, then call start(), write the registers through key_a() or
 * start_b(), and render. Expected timing comes from one model, codes_after(), which turns rendered
 * output samples into decoded codes; the moment an end flag appears in the status is checked
 * against it. Tests that go through several cases call fm_shutdown() between them. The last test
 * runs the separate encoder program and compares its files with the encoder used here.
 */
#include "sound/adpcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "../drivers/neogeo_test_util.h"
#include "../file_helpers.h"
#include "../fixtures/adpcm_encoder.h"
#include "fm_test_util.h"
#include "sound/fm.h"

using namespace fm_test;

namespace {

// 4096 x clock / rate / 144 at 8 MHz and 44100 Hz, truncated: the unit of every per-sample step.
constexpr int FREQUENCY_BASE = 5159;
// ADPCM-A plays clock / 432 codes a second: this step of 16 fractional bits per output sample.
constexpr uint32_t A_STEP = FREQUENCY_BASE * 65536 / 12288;
// The untruncated rate, used to make tones of a known pitch. Sample counts use A_STEP instead,
// because the truncated step decides which output sample meets which code.
constexpr double A_RATE = CLOCK / 432.0;

// ADPCM-B plays delta-N x clock / 144 / 65536 codes a second.
constexpr int DELTA_N = 26011; // about 22050 Hz
// Codes per output sample with 16 fractional bits, truncated. For DELTA_N, 26011 x 5159 / 4096
// gives 32761, just under half a code a sample.
constexpr uint32_t b_step(int delta_n) {
    return static_cast<uint32_t>(int64_t{delta_n} * FREQUENCY_BASE / 4096);
}
constexpr double b_rate(int delta_n) {
    return delta_n * (CLOCK / 144.0) / 65536.0;
}

// Codes a channel has decoded once `samples` output samples are rendered; the first comes with the first.
int64_t codes_after(int64_t samples, uint32_t step) {
    // The step is applied only from the second sample on. With A_STEP = 27514, samples 1 to 3 play
    // code 1, and sample 4 gives 1 + 82542 / 65536 = 2. The count is not limited by the length of
    // the data, so callers compare it with the last playable code.
    return samples == 0 ? 0 : 1 + (samples - 1) * step / 65536;
}

// The rate is that of the codes, not of the output, so the tone comes out at hz only if the chip
// plays codes at that rate.
std::vector<int16_t> sine(double hz, double rate, int count, double amplitude) {
    std::vector<int16_t> s(count);
    for (int i = 0; i < count; i++)
        s[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate)));
    return s;
}

std::vector<int16_t> constant(int count, int16_t value) {
    return std::vector<int16_t>(count, value);
}

// The helpers write addresses as numbers of 256-byte blocks, split into a low and a high register;
// block 0x123 is written as 0x23 and 0x01. The last block is included in what is played.
class AdpcmPlayers : public Ym2610 {
  protected:
    // ADPCM-A channel i over the 256-byte blocks first .. last, at full level on both sides.
    void key_a(int i, int first, int last, int level = 0x3f, int instrument = 0x1f, int pan = 0xc0) {
        write_b(0x10 + i, first & 0xff);
        write_b(0x18 + i, first >> 8);
        write_b(0x20 + i, last & 0xff);
        write_b(0x28 + i, last >> 8);
        write_b(0x01, level);
        write_b(0x08 + i, pan | instrument);
        // The key write starts the channel, so it comes after the addresses and levels. Register
        // 0x01 above is the total level, which is not a channel's own: a later call for another
        // channel changes it too.
        write_b(0x00, 1 << i);
    }
    void start_b(int first, int last, int delta_n = DELTA_N, int volume = 0xff, bool repeat = false,
                 int chip = 0) {
        write_a(0x12, first & 0xff, chip);
        write_a(0x13, first >> 8, chip);
        write_a(0x14, last & 0xff, chip);
        write_a(0x15, last >> 8, chip);
        write_a(0x19, delta_n & 0xff, chip);
        write_a(0x1a, delta_n >> 8, chip);
        write_a(0x1b, volume, chip);
        write_a(0x11, 0xc0, chip);
        // The control write starts playback and comes last; 0x10 added to 0x80 makes the sample
        // repeat.
        write_a(0x10, repeat ? 0x90 : 0x80, chip);
    }
    // The end flags: bits 0x01 and 0x02 belong to ADPCM-A channels 0 and 1, bit 0x80 to ADPCM-B.
    // They stay set after the end.
    int status_b() { return fm_read(0, 2); }
    // Renders one sample at a time until the status bit comes up; returns the samples rendered, or -1.
    int64_t samples_until_flag(int bit, int64_t limit) {
        // The count begins at this call, not at the key write, so a test that has already rendered
        // samples must add them.
        for (int64_t n = 1; n <= limit; n++) {
            render(1);
            if (status_b() & bit) return n;
        }
        return -1;
    }

    // Held by the fixture and not by a test body, so the bytes last through every start() and
    // fm_shutdown() of a test.
    std::vector<uint8_t> a_memory_, b_memory_;
};

TEST_F(AdpcmPlayers, AdpcmADecodesLikeTheReferenceDecoder) {
    std::vector<int16_t> pcm = sine(1000, A_RATE, static_cast<int>(A_RATE / 2), 20000);
    a_memory_ = adpcm_encoder::encode_adpcm_a(pcm.data(), pcm.size(), 256);
    set_memory(REGION_A, a_memory_);
    start();
    int blocks = static_cast<int>(a_memory_.size() / 256);
    key_a(0, 0, blocks - 1);

    // Nibbles start x 2 up to end x 2 - 1: the last code of the last byte is never played.
    size_t codes = a_memory_.size() * 2 - 2;
    std::vector<int> x = adpcm_encoder::decode_adpcm_a(a_memory_, codes);
    int total = static_cast<int>(codes * 65536 / A_STEP) + 100;
    Stereo out = render(total);
    int mismatches = 0;
    for (int m = 0; m < total; m++) {
        int64_t k = codes_after(m + 1, A_STEP);
        // Code k is entry k - 1 of the decoded values, and after the last code the output must be
        // exactly 0. A decoded 1000 becomes 1000 x 65535 >> 12 = 15999; the shift rounds negative
        // values down.
        int expected =
            k > static_cast<int64_t>(codes) ? 0 : static_cast<int>((int64_t{x[k - 1]} * 65535) >> 12);
        if (out.left[m] != expected || out.right[m] != expected) {
            if (mismatches++ < 5)
                ADD_FAILURE() << "sample " << m << ": " << out.left[m] << "/" << out.right[m] << ", expected "
                              << expected;
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The 100 samples rendered beyond the last code give the end flag time to appear.
    EXPECT_EQ(status_b(), 0x01);
    // This ties the pitch to the clock through A_RATE. The comparison above could not show a wrong
    // A_STEP by itself if the chip had the same error.
    EXPECT_NEAR(spectrum_peak(out.left, 950, 1050, 0.25), 1000, 1.0);
}

TEST_F(AdpcmPlayers, AdpcmBInterpolatesBetweenTheReferenceDecodersLevels) {
    const double rate = b_rate(DELTA_N);
    const uint32_t step = b_step(DELTA_N);
    std::vector<int16_t> pcm = sine(1500, rate, static_cast<int>(rate * 0.3), 20000);
    b_memory_ = adpcm_encoder::encode_adpcm_b(pcm.data(), pcm.size(), 256);
    set_memory(REGION_B, b_memory_);
    start();
    start_b(0, static_cast<int>(b_memory_.size() / 256) - 1);

    size_t codes = b_memory_.size() * 2 - 1; // nibbles start x 2 up to and including end x 2
    std::vector<int> x = adpcm_encoder::decode_adpcm_b(b_memory_, codes);
    // Interpolation levels: halfway from each value to the next; level 0 is the start.
    std::vector<int> level(codes + 1, 0);
    // Decoded values 100 and 300 give level[1] = 0 + 50 and level[2] = 100 + 100 = 200. The value
    // before the first code counts as 0.
    for (size_t j = 1; j <= codes; j++) {
        int old = j >= 2 ? x[j - 2] : 0;
        level[j] = old + (x[j - 1] - old) / 2;
    }
    const int volume = 0xff * 16;
    int total = static_cast<int>(codes * 65536 / step) + 100;
    Stereo out = render(total);
    int mismatches = 0;
    for (int m = 0; m < total; m++) {
        int64_t k = codes_after(m + 1, step);
        int lo = 0, hi = 0;
        if (k <= static_cast<int64_t>(codes)) {
            // Between the last two levels, at most one output sample's travel beyond the newer one.
            int a = level[k - 1], b = level[k];
            // For levels 1000 and 3000 at step 32761 the lead is 999 + 1 = 1000, so values from 0
            // to 4000 are allowed before the volume is applied. The further 1 on each limit allows
            // for rounding. Past the last code both limits stay 0, which demands silence.
            int lead = static_cast<int>(std::abs(b - a) * static_cast<int64_t>(step) / 65536) + 1;
            lo = static_cast<int>((int64_t{std::min(a, b) - lead} * volume) >> 12) - 1;
            hi = static_cast<int>((int64_t{std::max(a, b) + lead} * volume) >> 12) + 1;
        }
        if (out.left[m] < lo || out.left[m] > hi || out.right[m] != out.left[m]) {
            if (mismatches++ < 5)
                ADD_FAILURE() << "sample " << m << ": " << out.left[m] << " outside " << lo << " .. " << hi;
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(status_b(), 0x80);
    EXPECT_NEAR(spectrum_peak(out.left, 1400, 1600, 0.25), 1500, 1.5);
}

TEST_F(AdpcmPlayers, OneBlockPlaysItsCodesThenRaisesTheEndFlag) {
    // Start and end in the same 256-byte block: ADPCM-A plays 510 codes, ADPCM-B 511.
    std::vector<int16_t> pcm = constant(512, 3000);
    a_memory_ = adpcm_encoder::encode_adpcm_a(pcm.data(), pcm.size(), 256);
    b_memory_ = adpcm_encoder::encode_adpcm_b(pcm.data(), pcm.size(), 256);
    struct Case {
        bool b;
        int64_t codes;
        uint32_t step;
        int flag;
    };
    const Case cases[] = {{false, 510, A_STEP, 0x01}, {true, 511, b_step(DELTA_N), 0x80}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.b ? "ADPCM-B" : "ADPCM-A");
        set_memory(REGION_A, a_memory_);
        set_memory(REGION_B, b_memory_);
        start();
        if (c.b)
            start_b(0, 0);
        else
            key_a(0, 0, 0);
        // The flag is due at the sample that would need one code more than the block has, not at
        // the one that plays the last code. That is sample 1216 for ADPCM-A and 1024 for ADPCM-B.
        int64_t stop = 1;
        while (codes_after(stop, c.step) <= c.codes)
            stop++;
        EXPECT_EQ(samples_until_flag(c.flag, stop + 100), stop);
        EXPECT_EQ(peak(render_left(64)), 0) << "silent after the end";
        EXPECT_EQ(status_b(), c.flag) << "the flag stays";
        fm_shutdown();
    }
}

TEST_F(AdpcmPlayers, FlagControlMasksAndClearsEndFlags) {
    std::vector<int16_t> pcm = constant(512, 3000);
    a_memory_ = adpcm_encoder::encode_adpcm_a(pcm.data(), pcm.size(), 256);
    set_memory(REGION_A, a_memory_);
    start();
    key_a(0, 0, 0);
    key_a(1, 0, 0);
    // One block ends at sample 1216, so 2000 samples are enough for both channels to finish.
    render(2000);
    EXPECT_EQ(status_b(), 0x03);
    write_a(0x1c, 0x01); // masks channel 0 and clears its flag
    EXPECT_EQ(status_b(), 0x02);
    key_a(0, 0, 0);
    render(2000);
    EXPECT_EQ(status_b(), 0x02) << "a masked end is not reported";
    // Clears the mask. Channel 1's flag has been up since the first round, so the 0x03 below needs
    // only a new end on channel 0.
    write_a(0x1c, 0x00);
    key_a(0, 0, 0);
    render(2000);
    EXPECT_EQ(status_b(), 0x03);
}

TEST_F(AdpcmPlayers, KeyRegisterStartsAndStopsAllSixChannels) {
    // A low level, so that six channels fit into 16 bits: 100 comes out near 1599, six times that
    // near 9600. The 1000 used in other tests would give about 96000.
    std::vector<int16_t> pcm = constant(4096, 100 << 5);
    a_memory_ = adpcm_encoder::encode_adpcm_a(pcm.data(), pcm.size(), 256);
    set_memory(REGION_A, a_memory_);
    start();
    key_a(0, 0, 7);
    std::vector<int16_t> one = render_left(1000);
    fm_shutdown();
    start();
    // The registers are written directly, because key_a() would start the channels one by one. The
    // single write of 0x3f starts all six on the same sample, which the comparison with six times
    // one channel needs.
    for (int i = 0; i < 6; i++) {
        write_b(0x10 + i, 0);
        write_b(0x20 + i, 7);
        write_b(0x08 + i, 0xdf);
    }
    write_b(0x01, 0x3f);
    write_b(0x00, 0x3f);
    std::vector<int16_t> six = render_left(1000);
    for (int m = 0; m < 1000; m++)
        ASSERT_NEAR(six[m], 6 * one[m], 6) << m;
    // Without this, two silent renderings would also pass the comparison.
    EXPECT_GT(peak(six), 500);
    // Bit 7 turns the key write into a stop for the channels named in the low six bits.
    write_b(0x00, 0xbf);
    EXPECT_EQ(peak(render_left(100)), 0);
    EXPECT_EQ(status_b(), 0) << "a stop is no end";
}

TEST_F(AdpcmPlayers, AdpcmALevelsAttenuateInThreeQuarterDecibelSteps) {
    std::vector<int16_t> pcm = constant(4096, 1000 << 5);
    a_memory_ = adpcm_encoder::encode_adpcm_a(pcm.data(), pcm.size(), 256);
    set_memory(REGION_A, a_memory_);
    struct Case {
        int total_level, instrument_level;
        double attenuation; // dB
    };
    // One step is 0.75 dB: 0x3f - 0x37 is 8 steps or 6 dB, and the full 31 steps of the instrument
    // level are 23.25 dB. The case without attenuation must stay first, since it sets `loudest`
    // for the others.
    const Case cases[] = {
        {0x3f, 0x1f, 0}, {0x37, 0x1f, 6}, {0x3f, 0x17, 6}, {0x3f, 0x00, 23.25}, {0x00, 0x1f, 47.25},
    };
    int loudest = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.total_level << "/" << c.instrument_level);
        start();
        key_a(2, 0, 7, c.total_level, c.instrument_level);
        // The value settles near 1000 after some codes; read the level late in the sample.
        std::vector<int16_t> out = render_left(4000);
        int level = out.back();
        if (c.attenuation == 0) loudest = level;
        // With `loudest` near 16000, 6 dB of attenuation expects about 8019, give or take 81.
        EXPECT_NEAR(level, loudest * std::pow(10.0, -c.attenuation / 20), loudest * 0.005 + 1);
        fm_shutdown();
    }
}

TEST_F(AdpcmPlayers, PanPicksTheSides) {
    std::vector<int16_t> pcm = constant(4096, 1000 << 5);
    a_memory_ = adpcm_encoder::encode_adpcm_a(pcm.data(), pcm.size(), 256);
    b_memory_ = adpcm_encoder::encode_adpcm_b(pcm.data(), pcm.size(), 256);
    set_memory(REGION_A, a_memory_);
    set_memory(REGION_B, b_memory_);
    for (const PanCase &c : PAN_CASES) {
        SCOPED_TRACE(c.pan);
        for (bool b : {false, true}) {
            start();
            if (b) {
                start_b(0, 7);
                // start_b() has just written 0xc0, both sides, to this register, so the pan under
                // test has to be written after it.
                write_a(0x11, c.pan);
            } else {
                key_a(3, 0, 7, 0x3f, 0x1f, c.pan);
            }
            Stereo out = render(2000);
            EXPECT_EQ(peak(out.left) > 100, c.left) << (b ? "ADPCM-B" : "ADPCM-A");
            EXPECT_EQ(peak(out.right) > 100, c.right) << (b ? "ADPCM-B" : "ADPCM-A");
            fm_shutdown();
        }
    }
}

TEST_F(AdpcmPlayers, WithoutSampleMemoryNothingPlays) {
    ErrorLogCapture log;
    start();
    key_a(0, 0, 0);
    start_b(0, 0);
    EXPECT_EQ(peak(render_left(1000)), 0);
    EXPECT_EQ(status_b(), 0);
    write_a(0x1f, 0x12);
    // The whole log is compared, so the two starts without memory must not add more than the one
    // line about regular adpcm.
    EXPECT_EQ(log.text(), "YM2610: Attempting to play regular adpcm but no rom is mapped?\n"
                          "YM2610: Write PCM data\n");
}

TEST_F(AdpcmPlayers, StartsPastTheMemoryAreRefused) {
    std::vector<int16_t> pcm = constant(512, 3000);
    a_memory_ = adpcm_encoder::encode_adpcm_a(pcm.data(), pcm.size(), 256);
    b_memory_ = adpcm_encoder::encode_adpcm_b(pcm.data(), pcm.size(), 256);
    set_memory(REGION_A, a_memory_);
    set_memory(REGION_B, b_memory_);
    start();
    // Each memory is 512 codes or 256 bytes long, which is block 0 alone; block 1 begins just past
    // the end. A refused start leaves the end flag down, unlike a sample that has run out.
    key_a(0, 1, 1);
    start_b(1, 1);
    EXPECT_EQ(peak(render_left(2000)), 0);
    EXPECT_EQ(status_b(), 0);
}

TEST_F(AdpcmPlayers, RepeatBitLoopsTheAdpcmBSample) {
    std::vector<int16_t> pcm = sine(1500, b_rate(DELTA_N), 1024, 20000);
    b_memory_ = adpcm_encoder::encode_adpcm_b(pcm.data(), pcm.size(), 256);
    set_memory(REGION_B, b_memory_);
    start();
    start_b(0, 1, DELTA_N, 0xff, true);
    // Output samples in one round: 1024 x 65536 / 32761 = 2048. Without the repeat bit the sound
    // would be over long before the 3 x 2048 samples below.
    int length = static_cast<int>(1024 * 65536 / b_step(DELTA_N));
    render(3 * length);
    EXPECT_GT(peak(render_left(length)), 10000) << "still playing after three rounds";
    EXPECT_EQ(status_b(), 0);
    write_a(0x10, 0x01); // reset
    EXPECT_EQ(peak(render_left(100)), 0);
}

TEST_F(AdpcmPlayers, AddressesWrittenWhilePlayingStayInsideTheMemory) {
    // Exactly 1024 bytes: a channel that reads one byte past them trips the sanitizer build, and here
    // the end flag comes when the last byte of the memory is played.
    std::vector<int16_t> pcm = sine(700, A_RATE, 2048, 15000);
    a_memory_ = adpcm_encoder::encode_adpcm_a(pcm.data(), pcm.size(), 256);
    b_memory_ = adpcm_encoder::encode_adpcm_b(pcm.data(), pcm.size(), 256);
    // The expected stops below are worked out from 1024 bytes, so another size would make them
    // meaningless.
    ASSERT_EQ(a_memory_.size(), 1024u);
    ASSERT_EQ(b_memory_.size(), 1024u);
    set_memory(REGION_A, a_memory_);
    set_memory(REGION_B, b_memory_);

    {
        SCOPED_TRACE("ADPCM-A end moved past the memory");
        start();
        key_a(0, 0, 0);
        render(100);
        write_b(0x20, 0xff);
        write_b(0x28, 0xff);
        int64_t stop = 101;
        // The last byte's codes are not played, as with an ordinary end, which leaves 2 x 1023 =
        // 2046 codes and puts the flag at sample 4875. Had the new end been ignored, it would come
        // at 1216.
        while (codes_after(stop, A_STEP) <= 2 * 1023)
            stop++;
        EXPECT_EQ(samples_until_flag(0x01, 100000) + 100, stop);
        fm_shutdown();
    }
    {
        SCOPED_TRACE("ADPCM-B repeating, its start and end moved past the memory");
        start();
        start_b(0, 0, DELTA_N, 0xff, true);
        render(100);
        // Only the high byte of the start is written, which moves it to block 0x1000. The sample
        // already playing goes on from where it is; the new start matters when it comes to repeat.
        write_a(0x13, 0x10);
        write_a(0x14, 0xff);
        write_a(0x15, 0xff);
        int64_t stop = 101;
        // ADPCM-B also plays the first code of the last byte, 2047 in all, so the flag is due at
        // sample 4096. It comes in spite of the repeat bit, because the new start lies outside the
        // memory and there is nothing to go back to.
        while (codes_after(stop, b_step(DELTA_N)) <= 2 * 1023 + 1)
            stop++;
        EXPECT_EQ(samples_until_flag(0x80, 100000) + 100, stop);
        EXPECT_EQ(peak(render_left(1000)), 0);
    }
}

TEST_F(AdpcmPlayers, AdpcmBVolumeChangeRescalesThePlayingLevel) {
    // Two chips play the same loud sample; one changes its volume midway between two codes, the other
    // has the new volume from the start. From the change on they must agree; from the next code exactly.
    std::vector<int16_t> pcm = constant(4096, 30000);
    b_memory_ = adpcm_encoder::encode_adpcm_b(pcm.data(), pcm.size(), 256);
    set_memory(REGION_B, b_memory_);
    struct Case {
        int before, after;
    };
    const Case cases[] = {{0xff, 0x40}, {0x40, 0xff}, {0x00, 0xff}};
    const int delta_n = 13008; // about four output samples a code
    const uint32_t step = b_step(delta_n);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " -> " << c.after);
        start(2);
        start_b(0, 7, delta_n, c.before, false, 0);
        start_b(0, 7, delta_n, c.after, false, 1);
        // At step 16383 the loop stops at 405, the last sample before a new code, and the
        // subtraction makes it 404. After that many samples, index 0 of the next rendering still
        // belongs to the old code and index 1 is the first of the new one.
        int change = 402;
        while (codes_after(change, step) == codes_after(change + 1, step))
            change++;
        change -= 1; // one sample before a code: in the middle of an interpolation
        render(change, 0);
        render(change, 1);
        write_a(0x1b, c.after, 0);
        std::vector<int16_t> changed = render_left(200, 0);
        std::vector<int16_t> reference = render_left(200, 1);
        // Makes sure that the exact comparison below is not between two silent channels.
        EXPECT_GT(peak(reference), 1000);
        if (c.before == 0)
            EXPECT_EQ(changed[0], 0) << "a silent channel stays silent until its next code";
        else
            EXPECT_NEAR(changed[0], reference[0], 2);
        for (int m = 1; m < 200; m++)
            ASSERT_EQ(changed[m], reference[m]) << "sample " << m << " after the change";
        fm_shutdown();
    }
}

// The build tool that encodes the demo cartridge's samples writes what the encoder gives.
TEST(AdpcmEncodeTool, EncodesRawSamplesPaddedToBlocks) {
    test_files::ScratchDir dir;
    std::vector<int16_t> pcm = sine(440, A_RATE, 1000, 12000);
    std::string raw;
    // The tool is given 16-bit samples with the low byte first, whatever the byte order of the
    // machine: -2 becomes 0xfe 0xff.
    for (int16_t s : pcm) {
        raw += static_cast<char>(s & 0xff);
        raw += static_cast<char>((s >> 8) & 0xff);
    }
    test_files::write_file(dir / "in.raw", raw);
    const std::string tool = std::string(ZARV_BINARY_DIR) + "/adpcm_encode";
    struct Case {
        const char *kind;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {{"a", adpcm_encoder::encode_adpcm_a(pcm.data(), pcm.size(), 256)},
                          {"b", adpcm_encoder::encode_adpcm_b(pcm.data(), pcm.size(), 256)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        std::string out = dir / (std::string(c.kind) + ".bin");
        std::string command = tool + " " + c.kind + " " + (dir / "in.raw") + " " + out + " --pad 256";
        // The program must already be built in the build directory. A failed run ends the test
        // here, before its output is read.
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::string written = test_files::read_file(out);
        // 1000 samples make 1000 codes or 500 bytes, which the padding brings to two blocks of
        // 256.
        EXPECT_EQ(written.size(), 512u);
        EXPECT_EQ(written, std::string(c.expected.begin(), c.expected.end()));
    }
    // An input that does not exist must give a failing exit status and must not leave an output
    // file behind, not even an empty one.
    std::string missing = tool + " a " + (dir / "none.raw") + " " + (dir / "none.bin") + " 2>/dev/null";
    EXPECT_NE(std::system(missing.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "none.bin"));
    // The input exists this time, so the failure has to come from the unknown kind.
    std::string bad = tool + " c " + (dir / "in.raw") + " " + (dir / "c.bin") + " 2>/dev/null";
    EXPECT_NE(std::system(bad.c_str()), 0);
}

} // namespace

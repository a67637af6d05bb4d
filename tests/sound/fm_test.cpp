#include "sound/fm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../drivers/neogeo_test_util.h"
#include "cpuintrf.h"
#include "fm_test_util.h"
#include "timer.h"

using namespace fm_test;

namespace {

constexpr int S1 = 1, S2 = 2, S3 = 4, S4 = 8; // key bits of register 0x28, shifted down by 4
constexpr int MEMORY_SLOT[4] = {0, 2, 1, 3};  // S1, S2, S3, S4 -> the register order S1, S3, S2, S4

struct Voice {
    int fnum = 618;
    int block = 4;
    int mul = 1;
    int dt = 0;
    int algorithm = 7;
    int feedback = 0;
    int keys = S4;
    int tl[4] = {0, 0, 0, 0}; // S1 .. S4
    int ar = 31, d1r = 0, d2r = 0, sl = 0, rr = 15, ks = 0;
    int pan = 0xc0;
};

class FmEngine : public Ym2610 {
  protected:
    void program(int n, const Voice &v) {
        for (int s = 0; s < 4; s++) {
            int m = MEMORY_SLOT[s];
            write_slot(0x30, n, m, (v.dt << 4) | v.mul);
            write_slot(0x40, n, m, v.tl[s]);
            write_slot(0x50, n, m, (v.ks << 6) | v.ar);
            write_slot(0x60, n, m, v.d1r);
            write_slot(0x70, n, m, v.d2r);
            write_slot(0x80, n, m, (v.sl << 4) | v.rr);
        }
        write_channel(0xb0, n, (v.feedback << 3) | v.algorithm);
        write_channel(0xb4, n, v.pan);
        write_channel(0xa4, n, (v.block << 3) | (v.fnum >> 8));
        write_channel(0xa0, n, v.fnum & 0xff);
    }
    void key(int n, int keys) { write_a(0x28, (keys << 4) | (n >= 3 ? 4 : 0) | (n % 3)); }
    void play(int n, const Voice &v) {
        program(n, v);
        key(n, v.keys);
    }
};

// The chip's frequency for an F-number, block, multiple register and detune code at the key code.
double chip_frequency(int fnum, int block, int mul, int detune_steps) {
    double multiple = mul == 0 ? 0.5 : mul;
    return multiple * FN_HZ * (fnum * std::ldexp(1.0, block - 1) + detune_steps);
}

TEST_F(FmEngine, PitchFollowsFNumberBlockMultipleAndDetune) {
    struct Case {
        int fnum, block, mul, dt;
        int detune_steps; // detune table entry for the case's key code, signed by dt bit 2
    };
    const Case cases[] = {
        {618, 4, 1, 0, 0},   // about 261.9 Hz
        {618, 4, 0, 0, 0},   // multiple 0 halves it
        {1000, 5, 3, 0, 0},  //
        {1200, 6, 2, 0, 0},  // about 4 kHz
        {700, 3, 1, 3, 5},   // key code 12: detune row 3 adds 5
        {700, 3, 1, 7, -5},  // and row 7 takes it off
        {1500, 7, 1, 2, 16}, // key code 31 (F-number bits 10-7 give 3): row 2 adds 16
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "fnum " << c.fnum << " block " << c.block << " mul " << c.mul << " dt " << c.dt);
        start();
        Voice v;
        v.fnum = c.fnum;
        v.block = c.block;
        v.mul = c.mul;
        v.dt = c.dt;
        play(1, v);
        double measured = zero_crossing_frequency(render_left(RATE), 16);
        double expected = chip_frequency(c.fnum, c.block, c.mul, c.detune_steps);
        EXPECT_NEAR(measured / expected, 1.0, 0.0005) << measured << " Hz, expected " << expected;
        fm_shutdown();
    }
}

TEST_F(FmEngine, EveryPlayedChannelSoundsOnItsOwnPitch) {
    start();
    const int played[] = {1, 2, 4, 5};
    const int fnums[] = {500, 600, 700, 800};
    for (int i = 0; i < 4; i++) {
        Voice v;
        v.fnum = fnums[i];
        v.block = 5;
        play(played[i], v);
    }
    std::vector<int16_t> out = render_left(RATE);
    for (int i = 0; i < 4; i++) {
        double hz = chip_frequency(fnums[i], 5, 1, 0);
        EXPECT_NEAR(spectrum_peak(out, hz - 20, hz + 20, 0.25), hz, 1.0) << "channel index " << played[i];
    }
}

TEST_F(FmEngine, FrequencyTakesEffectAtTheLowByteWrite) {
    start();
    Voice v;
    v.fnum = 618;
    v.block = 4;
    play(1, v);
    // High latch (block 5) first, then nothing: the old block still plays.
    write_channel(0xa4, 1, (5 << 3) | (618 >> 8));
    double before = zero_crossing_frequency(render_left(RATE / 2), 16);
    EXPECT_NEAR(before / chip_frequency(618, 4, 1, 0), 1.0, 0.0005);
    write_channel(0xa0, 1, 618 & 0xff);
    double after = zero_crossing_frequency(render_left(RATE / 2), 16);
    EXPECT_NEAR(after / chip_frequency(618, 5, 1, 0), 1.0, 0.0005);
}

TEST_F(FmEngine, PhaseCounterWrapsWithoutDisturbingThePitch) {
    // A high note wraps the 32-bit phase every 100 samples or so, over ten seconds many thousand times.
    start();
    Voice v;
    v.fnum = 2047;
    v.block = 7;
    play(2, v);
    double expected = chip_frequency(2047, 7, 1, 0);
    for (int second = 0; second < 10; second++) {
        double measured = zero_crossing_frequency(render_left(RATE), 4);
        EXPECT_NEAR(measured / expected, 1.0, 0.0005) << "second " << second;
    }
}

// Amplitude envelope: the peak of each window of `window` samples, for every sample position.
std::vector<int> envelope(const std::vector<int16_t> &s, int window) {
    std::vector<int> e(s.size());
    for (size_t i = 0; i < s.size(); i++) {
        size_t from = i >= static_cast<size_t>(window / 2) ? i - window / 2 : 0;
        e[i] = peak(s, from, i + window / 2 + 1);
    }
    return e;
}

double first_time_at_or_above(const std::vector<int> &e, double level) {
    for (size_t i = 0; i < e.size(); i++)
        if (e[i] >= level) return static_cast<double>(i) / RATE;
    return -1;
}

double first_time_at_or_below(const std::vector<int> &e, double level, size_t from = 0) {
    for (size_t i = from; i < e.size(); i++)
        if (e[i] <= level) return static_cast<double>(i - from) / RATE;
    return -1;
}

constexpr int FULL = 16383; // one carrier at no attenuation
double db(double attenuation) {
    return FULL * std::pow(10.0, -attenuation / 20.0);
}

// Rate constants: an effective rate index i (2 x register + key-scale offset) steps the envelope counter
// by clock-proportional amounts; these are the chip's times for a whole attack and a 96 dB decay.
double rate_multiple(int i) {
    return (1 + (i & 3) * 0.25) * std::ldexp(1.0, (i >> 2) - 1);
}
double attack_seconds(int i) {
    return 399128.0 * 144 / CLOCK / rate_multiple(i);
}
double decay_seconds_96db(int i) {
    return 5514396.0 * 144 / CLOCK / rate_multiple(i);
}

TEST_F(FmEngine, AttackFollowsItsCurveToFullLevelInTheRateTime) {
    struct Case {
        int ar;
    };
    const Case cases[] = {{10}, {13}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ar);
        start();
        Voice v;
        v.block = 6; // about 1 kHz, key code 24: the key scale adds 3
        v.ar = c.ar;
        play(1, v);
        double t = attack_seconds(2 * c.ar + 3);
        std::vector<int> e = envelope(render_left(static_cast<int>(t * RATE * 1.5)), 44);
        // The attack curve: attenuation = 96 dB x (1 - t / T)^8.
        for (double attenuation : {24.0, 6.0, 0.5}) {
            double expected = t * (1 - std::pow(attenuation / 96, 1.0 / 8));
            EXPECT_NEAR(first_time_at_or_above(e, db(attenuation)), expected, t * 0.01)
                << attenuation << " dB";
        }
        EXPECT_GE(e[static_cast<size_t>(t * RATE * 1.2)], db(0.05));
        fm_shutdown();
    }
}

TEST_F(FmEngine, DecayFallsLinearlyToTheSustainLevelAndHolds) {
    start();
    Voice v;
    v.block = 6;
    v.d1r = 8;
    v.sl = 4; // 12 dB
    play(1, v);
    double t96 = decay_seconds_96db(2 * 8 + 3);
    std::vector<int> e = envelope(render_left(static_cast<int>(t96 / 8 * 1.5 * RATE)), 44);
    EXPECT_NEAR(first_time_at_or_below(e, db(6)), t96 * 6 / 96, t96 * 0.002);
    EXPECT_NEAR(e.back(), db(12), db(12) * 0.01);
}

TEST_F(FmEngine, ReleaseFallsLinearlyInDecibels) {
    struct Case {
        int rr;
    };
    const Case cases[] = {{5}, {7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rr);
        start();
        Voice v;
        v.block = 6;
        v.rr = c.rr;
        play(1, v);
        render_left(RATE / 10);
        key(1, 0);
        double t96 = decay_seconds_96db(4 * c.rr + 2 + 3); // release rates sit at 4 x register + 2
        std::vector<int> e = envelope(render_left(static_cast<int>(t96 * 0.6 * RATE)), 44);
        for (double attenuation : {6.0, 24.0, 48.0})
            EXPECT_NEAR(first_time_at_or_below(e, db(attenuation)), t96 * attenuation / 96, t96 * 0.005)
                << attenuation << " dB";
        fm_shutdown();
    }
}

TEST_F(FmEngine, KeyOffInTheAttackReleasesFromTheLevelReached) {
    // The attack's curved scale is carried over to the release's linear one: no jump at the key-off.
    start();
    Voice v;
    v.block = 6;
    v.ar = 10;
    v.rr = 3;
    play(1, v);
    double t = attack_seconds(2 * 10 + 3);
    std::vector<int> before = envelope(render_left(static_cast<int>(t * 0.3 * RATE)), 44);
    key(1, 0);
    std::vector<int> after = envelope(render_left(RATE / 10), 44);
    int reached = before[before.size() - 30];
    EXPECT_GT(reached, db(12));
    EXPECT_LT(reached, db(3));
    EXPECT_NEAR(after[30], reached, reached * 0.02);
    EXPECT_LT(after.back(), after[30]) << "and falls from there";
}

TEST_F(FmEngine, KeyOnWhileSoundingDoesNotRestartTheEnvelope) {
    start();
    Voice v;
    v.block = 6;
    v.ar = 10;
    play(1, v);
    double t = attack_seconds(2 * 10 + 3);
    std::vector<int16_t> first = render_left(static_cast<int>(t * 0.5 * RATE));
    key(1, S4); // again, in the middle of the attack
    std::vector<int16_t> second = render_left(static_cast<int>(t * 0.5 * RATE));
    first.insert(first.end(), second.begin(), second.end());
    fm_shutdown();
    start();
    play(1, v);
    EXPECT_EQ(render_left(static_cast<int>(first.size())), first);
}

TEST_F(FmEngine, TotalLevelAttenuatesInThreeQuarterDecibelSteps) {
    struct Case {
        int tl;
        double attenuation; // dB
    };
    const Case cases[] = {{0, 0}, {8, 258 * 0.0234375}, {32, 1032 * 0.0234375}, {127, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tl);
        start();
        Voice v;
        v.block = 6;
        v.tl[3] = c.tl;
        play(1, v);
        int p = peak(render_left(RATE / 4));
        if (c.tl == 127)
            EXPECT_EQ(p, 0);
        else
            EXPECT_NEAR(p, db(c.attenuation), db(c.attenuation) * 0.005 + 1);
        fm_shutdown();
    }
}

// Which slots are heard alone, and which slot directly modulates which carrier, per algorithm.
TEST_F(FmEngine, AlgorithmsConnectTheSlotsAsWired) {
    struct Case {
        int algorithm;
        int carriers;     // key bits of the slots that reach the output
        int modulates[4]; // per slot S1 .. S4: the slots it feeds directly
    };
    const Case cases[] = {
        {0, S4, {S2, S3, S4, 0}},         {1, S4, {S3, S3, S4, 0}},
        {2, S4, {S4, S3, S4, 0}},         {3, S4, {S2, S4, S4, 0}},
        {4, S2 | S4, {S2, 0, S4, 0}},     {5, S2 | S3 | S4, {S2 | S3 | S4, 0, 0, 0}},
        {6, S2 | S3 | S4, {S2, 0, 0, 0}}, {7, S1 | S2 | S3 | S4, {0, 0, 0, 0}},
    };
    const int slots[4] = {S1, S2, S3, S4};
    auto render_keys = [&](int algorithm, int keys) {
        start();
        Voice v;
        v.algorithm = algorithm;
        v.block = 5;
        v.keys = keys;
        play(1, v);
        std::vector<int16_t> out = render_left(4096);
        fm_shutdown();
        return out;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.algorithm);
        std::vector<int16_t> alone[4];
        for (int s = 0; s < 4; s++) {
            alone[s] = render_keys(c.algorithm, slots[s]);
            bool heard = peak(alone[s]) > 1000;
            EXPECT_EQ(heard, (c.carriers & slots[s]) != 0) << "slot S" << s + 1;
        }
        for (int m = 0; m < 4; m++) {
            for (int k = 0; k < 4; k++) {
                if (m == k || !(c.carriers & slots[k])) continue;
                std::vector<int16_t> both = render_keys(c.algorithm, slots[m] | slots[k]);
                int largest_difference = 0;
                for (size_t i = 0; i < both.size(); i++)
                    largest_difference =
                        std::max(largest_difference, std::abs(both[i] - alone[m][i] - alone[k][i]));
                bool modulated = largest_difference > 100;
                EXPECT_EQ(modulated, (c.modulates[m] & slots[k]) != 0) << "S" << m + 1 << " -> S" << k + 1;
            }
        }
    }
}

// Harmonics of S1 alone under its own feedback, relative to the fundamental.
double second_harmonic_ratio(const std::vector<int16_t> &s, double hz) {
    return tone_magnitude(s, 2 * hz) / tone_magnitude(s, hz);
}

TEST_F(FmEngine, FeedbackAddsHarmonicsToSlotOneOnly) {
    // S1 fed back on itself is phase-modulated by its own output: full scale (2^26) shifted right by
    // 8 - feedback against 2^24 phase units per cycle. For a small index b the second harmonic stands at
    // b / 2 of the fundamental, so feedback 1 (shift 7) gives about pi / 32 and each step up doubles it.
    double hz = chip_frequency(618, 5, 1, 0);
    double ratios[8];
    for (int fb = 0; fb < 8; fb++) {
        start();
        Voice v;
        v.block = 5;
        v.keys = S1;
        v.feedback = fb;
        play(1, v);
        ratios[fb] = second_harmonic_ratio(render_left(RATE / 2), hz);
        fm_shutdown();
    }
    EXPECT_LT(ratios[0], 0.002) << "no feedback: a pure sine";
    EXPECT_NEAR(ratios[1], std::numbers::pi / 32, std::numbers::pi / 32 * 0.05);
    EXPECT_NEAR(ratios[2], std::numbers::pi / 16, std::numbers::pi / 16 * 0.1);
    for (int fb = 3; fb < 8; fb++)
        EXPECT_GT(ratios[fb], 0.1) << fb;

    // S4 keyed alone is untouched by the channel's feedback setting.
    start();
    Voice v;
    v.block = 5;
    v.feedback = 7;
    play(1, v);
    EXPECT_LT(second_harmonic_ratio(render_left(RATE / 2), hz), 0.002);
}

TEST_F(FmEngine, PanRoutesEachChannelToItsSides) {
    for (const PanCase &c : PAN_CASES) {
        SCOPED_TRACE(c.pan);
        start();
        Voice v;
        v.pan = c.pan;
        play(4, v);
        Stereo out = render(4096);
        EXPECT_EQ(peak(out.left) > 1000, c.left);
        EXPECT_EQ(peak(out.right) > 1000, c.right);
        fm_shutdown();
    }
}

TEST_F(FmEngine, ChannelsPannedNowhereLeaveNothingInTheMix) {
    // Loud channels panned nowhere for seconds: nothing reaches either side, and nothing they added is
    // carried over to later samples when a channel is routed again.
    start();
    Voice v;
    v.pan = 0x00;
    for (int n : {1, 2, 4, 5})
        play(n, v);
    for (int i = 0; i < 5; i++) {
        Stereo out = render(RATE);
        EXPECT_EQ(peak(out.left), 0);
        EXPECT_EQ(peak(out.right), 0);
    }
    write_channel(0xb4, 5, 0x40);
    Stereo out = render(RATE / 4);
    EXPECT_EQ(peak(out.left), 0);
    EXPECT_NEAR(peak(out.right), FULL, FULL * 0.01);
    int lowest = 0;
    for (int16_t s : out.right)
        lowest = std::min(lowest, static_cast<int>(s));
    EXPECT_LE(std::abs(peak(out.right) + lowest), 2) << "no offset carried into the sum";
}

TEST_F(FmEngine, ChannelsOneAndFourAreSilentAndLogged) {
    ErrorLogCapture log;
    start();
    Voice v;
    play(0, v);
    play(3, v);
    EXPECT_EQ(peak(render_left(4096)), 0);
    EXPECT_EQ(log.text(), "YM2610-0.CH0 is playing,Check whether the type of the chip is YM2610B\n"
                          "YM2610-0.CH3 is playing,Check whether the type of the chip is YM2610B\n");
}

TEST_F(FmEngine, SixChannelVariantPlaysChannelsOneAndFour) {
    start();
    Voice v;
    play(0, v);
    std::vector<int16_t> left(4096), right(4096);
    void *buffers[2] = {left.data(), right.data()};
    fm_update_ym2610b(0, buffers, 4096);
    EXPECT_NEAR(peak(left), FULL, FULL * 0.01);
}

TEST_F(FmEngine, OnlyOneEngineAtATime) {
    start();
    const int regions[1] = {-1};
    EXPECT_EQ(fm_init(1, CLOCK, RATE, regions, regions, nullptr, nullptr), -1);
    fm_shutdown();
    EXPECT_EQ(fm_init(1, CLOCK, RATE, regions, regions, nullptr, nullptr), 0);
}

TEST_F(FmEngine, ThreeSlotModeGivesSlotsOneToThreeTheirOwnFrequencies) {
    struct Case {
        int keys;
        int entry; // 0-2: the three-slot registers 0xa8+entry / 0xac+entry; 3: the channel's own
    };
    const Case cases[] = {{S1, 1}, {S2, 2}, {S3, 0}, {S4, 3}};
    const int fnums[4] = {500, 600, 700, 800};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        start();
        write_a(0x27, 0x40);
        Voice v;
        v.fnum = fnums[3];
        v.block = 5;
        v.keys = c.keys;
        program(2, v);
        for (int i = 0; i < 3; i++) {
            write_a(0xac + i, (5 << 3) | (fnums[i] >> 8));
            write_a(0xa8 + i, fnums[i] & 0xff);
        }
        key(2, c.keys);
        double measured = zero_crossing_frequency(render_left(RATE / 2), 16);
        EXPECT_NEAR(measured / chip_frequency(fnums[c.entry], 5, 1, 0), 1.0, 0.0005);
        fm_shutdown();
    }
}

TEST_F(FmEngine, DataPortReadsOneAtAddressFfAndStatusKeepsTheBusyBitClear) {
    start();
    fm_write(0, 0, 0xff);
    EXPECT_EQ(fm_read(0, 1), 1);
    fm_write(0, 0, 0x30);
    EXPECT_EQ(fm_read(0, 1), 0);
    EXPECT_EQ(fm_read(0, 0), 0);
    EXPECT_EQ(fm_read(0, 3), 0);
}

TEST_F(FmEngine, PortAddressesBelowSixteenReachTheSsg) {
    start();
    write_a(0x02, 0x5a); // SSG tone B fine
    write_a(0x08, 0x0f); // SSG level A
    fm_write(0, 0, 0x02);
    EXPECT_EQ(fm_read(0, 1), 0x5a);
    fm_write(0, 0, 0x08);
    EXPECT_EQ(fm_read(0, 1), 0x0f);
    fm_write(0, 0, 0x30);
    EXPECT_EQ(fm_read(0, 1), 0) << "FM registers do not read back";
}

TEST_F(FmEngine, SsgTypeEnvelopeIsLoggedAndIgnored) {
    ErrorLogCapture log;
    start();
    write_b(0x95, 0x0e); // channel index 4, slot S3
    write_b(0x96, 0x07); // bit 3 clear: nothing to say
    EXPECT_EQ(log.text(), "OPN 0,4,1 :SSG-TYPE envelope selected (not supported )\n");
}

// Timers through the host timer system, as the YM2610 interface runs them: one one-shot timer per
// request, emptied before the engine re-arms it.
struct TimerHost {
    TimerNode *slot[2] = {nullptr, nullptr};
    std::vector<double> overflows[2];
    std::vector<std::pair<double, int>> irq;
    int requests[2] = {0, 0};
};
TimerHost *host = nullptr;

void host_timer_request(int chip, int timer, int count, double step) {
    EXPECT_EQ(chip, 0);
    EXPECT_DOUBLE_EQ(step, 144.0 / CLOCK);
    host->requests[timer]++;
    if (count == 0) {
        if (host->slot[timer] != nullptr) timer_remove(host->slot[timer]);
        host->slot[timer] = nullptr;
    } else if (host->slot[timer] == nullptr) {
        host->slot[timer] = timer_set_oneshot(count * step, timer, [](int t) {
            host->slot[t] = nullptr;
            host->overflows[t].push_back(timer_now());
            fm_timer_over(0, t);
        });
    }
}

void host_irq(int chip, int state) {
    EXPECT_EQ(chip, 0);
    host->irq.push_back({timer_now(), state});
}

class FmTimers : public FmEngine {
  protected:
    void SetUp() override {
        FmEngine::SetUp();
        spec_ = MachineSpec{};
        spec_.frames_per_second = 60;
        current_spec = &spec_;
        cpu_init(); // no CPUs: each pick fires the next due timer
        host_ = TimerHost{};
        host = &host_;
        start(1, host_timer_request, host_irq);
    }
    void TearDown() override {
        fm_shutdown();
        host = nullptr;
        FmEngine::TearDown();
    }
    // Fires the chip's timers that expire up to the given moment.
    void run_until(double seconds) {
        int cpu, cycles;
        for (;;) {
            double next = TIME_NEVER;
            for (TimerNode *t : host_.slot)
                if (t != nullptr) next = std::min(next, timer_fire_time(t));
            if (next > seconds) break;
            timer_pick_next_cpu(&cpu, &cycles);
        }
    }

    MachineSpec spec_{};
    TimerHost host_;
};

TEST_F(FmTimers, TimerPeriodsCountOverAnEmulatedSecond) {
    struct Case {
        int timer;
        int value; // TA (10 bits) or TB
        double period;
    };
    const Case cases[] = {
        {0, 0, 1024 * 18e-6}, {0, 1000, 24 * 18e-6}, {0, 1023, 18e-6},
        {1, 0, 256 * 288e-6}, {1, 200, 56 * 288e-6}, {1, 255, 288e-6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "timer " << c.timer << " value " << c.value);
        TearDown();
        SetUp();
        double begin = timer_now();
        if (c.timer == 0) {
            write_a(0x24, c.value >> 2);
            write_a(0x25, c.value & 3);
            write_a(0x27, 0x01);
        } else {
            write_a(0x26, c.value);
            write_a(0x27, 0x02);
        }
        run_until(begin + 1.0);
        const std::vector<double> &o = host_.overflows[c.timer];
        EXPECT_EQ(o.size(), static_cast<size_t>(1.0 / c.period));
        ASSERT_FALSE(o.empty());
        EXPECT_NEAR(o.front() - begin, c.period, 1e-9);
        EXPECT_NEAR(o.back() - begin, c.period * o.size(), 1e-7);
        EXPECT_TRUE(host_.overflows[1 - c.timer].empty());
    }
}

TEST_F(FmTimers, FlagRaisesTheIrqUntilItIsReset) {
    double begin = timer_now();
    double period = 1024 * 18e-6;
    write_a(0x27, 0x15); // load A, flag A enabled, reset flag A
    EXPECT_EQ(fm_read(0, 0), 0);
    run_until(begin + 2.5 * period);
    ASSERT_EQ(host_.irq.size(), 1u) << "the IRQ rises once and stays high";
    EXPECT_NEAR(host_.irq[0].first - begin, period, 1e-9);
    EXPECT_EQ(host_.irq[0].second, 1);
    EXPECT_EQ(fm_read(0, 0), 1);
    EXPECT_EQ(fm_write(0, 1, 0x15), 0) << "the reset bit clears the flag and lowers the IRQ";
    ASSERT_EQ(host_.irq.size(), 2u);
    EXPECT_EQ(host_.irq[1].second, 0);
    EXPECT_EQ(host_.requests[0], 3) << "the running timer was not restarted by the second load";
    run_until(begin + 3.5 * period);
    ASSERT_EQ(host_.irq.size(), 3u);
    EXPECT_NEAR(host_.irq[2].first - begin, 3 * period, 1e-9) << "the period kept its old phase";
}

TEST_F(FmTimers, TimerBFlagAndDisabledFlags) {
    double begin = timer_now();
    write_a(0x26, 250);
    write_a(0x24, 0xff);
    write_a(0x25, 0x03);
    write_a(0x27, 0x03); // both timers run, neither flag enabled
    run_until(begin + 0.01);
    EXPECT_FALSE(host_.overflows[0].empty());
    EXPECT_FALSE(host_.overflows[1].empty());
    EXPECT_EQ(fm_read(0, 0), 0);
    EXPECT_TRUE(host_.irq.empty());
    write_a(0x27, 0x0b); // flag B enabled
    run_until(timer_now() + 6 * 288e-6);
    EXPECT_EQ(fm_read(0, 0), 2);
    ASSERT_EQ(host_.irq.size(), 1u);
    EXPECT_EQ(host_.irq[0].second, 1);
}

TEST_F(FmTimers, ClearingTheLoadBitStopsTheTimer) {
    double begin = timer_now();
    write_a(0x27, 0x01);
    run_until(begin + 0.1);
    size_t seen = host_.overflows[0].size();
    write_a(0x27, 0x00);
    EXPECT_EQ(host_.slot[0], nullptr) << "the engine asked for count 0";
    int cpu, cycles;
    for (int i = 0; i < 10; i++)
        timer_pick_next_cpu(&cpu, &cycles);
    EXPECT_EQ(host_.overflows[0].size(), seen);
}

TEST_F(FmEngine, CsmModeKeysChannelThreeAtEachTimerAOverflow) {
    start();
    Voice v;
    v.block = 5;
    program(2, v);
    write_a(0x27, 0x80); // CSM
    key(2, S4);          // ignored in CSM mode
    EXPECT_EQ(peak(render_left(2048)), 0);
    fm_timer_over(0, FM_TIMER_A);
    EXPECT_GT(peak(render_left(2048)), 1000);
    write_a(0x27, 0x00);
    key(2, 0);
    render_left(4096);
    EXPECT_EQ(peak(render_left(2048)), 0) << "out of CSM mode the key register works again";
}

} // namespace

// The YM2610 binding: its streams with their names and mixer settings, the start's limits, the sound CPU's
// status and data ports, and timers A and B on the core's timers, counted by the interrupts they raise
// over emulated seconds.
#include "sound/ym2610.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound/streams.h"
#include "sound_machine.h"

namespace {

struct IrqLog {
    int rises = 0;
    int state = 0;
    std::vector<double> rise_times;
};
IrqLog irq;

void irq_handler(int state) {
    if (state && !irq.state) {
        irq.rises++;
        irq.rise_times.push_back(timer_now());
    }
    irq.state = state;
}

class Ym2610Test : public ::testing::Test {
  protected:
    Ym2610Test() : sound_(44100) {
        irq = IrqLog{};
        config_.chips = 1;
        config_.base_clock = 8000000;
        config_.ssg_volume[0] = 0x301e;
        config_.irq_handler[0] = irq_handler;
        config_.adpcma_region[0] = 6;
        config_.adpcmb_region[0] = 7;
        config_.fm_volume[0] = 0x023c013c;
        sound_.machine.spec.sound[0] = {SOUND_YM2610, &config_};
    }
    ~Ym2610Test() override {
        sound_stop();
        active_machine->memory_region[6] = nullptr;
        active_machine->memory_region_length[6] = 0;
    }
    static void write_a(int reg, int data) {
        ym2610_0_control_a_write(0, reg);
        ym2610_0_data_a_write(0, data);
    }
    static void write_b(int reg, int data) {
        ym2610_0_control_b_write(0, reg);
        ym2610_0_data_b_write(0, data);
    }
    // Moves time on in steps of a millisecond for `seconds`, clearing the timer flags whenever the
    // interrupt is up, as a sound program's interrupt routine would; `mode` keeps the timers loaded.
    void run_acknowledging(double seconds, int mode) {
        for (int ms = 0; ms < seconds * 1000; ms++) {
            SoundMachine::advance(0.001);
            if (irq.state) write_a(0x27, mode | 0x30);
        }
    }
    // FM channel c (0-2 of port A) as a sine of 261.9 Hz on both sides: algorithm 7, only operator 4 heard.
    static void set_sine(int c) {
        write_a(0xb0 + c, 0x07);
        write_a(0xb4 + c, 0xc0);
        for (int slot = 0; slot < 4; slot++) {
            write_a(0x30 + 4 * slot + c, 0x01);
            write_a(0x40 + 4 * slot + c, slot == 3 ? 0x00 : 0x7f);
            write_a(0x50 + 4 * slot + c, 0x1f);
            write_a(0x80 + 4 * slot + c, 0x0f);
        }
        write_a(0xa4 + c, 0x22);
        write_a(0xa0 + c, 0x6a);
    }
    static int loudest(const std::vector<int16_t> &s) {
        int p = 0;
        for (int16_t v : s)
            p = std::max(p, std::abs(static_cast<int>(v)));
        return p;
    }
    SoundMachine sound_;
    YM2610Config config_{};
};

TEST_F(Ym2610Test, StreamsCarryTheSsgAndTheFmOutputWithTheirMixerSettings) {
    ASSERT_EQ(sound_start(), 0);
    struct Case {
        int channel;
        const char *name;
        int volume, pan;
    };
    const Case cases[] = {
        {0, "YM2610(SSG) #0 Ch A", 30, STREAM_PAN_CENTER}, {1, "YM2610(SSG) #0 Ch B", 30, STREAM_PAN_CENTER},
        {2, "YM2610(SSG) #0 Ch C", 30, STREAM_PAN_CENTER}, {3, "YM2610 #0 Ch1(Lt)", 60, STREAM_PAN_LEFT},
        {4, "YM2610 #0 Ch2(Rt)", 60, STREAM_PAN_RIGHT},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(stream_get_name(c.channel), c.name);
        EXPECT_EQ(stream_get_volume(c.channel), c.volume) << c.channel;
        EXPECT_EQ(stream_get_pan(c.channel), c.pan) << c.channel;
        EXPECT_EQ(stream_get_sample_bits(c.channel), 16) << c.channel;
    }
    EXPECT_EQ(ym2610_stream_channel(0), 3);
    EXPECT_EQ(stream_get_joined(3), 2);
    EXPECT_EQ(stream_get_name(5), nullptr);
}

TEST_F(Ym2610Test, PanLabelsAndTwoChips) {
    config_.chips = 2;
    config_.fm_volume[0] = 0x0364;              // channel 1: volume 100, pan 3; channel 2: volume 0, centre
    config_.fm_volume[1] = 0x01ff0000 | 0x0010; // chip 1: 16 centre; 255 left
    ASSERT_EQ(sound_start(), 0);
    // Both SSGs first, then each chip's FM pair.
    EXPECT_STREQ(stream_get_name(3), "YM2610(SSG) #1 Ch A");
    EXPECT_STREQ(stream_get_name(6), "YM2610 #0 Ch1(?"
                                     "?)");
    EXPECT_EQ(stream_get_pan(6), 3); // passed on as it is
    EXPECT_EQ(stream_get_volume(6), 100);
    EXPECT_STREQ(stream_get_name(7), "YM2610 #0 Ch2(Ct)");
    EXPECT_EQ(stream_get_volume(7), 0);
    EXPECT_STREQ(stream_get_name(8), "YM2610 #1 Ch1(Ct)");
    EXPECT_STREQ(stream_get_name(9), "YM2610 #1 Ch2(Lt)");
    EXPECT_EQ(stream_get_volume(9), 25);
    EXPECT_EQ(ym2610_stream_channel(1), 8);
}

TEST_F(Ym2610Test, MoreThanTwoChipsFailTheStart) {
    config_.chips = 3;
    EXPECT_EQ(sound_start(), 1);
}

TEST_F(Ym2610Test, StartFailsWhenItsStreamsFindNoChannels) {
    // Four AY chips' worth of channels are taken before the YM2610 asks for its five.
    static const char *names[] = {"a", "b", "c"};
    static YM2610Config *config;
    config = &config_;
    sound_.machine.spec.sound[0] = {};
    ASSERT_EQ(sound_start(), 0);
    for (int i = 0; i < 4; i++)
        ASSERT_GE(stream_init_multichannel(3, names, 44100, 16, 0, nullptr), 0);
    EXPECT_EQ(ym2610_start(config), 1); // the SSG's three fit; the FM pair does not
    ym2610_stop();
}

// Timer A lasts (1024 - TA) x 144 / clock seconds, timer B (256 - TB) x 16 x 144 / clock.
TEST_F(Ym2610Test, TimersRaiseTheInterruptAtTheirPeriods) {
    struct Case {
        const char *name;
        int ta, tb, mode; // mode: load and flag-enable bits of register 0x27
        double period;
    };
    const Case cases[] = {
        {"timer A", 768, 0, 0x05, 256 * 18e-6},
        {"timer B", 0, 192, 0x0a, 64 * 288e-6},
        {"timer B at its longest", 0, 0, 0x0a, 256 * 288e-6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SoundMachine sound(44100);
        sound.machine.spec.sound[0] = {SOUND_YM2610, &config_};
        irq = IrqLog{};
        ASSERT_EQ(sound_start(), 0);
        double start = timer_now();
        write_a(0x24, c.ta >> 2);
        write_a(0x25, c.ta & 3);
        write_a(0x26, c.tb);
        write_a(0x27, c.mode | 0x30);
        run_acknowledging(2.0, c.mode);
        EXPECT_NEAR(irq.rises, static_cast<int>(2.0 / c.period), 1);
        ASSERT_FALSE(irq.rise_times.empty());
        EXPECT_NEAR(irq.rise_times[0] - start, c.period, 1e-9);
        EXPECT_NEAR(irq.rise_times.back() - irq.rise_times.front(), (irq.rises - 1) * c.period, 1e-6);
        sound_stop();
    }
}

TEST_F(Ym2610Test, ReloadingARunningTimerDoesNotRestartIt) {
    ASSERT_EQ(sound_start(), 0);
    double start = timer_now();
    write_a(0x24, 0xc0); // TA 768: 4.608 ms
    write_a(0x27, 0x15);
    SoundMachine::advance(0.002);
    write_a(0x27, 0x15);
    SoundMachine::advance(0.003);
    ASSERT_EQ(irq.rises, 1);
    EXPECT_NEAR(irq.rise_times[0] - start, 0.004608, 1e-9);
    // Clearing the load bit stops it: no more interrupts once the flag is cleared.
    write_a(0x27, 0x30);
    EXPECT_EQ(irq.state, 0);
    SoundMachine::advance(0.05);
    EXPECT_EQ(irq.rises, 1);
}

TEST_F(Ym2610Test, StatusPortsReportTheTimerAndSampleFlags) {
    std::vector<uint8_t> samples(0x100, 0x08);
    active_machine->memory_region[6] = samples.data();
    active_machine->memory_region_length[6] = static_cast<int>(samples.size());
    ASSERT_EQ(sound_start(), 0);
    EXPECT_EQ(ym2610_0_status_a_read(0), 0u);
    write_a(0x24, 0xff);
    write_a(0x25, 0x03); // TA 1023: 18 microseconds
    write_a(0x27, 0x05);
    SoundMachine::advance(0.0001);
    EXPECT_EQ(ym2610_0_status_a_read(0), 0x01u);
    EXPECT_EQ(irq.state, 1);
    write_a(0x27, 0x10); // clears flag A and stops the timer
    EXPECT_EQ(ym2610_0_status_a_read(0), 0x00u);
    EXPECT_EQ(irq.state, 0);

    // The data port reads 1 at address 0xff and 0 at an FM address.
    ym2610_0_control_a_write(0, 0xff);
    EXPECT_EQ(ym2610_0_data_read(0), 1u);
    ym2610_0_control_a_write(0, 0x30);
    EXPECT_EQ(ym2610_0_data_read(0), 0u);

    // One 256-byte ADPCM-A block on channel 0 lasts 510 codes at 18.5 kHz: its end flag is up a frame later.
    EXPECT_EQ(ym2610_0_status_b_read(0), 0u);
    write_b(0x08, 0xdf);
    write_b(0x00, 0x01);
    sound_.frame();
    sound_.frame();
    EXPECT_EQ(ym2610_0_status_b_read(0), 0x01u);
}

// A channel whose pan routes it nowhere adds to an accumulator that no output reads; that accumulator is
// cleared every sample like the others, so it cannot grow over a long run (the sanitizer build would
// report an overflow) and nothing of it leaks out.
TEST_F(Ym2610Test, ChannelPannedNowhereStaysSilentOverALongRun) {
    ASSERT_EQ(sound_start(), 0);
    write_a(0xb1, 0x07); // channel 2: algorithm 7, every operator a carrier
    write_a(0xb5, 0x00); // pan: neither side
    for (int slot = 0; slot < 4; slot++) {
        write_a(0x31 + 4 * slot, 0x01); // multiple 1
        write_a(0x41 + 4 * slot, 0x00); // loudest
        write_a(0x51 + 4 * slot, 0x1f); // fastest attack
        write_a(0x81 + 4 * slot, 0x0f);
    }
    write_a(0xa5, 0x22);
    write_a(0xa1, 0x6a);
    write_a(0x28, 0xf1); // key on all four operators
    for (int f = 0; f < 600; f++) {
        sound_.frame();
        ASSERT_EQ(samples16(3, 735), std::vector<int16_t>(735, 0)) << "frame " << f;
        ASSERT_EQ(samples16(4, 735), std::vector<int16_t>(735, 0)) << "frame " << f;
    }
}

// The Neo Geo's chip has no SSG port handlers: register 14 reads back what was written, with the warnings.
TEST_F(Ym2610Test, SsgPortRegistersWithoutHandlersKeepTheirValue) {
    SoundMachine sound(44100, 60, 16, true); // a CPU whose program counter the warnings name
    sound.machine.spec.sound[0] = {SOUND_YM2610, &config_};
    ASSERT_EQ(sound_start(), 0);
    std::string log = logged([] {
        write_a(14, 0x6c);
        ym2610_0_control_a_write(0, 14);
        EXPECT_EQ(ym2610_0_data_read(0), 0x6cu);
    });
    EXPECT_EQ(log, "warning: write to 8910 #0 Port A set as input\n"
                   "PC 0000: warning - write 6c to 8910 #0 Port A\n"
                   "PC 0000: warning - read 8910 #0 Port A\n");
}

// A register write first renders what came before it with the old settings: a note keyed on half way
// through a frame starts half way through the frame's buffer.
TEST_F(Ym2610Test, WritesRenderTheTimeBeforeThemFirst) {
    ASSERT_EQ(sound_start(), 0);
    set_sine(1);
    SoundMachine::advance(0.5 / 60);
    write_a(0x28, 0xf1);
    SoundMachine::advance(0.5 / 60);
    sound_update();
    std::vector<int16_t> left = samples16(3, 735);
    EXPECT_EQ(std::vector<int16_t>(left.begin(), left.begin() + 367), std::vector<int16_t>(367, 0));
    EXPECT_GT(loudest(std::vector<int16_t>(left.begin() + 367, left.end())), 10000);
    // The SSG's own writes render its stream the same way.
    write_a(0x08, 15);
    write_a(0x07, 0x3f);
    SoundMachine::advance(0.25 / 60);
    write_a(0x08, 0);
    SoundMachine::advance(0.75 / 60);
    sound_update();
    std::vector<int16_t> ssg = samples16(0, 735);
    EXPECT_EQ(std::vector<int16_t>(ssg.begin(), ssg.begin() + 183), std::vector<int16_t>(183, 32767));
    EXPECT_EQ(std::vector<int16_t>(ssg.begin() + 184, ssg.end()), std::vector<int16_t>(735 - 184, 0));
}

// The six-channel variant also plays FM channel 1, which the YM2610 keys but does not sound.
TEST_F(Ym2610Test, SixChannelVariantSoundsChannelOne) {
    for (bool six : {false, true}) {
        SCOPED_TRACE(six ? "YM2610B" : "YM2610");
        SoundMachine sound(44100);
        ASSERT_EQ(sound_start(), 0);
        ASSERT_EQ(six ? ym2610b_start(&config_) : ym2610_start(&config_), 0);
        set_sine(0);
        write_a(0x28, 0xf0);
        sound.frame();
        EXPECT_EQ(loudest(samples16(3, 735)) > 10000, six);
        ym2610_stop();
        sound_stop();
    }
}

// A machine reset leaves the chip as it was: the note goes on and timer A keeps its time.
TEST_F(Ym2610Test, MachineResetLeavesTheChipPlaying) {
    ASSERT_EQ(sound_start(), 0);
    set_sine(1);
    write_a(0x28, 0xf1);
    write_a(0x24, 0xc0);
    write_a(0x27, 0x15);
    double start = timer_now();
    sound_.frame();
    sound_reset();
    sound_.frame();
    EXPECT_GT(loudest(samples16(3, 735)), 10000);
    ASSERT_FALSE(irq.rise_times.empty());
    EXPECT_NEAR(irq.rise_times[0] - start, 0.004608, 1e-9);
    EXPECT_EQ(ym2610_0_status_a_read(0), 0x01u);
}

} // namespace

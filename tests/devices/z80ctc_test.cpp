// The Z80 CTC inside a running machine: a Z80 program in mode 2 sets the channels up, pulses their
// trigger inputs through ports and logs each interrupt routine's start and end, so that vectors,
// priorities, nesting and RETI are seen as the CPU sees them; timer periods are counted in emulated time.
#include "devices/z80ctc.h"

#include "timer.h"
#include "z80_device_machine.h"

namespace {

// RAM the program reads its set-up from and writes its results to.
constexpr uint16_t PULSES = 0x8010;   // trigger ports to pulse before EI, 0 ends
constexpr uint16_t CONTROL = 0x8020;  // control word per channel, 0 leaves the channel alone
constexpr uint16_t CONSTANT = 0x8024; // time constant per channel
constexpr uint16_t READS = 0x8030;    // each channel read just before EI
constexpr uint16_t INNER = 0x8038;    // per channel: a trigger port its routine pulses with interrupts on
constexpr uint16_t COUNTS = 0x8040;   // 16-bit interrupt count per channel
// The routine log holds 0x10 + channel at a routine's start and 0x20 + channel at its end.

// CTC at ports 0-3 with vector 0x10 and the table at 0x2010; trigger inputs of channels 0-3 at ports
// 0x10-0x13.
std::string ctc_program() {
    std::string s = R"(
        org 0
        di
        ld sp,0xf000
        ld a,0x20
        ld i,a
        im 2
        ld hl,0x8100
        ld (0x80f0),hl
        ld a,0x10
        out (0),a
        ld b,0
setup:  ld hl,0x8020
        ld e,b
        ld d,0
        add hl,de
        ld a,(hl)
        or a
        jr z,next
        ld c,b
        out (c),a
        ld de,4
        add hl,de
        ld a,(hl)
        out (c),a
next:   inc b
        ld a,b
        cp 4
        jr nz,setup
        ld hl,0x8010
pulses: ld a,(hl)
        or a
        jr z,reads
        call pulse
        inc hl
        jr pulses
reads:  in a,(0)
        ld (0x8030),a
        in a,(1)
        ld (0x8031),a
        in a,(2)
        ld (0x8032),a
        in a,(3)
        ld (0x8033),a
        ei
idle:   jr idle

pulse:  push bc
        ld c,a
        ld a,1
        out (c),a
        xor a
        out (c),a
        pop bc
        ret
)";
    s += devtest::RECORD_SOURCE;
    for (int n = 0; n < 4; n++) {
        char routine[400];
        std::snprintf(routine, sizeof routine, R"(
ch%d:    push af
        push hl
        ld a,0x1%d
        call record
        ld hl,(0x%04x)
        inc hl
        ld (0x%04x),hl
        ei
        ld a,(0x%04x)
        or a
        call nz,pulse
        ld a,0x2%d
        call record
        pop hl
        pop af
        reti
)",
                      n, n, COUNTS + 2 * n, COUNTS + 2 * n, INNER + n, n);
        s += routine;
    }
    // The assembler writes no gap for an org: the table is padded out to its place.
    s += "        defs 0x2010 - $\n        defw ch0,ch1,ch2,ch3\n";
    return s;
}

int zero_count_pulses[3];
int zero_count_level[3];
template <int N> void zero_count(uint32_t, uint32_t data) {
    // A pulse is a rise and a fall; count the falls that follow a rise.
    if (data == 0 && zero_count_level[N] == 1) zero_count_pulses[N]++;
    zero_count_level[N] = data;
}

void ctc_interrupt(int state) {
    devtest::daisy_report(0, state);
}

constexpr int CTC_CLOCK = 4000000;

void init_ctc() {
    Z80CTCConfig config{};
    config.num = 1;
    config.baseclock[0] = CTC_CLOCK;
    config.intr[0] = ctc_interrupt;
    config.zc0[0] = zero_count<0>;
    config.zc1[0] = zero_count<1>;
    config.zc2[0] = zero_count<2>;
    z80ctc_init(&config);
}

const PortReadEntry ctc_reads[] = {{0x00, 0x03, z80ctc_0_read}, {MAP_END}};
const PortWriteEntry ctc_writes[] = {{0x00, 0x03, z80ctc_0_write},      {0x10, 0x10, z80ctc_0_trg0_write},
                                     {0x11, 0x11, z80ctc_0_trg1_write}, {0x12, 0x12, z80ctc_0_trg2_write},
                                     {0x13, 0x13, z80ctc_0_trg3_write}, {MAP_END}};
const Z80DaisyChainEntry ctc_chain[] = {{z80ctc_reset, z80ctc_interrupt_entry, z80ctc_reti, 0},
                                        {nullptr, nullptr, nullptr, -1}};

struct Setup {
    std::vector<uint8_t> control; // per channel
    std::vector<uint8_t> constant;
    std::vector<uint8_t> pulses;
    std::vector<uint8_t> inner;
};

void start_ctc(const Setup &s) {
    static const std::vector<uint8_t> program = devtest::assemble(ctc_program());
    devtest::start(program, ctc_reads, ctc_writes, ctc_chain, init_ctc);
    uint8_t *ram = devtest::ram();
    for (size_t i = 0; i < s.control.size(); i++)
        ram[CONTROL + i] = s.control[i];
    for (size_t i = 0; i < s.constant.size(); i++)
        ram[CONSTANT + i] = s.constant[i];
    for (size_t i = 0; i < s.pulses.size(); i++)
        ram[PULSES + i] = s.pulses[i];
    for (size_t i = 0; i < s.inner.size(); i++)
        ram[INNER + i] = s.inner[i];
    for (int &p : zero_count_pulses)
        p = 0;
    for (int &l : zero_count_level)
        l = 0;
}

// Control words: interrupt, counter mode, rising edge, constant follows; and the same in timer mode.
constexpr uint8_t COUNTER_IRQ = 0xd5;
constexpr uint8_t TIMER16_IRQ = 0x85;
constexpr uint8_t TIMER256_IRQ = 0xa5;

TEST(Z80CtcMachine, InterruptsFollowChannelPriorityAndRetiReleasesThem) {
    struct Case {
        const char *name;
        std::vector<uint8_t> pulses;
        std::vector<uint8_t> inner;
        std::vector<int> log;
    };
    const Case cases[] = {
        {"two channels pending: channel 0 first, channel 1 after its RETI",
         {0x11, 0x10},
         {},
         {0x10, 0x20, 0x11, 0x21}},
        {"channel 0 nests inside channel 1's routine", {0x11}, {0, 0x10}, {0x11, 0x10, 0x20, 0x21}},
        {"channel 1 waits for channel 0's RETI", {0x10}, {0x11}, {0x10, 0x20, 0x11, 0x21}},
        {"channel 3 gets vector + 6", {0x13}, {}, {0x13, 0x23}},
        {"channel 2 gets vector + 4, then 3 after its RETI", {0x13, 0x12}, {}, {0x12, 0x22, 0x13, 0x23}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start_ctc({{COUNTER_IRQ, COUNTER_IRQ, COUNTER_IRQ, COUNTER_IRQ}, {1, 1, 1, 1}, c.pulses, c.inner});
        devtest::run_frames(2);
        EXPECT_EQ(devtest::routine_log(), c.log);
        EXPECT_EQ(z80test::reg(Z80_DC0), 0u) << "every channel released";
    }
}

TEST(Z80CtcMachine, TimerPeriodsFollowPrescalerAndTimeConstant) {
    struct Case {
        uint8_t control;
        uint8_t constant;
        double period;
    };
    const Case cases[] = {
        {TIMER16_IRQ, 250, 16.0 * 250 / CTC_CLOCK},
        {TIMER256_IRQ, 125, 256.0 * 125 / CTC_CLOCK},
        {TIMER256_IRQ, 0, 256.0 * 256 / CTC_CLOCK}, // a constant of 0 divides by 256
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control * 1000 + c.constant);
        start_ctc({{c.control}, {c.constant}, {}, {}});
        double period = 0;
        devtest::run_frames(60, [&] { period = z80ctc_get_period(0, 0); });
        EXPECT_DOUBLE_EQ(period, c.period);
        // One second of emulated time: the count lags by at most the part of a period before the timer
        // started.
        double expected = 1.0 / c.period;
        EXPECT_NEAR(devtest::word_at(COUNTS), expected, 1.0);
        EXPECT_EQ(zero_count_pulses[0], devtest::word_at(COUNTS));
    }
}

TEST(Z80CtcMachine, WaitingTimerStartsAtTheTriggerEdge) {
    // Interrupt, wait for a trigger, constant follows; falling edge; 1 ms period.
    start_ctc({{0x8d}, {250}, {}, {}});
    int frame = 0, before_edge = -1;
    devtest::run_frames(60, [&] {
        if (++frame != 30) return;
        before_edge = devtest::word_at(COUNTS);
        z80ctc_0_trg0_write(0, 1); // a rise is not the active edge
        EXPECT_EQ(z80ctc_read(0, 0), 0) << "no timer before the edge";
        z80ctc_0_trg0_write(0, 0);
    });
    EXPECT_EQ(before_edge, 0);
    EXPECT_NEAR(devtest::word_at(COUNTS), 500, 1.0);
}

TEST(Z80CtcMachine, CounterModeCountsActiveEdgesAndReloads) {
    struct Case {
        const char *name;
        uint8_t control;
        int edges;
        int interrupts; // a request still pending is not raised again
        int pulses;
        int read;
    };
    const Case cases[] = {
        {"12 edges, constant 5", COUNTER_IRQ, 12, 1, 2, 3},
        {"5 edges reach zero once", COUNTER_IRQ, 5, 1, 1, 5},
        {"4 edges do not", COUNTER_IRQ, 4, 0, 0, 1},
        {"no interrupt enable: the output still pulses", COUNTER_IRQ & 0x7f, 10, 0, 2, 5},
        {"falling edge active: a pulse counts once", COUNTER_IRQ & ~0x10, 12, 1, 2, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start_ctc({{c.control}, {5}, std::vector<uint8_t>(c.edges, 0x10), {}});
        devtest::run_frames(2);
        EXPECT_EQ(devtest::word_at(COUNTS), c.interrupts);
        EXPECT_EQ(zero_count_pulses[0], c.pulses);
        EXPECT_EQ(devtest::ram()[READS], c.read);
        EXPECT_EQ(z80ctc_get_period(0, 0), 0.0);
    }
}

// Outside a machine: only the timer system is needed.
void start_alone(int chips) {
    timer_init();
    Z80CTCConfig config{};
    config.num = chips;
    config.baseclock[0] = config.baseclock[1] = CTC_CLOCK;
    z80ctc_init(&config);
}

TEST(Z80Ctc, TimerStartsAtTheConstantNotAtTheControlWord) {
    start_alone(1);
    z80ctc_write(0, 1, 0x05); // timer mode, prescaler 16, constant follows
    EXPECT_EQ(z80ctc_read(0, 1), 0);
    EXPECT_DOUBLE_EQ(z80ctc_get_period(0, 1), 16.0 * 256 / CTC_CLOCK) << "constant still the reset one";
    z80ctc_write(0, 1, 100);
    EXPECT_NE(z80ctc_read(0, 1), 0);
    EXPECT_DOUBLE_EQ(z80ctc_get_period(0, 1), 16.0 * 100 / CTC_CLOCK);
    z80ctc_write(0, 1, 0x03); // software reset stops it
    EXPECT_EQ(z80ctc_read(0, 1), 0);
    EXPECT_EQ(z80ctc_get_period(0, 1), 0.0);
}

TEST(Z80Ctc, ChipsAndChannelsOutsideTheirRangeAreIgnored) {
    start_alone(5);              // limited to the two chip slots
    z80ctc_write(1, 0x47, 0x07); // the register select lines are the low two bits: channel 3
    z80ctc_write(1, 0x47, 10);
    EXPECT_DOUBLE_EQ(z80ctc_get_period(1, 3), 16.0 * 10 / CTC_CLOCK);
    for (int chip : {-1, 2, 5})
        for (int channel : {-1, 0, 4, 100}) {
            z80ctc_write(chip, channel, 0x07);
            z80ctc_trigger(chip, channel, 1);
            z80ctc_trigger(0, channel, 1);
            EXPECT_EQ(z80ctc_read(chip, channel), 0);
            EXPECT_EQ(z80ctc_get_period(chip, channel), 0.0);
            if (channel < 0 || channel > 3) {
                EXPECT_EQ(z80ctc_get_period(0, channel), 0.0);
            }
            z80ctc_reset(chip);
            z80ctc_reti(chip);
            EXPECT_EQ(z80ctc_interrupt_entry(chip), 0xff);
        }
}

} // namespace

// The Z80 PIO inside a running machine: a Z80 program in mode 2 sets the ports up and logs each interrupt
// routine's start, the data it reads and its end, while the test plays the peripheral; and the
// interrupt conditions of bit mode worked through one port at a time.
#include "devices/z80pio.h"

#include "devices/z80ctc.h"

#include <functional>

#include "z80_device_machine.h"

namespace {

constexpr uint16_t GO = 0x8001;    // the test lets the program enable interrupts
constexpr uint16_t SETUP = 0x8010; // (port, byte) pairs written in turn, port 0xff ends
constexpr uint16_t ACK = 0x8030;   // per routine: (port, byte) it writes before EI, port 0 none
constexpr uint16_t INNER = 0x8038; // per routine: (port, byte) it writes with interrupts on

// PIO at ports 0-3 (A data, A control, B data, B control), vectors 0x20 and 0x22 with the table at
// 0x2020; the peripheral's writes to ports A and B at 0x10 and 0x11. A CTC may share the chain: its
// channel 0 at port 4 with vector 0x28, its trigger input at 0x12. The routine log holds 0xa0 / 0xb0 /
// 0xc0 at a routine's start (port A, port B, CTC channel 0), then the data it read, and 0xa1 / 0xb1 / 0xc1
// at its end.
std::string pio_program() {
    std::string s = R"(
        org 0
        di
        ld sp,0xf000
        ld a,0x20
        ld i,a
        im 2
        ld hl,0x8100
        ld (0x80f0),hl
        ld hl,0x8010
setup:  ld a,(hl)
        cp 0xff
        jr z,done
        ld c,a
        inc hl
        ld a,(hl)
        out (c),a
        inc hl
        jr setup
done:   in a,(0)
        in a,(2)
wait:   ld a,(0x8001)
        or a
        jr z,wait
        ei
idle:   jr idle

outpair: ld a,(hl)
        or a
        ret z
        ld c,a
        inc hl
        ld a,(hl)
        out (c),a
        ret
)";
    s += devtest::RECORD_SOURCE;
    for (int port = 0; port < 3; port++) {
        char routine[400];
        std::snprintf(routine, sizeof routine, R"(
rt%d:    push af
        push bc
        push hl
        ld a,0x%x0
        call record
        in a,(%d)
        call record
        ld hl,0x%04x
        call outpair
        ei
        ld hl,0x%04x
        call outpair
        ld a,0x%x1
        call record
        pop hl
        pop bc
        pop af
        reti
)",
                      port, 0xa + port, port * 2, ACK + port * 2, INNER + port * 2, 0xa + port);
        s += routine;
    }
    // The assembler writes no gap for an org: the table is padded out to its place.
    s += "        defs 0x2020 - $\n        defw rt0,rt1,0,0,rt2\n";
    return s;
}

int pio_device; // the PIO's place in the chain

void pio_interrupt(int state) {
    devtest::daisy_report(pio_device, state);
}

void init_pio() {
    pio_device = 0;
    Z80PIOConfig config{};
    config.num = 1;
    config.intr = pio_interrupt;
    z80pio_init(&config);
}

const PortReadEntry pio_reads[] = {{0x00, 0x03, z80pio_0_read}, {MAP_END}};
const PortWriteEntry pio_writes[] = {{0x00, 0x03, z80pio_0_write},
                                     {0x10, 0x10, z80pio_0_porta_write},
                                     {0x11, 0x11, z80pio_0_portb_write},
                                     {MAP_END}};
const Z80DaisyChainEntry pio_chain[] = {{z80pio_reset, z80pio_interrupt_entry, z80pio_reti, 0},
                                        {nullptr, nullptr, nullptr, -1}};

// Both ports in input mode with their vectors and interrupts on (OR, no mask).
const std::vector<uint8_t> INPUT_MODES = {1, 0x4f, 1, 0x20, 1, 0x87, 3, 0x4f, 3, 0x22, 3, 0x87};

TEST(Z80PioMachine, InterruptsReachTheProgramWithPortPriorityAndRetiReleasesThem) {
    struct Case {
        const char *name;
        std::vector<uint8_t> setup;
        std::vector<uint8_t> ack;   // A pair then B pair
        std::vector<uint8_t> inner; // A pair then B pair
        std::function<void()> before_ei;
        std::function<void()> running;
        std::vector<int> log;
    };
    const Case cases[] = {
        {"a strobe on A reaches its routine, whose read acknowledges it",
         INPUT_MODES,
         {},
         {},
         nullptr,
         [] { z80pio_0_porta_write(0, 0x5a); },
         {0xa0, 0x5a, 0xa1}},
        {"A and B pending: A first, B after A's RETI",
         INPUT_MODES,
         {},
         {},
         [] {
             z80pio_0_portb_write(0, 0x66);
             z80pio_0_porta_write(0, 0x55);
         },
         nullptr,
         {0xa0, 0x55, 0xa1, 0xb0, 0x66, 0xb1}},
        {"A nests inside B's routine",
         INPUT_MODES,
         {},
         {0, 0, 0x10, 0x77},
         nullptr,
         [] { z80pio_0_portb_write(0, 0x66); },
         {0xb0, 0x66, 0xa0, 0x77, 0xa1, 0xb1}},
        {"B waits for A's RETI",
         INPUT_MODES,
         {},
         {0x11, 0x66},
         nullptr,
         [] { z80pio_0_porta_write(0, 0x55); },
         {0xa0, 0x55, 0xa1, 0xb0, 0x66, 0xb1}},
        {"bit mode B: both monitored bits high; the routine turns the interrupt off",
         {3, 0xcf, 3, 0x03, 3, 0x22, 3, 0xf7, 3, 0xfc},
         {0, 0, 3, 0x07},
         {},
         nullptr,
         [] {
             z80pio_0_portb_write(0, 0x01);
             z80pio_0_portb_write(0, 0x03);
         },
         {0xb0, 0x03, 0xb1}},
    };
    static const std::vector<uint8_t> program = devtest::assemble(pio_program());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        devtest::start(program, pio_reads, pio_writes, pio_chain, init_pio);
        uint8_t *ram = devtest::ram();
        std::vector<uint8_t> setup = c.setup;
        setup.push_back(0xff);
        std::copy(setup.begin(), setup.end(), ram + SETUP);
        std::copy(c.ack.begin(), c.ack.end(), ram + ACK);
        std::copy(c.inner.begin(), c.inner.end(), ram + INNER);
        int frame = 0;
        devtest::run_frames(3, [&] {
            if (++frame == 1) {
                if (c.before_ei) c.before_ei();
                ram[GO] = 1;
            } else if (frame == 2 && c.running) {
                c.running();
            }
        });
        EXPECT_EQ(devtest::routine_log(), c.log);
        EXPECT_EQ(z80test::reg(Z80_DC0), 0u) << "both ports released";
    }
}

TEST(Z80PioMachine, OutputHandshakeInterruptsWhenThePeripheralTakesTheData) {
    devtest::start(devtest::assemble(pio_program()), pio_reads, pio_writes, pio_chain, init_pio);
    uint8_t *ram = devtest::ram();
    // B in output mode: nothing written yet, so it asks for data as soon as interrupts are on; its routine
    // writes 0x44, which the peripheral then takes.
    const std::vector<uint8_t> setup = {3, 0x0f, 3, 0x22, 3, 0x87, 0xff};
    std::copy(setup.begin(), setup.end(), ram + SETUP);
    ram[ACK + 2] = 2;
    ram[ACK + 3] = 0x44;
    int frame = 0, taken = -1;
    devtest::run_frames(3, [&] {
        if (++frame == 1) ram[GO] = 1;
        if (frame == 2) taken = static_cast<int>(z80pio_0_portb_read(0));
    });
    EXPECT_EQ(taken, 0x44);
    EXPECT_EQ(devtest::routine_log(), (std::vector<int>{0xb0, 0x00, 0xb1, 0xb0, 0x44, 0xb1}));
}

// The CTC first in the chain, the PIO after it: the later device has the priority.
void ctc_interrupt(int state) {
    devtest::daisy_report(0, state);
}
void init_ctc_and_pio() {
    init_pio();
    pio_device = 1;
    Z80CTCConfig config{};
    config.num = 1;
    config.baseclock[0] = 4000000;
    config.intr[0] = ctc_interrupt;
    z80ctc_init(&config);
}

TEST(Z80PioMachine, ChainPriorityBetweenCtcAndPio) {
    static const PortReadEntry reads[] = {
        {0x00, 0x03, z80pio_0_read}, {0x04, 0x07, z80ctc_0_read}, {MAP_END}};
    static const PortWriteEntry writes[] = {
        {0x00, 0x03, z80pio_0_write},       {0x04, 0x07, z80ctc_0_write},
        {0x10, 0x10, z80pio_0_porta_write}, {0x11, 0x11, z80pio_0_portb_write},
        {0x12, 0x12, z80ctc_0_trg0_write},  {MAP_END}};
    static const Z80DaisyChainEntry chain[] = {{z80ctc_reset, z80ctc_interrupt_entry, z80ctc_reti, 0},
                                               {z80pio_reset, z80pio_interrupt_entry, z80pio_reti, 0},
                                               {nullptr, nullptr, nullptr, -1}};
    struct Case {
        const char *name;
        std::vector<uint8_t> inner; // pairs for port A, port B, the CTC
        std::function<void()> running;
        std::vector<int> log;
    };
    const Case cases[] = {
        {"the PIO nests inside the CTC's routine",
         {0, 0, 0, 0, 0x10, 0x55},
         [] { z80ctc_0_trg0_write(0, 1); },
         {0xc0, 0x01, 0xa0, 0x55, 0xa1, 0xc1}},
        {"the CTC waits for the PIO's RETI",
         {0x12, 1},
         [] { z80pio_0_porta_write(0, 0x55); },
         {0xa0, 0x55, 0xa1, 0xc0, 0x01, 0xc1}},
    };
    // PIO A in input mode with interrupts; CTC channel 0 counting rising edges with a constant of 1.
    const std::vector<uint8_t> setup = {1, 0x4f, 1, 0x20, 1, 0x87, 4, 0x28, 4, 0xd5, 4, 0x01, 0xff};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        devtest::start(devtest::assemble(pio_program()), reads, writes, chain, init_ctc_and_pio);
        uint8_t *ram = devtest::ram();
        std::copy(setup.begin(), setup.end(), ram + SETUP);
        std::copy(c.inner.begin(), c.inner.end(), ram + INNER);
        int frame = 0;
        devtest::run_frames(3, [&] {
            if (++frame == 1) ram[GO] = 1;
            if (frame == 2) c.running();
        });
        EXPECT_EQ(devtest::routine_log(), c.log);
        EXPECT_EQ(z80test::reg(Z80_DC0), 0u);
        EXPECT_EQ(z80test::reg(Z80_DC1), 0u);
    }
}

// Outside a machine: the chip's daisy state as its callback receives it.
int last_state;
void record_state(int state) {
    last_state = state;
}
void start_alone() {
    Z80PIOConfig config{};
    config.num = 1;
    config.intr = record_state;
    z80pio_init(&config);
    last_state = -1;
}

TEST(Z80Pio, BitModeTakesItsDirectionFromTheNextControlByte) {
    start_alone();
    z80pio_control_write(0, 0, 0xcf);
    z80pio_control_write(0, 0, 0x0f); // the direction, not a mode word
    z80pio_port_write(0, 0, 0xff);
    z80pio_data_write(0, 0, 0x00);
    EXPECT_EQ(z80pio_data_read(0, 0), 0x0f) << "inputs from the peripheral, outputs from the CPU";
    EXPECT_EQ(z80pio_port_read(0, 0), 0x0f);
    z80pio_control_write(0, 0, 0x4f); // now a mode word again: input mode
    EXPECT_EQ(z80pio_data_read(0, 0), 0xff);
}

TEST(Z80Pio, BitModeInterruptConditions) {
    struct Case {
        const char *name;
        uint8_t control; // interrupt control word, mask follows
        uint8_t mask;    // 1 bits are not monitored
        uint8_t direction;
        uint8_t input;
        bool request;
    };
    const Case cases[] = {
        {"OR high: no bit high", 0xb7, 0xfc, 0xff, 0x00, false},
        {"OR high: bit 0 high", 0xb7, 0xfc, 0xff, 0x01, true},
        {"OR high: bit 1 high", 0xb7, 0xfc, 0xff, 0x02, true},
        {"OR high: only a masked bit high", 0xb7, 0xfc, 0xff, 0x04, false},
        {"AND high: one of two", 0xf7, 0xfc, 0xff, 0x01, false},
        {"AND high: both", 0xf7, 0xfc, 0xff, 0x03, true},
        {"OR low, mask 0xfe: bit 0 high", 0x97, 0xfe, 0xff, 0x01, false},
        {"OR low, mask 0xfe: bit 0 low", 0x97, 0xfe, 0xff, 0xfe, true},
        {"AND low: one of two low", 0xd7, 0xfc, 0xff, 0x01, false},
        {"AND low: both low", 0xd7, 0xfc, 0xff, 0xfc, true},
        {"output bits are not watched", 0xb7, 0x00, 0xf0, 0x0f, false},
        {"an input bit among outputs", 0xb7, 0x00, 0xf0, 0x10, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start_alone();
        z80pio_control_write(0, 1, 0xcf);
        z80pio_control_write(0, 1, c.direction);
        z80pio_port_write(0, 1, c.input);
        z80pio_control_write(0, 1, c.control);
        z80pio_control_write(0, 1, c.mask);
        z80pio_port_write(0, 1, c.input); // the peripheral side evaluates the condition
        EXPECT_EQ(last_state == 1, c.request) << last_state;
    }
}

TEST(Z80Pio, InputModeReadClearsTheRequest) {
    start_alone();
    z80pio_control_write(0, 0, 0x87); // interrupts on in input mode
    EXPECT_EQ(last_state, 1) << "nothing read since reset: the port waits for its first read";
    EXPECT_EQ(z80pio_data_read(0, 0), 0);
    EXPECT_EQ(last_state, 0);
    z80pio_port_write(0, 0, 0x42);
    EXPECT_EQ(last_state, 1);
    EXPECT_EQ(z80pio_interrupt_entry(0), 0);
    EXPECT_EQ(last_state, 3);
    EXPECT_EQ(z80pio_data_read(0, 0), 0x42);
    EXPECT_EQ(last_state, 2);
    z80pio_reti(0);
    EXPECT_EQ(last_state, 0);
}

TEST(Z80Pio, PortsAndChipsOutsideTheirRangeAreIgnored) {
    start_alone();
    z80pio_0_write(0x0f, 0x20); // offset bits 1 and 0 only: B's control, a vector
    z80pio_0_write(0x0f, 0x87);
    z80pio_0_write(0x0e, 0x00); // B's data; B's read then acknowledges through offset 0xfe
    EXPECT_EQ(last_state, 1);
    EXPECT_EQ(z80pio_0_read(0xfe), 0u);
    EXPECT_EQ(last_state, 0);
    z80pio_port_write(0, 1, 1);
    EXPECT_EQ(z80pio_interrupt_entry(0), 0x20);
    last_state = -1;
    for (int chip : {-1, 0, 1, 7})
        for (int port : {-1, 2, 255}) {
            z80pio_control_write(chip, port, 0x87);
            z80pio_data_write(chip, port, 1);
            z80pio_port_write(chip, port, 1);
            EXPECT_EQ(z80pio_data_read(chip, port), 0);
            EXPECT_EQ(z80pio_port_read(chip, port), 0);
            EXPECT_EQ(z80pio_control_read(chip, port), 0);
        }
    for (int chip : {-1, 1}) {
        z80pio_reset(chip);
        z80pio_reti(chip);
        EXPECT_EQ(z80pio_interrupt_entry(chip), 0xff);
    }
    EXPECT_EQ(last_state, -1);
}

} // namespace

// The 6821 PIA inside a running machine: a Z80 in mode 1 with the PIA on its memory bus and both IRQ
// outputs on its IRQ line; its routine logs both control registers and both ports, as a driver polling
// the flags does. Then the registers, handshakes and callbacks one at a time.
#include "devices/pia6821.h"

#include <functional>
#include <utility>

#include "z80_device_machine.h"

namespace {

constexpr uint16_t SETUP = 0x8020; // DDR A, DDR B, control A, control B, data A, data B

// PIA at 0x4000 (A data, A control, B data, B control). The routine log holds, per interrupt, control
// A, control B, port A and port B as read in that order.
std::string pia_program() {
    std::string s = R"(
        org 0
        jp start
        defs 0x38 - $
        push af
        ld a,(0x4001)
        call record
        ld a,(0x4003)
        call record
        ld a,(0x4000)
        call record
        ld a,(0x4002)
        call record
        pop af
        ei
        ret
start:  di
        ld sp,0xf000
        im 1
        ld hl,0x8100
        ld (0x80f0),hl
        ld a,(0x8020)
        ld (0x4000),a
        ld a,(0x8021)
        ld (0x4002),a
        ld a,(0x8022)
        ld (0x4001),a
        ld a,(0x8023)
        ld (0x4003),a
        ld a,(0x8024)
        ld (0x4000),a
        ld a,(0x8025)
        ld (0x4002),a
        ei
idle:   jr idle
)";
    return s + devtest::RECORD_SOURCE;
}

// Both IRQ outputs drive the Z80's one line, asserted while either is.
int irq_out[2];
template <int Side> void pia_irq(int state) {
    irq_out[Side] = state;
    z80_set_irq_line(0, irq_out[0] | irq_out[1]);
}

constexpr int MAP[8] = {PIA_PORT_A, PIA_CONTROL_A, PIA_PORT_B, PIA_CONTROL_B,
                        PIA_PORT_A, PIA_CONTROL_A, PIA_PORT_B, PIA_CONTROL_B};

std::vector<std::pair<char, int>> outputs; // (which output, value) in call order
template <char Which> void record_output(uint32_t, uint32_t data) {
    outputs.push_back({Which, static_cast<int>(data)});
}

PIA6821Config base_config() {
    PIA6821Config config{};
    config.num = 1;
    std::copy(std::begin(MAP), std::end(MAP), config.addressing);
    config.out_a_func[0] = record_output<'A'>;
    config.out_b_func[0] = record_output<'B'>;
    config.out_ca2_func[0] = record_output<'a'>;
    config.out_cb2_func[0] = record_output<'b'>;
    return config;
}

void init_pia() {
    PIA6821Config config = base_config();
    config.irq_a_func[0] = pia_irq<0>;
    config.irq_b_func[0] = pia_irq<1>;
    pia_config(&config);
    irq_out[0] = irq_out[1] = 0;
}

const ReadMapEntry pia_reads[] = {{0x4000, 0x4003, pia_0_r}, {0x0000, 0xffff, MAP_RAM}, {MAP_END}};
const WriteMapEntry pia_writes[] = {{0x4000, 0x4003, pia_0_w}, {0x0000, 0xffff, MAP_RAM}, {MAP_END}};
const PortReadEntry no_port_reads[] = {{MAP_END}};
const PortWriteEntry no_port_writes[] = {{MAP_END}};

TEST(Pia6821Machine, ControlLineEdgesInterruptTheProgramOnBothSides) {
    struct Case {
        const char *name;
        uint8_t ctl_a, ctl_b;
        std::function<void()> peripheral;
        std::vector<int> log;
    };
    const Case cases[] = {
        {"CA1 falling edge, enabled",
         0x05,
         0x04,
         [] {
             pia_0_porta_w(0, 0x5a);
             pia_0_ca1_w(0, 1);
             pia_0_ca1_w(0, 0);
         },
         {0x85, 0x04, 0x5a, 0x00}},
        {"CB1 rising edge, enabled",
         0x04,
         0x07,
         [] {
             pia_0_portb_w(0, 0x33);
             pia_0_cb1_w(0, 1);
         },
         {0x04, 0x87, 0x00, 0x33}},
        {"a rise is not CA1's edge when falling is chosen", 0x05, 0x04, [] { pia_0_ca1_w(0, 1); }, {}},
        {"CA2 input rising edge, enabled", 0x1c, 0x04, [] { pia_0_ca2_w(0, 1); }, {0x5c, 0x04, 0x00, 0x00}},
        {"CB2 input falling edge, enabled",
         0x04,
         0x0c,
         [] {
             pia_0_cb2_w(0, 1);
             pia_0_cb2_w(0, 0);
         },
         {0x04, 0x4c, 0x00, 0x00}},
        {"a flag without its enable raises no IRQ",
         0x04,
         0x04,
         [] {
             pia_0_ca1_w(0, 1);
             pia_0_ca1_w(0, 0);
             pia_0_cb1_w(0, 1);
             pia_0_cb1_w(0, 0);
         },
         {}},
        {"both sides at once: one routine serves both",
         0x05,
         0x05,
         [] {
             pia_0_ca1_w(0, 1);
             pia_0_cb1_w(0, 1);
             pia_0_ca1_w(0, 0);
             pia_0_cb1_w(0, 0);
         },
         {0x85, 0x85, 0x00, 0x00}},
    };
    static const std::vector<uint8_t> program = devtest::assemble(pia_program());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        devtest::start(program, no_port_reads, no_port_writes, nullptr, init_pia);
        MachineCpu &cpu = z80test::machine().spec.cpu[0];
        cpu.memory_read = pia_reads;
        cpu.memory_write = pia_writes;
        ASSERT_EQ(memory_init(), 1);
        uint8_t *ram = devtest::ram();
        const uint8_t setup[] = {0x00, 0x00, c.ctl_a, c.ctl_b, 0x00, 0x00};
        std::copy(std::begin(setup), std::end(setup), ram + SETUP);
        int frame = 0;
        devtest::run_frames(3, [&] {
            if (++frame == 1) c.peripheral();
        });
        EXPECT_EQ(devtest::routine_log(), c.log);
        EXPECT_EQ(irq_out[0] | irq_out[1], 0) << "the port reads released the line";
        EXPECT_EQ(z80test::reg(Z80_IRQ_STATE), 0u);
    }
}

// Outside a machine.
int irq_calls[2][2]; // [side][state]
template <int Side> void count_irq(int state) {
    irq_calls[Side][state != 0]++;
}
void start_alone(int chips = 1) {
    PIA6821Config config = base_config();
    config.num = chips;
    config.irq_a_func[0] = count_irq<0>;
    config.irq_b_func[0] = count_irq<1>;
    EXPECT_EQ(pia_config(&config), 1);
    outputs.clear();
    std::memset(irq_calls, 0, sizeof irq_calls);
}

TEST(Pia6821, PortReadClearsTheFlagsThatControlReadsShow) {
    start_alone();
    pia_write(0, 1, 0x05); // CA1 falling edge with its IRQ, data register
    pia_set_input_ca1(0, 1);
    pia_set_input_ca1(0, 0);
    EXPECT_EQ(irq_calls[0][1], 1);
    EXPECT_EQ(pia_read(0, 1), 0x85);
    EXPECT_EQ(pia_read(0, 1), 0x85) << "a control read does not clear";
    pia_read(0, 0);
    EXPECT_EQ(pia_read(0, 1), 0x05);
    EXPECT_EQ(irq_calls[0][0], 1) << "the released line is signalled";
    pia_read(0, 0);
    EXPECT_EQ(irq_calls[0][0], 1) << "only once";
    EXPECT_TRUE(irq_calls[1][0] == 0 && irq_calls[1][1] == 0) << "side B untouched";
}

TEST(Pia6821, DirectionAndDataWritesDriveTheOutputs) {
    start_alone();
    pia_write(0, 2, 0x0f); // B's direction: low nibble out
    pia_write(0, 2, 0x0f); // unchanged: no output call
    pia_write(0, 3, 0x04); // data register
    pia_write(0, 2, 0xa5);
    pia_set_input_b(0, 0x3c);
    EXPECT_EQ(pia_read(0, 2), 0x35) << "outputs from the data register, inputs from the pins";
    pia_write(0, 3, 0x00);
    EXPECT_EQ(pia_read(0, 2), 0x0f) << "the direction register";
    pia_write(0, 2, 0x00); // all inputs: no output call
    pia_write(0, 2, 0xff);
    const std::vector<std::pair<char, int>> want = {{'B', 0x00}, {'B', 0x05}, {'B', 0xa5}};
    EXPECT_EQ(outputs, want);
}

TEST(Pia6821, C2HandshakeOutputs) {
    start_alone();
    pia_write(0, 1, 0x24); // CA2 output, handshake, data register; CA1 falling
    pia_write(0, 1, 0x2c); // with the pulse bit CA2 is set high at once
    pia_write(0, 1, 0x24); // and low again
    pia_write(0, 1, 0x2c);
    outputs.clear();
    pia_read(0, 0); // the read drops CA2
    pia_set_input_ca1(0, 1);
    pia_set_input_ca1(0, 0); // CA1's active edge: pulse mode restores it itself, so no rise here
    std::vector<std::pair<char, int>> want = {{'a', 0}, {'a', 1}};
    EXPECT_EQ(outputs, want);

    pia_write(0, 1, 0x24);
    outputs.clear();
    pia_read(0, 0); // CA2 already low: nothing
    pia_set_input_ca1(0, 1);
    pia_set_input_ca1(0, 0); // the strobe raises it
    pia_read(0, 0);          // the read drops it again
    want = {{'a', 1}, {'a', 0}};
    EXPECT_EQ(outputs, want);

    outputs.clear();
    pia_write(0, 3, 0x2c); // CB2 output, pulse, data register
    pia_write(0, 2, 0x12); // a B write pulses CB2
    want = {{'b', 1}, {'b', 0}, {'b', 1}};
    EXPECT_EQ(outputs, want);
    EXPECT_EQ(pia_read(0, 3), 0x2c) << "no C2 flag while C2 is an output";
}

TEST(Pia6821, FlagBitsOfTheControlRegisterAreNotWritable) {
    start_alone();
    pia_write(0, 1, 0xc4);
    EXPECT_EQ(pia_read(0, 1), 0x04);
    pia_write(0, 3, 0xff);
    EXPECT_EQ(pia_read(0, 3), 0x3f);
}

TEST(Pia6821, ChipsAndOffsetsOutsideTheirRangeAreIgnored) {
    start_alone(12);          // limited to the eight chip slots
    pia_write(7, 0x0b, 0x04); // offset & 7 = 3: control B of chip 7
    EXPECT_EQ(pia_read(7, 3), 0x04);
    pia_set_input_cb1(7, 1);
    pia_set_input_cb1(7, 0);
    EXPECT_EQ(pia_read(7, 0xff), 0x84);
    for (int chip : {-1, 8, 1000}) {
        pia_write(chip, 1, 0x05);
        pia_set_input_a(chip, 1);
        pia_set_input_ca1(chip, 1);
        pia_set_input_cb2(chip, 1);
        EXPECT_EQ(pia_read(chip, 1), 0);
        EXPECT_EQ(pia_input_a(chip), 0);
        EXPECT_EQ(pia_input_level(chip, 0), 0);
    }
    for (int line : {-1, 4, 99})
        EXPECT_EQ(pia_input_level(0, line), 0);
    PIA6821Config config = base_config();
    config.addressing[4] = 9; // a map value naming no register
    pia_config(&config);
    pia_write(0, 4, 0x55);
    EXPECT_EQ(pia_read(0, 4), 0);
    EXPECT_TRUE(outputs.empty());
}

TEST(Pia6821, HandlerFamiliesReachTheirChip) {
    start_alone(8);
    pia_3_porta_w(0, 0x42);
    pia_3_cb1_w(0, 1);
    EXPECT_EQ(pia_3_porta_r(0), 0x42u);
    EXPECT_EQ(pia_3_cb1_r(0), 1u);
    EXPECT_EQ(pia_2_cb1_r(0), 0u);
    pia_5_w(1, 0x04);
    EXPECT_EQ(pia_5_r(1), 0x04u);
    EXPECT_EQ(pia_4_r(1), 0x00u);
    pia_7_ca2_w(0, 1);
    EXPECT_EQ(pia_7_ca2_r(0), 1u);
}

} // namespace

// The math box: its functions from register values worked out by hand, then inside a running machine,
// where a Z80 program writes the function addresses and reads the result bytes as a board's CPU does.
#include "devices/mathbox.h"

#include <vector>

#include "../core/log_capture.h"
#include "z80_device_machine.h"

namespace {

struct Reg {
    int reg;
    int16_t value;
};

struct Case {
    const char *what;
    std::vector<Reg> before;
    std::vector<std::pair<int, int>> writes; // (function code, data byte)
    uint16_t result;
    std::vector<Reg> after;
};

void set_registers(const std::vector<Reg> &regs) {
    for (int n = 0; n < MATHBOX_REGISTERS; n++)
        mathbox_set_register(n, 0);
    for (const Reg &r : regs)
        mathbox_set_register(r.reg, r.value);
}

uint16_t result_read() {
    return uint16_t(mathbox_hi_read(0) << 8 | mathbox_lo_read(0));
}

TEST(Mathbox, FunctionsGiveTheirResultsAndLeaveTheirRegisters) {
    const Case cases[] = {
        // Loads keep the other byte, and the register becomes the result.
        {"R0 low then high",
         {{MATHBOX_R0, 0x1111}},
         {{0x00, 0x34}, {0x01, 0x12}},
         0x1234,
         {{MATHBOX_R0, 0x1234}}},
        {"R5 low alone", {{MATHBOX_R5, 0x7700}}, {{0x0a, 0x42}}, 0x7742, {{MATHBOX_R5, 0x7742}}},
        {"RA, RB and R7 take their low byte on the odd code",
         {},
         {{0x0d, 0x01}, {0x0e, 0x02}, {0x0f, 0x03}, {0x10, 0x04}, {0x15, 0x05}, {0x16, 0x06}},
         0x0605,
         {{MATHBOX_RA, 0x0201}, {MATHBOX_RB, 0x0403}, {MATHBOX_R7, 0x0605}}},
        {"R8 on 0x1a and 0x1b", {}, {{0x1a, 0xcd}, {0x1b, 0xab}}, 0xabcd, {{MATHBOX_R8, int16_t(0xabcd)}}},
        {"R6 takes the whole byte", {{MATHBOX_R6, 0x1234}}, {{0x0c, 0x0f}}, 0x000f, {{MATHBOX_R6, 15}}},
        {"result of R7, R9, R8",
         {{MATHBOX_R7, 7}, {MATHBOX_R8, 8}, {MATHBOX_R9, 9}},
         {{0x19, 0}, {0x18, 0}},
         9,
         {}},
        // big + small / 4 + small / 8, either way round.
        {"distance 8 and 4",
         {{MATHBOX_R2, 8}, {MATHBOX_R3, 4}},
         {{0x1e, 0}},
         9,
         {{MATHBOX_R2, 8}, {MATHBOX_R3, 4}}},
        {"distance 4 and 8", {{MATHBOX_R2, 4}, {MATHBOX_R3, 8}}, {{0x1e, 0}}, 9, {}},
        {"distance of two points",
         {{MATHBOX_R0, 10}, {MATHBOX_R1, 20}, {MATHBOX_R2, 2}, {MATHBOX_R3, 0x5518}},
         {{0x1d, 0x00}},
         9,
         {{MATHBOX_R2, 8}, {MATHBOX_R3, 4}}},
        // Each step compares before it shifts: 16 steps give dividend / 2d.
        {"7 by 3 in 16 steps",
         {{MATHBOX_R7, 3}, {MATHBOX_R6, 15}, {MATHBOX_R8, 0}, {MATHBOX_R9, 7}},
         {{0x13, 0}},
         1,
         {{MATHBOX_STOP_FLAG, -1}, {MATHBOX_R8, 0}, {MATHBOX_R9, 7}}},
        {"0x10000 by 1",
         {{MATHBOX_R7, 1}, {MATHBOX_R6, 15}, {MATHBOX_R8, 1}, {MATHBOX_R9, 0}},
         {{0x13, 0}},
         0x8000,
         {}},
        {"RB:RA by R7",
         {{MATHBOX_R7, 3}, {MATHBOX_R6, 15}, {MATHBOX_RB, 0}, {MATHBOX_RA, 7}},
         {{0x14, 0}},
         1,
         {}},
        {"a negative dividend",
         {{MATHBOX_R7, 3}, {MATHBOX_R6, 15}, {MATHBOX_R8, -1}, {MATHBOX_R9, -7}},
         {{0x13, 0}},
         0xffff,
         {}},
        {"a negative divisor",
         {{MATHBOX_R7, -3}, {MATHBOX_R6, 15}, {MATHBOX_R9, 7}},
         {{0x13, 0}},
         0xffff,
         {}},
        // Negating high:low with a low word of 0 takes one off the high word too.
        {"a negative dividend with a low word of 0",
         {{MATHBOX_R7, 2}, {MATHBOX_R6, 15}, {MATHBOX_R8, -2}, {MATHBOX_R9, 0}},
         {{0x13, 0}},
         0xc000,
         {}},
        {"a negative step count runs one step",
         {{MATHBOX_R7, 3}, {MATHBOX_R6, -1}, {MATHBOX_R9, 7}},
         {{0x13, 0}},
         14,
         {{MATHBOX_STOP_FLAG, -2}}},
        // Step 1 alone (0x0b): R4 -= R2, R5 -= R3, R7 = high word of R0 x R4 - R1 x R5.
        {"step 1 stops",
         {{MATHBOX_R0, 0x2000},
          {MATHBOX_R4, 0x5000},
          {MATHBOX_R2, 0x1000},
          {MATHBOX_R1, 0x1000},
          {MATHBOX_R3, 0x0100}},
         {{0x0b, 0x02}},
         0x07f0,
         {{MATHBOX_R4, 0x4000}, {MATHBOX_R5, 0x0100}, {MATHBOX_R7, 0x07f0}, {MATHBOX_STOP_FLAG, -1}}},
        {"step 1 rounds on the halved low words",
         {{MATHBOX_R0, 1}, {MATHBOX_R4, -32768}, {MATHBOX_R1, -1}},
         {{0x0b, 0x80}},
         0xffff,
         {}},
        // 0x11: both steps and the division of (R0 x R5) >> 16 + R3 by R7 + R2.
        {"steps 1 and 2 and the division",
         {{MATHBOX_R0, 0x4000}, {MATHBOX_R4, 0x4000}, {MATHBOX_R6, 15}},
         {{0x11, 0x01}},
         0x0200,
         {{MATHBOX_R7, 0x1000}, {MATHBOX_R8, 0x0040}, {MATHBOX_R9, 0}, {MATHBOX_STOP_FLAG, -1}}},
        {"steps 2 adds R3 and divides",
         {{MATHBOX_R0, 0x4000},
          {MATHBOX_R5, 0x0100},
          {MATHBOX_R3, 0x0040},
          {MATHBOX_R7, 0x1000},
          {MATHBOX_R6, 15}},
         {{0x12, 0}},
         0x0400,
         {{MATHBOX_R8, 0x0080}}},
        // A division leaves -1 in the stop flag: the next step 2 ends without dividing.
        {"step 2 after a division",
         {{MATHBOX_R7, 3},
          {MATHBOX_R6, 15},
          {MATHBOX_R9, 7},
          {MATHBOX_R1, 0x4000},
          {MATHBOX_R4, 0x0400},
          {MATHBOX_R3, 0x0040}},
         {{0x13, 0}, {0x12, 0}},
         0x0100,
         {{MATHBOX_R8, 0x0100}, {MATHBOX_R9, 0}, {MATHBOX_STOP_FLAG, -1}}},
        {"subdivision keeps the far half",
         {{MATHBOX_R7, 100}, {MATHBOX_R8, 50}, {MATHBOX_RB, 10}},
         {{0x1c, 0}},
         25,
         {{MATHBOX_R7, 50}, {MATHBOX_R8, 25}, {MATHBOX_R4, 0}, {MATHBOX_R6, -1}, {MATHBOX_STOP_FLAG, 25}}},
        {"subdivision keeps the near half",
         {{MATHBOX_R7, 100}, {MATHBOX_R8, 50}, {MATHBOX_RB, 60}},
         {{0x1c, 0}},
         50,
         {{MATHBOX_R4, 50}, {MATHBOX_R5, 25}, {MATHBOX_R7, 100}}},
        {"subdivision twice",
         {{MATHBOX_R7, 100}, {MATHBOX_R8, 50}, {MATHBOX_RB, 10}, {MATHBOX_R6, 1}},
         {{0x1c, 0}},
         12,
         {{MATHBOX_R7, 25}, {MATHBOX_R6, -1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_registers(c.before);
        for (auto [code, data] : c.writes)
            mathbox_go(0x20 | code, data); // only the low five bits choose
        EXPECT_EQ(result_read(), c.result);
        for (const Reg &r : c.after)
            EXPECT_EQ(mathbox_register(r.reg), r.value) << "register " << r.reg;
        EXPECT_EQ(mathbox_status_read(0), 0u);
    }
}

TEST(Mathbox, Function0x1fOnlyLogs) {
    set_registers({{MATHBOX_R0, 5}});
    mathbox_go(0x00, 0x21);
    LogCapture log;
    mathbox_go(0x1f, 0x99);
    EXPECT_EQ(log.text(), "math box function 0x1f\n");
    EXPECT_EQ(result_read(), 0x0021);
}

// The math box at 0x6000: functions at 0x6000-0x601f, status at 0x6020, the result's low and high
// bytes at 0x6021 and 0x6022.
const ReadMapEntry mathbox_reads[] = {{0x6020, 0x6020, mathbox_status_read},
                                      {0x6021, 0x6021, mathbox_lo_read},
                                      {0x6022, 0x6022, mathbox_hi_read},
                                      {0x0000, 0xffff, MAP_RAM},
                                      {MAP_END}};
const WriteMapEntry mathbox_writes[] = {{0x6000, 0x601f, mathbox_go}, {0x0000, 0xffff, MAP_RAM}, {MAP_END}};
const PortReadEntry no_port_reads[] = {{MAP_END}};
const PortWriteEntry no_port_writes[] = {{MAP_END}};

TEST(MathboxMachine, AProgramComputesThroughTheFunctionAddresses) {
    // Each job is a list of (function, data) writes ending at function 0xff; after each job the program
    // stores the status, low and high result bytes at 0x8100 on.
    static const std::vector<uint8_t> program = devtest::assemble(R"(
        org 0
        ld sp,0xf000
        ld hl,0x8000
        ld ix,0x8100
job:    ld a,(hl)
        cp 0xfe
        jr z,done
next:   ld a,(hl)
        inc hl
        cp 0xff
        jr z,store
        ld e,a
        ld d,0x60
        ld a,(hl)
        inc hl
        ld (de),a
        jr next
store:  ld a,(0x6020)
        ld (ix+0),a
        ld a,(0x6021)
        ld (ix+1),a
        ld a,(0x6022)
        ld (ix+2),a
        inc ix
        inc ix
        inc ix
        jr job
done:   halt
)");
    devtest::start(program, no_port_reads, no_port_writes, nullptr, nullptr);
    MachineCpu &cpu = z80test::machine().spec.cpu[0];
    cpu.memory_read = mathbox_reads;
    cpu.memory_write = mathbox_writes;
    ASSERT_EQ(memory_init(), 1);
    const uint8_t jobs[] = {
        // R2 = 8, R3 = 4, distance: 9
        0x04,
        0x08,
        0x05,
        0x00,
        0x06,
        0x04,
        0x07,
        0x00,
        0x1e,
        0x00,
        0xff,
        // R7 = 3, R6 = 15, RA = 7, RB = 0, RB:RA / R7: 1
        0x15,
        0x03,
        0x16,
        0x00,
        0x0c,
        0x0f,
        0x0d,
        0x07,
        0x0e,
        0x00,
        0x0f,
        0x00,
        0x10,
        0x00,
        0x14,
        0x00,
        0xff,
        // R8 = 0xabcd through its two loads
        0x1a,
        0xcd,
        0x1b,
        0xab,
        0xff,
        // then step 2 finds the division's -1 in the stop flag and ends: R1 x R4 >> 16 with R1 = 0x4000,
        // R4 = 0x0400 and R0 = 0
        0x00,
        0x00,
        0x01,
        0x00,
        0x02,
        0x00,
        0x03,
        0x40,
        0x08,
        0x00,
        0x09,
        0x04,
        0x12,
        0x00,
        0xff,
        0xfe,
    };
    std::copy(std::begin(jobs), std::end(jobs), devtest::ram() + 0x8000);
    devtest::run_frames(2);
    const std::vector<uint8_t> expected = {0, 0x09, 0x00, 0, 0x01, 0x00, 0, 0xcd, 0xab, 0, 0x00, 0x01};
    EXPECT_EQ(std::vector<uint8_t>(devtest::ram() + 0x8100, devtest::ram() + 0x8100 + expected.size()),
              expected);
}

} // namespace

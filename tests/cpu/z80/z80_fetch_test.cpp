// Op-code and operand fetch at the edges of the op-code bases' window: code that runs out of a bank, into
// a handler range or round the top of the address space, instructions whose bytes lie in two blocks, a
// block instruction stepping back across an edge, and the disassembler away from the bases.
#include "z80_fixture.h"

#include <algorithm>
#include <array>

using namespace z80test;

namespace {

constexpr uint16_t BANK1 = 0x8000;  // 16 KiB
constexpr uint16_t DEVICE = 0xc000; // 256 bytes of a handler
constexpr uint16_t BANK2 = 0xc100;  // to the top

std::array<uint8_t, 256> device_bytes;
std::vector<uint32_t> device_reads;
uint32_t device_read(uint32_t offset) {
    device_reads.push_back(offset);
    return device_bytes[offset];
}

const ReadMapEntry reads[] = {{0x0000, 0x7fff, MAP_RAM},
                              {BANK1, 0xbfff, MAP_BANK1},
                              {DEVICE, 0xc0ff, device_read},
                              {BANK2, 0xffff, MAP_BANK2},
                              {MAP_END}};
const WriteMapEntry writes[] = {
    {0x0000, 0x7fff, MAP_RAM}, {BANK1, 0xbfff, MAP_BANK1}, {BANK2, 0xffff, MAP_BANK2}, {MAP_END}};

class Z80Fetch : public ::testing::Test {
  protected:
    std::vector<uint8_t> bank1 = std::vector<uint8_t>(0x4000);
    std::vector<uint8_t> bank2 = std::vector<uint8_t>(0x10000 - BANK2);

    void SetUp() override {
        start(true, nullptr, reads, writes);
        bank_base[1] = bank1.data();
        bank_base[2] = bank2.data();
        device_bytes = {};
        device_reads.clear();
    }
    // Bytes at a Z80 address of the RAM or a bank.
    void put(uint16_t a, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) {
            if (a >= BANK2)
                bank2[a - BANK2] = b;
            else if (a >= BANK1)
                bank1[a - BANK1] = b;
            else
                ram()[a] = b;
            a = static_cast<uint16_t>(a + 1);
        }
    }
};

// Zeros are NOPs: a bank left empty runs on to its end and into the handler range after it, whose bytes come
// through the handler, each once, with one warning when PC enters the range.
TEST_F(Z80Fetch, CodeRunsOffTheBankIntoAHandlerRangeAndOnIntoTheNextBank) {
    put(BANK2, {0x3e, 0x42, 0x76}); // LD A,42h; HALT
    z80_set_pc(0xbff0);
    const std::string log = logged([] { z80_execute(16 * 4 + 256 * 4 + 7 + 4); });
    EXPECT_EQ(reg(Z80_AF) >> 8, 0x42u);
    EXPECT_EQ(reg(Z80_PC), BANK2 + 2u); // on the HALT
    std::vector<uint32_t> each(256);
    for (uint32_t i = 0; i < 256; i++)
        each[i] = i;
    EXPECT_EQ(device_reads, each);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find(": warning - op-code execute on mapped i/o\n"), std::string::npos) << log;
}

TEST_F(Z80Fetch, JumpIntoAHandlerRangeFetchesThroughTheHandler) {
    device_bytes[0x10] = 0x3e; // LD A,77h
    device_bytes[0x11] = 0x77;
    device_bytes[0x12] = 0x76;      // HALT
    put(BANK1, {0xc3, 0x10, 0xc0}); // JP C010h
    z80_set_pc(BANK1);
    z80_execute(10 + 7 + 4);
    EXPECT_EQ(reg(Z80_AF) >> 8, 0x77u);
    EXPECT_EQ(reg(Z80_PC), DEVICE + 0x12u);
    EXPECT_EQ(device_reads, (std::vector<uint32_t>{0x10, 0x11, 0x12}));
}

// An instruction whose bytes lie in two blocks takes each byte from where it lies.
TEST_F(Z80Fetch, InstructionAcrossAnEdgeTakesEachByteFromItsBlock) {
    struct Case {
        const char *name;
        uint16_t at;
        std::initializer_list<uint8_t> bytes; // from `at` on; the device answers beyond the first bank
        int reg;
        uint32_t value;
        std::vector<uint32_t> device_reads;
    };
    device_bytes[1] = 0x34;
    device_bytes[2] = 0x12;
    const Case cases[] = {
        {"RAM into the bank", 0x7ffe, {0x01, 0xcd, 0xab}, Z80_BC, 0xabcd, {}},
        {"bank into the device", 0xbffe, {0x21, 0x99}, Z80_HL, 0x5a99, {0}},
        {"prefix in the bank, the rest in the device", 0xbfff, {0xdd}, Z80_IX, 0x1234, {0, 1, 2}},
        {"the top wrapping round to 0", 0xfffe, {0x11, 0x22, 0x33}, Z80_DE, 0x3322, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        device_reads.clear();
        device_bytes[0] = c.reg == Z80_IX ? 0x21 : 0x5a; // after the DD prefix: LD IX,nn
        put(c.at, c.bytes);
        z80_set_pc(c.at);
        EXPECT_EQ(step(), c.reg == Z80_IX ? 14 : 10);
        EXPECT_EQ(reg(c.reg), c.value);
        EXPECT_EQ(device_reads, c.device_reads);
    }
    // After the wrap the next instruction runs from RAM at 0001.
    ram()[0x0001] = 0x3e; // LD A,66h
    ram()[0x0002] = 0x66;
    step();
    EXPECT_EQ(reg(Z80_AF) >> 8, 0x66u);
}

// A JR not taken steps over its displacement: at the top that is a wrap round to 0 too.
TEST_F(Z80Fetch, BranchNotTakenAtTheTopGoesOnAtZero) {
    put(0xfffe, {0x20, 0x10}); // JR NZ,+10h with Z set
    ram()[0x0000] = 0x3e;      // LD A,55h
    ram()[0x0001] = 0x55;
    set(Z80_AF, 0x0040);
    z80_set_pc(0xfffe);
    EXPECT_EQ(z80_execute(8), 7 + 7);
    EXPECT_EQ(reg(Z80_AF) >> 8, 0x55u);
    EXPECT_EQ(reg(Z80_PC), 2u);
}

// LDIR whose ED lies in RAM and whose second byte in the bank, cut by the budget: it restarts from RAM.
TEST_F(Z80Fetch, BlockInstructionAcrossAnEdgeRestartsFromItsFirstByte) {
    put(0x7fff, {0xed, 0xb0, 0x3e, 0x11, 0x76}); // LDIR; LD A,11h; HALT
    put(0x1000, {1, 2, 3, 4});
    set(Z80_HL, 0x1000);
    set(Z80_DE, 0x2000);
    set(Z80_BC, 4);
    z80_set_pc(0x7fff);
    z80_execute(1);
    EXPECT_EQ(reg(Z80_PC), 0x7fffu); // cut by the budget, left on its ED
    EXPECT_EQ(reg(Z80_BC), 3u);
    z80_execute(1000);
    EXPECT_EQ(reg(Z80_PC), BANK1 + 3u); // on the HALT
    EXPECT_EQ(reg(Z80_AF) >> 8, 0x11u);
    EXPECT_EQ(std::vector<uint8_t>(ram() + 0x2000, ram() + 0x2004), (std::vector<uint8_t>{1, 2, 3, 4}));
}

// The one-byte disassembler reads the byte at the address it is given, wherever the bases point.
TEST_F(Z80Fetch, DisassemblerReadsTheByteWhereverItLies) {
    put(BANK1 + 0x10, {0xa1});
    put(BANK2 + 0x50, {0xb2});
    ram()[0x0100] = 0xc3;
    device_bytes[0x20] = 0xd4;
    z80_set_pc(BANK1); // the bases of the first bank
    struct Case {
        uint16_t pc;
        const char *text;
    };
    for (const Case &c : {Case{BANK1 + 0x10, "$A1"}, Case{BANK2 + 0x50, "$B2"}, Case{0x0100, "$C3"},
                          Case{DEVICE + 0x20, "$D4"}}) {
        char text[8] = {};
        EXPECT_EQ(z80_disassemble(text, c.pc), 1u);
        EXPECT_STREQ(text, c.text) << std::hex << c.pc;
    }
}

} // namespace

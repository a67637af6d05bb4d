// Op-code fetch at the edges of the op-code base's window: code that runs or branches out of its host
// block, instructions whose words lie in two blocks, code in a handler range, and the disassembler there.
// The RAM region ends at 0x100000, the bank follows at once, and a device after the bank.
#include <algorithm>

#include "../../core/test_machine.h"
#include "errorlog.h"
#include "m68k_harness.h"

using namespace m68ktest;

namespace {

constexpr uint32_t BANK = 0x100000;
constexpr uint32_t DEVICE = BANK + BANK_SIZE; // 0x110000
constexpr uint16_t NOP = 0x4e71;

class Fetch : public Cpu {
  protected:
    Fetch() {
        read_map[1] = {int32_t(BANK), int32_t(BANK + BANK_SIZE - 1), MAP_BANK1};
        read_map[2] = {int32_t(DEVICE), int32_t(DEVICE + 0xff), io_read};
        write_map[1] = {int32_t(BANK), int32_t(BANK + BANK_SIZE - 1), MAP_BANK1};
        write_map[2] = {int32_t(DEVICE), int32_t(DEVICE + 0xff), io_write};
    }
    void TearDown() override {
        error_log = nullptr;
        Cpu::TearDown();
    }
    // Words at a 68000 address of the RAM or the bank, in host order.
    void put(uint32_t a, const std::vector<uint16_t> &words) {
        for (uint16_t w : words) {
            uint8_t *p = a >= BANK ? &bank[a - BANK] : &ram[a];
            std::memcpy(p, &w, 2);
            a += 2;
        }
    }
    std::vector<uint32_t> device_reads() {
        std::vector<uint32_t> offsets;
        for (const IoAccess &r : io_log)
            if (r.kind == 'R') offsets.push_back(r.offset);
        return offsets;
    }
};

// A truncated ROM left zero-filled: the words 0000 0000 (ORI.B #0,D0) run to the end of the region and on
// into the bank, which is another host block and must be fetched from its own base.
TEST_F(Fetch, ZeroFilledCodeRunsOffTheRegionIntoTheNextBlock) {
    put(BANK, assemble("moveq #42,d7\n bra.s ."));
    m68000_set_pc(RAM_SIZE - 0x1000);
    const int zeros = 0x1000 / 4 * 8;
    EXPECT_EQ(execute(zeros + 4 + 10 - 1), zeros + 4 + 10); // the ORIs, MOVEQ and one BRA
    EXPECT_EQ(d(7), 42u);
    EXPECT_EQ(pc(), BANK + 2);
}

// An instruction whose words lie in two blocks takes each word from where it lies, and costs what it costs
// anywhere else.
TEST_F(Fetch, InstructionAcrossTheEndOfAWindowTakesEachWordFromItsBlock) {
    struct Case {
        const char *name;
        uint32_t at;
        std::vector<uint16_t> words; // from `at` on; the device answers what lies beyond the bank
        uint32_t d0;
        int cycles;
        std::vector<uint32_t> device_reads;
    };
    // Words beyond the block are read ahead through the bus as far as the longest instruction could reach.
    io_value = 0x5566;
    const Case cases[] = {
        {"region into the bank", RAM_SIZE - 4, {0x203c, 0x1122, 0x3344}, 0x11223344, 4, {}},    // move.l #,d0
        {"bank into the device", DEVICE - 2, {0x303c}, 0x5566, 4, {0, 2, 4, 6}},                // move.w #,d0
        {"bank into the device, long", DEVICE - 4, {0x203c, 0x7788}, 0x77885566, 4, {0, 2, 4}}, // move.l #,d0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        io_log.clear();
        put(c.at, c.words);
        m68000_set_pc(c.at);
        EXPECT_EQ(step(), c.cycles);
        EXPECT_EQ(d(0), c.d0);
        EXPECT_EQ(pc(), c.at + (c.words[0] == 0x203c ? 6 : 4));
        EXPECT_EQ(device_reads(), c.device_reads);
    }
}

// Relative branches never take a new base on their own; one that leaves the window below must not fetch
// through the bank's base at an address before the bank.
TEST_F(Fetch, RelativeBranchBelowTheWindowFetchesFromTheBlockItLandsIn) {
    struct Case {
        const char *name;
        std::vector<uint16_t> branch; // at BANK, to RAM_SIZE - 16
        int cycles;
    };
    const Case cases[] = {
        {"bra.w", {0x6000, 0xffee}, 10},
        {"bne.w", {0x6600, 0xffee}, 10},
        {"dbf", {0x51c9, 0xffee}, 10}, // dbf d1 with d1 = 1
        {"bsr.w", {0x6100, 0xffee}, 18},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        put(RAM_SIZE - 16, assemble("moveq #7,d6"));
        put(BANK, c.branch);
        d(1) = 1;
        d(6) = 0;
        m68000_set_pc(BANK);
        EXPECT_EQ(execute(c.cycles), c.cycles + 4); // the branch and the MOVEQ in one slice
        EXPECT_EQ(d(6), 7u);
        EXPECT_EQ(pc(), RAM_SIZE - 14);
    }
}

// Code in a handler range: fetched through the bus, each word once as the PC steps on, with one warning
// when the PC enters the range and the bases kept.
TEST_F(Fetch, CodeInAHandlerRangeIsFetchedThroughTheBus) {
    io_value = NOP;
    program("jmp 0x110000");
    uint8_t *const kept = opcode_base;
    std::string log = logged([&] {
        EXPECT_EQ(execute(26 + 4 * 4 - 1), 26 + 4 * 4); // the jump and four NOPs
    });
    EXPECT_EQ(pc(), DEVICE + 8);
    // Four NOPs have run and the prefetch of the last one has read four words ahead.
    EXPECT_EQ(device_reads(), (std::vector<uint32_t>{0, 2, 4, 6, 8, 10, 12, 14}));
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find(": warning - op-code execute on mapped i/o\n"), std::string::npos) << log;
    EXPECT_EQ(opcode_base, kept);
}

// Running on past the end of the bank into unmapped space reads what the unmapped range gives (0) through
// the bus rather than past the bank's host memory.
TEST_F(Fetch, CodeRunningOffTheBankReadsUnmappedSpaceThroughTheBus) {
    read_map[2] = {MAP_END};
    memory_shutdown();
    ASSERT_EQ(memory_init(), 1);
    memory_set_context(0);
    bank_base[1] = bank.data();
    put(DEVICE - 4, {NOP, NOP});
    m68000_set_pc(DEVICE - 4);
    d(0) = 0x12345678;
    EXPECT_EQ(execute(4 + 4 + 8 + 8 - 1), 4 + 4 + 8 + 8); // two NOPs, then ORI.B #0,D0 twice from the zeros
    EXPECT_EQ(pc(), DEVICE + 8);
    EXPECT_EQ(d(0), 0x12345678u);
}

// The one-word disassembler reads the word at the PC it is given wherever that lies.
TEST_F(Fetch, DisassemblerReadsTheWordWhereverItLies) {
    struct Case {
        uint32_t pc;
        const char *text;
    };
    io_value = 0xabcd;
    put(CODE, {0x1234});
    put(BANK + 0x10, {0x5678});
    bus24_set_opcode_base(CODE);
    for (const Case &c : {Case{DEVICE + 4, "$ABCD"}, Case{BANK + 0x10, "$5678"}, Case{CODE, "$1234"},
                          Case{DEVICE + 6, "$ABCD"}}) {
        char text[16] = {};
        EXPECT_EQ(m68000_disassemble(text, c.pc), 2u);
        EXPECT_STREQ(text, c.text) << std::hex << c.pc;
    }
}

} // namespace

// The bus access functions: host storage of big-endian words, byte lanes and keep masks towards handlers,
// longs split across elements and at the top of the address space, the op-code bases, and the families no
// machine uses.
#include <gtest/gtest.h>

#include "memory_fixture.h"

namespace {

// Builds small emulated machines from map tables, drives the bus functions on them and checks
// three results: the bytes in host memory, the calls that reached handlers, and the op-code bases
// with their window. A test passes its maps through memory_cpu to a MemoryMachine, runs init, then
// calls the bus functions directly. The probe handlers log their calls in handler_calls(), so a
// test clears that log before the accesses it wants to count. The log, bank_base, the op-code
// variables, the hook and the fake CPU's ops are shared by all tests, so a test sets what it
// relies on.
constexpr uint32_t Z80 = CPU_Z80;
constexpr uint32_t M68K = CPU_68000;

// A 68000 with ROM and RAM in its region, a bank, two handler ranges and a handler right after the RAM.
const ReadMapEntry m68k_reads[] = {{0x000000, 0x007fff, MAP_ROM},
                                   {0x008000, 0x00ffff, MAP_RAM},
                                   {0x010000, 0x0101ff, probe_read<3>},
                                   {0x100000, 0x10ffff, MAP_BANK1},
                                   {0x300000, 0x3001ff, probe_read<1>},
                                   {0x300200, 0x3003ff, probe_read<2>},
                                   {MAP_END}};
// The read and write probes of a range carry the same number, so an id in the log names the range
// but not the direction. Tests that mix both tell them apart by the order of the calls.
const WriteMapEntry m68k_writes[] = {{0x000000, 0x007fff, MAP_ROM},
                                     {0x008000, 0x00ffff, MAP_RAM},
                                     {0x010000, 0x0101ff, probe_write<3>},
                                     {0x100000, 0x10ffff, MAP_BANK1},
                                     {0x300000, 0x3001ff, probe_write<1>},
                                     {0x300200, 0x3003ff, probe_write<2>},
                                     {MAP_END}};

// Gives its tests a freshly built 68000 machine with two 64K regions. The CPU's ROM and RAM
// together fill region 0 exactly, so address 0x010000 is both the first byte past the region and
// the first of handler 3.
class Bus24 : public ::testing::Test {
  protected:
    MemoryMachine m{{memory_cpu(M68K, 0, m68k_reads, m68k_writes)}, {0x10000, 0x10000}};
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no bus function is called
        // on a machine that did not start.
        ASSERT_EQ(m.init(), 1);
        handler_calls().clear();
    }
    // The 68000's bytes as they lie in host memory.
    std::vector<uint8_t> bytes(const uint8_t *base, uint32_t offset, int n) {
        std::vector<uint8_t> out;
        // Words are stored in host order, so on a little-endian host the two bytes of a 68000 word
        // are swapped. After 0xbeef is written to 0x8002, host byte 0x8002 holds 0xef and 0x8003
        // holds 0xbe; flipping bit 0 of the offset fetches 0xbe first, as the 68000 sees it.
        for (int i = 0; i < n; i++)
            out.push_back(base[(offset + i) ^ 1]);
        return out;
    }
};

// Each case is checked three ways: the raw host bytes, a read of the same size, and single byte
// reads. A swapped lane that a write and its matching read both shared would cancel out in the
// second check, but not in the other two.
TEST_F(Bus24, DirectAccessesKeepWordsInHostOrder) {
    struct Case {
        int size; // 1, 2 or 4 bytes
        uint32_t address;
        uint32_t value;
        std::vector<uint8_t> bytes; // the 68000's bytes from the address on
    };
    const Case cases[] = {
        {1, 0x008000, 0x12, {0x12}},
        {1, 0x008001, 0x34, {0x34}},
        {2, 0x008002, 0xbeef, {0xbe, 0xef}},
        {4, 0x008004, 0xaabbccdd, {0xaa, 0xbb, 0xcc, 0xdd}},
        {4, 0x00800a, 0x01020304, {0x01, 0x02, 0x03, 0x04}}, // two words apart from a long boundary
        {4, 0x0081fe, 0x05060708, {0x05, 0x06, 0x07, 0x08}}, // across a page
        {4, 0x100010, 0x11223344, {0x11, 0x22, 0x33, 0x44}}, // a bank
    };
    for (const Case &c : cases) {
        if (c.size == 1) bus24_write_byte(c.address, c.value);
        if (c.size == 2) bus24_write_word(c.address, c.value);
        if (c.size == 4) bus24_write_long(c.address, c.value);
        // The bank's bytes are reached through bank_base[1], as init left it, at an offset from
        // the start of the bank's range. Case 0x100010 is therefore looked up at offset 0x10.
        const bool bank = c.address >= 0x100000;
        const uint8_t *base = bank ? bank_base[1] : m.region(0);
        const uint32_t offset = bank ? c.address - 0x100000 : c.address;
        EXPECT_EQ(bytes(base, offset, c.size), c.bytes) << std::hex << c.address;
        const uint32_t back = c.size == 1   ? bus24_read_byte(c.address)
                              : c.size == 2 ? bus24_read_word(c.address)
                                            : bus24_read_long(c.address);
        EXPECT_EQ(back, c.value) << std::hex << c.address;
        // Byte reads must return the most significant byte first: the long 0xaabbccdd at 0x8004
        // reads as 0xaa at 0x8004 and 0xdd at 0x8007.
        for (int i = 0; i < c.size; i++)
            EXPECT_EQ(bus24_read_byte(c.address + i), c.bytes[i]) << std::hex << c.address + i;
    }
    // Neither memory nor a bank may go through a handler.
    EXPECT_TRUE(handler_calls().empty());
    // The word from the third case is still in place, as no later case touches 0x8002. Copying it
    // out as a host uint16_t must give 0xbeef without any swap.
    uint16_t host_word;
    std::memcpy(&host_word, m.region(0) + 0x8002, 2);
    EXPECT_EQ(host_word, 0xbeef);
}

// A write handler receives the data in the low 16 bits and a keep mask in the high 16, where set
// bits mark what must stay unchanged. A byte at an even address uses the high lane, so 0x12 at
// 0x300010 arrives as 0x00ff1200; at 0x300011 it arrives as 0xff000012. A full word has mask 0.
TEST_F(Bus24, HandlersGetEvenOffsetsByteLanesAndKeepMasks) {
    struct Case {
        char op; // 'b' byte write, 'w' word write, 'B' byte read, 'W' word read
        uint32_t address;
        uint32_t data;
        int handler;
        // Counted from the start of the handler's range and with bit 0 cleared: 0x300011 gives
        // 0x10, and 0x300202 gives 0x02 because handler 2 starts at 0x300200.
        uint32_t offset;
        // Stays 0 for reads, where the log entry carries no data.
        uint32_t passed;   // what the write handler gets
        // From 0x7a501 a word read gives 0xa501, an even byte read its high half 0xa5, and an odd
        // byte read its low half 0x01.
        uint32_t returned; // what the read gives
    };
    // probe_read<N> returns 0x7a500 | N: the bus passes 16 bits of it on.
    const Case cases[] = {
        {'b', 0x300010, 0x12, 1, 0x10, 0x00ff1200, 0},  {'b', 0x300011, 0x12, 1, 0x10, 0xff000012, 0},
        {'b', 0x300011, 0x1ff, 1, 0x10, 0xff0000ff, 0}, {'w', 0x300012, 0x12345678, 1, 0x12, 0x5678, 0},
        {'w', 0x300202, 0xabcd, 2, 0x02, 0xabcd, 0},    {'B', 0x300010, 0, 1, 0x10, 0, 0xa5},
        {'B', 0x300011, 0, 1, 0x10, 0, 0x01},           {'W', 0x300014, 0, 1, 0x14, 0, 0xa501},
        {'W', 0x3003fe, 0, 2, 0x1fe, 0, 0xa502},
    };
    for (const Case &c : cases) {
        handler_calls().clear();
        uint32_t got = 0;
        switch (c.op) {
        case 'b': bus24_write_byte(c.address, c.data); break;
        case 'w': bus24_write_word(c.address, c.data); break;
        case 'B': got = bus24_read_byte(c.address); break;
        case 'W': got = bus24_read_word(c.address); break;
        }
        // The count is asserted before entry 0 is used, since indexing an empty log would be
        // undefined. It also shows that one access makes exactly one call.
        ASSERT_EQ(handler_calls().size(), 1u) << c.op << std::hex << c.address;
        EXPECT_EQ(handler_calls()[0].id, c.handler) << c.op << std::hex << c.address;
        EXPECT_EQ(handler_calls()[0].offset, c.offset) << c.op << std::hex << c.address;
        EXPECT_EQ(handler_calls()[0].data, c.passed) << c.op << std::hex << c.address;
        EXPECT_EQ(got, c.returned) << c.op << std::hex << c.address;
    }
}

// A long is done as two word accesses, each with its own look-up. A single look-up for the first
// address would carry on past the end of region 0 instead of reaching handler 3.
TEST_F(Bus24, LongAcrossRamAndHandlerTakesEachWordFromItsOwnElement) {
    bus24_write_word(0x00fffe, 0x1357);
    // The high word 0x1357 comes from RAM at 0xfffe and the low word 0xa503 from handler 3 at
    // 0x10000, which sees offset 0.
    EXPECT_EQ(bus24_read_long(0x00fffe), 0x1357a503u);
    ASSERT_EQ(handler_calls().size(), 1u);
    EXPECT_EQ(handler_calls()[0].offset, 0u);

    handler_calls().clear();
    bus24_write_long(0x00fffe, 0x11223344);
    EXPECT_EQ(bus24_read_word(0x00fffe), 0x1122u);
    ASSERT_EQ(handler_calls().size(), 1u);
    EXPECT_EQ(handler_calls()[0].offset, 0u);
    EXPECT_EQ(handler_calls()[0].data, 0x3344u);

    // Two handler words: the high one first.
    handler_calls().clear();
    EXPECT_EQ(bus24_read_long(0x3001fe), 0xa501a502u);
    bus24_write_long(0x3001fe, 0xcafef00d);
    // The log was not cleared between the read and the write, so entries 0 and 1 belong to the
    // read and entries 2 and 3 to the write.
    ASSERT_EQ(handler_calls().size(), 4u);
    EXPECT_EQ(handler_calls()[0].id, 1);
    EXPECT_EQ(handler_calls()[1].id, 2);
    EXPECT_EQ(handler_calls()[2].id, 1);
    EXPECT_EQ(handler_calls()[2].data, 0xcafeu);
    EXPECT_EQ(handler_calls()[3].id, 2);
    EXPECT_EQ(handler_calls()[3].offset, 0u);
    EXPECT_EQ(handler_calls()[3].data, 0xf00du);
}

// The top eight bits are dropped before the look-up, so 0xff008010 and 0x80008010 both reach
// 0x008010. The check runs in both directions: first the write uses the short address, then the
// read does.
TEST_F(Bus24, AddressesAreCutToTwentyFourBits) {
    bus24_write_word(0x008010, 0x4455);
    EXPECT_EQ(bus24_read_word(0xff008010), 0x4455u);
    EXPECT_EQ(bus24_read_byte(0x01008011), 0x55u);
    bus24_write_long(0x80008010, 0x66778899);
    EXPECT_EQ(bus24_read_long(0x008010), 0x66778899u);
}

TEST_F(Bus24, OddWordAccessStaysInItsWord) {
    // The core passes odd word and long addresses on as they are; the host access keeps to the even word,
    // so the last word of a region is never read past its end.
    bus24_write_word(0x00fffe, 0x7788);
    EXPECT_EQ(bus24_read_word(0x00ffff), 0x7788u);
    bus24_write_word(0x00ffff, 0x99aa);
    EXPECT_EQ(bus24_read_word(0x00fffe), 0x99aau);
    bus24_write_word(0x00fffc, 0x5566);
    // The address 0xfffd falls back to the word at 0xfffc, which holds 0x5566, and the second word
    // is the one at 0xfffe, which still holds 0x99aa.
    EXPECT_EQ(bus24_read_long(0x00fffd), 0x556699aau);
    bus24_write_long(0x00fffd, 0x01020304);
    EXPECT_EQ(bus24_read_long(0x00fffc), 0x01020304u);
}

// The second word of a long at 0xfffffe is address 0, not 0x1000000.
TEST(Bus24Top, LongAtTheTopWrapsItsSecondWord) {
    struct Case {
        const char *what;
        ReadMapEntry top_read;
        WriteMapEntry top_write;
        // For the handler this is the low 16 bits of what probe_read<4> returns. The bank is given
        // no contents by the test, and its word is expected to be 0.
        uint32_t high; // the word read at 0xfffffe
    };
    const Case cases[] = {
        {"handler", {0xfffe00, 0xffffff, probe_read<4>}, {0xfffe00, 0xffffff, probe_write<4>}, 0xa504},
        {"bank", {0xff0000, 0xffffff, MAP_BANK2}, {0xff0000, 0xffffff, MAP_BANK2}, 0},
    };
    for (const Case &c : cases) {
        const ReadMapEntry reads[] = {c.top_read, {0x000000, 0x00ffff, MAP_RAM}, {MAP_END}};
        const WriteMapEntry writes[] = {c.top_write, {0x000000, 0x00ffff, MAP_RAM}, {MAP_END}};
        MemoryMachine m({memory_cpu(M68K, 0, reads, writes)}, {0x10000});
        ASSERT_EQ(m.init(), 1) << c.what;
        bus24_write_word(0x000000, 0x2468);
        // With the handler on top the result is 0xa5042468: the high word from 0xfffffe, the low
        // word from RAM at address 0.
        EXPECT_EQ(bus24_read_long(0xfffffe), (c.high << 16) | 0x2468) << c.what;
        bus24_write_long(0xfffffe, 0x0badf00d);
        EXPECT_EQ(bus24_read_word(0x000000), 0xf00du) << c.what;
        // The region must keep its 64K even though the map reaches up to 0xffffff.
        EXPECT_EQ(m.length(0), 0x10000) << c.what;
    }
}

// On this byte-wide bus a handler gets the exact offset and the plain byte. Address 0x4011 gives
// offset 0x11, not 0x10, and the write of 0x3c arrives without a keep mask or a lane shift.
TEST(Bus16, BytesReachRegionAndHandlers) {
    // The handler's range lies inside the RAM entry that follows it. The calls logged below show
    // that the earlier entry wins where two overlap, so the order of these rows matters.
    const ReadMapEntry reads[] = {{0x4000, 0x40ff, probe_read<7>}, {0x0000, 0xffff, MAP_RAM}, {MAP_END}};
    const WriteMapEntry writes[] = {{0x4000, 0x40ff, probe_write<7>}, {0x0000, 0xffff, MAP_RAM}, {MAP_END}};
    MemoryMachine m({memory_cpu(Z80, 0, reads, writes)}, {0x10000});
    ASSERT_EQ(m.init(), 1);
    handler_calls().clear();
    bus16_write_byte(0x1234, 0x1ab);
    EXPECT_EQ(m.region(0)[0x1234], 0xab);
    EXPECT_EQ(bus16_read_byte(0x1234), 0xabu);
    EXPECT_EQ(bus16_read_byte(0x11234), 0xabu); // above 16 bits the address lines do not exist
    EXPECT_EQ(bus16_read_byte(0x4011), 0x07u);  // the handler's value cut to a byte
    bus16_write_byte(0x4012, 0x3c);
    ASSERT_EQ(handler_calls().size(), 2u);
    EXPECT_EQ(handler_calls()[0].offset, 0x11u);
    EXPECT_EQ(handler_calls()[1].offset, 0x12u);
    EXPECT_EQ(handler_calls()[1].data, 0x3cu);
}

// As an op-code base hook, a result of -1 means that the current bases and element stay as they
// are.
int32_t keep_bases(uint32_t) {
    return -1;
}
// Any other result of a hook is the address to look up in place of the pc. This one lies at the
// start of the bank in the test that uses it.
int32_t to_bank(uint32_t) {
    return 0x8000;
}

// Runs the same steps with and without a separate op-code region. The steps build on each other:
// the handler step expects the bases left by the bank step before it.
TEST(OpcodeBase, FollowsRegionAndBanksAndStaysOnIo) {
    struct Case {
        const char *what;
        bool separate_opcodes; // a decrypted op-code region for CPU 0
    };
    for (const Case &c : {Case{"plain", false}, Case{"decrypted op-codes", true}}) {
        LogCapture log;
        MemoryMachine m({memory_cpu(M68K, 0, m68k_reads, m68k_writes)}, {0x10000, 0x10000, 0x10000, 0x10000});
        // Op-codes then come from region 1 while their arguments still come from region 0.
        if (c.separate_opcodes) active_opcode_region = m.region(1);
        ASSERT_EQ(m.init(), 1) << c.what;
        uint8_t *const opcodes = c.separate_opcodes ? m.region(1) : m.region(0);

        bus24_set_opcode_base(0x008000);
        EXPECT_EQ(opcode_element, 0) << c.what;
        EXPECT_EQ(opcode_arg_base, m.region(0)) << c.what;
        EXPECT_EQ(opcode_base, opcodes) << c.what;

        // A bank whose base moved since the last call gives the new base.
        bank_base[1] = m.region(2);
        bus24_set_opcode_base(0x100400);
        EXPECT_EQ(opcode_element, 1) << c.what;
        // The base is biased so that adding the full pc gives the host byte. For a bank at
        // 0x100000 the base plus 0x100400 must be byte 0x400 of the bank's memory.
        EXPECT_EQ(opcode_arg_base + 0x100400, m.region(2) + 0x400) << c.what;
        bank_base[1] = m.region(3);
        bus24_set_opcode_base(0x100400);
        EXPECT_EQ(opcode_arg_base + 0x100400, m.region(3) + 0x400) << c.what;
        // A separate op-code region stays in use even when the pc is in a bank; without one,
        // op-codes and arguments share the bank's base.
        EXPECT_EQ(opcode_base, c.separate_opcodes ? opcodes : opcode_arg_base) << c.what;

        // Handler range: bases kept, one warning.
        uint8_t *const arg = opcode_arg_base;
        uint8_t *const ops = opcode_base;
        FakeM68k::live.pc = 0x300010;
        // Drops whatever was logged earlier, so the comparison below sees the warning alone and
        // fails if it comes twice.
        log.clear();
        bus24_set_opcode_base(0x300010);
        EXPECT_EQ(opcode_arg_base, arg) << c.what;
        EXPECT_EQ(opcode_base, ops) << c.what;
        // The element does move to the handler although the bases do not, so the two no longer
        // describe the same place.
        EXPECT_GE(opcode_element, ELEMENT_FIRST_HANDLER) << c.what;
        EXPECT_EQ(log.text(), "CPU #0 PC 300010: warning - op-code execute on mapped i/o\n") << c.what;

        // Returns to the start of the CPU's own region without looking at a pc, here from bases
        // that still point into the bank.
        memory_reset_opcode_base();
        EXPECT_EQ(opcode_arg_base, m.region(0)) << c.what;
        EXPECT_EQ(opcode_base, opcodes) << c.what;
    }
}

TEST(OpcodeBase, HookRedirectsOrKeepsTheBases) {
    const ReadMapEntry reads[] = {{0x8000, 0xbfff, MAP_BANK1}, {0x0000, 0xffff, MAP_RAM}, {MAP_END}};
    // The write map is empty, since this test only follows op-code fetches.
    const WriteMapEntry writes[] = {{MAP_END}};
    MemoryMachine m({memory_cpu(Z80, 0, reads, writes)}, {0x10000, 0x10000});
    ASSERT_EQ(m.init(), 1);
    bank_base[1] = m.region(1);
    memory_set_opcode_base_hook(keep_bases);
    // Address 0x8000 lies in the bank, so element 0 afterwards proves that the hook's -1 stopped
    // the look-up.
    bus16_set_opcode_base(0x8000);
    EXPECT_EQ(opcode_element, 0);
    EXPECT_EQ(opcode_base, m.region(0));
    memory_set_opcode_base_hook(to_bank);
    // The pc lies in RAM, but the hook's 0x8000 is what gets looked up. The base is biased by the
    // hook's address range, so base plus 0x8000 is the first byte of region 1.
    bus16_set_opcode_base(0x0100);
    EXPECT_EQ(opcode_element, 1);
    EXPECT_EQ(opcode_base + 0x8000, m.region(1));
    memory_set_opcode_base_hook(nullptr);
    bus16_set_opcode_base(0x0100);
    EXPECT_EQ(opcode_element, 0);
    // memory_init starts without a hook.
    memory_set_opcode_base_hook(keep_bases);
    ASSERT_EQ(m.init(), 1);
    bus16_set_opcode_base(0x8000);
    EXPECT_EQ(opcode_element, 1);
}

// The window of the op-code bases: the run of the pc's element around the pc, cut to the host memory behind
// the element, and nothing where no host memory serves the pc.
const ReadMapEntry z80_split_reads[] = {{0x8000, 0x8007, probe_read<5>},
                                        {0x8008, 0xbfff, MAP_BANK1},
                                        {0x0000, 0x7fff, MAP_RAM},
                                        {0xc000, 0xffff, MAP_RAM},
                                        {MAP_END}};
// The read map splits a page: a handler takes 0x8000 to 0x8007 and the bank begins at 0x8008. Byte
// 0 of the bank's memory therefore answers address 0x8008, and the 0x3ff8 bytes of the range fit
// in a 0x4000 region.
const WriteMapEntry z80_split_writes[] = {{0x0000, 0xffff, MAP_RAM}, {MAP_END}};
constexpr int A_HANDLER = -1; // any handler element

// The window runs from start up to but not including end. An end of 0 means there is no window,
// and start is then 0 as well.
struct WindowCase {
    const char *what;
    uint32_t pc;
    int element;
    uint32_t start, end;
};
void expect_windows(void (*set_base)(uint32_t), const std::vector<WindowCase> &cases) {
    for (const WindowCase &c : cases) {
        set_base(c.pc);
        // Only the lower bound is checked for handlers, so the cases do not depend on which number
        // a handler was given.
        if (c.element == A_HANDLER)
            EXPECT_GE(opcode_element, ELEMENT_FIRST_HANDLER) << c.what;
        else
            EXPECT_EQ(opcode_element, c.element) << c.what;
        EXPECT_EQ(opcode_window_start, c.start) << c.what;
        EXPECT_EQ(opcode_window_end, c.end) << c.what;
        // A window that exists must hold the pc it was made for, and an empty one must hold
        // nothing.
        EXPECT_EQ(opcode_window_holds(c.pc, 1), c.end != 0) << c.what;
    }
}

TEST(OpcodeWindow, IsTheRunOfThePcsElementCutToItsHostMemory) {
    {
        // The inner scope ends this machine before the second one is built, as both work on the
        // same bank_base and op-code variables.
        MemoryMachine m({memory_cpu(M68K, 0, m68k_reads, m68k_writes)}, {0x10000, 0x10000});
        ASSERT_EQ(m.init(), 1);
        bank_base[1] = m.region(1);
        // ROM and RAM are both element 0, so the run joins them into one window from 0 to 0x10000.
        // The handler that follows ends it.
        expect_windows(bus24_set_opcode_base, {{"ROM and RAM of the region", 0x000100, 0, 0, 0x10000},
                                               {"last word of the region", 0x00fffe, 0, 0, 0x10000},
                                               {"bank", 0x100400, 1, 0x100000, 0x110000},
                                               {"handler right after the region", 0x010010, A_HANDLER, 0, 0},
                                               {"unmapped", 0x200000, ELEMENT_UNMAPPED, 0, 0}});
    }
    MemoryMachine m({memory_cpu(Z80, 0, z80_split_reads, z80_split_writes)}, {0x10000, 0x4000});
    ASSERT_EQ(m.init(), 1);
    bank_base[1] = m.region(1);
    // RAM is element 0 on both sides of the bank, yet the window covers only the run around the
    // pc. The upper run ends at 0xffff, exclusive, so the top address itself gets an empty window.
    expect_windows(bus16_set_opcode_base, {{"run below the bank", 0x0100, 0, 0, 0x8000},
                                           {"bank after a split page", 0x8010, 1, 0x8008, 0xc000},
                                           {"handler in the split page", 0x8004, A_HANDLER, 0, 0},
                                           {"run up to the top", 0xc000, 0, 0xc000, 0xffff},
                                           {"the top address itself", 0xffff, 0, 0, 0}});
}

TEST(OpcodeWindow, FollowsInstallsAndKeepsBanksToTheirRows) {
    MemoryMachine m({memory_cpu(Z80, 0, z80_split_reads, z80_split_writes)}, {0x10000, 0x4000});
    ASSERT_EQ(m.init(), 1);
    bank_base[1] = m.region(1);
    // Cuts the RAM run in two: one part ends at 0x2000, the other starts at 0x2100, just past the
    // handler.
    install_memory_read_handler(0, 0x2000, 0x20ff, probe_read<6>);
    // A bank installed over a second range has host memory only for its own row.
    install_memory_read_handler(0, 0xc000, 0xc0ff, MAP_BANK1);
    // The bank's two ranges touch, so its run goes from 0x8008 up to 0xc100. The window still
    // stops at 0xc000, where the bank's own row ends, and a pc of 0xc010 gets none although its
    // element is 1.
    expect_windows(bus16_set_opcode_base, {{"below the installed handler", 0x0100, 0, 0, 0x2000},
                                           {"above it", 0x3000, 0, 0x2100, 0x8000},
                                           {"the bank's own row", 0x8010, 1, 0x8008, 0xc000},
                                           {"the bank's second range", 0xc010, 1, 0, 0},
                                           {"after the second range", 0xc100, 0, 0xc100, 0xffff}});
    // A bank that reads through a function is no host memory.
    set_read_bank_handler(1, probe_read<7>);
    expect_windows(bus16_set_opcode_base, {{"bank read through a function", 0x8010, 1, 0, 0}});
    bank_base[1] = nullptr;
    // Restores direct reading, so the null base is the only reason left for the window to be
    // empty.
    set_read_bank_handler(1, MAP_BANK1);
    expect_windows(bus16_set_opcode_base, {{"bank without memory", 0x8010, 1, 0, 0}});
}

// An address inside the bank of the split map, past the handler at 0x8000, for use as a hook that
// redirects.
int32_t into_bank(uint32_t) {
    return 0x8010;
}

// Goes through the ways the bases can be set and checks when a window remains. The order counts:
// the hook cases start from the window that the look-up of 0x0100 left behind.
TEST(OpcodeWindow, BasesSetWithoutALookUpVouchForNothing) {
    MemoryMachine m({memory_cpu(Z80, 0, z80_split_reads, z80_split_writes)}, {0x10000, 0x4000});
    ASSERT_EQ(m.init(), 1);
    bank_base[1] = m.region(1);
    EXPECT_EQ(opcode_window_end, 0u) << "after the context is set";
    bus16_set_opcode_base(0x0100);
    EXPECT_EQ(opcode_window_end, 0x8000u);
    memory_reset_opcode_base();
    EXPECT_EQ(opcode_window_end, 0u) << "after the bases are reset";

    // A hook that keeps the bases keeps the window only where it holds the pc.
    bus16_set_opcode_base(0x0100);
    memory_set_opcode_base_hook(keep_bases);
    // The pc 0x0200 is still inside the kept window of 0 to 0x8000. The next pc, 0x9000, is not,
    // so the window is dropped while the bases and element 0 stay.
    bus16_set_opcode_base(0x0200);
    EXPECT_EQ(opcode_window_end, 0x8000u);
    bus16_set_opcode_base(0x9000);
    EXPECT_EQ(opcode_element, 0);
    EXPECT_EQ(opcode_window_end, 0u);
    // A hook that redirects: the window is the element's host memory, when that holds the pc.
    memory_set_opcode_base_hook(into_bank);
    // The hook turns 0x9000 into 0x8010, whose element has host memory from 0x8008 to 0xc000. That
    // range also holds the real pc, so the window stands.
    bus16_set_opcode_base(0x9000);
    EXPECT_EQ(opcode_element, 1);
    EXPECT_EQ(opcode_window_start, 0x8008u);
    EXPECT_EQ(opcode_window_end, 0xc000u);
    // The same redirect, but the real pc 0x0100 lies outside the bank's memory. The element
    // becomes 1 and the window stays empty.
    bus16_set_opcode_base(0x0100);
    EXPECT_EQ(opcode_element, 1);
    EXPECT_EQ(opcode_window_end, 0u);
    memory_set_opcode_base_hook(nullptr);
}

// The families of other bus layouts, on CPUs whose rows carry them and their table geometry.
struct Family {
    uint32_t (*read_byte)(uint32_t);
    void (*write_byte)(uint32_t, uint32_t);
    // In the families used here the first three add up to the fourth: 12 + 3 + 1 = 16, 19 + 8 + 2
    // = 29 and 12 + 8 + 0 = 20. They divide an address between the two table levels and the low
    // bits a look-up ignores.
    int page_bits, subpage_bits, ignored_low_bits, address_bits;
};
// Changes the ops shared by all fake Z80s. The tests call it after building the machine and before
// init, so that init works with this family's functions and geometry.
void use_family(const Family &f) {
    FakeZ80::ops.read_byte = f.read_byte;
    FakeZ80::ops.write_byte = f.write_byte;
    FakeZ80::ops.page_bits = f.page_bits;
    FakeZ80::ops.subpage_bits = f.subpage_bits;
    FakeZ80::ops.ignored_low_bits = f.ignored_low_bits;
    FakeZ80::ops.address_bits = f.address_bits;
}

// Here the even address is the low lane, the reverse of the 68000 bus. A byte 0x5a written to an
// even handler address arrives as 0xff00005a, and to the odd one after it as 0x00ff5a00.
TEST(OtherBuses, LittleEndianWordBusesKeepLanesLowByteFirst) {
    struct Case {
        const char *what;
        Family family;
        uint32_t (*read_word)(uint32_t);
        void (*write_word)(uint32_t, uint32_t);
        // Placed directly behind the RAM, which ends at 0x3fff.
        uint32_t handler_start;
    };
    const Case cases[] = {
        {"16-bit words",
         {bus16w_read_byte, bus16w_write_byte, 12, 3, 1, 16},
         bus16w_read_word,
         bus16w_write_word,
         0x4000},
        {"29-bit",
         {bus29_read_byte, bus29_write_byte, 19, 8, 2, 29},
         bus29_read_word,
         bus29_write_word,
         0x4000},
    };
    for (const Case &c : cases) {
        const ReadMapEntry reads[] = {
            {int32_t(c.handler_start), int32_t(c.handler_start + 0xff), probe_read<8>},
            {0x0000, 0x3fff, MAP_RAM},
            {MAP_END}};
        const WriteMapEntry writes[] = {
            {int32_t(c.handler_start), int32_t(c.handler_start + 0xff), probe_write<8>},
            {0x0000, 0x3fff, MAP_RAM},
            {MAP_END}};
        MemoryMachine m({memory_cpu(Z80, 0, reads, writes)}, {0x4000});
        use_family(c.family);
        ASSERT_EQ(m.init(), 1) << c.what;
        c.write_word(0x0010, 0x1234);
        EXPECT_EQ(m.region(0)[0x10], 0x34) << c.what;
        EXPECT_EQ(m.region(0)[0x11], 0x12) << c.what;
        EXPECT_EQ(c.family.read_byte(0x0011), 0x12u) << c.what;
        EXPECT_EQ(c.read_word(0x0010), 0x1234u) << c.what;
        handler_calls().clear();
        c.family.write_byte(c.handler_start + 2, 0x5a);
        c.family.write_byte(c.handler_start + 3, 0x5a);
        // From 0x7a508 the even address takes the low byte 0x08 and the odd one the high byte
        // 0xa5.
        EXPECT_EQ(c.family.read_byte(c.handler_start + 2), 0x08u) << c.what;
        EXPECT_EQ(c.family.read_byte(c.handler_start + 3), 0xa5u) << c.what;
        // Two writes and then two reads were logged, so entries 0 and 1 are the writes. The write
        // to start + 3 still reports the even offset 2.
        ASSERT_EQ(handler_calls().size(), 4u) << c.what;
        EXPECT_EQ(handler_calls()[0].data, 0xff00005au) << c.what;
        EXPECT_EQ(handler_calls()[1].data, 0x00ff5a00u) << c.what;
        EXPECT_EQ(handler_calls()[1].offset, 2u) << c.what;
    }
    // An odd word on the 16-bit word bus is two bytes, the low one at the address.
    const ReadMapEntry reads[] = {{0x0000, 0x3fff, MAP_RAM}, {MAP_END}};
    const WriteMapEntry writes[] = {{0x0000, 0x3fff, MAP_RAM}, {MAP_END}};
    MemoryMachine m({memory_cpu(Z80, 0, reads, writes)}, {0x4000});
    // The new machine needs the 16-bit family again, because the last case of the loop left the
    // 29-bit one in place.
    use_family({bus16w_read_byte, bus16w_write_byte, 12, 3, 1, 16});
    ASSERT_EQ(m.init(), 1);
    // The low byte 0xb2 goes to 0x21 and the high byte 0xa1 to 0x22, so the access spans two
    // words, unlike an odd word on the 68000 bus.
    bus16w_write_word(0x0021, 0xa1b2);
    EXPECT_EQ(m.region(0)[0x21], 0xb2);
    EXPECT_EQ(m.region(0)[0x22], 0xa1);
    EXPECT_EQ(bus16w_read_word(0x0021), 0xa1b2u);
}

TEST(OtherBuses, TwentyNineBitLongsAndMaskedWords) {
    const ReadMapEntry reads[] = {{0x0000, 0x3fff, MAP_RAM}, {MAP_END}};
    const WriteMapEntry writes[] = {{0x0000, 0x3fff, MAP_RAM}, {MAP_END}};
    MemoryMachine m({memory_cpu(Z80, 0, reads, writes)}, {0x4000});
    use_family({bus29_read_byte, bus29_write_byte, 19, 8, 2, 29});
    ASSERT_EQ(m.init(), 1);
    // The low word 0x3344 lands at 0x0100 and the high word 0x1122 at 0x0102.
    bus29_write_long(0x0100, 0x11223344);
    EXPECT_EQ(bus29_read_word(0x0100), 0x3344u);
    EXPECT_EQ(bus29_read_word(0x0102), 0x1122u);
    EXPECT_EQ(bus29_read_long(0x0100), 0x11223344u);
    // The mask has the same layout as the one handlers get. With 0x3344 in memory, 0xff00 keeps
    // 0x33 and the low byte becomes 0xaa, giving 0x33aa.
    bus29_write_word_masked(0x0100, 0xff0000aa); // keep the high byte
    EXPECT_EQ(bus29_read_word(0x0100), 0x33aau);
    // This variant takes the address in bits: 0x0800 stands for byte 0x0100, which lies in RAM.
    bus29_set_opcode_base_bits(0x0100 * 8);
    EXPECT_EQ(opcode_element, 0);
}

// The plain read calls the function set for a bank, while the banked read goes straight to
// bank_base. The same address, 0x80010, therefore gives 0x09 from the probe one way and the
// region's own fill byte the other.
TEST(OtherBuses, TwentyBitPlainPairTakesBanksThroughHandlers) {
    const ReadMapEntry reads[] = {{0x80000, 0x800ff, MAP_BANK1}, {0x0000, 0x3fff, MAP_RAM}, {MAP_END}};
    const WriteMapEntry writes[] = {{0x80000, 0x800ff, MAP_BANK1}, {0x0000, 0x3fff, MAP_RAM}, {MAP_END}};
    MemoryMachine m({memory_cpu(Z80, 0, reads, writes)}, {0x4000, 0x100});
    use_family({bus20_read_byte, bus20_write_byte, 12, 8, 0, 20});
    ASSERT_EQ(m.init(), 1);
    bank_base[1] = m.region(1);
    set_read_bank_handler(1, probe_read<9>);
    handler_calls().clear();
    EXPECT_EQ(bus20_read_byte(0x80010), 0x09u);
    EXPECT_EQ(bus20_read_byte_banked(0x80010), m.fill(1, 0x10));
    // One call for two reads shows that the banked read bypassed the handler.
    ASSERT_EQ(handler_calls().size(), 1u);
    EXPECT_EQ(handler_calls()[0].offset, 0x10u);
    bus20_write_byte_banked(0x80011, 0x66);
    EXPECT_EQ(m.region(1)[0x11], 0x66);
    bus20_write_byte(0x1234, 0x67);
    EXPECT_EQ(bus20_read_byte(0x1234), 0x67u);
}

} // namespace

// The memory maps turned into element tables: precedence, page splits, running out of elements and
// second-level tables, the RAM behind ranges outside a region, run-time installs, banks, contexts, ports.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "memory_fixture.h"

namespace {

// Builds small machines from literal map rows and checks what memory_init() made of them. A test
// constructs a MemoryMachine from rows and region sizes, runs its init, then drives accesses
// through the bus functions or the CPU core table. Results show up in three places: the calls
// noted by the probe handlers, the region bytes compared with the fixture's fill pattern, and the
// captured log text. Those records and the active_ globals are shared state, so tests clear the
// call list or log just before the accesses they judge. A LogCapture is declared ahead of the
// machine wherever messages from init matter.
constexpr uint32_t Z80 = CPU_Z80;
constexpr uint32_t M68K = CPU_68000;

// Goes through the core table of the given type rather than a fixed bus function, so one table of
// cases can drive both the Z80 and the 68000.
uint32_t read_byte(uint32_t type, uint32_t a) {
    return cpu_core_table[type]->read_byte(a);
}
void write_byte(uint32_t type, uint32_t a, uint32_t d) {
    cpu_core_table[type]->write_byte(a, d);
}

// Eight digits and the terminator fit well inside the buffer. The argument is 32 bits wide, so a
// caller with a 64-bit pointer has to cut it to its low half first, as the install log test does.
std::string hex8(uint32_t v) {
    char s[16];
    std::snprintf(s, sizeof s, "%08x", v);
    return s;
}

// -1 when no handler ran, else the id of the one that did (and exactly one must have).
int handler_hit(uint32_t type, uint32_t a, uint32_t *offset = nullptr) {
    // Calls left by earlier accesses would otherwise be counted. A result of -1 covers MAP_NOP and
    // unmapped addresses as well as plain RAM, so tests that need to tell these apart also compare
    // the byte read. When no handler ran, *offset keeps the caller's value.
    handler_calls().clear();
    read_byte(type, a);
    if (handler_calls().empty()) return -1;
    EXPECT_EQ(handler_calls().size(), 1u);
    if (offset != nullptr) *offset = handler_calls()[0].offset;
    return handler_calls()[0].id;
}

TEST(MemoryMap, EarlierRowWinsWhereRowsOverlap) {
    const ReadMapEntry reads[] = {{0x0000, 0x0fff, probe_read<1>},
                                  {0x0800, 0x1fff, probe_read<2>},
                                  {0x0000, 0x7fff, MAP_RAM},
                                  {0x1000, 0x1007, MAP_NOP}, // wholly under row 2
                                  {MAP_END}};
    const WriteMapEntry writes[] = {{0x4000, 0x4fff, probe_write<3>}, {0x0000, 0xffff, MAP_RAM}, {MAP_END}};
    MemoryMachine m({memory_cpu(Z80, 0, reads, writes)}, {0x10000});
    ASSERT_EQ(m.init(), 1);
    struct Case {
        uint32_t address;
        int handler;     // -1: the region's byte
        uint32_t offset; // the offset the handler gets
    };
    // Offsets count from the start of the winning row, which shows which row was used. 0x0800 is
    // in rows 1 and 2: row 1 gives 0x800 where row 2 would give 0. 0x1000 is past row 1, so row 2
    // gives 0x1000 - 0x0800 = 0x800, and the MAP_NOP row beneath it has no effect.
    const Case cases[] = {{0x0000, 1, 0x000}, {0x0800, 1, 0x800},  {0x0fff, 1, 0xfff}, {0x1000, 2, 0x800},
                          {0x1004, 2, 0x804}, {0x1fff, 2, 0x17ff}, {0x2000, -1, 0},    {0x7fff, -1, 0}};
    for (const Case &c : cases) {
        uint32_t offset = 0;
        EXPECT_EQ(handler_hit(Z80, c.address, &offset), c.handler) << std::hex << c.address;
        if (c.handler < 0) {
            EXPECT_EQ(read_byte(Z80, c.address), m.fill(0, c.address)) << std::hex << c.address;
        } else {
            EXPECT_EQ(offset, c.offset) << std::hex << c.address;
        }
    }
    handler_calls().clear();
    // 0x4abc falls in the probe's row at offset 0xabc and must leave the region byte alone. 0x5000
    // is one past that row, so it reaches RAM without a handler, and two writes give one recorded
    // call.
    write_byte(Z80, 0x4abc, 0x5a);
    write_byte(Z80, 0x5000, 0x6b);
    ASSERT_EQ(handler_calls().size(), 1u);
    EXPECT_EQ(handler_calls()[0].offset, 0xabcu);
    EXPECT_EQ(handler_calls()[0].data, 0x5au);
    EXPECT_EQ(m.region(0)[0x4abc], m.fill(0, 0x4abc));
    EXPECT_EQ(m.region(0)[0x5000], 0x6b);
}

TEST(MemoryMap, PartialPagesTakeSecondLevelTablesWholePagesNone) {
    struct Case {
        const char *what;
        uint32_t type;
        int32_t start, end;
        // One table is expected for each page that the range covers in part. With 16-byte pages,
        // 0x0108-0x0237 cuts page 0x0100 at its start and page 0x0230 at its end, which makes 2,
        // while 0x0103-0x0105 has both ends in page 0x0100 and needs 1.
        int subtables;
        std::vector<uint32_t> inside, outside;
    };
    // The Z80's pages are 16 bytes; the 68000's 512 bytes, in units of 2 bytes.
    const Case cases[] = {
        {"whole pages", Z80, 0x0100, 0x01ff, 0, {0x0100, 0x01ff}, {0x00ff, 0x0200}},
        {"start inside a page", Z80, 0x0108, 0x01ff, 1, {0x0108, 0x0110}, {0x0107, 0x0200}},
        {"end inside a page", Z80, 0x0100, 0x0117, 1, {0x0100, 0x0117}, {0x00ff, 0x0118}},
        {"both ends in one page", Z80, 0x0103, 0x0105, 1, {0x0103, 0x0105}, {0x0102, 0x0106}},
        {"both ends split", Z80, 0x0108, 0x0237, 2, {0x0108, 0x0200, 0x0237}, {0x0107, 0x0238}},
        {"68000 whole pages", M68K, 0x1000, 0x1fff, 0, {0x1000, 0x1fff}, {0x0fff, 0x2000}},
        {"68000 start inside", M68K, 0x1010, 0x1fff, 1, {0x1010, 0x1011}, {0x100f, 0x2000}},
        {"68000 one word", M68K, 0x3c0002, 0x3c0003, 1, {0x3c0002, 0x3c0003}, {0x3c0001, 0x3c0004}},
    };
    for (const Case &c : cases) {
        // The RAM row ends at 0xffff, so the neighbours of the 0x3c0002 case are in no row at all.
        // They still count as outside, because an unmapped read runs no probe either.
        const ReadMapEntry reads[] = {{c.start, c.end, probe_read<1>}, {0x0000, 0xffff, MAP_RAM}, {MAP_END}};
        const WriteMapEntry writes[] = {{MAP_END}};
        LogCapture log;
        MemoryMachine m({memory_cpu(c.type, 0, reads, writes)}, {0x10000});
        ASSERT_EQ(m.init(), 1) << c.what;
        // The RAM row takes no function element of its own and the probe takes one, so 14 used
        // means 13 are taken before any map row asks for one.
        EXPECT_EQ(log.count("used read  elements " + std::to_string(c.subtables) + "/64 , functions 14/64\n"),
                  1)
            << c.what << "\n"
            << log.text();
        for (uint32_t a : c.inside)
            EXPECT_EQ(handler_hit(c.type, a), 1) << c.what << " " << std::hex << a;
        for (uint32_t a : c.outside)
            EXPECT_EQ(handler_hit(c.type, a), -1) << c.what << " " << std::hex << a;
    }
}

TEST(MemoryMap, SixtyFifthSplitPageKeepsItsElement) {
    // Rows are built from the last to the first, so the first row is the 65th split and finds no table.
    std::vector<ReadMapEntry> reads;
    // Each row is a single byte, 0x0001, 0x0011 and so on to 0x0401, so each page needs its own
    // second-level table. Working backwards, pages 64 to 1 use up the 64 tables and page 0 is left
    // without one.
    for (int page = 0; page < 65; page++)
        reads.push_back({page * 16 + 1, page * 16 + 1, MAP_NOP});
    reads.push_back({0x0000, 0xffff, MAP_RAM});
    reads.push_back({MAP_END});
    const WriteMapEntry writes[] = {{MAP_END}};
    LogCapture log;
    // The terminator has to be in place before data() is taken: the pointer carries no length, and
    // a later push_back could move the rows.
    MemoryMachine m({memory_cpu(Z80, 0, reads.data(), writes)}, {0x10000});
    ASSERT_EQ(m.init(), 1);
    EXPECT_EQ(log.count("memory element size over \n"), 1);
    // Running out of tables is logged but does not fail init. Page 0 keeps the RAM element laid
    // down by the last row, so 0x0001 reads the region instead of the 0 that its MAP_NOP row would
    // give. 0x0402 shares a split page with 0x0401 and still reads RAM.
    EXPECT_EQ(bus16_read_byte(0x0001), m.fill(0, 0x0001));
    EXPECT_EQ(bus16_read_byte(0x0011), 0u);
    EXPECT_EQ(bus16_read_byte(0x0401), 0u);
    EXPECT_EQ(bus16_read_byte(0x0402), m.fill(0, 0x0402));
}

// Expands to one row per index, each with its own instantiation of the probe, because the id is a
// template argument and must be known at compile time. Index 51 gives 0x3300-0x33ff with probe 52,
// so a recorded id equals the row's position counted from 1.
template <size_t... I> std::vector<ReadMapEntry> distinct_reads(std::index_sequence<I...>) {
    return {ReadMapEntry{int32_t(0x100 * I), int32_t(0x100 * I + 0xff), probe_read<int(I) + 1>}...};
}
template <size_t... I> std::vector<WriteMapEntry> distinct_writes(std::index_sequence<I...>) {
    return {WriteMapEntry{int32_t(0x100 * I), int32_t(0x100 * I + 0xff), probe_write<int(I) + 1>}...};
}

TEST(MemoryMap, FiftySecondHandlerIsServedDirectly) {
    // With 13 function elements already taken, 51 of the 52 rows fill the table to 64. Rows are
    // taken from last to first, so the one left over is the first, at 0x0000-0x00ff. The ranges
    // are whole 16-byte pages, which keeps second-level tables out of the count.
    std::vector<ReadMapEntry> reads = distinct_reads(std::make_index_sequence<52>{});
    reads.push_back({MAP_END});
    std::vector<WriteMapEntry> writes = distinct_writes(std::make_index_sequence<52>{});
    writes.push_back({MAP_END});
    LogCapture log;
    MemoryMachine m({memory_cpu(Z80, 0, reads.data(), writes.data())}, {0x10000});
    ASSERT_EQ(m.init(), 1);
    EXPECT_EQ(log.count("read memory hardware pattern over !\n"), 1);
    EXPECT_EQ(log.count("write memory hardware pattern over !\n"), 1);
    EXPECT_EQ(log.count("used read  elements 0/64 , functions 64/64\n"), 1);

    // The first row came last and got element 0: the region itself.
    EXPECT_EQ(handler_hit(Z80, 0x0042), -1);
    EXPECT_EQ(bus16_read_byte(0x0042), m.fill(0, 0x42));
    handler_calls().clear();
    bus16_write_byte(0x0042, 0x99);
    EXPECT_TRUE(handler_calls().empty());
    EXPECT_EQ(m.region(0)[0x42], 0x99);
    uint32_t offset = 0;
    EXPECT_EQ(handler_hit(Z80, 0x0142, &offset), 2);
    EXPECT_EQ(offset, 0x42u);
    EXPECT_EQ(handler_hit(Z80, 0x33ff, &offset), 52);

    // With every element in use a new function is refused, the one a row already has is reused.
    log.clear();
    // A refused install must leave the range as it was, so 0x0010 is still served straight from
    // the region afterwards.
    install_memory_read_handler(0, 0x0000, 0x00ff, probe_read<60>);
    EXPECT_EQ(log.count("read memory hardware pattern over !\n"), 1);
    EXPECT_EQ(log.count("Failed to install new memory handler.\n"), 1);
    EXPECT_EQ(handler_hit(Z80, 0x0010), -1);
    install_memory_read_handler(0, 0x0100, 0x01ff, probe_read<2>);
    EXPECT_EQ(log.count("handler match - use old one\n"), 1);
    EXPECT_EQ(handler_hit(Z80, 0x0110), 2);
}

TEST(MemoryMap, RunTimeInstallsChangeOnlyTheirRange) {
    const ReadMapEntry reads[] = {{0x0000, 0xffff, MAP_RAM}, {MAP_END}};
    const WriteMapEntry writes[] = {{0x0000, 0xffff, MAP_RAM}, {MAP_END}};
    LogCapture log;
    MemoryMachine m({memory_cpu(Z80, 0, reads, writes)}, {0x10000});
    ASSERT_EQ(m.init(), 1);
    log.clear();
    install_memory_read_handler(0, 0x1000, 0x10ff, probe_read<5>);
    // The whole text is compared, so a change to the wording or spacing of the install messages
    // has to be made here too. The handler address is cut to 32 bits to match the eight digits
    // printed.
    EXPECT_EQ(log.text(), "Install new memory read handler:\n"
                          "             cpu: 0\n"
                          "           start: 0x00001000\n"
                          "             end: 0x000010ff\n"
                          " handler address: 0x" +
                              hex8(uint32_t(reinterpret_cast<uintptr_t>(&probe_read<5>))) +
                              "\nDone installing new memory handler.\n"
                              "used read  elements 0/64 , functions 14/64\n");
    // The same function at the same start again uses the same element; at another start a new one.
    install_memory_read_handler(0, 0x1000, 0x10ff, probe_read<5>);
    EXPECT_EQ(log.count("handler match - use old one\n"), 1);
    // The log has not been cleared since the first install, so 2 means one line from each, and the
    // second install left the count at 14.
    EXPECT_EQ(log.count("used read  elements 0/64 , functions 14/64\n"), 2);
    // A handler's offset counts from the start held with its element, so the same function at
    // 0x3000 cannot share the element made for 0x1000, and the count goes from 14 to 15.
    install_memory_read_handler(0, 0x3000, 0x30ff, probe_read<5>);
    EXPECT_EQ(log.count("used read  elements 0/64 , functions 15/64\n"), 1);

    // Punches half a page out of the probe's range. The later install wins there, but what follows
    // keeps its old origin: 0x1088 must still give offset 0x88, not 0.
    install_memory_read_handler(0, 0x1080, 0x1087, MAP_NOP);
    install_memory_write_handler(0, 0x2000, 0x2000, MAP_ROM);
    struct Case {
        uint32_t address;
        int handler;
        uint32_t offset;
    };
    const Case cases[] = {{0x0fff, -1, 0},   {0x1000, 5, 0x00}, {0x107f, 5, 0x7f}, {0x1080, -1, 0},
                          {0x1088, 5, 0x88}, {0x10ff, 5, 0xff}, {0x1100, -1, 0},   {0x3001, 5, 0x01}};
    for (const Case &c : cases) {
        uint32_t offset = 0;
        EXPECT_EQ(handler_hit(Z80, c.address, &offset), c.handler) << std::hex << c.address;
        if (c.handler >= 0) {
            EXPECT_EQ(offset, c.offset) << std::hex << c.address;
        }
    }
    EXPECT_EQ(bus16_read_byte(0x1080), 0u);
    EXPECT_EQ(bus16_read_byte(0x1100), m.fill(0, 0x1100));

    FakeZ80::live.pc = 0x0abc;
    log.clear();
    // The MAP_ROM install covers one byte, so 0x2000 logs a warning and keeps its contents while
    // 0x2001 is stored silently. The PC is set beforehand because the warning prints it.
    bus16_write_byte(0x2000, 0x77);
    bus16_write_byte(0x2001, 0x78);
    EXPECT_EQ(log.text(), "CPU #0 PC 0abc: warning - write 77 to ROM address 2000\n");
    EXPECT_EQ(m.region(0)[0x2000], m.fill(0, 0x2000));
    EXPECT_EQ(m.region(0)[0x2001], 0x78);
}

TEST(MemoryMap, SixtyEightThousandInstallCoversWholeWords) {
    const ReadMapEntry reads[] = {{0x000000, 0x00ffff, MAP_ROM}, {MAP_END}};
    const WriteMapEntry writes[] = {{MAP_END}};
    MemoryMachine m({memory_cpu(M68K, 0, reads, writes)}, {0x10000});
    ASSERT_EQ(m.init(), 1);
    install_memory_read_handler(0, 0x3c0006, 0x3c0007, probe_read<6>);
    handler_calls().clear();
    // The word read must reach the handler once with offset 0, not once per byte. The words on
    // either side are unmapped and read 0 without a call, so the list still holds one entry after
    // all three reads.
    EXPECT_EQ(bus24_read_word(0x3c0006), 0xa506u);
    EXPECT_EQ(bus24_read_word(0x3c0008), 0u);
    EXPECT_EQ(bus24_read_word(0x3c0004), 0u);
    ASSERT_EQ(handler_calls().size(), 1u);
    EXPECT_EQ(handler_calls()[0].offset, 0u);
}

// What lies outside the region: ranges served from the region grow it (zero-filled, contents and pointers
// kept), other ranges get blocks of their own, and what would be read directly beyond a region at run time
// is refused.
TEST(ExtraRam, HandlerRangeBeyondTheRegionGetsAZeroedBlock) {
    uint8_t *sram = nullptr;
    int32_t sram_size = 0;
    const ReadMapEntry reads[] = {
        {0x000000, 0x00ffff, MAP_ROM}, {0xd00000, 0xd0ffff, probe_read<1>}, {MAP_END}};
    // The two extra fields of a row are outputs: init stores the address of the memory behind the
    // range and its size in bytes, here 0xd0ffff - 0xd00000 + 1 = 0x10000.
    const WriteMapEntry writes[] = {{0xd00000, 0xd0ffff, probe_write<1>, &sram, &sram_size}, {MAP_END}};
    MemoryMachine m({memory_cpu(M68K, 0, reads, writes)}, {0x10000});
    ASSERT_EQ(m.init(), 1);
    ASSERT_NE(sram, nullptr);
    EXPECT_EQ(sram_size, 0x10000);
    EXPECT_TRUE(sram < m.region(0) || sram >= m.region(0) + m.length(0));
    EXPECT_EQ(std::count(sram, sram + 0x10000, 0), 0x10000);
    EXPECT_EQ(m.length(0), 0x10000);
    // Addresses in the separate block resolve relative to the row's start, 0xd0fffe - 0xd00000 =
    // 0xfffe, and those in the ROM row relative to the region. An address in no row gives a null
    // pointer.
    EXPECT_EQ(memory_host_pointer(0, 0xd0fffe), sram + 0xfffe);
    EXPECT_EQ(memory_host_pointer(0, 0x001234), m.region(0) + 0x1234);
    EXPECT_EQ(memory_host_pointer(0, 0x500000), nullptr);
}

TEST(ExtraRam, RangesServedFromTheRegionGrowIt) {
    struct Case {
        const char *what;
        bool with_68000; // a CPU with more than 23 address bits makes unmapped accesses touch nothing
        int region_size;
        // Setting ram_start one above ram_end makes an empty row, which must not add to the
        // growth: with 0xf800 and 0xf7ff the region still grows just to the 0x2000 that the ROM
        // row needs.
        int32_t rom_end, ram_start, ram_end;
        int grown_size;
    };
    const Case cases[] = {
        {"ROM row longer than the region", true, 0x0800, 0x1fff, 0xf800, 0xf7ff, 0x2000},
        {"RAM row beyond the region", true, 0x1000, 0x0fff, 0x1800, 0x1fff, 0x2000},
        {"region already long enough", true, 0x4000, 0x0fff, 0x1800, 0x1fff, 0x4000},
        {"unmapped reads fall back to the region", false, 0x0800, 0x07ff, 0x0800, 0x07ff, 0x10000},
    };
    for (const Case &c : cases) {
        uint8_t *rom_base = nullptr;
        uint8_t *ram_base = nullptr;
        const ReadMapEntry reads[] = {
            {0x0000, c.rom_end, MAP_ROM, &rom_base}, {c.ram_start, c.ram_end, MAP_RAM, &ram_base}, {MAP_END}};
        const WriteMapEntry writes[] = {{c.ram_start, c.ram_end, MAP_RAM}, {MAP_END}};
        const ReadMapEntry no_reads[] = {{MAP_END}};
        const WriteMapEntry no_writes[] = {{MAP_END}};
        std::vector<MachineCpu> cpus = {memory_cpu(Z80, 0, reads, writes)};
        LogCapture log;
        // The 68000 has empty maps and is there for its address width alone. Without it, unmapped
        // Z80 accesses fall back to the region, which therefore has to cover the whole 16-bit bus,
        // and 0x0800 grows to 0x10000.
        MemoryMachine m(
            c.with_68000
                ? std::initializer_list<MachineCpu>{cpus[0], memory_cpu(M68K, 1, no_reads, no_writes)}
                : std::initializer_list<MachineCpu>{cpus[0]},
            {c.region_size, 0x10000});
        // Read before init, since growing may move the region. The last byte of the old size is
        // the one a copy that stops short would lose.
        const uint8_t kept = m.region(0)[c.region_size - 1];
        ASSERT_EQ(m.init(), 1) << c.what;
        EXPECT_EQ(m.length(0), c.grown_size) << c.what;
        EXPECT_EQ(m.region(0)[c.region_size - 1], kept) << c.what;
        EXPECT_EQ(active_ram_base, m.region(0)) << c.what;
        EXPECT_EQ(active_opcode_region, m.region(0)) << c.what;
        EXPECT_EQ(rom_base, m.region(0)) << c.what;
        EXPECT_EQ(ram_base, m.region(0) + c.ram_start) << c.what;
        if (c.grown_size > c.region_size) {
            // Has to come before the write below: in the RAM case the last grown byte and ram_end
            // are the same address, 0x1fff, which would then hold 0x3c.
            EXPECT_EQ(bus16_read_byte(uint32_t(c.grown_size - 1)), 0u) << c.what;
        }
        if (c.ram_end >= c.ram_start) {
            bus16_write_byte(uint32_t(c.ram_end), 0x3c);
            EXPECT_EQ(bus16_read_byte(uint32_t(c.ram_end)), 0x3cu) << c.what;
            EXPECT_EQ(ram_base[c.ram_end - c.ram_start], 0x3c) << c.what;
        }
    }
}

TEST(ExtraRam, SeparateOpcodeRegionGrowsWithItsRegion) {
    const ReadMapEntry reads[] = {{0x0000, 0x3fff, MAP_ROM}, {MAP_END}};
    const WriteMapEntry writes[] = {{0x0000, 0x3fff, MAP_RAMROM}, {MAP_END}};
    const ReadMapEntry no_reads[] = {{MAP_END}};
    const WriteMapEntry no_writes[] = {{MAP_END}};
    MemoryMachine m({memory_cpu(Z80, 0, reads, writes), memory_cpu(M68K, 2, no_reads, no_writes)},
                    {0x1000, 0x1000, 0x100});
    // Has to be set before init, which then finds that op-codes come from another region and grows
    // that one as well, from 0x1000 to 0x4000. A MAP_RAMROM write stores into both, so the byte at
    // 0x3fff proves both are long enough.
    active_opcode_region = m.region(1); // decrypted op-codes of region 0
    ASSERT_EQ(m.init(), 1);
    EXPECT_EQ(m.length(0), 0x4000);
    EXPECT_EQ(m.length(1), 0x4000);
    EXPECT_EQ(active_opcode_region, m.region(1));
    bus16_write_byte(0x3fff, 0x42);
    EXPECT_EQ(m.region(0)[0x3fff], 0x42);
    EXPECT_EQ(m.region(1)[0x3fff], 0x42);
}

TEST(ExtraRam, RunTimeInstallServedBeyondTheRegionIsRefused) {
    const ReadMapEntry reads[] = {{0x000000, 0x00ffff, MAP_ROM}, {MAP_END}};
    const WriteMapEntry writes[] = {{MAP_END}};
    LogCapture log;
    MemoryMachine m({memory_cpu(M68K, 0, reads, writes)}, {0x10000});
    ASSERT_EQ(m.init(), 1);
    log.clear();
    install_memory_read_handler(0, 0x200000, 0x2000ff, MAP_RAM);
    // Starts inside the region but ends two bytes past it. The range is refused as a whole rather
    // than trimmed; the install further down, which stops at 0xffff, is accepted.
    install_memory_write_handler(0, 0x00fff0, 0x010001, MAP_RAM);
    EXPECT_EQ(log.count("Range 0x00200000-0x002000ff lies beyond the 0x10000 bytes of CPU #0's region.\n"),
              1);
    EXPECT_EQ(log.count("Range 0x0000fff0-0x00010001 lies beyond the 0x10000 bytes of CPU #0's region.\n"),
              1);
    EXPECT_EQ(log.count("Failed to install new memory handler.\n"), 2);
    EXPECT_EQ(bus24_read_word(0x200000), 0u);
    install_memory_write_handler(0, 0x00fff0, 0x00ffff, MAP_RAM);
    bus24_write_word(0x00fffe, 0xbeef);
    EXPECT_EQ(bus24_read_word(0x00fffe), 0xbeefu);
}

TEST(MemoryMap, GeometryThatDoesNotFitTheBusIsRefused) {
    const ReadMapEntry reads[] = {{0x0000, 0xffff, MAP_RAM}, {MAP_END}};
    const WriteMapEntry writes[] = {{MAP_END}};
    LogCapture log;
    MemoryMachine m({memory_cpu(M68K, 0, reads, writes)}, {0x10000});
    FakeM68k::ops.page_bits = 12; // too small a table for the 24-bit bus
    // A layout that cannot cover the bus has to stop init with 0, and the log names the CPU, its
    // type and its region.
    EXPECT_EQ(memory_init(), 0);
    EXPECT_EQ(log.count("memory_init: CPU #0 has no usable memory layout (type 2, region 0)\n"), 1);
}

// Unmapped accesses: on a machine of small CPUs they fall back to the region with a warning; once any CPU
// has more than 23 address bits every CPU reads 0 and drops writes.
TEST(MemoryMap, UnmappedWideAndSixteenBitForms) {
    const ReadMapEntry reads[] = {{0x0000, 0x7fff, MAP_ROM}, {MAP_END}};
    const WriteMapEntry writes[] = {{0x0000, 0x7fff, MAP_RAM}, {MAP_END}};
    const ReadMapEntry no_reads[] = {{MAP_END}};
    const WriteMapEntry no_writes[] = {{MAP_END}};
    struct Case {
        bool with_68000;
        uint32_t read;
        bool write_stored;
        const char *read_line;
        const char *write_line;
    };
    // The text "read 01" spells out the value of fill(1, 0x9000), so changing the fixture's
    // pattern means changing this line. With the 68000 present, even the Z80's own warnings use
    // eight-digit addresses and the read value is not printed.
    const Case cases[] = {
        {false, MemoryMachine::fill(1, 0x9000), true,
         "CPU #0 PC 0abc: warning - read 01 from unmapped memory address 9000\n",
         "CPU #0 PC 0abc: warning - write 5a to unmapped memory address 9000\n"},
        {true, 0, false, "CPU #0 PC 00000abc: warning - read unmapped memory address 00009000\n",
         "CPU #0 PC 00000abc: warning - write 5a to unmapped memory address 00009000\n"},
    };
    for (const Case &c : cases) {
        const MachineCpu z80 = memory_cpu(Z80, 1, reads, writes);
        LogCapture log;
        MemoryMachine m(c.with_68000
                            ? std::initializer_list<MachineCpu>{z80, memory_cpu(M68K, 0, no_reads, no_writes)}
                            : std::initializer_list<MachineCpu>{z80},
                        {0x100, 0x10000});
        ASSERT_EQ(m.init(), 1);
        FakeZ80::live.pc = 0x0abc;
        log.clear();
        EXPECT_EQ(bus16_read_byte(0x9000), c.read) << c.with_68000;
        bus16_write_byte(0x9000, 0x5a);
        EXPECT_EQ(m.region(1)[0x9000], c.write_stored ? 0x5a : m.fill(1, 0x9000)) << c.with_68000;
        EXPECT_EQ(log.text(), std::string(c.read_line) + c.write_line);
    }
}

TEST(MemoryContext, EachCpuSeesItsOwnTablesRegionAndPorts) {
    const ReadMapEntry reads0[] = {{0x0000, 0xffff, MAP_RAM}, {MAP_END}};
    const ReadMapEntry reads1[] = {{0x0000, 0x00ff, probe_read<1>}, {0x0100, 0xffff, MAP_RAM}, {MAP_END}};
    const WriteMapEntry writes[] = {{0x0000, 0xffff, MAP_RAM}, {MAP_END}};
    const PortReadEntry ports[] = {{0x00, 0xff, nullptr}, {MAP_END}};
    MachineCpu wide = memory_cpu(Z80, 1, reads1, writes, ports);
    // The flag widens the port mask of this CPU from 0xff to 0xffff. It is added to the type after
    // memory_cpu() has filled in the rest.
    wide.cpu_type |= CPU_FLAG_WIDE_PORTS;
    MemoryMachine m({memory_cpu(Z80, 0, reads0, writes), wide}, {0x10000, 0x10000, 0x10000});
    ASSERT_EQ(m.init(), 1);
    // Init leaves CPU 0 active, so its tables and region can be checked before the first switch.
    EXPECT_EQ(handler_hit(Z80, 0x0010), -1);
    EXPECT_EQ(bus16_read_byte(0x0200), m.fill(0, 0x200));
    EXPECT_EQ(active_port_read_map, nullptr);
    EXPECT_EQ(active_port_mask, 0xffu);
    m.use(1);
    EXPECT_EQ(handler_hit(Z80, 0x0010), 1);
    EXPECT_EQ(bus16_read_byte(0x0200), m.fill(1, 0x200));
    EXPECT_EQ(active_port_read_map, ports);
    EXPECT_EQ(active_port_mask, 0xffffu);
    EXPECT_EQ(bank_base[0], m.region(1));

    // A change of the region base while the CPU ran survives a save and the next switch back.
    active_ram_base = m.region(2);
    memory_save_context(1);
    m.use(0);
    m.use(1);
    EXPECT_EQ(active_ram_base, m.region(2));
    // Region 2 belongs to neither CPU, so reading its pattern shows that RAM reads follow
    // active_ram_base and not the region the CPU was declared with.
    EXPECT_EQ(bus16_read_byte(0x0200), m.fill(2, 0x200));
}

TEST(MemoryBanks, SixteenBitBusReachesBanksThroughTheirHandlers) {
    const ReadMapEntry reads[] = {{0x8000, 0xbfff, MAP_BANK1}, {0x0000, 0xffff, MAP_RAM}, {MAP_END}};
    const WriteMapEntry writes[] = {{0x8000, 0xbfff, MAP_BANK1}, {0x0000, 0xffff, MAP_RAM}, {MAP_END}};
    LogCapture log;
    MemoryMachine m({memory_cpu(Z80, 0, reads, writes)}, {0x10000, 0x1000});
    ASSERT_EQ(m.init(), 1);
    // Until a bank is pointed elsewhere, it shows the part of the region under its own row.
    EXPECT_EQ(bank_base[1], m.region(0) + 0x8000);
    // 0x8005 is byte 5 of the bank, so it now reads region 1 at 0x100 + 5 = 0x105. Region 1 has
    // 0x1000 bytes, fewer than the 0x4000-byte window, so addresses tried here must stay below
    // 0x8f00.
    bank_base[1] = m.region(1) + 0x100;
    EXPECT_EQ(bus16_read_byte(0x8005), m.fill(1, 0x105));
    bus16_write_byte(0x8006, 0xe1);
    EXPECT_EQ(m.region(1)[0x106], 0xe1);

    set_read_bank_handler(1, probe_read<4>);
    uint32_t offset = 0;
    EXPECT_EQ(handler_hit(Z80, 0x8005, &offset), 4);
    EXPECT_EQ(offset, 5u);
    set_read_bank_handler(1, MAP_NOP);
    EXPECT_EQ(bus16_read_byte(0x8005), 0u);
    // MAP_RAM bypasses the bank base and reads region 0 at the full address 0x8005. The base
    // itself is left alone, so going back to MAP_BANK1 finds region 1 at 0x105 again.
    set_read_bank_handler(1, MAP_RAM);
    EXPECT_EQ(bus16_read_byte(0x8005), m.fill(0, 0x8005));
    set_read_bank_handler(1, MAP_BANK1);
    EXPECT_EQ(bus16_read_byte(0x8005), m.fill(1, 0x105));

    // Read and write handlers of a bank are set separately. The ROM warning gives the full address
    // 8007, not the offset 7, and the banked byte stays unchanged.
    set_write_bank_handler(1, MAP_ROM);
    FakeZ80::live.pc = 0x1234;
    log.clear();
    bus16_write_byte(0x8007, 0x11);
    EXPECT_EQ(log.text(), "CPU #0 PC 1234: warning - write 11 to ROM address 8007\n");
    EXPECT_EQ(m.region(1)[0x107], m.fill(1, 0x107));
    set_write_bank_handler(1, MAP_RAM);
    bus16_write_byte(0x8007, 0x12);
    EXPECT_EQ(m.region(0)[0x8007], 0x12);
}

uint32_t last_port = 0;
int last_port_handler = 0;
// The result carries the id, so port 1 returns 0x41. Ids start at 1 because the tests use 0 in
// last_port_handler for "none ran".
template <int N> uint32_t port_in(uint32_t port) {
    last_port_handler = N;
    last_port = port;
    return 0x40 + N;
}
template <int N> void port_out(uint32_t port, uint32_t) {
    last_port_handler = N;
    last_port = port;
}

TEST(IoPorts, NarrowZ80PortsSearchTheLowByteAndPort10000IsUnmasked) {
    const PortReadEntry reads[] = {{0x0034, 0x0034, port_in<1>},
                                   {0x1234, 0x1234, port_in<2>},
                                   {0x0040, 0x004f, nullptr},
                                   {0x0060, 0x006f, port_in<3>},
                                   {MAP_END}};
    const PortWriteEntry writes[] = {
        {0x0034, 0x0034, port_out<1>}, {0x10000, 0x10000, port_out<4>}, {MAP_END}};
    const PortWriteEntry writes_without_10000[] = {{0x0034, 0x0034, port_out<1>}, {MAP_END}};
    const ReadMapEntry no_reads[] = {{MAP_END}};
    const WriteMapEntry no_writes[] = {{MAP_END}};
    struct Case {
        uint32_t cpu_type;
        const PortWriteEntry *write_map;
        bool write;
        uint32_t port;
        int handler; // 0: none ran
        uint32_t offset;
        uint32_t result;
        const char *log;
    };
    // A narrow Z80 looks up the low byte: 0x1234 becomes 0x34 and hits row 1, and 0x0165 becomes
    // 0x65, offset 5 from 0x60. With wide ports or on the 68000, 0x1234 is searched whole and hits
    // row 2. A null handler, as for 0x45, reads 0 silently, while a port in no row warns. Port
    // 0x10000 without a row is dropped without a warning.
    const Case cases[] = {
        {Z80, writes, false, 0x1234, 1, 0, 0x41, ""},
        {Z80 | CPU_FLAG_WIDE_PORTS, writes, false, 0x1234, 2, 0, 0x42, ""},
        {Z80 | CPU_FLAG_WIDE_PORTS, writes, false, 0x0034, 1, 0, 0x41, ""},
        {M68K, writes, false, 0x1234, 2, 0, 0x42, ""},
        {Z80, writes, false, 0x0045, 0, 0, 0, ""},
        {Z80, writes, false, 0x0165, 3, 5, 0x43, ""},
        {Z80, writes, false, 0x0050, 0, 0, 0, "CPU #0 PC 0abc: warning - read unmapped I/O port 50\n"},
        {Z80, writes, true, 0x1234, 1, 0, 0, ""},
        {Z80, writes, true, 0x10000, 4, 0, 0, ""},
        {Z80, writes_without_10000, true, 0x10000, 0, 0, 0, ""},
        {Z80, writes, true, 0x0099, 0, 0, 0, "CPU #0 PC 0abc: warning - write 5a to unmapped I/O port 99\n"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        MemoryMachine m({memory_cpu(c.cpu_type, 0, no_reads, no_writes, reads, c.write_map)}, {0x10000});
        ASSERT_EQ(m.init(), 1);
        FakeZ80::live.pc = FakeM68k::live.pc = 0x0abc;
        log.clear();
        last_port_handler = 0;
        // A handler that runs in these cases often stores offset 0, so the marker must be
        // something else, or a handler that stored nothing would pass.
        last_port = 0xdead;
        uint32_t result = 0;
        if (c.write)
            io_port_write(c.port, 0x5a);
        else
            result = io_port_read(c.port);
        EXPECT_EQ(last_port_handler, c.handler) << std::hex << c.port;
        if (c.handler != 0) {
            EXPECT_EQ(last_port, c.offset) << std::hex << c.port;
        }
        EXPECT_EQ(result, c.result) << std::hex << c.port;
        EXPECT_EQ(log.text(), c.log) << std::hex << c.port;
    }
}

TEST(IoPorts, CpuWithoutPortMapsWarnsAndReadsZero) {
    const ReadMapEntry no_reads[] = {{MAP_END}};
    const WriteMapEntry no_writes[] = {{MAP_END}};
    LogCapture log;
    MemoryMachine m({memory_cpu(Z80, 0, no_reads, no_writes)}, {0x10000});
    ASSERT_EQ(m.init(), 1);
    log.clear();
    // Three accesses give two log lines: port 0x10000 stays silent even when the CPU has no port
    // map at all.
    EXPECT_EQ(io_port_read(0x12), 0u);
    io_port_write(0x13, 0x01);
    io_port_write(0x10000, 0x01);
    EXPECT_EQ(log.text(), "CPU #0 PC 0000: warning - read unmapped I/O port 12\n"
                          "CPU #0 PC 0000: warning - write 01 to unmapped I/O port 13\n");
}

} // namespace

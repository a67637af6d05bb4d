// Cost of one bus access: bus24 bytes, words and longs on RAM, ROM and handler ranges, and bus16 bytes,
// on a 68000-like and a Z80-like CPU whose rows carry the real bus functions, beside the same walk over a
// plain host array. Items are accesses.
#include <benchmark/benchmark.h>

#include <vector>

#include "../tests/core/memory_fixture.h"

namespace {

uint32_t io_value;
uint32_t io_read(uint32_t offset) {
    return io_value + offset;
}
void io_write(uint32_t offset, uint32_t data) {
    io_value = offset ^ data;
}

const ReadMapEntry m68k_reads[] = {
    {0x000000, 0x0fffff, MAP_ROM}, {0x100000, 0x10ffff, MAP_BANK1}, {0x300000, 0x30ffff, io_read}, {MAP_END}};
const WriteMapEntry m68k_writes[] = {{0x000000, 0x0fffff, MAP_ROM},
                                     {0x100000, 0x10ffff, MAP_BANK1},
                                     {0x300000, 0x30ffff, io_write},
                                     {MAP_END}};
const ReadMapEntry z80_reads[] = {
    {0x0000, 0x7fff, MAP_ROM}, {0x8000, 0xbfff, io_read}, {0xc000, 0xffff, MAP_RAM}, {MAP_END}};
const WriteMapEntry z80_writes[] = {{0x8000, 0xbfff, io_write}, {0xc000, 0xffff, MAP_RAM}, {MAP_END}};

// RAM is bank 1 (the work RAM of the board), ROM the region; both are direct elements.
enum Range : uint32_t { RAM = 0x100000, ROM = 0x000000, IO = 0x300000 };

template <int Size> uint32_t read24(uint32_t a) {
    if constexpr (Size == 1) return bus24_read_byte(a);
    if constexpr (Size == 2) return bus24_read_word(a);
    return bus24_read_long(a);
}
template <int Size> void write24(uint32_t a, uint32_t d) {
    if constexpr (Size == 1) bus24_write_byte(a, d);
    if constexpr (Size == 2) bus24_write_word(a, d);
    if constexpr (Size == 4) bus24_write_long(a, d);
}

// Walks 64 KB of the range in steps of the access size.
template <int Size, bool Write> void bus24(benchmark::State &state, uint32_t range) {
    MemoryMachine m({memory_cpu(CPU_68000, 0, m68k_reads, m68k_writes)}, {0x100000});
    m.init();
    std::vector<uint8_t> work_ram(0x10000);
    bank_base[1] = work_ram.data();
    uint32_t a = 0, sum = 0;
    for (auto _ : state) {
        if constexpr (Write)
            write24<Size>(range + a, a);
        else
            sum += read24<Size>(range + a);
        a = (a + Size) & 0xffff;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(work_ram.data());
    state.SetItemsProcessed(state.iterations());
}

template <bool Write> void bus16(benchmark::State &state, uint32_t base) {
    MemoryMachine m({memory_cpu(CPU_Z80, 0, z80_reads, z80_writes)}, {0x10000});
    m.init();
    uint32_t a = 0, sum = 0;
    for (auto _ : state) {
        if constexpr (Write)
            bus16_write_byte(base + a, a);
        else
            sum += bus16_read_byte(base + a);
        a = (a + 1) & 0x3fff;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(m.region(0));
    state.SetItemsProcessed(state.iterations());
}

// For scale: the same walk over a plain host array, which is what a RAM element's fast path comes down to.
template <bool Write> void plain_word(benchmark::State &state, uint32_t) {
    std::vector<uint16_t> ram(0x8000);
    uint32_t a = 0, sum = 0;
    for (auto _ : state) {
        if constexpr (Write)
            ram[a] = uint16_t(a);
        else
            sum += ram[a];
        a = (a + 1) & 0x7fff;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(ram.data());
    state.SetItemsProcessed(state.iterations());
}

struct Entry {
    const char *name;
    void (*run)(benchmark::State &, uint32_t);
    uint32_t base;
};
const Entry entries[] = {
    {"bus24_read_byte/ram", bus24<1, false>, RAM},
    {"bus24_read_word/ram", bus24<2, false>, RAM},
    {"bus24_read_long/ram", bus24<4, false>, RAM},
    {"bus24_write_byte/ram", bus24<1, true>, RAM},
    {"bus24_write_word/ram", bus24<2, true>, RAM},
    {"bus24_write_long/ram", bus24<4, true>, RAM},
    {"bus24_read_byte/rom", bus24<1, false>, ROM},
    {"bus24_read_word/rom", bus24<2, false>, ROM},
    {"bus24_read_long/rom", bus24<4, false>, ROM},
    {"bus24_write_word/rom", bus24<2, true>, ROM},
    {"bus24_read_byte/handler", bus24<1, false>, IO},
    {"bus24_read_word/handler", bus24<2, false>, IO},
    {"bus24_read_long/handler", bus24<4, false>, IO},
    {"bus24_write_byte/handler", bus24<1, true>, IO},
    {"bus24_write_word/handler", bus24<2, true>, IO},
    {"bus24_write_long/handler", bus24<4, true>, IO},
    {"bus16_read_byte/ram", bus16<false>, 0xc000},
    {"bus16_write_byte/ram", bus16<true>, 0xc000},
    {"bus16_read_byte/rom", bus16<false>, 0x0000},
    {"bus16_read_byte/handler", bus16<false>, 0x8000},
    {"bus16_write_byte/handler", bus16<true>, 0x8000},
    {"plain_read_word/host_array", plain_word<false>, 0},
    {"plain_write_word/host_array", plain_word<true>, 0},
};
// ROM writes are refused through rom_write (with the error log closed, as in a normal run).
const bool registered = [] {
    for (const Entry &e : entries)
        benchmark::RegisterBenchmark(e.name, e.run, e.base);
    return true;
}();

} // namespace

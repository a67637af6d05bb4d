// Emulated 68000 speed on a mixed loop from RAM: moves between registers and memory, ALU work, compares,
// branches and a subroutine call. Reports emulated cycles per host second, and how many 12 MHz 68000s
// that keeps at real time (`x_realtime`); beside a plain copy of the Neo Geo's 64 KiB work RAM.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_support.h"
#include "cpu/m68000/asmintf.h"
#include "cpuintrf.h"
#include "driver.h"
#include "memory.h"

namespace {

constexpr uint32_t RAM_SIZE = 0x100000;
constexpr int CLOCK = 12000000; // the board's 68000

// The loop, hand-assembled at 0x1000:
//   loop: move.w  (a0)+,d1        3218
//         add.w   d1,d0           d041
//         move.l  d0,(a1)         2280
//         addq.l  #1,d2           5282
//         lsl.w   #2,d1           e549
//         and.w   #0x00ff,d1      c27c 00ff
//         cmp.w   d1,d3           b641
//         beq.s   skip            6702
//         move.w  d1,d3           3601
//   skip: lea     (4,a1),a1       43e9 0004
//         bsr.s   sub             6110
//         dbf     d4,loop         51cc ffe4
//         lea     0x2000.w,a0     41f8 2000
//         lea     0x4000.w,a1     43f8 4000
//         moveq   #63,d4          783f
//         bra.s   loop            60d6
//   sub:  eor.l   d2,d0           b580
//         tst.b   d0              4a00
//         rts                     4e75
constexpr uint16_t PROGRAM[] = {0x3218, 0xd041, 0x2280, 0x5282, 0xe549, 0xc27c, 0x00ff, 0xb641,
                                0x6702, 0x3601, 0x43e9, 0x0004, 0x6110, 0x51cc, 0xffe4, 0x41f8,
                                0x2000, 0x43f8, 0x4000, 0x783f, 0x60d6, 0xb580, 0x4a00, 0x4e75};

void m68000_mixed_loop(benchmark::State &state) {
    std::vector<uint8_t> ram(RAM_SIZE);
    const ReadMapEntry read_map[] = {{0, int32_t(RAM_SIZE - 1), MAP_RAM}, {MAP_END}};
    const WriteMapEntry write_map[] = {{0, int32_t(RAM_SIZE - 1), MAP_RAM}, {MAP_END}};
    MachineSpec spec{};
    GameEntry game{};
    spec.cpu[0].cpu_type = CPU_68000;
    spec.cpu[0].cpu_clock = CLOCK;
    spec.cpu[0].memory_read = read_map;
    spec.cpu[0].memory_write = write_map;
    game.name = "m68000bench";
    game.machine = &spec;
    current_game = &game;
    current_spec = &spec;
    active_machine->memory_region[0] = ram.data();
    active_machine->memory_region_length[0] = int(RAM_SIZE);
    active_opcode_region = nullptr;
    if (memory_init() != 1) {
        state.SkipWithError("memory_init failed");
        return;
    }
    memory_set_context(0);
    auto poke16 = [&](uint32_t a, uint16_t v) { std::memcpy(&ram[a], &v, 2); };
    poke16(0, 0);
    poke16(2, 0x8000); // stack
    poke16(4, 0);
    poke16(6, 0x1000); // start
    for (size_t i = 0; i < sizeof PROGRAM / 2; ++i)
        poke16(0x1000 + 2 * uint32_t(i), PROGRAM[i]);
    m68000_reset(nullptr);
    m68000_set_register(M68000_A0, 0x2000);
    m68000_set_register(M68000_A0 + 1, 0x4000);
    m68000_set_register(M68000_D0 + 4, 63);

    constexpr int SLICE = 200000; // a Neo Geo frame at 12 MHz
    int64_t cycles = 0;
    for (auto _ : state) {
        bus24_set_opcode_base(m68000_get_pc());
        cycles += m68000_execute(SLICE);
    }
    state.counters["emulated_cycles_per_second"] =
        benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(double(cycles) / CLOCK, benchmark::Counter::kIsRate);
    memory_shutdown();
    active_machine->memory_region[0] = nullptr;
    current_spec = nullptr;
    current_game = nullptr;
}
BENCHMARK(m68000_mixed_loop)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plain_memcpy, work_ram_64k, 0x10000, nullptr)->Unit(benchmark::kMicrosecond);

} // namespace

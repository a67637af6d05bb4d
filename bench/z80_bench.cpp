// Emulated Z80 speed: a mixed loop of loads, ALU, index, bit, stack, call, port and branch instructions
// running from RAM through the real memory system, as a sound driver's main loop would. Reports emulated
// cycles per host second, and how many 6 MHz Z80s that keeps at real time (`x_realtime`); beside a plain
// copy of the Z80's whole 64 KiB address space.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "../tests/core/test_machine.h"
#include "bench_support.h"
#include "cpu/z80/z80.h"
#include "memory.h"

namespace {

uint32_t port_sink;
void port_write(uint32_t port, uint32_t data) {
    port_sink += port ^ data;
}

const ReadMapEntry reads[] = {{0x0000, 0xffff, MAP_RAM}, {MAP_END}};
const WriteMapEntry writes[] = {{0x0000, 0xffff, MAP_RAM}, {MAP_END}};
const PortWriteEntry port_writes[] = {{0x00, 0xff, port_write}, {MAP_END}};

constexpr int CLOCK = 6000000; // the board's sound CPU
constexpr uint16_t ORG = 0x0100;
// clang-format off
const uint8_t program[] = {
    0x21, 0x00, 0x80,       // 0100 LD HL,8000h
    0x11, 0x00, 0x90,       // 0103 LD DE,9000h
    0x06, 0x40,             // 0106 LD B,40h
    0xdd, 0x21, 0x00, 0xa0, // 0108 LD IX,A000h
    0x7e,                   // 010C loop: LD A,(HL)
    0x81,                   // 010D ADD A,C
    0x12,                   // 010E LD (DE),A
    0xee, 0x5a,             // 010F XOR 5Ah
    0x4f,                   // 0111 LD C,A
    0x23,                   // 0112 INC HL
    0x13,                   // 0113 INC DE
    0xc5,                   // 0114 PUSH BC
    0xdd, 0x7e, 0x02,       // 0115 LD A,(IX+2)
    0x07,                   // 0118 RLCA
    0xe6, 0x0f,             // 0119 AND 0Fh
    0xcd, 0x2e, 0x01,       // 011B CALL 012Eh
    0xc1,                   // 011E POP BC
    0xcb, 0x5f,             // 011F BIT 3,A
    0x28, 0x02,             // 0121 JR Z,0125h
    0xd3, 0x04,             // 0123 OUT (04h),A
    0xdd, 0x34, 0x03,       // 0125 INC (IX+3)
    0x10, 0xe2,             // 0128 DJNZ loop
    0xc3, 0x00, 0x01,       // 012A JP 0100h
    0x00,                   // 012D
    0xcb, 0x3f,             // 012E SRL A
    0x88,                   // 0130 ADC A,B
    0xc9,                   // 0131 RET
};
// clang-format on

void Z80MixedLoop(benchmark::State &state) {
    static TestMachine machine({test_cpu(CPU_Z80, CLOCK)});
    MachineCpu &cpu = machine.spec.cpu[0];
    cpu.memory_read = reads;
    cpu.memory_write = writes;
    cpu.port_write = port_writes;
    active_machine->memory_region[0] = static_cast<uint8_t *>(std::calloc(0x10000, 1));
    active_machine->memory_region_length[0] = 0x10000;
    machine.bind();
    if (cpu_init() != 0 || memory_init() != 1) {
        state.SkipWithError("machine did not start");
        return;
    }
    cpu_set_active(0);
    memory_set_context(0);
    std::memcpy(active_machine->memory_region[0] + ORG, program, sizeof program);
    z80_reset(nullptr);
    z80_set_pc(ORG);
    z80_set_sp(0xf000);

    constexpr int SLICE = 100000; // one timeslice of a 6 MHz Z80 at 60 frames a second
    int64_t cycles = 0;
    for (auto _ : state)
        cycles += z80_execute(SLICE);
    benchmark::DoNotOptimize(port_sink);
    state.counters["emulated_cycles_per_second"] =
        benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(double(cycles) / CLOCK, benchmark::Counter::kIsRate);

    memory_shutdown();
    std::free(active_machine->memory_region[0]);
    active_machine->memory_region[0] = nullptr;
    active_machine->memory_region_length[0] = 0;
}
BENCHMARK(Z80MixedLoop);
BENCHMARK_CAPTURE(plain_memcpy, address_space_64k, 0x10000, nullptr);

} // namespace

// A Z80 on a 64K RAM map with a port map that records every access, built by the real memory system: the
// least machine the core's tests need. Programs are spelled out as bytes and run from ORG.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../core/test_machine.h"
#include "cpu/z80/z80.h"
#include "errorlog.h"
#include "memory.h"

namespace z80test {

constexpr uint16_t ORG = 0x0100;

struct PortAccess {
    uint32_t port;
    uint32_t value;
    bool write;
    bool operator==(const PortAccess &) const = default;
};

inline std::vector<PortAccess> port_log;
inline std::map<uint32_t, uint8_t> port_input; // what a port read returns; 0xff when not listed
inline int irq_vector = 0xff;                  // what the acknowledge callback returns
inline int acknowledges = 0;
inline void (*on_port_write)() = nullptr; // runs inside every port write

inline uint32_t port_read(uint32_t port) {
    auto it = port_input.find(port);
    uint8_t v = it == port_input.end() ? 0xff : it->second;
    port_log.push_back({port, v, false});
    return v;
}
inline void port_write(uint32_t port, uint32_t data) {
    port_log.push_back({port, data, true});
    if (on_port_write) on_port_write();
}

inline const PortReadEntry port_reads[] = {{0, 0xffff, port_read}, {MAP_END}};
inline const PortWriteEntry port_writes[] = {{0, 0xffff, port_write}, {MAP_END}};

inline int acknowledge(int) {
    acknowledges++;
    return irq_vector;
}

inline const ReadMapEntry ram_reads[] = {{0x0000, 0xffff, MAP_RAM}, {MAP_END}};
inline const WriteMapEntry ram_writes[] = {{0x0000, 0xffff, MAP_RAM}, {MAP_END}};

inline TestMachine &machine() {
    static TestMachine m({test_cpu(CPU_Z80, 6000000)});
    return m;
}

inline uint8_t *ram() {
    return active_machine->memory_region[0];
}

// A fresh machine: RAM cleared (or the maps given), ports recorded, the CPU reset (with a daisy chain when
// given) and every register that reset keeps cleared too.
inline void start(bool wide_ports = true, const Z80DaisyChainEntry *daisy = nullptr,
                  const ReadMapEntry *reads = ram_reads, const WriteMapEntry *writes = ram_writes) {
    MachineCpu &cpu = machine().spec.cpu[0];
    cpu.cpu_type = CPU_Z80 | (wide_ports ? CPU_FLAG_WIDE_PORTS : 0);
    cpu.memory_region = 0;
    cpu.memory_read = reads;
    cpu.memory_write = writes;
    cpu.port_read = port_reads;
    cpu.port_write = port_writes;
    if (active_machine->memory_region[0] == nullptr) {
        active_machine->memory_region[0] = static_cast<uint8_t *>(std::calloc(0x10000, 1));
        active_machine->memory_region_length[0] = 0x10000;
    }
    machine().bind();
    ASSERT_EQ(cpu_init(), 0);
    ASSERT_EQ(memory_init(), 1);
    cpu_set_active(0);
    memory_set_context(0);
    std::memset(ram(), 0, 0x10000);
    port_log.clear();
    port_input.clear();
    irq_vector = 0xff;
    acknowledges = 0;
    on_port_write = nullptr;
    Z80Context zero{};
    z80_set_context(&zero);
    z80_reset(const_cast<Z80DaisyChainEntry *>(daisy));
    z80_set_irq_callback(acknowledge);
}

inline void poke(uint16_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes)
        ram()[at++] = b;
}

inline uint32_t reg(int n) {
    return z80_get_register(n);
}
inline uint16_t word_at(uint16_t a) {
    return static_cast<uint16_t>(ram()[a] | ram()[static_cast<uint16_t>(a + 1)] << 8);
}
inline void set(int n, uint32_t v) {
    z80_set_register(n, v);
}

// Runs exactly one instruction (a budget of 1) and returns its cycles.
inline int step() {
    return z80_execute(1);
}

struct RegVal {
    int reg;
    uint32_t value;
};
struct MemVal {
    uint16_t addr;
    uint8_t value;
};

// One instruction from a fresh machine: registers and memory set, the code at ORG run for one step, then
// registers, memory and cycles compared.
struct Case {
    const char *name;
    std::vector<uint8_t> code;
    std::vector<RegVal> before;
    std::vector<MemVal> mem;
    std::vector<RegVal> after;
    std::vector<MemVal> mem_after;
    int cycles;
};

// Loads a program at ORG and points PC at it.
inline void load(const std::vector<uint8_t> &code) {
    for (size_t i = 0; i < code.size(); i++)
        ram()[static_cast<uint16_t>(ORG + i)] = code[i];
    z80_set_pc(ORG);
}
inline void set_all(const std::vector<RegVal> &regs) {
    for (const RegVal &r : regs)
        set(r.reg, r.value);
}
inline void expect_regs(const std::vector<RegVal> &regs) {
    for (const RegVal &r : regs)
        EXPECT_EQ(reg(r.reg), r.value) << "register " << r.reg;
}

inline void run_case(const Case &c) {
    SCOPED_TRACE(c.name);
    start();
    for (const MemVal &m : c.mem)
        ram()[m.addr] = m.value;
    load(c.code);
    set_all(c.before);
    EXPECT_EQ(step(), c.cycles);
    expect_regs(c.after);
    for (const MemVal &m : c.mem_after)
        EXPECT_EQ(ram()[m.addr], m.value) << "address " << m.addr;
}

inline void run_cases(const std::vector<Case> &cases) {
    for (const Case &c : cases)
        run_case(c);
}

} // namespace z80test

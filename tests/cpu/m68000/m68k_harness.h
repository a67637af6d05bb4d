// A 68000 on a small memory map built by the real memory_init: 1 MiB of RAM in region 0 from address 0,
// a 64 KiB bank at 0x300000 and a logging device at 0x400000. Programs are assembled with the m68k cross
// assembler (or spelled as words) and run a given number of instructions or cycles.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "cpu/m68000/asmintf.h"
#include "cpu/m68000/m68000.h"
#include "cpuintrf.h"
#include "driver.h"
#include "memory.h"

namespace m68ktest {

constexpr uint32_t RAM_SIZE = 0x100000;
constexpr uint32_t BANK_START = 0x300000;
constexpr uint32_t BANK_SIZE = 0x10000;
constexpr uint32_t IO_START = 0x400000;
constexpr uint32_t IO_END = 0x4000ff;
constexpr uint32_t CODE = 0x1000;  // where programs start
constexpr uint32_t STACK = 0x8000; // initial supervisor stack
constexpr uint32_t USER_STACK = 0x7000;

// What the device at IO_START saw, in order: 'R' or 'W', offset, data.
struct IoAccess {
    char kind;
    uint32_t offset;
    uint32_t data;
    bool operator==(const IoAccess &) const = default;
};
inline std::vector<IoAccess> io_log;
inline uint16_t io_value = 0x1234; // what every device read returns

inline uint32_t io_read(uint32_t offset) {
    io_log.push_back({'R', offset, 0});
    return io_value;
}
inline int io_latch_level = 0; // a device write latches this level (0: none)
inline void io_write(uint32_t offset, uint32_t data) {
    io_log.push_back({'W', offset, data});
    if (io_latch_level) m68000_set_irq_line(io_latch_level, LINE_ASSERT);
}

inline std::vector<int> acknowledged; // levels passed to the acknowledge callback
inline int ack_latch_level = 0;       // the next acknowledge latches this level (0: none)
inline int acknowledge(int level) {
    acknowledged.push_back(level);
    if (ack_latch_level) m68000_set_irq_line(ack_latch_level, LINE_ASSERT);
    ack_latch_level = 0;
    return 0;
}

// Assembles 68000 source at address CODE into words (cached: the assembler runs once per text).
inline std::vector<uint16_t> assemble(const std::string &source) {
    static std::map<std::string, std::vector<uint16_t>> cache;
    if (auto it = cache.find(source); it != cache.end()) return it->second;
    char dir[] = "/tmp/m68ktestXXXXXX";
    if (!mkdtemp(dir)) ADD_FAILURE() << "no temporary directory";
    const std::string base = std::string(dir) + "/p";
    {
        std::ofstream s(base + ".s");
        s << "\t.org 0\n" << source << "\n";
    }
    const std::string cmd = "m68k-linux-gnu-as -m68000 --register-prefix-optional -o " + base + ".o " + base +
                            ".s 2>" + base + ".err && m68k-linux-gnu-objcopy -O binary -j .text " + base +
                            ".o " + base + ".bin";
    std::vector<uint16_t> words;
    if (std::system(cmd.c_str()) != 0) {
        std::ifstream e(base + ".err");
        std::stringstream err;
        err << e.rdbuf();
        ADD_FAILURE() << "assembler failed on:\n" << source << "\n" << err.str();
    } else {
        std::ifstream b(base + ".bin", std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(b)),
                                         std::istreambuf_iterator<char>());
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            words.push_back(uint16_t(bytes[i] << 8 | bytes[i + 1]));
    }
    std::system(("rm -rf " + std::string(dir)).c_str());
    cache[source] = words;
    return words;
}

// CCR bits.
constexpr uint32_t X = 0x10, N = 0x08, Z = 0x04, V = 0x02, C = 0x01;

// Register numbers of the context's array.
enum : int { D0, D1, D2, D3, D4, D5, D6, D7, A0, A1, A2, A3, A4, A5, A6, A7 };

// Exception vector n points at VECTORS + 16 n.
constexpr uint32_t VECTORS = 0x10000;
constexpr uint32_t handler_of(unsigned vector) {
    return VECTORS + 16 * vector;
}

struct Mem {
    uint32_t address;
    int size; // 1, 2 or 4
    uint32_t value;
};
using Regs = std::vector<std::pair<int, uint32_t>>;

// One instruction (or a few) from a given state to an expected one.
struct Case {
    const char *name;
    std::string source; // assembled at CODE
    Regs regs_in;
    uint32_t ccr_in;
    std::vector<Mem> mem_in;
    Regs regs_out;
    uint32_t ccr_out;
    std::vector<Mem> mem_out;
    int cycles;
    int steps = 1;
};

// Words spelled out where the assembler would pick another encoding.
inline std::string words(std::initializer_list<uint16_t> list) {
    std::string s = "\t.word ";
    bool first = true;
    for (uint16_t w : list) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%s0x%04x", first ? "" : ",", w);
        s += buffer;
        first = false;
    }
    return s;
}

class Cpu : public ::testing::Test {
  protected:
    std::vector<uint8_t> ram = std::vector<uint8_t>(RAM_SIZE);
    std::vector<uint8_t> bank = std::vector<uint8_t>(BANK_SIZE);
    ReadMapEntry read_map[4] = {{0x000000, int32_t(RAM_SIZE - 1), MAP_RAM},
                                {int32_t(BANK_START), int32_t(BANK_START + BANK_SIZE - 1), MAP_BANK1},
                                {int32_t(IO_START), int32_t(IO_END), io_read},
                                {MAP_END}};
    WriteMapEntry write_map[4] = {{0x000000, int32_t(RAM_SIZE - 1), MAP_RAM},
                                  {int32_t(BANK_START), int32_t(BANK_START + BANK_SIZE - 1), MAP_BANK1},
                                  {int32_t(IO_START), int32_t(IO_END), io_write},
                                  {MAP_END}};
    MachineSpec spec{};
    GameEntry game{};

    void SetUp() override {
        cpu_core_table[CPU_68000] = &m68000_cpu_ops;
        spec.cpu[0].cpu_type = CPU_68000;
        spec.cpu[0].cpu_clock = 12000000;
        spec.cpu[0].memory_region = 0;
        spec.cpu[0].memory_read = read_map;
        spec.cpu[0].memory_write = write_map;
        game.name = "m68ktest";
        game.machine = &spec;
        current_game = &game;
        current_spec = &spec;
        active_machine->memory_region[0] = ram.data();
        active_machine->memory_region_length[0] = int(RAM_SIZE);
        active_opcode_region = nullptr; // no decrypted op-code region
        ASSERT_EQ(memory_init(), 1);
        memory_set_context(0);
        bank_base[1] = bank.data();
        io_log.clear();
        acknowledged.clear();
        io_latch_level = ack_latch_level = 0;
        poke32(0, STACK);
        poke32(4, CODE);
        for (unsigned v = 2; v < 64; ++v) {
            poke32(4 * v, handler_of(v));
            for (uint32_t i = 0; i < 16; i += 2)
                poke16(handler_of(v) + i, 0x4e71); // NOPs
        }
        reset();
    }
    void TearDown() override {
        memory_shutdown();
        active_machine->memory_region[0] = nullptr;
        active_machine->memory_region_length[0] = 0;
        current_spec = nullptr;
        current_game = nullptr;
    }

    // Host-order words: the byte at 68000 address a lies at host offset a ^ 1.
    uint8_t *host(uint32_t a) {
        return a >= BANK_START && a < BANK_START + BANK_SIZE ? &bank[a - BANK_START] : &ram[a];
    }
    void poke8(uint32_t a, uint8_t v) { *host(a ^ 1) = v; }
    uint8_t peek8(uint32_t a) { return *host(a ^ 1); }
    void poke16(uint32_t a, uint16_t v) { std::memcpy(host(a), &v, 2); }
    uint16_t peek16(uint32_t a) {
        uint16_t v;
        std::memcpy(&v, host(a), 2);
        return v;
    }
    void poke32(uint32_t a, uint32_t v) {
        poke16(a, uint16_t(v >> 16));
        poke16(a + 2, uint16_t(v));
    }
    uint32_t peek32(uint32_t a) { return uint32_t(peek16(a)) << 16 | peek16(a + 2); }
    void load(uint32_t a, const std::vector<uint16_t> &words) {
        for (size_t i = 0; i < words.size(); ++i)
            poke16(a + 2 * uint32_t(i), words[i]);
    }
    // Assembles source and puts it at CODE; returns the number of words.
    size_t program(const std::string &source, uint32_t at = CODE) {
        const auto words = assemble(source);
        load(at, words);
        return words.size();
    }

    // The scheduler's steps: reset, then the acknowledge callback.
    void reset() {
        m68000_cpu_ops.reset(nullptr);
        m68000_cpu_ops.set_irq_callback(acknowledge);
    }
    // One slice as the scheduler runs it: op-code base for the PC, then execute.
    int execute(int cycles) {
        m68000_cpu_ops.set_opcode_base(m68000_cpu_ops.get_pc());
        return m68000_cpu_ops.execute(cycles);
    }
    // Runs n instructions (a budget of 0 runs exactly one) and gives the cycles they took.
    int step(int n = 1) {
        int total = 0;
        for (int i = 0; i < n; ++i)
            total += execute(0);
        return total;
    }

    uint32_t &d(int n) { return m68000_regs.r[n]; }
    uint32_t &a(int n) { return m68000_regs.r[8 + n]; }
    uint32_t pc() { return m68000_regs.pc; }
    // The live status register as a program reads it (valid between slices).
    uint32_t sr() { return m68000_regs.sr_high << 8 | (m68000_regs.x & 1) << 4 | (m68000_regs.flags & 0xf); }
    uint32_t ccr() { return sr() & 0x1f; }
    void set_ccr(uint32_t ccr) {
        m68000_regs.x = (ccr >> 4) & 1;
        m68000_regs.flags = ccr & 0xf;
    }
    void poke(const Mem &m) {
        if (m.size == 1)
            poke8(m.address, uint8_t(m.value));
        else if (m.size == 2)
            poke16(m.address, uint16_t(m.value));
        else
            poke32(m.address, m.value);
    }
    uint32_t peek(const Mem &m) {
        return m.size == 1 ? peek8(m.address) : m.size == 2 ? peek16(m.address) : peek32(m.address);
    }

    // Runs a case from a fresh reset: registers, CCR and memory in, then checks cycles, registers, CCR and
    // memory out.
    void run(const Case &c) {
        SCOPED_TRACE(c.name);
        reset();
        program(c.source);
        for (auto [r, v] : c.regs_in)
            m68000_regs.r[r] = v;
        set_ccr(c.ccr_in);
        for (const Mem &m : c.mem_in)
            poke(m);
        EXPECT_EQ(step(c.steps), c.cycles) << "cycles";
        for (auto [r, v] : c.regs_out)
            EXPECT_EQ(m68000_regs.r[r], v)
                << (r < 8 ? "D" : "A") << (r & 7) << std::hex << " = 0x" << m68000_regs.r[r];
        EXPECT_EQ(ccr(), c.ccr_out) << "ccr";
        for (const Mem &m : c.mem_out)
            EXPECT_EQ(peek(m), m.value) << std::hex << "memory at 0x" << m.address;
    }
    void run(const std::vector<Case> &cases) {
        for (const Case &c : cases)
            run(c);
    }

    // The frame an exception pushed: SR word, then the PC.
    uint32_t stacked_sr() { return peek16(a(7)); }
    uint32_t stacked_pc() { return peek32(a(7) + 2); }

    // Supervisor (the reset state) or user mode with its own stack.
    void user_mode() {
        m68000_regs.sr_high &= ~0x20u;
        m68000_regs.isp = a(7);
        a(7) = USER_STACK;
    }
};

} // namespace m68ktest

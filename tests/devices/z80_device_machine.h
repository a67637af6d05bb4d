// A running machine for the Z80 peripherals: one Z80 on 64K of RAM with a port map of the test's choice,
// a daisy chain given as its reset parameter, and programs assembled with z80asm while the test runs.
// Devices report their daisy state through daisy_report, which latches device x 256 + state as the
// line's vector and asserts the line at once, as a device on the Z80's own bus does.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../cpu/z80/z80_fixture.h"

namespace devtest {

// Assembles Z80 source text; an empty result means the assembler failed (its messages are printed).
inline std::vector<uint8_t> assemble(const std::string &source) {
    char dir[] = "/tmp/zarv_z80asm_XXXXXX";
    if (mkdtemp(dir) == nullptr) return {};
    std::string src = std::string(dir) + "/prog.asm", bin = std::string(dir) + "/prog.bin";
    if (FILE *f = std::fopen(src.c_str(), "w")) {
        std::fputs(source.c_str(), f);
        std::fclose(f);
    }
    std::string cmd = "z80asm -o " + bin + " " + src + " < /dev/null";
    std::vector<uint8_t> out;
    if (std::system(cmd.c_str()) == 0) {
        if (FILE *f = std::fopen(bin.c_str(), "rb")) {
            for (int ch; (ch = std::fgetc(f)) != EOF;)
                out.push_back(static_cast<uint8_t>(ch));
            std::fclose(f);
        }
    }
    std::remove(src.c_str());
    std::remove(bin.c_str());
    std::remove(dir);
    return out;
}

inline int reported[Z80_MAX_DAISY];

// A device's interrupt callback for chain position `device`. An unchanged state is not passed on: the
// core would ignore it, and devices report while the CPU is still being reset.
inline void daisy_report(int device, int state) {
    if (reported[device] == state) return;
    reported[device] = state;
    cpu_set_irq_line_vector(0, 0, device << 8 | state);
    z80_set_irq_line(0, LINE_ASSERT);
}

// Prepares the machine: RAM cleared and the program loaded at 0, the port maps and the daisy chain set;
// `init` runs at every machine reset, before the CPU's reset walks the chain.
inline void start(const std::vector<uint8_t> &program, const PortReadEntry *reads,
                  const PortWriteEntry *writes, const Z80DaisyChainEntry *daisy, void (*init)()) {
    ASSERT_FALSE(program.empty());
    z80test::start(false); // the chain is walked by the machine's own reset, once the devices are set up
    MachineCpu &cpu = z80test::machine().spec.cpu[0];
    cpu.port_read = reads;
    cpu.port_write = writes;
    cpu.reset_param = const_cast<Z80DaisyChainEntry *>(daisy);
    z80test::machine().spec.machine_init = init;
    ASSERT_EQ(memory_init(), 1);
    for (int &r : reported)
        r = 0;
    for (size_t i = 0; i < program.size(); i++)
        z80test::ram()[i] = program[i];
}

inline void run_frames(int frames, std::function<void()> each_frame = nullptr) {
    z80test::machine().run_frames(frames, std::move(each_frame));
}

inline uint8_t *ram() {
    return z80test::ram();
}
inline int word_at(uint16_t a) {
    return z80test::word_at(a);
}

// The interrupt routines' log: `record` appends A at the pointer kept at LOG_PTR, which the program
// starts at LOG.
constexpr uint16_t LOG_PTR = 0x80f0;
constexpr uint16_t LOG = 0x8100;
inline const char *const RECORD_SOURCE = R"(
record: push hl
        ld hl,(0x80f0)
        ld (hl),a
        inc hl
        ld (0x80f0),hl
        pop hl
        ret
)";

inline std::vector<int> routine_log() {
    std::vector<int> log;
    for (uint16_t a = LOG; a < word_at(LOG_PTR); a++)
        log.push_back(ram()[a]);
    return log;
}

} // namespace devtest

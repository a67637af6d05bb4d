// The Z80 run by the scheduler: reset through its row, a vblank IRQ once a frame delivered on a held line
// that the acknowledge clears, and an NMI pulsed by another party through the interrupt layer.
#include "z80_fixture.h"

using namespace z80test;

namespace {

// clang-format off
const std::vector<uint8_t> sound_program = {
    0xf3,             // 0000 DI
    0x31, 0x00, 0xf0, // 0001 LD SP,F000h
    0xed, 0x56,       // 0004 IM 1
    0xfb,             // 0006 EI
    0x76,             // 0007 idle: HALT
    0x18, 0xfd,       // 0008 JR idle
};
const std::vector<uint8_t> counter_routine = {
    0xf5,             // PUSH AF
    0x3a, 0x00, 0x80, // LD A,(counter)
    0x3c,             // INC A
    0x32, 0x00, 0x80, // LD (counter),A
    0xf1,             // POP AF
};
// clang-format on

void put(uint16_t at, std::vector<uint8_t> code, uint16_t counter, std::initializer_list<uint8_t> tail) {
    code[2] = code[6] = static_cast<uint8_t>(counter);
    code[3] = code[7] = static_cast<uint8_t>(counter >> 8);
    for (uint8_t b : tail)
        code.push_back(b);
    for (size_t i = 0; i < code.size(); i++)
        ram()[at + i] = code[i];
}

TEST(Z80Machine, VblankIrqAndPulsedNmiReachTheProgram) {
    MachineCpu &cpu = machine().spec.cpu[0];
    cpu.vblank_interrupt = interrupt_irq; // vector 0xff after reset: RST 38h in mode 0, unused in mode 1
    cpu.vblank_interrupts_per_frame = 1;
    start();
    for (size_t i = 0; i < sound_program.size(); i++)
        ram()[i] = sound_program[i];
    put(0x0038, counter_routine, 0x8000, {0xfb, 0xc9}); // EI, RET
    put(0x0066, counter_routine, 0x8001, {0xed, 0x45}); // RETN

    std::vector<int> irqs, nmis;
    machine().run_frames(10, [&] {
        irqs.push_back(ram()[0x8000]);
        nmis.push_back(ram()[0x8001]);
        cpu_set_nmi_line(0, LINE_PULSE);
    });
    // Each frame's interrupt is accepted at the vblank and its routine runs in the next slice; so does the
    // routine of the NMI pulsed at the frame update before.
    const std::vector<int> want = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(irqs, want);
    EXPECT_EQ(nmis, want);
    EXPECT_EQ(reg(Z80_IRQ_STATE), 0u); // the held line was cleared by the acknowledge
    EXPECT_EQ(reg(Z80_NMI_NESTING), 0u);
}

} // namespace

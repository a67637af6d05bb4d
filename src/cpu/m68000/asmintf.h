// The 68000's row of the CPU interface table and the functions behind it: the only way into the core for
// the scheduler, the interrupt layer, the quick-state files and the cheat engine.
#pragma once

#include <cstdint>

#include "cpuintrf.h"

// Register numbers of get_register, set_register and info.
enum M68000Register : int {
    M68000_PC = 1,
    M68000_ISP = 2,
    M68000_USP = 3,
    M68000_SR = 4, // the debugger's copy, never the live status register
    M68000_VBR = 5,
    M68000_SFC = 6,
    M68000_DFC = 7,
    M68000_D0 = 8,  // D0-D7: 8-15
    M68000_A0 = 16, // A0-A7: 16-23, A7 the live stack pointer
    M68000_A7 = 23,
    M68000_PREVIOUS_PC = -1, // address of the last RTS
    M68000_STACK = -2,       // -2 - k: the k-th long on the supervisor stack
};

constexpr int M68000_INT_NONE = 0;
constexpr int M68000_INT_IRQ = -1;
constexpr int M68000_INT_NMI = -1;

extern const CpuCoreOps m68000_cpu_ops;

void m68000_reset(void *param);
void m68000_exit();
int m68000_execute(int cycles);
unsigned m68000_get_context(void *dst);
void m68000_set_context(const void *src);
uint32_t m68000_get_pc();
void m68000_set_pc(uint32_t pc);
uint32_t m68000_get_sp();
void m68000_set_sp(uint32_t sp);
uint32_t m68000_get_register(int regnum);
void m68000_set_register(int regnum, uint32_t value);
// The live status register between runs (register 4 is only the debugger's copy). A quick state needs the
// real one: restoring the registers without it would leave the flags, the mode and the interrupt mask of
// the moment of the load. The stack pointers are not switched: the state sets ISP, USP and A7 itself.
uint32_t m68000_get_live_sr();
void m68000_set_live_sr(uint32_t value);
void m68000_set_nmi_line(int state);
void m68000_set_irq_line(int irqline, int state);
void m68000_set_irq_callback(IrqCallback callback);
const char *m68000_info(void *context, int regnum);
unsigned m68000_disassemble(char *buffer, uint32_t pc);

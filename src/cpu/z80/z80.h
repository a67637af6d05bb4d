// Zilog Z80 CPU core: one static register record, the fetch-and-dispatch loop with its cycle accounting,
// the IRQ and NMI lines with interrupt modes 0, 1 and 2 and a daisy chain of up to four peripherals, and
// the CPU-interface row through which the scheduler drives it.
#pragma once

#include <cstdint>

#include "cpuintrf.h"

// One peripheral of the interrupt daisy chain, offered by a device emulator. A list ends at an entry whose
// int_param is -1.
struct Z80DaisyChainEntry {
    void (*reset)(int param);
    int (*int_entry)(int param); // the interrupt vector, when the CPU accepts the device's interrupt
    void (*int_reti)(int param); // the CPU executed RETI for the device
    int int_param;               // the device's own identifier
};

// Bits of a daisy-chain device's state byte.
constexpr uint8_t Z80_DAISY_REQUEST = 0x01; // an interrupt is requested
constexpr uint8_t Z80_DAISY_SERVICE = 0x02; // an interrupt is under service
constexpr int Z80_MAX_DAISY = 4;

// A 16-bit register pair in its own 32-bit word: the low register is the low byte, the high register the
// next byte (the host is little-endian).
union Z80Pair {
    struct {
        uint8_t l, h, h2, h3;
    } b;
    struct {
        uint16_t l, h;
    } w;
    uint32_t d;
};

// The whole state of one Z80, copied as one block by get and set context.
struct Z80Context {
    int32_t prev_pc; // first byte of the instruction being executed; -1 after an accepted interrupt
    Z80Pair PC, SP;
    Z80Pair AF, BC, DE, HL, IX, IY;
    Z80Pair AF2, BC2, DE2, HL2;
    uint8_t R;  // every op-code fetch adds 1 to the whole byte
    uint8_t R2; // bit 7 of R as last written
    uint8_t IFF1, IFF2, HALT, IM, I;
    uint8_t irq_max;    // daisy-chain devices, 0 to 4
    int8_t request_irq; // device whose interrupt is accepted next, -1 none
    int8_t service_irq; // device under service, -1 none
    uint8_t nmi_state, irq_state;
    uint8_t int_state[Z80_MAX_DAISY];
    Z80DaisyChainEntry daisy[Z80_MAX_DAISY];
    IrqCallback irq_callback;
    int32_t extra_cycles; // cycles of accepted interrupts not yet charged to a budget
    uint32_t nmi_nesting;
};

// Register numbers of get_register, set_register and info. Negative numbers: -1 the previous PC,
// -2 - k the k-th word on the stack.
enum Z80Register : int {
    Z80_PC = 1,
    Z80_SP,
    Z80_AF,
    Z80_BC,
    Z80_DE,
    Z80_HL,
    Z80_IX,
    Z80_IY,
    Z80_AF2,
    Z80_BC2,
    Z80_DE2,
    Z80_HL2,
    Z80_R,
    Z80_I,
    Z80_IM,
    Z80_IFF1,
    Z80_IFF2,
    Z80_HALT,
    Z80_NMI_STATE,
    Z80_IRQ_STATE,
    Z80_DC0,
    Z80_DC1,
    Z80_DC2,
    Z80_DC3,
    Z80_NMI_NESTING,
    Z80_PREV_PC = -1,
    Z80_STACK_TOP = -2,
};

// Interrupt codes of the row.
constexpr int Z80_INT_NONE = -1;
constexpr int Z80_INT_IRQ = -1000;
constexpr int Z80_INT_NMI = -2;

// The cycle down-counter of the running execute (the row's cycles-left slot).
extern int z80_cycles_left;

void z80_reset(void *param);
void z80_exit();
int z80_execute(int cycles);
unsigned z80_get_context(void *dst);
void z80_set_context(const void *src);
uint32_t z80_get_pc();
void z80_set_pc(uint32_t pc);
uint32_t z80_get_sp();
void z80_set_sp(uint32_t sp);
uint32_t z80_get_register(int regnum);
void z80_set_register(int regnum, uint32_t value);
// The CPU's registers and interrupt state in a text state file (a StateFile), module "z80" with the active
// CPU's number as instance. A load sets the fields and nothing else.
void z80_state_save(void *state_file);
void z80_state_load(void *state_file);
void z80_set_nmi_line(int state);
void z80_set_irq_line(int irqline, int state);
void z80_set_irq_callback(IrqCallback callback);
const char *z80_info(void *context, int regnum);
unsigned z80_disassemble(char *buffer, uint32_t pc);

extern const CpuCoreOps z80_cpu_ops;

// The 68000 execution core: its register record, the cycle counter, the op-code table built from the run
// list, and the shared routines (run, interrupt check, exception processing) that the handlers end in.
#pragma once

#include <cstdint>

// The register record: 29 words copied whole by get/set context.
struct M68000Context {
    uint32_t r[16];   // D0-D7 then A0-A7; A7 is the active stack pointer
    uint32_t usp;     // valid in supervisor mode and after every slice
    uint32_t isp;     // valid in user mode and after every slice
    uint32_t sr_high; // system byte as last written: T (bit 7, never acted on), S (5), mask (0-2)
    uint32_t flags;   // N, Z, V, C in bits 3..0
    uint32_t x;       // extend flag in bit 0
    uint32_t pc;
    uint32_t pending;      // bits 0-6: levels 1-7 latched; bit 7: stopped
    uint32_t debug_sr;     // only the register interface reads and writes it
    uint32_t irq_callback; // handle of the acknowledge callback (0: none); a handle keeps the record 32-bit
    uint32_t previous_pc;  // address of the last RTS
    uint32_t vbr;
    uint32_t sfc;
    uint32_t dfc;
};
static_assert(sizeof(M68000Context) == 116);

constexpr uint32_t M68000_STOPPED = 0x80;
constexpr uint32_t M68000_LEVELS = 0x7f;
constexpr uint32_t M68000_SR_S = 0x20; // S in the system byte

// A handler runs one instruction and says how the dispatch loop goes on.
using M68000Handler = int (*)(uint32_t opcode);

struct M68000OpcodeRun {
    uint32_t handler; // index into m68000_handlers
    uint16_t count;   // 0 ends the list
};

extern M68000Context m68000_regs;
extern int m68000_cycles_left;
extern uint32_t m68000_opcode_page;
extern M68000Handler m68000_opcode_table[65536];
extern const M68000OpcodeRun *const m68000_opcode_runs;
extern const M68000Handler *const m68000_handlers;
extern const uint32_t *const m68000_handler_keys; // the form of each handler (see m68kdecode.h)
extern const int m68000_handler_count;
extern const uint8_t m68000_irq_mask_table[8];
extern const uint8_t m68000_exception_cycles[48];

// The acknowledge callback registered under a handle; null for handle 0 or an unknown one.
using M68000AckCallback = int (*)(int level);
uint32_t m68000_callback_handle(M68000AckCallback callback);
M68000AckCallback m68000_callback_of(uint32_t handle);

void m68000_build_opcode_table();
// Runs one slice: m68000_cycles_left holds the budget on entry and what is left on return.
void m68000_run();
// The op-code page no longer matches the op-code base: the next non-relative jump refreshes it.
void m68000_forget_opcode_page();

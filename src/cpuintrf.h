// The CPU interface: one row of operations per CPU type (CpuCoreOps), the scheduler that hands out
// timeslices, interrupt delivery and frame timing. The core never calls a CPU core by name, only through
// its row; a core sees the machine only through the bus functions and the op-code bases.
#pragma once

#include <cstdint>

#include "driver.h"

// Interrupt line states.
constexpr int LINE_CLEAR = 0;
constexpr int LINE_ASSERT = 1;
constexpr int LINE_HOLD = 2;  // asserted until the CPU acknowledges
constexpr int LINE_PULSE = 3; // asserted and at once cleared

constexpr int MAX_IRQ_LINES = 8;

using IrqCallback = int (*)(int irqline);

// Information codes of CpuCoreOps::info.
constexpr int CPU_INFO_FLAGS = 0x40;
constexpr int CPU_INFO_NAME = 'A';
constexpr int CPU_INFO_FAMILY = 'B';
constexpr int CPU_INFO_VERSION = 'C';
constexpr int CPU_INFO_FILE = 'D';
constexpr int CPU_INFO_CREDITS = 'E';
constexpr int CPU_INFO_REG_LAYOUT = 'F';
constexpr int CPU_INFO_WIN_LAYOUT = 'G';

struct CpuCoreOps {
    int type_number;
    void (*reset)(void* param);
    void (*exit)();
    int (*execute)(int cycles);
    unsigned (*get_context)(void* dst);
    void (*set_context)(const void* src);
    uint32_t (*get_pc)();
    void (*set_pc)(uint32_t pc);
    uint32_t (*get_sp)();
    void (*set_sp)(uint32_t sp);
    uint32_t (*get_register)(int regnum);
    void (*set_register)(int regnum, uint32_t value);
    void (*set_nmi_line)(int state);
    void (*set_irq_line)(int irqline, int state);
    void (*set_irq_callback)(IrqCallback callback);
    void (*internal_interrupt)(int type);
    void (*state_save)(void* state_file);
    void (*state_load)(void* state_file);
    const char* (*info)(void* context, int regnum);
    unsigned (*disassemble)(char* buffer, uint32_t pc);
    int irq_line_count;
    int* cycles_left;
    int no_interrupt_code;
    int irq_interrupt_code;
    int nmi_interrupt_code;
    uint32_t (*read_byte)(uint32_t address);
    void (*write_byte)(uint32_t address, uint32_t data);
    void (*set_opcode_base)(uint32_t pc);
    int address_shift;
    int address_bits;
    int big_endian;
    int alignment;
    int longest_instruction;
    int page_bits;
    int subpage_bits;
    int ignored_low_bits;
};

// The table, one row per type at the index of its type number. A CPU core's module defines its row; the
// table itself is writable so that a test can stand a scripted core in for a type.
extern const CpuCoreOps* cpu_core_table[CPU_TYPE_COUNT];
extern const CpuCoreOps dummy_cpu_ops;

// Trigger numbers a suspended CPU can wait for.
constexpr int TRIGGER_TIMESLICE = -1000;
constexpr int TRIGGER_INTERRUPT = -2000;
constexpr int TRIGGER_HOLD_TIME = -3000;
constexpr int TRIGGER_YIELD_TIME = -4000;

// --- CPU interface table and information accessors ---
// Checks the table, counts the machine's CPUs, binds each to its row and starts the timers: 0 on success, 1
// (with a message) when a CPU of the machine needs a core this build lacks.
int cpu_init();
int irq_acknowledge_cpu0(int line);
int irq_acknowledge_cpu1(int line);
int irq_acknowledge_cpu2(int line);
int irq_acknowledge_cpu3(int line);

const char* cpu_type_name(uint32_t type);
const char* cpu_type_family(uint32_t type);
const char* cpu_type_version(uint32_t type);
const char* cpu_type_source_file(uint32_t type);
const char* cpu_type_credits(uint32_t type);
const char* cpu_type_register_layout(uint32_t type);
const char* cpu_type_window_layout(uint32_t type);
int cpu_type_address_shift(uint32_t type);
int cpu_type_address_bits(uint32_t type);
uint32_t cpu_type_address_mask(uint32_t type);
int cpu_type_big_endian(uint32_t type);
int cpu_type_alignment(uint32_t type);
int cpu_type_longest_instruction(uint32_t type);

const char* cpu_n_name(int n);
const char* cpu_n_family(int n);
const char* cpu_n_version(int n);
const char* cpu_n_source_file(int n);
const char* cpu_n_credits(int n);
const char* cpu_n_register_layout(int n);
const char* cpu_n_window_layout(int n);
int cpu_n_address_bits(int n);
uint32_t cpu_n_address_mask(int n);
int cpu_n_big_endian(int n);
int cpu_n_alignment(int n);
int cpu_n_longest_instruction(int n);
const char* cpu_n_flags_text(int n);
const char* cpu_n_register_text(int n, int code);
unsigned cpu_n_disassemble(int n, char* buffer, uint32_t pc);
void* cpu_n_context(int n);
int cpu_n_shares_core(int n);

const char* active_cpu_name();
const char* active_cpu_family();
const char* active_cpu_version();
const char* active_cpu_source_file();
const char* active_cpu_credits();
const char* active_cpu_register_layout();
const char* active_cpu_window_layout();
int active_cpu_address_shift();
int active_cpu_address_bits();
uint32_t active_cpu_address_mask();
int active_cpu_big_endian();
int active_cpu_alignment();
int active_cpu_longest_instruction();
const char* active_cpu_flags_text();
const char* active_cpu_register_text(int code);
unsigned active_cpu_disassemble(char* buffer, uint32_t pc);

uint32_t cpu_get_register(int n, int reg);
void cpu_set_register(int n, int reg, uint32_t value);
const char* cpu_dump_state(int n);
void cpu_dump_all_states();

// --- Scheduler and main loop ---
void cpu_run();
void cpu_yield_until_trigger(int trigger);
void cpu_yield_until_interrupt();
void cpu_yield_to_next_slice();
void cpu_yield_for_time(double seconds);
void cpu_hold_until_trigger(int trigger);
void cpu_hold_until_interrupt();
void cpu_hold_to_next_slice();
void cpu_hold_for_time(double seconds);
void cpu_trigger_after(double seconds, int trigger);
void cpu_set_running(int cpu, int run);
int cpu_is_running(int cpu);
int cpu_count();
int cpu_get_active();
void cpu_set_active(int n);
// The CPU running a slice or acted for, or -1 when the access comes from outside every CPU (the cheat
// engine's reads between slices, say): unlike cpu_get_active, no CPU 0 stands in for none.
int cpu_executing();
uint32_t cpu_get_pc();
void active_cpu_set_pc(uint32_t pc);
uint32_t active_cpu_get_sp();
void active_cpu_set_sp(uint32_t sp);
unsigned active_cpu_get_context(void* dst);
void active_cpu_set_context(const void* src);
uint32_t active_cpu_get_register(int n);
void active_cpu_set_register(int n, uint32_t value);
void watchdog_reset_write(uint32_t offset, uint32_t data);
uint32_t watchdog_reset_read(uint32_t offset);
void request_machine_reset();
void cpu_schedule_reset(int cpu);
void cpu_reset_one(int cpu);

// --- Interrupts and frame timing ---
void cpu_set_irq_line(int cpu, int line, int state);
void cpu_set_nmi_line(int cpu, int state);
void cpu_raise_interrupt(int cpu, int code);
void cpu_cause_internal_interrupt(int cpu, int type);
void cpu_clear_interrupt_lines_later(int cpu);
void cpu_generate_interrupt(int cpu, int (*func)(), int code);
void cpu_clear_interrupt_lines(int cpu);
void cpu_set_irq_line_vector(int cpu, int line, int vector);
void cpu0_irq_vector_write(uint32_t offset, uint32_t data);
void cpu1_irq_vector_write(uint32_t offset, uint32_t data);
void cpu2_irq_vector_write(uint32_t offset, uint32_t data);
void cpu3_irq_vector_write(uint32_t offset, uint32_t data);

void interrupt_enable_write(uint32_t offset, uint32_t data);
void interrupt_vector_write(uint32_t offset, uint32_t data);
int interrupt_irq();
int interrupt_nmi();
int interrupt_level_1();
int interrupt_level_2();
int interrupt_level_3();
int interrupt_level_4();
int interrupt_level_5();
int interrupt_level_6();
int interrupt_level_7();
int interrupt_none();

void setup_frame_timing();

int cpu_cycles_run();
int cpu_cycles_remaining();
int cpu_total_cycles();
int cpu_cycles_to_interrupt();
int cpu_cycles_to_frame_end();
int cpu_cycles_per_frame();
int cpu_cycles_into_frame();
int cpu_scale_by_frame_position(int value);
int cpu_get_scanline();
double cpu_time_to_scanline(int scanline);
double cpu_scanline_period();
int cpu_scanline_cycles();
int cpu_beam_x();
int cpu_interrupts_left();
int cpu_in_vblank();
int cpu_frame_number();

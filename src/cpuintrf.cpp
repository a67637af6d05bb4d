// The CPU interface table: one CpuCoreOps row per CPU type, the dummy row that answers for type 0, the
// start-up check that binds the machine's CPUs to their rows, and the information accessors built on the
// rows, down to the register dump the fatal-signal handler prints.
#include "cpuintrf.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cpu/m68000/asmintf.h"
#include "cpu/z80/z80.h"
#include "memory.h"
#include "scheduler.h"
#include "timer.h"

namespace {

// The dummy row's cycles_left points here, so code that goes through that pointer finds a real
// counter; dummy_execute itself leaves it alone.
int dummy_icount;

void dummy_reset(void *) {}
void dummy_exit() {}
// Reports the whole budget as used, whatever its size, so a slice given to an empty slot comes
// back fully spent.
int dummy_execute(int cycles) {
    return cycles;
}
unsigned dummy_get_context(void *) {
    return 0;
}
void dummy_set_context(const void *) {}
uint32_t dummy_get_value() {
    return 0;
}
void dummy_set_value(uint32_t) {}
uint32_t dummy_get_register(int) {
    return 0;
}
void dummy_set_register(int, uint32_t) {}
void dummy_set_nmi_line(int) {}
void dummy_set_irq_line(int, int) {}
void dummy_set_irq_callback(IrqCallback) {}

// By-type queries pass no context and so get "" for every code.
const char *dummy_info(void *context, int code) {
    if (context == nullptr) return "";
    switch (code) {
    case CPU_INFO_NAME: return "Dummy";
    case CPU_INFO_FAMILY: return "no CPU";
    case CPU_INFO_VERSION: return "0.0";
    case CPU_INFO_FILE: return "src/cpuintrf";
    case CPU_INFO_CREDITS: return "Stands in for an empty CPU slot; runs nothing";
    default: return "";
    }
}

// Writes four bytes, terminator included, and reports a length of 1, in step with the row's
// longest_instruction.
unsigned dummy_disassemble(char *buffer, uint32_t) {
    std::strcpy(buffer, "???");
    return 1;
}

} // namespace

// The initialisers are positional and must keep the field order of CpuCoreOps. One getter and one
// setter serve both the PC and SP slots, since the dummy has neither. The three optional-looking
// slots for internal interrupts and state files are null, so a caller has to test them before
// calling.
const CpuCoreOps dummy_cpu_ops = {
    CPU_DUMMY,
    dummy_reset,
    dummy_exit,
    dummy_execute,
    dummy_get_context,
    dummy_set_context,
    dummy_get_value,
    dummy_set_value,
    dummy_get_value,
    dummy_set_value,
    dummy_get_register,
    dummy_set_register,
    dummy_set_nmi_line,
    dummy_set_irq_line,
    dummy_set_irq_callback,
    nullptr, // internal_interrupt
    nullptr, // state_save
    nullptr, // state_load
    dummy_info,
    dummy_disassemble,
    1,             // irq_line_count
    &dummy_icount, // cycles_left
    0,             // no_interrupt_code
    -1,            // irq_interrupt_code
    -1,            // nmi_interrupt_code
    bus16_read_byte,
    bus16_write_byte,
    bus16_set_opcode_base,
    0,  // address_shift
    16, // address_bits
    0,  // big_endian
    1,  // alignment
    1,  // longest_instruction
    12, // page_bits
    4,  // subpage_bits
    0,  // ignored_low_bits
};

// A row stays NULL while its core is not part of the build: such a type answers every by-type query like an
// unknown type, and a machine that needs it fails to start (cpu_init).
const CpuCoreOps *cpu_core_table[CPU_TYPE_COUNT] = {
    &dummy_cpu_ops,
    &z80_cpu_ops,
    &m68000_cpu_ops,
};

namespace {

// Returns null both for a number beyond the table and for a row left NULL, so callers need one
// test for the two cases. The number is unsigned, which makes the upper bound the only check
// needed.
const CpuCoreOps *row_of_type(uint32_t type) {
    uint32_t t = cpu_type_of(type);
    return t < CPU_TYPE_COUNT ? cpu_core_table[t] : nullptr;
}

// A failed cpu_init leaves total_cpus at 0, so from then on every by-number accessor gives its
// empty answer.
bool present(int n) {
    return n >= 0 && n < total_cpus;
}

// Lets the numeric accessors below answer when no CPU is active. Slot 0 can be read even on a
// machine without CPUs, because cpu_init leaves a row in every slot on both of its return paths.
int active_or_first() {
    return active_cpu < 0 ? 0 : active_cpu;
}

// Where a core gives no layout of its own: five windows {x, y, width, height} in character cells.
const char default_window_layout[20] = {0, 0, 80, 5, 0, 5, 24, 17, 25, 5, 55, 8, 25, 14, 55, 8, 0, 23, 80, 1};

const char *type_text(uint32_t type, int code) {
    const CpuCoreOps *row = row_of_type(type);
    return row != nullptr ? row->info(nullptr, code) : "";
}

// Makes no context switch, so it suits only texts that don't depend on register contents; those go
// through cpu_n_register_text.
const char *cpu_text(int n, int code) {
    return present(n) ? cpu_state[n].ops->info(nullptr, code) : "";
}

// Unlike the numeric accessors, the texts don't fall back on CPU 0: with no active CPU the answer
// is empty.
const char *active_text(int code) {
    return active_cpu >= 0 ? cpu_state[active_cpu].ops->info(nullptr, code) : "";
}

// The shift is done in 64 bits because shifting a 32-bit one by 32 is undefined. 16 bits give
// 0x10000 - 1 = 0xffff, and 32 bits give 0xffffffff.
uint32_t mask_of_bits(int bits) {
    return static_cast<uint32_t>((uint64_t{1} << bits) - 1);
}

// Bounded text building for the register dump.
struct TextBuffer {
    char text[4096];
    size_t length = 0;
    void add(const char *format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        int n = std::vsnprintf(text + length, sizeof text - length, format, args);
        va_end(args);
        // vsnprintf returns the length the full text would have had, not what it stored, hence the
        // clamp. With length 4090 and a 10-character piece, 5 characters and the terminator fit,
        // and length becomes 4095 rather than 4100. After that the room left is 1, so later calls
        // add nothing.
        if (n > 0) length = std::min(sizeof text - 1, length + static_cast<size_t>(n));
    }
};

} // namespace

// Needs current_spec to be set already, as it is read without a test. The steps run in order:
// check the table, count the CPUs, bind the slots, then start the timers, which a failed binding
// never reaches.
int cpu_init() {
    for (int i = 0; i < static_cast<int>(CPU_TYPE_COUNT); i++) {
        const CpuCoreOps *row = cpu_core_table[i];
        // Every look-up trusts that a row sits at the index of its own type number, so a misplaced
        // row ends the program here. A NULL row passes; it matters only if the machine needs it.
        if (row != nullptr && row->type_number != i) {
            std::fprintf(stderr, "CPU #%d [%s] wrong ID %d: check enum CPU_... in src/driver!\n", i,
                         cpu_type_name(i), row->type_number);
            std::exit(1);
        }
    }
    total_cpus = 0;
    // Counting stops at the first dummy entry, so the CPUs must be listed without gaps: Z80,
    // dummy, Z80 counts as one CPU. The bound is tested first, which keeps the index inside the
    // list when every slot is in use.
    while (total_cpus < MAX_CPU && cpu_type_of(current_spec->cpu[total_cpus].cpu_type) != CPU_DUMMY)
        total_cpus++;
    for (int n = 0; n < MAX_CPU; n++) {
        // Wipes what an earlier machine left in the slot. This has to come before ops is set, or
        // the row would be lost again.
        cpu_state[n] = CpuRunState{};
        uint32_t type = n < total_cpus ? cpu_type_of(current_spec->cpu[n].cpu_type) : CPU_DUMMY;
        cpu_state[n].ops = row_of_type(type);
        if (cpu_state[n].ops == nullptr) {
            std::printf("CPU #%d needs a core for CPU type %u, which this build lacks\n", n, type);
            // Slots before this one are already bound to real rows and this one holds null, so all
            // are put back on the dummy row before giving up.
            for (int k = 0; k < MAX_CPU; k++)
                cpu_state[k].ops = &dummy_cpu_ops;
            total_cpus = 0;
            return 1;
        }
    }
    timer_init();
    frame_timing_forget_timers();
    return 0;
}

const char *cpu_type_name(uint32_t type) {
    return type_text(type, CPU_INFO_NAME);
}
const char *cpu_type_family(uint32_t type) {
    return type_text(type, CPU_INFO_FAMILY);
}
const char *cpu_type_version(uint32_t type) {
    return type_text(type, CPU_INFO_VERSION);
}
const char *cpu_type_source_file(uint32_t type) {
    return type_text(type, CPU_INFO_FILE);
}
const char *cpu_type_credits(uint32_t type) {
    return type_text(type, CPU_INFO_CREDITS);
}
const char *cpu_type_register_layout(uint32_t type) {
    return type_text(type, CPU_INFO_REG_LAYOUT);
}
// The default layout answers only for a type without a row; a row's own answer is passed on as it
// is, even an empty one.
const char *cpu_type_window_layout(uint32_t type) {
    const CpuCoreOps *row = row_of_type(type);
    return row != nullptr ? row->info(nullptr, CPU_INFO_WIN_LAYOUT) : default_window_layout;
}
int cpu_type_address_shift(uint32_t type) {
    const CpuCoreOps *row = row_of_type(type);
    return row != nullptr ? row->address_shift : 0;
}
int cpu_type_address_bits(uint32_t type) {
    const CpuCoreOps *row = row_of_type(type);
    return row != nullptr ? row->address_bits : 0;
}
uint32_t cpu_type_address_mask(uint32_t type) {
    const CpuCoreOps *row = row_of_type(type);
    return row != nullptr ? mask_of_bits(row->address_bits) : 0;
}
int cpu_type_big_endian(uint32_t type) {
    const CpuCoreOps *row = row_of_type(type);
    return row != nullptr ? row->big_endian : 0;
}
int cpu_type_alignment(uint32_t type) {
    const CpuCoreOps *row = row_of_type(type);
    return row != nullptr ? row->alignment : 0;
}
int cpu_type_longest_instruction(uint32_t type) {
    const CpuCoreOps *row = row_of_type(type);
    return row != nullptr ? row->longest_instruction : 0;
}

const char *cpu_n_name(int n) {
    return cpu_text(n, CPU_INFO_NAME);
}
const char *cpu_n_family(int n) {
    return cpu_text(n, CPU_INFO_FAMILY);
}
const char *cpu_n_version(int n) {
    return cpu_text(n, CPU_INFO_VERSION);
}
const char *cpu_n_source_file(int n) {
    return cpu_text(n, CPU_INFO_FILE);
}
const char *cpu_n_credits(int n) {
    return cpu_text(n, CPU_INFO_CREDITS);
}
const char *cpu_n_register_layout(int n) {
    return cpu_text(n, CPU_INFO_REG_LAYOUT);
}
const char *cpu_n_window_layout(int n) {
    return present(n) ? cpu_state[n].ops->info(nullptr, CPU_INFO_WIN_LAYOUT) : default_window_layout;
}
int cpu_n_address_bits(int n) {
    return present(n) ? cpu_state[n].ops->address_bits : 0;
}
uint32_t cpu_n_address_mask(int n) {
    return present(n) ? mask_of_bits(cpu_state[n].ops->address_bits) : 0;
}
int cpu_n_big_endian(int n) {
    return present(n) ? cpu_state[n].ops->big_endian : 0;
}
int cpu_n_alignment(int n) {
    return present(n) ? cpu_state[n].ops->alignment : 0;
}
int cpu_n_longest_instruction(int n) {
    return present(n) ? cpu_state[n].ops->longest_instruction : 0;
}

const char *cpu_n_flags_text(int n) {
    return cpu_n_register_text(n, CPU_INFO_FLAGS);
}
// A core may keep a single static register record, as the Z80 does, so the scope has to be in
// place before the row is called. Being a local, it lasts until the return expression has been
// evaluated.
const char *cpu_n_register_text(int n, int code) {
    if (!present(n)) return "";
    CpuContextScope scope(n);
    return cpu_state[n].ops->info(nullptr, code);
}
// For an absent CPU the result is 0 and the buffer stays untouched, so a caller must check the
// length before using the text.
unsigned cpu_n_disassemble(int n, char *buffer, uint32_t pc) {
    if (!present(n)) return 0;
    CpuContextScope scope(n);
    return cpu_state[n].ops->disassemble(buffer, pc);
}
void *cpu_n_context(int n) {
    return present(n) ? cpu_state[n].context : nullptr;
}
int cpu_n_shares_core(int n) {
    return present(n) ? cpu_state[n].shares_core : 0;
}

const char *active_cpu_name() {
    return active_text(CPU_INFO_NAME);
}
const char *active_cpu_family() {
    return active_text(CPU_INFO_FAMILY);
}
const char *active_cpu_version() {
    return active_text(CPU_INFO_VERSION);
}
const char *active_cpu_source_file() {
    return active_text(CPU_INFO_FILE);
}
const char *active_cpu_credits() {
    return active_text(CPU_INFO_CREDITS);
}
const char *active_cpu_register_layout() {
    return active_text(CPU_INFO_REG_LAYOUT);
}
const char *active_cpu_window_layout() {
    return active_text(CPU_INFO_WIN_LAYOUT);
}
int active_cpu_address_shift() {
    return cpu_state[active_or_first()].ops->address_shift;
}
int active_cpu_address_bits() {
    return cpu_state[active_or_first()].ops->address_bits;
}
uint32_t active_cpu_address_mask() {
    return mask_of_bits(active_cpu_address_bits());
}
int active_cpu_big_endian() {
    return cpu_state[active_or_first()].ops->big_endian;
}
int active_cpu_alignment() {
    return cpu_state[active_or_first()].ops->alignment;
}
int active_cpu_longest_instruction() {
    return cpu_state[active_or_first()].ops->longest_instruction;
}
const char *active_cpu_flags_text() {
    return active_text(CPU_INFO_FLAGS);
}
// Opens no context scope, unlike cpu_n_register_text: the text describes the registers the core
// holds at the moment of the call.
const char *active_cpu_register_text(int code) {
    return active_text(code);
}
unsigned active_cpu_disassemble(char *buffer, uint32_t pc) {
    return active_cpu >= 0 ? cpu_state[active_cpu].ops->disassemble(buffer, pc) : 0;
}

uint32_t cpu_get_register(int n, int reg) {
    if (!present(n)) return 0;
    CpuContextScope scope(n);
    return cpu_state[n].ops->get_register(reg);
}

void cpu_set_register(int n, int reg, uint32_t value) {
    if (!present(n)) return;
    CpuContextScope scope(n);
    cpu_state[n].ops->set_register(reg, value);
}

// Accepts any slot below MAX_CPU, not only those in use, and relies on cpu_init having given each
// a row. The returned text lives in a static buffer and is overwritten by the next call.
const char *cpu_dump_state(int n) {
    static TextBuffer build;
    static char result[sizeof build.text];
    if (n < 0 || n >= MAX_CPU) return "";
    const CpuCoreOps *ops = cpu_state[n].ops;
    CpuContextScope scope(n);
    build.length = 0;
    build.text[0] = '\0';
    build.add("CPU #%d [%s]\n", n,
              cpu_type_name(current_spec != nullptr ? current_spec->cpu[n].cpu_type : 0));
    // The layout is a string of register numbers; 0xff starts a new line.
    size_t line = 0;
    // Read as unsigned bytes because plain char may be signed, and 0xff would then never match. A
    // zero byte ends the layout, so register number 0 can't appear in it.
    for (const unsigned char *p =
             reinterpret_cast<const unsigned char *>(ops->info(nullptr, CPU_INFO_REG_LAYOUT));
         *p != 0; p++) {
        if (*p == 0xff) {
            build.add("\n");
            line = 0;
            continue;
        }
        const char *reg = ops->info(nullptr, *p);
        size_t width = std::strlen(reg);
        if (width == 0) continue;
        // Each text takes one more column for its blank. At column 70 an 8-character text reaches
        // 79 and stays on the line, while a 9-character one would reach 80 and starts a new line.
        if (line + width + 1 > 79) {
            build.add("\n");
            line = 0;
        }
        build.add("%s ", reg);
        line += width + 1;
    }
    uint32_t pc = ops->get_pc();
    // Starts out empty so that the print below has a valid string even if the core writes nothing.
    char disassembly[256] = "";
    ops->disassemble(disassembly, pc);
    // The PC is padded to the address width, rounded up to whole hex digits: 16 bits give 19 / 4 =
    // 4 digits, 24 bits give 27 / 4 = 6.
    build.add("\n%0*X: %s\n\n", (ops->address_bits + 3) / 4, pc, disassembly);
    std::memcpy(result, build.text, build.length + 1);
    return result;
}

void cpu_dump_all_states() {
    // Called from the fatal-signal handler, where stdio may be half-way through a call of its own: the
    // text is built in static buffers and goes out through write() alone.
    if (current_spec == nullptr) return;
    for (int n = 0; n < MAX_CPU; n++) {
        if (!present(n) || cpu_type_of(current_spec->cpu[n].cpu_type) == CPU_DUMMY) continue;
        const char *text = cpu_dump_state(n);
        for (size_t left = std::strlen(text); left > 0;) {
            // write may accept only part of the text, so the loop goes on from where it stopped. A
            // result of 0 or an error abandons the whole dump, including the CPUs still to come,
            // rather than retrying inside the handler.
            ssize_t written = write(STDERR_FILENO, text, left);
            if (written <= 0) return;
            text += written;
            left -= size_t(written);
        }
    }
}

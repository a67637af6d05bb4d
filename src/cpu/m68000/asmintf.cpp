// The 68000 row of the CPU interface table: reset, slices, context swaps, register access, interrupt
// lines, the information texts and the one-word disassembler.
#include "cpu/m68000/asmintf.h"

#include <cstdio>
#include <cstring>

#include "cpu/m68000/m68000.h"
#include "memory.h"

namespace {

M68000Context &regs = m68000_regs;

// The texts of info: 32 buffers used in turn, so that a few answers can be held at once.
constexpr int INFO_BUFFERS = 32;
constexpr int INFO_SIZE = 48;
char info_buffers[INFO_BUFFERS][INFO_SIZE];
int info_next;

// Register numbers in display order: -1 breaks the line, 0 ends the list.
constexpr char REGISTER_LAYOUT[] = {1,  2,  -1, 4,  3,  -1, 8,  16, -1, 9,  17, -1, 10, 18, -1,
                                    11, 19, -1, 12, 20, -1, 13, 21, -1, 14, 22, -1, 15, 23, 0};
// Registers, disassembly, two memory windows, command line: x, y, width, height in character cells.
constexpr char WINDOW_LAYOUT[] = {48, 0, 32, 13, 0, 0, 47, 13, 0, 14, 47, 8, 48, 14, 32, 8, 0, 23, 80, 1};

// The supervisor-stack long that register number n <= -2 names; false above the top of the bus.
bool stack_address(int n, uint32_t *address) {
    const uint64_t a = uint64_t(regs.isp) + 4 * (uint64_t(-2 - int64_t(n)));
    *address = uint32_t(a);
    return a <= 0xfffffc;
}

} // namespace

void m68000_reset(void *) {
    std::memset(&regs, 0, sizeof regs);
    regs.isp = regs.r[15] = bus24_read_long(0);
    regs.pc = bus24_read_long(4) & 0xffffff;
    regs.sr_high = 0x27;
    m68000_build_opcode_table();
    m68000_forget_opcode_page();
}

void m68000_exit() {}

int m68000_execute(int cycles) {
    if (regs.pending == M68000_STOPPED) return cycles;
    m68000_cycles_left = cycles;
    m68000_run();
    return cycles - m68000_cycles_left;
}

unsigned m68000_get_context(void *dst) {
    if (dst) std::memcpy(dst, &regs, sizeof regs);
    return sizeof regs;
}

void m68000_set_context(const void *src) {
    if (!src) return;
    std::memcpy(&regs, src, sizeof regs);
    m68000_forget_opcode_page();
}

uint32_t m68000_get_pc() {
    return regs.pc;
}

void m68000_set_pc(uint32_t pc) {
    regs.pc = pc;
    m68000_forget_opcode_page();
}

uint32_t m68000_get_sp() {
    return regs.isp;
}
void m68000_set_sp(uint32_t sp) {
    regs.isp = sp;
}

uint32_t m68000_get_register(int n) {
    if (n <= M68000_STACK) {
        uint32_t a;
        return stack_address(n, &a) ? bus24_read_long(a) : 0;
    }
    switch (n) {
    case M68000_PREVIOUS_PC: return regs.previous_pc;
    case M68000_PC: return regs.pc;
    case M68000_ISP: return regs.isp;
    case M68000_USP: return regs.usp;
    case M68000_SR: return regs.debug_sr;
    case M68000_VBR: return regs.vbr;
    case M68000_SFC: return regs.sfc;
    case M68000_DFC: return regs.dfc;
    default: return n >= M68000_D0 && n <= M68000_A7 ? regs.r[n - M68000_D0] : 0;
    }
}

// Between runs the condition codes live in their stored form (X and the stored N, Z, V, C).
uint32_t m68000_get_live_sr() {
    return (regs.sr_high & 0xff) << 8 | (regs.x & 1) << 4 | (regs.flags & 0xf);
}

void m68000_set_live_sr(uint32_t value) {
    regs.sr_high = (value >> 8) & 0xff;
    regs.x = (value >> 4) & 1;
    regs.flags = value & 0xf;
}

void m68000_set_register(int n, uint32_t value) {
    if (n <= M68000_STACK) {
        uint32_t a;
        if (stack_address(n, &a)) bus24_write_long(a, value);
        return;
    }
    switch (n) {
    case M68000_PC: m68000_set_pc(value); break;
    case M68000_ISP: regs.isp = value; break;
    case M68000_USP: regs.usp = value; break;
    case M68000_SR: regs.debug_sr = value; break;
    case M68000_VBR: regs.vbr = value; break;
    case M68000_SFC: regs.sfc = value; break;
    case M68000_DFC: regs.dfc = value; break;
    default:
        if (n >= M68000_D0 && n <= M68000_A7) regs.r[n - M68000_D0] = value;
        break;
    }
}

// Level 7 plays the part of a non-maskable input.
void m68000_set_nmi_line(int) {}

// Only latches: the core looks at the level at its own interrupt checks and clears it on acceptance.
void m68000_set_irq_line(int line, int state) {
    if (line < 1 || line > 7) return;
    if (state)
        regs.pending |= 1u << (line - 1);
    else
        regs.pending &= ~(1u << (line - 1));
}

void m68000_set_irq_callback(IrqCallback callback) {
    regs.irq_callback = m68000_callback_handle(callback);
}

const char *m68000_info(void *context, int code) {
    const M68000Context &r = context ? *static_cast<const M68000Context *>(context) : regs;
    char *buffer = info_buffers[info_next];
    info_next = (info_next + 1) % INFO_BUFFERS;
    buffer[0] = '\0';
    switch (code) {
    case M68000_PC: std::snprintf(buffer, INFO_SIZE, "PC:%06X", r.pc); break;
    case M68000_ISP: std::snprintf(buffer, INFO_SIZE, "ISP:%08X", r.isp); break;
    case M68000_USP: std::snprintf(buffer, INFO_SIZE, "USP:%08X", r.usp); break;
    case M68000_SR: std::snprintf(buffer, INFO_SIZE, "SR:%08X", r.debug_sr); break;
    case M68000_VBR: std::snprintf(buffer, INFO_SIZE, "VBR:%08X", r.vbr); break;
    case M68000_SFC: std::snprintf(buffer, INFO_SIZE, "SFC:%08X", r.sfc); break;
    case M68000_DFC: std::snprintf(buffer, INFO_SIZE, "DFC:%08X", r.dfc); break;
    case CPU_INFO_FLAGS: {
        static constexpr char names[] = "T?S??III???XNZVC";
        for (int bit = 15; bit >= 0; --bit)
            buffer[15 - bit] = r.debug_sr & (1u << bit) ? names[15 - bit] : '.';
        buffer[16] = '\0';
        break;
    }
    case CPU_INFO_NAME: return std::strcpy(buffer, "68000");
    case CPU_INFO_FAMILY: return std::strcpy(buffer, "Motorola 68K");
    case CPU_INFO_VERSION: return std::strcpy(buffer, "0.11");
    case CPU_INFO_FILE: return std::strcpy(buffer, "src/cpu/m68000/asmintf");
    case CPU_INFO_CREDITS: return std::strcpy(buffer, "Z.A.R.V. 68000 core");
    case CPU_INFO_REG_LAYOUT: return REGISTER_LAYOUT;
    case CPU_INFO_WIN_LAYOUT: return WINDOW_LAYOUT;
    default:
        if (code >= M68000_D0 && code < M68000_A0)
            std::snprintf(buffer, INFO_SIZE, "D%d:%08X", code - M68000_D0, r.r[code - M68000_D0]);
        else if (code >= M68000_A0 && code <= M68000_A7)
            std::snprintf(buffer, INFO_SIZE, "A%d:%08X", code - M68000_A0, r.r[code - M68000_D0]);
        break;
    }
    return buffer;
}

unsigned m68000_disassemble(char *buffer, uint32_t pc) {
    pc &= 0xffffff;
    if (active_read_elements[pc >> 9] != opcode_element) bus24_set_opcode_base(pc);
    // In a handler range the base stays that of another element: the word is read through the bus there.
    uint16_t word;
    if (opcode_window_holds(pc, 2))
        std::memcpy(&word, opcode_base + pc, 2);
    else
        word = uint16_t(bus24_read_word(pc));
    std::sprintf(buffer, "$%04X", word);
    return 2;
}

const CpuCoreOps m68000_cpu_ops = {
    2, // CPU_68000
    m68000_reset,
    m68000_exit,
    m68000_execute,
    m68000_get_context,
    m68000_set_context,
    m68000_get_pc,
    m68000_set_pc,
    m68000_get_sp,
    m68000_set_sp,
    m68000_get_register,
    m68000_set_register,
    m68000_set_nmi_line,
    m68000_set_irq_line,
    m68000_set_irq_callback,
    nullptr, // internal_interrupt
    nullptr, // state_save
    nullptr, // state_load
    m68000_info,
    m68000_disassemble,
    8, // irq_line_count
    &m68000_cycles_left,
    M68000_INT_NONE,
    M68000_INT_IRQ,
    M68000_INT_NMI,
    bus24_read_byte,
    bus24_write_byte,
    bus24_set_opcode_base,
    0,  // address_shift
    24, // address_bits
    1,  // big_endian
    2,  // alignment
    10, // longest_instruction
    15, // page_bits
    8,  // subpage_bits
    1,  // ignored_low_bits
};

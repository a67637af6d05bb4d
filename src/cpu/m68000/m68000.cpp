// The 68000 execution core: the dispatch loop of one slice, interrupt acceptance, exception processing,
// the op-code page refresh, and the op-code table rebuilt from the run list at every reset.
#include "cpu/m68000/m68000.h"

#include <vector>

#include "cpu/m68000/m68kcore.h"

M68000Context m68000_regs;
int m68000_cycles_left;
uint32_t m68000_opcode_page;
M68000Handler m68000_opcode_table[65536];

// Pending bits each interrupt mask lets through; level 7 passes every mask, 7 included.
const uint8_t m68000_irq_mask_table[8] = {0x7f, 0x7e, 0x7c, 0x78, 0x70, 0x60, 0x40, 0x40};

// Cycles charged when an exception is taken, by vector number.
const uint8_t m68000_exception_cycles[48] = {
    0,  0,  0,  0,  38, 42, 44, 38, 38, 0,  38, 38, 0,  0,  0,  0,  // 0-15
    0,  0,  0,  0,  0,  0,  0,  0,  46, 46, 46, 46, 46, 46, 46, 46, // 16-31
    38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, // 32-47
};

namespace {

// A page value no PC can have: the next non-relative jump takes a new op-code base.
constexpr uint32_t NO_PAGE = 0xffffffffu;

std::vector<M68000AckCallback> &callbacks() {
    static std::vector<M68000AckCallback> list;
    return list;
}

} // namespace

uint32_t m68000_callback_handle(M68000AckCallback callback) {
    if (!callback) return 0;
    auto &list = callbacks();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == callback) return uint32_t(i + 1);
    list.push_back(callback);
    return uint32_t(list.size());
}

M68000AckCallback m68000_callback_of(uint32_t handle) {
    const auto &list = callbacks();
    return handle >= 1 && handle <= list.size() ? list[handle - 1] : nullptr;
}

void m68000_forget_opcode_page() {
    m68000_opcode_page = NO_PAGE;
}

void m68000_build_opcode_table() {
    unsigned word = 0;
    for (const M68000OpcodeRun *run = m68000_opcode_runs; run->count != 0 && word < 65536; ++run)
        for (unsigned i = 0; i < run->count && word < 65536; ++i)
            m68000_opcode_table[word++] = m68000_handlers[run->handler];
}

namespace m68k {

Work work;

void refresh_page_slow() {
    m68000_opcode_page = regs.pc & 0xff0000;
    store_flags();
    bus24_set_opcode_base(regs.pc);
    work.base = opcode_base;
}

void exception(unsigned vector) {
    charge(m68000_exception_cycles[vector]);
    const uint32_t sr = get_sr();
    if (!supervisor()) {
        regs.sr_high |= M68000_SR_S;
        regs.usp = sp();
        sp() = regs.isp;
    }
    sp() -= 6;
    write16(sp(), sr);
    write32(sp() + 2, regs.pc);
    regs.pc = read32(vector * 4);
}

bool accept_interrupt() {
    const uint32_t let_through = regs.pending & m68000_irq_mask_table[regs.sr_high & 7];
    if (!let_through) return false;
    const unsigned level = 32 - __builtin_clz(let_through); // highest latched level
    regs.pending &= ~((1u << (level - 1)) | M68000_STOPPED);
    store_flags();
    if (M68000AckCallback ack = m68000_callback_of(regs.irq_callback)) ack(int(level));
    exception(24 + level);
    refresh_page();
    regs.sr_high = (regs.sr_high & ~7u) | level;
    return true;
}

int privilege_violation(int cycles) {
    regs.pc -= 2; // detected before any extension word is read
    exception(8);
    refresh_page();
    charge(cycles);
    return NEXT;
}

} // namespace m68k

void m68000_run() {
    using namespace m68k;
    load_flags();
    work.base = opcode_base;
    // The scheduler has just set the op-code base for this PC, so its page is the current one.
    m68000_opcode_page = regs.pc & 0xff0000;
    if (regs.pending & M68000_LEVELS) accept_interrupt();
    M68000Handler *const table = m68000_opcode_table;
    for (;;) {
        const uint32_t op = fetch16();
        const int how = table[op](op);
        if (how == FORCE) continue;
        if (m68000_cycles_left < 0) break;
        if (how == CHECK && (regs.pending & M68000_LEVELS)) accept_interrupt();
    }
    store_flags();
    if (supervisor())
        regs.isp = sp();
    else
        regs.usp = sp();
}

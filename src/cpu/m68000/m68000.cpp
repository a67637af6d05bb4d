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
    // A PC set from outside during a slice is looked up before its first fetch.
    m68k::work.lo = m68k::work.end = m68k::work.fit_end = 0;
}

void m68000_build_opcode_table() {
    unsigned word = 0;
    for (const M68000OpcodeRun *run = m68000_opcode_runs; run->count != 0 && word < 65536; ++run)
        for (unsigned i = 0; i < run->count && word < 65536; ++i)
            m68000_opcode_table[word++] = m68000_handlers[run->handler];
}

namespace m68k {

Work work;

// The longest instruction: the op-code word and four extension words.
constexpr uint32_t LONGEST = 10;

void take_opcode_base() {
    work.base = opcode_base;
    work.lo = opcode_window_start;
    work.end = opcode_window_end;
    work.fit_end = work.end - work.lo >= LONGEST ? work.end - (LONGEST - 1) : 0;
    work.element = opcode_element;
}

namespace {

// The words read through the bus for the last staged instruction, from address `at` on. The next staged
// instruction takes them again while the PC steps on through them, as the chip's prefetch works from words
// it has read, so that code running through a handler range reads each of its words once.
struct Prefetch {
    uint32_t at;
    uint32_t count; // 0: none
    uint16_t words[LONGEST / 2];
};
Prefetch prefetch;

// A word for a staged instruction: through the base inside the window, else from the prefetch or the bus.
uint16_t staged_word(uint32_t at) {
    uint16_t w;
    if (at >= work.lo && at + 2 <= work.end) {
        std::memcpy(&w, work.base + at, 2);
        return w;
    }
    const uint32_t into = (at - prefetch.at) & 0xffffff;
    if (!(into & 1) && into / 2 < prefetch.count) return prefetch.words[into / 2];
    return uint16_t(bus24_read_word(at));
}

void rebase(uint32_t address) {
    prefetch.count = 0;
    m68000_opcode_page = address & 0xff0000;
    store_flags();
    bus24_set_opcode_base(address);
    take_opcode_base();
}

// A new base for an address outside the window, unless it is still in the handler range of the last
// look-up (whose warning has been given). Afterwards the window holds the address or is empty.
void rebase_outside(uint32_t address) {
    const int e = int(bus_detail::read24(address));
    if (e != work.element || e <= int(bus_detail::LAST_DIRECT)) rebase(address);
}

} // namespace

void refresh_page_slow() {
    rebase(regs.pc);
}

void below_window() {
    rebase_outside(regs.pc & 0xffffff);
}

// The instruction at PC does not lie wholly inside the window of the op-code base: PC has run or jumped out
// of it, or lies near its end, or in a handler range. A new base is taken unless PC is still in the handler
// range of the last look-up (whose warning has been given). An instruction that still does not fit is
// staged: the words its longest form could span are read ahead, from the base inside the window and through
// the bus outside it, and it runs from that copy; so no fetch leaves the host memory behind the base.
int run_outside() {
    const uint32_t pc = regs.pc;
    const uint32_t a = pc & 0xffffff;
    if (a < work.lo || a >= work.end) rebase_outside(a);
    if (pc >= work.lo && pc < work.fit_end) {
        const uint32_t op = fetch16();
        return m68000_opcode_table[op](op);
    }
    Prefetch staged{a, LONGEST / 2, {}};
    for (uint32_t i = 0; i < LONGEST / 2; i++)
        staged.words[i] = staged_word((a + 2 * i) & 0xffffff);
    prefetch = staged;
    const uint8_t *const base = work.base;
    const uint8_t *const staged_base = reinterpret_cast<const uint8_t *>(uintptr_t(prefetch.words) - pc);
    work.base = staged_base;
    const uint32_t op = fetch16();
    const int how = m68000_opcode_table[op](op);
    if (work.base == staged_base) { // the instruction took no new base
        work.base = base;
        // Only a PC that stepped on inside the words read may use them again.
        const uint32_t stepped = regs.pc - pc;
        if ((stepped & 1) || stepped < 2 || stepped > LONGEST) prefetch.count = 0;
    }
    return how;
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
    take_opcode_base();
    prefetch.count = 0;
    if (regs.pc < work.lo) below_window(); // a PC the scheduler's look-up was not made for
    // The scheduler has just set the op-code base for this PC, so its page is the current one.
    m68000_opcode_page = regs.pc & 0xff0000;
    if (regs.pending & M68000_LEVELS) accept_interrupt();
    M68000Handler *const table = m68000_opcode_table;
    for (;;) {
        int how;
        if (regs.pc < work.fit_end) [[likely]] {
            const uint32_t op = fetch16();
            how = table[op](op);
        } else {
            how = run_outside();
        }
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

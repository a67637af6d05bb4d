// What every 68000 handler shares: the working condition codes, op-code fetch through the cached op-code
// base, the bus accesses, effective addresses and their times, flag arithmetic and conditions.
// Only the handler and core files include this.
#pragma once

#include <cstdint>
#include <cstring>

#include "cpu/m68000/m68000.h"
#include "cpu/m68000/m68kdecode.h"
#include "memory.h"

namespace m68k {

// Condition codes in the form the arithmetic produces them: N is bit 31 of n, Z is set when z is 0, V is
// bit 31 of v, C is bit 0 of c. They live here during a slice and in the context's flag word between.
struct Work {
    uint32_t n, z, v, c;
    // The op-code base taken at the last refresh or slice start (the word at PC lies at base + PC) and the
    // window it serves, from lo up to end. PC is kept at or above lo: every change of PC other than a step
    // forward ends in a test against lo (refresh_page, the relative branches, the slice start). So an
    // instruction at PC lies wholly inside the window when PC < fit_end, the last start its longest form
    // fits after (0 when none fits).
    const uint8_t *base;
    uint32_t lo, end, fit_end;
    int element; // the element the base was looked up for
};
extern Work work;

inline M68000Context &regs = m68000_regs;

// Dispatch results of a handler.
constexpr int NEXT = 0;  // test the counter
constexpr int CHECK = 1; // test the counter, then look at the interrupt latch
constexpr int FORCE = 2; // an interrupt was just accepted: run its first instruction untested

inline uint32_t &dreg(unsigned n) {
    return regs.r[n];
}
inline uint32_t &areg(unsigned n) {
    return regs.r[8 + n];
}
inline uint32_t &sp() {
    return regs.r[15];
}
inline bool supervisor() {
    return (regs.sr_high & M68000_SR_S) != 0;
}
inline void charge(int cycles) {
    m68000_cycles_left -= cycles;
}

// --- sizes ---
template <int S> constexpr uint32_t MASK = S == 1 ? 0xffu : S == 2 ? 0xffffu : 0xffffffffu;
template <int S> constexpr int TOP = 32 - 8 * S; // shift that brings the operand's top bit to bit 31
template <Size Z> constexpr int BYTES = Z == SZ_B ? 1 : Z == SZ_W ? 2 : 4;

inline uint32_t sext8(uint32_t v) {
    return uint32_t(int32_t(int8_t(v)));
}
inline uint32_t sext16(uint32_t v) {
    return uint32_t(int32_t(int16_t(v)));
}

// --- op-code and extension fetch (host memory, never the bus) ---
// The dispatch loop runs an instruction this way only when all of its longest form lies inside the window
// of the op-code base, and stages it otherwise (m68000.cpp), so a fetch needs no test of its own.
inline uint32_t fetch16() {
    uint16_t w;
    std::memcpy(&w, work.base + regs.pc, 2);
    regs.pc += 2;
    return w;
}
inline uint32_t fetch32() {
    const uint32_t hi = fetch16();
    return hi << 16 | fetch16();
}
template <int S> inline uint32_t fetch_imm() {
    if constexpr (S == 1)
        return fetch16() & 0xff;
    else if constexpr (S == 2)
        return fetch16();
    else
        return fetch32();
}

// --- bus: every data access goes through the bus functions with a 24-bit address; their RAM, ROM and
// bank paths are inline, so only handler elements cost a call ---
inline uint32_t read8(uint32_t a) {
    return bus24_read_byte(a & 0xffffff);
}
inline uint32_t read16(uint32_t a) {
    return bus24_read_word(a & 0xffffff);
}
inline uint32_t read32(uint32_t a) {
    return bus24_read_long(a & 0xffffff);
}
inline void write8(uint32_t a, uint32_t d) {
    bus24_write_byte(a & 0xffffff, d & 0xff);
}
inline void write16(uint32_t a, uint32_t d) {
    bus24_write_word(a & 0xffffff, d & 0xffff);
}
inline void write32(uint32_t a, uint32_t d) {
    bus24_write_long(a & 0xffffff, d);
}
template <int S> inline uint32_t read_mem(uint32_t a) {
    if constexpr (S == 1)
        return read8(a);
    else if constexpr (S == 2)
        return read16(a);
    else
        return read32(a);
}
template <int S> inline void write_mem(uint32_t a, uint32_t d) {
    if constexpr (S == 1)
        write8(a, d);
    else if constexpr (S == 2)
        write16(a, d);
    else
        write32(a, d);
}

// --- effective addresses ---
template <int M> constexpr bool IS_MEM = M != EA_DREG &&M != EA_AREG &&M != EA_IMM;
template <int M> constexpr int AFTER = IS_MEM<M> ? CHECK : NEXT; // bus-using handlers look at the latch

// Effective-address time: bytes and words, longs.
constexpr int EA_TIME_BW[12] = {0, 0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 0};
constexpr int EA_TIME_L[12] = {0, 0, 8, 8, 10, 12, 14, 12, 16, 12, 14, 0};
template <int M, int S> constexpr int EA_TIME = S == 4 ? EA_TIME_L[M] : EA_TIME_BW[M];

// A byte pushed or popped through A7 keeps the stack word-aligned.
template <int S> inline uint32_t step(unsigned reg) {
    return S == 1 && reg == 7 ? 2 : S;
}

inline uint32_t index_ext(uint32_t ext) {
    uint32_t x = regs.r[ext >> 12];
    if (!(ext & 0x800)) x = sext16(x);
    return x + sext8(ext);
}

// The address of a memory operand; (An)+ and -(An) update An here, before the access.
template <int M, int S> inline uint32_t ea_addr(unsigned reg) {
    if constexpr (M == EA_AIND)
        return areg(reg);
    else if constexpr (M == EA_AINC) {
        const uint32_t a = areg(reg);
        areg(reg) = a + step<S>(reg);
        return a;
    } else if constexpr (M == EA_ADEC)
        return areg(reg) -= step<S>(reg);
    else if constexpr (M == EA_AD16)
        return areg(reg) + sext16(fetch16());
    else if constexpr (M == EA_AD8X)
        return areg(reg) + index_ext(fetch16());
    else if constexpr (M == EA_ABSW)
        return sext16(fetch16());
    else if constexpr (M == EA_ABSL)
        return fetch32();
    else if constexpr (M == EA_PCD16) {
        const uint32_t base = regs.pc;
        return base + sext16(fetch16());
    } else {
        static_assert(M == EA_PCD8X);
        const uint32_t base = regs.pc;
        return base + index_ext(fetch16());
    }
}

template <int S> inline void set_dreg(unsigned reg, uint32_t v) {
    if constexpr (S == 4)
        regs.r[reg] = v;
    else
        regs.r[reg] = (regs.r[reg] & ~MASK<S>) | (v & MASK<S>);
}

template <int M, int S> inline uint32_t ea_read(unsigned reg) {
    if constexpr (M == EA_DREG)
        return dreg(reg) & MASK<S>;
    else if constexpr (M == EA_AREG)
        return areg(reg) & MASK<S>;
    else if constexpr (M == EA_IMM)
        return fetch_imm<S>();
    else
        return read_mem<S>(ea_addr<M, S>(reg));
}
template <int M, int S> inline void ea_write(unsigned reg, uint32_t v) {
    if constexpr (M == EA_DREG)
        set_dreg<S>(reg, v);
    else
        write_mem<S>(ea_addr<M, S>(reg), v);
}
// Read, change and write back one operand at one address.
template <int M, int S, class F> inline void ea_modify(unsigned reg, F f) {
    if constexpr (M == EA_DREG) {
        set_dreg<S>(reg, f(dreg(reg) & MASK<S>));
    } else {
        const uint32_t a = ea_addr<M, S>(reg);
        const uint32_t v = read_mem<S>(a);
        write_mem<S>(a, f(v));
    }
}

// --- condition codes ---
inline uint32_t flag_n() {
    return work.n >> 31;
}
inline uint32_t flag_z() {
    return work.z == 0;
}
inline uint32_t flag_v() {
    return work.v >> 31;
}
inline uint32_t flag_c() {
    return work.c & 1;
}
inline uint32_t flag_x() {
    return regs.x & 1;
}

inline uint32_t get_ccr() {
    return flag_x() << 4 | flag_n() << 3 | flag_z() << 2 | flag_v() << 1 | flag_c();
}
inline void set_ccr(uint32_t v) {
    regs.x = (v >> 4) & 1;
    work.n = v & 8 ? 0x80000000u : 0;
    work.z = v & 4 ? 0 : 1;
    work.v = v & 2 ? 0x80000000u : 0;
    work.c = v & 1;
}
inline uint32_t get_sr() {
    return (regs.sr_high & 0xff) << 8 | get_ccr();
}
inline void store_flags() {
    regs.flags = get_ccr() & 0xf;
}
inline void load_flags() {
    set_ccr((regs.x & 1) << 4 | (regs.flags & 0xf));
}

// Every SR write: the high byte whole, the condition codes from the low five bits, and the switch to the
// user stack when S is written clear (only privileged code writes the SR, so S can only go from 1 to 0).
inline void write_sr(uint32_t v) {
    regs.sr_high = (v >> 8) & 0xff;
    set_ccr(v);
    if (!supervisor()) {
        regs.isp = sp();
        sp() = regs.usp;
    }
}

template <int S> inline void flags_logic(uint32_t r) {
    work.n = r << TOP<S>;
    work.z = r & MASK<S>;
    work.v = 0;
    work.c = 0;
}

template <int S> inline uint32_t add_flags(uint32_t s, uint32_t d, uint32_t r) {
    work.v = ((s ^ r) & (d ^ r)) << TOP<S>;
    if constexpr (S == 4)
        work.c = ((s & d) | (~r & (s | d))) >> 31;
    else
        work.c = (r >> (8 * S)) & 1;
    r &= MASK<S>;
    work.n = r << TOP<S>;
    return r;
}
template <int S> inline uint32_t sub_flags(uint32_t s, uint32_t d, uint32_t r) {
    work.v = ((s ^ d) & (r ^ d)) << TOP<S>;
    if constexpr (S == 4)
        work.c = ((s & ~d) | (r & ~d) | (s & r)) >> 31;
    else
        work.c = (r >> (8 * S)) & 1;
    r &= MASK<S>;
    work.n = r << TOP<S>;
    return r;
}
// s and d are operands already cut to size.
template <int S> inline uint32_t do_add(uint32_t s, uint32_t d) {
    const uint32_t r = add_flags<S>(s, d, d + s);
    work.z = r;
    regs.x = work.c;
    return r;
}
template <int S> inline uint32_t do_sub(uint32_t s, uint32_t d) {
    const uint32_t r = sub_flags<S>(s, d, d - s);
    work.z = r;
    regs.x = work.c;
    return r;
}
// With X: Z is only ever cleared, so a chain of them leaves Z set only when every part was zero.
template <int S> inline uint32_t do_addx(uint32_t s, uint32_t d) {
    const uint32_t r = add_flags<S>(s, d, d + s + flag_x());
    work.z |= r;
    regs.x = work.c;
    return r;
}
template <int S> inline uint32_t do_subx(uint32_t s, uint32_t d) {
    const uint32_t r = sub_flags<S>(s, d, d - s - flag_x());
    work.z |= r;
    regs.x = work.c;
    return r;
}
template <int S> inline void do_cmp(uint32_t s, uint32_t d) {
    work.z = sub_flags<S>(s, d, d - s);
}

template <int C> inline bool cond() {
    if constexpr (C == 0)
        return true;
    else if constexpr (C == 1)
        return false;
    else if constexpr (C == 2)
        return !flag_c() && !flag_z();
    else if constexpr (C == 3)
        return flag_c() || flag_z();
    else if constexpr (C == 4)
        return !flag_c();
    else if constexpr (C == 5)
        return flag_c();
    else if constexpr (C == 6)
        return !flag_z();
    else if constexpr (C == 7)
        return flag_z();
    else if constexpr (C == 8)
        return !flag_v();
    else if constexpr (C == 9)
        return flag_v();
    else if constexpr (C == 10)
        return !flag_n();
    else if constexpr (C == 11)
        return flag_n();
    else if constexpr (C == 12)
        return flag_n() == flag_v();
    else if constexpr (C == 13)
        return flag_n() != flag_v();
    else if constexpr (C == 14)
        return !flag_z() && flag_n() == flag_v();
    else
        return flag_z() || flag_n() != flag_v();
}

// --- shared routines (m68000.cpp) ---
void exception(unsigned vector);
// Copies the memory system's op-code base, window and element into the core.
void take_opcode_base();
// Runs the instruction at PC when it does not lie wholly inside the window.
int run_outside();
// PC went below the window: a new base unless PC is still in the handler range of the last look-up.
void below_window();
void refresh_page_slow();
// After a non-relative change of flow: mask the PC and take a new op-code base when the page changed (or
// when PC went below the window within the page).
inline void refresh_page() {
    regs.pc &= 0xffffff;
    if ((regs.pc & 0xff0000) != m68000_opcode_page)
        refresh_page_slow();
    else if (regs.pc < work.lo) [[unlikely]]
        below_window();
}
// After a relative branch, which never refreshes the page.
inline int branched(int cycles) {
    charge(cycles);
    if (regs.pc < work.lo) [[unlikely]]
        below_window();
    return NEXT;
}
// Accepts the highest latched level the mask lets through; false when none.
bool accept_interrupt();
// A privileged instruction in user mode: vector 8 with the instruction's own address, plus its cycles.
int privilege_violation(int cycles);

} // namespace m68k

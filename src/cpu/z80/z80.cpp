// Zilog Z80 CPU core: the register record, the execute loop with its cycle accounting, the flag and cycle
// tables, every instruction (unprefixed, CB, DD/FD, index-CB, ED), idle-loop and delay-loop shortening,
// HALT, reset, the IRQ and NMI lines with the daisy chain, and the CPU-interface row.
#include "cpu/z80/z80.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "errorlog.h"
#include "memory.h"
#include "statefile.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "Z80Pair keeps the low register in the low byte");

int z80_cycles_left;

namespace {

// ---------------------------------------------------------------------------------------------------------
// State

Z80Context Z;
int z80_after_ei; // 1 while the instruction after an EI runs with an IRQ pending
uint16_t z80_ea;  // effective address of the running index-CB instruction

uint16_t &PC = Z.PC.w.l;
uint16_t &SP = Z.SP.w.l;
uint16_t &AF = Z.AF.w.l;
uint16_t &BC = Z.BC.w.l;
uint16_t &DE = Z.DE.w.l;
uint16_t &HL = Z.HL.w.l;
uint16_t &IX = Z.IX.w.l;
uint16_t &IY = Z.IY.w.l;
uint8_t &A = Z.AF.b.h;
uint8_t &F = Z.AF.b.l;
uint8_t &B = Z.BC.b.h;
uint8_t &C = Z.BC.b.l;
uint8_t &D = Z.DE.b.h;
uint8_t &E = Z.DE.b.l;
uint8_t &H = Z.HL.b.h;
uint8_t &L = Z.HL.b.l;

constexpr uint8_t SF = 0x80, ZF = 0x40, YF = 0x20, HF = 0x10, XF = 0x08, VF = 0x04, NF = 0x02, CF = 0x01;

// Index-register selector of the instruction templates: HL itself, IX after DD, IY after FD.
constexpr int XHL = 0, XIX = 1, XIY = 2;

// ---------------------------------------------------------------------------------------------------------
// Flag tables

struct FlagTables {
    uint8_t sz[256], szp[256], inc[256], dec[256];
};

constexpr FlagTables make_flag_tables() {
    FlagTables t{};
    for (int v = 0; v < 256; v++) {
        int sz = (v & 0x80) | (v == 0 ? ZF : 0);
        int bits = 0;
        for (int b = 0; b < 8; b++)
            bits += (v >> b) & 1;
        t.sz[v] = static_cast<uint8_t>(sz);
        t.szp[v] = static_cast<uint8_t>(sz | ((bits & 1) == 0 ? VF : 0));
        t.inc[v] = static_cast<uint8_t>(sz | (v == 0x80 ? VF : 0) | ((v & 0x0f) == 0 ? HF : 0));
        t.dec[v] = static_cast<uint8_t>(sz | NF | (v == 0x7f ? VF : 0) | ((v & 0x0f) == 0x0f ? HF : 0));
    }
    return t;
}

// The tables depend on nothing, so they are made once by the compiler rather than at every reset.
constexpr FlagTables flag_tables = make_flag_tables();
constexpr const uint8_t *z80_flags_sz = flag_tables.sz;
constexpr const uint8_t *z80_flags_szp = flag_tables.szp;
constexpr const uint8_t *z80_flags_inc = flag_tables.inc;
constexpr const uint8_t *z80_flags_dec = flag_tables.dec;

// DAA, indexed by A + 256 C + 512 H + 1024 N: new A in the high byte, new F in the low byte.
constexpr std::array<uint16_t, 2048> make_daa_table() {
    std::array<uint16_t, 2048> t{};
    for (int idx = 0; idx < 2048; idx++) {
        int a = idx & 0xff, c = (idx >> 8) & 1, h = (idx >> 9) & 1, n = (idx >> 10) & 1;
        int lo = a & 0x0f;
        int corr = 0, cout = c;
        if (h || lo > 9) corr |= 0x06;
        if (c || a > 0x99) {
            corr |= 0x60;
            cout = 1;
        }
        int r = (n ? a - corr : a + corr) & 0xff;
        int hout = n ? (h && lo < 6) : (lo > 9);
        int f = flag_tables.szp[r] | (r & (YF | XF)) | (hout ? HF : 0) | (n ? NF : 0) | cout;
        t[idx] = static_cast<uint16_t>(r << 8 | f);
    }
    return t;
}
constexpr std::array<uint16_t, 2048> z80_daa_table = make_daa_table();

// ---------------------------------------------------------------------------------------------------------
// Cycle tables

// T-states of the unprefixed instructions; conditional ones hold their not-taken count, RET and CALL nn the
// part their handlers do not add, the prefixes 0.
constexpr uint8_t main_cycles(unsigned op) {
    unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
    switch (x) {
    case 0:
        switch (z) {
        case 0: return y == 2 ? 8 : y == 3 ? 12 : y >= 4 ? 7 : 4;
        case 1: return q ? 11 : 10;
        case 2: return p < 2 ? 7 : p == 2 ? 16 : 13;
        case 3: return 6;
        case 4:
        case 5: return y == 6 ? 11 : 4;
        case 6: return y == 6 ? 10 : 7;
        default: return 4;
        }
    case 1: return op == 0x76 ? 4 : (y == 6 || z == 6) ? 7 : 4;
    case 2: return z == 6 ? 7 : 4;
    default:
        switch (z) {
        case 0: return 5;
        case 1: return q == 0 ? 10 : p == 3 ? 6 : 4;
        case 2: return 10;
        case 3: {
            constexpr uint8_t t[8] = {10, 0, 11, 11, 19, 4, 4, 4};
            return t[y];
        }
        case 4: return 10;
        case 5: return q == 0 ? 11 : p == 0 ? 10 : 0;
        case 6: return 7;
        default: return 11;
        }
    }
}

constexpr uint8_t cb_cycles(unsigned op) {
    return (op & 7) != 6 ? 8 : (op >> 6) == 1 ? 12 : 15;
}

constexpr uint8_t xycb_cycles(unsigned op) {
    return (op >> 6) == 1 ? 20 : 23;
}

// The DD and FD op-codes that have an index form; every other one drops its prefix.
constexpr bool xy_defined(unsigned op) {
    unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    switch (op) {
    case 0x09:
    case 0x19:
    case 0x29:
    case 0x39:
    case 0x21:
    case 0x22:
    case 0x2a:
    case 0x23:
    case 0x2b:
    case 0x24:
    case 0x25:
    case 0x26:
    case 0x2c:
    case 0x2d:
    case 0x2e:
    case 0x34:
    case 0x35:
    case 0x36:
    case 0xcb:
    case 0xe1:
    case 0xe3:
    case 0xe5:
    case 0xe9:
    case 0xf9: return true;
    default: break;
    }
    if (x == 1) return op != 0x76 && (y == 4 || y == 5 || y == 6 || z == 4 || z == 5 || z == 6);
    if (x == 2) return z == 4 || z == 5 || z == 6;
    return false;
}

// True for the index forms that address memory at IX + d (or IY + d).
constexpr bool xy_uses_displacement(unsigned op) {
    unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    if (op == 0x34 || op == 0x35 || op == 0x36) return true;
    if (x == 1) return y == 6 || z == 6;
    return x == 2 && z == 6;
}

constexpr uint8_t xy_cycles(unsigned op) {
    if (!xy_defined(op)) return 4;
    switch (op) {
    case 0x09:
    case 0x19:
    case 0x29:
    case 0x39: return 15;
    case 0x21: return 14;
    case 0x22:
    case 0x2a: return 20;
    case 0x23:
    case 0x2b: return 10;
    case 0x34:
    case 0x35: return 23;
    case 0xcb: return 0;
    case 0xe1: return 14;
    case 0xe3: return 23;
    case 0xe5: return 15;
    case 0xe9: return 8;
    case 0xf9: return 10;
    default: return xy_uses_displacement(op) ? 19 : 9;
    }
}

constexpr bool ed_is_block(unsigned op) {
    return (op & 0xe4) == 0xa0;
}

constexpr bool ed_defined(unsigned op) {
    if (ed_is_block(op)) return true;
    return (op >> 6) == 1 && op != 0x77 && op != 0x7f;
}

constexpr uint8_t ed_cycles(unsigned op) {
    if (ed_is_block(op)) return 16;
    if ((op >> 6) != 1 || !ed_defined(op)) return 8;
    unsigned y = (op >> 3) & 7;
    switch (op & 7) {
    case 0:
    case 1: return 12;
    case 2: return 15;
    case 3: return 20;
    case 7: return y < 4 ? 9 : 18;
    default: return 8; // NEG, RETN, RETI, IM
    }
}

template <uint8_t (*FN)(unsigned)> constexpr std::array<uint8_t, 256> make_cycle_table() {
    std::array<uint8_t, 256> t{};
    for (unsigned op = 0; op < 256; op++)
        t[op] = FN(op);
    return t;
}
constexpr std::array<uint8_t, 256> z80_cycles_main = make_cycle_table<main_cycles>();
constexpr std::array<uint8_t, 256> z80_cycles_cb = make_cycle_table<cb_cycles>();
constexpr std::array<uint8_t, 256> z80_cycles_xy = make_cycle_table<xy_cycles>();
constexpr std::array<uint8_t, 256> z80_cycles_xycb = make_cycle_table<xycb_cycles>();
constexpr std::array<uint8_t, 256> z80_cycles_ed = make_cycle_table<ed_cycles>();

// ---------------------------------------------------------------------------------------------------------
// Fetch, memory, stack

#define Z80_INLINE inline __attribute__((always_inline))

// Op-code and operand bytes come from host memory through the op-code bases while PC lies in their window,
// and are fetched by fetch_outside otherwise. PC is kept at or above the window's start: every change of PC
// other than a step forward over a fetched byte ends in refresh_opcode_base (or in a check of its own), which
// leaves PC inside the window or the window empty. A sequential fetch therefore tests only the window's end;
// the window never holds 0xFFFF, so a PC that wraps round to 0 has left it on the way.
uint8_t fetch_outside(uint16_t pc, bool opcode);
Z80_INLINE uint8_t fetch_op() {
    const uint16_t pc = PC;
    const uint8_t op = pc < opcode_window_end ? opcode_base[pc] : fetch_outside(pc, true);
    PC = static_cast<uint16_t>(pc + 1);
    return op;
}
Z80_INLINE uint8_t fetch_arg() {
    const uint16_t pc = PC;
    const uint8_t arg = pc < opcode_window_end ? opcode_arg_base[pc] : fetch_outside(pc, false);
    PC = static_cast<uint16_t>(pc + 1);
    return arg;
}
// A look at code bytes away from PC (the idle-loop and delay-loop tests, log lines): the bases where they
// serve the address, else the bus; the bases are left as they are.
Z80_INLINE uint8_t peek_op(uint16_t a) {
    return opcode_window_holds(a, 1) ? opcode_base[a] : static_cast<uint8_t>(bus16_read_byte(a));
}
Z80_INLINE uint8_t peek_arg(uint16_t a) {
    return opcode_window_holds(a, 1) ? opcode_arg_base[a] : static_cast<uint8_t>(bus16_read_byte(a));
}
Z80_INLINE uint16_t fetch_arg16() {
    uint16_t lo = fetch_arg();
    return static_cast<uint16_t>(lo | fetch_arg() << 8);
}

Z80_INLINE uint8_t rd(uint16_t a) {
    return static_cast<uint8_t>(bus16_read_byte(a));
}
Z80_INLINE void wr(uint16_t a, uint8_t v) {
    bus16_write_byte(a, v);
}
Z80_INLINE uint16_t rd16(uint16_t a) {
    uint16_t lo = rd(a);
    return static_cast<uint16_t>(lo | rd(static_cast<uint16_t>(a + 1)) << 8);
}
Z80_INLINE void wr16(uint16_t a, uint16_t v) {
    wr(a, static_cast<uint8_t>(v));
    wr(static_cast<uint16_t>(a + 1), static_cast<uint8_t>(v >> 8));
}

Z80_INLINE void push(uint16_t v) {
    SP -= 2;
    wr16(SP, v);
}
Z80_INLINE uint16_t pop() {
    uint16_t v = rd16(SP);
    SP += 2;
    return v;
}

// PC lies outside the window of the op-code bases: new bases are taken unless PC is still in the handler
// range of the last look-up, whose warning has been given. Afterwards PC lies in the window or the window is
// empty.
__attribute__((noinline)) void rebase_outside(uint16_t pc) {
    const unsigned e = bus_detail::read16(pc);
    if (e != unsigned(opcode_element) || e <= bus_detail::LAST_DIRECT) bus16_set_opcode_base(pc);
}

// After a change of PC that a refresh does not follow (the block instructions stepping back, a PC set
// between slices without one).
Z80_INLINE void keep_pc_in_window() {
    if (!opcode_window_holds(PC, 1)) rebase_outside(PC);
}

// The op-code base follows PC only after non-sequential changes; a look-up is made when PC has left the
// window of host memory the bases serve (the window lies in one element, so a PC inside it has not left
// the element the bases were taken from).
Z80_INLINE void refresh_opcode_base() {
    keep_pc_in_window();
}

// PC has run out of the window, or an instruction reaches past its end: what no base serves is read through
// the bus, so that no fetch leaves the host memory behind the bases.
uint8_t fetch_outside(uint16_t pc, bool opcode) {
    rebase_outside(pc);
    const uint8_t v = opcode_window_holds(pc, 1) ? (opcode ? opcode_base : opcode_arg_base)[pc]
                                                 : static_cast<uint8_t>(bus16_read_byte(pc));
    // PC wraps round to 0 next, out of sight of the fetches' test on the window's end.
    if (pc == 0xffff && !opcode_window_holds(0, 1)) rebase_outside(0);
    return v;
}

Z80_INLINE bool irq_pending() {
    return Z.irq_state != 0 || Z.request_irq >= 0;
}

void take_interrupt();

// ---------------------------------------------------------------------------------------------------------
// Operands

template <int X> Z80_INLINE uint16_t &xreg() {
    if constexpr (X == XHL)
        return HL;
    else if constexpr (X == XIX)
        return IX;
    else
        return IY;
}

// r of an op-code field (6, the memory operand, is handled by the callers); H and L become the index
// halves under a DD or FD prefix.
template <int R, int X> Z80_INLINE uint8_t &reg8() {
    static_assert(R != 6);
    if constexpr (R == 0)
        return B;
    else if constexpr (R == 1)
        return C;
    else if constexpr (R == 2)
        return D;
    else if constexpr (R == 3)
        return E;
    else if constexpr (R == 4)
        return X == XHL ? H : X == XIX ? Z.IX.b.h : Z.IY.b.h;
    else if constexpr (R == 5)
        return X == XHL ? L : X == XIX ? Z.IX.b.l : Z.IY.b.l;
    else
        return A;
}

// rr of the pair field: BC, DE, HL (or the index register), SP; with AF for PUSH and POP.
template <int P, int X, bool WITH_AF = false> Z80_INLINE uint16_t &reg16() {
    if constexpr (P == 0)
        return BC;
    else if constexpr (P == 1)
        return DE;
    else if constexpr (P == 2)
        return xreg<X>();
    else if constexpr (WITH_AF)
        return AF;
    else
        return SP;
}

// The address of the memory operand: HL, or the index register plus the displacement read next.
template <int X> Z80_INLINE uint16_t mem_addr() {
    if constexpr (X == XHL)
        return HL;
    else
        return static_cast<uint16_t>(xreg<X>() + static_cast<int8_t>(fetch_arg()));
}

template <int CC> Z80_INLINE bool cond() {
    constexpr uint8_t mask[4] = {ZF, CF, VF, SF};
    bool set = (F & mask[CC >> 1]) != 0;
    return (CC & 1) ? set : !set;
}

// ---------------------------------------------------------------------------------------------------------
// Arithmetic and logic

Z80_INLINE uint8_t add_flags(unsigned a, unsigned v, unsigned r) {
    return static_cast<uint8_t>(z80_flags_sz[r & 0xff] | ((a ^ v ^ r) & HF) |
                                (((a ^ r) & (v ^ r) & 0x80) >> 5) | ((r >> 8) & CF));
}
Z80_INLINE uint8_t sub_flags(unsigned a, unsigned v, unsigned r) {
    return static_cast<uint8_t>(z80_flags_sz[r & 0xff] | ((a ^ v ^ r) & HF) |
                                (((a ^ v) & (a ^ r) & 0x80) >> 5) | NF | ((r >> 8) & CF));
}

template <int OPN> Z80_INLINE void alu(uint8_t v) {
    unsigned a = A;
    if constexpr (OPN == 0) { // ADD
        unsigned r = a + v;
        F = add_flags(a, v, r);
        A = static_cast<uint8_t>(r);
    } else if constexpr (OPN == 1) { // ADC
        unsigned r = a + v + (F & CF);
        F = add_flags(a, v, r);
        A = static_cast<uint8_t>(r);
    } else if constexpr (OPN == 2) { // SUB
        unsigned r = a - v;
        F = sub_flags(a, v, r);
        A = static_cast<uint8_t>(r);
    } else if constexpr (OPN == 3) { // SBC
        unsigned r = a - v - (F & CF);
        F = sub_flags(a, v, r);
        A = static_cast<uint8_t>(r);
    } else if constexpr (OPN == 4) { // AND
        A = static_cast<uint8_t>(a & v);
        F = z80_flags_szp[A] | HF;
    } else if constexpr (OPN == 5) { // XOR
        A = static_cast<uint8_t>(a ^ v);
        F = z80_flags_szp[A];
    } else if constexpr (OPN == 6) { // OR
        A = static_cast<uint8_t>(a | v);
        F = z80_flags_szp[A];
    } else { // CP
        F = sub_flags(a, v, a - v);
    }
}

Z80_INLINE uint8_t inc8(uint8_t v) {
    v++;
    F = static_cast<uint8_t>((F & CF) | z80_flags_inc[v]);
    return v;
}
Z80_INLINE uint8_t dec8(uint8_t v) {
    v--;
    F = static_cast<uint8_t>((F & CF) | z80_flags_dec[v]);
    return v;
}

Z80_INLINE uint16_t add16(unsigned a, unsigned v) {
    unsigned r = a + v;
    F = static_cast<uint8_t>((F & (SF | ZF | VF)) | (((a ^ v ^ r) >> 8) & HF) | ((r >> 16) & CF));
    return static_cast<uint16_t>(r);
}
Z80_INLINE void adc_hl(unsigned v) {
    unsigned a = HL, r = a + v + (F & CF);
    F = static_cast<uint8_t>(((r >> 8) & SF) | ((r & 0xffff) ? 0 : ZF) | (((a ^ v ^ r) >> 8) & HF) |
                             (((a ^ r) & (v ^ r) & 0x8000) >> 13) | ((r >> 16) & CF));
    HL = static_cast<uint16_t>(r);
}
Z80_INLINE void sbc_hl(unsigned v) {
    unsigned a = HL, r = a - v - (F & CF);
    F = static_cast<uint8_t>(((r >> 8) & SF) | ((r & 0xffff) ? 0 : ZF) | (((a ^ v ^ r) >> 8) & HF) |
                             (((a ^ v) & (a ^ r) & 0x8000) >> 13) | NF | ((r >> 16) & CF));
    HL = static_cast<uint16_t>(r);
}

// Rotates and shifts of the CB group; F = new C plus the szp entry of the result.
template <int Y> Z80_INLINE uint8_t rot(uint8_t v) {
    unsigned c, r;
    if constexpr (Y == 0) { // RLC
        c = v >> 7;
        r = (v << 1) | c;
    } else if constexpr (Y == 1) { // RRC
        c = v & 1;
        r = (v >> 1) | (c << 7);
    } else if constexpr (Y == 2) { // RL
        c = v >> 7;
        r = (v << 1) | (F & CF);
    } else if constexpr (Y == 3) { // RR
        c = v & 1;
        r = (v >> 1) | ((F & CF) << 7);
    } else if constexpr (Y == 4) { // SLA
        c = v >> 7;
        r = v << 1;
    } else if constexpr (Y == 5) { // SRA
        c = v & 1;
        r = (v >> 1) | (v & 0x80);
    } else if constexpr (Y == 6) { // SLL
        c = v >> 7;
        r = (v << 1) | 1;
    } else { // SRL
        c = v & 1;
        r = v >> 1;
    }
    uint8_t res = static_cast<uint8_t>(r);
    F = static_cast<uint8_t>(z80_flags_szp[res] | c);
    return res;
}

template <int Y> Z80_INLINE void bit(uint8_t v) {
    F = static_cast<uint8_t>((F & CF) | HF | z80_flags_sz[v & (1 << Y)]);
}

// ---------------------------------------------------------------------------------------------------------
// Jumps and the idle-loop cut

// A JR e or JP nn from own to PC: a jump to itself, or back onto a NOP, EI or LD SP,nn right before it,
// is a wait for an interrupt; the budget is cut to what the waiting instruction needs.
Z80_INLINE void idle_loop_cut(uint16_t own) {
    if (z80_after_ei) return;
    if (PC == own) {
        if (z80_cycles_left > 0) z80_cycles_left = 0;
    } else if (PC == static_cast<uint16_t>(own - 1)) {
        uint8_t op = peek_op(PC);
        if ((op == 0x00 || op == 0xfb) && z80_cycles_left > 4) z80_cycles_left = 4;
    } else if (PC == static_cast<uint16_t>(own - 3)) {
        if (peek_op(PC) == 0x31 && z80_cycles_left > 10) z80_cycles_left = 10;
    }
}

// JR cc and DJNZ: a taken branch costs 5 more and may leave the op-code base's element.
Z80_INLINE void jr_if(bool taken) {
    if (taken) {
        int8_t e = static_cast<int8_t>(fetch_arg());
        PC = static_cast<uint16_t>(PC + e);
        z80_cycles_left -= 5;
        refresh_opcode_base();
    } else {
        fetch_arg(); // the displacement is read either way
    }
}

// DEC BC followed by LD A,B / OR C (or LD A,C / OR B) and a jump back to the DEC BC: skip whole rounds of
// the delay loop, charging what each round would have cost.
Z80_INLINE void delay_loop_cut() {
    if (BC <= 1) return;
    uint8_t o0 = peek_op(PC), o1 = peek_op(static_cast<uint16_t>(PC + 1));
    uint8_t o2 = peek_op(static_cast<uint16_t>(PC + 2)), o3 = peek_op(static_cast<uint16_t>(PC + 3));
    bool test_bc = (o0 == 0x78 && o1 == 0xb1) || (o0 == 0x79 && o1 == 0xb0);
    if (!test_bc) return;
    if (o2 == 0x20 && o3 == 0xfb) {
        while (z80_cycles_left > 26) {
            z80_cycles_left -= 26;
            if (--BC == 0) break;
        }
    } else if (o2 == 0xc2) {
        uint16_t target = static_cast<uint16_t>(peek_arg(static_cast<uint16_t>(PC + 3)) |
                                                peek_arg(static_cast<uint16_t>(PC + 4)) << 8);
        if (target != static_cast<uint16_t>(PC - 1)) return;
        while (BC != 0 && z80_cycles_left > 24) {
            z80_cycles_left -= 24;
            BC--;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Prefixes and the illegal forms

using Handler = void (*)();
using HandlerTable = std::array<Handler, 256>;
extern const HandlerTable z80_ops_main, z80_ops_cb, z80_ops_dd, z80_ops_fd, z80_ops_ed, z80_ops_xycb;

Z80_INLINE void prefix_cb() {
    Z.R++;
    uint8_t op = fetch_op();
    z80_cycles_left -= z80_cycles_cb[op];
    z80_ops_cb[op]();
}
template <int X> Z80_INLINE void prefix_xy() {
    Z.R++;
    uint8_t op = fetch_op();
    z80_cycles_left -= z80_cycles_xy[op];
    (X == XIX ? z80_ops_dd : z80_ops_fd)[op]();
}
Z80_INLINE void prefix_ed() {
    Z.R++;
    uint8_t op = fetch_op();
    z80_cycles_left -= z80_cycles_ed[op];
    z80_ops_ed[op]();
}
// DD CB d op / FD CB d op: d and op both come from the operand bytes, with no R step of their own.
template <int X> void prefix_xycb() {
    z80_ea = static_cast<uint16_t>(xreg<X>() + static_cast<int8_t>(fetch_arg()));
    uint8_t op = fetch_arg();
    z80_cycles_left -= z80_cycles_xycb[op];
    z80_ops_xycb[op]();
}

// A DD or FD op-code without an index form: the prefix is dropped (its 4 cycles are charged) and the byte
// after it runs as an ordinary instruction in the next loop round.
template <int X> void z80_illegal_ddfd() {
    PC--;
    if (error_log)
        logerror("Z80#%d ill. opcode $%02x $%02x\n", cpu_get_active(), X == XIX ? 0xdd : 0xfd, peek_op(PC));
}

void z80_illegal_ed() {
    if (error_log)
        logerror("Z80#%d ill. opcode $ed $%02x\n", cpu_get_active(), peek_op(static_cast<uint16_t>(PC - 1)));
}

void ei();

// ---------------------------------------------------------------------------------------------------------
// Unprefixed instructions, and their index forms for X = XIX / XIY

template <unsigned OP, int X> Z80_INLINE void op_main() {
    constexpr int x = OP >> 6, y = (OP >> 3) & 7, z = OP & 7, p = y >> 1, q = y & 1;
    if constexpr (x == 0) {
        if constexpr (z == 0) {
            if constexpr (y == 0) {
                // NOP
            } else if constexpr (y == 1) { // EX AF,AF'
                std::swap(Z.AF.w.l, Z.AF2.w.l);
            } else if constexpr (y == 2) { // DJNZ e
                jr_if(--B != 0);
            } else if constexpr (y == 3) { // JR e
                int8_t e = static_cast<int8_t>(fetch_arg());
                uint16_t own = static_cast<uint16_t>(PC - 2);
                PC = static_cast<uint16_t>(PC + e);
                idle_loop_cut(own);
                refresh_opcode_base();
            } else { // JR cc,e
                jr_if(cond<y - 4>());
            }
        } else if constexpr (z == 1) {
            if constexpr (q == 0) // LD rr,nn
                reg16<p, X>() = fetch_arg16();
            else // ADD HL,rr
                xreg<X>() = add16(xreg<X>(), reg16<p, X>());
        } else if constexpr (z == 2) {
            if constexpr (OP == 0x02)
                wr(BC, A);
            else if constexpr (OP == 0x12)
                wr(DE, A);
            else if constexpr (OP == 0x22)
                wr16(fetch_arg16(), xreg<X>());
            else if constexpr (OP == 0x32)
                wr(fetch_arg16(), A);
            else if constexpr (OP == 0x0a)
                A = rd(BC);
            else if constexpr (OP == 0x1a)
                A = rd(DE);
            else if constexpr (OP == 0x2a)
                xreg<X>() = rd16(fetch_arg16());
            else
                A = rd(fetch_arg16());
        } else if constexpr (z == 3) {
            if constexpr (q == 0) {
                reg16<p, X>()++;
            } else {
                reg16<p, X>()--;
                if constexpr (p == 0) delay_loop_cut();
            }
        } else if constexpr (z == 4 || z == 5) { // INC r / DEC r
            if constexpr (y == 6) {
                uint16_t a = mem_addr<X>();
                uint8_t v = rd(a);
                wr(a, z == 4 ? inc8(v) : dec8(v));
            } else {
                uint8_t &r = reg8<y, X>();
                r = z == 4 ? inc8(r) : dec8(r);
            }
        } else if constexpr (z == 6) { // LD r,n
            if constexpr (y == 6) {
                uint16_t a = mem_addr<X>();
                wr(a, fetch_arg());
            } else {
                reg8<y, X>() = fetch_arg();
            }
        } else {
            if constexpr (y == 0) { // RLCA
                A = static_cast<uint8_t>(A << 1 | A >> 7);
                F = static_cast<uint8_t>((F & (SF | ZF | VF | YF | XF)) | (A & CF));
            } else if constexpr (y == 1) { // RRCA
                F = static_cast<uint8_t>((F & (SF | ZF | VF | YF | XF)) | (A & CF));
                A = static_cast<uint8_t>(A >> 1 | A << 7);
            } else if constexpr (y == 2) { // RLA
                uint8_t c = A >> 7;
                A = static_cast<uint8_t>(A << 1 | (F & CF));
                F = static_cast<uint8_t>((F & (SF | ZF | VF | YF | XF)) | c);
            } else if constexpr (y == 3) { // RRA
                uint8_t c = A & 1;
                A = static_cast<uint8_t>(A >> 1 | (F & CF) << 7);
                F = static_cast<uint8_t>((F & (SF | ZF | VF | YF | XF)) | c);
            } else if constexpr (y == 4) { // DAA
                AF = z80_daa_table[A | (F & CF) << 8 | (F & HF) << 5 | (F & NF) << 9];
            } else if constexpr (y == 5) { // CPL
                A = static_cast<uint8_t>(~A);
                F |= HF | NF;
            } else if constexpr (y == 6) { // SCF
                F = static_cast<uint8_t>((F & ~(HF | NF)) | CF);
            } else { // CCF
                F = static_cast<uint8_t>(((F & ~(HF | NF)) | ((F & CF) << 4)) ^ CF);
            }
        }
    } else if constexpr (x == 1) {
        if constexpr (OP == 0x76) { // HALT
            Z.HALT = 1;
            PC--;
            if (!z80_after_ei && z80_cycles_left > 0) z80_cycles_left = 0;
        } else if constexpr (z == 6) { // LD r,(HL): the real H and L under an index prefix
            reg8<y, XHL>() = rd(mem_addr<X>());
        } else if constexpr (y == 6) { // LD (HL),r
            uint16_t a = mem_addr<X>();
            wr(a, reg8<z, XHL>());
        } else if constexpr (y != z) {
            reg8<y, X>() = reg8<z, X>();
        }
    } else if constexpr (x == 2) {
        if constexpr (z == 6)
            alu<y>(rd(mem_addr<X>()));
        else
            alu<y>(reg8<z, X>());
    } else {
        if constexpr (z == 0) { // RET cc
            if (cond<y>()) {
                PC = pop();
                z80_cycles_left -= 6;
                refresh_opcode_base();
            }
        } else if constexpr (z == 1) {
            if constexpr (q == 0) { // POP rr
                reg16<p, X, true>() = pop();
            } else if constexpr (p == 0) { // RET
                PC = pop();
                z80_cycles_left -= 6;
                refresh_opcode_base();
            } else if constexpr (p == 1) { // EXX
                std::swap(Z.BC.w.l, Z.BC2.w.l);
                std::swap(Z.DE.w.l, Z.DE2.w.l);
                std::swap(Z.HL.w.l, Z.HL2.w.l);
            } else if constexpr (p == 2) { // JP (HL)
                PC = xreg<X>();
                refresh_opcode_base();
            } else { // LD SP,HL
                SP = xreg<X>();
            }
        } else if constexpr (z == 2) { // JP cc,nn
            uint16_t nn = fetch_arg16();
            if (cond<y>()) {
                PC = nn;
                refresh_opcode_base();
            }
        } else if constexpr (z == 3) {
            if constexpr (y == 0) { // JP nn
                uint16_t nn = fetch_arg16();
                uint16_t own = static_cast<uint16_t>(PC - 3);
                PC = nn;
                idle_loop_cut(own);
                refresh_opcode_base();
            } else if constexpr (y == 1) {
                if constexpr (X == XHL)
                    prefix_cb();
                else
                    prefix_xycb<X>();
            } else if constexpr (y == 2) { // OUT (n),A
                uint8_t n = fetch_arg();
                io_port_write(static_cast<uint32_t>(A << 8 | n), A);
            } else if constexpr (y == 3) { // IN A,(n)
                uint8_t n = fetch_arg();
                A = static_cast<uint8_t>(io_port_read(static_cast<uint32_t>(A << 8 | n)));
            } else if constexpr (y == 4) { // EX (SP),HL
                uint16_t v = rd16(SP);
                wr16(SP, xreg<X>());
                xreg<X>() = v;
            } else if constexpr (y == 5) { // EX DE,HL
                std::swap(DE, HL);
            } else if constexpr (y == 6) { // DI
                Z.IFF1 = Z.IFF2 = 0;
            } else {
                ei();
            }
        } else if constexpr (z == 4) { // CALL cc,nn
            uint16_t nn = fetch_arg16();
            if (cond<y>()) {
                push(PC);
                PC = nn;
                z80_cycles_left -= 7;
                refresh_opcode_base();
            }
        } else if constexpr (z == 5) {
            if constexpr (q == 0) { // PUSH rr
                push(reg16<p, X, true>());
            } else if constexpr (p == 0) { // CALL nn
                uint16_t nn = fetch_arg16();
                push(PC);
                PC = nn;
                z80_cycles_left -= 7;
                refresh_opcode_base();
            } else if constexpr (p == 1) {
                prefix_xy<XIX>();
            } else if constexpr (p == 2) {
                prefix_ed();
            } else {
                prefix_xy<XIY>();
            }
        } else if constexpr (z == 6) {
            alu<y>(fetch_arg());
        } else { // RST p
            push(PC);
            PC = y * 8;
            refresh_opcode_base();
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// CB and index-CB instructions

template <int GROUP, int Y> Z80_INLINE uint8_t cb_compute(uint8_t v) {
    if constexpr (GROUP == 0)
        return rot<Y>(v);
    else if constexpr (GROUP == 2)
        return static_cast<uint8_t>(v & ~(1 << Y));
    else
        return static_cast<uint8_t>(v | (1 << Y));
}

template <unsigned OP> void op_cb() {
    constexpr int x = OP >> 6, y = (OP >> 3) & 7, z = OP & 7;
    if constexpr (z == 6) {
        uint8_t v = rd(HL);
        if constexpr (x == 1)
            bit<y>(v);
        else
            wr(HL, cb_compute<x, y>(v));
    } else {
        uint8_t &r = reg8<z, XHL>();
        if constexpr (x == 1)
            bit<y>(r);
        else
            r = cb_compute<x, y>(r);
    }
}

// Every index-CB form works on the byte at the effective address; a register field other than 6 also
// receives the result (or, for BIT, the byte read).
template <unsigned OP> void op_xycb() {
    constexpr int x = OP >> 6, y = (OP >> 3) & 7, z = OP & 7;
    uint8_t v = rd(z80_ea);
    if constexpr (x == 1) {
        bit<y>(v);
        if constexpr (z != 6) reg8<z, XHL>() = v;
    } else {
        uint8_t r = cb_compute<x, y>(v);
        wr(z80_ea, r);
        if constexpr (z != 6) reg8<z, XHL>() = r;
    }
}

// ---------------------------------------------------------------------------------------------------------
// ED instructions

void retn() {
    PC = pop();
    refresh_opcode_base();
    z80_cycles_left -= 6;
    if (Z.nmi_nesting > 0) Z.nmi_nesting--;
    if (Z.IFF1 == 0 && Z.IFF2 == 1) {
        Z.IFF1 = 1;
        if (irq_pending()) take_interrupt();
    } else {
        Z.IFF1 = Z.IFF2;
    }
}

void reti() {
    int s = Z.service_irq;
    PC = pop();
    refresh_opcode_base();
    z80_cycles_left -= 6;
    if (s >= 0 && Z.daisy[s].int_reti) Z.daisy[s].int_reti(Z.daisy[s].int_param);
}

// One step of a block instruction. KIND: 0 LD, 1 CP, 2 IN, 3 OUT; DIR: +1 or -1.
template <int KIND, int DIR> Z80_INLINE void block_step() {
    if constexpr (KIND == 0) {
        wr(DE, rd(HL));
        HL += DIR;
        DE += DIR;
        BC--;
        F = static_cast<uint8_t>((F & (SF | ZF | CF | YF | XF)) | (BC ? VF : 0));
    } else if constexpr (KIND == 1) {
        uint8_t v = rd(HL);
        uint8_t d = static_cast<uint8_t>(A - v);
        HL += DIR;
        BC--;
        F = static_cast<uint8_t>((F & CF) | z80_flags_sz[d] | ((A ^ v ^ d) & HF) | NF | (BC ? VF : 0));
    } else if constexpr (KIND == 2) { // the port number carries B after the decrement
        B--;
        wr(HL, static_cast<uint8_t>(io_port_read(BC)));
        HL += DIR;
        F = B ? NF : ZF | NF;
    } else { // the port number carries B before the decrement
        io_port_write(BC, rd(HL));
        HL += DIR;
        B--;
        F = B ? NF : ZF | NF;
    }
}

template <int KIND> Z80_INLINE bool block_done() {
    if constexpr (KIND == 0)
        return BC == 0;
    else if constexpr (KIND == 1)
        return BC == 0 || (F & ZF);
    else
        return B == 0;
}

// The repeating forms stay on the instruction and repeat inside the budget: 21 cycles per repeated step,
// 16 for the last; a step the exhausted budget stops is charged again when the instruction restarts.
template <int KIND, int DIR> void block_repeat() {
    z80_cycles_left -= 5;
    PC -= 2;
    for (;;) {
        block_step<KIND, DIR>();
        if (block_done<KIND>()) {
            z80_cycles_left += 5;
            PC += 2;
            break;
        }
        Z.R++;
        z80_cycles_left -= 21;
        if (z80_cycles_left <= 0) break;
    }
    // PC went back over bytes fetched perhaps through an earlier window, and a port or memory handler may
    // have moved the bases meanwhile.
    keep_pc_in_window();
}

template <unsigned OP> void op_ed() {
    constexpr int y = (OP >> 3) & 7, z = OP & 7, p = y >> 1, q = y & 1;
    if constexpr (!ed_defined(OP)) {
        z80_illegal_ed();
    } else if constexpr (ed_is_block(OP)) {
        constexpr int dir = (y & 1) ? -1 : 1;
        if constexpr (y >= 6)
            block_repeat<z, dir>();
        else
            block_step<z, dir>();
    } else if constexpr (z == 0) { // IN r,(C); IN (C)
        uint8_t v = static_cast<uint8_t>(io_port_read(BC));
        F = static_cast<uint8_t>((F & CF) | z80_flags_szp[v]);
        if constexpr (y != 6) reg8<y, XHL>() = v;
    } else if constexpr (z == 1) { // OUT (C),r; OUT (C),0
        if constexpr (y == 6)
            io_port_write(BC, 0);
        else
            io_port_write(BC, reg8<y, XHL>());
    } else if constexpr (z == 2) {
        if constexpr (q == 0)
            sbc_hl(reg16<p, XHL>());
        else
            adc_hl(reg16<p, XHL>());
    } else if constexpr (z == 3) {
        uint16_t nn = fetch_arg16();
        if constexpr (q == 0)
            wr16(nn, reg16<p, XHL>());
        else
            reg16<p, XHL>() = rd16(nn);
    } else if constexpr (z == 4) { // NEG
        unsigned v = A;
        F = sub_flags(0, v, 0u - v);
        A = static_cast<uint8_t>(0u - v);
    } else if constexpr (z == 5) {
        if constexpr (q == 0)
            retn();
        else
            reti();
    } else if constexpr (z == 6) {
        constexpr uint8_t modes[4] = {0, 0, 1, 2};
        Z.IM = modes[y & 3];
    } else if constexpr (y == 0) { // LD I,A
        Z.I = A;
    } else if constexpr (y == 1) { // LD R,A
        Z.R = A;
        Z.R2 = A & 0x80;
    } else if constexpr (y == 2 || y == 3) { // LD A,I; LD A,R
        A = y == 2 ? Z.I : static_cast<uint8_t>((Z.R2 & 0x80) | (Z.R & 0x7f));
        F = static_cast<uint8_t>((F & CF) | z80_flags_sz[A] | (Z.IFF2 ? VF : 0));
    } else if constexpr (y == 4) { // RRD
        uint8_t v = rd(HL);
        wr(HL, static_cast<uint8_t>(A << 4 | v >> 4));
        A = static_cast<uint8_t>((A & 0xf0) | (v & 0x0f));
        F = static_cast<uint8_t>((F & CF) | z80_flags_szp[A]);
    } else { // RLD
        uint8_t v = rd(HL);
        wr(HL, static_cast<uint8_t>(v << 4 | (A & 0x0f)));
        A = static_cast<uint8_t>((A & 0xf0) | (v >> 4));
        F = static_cast<uint8_t>((F & CF) | z80_flags_szp[A]);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Handler tables

template <unsigned OP, int X> void main_handler() {
    op_main<OP, X>();
}

template <unsigned OP, int X> constexpr Handler xy_handler() {
    if constexpr (xy_defined(OP))
        return &main_handler<OP, X>;
    else
        return &z80_illegal_ddfd<X>;
}

template <size_t... N> constexpr HandlerTable main_table(std::index_sequence<N...>) {
    return {&main_handler<N, XHL>...};
}
template <size_t... N> constexpr HandlerTable cb_table(std::index_sequence<N...>) {
    return {&op_cb<N>...};
}
template <size_t... N> constexpr HandlerTable xycb_table(std::index_sequence<N...>) {
    return {&op_xycb<N>...};
}
template <size_t... N> constexpr HandlerTable ed_table(std::index_sequence<N...>) {
    return {&op_ed<N>...};
}
template <int X, size_t... N> constexpr HandlerTable xy_table(std::index_sequence<N...>) {
    return {xy_handler<N, X>()...};
}

constexpr auto ops256 = std::make_index_sequence<256>();
const HandlerTable z80_ops_main = main_table(ops256);
const HandlerTable z80_ops_cb = cb_table(ops256);
const HandlerTable z80_ops_dd = xy_table<XIX>(ops256);
const HandlerTable z80_ops_fd = xy_table<XIY>(ops256);
const HandlerTable z80_ops_ed = ed_table(ops256);
const HandlerTable z80_ops_xycb = xycb_table(ops256);

// ---------------------------------------------------------------------------------------------------------
// Interrupts

// EI: the instruction after it runs at once, as part of the EI, so that an interrupt is taken only after
// that instruction.
void ei() {
    if (Z.nmi_nesting > 0) Z.nmi_nesting--;
    if (Z.IFF1) {
        Z.IFF2 = 1;
        return;
    }
    Z.IFF1 = Z.IFF2 = 1;
    Z.prev_pc = PC;
    Z.R++;
    uint8_t op = fetch_op();
    z80_cycles_left -= z80_cycles_main[op];
    if (irq_pending()) {
        z80_after_ei = 1;
        z80_ops_main[op]();
        z80_after_ei = 0;
        take_interrupt();
    } else {
        z80_ops_main[op]();
    }
}

Z80_INLINE void leave_halt() {
    if (Z.HALT) {
        Z.HALT = 0;
        PC++;
    }
}

void take_interrupt() {
    if (!Z.IFF1) return;
    if (Z.irq_max && Z.request_irq < 0) return;
    Z.prev_pc = -1;
    leave_halt();
    Z.IFF1 = Z.IFF2 = 0;
    int vector;
    if (Z.irq_max) {
        const Z80DaisyChainEntry &dev = Z.daisy[Z.request_irq];
        vector = dev.int_entry(dev.int_param);
        Z.request_irq = -1;
    } else {
        vector = Z.irq_callback(0);
    }
    if (Z.IM == 2) {
        push(PC);
        PC = rd16(static_cast<uint16_t>(Z.I << 8 | (vector & 0xfe)));
        Z.extra_cycles += 19;
    } else if (Z.IM == 1) {
        push(PC);
        PC = 0x0038;
        Z.extra_cycles += 13;
    } else {
        // Mode 0: the vector stands for the instruction the device puts on the bus.
        switch ((vector >> 16) & 0xff) {
        case 0xc3:
            PC = static_cast<uint16_t>(vector);
            Z.extra_cycles += 12;
            break;
        case 0xcd:
            push(PC);
            PC = static_cast<uint16_t>(vector);
            Z.extra_cycles += 17;
            break;
        default:
            push(PC);
            PC = static_cast<uint16_t>(vector & 0x38);
            Z.extra_cycles += 13;
            break;
        }
    }
    refresh_opcode_base();
}

} // namespace

// -------------------------------------------------------------------------------------------------------------
// Execute, reset and the lines

#define Z80_CASE(n)                                                                                          \
    case n:                                                                                                  \
        op_main<n, XHL>();                                                                                   \
        break;
#define Z80_CASE4(n) Z80_CASE(n) Z80_CASE(n + 1) Z80_CASE(n + 2) Z80_CASE(n + 3)
#define Z80_CASE16(n) Z80_CASE4(n) Z80_CASE4(n + 4) Z80_CASE4(n + 8) Z80_CASE4(n + 12)
#define Z80_CASE64(n) Z80_CASE16(n) Z80_CASE16(n + 16) Z80_CASE16(n + 32) Z80_CASE16(n + 48)

int z80_execute(int cycles) {
    z80_cycles_left = cycles - Z.extra_cycles;
    Z.extra_cycles = 0;
    keep_pc_in_window();
    do {
        Z.prev_pc = PC;
        Z.R++;
        uint8_t op = fetch_op();
        z80_cycles_left -= z80_cycles_main[op];
        switch (op) {
            Z80_CASE64(0x00)
            Z80_CASE64(0x40)
            Z80_CASE64(0x80)
            Z80_CASE64(0xc0)
        }
    } while (z80_cycles_left > 0);
    z80_cycles_left -= Z.extra_cycles;
    Z.extra_cycles = 0;
    return cycles - z80_cycles_left;
}

void z80_reset(void *param) {
    Z.I = Z.R = Z.R2 = Z.IM = 0;
    PC = 0;
    Z.IFF1 = Z.IFF2 = 0;
    Z.HALT = 0;
    Z.irq_max = 0;
    Z.request_irq = Z.service_irq = -1;
    Z.nmi_state = Z.irq_state = 0;
    if (param) {
        const auto *dev = static_cast<const Z80DaisyChainEntry *>(param);
        for (; dev->int_param != -1 && Z.irq_max < Z80_MAX_DAISY; dev++) {
            Z.daisy[Z.irq_max] = *dev;
            if (dev->reset) dev->reset(dev->int_param);
            Z.irq_max++;
        }
    }
    refresh_opcode_base();
}

void z80_exit() {}

void z80_set_irq_line(int, int state) {
    Z.irq_state = static_cast<uint8_t>(state);
    if (state == 0) return;
    if (Z.irq_max == 0) {
        take_interrupt();
        return;
    }
    // With a daisy chain the acknowledge callback reports the state of the device that changed.
    int v = Z.irq_callback(0);
    int device = v >> 8;
    uint8_t state_byte = static_cast<uint8_t>(v & 0xff);
    // The index comes from outside the core: one beyond the four device slots is dropped, not stored.
    if (device < 0 || device >= Z80_MAX_DAISY) {
        if (error_log)
            logerror("Z80#%d daisy-chain acknowledge names device %d: ignored\n", cpu_get_active(), device);
        return;
    }
    if (Z.int_state[device] == state_byte) return;
    Z.int_state[device] = state_byte;
    Z.service_irq = Z.request_irq = -1;
    // A device under service masks the requests of every device with a lower index.
    for (int i = 0; i < Z.irq_max; i++) {
        if (Z.int_state[i] & Z80_DAISY_SERVICE) {
            Z.request_irq = -1;
            Z.service_irq = static_cast<int8_t>(i);
        }
        if (Z.int_state[i] & Z80_DAISY_REQUEST) Z.request_irq = static_cast<int8_t>(i);
    }
    if (Z.request_irq >= 0) take_interrupt();
}

void z80_set_nmi_line(int state) {
    if (Z.nmi_state == state) return;
    Z.nmi_state = static_cast<uint8_t>(state);
    if (state == 0) return;
    Z.prev_pc = -1;
    leave_halt();
    Z.nmi_nesting++;
    if (Z.nmi_nesting > 1 && error_log)
        logerror("Z80#%d nested NMI %d detected!\n", cpu_get_active(), static_cast<int>(Z.nmi_nesting));
    Z.IFF2 = Z.IFF1;
    Z.IFF1 = 0;
    push(PC);
    PC = 0x0066;
    Z.extra_cycles += 11;
    // PC may have left the element the op-code base was taken from, as after an accepted IRQ.
    refresh_opcode_base();
}

void z80_set_irq_callback(IrqCallback callback) {
    Z.irq_callback = callback;
}

// -------------------------------------------------------------------------------------------------------------
// Context and registers

unsigned z80_get_context(void *dst) {
    if (dst) std::memcpy(dst, &Z, sizeof Z);
    return sizeof Z;
}

void z80_set_context(const void *src) {
    if (src) std::memcpy(&Z, src, sizeof Z);
    refresh_opcode_base();
}

uint32_t z80_get_pc() {
    return PC;
}
void z80_set_pc(uint32_t pc) {
    PC = static_cast<uint16_t>(pc);
    refresh_opcode_base();
}
uint32_t z80_get_sp() {
    return SP;
}
void z80_set_sp(uint32_t sp) {
    SP = static_cast<uint16_t>(sp);
}

namespace {

// The 16-bit pairs of register numbers 1-12.
uint16_t *pair_register(int regnum) {
    switch (regnum) {
    case Z80_PC: return &PC;
    case Z80_SP: return &SP;
    case Z80_AF: return &AF;
    case Z80_BC: return &BC;
    case Z80_DE: return &DE;
    case Z80_HL: return &HL;
    case Z80_IX: return &IX;
    case Z80_IY: return &IY;
    case Z80_AF2: return &Z.AF2.w.l;
    case Z80_BC2: return &Z.BC2.w.l;
    case Z80_DE2: return &Z.DE2.w.l;
    case Z80_HL2: return &Z.HL2.w.l;
    default: return nullptr;
    }
}

// The byte fields of register numbers 14-18.
uint8_t *byte_register(int regnum) {
    switch (regnum) {
    case Z80_I: return &Z.I;
    case Z80_IM: return &Z.IM;
    case Z80_IFF1: return &Z.IFF1;
    case Z80_IFF2: return &Z.IFF2;
    case Z80_HALT: return &Z.HALT;
    default: return nullptr;
    }
}

// Address of the k-th stack word for register number -2 - k; above 0xfffe there is none.
int64_t stack_word_address(int regnum) {
    return int64_t{SP} + 2 * (int64_t{-2} - regnum);
}

} // namespace

uint32_t z80_get_register(int regnum) {
    if (uint16_t *pair = pair_register(regnum)) return *pair;
    if (uint8_t *byte = byte_register(regnum)) return *byte;
    switch (regnum) {
    case Z80_R: return (Z.R2 & 0x80) | (Z.R & 0x7f);
    case Z80_NMI_STATE: return Z.nmi_state;
    case Z80_IRQ_STATE: return Z.irq_state;
    case Z80_DC0:
    case Z80_DC1:
    case Z80_DC2:
    case Z80_DC3: return Z.int_state[regnum - Z80_DC0];
    case Z80_NMI_NESTING: return Z.nmi_nesting;
    case Z80_PREV_PC: return static_cast<uint32_t>(Z.prev_pc) & 0xffff;
    default: break;
    }
    if (regnum <= Z80_STACK_TOP) {
        int64_t a = stack_word_address(regnum);
        if (a <= 0xfffe) return rd16(static_cast<uint16_t>(a));
    }
    return 0;
}

void z80_set_register(int regnum, uint32_t value) {
    if (uint16_t *pair = pair_register(regnum)) {
        *pair = static_cast<uint16_t>(value);
        return;
    }
    if (uint8_t *byte = byte_register(regnum)) {
        *byte = static_cast<uint8_t>(value);
        return;
    }
    switch (regnum) {
    case Z80_R:
        Z.R = static_cast<uint8_t>(value);
        Z.R2 = static_cast<uint8_t>(value & 0x80);
        return;
    case Z80_NMI_STATE: z80_set_nmi_line(static_cast<int>(value)); return;
    case Z80_IRQ_STATE: z80_set_irq_line(0, static_cast<int>(value)); return;
    case Z80_DC0:
    case Z80_DC1:
    case Z80_DC2:
    case Z80_DC3: Z.int_state[regnum - Z80_DC0] = static_cast<uint8_t>(value); return;
    case Z80_NMI_NESTING: Z.nmi_nesting = value; return;
    default: break;
    }
    if (regnum <= Z80_STACK_TOP) {
        int64_t a = stack_word_address(regnum);
        if (a <= 0xfffe) wr16(static_cast<uint16_t>(a), static_cast<uint16_t>(value));
    }
}

// -------------------------------------------------------------------------------------------------------------
// Information texts and the disassembler stand-in

namespace {

constexpr char z80_register_layout[] = {
    Z80_PC,        Z80_SP,  Z80_AF,  Z80_BC,   Z80_DE,   Z80_HL,          '\xff',
    Z80_IX,        Z80_IY,  Z80_AF2, Z80_BC2,  Z80_DE2,  Z80_HL2,         '\xff',
    Z80_R,         Z80_I,   Z80_IM,  Z80_IFF1, Z80_IFF2, '\xff',          Z80_NMI_STATE,
    Z80_IRQ_STATE, Z80_DC0, Z80_DC1, Z80_DC2,  Z80_DC3,  Z80_NMI_NESTING, 0};

// Register, disassembly, two memory and command windows of a debugger: {x, y, width, height} in cells.
constexpr char z80_window_layout[20] = {27, 0, 53, 4,  0,  0, 26, 22, 27, 5,
                                        53, 8, 27, 14, 53, 8, 0,  23, 80, 1};

char info_buffers[32][48];
int info_index;

const char *regs_text(const Z80Context &r, int code) {
    info_index = (info_index + 1) % 32;
    char *buf = info_buffers[info_index];
    const size_t n = sizeof info_buffers[0];
    buf[0] = '\0';
    switch (code) {
    case Z80_PC: std::snprintf(buf, n, "PC:%04X", r.PC.w.l); break;
    case Z80_SP: std::snprintf(buf, n, "SP:%04X", r.SP.w.l); break;
    case Z80_AF: std::snprintf(buf, n, "AF:%04X", r.AF.w.l); break;
    case Z80_BC: std::snprintf(buf, n, "BC:%04X", r.BC.w.l); break;
    case Z80_DE: std::snprintf(buf, n, "DE:%04X", r.DE.w.l); break;
    case Z80_HL: std::snprintf(buf, n, "HL:%04X", r.HL.w.l); break;
    case Z80_IX: std::snprintf(buf, n, "IX:%04X", r.IX.w.l); break;
    case Z80_IY: std::snprintf(buf, n, "IY:%04X", r.IY.w.l); break;
    case Z80_AF2: std::snprintf(buf, n, "AF'%04X", r.AF2.w.l); break;
    case Z80_BC2: std::snprintf(buf, n, "BC'%04X", r.BC2.w.l); break;
    case Z80_DE2: std::snprintf(buf, n, "DE'%04X", r.DE2.w.l); break;
    case Z80_HL2: std::snprintf(buf, n, "HL'%04X", r.HL2.w.l); break;
    case Z80_R: std::snprintf(buf, n, "R:%02X", (r.R2 & 0x80) | (r.R & 0x7f)); break;
    case Z80_I: std::snprintf(buf, n, "I:%02X", r.I); break;
    case Z80_IM: std::snprintf(buf, n, "IM:%X", r.IM); break;
    case Z80_IFF1: std::snprintf(buf, n, "IFF1:%X", r.IFF1); break;
    case Z80_IFF2: std::snprintf(buf, n, "IFF2:%X", r.IFF2); break;
    case Z80_HALT: std::snprintf(buf, n, "HALT:%X", r.HALT); break;
    case Z80_NMI_STATE: std::snprintf(buf, n, "NMI:%X", r.nmi_state); break;
    case Z80_IRQ_STATE: std::snprintf(buf, n, "IRQ:%X", r.irq_state); break;
    case Z80_DC0:
    case Z80_DC1:
    case Z80_DC2:
    case Z80_DC3: {
        int dev = code - Z80_DC0;
        // Shown only for devices the live machine has.
        if (Z.irq_max > dev) std::snprintf(buf, n, "DC%d:%X", dev, r.int_state[dev]);
        break;
    }
    case Z80_NMI_NESTING: std::snprintf(buf, n, "NMIN:%X", r.nmi_nesting); break;
    case CPU_INFO_FLAGS: {
        const char names[] = "SZ?H?PNC";
        for (int b = 0; b < 8; b++)
            buf[b] = (r.AF.b.l & (0x80 >> b)) ? names[b] : '.';
        buf[8] = '\0';
        break;
    }
    default: break;
    }
    return buf;
}

} // namespace

const char *z80_info(void *context, int regnum) {
    switch (regnum) {
    case CPU_INFO_NAME: return "Z80";
    case CPU_INFO_FAMILY: return "Zilog Z80";
    case CPU_INFO_VERSION: return "1.5";
    case CPU_INFO_FILE: return "src/cpu/z80/z80";
    case CPU_INFO_CREDITS: return "Z80 core of Z.A.R.V., written from the published instruction set";
    case CPU_INFO_REG_LAYOUT: return z80_register_layout;
    case CPU_INFO_WIN_LAYOUT: return z80_window_layout;
    default: break;
    }
    const Z80Context &r = context ? *static_cast<const Z80Context *>(context) : Z;
    return regs_text(r, regnum);
}

unsigned z80_disassemble(char *buffer, uint32_t pc) {
    // Where the op-code base does not serve the address (another bank's base, a handler range), the byte
    // is read through the bus.
    const uint16_t a = static_cast<uint16_t>(pc);
    std::sprintf(buffer, "$%02X", opcode_window_holds(a, 1) ? opcode_base[a] : bus16_read_byte(a) & 0xff);
    return 1;
}

// -------------------------------------------------------------------------------------------------------------
// The CPU-interface row

namespace {

// One walk over the saved fields, in the file's order, for both directions.
template <typename Word, typename Byte, typename Signed>
void z80_state_fields(Word word, Byte byte, Signed signed_byte) {
    const std::pair<const char *, Z80Pair *> pairs[] = {
        {"AF", &Z.AF}, {"BC", &Z.BC}, {"DE", &Z.DE},   {"HL", &Z.HL},   {"IX", &Z.IX},   {"IY", &Z.IY},
        {"PC", &Z.PC}, {"SP", &Z.SP}, {"AF2", &Z.AF2}, {"BC2", &Z.BC2}, {"DE2", &Z.DE2}, {"HL2", &Z.HL2}};
    for (auto [name, pair] : pairs)
        word(name, &pair->w.l);
    const std::pair<const char *, uint8_t *> bytes[] = {
        {"R", &Z.R},       {"R2", &Z.R2}, {"IFF1", &Z.IFF1}, {"IFF2", &Z.IFF2},
        {"HALT", &Z.HALT}, {"IM", &Z.IM}, {"I", &Z.I},       {"irq_max", &Z.irq_max}};
    for (auto [name, value] : bytes)
        byte(name, value, 1u);
    signed_byte("request_irq", &Z.request_irq);
    signed_byte("service_irq", &Z.service_irq);
    byte("int_state", Z.int_state, unsigned(Z80_MAX_DAISY));
    byte("nmi_state", &Z.nmi_state, 1u);
    byte("irq_state", &Z.irq_state, 1u);
}

} // namespace

void z80_state_save(void *state_file) {
    StateFile *f = static_cast<StateFile *>(state_file);
    const int cpu = cpu_get_active();
    z80_state_fields(
        [&](const char *name, uint16_t *v) { state_save_UINT16(f, "z80", cpu, name, v, 1); },
        [&](const char *name, uint8_t *v, unsigned n) { state_save_UINT8(f, "z80", cpu, name, v, n); },
        [&](const char *name, int8_t *v) { state_save_INT8(f, "z80", cpu, name, v, 1); });
}

void z80_state_load(void *state_file) {
    StateFile *f = static_cast<StateFile *>(state_file);
    const int cpu = cpu_get_active();
    z80_state_fields(
        [&](const char *name, uint16_t *v) { state_load_UINT16(f, "z80", cpu, name, v, 1); },
        [&](const char *name, uint8_t *v, unsigned n) { state_load_UINT8(f, "z80", cpu, name, v, n); },
        [&](const char *name, int8_t *v) { state_load_INT8(f, "z80", cpu, name, v, 1); });
}

const CpuCoreOps z80_cpu_ops = {
    CPU_Z80,
    z80_reset,
    z80_exit,
    z80_execute,
    z80_get_context,
    z80_set_context,
    z80_get_pc,
    z80_set_pc,
    z80_get_sp,
    z80_set_sp,
    z80_get_register,
    z80_set_register,
    z80_set_nmi_line,
    z80_set_irq_line,
    z80_set_irq_callback,
    nullptr, // no internal interrupts
    z80_state_save,
    z80_state_load,
    z80_info,
    z80_disassemble,
    1,
    &z80_cycles_left,
    Z80_INT_NONE,
    Z80_INT_IRQ,
    Z80_INT_NMI,
    bus16_read_byte,
    bus16_write_byte,
    bus16_set_opcode_base,
    0,  // address_shift
    16, // address_bits
    0,  // big_endian
    1,  // alignment
    4,  // longest_instruction
    12, // page_bits
    4,  // subpage_bits
    0,  // ignored_low_bits
};

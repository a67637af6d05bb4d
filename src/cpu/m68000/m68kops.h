// The 68000 instruction handlers as templates over their form: family, operand size and addressing
// modes. handler<key> picks the family template for one form key; the table file instantiates one per form.
// Register numbers are decoded from the op-code word at run time.
#pragma once

#include "cpu/m68000/m68kcore.h"

namespace m68k {

// Cycle tables indexed by Ea for the instructions whose times are given per mode.
constexpr int LEA_TIME[12] = {0, 0, 12, 0, 0, 20, 26, 20, 24, 20, 22, 0};
// Like LEA_TIME, this has an entry for the modes in SET_CONTROL; the zero slots are modes for
// which no PEA form is decoded. Each real entry is 8 above LEA's, for example 20 against 12 for
// (An).
constexpr int PEA_TIME[12] = {0, 0, 20, 0, 0, 28, 34, 28, 32, 28, 30, 0};
constexpr int JMP_TIME[12] = {0, 0, 16, 0, 0, 22, 28, 22, 26, 22, 24, 0};
// Each real entry is 8 above JMP_TIME, for the pushed return address.
constexpr int JSR_TIME[12] = {0, 0, 24, 0, 0, 30, 36, 30, 34, 30, 32, 0};
// Base time shared by both MOVEM directions. The handlers add 4 cycles for each word register and
// 8 for each long one, so storing two longs to (An) costs 16 + 2 * 8 = 32.
constexpr int MOVEM_TIME[12] = {0, 0, 16, 0, 8, 24, 28, 24, 28, 24, 26, 0};
// Full cost including the operand, so op_div adds no EA_TIME. DIVS adds DIVS_EXTRA, and a zero
// divisor takes off the matching ZERO_LESS constant: with a Dn source DIVU gives 133 - 95 = 38 and
// DIVS gives 133 + 17 - 112 = 38.
constexpr int DIVU_TIME[12] = {133, 0, 137, 137, 139, 141, 145, 141, 145, 141, 143, 137};
constexpr int DIVS_EXTRA = 17;
constexpr int DIVU_ZERO_LESS = 95;
constexpr int DIVS_ZERO_LESS = 112;

// Register field of the operand in bits 0-5, 0-7. The two-register forms use it for their source
// (ADDX, ABCD) or for y (EXG).
inline unsigned reg_lo(uint32_t op) {
    return op & 7;
}
// Second register field, 0-7. Depending on the family it is a destination register, the source of
// a Dn,<ea> form, a shift count or the ADDQ/SUBQ datum.
inline unsigned reg_hi(uint32_t op) {
    return (op >> 9) & 7;
}

// Cycles of the <ea>,Dn forms of ADD, SUB, CMP, AND, OR and of ADDA/SUBA/CMPA.
template <int M, int S> constexpr int to_reg_time() {
    // Byte and word forms cost 4 plus the operand time. A long from a register costs a flat 8,
    // with no EA_TIME added.
    if constexpr (S != 4)
        return 4 + EA_TIME<M, S>;
    else if constexpr (M == EA_DREG || M == EA_AREG)
        return 8;
    else if constexpr (M == EA_IMM)
        return 6;
    else
        return 6 + EA_TIME<M, 4>;
}
// Cycles of the immediate forms: bytes and words, longs; register, memory.
template <int M, int S> constexpr int imm_time(int reg_bw, int mem_bw, int reg_l, int mem_l) {
    // Exactly one of the four arguments is used per form. With op_imm's (8, 12, 16, 20), ADDI.L to
    // Dn costs 16 and to memory 20 plus the long operand time.
    if constexpr (S != 4)
        return M == EA_DREG ? reg_bw : mem_bw + EA_TIME<M, S>;
    else
        return M == EA_DREG ? reg_l : mem_l + EA_TIME<M, 4>;
}

// ---------------------------------------------------------------- data movement

template <int S, int SRC, int DST> int op_move(uint32_t op) {
    // The source is read completely before the destination address is formed: its extension words
    // come first in the instruction, and a step of (An)+ must be visible when the destination uses
    // the same register.
    const uint32_t v = ea_read<SRC, S>(reg_lo(op));
    ea_write<DST, S>(reg_hi(op), v);
    flags_logic<S>(v);
    charge(4 + EA_TIME<SRC, S> + EA_TIME<DST, S>);
    return IS_MEM<SRC> || IS_MEM<DST> ? CHECK : NEXT;
}

// The whole address register is written even for a word, and no flags change. The write comes
// after the source access, so in MOVEA.L (A0)+,A0 the loaded value replaces the incremented one.
template <int S, int SRC> int op_movea(uint32_t op) {
    uint32_t v = ea_read<SRC, S>(reg_lo(op));
    if constexpr (S == 2) v = sext16(v);
    areg(reg_hi(op)) = v;
    charge(4 + EA_TIME<SRC, S>);
    return AFTER<SRC>;
}

// The datum is the low byte of the op-code word itself, extended to all 32 bits: 0x70ff puts
// 0xffffffff in D0 and sets N.
inline int op_moveq(uint32_t op) {
    const uint32_t v = sext8(op);
    dreg(reg_hi(op)) = v;
    flags_logic<4>(v);
    charge(4);
    return NEXT;
}

// MOVE from SR (sr = true) and from CCR: a word, no flags.
template <int M, bool SR> int op_move_from_sr(uint32_t op) {
    // There is no supervisor check here, unlike op_move_to_sr: user code may read the SR.
    const uint32_t v = SR ? get_sr() : get_ccr();
    if constexpr (M == EA_DREG) {
        set_dreg<2>(reg_lo(op), v);
        charge(6);
    } else {
        // The memory operand is only written; it is not read first, unlike the ea_modify handlers.
        write16(ea_addr<M, 2>(reg_lo(op)), v);
        charge(8 + EA_TIME<M, 2>);
    }
    return AFTER<M>;
}

// The operand is a word although the CCR is a byte, so (An)+ and -(An) step by 2.
template <int M> int op_move_to_ccr(uint32_t op) {
    set_ccr(ea_read<M, 2>(reg_lo(op)));
    charge(12 + EA_TIME<M, 2>);
    return AFTER<M>;
}

// The privilege check comes before the operand is touched, so a refused instruction steps no
// address register and fetches no extension word. CHECK is returned even for a Dn source because
// the new SR can change the interrupt mask.
template <int M> int op_move_to_sr(uint32_t op) {
    if (!supervisor()) return privilege_violation(12 + EA_TIME<M, 2>);
    write_sr(ea_read<M, 2>(reg_lo(op)));
    charge(12 + EA_TIME<M, 2>);
    return CHECK;
}

// Supervisor code needs this path because its own A7 is the supervisor stack pointer; the user's
// one is kept in regs.usp. Both directions are privileged.
template <bool TO_USP> int op_move_usp(uint32_t op) {
    if (!supervisor()) return privilege_violation(4);
    if constexpr (TO_USP)
        regs.usp = areg(reg_lo(op));
    else
        areg(reg_lo(op)) = regs.usp;
    charge(4);
    return NEXT;
}

// Only the address is calculated: the operand is not read and the flags stay as they are.
// SET_CONTROL has no (An)+ or -(An), so the operand size passed to ea_addr never leads to a
// register step.
template <int M> int op_lea(uint32_t op) {
    areg(reg_hi(op)) = ea_addr<M, 4>(reg_lo(op));
    charge(LEA_TIME[M]);
    return NEXT;
}

template <int M> int op_pea(uint32_t op) {
    // The address is formed before A7 is lowered, which matters for A7-relative modes: with A7 =
    // 0x1000, PEA 4(A7) stores 0x1004 at 0xffc.
    const uint32_t a = ea_addr<M, 4>(reg_lo(op));
    sp() -= 4;
    write32(sp(), a);
    charge(PEA_TIME[M]);
    return CHECK;
}

// EXG: x from bits 9-11, y from bits 0-2, each a data or an address register.
template <unsigned XBASE, unsigned YBASE> int op_exg(uint32_t op) {
    // regs.r holds D0-D7 at 0-7 and A0-A7 at 8-15, so a base of 0 or 8 picks the register file.
    // When x and y are the same register both references alias and the value survives.
    uint32_t &x = regs.r[XBASE + reg_hi(op)];
    uint32_t &y = regs.r[YBASE + reg_lo(op)];
    const uint32_t t = x;
    x = y;
    y = t;
    charge(6);
    return NEXT;
}

// The flags describe the whole swapped long, not one half: 0x12345678 becomes 0x56781234, and N
// comes from bit 31 of the result.
inline int op_swap(uint32_t op) {
    uint32_t &d = dreg(reg_lo(op));
    d = d << 16 | d >> 16;
    flags_logic<4>(d);
    charge(4);
    return NEXT;
}

template <int S> int op_ext(uint32_t op) {
    uint32_t &d = dreg(reg_lo(op));
    if constexpr (S == 2) {
        // Byte to word: the upper half of Dn is kept. d refers to the same register, so the flag
        // call after this already sees the extended word.
        set_dreg<2>(reg_lo(op), sext8(d));
        flags_logic<2>(d & 0xffff);
    } else {
        // Word to long: all 32 bits are replaced, so 0x12348000 becomes 0xffff8000.
        d = sext16(d);
        flags_logic<4>(d);
    }
    charge(4);
    return NEXT;
}

template <int S, int M> int op_movem_store(uint32_t op) {
    // The register mask is the first word after the op-code and must be fetched before ea_addr
    // takes any extension words.
    const uint32_t mask = fetch16();
    const unsigned reg = reg_lo(op);
    if constexpr (M == EA_ADEC) {
        // Mask bit 0 is A7 ... bit 15 D0; An takes the final address only at the end, so An in the list
        // is stored with its value from before the instruction.
        uint32_t a = areg(reg);
        // The list is walked downwards from A7 so that the registers end up in memory in the same
        // ascending order as in the other modes. A long store with mask 0x0003 puts A7 at An - 4
        // and A6 at An - 8.
        for (unsigned i = 0; i < 16; ++i)
            if (mask & (1u << i)) {
                a -= S;
                write_mem<S>(a, regs.r[15 - i]);
                charge(S == 4 ? 8 : 4);
            }
        areg(reg) = a;
    } else {
        // Here bit 0 is D0 and bit 15 is A7. The running address is a local, so An itself is left
        // unchanged.
        uint32_t a = ea_addr<M, S>(reg);
        for (unsigned i = 0; i < 16; ++i)
            if (mask & (1u << i)) {
                write_mem<S>(a, regs.r[i]);
                a += S;
                charge(S == 4 ? 8 : 4);
            }
    }
    charge(MOVEM_TIME[M]);
    return CHECK;
}

template <int S, int M> int op_movem_load(uint32_t op) {
    // As in the store, the mask word comes before the extension words of the address.
    const uint32_t mask = fetch16();
    const unsigned reg = reg_lo(op);
    uint32_t a;
    if constexpr (M == EA_AINC)
        a = areg(reg);
    else
        a = ea_addr<M, S>(reg);
    // The address runs in the local a, so loading An in the middle of the list does not move the
    // later reads.
    for (unsigned i = 0; i < 16; ++i)
        if (mask & (1u << i)) {
            uint32_t v = read_mem<S>(a);
            // A word load replaces the whole register with the sign-extended word, data registers
            // included.
            if constexpr (S == 2) v = sext16(v);
            regs.r[i] = v;
            a += S;
            charge(S == 4 ? 8 : 4);
        }
    if constexpr (M == EA_AINC) areg(reg) = a; // overrides a value loaded into An
    charge(MOVEM_TIME[M]);
    return CHECK;
}

// MOVEP: bytes at every other address, highest register byte first. Variant 0 W load, 1 L load, 2 W
// store, 3 L store.
template <int V> int op_movep(uint32_t op) {
    // The displacement word is the only extension word; the address register itself is not
    // changed.
    const uint32_t a = areg(reg_lo(op)) + sext16(fetch16());
    uint32_t &d = dreg(reg_hi(op));
    constexpr int n = V & 1 ? 4 : 2;
    if constexpr (V < 2) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | read8(a + 2 * i);
        // A word load replaces only the low half of Dn.
        d = n == 4 ? v : (d & 0xffff0000u) | v;
    } else {
        // With D = 0x11223344 a long store writes 0x11 at a, 0x22 at a + 2, 0x33 at a + 4 and 0x44
        // at a + 6; the bytes between are not touched.
        for (int i = 0; i < n; ++i)
            write8(a + 2 * i, d >> (8 * (n - 1 - i)));
    }
    charge(n == 4 ? 36 : 28);
    return CHECK;
}

// Builds a stack frame: the old An is pushed, An then points at it, and a negative displacement
// reserves space below. LINK A6,#-8 with A7 = 0x1000 stores A6 at 0xffc, sets A6 to 0xffc and A7
// to 0xff4.
inline int op_link(uint32_t op) {
    const unsigned reg = reg_lo(op);
    const uint32_t disp = sext16(fetch16());
    sp() -= 4;
    write32(sp(), areg(reg)); // LINK A7 stores the lowered A7
    areg(reg) = sp();
    sp() += disp;
    charge(16);
    return CHECK;
}

// Undoes op_link: the frame address is saved first because An is overwritten by the value read
// from it. After the LINK example, A6 = 0xffc gives back the old A6 and A7 = 0x1000.
inline int op_unlk(uint32_t op) {
    const unsigned reg = reg_lo(op);
    const uint32_t old = areg(reg);
    areg(reg) = read32(old);
    sp() = old + 4; // UNLK A7 leaves A7 at its old value + 4
    charge(12);
    return CHECK;
}

// ---------------------------------------------------------------- integer arithmetic

enum Alu { ALU_ADD, ALU_SUB, ALU_AND, ALU_OR, ALU_EOR, ALU_CMP };

// Common core of the two-operand handlers: s is the source, d the destination, and the difference
// is d - s. Callers pass operands already cut to S bytes. Each branch sets the flags; for a
// compare d comes back unchanged.
template <int OP, int S> inline uint32_t alu(uint32_t s, uint32_t d) {
    if constexpr (OP == ALU_ADD)
        return do_add<S>(s, d);
    else if constexpr (OP == ALU_SUB)
        return do_sub<S>(s, d);
    else if constexpr (OP == ALU_CMP) {
        do_cmp<S>(s, d);
        return d;
    } else {
        const uint32_t r = OP == ALU_AND ? s & d : OP == ALU_OR ? s | d : s ^ d;
        flags_logic<S>(r);
        return r;
    }
}

// <ea>,Dn: ADD, SUB, AND, OR, CMP.
template <int OP, int S, int M> int op_to_d(uint32_t op) {
    // The source access, with any (An)+ or -(An) step, is finished before Dn is read.
    const uint32_t s = ea_read<M, S>(reg_lo(op));
    const unsigned dn = reg_hi(op);
    const uint32_t r = alu<OP, S>(s, dreg(dn) & MASK<S>);
    // A compare must leave Dn alone. For the others set_dreg writes only the low S bytes.
    if constexpr (OP != ALU_CMP) set_dreg<S>(dn, r);
    charge(to_reg_time<M, S>());
    return AFTER<M>;
}

// Dn,<ea>: ADD, SUB, AND, OR to memory, and EOR (also to Dn).
template <int OP, int S, int M> int op_to_ea(uint32_t op) {
    // The register is read before the destination is modified and captured by value, so EOR D0,D0
    // works with the old D0 on both sides and gives 0.
    const uint32_t s = dreg(reg_hi(op)) & MASK<S>;
    ea_modify<M, S>(reg_lo(op), [s](uint32_t d) { return alu<OP, S>(s, d); });
    charge((S == 4 ? 12 : 8) + EA_TIME<M, S>);
    return AFTER<M>;
}

// ADDA, SUBA, CMPA: a word source is sign-extended; the whole address register takes part.
template <int OP, int S, int M> int op_addr(uint32_t op) {
    // The source comes first so that a step of the same register counts: ADDA.L (A0)+,A0 adds to
    // the already incremented A0. A word of 0xfffe extends to -2, so ADDA.W then lowers the
    // register by 2.
    uint32_t s = ea_read<M, S>(reg_lo(op));
    if constexpr (S == 2) s = sext16(s);
    uint32_t &a = areg(reg_hi(op));
    if constexpr (OP == ALU_ADD)
        a += s;
    else if constexpr (OP == ALU_SUB)
        a -= s;
    else
        do_cmp<4>(s, a);
    charge(S == 2 ? 4 + EA_TIME<M, 2> : to_reg_time<M, 4>());
    return AFTER<M>;
}

// ADDI, SUBI, ANDI, ORI, EORI, CMPI: the immediate comes before the destination's extension words.
template <int OP, int S, int M> int op_imm(uint32_t op) {
    // Fetching the immediate first keeps pc in step with the instruction words; ea_read or
    // ea_modify then continues with the destination's own extension words.
    const uint32_t s = fetch_imm<S>();
    if constexpr (OP == ALU_CMP) {
        // CMPI only reads its destination, so it avoids ea_modify and its write-back.
        do_cmp<S>(s, ea_read<M, S>(reg_lo(op)));
        charge(imm_time<M, S>(8, 8, 14, 12));
    } else {
        ea_modify<M, S>(reg_lo(op), [s](uint32_t d) { return alu<OP, S>(s, d); });
        if constexpr (OP == ALU_AND)
            charge(imm_time<M, S>(8, 12, 14, 20));
        else
            charge(imm_time<M, S>(8, 12, 16, 20));
    }
    return AFTER<M>;
}

// ADDQ, SUBQ: 1-8 from bits 9-11 (0 means 8); to An every size works on the whole register, no flags.
template <int OP, int S, int M> int op_quick(uint32_t op) {
    // Subtracting 1 before the mask turns a field of 0 into 7 and then 8, while 1-7 come back
    // unchanged: 3 gives 2 and then 3.
    const uint32_t q = ((reg_hi(op) - 1) & 7) + 1;
    if constexpr (M == EA_AREG) {
        uint32_t &a = areg(reg_lo(op));
        a = OP == ALU_ADD ? a + q : a - q;
        charge(8);
    } else {
        ea_modify<M, S>(reg_lo(op), [q](uint32_t d) { return alu<OP, S>(q, d); });
        if constexpr (M == EA_DREG)
            charge(S == 4 ? 8 : 4);
        else
            charge((S == 4 ? 12 : 8) + EA_TIME<M, S>);
    }
    return AFTER<M>;
}

// ADDX, SUBX.
template <bool ADD, int S> inline uint32_t with_x(uint32_t s, uint32_t d) {
    // X is taken in as carry or borrow and set again by the result, so a long number can be worked
    // from its lowest part upwards by repeating the instruction.
    return ADD ? do_addx<S>(s, d) : do_subx<S>(s, d);
}
template <bool ADD, int S> int op_x_reg(uint32_t op) {
    const unsigned x = reg_hi(op);
    // Bits 0-2 name the source and bits 9-11 the destination, which is also the first operand of
    // the subtraction in SUBX.
    set_dreg<S>(x, with_x<ADD, S>(dreg(reg_lo(op)) & MASK<S>, dreg(x) & MASK<S>));
    charge(S == 4 ? 8 : 4);
    return NEXT;
}
template <bool ADD, int S> int op_x_mem(uint32_t op) {
    // Both registers are decremented, the source first. If they are the same register, two
    // neighbouring elements are used: with A0 = 0x1008 and longs, the source is at 0x1004 and the
    // destination at 0x1000.
    const uint32_t s = read_mem<S>(ea_addr<EA_ADEC, S>(reg_lo(op)));
    const uint32_t a = ea_addr<EA_ADEC, S>(reg_hi(op));
    write_mem<S>(a, with_x<ADD, S>(s, read_mem<S>(a)));
    charge(S == 4 ? 30 : 18);
    return CHECK;
}

template <int S> int op_cmpm(uint32_t op) {
    // The source is read and its register stepped before the destination's, so CMPM (A0)+,(A0)+
    // compares an element with the one after it.
    const uint32_t s = read_mem<S>(ea_addr<EA_AINC, S>(reg_lo(op)));
    const uint32_t d = read_mem<S>(ea_addr<EA_AINC, S>(reg_hi(op)));
    do_cmp<S>(s, d);
    charge(S == 4 ? 20 : 12);
    return CHECK;
}

// NEG, NEGX, NOT, CLR, TST.
enum Unary { UN_NEG, UN_NEGX, UN_NOT };
template <int OP, int S, int M> int op_unary(uint32_t op) {
    // NEG and NEGX are written as 0 - d and 0 - d - X by passing the operand as the source and 0
    // as the destination. NEG.B of 0x01 therefore gives 0xff with C and X set.
    ea_modify<M, S>(reg_lo(op), [](uint32_t d) {
        if constexpr (OP == UN_NEG)
            return do_sub<S>(d, 0);
        else if constexpr (OP == UN_NEGX)
            return do_subx<S>(d, 0);
        else {
            const uint32_t r = ~d & MASK<S>;
            flags_logic<S>(r);
            return r;
        }
    });
    charge((S == 4 ? 6 : 4) + EA_TIME<M, S>);
    return AFTER<M>;
}

template <int S, int M> int op_clr(uint32_t op) {
    ea_write<M, S>(reg_lo(op), 0); // memory is written without being read
    flags_logic<S>(0);
    charge((S == 4 ? 6 : 4) + EA_TIME<M, S>);
    return AFTER<M>;
}

template <int S, int M> int op_tst(uint32_t op) {
    flags_logic<S>(ea_read<M, S>(reg_lo(op)));
    charge(4 + EA_TIME<M, S>);
    return AFTER<M>;
}

template <int M> int op_chk(uint32_t op) {
    // Both values are compared as signed words; the upper half of Dn is ignored.
    const int32_t bound = int16_t(ea_read<M, 2>(reg_lo(op)));
    const int32_t d = int16_t(dreg(reg_hi(op)));
    // The range is 0 to bound with both ends included. A negative bound lets no value through,
    // since d is then either negative or above it.
    if (d < 0 || d > bound) {
        // N is set before the exception because the SR stacked by it must already show which side
        // failed.
        work.n = d < 0 ? 0x80000000u : 0;
        exception(6);
        // The exception loads a new pc, so the page used for fetching has to be set up again. The
        // same pair of calls appears in the other trapping handlers.
        refresh_page();
    }
    charge(10 + EA_TIME<M, 2>);
    return AFTER<M>;
}

// Words times words give a full long that replaces Dn. Neither product can overflow: the signed
// extreme is 0x8000 squared = 0x40000000, the unsigned one 0xffff squared = 0xfffe0001.
template <bool SIGNED, int M> int op_mul(uint32_t op) {
    const uint32_t s = ea_read<M, 2>(reg_lo(op));
    uint32_t &d = dreg(reg_hi(op));
    if constexpr (SIGNED)
        d = uint32_t(int32_t(int16_t(s)) * int32_t(int16_t(d)));
    else
        d = (s & 0xffff) * (d & 0xffff);
    flags_logic<4>(d);
    charge(70 + EA_TIME<M, 2>);
    return AFTER<M>;
}

template <bool SIGNED, int M> int op_div(uint32_t op) {
    const uint32_t s = ea_read<M, 2>(reg_lo(op));
    uint32_t &d = dreg(reg_hi(op));
    const int time = DIVU_TIME[M] + (SIGNED ? DIVS_EXTRA : 0);
    // A zero divisor must be caught before the host division. Dn keeps its value and the handler
    // does not reach the flag updates below.
    if (s == 0) {
        exception(5);
        refresh_page();
        charge(time - (SIGNED ? DIVS_ZERO_LESS : DIVU_ZERO_LESS));
        return AFTER<M>;
    }
    uint32_t quotient;
    bool fits;
    uint32_t remainder = 0;
    if constexpr (SIGNED) {
        const int32_t dividend = int32_t(d), divisor = int16_t(s);
        if (dividend == INT32_MIN && divisor == -1) {
            // The quotient 2^31 does not fit (and the host division would trap).
            quotient = 0x80000000u;
            fits = false;
        } else {
            const int32_t q = dividend / divisor;
            quotient = uint32_t(q);
            remainder = uint32_t(dividend % divisor);
            // The signed quotient has to fit a word. C++ division truncates towards zero and the
            // remainder takes the dividend's sign, as DIVS requires: -7 / 2 gives quotient -3 and
            // remainder -1.
            fits = q >= -32768 && q <= 32767;
        }
    } else {
        quotient = d / s;
        remainder = d % s;
        fits = quotient <= 0xffff;
    }
    // The remainder goes to the high word and the quotient to the low word: 100007 / 10 gives
    // 0x00072710. On overflow Dn keeps the dividend.
    if (fits) d = remainder << 16 | (quotient & 0xffff);
    // N is bit 15 of the quotient, moved up to bit 31 where work.n keeps it. N and Z are derived
    // from the low quotient word even when it does not fit; V then tells that Dn is unchanged.
    work.n = quotient << 16;
    work.z = quotient & 0xffff;
    work.v = fits ? 0 : 0x80000000u;
    work.c = 0;
    charge(time);
    return AFTER<M>;
}

template <bool SR> int op_cmpi_status(uint32_t) {
    if constexpr (SR) {
        if (!supervisor()) return privilege_violation(20);
        // The immediate word is fetched only to move pc past it.
        fetch16();
        write_sr(get_sr()); // compares nothing; the SR is rewritten with itself
        charge(20);
        return CHECK;
    } else {
        fetch16();
        charge(20);
        return NEXT;
    }
}

// ---------------------------------------------------------------- logic to CCR and SR

template <int OP, bool SR> int op_logic_status(uint32_t) {
    if constexpr (SR) {
        // The check comes before the fetch, so a refused instruction has not consumed its
        // immediate word.
        if (!supervisor()) return privilege_violation(20);
        const uint32_t imm = fetch16(), sr = get_sr();
        write_sr(OP == ALU_AND ? sr & imm : OP == ALU_OR ? sr | imm : sr ^ imm);
        charge(20);
        return CHECK;
    } else {
        // The immediate is a whole word in the instruction but only its low byte counts. ORI #0x10
        // sets X, ANDI #0xfe clears C, and the other flags stay.
        const uint32_t imm = fetch16() & 0xff, ccr = get_ccr();
        set_ccr(OP == ALU_AND ? ccr & imm : OP == ALU_OR ? ccr | imm : ccr ^ imm);
        charge(20);
        return NEXT;
    }
}

// ---------------------------------------------------------------- bits, TAS, Scc

enum BitOp { BIT_TST, BIT_CHG, BIT_CLR, BIT_SET };

template <int OP> inline uint32_t bit_apply(uint32_t v, uint32_t bit) {
    // The old bit has to be recorded from v, before the change. The caller has already reduced bit
    // to 0-31 or 0-7, which keeps the shifts in range.
    work.z = (v >> bit) & 1; // Z = 1 when the bit was 0
    if constexpr (OP == BIT_CHG)
        return v ^ (1u << bit);
    else if constexpr (OP == BIT_CLR)
        return v & ~(1u << bit);
    else
        return v | (1u << bit);
}

// The bit number is in Dn (bits 9-11) or in the low byte of an immediate word; a register operand is the
// whole register (bit modulo 32), a memory operand one byte (bit modulo 8).
template <int OP, bool IMM, int M> int op_bit(uint32_t op) {
    // An immediate bit number is fetched before the operand's extension words. The number is not
    // reduced yet because that depends on the operand: 13 means bit 13 of a register but bit 5 of
    // a memory byte.
    const uint32_t bit = IMM ? fetch16() & 0xff : dreg(reg_hi(op));
    const unsigned reg = reg_lo(op);
    if constexpr (M == EA_DREG) {
        // BTST has its own read-only path, which lets it serve the PC-relative modes the decoder
        // allows for it alone among the bit operations.
        if constexpr (OP == BIT_TST)
            work.z = (dreg(reg) >> (bit & 31)) & 1;
        else
            dreg(reg) = bit_apply<OP>(dreg(reg), bit & 31);
        // Register times differ per operation: 6 for BTST, 8 for BCHG and BSET, 10 for BCLR, each
        // with 4 more for the immediate word.
        constexpr int base = OP == BIT_TST ? 6 : OP == BIT_CLR ? 10 : 8;
        charge(base + (IMM ? 4 : 0));
    } else {
        if constexpr (OP == BIT_TST)
            work.z = (read8(ea_addr<M, 1>(reg)) >> (bit & 7)) & 1;
        else
            ea_modify<M, 1>(reg, [bit](uint32_t v) { return bit_apply<OP>(v, bit & 7); });
        charge((OP == BIT_TST ? 4 : 8) + (IMM ? 4 : 0) + EA_TIME<M, 1>);
    }
    return AFTER<M>;
}

template <int M> int op_tas(uint32_t op) {
    ea_modify<M, 1>(reg_lo(op), [](uint32_t v) {
        // N and Z describe the byte as it was before bit 7 is set, so a program can see whether it
        // was free.
        flags_logic<1>(v);
        return v | 0x80;
    });
    charge(M == EA_DREG ? 4 : 14 + EA_TIME<M, 1>);
    return AFTER<M>;
}

template <int C, int M> int op_scc(uint32_t op) {
    // The condition is evaluated once and used for both the stored byte and the time: a register
    // takes 6 cycles when true and 4 when false, memory takes the same for both.
    const bool t = cond<C>();
    ea_write<M, 1>(reg_lo(op), t ? 0xff : 0); // memory is written without being read
    charge(M == EA_DREG ? (t ? 6 : 4) : 8 + EA_TIME<M, 1>);
    return AFTER<M>;
}

// ---------------------------------------------------------------- decimal

// d + s + X by the two corrections; X and C take the decimal carry, Z is only ever cleared, N cleared.
inline uint32_t bcd_add(uint32_t s, uint32_t d) {
    // Binary sum first, digits corrected afterwards. 0x19 + 0x28 is 0x41; the low digits carried,
    // so 6 is added and the result is 0x47.
    const uint32_t plain = d + s + flag_x();
    // A carry out of the low digit must be noted separately, since it can leave a digit of 9 or
    // less that still needs the 6.
    const bool half = (d & 0xf) + (s & 0xf) + flag_x() > 0xf;
    uint32_t r = plain & 0xff;
    if ((r & 0xf) > 9 || half) r += 6;
    // Decided on the uncorrected 9-bit sum: 0x95 + 0x07 gives 0x9c, which is above 0x99, so 6 and
    // 0x60 are added and the result is 0x02 with carry.
    const uint32_t carry = plain > 0x99;
    if (carry) r += 0x60;
    r &= 0xff;
    regs.x = work.c = carry;
    // A non-zero work.z means Z clear. Or-ing keeps that from earlier bytes, so after a chain Z is
    // set only if it was set at the start and every byte was zero.
    work.z |= r;
    work.n = 0;
    return r;
}
// d - s - X by the two corrections; a borrow out of either step is the decimal borrow.
inline uint32_t bcd_sub(uint32_t s, uint32_t d) {
    // Signed, so that a borrow shows as a negative value. 0x42 - 0x17 is 0x2b; the low digit
    // borrowed, so 6 comes off and the result is 0x25.
    const int32_t plain = int32_t(d) - int32_t(s) - int32_t(flag_x());
    const bool half = int32_t(d & 0xf) - int32_t(s & 0xf) - int32_t(flag_x()) < 0;
    const uint32_t first = uint32_t(plain) & 0xff;
    uint32_t r = first;
    uint32_t borrow = 0;
    if ((r & 0xf) > 9 || half) {
        // With valid decimal digits a low-digit borrow leaves at least 6 here, so this borrow
        // arises only for other digits: 0x10 - 0x0b gives 5, which wraps to 0xff with borrow.
        borrow = r < 6;
        r -= 6;
    }
    // The test uses the value before the low correction. 0x00 - 0x01 starts as 0xff, becomes 0xf9
    // and then 0x99 with borrow.
    if (first > 0x99 || plain < 0) {
        r -= 0x60;
        borrow = 1;
    }
    r &= 0xff;
    regs.x = work.c = borrow;
    work.z |= r;
    work.n = 0;
    return r;
}

template <bool ADD> int op_bcd_reg(uint32_t op) {
    const unsigned x = reg_hi(op);
    // Both low bytes are taken before the write, so the same register may be source and
    // destination.
    const uint32_t s = dreg(reg_lo(op)) & 0xff, d = dreg(x) & 0xff;
    set_dreg<1>(x, ADD ? bcd_add(s, d) : bcd_sub(s, d));
    charge(6);
    return NEXT;
}
template <bool ADD> int op_bcd_mem(uint32_t op) {
    // As in op_x_mem, the source register is stepped and read before the destination's, so
    // multi-byte numbers are worked from their last byte to their first.
    const uint32_t s = read8(ea_addr<EA_ADEC, 1>(reg_lo(op)));
    const uint32_t a = ea_addr<EA_ADEC, 1>(reg_hi(op));
    const uint32_t d = read8(a);
    write8(a, ADD ? bcd_add(s, d) : bcd_sub(s, d));
    charge(18);
    return CHECK;
}

template <int M> int op_nbcd(uint32_t op) {
    if constexpr (M == EA_IMM) {
        bcd_sub(fetch16() & 0xff, 0); // flags only
        charge(8);
    } else {
        // The decimal complement 0 - v - X: 0x25 with X clear gives 0x75 and sets X and C, ready
        // for the next higher byte.
        ea_modify<M, 1>(reg_lo(op), [](uint32_t v) { return bcd_sub(v, 0); });
        charge(M == EA_DREG ? 6 : 8 + EA_TIME<M, 1>);
    }
    return AFTER<M>;
}

// ---------------------------------------------------------------- shifts and rotates

enum ShiftType { SH_AS, SH_LS, SH_ROX, SH_RO };

// Shifts v (cut to S bytes) by n = 0..63 as n single steps would, setting all flags the instruction sets.
template <int TYPE, bool LEFT, int S> inline uint32_t shift(uint32_t v, unsigned n) {
    constexpr unsigned bits = 8 * S;
    constexpr uint64_t mask = MASK<S>;
    // Working in 64 bits keeps shifts by a full 32 defined, which occur for longs when n equals
    // the operand width or a rotation count reduces to 0.
    const uint64_t w = v;
    uint32_t r;
    work.v = 0;
    if (n == 0) {
        r = v;
        // A zero count leaves X alone. C is cleared, except that the rotates through X copy X into
        // it.
        work.c = TYPE == SH_ROX ? flag_x() : 0;
    } else if constexpr (TYPE == SH_AS && LEFT) {
        r = n >= bits ? 0 : uint32_t((w << n) & mask);
        // C is the last bit shifted out. For n equal to the width that is the original bit 0;
        // beyond it only zeros leave.
        work.c = n > bits ? 0 : uint32_t(w >> (bits - n)) & 1;
        // V: the top bit changed at some step, that is the top n + 1 bits were not all equal.
        if (n >= bits) {
            // After a full width of shifts every original bit has passed the top and zeros have
            // followed, so the top stayed constant only for v = 0.
            work.v = v != 0 ? 0x80000000u : 0;
        } else {
            // For byte 0x60 shifted by 1, top is 0x60 >> 6 = 1 and ones is 3: neither all clear
            // nor all set, so V is set while the result is 0xc0.
            const uint64_t top = w >> (bits - 1 - n), ones = (uint64_t(1) << (n + 1)) - 1;
            work.v = top != 0 && top != ones ? 0x80000000u : 0;
        }
        regs.x = work.c;
    } else if constexpr (TYPE == SH_AS) {
        const uint32_t sign = (v >> (bits - 1)) & 1;
        // Only copies of the sign remain, and the last bit out is a sign copy as well.
        if (n >= bits) {
            r = sign ? uint32_t(mask) : 0;
            work.c = sign;
        } else {
            // The operand's sign bit is moved to bit 63 and brought back arithmetically, giving a
            // signed 64-bit value. Byte 0x90 shifted by 2 gives 0xe4, and bit 1, which is 0,
            // becomes C.
            const int64_t sv = int64_t(w << (64 - bits)) >> (64 - bits);
            r = uint32_t(uint64_t(sv >> n) & mask);
            work.c = uint32_t(w >> (n - 1)) & 1;
        }
        regs.x = work.c;
    } else if constexpr (TYPE == SH_LS) {
        // n equal to the width goes through the branches below: the 64-bit shift gives 0 and C
        // still receives bit 0 (left) or the top bit (right).
        if (n > bits) {
            r = 0;
            work.c = 0;
        } else if constexpr (LEFT) {
            r = uint32_t((w << n) & mask);
            work.c = uint32_t(w >> (bits - n)) & 1;
        } else {
            r = uint32_t(w >> n);
            work.c = uint32_t(w >> (n - 1)) & 1;
        }
        regs.x = work.c;
    } else if constexpr (TYPE == SH_RO) {
        // Full turns drop out but C must still be set: ROL.B of 0x81 by 8 leaves 0x81 and sets C
        // from bit 0. X is not changed by these rotates.
        const unsigned k = n % bits;
        if constexpr (LEFT) {
            r = uint32_t(((w << k) | (w >> (bits - k))) & mask);
            work.c = r & 1;
        } else {
            r = uint32_t(((w >> k) | (w << (bits - k))) & mask);
            work.c = (r >> (bits - 1)) & 1;
        }
    } else {
        // Through X: a rotation of bits + 1 positions.
        const unsigned k = n % (bits + 1);
        const uint64_t x = flag_x();
        // Reached for non-zero counts that are multiples of width + 1, such as 9 for a byte: value
        // and X are back where they began, and C equals X.
        if (k == 0) {
            r = v;
            work.c = uint32_t(x);
        } else if constexpr (LEFT) {
            // Three parts: the shifted value, the old X entering below it, and the bits that have
            // already gone round through X. For 0x80 by 1 with X set the result is 0x01, and the
            // old top bit becomes C and X.
            r = uint32_t(((w << k) | (x << (k - 1)) | (w >> (bits + 1 - k))) & mask);
            work.c = uint32_t(w >> (bits - k)) & 1;
        } else {
            // The mirror image: X enters from the top. For 0x01 by 1 with X set the result is
            // 0x80, and the old bit 0 becomes C and X.
            r = uint32_t(((w >> k) | (x << (bits - k)) | (w << (bits + 1 - k))) & mask);
            work.c = uint32_t(w >> (k - 1)) & 1;
        }
        regs.x = work.c;
    }
    // The operand's top bit is moved to bit 31, where N is kept for every size; Z only needs the
    // value to be zero or not.
    work.n = r << TOP<S>;
    work.z = r;
    return r;
}

// A = type << 2 | left << 1 | count in a register.
template <int S, int A> int op_shift_reg(uint32_t op) {
    constexpr int type = A >> 2;
    constexpr bool left = (A >> 1) & 1, count_reg = A & 1;
    const unsigned field = reg_hi(op), reg = reg_lo(op);
    // A register count is taken modulo 64, so it may be 0 or exceed the operand width. An
    // immediate count is 1-8, with a field of 0 meaning 8.
    const unsigned n = count_reg ? dreg(field) & 63 : ((field - 1) & 7) + 1;
    set_dreg<S>(reg, shift<type, left, S>(dreg(reg) & MASK<S>, n));
    // This differs from the general formula only for longs: ASL.L #1 costs 8 where the formula
    // gives 10. For bytes and words both give 8.
    if (type == SH_AS && left && !count_reg && n == 1)
        charge(8);
    else
        charge((S == 4 ? 8 : 6) + 2 * int(n));
    return NEXT;
}

// A = type << 1 | left; one word shifted by one.
template <int A, int M> int op_shift_mem(uint32_t op) {
    // The one-step count is never 0 and below the width, so the same shift code sets C, and X
    // where the type does, from the bit that leaves.
    ea_modify<M, 2>(reg_lo(op), [](uint32_t v) { return shift<(A >> 1), (A & 1) != 0, 2>(v, 1); });
    charge(8 + EA_TIME<M, 2>);
    return CHECK;
}

// ---------------------------------------------------------------- program control

// C: 0 BRA, 1 BSR, else the condition; D: 0 8-bit, 1 16-bit, 2 32-bit displacement.
template <int C, int D> int op_bcc(uint32_t op) {
    // pc already stands behind the op-code word, and displacements count from there whatever their
    // length. It is saved because fetching a longer displacement moves pc on.
    const uint32_t base = regs.pc;
    if constexpr (C == 1) {
        const uint32_t disp = D == 0 ? sext8(op) : D == 1 ? sext16(fetch16()) : fetch32();
        sp() -= 4;
        // pc is pushed after the displacement words have been consumed, so it is the next
        // instruction. BSR.W at 0x1000 pushes 0x1004 but branches relative to 0x1002.
        write32(sp(), regs.pc);
        regs.pc = base + disp;
        branched(18);
        return CHECK;
    } else {
        if (cond<C>()) {
            regs.pc = base + (D == 0 ? sext8(op) : D == 1 ? sext16(fetch16()) : fetch32());
            return branched(10);
        } else {
            // Not taken: the displacement words are stepped over without being fetched.
            regs.pc += D == 0 ? 0 : D == 1 ? 2 : 4;
            charge(D == 1 ? 12 : 8);
        }
        return NEXT;
    }
}

template <int C> int op_dbcc(uint32_t op) {
    // A true condition ends the loop at once, without touching the counter.
    if (!cond<C>()) {
        uint32_t &d = dreg(reg_lo(op));
        // Only the low word counts and the loop ends when it passes 0 to 0xffff, so a start value
        // of n runs the body n + 1 times. 0x00050000 becomes 0x0005ffff and falls through.
        const uint32_t count = (d - 1) & 0xffff;
        d = (d & 0xffff0000u) | count;
        if (count != 0xffff) {
            const uint32_t base = regs.pc;
            // The displacement is relative to the address of its own word, hence the copy of pc
            // before the fetch.
            regs.pc = base + sext16(fetch16());
            return branched(10);
        }
    }
    // Both exits, condition true or counter run out, skip the displacement word.
    regs.pc += 2;
    charge(12);
    return NEXT;
}

template <int M> int op_jmp(uint32_t op) {
    regs.pc = ea_addr<M, 4>(reg_lo(op));
    refresh_page();
    charge(JMP_TIME[M]);
    return NEXT;
}

template <int M> int op_jsr(uint32_t op) {
    // The target is formed before the push lowers A7, so A7-relative modes see the old stack
    // pointer.
    const uint32_t target = ea_addr<M, 4>(reg_lo(op));
    // By now ea_addr has consumed the extension words, so pc is the return address.
    const uint32_t back = regs.pc;
    regs.pc = target;
    sp() -= 4;
    write32(sp(), back);
    refresh_page();
    charge(JSR_TIME[M]);
    return CHECK;
}

inline int op_rts(uint32_t) {
    // Keeps the address of the RTS word itself, as pc already points behind it.
    regs.previous_pc = regs.pc - 2;
    const uint32_t target = read32(sp());
    sp() += 4;
    regs.pc = target;
    refresh_page();
    charge(16);
    return CHECK;
}

inline int op_rtr(uint32_t) {
    // The frame is six bytes: a status word, then the return address at a + 2. Only condition
    // codes are taken from the word, so no supervisor state is needed.
    const uint32_t a = sp();
    const uint32_t ccr = read16(a);
    const uint32_t target = read32(a + 2);
    sp() = a + 6;
    set_ccr(ccr);
    regs.pc = target;
    refresh_page();
    charge(20);
    return CHECK;
}

inline int op_rte(uint32_t) {
    if (!supervisor()) return privilege_violation(20);
    // The whole frame is read and A7 raised before write_sr: the restored SR may return to user
    // mode, after which A7 is the user's stack pointer and must not be moved by 6.
    const uint32_t a = sp();
    const uint32_t sr = read16(a);
    const uint32_t target = read32(a + 2);
    sp() = a + 6;
    write_sr(sr);
    regs.pc = target;
    refresh_page();
    charge(20);
    return CHECK;
}

inline int op_trap(uint32_t op) {
    // The low four bits select one of the vectors 32-47. pc is already behind the instruction, so
    // execution resumes after it.
    exception(32 + (op & 15));
    refresh_page();
    return NEXT;
}

inline int op_trapv(uint32_t) {
    // Without overflow this is just a 4-cycle step to the next instruction.
    if (flag_v()) {
        exception(7);
        refresh_page();
    }
    charge(4);
    return NEXT;
}

inline int op_nop(uint32_t) {
    charge(4);
    return NEXT;
}

inline int op_reset(uint32_t) {
    if (!supervisor()) return privilege_violation(132);
    charge(132); // no device is reset
    return NEXT;
}

inline int op_stop(uint32_t) {
    if (!supervisor()) return privilege_violation(4);
    write_sr(fetch16());
    // An interrupt allowed by the new mask is taken at once, and the stopped state is not entered.
    if (accept_interrupt()) return FORCE;
    // A stopped processor has nothing left to run in this slice, so the remaining cycles are
    // dropped and the pending bit records the state.
    m68000_cycles_left = 0;
    regs.pending |= M68000_STOPPED;
    charge(4);
    return NEXT;
}

// Illegal, line A, line F: the op-code word's own address is stacked.
template <unsigned VECTOR> int op_trap_word(uint32_t) {
    regs.pc -= 2;
    exception(VECTOR);
    refresh_page();
    return NEXT;
}

// ---------------------------------------------------------------- the handler of one form

template <uint32_t KEY> int handler(uint32_t op) {
    // The key is unpacked during compilation, so size, variant and mode are constants and only
    // register numbers and immediate data depend on op.
    constexpr Form f = key_form(KEY);
    // SZ_NONE also gives 4, which has no effect: the families with that size do not pass S on.
    constexpr int S = f.size == SZ_B ? 1 : f.size == SZ_W ? 2 : 4;
    // The source mode for MOVE and MOVEA, otherwise the condition, shift or MOVEP variant.
    constexpr int A = f.a;
    // An addressing mode for most families, but the displacement form 0-2 for K_BCC.
    constexpr int B = f.b;
    constexpr Kind k = f.kind;
    // Being if constexpr, the chain instantiates just the chosen template, so combinations the
    // decoder never yields are not compiled. A kind added without a branch here reaches the
    // static_assert at the end and stops the build.
    if constexpr (k == K_ILLEGAL)
        return op_trap_word<4>(op);
    else if constexpr (k == K_LINEA)
        return op_trap_word<10>(op);
    else if constexpr (k == K_LINEF)
        return op_trap_word<11>(op);
    else if constexpr (k == K_MOVE)
        return op_move<S, A, B>(op);
    else if constexpr (k == K_MOVEA)
        return op_movea<S, A>(op);
    else if constexpr (k == K_MOVEQ)
        return op_moveq(op);
    else if constexpr (k == K_MOVE_FROM_SR)
        return op_move_from_sr<B, true>(op);
    else if constexpr (k == K_MOVE_FROM_CCR)
        return op_move_from_sr<B, false>(op);
    else if constexpr (k == K_MOVE_TO_CCR)
        return op_move_to_ccr<B>(op);
    else if constexpr (k == K_MOVE_TO_SR)
        return op_move_to_sr<B>(op);
    else if constexpr (k == K_MOVE_TO_USP)
        return op_move_usp<true>(op);
    else if constexpr (k == K_MOVE_FROM_USP)
        return op_move_usp<false>(op);
    else if constexpr (k == K_LEA)
        return op_lea<B>(op);
    else if constexpr (k == K_PEA)
        return op_pea<B>(op);
    else if constexpr (k == K_EXG_DD)
        return op_exg<0, 0>(op);
    else if constexpr (k == K_EXG_AA)
        return op_exg<8, 8>(op);
    else if constexpr (k == K_EXG_DA)
        return op_exg<0, 8>(op);
    else if constexpr (k == K_SWAP)
        return op_swap(op);
    else if constexpr (k == K_EXT)
        return op_ext<S>(op);
    else if constexpr (k == K_MOVEM_STORE)
        return op_movem_store<S, B>(op);
    else if constexpr (k == K_MOVEM_LOAD)
        return op_movem_load<S, B>(op);
    else if constexpr (k == K_MOVEP)
        return op_movep<A>(op);
    else if constexpr (k == K_LINK)
        return op_link(op);
    else if constexpr (k == K_UNLK)
        return op_unlk(op);
    else if constexpr (k == K_ADD_TO_D)
        return op_to_d<ALU_ADD, S, B>(op);
    else if constexpr (k == K_SUB_TO_D)
        return op_to_d<ALU_SUB, S, B>(op);
    else if constexpr (k == K_AND_TO_D)
        return op_to_d<ALU_AND, S, B>(op);
    else if constexpr (k == K_OR_TO_D)
        return op_to_d<ALU_OR, S, B>(op);
    else if constexpr (k == K_CMP)
        return op_to_d<ALU_CMP, S, B>(op);
    else if constexpr (k == K_ADD_TO_EA)
        return op_to_ea<ALU_ADD, S, B>(op);
    else if constexpr (k == K_SUB_TO_EA)
        return op_to_ea<ALU_SUB, S, B>(op);
    else if constexpr (k == K_AND_TO_EA)
        return op_to_ea<ALU_AND, S, B>(op);
    else if constexpr (k == K_OR_TO_EA)
        return op_to_ea<ALU_OR, S, B>(op);
    else if constexpr (k == K_EOR)
        return op_to_ea<ALU_EOR, S, B>(op);
    else if constexpr (k == K_ADDA)
        return op_addr<ALU_ADD, S, B>(op);
    else if constexpr (k == K_SUBA)
        return op_addr<ALU_SUB, S, B>(op);
    else if constexpr (k == K_CMPA)
        return op_addr<ALU_CMP, S, B>(op);
    else if constexpr (k == K_ADDI)
        return op_imm<ALU_ADD, S, B>(op);
    else if constexpr (k == K_SUBI)
        return op_imm<ALU_SUB, S, B>(op);
    else if constexpr (k == K_CMPI)
        return op_imm<ALU_CMP, S, B>(op);
    else if constexpr (k == K_ANDI)
        return op_imm<ALU_AND, S, B>(op);
    else if constexpr (k == K_ORI)
        return op_imm<ALU_OR, S, B>(op);
    else if constexpr (k == K_EORI)
        return op_imm<ALU_EOR, S, B>(op);
    else if constexpr (k == K_CMPI_CCR)
        return op_cmpi_status<false>(op);
    else if constexpr (k == K_CMPI_SR)
        return op_cmpi_status<true>(op);
    else if constexpr (k == K_ADDQ)
        return op_quick<ALU_ADD, S, B>(op);
    else if constexpr (k == K_SUBQ)
        return op_quick<ALU_SUB, S, B>(op);
    else if constexpr (k == K_ADDX_R)
        return op_x_reg<true, S>(op);
    else if constexpr (k == K_SUBX_R)
        return op_x_reg<false, S>(op);
    else if constexpr (k == K_ADDX_M)
        return op_x_mem<true, S>(op);
    else if constexpr (k == K_SUBX_M)
        return op_x_mem<false, S>(op);
    else if constexpr (k == K_CMPM)
        return op_cmpm<S>(op);
    else if constexpr (k == K_NEG)
        return op_unary<UN_NEG, S, B>(op);
    else if constexpr (k == K_NEGX)
        return op_unary<UN_NEGX, S, B>(op);
    else if constexpr (k == K_NOT)
        return op_unary<UN_NOT, S, B>(op);
    else if constexpr (k == K_CLR)
        return op_clr<S, B>(op);
    else if constexpr (k == K_TST)
        return op_tst<S, B>(op);
    else if constexpr (k == K_CHK)
        return op_chk<B>(op);
    else if constexpr (k == K_MULU)
        return op_mul<false, B>(op);
    else if constexpr (k == K_MULS)
        return op_mul<true, B>(op);
    else if constexpr (k == K_DIVU)
        return op_div<false, B>(op);
    else if constexpr (k == K_DIVS)
        return op_div<true, B>(op);
    else if constexpr (k == K_ANDI_CCR)
        return op_logic_status<ALU_AND, false>(op);
    else if constexpr (k == K_ORI_CCR)
        return op_logic_status<ALU_OR, false>(op);
    else if constexpr (k == K_EORI_CCR)
        return op_logic_status<ALU_EOR, false>(op);
    else if constexpr (k == K_ANDI_SR)
        return op_logic_status<ALU_AND, true>(op);
    else if constexpr (k == K_ORI_SR)
        return op_logic_status<ALU_OR, true>(op);
    else if constexpr (k == K_EORI_SR)
        return op_logic_status<ALU_EOR, true>(op);
    else if constexpr (k == K_BTST_R)
        return op_bit<BIT_TST, false, B>(op);
    else if constexpr (k == K_BCHG_R)
        return op_bit<BIT_CHG, false, B>(op);
    else if constexpr (k == K_BCLR_R)
        return op_bit<BIT_CLR, false, B>(op);
    else if constexpr (k == K_BSET_R)
        return op_bit<BIT_SET, false, B>(op);
    else if constexpr (k == K_BTST_I)
        return op_bit<BIT_TST, true, B>(op);
    else if constexpr (k == K_BCHG_I)
        return op_bit<BIT_CHG, true, B>(op);
    else if constexpr (k == K_BCLR_I)
        return op_bit<BIT_CLR, true, B>(op);
    else if constexpr (k == K_BSET_I)
        return op_bit<BIT_SET, true, B>(op);
    else if constexpr (k == K_TAS)
        return op_tas<B>(op);
    else if constexpr (k == K_SCC)
        return op_scc<A, B>(op);
    else if constexpr (k == K_ABCD_R)
        return op_bcd_reg<true>(op);
    else if constexpr (k == K_ABCD_M)
        return op_bcd_mem<true>(op);
    else if constexpr (k == K_SBCD_R)
        return op_bcd_reg<false>(op);
    else if constexpr (k == K_SBCD_M)
        return op_bcd_mem<false>(op);
    else if constexpr (k == K_NBCD)
        return op_nbcd<B>(op);
    else if constexpr (k == K_SHIFT_R)
        return op_shift_reg<S, A>(op);
    else if constexpr (k == K_SHIFT_M)
        return op_shift_mem<A, B>(op);
    else if constexpr (k == K_BCC)
        return op_bcc<A, B>(op);
    else if constexpr (k == K_DBCC)
        return op_dbcc<A>(op);
    else if constexpr (k == K_JMP)
        return op_jmp<B>(op);
    else if constexpr (k == K_JSR)
        return op_jsr<B>(op);
    else if constexpr (k == K_RTS)
        return op_rts(op);
    else if constexpr (k == K_RTR)
        return op_rtr(op);
    else if constexpr (k == K_RTE)
        return op_rte(op);
    else if constexpr (k == K_TRAP)
        return op_trap(op);
    else if constexpr (k == K_TRAPV)
        return op_trapv(op);
    else if constexpr (k == K_NOP)
        return op_nop(op);
    else if constexpr (k == K_RESET)
        return op_reset(op);
    else if constexpr (k == K_STOP)
        return op_stop(op);
    else
        static_assert(k == K_ILLEGAL, "form without a handler");
}

} // namespace m68k

// Which form every one of the 65536 op-code words is: the instruction family, its operand size and the
// addressing modes it is specialised for. The same constexpr decoder builds the run list and the handler
// list at compile time and lets the tests name the form of a word.
#pragma once

#include <cstdint>

namespace m68k {

// Addressing-mode kinds a handler is specialised for (the register number stays a run-time field).
enum Ea : uint8_t {
    EA_DREG,  // Dn
    EA_AREG,  // An
    EA_AIND,  // (An)
    EA_AINC,  // (An)+
    EA_ADEC,  // -(An)
    EA_AD16,  // d16(An)
    EA_AD8X,  // d8(An,Xn)
    EA_ABSW,  // abs.W
    EA_ABSL,  // abs.L
    EA_PCD16, // d16(PC)
    EA_PCD8X, // d8(PC,Xn)
    EA_IMM,   // #imm
    EA_NONE = 15,
};

// Mode sets of the encoding, as bit masks over Ea.
constexpr uint32_t EA_BIT(int e) {
    return 1u << e;
}
constexpr uint32_t SET_ALL = 0xfff;
constexpr uint32_t SET_DATA = SET_ALL & ~EA_BIT(EA_AREG);
constexpr uint32_t SET_MEM_ALT = EA_BIT(EA_AIND) | EA_BIT(EA_AINC) | EA_BIT(EA_ADEC) | EA_BIT(EA_AD16) |
                                 EA_BIT(EA_AD8X) | EA_BIT(EA_ABSW) | EA_BIT(EA_ABSL);
constexpr uint32_t SET_DATA_ALT = EA_BIT(EA_DREG) | SET_MEM_ALT;
constexpr uint32_t SET_PCREL = EA_BIT(EA_PCD16) | EA_BIT(EA_PCD8X);
constexpr uint32_t SET_CONTROL =
    EA_BIT(EA_AIND) | EA_BIT(EA_AD16) | EA_BIT(EA_AD8X) | EA_BIT(EA_ABSW) | EA_BIT(EA_ABSL) | SET_PCREL;
constexpr uint32_t SET_MOVEM_STORE = (SET_CONTROL & ~SET_PCREL) | EA_BIT(EA_ADEC);
constexpr uint32_t SET_MOVEM_LOAD = SET_CONTROL | EA_BIT(EA_AINC);

// The mode kind of a 6-bit mode/register field; EA_NONE for the three unused codes 61-63.
constexpr Ea ea_of(unsigned mode, unsigned reg) {
    if (mode < 7) return Ea(mode);
    if (reg <= 4) return Ea(EA_ABSW + reg);
    return EA_NONE;
}
constexpr Ea ea_of(unsigned field) {
    return ea_of((field >> 3) & 7, field & 7);
}
constexpr bool ea_in(Ea e, uint32_t set) {
    return e != EA_NONE && (set & EA_BIT(e)) != 0;
}

// Instruction families; each (family, size, a, b) is one handler.
enum Kind : uint8_t {
    K_ILLEGAL,
    K_LINEA,
    K_LINEF,
    // data movement
    K_MOVE,  // size, src, dst
    K_MOVEA, // size, src
    K_MOVEQ,
    K_MOVE_FROM_SR, // -, -, ea
    K_MOVE_FROM_CCR,
    K_MOVE_TO_CCR,
    K_MOVE_TO_SR,
    K_MOVE_TO_USP,
    K_MOVE_FROM_USP,
    K_LEA, // -, -, ea
    K_PEA, // -, -, ea
    K_EXG_DD,
    K_EXG_AA,
    K_EXG_DA,
    K_SWAP,
    K_EXT,         // size
    K_MOVEM_STORE, // size, -, ea
    K_MOVEM_LOAD,  // size, -, ea
    K_MOVEP,       // -, variant (0 W load, 1 L load, 2 W store, 3 L store)
    K_LINK,
    K_UNLK,
    // integer arithmetic
    K_ADD_TO_D,  // size, -, src
    K_ADD_TO_EA, // size, -, dst
    K_SUB_TO_D,
    K_SUB_TO_EA,
    K_ADDA, // size, -, src
    K_SUBA,
    K_CMPA,
    K_ADDI, // size, -, dst
    K_SUBI,
    K_CMPI,
    K_CMPI_CCR,
    K_CMPI_SR,
    K_ADDQ, // size, -, dst
    K_SUBQ,
    K_ADDX_R, // size
    K_ADDX_M,
    K_SUBX_R,
    K_SUBX_M,
    K_CMP,  // size, -, src
    K_CMPM, // size
    K_NEG,  // size, -, dst
    K_NEGX,
    K_CLR,
    K_TST,
    K_CHK, // -, -, src
    K_MULU,
    K_MULS,
    K_DIVU,
    K_DIVS,
    // logic, bits, conditions
    K_AND_TO_D,  // size, -, src
    K_AND_TO_EA, // size, -, dst
    K_OR_TO_D,
    K_OR_TO_EA,
    K_EOR, // size, -, dst
    K_NOT,
    K_ANDI, // size, -, dst
    K_ORI,
    K_EORI,
    K_ANDI_CCR,
    K_ORI_CCR,
    K_EORI_CCR,
    K_ANDI_SR,
    K_ORI_SR,
    K_EORI_SR,
    K_BTST_R, // -, -, dst (bit number in a data register)
    K_BCHG_R,
    K_BCLR_R,
    K_BSET_R,
    K_BTST_I, // -, -, dst (bit number in an immediate word)
    K_BCHG_I,
    K_BCLR_I,
    K_BSET_I,
    K_TAS, // -, -, dst
    K_SCC, // -, cond, dst
    // decimal
    K_ABCD_R,
    K_ABCD_M,
    K_SBCD_R,
    K_SBCD_M,
    K_NBCD, // -, -, dst
    // shifts and rotates
    K_SHIFT_R, // size, type << 2 | left << 1 | count in register
    K_SHIFT_M, // -, type << 1 | left, dst
    // program control
    K_BCC,  // -, cond (0 BRA, 1 BSR), displacement form (0 byte, 1 word, 2 long)
    K_DBCC, // -, cond
    K_JMP,  // -, -, ea
    K_JSR,
    K_RTS,
    K_RTR,
    K_RTE,
    K_TRAP,
    K_TRAPV,
    K_NOP,
    K_RESET,
    K_STOP,
    K_KIND_COUNT
};

// Operand sizes of a form.
enum Size : uint8_t { SZ_B, SZ_W, SZ_L, SZ_NONE };

struct Form {
    Kind kind = K_ILLEGAL;
    Size size = SZ_NONE;
    uint8_t a = 0;  // a family's sub-variant (condition, shift type, ...), or the source mode
    Ea b = EA_NONE; // the (other) addressing mode
};

// One integer per form: the key of the handler template.
constexpr uint32_t form_key(Form f) {
    return uint32_t(f.kind) << 10 | uint32_t(f.size) << 8 | f.a << 4 | f.b;
}
constexpr Form key_form(uint32_t k) {
    return Form{Kind(k >> 10), Size((k >> 8) & 3), uint8_t((k >> 4) & 15), Ea(k & 15)};
}
constexpr uint32_t KEY_SPACE = uint32_t(K_KIND_COUNT) << 10;

namespace detail {

constexpr Form illegal() {
    return Form{};
}
constexpr Form form(Kind k, Size s = SZ_NONE, unsigned a = 0, Ea b = EA_NONE) {
    return Form{k, s, uint8_t(a), b};
}
// A family with one operand: legal when the mode is in the set.
constexpr Form with_ea(Kind k, Size s, Ea e, uint32_t set) {
    return ea_in(e, set) ? form(k, s, 0, e) : illegal();
}

constexpr Form decode_line0(unsigned w) {
    const Ea e = ea_of(w & 0x3f);
    const unsigned op = (w >> 6) & 3;
    if (w & 0x100) {
        if (((w >> 3) & 7) == 1) return form(K_MOVEP, SZ_NONE, op);
        constexpr Kind bit_kinds[4] = {K_BTST_R, K_BCHG_R, K_BCLR_R, K_BSET_R};
        return with_ea(bit_kinds[op], SZ_B, e, op == 0 ? SET_DATA_ALT | SET_PCREL : SET_DATA_ALT);
    }
    const Size s = Size(op);
    switch ((w >> 9) & 7) {
    case 0:
    case 1:
    case 5: {
        const unsigned group = (w >> 9) & 7;
        const Kind imm = group == 0 ? K_ORI : group == 1 ? K_ANDI : K_EORI;
        if ((w & 0xff) == 0x3c) return form(group == 0 ? K_ORI_CCR : group == 1 ? K_ANDI_CCR : K_EORI_CCR);
        if ((w & 0xff) == 0x7c) return form(group == 0 ? K_ORI_SR : group == 1 ? K_ANDI_SR : K_EORI_SR);
        return s == SZ_NONE ? illegal() : with_ea(imm, s, e, SET_DATA_ALT);
    }
    case 2: return s == SZ_NONE ? illegal() : with_ea(K_SUBI, s, e, SET_DATA_ALT);
    case 3: return s == SZ_NONE ? illegal() : with_ea(K_ADDI, s, e, SET_DATA_ALT);
    case 4: {
        constexpr Kind bit_kinds[4] = {K_BTST_I, K_BCHG_I, K_BCLR_I, K_BSET_I};
        return with_ea(bit_kinds[op], SZ_B, e, op == 0 ? SET_DATA_ALT | SET_PCREL : SET_DATA_ALT);
    }
    case 6:
        if ((w & 0xff) == 0x3c) return form(K_CMPI_CCR);
        if ((w & 0xff) == 0x7c) return form(K_CMPI_SR);
        return s == SZ_NONE ? illegal() : with_ea(K_CMPI, s, e, SET_DATA_ALT);
    default: return illegal();
    }
}

constexpr Form decode_move(unsigned w) {
    const Size s = (w >> 12) == 1 ? SZ_B : (w >> 12) == 3 ? SZ_W : SZ_L;
    const Ea src = ea_of(w & 0x3f);
    const Ea dst = ea_of((w >> 6) & 7, (w >> 9) & 7);
    if (src == EA_NONE) return illegal();
    if (dst == EA_AREG) return s == SZ_B ? illegal() : form(K_MOVEA, s, src);
    return ea_in(dst, SET_DATA_ALT) ? form(K_MOVE, s, src, dst) : illegal();
}

constexpr Form decode_line4(unsigned w) {
    const Ea e = ea_of(w & 0x3f);
    const unsigned op = (w >> 6) & 3;
    const Size s = Size(op);
    if (w & 0x100) {
        if (op == 2) return with_ea(K_CHK, SZ_W, e, SET_DATA);
        if (op == 3) return with_ea(K_LEA, SZ_L, e, SET_CONTROL);
        return illegal();
    }
    switch ((w >> 8) & 0xf) {
    case 0x0:
        return op == 3 ? with_ea(K_MOVE_FROM_SR, SZ_W, e, SET_DATA_ALT) : with_ea(K_NEGX, s, e, SET_DATA_ALT);
    case 0x2:
        return op == 3 ? with_ea(K_MOVE_FROM_CCR, SZ_W, e, SET_DATA_ALT) : with_ea(K_CLR, s, e, SET_DATA_ALT);
    case 0x4: return op == 3 ? with_ea(K_MOVE_TO_CCR, SZ_W, e, SET_DATA) : with_ea(K_NEG, s, e, SET_DATA_ALT);
    case 0x6: return op == 3 ? with_ea(K_MOVE_TO_SR, SZ_W, e, SET_DATA) : with_ea(K_NOT, s, e, SET_DATA_ALT);
    case 0x8:
        // NBCD also takes the two PC-relative modes and the immediate.
        if (op == 0) return with_ea(K_NBCD, SZ_B, e, SET_DATA_ALT | SET_PCREL | EA_BIT(EA_IMM));
        if (op == 1) return e == EA_DREG ? form(K_SWAP, SZ_L) : with_ea(K_PEA, SZ_L, e, SET_CONTROL);
        if (e == EA_DREG) return form(K_EXT, op == 2 ? SZ_W : SZ_L);
        return with_ea(K_MOVEM_STORE, op == 2 ? SZ_W : SZ_L, e, SET_MOVEM_STORE);
    case 0xa: return op == 3 ? with_ea(K_TAS, SZ_B, e, SET_DATA_ALT) : with_ea(K_TST, s, e, SET_DATA_ALT);
    case 0xc: return op < 2 ? illegal() : with_ea(K_MOVEM_LOAD, op == 2 ? SZ_W : SZ_L, e, SET_MOVEM_LOAD);
    case 0xe:
        if (op == 2) return with_ea(K_JSR, SZ_NONE, e, SET_CONTROL);
        if (op == 3) return with_ea(K_JMP, SZ_NONE, e, SET_CONTROL);
        if (op == 0) return illegal();
        switch ((w >> 3) & 7) {
        case 0:
        case 1: return form(K_TRAP);
        case 2: return form(K_LINK);
        case 3: return form(K_UNLK);
        case 4: return form(K_MOVE_TO_USP);
        case 5: return form(K_MOVE_FROM_USP);
        case 6:
            switch (w & 7) {
            case 0: return form(K_RESET);
            case 1: return form(K_NOP);
            case 2: return form(K_STOP);
            case 3: return form(K_RTE);
            case 5: return form(K_RTS);
            case 6: return form(K_TRAPV);
            case 7: return form(K_RTR);
            default: return illegal();
            }
        default: return illegal();
        }
    default: return illegal();
    }
}

constexpr Form decode_line5(unsigned w) {
    const Ea e = ea_of(w & 0x3f);
    const unsigned op = (w >> 6) & 3;
    const unsigned cond = (w >> 8) & 15;
    if (op != 3) return with_ea(w & 0x100 ? K_SUBQ : K_ADDQ, Size(op), e, SET_DATA_ALT | EA_BIT(EA_AREG));
    if (e == EA_AREG) return form(K_DBCC, SZ_NONE, cond);
    return ea_in(e, SET_DATA_ALT) ? form(K_SCC, SZ_B, cond, e) : illegal();
}

constexpr Form decode_line6(unsigned w) {
    const unsigned d = w & 0xff;
    return form(K_BCC, SZ_NONE, (w >> 8) & 15, Ea(d == 0 ? 1 : d == 0xff ? 2 : 0));
}

// Lines 8, 9, B, C and D share the layout: Dn in bits 9-11, an op-mode in bits 6-8, an ea in bits 0-5.
constexpr Form decode_line8(unsigned w) {
    const Ea e = ea_of(w & 0x3f);
    const unsigned opmode = (w >> 6) & 7;
    if (opmode < 3) return with_ea(K_OR_TO_D, Size(opmode), e, SET_DATA);
    if (opmode == 3) return with_ea(K_DIVU, SZ_W, e, SET_DATA);
    if (opmode == 7) return with_ea(K_DIVS, SZ_W, e, SET_DATA);
    if (e == EA_DREG || e == EA_AREG)
        return opmode == 4 ? form(e == EA_DREG ? K_SBCD_R : K_SBCD_M, SZ_B) : illegal();
    return with_ea(K_OR_TO_EA, Size(opmode - 4), e, SET_MEM_ALT);
}

constexpr Form decode_addsub(unsigned w, bool add) {
    const Ea e = ea_of(w & 0x3f);
    const unsigned opmode = (w >> 6) & 7;
    if (opmode < 3) {
        if (opmode == 0 && e == EA_AREG) return illegal();
        return with_ea(add ? K_ADD_TO_D : K_SUB_TO_D, Size(opmode), e, SET_ALL);
    }
    if (opmode == 3 || opmode == 7)
        return with_ea(add ? K_ADDA : K_SUBA, opmode == 3 ? SZ_W : SZ_L, e, SET_ALL);
    const Size s = Size(opmode - 4);
    if (e == EA_DREG) return form(add ? K_ADDX_R : K_SUBX_R, s);
    if (e == EA_AREG) return form(add ? K_ADDX_M : K_SUBX_M, s);
    return with_ea(add ? K_ADD_TO_EA : K_SUB_TO_EA, s, e, SET_MEM_ALT);
}

constexpr Form decode_lineb(unsigned w) {
    const Ea e = ea_of(w & 0x3f);
    const unsigned opmode = (w >> 6) & 7;
    if (opmode < 3) return with_ea(K_CMP, Size(opmode), e, SET_ALL);
    if (opmode == 3 || opmode == 7) return with_ea(K_CMPA, opmode == 3 ? SZ_W : SZ_L, e, SET_ALL);
    const Size s = Size(opmode - 4);
    if (e == EA_AREG) return form(K_CMPM, s);
    return with_ea(K_EOR, s, e, SET_DATA_ALT);
}

constexpr Form decode_linec(unsigned w) {
    const Ea e = ea_of(w & 0x3f);
    const unsigned opmode = (w >> 6) & 7;
    if (opmode < 3) return with_ea(K_AND_TO_D, Size(opmode), e, SET_DATA);
    if (opmode == 3) return with_ea(K_MULU, SZ_W, e, SET_DATA);
    if (opmode == 7) return with_ea(K_MULS, SZ_W, e, SET_DATA);
    if (opmode == 4 && (e == EA_DREG || e == EA_AREG)) return form(e == EA_DREG ? K_ABCD_R : K_ABCD_M, SZ_B);
    if (opmode == 5 && (e == EA_DREG || e == EA_AREG)) return form(e == EA_DREG ? K_EXG_DD : K_EXG_AA, SZ_L);
    if (opmode == 6 && e == EA_AREG) return form(K_EXG_DA, SZ_L);
    return with_ea(K_AND_TO_EA, Size(opmode - 4), e, SET_MEM_ALT);
}

constexpr Form decode_linee(unsigned w) {
    const unsigned op = (w >> 6) & 3;
    const unsigned left = (w >> 8) & 1;
    if (op != 3) return form(K_SHIFT_R, Size(op), ((w >> 3) & 3) << 2 | left << 1 | ((w >> 5) & 1));
    if (w & 0x800) return illegal();
    return ea_in(ea_of(w & 0x3f), SET_MEM_ALT)
               ? form(K_SHIFT_M, SZ_W, ((w >> 9) & 3) << 1 | left, ea_of(w & 0x3f))
               : illegal();
}

} // namespace detail

constexpr Form decode(unsigned w) {
    using namespace detail;
    switch (w >> 12) {
    case 0x0: return decode_line0(w);
    case 0x1:
    case 0x2:
    case 0x3: return decode_move(w);
    case 0x4: return decode_line4(w);
    case 0x5: return decode_line5(w);
    case 0x6: return decode_line6(w);
    case 0x7: return form(K_MOVEQ, SZ_L);
    case 0x8: return decode_line8(w);
    case 0x9: return decode_addsub(w, false);
    case 0xa: return form(K_LINEA);
    case 0xb: return decode_lineb(w);
    case 0xc: return decode_linec(w);
    case 0xd: return decode_addsub(w, true);
    case 0xe: return decode_linee(w);
    default: return form(K_LINEF);
    }
}

} // namespace m68k

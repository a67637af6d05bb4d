// Logic, single bits, TAS, Scc and decimal arithmetic: results, flags and cycles.
#include "m68k_harness.h"

using namespace m68ktest;

namespace {

using Logic = Cpu;

// Each row gives the registers, flags and memory before, then the same three after, then the
// cycles; memory entries are address, size and value. N and Z come from the operand size alone:
// AND.B leaves 0x80 in the low byte, which sets N, and the 0x12 above it survives. V and C are
// cleared and X is kept. The words() rows pick the AND and OR encodings with an immediate source,
// which are timed differently from ANDI and ORI.
TEST_F(Logic, AndOrEorNot) {
    run({
        {"AND.B D1,D0",
         "and.b d1,d0",
         {{D0, 0x12f0}, {D1, 0x0f80}},
         X | V | C,
         {},
         {{D0, 0x1280}},
         X | N,
         {},
         4},
        {"AND.L D1,D0", "and.l d1,d0", {{D0, 0xf0f0f0f0}, {D1, 0x0f0f0f0f}}, 0, {}, {{D0, 0}}, Z, {}, 8},
        {"AND.L #imm,D0",
         words({0xc0bc, 0x8000, 0x0001}),
         {{D0, 0xffffffff}},
         0,
         {},
         {{D0, 0x80000001}},
         N,
         {},
         6},
        {"AND.L (A0),D0",
         "and.l (a0),d0",
         {{D0, 3}, {A0, 0x2000}},
         0,
         {{0x2000, 4, 6}},
         {{D0, 2}},
         0,
         {},
         14},
        {"AND.W D0,(A0)",
         "and.w d0,(a0)",
         {{D0, 0xff00}, {A0, 0x2000}},
         0,
         {{0x2000, 2, 0x1234}},
         {},
         0,
         {{0x2000, 2, 0x1200}},
         12},
        {"OR.B #imm,D0", words({0x803c, 0x00f0}), {{D0, 0x0f}}, 0, {}, {{D0, 0xff}}, N, {}, 4},
        {"OR.L D0,(A0)",
         "or.l d0,(a0)",
         {{D0, 1}, {A0, 0x2000}},
         0,
         {{0x2000, 4, 0x80000000}},
         {},
         N,
         {{0x2000, 4, 0x80000001}},
         20},
        {"EOR.B D0,D1", "eor.b d0,d1", {{D0, 0xff}, {D1, 0xff}}, N, {}, {{D1, 0}}, Z, {}, 8},
        {"EOR.L D0,D1", "eor.l d0,d1", {{D0, 0x80000000}, {D1, 0}}, 0, {}, {{D1, 0x80000000}}, N, {}, 12},
        {"EOR.W D0,(A0)",
         "eor.w d0,(a0)",
         {{D0, 0x00ff}, {A0, 0x2000}},
         0,
         {{0x2000, 2, 0x0ff0}},
         {},
         0,
         {{0x2000, 2, 0x0f0f}},
         12},
        {"NOT.B D0", "not.b d0", {{D0, 0x1234}}, X, {}, {{D0, 0x12cb}}, X | N, {}, 4},
        {"NOT.L (A0)",
         "not.l (a0)",
         {{A0, 0x2000}},
         0,
         {{0x2000, 4, 0xffffffff}},
         {},
         Z,
         {{0x2000, 4, 0}},
         14},
    });
}

// To a data register ANDI.L costs 14 cycles, but ORI.L and EORI.L cost 16. The CCR forms use only
// the five flag bits of the immediate: 0xfa acts as 0x1a, so ANDI keeps X, N and V and drops Z and
// C.
TEST_F(Logic, Immediate) {
    run({
        {"ANDI.B to Dn", "andi.b #0x0f,d0", {{D0, 0xf3}}, 0, {}, {{D0, 0x03}}, 0, {}, 8},
        {"ANDI.L to Dn", "andi.l #0xffff0000,d0", {{D0, 0x8000ffff}}, 0, {}, {{D0, 0x80000000}}, N, {}, 14},
        {"ORI.L to Dn", "ori.l #1,d0", {{D0, 0}}, 0, {}, {{D0, 1}}, 0, {}, 16},
        {"EORI.L to Dn", "eori.l #1,d0", {{D0, 1}}, 0, {}, {{D0, 0}}, Z, {}, 16},
        {"ORI.W to (A0)",
         "ori.w #0x8000,(a0)",
         {{A0, 0x2000}},
         0,
         {{0x2000, 2, 1}},
         {},
         N,
         {{0x2000, 2, 0x8001}},
         16},
        {"EORI.L to (A0)",
         "eori.l #0xffffffff,(a0)",
         {{A0, 0x2000}},
         0,
         {{0x2000, 4, 0}},
         {},
         N,
         {{0x2000, 4, 0xffffffff}},
         28},
        {"ANDI to CCR", "andi.b #0xfa,ccr", {}, X | N | Z | V | C, {}, {}, X | N | V, {}, 20},
        {"ORI to CCR", "ori.b #0x05,ccr", {}, 0, {}, {}, Z | C, {}, 20},
        {"EORI #0x10 to CCR toggles X only", "eori.b #0x10,ccr", {}, N | C, {}, {}, X | N | C, {}, 20},
        {"ORI to SR", "ori.w #0x0011,sr", {}, 0, {}, {}, X | C, {}, 20},
    });
}

// ANDI with 0 to CCR clears all five flags but must leave the S bit, or the ORI to SR behind it
// would be a privilege violation. That ORI then raises the mask from 0 to 7, giving 0x2700.
TEST_F(Logic, CcrWritesKeepTheSystemByte) {
    program("andi.b #0,ccr\n ori.w #0x0700,sr");
    m68000_regs.sr_high = 0x20;
    set_ccr(0x1f);
    EXPECT_EQ(step(), 20);
    EXPECT_EQ(sr(), 0x2000u);
    EXPECT_EQ(step(), 20);
    EXPECT_EQ(sr(), 0x2700u);
}

// The immediate 0xdfff clears only bit 13, S, so 0x2700 becomes 0x0700. Losing S must also
// exchange the stack pointers: A7 is loaded from usp, which is why usp is set first, and the
// supervisor pointer is kept in isp.
TEST_F(Logic, AndiToSrCanLeaveSupervisorMode) {
    program("andi.w #0xdfff,sr");
    m68000_regs.usp = USER_STACK;
    EXPECT_EQ(step(), 20);
    EXPECT_EQ(sr(), 0x0700u);
    EXPECT_EQ(a(7), USER_STACK);
    EXPECT_EQ(m68000_regs.isp, STACK);
}

// These report the bit as it was before the change, and only in Z: BSET on a bit already set
// clears Z. A data register takes the bit number modulo 32, so 33 means bit 1; a memory byte takes
// it modulo 8, so 9 also means bit 1. TAS differs in setting N and Z from the old byte and
// clearing V and C, before it sets bit 7.
TEST_F(Logic, BitOperations) {
    run({
        {"BTST D1,D0 takes the bit modulo 32",
         "btst d1,d0",
         {{D0, 2}, {D1, 33}},
         X | N | V | C,
         {},
         {},
         X | N | V | C,
         {},
         6},
        {"BTST D1,D0 of a clear bit", "btst d1,d0", {{D0, 0xfffffffd}, {D1, 33}}, 0, {}, {}, Z, {}, 6},
        {"BTST D1,(A0) takes the bit modulo 8",
         "btst d1,(a0)",
         {{D1, 9}, {A0, 0x2000}},
         Z,
         {{0x2000, 1, 0x02}},
         {},
         0,
         {},
         8},
        {"BTST #n,D0", "btst #31,d0", {{D0, 0x7fffffff}}, 0, {}, {}, Z, {}, 10},
        {"BTST #n,(A0)", "btst #0,(a0)", {{A0, 0x2001}}, 0, {{0x2001, 1, 1}}, {}, 0, {}, 12},
        {"BTST D1,d16(PC)", "btst d1,(4,pc)", {{D1, 7}}, 0, {{CODE + 6, 1, 0x80}}, {}, 0, {}, 12},
        {"BSET #7,(A0) on 0x80",
         "bset #7,(a0)",
         {{A0, 0x2000}},
         Z,
         {{0x2000, 1, 0x80}},
         {},
         0,
         {{0x2000, 1, 0x80}},
         16},
        {"BSET D1,D0", "bset d1,d0", {{D0, 0}, {D1, 31}}, 0, {}, {{D0, 0x80000000}}, Z, {}, 8},
        {"BCLR D1,D0", "bclr d1,d0", {{D0, 0xffffffff}, {D1, 4}}, Z, {}, {{D0, 0xffffffef}}, 0, {}, 10},
        {"BCLR #n,D0", "bclr #0,d0", {{D0, 0}}, 0, {}, {{D0, 0}}, Z, {}, 14},
        {"BCHG D1,D0", "bchg d1,d0", {{D0, 0x10}, {D1, 4}}, 0, {}, {{D0, 0}}, 0, {}, 8},
        {"BCHG #n,D0", "bchg #1,d0", {{D0, 0}}, 0, {}, {{D0, 2}}, Z, {}, 12},
        {"BCHG D1,(A0)",
         "bchg d1,(a0)",
         {{D1, 8}, {A0, 0x2000}},
         0,
         {{0x2000, 1, 0x00}},
         {},
         Z,
         {{0x2000, 1, 1}},
         12},
        {"BCLR #n,(A0)",
         "bclr #3,(a0)",
         {{A0, 0x2000}},
         0,
         {{0x2000, 1, 0xff}},
         {},
         0,
         {{0x2000, 1, 0xf7}},
         16},
        {"TAS (A0) on 0",
         "tas (a0)",
         {{A0, 0x2000}},
         X | V | C,
         {{0x2000, 1, 0}},
         {},
         X | Z,
         {{0x2000, 1, 0x80}},
         18},
        {"TAS D0", "tas d0", {{D0, 0x81}}, 0, {}, {{D0, 0x81}}, N, {}, 4},
    });
}

TEST_F(Logic, SetOnConditionCoversAllSixteen) {
    struct Row {
        unsigned cond;
        uint32_t ccr;
        bool holds;
    };
    // Conditions 0 and 1 are constant and have one row each; the others have at least one row that
    // holds and one that fails. Conditions 12 to 15 compare N with V, so N alone and N with V give
    // opposite answers. 14 and 15 also take Z into account.
    const Row rows[] = {
        {0, 0, true},      {1, N | Z | V | C, false},
        {2, 0, true},      {2, C, false},
        {3, Z, true},      {3, 0, false},
        {4, 0, true},      {4, C, false},
        {5, C, true},      {5, 0, false},
        {6, 0, true},      {6, Z, false},
        {7, Z, true},      {7, 0, false},
        {8, 0, true},      {8, V, false},
        {9, V, true},      {9, 0, false},
        {10, 0, true},     {10, N, false},
        {11, N, true},     {11, 0, false},
        {12, N | V, true}, {12, N, false},
        {13, N, true},     {13, N | V, false},
        {14, 0, true},     {14, Z, false},
        {14, V, false},    {15, Z, true},
        {15, N, true},     {15, N | V, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << "cond " << r.cond << " ccr " << r.ccr);
        reset();
        // The condition sits in bits 8 to 11 and the low bits select D3, so condition 7 becomes
        // 0x57c3. Building the word reaches all sixteen without depending on the assembler's
        // mnemonics.
        load(CODE, {uint16_t(0x50c3 | r.cond << 8)}); // Scc D3
        d(3) = 0x12345678;
        set_ccr(r.ccr);
        EXPECT_EQ(step(), r.holds ? 6 : 4);
        // Only the low byte becomes 0xff or 0x00, and the upper 24 bits of D3 stay. A condition
        // that holds costs 2 cycles more.
        EXPECT_EQ(d(3), r.holds ? 0x123456ffu : 0x12345600u);
        EXPECT_EQ(ccr(), r.ccr);
    }
}

// Reading a device can change its state, so the log must contain the write and no read before it.
// Z is clear after reset, so SNE stores 0xff. The odd address 0x11 is logged as the word at 0x10:
// the low half carries the byte, and 0xff00 in the upper half marks the other byte as not written.
TEST_F(Logic, SccOnMemoryWritesWithoutReading) {
    program("sne (a0)");
    a(0) = IO_START + 0x11;
    EXPECT_EQ(step(), 12);
    const std::vector<IoAccess> expected = {{'W', 0x10, 0xff0000ff}};
    EXPECT_EQ(io_log, expected);
}

// A word write covers both bytes, so the upper half of the logged value is 0, in contrast to the
// byte write of SNE.
TEST_F(Logic, ClrOnMemoryWritesWithoutReading) {
    program("clr.w (a0)");
    a(0) = IO_START + 4;
    EXPECT_EQ(step(), 8);
    const std::vector<IoAccess> expected = {{'W', 4, 0}};
    EXPECT_EQ(io_log, expected);
}

// A nonzero result clears Z, but a zero result leaves it as it was, which is why 0x99 + 0x01
// appears with Z set and with Z clear. X is added or subtracted as well: 0x42 - 0x15 - 1 gives
// 0x26. NBCD subtracts from 0, so 0x25 gives 0x75 with a borrow in X and C. N is not expected in
// any row, even for 0x83 or 0x99. A byte predecrement moves A7 by 2 to keep it even, but A0 by 1.
TEST_F(Logic, Decimal) {
    run({
        {"ABCD 0x45 + 0x38", "abcd d1,d0", {{D0, 0x45}, {D1, 0x38}}, Z | V, {}, {{D0, 0x83}}, V, {}, 6},
        {"ABCD 0x99 + 0x01 carries, Z kept",
         "abcd d1,d0",
         {{D0, 0x99}, {D1, 0x01}},
         Z,
         {},
         {{D0, 0x00}},
         X | Z | C,
         {},
         6},
        {"ABCD 0x99 + 0x01 with Z clear",
         "abcd d1,d0",
         {{D0, 0x99}, {D1, 0x01}},
         N,
         {},
         {{D0, 0x00}},
         X | C,
         {},
         6},
        {"ABCD adds X", "abcd d1,d0", {{D0, 0x19}, {D1, 0x00}}, X, {}, {{D0, 0x20}}, 0, {}, 6},
        {"SBCD 0x00 - 0x01", "sbcd d1,d0", {{D0, 0x00}, {D1, 0x01}}, 0, {}, {{D0, 0x99}}, X | C, {}, 6},
        {"SBCD 0x42 - 0x15 - X", "sbcd d1,d0", {{D0, 0x42}, {D1, 0x15}}, X, {}, {{D0, 0x26}}, 0, {}, 6},
        {"NBCD of 0 without X", "nbcd d0", {{D0, 0}}, Z, {}, {{D0, 0}}, Z, {}, 6},
        {"NBCD of 0 with X", "nbcd d0", {{D0, 0}}, X | Z, {}, {{D0, 0x99}}, X | C, {}, 6},
        {"NBCD of 0x25", "nbcd d0", {{D0, 0x25}}, Z, {}, {{D0, 0x75}}, X | C, {}, 6},
        {"NBCD (A0)",
         "nbcd (a0)",
         {{A0, 0x2000}},
         0,
         {{0x2000, 1, 0x01}},
         {},
         X | C,
         {{0x2000, 1, 0x99}},
         12},
        {"NBCD d16(PC) writes back through the bus",
         words({0x483a, 0x0004}),
         {},
         0,
         {{CODE + 6, 1, 0x10}},
         {},
         X | C,
         {{CODE + 6, 1, 0x90}},
         16},
        {"NBCD d8(PC,Xn)",
         words({0x483b, 0x0004}),
         {{D0, 0}},
         0,
         {{CODE + 6, 1, 0x10}},
         {},
         X | C,
         {{CODE + 6, 1, 0x90}},
         18},
        {"NBCD #imm sets the flags only", words({0x483c, 0x0025}), {}, Z, {}, {}, X | C, {}, 8},
        {"SBCD -(A7),-(A0)",
         "sbcd -(a7),-(a0)",
         {{A0, 0x2001}},
         0,
         {{STACK - 2, 1, 0x01}, {0x2000, 1, 0x10}},
         {{A7, STACK - 2}, {A0, 0x2000}},
         0,
         {{0x2000, 1, 0x09}},
         18},
    });
}

// 0x5000 + 0x5000 is added from the low byte up, so the pointers start one past the end. The low
// bytes give 00 without a carry and the high ones 00 with a carry. Every byte is zero, yet Z comes
// out set only if it was set before, so code that tests a whole number for zero must set Z first.
// The last two values are 36 cycles and the 2 instructions they cover.
TEST_F(Logic, DecimalChainKeepsZOnlyWhenSetBefore) {
    for (uint32_t z_before : {Z, 0u}) {
        run({{"two-byte ABCD chain summing to zero",
              "abcd -(a0),-(a1)\n abcd -(a0),-(a1)",
              {{A0, 0x2002}, {A1, 0x2102}},
              z_before,
              {{0x2000, 2, 0x5000}, {0x2100, 2, 0x5000}},
              {{A0, 0x2000}, {A1, 0x2100}},
              X | C | z_before,
              {{0x2100, 2, 0x0000}},
              36,
              2}});
    }
}

} // namespace

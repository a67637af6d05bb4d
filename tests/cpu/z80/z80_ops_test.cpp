// The Z80 instruction set, one instruction per case: registers, memory, flags and cycles afterwards.
#include <cstdio>
#include <string>

#include "z80_fixture.h"

using namespace z80test;

namespace {

// Gives the PC expected when an instruction of this length at ORG simply falls through. Relative
// jump cases add their displacement to it, because a displacement counts from the following
// instruction: with ORG at 0x0100, a two-byte jump by 0x10 ends at 0x0112.
constexpr uint32_t PC_AFTER(int length) {
    return ORG + length;
}

// The row order is name, code bytes, registers before, memory before, registers after, memory
// after and cycles. Registers not set beforehand are expected to start at 0, so an AF of 0x9900
// after LD A,(HL) also shows that the load left F alone.
TEST(Z80Loads, LoadsAndExchanges) {
    // Words are stored low byte first, and addresses wrap at 16 bits. PUSH HL with SP 1 writes the
    // high byte 0xbe at 0x0000, then the low byte 0xef at 0xffff, where SP ends. LD HL,(0xffff)
    // likewise takes its second byte from 0x0000. The exchange rows give both sides different
    // values, so a one-way copy would fail.
    run_cases({
        {"LD B,n", {0x06, 0x12}, {}, {}, {{Z80_BC, 0x1200}, {Z80_PC, PC_AFTER(2)}}, {}, 7},
        {"LD BC,nn", {0x01, 0x34, 0x12}, {}, {}, {{Z80_BC, 0x1234}, {Z80_PC, PC_AFTER(3)}}, {}, 10},
        {"LD D,E", {0x53}, {{Z80_DE, 0x0042}}, {}, {{Z80_DE, 0x4242}}, {}, 4},
        {"LD A,(HL)", {0x7e}, {{Z80_HL, 0x2000}}, {{0x2000, 0x99}}, {{Z80_AF, 0x9900}}, {}, 7},
        {"LD (HL),A", {0x77}, {{Z80_HL, 0x2000}, {Z80_AF, 0x5a00}}, {}, {}, {{0x2000, 0x5a}}, 7},
        {"LD (HL),n", {0x36, 0x55}, {{Z80_HL, 0x2000}}, {}, {}, {{0x2000, 0x55}}, 10},
        {"LD (DE),A", {0x12}, {{Z80_DE, 0x2001}, {Z80_AF, 0x3300}}, {}, {}, {{0x2001, 0x33}}, 7},
        {"LD A,(BC)", {0x0a}, {{Z80_BC, 0x2001}}, {{0x2001, 0x44}}, {{Z80_AF, 0x4400}}, {}, 7},
        {"LD A,(nn)", {0x3a, 0x34, 0x12}, {}, {{0x1234, 0x77}}, {{Z80_AF, 0x7700}}, {}, 13},
        {"LD (nn),A", {0x32, 0x34, 0x12}, {{Z80_AF, 0x6600}}, {}, {}, {{0x1234, 0x66}}, 13},
        {"LD (nn),HL", {0x22, 0x00, 0x30}, {{Z80_HL, 0xabcd}}, {}, {}, {{0x3000, 0xcd}, {0x3001, 0xab}}, 16},
        {"LD HL,(nn) at 0xFFFF takes its high byte from 0x0000",
         {0x2a, 0xff, 0xff},
         {},
         {{0xffff, 0x34}, {0x0000, 0x12}},
         {{Z80_HL, 0x1234}},
         {},
         16},
        {"LD SP,HL", {0xf9}, {{Z80_HL, 0x8765}}, {}, {{Z80_SP, 0x8765}}, {}, 6},
        {"PUSH BC",
         {0xc5},
         {{Z80_SP, 0x8000}, {Z80_BC, 0x1234}},
         {},
         {{Z80_SP, 0x7ffe}},
         {{0x7ffe, 0x34}, {0x7fff, 0x12}},
         11},
        {"PUSH HL at SP 1 wraps",
         {0xe5},
         {{Z80_SP, 0x0001}, {Z80_HL, 0xbeef}},
         {},
         {{Z80_SP, 0xffff}},
         {{0xffff, 0xef}, {0x0000, 0xbe}},
         11},
        {"POP AF keeps bits 5 and 3 of F",
         {0xf1},
         {{Z80_SP, 0x8000}},
         {{0x8000, 0xff}, {0x8001, 0x12}},
         {{Z80_AF, 0x12ff}, {Z80_SP, 0x8002}},
         {},
         10},
        {"EX AF,AF'",
         {0x08},
         {{Z80_AF, 0x1111}, {Z80_AF2, 0x2222}},
         {},
         {{Z80_AF, 0x2222}, {Z80_AF2, 0x1111}},
         {},
         4},
        {"EXX",
         {0xd9},
         {{Z80_BC, 1}, {Z80_DE, 2}, {Z80_HL, 3}, {Z80_BC2, 4}, {Z80_DE2, 5}, {Z80_HL2, 6}},
         {},
         {{Z80_BC, 4}, {Z80_DE, 5}, {Z80_HL, 6}, {Z80_BC2, 1}, {Z80_DE2, 2}, {Z80_HL2, 3}},
         {},
         4},
        {"EX DE,HL",
         {0xeb},
         {{Z80_DE, 0x1111}, {Z80_HL, 0x2222}},
         {},
         {{Z80_DE, 0x2222}, {Z80_HL, 0x1111}},
         {},
         4},
        {"EX (SP),HL",
         {0xe3},
         {{Z80_SP, 0x8000}, {Z80_HL, 0xabcd}},
         {{0x8000, 0x34}, {0x8001, 0x12}},
         {{Z80_HL, 0x1234}, {Z80_SP, 0x8000}},
         {{0x8000, 0xcd}, {0x8001, 0xab}},
         19},
    });
}

// F is the low byte of the AF values: S is 0x80, Z 0x40, bit 5 0x20, H 0x10, bit 3 0x08, P/V 0x04,
// N 0x02 and C 0x01. For example, 0x7f + 1 gives 0x80 with S, H and overflow, so AF is 0x8094. P/V
// means overflow for arithmetic and parity for AND, OR and XOR.
TEST(Z80Alu, EightBitArithmeticAndLogic) {
    // This core does not copy bits 5 and 3 of an arithmetic result into F: 0x00 + 0x28 leaves F at
    // 0 although the result has both bits. CPL, by contrast, keeps the two bits F already had. INC
    // and DEC leave C alone, so 0x7f01 becomes 0x8095. NEG sets C unless A was 0, and overflow
    // just for 0x80, which negates to itself; ED 4C is a second encoding of it.
    run_cases({
        {"ADD A,n overflows into S with H and P/V",
         {0xc6, 0x01},
         {{Z80_AF, 0x7f00}},
         {},
         {{Z80_AF, 0x8094}},
         {},
         7},
        {"ADD A,B never produces bits 5 and 3",
         {0x80},
         {{Z80_AF, 0x00ff}, {Z80_BC, 0x2800}},
         {},
         {{Z80_AF, 0x2800}},
         {},
         4},
        {"ADD A,(HL)",
         {0x86},
         {{Z80_AF, 0x0800}, {Z80_HL, 0x2000}},
         {{0x2000, 0x08}},
         {{Z80_AF, 0x1010}},
         {},
         7},
        {"ADC A,n with carry in", {0xce, 0x00}, {{Z80_AF, 0xff01}}, {}, {{Z80_AF, 0x0051}}, {}, 7},
        {"SUB n signed overflow", {0xd6, 0x01}, {{Z80_AF, 0x8000}}, {}, {{Z80_AF, 0x7f16}}, {}, 7},
        {"SUB A", {0x97}, {{Z80_AF, 0x5500}}, {}, {{Z80_AF, 0x0042}}, {}, 4},
        {"SBC A,n with borrow in", {0xde, 0x00}, {{Z80_AF, 0x0001}}, {}, {{Z80_AF, 0xff93}}, {}, 7},
        {"AND n", {0xe6, 0x0f}, {{Z80_AF, 0xf000}}, {}, {{Z80_AF, 0x0054}}, {}, 7},
        {"XOR A", {0xaf}, {{Z80_AF, 0x55ff}}, {}, {{Z80_AF, 0x0044}}, {}, 4},
        {"XOR (HL)",
         {0xae},
         {{Z80_AF, 0x0f00}, {Z80_HL, 0x2000}},
         {{0x2000, 0xff}},
         {{Z80_AF, 0xf084}},
         {},
         7},
        {"OR n", {0xf6, 0x01}, {{Z80_AF, 0x8000}}, {}, {{Z80_AF, 0x8184}}, {}, 7},
        {"CP n equal keeps A and clears bits 5 and 3",
         {0xfe, 0x28},
         {{Z80_AF, 0x2800}},
         {},
         {{Z80_AF, 0x2842}},
         {},
         7},
        {"CP n below sets carry", {0xfe, 0x30}, {{Z80_AF, 0x2000}}, {}, {{Z80_AF, 0x2083}}, {}, 7},
        {"INC A from 0x7F keeps C", {0x3c}, {{Z80_AF, 0x7f01}}, {}, {{Z80_AF, 0x8095}}, {}, 4},
        {"DEC A from 0x80", {0x3d}, {{Z80_AF, 0x8000}}, {}, {{Z80_AF, 0x7f16}}, {}, 4},
        {"INC (HL)", {0x34}, {{Z80_HL, 0x2000}}, {{0x2000, 0xff}}, {{Z80_AF, 0x0050}}, {{0x2000, 0x00}}, 11},
        {"DEC (HL)", {0x35}, {{Z80_HL, 0x2000}}, {{0x2000, 0x01}}, {{Z80_AF, 0x0042}}, {{0x2000, 0x00}}, 11},
        {"CPL keeps bits 5 and 3", {0x2f}, {{Z80_AF, 0x5528}}, {}, {{Z80_AF, 0xaa3a}}, {}, 4},
        {"SCF", {0x37}, {{Z80_AF, 0x00d6}}, {}, {{Z80_AF, 0x00c5}}, {}, 4},
        {"CCF moves C into H", {0x3f}, {{Z80_AF, 0x0001}}, {}, {{Z80_AF, 0x0010}}, {}, 4},
        {"NEG 0x80", {0xed, 0x44}, {{Z80_AF, 0x8000}}, {}, {{Z80_AF, 0x8087}}, {}, 8},
        {"NEG 0", {0xed, 0x44}, {{Z80_AF, 0x0000}}, {}, {{Z80_AF, 0x0042}}, {}, 8},
        {"NEG 1", {0xed, 0x4c}, {{Z80_AF, 0x0100}}, {}, {{Z80_AF, 0xff93}}, {}, 8},
    });
}

// ADD on a 16-bit pair changes H, N and C, clears bits 5 and 3, and keeps S, Z and P/V; that is
// why 0xffff + 1 gives 0 without Z. ADC and SBC recompute S, Z and P/V from the full 16-bit
// result.
TEST(Z80Alu, SixteenBitArithmetic) {
    // H is the carry or borrow across bit 11: 0x0fff + 1 sets it, 0x4000 + 0x4000 does not. SBC
    // HL,HL depends on the incoming carry alone, giving 0 with Z when it is clear and 0xffff with
    // S, H, N and C when it is set. INC and DEC of a pair touch no flag, even when they wrap.
    run_cases({
        {"ADD HL,DE half carry keeps S Z P/V, clears 5 and 3",
         {0x19},
         {{Z80_HL, 0x0fff}, {Z80_DE, 0x0001}, {Z80_AF, 0x00ec}},
         {},
         {{Z80_HL, 0x1000}, {Z80_AF, 0x00d4}},
         {},
         11},
        {"ADD HL,DE carry does not set Z",
         {0x19},
         {{Z80_HL, 0xffff}, {Z80_DE, 0x0001}},
         {},
         {{Z80_HL, 0x0000}, {Z80_AF, 0x0011}},
         {},
         11},
        {"ADD HL,HL", {0x29}, {{Z80_HL, 0x4000}}, {}, {{Z80_HL, 0x8000}, {Z80_AF, 0x0000}}, {}, 11},
        {"ADC HL,BC overflow",
         {0xed, 0x4a},
         {{Z80_HL, 0x7fff}, {Z80_BC, 0}, {Z80_AF, 0x0001}},
         {},
         {{Z80_HL, 0x8000}, {Z80_AF, 0x0094}},
         {},
         15},
        {"ADC HL,HL to zero",
         {0xed, 0x6a},
         {{Z80_HL, 0x8000}},
         {},
         {{Z80_HL, 0x0000}, {Z80_AF, 0x0045}},
         {},
         15},
        {"SBC HL,DE overflow",
         {0xed, 0x52},
         {{Z80_HL, 0x8000}, {Z80_DE, 1}},
         {},
         {{Z80_HL, 0x7fff}, {Z80_AF, 0x0016}},
         {},
         15},
        {"SBC HL,HL with carry",
         {0xed, 0x62},
         {{Z80_HL, 0x1234}, {Z80_AF, 0x0001}},
         {},
         {{Z80_HL, 0xffff}, {Z80_AF, 0x0093}},
         {},
         15},
        {"SBC HL,HL without carry",
         {0xed, 0x62},
         {{Z80_HL, 0x1234}},
         {},
         {{Z80_HL, 0x0000}, {Z80_AF, 0x0042}},
         {},
         15},
        {"SBC HL,SP",
         {0xed, 0x72},
         {{Z80_HL, 0x1000}, {Z80_SP, 0x0001}},
         {},
         {{Z80_HL, 0x0fff}, {Z80_AF, 0x0012}},
         {},
         15},
        {"INC BC wraps and keeps F",
         {0x03},
         {{Z80_BC, 0xffff}, {Z80_AF, 0x00ff}},
         {},
         {{Z80_BC, 0x0000}, {Z80_AF, 0x00ff}},
         {},
         6},
        {"DEC SP wraps", {0x3b}, {{Z80_SP, 0x0000}}, {}, {{Z80_SP, 0xffff}}, {}, 6},
    });
}

// Packs a number from 0 to 99 into two decimal digits, so 47 becomes 0x47. A value of 100 would
// give 0xa0, which is not decimal, so callers reduce modulo 100 first.
uint8_t bcd(int v) {
    return static_cast<uint8_t>((v / 10) << 4 | (v % 10));
}

// Returns 1 when the low eight bits hold an even number of ones, the case in which the Z80 sets
// P/V for parity. Zero counts as even, so a result of 0 expects P/V along with Z.
int parity_even(int v) {
    return __builtin_popcount(v & 0xff) % 2 == 0;
}

// Every pair of two-digit decimal numbers, added and subtracted, corrected by DAA: the decimal result and
// its carry, and F from the result (S, Z, bits 5 and 3, parity) with N kept.
TEST(Z80Daa, CorrectsEveryDecimalSumAndDifference) {
    // One start serves all 20,000 rounds, because each round rewrites the code, PC and AF that it
    // depends on.
    start();
    for (int sub = 0; sub < 2; sub++) {
        for (int a = 0; a < 100; a++) {
            for (int b = 0; b < 100; b++) {
                // 0xd6 is SUB n and 0xc6 is ADD A,n, both followed by DAA (0x27). The arithmetic
                // instruction has to run for real, since DAA works from the H, N and C it leaves
                // behind.
                poke(ORG, {static_cast<uint8_t>(sub ? 0xd6 : 0xc6), bcd(b), 0x27});
                // The round before left PC behind its DAA, so it goes back to the rewritten code.
                z80_set_pc(ORG);
                set(Z80_AF, bcd(a) << 8);
                // The first step does the binary arithmetic, the second the decimal correction.
                step();
                step();
                // Adding 100 keeps the left side of % from going negative: 3 - 5 wants 98, where a
                // plain remainder would give -2.
                int want = sub ? (a - b + 100) % 100 : (a + b) % 100;
                // Carry stands for a decimal borrow when subtracting and for a sum of 100 or more
                // when adding. So 3 - 5 and 45 + 55 both want 1.
                int carry = sub ? a < b : a + b >= 100;
                uint8_t r = bcd(want);
                uint32_t af = reg(Z80_AF);
                // ASSERT stops at the first bad pair, so one mistake in the correction does not
                // print thousands of failures.
                ASSERT_EQ(af >> 8, r) << (sub ? "SUB " : "ADD ") << a << ", " << b;
                // The mask 0xa8 takes S and bits 5 and 3 straight from the result. For 45 + 55 the
                // result is 0x00 with a carry, so Z, P/V and C make 0x45.
                uint8_t want_f = static_cast<uint8_t>((r & 0xa8) | (r == 0 ? 0x40 : 0) |
                                                      (parity_even(r) ? 0x04 : 0) | (sub ? 0x02 : 0) | carry);
                // The mask 0xef drops H, which want_f does not model. H after DAA is covered by
                // the fixed rows of the next test.
                ASSERT_EQ(af & 0xef, want_f) << (sub ? "SUB " : "ADD ") << a << ", " << b;
            }
        }
    }
}

// These rows load A and F directly, reaching states that two decimal operands need not produce.
// The correction is 0x06, 0x60 or both, added when N is clear and subtracted when it is set.
TEST(Z80Daa, TableRowsOutsideDecimalOperands) {
    // With H set, 0x12 becomes 0x18 and H goes out clear, as 2 + 6 does not leave the nibble. 0x9a
    // needs 0x66 and wraps to 0x00 with Z, H, P/V and C. When subtracting, 0xff with C and H loses
    // 0x66 and ends at 0x99. An incoming C forces the 0x60 even for A = 0 and stays set.
    run_cases({
        {"H set after 09 + 09", {0x27}, {{Z80_AF, 0x1210}}, {}, {{Z80_AF, 0x180c}}, {}, 4},
        {"both nibbles above 9", {0x27}, {{Z80_AF, 0x9a00}}, {}, {{Z80_AF, 0x0055}}, {}, 4},
        {"subtracting with H", {0x27}, {{Z80_AF, 0x0f12}}, {}, {{Z80_AF, 0x090e}}, {}, 4},
        {"subtracting with C and H", {0x27}, {{Z80_AF, 0xff13}}, {}, {{Z80_AF, 0x998f}}, {}, 4},
        {"carry in keeps carry out", {0x27}, {{Z80_AF, 0x0001}}, {}, {{Z80_AF, 0x6025}}, {}, 4},
    });
}

// The one-byte accumulator rotates change C and clear H and N. S, Z, P/V and bits 5 and 3 stay as
// they were, unlike in the CB-prefixed forms below.
TEST(Z80Rotates, AccumulatorRotatesKeepSZPV) {
    // RLCA and RRCA feed the bit that drops out back into the other end, while RLA and RRA go
    // through the carry. RLA of 0x80 with C clear therefore gives 0 with C set and Z still clear,
    // and RRA of 0x01 with C set gives 0x80 with C set again.
    run_cases({
        {"RLCA", {0x07}, {{Z80_AF, 0x81c4}}, {}, {{Z80_AF, 0x03c5}}, {}, 4},
        {"RRCA keeps bits 5 and 3", {0x0f}, {{Z80_AF, 0x0128}}, {}, {{Z80_AF, 0x8029}}, {}, 4},
        {"RLA to zero leaves Z clear", {0x17}, {{Z80_AF, 0x8000}}, {}, {{Z80_AF, 0x0001}}, {}, 4},
        {"RRA takes the carry in", {0x1f}, {{Z80_AF, 0x0101}}, {}, {{Z80_AF, 0x8001}}, {}, 4},
        {"RLCA clears H and N", {0x07}, {{Z80_AF, 0x0112}}, {}, {{Z80_AF, 0x0200}}, {}, 4},
    });
}

// The CB forms recompute S, Z and parity from the result and clear H and N. Bits 5 and 3 come out
// as 0 whatever the result: SLL of 0x7f gives 0xff, yet F is just S and P/V, 0x84.
TEST(Z80Rotates, CbRotatesAndShifts) {
    // SLL shifts left like SLA but puts a 1 into bit 0, so 0x00 becomes 0x01 and can never give a
    // zero result. SRA repeats bit 7, turning 0x81 into 0xc0, where SRL would put a 0 there. The
    // (HL) rows check the byte written back as well as the flags, and cost 15 cycles instead of 8.
    run_cases({
        {"RLC B", {0xcb, 0x00}, {{Z80_BC, 0x8100}}, {}, {{Z80_BC, 0x0300}, {Z80_AF, 0x0005}}, {}, 8},
        {"RRC B", {0xcb, 0x08}, {{Z80_BC, 0x0100}}, {}, {{Z80_BC, 0x8000}, {Z80_AF, 0x0081}}, {}, 8},
        {"RL C with carry",
         {0xcb, 0x11},
         {{Z80_BC, 0x0080}, {Z80_AF, 0x0001}},
         {},
         {{Z80_BC, 0x0001}, {Z80_AF, 0x0001}},
         {},
         8},
        {"RR B to zero", {0xcb, 0x18}, {{Z80_BC, 0x0100}}, {}, {{Z80_BC, 0x0000}, {Z80_AF, 0x0045}}, {}, 8},
        {"SLA B", {0xcb, 0x20}, {{Z80_BC, 0x8000}}, {}, {{Z80_BC, 0x0000}, {Z80_AF, 0x0045}}, {}, 8},
        {"SRA B keeps bit 7",
         {0xcb, 0x28},
         {{Z80_BC, 0x8100}},
         {},
         {{Z80_BC, 0xc000}, {Z80_AF, 0x0085}},
         {},
         8},
        {"SLL B from 0x80",
         {0xcb, 0x30},
         {{Z80_BC, 0x8000}},
         {},
         {{Z80_BC, 0x0100}, {Z80_AF, 0x0001}},
         {},
         8},
        {"SLL B from 0",
         {0xcb, 0x30},
         {{Z80_BC, 0x0000}, {Z80_AF, 0x00ff}},
         {},
         {{Z80_BC, 0x0100}, {Z80_AF, 0x0000}},
         {},
         8},
        {"SLL A", {0xcb, 0x37}, {{Z80_AF, 0x4000}}, {}, {{Z80_AF, 0x8184}}, {}, 8},
        {"SRL B", {0xcb, 0x38}, {{Z80_BC, 0x0100}}, {}, {{Z80_BC, 0x0000}, {Z80_AF, 0x0045}}, {}, 8},
        {"SRL A", {0xcb, 0x3f}, {{Z80_AF, 0x80ff}}, {}, {{Z80_AF, 0x4000}}, {}, 8},
        {"RLC (HL)",
         {0xcb, 0x06},
         {{Z80_HL, 0x2000}},
         {{0x2000, 0x80}},
         {{Z80_AF, 0x0001}},
         {{0x2000, 0x01}},
         15},
        {"SLL (HL)",
         {0xcb, 0x36},
         {{Z80_HL, 0x2000}},
         {{0x2000, 0x7f}},
         {{Z80_AF, 0x0084}},
         {{0x2000, 0xff}},
         15},
    });
}

// BIT sets H, clears N and P/V, keeps C, and sets Z when the tested bit is 0. S is set just when
// bit 7 is tested and found set. RES and SET leave F alone. BIT never writes its operand, so the
// memory form costs 12 cycles against 15 for RES.
TEST(Z80Bits, BitResSetInEveryForm) {
    // After DD CB or FD CB the displacement comes before the final op code. If the low three bits
    // of that op code are 6, the result goes to memory alone; otherwise it is also copied to the
    // register they name. FD CB 80 C0 with IY 0x2080 writes 0x01 to 0x2000 and to B. Register 5 is
    // the real L, not IXl. R rises by 2 for the four bytes, as just the prefixes count.
    run_cases({
        {"BIT 7,A set", {0xcb, 0x7f}, {{Z80_AF, 0x8001}}, {}, {{Z80_AF, 0x8091}}, {}, 8},
        {"BIT 0,A clear", {0xcb, 0x47}, {{Z80_AF, 0xfe01}}, {}, {{Z80_AF, 0xfe51}}, {}, 8},
        {"BIT clears P/V and N",
         {0xcb, 0x50},
         {{Z80_BC, 0x0400}, {Z80_AF, 0x002e}},
         {},
         {{Z80_AF, 0x0010}},
         {},
         8},
        {"BIT 3,(HL) writes nothing",
         {0xcb, 0x5e},
         {{Z80_HL, 0x2000}},
         {{0x2000, 0x08}},
         {{Z80_AF, 0x0010}},
         {{0x2000, 0x08}},
         12},
        {"BIT 7,(HL)",
         {0xcb, 0x7e},
         {{Z80_HL, 0x2000}, {Z80_AF, 0x0006}},
         {{0x2000, 0xff}},
         {{Z80_AF, 0x0090}},
         {},
         12},
        {"RES 0,(HL)", {0xcb, 0x86}, {{Z80_HL, 0x2000}}, {{0x2000, 0xff}}, {}, {{0x2000, 0xfe}}, 15},
        {"SET 7,B keeps F",
         {0xcb, 0xf8},
         {{Z80_AF, 0x00ff}},
         {},
         {{Z80_BC, 0x8000}, {Z80_AF, 0x00ff}},
         {},
         8},
        {"RES 4,L", {0xcb, 0xa5}, {{Z80_HL, 0x00ff}}, {}, {{Z80_HL, 0x00ef}}, {}, 8},
        {"DD CB 05 47: BIT 0,(IX+5) loads A",
         {0xdd, 0xcb, 0x05, 0x47},
         {{Z80_IX, 0x2000}},
         {{0x2005, 0x01}},
         {{Z80_AF, 0x0110}, {Z80_PC, PC_AFTER(4)}, {Z80_R, 2}},
         {},
         20},
        {"DD CB 05 46: BIT 0,(IX+5) changes no register",
         {0xdd, 0xcb, 0x05, 0x46},
         {{Z80_IX, 0x2000}, {Z80_HL, 0x1234}},
         {{0x2005, 0x00}},
         {{Z80_AF, 0x0050}, {Z80_HL, 0x1234}},
         {},
         20},
        {"FD CB 03 7E: BIT 7,(IY+3)",
         {0xfd, 0xcb, 0x03, 0x7e},
         {{Z80_IY, 0x2000}},
         {{0x2003, 0x80}},
         {{Z80_AF, 0x0090}},
         {},
         20},
        {"FD CB 80 C0: SET 0,(IY-128) also into B",
         {0xfd, 0xcb, 0x80, 0xc0},
         {{Z80_IY, 0x2080}},
         {},
         {{Z80_BC, 0x0100}},
         {{0x2000, 0x01}},
         23},
        {"DD CB 10 06: RLC (IX+16) changes only memory and F",
         {0xdd, 0xcb, 0x10, 0x06},
         {{Z80_IX, 0x2000}, {Z80_BC, 0x1111}},
         {{0x2010, 0x80}},
         {{Z80_AF, 0x0001}, {Z80_BC, 0x1111}},
         {{0x2010, 0x01}},
         23},
        {"FD CB 02 8E: RES 1,(IY+2)",
         {0xfd, 0xcb, 0x02, 0x8e},
         {{Z80_IY, 0x2000}},
         {{0x2002, 0xff}},
         {},
         {{0x2002, 0xfd}},
         23},
        {"DD CB FF 3F: SRL (IX-1) also into A",
         {0xdd, 0xcb, 0xff, 0x3f},
         {{Z80_IX, 0x2001}},
         {{0x2000, 0x02}},
         {{Z80_AF, 0x0100}},
         {{0x2000, 0x01}},
         23},
        {"DD CB 01 C6: SET 0,(IX+1) wraps at 16 bits",
         {0xdd, 0xcb, 0x01, 0xc6},
         {{Z80_IX, 0xffff}},
         {},
         {},
         {{0x0000, 0x01}},
         23},
        {"DD CB 00 35: SLL (IX+0) also into L",
         {0xdd, 0xcb, 0x00, 0x35},
         {{Z80_IX, 0x2000}},
         {{0x2000, 0x01}},
         {{Z80_HL, 0x0003}, {Z80_IX, 0x2000}},
         {{0x2000, 0x03}},
         23},
    });
}

// With a DD or FD prefix, H and L in an op code mean the halves of IX or IY, unless the
// instruction also addresses (IX+d). Then H and L are the real ones, so LD H,(IX+5) changes HL and
// leaves IX alone.
TEST(Z80Index, IndexRegisterForms) {
    // The displacement is signed and the address wraps: IX 0 with 0x80 reads 0xff80. In LD
    // (IX+2),n it comes before the immediate byte. INC IXl from 0xff gives 0x00 without a carry
    // into IXh. JP (IX) goes to the value of IX and reads no memory. ADD IY,IY with 0x8800 gives
    // 0x1000 with H and C, since both bit 11 and bit 15 carry out.
    run_cases({
        {"LD IX,nn", {0xdd, 0x21, 0x34, 0x12}, {}, {}, {{Z80_IX, 0x1234}, {Z80_PC, PC_AFTER(4)}}, {}, 14},
        {"LD IY,nn", {0xfd, 0x21, 0x34, 0x12}, {}, {}, {{Z80_IY, 0x1234}, {Z80_IX, 0}}, {}, 14},
        {"LD A,(IX-128) with IX 0", {0xdd, 0x7e, 0x80}, {}, {{0xff80, 0x42}}, {{Z80_AF, 0x4200}}, {}, 19},
        {"LD H,(IX+5) loads the real H",
         {0xdd, 0x66, 0x05},
         {{Z80_IX, 0x2000}},
         {{0x2005, 0x77}},
         {{Z80_HL, 0x7700}, {Z80_IX, 0x2000}},
         {},
         19},
        {"LD (IY-2),L stores the real L",
         {0xfd, 0x75, 0xfe},
         {{Z80_IY, 0x2002}, {Z80_HL, 0x0033}},
         {},
         {},
         {{0x2000, 0x33}},
         19},
        {"LD IXh,IXl", {0xdd, 0x65}, {{Z80_IX, 0x1234}}, {}, {{Z80_IX, 0x3434}}, {}, 9},
        {"LD IXl,IXh", {0xdd, 0x6c}, {{Z80_IX, 0x12ff}}, {}, {{Z80_IX, 0x1212}}, {}, 9},
        {"LD IYh,n", {0xfd, 0x26, 0x99}, {}, {}, {{Z80_IY, 0x9900}, {Z80_HL, 0}}, {}, 9},
        {"LD B,IYl", {0xfd, 0x45}, {{Z80_IY, 0x0055}}, {}, {{Z80_BC, 0x5500}}, {}, 9},
        {"INC IXl stays inside the low byte",
         {0xdd, 0x2c},
         {{Z80_IX, 0x00ff}, {Z80_AF, 0x0001}},
         {},
         {{Z80_IX, 0x0000}, {Z80_AF, 0x0051}},
         {},
         9},
        {"ADD A,IXh", {0xdd, 0x84}, {{Z80_AF, 0x0100}, {Z80_IX, 0x7f00}}, {}, {{Z80_AF, 0x8094}}, {}, 9},
        {"CP (IY+1)",
         {0xfd, 0xbe, 0x01},
         {{Z80_AF, 0x1000}, {Z80_IY, 0x2000}},
         {{0x2001, 0x10}},
         {{Z80_AF, 0x1042}},
         {},
         19},
        {"LD (IX+2),n",
         {0xdd, 0x36, 0x02, 0x55},
         {{Z80_IX, 0x2000}},
         {},
         {{Z80_PC, PC_AFTER(4)}},
         {{0x2002, 0x55}},
         19},
        {"INC (IX+5)",
         {0xdd, 0x34, 0x05},
         {{Z80_IX, 0x2000}},
         {{0x2005, 0x7f}},
         {{Z80_AF, 0x0094}},
         {{0x2005, 0x80}},
         23},
        {"DEC IX touches nothing else",
         {0xdd, 0x2b},
         {{Z80_IX, 1}, {Z80_BC, 5}},
         {},
         {{Z80_IX, 0}, {Z80_BC, 5}},
         {},
         10},
        {"ADD IX,BC",
         {0xdd, 0x09},
         {{Z80_IX, 0x1000}, {Z80_BC, 0x0fff}},
         {},
         {{Z80_IX, 0x1fff}, {Z80_HL, 0}},
         {},
         15},
        {"ADD IY,IY", {0xfd, 0x29}, {{Z80_IY, 0x8800}}, {}, {{Z80_IY, 0x1000}, {Z80_AF, 0x0011}}, {}, 15},
        {"LD (nn),IX",
         {0xdd, 0x22, 0x00, 0x30},
         {{Z80_IX, 0xabcd}},
         {},
         {},
         {{0x3000, 0xcd}, {0x3001, 0xab}},
         20},
        {"LD IY,(nn)",
         {0xfd, 0x2a, 0x00, 0x30},
         {},
         {{0x3000, 0xcd}, {0x3001, 0xab}},
         {{Z80_IY, 0xabcd}},
         {},
         20},
        {"PUSH IX",
         {0xdd, 0xe5},
         {{Z80_SP, 0x8000}, {Z80_IX, 0x1234}},
         {},
         {{Z80_SP, 0x7ffe}},
         {{0x7ffe, 0x34}, {0x7fff, 0x12}},
         15},
        {"POP IY",
         {0xfd, 0xe1},
         {{Z80_SP, 0x8000}},
         {{0x8000, 0x34}, {0x8001, 0x12}},
         {{Z80_IY, 0x1234}},
         {},
         14},
        {"EX (SP),IX",
         {0xdd, 0xe3},
         {{Z80_SP, 0x8000}, {Z80_IX, 0xabcd}},
         {{0x8000, 0x34}, {0x8001, 0x12}},
         {{Z80_IX, 0x1234}},
         {{0x8000, 0xcd}, {0x8001, 0xab}},
         23},
        {"JP (IX)", {0xdd, 0xe9}, {{Z80_IX, 0x4000}}, {}, {{Z80_PC, 0x4000}}, {}, 8},
        {"LD SP,IY", {0xfd, 0xf9}, {{Z80_IY, 0x4321}}, {}, {{Z80_SP, 0x4321}}, {}, 10},
    });
}

// A DD or FD before an op code that has no index form is dropped as a four-cycle instruction of
// its own, and the next byte then runs with its plain meaning. Four programs check this: an
// ordinary load, a repeated prefix, an exchange and HALT.
TEST(Z80Index, PrefixWithoutIndexFormRunsTheNextByteAlone) {
    start();
    load({0xdd, 0x40});
    // The step runs inside logged so that its message is captured. It must report both bytes
    // although PC moves past the prefix alone.
    std::string log = logged([] { EXPECT_EQ(step(), 4); });
    EXPECT_EQ(log, "Z80#0 ill. opcode $dd $40\n");
    EXPECT_EQ(reg(Z80_PC), ORG + 1u);
    EXPECT_EQ(step(), 4); // LD B,B in its own loop round
    EXPECT_EQ(reg(Z80_PC), ORG + 2u);
    // The prefix and 0x40 are fetched by the first step, and 0x40 again by the second, which makes
    // 3.
    EXPECT_EQ(reg(Z80_R), 3u); // the dropped byte is fetched twice

    start();
    load({0xdd, 0xdd, 0x21, 0x34, 0x12});
    // The first DD costs 4 and is dropped, the second starts a full LD IX,nn of 14, together 18.
    // The budget fits exactly, so nothing after the load is run.
    EXPECT_EQ(z80_execute(18), 18);
    EXPECT_EQ(reg(Z80_IX), 0x1234u);
    EXPECT_EQ(reg(Z80_PC), ORG + 5u);

    start();
    load({0xfd, 0xeb});
    set(Z80_DE, 1);
    set(Z80_HL, 2);
    set(Z80_IY, 3);
    // FD costs 4 and EX DE,HL another 4. The exchange works on the real HL and leaves IY at 3, so
    // the prefix must not carry over to the next instruction.
    EXPECT_EQ(z80_execute(8), 8);
    EXPECT_EQ(reg(Z80_DE), 2u);
    EXPECT_EQ(reg(Z80_HL), 1u);
    EXPECT_EQ(reg(Z80_IY), 3u);

    start();
    load({0xdd, 0x76});
    // HALT uses up what is left of the budget, so the call returns all 100 cycles. PC stays on the
    // HALT byte at ORG + 1.
    EXPECT_EQ(z80_execute(100), 100);
    EXPECT_EQ(reg(Z80_HALT), 1u);
    EXPECT_EQ(reg(Z80_PC), ORG + 1u);
}

// An ED op code with no meaning acts as a two-byte no-operation: it takes 8 cycles, moves PC and R
// by 2 and writes one log line. AF and HL are given values first so that a stray change would
// show.
TEST(Z80Ed, UndefinedOpcodesCostEightAndOnlyLog) {
    for (uint8_t op : {0x77, 0x00, 0xff}) {
        start();
        load({0xed, op});
        set(Z80_AF, 0x1234);
        set(Z80_HL, 0x5678);
        std::string log = logged([] { EXPECT_EQ(step(), 8); });
        char want[40];
        // The op code is logged as two lowercase hex digits, so 0x00 must appear as $00 and not as
        // $0.
        std::snprintf(want, sizeof want, "Z80#0 ill. opcode $ed $%02x\n", op);
        EXPECT_EQ(log, want);
        EXPECT_EQ(reg(Z80_PC), ORG + 2u);
        EXPECT_EQ(reg(Z80_R), 2u);
        EXPECT_EQ(reg(Z80_AF), 0x1234u);
        EXPECT_EQ(reg(Z80_HL), 0x5678u);
    }
}

// Covers the ED instructions that move I, rotate nibbles between A and memory, choose the
// interrupt mode, and load or store a pair at an absolute address. The repeated IM rows pin the
// alternative encodings of the same three modes.
TEST(Z80Ed, TransfersNibblesAndModes) {
    run_cases({
        {"LD I,A", {0xed, 0x47}, {{Z80_AF, 0x1200}}, {}, {{Z80_I, 0x12}}, {}, 9},
        {"LD A,I copies IFF2 into P/V",
         {0xed, 0x57},
         {{Z80_I, 0x80}, {Z80_IFF2, 1}, {Z80_AF, 0x0001}},
         {},
         {{Z80_AF, 0x8085}},
         {},
         9},
        {"LD A,I with IFF2 clear",
         {0xed, 0x57},
         {{Z80_I, 0x00}, {Z80_AF, 0x00ff}},
         {},
         {{Z80_AF, 0x0041}},
         {},
         9},
        {"RRD",
         {0xed, 0x67},
         {{Z80_AF, 0x8400}, {Z80_HL, 0x2000}},
         {{0x2000, 0x20}},
         {{Z80_AF, 0x8080}},
         {{0x2000, 0x42}},
         18},
        {"RLD",
         {0xed, 0x6f},
         {{Z80_AF, 0x7a01}, {Z80_HL, 0x2000}},
         {{0x2000, 0x31}},
         {{Z80_AF, 0x7301}},
         {{0x2000, 0x1a}},
         18},
        {"IM 1", {0xed, 0x56}, {}, {}, {{Z80_IM, 1}}, {}, 8},
        {"IM 2", {0xed, 0x5e}, {}, {}, {{Z80_IM, 2}}, {}, 8},
        {"IM 2 (7E)", {0xed, 0x7e}, {}, {}, {{Z80_IM, 2}}, {}, 8},
        {"IM 1 (76)", {0xed, 0x76}, {}, {}, {{Z80_IM, 1}}, {}, 8},
        {"IM 0 (6E)", {0xed, 0x6e}, {{Z80_IM, 2}}, {}, {{Z80_IM, 0}}, {}, 8},
        {"LD (nn),SP",
         {0xed, 0x73, 0x00, 0x30},
         {{Z80_SP, 0x1234}},
         {},
         {},
         {{0x3000, 0x34}, {0x3001, 0x12}},
         20},
        {"LD BC,(nn)",
         {0xed, 0x4b, 0x00, 0x30},
         {},
         {{0x3000, 0x34}, {0x3001, 0x12}},
         {{Z80_BC, 0x1234}},
         {},
         20},
        {"LD HL,(nn) the long way",
         {0xed, 0x6b, 0x00, 0x30},
         {},
         {{0x3000, 0x78}, {0x3001, 0x56}},
         {{Z80_HL, 0x5678}},
         {},
         20},
    });
}

TEST(Z80Ed, RefreshRegisterKeepsItsWrittenBitSeven) {
    start();
    // LD R,A followed by LD A,R.
    load({0xed, 0x4f, 0xed, 0x5f});
    set(Z80_AF, 0x7f00);
    step();
    step();
    // R is loaded with 0x7f and the two fetches of LD A,R advance it by 2. Just the low seven bits
    // count, so they wrap to 0x01 and bit 7 stays 0 instead of giving 0x81.
    EXPECT_EQ(reg(Z80_AF) >> 8, 0x01u);

    start();
    load({0xed, 0x4f, 0x00, 0x00, 0x00});
    set(Z80_AF, 0x8000);
    step();
    for (int i = 0; i < 3; i++)
        step();
    // Here bit 7 was written as 1. The three NOPs count the low bits up to 3 and leave it set.
    EXPECT_EQ(reg(Z80_R), 0x83u);
}

TEST(Z80Block, SingleSteps) {
    // For LDI and CPI, P/V tells whether BC is still nonzero. LDI keeps bits 5 and 3 while CPI
    // clears them: starting from F 0xff they end at 0xed and 0x47. CPI and CPD set Z on a match
    // and keep C, so a search does not disturb a carry. The port steps set N, and Z once B reaches
    // 0. INI stores 0xff because its port was given no input value.
    run_cases({
        {"LDI keeps S Z C 5 3",
         {0xed, 0xa0},
         {{Z80_BC, 2}, {Z80_HL, 0x2000}, {Z80_DE, 0x3000}, {Z80_AF, 0x00ff}},
         {{0x2000, 0xab}},
         {{Z80_BC, 1}, {Z80_HL, 0x2001}, {Z80_DE, 0x3001}, {Z80_AF, 0x00ed}},
         {{0x3000, 0xab}},
         16},
        {"LDD to BC 0",
         {0xed, 0xa8},
         {{Z80_BC, 1}, {Z80_HL, 0x2000}, {Z80_DE, 0x3000}, {Z80_AF, 0x0004}},
         {{0x2000, 0xab}},
         {{Z80_BC, 0}, {Z80_HL, 0x1fff}, {Z80_DE, 0x2fff}, {Z80_AF, 0x0000}},
         {{0x3000, 0xab}},
         16},
        {"CPI match",
         {0xed, 0xa1},
         {{Z80_BC, 2}, {Z80_HL, 0x2000}, {Z80_AF, 0x33ff}},
         {{0x2000, 0x33}},
         {{Z80_BC, 1}, {Z80_HL, 0x2001}, {Z80_AF, 0x3347}},
         {},
         16},
        {"CPD half borrow",
         {0xed, 0xa9},
         {{Z80_BC, 1}, {Z80_HL, 0x2000}, {Z80_AF, 0x1000}},
         {{0x2000, 0x01}},
         {{Z80_BC, 0}, {Z80_HL, 0x1fff}, {Z80_AF, 0x1012}},
         {},
         16},
        {"INI reads with the decremented B",
         {0xed, 0xa2},
         {{Z80_BC, 0x0110}, {Z80_HL, 0x2000}, {Z80_AF, 0x00ff}},
         {},
         {{Z80_BC, 0x0010}, {Z80_HL, 0x2001}, {Z80_AF, 0x0042}},
         {{0x2000, 0xff}},
         16},
        {"IND",
         {0xed, 0xaa},
         {{Z80_BC, 0x0220}, {Z80_HL, 0x2000}},
         {},
         {{Z80_BC, 0x0120}, {Z80_HL, 0x1fff}, {Z80_AF, 0x0002}},
         {},
         16},
        {"OUTI",
         {0xed, 0xa3},
         {{Z80_BC, 0x0110}, {Z80_HL, 0x2000}, {Z80_AF, 0x00ff}},
         {{0x2000, 0x77}},
         {{Z80_BC, 0x0010}, {Z80_HL, 0x2001}, {Z80_AF, 0x0042}},
         {},
         16},
        {"OUTD",
         {0xed, 0xab},
         {{Z80_BC, 0x0220}, {Z80_HL, 0x2000}},
         {},
         {{Z80_BC, 0x0120}, {Z80_HL, 0x1fff}, {Z80_AF, 0x0002}},
         {},
         16},
    });
}

// INI and OUTI put B on the high half of the port number at different moments: INI after counting
// B down, OUTI before. With BC 0x0110 they therefore use ports 0x0010 and 0x0110.
TEST(Z80Block, PortStepsPutBOnTheHighHalf) {
    start();
    port_input[0x0010] = 0x5a;
    load({0xed, 0xa2, 0xed, 0xa3});
    set(Z80_BC, 0x0110);
    set(Z80_HL, 0x2000);
    step();
    EXPECT_EQ(ram()[0x2000], 0x5a);
    // INI has moved HL on to 0x2001 and counted B down to 0, so the byte for OUTI is placed there
    // and BC is loaded again.
    ram()[0x2001] = 0x77;
    set(Z80_BC, 0x0110);
    step();
    // An entry holds the port, the value and whether it was a write. Comparing the whole list also
    // rules out extra accesses and checks their order.
    std::vector<PortAccess> want = {{0x0010, 0x5a, false}, {0x0110, 0x77, true}};
    EXPECT_EQ(port_log, want);
}

// A step that repeats costs 21 cycles and the last one 16. LDIR of 3 is therefore 21 + 21 + 16,
// plus 6 for the INC SP, which makes 64; two steps give 43. B 0 counts as 256, hence 255 * 21 + 16
// + 6. R rises by 2 for the fetch and by 1 for each repeat.
TEST(Z80Block, RepeatsInsideTheBudget) {
    // The instruction is followed by INC SP (6 cycles, one R step): a repeat that ends inside the budget
    // leaves exactly enough for it, so the result is the repeat's cycles plus 6.
    struct BlockCase {
        const char *name;
        uint8_t op;
        std::vector<RegVal> before;
        // Cycles handed to z80_execute. Except in the stopped row this equals cycles, so a wrong
        // charge would either cut off the INC SP or let a further instruction run.
        int budget;
        int cycles;
        std::vector<RegVal> after;
    };
    // In the stopped row BC falls by 3 and PC returns to ORG, so that the next call fetches the
    // same instruction again. It is charged 84 cycles, which is 4 * 21, for a budget of 66.
    const BlockCase cases[] = {
        {"LDIR of 3",
         0xb0,
         {{Z80_BC, 3}, {Z80_HL, 0x2000}, {Z80_DE, 0x3000}, {Z80_AF, 0x0004}},
         64,
         64,
         {{Z80_BC, 0}, {Z80_HL, 0x2003}, {Z80_DE, 0x3003}, {Z80_AF, 0x0000}, {Z80_PC, ORG + 3}, {Z80_R, 5}}},
        {"LDIR stopped by the budget",
         0xb0,
         {{Z80_BC, 100}, {Z80_HL, 0x2000}, {Z80_DE, 0x3000}},
         66,
         84,
         {{Z80_BC, 97}, {Z80_HL, 0x2003}, {Z80_DE, 0x3003}, {Z80_PC, ORG}, {Z80_R, 5}}},
        {"LDDR",
         0xb8,
         {{Z80_BC, 2}, {Z80_HL, 0x2001}, {Z80_DE, 0x3001}},
         43,
         43,
         {{Z80_BC, 0}, {Z80_HL, 0x1fff}, {Z80_DE, 0x2fff}, {Z80_PC, ORG + 3}}},
        {"CPIR finds the third byte",
         0xb1,
         {{Z80_BC, 5}, {Z80_HL, 0x2000}, {Z80_AF, 0x3300}},
         64,
         64,
         {{Z80_BC, 2}, {Z80_HL, 0x2003}, {Z80_AF, 0x3346}, {Z80_PC, ORG + 3}}},
        {"CPDR without a match",
         0xb9,
         {{Z80_BC, 2}, {Z80_HL, 0x2001}, {Z80_AF, 0x1000}},
         43,
         43,
         {{Z80_BC, 0}, {Z80_HL, 0x1fff}, {Z80_AF, 0x1092}}},
        {"INIR",
         0xb2,
         {{Z80_BC, 0x0210}, {Z80_HL, 0x2000}},
         43,
         43,
         {{Z80_BC, 0x0010}, {Z80_HL, 0x2002}, {Z80_AF, 0x0042}, {Z80_R, 4}}},
        {"INIR of B 0 counts 256",
         0xb2,
         {{Z80_BC, 0x0010}, {Z80_HL, 0x2000}},
         255 * 21 + 22,
         255 * 21 + 22,
         {{Z80_BC, 0x0010}, {Z80_HL, 0x2100}, {Z80_PC, ORG + 3}}},
        {"OTIR", 0xb3, {{Z80_BC, 0x0210}, {Z80_HL, 0x2000}}, 43, 43, {{Z80_BC, 0x0010}, {Z80_HL, 0x2002}}},
        {"OTDR", 0xbb, {{Z80_BC, 0x0210}, {Z80_HL, 0x2001}}, 43, 43, {{Z80_BC, 0x0010}, {Z80_HL, 0x1fff}}},
    };
    for (const BlockCase &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        // The compare rows rely on these bytes. CPIR looks for 0x33 and finds it at 0x2002, so HL
        // ends one further on with BC 2, giving Z, P/V and N. CPDR compares 0x10 with 0x22 and
        // then 0x11, and its flags come from that last difference, 0xff.
        poke(0x2000, {0x11, 0x22, 0x33, 0x44, 0x55});
        // 0x33 is the INC SP that uses up the last 6 cycles.
        load({0xed, c.op, 0x33});
        set_all(c.before);
        EXPECT_EQ(z80_execute(c.budget), c.cycles);
        expect_regs(c.after);
    }
}

// The state of an interrupted repeat lives entirely in BC, DE, HL and PC, so a second z80_execute
// can carry on where the first one stopped, with no byte copied twice or skipped.
TEST(Z80Block, StoppedRepeatRestartsAndFinishes) {
    start();
    // The source bytes run from 1 to 100, so a byte's value shows its position and none can be
    // mistaken for untouched memory, which reads 0.
    for (int i = 0; i < 100; i++)
        ram()[0x2000 + i] = static_cast<uint8_t>(i + 1);
    load({0xed, 0xb0, 0x33});
    set(Z80_BC, 100);
    set(Z80_HL, 0x2000);
    set(Z80_DE, 0x3000);
    EXPECT_EQ(z80_execute(66), 84);
    // The third byte has arrived and the fourth has not, so exactly three were copied before the
    // stop.
    EXPECT_EQ(ram()[0x3002], 3);
    EXPECT_EQ(ram()[0x3003], 0);
    // The restart is charged 16 + 5 again; its 97 steps then end inside the budget (INC SP after it).
    EXPECT_EQ(z80_execute(96 * 21 + 16 + 6), 96 * 21 + 16 + 6);
    EXPECT_EQ(reg(Z80_BC), 0u);
    EXPECT_EQ(reg(Z80_PC), ORG + 3u);
    // 0x3063 is 0x3000 + 99, the last destination, and holds the last source value.
    EXPECT_EQ(ram()[0x3063], 100);
}

// Port instructions put 16 bits on the bus. IN A,(n) and OUT (n),A take the high half from A, so A
// 0x12 with n 0x04 gives port 0x1204; the (C) forms use all of BC.
TEST(Z80Ports, InAndOutUseTheWholePortNumber) {
    struct PortCase {
        const char *name;
        std::vector<uint8_t> code;
        std::vector<RegVal> before;
        std::vector<RegVal> after;
        PortAccess access;
        int cycles;
    };
    // IN A,(n) changes no flag, while the (C) input sets S, Z and parity and keeps C: 0x99 has bit
    // 7 set and four ones, so F goes from 0x01 to 0x85. ED 70 reads the port for its flags alone
    // and leaves A and HL untouched. ED 71 writes a zero whatever the registers hold.
    const PortCase cases[] = {
        {"IN A,(n) puts A on the high half",
         {0xdb, 0x04},
         {{Z80_AF, 0x12ff}},
         {{Z80_AF, 0x99ff}},
         {0x1204, 0x99, false},
         11},
        {"OUT (n),A", {0xd3, 0x56}, {{Z80_AF, 0x3400}}, {}, {0x3456, 0x34, true}, 11},
        {"IN A,(C)",
         {0xed, 0x78},
         {{Z80_BC, 0x1234}, {Z80_AF, 0x0001}},
         {{Z80_AF, 0x9985}},
         {0x1234, 0x99, false},
         12},
        {"IN (C) changes F only",
         {0xed, 0x70},
         {{Z80_BC, 0x1234}, {Z80_AF, 0x1101}, {Z80_HL, 0x5555}},
         {{Z80_AF, 0x1185}, {Z80_HL, 0x5555}},
         {0x1234, 0x99, false},
         12},
        {"OUT (C),B", {0xed, 0x41}, {{Z80_BC, 0x1234}}, {}, {0x1234, 0x12, true}, 12},
        {"OUT (C),0", {0xed, 0x71}, {{Z80_BC, 0x1234}, {Z80_AF, 0xff00}}, {}, {0x1234, 0x00, true}, 12},
    };
    for (const PortCase &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        // The input is planted under the full 16-bit number, so a read with the wrong high half
        // does not find 0x99. For the output rows it plays no part.
        port_input[c.access.port] = 0x99;
        load(c.code);
        set_all(c.before);
        EXPECT_EQ(step(), c.cycles);
        expect_regs(c.after);
        // This has to be an ASSERT: with an empty log the next line would read past the end of the
        // vector.
        ASSERT_EQ(port_log.size(), 1u);
        EXPECT_EQ(port_log[0], c.access);
    }
}

TEST(Z80Ports, NarrowPortMapSeesTheLowByte) {
    // With false, the port handlers receive the low byte alone. A is 0x12, so the full number
    // would be 0x1204, yet both the input lookup and the log use 0x04.
    start(false);
    port_input[0x04] = 0x42;
    load({0xdb, 0x04});
    set(Z80_AF, 0x1200);
    step();
    EXPECT_EQ(reg(Z80_AF) >> 8, 0x42u);
    ASSERT_EQ(port_log.size(), 1u);
    EXPECT_EQ(port_log[0].port, 0x04u);
}

// Relative jumps and conditional calls and returns cost more when taken: JR 12 against 7, DJNZ 13
// against 8, CALL 17 against 10, RET 11 against 5. An absolute JP costs 10 either way, because it
// reads its address in both cases.
TEST(Z80Jumps, BranchesWithTheirCycles) {
    // Displacements are signed and count from the next instruction: 0xfe - 4 is -6, so from ORG +
    // 2 the jump lands on ORG - 4. DJNZ decrements before testing, so B 1 falls through while B 0
    // becomes 0xff and jumps. CALL pushes the address behind its three bytes, 0x0103, and RST the
    // one behind its single byte, 0x0101. A call not taken leaves SP alone. JP (HL) goes to HL
    // itself, not to a word read from memory.
    run_cases({
        {"JR NZ not taken", {0x20, 0x10}, {{Z80_AF, 0x0040}}, {}, {{Z80_PC, PC_AFTER(2)}}, {}, 7},
        {"JR NZ taken", {0x20, 0x10}, {}, {}, {{Z80_PC, PC_AFTER(2) + 0x10}}, {}, 12},
        {"JR C backwards", {0x38, 0xfe - 4}, {{Z80_AF, 0x0001}}, {}, {{Z80_PC, ORG - 4}}, {}, 12},
        {"DJNZ falls through",
         {0x10, 0x10},
         {{Z80_BC, 0x0100}},
         {},
         {{Z80_PC, PC_AFTER(2)}, {Z80_BC, 0}},
         {},
         8},
        {"DJNZ jumps",
         {0x10, 0x10},
         {{Z80_BC, 0x0000}},
         {},
         {{Z80_PC, PC_AFTER(2) + 0x10}, {Z80_BC, 0xff00}},
         {},
         13},
        {"JP nn", {0xc3, 0x00, 0x40}, {}, {}, {{Z80_PC, 0x4000}}, {}, 10},
        {"JP PE not taken", {0xea, 0x00, 0x40}, {}, {}, {{Z80_PC, PC_AFTER(3)}}, {}, 10},
        {"JP M taken", {0xfa, 0x00, 0x40}, {{Z80_AF, 0x0080}}, {}, {{Z80_PC, 0x4000}}, {}, 10},
        {"JP (HL)", {0xe9}, {{Z80_HL, 0x4000}}, {}, {{Z80_PC, 0x4000}}, {}, 4},
        {"CALL nn",
         {0xcd, 0x00, 0x40},
         {{Z80_SP, 0x8000}},
         {},
         {{Z80_PC, 0x4000}, {Z80_SP, 0x7ffe}},
         {{0x7ffe, 0x03}, {0x7fff, 0x01}},
         17},
        {"CALL Z not taken",
         {0xcc, 0x00, 0x40},
         {{Z80_SP, 0x8000}},
         {},
         {{Z80_PC, PC_AFTER(3)}, {Z80_SP, 0x8000}},
         {},
         10},
        {"CALL PO taken",
         {0xe4, 0x00, 0x40},
         {{Z80_SP, 0x8000}},
         {},
         {{Z80_PC, 0x4000}, {Z80_SP, 0x7ffe}},
         {},
         17},
        {"RET",
         {0xc9},
         {{Z80_SP, 0x8000}},
         {{0x8000, 0x00}, {0x8001, 0x40}},
         {{Z80_PC, 0x4000}, {Z80_SP, 0x8002}},
         {},
         10},
        {"RET NC not taken",
         {0xd0},
         {{Z80_SP, 0x8000}, {Z80_AF, 0x0001}},
         {},
         {{Z80_PC, PC_AFTER(1)}},
         {},
         5},
        {"RET P taken",
         {0xf0},
         {{Z80_SP, 0x8000}},
         {{0x8000, 0x00}, {0x8001, 0x40}},
         {{Z80_PC, 0x4000}},
         {},
         11},
        {"RST 28h",
         {0xef},
         {{Z80_SP, 0x8000}},
         {},
         {{Z80_PC, 0x0028}, {Z80_SP, 0x7ffe}},
         {{0x7ffe, 0x01}, {0x7fff, 0x01}},
         11},
    });
}

} // namespace

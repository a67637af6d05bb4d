// Shifts and rotates: every kind, direction and size against a model that shifts one position at a time,
// for counts 0, 1, 8, 31, 32 and 63 (and the count taken modulo 64), plus the cycles and the memory forms.
#include "m68k_harness.h"

using namespace m68ktest;

namespace {

// The values are the two-bit type field of the op-code, which the register test shifts into bits 3
// and 4, so the order must stay: ASL.B D1,D0 comes out as 0xe320.
enum Kind { AS, LS, ROX, RO };

// The value is cut to the operand size; ccr is packed as the CPU holds it, with X in bit 4 and C
// in bit 0.
struct Result {
    uint32_t value;
    uint32_t ccr;
};

// n single steps of one kind, by the definition of each instruction.
Result model(Kind kind, bool left, int bits, uint32_t v, uint32_t x, unsigned n) {
    // A 32-bit shift of a 32-bit value is undefined in C++, so the long mask is written out.
    const uint32_t mask = bits == 32 ? 0xffffffffu : (1u << bits) - 1;
    const uint32_t top = 1u << (bits - 1);
    v &= mask;
    // With no steps this start value is the final C: ROX copies X into C, the other kinds clear
    // it.
    uint32_t c = kind == ROX ? x : 0, overflow = 0;
    for (unsigned i = 0; i < n; ++i) {
        if (left) {
            const uint32_t out = (v & top) ? 1 : 0;
            uint32_t in = 0;
            if (kind == ROX) in = x;
            if (kind == RO) in = out;
            v = ((v << 1) | in) & mask;
            c = out;
            // V is sticky: one sign change at any step sets it, even if the sign later changes
            // back. 0xc0 as a byte goes to 0x80 with no change, then to 0x00, which sets V.
            if (kind == AS && ((v & top) ? 1 : 0) != out) overflow = 1;
        } else {
            const uint32_t out = v & 1;
            uint32_t in = 0;
            if (kind == AS) in = (v & top) ? 1 : 0;
            if (kind == ROX) in = x;
            if (kind == RO) in = out;
            v = (v >> 1) | (in ? top : 0);
            c = out;
        }
        // RO leaves X as given, and so does a count of 0 for the other kinds, since the loop body
        // does not run.
        if (kind != RO) x = c;
    }
    return {v, x << 4 | ((v & top) ? N : 0) | (v == 0 ? Z : 0) | (overflow ? V : 0) | c};
}

using Shift = Cpu;

TEST_F(Shift, RegisterCountsMatchSingleSteps) {
    // The sign bit differs by size: 0x000000c0 is negative as a byte and positive as a word, and
    // 0x80000000 is zero in both but has upper bits that must survive.
    const uint32_t operands[] = {0x00000000, 0x00000001, 0x80000000, 0xffffffff, 0x12345678,
                                 0x40000081, 0x0000c000, 0x000000c0, 0x7fff8001};
    // The last count is 69, which the CPU takes as 5.
    const unsigned counts[] = {0, 1, 8, 31, 32, 63, 64 + 5};
    for (int kind = AS; kind <= RO; ++kind)
        for (int left = 0; left < 2; ++left)
            for (int size = 0; size < 3; ++size)
                for (unsigned count : counts)
                    for (uint32_t operand : operands)
                        for (uint32_t x = 0; x < 2; ++x) {
                            const int bits = 8 << size;
                            const Result want = model(Kind(kind), left, bits, operand, x, count & 63);
                            SCOPED_TRACE(testing::Message() << "kind " << kind << " left " << left << " size "
                                                            << size << " count " << count << " operand "
                                                            << std::hex << operand << " x " << x);
                            reset();
                            // shift D1,D0 with the count in D1
                            load(CODE,
                                 {uint16_t(0xe000 | 1 << 9 | left << 8 | size << 6 | 1 << 5 | kind << 3)});
                            d(0) = operand;
                            d(1) = count;
                            // With X the other flags are set too, so a flag the instruction should
                            // clear but leaves alone shows up.
                            set_ccr(x ? X | N | Z | V | C : 0);
                            // Two cycles a position on a base of 6, or 8 for a long: the count of
                            // 69 costs a long 8 + 2 * 5 = 18.
                            EXPECT_EQ(step(), (size == 2 ? 8 : 6) + 2 * int(count & 63));
                            const uint32_t mask = bits == 32 ? 0xffffffffu : (1u << bits) - 1;
                            // Bits above the operand size stay: LSL.B by 1 of 0x12345678 gives
                            // 0x123456f0.
                            EXPECT_EQ(d(0), (operand & ~mask) | want.value);
                            // count 0 keeps X; the model starts from the X given
                            EXPECT_EQ(ccr(), want.ccr);
                        }
}

TEST_F(Shift, ImmediateCounts) {
    // The fields are name, source, registers and CCR before, memory before, registers and CCR
    // after, memory after, cycles. ASL.W #8 of 0x0101 passes through 0x8080 on the way to 0x0100,
    // so V is set although both ends are positive.
    run({
        {"ASL.B #1 of 0x40", "asl.b #1,d0", {{D0, 0x40}}, 0, {}, {{D0, 0x80}}, N | V, {}, 8},
        {"ASL.B #2 of 0xc0", "asl.b #2,d0", {{D0, 0xc0}}, 0, {}, {{D0, 0x00}}, X | Z | V | C, {}, 10},
        {"ASL.B #2 of 0xe0", "asl.b #2,d0", {{D0, 0xe0}}, 0, {}, {{D0, 0x80}}, X | N | C, {}, 10},
        {"ASL.L #1 costs 8", "asl.l #1,d0", {{D0, 1}}, 0, {}, {{D0, 2}}, 0, {}, 8},
        {"ASL.W #8", "asl.w #8,d0", {{D0, 0x0101}}, 0, {}, {{D0, 0x0100}}, X | V | C, {}, 22},
        {"ASR.W #1 of 0x8001", "asr.w #1,d0", {{D0, 0x8001}}, 0, {}, {{D0, 0xc000}}, X | N | C, {}, 8},
        {"LSL.L #8", "lsl.l #8,d0", {{D0, 0x12345678}}, 0, {}, {{D0, 0x34567800}}, 0, {}, 24},
        {"LSR.B #1", "lsr.b #1,d0", {{D0, 0x81}}, 0, {}, {{D0, 0x40}}, X | C, {}, 8},
        {"ROXL.B #1 of 0x80 with X", "roxl.b #1,d0", {{D0, 0x80}}, X, {}, {{D0, 0x01}}, X | C, {}, 8},
        {"ROR.L #4", "ror.l #4,d0", {{D0, 0x12345678}}, X, {}, {{D0, 0x81234567}}, X | N | C, {}, 16},
        {"ROL.W #1 keeps X", "rol.w #1,d0", {{D0, 0x8000}}, 0, {}, {{D0, 0x0001}}, C, {}, 8},
    });
}

TEST_F(Shift, RegisterCountEdgeCases) {
    // A long shifted left by 32 still puts its old bit 0 in C and X; by 33 a zero follows it out
    // and clears both. In ASL.L by 63 the 1 reaches the sign bit at step 31, which sets V for
    // good, and the later zeros clear C and X.
    run({
        {"LSR.L D1,D0 with 0",
         "lsr.l d1,d0",
         {{D0, 0x80000000}, {D1, 0}},
         X | Z | V | C,
         {},
         {{D0, 0x80000000}},
         X | N,
         {},
         8},
        {"LSL.L by 32", "lsl.l d1,d0", {{D0, 0x80000001}, {D1, 32}}, 0, {}, {{D0, 0}}, X | Z | C, {}, 72},
        {"LSL.L by 33", "lsl.l d1,d0", {{D0, 0xffffffff}, {D1, 33}}, X, {}, {{D0, 0}}, Z, {}, 74},
        {"ROL.B by 8 leaves the byte",
         "rol.b d1,d0",
         {{D0, 0x81}, {D1, 8}},
         0,
         {},
         {{D0, 0x81}},
         N | C,
         {},
         22},
        {"ROXR.W by 0 with X sets C",
         "roxr.w d1,d0",
         {{D0, 0x1234}, {D1, 0}},
         X,
         {},
         {{D0, 0x1234}},
         X | C,
         {},
         6},
        {"ASR.W by 63 costs 132",
         "asr.w d1,d0",
         {{D0, 0x8000}, {D1, 63}},
         0,
         {},
         {{D0, 0xffff}},
         X | N | C,
         {},
         132},
        {"ASL.L by 63 costs 134", "asl.l d1,d0", {{D0, 1}, {D1, 63}}, 0, {}, {{D0, 0}}, Z | V, {}, 134},
    });
}

TEST_F(Shift, MemoryFormsShiftOneWord) {
    // These forms have no count and work on a word. The cost is 8 plus the address mode: 4 for
    // (A0) and (A0)+, 6 for -(A0), 8 for d16(A0), 12 for abs.L. Memory entries are address, size
    // in bytes and value.
    run({
        {"LSR.W (A0) of 0x8000",
         "lsr.w (a0)",
         {{A0, 0x2000}},
         X,
         {{0x2000, 2, 0x8000}},
         {},
         0,
         {{0x2000, 2, 0x4000}},
         12},
        {"ASL.W -(A0)",
         "asl.w -(a0)",
         {{A0, 0x2002}},
         0,
         {{0x2000, 2, 0x4000}},
         {{A0, 0x2000}},
         N | V,
         {{0x2000, 2, 0x8000}},
         14},
        {"ROXR.W abs.L",
         "roxr.w 0x2000.l",
         {},
         X,
         {{0x2000, 2, 0x0001}},
         {},
         X | N | C,
         {{0x2000, 2, 0x8000}},
         20},
        {"ROL.W d16(A0)",
         "rol.w (2,a0)",
         {{A0, 0x2000}},
         0,
         {{0x2002, 2, 0x8001}},
         {},
         C,
         {{0x2002, 2, 0x0003}},
         16},
        {"ASR.W (A0)+",
         "asr.w (a0)+",
         {{A0, 0x2000}},
         0,
         {{0x2000, 2, 0x8001}},
         {{A0, 0x2002}},
         X | N | C,
         {{0x2000, 2, 0xc000}},
         12},
    });
}

} // namespace

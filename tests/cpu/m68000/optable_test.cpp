// The op-code table rebuilt from the run list at reset: every word leads to the handler of its form.
#include <map>

#include "cpu/m68000/m68kdecode.h"
#include "m68k_harness.h"

using namespace m68ktest;
using namespace m68k;

namespace {

// The fixture turns a handler pointer from the op-code table back into the key of the form it
// implements. m68000_handlers and m68000_handler_keys are parallel arrays, so the index of a
// handler in the first finds its key in the second.
class OpcodeTable : public Cpu {
  protected:
    // Should one function stand at two indices, the later index wins, so the lookup back to a key
    // relies on the handlers being distinct functions.
    std::map<M68000Handler, int> index_of;
    void SetUp() override {
        Cpu::SetUp();
        for (int i = 0; i < m68000_handler_count; ++i)
            index_of[m68000_handlers[i]] = i;
    }
    // The lookup uses at() so that a table entry missing from m68000_handlers throws and fails the
    // test; operator[] would insert index 0 and report the key of an unrelated handler.
    uint32_t key_of(unsigned word) { return m68000_handler_keys[index_of.at(m68000_opcode_table[word])]; }
};

// Each addressing mode as an encoding and what it addresses, for the forms below: the program's words are
// spelled out, run, and their effect compared with an independent account of the mode.
struct Mode {
    const char *name;
    // For modes 0 to 6 reg is a register number; for mode 7 it selects the submode, such as 2 for
    // d16(PC) or 4 for an immediate.
    unsigned mode, reg;           // the 6-bit field
    // The two lists differ only for the immediate: a byte operand sits in the low half of its
    // extension word, so 0x00ef stands where a word operand has 0xcdef.
    std::vector<uint16_t> ext_b;  // extension words for a byte operand
    std::vector<uint16_t> ext_wl; // for a word or long one (a long immediate takes two)
};

// Sources go through A0 and destinations through A3 or A4, so a register step made for one operand
// can't be mistaken for the other's. The expected addresses are worked out here from the mode
// alone, without the CPU's own decoding.
class OperandForms : public OpcodeTable {
  protected:
    // Source operands: A0 = 0x2000, D1.W = 0x1046 as index, D2 and A2 hold register operands.
    static constexpr uint32_t SRC = 0x2000, INDEX = 0x1046, DREG = 0x8badf00d, AREG = 0x0001f0f0;
    // Destinations go through A3 = 0x5000.
    static constexpr uint32_t DST = 0x5000;

    void SetUp() override {
        OpcodeTable::SetUp();
        // The pattern covers each memory source, from 0x2000 up to the indexed one at 0x304e. As 7
        // is odd, 256 consecutive bytes are all different, so an operand fetched from a slightly
        // wrong address shows up. Programs at 0x1000 and destinations from 0x4ffc up lie outside,
        // so the pattern filled once stays intact for every form a test runs.
        for (uint32_t address = 0x1f00; address < 0x3200; address++)
            poke8(address, uint8_t(address * 7 + 0x31));
    }

    // The index extension word 0x1008 means D1.W plus a displacement of 8. The PC-relative
    // displacements count from the extension word itself, at 0x1002, which puts d16(PC) at 0x2040
    // and d8(PC,Xn) at 0x2050, both inside the pattern.
    static std::vector<Mode> sources() {
        return {
            {"Dn", 0, 2, {}, {}},
            {"An", 1, 2, {}, {}},
            {"(An)", 2, 0, {}, {}},
            {"(An)+", 3, 0, {}, {}},
            {"-(An)", 4, 0, {}, {}},
            {"d16(An)", 5, 0, {0x0010}, {0x0010}},
            {"d8(An,Xn)", 6, 0, {0x1008}, {0x1008}},
            {"abs.W", 7, 0, {0x2020}, {0x2020}},
            {"abs.L", 7, 1, {0x0000, 0x2030}, {0x0000, 0x2030}},
            {"d16(PC)", 7, 2, {0x103e}, {0x103e}},
            {"d8(PC,Xn)", 7, 3, {0x1008}, {0x1008}},
            {"#imm", 7, 4, {0x00ef}, {0xcdef}},
        };
    }
    // The PC-relative and immediate modes are absent because MOVE can't write to them. An uses A4,
    // which turns the instruction into MOVEA; the indexed mode reuses D1 and reaches 0x5000 +
    // 0x1046 + 8 = 0x604e.
    static std::vector<Mode> destinations() {
        return {
            {"Dn", 0, 0, {}, {}},
            {"An", 1, 4, {}, {}},
            {"(An)", 2, 3, {}, {}},
            {"(An)+", 3, 3, {}, {}},
            {"-(An)", 4, 3, {}, {}},
            {"d16(An)", 5, 3, {0x0010}, {0x0010}},
            {"d8(An,Xn)", 6, 3, {0x1008}, {0x1008}},
            {"abs.W", 7, 0, {0x5800}, {0x5800}},
            {"abs.L", 7, 1, {0x0000, 0x5900}, {0x0000, 0x5900}},
        };
    }
    static std::vector<uint16_t> ext(const Mode &m, int size) {
        std::vector<uint16_t> words = size == 1 ? m.ext_b : m.ext_wl;
        // A long immediate gets a new high word in front of the same low word, so the three sizes
        // yield 0xef, 0xcdef and 0x89abcdef, the values source_value returns in its default case.
        if (size == 4 && m.mode == 7 && m.reg == 4) words = {0x89ab, 0xcdef};
        return words;
    }

    // The source operand a mode gives when its extension words start at `ext_at`.
    uint32_t source_value(const Mode &m, int size, uint32_t ext_at) {
        uint32_t mask = size == 1 ? 0xff : size == 2 ? 0xffff : 0xffffffff;
        uint32_t address = 0;
        // The register counts only in mode 7, where it tells the submodes apart; for the other
        // modes it is left out, so that a case matches whatever register the list uses.
        switch (m.mode * 8 + (m.mode == 7 ? m.reg : 0)) {
        case 0 * 8: return DREG & mask;
        case 1 * 8: return AREG & mask;
        case 2 * 8:
        case 3 * 8: address = SRC; break;
        // For a byte this is 0x2007, for a word 0x2006 and for a long 0x2004.
        case 4 * 8: address = SRC + 8 - uint32_t(size); break; // A0 starts 8 above for the pre-decrement
        case 5 * 8: address = SRC + 0x10; break;
        case 6 * 8: address = SRC + INDEX + 8; break;
        case 7 * 8 + 0: address = 0x2020; break;
        case 7 * 8 + 1: address = 0x2030; break;
        // The base is the address of the extension word, not that of the op-code or of the next
        // instruction: 0x1002 + 0x103e = 0x2040.
        case 7 * 8 + 2: address = ext_at + 0x103e; break;
        case 7 * 8 + 3: address = ext_at + INDEX + 8; break;
        default: return size == 1 ? 0xef : size == 2 ? 0xcdef : 0x89abcdef;
        }
        // The peeks read in 68000 byte order. Only a byte operand can have an odd address here;
        // words and longs start on even ones, as peek16 and peek32 need.
        if (size == 1) return peek8(address);
        return size == 2 ? peek16(address) : peek32(address);
    }
    // A0 after the instruction: only the post-increment and pre-decrement modes move it.
    static uint32_t source_register_after(const Mode &m, int size) {
        // A byte moves A0 by 1. The 68000 steps A7 by 2 for bytes to keep it even, so this rule
        // would not hold if a mode used A7.
        if (m.mode == 3) return SRC + uint32_t(size);
        if (m.mode == 4) return SRC + 8 - uint32_t(size);
        return SRC;
    }
    uint32_t destination_address(const Mode &m, int size) {
        // The register modes have no address and must be handled by the caller: modes 0 and 1
        // would fall into the default, which is meant for abs.L.
        switch (m.mode * 8 + (m.mode == 7 ? m.reg : 0)) {
        case 2 * 8:
        case 3 * 8: return DST;
        case 4 * 8: return DST - uint32_t(size);
        case 5 * 8: return DST + 0x10;
        case 6 * 8: return DST + INDEX + 8;
        case 7 * 8 + 0: return 0x5800;
        default: return 0x5900;
        }
    }

    // Loads the words at CODE with the registers every form starts from.
    void start(const std::vector<uint16_t> &words, bool source_predecrement) {
        // Reset comes first because it sets the PC and stack pointer from the vectors and returns
        // to supervisor state; the registers set below then replace whatever the previous form
        // left.
        reset();
        load(CODE, words);
        // A NOP after the last word overwrites what a longer earlier program may have left there.
        load(CODE + 2 * uint32_t(words.size()), {0x4e71});
        // The upper bytes of D0 are non-zero and known, so a byte or word operation that disturbs
        // them is caught.
        d(0) = 0x12345678;
        d(1) = INDEX;
        d(2) = DREG;
        a(0) = source_predecrement ? SRC + 8 : SRC;
        a(2) = AREG;
        a(3) = DST;
        a(4) = 0x77777777;
        // X starts set and the other flags clear, so an instruction that must leave X alone is
        // seen to do so.
        set_ccr(X);
    }
};

constexpr uint32_t size_mask(int size) {
    return size == 1 ? 0xff : size == 2 ? 0xffff : 0xffffffff;
}
// The mask of the operand's top bit, which decides N and enters the overflow test for CMP.
constexpr uint32_t sign_bit(int size) {
    return size == 1 ? 0x80 : size == 2 ? 0x8000 : 0x80000000;
}

// MOVE of every size from every source mode to every destination mode: the word reaches the handler of its
// own size and modes, which takes its operand from the right place and puts it in the right place.
TEST_F(OperandForms, EveryMoveFormMovesItsOperand) {
    const int sizes[] = {1, 2, 4};
    for (int size : sizes) {
        // MOVE has its own size code, 1 for byte, 3 for word and 2 for long, unlike the 0, 1, 2 of
        // the arithmetic forms below.
        unsigned size_bits = size == 1 ? 1 : size == 2 ? 3 : 2;
        for (const Mode &src : sources()) {
            for (const Mode &dst : destinations()) {
                if ((src.mode == 1 || dst.mode == 1) && size == 1) continue; // no byte access to An
                // The string is indexed by the size in bytes, 1, 2 or 4; the question marks only
                // fill the unused places 0 and 3.
                SCOPED_TRACE(std::string("MOVE.") + "?BW?L"[size] + " " + src.name + "," + dst.name);
                // The destination field has its register above its mode, the reverse of the source
                // field. MOVE.W (A0),(A3) is 0x3000 | 0x0600 | 0x0080 | 0x0010 = 0x3690.
                std::vector<uint16_t> program{
                    uint16_t(size_bits << 12 | dst.reg << 9 | dst.mode << 6 | src.mode << 3 | src.reg)};
                std::vector<uint16_t> src_ext = ext(src, size), dst_ext = ext(dst, size);
                // The CPU reads the source's extension words before the destination's, so the
                // source's start at CODE + 2 whatever the destination, which is the address given
                // to source_value.
                program.insert(program.end(), src_ext.begin(), src_ext.end());
                program.insert(program.end(), dst_ext.begin(), dst_ext.end());
                start(program, src.mode == 4);
                uint32_t value = source_value(src, size, CODE + 2);
                step();
                // A wrong PC ends the test at once, since the operand checks would mean little.
                // MOVE.L #imm,abs.L takes 1 + 2 + 2 words and must end at 0x100a.
                ASSERT_EQ(pc(), CODE + 2 * uint32_t(program.size())) << "every extension word consumed";
                if (dst.mode == 0) {
                    // Only the low part changes: a byte 0xef leaves 0x123456ef.
                    EXPECT_EQ(d(0), (0x12345678 & ~size_mask(size)) | value);
                } else if (dst.mode == 1) {
                    // MOVEA: the word is sign-extended, the flags stay.
                    EXPECT_EQ(a(4), size == 2 ? uint32_t(int32_t(int16_t(value))) : value);
                    EXPECT_EQ(ccr(), X);
                    // The flag check at the end of the loop expects N and Z to follow the value,
                    // which does not hold for MOVEA.
                    continue;
                } else {
                    uint32_t at = destination_address(dst, size);
                    EXPECT_EQ(size == 1 ? peek8(at) : size == 2 ? peek16(at) : peek32(at), value);
                    if (dst.mode == 3) {
                        EXPECT_EQ(a(3), DST + uint32_t(size));
                    }
                    if (dst.mode == 4) {
                        EXPECT_EQ(a(3), DST - uint32_t(size));
                    }
                }
                // MOVE clears V and C and keeps X, so the word 0xcdef gives X and N, 0x18.
                EXPECT_EQ(ccr(), X | (value & sign_bit(size) ? N : 0) | (value == 0 ? Z : 0));
                EXPECT_EQ(a(0), source_register_after(src, size));
            }
        }
    }
}

// The two-operand arithmetic and logic forms <ea>,Dn of every size and source mode.
TEST_F(OperandForms, EveryArithmeticSourceFormReachesItsOperation) {
    struct Op {
        const char *name;
        unsigned line; // the op-code's top four bits
        // OR and AND have no address register source, while SUB, CMP and ADD accept one for words
        // and longs.
        bool takes_an;
        // Works on operands already cut to the size and may return bits above it, which the caller
        // masks off. CMP returns its destination, as it writes no register.
        uint32_t (*result)(uint32_t dst, uint32_t src);
    };
    const Op ops[] = {
        {"OR", 0x8, false, [](uint32_t d, uint32_t s) { return d | s; }},
        {"SUB", 0x9, true, [](uint32_t d, uint32_t s) { return d - s; }},
        {"CMP", 0xb, true, [](uint32_t d, uint32_t) { return d; }},
        {"AND", 0xc, false, [](uint32_t d, uint32_t s) { return d & s; }},
        {"ADD", 0xd, true, [](uint32_t d, uint32_t s) { return d + s; }},
    };
    const int sizes[] = {1, 2, 4};
    for (const Op &op : ops) {
        for (int size : sizes) {
            for (const Mode &src : sources()) {
                if (src.mode == 1 && (size == 1 || !op.takes_an)) continue;
                SCOPED_TRACE(std::string(op.name) + "." + "?BW?L"[size] + " " + src.name + ",D0");
                unsigned size_bits = size == 1 ? 0 : size == 2 ? 1 : 2;
                // With bit 8 clear the direction is <ea>,Dn, and register field 0 names D0. ADD.W
                // (A0),D0 is 0xd000 | 0x0040 | 0x0010 = 0xd050.
                std::vector<uint16_t> program{
                    uint16_t(op.line << 12 | 0 << 9 | size_bits << 6 | src.mode << 3 | src.reg)};
                std::vector<uint16_t> src_ext = ext(src, size);
                program.insert(program.end(), src_ext.begin(), src_ext.end());
                start(program, src.mode == 4);
                uint32_t value = source_value(src, size, CODE + 2);
                step();
                ASSERT_EQ(pc(), CODE + 2 * uint32_t(program.size()));
                EXPECT_EQ(a(0), source_register_after(src, size));
                uint32_t mask = size_mask(size), dst = 0x12345678 & mask;
                // For ADD.B #0xef the sum 0x78 + 0xef = 0x167 is cut to 0x67, giving D0 =
                // 0x12345667.
                EXPECT_EQ(d(0), (0x12345678 & ~mask) | (op.result(dst, value) & mask));
                // CMP leaves D0 unchanged, so its flags are the only sign that it compared the
                // right operand; the other operations are judged by their result.
                if (op.line == 0xb) {
                    // CMP.B #0xef against 0x78 gives 0x89: N is set, V because the operands differ
                    // in sign and the result's sign differs from the destination's, and C because
                    // 0xef is larger unsigned. With X kept that makes 0x1b.
                    uint32_t diff = (dst - value) & mask;
                    uint32_t flags = X | (diff & sign_bit(size) ? N : 0) | (diff == 0 ? Z : 0) |
                                     ((dst ^ value) & (dst ^ diff) & sign_bit(size) ? V : 0) |
                                     (value > dst ? C : 0);
                    EXPECT_EQ(ccr(), flags);
                }
            }
        }
    }
}

TEST_F(OpcodeTable, IllegalLineAAndLineFCounts) {
    // One known word of each group supplies the handler that all its other words must share.
    const M68000Handler illegal = m68000_opcode_table[0x4afc];
    const M68000Handler line_a = m68000_opcode_table[0xa000];
    const M68000Handler line_f = m68000_opcode_table[0xf000];
    int counts[3] = {};
    for (unsigned w = 0; w < 65536; ++w) {
        counts[0] += m68000_opcode_table[w] == illegal;
        counts[1] += m68000_opcode_table[w] == line_a;
        counts[2] += m68000_opcode_table[w] == line_f;
    }
    EXPECT_EQ(counts[0], 8842);
    EXPECT_EQ(counts[1], 4096);
    EXPECT_EQ(counts[2], 4096);
    // The count of 4096 and this loop together prove that the line A handler serves these words
    // and no others; the same holds for line F below.
    for (unsigned w = 0xa000; w <= 0xafff; ++w)
        ASSERT_EQ(m68000_opcode_table[w], line_a);
    for (unsigned w = 0xf000; w <= 0xffff; ++w)
        ASSERT_EQ(m68000_opcode_table[w], line_f);
}

TEST_F(OpcodeTable, RepresentativeWordsLandInTheirForms) {
    struct Case {
        uint16_t word;
        // In MOVE forms a is the source mode and b the destination; forms with one operand leave a
        // at 0 and put its mode in b. Elsewhere a holds a variant, such as the condition of Scc
        // and Bcc. For Bcc, b tells the displacement apart: 1 for a low byte of 0x00, 2 for 0xff,
        // 0 for the rest.
        Form form;
    };
    const Form illegal{};
    // In the register shift rows a packs type * 4 + left * 2 + count-in-register: LSL.B #1,D0 is 4
    // + 2 + 0 = 6 and ROXR.L D1,D2 is 8 + 0 + 1 = 9.
    const Case cases[] = {
        // illegal: later processors, disallowed modes, the size-3 immediate forms
        {0x4afc, illegal},
        {0x4e74, illegal},
        {0x4e7a, illegal},
        {0x4e7b, illegal},
        {0x4808, illegal},
        {0x4848, illegal},
        {0x4c00, illegal},
        {0x4c7f, illegal},
        {0x0e00, illegal},
        {0x0eff, illegal},
        {0x00c0, illegal},
        {0x0cc0, illegal},
        {0xe8c0, illegal},
        {0xeed0, illegal},
        {0x013c, illegal}, // BTST D0,#imm
        {0x35c0, illegal}, // MOVE.W D0,d16(PC)
        {0xd008, illegal}, // ADD.B A0,D0
        {0x4a48, illegal}, // TST.W A0
        {0x4a7a, illegal}, // TST.W d16(PC)
        {0x1040, illegal}, // MOVEA.B
        {0x4100, illegal}, // CHK.L
        {0x8148, illegal},
        {0xc180, illegal},
        {0x4898, illegal}, // MOVEM to (An)+
        {0x4ca0, illegal}, // MOVEM from -(An)
        {0x4ec0, illegal}, // JMP Dn
        {0x043c, illegal}, // SUBI to CCR
        {0x003d, illegal},
        {0x2e7d, illegal},
        // lines A and F
        {0xa123, Form{K_LINEA}},
        {0xf000, Form{K_LINEF}},
        // data movement
        {0x1009, Form{K_MOVE, SZ_B, EA_AREG, EA_DREG}},
        {0x3018, Form{K_MOVE, SZ_W, EA_AINC, EA_DREG}},
        {0x2f3c, Form{K_MOVE, SZ_L, EA_IMM, EA_ADEC}},
        {0x23fb, Form{K_MOVE, SZ_L, EA_PCD8X, EA_ABSL}},
        {0x3040, Form{K_MOVEA, SZ_W, EA_DREG}},
        {0x7180, Form{K_MOVEQ, SZ_L}},
        {0x40c0, Form{K_MOVE_FROM_SR, SZ_W, 0, EA_DREG}},
        {0x42f9, Form{K_MOVE_FROM_CCR, SZ_W, 0, EA_ABSL}},
        {0x44fc, Form{K_MOVE_TO_CCR, SZ_W, 0, EA_IMM}},
        {0x46c0, Form{K_MOVE_TO_SR, SZ_W, 0, EA_DREG}},
        {0x4e60, Form{K_MOVE_TO_USP}},
        {0x4e6f, Form{K_MOVE_FROM_USP}},
        {0x43fa, Form{K_LEA, SZ_L, 0, EA_PCD16}},
        {0x4840, Form{K_SWAP, SZ_L}},
        {0x4850, Form{K_PEA, SZ_L, 0, EA_AIND}},
        {0x4887, Form{K_EXT, SZ_W}},
        {0x48c0, Form{K_EXT, SZ_L}},
        {0x48e0, Form{K_MOVEM_STORE, SZ_L, 0, EA_ADEC}},
        {0x4cd8, Form{K_MOVEM_LOAD, SZ_L, 0, EA_AINC}},
        {0x4cbb, Form{K_MOVEM_LOAD, SZ_W, 0, EA_PCD8X}},
        {0x0108, Form{K_MOVEP, SZ_NONE, 0}},
        {0x01c8, Form{K_MOVEP, SZ_NONE, 3}},
        {0xc140, Form{K_EXG_DD, SZ_L}},
        {0xc148, Form{K_EXG_AA, SZ_L}},
        {0xc188, Form{K_EXG_DA, SZ_L}},
        {0x4e50, Form{K_LINK}},
        {0x4e5f, Form{K_UNLK}},
        // arithmetic
        {0xb009, Form{K_CMP, SZ_B, 0, EA_AREG}},
        {0xd1c8, Form{K_ADDA, SZ_L, 0, EA_AREG}},
        {0x5008, Form{K_ADDQ, SZ_B, 0, EA_AREG}},
        {0x5148, Form{K_SUBQ, SZ_W, 0, EA_AREG}},
        {0x0c3c, Form{K_CMPI_CCR}},
        {0x0c7c, Form{K_CMPI_SR}},
        {0x0cb9, Form{K_CMPI, SZ_L, 0, EA_ABSL}},
        {0xb108, Form{K_CMPM, SZ_B}},
        {0x9100, Form{K_SUBX_R, SZ_B}},
        {0xd388, Form{K_ADDX_M, SZ_L}},
        {0x4280, Form{K_CLR, SZ_L, 0, EA_DREG}},
        {0x4a39, Form{K_TST, SZ_B, 0, EA_ABSL}},
        {0x4180, Form{K_CHK, SZ_W, 0, EA_DREG}},
        {0xc0fc, Form{K_MULU, SZ_W, 0, EA_IMM}},
        {0x81fc, Form{K_DIVS, SZ_W, 0, EA_IMM}},
        // logic, bits, conditions, decimal
        {0x023c, Form{K_ANDI_CCR}},
        {0x007c, Form{K_ORI_SR}},
        {0x0a7c, Form{K_EORI_SR}},
        {0x0280, Form{K_ANDI, SZ_L, 0, EA_DREG}},
        {0xb340, Form{K_EOR, SZ_W, 0, EA_DREG}},
        {0x013a, Form{K_BTST_R, SZ_B, 0, EA_PCD16}},
        {0x083b, Form{K_BTST_I, SZ_B, 0, EA_PCD8X}},
        {0x01d0, Form{K_BSET_R, SZ_B, 0, EA_AIND}},
        {0x4ad0, Form{K_TAS, SZ_B, 0, EA_AIND}},
        {0x56d0, Form{K_SCC, SZ_B, 6, EA_AIND}},
        {0xc100, Form{K_ABCD_R, SZ_B}},
        {0x8f08, Form{K_SBCD_M, SZ_B}},
        {0x483a, Form{K_NBCD, SZ_B, 0, EA_PCD16}},
        {0x483c, Form{K_NBCD, SZ_B, 0, EA_IMM}},
        // shifts: ASL (A0); LSL.B #1,D0; ROXR.L D1,D2
        {0xe1d0, Form{K_SHIFT_M, SZ_W, 1, EA_AIND}},
        {0xe308, Form{K_SHIFT_R, SZ_B, 6, EA_NONE}},
        {0xe2b2, Form{K_SHIFT_R, SZ_L, 9, EA_NONE}},
        // program control
        {0x6000, Form{K_BCC, SZ_NONE, 0, Ea(1)}},
        {0x60ff, Form{K_BCC, SZ_NONE, 0, Ea(2)}},
        {0x6102, Form{K_BCC, SZ_NONE, 1, Ea(0)}},
        {0x67fe, Form{K_BCC, SZ_NONE, 7, Ea(0)}},
        {0x51c8, Form{K_DBCC, SZ_NONE, 1}},
        {0x4ed0, Form{K_JMP, SZ_NONE, 0, EA_AIND}},
        {0x4ebb, Form{K_JSR, SZ_NONE, 0, EA_PCD8X}},
        {0x4e75, Form{K_RTS}},
        {0x4e77, Form{K_RTR}},
        {0x4e73, Form{K_RTE}},
        {0x4e4f, Form{K_TRAP}},
        {0x4e76, Form{K_TRAPV}},
        {0x4e71, Form{K_NOP}},
        {0x4e70, Form{K_RESET}},
        {0x4e72, Form{K_STOP}},
    };
    for (const Case &c : cases) {
        // The key is unpacked so that a failure can print its fields; the comparison itself is
        // made on packed keys, and fields a row leaves out take their defaults.
        const Form got = key_form(key_of(c.word));
        EXPECT_EQ(form_key(got), form_key(c.form))
            << std::hex << "word " << c.word << ": kind " << std::dec << int(got.kind) << " size "
            << int(got.size) << " a " << int(got.a) << " b " << int(got.b);
    }
}

// Every distinct form has its own handler, so the table never sends two forms to one handler.
TEST_F(OpcodeTable, OneHandlerPerForm) {
    // A key used twice raises the count of its entry without adding one, so the map ends up
    // smaller than m68000_handler_count.
    std::map<uint32_t, int> keys;
    for (int i = 0; i < m68000_handler_count; ++i)
        keys[m68000_handler_keys[i]]++;
    EXPECT_EQ(keys.size(), size_t(m68000_handler_count));
}

} // namespace

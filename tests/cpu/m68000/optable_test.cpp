// The op-code table rebuilt from the run list at reset: every word leads to the handler of its form.
#include <map>

#include "cpu/m68000/m68kdecode.h"
#include "m68k_harness.h"

using namespace m68ktest;
using namespace m68k;

namespace {

class OpcodeTable : public Cpu {
  protected:
    std::map<M68000Handler, int> index_of;
    void SetUp() override {
        Cpu::SetUp();
        for (int i = 0; i < m68000_handler_count; ++i)
            index_of[m68000_handlers[i]] = i;
    }
    uint32_t key_of(unsigned word) { return m68000_handler_keys[index_of.at(m68000_opcode_table[word])]; }
};

TEST_F(OpcodeTable, RunListCoversEveryWordOnce) {
    unsigned words = 0;
    const M68000OpcodeRun *run = m68000_opcode_runs;
    for (; run->count != 0; ++run) {
        ASSERT_LT(run->handler, unsigned(m68000_handler_count));
        words += run->count;
    }
    EXPECT_EQ(words, 65536u);
}

TEST_F(OpcodeTable, EveryWordLandsOnItsRunsHandler) {
    unsigned word = 0;
    for (const M68000OpcodeRun *run = m68000_opcode_runs; run->count != 0; ++run)
        for (unsigned i = 0; i < run->count; ++i, ++word)
            ASSERT_EQ(m68000_opcode_table[word], m68000_handlers[run->handler]) << std::hex << word;
}

TEST_F(OpcodeTable, IllegalLineAAndLineFCounts) {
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
    for (unsigned w = 0xa000; w <= 0xafff; ++w)
        ASSERT_EQ(m68000_opcode_table[w], line_a);
    for (unsigned w = 0xf000; w <= 0xffff; ++w)
        ASSERT_EQ(m68000_opcode_table[w], line_f);
}

TEST_F(OpcodeTable, RepresentativeWordsLandInTheirForms) {
    struct Case {
        uint16_t word;
        Form form;
    };
    const Form illegal{};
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
        const Form got = key_form(key_of(c.word));
        EXPECT_EQ(form_key(got), form_key(c.form))
            << std::hex << "word " << c.word << ": kind " << std::dec << int(got.kind) << " size "
            << int(got.size) << " a " << int(got.a) << " b " << int(got.b);
    }
}

// Every distinct form has its own handler, so the table never sends two forms to one handler.
TEST_F(OpcodeTable, OneHandlerPerForm) {
    std::map<uint32_t, int> keys;
    for (int i = 0; i < m68000_handler_count; ++i)
        keys[m68000_handler_keys[i]]++;
    EXPECT_EQ(keys.size(), size_t(m68000_handler_count));
}

} // namespace

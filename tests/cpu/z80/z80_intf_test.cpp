// The Z80's CPU-interface row: slot values, context copies, register numbers and information texts.
#include <string>

#include "z80_fixture.h"

using namespace z80test;

namespace {

// Function slots are compared by address, so routing one through a wrapper fails here even if the
// wrapper behaves the same. internal_interrupt has to stay null.
TEST(Z80Row, SlotValues) {
    const CpuCoreOps &r = z80_cpu_ops;
    EXPECT_EQ(r.type_number, CPU_Z80);
    EXPECT_EQ(r.irq_line_count, 1);
    EXPECT_EQ(r.cycles_left, &z80_cycles_left);
    EXPECT_EQ(r.no_interrupt_code, -1);
    EXPECT_EQ(r.irq_interrupt_code, -1000);
    EXPECT_EQ(r.nmi_interrupt_code, -2);
    EXPECT_EQ(r.read_byte, &bus16_read_byte);
    EXPECT_EQ(r.write_byte, &bus16_write_byte);
    EXPECT_EQ(r.set_opcode_base, &bus16_set_opcode_base);
    EXPECT_EQ(r.internal_interrupt, nullptr);
    // The two arrays are matched by position, so a slot added or moved in one needs the same
    // change in the other, and the loop bound of 8 must follow.
    const int geometry[] = {r.address_shift,       r.address_bits, r.big_endian,   r.alignment,
                            r.longest_instruction, r.page_bits,    r.subpage_bits, r.ignored_low_bits};
    const int want[] = {0, 16, 0, 1, 4, 12, 4, 0};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(geometry[i], want[i]) << "geometry slot " << i;
    EXPECT_EQ(r.execute, &z80_execute);
    EXPECT_EQ(r.set_irq_line, &z80_set_irq_line);
    EXPECT_EQ(r.set_nmi_line, &z80_set_nmi_line);
}

TEST(Z80Row, ContextCopiesTheWholeRecord) {
    start();
    // A null destination still returns the record size, so the size can be asked for before there
    // is a buffer.
    EXPECT_EQ(z80_get_context(nullptr), sizeof(Z80Context));
    set(Z80_AF, 0x1234);
    set(Z80_IX, 0x5678);
    set(Z80_IM, 2);
    Z80Context saved;
    // The copy is taken while the registers hold known values. They are zeroed afterwards, so the
    // later matches can come only from saved.
    EXPECT_EQ(z80_get_context(&saved), sizeof(Z80Context));
    set(Z80_AF, 0);
    set(Z80_IX, 0);
    set(Z80_IM, 0);
    z80_set_context(nullptr); // only refreshes the op-code base
    EXPECT_EQ(reg(Z80_AF), 0u);
    z80_set_context(&saved);
    EXPECT_EQ(reg(Z80_AF), 0x1234u);
    EXPECT_EQ(reg(Z80_IX), 0x5678u);
    EXPECT_EQ(reg(Z80_IM), 2u);
}

TEST(Z80Row, PcAndSpKeepSixteenBits) {
    start();
    // PC and SP are cut to 16 bits both through their own setters and through the numbered
    // registers: 0x12345 becomes 0x2345, and 0xabcdef becomes 0xcdef.
    z80_set_pc(0x12345);
    EXPECT_EQ(z80_get_pc(), 0x2345u);
    z80_set_sp(0x1fffe);
    EXPECT_EQ(z80_get_sp(), 0xfffeu);
    set(Z80_PC, 0xabcdef);
    EXPECT_EQ(reg(Z80_PC), 0xcdefu);
    set(Z80_BC2, 0x123456);
    EXPECT_EQ(reg(Z80_BC2), 0x3456u);
}

TEST(Z80Row, PreviousPcAndStackWords) {
    start();
    load({0x00});
    step();
    // The previous PC is the address of the instruction just run, not the one PC has moved on to.
    EXPECT_EQ(reg(Z80_PREV_PC), ORG);
    set(Z80_PREV_PC, 0x1234); // ignored
    EXPECT_EQ(reg(Z80_PREV_PC), ORG);

    poke(0xfffe, {0x34, 0x12});
    set(Z80_SP, 0xfffe);
    // Negative numbers reach words on the stack: -2 is the word at SP, -3 the word at SP + 2. Past
    // the top of memory, -3 reads 0 and a write is dropped. Had it wrapped, 0xef would appear at
    // 0x0000.
    EXPECT_EQ(reg(-2), 0x1234u);
    EXPECT_EQ(reg(-3), 0u); // would be at 0x10000
    set(-3, 0xbeef);        // not written
    EXPECT_EQ(ram()[0x0000], 0x00);

    set(Z80_SP, 0x8000);
    set(-3, 0xbeef);
    EXPECT_EQ(word_at(0x8002), 0xbeefu);
    EXPECT_EQ(reg(-3), 0xbeefu);
}

TEST(Z80Row, RegisterNumbersOutsideTheTable) {
    start();
    // Numbers with no register behind them take a write without effect, read as 0 and give an
    // empty text, not a null one.
    for (int n : {0, 26, 100}) {
        set(n, 0x1234);
        EXPECT_EQ(reg(n), 0u);
        EXPECT_STREQ(z80_info(nullptr, n), "");
    }
}

TEST(Z80Row, RefreshRegisterCombinesTheWrittenBitSeven) {
    start();
    set(Z80_R, 0xff);
    EXPECT_EQ(reg(Z80_R), 0xffu);
    load({0x00});
    step(); // R wraps to 0x00 in its own bits, bit 7 stays as written
    EXPECT_EQ(reg(Z80_R), 0x80u);
}

TEST(Z80Row, NmiAndIrqRegistersDriveTheLines) {
    start();
    set(Z80_SP, 0x8000);
    z80_set_pc(ORG);
    set(Z80_NMI_STATE, 1);
    // The NMI is taken inside the register write, with no step: PC goes to 0x66 and the old PC is
    // pushed. The second write of 1 is no new edge, so SP stays at 0x7ffe.
    EXPECT_EQ(reg(Z80_PC), 0x66u);
    EXPECT_EQ(word_at(0x7ffe), ORG);
    set(Z80_NMI_STATE, 1);
    EXPECT_EQ(reg(Z80_SP), 0x7ffeu);

    set(Z80_IFF1, 1);
    set(Z80_IM, 1);
    set(Z80_IRQ_STATE, 1);
    // IFF1 and IM must be set before the line, because the write that raises it also accepts the
    // interrupt. The line still reads 1 afterwards.
    EXPECT_EQ(reg(Z80_PC), 0x38u);
    EXPECT_EQ(reg(Z80_IRQ_STATE), 1u);
    EXPECT_EQ(acknowledges, 1);
}

TEST(Z80Info, RegisterTexts) {
    start();
    // F is 0xc5 here, bits S, Z, P/V and C, which gives the flag text SZ...P.C further down.
    const RegVal values[] = {{Z80_PC, 0x0123},  {Z80_SP, 0xfffe},  {Z80_AF, 0x12c5},
                             {Z80_BC2, 0xbc02}, {Z80_HL2, 0x4812}, {Z80_I, 0x3f},
                             {Z80_IM, 2},       {Z80_IFF2, 1},     {Z80_NMI_NESTING, 3}};
    for (const RegVal &v : values)
        set(v.reg, v.value);
    set(Z80_R, 0x80);
    set(Z80_R, 0x83);
    struct Text {
        int code;
        const char *text;
    };
    const Text texts[] = {
        {Z80_PC, "PC:0123"},
        {Z80_SP, "SP:FFFE"},
        {Z80_AF, "AF:12C5"},
        {Z80_BC, "BC:0000"},
        {Z80_BC2, "BC'BC02"},
        {Z80_HL2, "HL'4812"},
        {Z80_R, "R:83"},
        {Z80_I, "I:3F"},
        {Z80_IM, "IM:2"},
        {Z80_IFF1, "IFF1:0"},
        {Z80_IFF2, "IFF2:1"},
        {Z80_HALT, "HALT:0"},
        {Z80_NMI_STATE, "NMI:0"},
        {Z80_IRQ_STATE, "IRQ:0"},
        {Z80_DC0, ""},
        {Z80_NMI_NESTING, "NMIN:3"},
        {CPU_INFO_FLAGS, "SZ...P.C"},
        {CPU_INFO_NAME, "Z80"},
        {CPU_INFO_FAMILY, "Zilog Z80"},
        {CPU_INFO_VERSION, "1.5"},
        {CPU_INFO_FILE, "src/cpu/z80/z80"},
        {1000, ""},
    };
    for (const Text &t : texts)
        EXPECT_STREQ(z80_info(nullptr, t.code), t.text) << "code " << t.code;
    EXPECT_STRNE(z80_info(nullptr, CPU_INFO_CREDITS), "");
}

TEST(Z80Info, TextsOfAGivenRecord) {
    start();
    set(Z80_HL, 0x1111);
    Z80Context other{};
    other.HL.w.l = 0xabcd;
    // 0x2a sets bits 5, 3 and 1. The two bits without a letter show as question marks and bit 1 as
    // N.
    other.AF.b.l = 0x2a;
    EXPECT_STREQ(z80_info(&other, Z80_HL), "HL:ABCD");
    EXPECT_STREQ(z80_info(&other, CPU_INFO_FLAGS), "..?.?.N.");
    EXPECT_STREQ(z80_info(nullptr, Z80_HL), "HL:1111");
}

TEST(Z80Info, ThirtyOneEarlierTextsStayValid) {
    start();
    set(Z80_PC, 1);
    const char *first = z80_info(nullptr, Z80_PC);
    // Texts come from 32 rotating buffers: the first call plus these 31 fill them, and the next
    // call overwrites the buffer that first points to.
    for (int i = 0; i < 31; i++)
        z80_info(nullptr, Z80_SP);
    EXPECT_STREQ(first, "PC:0001");
    z80_info(nullptr, Z80_SP);
    EXPECT_STREQ(first, "SP:0000");
}

TEST(Z80Info, Layouts) {
    // This string ends at the first zero byte, so the register layout can hold no zero before its
    // end; 0xff separates its groups.
    const std::string regs = z80_info(nullptr, CPU_INFO_REG_LAYOUT);
    const std::string want_regs = {1,  2,  3,  4,  5,  6,      '\xff', 7,  8,  9,  10, 11, 12, '\xff',
                                   13, 14, 15, 16, 17, '\xff', 19,     20, 21, 22, 23, 24, 25};
    EXPECT_EQ(regs, want_regs);
    const char *win = z80_info(nullptr, CPU_INFO_WIN_LAYOUT);
    const char want_win[20] = {27, 0, 53, 4, 0, 0, 26, 22, 27, 5, 53, 8, 27, 14, 53, 8, 0, 23, 80, 1};
    // The window layout contains zeros, so it is compared by an explicit length of 20.
    EXPECT_EQ(std::string(win, 20), std::string(want_win, 20));
}

TEST(Z80Info, DisassemblyShowsTheOpcodeByte) {
    start();
    poke(0x1234, {0x3e});
    char buf[16];
    // The result is the number of bytes consumed, and the text is the byte in hex rather than a
    // mnemonic.
    EXPECT_EQ(z80_disassemble(buf, 0x1234), 1u);
    EXPECT_STREQ(buf, "$3E");
}

} // namespace

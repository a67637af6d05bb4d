// The Z80's text state: every register and interrupt field written under "[z80.N]" in its order, and read
// back into the same fields and nothing else.
#include <gtest/gtest.h>

#include <string>

#include "../../file_helpers.h"
#include "dos/options.h"
#include "statefile.h"
#include "z80_fixture.h"

namespace {

using test_files::read_file;
using test_files::ScratchDir;

// Each register pair gets a different 16-bit value, so a pair saved or loaded in another's place
// fails the comparison.
Z80Context sample_context() {
    Z80Context c{};
    c.AF.w.l = 0x1234;
    c.BC.w.l = 0x2345;
    c.DE.w.l = 0x3456;
    c.HL.w.l = 0x4567;
    c.IX.w.l = 0x5678;
    c.IY.w.l = 0x6789;
    c.PC.w.l = 0x789a;
    c.SP.w.l = 0x89ab;
    c.AF2.w.l = 0x9abc;
    c.BC2.w.l = 0xabcd;
    c.DE2.w.l = 0xbcde;
    c.HL2.w.l = 0xcdef;
    c.R = 0x7f;
    c.R2 = 0x80;
    c.IFF1 = 1;
    c.IFF2 = 1;
    c.HALT = 1;
    c.IM = 2;
    c.I = 0x3c;
    c.irq_max = 2;
    c.request_irq = 1;
    // A negative value is written as the two digits FF in the text, and must compare equal to this
    // one after the load.
    c.service_irq = -1;
    // Only the first two entries are set; the rest stay zero from the initialiser, which gives "02
    // 01 00 00" in the text.
    c.int_state[0] = 2;
    c.int_state[1] = 1;
    c.nmi_state = 1;
    c.irq_state = 1;
    c.prev_pc = 0x1111;
    return c;
}

TEST(Z80State, FieldsRoundTripThroughATextStateFile) {
    ScratchDir dir;
    DirectoryOptions saved = directory_options;
    // The state functions take a bare name, so this setting decides where z80state.sta is written
    // and found again.
    directory_options.sta = dir.path();
    z80test::start(); // a machine whose memory the context's PC can be looked up in
    Z80Context before = sample_context();
    z80_set_context(&before);
    StateFile *out = state_create("z80state");
    ASSERT_NE(out, nullptr);
    cpu_core_table[CPU_Z80]->state_save(out);
    // The file is closed before it is read back, so that the text compared below is complete.
    state_close(out);
    const std::string text = read_file(dir / "z80state.sta");
    const int cpu = cpu_get_active();
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the text begins with this header and these two lines.
    EXPECT_EQ(text.rfind("[z80." + std::to_string(cpu) + "]\nAF=1234\nBC=2345\n", 0), 0u) << text;
    EXPECT_NE(text.find("PC=789A\nSP=89AB\nAF2=9ABC\n"), std::string::npos) << text;
    EXPECT_NE(
        text.find("request_irq=01\nservice_irq=FF\nint_state=02 01 00 00\nnmi_state=01\nirq_state=01\n"),
        std::string::npos)
        << text;

    // Clearing the live context first means that a non-zero register such as AF, 0x1234, can come
    // back only from the file.
    Z80Context cleared{};
    cleared.prev_pc = 0x2222;
    cleared.PC.w.l = 0x789a;
    z80_set_context(&cleared);
    StateFile *in = state_open("z80state");
    ASSERT_NE(in, nullptr);
    cpu_core_table[CPU_Z80]->state_load(in);
    state_close(in);
    Z80Context after{};
    z80_get_context(&after);
    directory_options = saved;

    // Pointers to members let one loop compare the same field in both contexts; EXPECT_EQ carries
    // on after a mismatch, so one run reports each pair that differs.
    const Z80Pair Z80Context::*pairs[] = {&Z80Context::AF,  &Z80Context::BC,  &Z80Context::DE,
                                          &Z80Context::HL,  &Z80Context::IX,  &Z80Context::IY,
                                          &Z80Context::PC,  &Z80Context::SP,  &Z80Context::AF2,
                                          &Z80Context::BC2, &Z80Context::DE2, &Z80Context::HL2};
    for (auto p : pairs)
        EXPECT_EQ((after.*p).w.l, (before.*p).w.l);
    const uint8_t Z80Context::*bytes[] = {&Z80Context::R,        &Z80Context::R2,      &Z80Context::IFF1,
                                          &Z80Context::IFF2,     &Z80Context::HALT,    &Z80Context::IM,
                                          &Z80Context::I,        &Z80Context::irq_max, &Z80Context::nmi_state,
                                          &Z80Context::irq_state};
    for (auto b : bytes)
        EXPECT_EQ(after.*b, before.*b);
    EXPECT_EQ(after.request_irq, before.request_irq);
    EXPECT_EQ(after.service_irq, before.service_irq);
    for (int i = 0; i < Z80_MAX_DAISY; i++)
        EXPECT_EQ(after.int_state[i], before.int_state[i]);
    // The sample had 0x1111 here and the cleared context 0x2222, so 0x2222 shows that the load
    // left the field alone.
    EXPECT_EQ(after.prev_pc, 0x2222) << "a load sets the saved fields and nothing else";
}

} // namespace

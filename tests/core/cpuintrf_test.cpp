// The CPU interface table: the start-up check, counting and binding the machine's CPUs, missing cores,
// the dummy row, the information accessors and the register dump.
#include "cpuintrf.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_cpu.h"
#include "test_machine.h"

namespace {

// Googletest makes a new fixture object for each test, so a FakeCpuTable is constructed before
// each body and destroyed after it. Some bodies write straight to cpu_core_table and FakeZ80::ops
// and leave those changes in place when they end.
class CpuInterfaceTest : public ::testing::Test {
  protected:
    FakeCpuTable table;
};

TEST_F(CpuInterfaceTest, RowWhoseNumberDiffersFromItsIndexEndsTheProgram) {
    TestMachine machine{{test_cpu(CPU_Z80, 4000000)}};
    machine.bind();
    FakeZ80::ops.type_number = 7;
    // EXPECT_EXIT runs cpu_init in a child process, which sees the changed type_number, and
    // matches the text as a regular expression against its standard error, hence the escaped
    // brackets and dots. The 1 in the message is the table row: the machine's only CPU has number
    // 0.
    EXPECT_EXIT(cpu_init(), ::testing::ExitedWithCode(1),
                "CPU #1 \\[Fake1\\] wrong ID 7: check enum CPU_\\.\\.\\. in src/driver!");
}

TEST_F(CpuInterfaceTest, CountsCpusUpToTheFirstTypeZero) {
    struct Case {
        const char *name;
        uint32_t types[MAX_CPU];
        int count;
    };
    // Counting looks at the type with the flag bits taken off: 0xC000 is type 0 and ends the list
    // although a type 1 follows, while 0xC001 is type 1 and counts. An entry behind a gap is not
    // counted, so {CPU_Z80, 0, CPU_68000, 0} gives 1.
    const Case cases[] = {
        {"none", {0, 1, 2, 1}, 0},
        {"two", {CPU_68000, CPU_Z80 | CPU_FLAG_AUDIO, 0, 0}, 2},
        {"gap ends the list", {CPU_Z80, 0, CPU_68000, 0}, 1},
        {"four", {1, 2, 1, 2}, 4},
        {"flags are not a type", {0xC000, 1, 0, 0}, 0},
        {"flags on a type", {0xC001, 0, 0, 0}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine machine{{}};
        for (int n = 0; n < MAX_CPU; n++)
            machine.spec.cpu[n] = test_cpu(c.types[n], 1000000);
        machine.bind();
        ASSERT_EQ(cpu_init(), 0);
        EXPECT_EQ(cpu_count(), c.count);
        for (int n = 0; n < MAX_CPU; n++) {
            // From the count on, the name must be empty even where the entry has a valid type, as
            // with the CPU_68000 behind the gap.
            std::string expected = n < c.count ? cpu_type_name(c.types[n]) : "";
            EXPECT_EQ(cpu_n_name(n), expected) << n;
        }
    }
}

TEST_F(CpuInterfaceTest, MachineNeedingAMissingCoreFailsToStart) {
    struct Case {
        const char *name;
        uint32_t type;
        const char *message;
    };
    const Case cases[] = {
        {"row not built in", CPU_68000, "CPU #1 needs a core for CPU type 2, which this build lacks\n"},
        {"unknown type", 5, "CPU #1 needs a core for CPU type 5, which this build lacks\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // CPU 0 has its core in both cases, so the failure comes at CPU 1 and must also undo what
        // was bound for CPU 0. Unlike a wrong row number, it returns 1 to the caller and reports
        // on standard output.
        cpu_core_table[2] = nullptr;
        TestMachine machine{{test_cpu(CPU_Z80, 4000000), test_cpu(c.type, 12000000)}};
        machine.bind();
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(cpu_init(), 1);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.message);
        // Nothing is left bound to a core that will not run.
        EXPECT_EQ(cpu_count(), 0);
        EXPECT_STREQ(cpu_n_name(0), "");
        EXPECT_EQ(cpu_get_pc(), 0u);
    }
}

TEST_F(CpuInterfaceTest, TypeQueriesAnswerFromTheRowOfTheTypeWithoutFlags) {
    cpu_core_table[2] = nullptr; // a core not in the build answers like an unknown type
    struct Case {
        uint32_t type;
        const char *name;
        int address_bits;
        uint32_t mask;
        int big_endian, alignment, longest;
    };
    // An empty name does not by itself mean a missing core: CPU_DUMMY has one too, yet reports 16
    // address bits and a longest instruction of 1, where a null row and the unknown type 5 report
    // 0.
    const Case cases[] = {
        {CPU_Z80 | CPU_FLAG_AUDIO | CPU_FLAG_WIDE_PORTS, "Fake1", 16, 0xffff, 0, 1, 4},
        {CPU_DUMMY, "", 16, 0xffff, 0, 1, 1},
        {CPU_68000, "", 0, 0, 0, 0, 0},
        {5, "", 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_STREQ(cpu_type_name(c.type), c.name);
        EXPECT_EQ(cpu_type_address_bits(c.type), c.address_bits);
        EXPECT_EQ(cpu_type_address_mask(c.type), c.mask);
        EXPECT_EQ(cpu_type_big_endian(c.type), c.big_endian);
        EXPECT_EQ(cpu_type_alignment(c.type), c.alignment);
        EXPECT_EQ(cpu_type_longest_instruction(c.type), c.longest);
        EXPECT_EQ(cpu_type_address_shift(c.type), 0);
    }
    // No cpu_init runs in this test, so the type queries read the table at the moment of the call:
    // putting the row back changes the mask of CPU_68000 from 0 to 0xffffff at once.
    cpu_core_table[2] = &FakeM68k::ops;
    EXPECT_EQ(cpu_type_address_mask(CPU_68000), 0xffffffu);
    EXPECT_STREQ(cpu_type_source_file(CPU_68000), "tests/core/fake_cpu2");
    EXPECT_STREQ(cpu_type_family(CPU_68000), "Fake CPU");
    EXPECT_STREQ(cpu_type_version(CPU_68000), "1.0");
    EXPECT_STREQ(cpu_type_credits(CPU_68000), "test core");
}

TEST_F(CpuInterfaceTest, UnknownTypeAndAbsentCpuGetTheDefaultWindowLayout) {
    const unsigned char expected[20] = {0, 0, 80, 5, 0, 5, 24, 17, 25, 5, 55, 8, 25, 14, 55, 8, 0, 23, 80, 1};
    // memcmp over all 20 bytes, because the layout holds zero bytes, its first one included, and a
    // string comparison would end there.
    EXPECT_EQ(std::memcmp(cpu_type_window_layout(9), expected, sizeof expected), 0);
    TestMachine machine{{test_cpu(CPU_Z80, 4000000)}};
    machine.bind();
    ASSERT_EQ(cpu_init(), 0);
    EXPECT_EQ(std::memcmp(cpu_n_window_layout(1), expected, sizeof expected), 0);
    // The default is for a CPU that is not there; a bound CPU gives its own row's answer, even an
    // empty one.
    EXPECT_STREQ(cpu_n_window_layout(0), "");
}

TEST_F(CpuInterfaceTest, PerCpuQueriesFollowEachCpusRowAndStopAtTheCount) {
    // CPU 0 uses table row 2 and CPU 1 uses row 1, so a query that mistook the CPU number for a
    // table row would give wrong values here.
    TestMachine machine{{test_cpu(CPU_68000, 12000000), test_cpu(CPU_Z80 | CPU_FLAG_AUDIO, 4000000)}};
    machine.bind();
    ASSERT_EQ(cpu_init(), 0);
    struct Case {
        int n;
        const char *name;
        int bits;
        uint32_t mask;
        int big_endian, alignment, longest;
    };
    const Case cases[] = {
        {0, "Fake2", 24, 0xffffff, 1, 2, 10},
        {1, "Fake1", 16, 0xffff, 0, 1, 4},
        {2, "", 0, 0, 0, 0, 0},
        {-1, "", 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_STREQ(cpu_n_name(c.n), c.name);
        EXPECT_EQ(cpu_n_address_bits(c.n), c.bits);
        EXPECT_EQ(cpu_n_address_mask(c.n), c.mask);
        EXPECT_EQ(cpu_n_big_endian(c.n), c.big_endian);
        EXPECT_EQ(cpu_n_alignment(c.n), c.alignment);
        EXPECT_EQ(cpu_n_longest_instruction(c.n), c.longest);
    }
    // With no CPU executing, the text queries of the active CPU are empty and the numeric ones are CPU 0's.
    EXPECT_STREQ(active_cpu_name(), "");
    EXPECT_STREQ(active_cpu_register_text(1), "");
    EXPECT_EQ(active_cpu_address_bits(), 24);
    EXPECT_EQ(active_cpu_address_mask(), 0xffffffu);
    char buffer[32];
    EXPECT_EQ(active_cpu_disassemble(buffer, 0), 0u);
    cpu_set_active(1);
    EXPECT_STREQ(active_cpu_name(), "Fake1");
    EXPECT_EQ(active_cpu_longest_instruction(), 4);
    EXPECT_EQ(active_cpu_disassemble(buffer, 7), 1u);
    EXPECT_STREQ(buffer, "op7");
    // The active CPU is global state that outlives the test, so it is set back to none.
    cpu_set_active(-1);
}

TEST_F(CpuInterfaceTest, DummyRowAnswersOnlyWithAContext) {
    int context = 0;
    struct Case {
        int code;
        const char *with_context;
    };
    const Case cases[] = {{CPU_INFO_NAME, "Dummy"},  {CPU_INFO_FAMILY, "no CPU"},
                          {CPU_INFO_VERSION, "0.0"}, {CPU_INFO_FILE, "src/cpuintrf"},
                          {CPU_INFO_REG_LAYOUT, ""}, {1, ""}};
    for (const Case &c : cases) {
        EXPECT_STREQ(dummy_cpu_ops.info(nullptr, c.code), "") << c.code;
        EXPECT_STREQ(dummy_cpu_ops.info(&context, c.code), c.with_context) << c.code;
    }
    EXPECT_STRNE(dummy_cpu_ops.info(&context, CPU_INFO_CREDITS), "");
    EXPECT_EQ(dummy_cpu_ops.execute(1234), 1234);
    EXPECT_EQ(dummy_cpu_ops.get_context(&context), 0u);
    EXPECT_EQ(dummy_cpu_ops.get_pc(), 0u);
    char buffer[8];
    EXPECT_EQ(dummy_cpu_ops.disassemble(buffer, 0x1234), 1u);
    EXPECT_STREQ(buffer, "???");
}

// Layout bytes are the info codes of the registers to show, ended by 0: codes 3 to 10 are R0 to
// R7. Other codes go on to FakeZ80::info, so the name and the register texts stay those of the
// fake core.
const char *long_layout_info(void *context, int code) {
    static const char layout[] = {3, 4, 5, 6, 7, 8, 9, 10, 0};
    return code == CPU_INFO_REG_LAYOUT ? layout : FakeZ80::info(context, code);
}

TEST_F(CpuInterfaceTest, RegisterDumpFollowsTheLayoutAndWrapsBeforeColumn80) {
    TestMachine machine{{test_cpu(CPU_Z80, 4000000), test_cpu(CPU_68000, 12000000)}};
    machine.bind();
    ASSERT_EQ(cpu_init(), 0);
    FakeZ80::live.pc = 0x12;
    FakeZ80::live.sp = 0xfff0;
    FakeM68k::live.pc = 0xc00402;
    // Each register text is followed by a space. The width of the PC follows the CPU's address
    // bits, 4 hex digits for 16 bits and 6 for 24, and op12583938 is 0xC00402 in decimal.
    EXPECT_STREQ(cpu_dump_state(0),
                 "CPU #0 [Fake1]\nPC:0012 SP:FFF0 \nR0:00000000 R1:00000000 \n0012: op18\n\n");
    EXPECT_STREQ(cpu_dump_state(1),
                 "CPU #1 [Fake2]\nPC:C00402 SP:0000 \nR0:00000000 R1:00000000 \nC00402: op12583938\n\n");
    // Six 12-column texts fill 72 columns; a seventh would pass 79.
    FakeZ80::ops.info = long_layout_info;
    // The changed info function is picked up without another cpu_init.
    FakeZ80::live.reg[6] = 0xdeadbeef;
    EXPECT_STREQ(cpu_dump_state(0),
                 "CPU #0 [Fake1]\n"
                 "R0:00000000 R1:00000000 R2:00000000 R3:00000000 R4:00000000 R5:00000000 \n"
                 "R6:DEADBEEF R7:00000000 \n0012: op18\n\n");
}

TEST_F(CpuInterfaceTest, FatalDumpListsEveryCpuOnStandardError) {
    TestMachine machine{{test_cpu(CPU_Z80, 4000000), test_cpu(CPU_68000, 12000000)}};
    machine.bind();
    ASSERT_EQ(cpu_init(), 0);
    FakeZ80::live.pc = 0x12;
    std::string expected = cpu_dump_state(0);
    expected += cpu_dump_state(1);
    ::testing::internal::CaptureStderr();
    cpu_dump_all_states();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected);
}

TEST_F(CpuInterfaceTest, RegisterAccessByNumberReachesThatCpusCore) {
    TestMachine machine{{test_cpu(CPU_68000, 12000000), test_cpu(CPU_Z80, 4000000)}};
    machine.bind();
    ASSERT_EQ(cpu_init(), 0);
    // Register number 3 is reg[3] here, whereas info code 3 in a layout shows R0: the two
    // numberings differ. CPU 2 does not exist, and reading its register gives 0.
    cpu_set_register(1, 3, 0x55);
    EXPECT_EQ(FakeZ80::live.reg[3], 0x55u);
    EXPECT_EQ(cpu_get_register(1, 3), 0x55u);
    EXPECT_EQ(cpu_get_register(0, 3), 0u);
    EXPECT_EQ(cpu_get_register(2, 3), 0u);
    // Acting for CPU 1 leaves the active CPU as it was.
    EXPECT_EQ(cpu_get_active(), 0);
}

} // namespace

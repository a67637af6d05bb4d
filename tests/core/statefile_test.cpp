// Text state files through the real file layer in a scratch directory: what the writer puts in the file is
// compared with text written here by hand, hand-written files load into the getters, and damaged lines stop
// the section with their messages.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "../file_helpers.h"
#include "dos/options.h"
#include "errorlog.h"
#include "log_capture.h"
#include "statefile.h"

using test_files::read_file;
using test_files::ScratchDir;
using test_files::write_file;

namespace {

// Checks the text format of state files from both sides: some tests save through the writer and
// compare the file's bytes, others put text in place and read it back through the getters. The
// fixture points the global directory_options.sta at a scratch directory, so the name "z80" given
// to state_create or state_open means dir_/z80.sta, the path file_path() gives. Messages of the
// getters collect in log_, which a test compares whole. A handle is opened, used and closed within
// a test, and the saved directory options are put back at the end.
class StateFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_dir_ = directory_options;
        directory_options.sta = dir_.path();
    }
    void TearDown() override { directory_options = saved_dir_; }
    std::string log_text() { return log_.text(); }
    std::string file_path() const { return dir_ / "z80.sta"; }

    ScratchDir dir_;
    DirectoryOptions saved_dir_;
    LogCapture log_;
};

// Pins down the line layout. A line holds 16 bytes, 8 words or 4 longs. A variable that fits on
// one line keeps its bare name, while a longer one gets a four-digit hex suffix on each of its
// lines.
TEST_F(StateFiles, WriterLaysOutSectionsAndLinesByWidth) {
    StateFile *file = state_create("z80");
    ASSERT_NE(file, nullptr);
    const uint8_t regs[3] = {0x0a, 0xff, 0x10};
    uint8_t ram[20], sixteen[16], seventeen[17];
    // Each byte equals its index, so the first value on a line shows the offset the suffix must
    // carry: ram.0010 starts with 10.
    for (int i = 0; i < 20; i++)
        ram[i] = uint8_t(i);
    // Sixteen values fill a line exactly and must stay unsplit; seventeen are one too many and
    // leave a second line with a single value.
    std::memcpy(sixteen, ram, 16);
    std::memcpy(seventeen, ram, 17);
    // Negative values are written as their two's complement bits at the full width: -1 as FFFF
    // here, -2 as FFFFFFFE among the longs.
    const int16_t words[9] = {-1, 2, 3, 4, 5, 6, 7, 8, 0x1234};
    const int32_t longs[5] = {-2, 0x12345678, 0, 1, 0x7fffffff};
    state_save_UINT8(file, "cpu", 0, "regs", regs, 3);
    state_save_UINT8(file, "cpu", 0, "ram", ram, 20);
    state_save_UINT8(file, "cpu", 0, "sixteen", sixteen, 16);
    state_save_UINT8(file, "cpu", 0, "seventeen", seventeen, 17);
    state_save_INT16(file, "cpu", 1, "w", words, 8);
    // The suffix counts elements and not bytes: the ninth word is w9.0008, and the fifth long
    // further down is l.0004.
    state_save_INT16(file, "cpu", 1, "w9", words, 9);
    state_save_INT32(file, "cpu", 1, "l", longs, 5);
    // A section without variables still gets its header, as the last line of the expected text.
    state_save_section(file, "empty", 2);
    state_close(file);

    // Consecutive saves to the same section share one header. A blank line stands between
    // sections, but none before the first or after the last.
    const std::string expected = "[cpu.0]\n"
                                 "regs=0A FF 10\n"
                                 "ram.0000=00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n"
                                 "ram.0010=10 11 12 13\n"
                                 "sixteen=00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n"
                                 "seventeen.0000=00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n"
                                 "seventeen.0010=10\n"
                                 "\n"
                                 "[cpu.1]\n"
                                 "w=FFFF 0002 0003 0004 0005 0006 0007 0008\n"
                                 "w9.0000=FFFF 0002 0003 0004 0005 0006 0007 0008\n"
                                 "w9.0008=1234\n"
                                 "l.0000=FFFFFFFE 12345678 00000000 00000001\n"
                                 "l.0004=7FFFFFFF\n"
                                 "\n"
                                 "[empty.2]\n";
    EXPECT_EQ(read_file(file_path()), expected);
}

TEST_F(StateFiles, EverySectionAndWidthRoundTrips) {
    uint8_t ram[40];
    // The factor 7 is odd, so the 40 bytes all differ even after wrapping (i = 37 gives 260,
    // stored as 4). A line loaded to the wrong offset therefore shows.
    for (int i = 0; i < 40; i++)
        ram[i] = uint8_t(i * 7 + 1);
    // Eleven words take two lines, 8 and 3, so the loader has to join a continuation. The RAM
    // bytes and the longs are split as well.
    const uint16_t words[11] = {0, 0xffff, 0x8000, 1, 2, 3, 4, 5, 6, 7, 0xabcd};
    // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    const int32_t longs[6] = {-1, -2147483647 - 1, 5, 6, 7, 8};
    const int8_t signed_bytes[2] = {-128, 127};
    // AF is a prefix of AF2, and their values differ, so a lookup that compared only the shorter
    // name would return the wrong pair.
    const uint8_t af[2] = {0x12, 0x34}, af2[2] = {0x56, 0x78};
    StateFile *file = state_create("z80");
    ASSERT_NE(file, nullptr);
    for (int cpu = 0; cpu < 2; cpu++) {
        // The second CPU stores {1, 0x81} under both names, which differs from the values 12 34
        // and 56 78 of the first.
        const uint8_t mine[2] = {uint8_t(cpu), uint8_t(0x80 | cpu)};
        state_save_UINT8(file, "Z80", cpu, "AF", cpu == 0 ? af : mine, 2);
        state_save_UINT8(file, "Z80", cpu, "AF2", cpu == 0 ? af2 : mine, 2);
        state_save_UINT8(file, "Z80", cpu, "RAM", ram, 40);
        state_save_UINT16(file, "Z80", cpu, "WORDS", words, 11);
        state_save_INT32(file, "Z80", cpu, "LONGS", longs, 6);
        state_save_INT8(file, "Z80", cpu, "S", signed_bytes, 2);
    }
    state_close(file);

    file = state_open("z80");
    ASSERT_NE(file, nullptr);
    uint8_t got_af[2], got_af2[2], got_ram[40];
    uint16_t got_words[11];
    int32_t got_longs[6];
    int8_t got_signed[2];
    // Names are matched without regard to case, sections too.
    state_load_UINT8(file, "z80", 0, "af", got_af, 2);
    state_load_UINT8(file, "z80", 0, "AF2", got_af2, 2);
    state_load_UINT8(file, "Z80", 0, "RAM", got_ram, 40);
    state_load_UINT16(file, "Z80", 0, "WORDS", got_words, 11);
    state_load_INT32(file, "Z80", 0, "LONGS", got_longs, 6);
    state_load_INT8(file, "Z80", 0, "S", got_signed, 2);
    EXPECT_EQ(0, std::memcmp(got_af, af, 2));
    EXPECT_EQ(0, std::memcmp(got_af2, af2, 2));
    EXPECT_EQ(0, std::memcmp(got_ram, ram, 40));
    EXPECT_EQ(0, std::memcmp(got_words, words, sizeof words));
    EXPECT_EQ(0, std::memcmp(got_longs, longs, sizeof longs));
    EXPECT_EQ(0, std::memcmp(got_signed, signed_bytes, 2));
    // The second section's variables carry the same names: they must be the second CPU's own.
    state_load_UINT8(file, "Z80", 1, "AF", got_af, 2);
    state_load_UINT8(file, "Z80", 1, "AF2", got_af2, 2);
    EXPECT_EQ(got_af[0], 1);
    EXPECT_EQ(got_af[1], 0x81);
    EXPECT_EQ(got_af2[1], 0x81);
    state_load_UINT8(file, "Z80", 1, "RAM", got_ram, 40);
    EXPECT_EQ(0, std::memcmp(got_ram, ram, 40));
    state_close(file);
    // An empty log shows that no getter missed its variable and that no line was rejected.
    EXPECT_EQ(log_text(), "");
}

// Covers what a person may type: CR LF line ends, comments starting with ; or #, blank lines,
// repeated spaces or a tab between values, and hex digits in either case.
TEST_F(StateFiles, HandWrittenFileWithCommentsCrLfAndNoFinalLineEnd) {
    write_file(file_path(), "; made by hand\r\n"
                            "[snd.3]\r\n"
                            "# a comment\r\n"
                            "\r\n"
                            "vol=1f  2E\t3d\r\n"
                            "big.0000=01 02\r\n"
                            "big.0002=03\r\n"
                            "last=AbCd 0001");
    StateFile *file = state_open("z80");
    ASSERT_NE(file, nullptr);
    // The 9s mark untouched elements: the file holds three values for vol while four are asked
    // for, so vol[3] must keep its 9.
    uint8_t vol[4] = {9, 9, 9, 9}, big[3];
    uint16_t last[2];
    state_load_UINT8(file, "snd", 3, "vol", vol, 4);
    state_load_UINT8(file, "snd", 3, "big", big, 3);
    // This variable is on the last line, which has no line end, and its four-digit groups are read
    // as one 16-bit value each.
    state_load_UINT16(file, "snd", 3, "last", last, 2);
    // Fewer stored values than asked for leave the rest of the destination alone.
    EXPECT_EQ(vol[0], 0x1f);
    EXPECT_EQ(vol[1], 0x2e);
    EXPECT_EQ(vol[2], 0x3d);
    EXPECT_EQ(vol[3], 9);
    EXPECT_EQ(big[0], 1);
    EXPECT_EQ(big[2], 3);
    EXPECT_EQ(last[0], 0xabcd);
    EXPECT_EQ(last[1], 1);
    state_close(file);
    EXPECT_EQ(log_text(), "");
}

// Each case loads k, which stands before any damage, and then v, which stands behind it or in a
// section that is not there.
TEST_F(StateFiles, DamagedLinesStopTheSectionWithTheirMessages) {
    struct Case {
        const char *what;
        std::string text;
        const char *message;
        bool before_read; // the variable before the damage is still there
    };
    // The line is 264 characters, made of "pad=" and 260 zeros. The v after it is well formed, so
    // missing it proves that reading stopped at the long line.
    const std::string long_line = "pad=" + std::string(260, '0') + "\nv=01\n";
    const Case cases[] = {
        {"line too long", "[cpu.0]\nk=05\n" + long_line,
         "state_load_section: Line to long in section '[cpu.0]'\n", true},
        {"no equals sign", "[cpu.0]\nk=05\nnonsense\nv=01\n",
         "state_load_section: Line contains no '=' character\n", true},
        {"continuation of nothing", "[cpu.0]\nk=05\nq.0010=01\nv=01\n",
         "state_load_section: Invalid variable continuation found 'q.0010'\n", true},
        {"section missing", "[cpu.1]\nk=05\nv=01\n", "state_load_section: Section '[cpu.0]' not found\n",
         false},
        {"empty file", "", "state_load_section: Section '[cpu.0]' not found\n", false},
        {"header cut short", "[cpu.", "state_load_section: Section '[cpu.0]' not found\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_file(file_path(), c.text);
        // The log is shared by all cases of the loop and has to start empty for the exact
        // comparison at the end.
        log_.clear();
        StateFile *file = state_open("z80");
        ASSERT_NE(file, nullptr);
        // The value 0xee is neither the stored 5 nor the 0 of a failed lookup, so either result
        // proves that the getter wrote to the destination.
        uint8_t k = 0xee, v[2] = {0xee, 0xee};
        state_load_UINT8(file, "cpu", 0, "k", &k, 1);
        state_load_UINT8(file, "cpu", 0, "v", v, 2);
        state_close(file);
        EXPECT_EQ(k, c.before_read ? 5 : 0);
        // What lies past the damage is not read: the destination is zeroed.
        EXPECT_EQ(v[0], 0);
        EXPECT_EQ(v[1], 0);
        // A section that was not found is looked for again by the next getter.
        const std::string miss_v = "state_load_UINT8: variable 'v' not found in section [cpu.0]\n";
        // With a section that was found, the damage is reported once, while k is loaded, and the
        // second getter adds just its own miss. With a missing section both getters report the
        // section and then their variable, giving four lines.
        const std::string expected =
            c.before_read
                ? c.message + miss_v
                : c.message + std::string("state_load_UINT8: variable 'k' not found in section [cpu.0]\n") +
                      c.message + miss_v;
        EXPECT_EQ(log_text(), expected);
    }
}

TEST_F(StateFiles, MissingVariableZeroFillsWithEachGettersMessage) {
    // The section exists and holds another variable, so the log gets the getters' own messages and
    // none about the section.
    write_file(file_path(), "[m.0]\nx=01\n");
    StateFile *file = state_open("z80");
    ASSERT_NE(file, nullptr);
    uint16_t words[3] = {1, 2, 3};
    uint32_t longs[2] = {1, 2};
    int32_t slongs[2] = {1, 2};
    int8_t sbytes[2] = {1, 2};
    state_load_UINT16(file, "m", 0, "y", words, 3);
    state_load_UINT32(file, "m", 0, "y", longs, 2);
    state_load_INT32(file, "m", 0, "y", slongs, 2);
    state_load_INT8(file, "m", 0, "y", sbytes, 2);
    state_close(file);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(words[i], 0);
    // The OR of the two values is zero only if both are zero.
    EXPECT_EQ(longs[0] | longs[1], 0u);
    EXPECT_EQ(slongs[0] | slongs[1], 0);
    EXPECT_EQ(sbytes[0] | sbytes[1], 0);
    // The messages are compared character by character, spacing included, in the order of the
    // getters above.
    EXPECT_EQ(log_text(), "state_load_UINT16: variable 'y' not found in section [m.0]\n"
                          "state_load_UINT32: variable'y' not found in section [m.0]\n"
                          "state_load_INT32: variable'y' not found in section [m.0]\n"
                          "state_load_INT8: variable 'y' not found in section [m.0]\n");
}

// A variable that is found but too short is treated unlike a missing one: the destination keeps
// its old contents and is not zeroed.
TEST_F(StateFiles, GetterOfWiderValuesNeverReadsPastTheStoredBytes) {
    write_file(file_path(), "[m.0]\nb=01 02 03\n");
    StateFile *file = state_open("z80");
    ASSERT_NE(file, nullptr);
    uint32_t longs[4] = {7, 7, 7, 7};
    state_load_UINT32(file, "m", 0, "b", longs, 4);
    state_close(file);
    // Three bytes make no whole 32-bit value: nothing is copied.
    EXPECT_EQ(longs[0], 7u);
    EXPECT_EQ(longs[3], 7u);
}

// Works without the fixture, so it saves and restores the directory itself. The checks are
// EXPECTs, which let a failing run still reach the restoring line.
TEST(StateFileOpen, MissingFileGivesNoHandle) {
    ScratchDir dir;
    const DirectoryOptions saved = directory_options;
    directory_options.sta = dir.path();
    EXPECT_EQ(state_open("absent"), nullptr);
    // Closing a null handle has to be accepted, since that is what a failed open returns.
    state_close(nullptr);
    directory_options = saved;
}

} // namespace

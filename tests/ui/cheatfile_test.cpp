// Cheat databases and the engine's shared state on a machine of two CPUs (a 24-bit and a 16-bit bus) with
// the real memory system: database lines parsed over a table of cases, files loaded, merged and saved
// back byte for byte in the test's own directory, bad lines skipped with their reason, the area list, the
// memory road and the start of a run.
#include "ui/cheatfile.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../core/fake_cpu.h"
#include "../core/memory_fixture.h"
#include "../core/test_machine.h"
#include "../dos/fake_input_host.h"
#include "../dos/program_runner.h"
#include "../file_helpers.h"
#include "../returning_user.h"
#include "dos/options.h"
#include "inputcodes.h"
#include "machine.h"
#include "memory.h"
#include "ui/cheathelp.h"
#include "ui/cheatscreen.h"
#include "ui_screen.h"

namespace {

namespace fs = std::filesystem;
using test_files::read_file;

// CPU 0: 68000-like, ROM below 0x8000, RAM above, a handler at 0x200000. CPU 1: Z80-like, all RAM.
const ReadMapEntry reads0[] = {{0x000000, 0x00ffff, MAP_RAM}, {MAP_END}};
// The write map decides what a poke may do: the read map calls all of 0x0000 to 0xffff RAM, but
// here the lower half is ROM and refuses writes. Its three ranges are also the three areas the
// area list test expects.
const WriteMapEntry writes0[] = {{0x000000, 0x007fff, MAP_ROM},
                                 {0x008000, 0x00ffff, MAP_RAM},
                                 {0x200000, 0x2000ff, probe_write<1>},
                                 {MAP_END}};
const ReadMapEntry reads1[] = {{0x0000, 0xffff, MAP_RAM}, {MAP_END}};
const WriteMapEntry writes1[] = {{0x0000, 0xffff, MAP_RAM}, {MAP_END}};

// Works in a directory of its own for as long as it lives.
class InDirectory {
  public:
    // The old directory is saved in the initialiser list, before the body changes it. From then on
    // bare names such as CHEAT.DAT resolve inside path.
    explicit InDirectory(const std::string &path) : saved_(fs::current_path()) { fs::current_path(path); }
    ~InDirectory() { fs::current_path(saved_); }

  private:
    fs::path saved_;
};

// Fixture for the tests that need the two-CPU machine. The engine keeps its state in globals, so
// each test starts by resetting the ones that would leak in from the test before, and works on
// files in a directory of its own.
class CheatFileTest : public ::testing::Test {
  protected:
    // Each CPU gets a 64 KB region, so CPU 0's memory ends at 0xffff although its bus reaches
    // 0xffffff. An address can therefore be valid for the bus with nothing mapped behind it.
    MemoryMachine machine{
        {memory_cpu(CPU_68000, 0, reads0, writes0), memory_cpu(CPU_Z80, 1, reads1, writes1)},
        {0x10000, 0x10000}};
    test_files::ScratchDir dir;
    // Declared after dir because it needs dir's path. Members are destroyed in reverse order, so
    // the process is back in its old directory before dir goes away.
    InDirectory here{dir.path()};

    void SetUp() override {
        ASSERT_EQ(machine.init(), 1);
        directory_options.cheatfile = "CHEAT.DAT";
        cheat_sologame = 0;
        // Setting the counts to zero empties both lists. The records themselves stay in their
        // arrays, so code must go by the counts and not by the contents.
        cheat_list_count = active_cheats_count = 0;
        // Tests that call cheat_file_load directly do not go through cheat_init, so the save
        // file's name has to be set here for them.
        std::snprintf(cheat_save_file, sizeof cheat_save_file, "CHEAT.DAT");
    }
    void TearDown() override {
        cheat_stop();
        cheat_was_used = 0;
    }
    // A file of the test's directory.
    void put(const std::string &name, const std::string &bytes) { test_files::write_file(dir / name, bytes); }
    // Copies the names of the loaded cheats in list order, so one comparison checks the count, the
    // order and the contents together.
    static std::vector<std::string> names() {
        std::vector<std::string> n;
        for (int i = 0; i < cheat_list_count; i++)
            n.push_back(cheat_list[i].name);
        return n;
    }
};

// One database line with the Sologame setting it is parsed under, the result code expected and,
// for a line that is taken, the record it must produce.
struct LineCase {
    const char *name;
    const char *line;
    int sologame;
    int result;
    // The values are in the order CPU, address, data, type, two values the loop does not compare,
    // minimum, maximum, name and more text.
    CheatEntry entry; // checked when taken
};

TEST_F(CheatFileTest, LinesParseOverTheirEdgeCases) {
    const std::string name70(70, 'n');
    // The fields before the name take 21 characters, and 21 + 68 = 89, the longest line that is
    // still accepted. One more character must be refused.
    const std::string line89 = "test:0:008000:05:000:" + std::string(68, 'x'); // 89 characters
    const std::string line90 = line89 + "y";
    // For the user value types the data field becomes the maximum and the stored data is 0: 09
    // with type 061 gives minimum 0 and maximum 9, while 0A with type 072 gives minimum 1 and
    // maximum 10. Empty fields are dropped before counting, so "test::0:1234:05:000:Lives" still
    // has its six fields, but "test:0:1234::000:Lives" is left with five and is refused.
    const LineCase cases[] = {
        {"plain cheat without more",
         "test:0:1234:05:000:Lives\n",
         0,
         CHEAT_LINE_TAKEN,
         {0, 0x1234, 5, 0, 0, 0, 0, 255, "Lives", ""}},
        {"user value type keeps data as its maximum",
         "test:0:8000:09:061:Pick\n",
         0,
         CHEAT_LINE_TAKEN,
         {0, 0x8000, 0, 61, 0, 0, 0, 9, "Pick", ""}},
        {"types 62 65 72 75 start at 1",
         "test:0:8000:0A:072:Pick\n",
         0,
         CHEAT_LINE_TAKEN,
         {0, 0x8000, 0, 72, 0, 0, 1, 10, "Pick", ""}},
        {"more text and second CPU",
         "test:1:C000:03:002:Lives:Player one\n",
         0,
         CHEAT_LINE_TAKEN,
         {1, 0xc000, 3, 2, 0, 0, 0, 255, "Lives", "Player one"}},
        {"an empty field shifts the ones after it",
         "test::0:1234:05:000:Lives\n",
         0,
         CHEAT_LINE_TAKEN,
         {0, 0x1234, 5, 0, 0, 0, 0, 255, "Lives", ""}},
        {"a name that is only a line end is empty",
         "test:0:1234:05:000:\n",
         0,
         CHEAT_LINE_TAKEN,
         {0, 0x1234, 5, 0, 0, 0, 0, 255, "", ""}},
        {"CR LF line end",
         "test:0:1234:05:000:Lives:More\r\n",
         0,
         CHEAT_LINE_TAKEN,
         {0, 0x1234, 5, 0, 0, 0, 0, 255, "Lives", "More"}},
        {"lower-case hexadecimal",
         "test:0:fd80:ff:001:Lives\n",
         0,
         CHEAT_LINE_TAKEN,
         {0, 0xfd80, 0xff, 1, 0, 0, 0, 255, "Lives", ""}},
        {"comment gets address and data 0, any CPU",
         "test:5:1234:05:999:A comment\n",
         0,
         CHEAT_LINE_TAKEN,
         {5, 0, 0, 999, 0, 0, 0, 255, "A comment", ""}},
        {"watch entry gets data 0",
         "test:1:C010:44:998:Watch\n",
         0,
         CHEAT_LINE_TAKEN,
         {1, 0xc010, 0, 998, 0, 0, 0, 255, "Watch", ""}},
        {"Sologame keeps Pl2",
         "test:0:1234:05:000:Lives Pl2\n",
         1,
         CHEAT_LINE_TAKEN,
         {0, 0x1234, 5, 0, 0, 0, 0, 255, "Lives Pl2", ""}},
        {"without Sologame PL2 is taken",
         "test:0:1234:05:000:Lives PL2\n",
         0,
         CHEAT_LINE_TAKEN,
         {0, 0x1234, 5, 0, 0, 0, 0, 255, "Lives PL2", ""}},
        {"Sologame skips PL2", "test:0:1234:05:000:Lives PL2\n", 1, CHEAT_LINE_SOLOGAME, {}},
        {"Sologame skips pl2", "test:0:1234:05:000:Lives pl2\n", 1, CHEAT_LINE_SOLOGAME, {}},
        {"Sologame skips 4UP in the more text",
         "test:0:1234:05:000:Lives:for 4UP\n",
         1,
         CHEAT_LINE_SOLOGAME,
         {}},
        {"comment line", ";test:0:1234:05:000:Lives\n", 0, CHEAT_LINE_COMMENT, {}},
        {"another game", "other:0:1234:05:000:Lives\n", 0, CHEAT_LINE_OTHER_GAME, {}},
        {"a longer name that starts with the game's",
         "testing:0:1234:05:000:Lives\n",
         0,
         CHEAT_LINE_OTHER_GAME,
         {}},
        {"a shorter name", "tes:0:1234:05:000:Lives\n", 0, CHEAT_LINE_OTHER_GAME, {}},
        {"game name in another case", "TEST:0:1234:05:000:Lives\n", 0, CHEAT_LINE_OTHER_GAME, {}},
        {"five fields", "test:0:1234:05:000\n", 0, CHEAT_LINE_TOO_FEW_FIELDS, {}},
        {"five fields after an empty one", "test:0:1234::000:Lives\n", 0, CHEAT_LINE_TOO_FEW_FIELDS, {}},
        {"CPU not a number", "test:x:1234:05:000:Lives\n", 0, CHEAT_LINE_BAD_NUMBER, {}},
        {"address not hexadecimal", "test:0:12G4:05:000:Lives\n", 0, CHEAT_LINE_BAD_NUMBER, {}},
        {"negative address", "test:0:-4:05:000:Lives\n", 0, CHEAT_LINE_BAD_NUMBER, {}},
        {"type not a number", "test:0:1234:05:x1:Lives\n", 0, CHEAT_LINE_BAD_NUMBER, {}},
        {"data not a byte", "test:0:1234:1FF:000:Lives\n", 0, CHEAT_LINE_BAD_DATA, {}},
        {"a CPU the machine lacks", "test:2:1234:05:000:Lives\n", 0, CHEAT_LINE_NO_SUCH_CPU, {}},
        {"a negative CPU", "test:-1:1234:05:000:Lives\n", 0, CHEAT_LINE_NO_SUCH_CPU, {}},
        {"a watch for a CPU the machine lacks", "test:3:1234:00:998:Watch\n", 0, CHEAT_LINE_NO_SUCH_CPU, {}},
        {"past the 16-bit bus", "test:1:10000:05:000:Lives\n", 0, CHEAT_LINE_BAD_ADDRESS, {}},
        {"past the 24-bit bus", "test:0:1000000:05:000:Lives\n", 0, CHEAT_LINE_BAD_ADDRESS, {}},
        {"the last address of the 24-bit bus",
         "test:0:FFFFFF:05:000:Lives\n",
         0,
         CHEAT_LINE_TAKEN,
         {0, 0xffffff, 5, 0, 0, 0, 0, 255, "Lives", ""}},
        {"89 characters keep the whole name", line89.c_str(), 0, CHEAT_LINE_TAKEN, {}},
        {"90 characters", line90.c_str(), 0, CHEAT_LINE_TOO_LONG, {}},
    };
    for (const LineCase &k : cases) {
        CheatEntry e{};
        // A marker no line in the table can produce. If it is still there after a refusal, the
        // parser did not write to the CPU field of the record.
        e.cpu = -99;
        const int result = cheat_line_parse(k.line, "test", k.sologame, &e);
        EXPECT_EQ(result, k.result) << k.name << ": " << cheat_line_reason(result);
        if (result != CHEAT_LINE_TAKEN) {
            EXPECT_EQ(e.cpu, -99) << k.name << ": a refused line leaves the record alone";
            continue;
        }
        // Compares pointers, not text: the table holds the very pointer line89 returned, and the
        // string is not modified in between. This case has an empty expected record, so its name
        // is checked here and the field checks below are skipped.
        if (k.line == line89.c_str()) {
            EXPECT_EQ(std::string(e.name), std::string(68, 'x'));
            continue;
        }
        EXPECT_EQ(e.cpu, k.entry.cpu) << k.name;
        EXPECT_EQ(e.address, k.entry.address) << k.name;
        EXPECT_EQ(e.data, k.entry.data) << k.name;
        EXPECT_EQ(e.type, k.entry.type) << k.name;
        EXPECT_EQ(e.minimum, k.entry.minimum) << k.name;
        EXPECT_EQ(e.maximum, k.entry.maximum) << k.name;
        EXPECT_STREQ(e.name, k.entry.name) << k.name;
        EXPECT_STREQ(e.more, k.entry.more) << k.name;
    }
}

// The game's lines of a database in the form a save writes them, with other games' lines around them.
const std::string game_lines = "test:0:00FD80:09:000:Infinite Lives\n"
                               "test:1:C000:03:002:Lives every second:Player one\n"
                               "test:0:008001:09:061:Choose lives\n"
                               "test:0:000000:00:999:Some comment\n"
                               "test:1:C010:00:998:Watch me\n"
                               "test:0:008002:80:021:Bit once\n"
                               "test:0:008003:05:500:Continued\n";
// Built from game_lines, which must stay defined above it, since objects of one source file are
// initialised in order. The last line belongs to a game whose name merely begins with "test", so 7
// lines count as this game's.
const std::string database = "; cheats for the tests\n"
                             "other:0:001234:05:000:Not ours\n" +
                             game_lines + "testing:0:001234:05:000:Prefix only\n";

// A full round trip: load the database, save the list to a new file and compare it with the
// original lines. Address width is part of that form: six digits for CPU 0 and four for CPU 1.
TEST_F(CheatFileTest, DatabaseSavedBackByteForByte) {
    put("CHEAT.DAT", database);
    cheat_init();
    ASSERT_EQ(cheat_list_count, 7);
    // The line "test:0:008001:09:061:Choose lives" is held as maximum 9 and data 0. A save must
    // put the maximum back in the value field, or the line would come out with 00.
    EXPECT_EQ(cheat_list[2].maximum, 9);
    EXPECT_EQ(cheat_list[2].data, 0);
    // Set after cheat_init, because cheat_init takes the save file's name from the configured
    // database and would overwrite an earlier choice.
    std::snprintf(cheat_save_file, sizeof cheat_save_file, "OUT.DAT");
    // An index of -1 saves the whole list, and the result is the number of lines written.
    EXPECT_EQ(cheat_file_save(-1), 7);
    EXPECT_EQ(read_file("OUT.DAT"), game_lines);
    // One cheat is appended on its own, even when the file holds it already.
    EXPECT_EQ(cheat_file_save(2), 1);
    EXPECT_EQ(read_file("OUT.DAT"), game_lines + "test:0:008001:09:061:Choose lives\n");
    EXPECT_EQ(read_file("CHEAT.DAT"), database) << "the database read is not touched";
}

TEST_F(CheatFileTest, SaveAllAppendsOnlyCheatsTheFileDoesNotHold) {
    put("CHEAT.DAT", database);
    cheat_init();
    // The file holds two of the cheats already, one of them in another spelling.
    const std::string held =
        "; mine\ntest:0:fd80:9:0:Infinite Lives\nother:0:1:1:0:x\ntest:0:008002:80:021:Bit once\n";
    // Replaces the file on disk while the list keeps its 7 cheats. Two of them are held here, and
    // fd80:9:0 must match 00FD80:09:000, so duplicates are found by value and not by text. That
    // leaves 7 - 2 = 5 to write.
    put("CHEAT.DAT", held);
    EXPECT_EQ(cheat_file_save(-1), 5);
    EXPECT_EQ(read_file("CHEAT.DAT"), held + "test:1:C000:03:002:Lives every second:Player one\n"
                                             "test:0:008001:09:061:Choose lives\n"
                                             "test:0:000000:00:999:Some comment\n"
                                             "test:1:C010:00:998:Watch me\n"
                                             "test:0:008003:05:500:Continued\n");
    const std::string after = read_file("CHEAT.DAT");
    EXPECT_EQ(cheat_file_save(-1), 0);
    // A copy in the list is the same cheat: written once.
    cheat_list_append(&cheat_list[0]);
    // Changing the data makes the copy a different cheat from the one in the file. The next append
    // duplicates the changed copy, so the list has two equal cheats the file lacks, and one line
    // is expected.
    cheat_list[cheat_list_count - 1].data = 7;
    cheat_list_append(&cheat_list[cheat_list_count - 1]);
    EXPECT_EQ(cheat_file_save(-1), 1);
    EXPECT_EQ(read_file("CHEAT.DAT"), after + "test:0:00FD80:07:000:Infinite Lives\n");
}

// A save that does not fit on the disk leaves the file as it was and says why.
TEST_F(CheatFileTest, ASaveThatDoesNotFitLeavesTheFileAsItWas) {
    put("CHEAT.DAT", database);
    cheat_init();
    // The text is 7 + 300 + 1 = 308 bytes long. Under the limit of 400 only 92 bytes are left, and
    // the first two cheat lines already take 36 + 49 = 85, so the seven lines cannot fit.
    const std::string held = "; mine\n" + std::string(300, ';') + "\n";
    put("MINE.DAT", held);
    std::snprintf(cheat_save_file, sizeof cheat_save_file, "MINE.DAT");
    test_files::ConsoleCapture console;
    {
        // The limit lasts for this inner block, so it is gone again before the captured output and
        // the file are read.
        test_files::FileSizeLimit full(400);
        EXPECT_EQ(cheat_file_save(-1), 0);
    }
    console.finish();
    EXPECT_EQ(read_file("MINE.DAT"), held);
    EXPECT_EQ(console.out(), "Unable to write MINE.DAT: File too large\n");
}

TEST_F(CheatFileTest, SaveEndsALastLineLeftOpenBeforeAppending) {
    put("CHEAT.DAT", "test:0:008000:01:000:Last line without its end");
    // The file's last line has no line end, and it must be loaded all the same.
    cheat_file_load(0, "CHEAT.DAT");
    // With data 2 the cheat no longer equals the line on disk, so the file ends up with both
    // values. Appending straight after the open line would join the two into one.
    cheat_list[0].data = 2;
    EXPECT_EQ(cheat_file_save(0), 1);
    // The save just above put this cheat into the file, so saving the whole list finds nothing
    // new.
    EXPECT_EQ(cheat_file_save(-1), 0);
    EXPECT_EQ(read_file("CHEAT.DAT"), "test:0:008000:01:000:Last line without its end\n"
                                      "test:0:008000:02:000:Last line without its end\n");
    // Reading the file back shows that the old line and the appended one are both whole and can be
    // parsed.
    cheat_file_load(0, "CHEAT.DAT");
    EXPECT_EQ(cheat_list_count, 2);
}

TEST_F(CheatFileTest, SavesThatCannotBeWrittenWriteNothing) {
    put("CHEAT.DAT", database);
    cheat_init();
    // The folder does not exist, and a save is expected to fail and not to create it.
    std::snprintf(cheat_save_file, sizeof cheat_save_file, "nodir/OUT.DAT");
    EXPECT_EQ(cheat_file_save(-1), 0);
    EXPECT_EQ(cheat_file_save(0), 0);
    std::snprintf(cheat_save_file, sizeof cheat_save_file, "OUT.DAT");
    // The list holds 7 cheats, so index 7 is the first one past its end.
    EXPECT_EQ(cheat_file_save(7), 0) << "no such cheat";
    EXPECT_EQ(cheat_file_save(-2), 0);
    EXPECT_FALSE(fs::exists("OUT.DAT"));
    // A cheat whose line the next load would refuse is not written.
    std::snprintf(cheat_list[0].name, sizeof cheat_list[0].name, "%s", std::string(80, 'L').c_str());
    test_files::ConsoleCapture console;
    EXPECT_EQ(cheat_file_save(0), 0);
    EXPECT_EQ(console.out(), "OUT.DAT: cheat \"" + std::string(80, 'L') +
                                 "\" not saved: its line would be longer than 89 characters\n");
}

// A pipe, device or folder in the save file's place is refused at once with what it is, and stays as it was.
TEST_F(CheatFileTest, ASaveIntoAPipeDeviceOrFolderIsRefusedWithoutWaiting) {
    put("CHEAT.DAT", database);
    cheat_init();
    ASSERT_GT(cheat_list_count, 0);
    // Frees the name so that each case below can put its own kind of object there. The cheats are
    // already in memory and do not need the file.
    fs::remove("CHEAT.DAT");
    struct Case {
        const char *kind;
        fs::file_type type;
    };
    const Case cases[] = {
        {"a named pipe", fs::file_type::fifo},
        {"a device", fs::file_type::character},
        {"a folder", fs::file_type::directory},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // Optional because one of the three cases needs a pipe. It is reset by hand at the end of
        // the pass, before the name is removed for the next case.
        std::optional<test_files::NamedPipe> pipe;
        if (c.type == fs::file_type::fifo) pipe.emplace("CHEAT.DAT");
        // A link to the null device stands in for a device. fs::status follows the link and
        // reports the device's type, while fs::remove deletes the link and leaves the device
        // alone.
        if (c.type == fs::file_type::character) fs::create_symlink("/dev/null", "CHEAT.DAT");
        if (c.type == fs::file_type::directory) fs::create_directory("CHEAT.DAT");
        test_files::ConsoleCapture console;
        // Opening a named pipe for writing normally blocks until someone reads from it, and nobody
        // does here. The clock shows that neither save, of the whole list or of one cheat, waited.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(cheat_file_save(-1), 0);
        EXPECT_EQ(cheat_file_save(0), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "the save waited";
        const std::string said = "Unable to write CHEAT.DAT: it is " + std::string(c.kind) + ", not a file\n";
        // Both saves must report the refusal, so the message is expected twice.
        EXPECT_EQ(console.out(), said + said);
        EXPECT_EQ(fs::status("CHEAT.DAT").type(), c.type);
        pipe.reset();
        fs::remove("CHEAT.DAT");
    }
}

TEST_F(CheatFileTest, TwoDatabasesLoadAndSavesGoToTheFirst) {
    put("A.DAT", "test:0:008000:01:000:From A\n");
    put("B.DAT", "test:1:0100:02:000:From B\n");
    put("LONGER_THAN_15.DAT", "test:1:0100:02:000:From the long name\n");
    // The list has an empty name and one of 18 characters between the two good ones. Both are
    // passed over, and the file after them is still loaded.
    directory_options.cheatfile = "A.DAT;;LONGER_THAN_15.DAT;B.DAT";
    cheat_init();
    EXPECT_EQ(names(), (std::vector<std::string>{"From A", "From B"}));
    EXPECT_STREQ(cheat_save_file, "A.DAT");
    // Cheat 1 came from B.DAT but is appended to A.DAT: the first file takes the saves, whichever
    // file a cheat was read from.
    EXPECT_EQ(cheat_file_save(1), 1);
    EXPECT_EQ(read_file("A.DAT"), "test:0:008000:01:000:From A\ntest:1:0100:02:000:From B\n");

    // A first name the save file cannot hold is not cut down to another file's name.
    directory_options.cheatfile = "A_NAME_OF_MORE_THAN_29_CHARACTERS.DAT;B.DAT";
    cheat_files_load_all(0);
    EXPECT_EQ(names(), (std::vector<std::string>{"From B"}));
    // With no usable first name the save name is left empty, and it does not fall back to B.DAT.
    // The save that follows then writes nothing.
    EXPECT_STREQ(cheat_save_file, "");
    EXPECT_EQ(cheat_file_save(-1), 0);
    EXPECT_FALSE(fs::exists("A_NAME_OF_MORE_THAN_29_CHARACTERS.DAT"));
    // This is the first name cut to 29 characters, the file a silent truncation would have
    // created.
    EXPECT_FALSE(fs::exists("A_NAME_OF_MORE_THAN_29_CHARAC"));
}

TEST_F(CheatFileTest, LoadReplacesOrAppendsAndStopsAtAFullList) {
    put("A.DAT", "test:0:008000:01:000:A1\ntest:0:008000:01:000:A2\n");
    put("B.DAT", "test:0:008000:01:000:B1\n");
    // A first argument of 0 replaces the list, and 1 appends to it.
    cheat_file_load(0, "A.DAT");
    // No cheat is really active. The count is set by hand to see which loads clear it.
    active_cheats_count = 3;
    cheat_file_load(1, "B.DAT");
    EXPECT_EQ(names(), (std::vector<std::string>{"A1", "A2", "B1"}));
    EXPECT_EQ(active_cheats_count, 3) << "appending keeps the active cheats";
    cheat_file_load(1, "MISSING.DAT");
    EXPECT_EQ(cheat_list_count, 3);
    cheat_file_load(0, "B.DAT");
    EXPECT_EQ(names(), (std::vector<std::string>{"B1"}));
    EXPECT_EQ(active_cheats_count, 0);
    // In replace mode the old list is dropped even when the file is missing, unlike the append
    // above, which leaves the list as it was.
    cheat_file_load(0, "MISSING.DAT");
    EXPECT_EQ(cheat_list_count, 0);

    std::string many;
    // Writes 205 cheats, more than the list can take. The decimal digits 1000 to 1204 are read as
    // hexadecimal addresses, all within CPU 1's 16-bit bus, so no line is refused for its address.
    for (int i = 0; i < 205; i++)
        many += "test:1:" + std::to_string(1000 + i) + ":01:000:Cheat " + std::to_string(i) + "\n";
    put("MANY.DAT", many);
    cheat_file_load(0, "MANY.DAT");
    EXPECT_EQ(cheat_list_count, CHEAT_LIST_MAX);
    EXPECT_STREQ(cheat_list[199].name, "Cheat 199");
    // Appending to a full list must change nothing: the count stays, and the last record is not
    // overwritten.
    cheat_file_load(1, "B.DAT");
    EXPECT_EQ(cheat_list_count, CHEAT_LIST_MAX);
    EXPECT_STREQ(cheat_list[199].name, "Cheat 199");
}

TEST_F(CheatFileTest, BadLinesAreSkippedWithTheirReason) {
    put("CHEAT.DAT", "test:0:008000:01:000:Good one\n"
                     "test:2:008000:01:000:Third CPU\n"
                     "test:1:12345:01:000:Past the bus\n"
                     "other:9:zz:zz:zz:Not ours, not checked\n"
                     "test:0:008000:01\n"
                     "test:0:00800Q:01:000:Bad address\n"
                     "test:0:008000:100:000:Big value\n"
                     "test:0:008000:01:000:" +
                         std::string(80, 'x') +
                         "\n"
                         "test:0:008000:02:000:Good two PL2\n"
                         "; test:0:0:0:0:commented out\n"
                         "test:0:008000:03:000:Good three");
    cheat_sologame = 1;
    test_files::ConsoleCapture console;
    cheat_file_load(0, "CHEAT.DAT");
    EXPECT_EQ(console.out(), "CHEAT.DAT: line 2 skipped: the machine has no such CPU\n"
                             "CHEAT.DAT: line 3 skipped: the address is beyond the CPU's address bus\n"
                             "CHEAT.DAT: line 5 skipped: fewer than six fields\n"
                             "CHEAT.DAT: line 6 skipped: CPU, address, value or type is not a number\n"
                             "CHEAT.DAT: line 7 skipped: the value is not a byte\n"
                             "CHEAT.DAT: line 8 skipped: longer than 89 characters\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"Good one", "Good three"}));
}

TEST_F(CheatFileTest, MemoryGoesThroughEachCpusOwnBus) {
    // Makes CPU 0 the executing one, so the accesses to CPU 1 below have to switch memory and then
    // switch back.
    machine.use(0);
    cheat_write_byte(1, 0xc000, 0x5a);
    EXPECT_EQ(machine.region(1)[0xc000], 0x5a);
    EXPECT_EQ(cheat_read_byte(1, 0xc000), 0x5a);
    EXPECT_EQ(active_ram_base, machine.region(0)) << "the executing CPU's memory is current again";
    // The 24-bit bus keeps each word in host order.
    cheat_write_byte(0, 0x8001, 0x77);
    // On this bus the two bytes of a word are swapped in the region, so address 0x8001 is found at
    // index 0x8000. A direct look at the region has to allow for that, while cheat_read_byte takes
    // the CPU's own address.
    EXPECT_EQ(machine.region(0)[0x8000], 0x77);
    EXPECT_EQ(cheat_read_byte(0, 0x8001), 0x77);
    // ROM takes no write, and a handler gets the byte in its lane, as for the CPU itself.
    const uint8_t rom = machine.region(0)[0x0100];
    cheat_write_byte(0, 0x0101, 0x11);
    EXPECT_EQ(machine.region(0)[0x0100], rom);
    // Calls recorded earlier would spoil the count of one checked below.
    handler_calls().clear();
    cheat_write_byte(0, 0x200001, 0x42);
    ASSERT_EQ(handler_calls().size(), 1u);
    // The odd address 0x200001 reaches the handler as offset 0, the start of its word, with 0x42
    // in the low byte of the data.
    EXPECT_EQ(handler_calls()[0].offset, 0u);
    EXPECT_EQ(handler_calls()[0].data, 0xff000042u);

    // The same check from the other side: with CPU 1 executing, a read of CPU 0's memory must
    // again leave CPU 1's memory current.
    machine.use(1);
    EXPECT_EQ(cheat_read_byte(0, 0x8001), 0x77);
    EXPECT_EQ(active_ram_base, machine.region(1));
}

TEST_F(CheatFileTest, AccessesOutsideTheMachineTouchNothing) {
    // Writing to 0x10000 on a 16-bit bus would land on address 0 if it were merely masked, so that
    // byte is remembered and compared afterwards.
    const uint8_t z80_first = machine.region(1)[0];
    struct Case {
        int cpu, address;
        bool valid;
    };
    // The pairs sit on both sides of each limit: 0xffffff and 0x1000000 for the 24-bit bus, 0xffff
    // and 0x10000 for the 16-bit one. CPU 2, CPU -1 and a negative address are refused as well.
    const Case cases[] = {{0, 0xffffff, true}, {0, 0x1000000, false}, {1, 0xffff, true}, {1, 0x10000, false},
                          {2, 0, false},       {-1, 0, false},        {0, -1, false},    {1, 0, true}};
    for (const Case &k : cases)
        EXPECT_EQ(cheat_address_valid(k.cpu, k.address), k.valid) << k.cpu << " " << k.address;
    cheat_write_byte(1, 0x10000, 0x99); // would wrap to 0 on the bus
    cheat_write_byte(2, 0, 0x99);
    EXPECT_EQ(machine.region(1)[0], z80_first);
    EXPECT_EQ(cheat_read_byte(2, 0), 0);
}

TEST_F(CheatFileTest, AreaListFollowsTheSearchCpusWriteMap) {
    cheat_search_cpu = 0;
    cheat_search_areas_build();
    // An ASSERT, because the checks below read entries 0 to 2 and would see stale ones if fewer
    // had been built.
    ASSERT_EQ(cheat_search_areas_count, 3);
    EXPECT_STREQ(cheat_search_areas[0].label, "000000 -> 007FFF");
    EXPECT_EQ(cheat_search_areas[0].map_code, MAP_ROM);
    EXPECT_STREQ(cheat_search_areas[1].label, "008000 -> 00FFFF");
    EXPECT_EQ(cheat_search_areas[1].map_code, MAP_RAM);
    EXPECT_STREQ(cheat_search_areas[2].label, "200000 -> 2000FF");
    EXPECT_EQ(cheat_search_areas[2].map_code, CHEAT_AREA_HANDLER);
    EXPECT_EQ(cheat_search_areas[2].selected, 0);

    // A map longer than the list fills the list and no more.
    std::vector<WriteMapEntry> banks;
    // Makes 70 ranges of 0x100 bytes, more than the area list holds. Range 63 starts at 63 * 0x100
    // = 0x3F00, and range 9 uses bank 1 + 9 % 8 = 2, which is what the checks below look for.
    for (int i = 0; i < 70; i++)
        banks.push_back({i * 0x100, i * 0x100 + 0xff, map_bank_code(1 + i % 8)});
    banks.push_back({MAP_END});
    const WriteMapEntry *saved = current_spec->cpu[1].memory_write;
    current_spec->cpu[1].memory_write = banks.data();
    cheat_search_cpu = 1;
    cheat_search_areas_build();
    // Restored before the ASSERT, which would leave the test on failure with the machine still
    // pointing at the local vector.
    current_spec->cpu[1].memory_write = saved;
    ASSERT_EQ(cheat_search_areas_count, CHEAT_SEARCH_AREAS_MAX);
    EXPECT_STREQ(cheat_search_areas[63].label, "3F00 -> 3FFF");
    EXPECT_EQ(cheat_search_areas[9].map_code, MAP_BANK2);
}

TEST_F(CheatFileTest, ListOperationsKeepTheOrder) {
    // A null record appends a blank cheat. The result is the index of the new entry, 0 for an
    // empty list.
    EXPECT_EQ(cheat_list_append(nullptr), 0);
    EXPECT_STREQ(cheat_list[0].name, "---- New Cheat ----");
    EXPECT_EQ(cheat_list[0].maximum, 255);
    EXPECT_EQ(cheat_list[0].address, 0);
    CheatEntry e = cheat_blank_record();
    // Each record gets its own index as its address, so after a removal the addresses show which
    // entries moved and where to.
    for (int i = 1; i < CHEAT_LIST_MAX; i++) {
        e.address = i;
        EXPECT_EQ(cheat_list_append(&e), i);
    }
    // The list is full, so the append reports -1 instead of an index.
    EXPECT_EQ(cheat_list_append(&e), -1);
    cheat_list_remove(1);
    EXPECT_EQ(cheat_list_count, CHEAT_LIST_MAX - 1);
    EXPECT_EQ(cheat_list[1].address, 2);
    // Removing entry 1 moves everything after it down by one, so the last address, CHEAT_LIST_MAX
    // - 1, is now one place lower.
    EXPECT_EQ(cheat_list[CHEAT_LIST_MAX - 2].address, CHEAT_LIST_MAX - 1);
    // An index beyond the list must be ignored and leave the count alone.
    cheat_list_remove(CHEAT_LIST_MAX);
    EXPECT_EQ(cheat_list_count, CHEAT_LIST_MAX - 1);

    for (int i = 0; i < 3; i++)
        active_cheats[i].address = 10 + i;
    active_cheats_count = 3;
    cheat_active_remove(0);
    EXPECT_EQ(active_cheats_count, 2);
    EXPECT_EQ(active_cheats[0].address, 11);
    EXPECT_EQ(active_cheats[1].address, 12);
}

TEST_F(CheatFileTest, StartOfARunResetsTheEngine) {
    put("CHEAT.DAT", database);
    // Leaves the engine as a finished run might, with each value different from the one expected
    // after cheat_init, so a reset that was left out shows up.
    cheat_was_used = cheats_enabled = 1;
    cheat_watches_shown = 1;
    cheat_search_kind = CHEAT_SEARCH_BIT;
    cheat_restore_state = 3;
    cheat_match_count = 12;
    cheat_search_cpu = 1;
    cheat_search_alloc_cpu = 1;
    // A flags row for addresses 0 to 15 with a buffer from malloc. cheat_init must release it and
    // clear the pointer, which is checked below.
    cheat_search_tables[CHEAT_TABLE_FLAGS].row[0] = {0, 15, 1, static_cast<uint8_t *>(std::malloc(16))};
    active_machine->ui_left = 3;
    active_machine->ui_top = 4;
    cheat_init();
    EXPECT_EQ(cheat_was_used, 0);
    EXPECT_EQ(cheats_enabled, 0);
    EXPECT_EQ(cheat_watches_shown, 0);
    EXPECT_EQ(cheat_search_kind, CHEAT_SEARCH_NONE);
    EXPECT_EQ(cheat_restore_state, 0);
    EXPECT_EQ(cheat_match_count, 0);
    EXPECT_EQ(cheat_search_alloc_cpu, -1);
    EXPECT_EQ(cheat_search_areas_changed, 1);
    EXPECT_EQ(cheat_search_tables[CHEAT_TABLE_FLAGS].row[0].buffer, nullptr);
    EXPECT_EQ(cheat_show_cpu, 1);
    for (const CheatWatch &w : cheat_watches) {
        EXPECT_EQ(w.cpu, 0);
        EXPECT_EQ(w.address, 0xffffff);
    }
    // The watch display starts at the corner of the visible screen area, taken from ui_left and
    // ui_top, hence 3 and 4.
    EXPECT_EQ(cheat_watch_x, 3);
    EXPECT_EQ(cheat_watch_y, 4);
    EXPECT_EQ(cheat_list_count, 7);
    EXPECT_EQ(cheat_search_cpu, 0);
    // Three areas is CPU 0's write map, while CPU 1's has one. It shows that the search CPU went
    // back to 0 before the area list was built.
    EXPECT_EQ(cheat_search_areas_count, 3);
    // These belong to the shared machine state and not to the cheat engine, so the test puts them
    // back itself.
    active_machine->ui_left = active_machine->ui_top = 0;
}

TEST_F(CheatFileTest, HighScoresAreRefusedOnceACheatWasUsed) {
    cheat_was_used = 0;
    EXPECT_EQ(hiscores_allowed(), 1);
    cheat_was_used = 1;
    EXPECT_EQ(hiscores_allowed(), 0);
}

// A run of a machine: the engine starts before the emulation and ends after it, only with the cheat option.
TEST(CheatRun, EngineStartsAndStopsAroundTheEmulationWithTheCheatOption) {
    static const ReadMapEntry reads[] = {{0x0000, 0xffff, MAP_RAM}, {MAP_END}};
    static const WriteMapEntry writes[] = {{0x0000, 0xffff, MAP_RAM}, {MAP_END}};
    static const RomModule roms[] = {ROM_REGION(0x10000), ROM_END()};
    test_files::ScratchDir dir;
    InDirectory here(dir.path());
    test_files::write_file(dir / "CHEAT.DAT", "test:0:C000:05:000:Lives\n");
    directory_options.cheatfile = "CHEAT.DAT";
    // The same run without and with the cheat option. The database holds one cheat and the write
    // map one area, so the expected counts equal the option's value.
    for (int option : {0, 1}) {
        FakeCpuTable table;
        TestMachine machine{{test_cpu(CPU_Z80, 4000000)}};
        machine.spec.cpu[0].memory_read = reads;
        machine.spec.cpu[0].memory_write = writes;
        machine.game.rom = roms;
        game_options = GameOptions{};
        game_options.cheat = int8_t(option);
        active_machine->screen_bitmap = nullptr;
        cheat_list_count = 0;
        cheat_search_areas_count = 0;
        // Static so that the hook, a lambda that captures nothing, can reach it. It is set to -1
        // before each run, which would show a hook that was never called.
        static int frame_list_count;
        frame_list_count = -1;
        // During the run a search has buffers and a help page its lines; the end of the run frees them.
        frame_quit_hook = [] {
            frame_list_count = cheat_list_count;
            cheat_search_tables[CHEAT_TABLE_START].row[0] = {0, 0, 0, static_cast<uint8_t *>(std::malloc(1))};
            cheat_help_table[0] = {1, new char[CHEAT_HELP_TEXT]()};
            return 1;
        };
        write_returning_user_settings(machine.game.name);
        EXPECT_EQ(emulate_game_entry(&machine.game), 0);
        frame_quit_hook = nullptr;
        EXPECT_EQ(frame_list_count, option) << "the database is loaded before the emulation runs";
        EXPECT_EQ(cheat_search_areas_count, option);
        // With the option on, the end of the run must have freed the buffer. With it off the
        // engine is not stopped, so the buffer planted by the hook is still there.
        EXPECT_EQ(cheat_search_tables[CHEAT_TABLE_START].row[0].buffer == nullptr, option == 1);
        EXPECT_EQ(cheat_help_table[0].text == nullptr, option == 1);
        // Releases what the run without the option left behind, so that the next pass starts with
        // empty tables.
        cheat_search_tables_free();
        cheat_help_table_free();
    }
    game_options = GameOptions{};
}

// The program on the demo cartridge (a 68000 and a Z80) with the cheat option: what its machine cannot hold
// is refused on the console before the emulation touches any memory, and the run goes on.
TEST(CheatProgram, DemoRunRefusesCheatsForACpuOrAddressItLacks) {
    test_files::ScratchDir dir;
    fs::copy(NEOGEO_FIXTURE_DIR "/roms/neogeo", dir / "neogeo");
    fs::copy(NEOGEO_FIXTURE_DIR "/neogeo.drv", dir / "neogeo.drv");
    test_files::write_file(dir / "CHEAT.DAT", "ttbb:0:10FD80:09:000:Work RAM byte\n"
                                              "ttbb:1:F800:01:000:Sound CPU RAM\n"
                                              "ttbb:2:0000:01:000:A third CPU\n"
                                              "ttbb:1:10000:01:000:Past the Z80's bus\n");
    test_files::write_returning_user_settings(dir.path(), "ttbb");
    // Runs beside the program and ends it. It waits for the last expected message, at most 4000 *
    // 5 ms = 20 seconds, and then interrupts, so a missing message fails the test and does not
    // hang it.
    program::Result r =
        program::run_in(dir.path(), {"ttbb", "-cheat"}, [](pid_t pid, const std::string &out) {
            for (int tries = 0; tries < 4000; tries++) {
                if (test_files::read_file(out).find("line 4 skipped") != std::string::npos) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            kill(pid, SIGINT);
        });
    EXPECT_NE(r.out.find("CHEAT.DAT: line 3 skipped: the machine has no such CPU\n"
                         "CHEAT.DAT: line 4 skipped: the address is beyond the CPU's address bus\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("line 1 skipped"), std::string::npos);
    EXPECT_EQ(r.out.find("line 2 skipped"), std::string::npos);
    // Ending by this signal means the program had not exited by itself after refusing the two
    // lines.
    EXPECT_EQ(r.signal, SIGINT) << "the run was still going: " << r.err;
}

TEST(CheatFilenameDialog, AcceptedNameReplacesTheOldOneAndCancelKeepsIt) {
    UiScreen screen(320, 224);
    FakeInputHost input;
    cheat_screen_metrics_take();
    struct Case {
        int mode, show_result;
        std::vector<int> keys;
        int result;
        const char *name;
    };
    // Delete clears the whole name, so the first case types a new one from nothing, and its final
    // space answers the result that is shown. Backspace takes one character off the end: twice
    // turns CHEAT.DAT into CHEAT.D. Escape returns 2 and drops the edit.
    const Case cases[] = {
        {-1, 1, {KEY_DEL, KEY_M, KEY_Y, KEY_DOT, KEY_D, KEY_A, KEY_T, KEY_ENTER, KEY_SPACE}, 1, "my.dat"},
        {0, 0, {KEY_BKSPACE, KEY_BKSPACE, KEY_ENTER}, 1, "CHEAT.D"},
        {1, 1, {KEY_DEL, KEY_X, KEY_ESC}, 2, "CHEAT.DAT"},
    };
    for (const Case &k : cases) {
        // A fresh copy for each case, since the dialog edits the buffer in place.
        char name[CHEAT_FILENAME_SIZE] = "CHEAT.DAT";
        input.key_queue = k.keys;
        EXPECT_EQ(cheat_filename_dialog(k.mode, k.show_result, name), k.result);
        EXPECT_STREQ(name, k.name);
        // Every queued key must have been used. One left over would mean that the dialog closed
        // too early, for example without waiting at the result.
        EXPECT_TRUE(input.key_queue.empty());
        EXPECT_EQ(screen.text_at(1, cheat_area_height - cheat_line_height, 4), "v0.7");
    }
}

} // namespace

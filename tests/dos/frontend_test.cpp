// The front end's name filter, its reading of '/' switches, and the sample listing and check of a game
// given samples for the test, over sample sets made on disk.
#include "dos/frontend.h"

#include <gtest/gtest.h>

#include <string>

#include "../file_helpers.h"
#include "dos/host/allegro_start.h"
#include "dos/options.h"
#include "driver.h"

using test_files::CommandLine;

// Runs the front end's functions on tables of inputs and compares what comes back. The wildcard
// and switch tests need no set-up, while the sample tests go through a fixture that lends a sample
// list to the kof94 entry of the global game list, runs whole command lines and checks exit code,
// output and error text. The library start and the choice of a config file come before the first
// command, and the lent list is taken back after each test.
TEST(WildcardCompare8, EightCharactersWithStarsQuestionMarksAndAnyCase) {
    struct Case {
        const char *pattern;
        const char *name;
        int result;
    };
    const Case cases[] = {
        {"*", "anything", 0},
        {"", "kof94", 0},
        {"kof94", "", 0},
        {"a?c", "ABC", 0},
        {"a?c", "abd", 1},
        {"kof*", "kof98", 0},
        {"kof*", "kizuna", 1},
        {"k*", "k", 0},
        {"*x", "abc", 0}, // nothing after a star counts
        {"samsho", "samsho2", 1},
        {"samsho2", "samsho", 1},
        {"abcdefghij", "abcdefgh", 0}, // only eight characters count
        {"abcdefgh", "abcdefghzz", 0},
        {"?", "ab", 1},
        {"??", "ab", 0},
        {"RIDHERO", "ridhero", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(wildcard_compare8(c.pattern, c.name), c.result) << c.pattern << " / " << c.name;
}

TEST(SlashSwitches, BecomeDashWordsUnlessTheyArePaths) {
    test_files::ScratchDir dir;
    const std::string absolute_file = dir / "romfile.bin";
    test_files::write_file(absolute_file, "x");
    CommandLine line({"/list", "/noclones", "/tmp", absolute_file, "/", "-list", "name", "/no/such/path"});
    convert_slash_switches(line.argc(), line.argv());
    // The program name comes first, so there is one entry more than the words given.
    // "/no/such/path" stays a path although the test creates nothing there.
    const char *expected[] = {"zarv", "-list", "-noclones", "/tmp",         absolute_file.c_str(),
                              "/",    "-list", "name",      "/no/such/path"};
    for (int i = 0; i < line.argc(); i++)
        EXPECT_STREQ(line.argv()[i], expected[i]) << i;
}

// A built-in game lent samples for the test, with its sample sets under a scratch sample path.
class SampleCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(start_allegro(), ALLEGRO_NOT_STARTED);
        ASSERT_EQ(select_config_file((dir / "zarv.cfg").c_str()), 0);
        // The game list is an array of pointers that ends with a null one.
        for (GameEntry **entry = game_list; *entry != nullptr; entry++)
            if (std::string((*entry)->name) == "kof94") game = *entry;
        ASSERT_NE(game, nullptr);
        game->sample_names = names;
    }
    void TearDown() override {
        // The entry is global, so later tests in this process would otherwise see kof94 with
        // samples. TearDown also runs when SetUp stopped early, hence the null check.
        if (game != nullptr) game->sample_names = nullptr;
    }
    struct Result {
        int code;
        std::string out, err;
    };
    Result run(std::initializer_list<std::string> words, const std::string &sample_path) {
        std::vector<std::string> line(words);
        line.insert(line.end(), {"-samplepath", sample_path});
        CommandLine command(line);
        test_files::ConsoleCapture console;
        int code = run_frontend_commands(command.argc(), command.argv());
        return {code, console.out(), console.err()};
    }
    // The starred first entry names the shared set, which -listsamdir prints without its star;
    // nullptr ends the list.
    static constexpr const char *names[] = {"*tshared", "own.sam", "common.sam", "", nullptr};
    test_files::ScratchDir dir;
    GameEntry *game = nullptr;
};

TEST_F(SampleCommands, ListAndVerifyTheSamplesOfTheGamesSetAndItsSharedOne) {
    EXPECT_EQ(run({"-listsamples", "kof94"}, dir.path()).out, "*tshared\nown.sam\ncommon.sam\n\n");
    EXPECT_EQ(run({"-listsamdir", "kof94"}, dir.path()).out, "Name:     Samples dir:\nkof94     tshared\n");
    // Each check on a sample path of its own: the file layer keeps what it once found missing.
    struct Step {
        const char *what;
        std::vector<std::string> files;
        int code;
        std::string out;
    };
    // Exit code 1 means no set was found, 2 a set with files missing, 0 all present. In the last
    // step own.sam lies in kof94 and common.sam in tshared, so one set is put together from both
    // directories.
    const Step steps[] = {
        {"no set at all", {}, 1, "sampleset kof94 not found\n\nGame \"kof94\" not found!\n"},
        {"the shared set without one file",
         {"tshared/common.sam"},
         2,
         "kof94   : own.sam NOT FOUND\nsampleset kof94 incorrect\n\n1 samplesets found, 0 were OK.\n"},
        {"the game's own set holds the rest",
         {"tshared/common.sam", "kof94/own.sam"},
         0,
         "1 samplesets found, 1 were OK.\n"},
    };
    int n = 0;
    for (const Step &s : steps) {
        const std::string path = dir / std::to_string(n++);
        // Needed for the first step, which writes no files and would otherwise have no directory
        // at all.
        std::filesystem::create_directories(path);
        for (const std::string &file : s.files)
            test_files::write_file(path + "/" + file, "ZARV");
        Result r = run({"-verifysamples", "kof94"}, path);
        EXPECT_EQ(r.code, s.code) << s.what;
        EXPECT_EQ(r.out, s.out) << s.what;
        EXPECT_EQ(r.err, "100%\r") << s.what;
    }
}

// The front end's name filter and its reading of '/' switches.
#include "dos/frontend.h"

#include <gtest/gtest.h>

#include <string>

#include "../file_helpers.h"

using test_files::CommandLine;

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
    const char *expected[] = {"zarv", "-list", "-noclones", "/tmp",         absolute_file.c_str(),
                              "/",    "-list", "name",      "/no/such/path"};
    for (int i = 0; i < line.argc(); i++)
        EXPECT_STREQ(line.argv()[i], expected[i]) << i;
}

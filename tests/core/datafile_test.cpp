// The datafile reader on small datafiles written in the test: tokens and both line-end styles, the index,
// section texts, the fit of the buffer, and the game text with the parent as fallback.
#include "datafile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "../file_helpers.h"
#include "driver.h"

namespace {

Datafile from(const std::string &text) {
    Datafile f;
    f.bytes.assign(text.begin(), text.end());
    return f;
}

std::string read_text(const std::string &file_text, const GameEntry *game, const char *tag, int size = 4096) {
    Datafile f = from(file_text);
    std::vector<DatafileIndexEntry> index;
    datafile_build_index(f, index);
    std::string buffer(size_t(size), 'X');
    buffer[0] = '\0';
    if (datafile_read_text(f, game, buffer.data(), size, index, tag) != 0) return "<none>";
    EXPECT_EQ(buffer.find('\0') < size_t(size), true);
    return buffer.c_str();
}

TEST(Datafile, LineEndsJoinLinesAndAnEmptyLineBreaksThemInBothStyles) {
    const GameEntry *game = game_list[0];
    for (const char *eol : {"\n", "\r\n", "\r"}) {
        const std::string e = eol;
        const std::string file = "$info=" + std::string(game->name) + e + "$bio" + e + e + "First line" + e +
                                 "goes on" + e + e + "Second, with=sign" + e + e + "$end" + e;
        // An empty line right after the tag gives the leading line break. Each token is followed
        // by a space, so with=sign comes out in three parts, and a single line end leaves just
        // that space. A carriage return with a line feed has to count as one line end, or every
        // line would seem to be followed by an empty one.
        EXPECT_EQ(read_text(file, game, "$bio"), "\nFirst line goes on \nSecond, with = sign \n")
            << "line end " << int(eol[0]) << " " << e.size();
    }
}

TEST(Datafile, IndexTakesTheFirstKnownNameOfASectionAndHoldsEverySection) {
    std::string file;
    // More sections than a fixed table of 1274 entries would hold; the known game comes last.
    for (int i = 0; i < 1300; i++)
        file += "$info=unknown" + std::to_string(i) + "," + std::string(game_list[i % 2]->name) +
                "\n$bio\nText " + std::to_string(i) + "\n\n$end\n";
    file += "$info=nosuchgame," + std::string(game_list[2]->name) + ",\n$bio\nLast one\n\n$end\n";
    Datafile f = from(file);
    std::vector<DatafileIndexEntry> index;
    // One entry per section, repeated games included: 1300 plus the last one. The unknown name
    // that leads each section must not hide the known one after it.
    EXPECT_EQ(datafile_build_index(f, index), 1301);
    EXPECT_EQ(index.back().game, game_list[2]);
    EXPECT_EQ(read_text(file, game_list[2], "$bio"), "Last one \n");
    // The first section of a game is its text.
    EXPECT_EQ(read_text(file, game_list[1], "$bio"), "Text 1 \n");
    EXPECT_EQ(read_text(file, game_list[3], "$bio"), "<none>");
    EXPECT_EQ(read_text(file, game_list[2], "$zarv"), "<none>");
}

TEST(Datafile, TextStopsBeforeATokenThatWouldNotFitWithItsTerminator) {
    const std::string file = "$info=" + std::string(game_list[0]->name) + "\n$bio\nabc defg\n";
    // "abc " takes 4 bytes and its terminator a fifth; "defg " would need ten.
    struct Case {
        // At size 9 the second word is left out, since 4 + 5 + 1 is 10. At size 4 nothing fits,
        // yet the call still returns 0 and gives an empty text.
        int size;
        const char *text;
    } cases[] = {{4, ""}, {5, "abc "}, {9, "abc "}, {10, "abc defg "}};
    for (const Case &c : cases)
        EXPECT_EQ(read_text(file, game_list[0], "$bio", c.size), c.text) << c.size;
}

TEST(Datafile, GameTextJoinsBothFilesAndFallsBackToTheParent) {
    test_files::ScratchDir dir;
    const std::string parent = game_list[1]->name;
    test_files::write_file(dir / "history.dat", "$info=" + parent + "\r\n$bio\r\n\r\nParent history\r\n");
    test_files::write_file(dir / "zarvinfo.dat", "$info=" + parent + "\n$zarv\nParent info\n");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Both files are looked up in the working directory. Only EXPECT checks stand between here and
    // the change back, so a failed check still reaches it.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    GameEntry clone{};
    clone.name = "someclone";
    // The clone's own name is in neither file, so both texts have to come from clone_of.
    clone.clone_of = game_list[1];
    char buffer[256];
    EXPECT_EQ(datafile_load_game_text(&clone, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "\nParent history Parent info ");
    EXPECT_NE(datafile_load_game_text(game_list[3], buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    ASSERT_EQ(chdir(cwd), 0);
}

TEST(Datafile, MissingFilesGiveNoText) {
    test_files::ScratchDir dir;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // Old content shows whether a failed load clears the buffer.
    char buffer[64] = "old";
    EXPECT_NE(datafile_load_game_text(game_list[0], buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    ASSERT_EQ(chdir(cwd), 0);
}

} // namespace

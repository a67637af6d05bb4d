// The file layer: where each kind of file is looked for and in which order, in-memory and stream handles,
// names that must not leave their directory, "-romdir", and saves that replace a file only when complete.
#include "dos/fileio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "../file_helpers.h"
#include "dos/options.h"
#include "machine.h"

using namespace test_files;

namespace {

// GoogleTest builds a new fixture object for each test, so each one starts in its own scratch
// directory. The options and the "-romdir" name are globals that outlive the object, so SetUp sets
// them again before every test.
class FileLayer : public ::testing::Test {
  protected:
    void SetUp() override {
        set_romdir_name(nullptr);
        // These lines only name the folders and create none of them. Tests that read or write
        // there either make the folder themselves or rely on the first write making it.
        directory_options.cfg = root / "CFG";
        directory_options.hi = root / "HI";
        directory_options.sta = root / "STA";
        directory_options.inp = root / "INP";
        directory_options.artwork = root / "ARTWORK";
    }
    // Clears the global name so that a "-romdir" word set by one test cannot redirect lookups in
    // tests of other fixtures.
    void TearDown() override { set_romdir_name(nullptr); }

    // Replaces both search paths at once. Entries are separated by ';', and leaving out the second
    // argument gives samples an empty path.
    void use_paths(const std::string &rompath, const std::string &samplepath = "") {
        init_search_paths(rompath.c_str(), samplepath.c_str());
    }

    // Opens a ROM and returns its contents; kind and CRC are checked against the handle's data.
    std::string open_rom(const char *game, const char *file, int *kind = nullptr) {
        // The buffer is sized by osd_fsize, which works because a ROM handle holds its data in
        // memory. A stream handle reports size 0, so this helper would return an empty string for
        // one.
        OsdFile *handle = osd_fopen(game, file, OSD_FILE_ROM, 0);
        // A text no test file contains stands for a failed open, so tables can list it as an
        // expected value. `kind` is left untouched in that case.
        if (handle == nullptr) return "<none>";
        std::string bytes(size_t(osd_fsize(handle)), '\0');
        EXPECT_EQ(osd_fread(handle, bytes.data(), int(bytes.size())), int(bytes.size()));
        EXPECT_EQ(osd_fcrc(handle), reference_crc32(bytes));
        if (kind != nullptr) *kind = handle->kind;
        osd_fclose(handle);
        return bytes;
    }

    ScratchDir root;
};

TEST_F(FileLayer, RomLookupFollowsPathEntriesThenDirectoryZipAndArchiveNamedDirectory) {
    struct Case {
        const char *name;
        std::vector<std::string> places; // where a.rom lies; each place holds its own name as contents
        const char *expected;
        int kind;
    };
    // The rows set two orders against each other. Within one path entry the directory comes before
    // the archive, but an archive in the first entry still beats a directory in the second:
    // "one/g.zip" wins over "two/g/a.rom".
    const Case cases[] = {
        {"second entry only", {"two/g/a.rom"}, "two/g/a.rom", OSD_KIND_WHOLE},
        {"first entry wins", {"one/g.zip", "two/g/a.rom"}, "one/g.zip", OSD_KIND_ZIP},
        {"directory before archive", {"one/g/a.rom", "one/g.zip"}, "one/g/a.rom", OSD_KIND_WHOLE},
        {"archive when the directory lacks the file",
         {"one/g/other.rom", "one/g.zip"},
         "one/g.zip",
         OSD_KIND_ZIP},
        {"directory named like an archive",
         {"one/g.zip/a.rom", "two/g/a.rom"},
         "one/g.zip/a.rom",
         OSD_KIND_WHOLE},
        {"not found anywhere", {"one/g/other.rom"}, "<none>", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each row, or files placed by an earlier row would be found by a
        // later one.
        ScratchDir dir;
        for (const std::string &place : c.places) {
            // Only a place that ends in ".zip" becomes a real archive. "one/g.zip/a.rom" ends in
            // ".rom", so it takes the other branch and g.zip becomes a directory.
            if (place.ends_with(".zip")) {
                // The archive member must be called a.rom, but its contents are the archive's own
                // path. The text read back therefore tells which of several candidates was opened.
                write_file(dir / "src/a.rom", place);
                ASSERT_TRUE(make_zip(dir / "src", dir / place, {"a.rom"}));
            } else {
                write_file(dir / place, place);
            }
        }
        use_paths(dir / "one" + ";" + dir / "two");
        int kind = -1;
        EXPECT_EQ(open_rom("g", "a.rom", &kind), c.expected);
        // Kind 0 marks the row where nothing is found; open_rom then leaves `kind` at -1 and there
        // is nothing to compare.
        if (c.kind != 0) {
            EXPECT_EQ(kind, c.kind);
        }
    }
}

TEST_F(FileLayer, NamesMatchWithoutRegardToCaseWhenTheExactNameIsMissing) {
    write_file(root / "roms/Game/A.Rom", "plain");
    write_file(root / "src/B.ROM", "zipped");
    ASSERT_TRUE(make_zip(root / "src", root / "roms/OTHER.ZIP", {"B.ROM"}));
    // The path entry differs in case too: the folder on disk is "roms". Entry, set directory,
    // archive name and archive member all have to match loosely for the lines below to pass.
    use_paths(root / "ROMS");
    EXPECT_EQ(open_rom("game", "a.rom"), "plain");
    EXPECT_EQ(open_rom("GAME", "A.ROM"), "plain");
    EXPECT_EQ(open_rom("other", "b.rom"), "zipped");
    // The loose match must still compare the letters: a.rom is there, but c.rom is not answered
    // with it.
    EXPECT_EQ(open_rom("game", "c.rom"), "<none>");
}

TEST_F(FileLayer, SampleFromDirectoryIsStreamAndFromArchiveInMemory) {
    write_file(root / "s/g/a.sam", "0123456789");
    write_file(root / "src/b.sam", "abc");
    ASSERT_TRUE(make_zip(root / "src", root / "s/h.zip", {"b.sam"}));
    use_paths("", root / "s");

    OsdFile *stream = osd_fopen("g", "a.sam", OSD_FILE_SAMPLE, 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->kind, OSD_KIND_STREAM);
    // The file has ten bytes, yet a stream reports neither size nor CRC. A caller learns the
    // length only from the short count of a read, as the request for 16 bytes below shows.
    EXPECT_EQ(osd_fsize(stream), 0);
    EXPECT_EQ(osd_fcrc(stream), 0u);
    char buffer[16] = {};
    EXPECT_EQ(osd_fread(stream, buffer, 16), 10);
    osd_fclose(stream);

    OsdFile *member = osd_fopen("h", "b.sam", OSD_FILE_SAMPLE, 0);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->kind, OSD_KIND_ZIP);
    // The same file type gives a real size when it comes from an archive, so callers cannot tell
    // from the type alone whether osd_fsize is usable.
    EXPECT_EQ(osd_fsize(member), 3);
    osd_fclose(member);

    EXPECT_EQ(osd_fopen("g", "a.sam", OSD_FILE_SAMPLE, 1), nullptr) << "samples are never written";
}

TEST_F(FileLayer, PathListKeepsTwentyEntriesAndSkipsEmptyOnes) {
    std::string list;
    // The doubled separator puts an empty entry after every name. If empty entries took up places,
    // entry 19 would be an empty text instead of "d19".
    for (int i = 0; i < 25; i++)
        list += "d" + std::to_string(i) + ";;";
    char buffer[MAX_PATH_TEXT + 1];
    char *entries[MAX_PATH_ENTRIES];
    ASSERT_EQ(split_path_list(list.c_str(), buffer, entries), 20);
    EXPECT_STREQ(entries[0], "d0");
    EXPECT_STREQ(entries[19], "d19");

    EXPECT_EQ(split_path_list("", buffer, entries), 0);
    // An entry longer than the buffer is cut to MAX_PATH_TEXT characters, not dropped; the extra
    // byte in the buffer's size is for the terminator.
    std::string long_list(300, 'x');
    ASSERT_EQ(split_path_list(long_list.c_str(), buffer, entries), 1);
    EXPECT_EQ(std::strlen(entries[0]), size_t(MAX_PATH_TEXT));

    write_file(root / "g/a.rom", "x");
    // With no path entries there is nowhere to look: the open gives a null handle and the checksum
    // call -1.
    use_paths("");
    EXPECT_EQ(osd_fopen("g", "a.rom", OSD_FILE_ROM, 0), nullptr);
    unsigned length = 0, crc = 0;
    EXPECT_EQ(osd_fchecksum("g", "a.rom", &length, &crc), -1);
}

TEST_F(FileLayer, InMemoryReadsSeeksAndSwappedReadsStayInsideTheData) {
    write_file(root / "g/a.rom", pattern_bytes(100, 1));
    use_paths(root.path());
    OsdFile *file = osd_fopen("g", "a.rom", OSD_FILE_ROM, 0);
    ASSERT_NE(file, nullptr);
    char buffer[128];

    // Position 100 - 10 = 90, so a request for 100 bytes gets the ten that remain and the next
    // request gets none.
    EXPECT_EQ(osd_fseek(file, -10, SEEK_END), 0);
    EXPECT_EQ(osd_fread(file, buffer, 100), 10);
    EXPECT_EQ(osd_fread(file, buffer, 100), 0);
    EXPECT_EQ(osd_fwrite(file, buffer, 10), 0) << "in-memory handles are read-only";

    // The position is stored as asked, not clamped to the end. Clamped, it would become 100, the
    // step back by 50 would land on 50, and the read after it would return ten bytes instead of
    // none.
    EXPECT_EQ(osd_fseek(file, 1000, SEEK_SET), 0);
    EXPECT_EQ(osd_fread(file, buffer, 10), 0);
    EXPECT_EQ(osd_fseek(file, -50, SEEK_CUR), 0);
    EXPECT_EQ(osd_fread(file, buffer, 10), 0) << "1000 - 50 is still past the end";
    // This gives 100 - 500 = -400. The seek still reports success, so the read has to check the
    // lower bound as well, or it would copy memory in front of the data.
    EXPECT_EQ(osd_fseek(file, -500, SEEK_END), 0);
    EXPECT_EQ(osd_fread(file, buffer, 10), 0) << "before the start";
    EXPECT_EQ(osd_fseek(file, 4, 7), 0) << "unknown origin changes nothing";

    const std::string bytes = pattern_bytes(100, 1);
    // An absolute seek, because the position is still before the start and a relative one would
    // count from there.
    EXPECT_EQ(osd_fseek(file, 2, SEEK_SET), 0);
    // Pairs are exchanged from the current position on, not from even addresses in the buffer:
    // file bytes 2, 3, 4, 5 arrive as 3, 2, 5, 4.
    EXPECT_EQ(osd_fread_swap16(file, buffer, 4), 4);
    EXPECT_EQ(buffer[0], bytes[3]);
    EXPECT_EQ(buffer[1], bytes[2]);
    EXPECT_EQ(buffer[2], bytes[5]);
    EXPECT_EQ(buffer[3], bytes[4]);
    osd_fclose(file);
}

TEST_F(FileLayer, SwappedWriteStoresExchangedPairsAndRestoresTheCallersBuffer) {
    OsdFile *file = osd_fopen("g", nullptr, OSD_FILE_STATE, 1);
    ASSERT_NE(file, nullptr);
    char buffer[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(osd_fwrite_swap16(file, buffer, 4), 4);
    // The caller's data must look untouched after the call. A buffer left exchanged would read
    // "badc" here, and a caller that goes on using it would work on wrong words.
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    osd_fclose(file);
    // Read only after the close, since a save is put in place at that point and not while it is
    // being written.
    EXPECT_EQ(read_file(root / "STA/g.sta"), "badc");
}

// A fresh machine has none of the user's folders: the first file written of a kind makes its folder, and
// only that one. A file that still cannot be written is named on the console with the reason.
TEST_F(FileLayer, WritingMakesTheMissingFolderOfItsKindOnly) {
    struct Case {
        int type;
        std::string *option;
        const char *folder; // relative to root; "" is the current directory
        const char *file;   // what is written, relative to root, or NULL when nothing can be
        const char *console;
    };
    // The rows hold pointers to the options, so each row can redirect just the folder of its own
    // kind.
    std::string *hi = &directory_options.hi, *cfg = &directory_options.cfg, *inp = &directory_options.inp,
                *sta = &directory_options.sta;
    const Case cases[] = {
        {OSD_FILE_HISCORE, hi, "HI", "HI/g.hi", ""},
        {OSD_FILE_CONFIG, cfg, "CFG", "CFG/g.cfg", ""},
        {OSD_FILE_INPUT_LOG, inp, "INP", "INP/g.inp", ""},
        {OSD_FILE_STATE, sta, "STA", "STA/g.sta", ""},
        // A folder below one that is missing is not made, nor its parent.
        {OSD_FILE_HISCORE, hi, "gone/HI", nullptr,
         "Unable to write @/gone/HI/g.hi: No such file or directory\n"},
        // A file where the folder should be stays a file.
        {OSD_FILE_STATE, sta, "plain", nullptr, "Unable to write @/plain/g.sta: Not a directory\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        ScratchDir dir;
        // A plain file with this name exists in every row, not just the one that uses it as a
        // folder, so the check at the end of the loop also shows that the other writes leave it
        // alone.
        write_file(dir / "plain", "not a folder");
        *c.option = dir / c.folder;
        ConsoleCapture console;
        OsdFile *file = osd_fopen("g", nullptr, c.type, 1);
        // A missing or unusable folder is noticed at the open, which gives a null handle; the
        // writer does not have to wait for the close to learn of it.
        EXPECT_EQ(file != nullptr, c.file != nullptr);
        if (file != nullptr) {
            EXPECT_EQ(osd_fwrite(file, "kept", 4), 4);
            osd_fclose(file);
            EXPECT_EQ(read_file(dir / c.file), "kept");
        }
        std::string expected = c.console;
        // The scratch path is known only once the row runs, so the table writes '@' for it. Rows
        // that expect a silent console have no '@' and stay empty.
        if (size_t at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, dir.path());
        EXPECT_EQ(console.out(), expected);
        EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
        EXPECT_EQ(read_file(dir / "plain"), "not a folder");
    }
}

TEST_F(FileLayer, ChecksumLooksInDirectoryZipAndZifButNotInArchiveNamedDirectory) {
    const std::string bytes = pattern_bytes(300, 7);
    write_file(root / "r/d/a.rom", bytes);
    write_file(root / "r/z.zif/a.rom", bytes);
    // Opening a ROM does look inside a directory named like an archive, but the checksum does not;
    // the "n" row below fixes that difference.
    write_file(root / "r/n.zip/a.rom", bytes);
    write_file(root / "src/renamed.bin", bytes);
    ASSERT_TRUE(make_zip(root / "src", root / "r/z.zip", {"renamed.bin"}));
    use_paths(root / "r");

    struct Case {
        const char *game;
        const char *file;
        unsigned crc_in;
        int result;
    };
    // In the "z" rows the zip holds only renamed.bin. Asking for a.rom with the CRC finds that
    // member by its contents; asking with CRC 0 gives nothing to match by, so the search goes on
    // to z.zif/a.rom.
    const Case cases[] = {
        {"d", "a.rom", 0, 0},
        {"z", "renamed.bin", 0, 0},
        {"z", "a.rom", reference_crc32(bytes), 0}, // the zip member is found by its CRC
        {"z", "a.rom", 0, 0},                      // .zif directory
        {"n", "a.rom", 0, -1},                     // a directory named like an archive is not checked
        {"d", "missing.rom", 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.game) + "/" + c.file);
        // `crc` works both ways: on entry it is the value wanted, with 0 for none known, and on
        // success it holds the value of the file found.
        unsigned length = 0, crc = c.crc_in;
        ASSERT_EQ(osd_fchecksum(c.game, c.file, &length, &crc), c.result);
        if (c.result == 0) {
            EXPECT_EQ(length, 300u);
            EXPECT_EQ(crc, reference_crc32(bytes));
        }
    }
}

TEST_F(FileLayer, LocateSetVisitsEveryEntryHoldingTheSetThenEnds) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "a/g");
    // Not a valid archive. The entry is still reported as holding the set, so the search goes by
    // name and does not open the file.
    write_file(dir / "c/g.zip", "not read");
    std::filesystem::create_directories(dir / "d/g.zif");
    std::filesystem::create_directories(dir / "b/other");
    use_paths(dir / "a;" + dir / "b;" + dir / "c;" + dir / "d");
    // The result is the entry's position in the path, counted from 1, with 0 for the end. A null
    // name continues the search begun by the last name, so entry b, which lacks the set, is
    // skipped and 3 follows 1.
    EXPECT_EQ(osd_locate_set("g", OSD_FILE_ROM), 1);
    EXPECT_EQ(osd_locate_set(nullptr, OSD_FILE_ROM), 3);
    EXPECT_EQ(osd_locate_set(nullptr, OSD_FILE_ROM), 4);
    EXPECT_EQ(osd_locate_set(nullptr, OSD_FILE_ROM), 0);
    EXPECT_EQ(osd_locate_set("g", OSD_FILE_ROM), 1) << "a name starts again";
    // For a kind that is not looked up along the search path the answer is 0 at once, although "g"
    // exists there as a ROM set.
    EXPECT_EQ(osd_locate_set("g", OSD_FILE_HISCORE), 0);
}

TEST_F(FileLayer, StatusCacheKeepsAnAnswerUntilTheEntryDropsOut) {
    use_paths(root.path());
    struct stat status;
    const std::string late = root / "late.rom";
    // This first query is what puts the failed answer into the cache; without it the file would be
    // seen as soon as it is written.
    EXPECT_NE(cached_stat(late.c_str(), &status), 0);
    write_file(late, "now here");
    EXPECT_NE(cached_stat(late.c_str(), &status), 0) << "a failed query is remembered";
    // Enough other names push the entry out; then the file is seen.
    for (int i = 0; i < 200; i++)
        cached_stat((root / ("n" + std::to_string(i))).c_str(), &status);
    ASSERT_EQ(cached_stat(late.c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 8);
}

TEST_F(FileLayer, NamesWithSeparatorsOrDotDotNeverLeaveTheirDirectory) {
    // This file really exists two levels above r/g, so the refusal of "../../secret.rom" below
    // comes from the name and not from a missing file.
    write_file(root / "secret.rom", "outside");
    write_file(root / "r/g/a.rom", "inside");
    // The folder exists, so a refused settings file in the loop is refused for its name and not
    // for want of a folder.
    std::filesystem::create_directories(root / "CFG");
    use_paths(root / "r");
    // "../r/g" and "g/../g" lead back to an existing set, so simply joining them to the path would
    // open a.rom. The backslash counts as a separator too, although Linux allows it in a file
    // name.
    const char *bad_names[] = {"..", ".", "", "../r/g", "g/../g", "..\\g", "/etc"};
    for (const char *bad : bad_names) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(osd_fopen(bad, "a.rom", OSD_FILE_ROM, 0), nullptr);
        EXPECT_EQ(osd_fopen("g", bad, OSD_FILE_ROM, 0), nullptr);
        unsigned length, crc = 0;
        EXPECT_EQ(osd_fchecksum(bad, "a.rom", &length, &crc), -1);
        EXPECT_EQ(osd_fopen(bad, nullptr, OSD_FILE_CONFIG, 1), nullptr);
        EXPECT_EQ(osd_fopen(bad, nullptr, OSD_FILE_INPUT_LOG, 1), nullptr);
        EXPECT_EQ(osd_fopen(nullptr, bad, OSD_FILE_ARTWORK, 0), nullptr);
        EXPECT_EQ(osd_locate_set(bad, OSD_FILE_ROM), 0);
    }
    EXPECT_EQ(osd_fopen("g", "../../secret.rom", OSD_FILE_ROM, 0), nullptr);
    // Shows that the ordinary name still works with the same paths, so the refusals above are not
    // caused by the setup.
    EXPECT_EQ(open_rom("g", "a.rom"), "inside");
    set_romdir_name("../..");
    EXPECT_EQ(osd_fopen("g", "a.rom", OSD_FILE_ROM, 0), nullptr) << "a -romdir word is a name too";
}

TEST_F(FileLayer, RomdirReplacesTheNameButNotTheSharedDefaultSettingsFile) {
    write_file(root / "r/x/a.rom", "from x");
    write_file(root / "r/g/a.rom", "from g");
    std::filesystem::create_directories(root / "CFG");
    use_paths(root / "r");
    set_romdir_name("x");
    EXPECT_EQ(open_rom("g", "a.rom"), "from x");
    unsigned length = 0, crc = 0;
    EXPECT_EQ(osd_fchecksum("g", "a.rom", &length, &crc), 0);
    EXPECT_EQ(crc, reference_crc32("from x"));

    // "default" holds settings shared by all games and keeps its name, while "g" is replaced by
    // the "-romdir" word and lands in x.cfg.
    for (auto [name, text] : {std::pair{"default", "keys"}, std::pair{"g", "game"}}) {
        OsdFile *file = osd_fopen(name, nullptr, OSD_FILE_CONFIG, 1);
        ASSERT_NE(file, nullptr);
        osd_fwrite(file, text, int(std::strlen(text)));
        osd_fclose(file);
    }
    EXPECT_EQ(read_file(root / "CFG/default.cfg"), "keys");
    EXPECT_EQ(read_file(root / "CFG/x.cfg"), "game");
    EXPECT_FALSE(std::filesystem::exists(root / "CFG/g.cfg"));
}

TEST_F(FileLayer, GameFilesUseTheirDirectoryExtensionAndArchiveNamedDirectories) {
    struct Case {
        int type;
        const char *path; // relative to the scratch root
    };
    // Each row creates just one place, whose contents are its own path, so the text read back
    // proves which one was used. CFG.zip and CFG.zif are directories beside CFG, not archives.
    const Case cases[] = {
        {OSD_FILE_CONFIG, "CFG/g.cfg"},     {OSD_FILE_CONFIG, "CFG.zip/g.cfg"},
        {OSD_FILE_CONFIG, "CFG.zif/g.cfg"}, {OSD_FILE_STATE, "STA.zif/g.sta"},
        {OSD_FILE_INPUT_LOG, "INP/g.inp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        ScratchDir dir;
        directory_options.cfg = dir / "CFG";
        directory_options.sta = dir / "STA";
        directory_options.inp = dir / "INP";
        write_file(dir / c.path, c.path);
        OsdFile *file = osd_fopen("g", nullptr, c.type, 0);
        ASSERT_NE(file, nullptr);
        char buffer[32] = {};
        // One byte less than the buffer, which was zeroed, so the text stays terminated for the
        // comparison.
        osd_fread(file, buffer, sizeof buffer - 1);
        EXPECT_STREQ(buffer, c.path);
        osd_fclose(file);
    }
    write_file(root / "INP.zip/g.inp", "x");
    EXPECT_EQ(osd_fopen("g", nullptr, OSD_FILE_INPUT_LOG, 0), nullptr) << "recordings have one place only";
    write_file(root / "ARTWORK/back.png", "png");
    // Artwork is found by its file name directly in the artwork folder; the game name "g" adds no
    // directory level.
    OsdFile *art = osd_fopen("g", "back.png", OSD_FILE_ARTWORK, 0);
    ASSERT_NE(art, nullptr);
    osd_fclose(art);
    EXPECT_EQ(osd_fopen("g", "back.png", OSD_FILE_ARTWORK, 1), nullptr);
    // An unknown file type gives a null handle, the same answer as a file that is not found.
    EXPECT_EQ(osd_fopen("g", "a.rom", 99, 0), nullptr);
}

TEST_F(FileLayer, BackupRamIsRefusedWhileInputIsRecordedOrPlayedBack) {
    write_file(root / "HI/g.hi", "scores");
    // Opening once with no recording active shows that the file is readable, so the null handles
    // below come from the recording or playback alone.
    OsdFile *file = osd_fopen("g", nullptr, OSD_FILE_HISCORE, 0);
    ASSERT_NE(file, nullptr);
    osd_fclose(file);
    OsdFile recording{};
    // One slot at a time is set, then cleared again, so each is shown to be enough by itself and
    // neither global is left pointing at the local handle.
    for (OsdFile **slot : {&input_record_file, &input_playback_file}) {
        *slot = &recording;
        EXPECT_EQ(osd_fopen("g", nullptr, OSD_FILE_HISCORE, 0), nullptr);
        EXPECT_EQ(osd_fopen("g", nullptr, OSD_FILE_HISCORE, 1), nullptr);
        *slot = nullptr;
    }
    // The refused open for writing must not have emptied the file either.
    EXPECT_EQ(read_file(root / "HI/g.hi"), "scores");
}

TEST_F(FileLayer, SaveReplacesTheFileOnlyWhenClosedAndKeepsItWhenTheReplaceFails) {
    write_file(root / "CFG/g.cfg", "old settings");
    OsdFile *file = osd_fopen("g", nullptr, OSD_FILE_CONFIG, 1);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(osd_fwrite(file, "new", 3), 3);
    EXPECT_EQ(read_file(root / "CFG/g.cfg"), "old settings") << "nothing replaced while writing";
    osd_fclose(file);
    EXPECT_EQ(read_file(root / "CFG/g.cfg"), "new");
    EXPECT_TRUE(temporaries_in(root / "CFG").empty());

    // A target that cannot be replaced (a directory with contents) stays as it is, and no temporary
    // file is left behind.
    write_file(root / "CFG/h.cfg/keep", "kept");
    // The open and the write succeed even though the target can never be replaced, because the
    // data goes to a temporary file; the failure shows only at the close.
    file = osd_fopen("h", nullptr, OSD_FILE_CONFIG, 1);
    ASSERT_NE(file, nullptr);
    osd_fwrite(file, "lost", 4);
    osd_fclose(file);
    EXPECT_EQ(read_file(root / "CFG/h.cfg/keep"), "kept");
    EXPECT_TRUE(temporaries_in(root / "CFG").empty());
}

// A full disk: every kind of user file that the layer writes, and a file named in full, keeps its old
// contents when a write, the flush or the close fails, leaves no temporary, and says so with the reason.
TEST_F(FileLayer, AWriteThatFailsKeepsTheOldFileAndSaysWhy) {
    struct Case {
        int type; // 0: a file named in full, as a quick state is
        const char *file;
        size_t bytes; // what the writer hands over in one write; the limit lets 4000 through
    };
    const Case cases[] = {
        {OSD_FILE_HISCORE, "HI/g.hi", 8192},
        {OSD_FILE_CONFIG, "CFG/g.cfg", 5000},
        {OSD_FILE_INPUT_LOG, "INP/g.inp", 6000},
        // Within the stream's buffer: the write goes through and only the flush at the close fails.
        {OSD_FILE_STATE, "STA/g.sta", 4001},
        {0, "sta/g.0", 152772},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string target = root / c.file;
        write_file(target, "the old file");
        ConsoleCapture console;
        {
            // The limit lives in this inner block, so it covers the open, the write and the close,
            // and is gone before the results are checked.
            FileSizeLimit full(4000);
            OsdFile *file =
                c.type != 0 ? osd_fopen("g", nullptr, c.type, 1) : osd_fopen_user_file(target.c_str());
            ASSERT_NE(file, nullptr);
            const std::string bytes = pattern_bytes(c.bytes, 1);
            // The count is not checked because it depends on buffering: a small write can be
            // accepted in full and fail only when flushed. The file and the message decide.
            osd_fwrite(file, bytes.data(), int(bytes.size()));
            osd_fclose(file);
        }
        EXPECT_EQ(read_file(target), "the old file");
        EXPECT_TRUE(temporaries_in(std::filesystem::path(target).parent_path().string()).empty());
        // The whole console text is compared, so a write that fails and a close that fails after
        // it must still give one message, not two.
        EXPECT_EQ(console.out(), "Unable to write " + target + ": File too large\n");
    }
}

// A pipe, device or folder at a save's name is the user's: the save keeps it, leaves no temporary and says
// what stands there.
TEST_F(FileLayer, ASaveNeverPutsAFileInPlaceOfAPipeDeviceOrFolder) {
    namespace fs = std::filesystem;
    struct Case {
        int type;
        const char *file;
        const char *kind;
        fs::file_type stays;
    };
    const Case cases[] = {
        {OSD_FILE_HISCORE, "HI/g.hi", "a named pipe", fs::file_type::fifo},
        {OSD_FILE_CONFIG, "CFG/g.cfg", "a device", fs::file_type::character},
        {OSD_FILE_STATE, "STA/g.sta", "a folder", fs::file_type::directory},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string target = root / c.file;
        fs::create_directories(fs::path(target).parent_path());
        // The pipe object has to last through the checks at the end of the loop body, yet only one
        // row needs it; the optional allows both.
        std::optional<NamedPipe> pipe;
        if (c.stays == fs::file_type::fifo) pipe.emplace(target);
        // A link to an existing device avoids creating a device node, which needs special rights.
        // fs::status below follows links, so the type it reports is the device's and not the
        // link's.
        if (c.stays == fs::file_type::character) fs::create_symlink("/dev/null", target);
        if (c.stays == fs::file_type::directory) fs::create_directory(target);
        ConsoleCapture console;
        OsdFile *file = osd_fopen("g", nullptr, c.type, 1);
        ASSERT_NE(file, nullptr);
        // The handle accepts data as usual, since it goes to a temporary file beside the target.
        EXPECT_EQ(osd_fwrite(file, "new", 3), 3);
        osd_fclose(file);
        EXPECT_EQ(console.out(), "Unable to write " + target + ": it is " + c.kind + ", not a file\n");
        EXPECT_EQ(fs::status(target).type(), c.stays);
        EXPECT_TRUE(temporaries_in(fs::path(target).parent_path().string()).empty());
    }
}

// Two writers of one file at once (two copies of the program in one folder, or two saves in one): each
// writes its own temporary, so both finish whole, the file is the last one put in place, and nothing is
// said.
TEST_F(FileLayer, TwoWritersOfOneFileAtOnceBothEndWithAWholeFile) {
    const std::string first = pattern_bytes(10000, 1), second = pattern_bytes(12000, 2);
    ConsoleCapture console;
    OsdFile *a = osd_fopen("g", nullptr, OSD_FILE_CONFIG, 1);
    OsdFile *b = osd_fopen("g", nullptr, OSD_FILE_CONFIG, 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The writes alternate on purpose: with one shared temporary the halves would overwrite or mix
    // with each other, and neither comparison below would hold.
    EXPECT_EQ(osd_fwrite(a, first.data(), 5000), 5000);
    EXPECT_EQ(osd_fwrite(b, second.data(), 6000), 6000);
    EXPECT_EQ(osd_fwrite(a, first.data() + 5000, 5000), 5000);
    EXPECT_EQ(osd_fwrite(b, second.data() + 6000, 6000), 6000);
    osd_fclose(a);
    // Closing the first writer puts its whole file in place while the second is still open, and
    // must not disturb the second's temporary.
    EXPECT_EQ(read_file(root / "CFG/g.cfg"), first);
    osd_fclose(b);
    EXPECT_EQ(read_file(root / "CFG/g.cfg"), second);
    EXPECT_EQ(console.out(), "");
    EXPECT_TRUE(temporaries_in(root / "CFG").empty());
}

// A quick state's folder is made on its first save, as the folders of the other user files are.
TEST_F(FileLayer, AFileNamedInFullHasItsFolderMade) {
    ConsoleCapture console;
    OsdFile *file = osd_fopen_user_file((root / "sta/g.0").c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(osd_fwrite(file, "state", 5), 5);
    osd_fclose(file);
    EXPECT_EQ(read_file(root / "sta/g.0"), "state");
    // Only the last folder of the path is made. With "gone" missing as well, the open fails and
    // creates nothing above it.
    EXPECT_EQ(osd_fopen_user_file((root / "gone/sta/g.0").c_str()), nullptr) << "no parent is made";
    EXPECT_EQ(console.out(), "Unable to write " + root / "gone/sta/g.0" + ": No such file or directory\n");
}

TEST_F(FileLayer, WholeFileLoadGivesLengthAndCrcAndRefusesDirectories) {
    const std::string bytes = pattern_bytes(5000, 3);
    write_file(root / "f.bin", bytes);
    uint8_t *data = nullptr;
    unsigned length = 0;
    uint32_t crc = 0;
    ASSERT_EQ(load_file_whole((root / "f.bin").c_str(), &data, &length, &crc), 0);
    EXPECT_EQ(length, 5000u);
    EXPECT_EQ(crc, reference_crc32(bytes));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(data), length), bytes);
    // The loaded data belongs to the caller, who releases it with free.
    std::free(data);
    // A null data pointer asks for length and CRC only. The upper-case name also shows that the
    // loose match on case applies to this call.
    EXPECT_EQ(load_file_whole((root / "F.BIN").c_str(), nullptr, &length, &crc), 0);
    EXPECT_EQ(load_file_whole(root.path().c_str(), nullptr, &length, &crc), -1);
    EXPECT_EQ(load_file_whole((root / "none").c_str(), nullptr, &length, &crc), -1);
    write_file(root / "empty", "");
    // An empty file is a success with length 0, which keeps it apart from a missing file or a
    // directory, both of which give -1.
    EXPECT_EQ(load_file_whole((root / "empty").c_str(), nullptr, &length, &crc), 0);
    EXPECT_EQ(length, 0u);
}

TEST_F(FileLayer, ProgressLineOverwritesItselfWithCarriageReturns) {
    ConsoleCapture console;
    EXPECT_EQ(osd_show_rom_loading("a.rom", 1, 2), 0);
    osd_show_rom_loading(nullptr, 2, 2);
    // The text is padded to 20 columns before the carriage return, so a short name covers the rest
    // of a longer one. A null name writes 20 blanks, which clears the line at the end.
    EXPECT_EQ(console.out(), "loading a.rom       \r                    \r");
}

} // namespace

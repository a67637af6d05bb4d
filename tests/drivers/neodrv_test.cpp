/*
 * Checks how a section of a drv text file becomes a game record in the built-in list. A test hands
 * the section's text to load(), which writes it to a scratch file, runs the loader and gives back
 * the resulting index and the printed text; the test then looks at the global record through
 * record(). The loader writes into game_list itself, so SetUp copies the records beforehand and
 * TearDown puts them back, which keeps one test's game out of the next. A new game lands in the
 * dummy record, a clone in its master's record, and a refused section gives -1.
 */
#include "drivers/neodrv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "drivers/neogeo.h"

namespace {

namespace fs = std::filesystem;

class NeoDrv : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep test programs that run at the same time out of
        // each other's directory.
        dir_ = fs::temp_directory_path() / ("neodrv_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        // A plain member copy: the pointers in a record are saved, not the ROM rows they point to.
        // That is enough as long as the loader gives a record a new list instead of changing the
        // built-in one in place.
        for (int i = 0; game_list[i] != nullptr; i++)
            saved_[i] = *game_list[i];
        // Looked up before any load, because a loaded game renames this record and "dummy" would
        // then no longer be found.
        dummy_ = find_driver_index("dummy");
    }
    void TearDown() override {
        for (int i = 0; game_list[i] != nullptr; i++)
            *game_list[i] = saved_[i];
        fs::remove_all(dir_);
    }
    // Loads name from a drv file with these contents; out gets what was printed.
    int load(const std::string &contents, const char *name, std::string &out) {
        std::string path = (dir_ / "neogeo.drv").string();
        // The temporary stream is destroyed at the end of this statement, so the text is on disk
        // before the loader opens the file. A second load in the same test replaces the earlier
        // contents.
        std::ofstream(path) << contents;
        // The index goes in as the dummy's and may come back as a clone master's, so it is set
        // again for every load.
        index_ = dummy_;
        ::testing::internal::CaptureStdout();
        int result = load_driver_description_from(path.c_str(), name, &index_);
        out = ::testing::internal::GetCapturedStdout();
        return result;
    }
    GameEntry &record(int i) { return *game_list[i]; }

    fs::path dir_;
    // The copy loop stops at the list's null end and not at this size, so the array must grow if
    // game_list ever passes 128 entries.
    GameEntry saved_[128];
    int dummy_ = -1;
    int index_ = -1;
};

// Six items follow the type line, matching its count: two regions, a load, a continue and two
// macro items. Item numbers are hexadecimal with or without 0x, and the section name is matched
// without regard to case.
const char new_game[] = "; games for Z.A.R.V.\n"
                        "[ZarvTest] anything after the header\n"
                        "NEW\n"
                        "Test Cartridge\n"
                        "2026\n"
                        "Z.A.R.V. team\n"
                        "MGD2 6\n"
                        "ROM_REGION 100000\n"
                        "ROM_LOAD_ODD prog.bin 0 40000 12345678\n"
                        "ROM_CONTINUE 0 80040000\n"
                        "NEO_SFIX_64K fix.bin DEADBEEF\n"
                        "ROM_REGION 0x80000\n"
                        "NEO_BIOS_SOUND_128K sound.bin 0xCAFE\n"
                        "END\n";

TEST_F(NeoDrv, NewGameRewritesTheTemplate) {
    std::string out;
    char name[] = "zarvtest";
    ASSERT_EQ(load(new_game, name, out), dummy_);
    GameEntry &g = record(dummy_);
    // Compares pointers, not text: the record refers to the caller's array. That array ends with
    // the test body, and TearDown then replaces the record.
    EXPECT_EQ(g.name, name); // the typed name itself
    // Stored without their line ends: the information screen lays out its own lines.
    EXPECT_STREQ(g.description, "Test Cartridge");
    EXPECT_STREQ(g.year, "2026");
    EXPECT_STREQ(g.manufacturer, "Z.A.R.V. team");
    EXPECT_EQ(g.machine, &neogeo_mgd2_machine);
    EXPECT_EQ(g.clone_of, &neogeo_bios_entry);
    EXPECT_NE(out.find("desc=Test Cartridge\nyear=2026\nmanufacturer=Z.A.R.V. team\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Driver type : MGD2\nNumber of items : 6\n"), std::string::npos) << out;

    struct Row {
        const char *name;
        uint32_t offset, length, crc;
    };
    // The six items give twelve rows and an all-zero end row. A row without a name but with an
    // offset is a region whose size stands in the offset. The odd load turns offset 0 into 1 and
    // length 40000 into 0x80040000, while the continue line spells that high bit out itself. The
    // fix macro makes three rows and the sound macro five.
    const Row want[] = {
        {nullptr, 0x100000, 0, 0},
        {"prog.bin", 1, 0x80040000, 0x12345678}, // odd: bit 0 of the offset set
        {nullptr, 0, 0x80040000, 0},
        {nullptr, 0x80040000, 0, 0}, // the fix item: a disposed region of 0x40000
        {"fix.bin", 0, 0x10000, 0xdeadbeef},
        {"ng-sfix.rom", 0x20000, 0x20000, 0x354029fc},
        {nullptr, 0x80000, 0, 0},
        {nullptr, 0x20000, 0, 0},
        {"neo-geo.rom", 0, 0x60020000, 0x9036d879},
        {nullptr, 0x40000, 0, 0},
        {"ng-sm1.rom", 0, 0x20000, 0x97cf998b},
        {"sound.bin", 0, 0x20000, 0xcafe},
        {nullptr, 0, 0, 0},
    };
    for (size_t i = 0; i < std::size(want); i++) {
        const RomModule &r = g.rom[i];
        SCOPED_TRACE(i);
        if (want[i].name == nullptr)
            EXPECT_EQ(r.name, nullptr);
        else
            EXPECT_STREQ(r.name, want[i].name);
        EXPECT_EQ(r.offset, want[i].offset);
        EXPECT_EQ(r.length, want[i].length);
        EXPECT_EQ(r.crc, want[i].crc);
    }
}

// A file saved with DOS line ends, and a last field line without any: the texts hold only what is
// between the line ends.
TEST_F(NeoDrv, TextFieldsHoldNoLineEndOfAnyKind) {
    std::string out;
    const std::string drv = "[dos]\r\nNEW\r\nDos Game\r\n1991\r\nSNK\r\nMVS 1\r\n"
                            "ROM_REGION 100000\r\nEND\r\n";
    // The header, the item count and the region size are followed by a carriage return as well, so
    // a successful load shows that it spoils none of them.
    ASSERT_EQ(load(drv, "dos", out), dummy_) << out;
    EXPECT_STREQ(record(dummy_).description, "Dos Game");
    EXPECT_STREQ(record(dummy_).year, "1991");
    EXPECT_STREQ(record(dummy_).manufacturer, "SNK");
}

TEST_F(NeoDrv, RowListHasRoomForEveryMacroItem) {
    // Twelve macro items make 12 + 3 x 4 + 3 x 2 + 6 x 2 rows: more than items + 11.
    std::string drv = "[many]\nx\nd\ny\nm\nMVS 12\n";
    for (int i = 0; i < 6; i++)
        drv += "NEO_BIOS_SOUND_64K s" + std::to_string(i) + " 1\n";
    for (int i = 0; i < 6; i++)
        drv += "NEO_SFIX_32K f" + std::to_string(i) + " 2\n";
    drv += "END\n";
    std::string out;
    ASSERT_EQ(load(drv, "many", out), dummy_);
    const RomModule *r = record(dummy_).rom;
    int rows = 0;
    while (!rom_entry_is_end(&r[rows]))
        rows++;
    // A sound item makes five rows and a fix item three, so the list holds 30 + 18 = 48 rows
    // before its end row.
    EXPECT_EQ(rows, 6 * 5 + 6 * 3);
    // The last item's three rows are its region, its own file and ng-sfix.rom, which puts f5
    // second from the end.
    EXPECT_STREQ(r[rows - 2].name, "f5");
    EXPECT_EQ(rom_length(r[rows - 2]), 0x8000u);
}

TEST_F(NeoDrv, CloneSectionRewritesItsMasterAndMatchesCaseBlind) {
    std::string out;
    const char drv[] = "[RIDHERO2]\nclone RidHero  comment\nRiding Hero (set 2)\n1990\nSNK\nRASTER 1\n"
                       "ROM_REGION 100000\nEND\n";
    // The file writes RidHero and the list has ridhero; both must lead to the same record.
    int master = find_driver_index("ridhero");
    ASSERT_EQ(load(drv, "ridhero2", out), master);
    EXPECT_EQ(index_, master);
    EXPECT_NE(out.find("Clone of RidHero.\n"), std::string::npos);
    // The section header is in capitals, but the record takes the name as it was passed to load().
    EXPECT_STREQ(record(master).name, "ridhero2");
    EXPECT_EQ(record(master).machine, &neogeo_raster_machine);
    EXPECT_EQ(record(master).clone_of, &neogeo_bios_entry);
    EXPECT_STREQ(record(dummy_).name, "dummy");
}

TEST_F(NeoDrv, CrcCorrectionsPatchTheOwnListAndKeepTheRest) {
    std::string out;
    // An item count of 0 means that CRC lines follow instead of ROM items, up to the -1 line.
    const char drv[] = "[kof98]\nclone kof98\nKOF 98\n1998\nSNK\nMVS16 0\nKOF98_M1.ROM 1234abcd\n-1\nEND\n";
    int master = find_driver_index("kof98");
    // Taken before the load, which points the record at a patched copy. The copy keeps the row
    // order, so the index m1 fits both lists.
    const RomModule *before = record(master).rom;
    ASSERT_EQ(load(drv, "kof98", out), master);
    const RomModule *after = record(master).rom;
    int m1 = find_rom_entry(after, "kof98_m1.rom");
    ASSERT_GT(m1, 0);
    EXPECT_EQ(after[m1].crc, 0x1234abcdu);
    EXPECT_EQ(before[m1].crc, 0u) << "the built-in list stays as it is";
    for (int i = 0; !rom_entry_is_end(&before[i]); i++) {
        if (i == m1) continue;
        EXPECT_EQ(after[i].crc, before[i].crc);
        EXPECT_EQ(after[i].length, before[i].length);
    }
    EXPECT_EQ(record(master).machine, &neogeo_mvs16_machine) << "MVS16 is no type word: the machine stays";
}

TEST_F(NeoDrv, BrokenSectionsAreRefusedWithAMessage) {
    struct Case {
        const char *what;
        std::string drv;
        const char *message;
        bool keeps_list; // false where CRCs patched before the fault stay patched
    };
    // The line after the header is neither NEW nor a clone line, and such a section still goes to
    // the dummy record.
    const std::string head = "[broken]\nx\nd\ny\nm\n";
    // A count with a leading 0 is read as octal, so 08 is no number. The NUL byte is added as a
    // std::string of length 1, because inside a literal it would end the text there.
    const Case cases[] = {
        {"clone of an unknown master", "[broken]\nCLONE nosuch\nd\ny\nm\nMVS 1\nROM_REGION 1\nEND\n",
         "Clone error : Master driver nosuch does not exist.\n", true},
        {"unknown keyword", head + "MVS 2\nROM_REGION 100000\nROM_LOAD_SIDEWAYS a 0 1 0\nEND\n",
         "\nUnrecognized keyword : ROM_LOAD_SIDEWAYS\n", true},
        {"CRC list without its end word", head + "MVS 0\nng-sfix.rom 1\n", "Unexpected end of neogeo.drv.\n",
         false},
        {"CRC of a ROM not in the list", head + "MVS 0\nnosuch.rom 1\n-1\nEND\n",
         "Cannot find rom nosuch.rom to patch CRC.\n", true},
        {"fewer items than counted", head + "MVS 3\nROM_REGION 100000\n", "Unexpected end of neogeo.drv.\n",
         true},
        {"ROM name of 21 characters",
         head + "MVS 2\nROM_REGION 100000\nROM_LOAD abcdefghijklmnopqrstu 0 1 0\n",
         "is longer than 20 characters", true},
        {"ROM name with a directory", head + "MVS 2\nROM_REGION 100000\nROM_LOAD ../../etc/passwd 0 1 0\n",
         "must not name a directory", true},
        {"ROM name with a backslash", head + "MVS 2\nROM_REGION 100000\nROM_LOAD a\\b 0 1 0\n",
         "must not name a directory", true},
        {"ROM name with a NUL byte",
         head + "MVS 2\nROM_REGION 100000\nROM_LOAD_WIDE_SWAP " + std::string(1, '\0') + "c 0 1 0\n",
         "holds a control character", true},
        {"bad hexadecimal number", head + "MVS 1\nROM_REGION 10zz\n", "Bad hexadecimal number 10zz", true},
        {"bad item count", head + "MVS 08\n", "Bad number of items 08", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        // Read anew for each case, since the records are not restored between cases and the CRC
        // case leaves the dummy with a patched list.
        const RomModule *rom = record(dummy_).rom;
        EXPECT_EQ(load(c.drv, "broken", out), -1);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_STREQ(record(dummy_).name, "dummy");
        EXPECT_EQ(record(dummy_).description, saved_[dummy_].description);
        if (c.keeps_list) {
            EXPECT_EQ(record(dummy_).rom, rom);
        }
    }
}

TEST_F(NeoDrv, CountMayBeOctalOrHexadecimal) {
    std::string items;
    for (int i = 0; i < 8; i++)
        items += "ROM_REGION 1000\n";
    std::string out;
    // 010 is octal for 8 and 0x8 is the same count, so both sections read all eight regions.
    ASSERT_EQ(load("[oct]\nx\nd\ny\nm\nMVS 010\n" + items + "END\n", "oct", out), dummy_);
    EXPECT_NE(out.find("Number of items : 8\n"), std::string::npos);
    ASSERT_EQ(load("[hex]\nx\nd\ny\nm\nMVS 0x8\n" + items + "END\n", "hex", out), dummy_);
    int rows = 0;
    while (!rom_entry_is_end(&record(dummy_).rom[rows]))
        rows++;
    EXPECT_EQ(rows, 8);
}

// The item count decides here: once the counted items are read, the end of the file is accepted. A
// file that ends before the count is reached is refused.
TEST_F(NeoDrv, SectionEndingWithoutItsEndWordStillLoads) {
    std::string out;
    EXPECT_EQ(load("[last]\nx\nd\ny\nm\nMVS 1\nROM_REGION 1000\n", "last", out), dummy_);
    EXPECT_STREQ(record(dummy_).name, "last");
}

TEST_F(NeoDrv, HeaderMustBeAWordOfItsOwn) {
    std::string out;
    EXPECT_EQ(load("[game]x\nx\nd\ny\nm\nMVS 1\nROM_REGION 1\nEND\n", "game", out), -1);
    EXPECT_EQ(load("[gamer]\nx\nd\ny\nm\nMVS 1\nROM_REGION 1\nEND\n", "game", out), -1);
    // A game that is not found gives -1 without a message, unlike a broken section.
    EXPECT_EQ(out, "");
    EXPECT_EQ(
        load("[other]\nx\nd\ny\nm\nMVS 1\nROM_REGION 1\nEND\n[game]\nx\nd\ny\nm\nMVS 1\nROM_REGION 2\nEND\n",
             "game", out),
        dummy_);
    // The two sections differ in their region size, so 2 proves that the second one was loaded.
    EXPECT_EQ(rom_region_size(record(dummy_).rom[0]), 2u);
}

TEST_F(NeoDrv, OverlongLinesAreCutAndDoNotSpillIntoTheNextField) {
    std::string out;
    std::string title(80, 't');
    ASSERT_EQ(load("[long]\nx\n" + title + "\n1999\nmaker\nMVS 1\nROM_REGION 1\nEND\n", "long", out), dummy_);
    // The cut keeps 49 characters, and the other 31 are skipped up to the line end; otherwise they
    // would be taken as the year.
    EXPECT_EQ(std::string(record(dummy_).description), std::string(49, 't'));
    EXPECT_STREQ(record(dummy_).year, "1999");
    EXPECT_NE(out.find("Line too long in neogeo.drv, cut to 49 characters.\n"), std::string::npos);
}

TEST_F(NeoDrv, MissingFileAndUnsafeGameNames) {
    std::string out;
    int index = dummy_;
    ::testing::internal::CaptureStdout();
    // Called directly, because load() would create the file first.
    EXPECT_EQ(load_driver_description_from((dir_ / "none.drv").c_str(), "game", &index), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "No additional games found.\n");
    // The file does hold a section of this name, so the refusal comes from the name itself.
    EXPECT_EQ(load("[../x]\nx\nd\ny\nm\nMVS 1\nROM_REGION 1\nEND\n", "../x", out), -1);
    EXPECT_NE(out.find("cannot be described"), std::string::npos);
}

TEST(NeoDrvOptions, OlddrvIsFoundInAnyCase) {
    char prog[] = "zarv", game[] = "kof98", opt[] = "-OldDrv";
    char *none[] = {prog, game};
    EXPECT_EQ(check_olddrv_option(2, none), 0);
    char *with[] = {prog, game, opt};
    EXPECT_EQ(check_olddrv_option(3, with), 1);
    // A fixed place in the built-in list: adding or removing an entry ahead of kof98 changes this
    // number.
    EXPECT_EQ(find_driver_index("KOF98"), 111);
    EXPECT_EQ(find_driver_index("neogeo"), -1);
}

} // namespace

// The program end to end, as a user runs it: each case starts the built program in a fresh directory with
// no display and standard input at its end, and compares what it writes and how it ends.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../file_helpers.h"
#include "../zip_bomb.h"
#include "crc_forge.h"
#include "dos/startup.h"
#include "driver.h"
#include "program_runner.h"

using namespace std::string_literals;
using test_files::ScratchDir;
using test_files::write_file;

namespace {

const std::string BANNER = "QNZARV Build 9\n";

const std::string USAGE = "Z.A.R.V. v0.9 - Zonal Arcade Replay Vessel\n"
                          "Written by the Z.A.R.V. team\n\n"
                          "Usage:  ZARV gamename [options]\n\n"
                          "        ZARV -list      for a brief list of supported games\n"
                          "        ZARV -listfull  for a full list of supported games\n\n"
                          "See README.md for a complete list of options.\n";

program::Result run(const ScratchDir &dir, const std::vector<std::string> &args) {
    return program::run_in(dir.path(), args);
}

bool starts_with(const std::string &text, const std::string &prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The files of the ROM set of "ridhero", the one built-in game with ROM rows of its own: its own files in
// ridhero.zip, the board's files in the parent's directory. Each file gets the CRC-32 of its row.
struct RidheroSet {
    uint32_t program_crc = 0xdabfac95;
    bool own_files = true;

    void make(const ScratchDir &dir) const {
        ScratchDir staging;
        write_file(staging / "n046001a.038", crc_forge::bytes_with_crc32(0x80000, program_crc, 1));
        // No good dump of these two is known: their rows carry CRC 0, which a file can have too.
        write_file(staging / "n046001a.378", crc_forge::bytes_with_crc32(0x10000, 0, 2));
        write_file(staging / "n046001a.478", crc_forge::bytes_with_crc32(0x10000, 0, 3));
        if (own_files) {
            ASSERT_TRUE(test_files::make_zip(staging.path(), dir / "ridhero.zip",
                                             {"n046001a.038", "n046001a.378", "n046001a.478"}));
        }
        write_file(dir / "neogeo/ng-sfix.rom", crc_forge::bytes_with_crc32(0x20000, 0x354029fc, 4));
        write_file(dir / "neogeo/neo-geo.rom", crc_forge::bytes_with_crc32(0x20000, 0x9036d879, 5));
        write_file(dir / "neogeo/ng-sm1.rom", crc_forge::bytes_with_crc32(0x20000, 0x97cf998b, 6));
    }
};

} // namespace

TEST(ProgramUsage, PrintedWhenNothingOrHelpIsAsked) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-h"},
        {"-HELP"},
        {"/?"},
        {"kof94", "-?"},
        // The checks and the identification count only with a name to work on.
        {"-verifyroms"},
        {"-romident"}};
    for (const auto &args : cases) {
        ScratchDir dir;
        program::Result r = run(dir, args);
        EXPECT_EQ(r.out, BANNER + USAGE) << testing::PrintToString(args);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exit_code, 0);
    }
}

TEST(ProgramUsage, NamesADocumentThatShipsWithTheProgram) {
    ScratchDir dir;
    program::Result r = run(dir, {});
    const std::string before = "See ", after = " for a complete list of options.";
    size_t start = r.out.find(before), end = r.out.find(after);
    ASSERT_NE(start, std::string::npos) << r.out;
    ASSERT_NE(end, std::string::npos) << r.out;
    std::string named = r.out.substr(start + before.size(), end - start - before.size());
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(ZARV_SOURCE_DIR) / named)) << named;
}

TEST(ProgramList, FilterPicksNamesEightToALine) {
    ScratchDir dir;
    for (const char *command : {"-list", "/list", "-LIST"}) {
        program::Result r = run(dir, {command, "k*"});
        EXPECT_EQ(r.out,
                  BANNER + "\nZARV currently supports the following games:\n\n"
                           "kotm      karnovr   kabukikl  kotm2     kof94     kof95     kof96     kizuna  \n"
                           "kof97     kof98     \n\n"
                           "Total ROM sets displayed:   10 - Total ROM sets supported:  115\n")
            << command;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exit_code, 0);
    }
}

TEST(ProgramList, WithoutFilterShowsEveryGame) {
    ScratchDir dir;
    program::Result r = run(dir, {"-list"});
    std::string expected = BANNER + "\nZARV currently supports the following games:\n\n";
    int count = 0;
    for (GameEntry **game = game_list; *game != nullptr; game++) {
        char cell[16];
        std::snprintf(cell, sizeof cell, "%-8s%s", (*game)->name, ++count % 8 == 0 ? "\n" : "  ");
        expected += cell;
    }
    ASSERT_EQ(count, 115);
    expected += "\n\nTotal ROM sets supported:  115\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.exit_code, 0);
}

TEST(ProgramListFull, TitlesMoveTheArticleAndKeepVersionsOnlyWithClones) {
    struct Case {
        std::vector<std::string> args;
        std::string lines;
    };
    const Case cases[] = {
        {{"-listfull", "kof94"}, "kof94     \"King of Fighters '94, The\"\n"},
        {{"-listfull", "maglord*"},
         "maglord   \"Magician Lord\"\nmaglordh  \"Magician Lord (Home version)\"\n"},
        {{"-listfull", "maglord*", "-noclones"}, "maglord   \"Magician Lord\"\n"},
        {{"-noclones", "-listfull", "doubledr"}, "doubledr  \"Double Dragon\"\n"},
        {{"-listfull", "doubledr"}, "doubledr  \"Double Dragon (Neo Geo)\"\n"},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        program::Result r = run(dir, c.args);
        EXPECT_EQ(r.out, BANNER + "Name:     Description:\n" + c.lines) << testing::PrintToString(c.args);
        EXPECT_EQ(r.exit_code, 0);
    }
}

// The other listings, for a parent (maglord, kof94), a clone (maglordh, puzzldpr), the games without
// samples (every built-in one) and a template that neogeo.drv fills (dummy). The lines are built from the
// listings' formats; the cut of the source path "src/drivers/neogeo" after 12 characters is "neogeo".
TEST(ProgramListings, EachListingInItsOwnFormat) {
    const std::string details_head =
        " romname driver     cpu 1    cpu 2    cpu 3    cpu 4    sound 1     sound 2     sound 3     sound 4"
        "     name\n"
        "-------- ---------- -------- -------- -------- -------- ----------- ----------- ----------- "
        "-----------"
        " --------------------------\n";
    // "%-8s " name, "%-10s " driver, "%-8s " the 68000, "[%-6s] " the sound Z80, two empty CPU slots.
    auto details = [](const std::string &name, const std::string &title) {
        std::string line = name + std::string(9 - name.size(), ' ') + "neogeo     " + "68000    " +
                           "[Z80   ] " + std::string(9, ' ') + std::string(9, ' ');
        // "%dx%-9s " the one YM2610, then three empty sound-chip slots.
        return line + "1xYM-2610   " + std::string(3 * 12, ' ') + title + "\n";
    };
    // "%-5s%-36s " year and maker, then the title as the listings show it.
    auto game = [](const std::string &year, const std::string &maker, const std::string &title) {
        return year + std::string(5 - year.size(), ' ') + maker + std::string(36 - maker.size(), ' ') + " " +
               title + "\n";
    };
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"-listdetails", "maglord*"},
         details_head + details("maglord", "Magician Lord") +
             details("maglordh", "Magician Lord (Home version)")},
        {{"-listdetails", "dummy"},
         details_head + details("dummy", "Dummy entry for dynamic driver loading ...")},
        // The filter is matched against the title; a clone's part in parentheses only with clones.
        {{"-listgames", "magician"},
         game("1990", "Alpha Denshi Co", "Magician Lord") +
             game("1990", "Alpha Denshi Co", "Magician Lord (Home version)")},
        {{"-listgames", "magician", "-noclones"}, game("1990", "Alpha Denshi Co", "Magician Lord")},
        {{"-listgames", "The King"},
         game("1994", "SNK", "King of Fighters '94, The") + game("1995", "SNK", "King of Fighters '95, The") +
             game("1996", "SNK", "King of Fighters '96, The") +
             game("1997", "SNK", "King of Fighters '97, The") +
             game("1998", "SNK", "King of Fighters '98, The")},
        // Listed when the name or the parent's name matches; the BIOS record is a parent like any other.
        {{"-listclones", "puzzle*"}, "Name:    Clone of:\npuzzledp neogeo  \npuzzldpr puzzledp\n"},
        {{"-listclones", "maglord"}, "Name:    Clone of:\nmaglord  neogeo  \nmaglordh maglord \n"},
        // No built-in game has samples.
        {{"-listsamdir"}, "Name:     Samples dir:\n"},
        {{"-listsamdir", "maglord"}, "Name:     Samples dir:\n"},
        // Every record has a parent (the BIOS record at least), so none is asked about.
        {{"-wrongorientation"}, ""},
        // The only rows of equal CRC are the board's files, which keep their names everywhere; the rows of
        // unknown dumps (CRC 0) are not compared.
        {{"-listdupcrc"}, ""},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        program::Result r = run(dir, c.args);
        EXPECT_EQ(r.out, BANNER + c.out) << testing::PrintToString(c.args);
        EXPECT_EQ(r.err, "") << testing::PrintToString(c.args);
        EXPECT_EQ(r.exit_code, 0) << testing::PrintToString(c.args);
    }
}

// Every ROM row of every game, "%08x %-12s %s": the first game's own rows, the board's files in each
// list, and the templates' short lists at the end.
TEST(ProgramListings, CrcListNamesEveryRomRowWithItsGame) {
    ScratchDir dir;
    program::Result r = run(dir, {"-listcrc"});
    EXPECT_EQ(r.exit_code, 0);
    const std::string ridhero = "dabfac95 n046001a.038 Riding Hero\n"
                                "00000000 n046001a.378 Riding Hero\n"
                                "354029fc ng-sfix.rom  Riding Hero\n"
                                "9036d879 neo-geo.rom  Riding Hero\n"
                                "97cf998b ng-sm1.rom   Riding Hero\n"
                                "00000000 n046001a.478 Riding Hero\n";
    EXPECT_TRUE(starts_with(r.out, BANNER + ridhero)) << r.out.substr(0, 400);
    std::string templates;
    for (int i = 0; i < 3; i++)
        templates += "9036d879 neo-geo.rom  Dummy entry for dynamic driver loading ...\n"
                     "354029fc ng-sfix.rom  Dummy entry for dynamic driver loading ...\n"
                     "97cf998b ng-sm1.rom   Dummy entry for dynamic driver loading ...\n";
    ASSERT_GE(r.out.size(), templates.size());
    EXPECT_EQ(r.out.substr(r.out.size() - templates.size()), templates);
    // Each game lists the board's three files once; the own rows of ridhero (3), kof98 (3) and ssideki3
    // (1, its continuation row is no file) come on top.
    size_t lines = std::count(r.out.begin(), r.out.end(), '\n') - 1;
    EXPECT_EQ(lines, 115u * 3 + 3 + 3 + 1);
    EXPECT_NE(r.out.find("00000000 kof98_p2.rom The King of Fighters '98\n"), std::string::npos);
    EXPECT_NE(r.out.find("00000000 side3_p1.rom Super Sidekicks 3 - The Next Glory\n"), std::string::npos);
}

TEST(ProgramListInfo, GameRecordAndResourceRecordsByteForByte) {
    ScratchDir dir;
    program::Result r = run(dir, {"-listinfo"});
    ASSERT_EQ(r.exit_code, 0);
    const std::string ridhero = "game (\n"
                                "\tname ridhero\n"
                                "\tdescription \"Riding Hero\"\n"
                                "\tyear 1990\n"
                                "\tmanufacturer \"SNK\"\n"
                                "\tromof neogeo\n"
                                "\trom ( name n046001a.038 size 524288 crc dabfac95 )\n"
                                "\trom ( name n046001a.378 size 65536 crc 00000000 )\n"
                                "\trom ( name ng-sfix.rom size 131072 crc 354029fc )\n"
                                "\trom ( name neo-geo.rom size 131072 crc 9036d879 )\n"
                                "\trom ( name ng-sm1.rom size 131072 crc 97cf998b )\n"
                                "\trom ( name n046001a.478 size 65536 crc 00000000 )\n"
                                "\tchip ( type cpu name 68000 clock 12000000 )\n"
                                "\tchip ( type audio name Z80 clock 6000000 )\n"
                                "\tchip ( type audio name YM-2610 clock 8000000 )\n"
                                "\tvideo ( screen raster x 304 y 224 colors 4096 freq 60 )\n"
                                "\tinput ( players 2 control joy8way buttons 8 coins 3 )\n"
                                "\tdriver ( status good color good hiscore good colordeep 8 credits "
                                "\"The Z.A.R.V. team\" )\n"
                                ")\n\n";
    EXPECT_TRUE(starts_with(r.out, BANNER + ridhero)) << r.out.substr(0, 1200);

    // A clone of another game names it twice; a 16-bit machine asks for 16-bit colour.
    size_t clone = r.out.find("\tname maglordh\n");
    ASSERT_NE(clone, std::string::npos);
    EXPECT_NE(r.out.find("\tmanufacturer \"Alpha Denshi Co\"\n\tcloneof maglord\n\tromof maglord\n", clone),
              std::string::npos);
    size_t deep = r.out.find("\tname blazstar\n");
    ASSERT_NE(deep, std::string::npos);
    EXPECT_NE(r.out.find("hiscore good colordeep 16 credits", deep), std::string::npos);

    const std::string resources = "resource (\n"
                                  "\tname neogeo\n"
                                  "\tdescription \"Neo Geo BIOS\"\n"
                                  "\trom ( name neo-geo.rom size 131072 crc 9036d879 )\n"
                                  "\trom ( name ng-sm1.rom size 131072 crc 97cf998b )\n"
                                  "\trom ( name ng-sfix.rom size 131072 crc 354029fc )\n"
                                  ")\n\n"
                                  "resource (\n"
                                  "\tname ym3812\n"
                                  "\tdescription \"YM-3812 samples\"\n"
                                  "\tsample bassdrum.sam\n"
                                  "\tsample snardrum.sam\n"
                                  "\tsample tomtom.sam\n"
                                  "\tsample topcmbal.sam\n"
                                  "\tsample hihat.sam\n"
                                  ")\n\n";
    ASSERT_GE(r.out.size(), resources.size());
    EXPECT_EQ(r.out.substr(r.out.size() - resources.size()), resources);
    size_t games = 0;
    for (size_t at = r.out.find("game (\n"); at != std::string::npos; at = r.out.find("game (\n", at + 1))
        games++;
    EXPECT_EQ(games, 115u);
}

TEST(ProgramVerifyRoms, GoodWrongAndMissingSets) {
    struct Case {
        const char *what;
        bool make = true;
        RidheroSet set;
        std::string out;
        int exit_code;
    };
    RidheroSet wrong;
    wrong.program_crc = 0x12345678;
    const Case cases[] = {
        {"good set", true, RidheroSet{}, "1 romsets found, 1 were OK.\n", 0},
        {"one wrong CRC", true, wrong,
         "ridhero : n046001a.038  524288 bytes dabfac95 INCORRECT CHECKSUM: 12345678\n"
         "romset ridhero incorrect\n\n"
         "1 romsets found, 0 were OK.\n",
         2},
        {"missing set", false, RidheroSet{}, "romset ridhero not found\n\nGame \"ridhero\" not found!\n", 1},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        if (c.make) c.set.make(dir);
        program::Result r = run(dir, {"-verifyroms", "ridhero"});
        EXPECT_EQ(r.out, BANNER + c.out) << c.what;
        EXPECT_EQ(r.err, "100%\r") << c.what;
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
    }
}

TEST(ProgramVerifyRoms, ParentFilesAloneCountAsNoSet) {
    // Only the board's files: every file found is the parent's, so the set is not there.
    ScratchDir dir;
    RidheroSet set;
    set.own_files = false;
    set.make(dir);
    write_file(dir / "ridhero/readme.txt", "not a ROM\n");
    program::Result r = run(dir, {"-verifyroms", "ridhero"});
    EXPECT_EQ(r.out, BANNER + "Game \"ridhero\" not found!\n");
    EXPECT_EQ(r.exit_code, 1);
}

TEST(ProgramRomIdent, FilesDirectoriesAndZipArchives) {
    ScratchDir dir;
    write_file(dir / "romid/prog.bin", crc_forge::bytes_with_crc32(4096, 0xdabfac95, 7));
    write_file(dir / "romid/junk.bin", crc_forge::bytes_with_crc32(4096, 0x0badf00d, 8));
    write_file(dir / "romid/empty.bin", "");
    write_file(dir / "romid/inner/deeper.bin", crc_forge::bytes_with_crc32(64, 0xdabfac95, 9));
    ASSERT_TRUE(test_files::make_zip(dir / "romid", dir / "set.zip", {"prog.bin", "junk.bin"}));

    const std::string prog = "prog.bin     = n046001a.038  Riding Hero\n";
    const std::string junk = "junk.bin     NO MATCH\n";
    struct Case {
        std::string path;
        std::string out;
    };
    const Case cases[] = {
        // An absolute path stays a path although it begins with '/'.
        {dir / "romid/prog.bin", prog},
        // One level only: what lies in "inner" is not identified; an empty file is skipped.
        {"romid", junk + prog},
        {"set.zip", prog + junk},
        {"nothing.bin", "nothing.bin: No such file or directory\n"},
    };
    for (const Case &c : cases) {
        program::Result r = run(dir, {"-romident", c.path});
        EXPECT_EQ(r.out, BANNER + c.out) << c.path;
        EXPECT_EQ(r.err, "") << c.path;
        EXPECT_EQ(r.exit_code, 0) << c.path;
    }
}

TEST(ProgramRomIdent, EveryGameSharingAFileIsNamed) {
    ScratchDir dir;
    write_file(dir / "bios.bin", crc_forge::bytes_with_crc32(256, 0x9036d879));
    program::Result r = run(dir, {"-romident", "bios.bin"});
    std::string expected = BANNER + "bios.bin     ";
    int matches = 0;
    for (GameEntry **game = game_list; *game != nullptr; game++)
        for (const RomModule *row = (*game)->rom; !rom_is_end(*row); row++)
            if (rom_is_file(*row) && row->crc == 0x9036d879)
                expected += (matches++ > 0 ? std::string(13, ' ') : "") + "= neo-geo.rom   " +
                            (*game)->description + "\n";
    EXPECT_EQ(matches, 115);
    EXPECT_EQ(r.out, expected);
}

TEST(ProgramGameChoice, ExactNameNeogeoDrvAndClosestTitle) {
    struct Case {
        std::vector<std::string> args;
        std::string out_start;
        std::string err;
    };
    const Case cases[] = {
        {{"KOF94", "-olddrv"},
         BANNER + "Combos loaded : 0\nloading ng-sfix.rom",
         "Unable to open ROM ng-sfix.rom\n"},
        {{"samsho3"},
         BANNER + "No additional games found.\nCombos loaded : 0\nloading ng-sfix.rom",
         "Unable to open ROM ng-sfix.rom\n"},
        {{"-olddrv", "samurai shodown 3"},
         BANNER + "fuzzy name compare, running samsho3\n",
         "Unable to open ROM ng-sfix.rom\n"},
        {{"ridingh", "-olddrv"},
         BANNER + "fuzzy name compare, running ridhero\n",
         "Unable to open ROM n046001a.038\n"},
        // Longer than a short name can be: neogeo.drv is not asked, the titles still are.
        {{"kingoffighters98"},
         BANNER + "fuzzy name compare, running kof98\n",
         "Unable to open ROM kof98_p1.rom\n"},
        {{"mygame"},
         BANNER + "desc=My own game\nyear=2026\nmanufacturer=Nobody\nDriver type : MVS\n"
                  "Number of items : 2\nGame name : mygame\n",
         "Unable to open ROM mine.p1\n"},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        if (c.args[0] == "mygame")
            write_file(dir / "neogeo.drv", "[mygame]\nNEW\nMy own game\n2026\nNobody\nMVS 2\n"
                                           "ROM_REGION 100000\nROM_LOAD mine.p1 0 100000 12345678\nEND\n");
        program::Result r = run(dir, c.args);
        EXPECT_TRUE(starts_with(r.out, c.out_start)) << testing::PrintToString(c.args) << "\n" << r.out;
        EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.args);
        // No ROM set is there, so the run fails.
        EXPECT_EQ(r.exit_code, 1) << testing::PrintToString(c.args);
    }
}

TEST(ProgramOptions, UnknownValueIsLoggedToAFreshErrorLog) {
    ScratchDir dir;
    write_file(dir / "error.log", "an old run's log that is not kept\n");
    program::Result r = run(dir, {"kof94", "-olddrv", "-log", "-joystick", "gamepadx"});
    EXPECT_EQ(r.exit_code, 1);
    std::string log = test_files::read_file(dir / "error.log");
    EXPECT_EQ(log.find("an old run"), std::string::npos);
    EXPECT_NE(log.find("gamepadx is not a valid entry for a joystick\n"), std::string::npos) << log;
}

// Values that once stopped every run (or overflowed on the way to the sound chip or the screen): the test
// cartridge runs with each until it is terminated, after one line about the value.
TEST(ProgramOptions, RunGoesOnAfterARefusedValue) {
    struct Case {
        std::string config;
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {"", {"-frameskip", "-3"}, ""},
        {"[config]\nclock = 5000\n", {}, "zarv.cfg: clock: 5000 is out of range (1 to 2147), using 12\n"},
        {"",
         {"-samplerate", "1"},
         "-samplerate: 1 is out of range (0 for no sound, or 1000 to 65535), using 22050\n"},
        {"", {"-gamma", "0", "-depth", "16"}, "-gamma: 0 is out of range (above 0), using 1.2\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.config + testing::PrintToString(c.args));
        ScratchDir dir;
        std::filesystem::copy(NEOGEO_FIXTURE_DIR "/roms/neogeo", dir / "neogeo");
        std::filesystem::copy(NEOGEO_FIXTURE_DIR "/neogeo.drv", dir / "neogeo.drv");
        test_files::write_returning_user_settings(dir.path(), "ttbb");
        if (!c.config.empty()) write_file(dir / "zarv.cfg", c.config);
        std::vector<std::string> args{"ttbb"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        program::Result r = program::run_in(dir.path(), args, [&](pid_t pid, const std::string &out) {
            for (int tries = 0; tries < 2000; tries++) {
                if (test_files::read_file(out).find("loading ") != std::string::npos) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            kill(pid, SIGTERM);
        });
        EXPECT_EQ(r.signal, SIGTERM) << "the run was still going\n" << r.out;
        EXPECT_EQ(r.out.find("Please specify"), std::string::npos) << r.out;
        // The options are read once the game is chosen, before its combos.
        EXPECT_NE(r.out.find("Game name : ttbb\n" + c.line + "Combos loaded"), std::string::npos) << r.out;
    }
}

TEST(ProgramOptions, NoGameToWorkOn) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        // The name after -record is the recording's, not a game's.
        {{"-record", "nosuch"}, "No game named on the command line\n", ""},
        {{"-listroms", "nosuch"}, "Game \"nosuch\" not supported!\n", ""},
        {{"-listsamples", "nosuch"}, "Game \"nosuch\" not supported!\n", ""},
        {{"-verifyroms", "nosuch"}, "Game \"nosuch\" not supported!\n", ""},
        // No built-in game has samples: every one is skipped, without a progress figure.
        {{"-verifysamples", "k*"}, "Game \"k*\" not supported!\n", ""},
        // Sets that were not named are skipped silently when they are not there.
        {{"-verifyroms", "k*"},
         "Game \"k*\" not found!\n",
         "10%\r20%\r30%\r40%\r50%\r60%\r70%\r80%\r90%\r100%\r"},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        program::Result r = run(dir, c.args);
        EXPECT_EQ(r.out, BANNER + c.out) << testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.args);
        EXPECT_EQ(r.exit_code, 1) << testing::PrintToString(c.args);
    }
}

TEST(ProgramRecording, LastRecordWordWinsAndGetsTheHeader) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "INP");
    program::Result r = run(dir, {"kof94", "-olddrv", "-record", "first", "-record", "second"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "INP/first.inp"));
    EXPECT_EQ(test_files::read_file(dir / "INP/second.inp"), "kof94"s + std::string(27, '\0'));
}

// A recording made before: its header, then blocks of port values.
const std::string MADE_BEFORE = "kof94"s + std::string(27, '\0') + test_files::pattern_bytes(3 * 32, 7);

TEST(ProgramRecording, RecordingMadeBeforeStaysByteForByte) {
    struct Case {
        std::vector<std::string> args;
        std::string out_start; // empty: the run goes on to its ROMs
    };
    const std::string refused =
        BANNER + "Unable to record into \"made\": it is the recording being played back\n";
    const Case cases[] = {
        {{"kof94", "-olddrv", "-record", "made", "-record", "second"}, ""},
        {{"kof94", "-olddrv", "-record", "made", "-playback", "made"}, refused},
        {{"-playback", "made", "-record", "made"}, refused},
        {{"-playback", "made", "-record", "MADE"},
         BANNER + "Unable to record into \"MADE\": it is the recording "
                  "being played back\n"},
        // The recording takes the name that -romdir gives.
        {{"kof94", "-olddrv", "-playback", "made", "-romdir", "made", "-record", "other"}, refused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ScratchDir dir;
        write_file(dir / "INP/made.inp", MADE_BEFORE);
        program::Result r = run(dir, c.args);
        EXPECT_EQ(r.exit_code, 1);
        if (c.out_start.empty()) {
            EXPECT_EQ(r.err, "Unable to open ROM ng-sfix.rom\n");
        } else {
            EXPECT_EQ(r.out, c.out_start);
            EXPECT_EQ(r.err, "") << "no ROM was looked for";
        }
        EXPECT_EQ(test_files::read_file(dir / "INP/made.inp"), MADE_BEFORE);
        for (const auto &entry : std::filesystem::directory_iterator(dir / "INP"))
            EXPECT_NE(entry.path().extension(), ".new") << entry.path();
    }
}

TEST(ProgramRecording, RecordingThatCannotBeMadeStopsBeforeTheRun) {
    ScratchDir dir;
    write_file(dir / "INP", "a file where the folder of the recordings should be");
    program::Result r = run(dir, {"kof94", "-olddrv", "-record", "r1"});
    EXPECT_EQ(r.out, BANNER + "Unable to write INP/r1.inp: Not a directory\nUnable to record into \"r1\"\n");
    EXPECT_EQ(r.err, "") << "no ROM was looked for";
    EXPECT_EQ(r.exit_code, 1);
}

TEST(ProgramRecording, PlaybackHeaderChoosesTheGame) {
    struct Case {
        std::string recording;
        std::string out_start;
    };
    const Case cases[] = {
        {"kof98"s + std::string(27, '\0') + "frames",
         BANNER + "Playing back previously recorded game kof98 (The King of Fighters '98) [press return]\n"
                  "Combos loaded : 0\nloading kof98_p1.rom"},
        // Shorter than a header: no header at all, the game comes from the command line.
        {"kof98", BANNER + "Combos loaded : 0\nloading n046001a.038"},
        // 32 bytes without an end: compared as what they are, so no game.
        {"kof98" + std::string(27, 'x'), BANNER + "Combos loaded : 0\nloading n046001a.038"},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        write_file(dir / "INP/take.inp", c.recording);
        program::Result r = run(dir, {"ridhero", "-olddrv", "-playback", "take"});
        EXPECT_TRUE(starts_with(r.out, c.out_start)) << r.out;
        EXPECT_EQ(r.exit_code, 1);
    }
}

TEST(ProgramRecording, PlaybackWithoutAGameRunsTheRecordedOne) {
    struct Case {
        std::string header_name;
        std::string out_start;
        std::string err;
    };
    const Case cases[] = {
        {"mygame",
         BANNER + "desc=My own game\nyear=2026\nmanufacturer=Nobody\nDriver type : MVS\n"
                  "Number of items : 2\nGame name : mygame\n",
         "Unable to open ROM mine.p1\n"},
        {"kof98",
         BANNER + "Playing back previously recorded game kof98 (The King of Fighters '98) [press return]\n",
         "Unable to open ROM kof98_p1.rom\n"},
        // Never the closest title: the recording is of one game only.
        {"kof9", BANNER + "The recording \"rec\" is of the game \"kof9\", which is not supported\n", ""},
        {"", BANNER + "The recording \"rec\" does not say which game it is of: name the game as well\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header_name);
        ScratchDir dir;
        write_file(dir / "neogeo.drv", "[mygame]\nNEW\nMy own game\n2026\nNobody\nMVS 2\n"
                                       "ROM_REGION 100000\nROM_LOAD mine.p1 0 100000 12345678\nEND\n");
        std::string header = c.header_name + std::string(32 - c.header_name.size(), '\0');
        write_file(dir / "INP/rec.inp", header + test_files::pattern_bytes(64, 3));
        program::Result r = run(dir, {"-playback", "rec"});
        EXPECT_TRUE(starts_with(r.out, c.out_start)) << r.out;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.exit_code, 1);
    }
}

TEST(ProgramRecording, PlaybackThatCannotBeReadStopsBeforeTheRun) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"kof94", "-olddrv", "-playback", "nothere"},
         "Unable to play back INP/nothere.inp: No such file or directory\n"},
        {{"kof94", "-olddrv", "-playback", "../take"},
         "Unable to play back \"../take\": a recording is named without a folder, as in INP/name.inp\n"},
        {{"kof94", "-olddrv", "-playback", "/tmp/take"},
         "Unable to play back \"/tmp/take\": a recording is named without a folder, as in INP/name.inp\n"},
        {{"kof94", "-olddrv", "-playback"}, "-playback needs the name of a recording\n"},
        {{"kof94", "-olddrv", "-record"}, "-record needs the name of a recording\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ScratchDir dir;
        write_file(dir / "take.inp", "kof94"s + std::string(27, '\0'));
        write_file(dir / "INP/other.inp", "kof94"s + std::string(27, '\0'));
        program::Result r = run(dir, c.args);
        EXPECT_EQ(r.out, BANNER + c.out);
        EXPECT_EQ(r.err, "") << "no ROM was looked for";
        EXPECT_EQ(r.exit_code, 1);
    }
}

namespace {

// The BIOS, neogeo.drv with the test cartridge, and the settings of a user who has played it before.
void copy_test_cartridge(const ScratchDir &dir) {
    std::filesystem::copy(NEOGEO_FIXTURE_DIR "/roms/neogeo", dir / "neogeo");
    std::filesystem::copy(NEOGEO_FIXTURE_DIR "/neogeo.drv", dir / "neogeo.drv");
    test_files::write_returning_user_settings(dir.path(), "ttbb");
}

// Runs the program and sends it `sig` a while after the ROMs have loaded, when the cartridge has long been
// running.
program::Result run_until_signal(const ScratchDir &dir, const std::vector<std::string> &args, int sig) {
    return program::run_in(dir.path(), args, [&](pid_t pid, const std::string &out) {
        for (int tries = 0; tries < 2000; tries++) {
            if (test_files::read_file(out).find("loading ") != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
        kill(pid, sig);
    });
}

} // namespace

// The test cartridge runs until it is stopped; it counts its runs in backup RAM. An interrupt or a
// termination stops the run at the end of a frame and the run ends as a quit would: backup RAM saved,
// recording and error log complete; then the process ends by the signal, the interrupt after showing the
// registers.
TEST(ProgramSignals, InterruptOrTerminationEndsTheRunInOrder) {
    struct Case {
        int sig;
        bool record;
    };
    const Case cases[] = {{SIGINT, false}, {SIGINT, true}, {SIGTERM, false}, {SIGTERM, true}};
    const std::string old_hi(0x2000, '\x77');
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.record ? " while recording" : ""));
        ScratchDir dir;
        copy_test_cartridge(dir);
        // The folders HI and INP are not there: the run makes them. A recording must not change the backup
        // RAM file.
        if (c.record) write_file(dir / "HI/ttbb.hi", old_hi);
        std::vector<std::string> args{"ttbb", "-log"};
        if (c.record) args.insert(args.end(), {"-record", "r1"});
        program::Result r = run_until_signal(dir, args, c.sig);
        EXPECT_EQ(r.signal, c.sig);
        EXPECT_NE(r.out.find("Game name : ttbb\n"), std::string::npos);
        if (c.sig == SIGINT) {
            EXPECT_TRUE(starts_with(r.err, "CPU #0 [68000]\nPC:")) << r.err;
            EXPECT_NE(r.err.find("\nCPU #1 [Z80]\nPC:"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }

        std::string log = test_files::read_file(dir / "error.log");
        EXPECT_NE(log.find("Machine reset\n"), std::string::npos) << log;
        EXPECT_NE(log.find(": warning: write 5a5a to SRAM 0002 while it was protected\n"), std::string::npos)
            << log;
        EXPECT_TRUE(!log.empty() && log.back() == '\n') << "the log ends with a whole line";

        std::string hi = test_files::read_file(dir / "HI/ttbb.hi");
        if (c.record) {
            EXPECT_EQ(hi, old_hi);
            std::string recording = test_files::read_file(dir / "INP/r1.inp");
            EXPECT_EQ(recording.substr(0, 32), "ttbb"s + std::string(28, '\0'));
            // Then the 16 port values of every input update, high byte first, in whole blocks: the update
            // at settings load, the one at the reset and one a frame. Untouched controls give the
            // ports' defaults.
            const uint16_t idle[16] = {0xff, 0xff, 0xff, 0xff, 0x07, 0x06, 0x80, 0, 1, 6, 7, 0, 0, 0, 0, 1};
            std::string block;
            for (uint16_t value : idle)
                block += {char(value >> 8), char(value & 0xff)};
            ASSERT_GE(recording.size(), 32u + 3 * 32);
            EXPECT_EQ((recording.size() - 32) % 32, 0u) << recording.size();
            for (size_t at = 32; at < 32 + 3 * 32; at += 32)
                EXPECT_EQ(recording.substr(at, 32), block) << "block at " << at;
            EXPECT_TRUE(test_files::temporaries_in(dir / "INP").empty());
        } else {
            // The cartridge's run count, high byte first, and nothing of the word it wrote under the lock.
            EXPECT_EQ(hi.size(), 0x2000u);
            EXPECT_EQ(hi.substr(0, 4), "\x00\x01\x00\x00"s);
        }
        EXPECT_TRUE(test_files::temporaries_in(dir / "HI").empty());
        // The game's input settings are saved as at the end of every run: a whole file now.
        EXPECT_GT(test_files::read_file(dir / "CFG/ttbb.cfg").size(), 8u);
        // The settings the run added to the configuration file are kept as well.
        EXPECT_NE(test_files::read_file(dir / "zarv.cfg").find("[directory]"), std::string::npos);
        EXPECT_TRUE(test_files::temporaries_in(dir.path()).empty());
    }
}

// A zip member that claims 1.5 GiB (and holds them, as zeros, in 1.5 MB) in place of a 512 KiB program
// ROM: the run reads no more of it than the ROM's room, says the length is wrong, and starts the game
// within moments and within modest memory.
TEST(ProgramRomLoading, ArchiveMemberFarLongerThanItsRomIsReadOnlyAsFarAsTheRom) {
    ScratchDir dir;
    RidheroSet set;
    set.own_files = false;
    set.make(dir);
    write_file(dir / "ridhero/n046001a.378", std::string(0x10000, '\x11'));
    write_file(dir / "ridhero/n046001a.478", std::string(0x10000, '\x22'));
    write_file(dir / "ridhero.zip", test_files::zip_bomb("n046001a.038", 1536));
    test_files::write_returning_user_settings(dir.path(), "ridhero");
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration to_game{};
    program::Result r =
        program::run_in(dir.path(), {"ridhero", "-olddrv"}, [&](pid_t pid, const std::string &out) {
            for (int tries = 0; tries < 4000; tries++) {
                if (test_files::read_file(out).find("Press return to continue") != std::string::npos) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            to_game = std::chrono::steady_clock::now() - start;
            kill(pid, SIGTERM);
        });
    EXPECT_NE(r.out.find("n046001a.038 WRONG LENGTH (expected: 00080000 found: 60000000)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("WARNING: the game might not run correctly.\n"), std::string::npos);
    EXPECT_EQ(r.signal, SIGTERM) << "the game had started: " << r.out << r.err;
    EXPECT_LT(to_game, std::chrono::seconds(5));
    // The whole member would take 1.5 GiB; the run as a whole stays far below that.
    struct rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    EXPECT_LT(usage.ru_maxrss, 400L * 1024) << "kilobytes at most";
}

// A crash leaves a trace: the registers of both CPUs on standard error, then the process dies by the
// signal, as the default action ends it. In the sanitizer build the sanitizer's own report of the signals
// it handles (by default a segmentation fault and an arithmetic error) takes the place of ours.
TEST(ProgramSignals, ACrashShowsTheRegistersAndDiesByTheSignal) {
    struct Case {
        int sig;
        bool sanitizer_reports;
    };
    const Case cases[] = {{SIGSEGV, true}, {SIGFPE, true}, {SIGILL, false}, {SIGABRT, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        ScratchDir dir;
        copy_test_cartridge(dir);
        program::Result r = run_until_signal(dir, {"ttbb"}, c.sig);
        if (SANITIZER_BUILD && c.sanitizer_reports) {
            EXPECT_NE(r.err.find("ERROR: AddressSanitizer"), std::string::npos) << r.err;
            continue;
        }
        EXPECT_EQ(r.signal, c.sig) << r.err;
        EXPECT_TRUE(starts_with(r.err, "CPU #0 [68000]\nPC:")) << r.err;
        EXPECT_NE(r.err.find("\nCPU #1 [Z80]\nPC:"), std::string::npos) << r.err;
        EXPECT_TRUE(r.err.ends_with("\n\n")) << "the dump is whole";
    }
}

// The X server going away under a running game with its sound playing: the run ends in order, as the
// window's close button ends it (settings written, and the backup RAM, or the recording that keeps the
// backup RAM out of it), with exit code 0 and a line that says why, never a crash.
TEST(ProgramDisplayLoss, TheXServerGoingAwayEndsTheRunInOrder) {
    if (std::system("command -v Xvfb > /dev/null 2>&1 && command -v xdotool > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb or xdotool missing";
    for (bool record : {false, true}) {
        SCOPED_TRACE(record ? "recording" : "playing");
        ScratchDir dir;
        copy_test_cartridge(dir);
        const std::string script = R"(
Xvfb -displayfd 3 -screen 0 1024x768x24 3> display.txt > /dev/null 2>&1 &
xvfb=$!
for i in $(seq 100); do [ -s display.txt ] && break; sleep 0.1; done
export DISPLAY=:$(cat display.txt)
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=device.raw "$PROGRAM" ttbb $RECORD > out.txt 2> err.txt &
pid=$!
w=$(timeout 30 xdotool search --sync --onlyvisible --name '^zarv$' | head -1)
xdotool windowfocus --sync "$w"; xdotool keydown $START_UP_KEY; sleep 0.2; xdotool keyup $START_UP_KEY
sleep 2
kill $xvfb
wait $pid
echo $? > status.txt
)";
        write_file(dir / "loss.sh", "cd \"" + dir.path() +
                                        "\" || exit 1\nPROGRAM=\"" ZARV_PROGRAM "\"\nRECORD=\"" +
                                        (record ? "-record r1" : "") +
                                        "\"\nSTART_UP_KEY=" + test_files::START_UP_KEY + script);
        ASSERT_EQ(std::system(("timeout 60 sh \"" + dir / "loss.sh" + "\" < /dev/null").c_str()), 0);
        EXPECT_EQ(test_files::read_file(dir / "status.txt"), "0\n") << test_files::read_file(dir / "err.txt");
        EXPECT_NE(test_files::read_file(dir / "err.txt")
                      .find("The connection to the X display was lost: the run ends as if its window were "
                            "closed\n"),
                  std::string::npos);
        if (record) {
            const std::string recording = test_files::read_file(dir / "INP/r1.inp");
            EXPECT_EQ(recording.substr(0, 32), "ttbb"s + std::string(28, '\0'));
            EXPECT_GT(recording.size(), 32u + 60 * 32) << "a second and more of input blocks";
            EXPECT_EQ((recording.size() - 32) % 32, 0u);
        } else {
            // The cartridge's run count, high byte first, in its backup RAM file.
            const std::string hi = test_files::read_file(dir / "HI/ttbb.hi");
            EXPECT_EQ(hi.size(), 0x2000u);
            EXPECT_EQ(hi.substr(0, 4), "\x00\x01\x00\x00"s);
        }
        EXPECT_GT(test_files::read_file(dir / "CFG/ttbb.cfg").size(), 8u);
        for (const char *left : {"HI/ttbb.hi.new", "INP/r1.inp.new", "CFG/ttbb.cfg.new"})
            EXPECT_FALSE(std::filesystem::exists(dir / left)) << left;
    }
}

// Things that are not files where the run reads a file: each is named on the console and skipped as a
// missing file would be, and the run goes on or ends as it would without it; nothing waits for a pipe's
// writer or reads a device without end. Runs that go on into the game are stopped with a termination.
TEST(ProgramSpecialFiles, AreNamedAndSkippedAndTheRunEndsNormally) {
    namespace fs = std::filesystem;
    auto fifo = [](const std::string &path) {
        fs::create_directories(fs::path(path).parent_path());
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    };
    struct Case {
        const char *what;
        std::function<void(const ScratchDir &)> make;
        std::vector<std::string> args;
        std::string message;
        bool game_runs;    // the game starts and runs until it is stopped
        int exit_code = 0; // else how the program ends by itself
        // What the end of the run says of a file it did not write in place of what stands at its name.
        std::string at_end = "";
        const char *kept = nullptr; // that name, whose kind of file must stay
    };
    const Case cases[] = {
        {"CHEAT.DAT a link to /dev/zero",
         [](const ScratchDir &dir) { fs::create_symlink("/dev/zero", dir / "CHEAT.DAT"); },
         {"ttbb", "-cheat"},
         "CHEAT.DAT is a device, not a file: skipped\n",
         true},
        {"CHEAT.DAT a folder",
         [](const ScratchDir &dir) { fs::create_directory(dir / "CHEAT.DAT"); },
         {"ttbb", "-cheat"},
         "CHEAT.DAT is a folder, not a file: skipped\n",
         true},
        {"a named pipe as the backup RAM file",
         [&](const ScratchDir &dir) { fifo(dir / "HI/ttbb.hi"); },
         {"ttbb"},
         "HI/ttbb.hi is a named pipe, not a file: skipped\n",
         true,
         0,
         "Unable to write HI/ttbb.hi: it is a named pipe, not a file\n",
         "HI/ttbb.hi"},
        {"a named pipe as the shared settings file",
         [&](const ScratchDir &dir) { fifo(dir / "CFG/default.cfg"); },
         {"ttbb"},
         "CFG/default.cfg is a named pipe, not a file: skipped\n",
         true,
         0,
         "Unable to write CFG/default.cfg: it is a named pipe, not a file\n",
         "CFG/default.cfg"},
        {"the shared settings file a link to /dev/null",
         [&](const ScratchDir &dir) { fs::create_symlink("/dev/null", dir / "CFG/default.cfg"); },
         {"ttbb"},
         "CFG/default.cfg is a device, not a file: skipped\n",
         true,
         0,
         "Unable to write CFG/default.cfg: it is a device, not a file\n",
         "CFG/default.cfg"},
        {"a named pipe as the only copy of a ROM",
         [&](const ScratchDir &dir) {
             fs::remove(dir / "neogeo/zarvs1.bin");
             fifo(dir / "neogeo/zarvs1.bin");
         },
         {"ttbb"},
         "./neogeo/zarvs1.bin is a named pipe, not a file: skipped\n",
         false,
         1},
        {"-romident /dev/zero",
         [](const ScratchDir &) {},
         {"-romident", "/dev/zero"},
         "/dev/zero is a device, not a file: skipped\n",
         false,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        fs::copy(NEOGEO_FIXTURE_DIR "/roms/neogeo", dir / "neogeo");
        fs::copy(NEOGEO_FIXTURE_DIR "/neogeo.drv", dir / "neogeo.drv");
        test_files::write_returning_user_settings(dir.path(), "ttbb");
        c.make(dir);
        program::Result r = program::run_in(
            dir.path(), c.args,
            [&](pid_t pid, const std::string &out) {
                if (!c.game_runs) return;
                for (int tries = 0; tries < 2000; tries++) {
                    if (test_files::read_file(out).find(c.message) != std::string::npos) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                std::this_thread::sleep_for(std::chrono::seconds(1));
                kill(pid, SIGTERM);
            },
            20);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out << r.err;
        if (c.kept != nullptr) {
            EXPECT_NE(r.out.find(c.at_end), std::string::npos) << r.out << r.err;
            const fs::path kept = dir / c.kept;
            EXPECT_FALSE(fs::is_regular_file(kept)) << "a file took the place of what stood at " << c.kept;
            EXPECT_TRUE(test_files::temporaries_in(kept.parent_path().string()).empty());
        }
        if (c.game_runs) {
            EXPECT_EQ(r.signal, SIGTERM) << "the run ends in order when asked to: " << r.err;
            EXPECT_NE(r.out.find("Game name : ttbb\n"), std::string::npos);
        } else {
            EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
        }
    }
}

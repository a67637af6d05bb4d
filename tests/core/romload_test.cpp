// ROM loading: placement of every row kind against an independent model, from directories and from zip
// archives; the lookup over parent, grandparent and CRC names; the exact messages of the checks and of a
// failed load; pieces that would overrun their region; the warnings buffer limit.
#include "romload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "../file_helpers.h"
#include "dos/fileio.h"

using namespace test_files;

namespace {

// Twenty blanks, as wide as the text loading() builds: 8 characters of "loading " plus a name
// padded to 12. Printing it wipes the progress text, and the carriage return puts the cursor back
// at the start of the line.
constexpr const char *CLEAR_LINE = "                    \r";

// Builds the progress text for one file. The name may have at most 12 characters: the subtraction
// is unsigned, so a longer name would wrap to a huge padding count.
std::string loading(const char *name) {
    return std::string("loading ") + name + std::string(12 - std::strlen(name), ' ') + "\r";
}

// Gives eight lower-case hex digits with leading zeros, the form used both in the expected
// messages and as the file name of a ROM stored under its CRC. The buffer holds 8 digits and the
// terminator.
std::string crc_text(uint32_t crc) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", crc);
    return text;
}

// The explicit length matters here: region contents hold zero bytes, and a string built from the
// pointer alone would end at the first one.
std::string region_bytes(int region) {
    return std::string(reinterpret_cast<char *>(active_machine->memory_region[region]),
                       size_t(active_machine->memory_region_length[region]));
}

// Releases the blocks a successful load leaves behind. Pointers are reset to null, and free
// accepts null, so tests may call this between cases and TearDown may call it again.
void free_all_regions() {
    for (int i = 0; i < MAX_MEMORY_REGIONS; i++) {
        std::free(active_machine->memory_region[i]);
        active_machine->memory_region[i] = nullptr;
        active_machine->memory_region_length[i] = 0;
    }
}

class RomLoading : public ::testing::Test {
  protected:
    void SetUp() override {
        // Loads with warnings and failed loads prompt for return, and a test run has nobody to
        // answer.
        close_standard_input();
        set_romdir_name(nullptr);
        init_search_paths(roms.path().c_str(), "");
        // A non-zero rate makes the machine one with sound, so optional regions are loaded unless
        // a test sets the rate to 0.
        active_machine->sample_rate = 22050;
        // These options are global and one test below switches nosfix on without restoring it, so
        // each test starts by clearing them.
        neogeo_options.nosfix = 0;
        neogeo_options.altloader = 0;
    }
    void TearDown() override {
        free_all_regions();
        // The pointer refers to the fixture's own game member, which is about to be destroyed.
        active_machine->game = nullptr;
    }

    // Runs readroms for a game with this ROM list and returns its result, with the console texts.
    int load(const RomModule *list, const char *name = "g", const GameEntry *parent = nullptr) {
        // Starting from an empty entry keeps the parent or list of an earlier call in the same
        // test from leaking into this one. The entry is a member, not a local, because
        // active_machine still points to it after load returns.
        game = GameEntry{};
        game.name = name;
        game.rom = list;
        game.clone_of = parent;
        active_machine->game = &game;
        ConsoleCapture console;
        int result = readroms();
        out = console.out();
        err = console.err();
        return result;
    }

    // Root of the ROM search path. A set is a subdirectory or a zip archive in it that carries the
    // set's name.
    ScratchDir roms;
    GameEntry game{};
    std::string out, err;
};

// --- Placement, from plain directories and from zip archives ---

struct RomSet {
    std::map<std::string, std::string> files; // name -> contents
    // at() throws for a name that is not in the set, so a misspelt name cannot pass as an empty
    // file.
    uint32_t crc(const std::string &name) const { return reference_crc32(files.at(name)); }
};

// Gives each file a pattern from its own seed, 1 to 10, so that two files landing in each other's
// place would show. The two arrays run in parallel: a new name needs its size at the same
// position.
RomSet make_rom_set() {
    RomSet set;
    const char *names[] = {"even.bin", "odd.bin", "wide.bin", "wides.bin", "cont.bin",
                           "lo.bin",   "hi.bin",  "rel.bin",  "par.bin",   "bycrc.bin"};
    uint32_t seed = 1;
    const size_t sizes[] = {16, 16, 8, 8, 8, 16, 16, 8, 8, 8};
    for (size_t i = 0; i < std::size(names); i++)
        set.files[names[i]] = pattern_bytes(sizes[i], seed++);
    return set;
}

// The regions as the placement rules say they must be, written out address by address.
std::vector<std::string> expected_regions(const RomSet &set) {
    auto byte = [&](const char *name, size_t k) { return set.files.at(name)[k]; };
    // All regions start as zeros. In region 0 no row covers 0x34 to 0x37 or 0x3c to 0x3f, so the
    // comparison also demands that such gaps read as zero. Regions 1 and 2 are covered completely.
    std::string r0(0x40, '\0'), r1(0x20, '\0'), r2(0x10, '\0');
    // The two files fill 0x00 to 0x1f between them. Byte 3 of even.bin, for example, belongs to
    // address 6 and sits in host byte 7, while byte 3 of odd.bin belongs to address 7 and sits in
    // host byte 6.
    for (size_t k = 0; k < 16; k++) {
        r0[2 * k + 1] = byte("even.bin", k); // even row at offset 0: the odd host bytes
        r0[2 * k] = byte("odd.bin", k);      // odd row at offset 1: the even host bytes
    }
    // The plain wide row exchanges the two bytes of each word: file bytes 0 and 1 land at 0x21 and
    // 0x20. The swapped wide row below it keeps the file's order.
    for (size_t k = 0; k < 8; k += 2) {
        r0[0x20 + k] = byte("wide.bin", k + 1);
        r0[0x20 + k + 1] = byte("wide.bin", k);
    }
    for (size_t k = 0; k < 8; k++)
        r0[0x28 + k] = byte("wides.bin", k);
    // ROM_CONTINUE goes on reading where the load stopped, so file bytes 4 to 7 go to 0x38, not a
    // second copy of bytes 0 to 3.
    for (size_t k = 0; k < 4; k++) {
        r0[0x30 + k] = byte("cont.bin", k);
        r0[0x38 + k] = byte("cont.bin", 4 + k);
    }
    // Two files share each byte, and just the low four bits of each file byte count. With 0x5c
    // from lo.bin and 0x3a from hi.bin the region holds 0xac. The second load must therefore keep
    // the half that the first one wrote.
    for (size_t k = 0; k < 16; k++)
        r1[k] = char(((byte("hi.bin", k) & 0x0f) << 4) | (byte("lo.bin", k) & 0x0f));
    // ROM_RELOAD starts again at the beginning of the file, so both halves hold the same eight
    // bytes.
    for (size_t k = 0; k < 8; k++) {
        r1[0x10 + k] = byte("rel.bin", k);
        r1[0x18 + k] = byte("rel.bin", k);
    }
    for (size_t k = 0; k < 8; k++) {
        r2[k] = byte("par.bin", k);
        r2[8 + k] = byte("bycrc.bin", k);
    }
    return {r0, r1, r2};
}

// The parameter chooses the storage: false for plain directories, true for zip archives. Both runs
// must give identical regions.
class RomPlacement : public RomLoading, public ::testing::WithParamInterface<bool> {};

TEST_P(RomPlacement, EveryRowKindLandsWhereTheRulesSay) {
    const bool zipped = GetParam();
    const RomSet set = make_rom_set();
    const uint32_t bycrc = set.crc("bycrc.bin");
    const std::string bycrc_name = crc_text(bycrc);

    // The child holds most files, the parent one, the grandparent one under its CRC name only.
    std::map<std::string, std::vector<std::string>> sets;
    for (auto &[name, bytes] : set.files) {
        if (name == "par.bin") {
            sets["parent"].push_back(name);
        } else if (name == "bycrc.bin") {
            sets["grand"].push_back(bycrc_name);
        } else {
            sets["child"].push_back(name);
        }
    }
    // Files for the archives are prepared outside the search path. In the zip run the loader can
    // then find them in the archives alone, never as loose files.
    ScratchDir staging;
    for (auto &[set_name, members] : sets) {
        for (const std::string &member : members) {
            // The grandparent's member is named by its CRC, which is no key of set.files, so it is
            // mapped back to bycrc.bin for its contents.
            const std::string &bytes = set.files.at(member == bycrc_name ? "bycrc.bin" : member);
            write_file((zipped ? staging / set_name : roms / set_name) + "/" + member, bytes);
        }
        if (zipped) {
            ASSERT_TRUE(make_zip(staging / set_name, roms / (set_name + ".zip"), members));
        }
    }

    // The checksums are the real ones, since a wrong one would add a warning that the test rules
    // out below. Row order matters too: ROM_CONTINUE and ROM_RELOAD act on the file of the load
    // before them.
    const RomModule list[] = {
        ROM_REGION(0x40),
        ROM_LOAD_EVEN("even.bin", 0x00, 16, set.crc("even.bin")),
        ROM_LOAD_ODD("odd.bin", 0x01, 16, set.crc("odd.bin")),
        ROM_LOAD_WIDE("wide.bin", 0x20, 8, set.crc("wide.bin")),
        ROM_LOAD_WIDE_SWAP("wides.bin", 0x28, 8, set.crc("wides.bin")),
        ROM_LOAD("cont.bin", 0x30, 4, set.crc("cont.bin")),
        ROM_CONTINUE(0x38, 4),
        ROM_REGION(0x20),
        ROM_LOAD_NIBBLE("lo.bin", 0x00, 16, set.crc("lo.bin")),
        ROM_LOAD_NIBBLE_HIGH("hi.bin", 0x00, 16, set.crc("hi.bin")),
        ROM_LOAD("rel.bin", 0x10, 8, set.crc("rel.bin")),
        ROM_RELOAD(0x18, 8),
        ROM_REGION(0x10),
        ROM_LOAD("par.bin", 0x00, 8, set.crc("par.bin")),
        ROM_LOAD("bycrc.bin", 0x08, 8, bycrc),
        ROM_END(),
    };
    // The clone_of links form the chain child, parent, grand. par.bin is found one step up and
    // bycrc.bin two steps up, the latter by its checksum instead of the name in the row.
    GameEntry grand{}, parent{};
    grand.name = "grand";
    parent.name = "parent";
    parent.clone_of = &grand;
    ASSERT_EQ(load(list, "child", &parent), 0) << out << err;

    std::vector<std::string> expected = expected_regions(set);
    for (int r = 0; r < 3; r++)
        EXPECT_EQ(region_bytes(r), expected[r]) << "region " << r;
    // Three ROM_REGION rows fill regions 0 to 2, so a fourth block would mean a region was counted
    // twice.
    EXPECT_EQ(active_machine->memory_region[3], nullptr);
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << "a reload does not count towards the length";
    EXPECT_EQ(err, "");
    // The last output of a clean load is the blanking text, so no "loading" message stays on the
    // screen.
    EXPECT_EQ(out.substr(out.size() - std::strlen(CLEAR_LINE)), CLEAR_LINE);
}

INSTANTIATE_TEST_SUITE_P(FromDirectoriesAndZips, RomPlacement, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "zip" : "directory"; });

TEST_F(RomLoading, GameSetIsSearchedBeforeItsParent) {
    write_file(roms / "g/a.bin", "child's");
    write_file(roms / "p/a.bin", "parent's");
    GameEntry parent{};
    parent.name = "p";
    // The checksum is the child's, but a wrong one would merely warn, so it is the contents check
    // that decides which file was taken.
    const RomModule list[] = {ROM_REGION(8), ROM_LOAD("a.bin", 0, 7, reference_crc32("child's")), ROM_END()};
    ASSERT_EQ(load(list, "g", &parent), 0);
    // The file has 7 bytes and the region 8. The last byte must stay zero, and it is appended as a
    // character because a zero inside a literal would end the string.
    EXPECT_EQ(region_bytes(0), std::string("child's") + '\0');
}

// --- Messages ---

TEST_F(RomLoading, LengthAndCrcProblemsWarnThenTheGameStarts) {
    const std::string bytes = pattern_bytes(12, 5);
    const uint32_t crc = reference_crc32(bytes);
    const std::string found = crc_text(crc);
    write_file(roms / "g/a.bin", bytes);
    struct Case {
        const char *name;
        uint32_t length;
        uint32_t crc;
        std::string warning;
    };
    // The file always has 12 bytes, so the found length is 0c throughout. An expected CRC of 0
    // marks a ROM without a good dump and replaces the CRC comparison. In the last case 8 bytes
    // are asked for, yet the found CRC is still that of the whole file.
    const Case cases[] = {
        {"wrong length", 16, crc, "a.bin        WRONG LENGTH (expected: 00000010 found: 0000000c)\n"},
        {"wrong crc", 12, 0x12345678,
         std::string("a.bin        WRONG CRC (expected: 12345678 found: ") + found + ")\n"},
        {"no good dump", 12, 0, "a.bin        NO GOOD DUMP EXISTS\n"},
        {"both", 8, 0xdeadbeef,
         std::string("a.bin        WRONG LENGTH (expected: 00000008 found: 0000000c)\n"
                     "a.bin        WRONG CRC (expected: deadbeef found: ") +
             found + ")\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RomModule list[] = {ROM_REGION(16), ROM_LOAD("a.bin", 0, c.length, c.crc), ROM_END()};
        ASSERT_EQ(load(list), 0);
        // The order is part of the check: progress, blanking, the length line before the CRC line,
        // then one closing warning and the prompt.
        EXPECT_EQ(out, loading("a.bin") + CLEAR_LINE + c.warning +
                           "WARNING: the game might not run correctly.\nPress return to continue\n");
        // Eight bytes is the shortest length in the table, so this prefix must be loaded in each
        // case, also when the row asks for 16 bytes and the file has 12.
        EXPECT_EQ(region_bytes(0).substr(0, 8), bytes.substr(0, 8));
        free_all_regions();
    }
}

TEST_F(RomLoading, EveryFileWithoutGoodDumpGetsItsLineAndOneWait) {
    write_file(roms / "g/a.bin", "aa");
    write_file(roms / "g/b.bin", "bb");
    const RomModule list[] = {ROM_REGION(4), ROM_LOAD("a.bin", 0, 2, 0), ROM_LOAD("b.bin", 2, 2, 0),
                              ROM_END()};
    ASSERT_EQ(load(list), 0);
    // Warnings are collected while the files load and shown together afterwards, so the two
    // progress texts come first and the closing warning and prompt appear once.
    EXPECT_EQ(out, loading("a.bin") + loading("b.bin") + CLEAR_LINE +
                       "a.bin        NO GOOD DUMP EXISTS\nb.bin        NO GOOD DUMP EXISTS\n"
                       "WARNING: the game might not run correctly.\nPress return to continue\n");
}

TEST_F(RomLoading, MissingFileShowsNoticeAndListAndFreesEveryRegion) {
    write_file(roms / "g/a.bin", "aaaa");
    const RomModule list[] = {ROM_REGION(4),
                              ROM_LOAD("a.bin", 0, 4, reference_crc32("aaaa")),
                              ROM_REGION(0x20),
                              ROM_LOAD("b.bin", 0, 0x10, 0x12345678),
                              ROM_CONTINUE(0x10, 0x10),
                              ROM_END()};
    // The notice is captured from its own function, so the test pins its line count and its place
    // in the output while its wording may change.
    ConsoleCapture notice;
    print_disclaimer();
    const std::string disclaimer = notice.out();
    EXPECT_EQ(std::count(disclaimer.begin(), disclaimer.end(), '\n'), 8) << "an eight-line paragraph";

    // The failure comes at the second region, after region 0 has been filled. The loop at the end
    // shows that the finished region is given back as well.
    ASSERT_EQ(load(list), 1);
    EXPECT_EQ(err, "Unable to open ROM b.bin\n");
    // The reason for the failure goes to the error stream and the rest to standard output. In the
    // list, b.bin counts its load and its continuation: 0x10 + 0x10 = 32 bytes.
    EXPECT_EQ(out, loading("a.bin") + loading("b.bin") + CLEAR_LINE + "\n" + disclaimer +
                       "Press return to continue\n"
                       "This is the list of the ROMs required for driver \"g\".\n"
                       "Name              Size       Checksum\n"
                       "a.bin               4 bytes  " +
                       crc_text(reference_crc32("aaaa")) +
                       "\n"
                       "b.bin              32 bytes  12345678\n" +
                       CLEAR_LINE);
    for (int i = 0; i < MAX_MEMORY_REGIONS; i++)
        EXPECT_EQ(active_machine->memory_region[i], nullptr);
}

TEST_F(RomLoading, DefinitionErrorsFailWithTheirMessage) {
    write_file(roms / "g/a.bin", "aaaa");
    struct Case {
        const char *name;
        // Each case owns a vector because the lists differ in length. The loader gets a bare
        // pointer, so each list has to end with ROM_END.
        std::vector<RomModule> list;
        const char *message;
    };
    const Case cases[] = {
        {"no region first",
         {ROM_LOAD("a.bin", 0, 4, 0), ROM_END()},
         "Error in RomModule definition: expecting ROM_REGION\n"},
        {"continue without load",
         {ROM_REGION(8), ROM_CONTINUE(0, 4), ROM_END()},
         "Error in RomModule definition: ROM_CONTINUE not preceded by ROM_LOAD\n"},
        {"reload without load",
         {ROM_REGION(8), ROM_RELOAD(0, 4), ROM_END()},
         "Error in RomModule definition: ROM_RELOAD not preceded by ROM_LOAD\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(load(c.list.data()), 1);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        // In the last two cases a region row was read before the faulty one, and the failure must
        // not leave its block behind.
        EXPECT_EQ(active_machine->memory_region[0], nullptr);
    }
}

TEST_F(RomLoading, PieceThatWouldOverrunItsRegionIsRefused) {
    write_file(roms / "g/a.bin", pattern_bytes(16, 9));
    struct Case {
        const char *name;
        RomModule row;
        bool fits;
    };
    // The region has 16 bytes and the file 16, so a refusal comes from the region and not from a
    // short file. Interleaved rows use every second address: 8 bytes from 0 end at address 14, a
    // ninth would need 16. One odd byte at 15 or one even byte at 14 fits, although offset plus
    // twice the length exceeds 16. In the last row, offset plus length wraps to 0 in 32 bits, so a
    // check on that sum would let it pass.
    const Case cases[] = {
        {"plain fits exactly", ROM_LOAD("a.bin", 8, 8, 0), true},
        {"plain one past", ROM_LOAD("a.bin", 9, 8, 0), false},
        {"even fills the odd bytes", ROM_LOAD_EVEN("a.bin", 0, 8, 0), true},
        {"even one too long", ROM_LOAD_EVEN("a.bin", 0, 9, 0), false},
        {"odd fills the even bytes", ROM_LOAD_ODD("a.bin", 1, 8, 0), true},
        {"odd at the last pair", ROM_LOAD_ODD("a.bin", 15, 1, 0), true},
        {"even at the last pair", ROM_LOAD_EVEN("a.bin", 14, 1, 0), true},
        {"even past the last pair", ROM_LOAD_EVEN("a.bin", 14, 2, 0), false},
        {"nibble fits", ROM_LOAD_NIBBLE("a.bin", 0, 16, 0), true},
        {"high nibble one past", ROM_LOAD_NIBBLE_HIGH("a.bin", 1, 16, 0), false},
        {"offset beyond the region", ROM_LOAD("a.bin", 0xfffffff0u, 16, 0), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RomModule list[] = {ROM_REGION(16), c.row, ROM_END()};
        EXPECT_EQ(load(list), c.fits ? 0 : 1);
        // Compares two truth values: the message must appear for the refused rows and must be
        // absent for the others.
        EXPECT_EQ(out.find("Error in RomModule definition: a.bin out of memory region space\n") !=
                      std::string::npos,
                  !c.fits)
            << out;
        free_all_regions();
    }
}

// A plain row with too little data just warns, as the wrong length case above shows, but an
// interleaved one fails the load. The region has room for all four bytes, at addresses 0 to 6, so
// the three-byte file is the sole cause.
TEST_F(RomLoading, ShortInterleavedPieceIsAnUnreadableRom) {
    write_file(roms / "g/a.bin", "abc");
    const RomModule list[] = {ROM_REGION(16), ROM_LOAD_EVEN("a.bin", 0, 4, 0), ROM_END()};
    ASSERT_EQ(load(list), 1);
    EXPECT_NE(out.find("Unable to read ROM a.bin\n"), std::string::npos);
    EXPECT_NE(out.find("This is the list of the ROMs required"), std::string::npos);
}

TEST_F(RomLoading, WarningsBufferDropsWholeLinesAndKeepsTheClosingWarning) {
    std::vector<RomModule> list = {ROM_REGION(200)};
    std::vector<std::string> names;
    // All names are stored before the rows below take c_str() pointers to them. Adding a name
    // later could move the strings and leave earlier rows pointing to freed memory.
    for (int i = 0; i < 100; i++)
        names.push_back("f" + std::to_string(100 + i) + ".bin");
    for (int i = 0; i < 100; i++) {
        write_file(roms / ("g/" + names[i]), "xy");
        list.push_back(ROM_LOAD(names[i].c_str(), uint32_t(2 * i), 2, 0));
    }
    list.push_back(ROM_END());
    ASSERT_EQ(load(list.data()), 0);
    const std::string tail = "WARNING: the game might not run correctly.\nPress return to continue\n";
    // The last carriage return belongs to the blanking text, so the warnings begin right after it.
    // The prompt is cut from the end, leaving the collected lines and the closing warning.
    size_t start = out.rfind('\r') + 1;
    std::string warnings = out.substr(start, out.size() - start - std::strlen("Press return to continue\n"));
    // A line has 33 characters with its newline, so 100 files would need 3300. With the 43
    // characters of the closing warning, 60 lines make 2023 and 61 would make 2056. The lower
    // bound shows that the buffer is really used and not given up early.
    EXPECT_LT(warnings.size(), 2048u);
    EXPECT_GT(warnings.size(), 1900u);
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    std::istringstream lines(warnings);
    std::string line;
    // A full line has 13 characters for the padded name and 19 for the text. One cut off at the
    // buffer's end would be shorter than 32.
    while (std::getline(lines, line))
        if (line.rfind("WARNING", 0) != 0) {
            EXPECT_EQ(line.size(), 32u) << line;
        }
}

TEST_F(RomLoading, OptionalRegionIsSkippedWithoutSoundAndLaterRegionsKeepTheirNumbers) {
    write_file(roms / "g/a.bin", "aaaa");
    write_file(roms / "g/c.bin", "cccc");
    // missing.bin is never written, so a load that tried the optional region would fail. That
    // makes the first result proof of the skip and the second, with sound on, proof that the
    // region is wanted.
    const RomModule list[] = {
        ROM_REGION(4),
        ROM_LOAD("a.bin", 0, 4, reference_crc32("aaaa")),
        ROM_REGION(4, ROM_REGION_OPTIONAL),
        ROM_LOAD("missing.bin", 0, 4, 0),
        ROM_REGION(4),
        ROM_LOAD("c.bin", 0, 4, reference_crc32("cccc")),
        ROM_END(),
    };
    active_machine->sample_rate = 0;
    ASSERT_EQ(load(list), 0) << out;
    EXPECT_EQ(region_bytes(0), "aaaa");
    // The skipped region keeps its number and stays empty, so c.bin is still found in region 2 and
    // not in region 1.
    EXPECT_EQ(active_machine->memory_region[1], nullptr);
    EXPECT_EQ(region_bytes(2), "cccc");

    free_all_regions();
    active_machine->sample_rate = 22050;
    EXPECT_EQ(load(list), 1) << "with sound the optional region is loaded";
}

TEST_F(RomLoading, NoFixLayerClearsTheStartOfRegionOne) {
    write_file(roms / "g/a.bin", "aaaa");
    // Four bytes more than the 0x20000 that are cleared, to show where the clearing stops.
    write_file(roms / "g/s.bin", std::string(0x20004, 's'));
    const RomModule list[] = {ROM_REGION(4), ROM_LOAD("a.bin", 0, 4, reference_crc32("aaaa")),
                              ROM_REGION(0x20004), ROM_LOAD("s.bin", 0, 0x20004, 0), ROM_END()};
    neogeo_options.nosfix = 1;
    ASSERT_EQ(load(list), 0);
    EXPECT_EQ(region_bytes(1), std::string(0x20000, '\0') + "ssss");
    EXPECT_EQ(region_bytes(0), "aaaa");
}

TEST_F(RomLoading, RomListCountsContinuationsAndRestartsAtReload) {
    // a.bin adds up its three pieces: 0x10 + 0x10 + 0x08 = 40 bytes. For b.bin the reload starts
    // the count again, so 8 is shown and not 0x20 or 0x28. Region rows give no line, and a name
    // wider than its column is printed whole and pushes the size to the right.
    const RomModule list[] = {
        ROM_REGION(0x100),
        ROM_LOAD("a.bin", 0, 0x10, 0xabcdef01),
        ROM_CONTINUE(0x20, 0x10),
        ROM_CONTINUE(0x40, 0x08),
        ROM_LOAD("b.bin", 0x80, 0x20, 0),
        ROM_RELOAD(0xa0, 0x08),
        ROM_REGION(0x10),
        ROM_LOAD_EVEN("averyveryverylongname.bin", 0, 4, 2),
        ROM_END(),
    };
    ConsoleCapture console;
    print_rom_list(list, "g");
    EXPECT_EQ(console.out(), "This is the list of the ROMs required for driver \"g\".\n"
                             "Name              Size       Checksum\n"
                             "a.bin              40 bytes  abcdef01\n"
                             "b.bin               8 bytes  00000000\n"
                             "averyveryverylongname.bin        4 bytes  00000002\n");
}

} // namespace

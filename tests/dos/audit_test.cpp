// The ROM and sample audit on small sets made on disk: the status of each file, the lines printed, the
// parent-only clone, lists that cannot be audited and sample sets shared between games.
#include "dos/audit.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "../file_helpers.h"
#include "crc_forge.h"
#include "dos/fileio.h"

using test_files::ScratchDir;
using test_files::write_file;

namespace {

// Each test puts small files in a scratch directory, describes a game with row tables or sample
// lists, and runs the audit on it. Checksums are chosen first and the file contents forged to
// match, so the tables can use made-up CRCs. The audit functions fill records or return a code,
// while the printing functions send text through capture_print, which appends to the shared string
// below. SetUp empties that string before each test, and a test that checks later output on its
// own must clear it again.
std::string printed;

// Appends, so several calls build one text in order. Text beyond 511 characters would be cut in
// the string, though the returned count is still the full length that vsnprintf reports.
int capture_print(const char *format, ...) {
    va_list args;
    va_start(args, format);
    char line[512];
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    printed += line;
    return n;
}

constexpr uint32_t PARENT_CRC = 0x11111111;
constexpr uint32_t PIECES_CRC = 0x22222222;
constexpr uint32_t LONG_CRC = 0x33333333;
constexpr uint32_t WRONG_CRC = 0x44444444;
constexpr uint32_t MISSING_CRC = 0x55555555;

constexpr RomModule parent_roms[] = {
    ROM_REGION(0x1000),
    ROM_LOAD("shared.rom", 0, 0x100, PARENT_CRC),
    ROM_END(),
};

// Seven files in two regions. The continuation row adds to the length of pieces.rom, 0x80 + 0x80 =
// 0x100, while the reload row adds nothing. The two nodump rows carry CRC 0, which the audit
// prints as having no good dump.
constexpr RomModule clone_roms[] = {
    ROM_REGION(0x1000),
    ROM_LOAD("shared.rom", 0, 0x100, PARENT_CRC),
    ROM_LOAD_ODD("pieces.rom", 0x101, 0x80, PIECES_CRC),
    ROM_CONTINUE(0x400, 0x80 | ROM_LOAD_FLAG_INTERLEAVE),
    ROM_RELOAD(0x800, 0x80),
    ROM_REGION(0x1000),
    ROM_LOAD("long.rom", 0, 0x100, LONG_CRC),
    ROM_LOAD("wrong.rom", 0x100, 0x100, WRONG_CRC),
    ROM_LOAD("nodump.rom", 0x200, 0x100, 0),
    ROM_LOAD("nodumplen.rom", 0x300, 0x100, 0),
    ROM_LOAD("missing.rom", 0x400, 0x100, MISSING_CRC),
    ROM_END(),
};

// Shares one row with the parent and adds own.rom, so only own.rom can show that the clone has a
// set of its own.
constexpr RomModule own_roms[] = {
    ROM_REGION(0x1000),
    ROM_LOAD("shared.rom", 0, 0x100, PARENT_CRC),
    ROM_LOAD("own.rom", 0x100, 0x100, 0x66666666),
    ROM_END(),
};

// Each of these three lists breaks one rule: a load before any region, a continuation with no load
// to continue, and a named row of length 0.
constexpr RomModule starts_with_load[] = {ROM_LOAD("a.rom", 0, 0x100, 1), ROM_END()};
constexpr RomModule region_starts_with_continue[] = {ROM_REGION(0x1000), ROM_CONTINUE(0, 0x100), ROM_END()};
constexpr RomModule named_row_without_length[] = {ROM_REGION(0x1000), ROM_LOAD("a.rom", 0, 0, 1), ROM_END()};

// Keeps the pointers it is given, so the tables, the parent and the sample arrays must outlive the
// entry. Fields not set here stay zero.
GameEntry game(const char *name, const RomModule *rom, const GameEntry *parent = nullptr,
               const char *const *samples = nullptr) {
    GameEntry g{};
    g.name = name;
    g.description = name;
    g.rom = rom;
    g.clone_of = parent;
    g.sample_names = samples;
    return g;
}

class Audit : public ::testing::Test {
  protected:
    void SetUp() override {
        init_search_paths(root.path().c_str(), root.path().c_str());
        set_romdir_name(nullptr);
        printed.clear();
    }
    // Callers name set directories that do not exist yet, so this relies on write_file to create
    // them.
    void put(const std::string &path, size_t length, uint32_t crc) {
        write_file(root / path, crc_forge::bytes_with_crc32(length, crc, uint32_t(path.size())));
    }
    ScratchDir root;
};

} // namespace

TEST_F(Audit, EachFileGetsItsStatusAndProblemsArePrinted) {
    put("tparent/shared.rom", 0x100, PARENT_CRC);
    put("tclone/pieces.rom", 0x100, PIECES_CRC); // load and continuation rows: 0x80 + 0x80
    put("tclone/long.rom", 0x180, LONG_CRC);     // the right CRC, the wrong length
    put("tclone/wrong.rom", 0x100, 0x0badf00d);
    put("tclone/nodump.rom", 0x100, 0x12345678);
    // Both length and CRC are off here, which shows that the length is judged first.
    put("tclone/nodumplen.rom", 0x10, 0x12345678);
    const GameEntry parent = game("tparent", parent_roms);
    const GameEntry clone = game("tclone", clone_roms, &parent);

    const AuditRecord *records = nullptr;
    // One record per named file in table order; continuation and reload rows get no record.
    ASSERT_EQ(audit_game_roms(&clone, &records), 7);
    struct Expected {
        const char *name;
        uint32_t expected_length, found_length, found_crc;
        int status;
    };
    // For a file that is not found, the length is 0 but the CRC field holds the expected value,
    // not 0.
    const Expected expected[] = {
        {"shared.rom", 0x100, 0x100, PARENT_CRC, AUDIT_GOOD}, // from the parent's set
        {"pieces.rom", 0x100, 0x100, PIECES_CRC, AUDIT_GOOD},
        {"long.rom", 0x100, 0x180, LONG_CRC, AUDIT_WRONG_LENGTH},
        {"wrong.rom", 0x100, 0x100, 0x0badf00d, AUDIT_WRONG_CRC},
        {"nodump.rom", 0x100, 0x100, 0x12345678, AUDIT_WRONG_CRC},
        {"nodumplen.rom", 0x100, 0x10, 0x12345678, AUDIT_WRONG_LENGTH},
        {"missing.rom", 0x100, 0, MISSING_CRC, AUDIT_NOT_FOUND},
    };
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(records[i].name, expected[i].name);
        EXPECT_EQ(records[i].expected_length, expected[i].expected_length) << expected[i].name;
        EXPECT_EQ(records[i].found_length, expected[i].found_length) << expected[i].name;
        EXPECT_EQ(records[i].found_crc, expected[i].found_crc) << expected[i].name;
        EXPECT_EQ(records[i].status, expected[i].status) << expected[i].name;
    }

    // The code 2 means that problems were printed. Good files print no line, and an expected CRC
    // of 0 outranks the status: nodump.rom and nodumplen.rom differ in status but get the same
    // text.
    EXPECT_EQ(print_game_rom_audit(&clone, capture_print), 2);
    EXPECT_EQ(printed, "tclone  : long.rom         256 bytes 33333333 INCORRECT LENGTH:      384\n"
                       "tclone  : wrong.rom        256 bytes 44444444 INCORRECT CHECKSUM: 0badf00d\n"
                       "tclone  : nodump.rom       256 bytes NO GOOD DUMP EXISTS\n"
                       "tclone  : nodumplen.rom     256 bytes NO GOOD DUMP EXISTS\n"
                       "tclone  : missing.rom      256 bytes 55555555 NOT FOUND\n");
}

TEST_F(Audit, CompleteSetPrintsNothing) {
    put("tparent/shared.rom", 0x100, PARENT_CRC);
    const GameEntry parent = game("tparent", parent_roms);
    EXPECT_EQ(print_game_rom_audit(&parent, capture_print), 0);
    EXPECT_EQ(printed, "");
}

TEST_F(Audit, CloneWithOnlyItsParentsFilesIsNoSetOfItsOwn) {
    put("tparent/shared.rom", 0x100, PARENT_CRC);
    // The directory exists but is empty, so the result does not come from a missing set. The
    // parent's shared.rom is found, own.rom is not, and the code is 3 with no line for own.rom.
    std::filesystem::create_directories(root / "town");
    const GameEntry parent = game("tparent", parent_roms);
    const GameEntry clone = game("town", own_roms, &parent);
    EXPECT_EQ(print_game_rom_audit(&clone, capture_print), 3);
    EXPECT_EQ(printed, "");

    // The same entry is audited again, so the result must come from the disk and not from the
    // earlier call.
    put("town/own.rom", 0x100, 0x66666666);
    EXPECT_EQ(print_game_rom_audit(&clone, capture_print), 0);
}

TEST_F(Audit, SetsThatCannotBeAudited) {
    std::filesystem::create_directories(root / "tbad");
    // The first three lists fail although their directory exists; the fourth is a valid list whose
    // directory is absent. That way each case has a single cause.
    const RomModule *lists[] = {starts_with_load, region_starts_with_continue, named_row_without_length,
                                parent_roms};
    const char *names[] = {"tbad", "tbad", "tbad", "tnoset"};
    for (int i = 0; i < 4; i++) {
        const GameEntry g = game(names[i], lists[i]);
        const AuditRecord *records = nullptr;
        EXPECT_EQ(audit_game_roms(&g, &records), 0) << i;
        EXPECT_EQ(print_game_rom_audit(&g, capture_print), 1) << i;
    }
    EXPECT_EQ(printed, "");
}

TEST_F(Audit, SamplesAreLookedForInTheGamesSetThenTheSharedOne) {
    // The leading star marks the name of the shared set; it is not a sample to look for.
    const char *const shared_samples[] = {"*tshared", "own.sam", "common.sam", "", "lost.sam", nullptr};
    const char *const plain_samples[] = {"a.sam", nullptr};
    const char *const no_samples[] = {nullptr};
    write_file(root / "tsamp/own.sam", "ZARV");
    write_file(root / "tshared/common.sam", "ZARV");

    const GameEntry with_shared = game("tsamp", nullptr, nullptr, shared_samples);
    EXPECT_EQ(print_game_sample_audit(&with_shared, capture_print), 2);
    EXPECT_EQ(printed, "tsamp   : lost.sam NOT FOUND\n");

    // The line for lost.sam is still in the string, and the last check needs it empty.
    printed.clear();
    const GameEntry without_set = game("tnosamp", nullptr, nullptr, plain_samples);
    const std::string *missing = nullptr;
    // A missing sample directory gives -1 here, and the printing function turns that into 1
    // without a line.
    EXPECT_EQ(audit_game_samples(&without_set, &missing), -1);
    EXPECT_EQ(print_game_sample_audit(&without_set, capture_print), 1);
    // Having no samples to look for counts as complete, whether the list is empty or null: the
    // code is 0, not 1.
    const GameEntry empty_list = game("tsamp", nullptr, nullptr, no_samples);
    const GameEntry no_list = game("tsamp", nullptr);
    EXPECT_EQ(print_game_sample_audit(&empty_list, capture_print), 0);
    EXPECT_EQ(print_game_sample_audit(&no_list, capture_print), 0);
    EXPECT_EQ(printed, "");
}

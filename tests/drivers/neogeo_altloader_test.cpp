// The alternative sprite loader against the normal path: a sprite set made here is loaded once by the ROM
// loader followed by the video start's 64-byte shuffle, once handed over to the alternative loader; both
// must give the same bytes in regions 2 and 3, for plain files and for files in two swapped halves. Then
// its bookkeeping: missing files, too many files, long names and a set larger than its regions.
#include "drivers/neogeo_altloader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../file_helpers.h"
#include "dos/fileio.h"
#include "drivers/neogeo.h"
#include "drivers/neogeo_video.h"
#include "neogeo_fixture_run.h"
#include "romload.h"

using namespace test_files;

namespace {

std::string region_bytes(int region) {
    return std::string(reinterpret_cast<char *>(active_machine->memory_region[region]),
                       size_t(active_machine->memory_region_length[region]));
}

class AltLoader : public ::testing::Test {
  protected:
    void SetUp() override {
        close_standard_input();
        set_romdir_name(nullptr);
        init_search_paths(roms.path().c_str(), "");
        active_machine->sample_rate = 22050;
        neogeo_options.nosfix = 0;
        neogeo_options.altloader = 0;
    }
    void TearDown() override {
        free_regions();
        neogeo_options.altloader = 0;
        active_machine->game = nullptr;
    }
    void free_regions() {
        for (int i = 0; i < MAX_MEMORY_REGIONS; i++) {
            std::free(active_machine->memory_region[i]);
            active_machine->memory_region[i] = nullptr;
            active_machine->memory_region_length[i] = 0;
        }
    }
    // Loads the list with the option as given; regions 2 and 3 as one string (empty when the load failed).
    std::string load(const std::vector<RomModule> &list, int altloader) {
        free_regions();
        neogeo_options.altloader = altloader;
        game = GameEntry{};
        game.name = "spr";
        game.rom = list.data();
        active_machine->game = &game;
        ConsoleCapture console;
        result = readroms();
        out = console.out();
        if (result != 0) return {};
        return region_bytes(NEOGEO_REGION_SPRITES_A) + region_bytes(NEOGEO_REGION_SPRITES_B);
    }
    // The normal path: the loaded regions shuffled in 64-byte blocks, as the video start does.
    std::string normal(const std::vector<RomModule> &list) {
        std::string loaded = load(list, 0);
        EXPECT_EQ(result, 0) << out;
        const uint32_t half = uint32_t(loaded.size() / 2);
        neogeo_shuffle_sprite_blocks(active_machine->memory_region[NEOGEO_REGION_SPRITES_A],
                                     active_machine->memory_region[NEOGEO_REGION_SPRITES_B], half / 64, 64);
        return region_bytes(NEOGEO_REGION_SPRITES_A) + region_bytes(NEOGEO_REGION_SPRITES_B);
    }
    void file(const char *name, size_t length, uint32_t seed) {
        write_file(roms / (std::string("spr/") + name), pattern_bytes(length, seed));
    }

    ScratchDir roms;
    GameEntry game{};
    int result = -1;
    std::string out;
};

// Regions 0 and 1 stand in for the program and fix ROMs; only 2 and 3 matter here.
std::vector<RomModule> sprite_list(uint32_t region, std::vector<RomModule> a, std::vector<RomModule> b) {
    std::vector<RomModule> list = {ROM_REGION(0x100), ROM_REGION(0x100), ROM_REGION(region)};
    list.insert(list.end(), a.begin(), a.end());
    list.push_back(ROM_REGION(region));
    list.insert(list.end(), b.begin(), b.end());
    list.push_back(ROM_END());
    return list;
}

TEST_F(AltLoader, PlainFilesGiveTheSameSpritesAsTheNormalPath) {
    constexpr uint32_t L = 0x1000;
    file("c1", L, 1);
    file("c2", L, 2);
    file("c3", L, 3);
    file("c4", L, 4);
    const auto list = sprite_list(2 * L, {ROM_LOAD("c1", 0, L, 0), ROM_LOAD("c3", L, L, 0)},
                                  {ROM_LOAD("c2", 0, L, 0), ROM_LOAD("c4", L, L, 0)});
    const std::string expected = normal(list);
    const std::string placed = load(list, 1);
    ASSERT_EQ(result, 0) << out;
    EXPECT_TRUE(placed == expected);
    EXPECT_EQ(out.find("WRONG"), std::string::npos) << "no checks on these files";
    for (const char *name : {"c1", "c3", "c2", "c4"})
        EXPECT_NE(out.find(std::string("Loading ") + name + "\n"), std::string::npos) << name;
}

TEST_F(AltLoader, SwappedHalvesGiveTheSameSpritesAsTheNormalPath) {
    constexpr uint32_t L = 0x800; // each half
    struct Case {
        const char *what;
        bool last_plain; // the last file of each region has no continuation
    };
    for (const Case c : {Case{"every file continued", false}, Case{"the last files whole", true}}) {
        file("c1", 2 * L, 11);
        file("c2", 2 * L, 12);
        file("c3", c.last_plain ? L : 2 * L, 13);
        file("c4", c.last_plain ? L : 2 * L, 14);
        // The file's first half lies after its second in the region.
        auto swapped = [](const char *name, uint32_t at) {
            return std::vector<RomModule>{ROM_LOAD(name, at + L, L, 0), ROM_CONTINUE(at, L)};
        };
        std::vector<RomModule> a = swapped("c1", 0), b = swapped("c2", 0);
        std::vector<RomModule> a2 =
            c.last_plain ? std::vector<RomModule>{ROM_LOAD("c3", 2 * L, L, 0)} : swapped("c3", 2 * L);
        std::vector<RomModule> b2 =
            c.last_plain ? std::vector<RomModule>{ROM_LOAD("c4", 2 * L, L, 0)} : swapped("c4", 2 * L);
        a.insert(a.end(), a2.begin(), a2.end());
        b.insert(b.end(), b2.begin(), b2.end());
        const uint32_t region = c.last_plain ? 3 * L : 4 * L;
        const auto list = sprite_list(region, a, b);
        const std::string expected = normal(list);
        const std::string placed = load(list, 1);
        ASSERT_EQ(result, 0) << c.what << "\n" << out;
        EXPECT_TRUE(placed == expected) << c.what;
        EXPECT_EQ(out.find("Starting from top : c3\n") != std::string::npos, c.last_plain) << c.what << out;
        EXPECT_EQ(out.find("Starting from top : c4\n") != std::string::npos, c.last_plain) << c.what;
    }
}

TEST_F(AltLoader, AMissingFileLeavesItsTilesEmpty) {
    constexpr uint32_t L = 0x400;
    file("c1", L, 1);
    file("c2", L, 2);
    const auto list = sprite_list(L, {ROM_LOAD("c1", 0, L, 0)}, {ROM_LOAD("c2", 0, L, 0)});
    const std::string expected = normal(list);
    std::filesystem::remove(roms / "spr/c2");
    const std::string placed = load(list, 1);
    ASSERT_EQ(result, 0);
    EXPECT_NE(out.find("Error loading c2\n"), std::string::npos) << out;
    for (size_t tile = 0; tile < placed.size() / 128; tile++) {
        EXPECT_EQ(placed.substr(tile * 128, 64), expected.substr(tile * 128, 64)) << "odd half of " << tile;
        EXPECT_EQ(placed.substr(tile * 128 + 64, 64), std::string(64, '\0')) << "even half of " << tile;
    }
}

TEST_F(AltLoader, APieceBeyondTheRegionsIsRefused) {
    constexpr uint32_t L = 0x400;
    file("c1", L, 1);
    file("c2", 4 * L, 2); // listed longer than its region holds
    const auto list = sprite_list(L, {ROM_LOAD("c1", 0, L, 0)}, {ROM_LOAD("c2", 0, 4 * L, 0)});
    load(list, 1);
    EXPECT_EQ(result, 1);
    EXPECT_NE(out.find("Error in RomModule definition: c1 out of memory region space\n"), std::string::npos)
        << out;
    EXPECT_EQ(active_machine->memory_region[NEOGEO_REGION_SPRITES_A], nullptr)
        << "the failed load freed them";
}

TEST_F(AltLoader, KeepsThirtyFilesAndWholeNames) {
    // 19 characters fit the list; a longer name is kept whole too.
    const std::string names[] = {"abcdefghijklmnopqrs", "abcdefghijklmnopqrstuvwxyz.bin"};
    constexpr uint32_t L = 0x100;
    for (size_t i = 0; i < 2; i++)
        file(names[i].c_str(), L, uint32_t(i + 5));
    const auto list =
        sprite_list(L, {ROM_LOAD(names[0].c_str(), 0, L, 0)}, {ROM_LOAD(names[1].c_str(), 0, L, 0)});
    const std::string expected = normal(list);
    EXPECT_TRUE(load(list, 1) == expected) << out;

    ConsoleCapture console;
    altloader_clear();
    for (int i = 0; i < ALTLOADER_MAX_ROMS + 1; i++)
        altloader_add_rom("x", 0);
    altloader_clear();
    EXPECT_EQ(console.out(), "Too many roms.\n");
}

// The demo cartridge with its sprite files handed over: the video draws from the same sprite tiles as on the
// normal path, once its start has prepared them. (Two runs of the cartridge do not give the same pictures:
// it shows the calendar.) The handed-over files are found only under the game's own name, so they are
// copied into a directory of that name.
TEST(AltLoaderDemo, TheCartridgeDrawsFromTheSameTiles) {
    ScratchDir dir;
    for (const char *name : {"zarvc1.bin", "zarvc2.bin"})
        write_file(dir / (std::string("ttbb/") + name),
                   read_file(std::string(NEOGEO_FIXTURE_DIR "/roms/neogeo/") + name));
    const std::string rompath = std::string(NEOGEO_FIXTURE_DIR "/roms;") + dir.path();
    static std::string *tiles;
    std::string shown[2];
    for (int altloader : {0, 1}) {
        FixtureRunner runner(dir.path());
        init_search_paths(rompath.c_str(), "");
        neogeo_options.altloader = altloader;
        tiles = &shown[altloader];
        FixtureRunner::each_frame = [] {
            if (tiles->empty())
                *tiles = region_bytes(NEOGEO_REGION_SPRITES_A) + region_bytes(NEOGEO_REGION_SPRITES_B);
        };
        ConsoleCapture console;
        FixtureResult r = runner.run("ttbb", 5);
        const std::string out = console.out();
        FixtureRunner::each_frame = nullptr;
        neogeo_options.altloader = 0;
        ASSERT_EQ(r.status, 0) << out;
        if (altloader) {
            EXPECT_NE(out.find("Loading zarvc2.bin\n"), std::string::npos) << out;
        }
    }
    ASSERT_EQ(shown[0].size(), 0x800u);
    EXPECT_TRUE(shown[0] == shown[1]);
    EXPECT_NE(shown[0], std::string(0x800, '\0'));
}

} // namespace

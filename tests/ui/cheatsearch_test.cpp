// The memory search over a small machine whose RAM, bank and handler areas are mapped through the memory
// system: every kind's rule over memory that changes between steps, restoring a step, the areas each speed
// takes, the results screen and the watches with their address stepping; then a search on the demo
// cartridge's own work RAM.
#include "ui/cheatsearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../drivers/neogeo_fixture_run.h"
#include "../file_helpers.h"
#include "cheat_screens.h"
#include "drivers/neogeo.h"
#include "ui/cheatfile.h"
#include "ui/cheatlist.h"
#include "ui/cheatscreen.h"

namespace {

constexpr uint32_t Z80 = CPU_Z80;

// CPU 0: ROM, eight bytes of RAM at 0x8000, a bank at 0xc000 (its bytes apart from the region) and a
// handler at 0xe000.
uint8_t bank_bytes[0x10];
// Each address answers with a different value, 0x40 at 0xe000 up to 0x43 at 0xe003, so a match
// shows which offset was read.
uint32_t handler_read(uint32_t offset) {
    return 0x40 + offset;
}
// Writes are dropped, so the values of this area stay the same in all tests.
void handler_write(uint32_t, uint32_t) {}
const ReadMapEntry reads[] = {{0x0000, 0x7fff, MAP_ROM},
                              {0x8000, 0x8007, MAP_RAM},
                              {0xc000, 0xc00f, MAP_BANK1},
                              {0xe000, 0xe003, handler_read},
                              {MAP_END}};
const WriteMapEntry writes[] = {{0x0000, 0x7fff, MAP_ROM},
                                {0x8000, 0x8007, MAP_RAM},
                                {0xc000, 0xc00f, MAP_BANK1},
                                {0xe000, 0xe003, handler_write},
                                {MAP_END}};

constexpr int RAM = 0x8000;

// The search keeps its state in globals, so each test starts it with cheat_init and ends it with
// cheat_stop. The tests change memory directly between the steps, which stands for a game running
// between two checks.
class CheatSearch : public CheatScreens {
  protected:
    MemoryMachine machine{{memory_cpu(Z80, 0, reads, writes)}, {0x10000}};

    void SetUp() override {
        ASSERT_EQ(machine.init(), 1);
        // The area at 0xc000 is read through this pointer, so it has to be set before a search
        // looks at the bank.
        bank_base[1] = bank_bytes;
        // The bytes are filled anew for each test, because some tests change them. Values from
        // 0x90 to 0x9f also stay clear of the small numbers that the value searches look for in
        // RAM.
        for (int i = 0; i < 0x10; i++)
            bank_bytes[i] = uint8_t(0x90 + i);
        cheat_init();
    }
    void TearDown() override { cheat_stop(); }

    // The bytes go straight into the CPU's region. A list shorter than eight leaves the remaining
    // bytes as they were.
    void ram(std::vector<int> bytes) {
        for (size_t i = 0; i < bytes.size(); i++)
            machine.region(0)[RAM + i] = uint8_t(bytes[i]);
    }
    // A search of that kind over the RAM and the bank (speed 1).
    int begin(int kind, int start_value) {
        // The order matters: the speed decides which areas are built, the tables are allocated for
        // those areas, and only then can the first snapshot be taken. The result is the number of
        // matches, and a start value of -1 means that the value is unknown and every byte is kept.
        cheat_search_speed = 1;
        cheat_search_kind = kind;
        cheat_search_areas_build();
        EXPECT_EQ(cheat_search_alloc(), 0);
        return cheat_search_initialize(start_value);
    }
    // The RAM addresses still candidates.
    static std::vector<int> ram_candidates() {
        // A nonzero flag marks a byte that is still a candidate, and flag i belongs to address
        // row.start + i, with row.end included. The first row without a buffer ends the table.
        // Bank addresses are left out and RAM is reported from 0, so 0x8002 comes back as 2.
        std::vector<int> found;
        for (const CheatSearchRow &row : cheat_search_tables[CHEAT_TABLE_FLAGS].row) {
            if (row.buffer == nullptr) break;
            for (int i = 0; i <= row.end - row.start; i++)
                if (row.buffer[i] != 0 && row.start + i >= RAM && row.start + i < RAM + 8)
                    found.push_back(row.start + i - RAM);
        }
        return found;
    }
};

using Offsets = std::vector<int>;

TEST_F(CheatSearch, EachKindKeepsTheCandidatesItsRuleAllows) {
    struct Step {
        std::vector<int> memory; // RAM before the step
        // The meaning depends on the kind: the new value for lives, the signed change for a timer,
        // 0, 1 or 2 for less, equal or greater for energy, and for the changed kind 1 for changed
        // and 0 for unchanged. For status bits, 1 asks for flipped bits.
        int answer;
        Offsets kept; // RAM offsets still candidates after it
    };
    struct Case {
        const char *what;
        int kind;
        std::vector<int> memory; // RAM at the start
        int start_value;         // -1: unknown
        Offsets kept_at_start;
        std::vector<Step> steps;
    };
    // A byte that was dropped never returns. In the second lives step offsets 4 and 5 hold 1 and
    // 0, which would fit the answer 1, but they went out earlier. Timer changes wrap within a
    // byte, so 0 to 255 counts as -1. A lives search for 0 does not wrap, so 255 is not taken as
    // one less. With a known start the timer keeps only exact matches: 60 stays and 59 goes.
    const Case cases[] = {
        {"lives keep the value and one less",
         CHEAT_SEARCH_VALUE,
         {3, 2, 4, 3, 1, 0, 3, 9},
         3,
         {0, 1, 3, 6},
         {{{2, 2, 4, 1, 1, 0, 3, 9}, 2, {0, 1, 3}}, {{1, 0, 4, 1, 1, 0, 3, 9}, 1, {0, 1, 3}}}},
        {"a lives search for 0 keeps only 0", CHEAT_SEARCH_VALUE, {0, 255, 1, 0, 5, 5, 5, 5}, 0, {0, 3}, {}},
        {"timer differences count from the last check",
         CHEAT_SEARCH_TIMER,
         {10, 10, 10, 0, 7, 7, 7, 7},
         -1,
         {0, 1, 2, 3, 4, 5, 6, 7},
         {{{9, 10, 8, 255, 6, 7, 7, 5}, -1, {0, 3, 4}}, {{8, 10, 8, 254, 6, 7, 7, 5}, -1, {0, 3}}}},
        {"timer with a starting value",
         CHEAT_SEARCH_TIMER,
         {60, 60, 59, 0, 0, 0, 0, 0},
         60,
         {0, 1},
         {{{58, 61, 59, 0, 0, 0, 0, 0}, -2, {0}}, {{60, 61, 59, 0, 0, 0, 0, 0}, 2, {0}}}},
        {"energy less, then equal, then greater than the last check",
         CHEAT_SEARCH_ENERGY,
         {50, 50, 50, 50, 50, 50, 50, 50},
         -1,
         {0, 1, 2, 3, 4, 5, 6, 7},
         {{{40, 50, 60, 30, 30, 30, 49, 51}, 0, {0, 3, 4, 5, 6}},
          {{40, 50, 60, 30, 31, 29, 49, 51}, 1, {0, 3, 6}},
          {{41, 50, 60, 30, 31, 29, 50, 51}, 2, {0, 6}}}},
        {"status bits: same keeps any bit still as at the start, opposite any bit flipped",
         CHEAT_SEARCH_BIT,
         {0x0f, 0x00, 0xff, 0x80, 0, 0, 0, 0},
         -1,
         {0, 1, 2, 3, 4, 5, 6, 7},
         {{{0xf0, 0x01, 0x00, 0x80, 0xff, 0, 0, 0}, 1, {0, 1, 2, 4}},
          // Only the bits that flipped before are looked at: byte 1's bit 0, byte 4's eight bits.
          {{0x0f, 0x00, 0x00, 0x80, 0xfe, 0, 0, 0}, 1, {2, 4}}}},
        {"changed or not compares with the start, not with the last check",
         CHEAT_SEARCH_CHANGED,
         {1, 2, 3, 4, 5, 6, 7, 8},
         -1,
         {0, 1, 2, 3, 4, 5, 6, 7},
         {{{1, 9, 3, 9, 5, 9, 7, 9}, 1, {1, 3, 5, 7}},
          {{1, 2, 3, 9, 5, 6, 7, 9}, 0, {1, 5}},
          {{1, 2, 3, 9, 5, 6, 7, 9}, 1, {}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The memory has to be in place before the search starts, since the start takes the values
        // that later steps compare with. For the same reason each step writes its memory before it
        // narrows.
        ram(c.memory);
        begin(c.kind, c.start_value);
        EXPECT_EQ(ram_candidates(), c.kept_at_start);
        for (const Step &step : c.steps) {
            ram(step.memory);
            cheat_search_narrow(step.answer);
            EXPECT_EQ(ram_candidates(), step.kept);
        }
    }
}

// The total is the eight RAM bytes plus the sixteen of the bank; ROM and the handler area do not
// belong to speed 1. One byte is then changed in each of the two areas, so two matches remain and
// the previous count keeps the 24.
TEST_F(CheatSearch, UnknownStartCountsEveryByteOfTheAreasAndStepsCountWhatIsLeft) {
    ram({5, 5, 5, 5, 5, 5, 5, 5});
    EXPECT_EQ(begin(CHEAT_SEARCH_CHANGED, -1), 8 + 16);
    EXPECT_EQ(cheat_match_count, 24);
    ram({5, 6, 5, 5, 5, 5, 5, 5});
    bank_bytes[3] ^= 1;
    EXPECT_EQ(cheat_search_narrow(1), 2);
    EXPECT_EQ(cheat_match_count, 2);
    EXPECT_EQ(cheat_match_count_previous, 24);
}

TEST_F(CheatSearch, BytesAreReadAsTheCpuSeesThemThroughBanksAndHandlers) {
    // The bank does not lie behind the region at 0xc000: only the memory system knows where it is.
    machine.region(0)[0xc005] = 0x33;
    bank_bytes[5] = 0x77;
    bank_bytes[6] = 0x33;
    // Speed 0 takes all areas, which brings the handler area into the search.
    cheat_search_speed = 0;
    cheat_search_kind = CHEAT_SEARCH_VALUE;
    cheat_search_areas_build();
    ASSERT_EQ(cheat_search_alloc(), 0);
    // The lower bound leaves out ROM and RAM, whose contents this test does not set.
    auto candidates_from = [](int low) {
        std::vector<int> found;
        for (const CheatSearchRow &row : cheat_search_tables[CHEAT_TABLE_FLAGS].row) {
            if (row.buffer == nullptr) break;
            for (int i = 0; i <= row.end - row.start; i++)
                if (row.buffer[i] != 0 && row.start + i >= low) found.push_back(row.start + i);
        }
        return found;
    };
    // Each new start sets the candidates afresh in the same tables, so the three searches need
    // only one allocation.
    cheat_search_initialize(0x77);
    EXPECT_EQ(candidates_from(0xc000), (std::vector<int>{0xc005}));
    cheat_search_initialize(0x34);
    EXPECT_EQ(candidates_from(0xc000), (std::vector<int>{0xc006}));
    cheat_search_initialize(0x42); // the handler answers 0x40 + offset
    // A value search keeps the number and one less: offset 2 answers 0x42 and offset 1 answers
    // 0x41.
    EXPECT_EQ(candidates_from(0xe000), (std::vector<int>{0xe001, 0xe002}));
}

TEST_F(CheatSearch, EachSpeedTakesItsAreas) {
    // The copy is linked to the Neo Geo BIOS entry as its parent, which is what makes speed 2
    // treat it as a Neo Geo game. The real entry stays unchanged.
    GameEntry neogeo_game = *current_game;
    neogeo_game.clone_of = &neogeo_bios_entry;
    const GameEntry *plain_game = current_game;
    struct Case {
        const char *what;
        int speed;
        bool neogeo;
        std::vector<int> selected; // areas selected by hand
        std::vector<int> starts;
    };
    const Case cases[] = {
        {"all memory", 0, false, {}, {0x0000, 0x8000, 0xc000, 0xe000}},
        {"RAM and banks", 1, false, {}, {0x8000, 0xc000}},
        {"one bank elsewhere is RAM and banks", 2, false, {}, {0x8000, 0xc000}},
        {"one bank on a Neo Geo game is its work RAM bank", 2, true, {}, {0xc000}},
        {"by hand", 3, false, {0, 3}, {0x0000, 0xe000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        current_game = c.neogeo ? &neogeo_game : plain_game;
        cheat_search_speed = c.speed;
        // The areas are built after the game and the speed are set, and the selection by hand
        // follows the build. The allocation comes last because it makes rows only for the areas
        // chosen by then.
        cheat_search_areas_build();
        for (int a : c.selected)
            cheat_search_areas[a].selected = 1;
        ASSERT_EQ(cheat_search_alloc(), 0);
        std::vector<int> starts;
        for (const CheatSearchRow &row : cheat_search_tables[CHEAT_TABLE_START].row) {
            if (row.buffer == nullptr) break;
            starts.push_back(row.start);
        }
        EXPECT_EQ(starts, c.starts);
    }
    // The copy lives only as long as this test, so the global must not keep pointing at it.
    current_game = plain_game;
}

TEST_F(CheatSearch, RestoreGoesBackOneStepOnlyOnce) {
    // The message waits for a key, so the first recorded entry shows the screen while the message
    // is up. The queued space then lets the call return.
    auto restore_says = [&](const char *text) {
        const std::vector<bool> &seen = record([&] { return shows(text); });
        keys({KEY_SPACE});
        cheat_search_restore();
        return !seen.empty() && seen[0];
    };
    // No tables have been allocated yet, so there is nothing to restore.
    EXPECT_TRUE(restore_says("Search not initialised"));
    ram({3, 3, 2, 7, 7, 7, 7, 7});
    begin(CHEAT_SEARCH_VALUE, 3);
    EXPECT_TRUE(restore_says("No Previous Values Saved"));
    EXPECT_EQ(ram_candidates(), (Offsets{0, 1, 2}));
    ram({3, 1, 2, 7, 7, 7, 7, 7});
    // The answer 2 keeps 2 and 1, so offset 0, which still holds 3, drops out. The restore has to
    // bring it back and set the count to 3 again.
    cheat_search_narrow(2);
    EXPECT_EQ(ram_candidates(), (Offsets{1, 2}));
    EXPECT_TRUE(restore_says("Previous Values Correctly Restored"));
    EXPECT_EQ(ram_candidates(), (Offsets{0, 1, 2}));
    EXPECT_EQ(cheat_match_count, 3);
    EXPECT_EQ(cheat_search_kind, CHEAT_SEARCH_VALUE);
    // Only one step is kept, so a second restore reports that and leaves the candidates alone.
    EXPECT_TRUE(restore_says("Previous Values Already Restored"));
    EXPECT_EQ(ram_candidates(), (Offsets{0, 1, 2}));
}

TEST_F(CheatSearch, StartScreenSearchesForTheValueTyped) {
    ram({4, 3, 4, 9, 9, 9, 9, 9});
    // The start screen is given no speed by its keys, so the areas to search are chosen
    // beforehand.
    cheat_search_speed = 1;
    // Lives (the first item), value 4, a key after the result.
    keys({KEY_HOME, KEY_ENTER, KEY_UP, KEY_UP, KEY_UP, KEY_UP, KEY_ENTER, KEY_SPACE});
    cheat_search_start();
    EXPECT_EQ(cheat_search_kind, CHEAT_SEARCH_VALUE);
    EXPECT_EQ(ram_candidates(), (Offsets{0, 1, 2}));
    // The state is 1 after a start, when there is no earlier step to go back to, and 3 once a step
    // has been narrowed.
    EXPECT_EQ(cheat_restore_state, 1);

    // Continue: the new value 3 keeps the bytes now 3 or 2.
    ram({3, 3, 4, 9, 9, 9, 9, 9});
    keys({KEY_UP, KEY_UP, KEY_UP, KEY_ENTER});
    // The number editor starts from 0 again, so three UPs give 3. Offset 2 still holds 4 and drops
    // out.
    cheat_search_continue(1, 0);
    EXPECT_EQ(ram_candidates(), (Offsets{0, 1}));
    EXPECT_EQ(cheat_restore_state, 3);
}

// RAM holds only 1 and the bank 0x90 to 0x9f, so neither 255 nor 254 is found. The kind chosen on
// the screen must then not replace the energy kind set before.
TEST_F(CheatSearch, StartThatFindsNothingKeepsThePreviousKind) {
    ram({1, 1, 1, 1, 1, 1, 1, 1});
    cheat_search_speed = 1;
    cheat_search_kind = CHEAT_SEARCH_ENERGY;
    keys({KEY_HOME, KEY_ENTER, KEY_END, KEY_ENTER, KEY_SPACE}); // lives, value 255
    cheat_search_start();
    EXPECT_EQ(cheat_search_kind, CHEAT_SEARCH_ENERGY);
    EXPECT_EQ(cheat_match_count, 0);
}

TEST_F(CheatSearch, ResultsAddMatchesToTheListAndToTheWatches) {
    ram({7, 1, 7, 1, 1, 1, 1, 1});
    // Offsets 0 and 2 hold 7 and no byte holds 6, so there are exactly two matches, and DOWN
    // selects the second.
    begin(CHEAT_SEARCH_VALUE, 7);
    const int listed = cheat_list_count;
    keys({KEY_DOWN, KEY_F1, KEY_F2, KEY_ESC});
    cheat_search_continue(1, 1);
    ASSERT_EQ(cheat_list_count, listed + 1);
    const CheatEntry &added = cheat_list[listed];
    EXPECT_EQ(added.cpu, 0);
    EXPECT_EQ(added.address, RAM + 2);
    EXPECT_EQ(added.data, 7);
    EXPECT_EQ(added.type, 0);
    EXPECT_EQ(added.maximum, 255);
    EXPECT_STREQ(added.name, "8002 = 07");
    EXPECT_EQ(cheat_watches[0].cpu, 0);
    EXPECT_EQ(cheat_watches[0].address, RAM + 2);
    EXPECT_EQ(cheat_watches_shown, 1);
    EXPECT_EQ(cheat_watches_added, 1);
    // An address of all Fs marks a watch that is not in use.
    EXPECT_EQ(uint32_t(cheat_watches[1].address), 0xffffu);

    // F6 adds both matches, even though 0x8002 is already listed, which makes three new entries in
    // all. F8 fills the next unused watches and leaves watch 0 as it was.
    keys({KEY_F6, KEY_F8, KEY_ESC});
    cheat_search_continue(1, 1);
    EXPECT_EQ(cheat_list_count, listed + 3);
    EXPECT_EQ(cheat_watches[1].address, RAM);
    EXPECT_EQ(cheat_watches[2].address, RAM + 2);
}

TEST(CheatWatchAddress, StepsStayInsideTheCpusAddressMask) {
    TwoBuses buses;
    struct Case {
        int cpu;
        uint32_t address;
        int delta;
        uint32_t result;
    };
    // CPU 0 has a 16-bit address mask and CPU 1 a 24-bit one. A step of one wraps at either end,
    // but a page step that would leave the range does nothing: 0xfeff plus 0x100 gives 0xffff,
    // while 0xff00 stays where it is.
    const Case cases[] = {
        {0, 0xffff, 1, 0x0000},         {0, 0x0000, -1, 0xffff},     {0, 0x1234, 1, 0x1235},
        {0, 0x1234, -1, 0x1233},        {1, 0xffffff, 1, 0x000000},  {1, 0x000000, -1, 0xffffff},
        {1, 0x00ffff, 1, 0x010000},     {0, 0xfeff, 0x100, 0xffff},  {0, 0xff00, 0x100, 0xff00},
        {0, 0x0100, -0x100, 0x0000},    {0, 0x00ff, -0x100, 0x00ff}, {1, 0x10ff00, 0x100, 0x110000},
        {1, 0xffff00, 0x100, 0xffff00},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cheat_watch_address_step(c.cpu, c.address, c.delta), c.result)
            << c.cpu << " " << std::hex << c.address << " " << std::dec << c.delta;
}

TEST_F(CheatSearch, WatchScreenKeysEditTheSelectedWatch) {
    // Watch 1 (unused: all Fs) steps round to 0; watch 2 copies it and steps back past 0 to the top, then a
    // page down; watch 3 is typed in hexadecimal (G is no digit), copied into the first unused watch, then
    // its first digit and its page go up.
    keys({KEY_RIGHT, KEY_DOWN, KEY_ENTER, KEY_LEFT, KEY_LEFT, KEY_PGDN, KEY_DOWN, KEY_F3, KEY_DEL, KEY_8,
          KEY_G, KEY_0, KEY_A, KEY_ENTER, KEY_F4, KEY_1, KEY_PGUP, KEY_ESC});
    cheat_watch_menu();
    // In numbers, the first watch goes from 0xffff to 0. The second copies 0, goes to 0xffff and
    // 0xfffe, and a page down makes it 0xfefe. The third is typed as 80A, and F4 copies it to the
    // fourth before the digit key makes it 0x180a and the page key 0x190a. The fifth is never
    // touched.
    EXPECT_EQ(cheat_watches[0].address, 0x0000);
    EXPECT_EQ(cheat_watches[1].address, 0xfefe);
    EXPECT_EQ(cheat_watches[2].address, 0x190a);
    EXPECT_EQ(cheat_watches[3].address, 0x080a);
    EXPECT_EQ(cheat_watches[4].address, 0xffff);
}

} // namespace

namespace {

// A Z80-like CPU 0 as above and a 68000-like CPU 1 with sixteen bytes of RAM at 0x010000 on its word bus.
const ReadMapEntry reads68[] = {{0x000000, 0x00ffff, MAP_ROM}, {0x010000, 0x01000f, MAP_RAM}, {MAP_END}};
const WriteMapEntry writes68[] = {{0x000000, 0x00ffff, MAP_ROM}, {0x010000, 0x01000f, MAP_RAM}, {MAP_END}};

// With two CPUs the start screen also has to ask which one to search. Each CPU has its own region
// and map, so a mix-up would show in the addresses found.
class CheatSearchTwoCpus : public CheatScreens {
  protected:
    MemoryMachine machine{{memory_cpu(Z80, 0, reads, writes), memory_cpu(CPU_68000, 1, reads68, writes68)},
                          {0x10000, 0x20000}};
    void SetUp() override {
        ASSERT_EQ(machine.init(), 1);
        bank_base[1] = bank_bytes;
        cheat_init();
    }
    void TearDown() override { cheat_stop(); }
};

TEST_F(CheatSearchTwoCpus, SearchInTheSecondCpuTakesItsOwnAreasAndByteOrder) {
    // The word bus keeps each word in host order: the byte at 0x010003 lies at offset 0x010002.
    for (int a = 0x010000; a <= 0x01000f; a++)
        machine.region(1)[a ^ 1] = 0;
    // The value 5 and one less, 4, are placed so that a search for 5 finds both. One lies at an
    // odd and one at an even address, which checks the byte order in both halves of a word.
    machine.region(1)[0x010003 ^ 1] = 5;
    machine.region(1)[0x010008 ^ 1] = 4;
    cheat_search_speed = 1;
    // Lives; CPU 1; value 5; a key after the result.
    std::vector<int> sequence = {KEY_HOME, KEY_ENTER, KEY_UP, KEY_ENTER};
    for (int i = 0; i < 5; i++)
        sequence.push_back(KEY_UP);
    sequence.push_back(KEY_ENTER);
    sequence.push_back(KEY_SPACE);
    keys(sequence);
    cheat_search_start();
    EXPECT_EQ(cheat_search_cpu, 1);
    const CheatSearchRow &row = cheat_search_tables[CHEAT_TABLE_FLAGS].row[0];
    ASSERT_NE(row.buffer, nullptr);
    EXPECT_EQ(row.cpu, 1);
    EXPECT_EQ(row.start, 0x010000);
    // CPU 1 has a single RAM area, so a second row would mean that areas of CPU 0 were taken as
    // well.
    EXPECT_EQ(cheat_search_tables[CHEAT_TABLE_FLAGS].row[1].buffer, nullptr);
    EXPECT_EQ(cheat_match_count, 2);
    // The flags are indexed by the address the CPU sees, without the swap used to fill the region:
    // 0x010003 is flag 3 and 0x010008 is flag 8.
    EXPECT_NE(row.buffer[3], 0);
    EXPECT_NE(row.buffer[8], 0);

    // The results name the CPU; F1 lists the first match with the CPU it lies in.
    const std::vector<bool> &seen = record([this] { return shows("Matches Found: 2"); });
    keys({KEY_F1});
    cheat_search_continue(1, 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen[0]);
    ASSERT_EQ(cheat_list_count, 1);
    EXPECT_EQ(cheat_list[0].cpu, 1);
    EXPECT_EQ(cheat_list[0].address, 0x010003);
    // With more than one CPU the name carries the CPU number in brackets, and the address has the
    // six digits of the 24-bit bus.
    EXPECT_STREQ(cheat_list[0].name, "010003 (1) = 05");
}

TEST_F(CheatSearch, SpeedMenuSetsTheSpeedAndManualSelectionWarnsWhenEmpty) {
    cheat_search_speed = 2;
    // The menu opens on the current speed, so two UPs lead from 2 to 0.
    keys({KEY_UP, KEY_UP, KEY_ENTER});
    cheat_search_speed_menu();
    EXPECT_EQ(cheat_search_speed, 0);

    // Speed 3 opens the area selection: the second area on, F12 names its map code.
    const std::vector<bool> &seen = record([this] { return on_message_line("8000 -> 8007 : RAM"); });
    // Three DOWNs lead from speed 0 to 3. The message of F12 can first be seen when the eighth
    // key, LEFT, is read, which is entry 7.
    keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER, KEY_DOWN, KEY_ENTER, KEY_F12, KEY_LEFT});
    cheat_search_speed_menu();
    EXPECT_EQ(cheat_search_speed, 3);
    EXPECT_EQ(cheat_search_areas[1].selected, 1);
    EXPECT_EQ(cheat_search_any_area_selected, 1);
    EXPECT_EQ(cheat_search_areas_changed, 1);
    ASSERT_GE(seen.size(), 8u);
    EXPECT_TRUE(seen[7]);

    // Everything off: the warning waits for a key.
    const std::vector<bool> &warned = record([this] { return shows("No Memory Area Selected !"); });
    // F7 clears the selection and ESC leaves, so the warning is on the screen when the third key
    // is read.
    keys({KEY_F7, KEY_ESC, KEY_SPACE});
    cheat_search_areas_select();
    EXPECT_EQ(cheat_search_any_area_selected, 0);
    ASSERT_GE(warned.size(), 3u);
    EXPECT_TRUE(warned[2]);
}

} // namespace

namespace {

TEST_F(CheatSearch, WatchScreenMarksTheSelectedWatchOnTheWatchLine) {
    ram({0x5a, 0xc3});
    cheat_watches[0] = {0, RAM};
    cheat_watches[1] = {0, RAM + 1};
    cheat_watches_added = 1;
    cheat_watches_shown = 1;
    const int c = active_machine->ui_char_width;
    // The watch position is absolute, while the test screen is read relative to the user interface
    // area, so the area's left and top edges are subtracted.
    auto at = [&](int cell, int color) {
        return screen.text_at(cheat_watch_x - active_machine->ui_left + cell * c,
                              cheat_watch_y - active_machine->ui_top, 2, color);
    };
    // The second watch starts half a column after the first one's two digits.
    std::vector<std::string> first, second;
    // The line is sampled before each key is read: entry 0 shows the first watch selected and
    // entry 1 the state after DOWN. The two lists grow together, so one size check covers both.
    keyboard.before_read = [&] {
        first.push_back(at(0, UI_COLOR_INVERSE) + "|" + at(0, UI_COLOR_NORMAL));
        second.push_back(screen.text_at(cheat_watch_x - active_machine->ui_left + 2 * c + c / 2,
                                        cheat_watch_y - active_machine->ui_top, 2, UI_COLOR_INVERSE));
    };
    keys({KEY_DOWN});
    cheat_watch_menu();
    ASSERT_GE(first.size(), 2u);
    // The digits can be read only in the colour they were drawn in, so the normal colour gives
    // question marks for the selected watch.
    EXPECT_EQ(first[0], "5A|??");
    EXPECT_EQ(second[1], "C3");
}

} // namespace

namespace {

TEST_F(CheatSearch, BackingOutOfAStartKeepsTheSearchThatWas) {
    // Each list opens the start screen and leaves it at a different point. The second kind, the
    // timer, is used for the first case because it asks whether a starting value is known.
    struct Case {
        const char *what;
        std::vector<int> keys;
    } cases[] = {
        {"ESC at the starting-value question goes back to the kinds",
         {KEY_HOME, KEY_DOWN, KEY_ENTER, KEY_ESC, KEY_ESC}},
        {"ESC at the value", {KEY_HOME, KEY_ENTER, KEY_ESC}},
        {"F1 at the value starts over", {KEY_HOME, KEY_ENTER, KEY_F1, KEY_ESC}},
        {"the last item returns", {KEY_END, KEY_ENTER}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ram({1, 2, 3, 4, 5, 6, 7, 8});
        begin(CHEAT_SEARCH_ENERGY, -1);
        cheat_search_narrow(2); // nothing grew: no candidates left
        keys(c.keys);
        cheat_search_start();
        // The kind, the restore state and the count must all survive. A search begun by mistake
        // would replace the energy kind or set the state back to 1.
        EXPECT_EQ(cheat_search_kind, CHEAT_SEARCH_ENERGY);
        EXPECT_EQ(cheat_restore_state, 3);
        EXPECT_EQ(cheat_match_count, 0);
    }
}

TEST_F(CheatSearch, FullListRefusesMatches) {
    ram({7, 1, 1, 1, 1, 1, 1, 1});
    begin(CHEAT_SEARCH_VALUE, 7);
    // Raising the count alone is enough to make the list full; the entries themselves are not
    // filled in.
    cheat_list_count = CHEAT_LIST_MAX;
    // Both conditions are needed: the full-list note has to appear and the offer to add entries
    // has to be gone.
    const std::vector<bool> &hinted =
        record([this] { return shows("(Cheat List Is Full.)") && !shows("<F1>/<F6>: Add One/All To List"); });
    keys({});
    cheat_search_continue(1, 1);
    ASSERT_FALSE(hinted.empty());
    EXPECT_TRUE(hinted[0]);

    const std::vector<bool> &refused =
        record([this] { return on_message_line("8000 = 07 Not Added to List"); });
    // F1 is read first and the refusal it causes is on the screen at the second read, which is
    // entry 1. The count below shows that nothing was added.
    keys({KEY_F1, KEY_LEFT});
    cheat_search_continue(1, 1);
    ASSERT_GE(refused.size(), 2u);
    EXPECT_TRUE(refused[1]);
    EXPECT_EQ(cheat_list_count, CHEAT_LIST_MAX);
}

} // namespace

namespace {

// The demo cartridge with the cheat option: a timer search at the fastest speed scans the work RAM bank
// alone and, stepped on by how much the demo's frame counter moved (read as a user reads it off the
// screen), keeps the counter's low byte (a 68000 word, so its low byte lies at the odd address).
TEST(CheatSearchCartridge, TimerSearchInTheWorkRamBankFindsTheFrameCounter) {
    constexpr int FRAME_COUNTER_LOW = 0x10f041;
    // These are static because the callback captures nothing and runs once per frame, so its data
    // has to outlive each call. They are cleared below in case the test runs more than once in a
    // process.
    static std::vector<std::vector<int>> rows;
    static std::vector<int> kept;
    static int frame, counter;
    rows.clear();
    kept.clear();
    frame = 0;
    FixtureRunner::each_frame = [] {
        // The counter is read and the search narrowed in the same frame, so both see the same
        // memory. The cast keeps the change within a signed byte: from 250 to 4 the difference is
        // -246, which becomes 10.
        auto step = [] {
            const int now = cheat_read_byte(0, FRAME_COUNTER_LOW);
            cheat_search_narrow(int8_t(now - counter));
            counter = now;
        };
        switch (++frame) {
        case 10:
            cheat_search_speed = 2;
            cheat_search_kind = CHEAT_SEARCH_TIMER;
            if (cheat_search_alloc() != 0) return;
            for (const CheatSearchRow &row : cheat_search_tables[CHEAT_TABLE_START].row)
                if (row.buffer != nullptr) rows.push_back({row.cpu, row.start, row.end});
            // The first reading and the first snapshot are taken in the same callback. With a
            // frame between them, the change passed on at frame 20 would not match the one the
            // tables see.
            counter = cheat_read_byte(0, FRAME_COUNTER_LOW);
            cheat_search_initialize(-1);
            break;
        case 20: step(); break;
        case 25:
            step();
            for (const CheatSearchRow &row : cheat_search_tables[CHEAT_TABLE_FLAGS].row) {
                if (row.buffer == nullptr) break;
                for (int i = 0; i <= row.end - row.start; i++)
                    if (row.buffer[i] != 0) kept.push_back(row.start + i);
            }
            break;
        default: break;
        }
    };
    // The option is set before the runner starts the game, and it is cleared afterwards because it
    // is global.
    game_options.cheat = 1;
    test_files::ScratchDir dir;
    {
        FixtureRunner runner(dir.path());
        runner.run("ttbb", 26);
    }
    // The callback is a static member, so it would otherwise run in later tests that use the
    // runner.
    FixtureRunner::each_frame = nullptr;
    game_options.cheat = 0;
    // A single row shows that speed 2 took only the 64K bank of CPU 0.
    EXPECT_EQ(rows, (std::vector<std::vector<int>>{{0, 0x100000, 0x10ffff}}));
    EXPECT_NE(std::find(kept.begin(), kept.end(), FRAME_COUNTER_LOW), kept.end());
    // Two steps must cut the 65536 bytes down to fewer than 16. Other bytes may happen to move in
    // step with the counter, so the test does not ask for exactly one.
    EXPECT_LT(kept.size(), 16u);
}

} // namespace

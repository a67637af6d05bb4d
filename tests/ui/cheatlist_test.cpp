// The cheat list and the editor on a fake keyboard, over a small machine whose RAM is mapped through the
// memory system: list lines, enabling with continuation lines and the active limit, the value asked for
// user-value types in decimal and BCD, deleting, the editor's stepping, digit and hexadecimal entry.
#include "ui/cheatlist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cheat_screens.h"
#include "ui/cheatfile.h"
#include "ui/cheatscreen.h"

namespace {

constexpr uint32_t Z80 = CPU_Z80;

// The whole 16-bit address range is RAM, so a test can put a byte into the region at the same
// offset as the address its cheat uses.
const ReadMapEntry reads[] = {{0x0000, 0xffff, MAP_RAM}, {MAP_END}};
const WriteMapEntry writes[] = {{0x0000, 0xffff, MAP_RAM}, {MAP_END}};

// Builds a record in the form the list stores. For a user-value type the data argument is the
// highest value the player may choose: cheat(0x60, 9, 61) gets maximum 9, data 0 and minimum 0,
// while type 62 would get minimum 1.
CheatEntry cheat(int address, int data, int type, const char *name = "A cheat", const char *more = "") {
    CheatEntry e = cheat_blank_record();
    e.address = address;
    e.data = data;
    e.type = type;
    if (cheat_type_user_value(type)) {
        e.maximum = data;
        e.data = 0;
        e.minimum = type == 62 || type == 65 || type == 72 || type == 75 ? 1 : 0;
    }
    // snprintf cuts a text that is too long for its field and still ends it with a zero.
    std::snprintf(e.name, sizeof e.name, "%s", name);
    std::snprintf(e.more, sizeof e.more, "%s", more);
    return e;
}

// The list, the active cheats and their counts are globals that outlive a test, so SetUp sets both
// counts to zero. The machine is initialised before cheat_init, and a failure there ends the test
// before its body runs.
class CheatList : public CheatScreens {
  protected:
    MemoryMachine machine{{memory_cpu(Z80, 0, reads, writes)}, {0x10000}};

    void SetUp() override {
        ASSERT_EQ(machine.init(), 1);
        cheat_init();
        cheat_list_count = 0;
        active_cheats_count = 0;
    }
    void TearDown() override { cheat_stop(); }

    // Replaces the list but leaves the active cheats alone. Tests that call it in a loop therefore
    // reset active_cheats_count themselves.
    void list(std::vector<CheatEntry> entries) {
        cheat_list_count = 0;
        for (const CheatEntry &e : entries)
            cheat_list_append(&e);
    }
    // Gives the addresses in slot order, so comparisons check the order of the active cheats as
    // well as which they are.
    std::vector<int> active_addresses() const {
        std::vector<int> a;
        for (int i = 0; i < active_cheats_count; i++)
            a.push_back(active_cheats[i].address);
        return a;
    }
};

// A line has 31 columns: one for the state, one for the "+" of a cheat with more text, and 29 for
// the name, which is padded or cut to fit.
TEST_F(CheatList, LineShowsStateMoreMarkerAndName) {
    list({cheat(0x10, 5, 0, "Lives"), cheat(0x11, 1, 0, "Time", "more"),
          cheat(0, 0, CHEAT_TYPE_COMMENT, "Note"), cheat(0x12, 0, CHEAT_TYPE_WATCH, "Watch it"),
          cheat(0x13, 0, 0, "A name far longer than the thirty-one characters of a line")});
    active_cheats[0] = cheat_list[0];
    std::snprintf(active_cheats[0].name, sizeof active_cheats[0].name, "stale");
    active_cheats_count = 1;
    struct Case {
        int index;
        std::string line;
    } cases[] = {
        {0, std::string(1, CHEAT_TICK) + " Lives                        "},
        {1, " +Time                         "},
        {2, "# Note                         "},
        {3, "? Watch it                     "},
        {4, "  A name far longer than the th"},
    };
    for (const Case &c : cases) {
        char text[CHEAT_LIST_LINE + 1];
        cheat_list_line_text(c.index, text);
        EXPECT_EQ(std::string(text), c.line) << c.index;
    }
    EXPECT_STREQ(active_cheats[0].name, "Lives");
}

// Entry 0 shares its address with the active type 61 cheat but has another type, so it has no
// slot. Entry 1 matches by type although the data differ, 0 against 7. Entry 2 is an ordinary
// cheat whose data are 3 against 4, and that is enough to make it a different one.
TEST_F(CheatList, ActiveMatchUsesTheTypeForUserValuesAndTheDataOtherwise) {
    list({cheat(0x20, 5, 0), cheat(0x20, 9, 61), cheat(0x21, 3, 1)});
    active_cheats[0] = cheat_list[1];
    // Makes the type 1061. The match must look past the added 1000, or a waiting cheat would
    // appear as switched off in the list.
    active_cheats[0].type += CHEAT_TYPE_WAITING; // waiting for the game to change the byte
    active_cheats[0].data = 7;                   // the value chosen
    active_cheats[1] = cheat_list[2];
    active_cheats[1].data = 4;
    active_cheats_count = 2;
    EXPECT_EQ(cheat_list_active_slot(0), -1);
    EXPECT_EQ(cheat_list_active_slot(1), 0);
    EXPECT_EQ(cheat_list_active_slot(2), -1);
}

// Types 500 and 520 belong to the cheat before them, so toggling entry 0 takes entries 0 to 2 and
// stops at entry 3, whose type is 0. Switching it off removes the same three and moves 0x33 from
// slot 3 to slot 0.
TEST_F(CheatList, EnablingTakesTheContinuationLinesAndDisablingRemovesThemAll) {
    list({cheat(0x30, 1, 0), cheat(0x31, 2, 500), cheat(0x32, 0x80, 520), cheat(0x33, 4, 0)});
    char message[96];
    cheat_list_toggle(0, message, sizeof message);
    EXPECT_EQ(active_addresses(), (std::vector<int>{0x30, 0x31, 0x32}));
    EXPECT_EQ(cheats_enabled, 1);
    EXPECT_EQ(cheat_was_used, 1);
    cheat_list_toggle(3, message, sizeof message);
    EXPECT_EQ(active_addresses(), (std::vector<int>{0x30, 0x31, 0x32, 0x33}));
    cheat_list_toggle(0, message, sizeof message);
    EXPECT_EQ(active_addresses(), (std::vector<int>{0x33}));
}

TEST_F(CheatList, DisablingKeepsAWaitingCheatThatFollows) {
    // The cheat after the disabled one waits for its byte (type 5 + 1000): it is no continuation line.
    list({cheat(0x40, 1, 0), cheat(0x41, 2, 5)});
    char message[96];
    cheat_list_toggle(0, message, sizeof message);
    cheat_list_toggle(1, message, sizeof message);
    // The type becomes 1005. A check that took any type from 500 up as a continuation line would
    // remove this cheat together with the first one.
    active_cheats[1].type += CHEAT_TYPE_WAITING;
    cheat_list_toggle(0, message, sizeof message);
    EXPECT_EQ(active_addresses(), (std::vector<int>{0x41}));
}

// The three share an address and differ in their bits, so the address alone cannot pick the slot.
// Toggling entry 1 must find the one with data 0x02, and the others close up in their old order.
TEST_F(CheatList, BitCheatsOnOneAddressAreDisabledOneByOne) {
    list({cheat(0x50, 0x01, 20), cheat(0x50, 0x02, 20), cheat(0x50, 0x04, 40)});
    char message[96];
    for (int i = 0; i < 3; i++)
        cheat_list_toggle(i, message, sizeof message);
    ASSERT_EQ(active_cheats_count, 3);
    cheat_list_toggle(1, message, sizeof message);
    ASSERT_EQ(active_cheats_count, 2);
    EXPECT_EQ(active_cheats[0].data, 0x01);
    EXPECT_EQ(active_cheats[1].data, 0x04);
}

TEST_F(CheatList, EnablingIsRefusedOnceFifteenAreActive) {
    std::vector<CheatEntry> entries;
    for (int i = 0; i < 17; i++)
        entries.push_back(cheat(0x100 + i, i, 0));
    list(entries);
    char message[96];
    for (int i = 0; i < 15; i++) {
        cheat_list_toggle(i, message, sizeof message);
        // The buffer starts uninitialised, so the toggle has to write an empty message when it
        // succeeds.
        EXPECT_STREQ(message, "");
    }
    // The sixteenth cheat gets a message and no slot; the fifteen already active stay.
    cheat_list_toggle(15, message, sizeof message);
    EXPECT_STREQ(message, "(Limit Of Active Cheats)");
    EXPECT_EQ(active_cheats_count, 15);
}

// Neither entry takes an active slot. Toggling a watch entry puts its address into the first
// watch, which the message numbers from 1 although its index is 0.
TEST_F(CheatList, CommentsAndWatchEntriesAreNotActivated) {
    list({cheat(0, 0, CHEAT_TYPE_COMMENT, "Note"), cheat(0x1234, 0, CHEAT_TYPE_WATCH, "Watch")});
    char message[96];
    cheat_list_toggle(0, message, sizeof message);
    EXPECT_STREQ(message, "Comment NOT Activated");
    cheat_list_toggle(1, message, sizeof message);
    EXPECT_STREQ(message, "1234 Added as Watch 1");
    EXPECT_EQ(cheat_watches[0].address, 0x1234);
    EXPECT_EQ(active_cheats_count, 0);
}

// The byte now in RAM gives the value the question starts from, held down to the maximum if it is
// larger. In the BCD types a step up from 0x09 gives 0x10, skipping 0x0a to 0x0f.
TEST_F(CheatList, UserValueIsAskedAndStoredInItsOwnForm) {
    struct Case {
        const char *what;
        int type, maximum, byte_now;
        std::vector<int> keys;
        int data; // -1: not enabled
    };
    const Case cases[] = {
        // Shown one higher: 3 for the byte 2; 10 accepted stores 9.
        {"decimal shown one higher",
         61,
         9,
         2,
         {KEY_UP, KEY_UP, KEY_UP, KEY_UP, KEY_UP, KEY_UP, KEY_UP, KEY_ENTER},
         9},
        {"zero-based decimal", 60, 9, 2, {KEY_DOWN, KEY_ENTER}, 1},
        {"no wrap at the top", 60, 3, 3, {KEY_UP, KEY_ENTER}, 3},
        {"BCD steps over the hexadecimal letters", 63, 0x99, 0x09, {KEY_UP, KEY_ENTER}, 0x10},
        {"BCD down from 10", 63, 0x99, 0x10, {KEY_DOWN, KEY_ENTER}, 0x09},
        {"BCD shown one higher", 64, 0x99, 0x09, {KEY_UP, KEY_ENTER}, 0x10},
        {"a byte beyond the maximum starts at the maximum", 70, 5, 0x80, {KEY_ENTER}, 5},
        {"cancelled", 61, 9, 2, {KEY_ESC}, -1},
        {"F1 leaves it off", 61, 9, 2, {KEY_F1}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        list({cheat(0x60, c.maximum, c.type)});
        // Needed between cases: if the cheat of the case before were still active, the toggle
        // could switch it off instead of asking for a value.
        active_cheats_count = 0;
        machine.region(0)[0x60] = uint8_t(c.byte_now);
        // The keys have to be queued first, because the toggle asks its question and reads the
        // answer before it returns.
        keys(c.keys);
        char message[96];
        cheat_list_toggle(0, message, sizeof message);
        if (c.data < 0) {
            EXPECT_EQ(active_cheats_count, 0);
        } else {
            ASSERT_EQ(active_cheats_count, 1);
            EXPECT_EQ(active_cheats[0].data, c.data);
        }
    }
}

TEST_F(CheatList, ListScreenKeys) {
    struct Case {
        const char *what;
        std::vector<CheatEntry> cheats;
        std::vector<int> keys;
        std::vector<int> active; // addresses
        int count;               // list entries afterwards
    };
    // In the F4 case the copy goes to the end of the list, where END selects it. In the delete
    // case entry 2 is a twin of entry 0, so removing it also switches off the cheat enabled
    // through entry 0, and only address 2 remains active.
    const Case cases[] = {
        {"enter enables the selected cheat", {cheat(1, 1, 0), cheat(2, 2, 0)}, {KEY_DOWN, KEY_ENTER}, {2}, 2},
        {"space toggles twice", {cheat(1, 1, 0)}, {KEY_SPACE, KEY_SPACE}, {}, 1},
        {"insert appends a new cheat", {cheat(1, 1, 0)}, {KEY_INS}, {}, 2},
        {"F4 copies", {cheat(1, 1, 0)}, {KEY_F4, KEY_END, KEY_ENTER}, {1}, 2},
        {"delete disables the same address and data",
         {cheat(1, 1, 0), cheat(2, 2, 0), cheat(1, 1, 0)},
         {KEY_ENTER, KEY_DOWN, KEY_ENTER, KEY_DOWN, KEY_DEL},
         {2},
         2},
        {"F7 turns all off",
         {cheat(1, 1, 0), cheat(2, 2, 0)},
         {KEY_ENTER, KEY_DOWN, KEY_ENTER, KEY_F7},
         {},
         2},
        {"shift F7 turns on all but comments",
         {cheat(1, 1, 0), cheat(0, 0, CHEAT_TYPE_COMMENT), cheat(3, 3, 0)},
         {KEY_LSHIFT, KEY_F7},
         {1, 3},
         3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        list(c.cheats);
        active_cheats_count = 0;
        std::vector<int> sequence;
        bool shift = false;
        for (int k : c.keys) {
            // Shift stands in the key lists only as a mark. It is taken out of the sequence and
            // held down for the whole run of the screen.
            if (k == KEY_LSHIFT) {
                shift = true;
                continue;
            }
            sequence.push_back(k);
        }
        keyboard.base.keys[KEY_LSHIFT] = shift;
        keys(sequence);
        cheat_list_menu();
        // The fixture's keyboard is shared by the cases, so shift has to be let go before the next
        // one.
        keyboard.base.keys[KEY_LSHIFT] = false;
        EXPECT_EQ(active_addresses(), c.active);
        EXPECT_EQ(cheat_list_count, c.count);
    }
}

TEST_F(CheatList, ListScreenMessages) {
    list({cheat(0x1234, 7, 0, "Lives", "Player one"), cheat(0, 0, CHEAT_TYPE_COMMENT, "Note"),
          cheat(0x20, 0, CHEAT_TYPE_WATCH, "Watch")});
    // F12 reports the byte in memory, so this differs from the cheat's data: the message must say
    // 42 and not 7.
    machine.region(0)[0x1234] = 0x42;
    machine.region(0)[0x20] = 0;
    // The directory does not exist, so saving with F1 fails and the failure message can be
    // checked.
    std::snprintf(cheat_save_file, sizeof cheat_save_file, "no/such/dir/x.dat");
    struct Case {
        std::vector<int> keys; // from the first cheat
        const char *message;
    } cases[] = {
        {{KEY_PLUS_PAD}, "Player one"},
        {{KEY_F1}, "Cheat NOT Saved to File no/such/dir/x.dat"},
        {{KEY_F2}, "1234 Added as Watch 1"},
        {{KEY_DOWN, KEY_F2}, "Comment NOT Added as Watch"},
        {{KEY_F12}, "1234 = 42 [Type 0]"},
        {{KEY_DOWN, KEY_F12}, "This is a Comment"},
        {{KEY_DOWN, KEY_DOWN, KEY_F12}, "0020 = 00 [Watch]"},
        {{KEY_DOWN, KEY_ENTER}, "Comment NOT Activated"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // seen is filled while the menu runs, so it must stay a reference; a copy made here would
        // not receive those entries.
        const std::vector<bool> &seen = record([&] { return on_message_line(c.message); });
        std::vector<int> sequence = c.keys;
        sequence.push_back(KEY_LEFT); // a key that does nothing
        keys(sequence);
        cheat_list_menu();
        ASSERT_GT(seen.size(), c.keys.size() + 1);
        // Entry k is recorded before key k is read. For DOWN, F2 the message must be absent in
        // entry 1, present in entry 2 after F2, and gone in entry 3 after LEFT.
        EXPECT_FALSE(seen[c.keys.size() - 1]);
        EXPECT_TRUE(seen[c.keys.size()]);
        EXPECT_FALSE(seen[c.keys.size() + 1]); // the next key erases it
    }
}

// The valid types lie in groups with gaps between them, such as 11 to 20, 75 to 500 and 544 to
// 560, and a step jumps over a gap. A type that is not valid goes to the next valid one, or to 0
// past the end, so 12 gives 20 and 999 gives 0.
TEST(CheatTypeStep, WalksTheValidTypesAndWraps) {
    struct Case {
        int type, direction, result;
    } cases[] = {{0, 1, 1},     {11, 1, 20},    {24, 1, 40},    {44, 1, 60},  {65, 1, 70},
                 {75, 1, 500},  {511, 1, 520},  {575, 1, 0},    {0, -1, 575}, {20, -1, 11},
                 {500, -1, 75}, {560, -1, 544}, {570, -1, 565}, {12, 1, 20},  {999, 1, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(cheat_type_step(c.type, c.direction), c.result) << c.type << " " << c.direction;
}

// Digits are counted from the left, starting at 1, and the bus of the CPU decides how many there
// are: four for CPU 0 and six for CPU 1. F goes round to 0 without touching its neighbour, and a
// digit number past the last leaves the address as it is.
TEST(CheatAddressDigit, GoesUpWithoutCarryAndStaysOnTheBus) {
    TwoBuses buses;
    struct Case {
        int cpu;
        uint32_t address;
        int n;
        uint32_t result;
    } cases[] = {
        {0, 0x1234, 1, 0x2234},     {0, 0x1234, 4, 0x1235},     {0, 0xf234, 1, 0x0234},
        {0, 0x123f, 4, 0x1230},     {0, 0x1234, 5, 0x1234},     {1, 0x10fffe, 1, 0x20fffe},
        {1, 0x10fffe, 6, 0x10ffff}, {1, 0x10fffe, 7, 0x10fffe},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cheat_address_digit_up(c.cpu, c.address, c.n), c.result)
            << c.cpu << " " << std::hex << c.address << " " << c.n;

    // A 21-bit bus: the first of six digits only takes 0 and 1.
    FakeM68k::ops.address_bits = 21;
    EXPECT_EQ(cheat_address_digit_up(1, 0x0abcde, 1), 0x1abcdeu);
    // The first digit has only bit 20 on this bus, so raising 1 to 2 would need a bit that is not
    // there, and it goes round to 0. The second digit keeps all four bits and steps from a to b.
    EXPECT_EQ(cheat_address_digit_up(1, 0x1abcde, 1), 0x0abcdeu);
    EXPECT_EQ(cheat_address_digit_up(1, 0x1abcde, 2), 0x1bbcdeu);
}

TEST_F(CheatList, EditorStepsFieldsAndTakesHexadecimalAddresses) {
    list({cheat(0x1234, 5, 11)});
    // The fields follow one another as name, CPU, address, value and type, so two DOWN keys from
    // the name reach the address. The typed text gives 0x0a0f; the 2 key raises the second digit
    // to make 0x0b0f, and LEFT takes one off for 0x0b0e.
    keys({// Name: the first RIGHT gives the first predefined name, LEFT goes back round to the last.
          KEY_RIGHT, KEY_LEFT, KEY_LEFT,
          // Address: F3 and hexadecimal text (G is no digit), then a digit key and a step down.
          KEY_DOWN, KEY_DOWN, KEY_F3, KEY_DEL, KEY_A, KEY_G, KEY_0, KEY_F, KEY_ENTER, KEY_2, KEY_LEFT,
          // Value: END adds 128, RIGHT one more.
          KEY_DOWN, KEY_END, KEY_RIGHT,
          // Type: 11 steps to 20, back to 11, then HOME does nothing and END adds 500.
          KEY_DOWN, KEY_RIGHT, KEY_LEFT, KEY_HOME, KEY_END, KEY_ESC});
    cheat_edit_entry(0);
    const CheatEntry &e = cheat_list[0];
    EXPECT_STREQ(e.name, "Infinite Bombs 2UP");
    EXPECT_EQ(e.address, 0xb0e);
    EXPECT_EQ(e.data, 5 + 128 + 1);
    EXPECT_EQ(e.maximum, 255);
    EXPECT_EQ(e.type, 511);
}

// The list keeps the chosen limit in maximum and leaves data at 0. The editor has to show 9 in the
// value field, let RIGHT make it 10, and put it back into maximum. Stepping the type from 61 to 62
// also raises the minimum to 1.
TEST_F(CheatList, EditorKeepsTheValueOfUserValueTypesAsTheMaximum) {
    list({cheat(0x10, 9, 61)});
    // While editing, the value field shows the maximum.
    const int h = line_height(), c = active_machine->ui_char_width;
    // Repeats the position at which the editor draws the value line. If that layout changes, this
    // must change with it, or text_at reads the wrong row.
    const int value_y = 3 * h / 2 + 8 * (h + 2) + 3 * h + 3 * h;
    const std::vector<bool> &seen = record([&] {
        return screen.text_at(screen.area_width() / 2 - 15 * c, value_y, 21) == "Value:    009  (0x09)";
    });
    keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_RIGHT, KEY_DOWN, KEY_RIGHT, KEY_ESC});
    cheat_edit_entry(0);
    ASSERT_FALSE(seen.empty());
    // The first entry is taken before any key is handled, so it shows the maximum as the editor
    // opened with it.
    EXPECT_TRUE(seen[0]);
    const CheatEntry &e = cheat_list[0];
    EXPECT_EQ(e.type, 62);
    EXPECT_EQ(e.maximum, 10);
    EXPECT_EQ(e.data, 0);
    EXPECT_EQ(e.minimum, 1);
}

} // namespace

namespace {

// Type 61 adds one for display only: the byte 2 must appear as 003 before ENTER is read.
TEST_F(CheatList, UserValueQuestionShowsTheValueOneHigher) {
    list({cheat(0x60, 9, 61)});
    machine.region(0)[0x60] = 2;
    const std::vector<bool> &seen = record([this] { return shows("Enter the new Value:") && shows("003"); });
    keys({KEY_ENTER});
    char message[96];
    cheat_list_toggle(0, message, sizeof message);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen[0]);
}

} // namespace

namespace {

// These maps span 24 address bits, against 16 in the maps above, so the two CPUs of the next
// fixture differ in the length of their addresses.
const ReadMapEntry reads68[] = {{0x000000, 0xffffff, MAP_RAM}, {MAP_END}};
const WriteMapEntry writes68[] = {{0x000000, 0xffffff, MAP_RAM}, {MAP_END}};

// CPU 0 has the wide bus and CPU 1 the narrow one, each with a memory region of its own. SetUp
// does not empty the list, so a test must reset cheat_list_count before it appends.
class CheatListTwoCpus : public CheatScreens {
  protected:
    MemoryMachine machine{{memory_cpu(CPU_68000, 0, reads68, writes68), memory_cpu(Z80, 1, reads, writes)},
                          {0x20000, 0x10000}};
    void SetUp() override {
        ASSERT_EQ(machine.init(), 1);
        cheat_init();
    }
    void TearDown() override { cheat_stop(); }
};

TEST_F(CheatListTwoCpus, EditorKeepsTheAddressOnTheBusOfTheCpuChosen) {
    CheatEntry e = cheat(0x10fd80, 5, 0);
    cheat_list_count = 0;
    cheat_list_append(&e);
    // CPU 1 (the 16-bit bus) cuts the address; its digit keys then reach four digits only.
    keys({KEY_DOWN, KEY_RIGHT, KEY_DOWN, KEY_5, KEY_1, KEY_ESC});
    cheat_edit_entry(0);
    EXPECT_EQ(cheat_list[0].cpu, 1);
    EXPECT_EQ(cheat_list[0].address, 0x0d80); // 0xfd80, then F goes round to 0
}

} // namespace

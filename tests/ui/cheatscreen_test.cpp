// The cheat screens' primitives on a memory screen and a fake keyboard: the line editor and the number
// editor over key sequences, the selection loop over lists with blank separators, the layout, text
// placement, the key tables and the address format of CPUs of several bus widths.
#include "ui/cheatscreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/fake_cpu.h"
#include "../core/test_machine.h"
#include "../dos/fake_input_host.h"
#include "dos/frameout.h"
#include "inputcodes.h"
#include "ui_screen.h"

namespace {

using Keys = std::vector<int>;

// Every expected position in these tests is computed from the copied metrics h, c, W and H, not
// from fixed pixel numbers. The key queue in input is the one source of key presses, so a test
// queues its keys before it calls the code that reads them.
struct CheatScreenTest : ::testing::Test {
    UiScreen screen{320, 224};
    FakeInputHost input;
    int h = 0, c = 0, W = 0, H = 0;

    void SetUp() override {
        // The metrics are taken first because the four members are plain copies and do not follow
        // the globals afterwards.
        cheat_screen_metrics_take();
        h = cheat_line_height;
        c = cheat_column_width;
        W = cheat_area_width;
        H = cheat_area_height;
    }
    // The keys osd_wait_key hands out, one a call; after them the keyboard gives nothing (read as ESC).
    void press(const Keys &keys) { input.key_queue = keys; }
};

TEST_F(CheatScreenTest, MetricsAreTheUserInterfaceArea) {
    EXPECT_EQ(cheat_area_width, active_machine->ui_area_width);
    EXPECT_EQ(cheat_area_height, active_machine->ui_area_height);
    EXPECT_EQ(cheat_line_height, active_machine->ui_char_height);
    EXPECT_EQ(cheat_column_width, active_machine->ui_char_width);
    // A line height of 0 would put the positions of the other tests on one line and let them pass
    // for the wrong reason.
    EXPECT_GT(h, 0);
}

TEST_F(CheatScreenTest, ScreenClearLeavesOnlyTheVersionMark) {
    cheat_draw_text(0, 0, 10, "Something");
    cheat_screen_clear();
    EXPECT_EQ(screen.text_at(1, H - h, 4), "v0.7");
    // The row at y 10 is read across the full width. Finding nothing but blanks and line ends
    // there shows that the earlier text is gone while the mark at the bottom remains.
    EXPECT_EQ(screen.picture(0, 10, W, h).find_first_not_of(" \n"), std::string::npos);
}

// An x of 0 asks for centring, so the eight characters of "Centre 7" start at (W - 8 * c) / 2. An
// x of 3 * c is taken as the left edge itself.
TEST_F(CheatScreenTest, TextIsCentredOrPlacedAndLongTextStartsAtTheLeft) {
    cheat_draw_text(0, 0, 0, "Centre %d", 7);
    EXPECT_EQ(screen.text_at((W - 8 * c) / 2, 0, 8), "Centre 7");
    cheat_draw_text(1, 3 * c, 2 * h, "At");
    EXPECT_EQ(screen.text_at(3 * c, 2 * h, 2), "At");
    EXPECT_EQ(screen.glyph_at(5 * c, 2 * h, UI_COLOR_INVERSE), '_');
    // Wider than the area: the centring would go left of 0.
    const std::string wide(size_t(W / c + 4), 'w');
    // The text is four characters longer than the W / c that fit, so (W - width) / 2 is negative
    // and the drawing has to fall back to x 0.
    cheat_draw_text(0, 0, 4 * h, "%s", wide.c_str());
    EXPECT_EQ(screen.text_at(0, 4 * h, 3), "www");
}

// The erased line is compared over all W / c columns, not just where the text stood. The second
// text lies exactly one line height below, so an erase that reached too far down would damage it.
TEST_F(CheatScreenTest, LineEraseBlanksTheWholeLine) {
    cheat_draw_text(0, 0, 3 * h, "Erase me");
    cheat_draw_text(0, 0, 4 * h, "Keep me");
    cheat_line_erase(3 * h, 1);
    EXPECT_EQ(screen.text_at(0, 3 * h, W / c), std::string(size_t(W / c), ' '));
    EXPECT_EQ(screen.text_at((W - 7 * c) / 2, 4 * h, 7), "Keep me");
}

TEST(CheatKeys, TablesGiveTheUsLayoutAndTheKeypadInBoth) {
    struct Case {
        int scan;
        char unshifted, shifted;
    };
    // A 0 in both columns means that the key gives no character, as for Enter, F1, the shift key
    // and the keypad's dot. The keypad rows that do give one have the same character in both
    // columns, because shift must not change them.
    const Case cases[] = {
        {KEY_A, 'a', 'A'},
        {KEY_Z, 'z', 'Z'},
        {KEY_1, '1', '!'},
        {KEY_0, '0', ')'},
        {KEY_MINUS, '-', '_'},
        {KEY_EQUAL, '=', '+'},
        {KEY_OPBRACE, '[', '{'},
        {KEY_COLON, ';', ':'},
        {KEY_QUOTE, '\'', '"'},
        {KEY_TILDE, '`', '~'},
        {KEY_SLASH, '/', '?'},
        {KEY_COMMA, ',', '<'},
        {KEY_SPACE, ' ', ' '},
        {KEY_5_PAD, '5', '5'},
        {KEY_0_PAD, '0', '0'},
        {KEY_9_PAD, '9', '9'},
        {KEY_PLUS_PAD, '+', '+'},
        {KEY_MINUS_PAD, '-', '-'},
        {KEY_SLASH_PAD, '/', '/'},
        {KEY_ASTERISK_PAD, '*', '*'},
        {KEY_EQUAL_PAD, '=', '='},
        {KEY_F1, 0, 0},
        {KEY_ENTER, 0, 0},
        {KEY_DOT_PAD, 0, 0},
        {KEY_LSHIFT, 0, 0},
        {0, 0, 0},
        {116, 0, 0},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(cheat_key_char(0, k.scan), k.unshifted) << "scan " << k.scan;
        EXPECT_EQ(cheat_key_char(1, k.scan), k.shifted) << "scan " << k.scan;
    }
}

// This rule keeps the other tests finite: when a key list runs out, the loop under test sees ESC
// and leaves instead of waiting for more keys.
TEST_F(CheatScreenTest, NoKeyboardReadsAsEscape) {
    press({});
    EXPECT_EQ(cheat_wait_key(), KEY_ESC);
    press({KEY_F3});
    EXPECT_EQ(cheat_wait_key(), KEY_F3);
}

// The held keys are down during the whole case, while keys are handed out one by one. The maximum
// counts characters without the terminator, so "abc" with a maximum of 3 is full. A result of 1 is
// an accepted edit and 2 a cancelled one, and text is what the caller's buffer must hold
// afterwards.
struct EditCase {
    const char *name;
    const char *start;
    int maximum;
    int hex;
    Keys held;
    Keys keys;
    int result;
    const char *text;
};

TEST_F(CheatScreenTest, LineEditorOverKeySequences) {
    // The cursor starts after the last character. In "abc", LEFT moves it from 3 to 2 and BKSPACE
    // then removes the b, which leaves "ac". Typing replaces the character under the cursor and
    // INS is what makes room, so three LEFTs in "ab" stop at 0 and C gives "cb". The cancelled
    // cases edit first, which shows that a change reaches the caller's text only on Enter.
    const EditCase cases[] = {
        {"typing appends", "", 29, 0, {}, {KEY_A, KEY_B, KEY_1, KEY_SPACE, KEY_ENTER}, 1, "ab1 "},
        {"shift gives the shifted table", "", 29, 0, {KEY_LSHIFT}, {KEY_A, KEY_1, KEY_ENTER}, 1, "A!"},
        {"caps lock held gives the shifted table", "", 29, 0, {KEY_CAPSLOCK}, {KEY_Q, KEY_ENTER}, 1, "Q"},
        {"hex takes digits and A-F in upper case, not G",
         "",
         8,
         1,
         {},
         {KEY_1, KEY_A, KEY_G, KEY_F, KEY_ENTER},
         1,
         "1AF"},
        {"hex ignores shift on the digits", "", 8, 1, {KEY_LSHIFT}, {KEY_1, KEY_0, KEY_ENTER}, 1, "10"},
        {"hex takes no keypad digits", "", 8, 1, {}, {KEY_1_PAD, KEY_2, KEY_ENTER}, 1, "2"},
        {"a full text takes no more characters", "abc", 3, 0, {}, {KEY_D, KEY_ENTER}, 1, "abc"},
        {"a full text is not typed over", "abc", 3, 0, {}, {KEY_HOME, KEY_X, KEY_ENTER}, 1, "abc"},
        {"typing replaces the character under the cursor",
         "abc",
         5,
         0,
         {},
         {KEY_HOME, KEY_X, KEY_ENTER},
         1,
         "xbc"},
        {"INS at the end does nothing", "ab", 5, 0, {}, {KEY_INS, KEY_ENTER}, 1, "ab"},
        {"INS inserts a blank at the cursor", "ab", 5, 0, {}, {KEY_HOME, KEY_INS, KEY_ENTER}, 1, " ab"},
        {"INS in a full text does nothing", "abc", 3, 0, {}, {KEY_HOME, KEY_INS, KEY_ENTER}, 1, "abc"},
        {"BKSPACE removes the character before the cursor",
         "abc",
         5,
         0,
         {},
         {KEY_LEFT, KEY_BKSPACE, KEY_ENTER},
         1,
         "ac"},
        {"BKSPACE at the start does nothing", "abc", 5, 0, {}, {KEY_HOME, KEY_BKSPACE, KEY_ENTER}, 1, "abc"},
        {"DEL clears the text", "abc", 5, 0, {}, {KEY_DEL, KEY_Z, KEY_ENTER}, 1, "z"},
        {"RIGHT stops after the last character",
         "ab",
         5,
         0,
         {},
         {KEY_HOME, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_C, KEY_ENTER},
         1,
         "abc"},
        {"LEFT stops at the start",
         "ab",
         5,
         0,
         {},
         {KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_C, KEY_ENTER},
         1,
         "cb"},
        {"END goes after the last character",
         "ab",
         5,
         0,
         {},
         {KEY_HOME, KEY_END, KEY_C, KEY_ENTER},
         1,
         "abc"},
        {"keys without a character are waited out", "", 5, 0, {}, {KEY_F1, KEY_UP, KEY_A, KEY_ENTER}, 1, "a"},
        {"ESC leaves the text as it was", "abc", 5, 0, {}, {KEY_D, KEY_ESC}, 2, "abc"},
        {"TAB cancels too", "abc", 5, 0, {}, {KEY_DEL, KEY_TAB}, 2, "abc"},
        {"a keyboard that gives nothing cancels", "abc", 5, 0, {}, {KEY_D}, 2, "abc"},
    };
    for (const EditCase &k : cases) {
        // The largest maximum in the table is 29, which fits with its terminator.
        char text[32];
        std::snprintf(text, sizeof text, "%s", k.start);
        // The fixture is shared by all cases in the loop, so the held keys are cleared first. A
        // shift left down by one case would turn the next case's letters into capitals.
        input.keys = {};
        for (int held : k.held)
            input.keys[size_t(held)] = true;
        // The queue is replaced, not extended, so keys that one case left unread cannot reach the
        // next.
        press(k.keys);
        EXPECT_EQ(cheat_edit_line(0, 5 * h, text, k.maximum, k.hex), k.result) << k.name;
        EXPECT_STREQ(text, k.text) << k.name;
    }
}

// Accepting without any edit still applies the maximum: the seven characters come back cut to the
// first three.
TEST_F(CheatScreenTest, LineEditorWritesNoMoreThanItsMaximumIntoTheText) {
    char text[8] = "abcdefg"; // the caller's text is longer than the editor's maximum
    press({KEY_ENTER});
    EXPECT_EQ(cheat_edit_line(0, 5 * h, text, 3, 0), 1);
    EXPECT_STREQ(text, "abc");
}

// With zero_based at 0 the number is shown one higher than it is stored, and with 1 it is shown as
// it is. The result is in stored form in both modes, or one of the special codes for a cancel or
// F1.
struct ValueCase {
    const char *name;
    int value, bcd, zero_based, wrap, minimum, maximum;
    Keys keys;
    int result;
};

TEST_F(CheatScreenTest, NumberEditorOverKeySequences) {
    // A BCD value steps in decimal, so UP takes 0x09 to 0x10 and skips 0x0a to 0x0f. A limit of
    // 0x9f is no valid BCD byte and END therefore gives 0x99. In the one-higher mode 0x09 is shown
    // as 10, UP shows 11, and the value returned is 0x10.
    const ValueCase cases[] = {
        {"BCD UP from 09 gives 10", 0x09, 1, 1, 0, 0, 0x99, {KEY_UP, KEY_ENTER}, 0x10},
        {"BCD DOWN from 10 gives 09", 0x10, 1, 1, 0, 0, 0x99, {KEY_DOWN, KEY_ENTER}, 0x09},
        {"BCD limits are lowered to valid values", 0x00, 1, 1, 0, 0, 0x9f, {KEY_END, KEY_ENTER}, 0x99},
        {"BCD one higher gives back what was chosen", 0x00, 1, 0, 0, 0, 0x99, {KEY_END, KEY_ENTER}, 0x99},
        {"BCD one higher counts across 09", 0x09, 1, 0, 0, 0, 0x99, {KEY_UP, KEY_ENTER}, 0x10},
        {"one higher, END is the maximum", 0, 0, 0, 0, 0, 9, {KEY_END, KEY_ENTER}, 9},
        {"one higher keeps a plain accept", 4, 0, 0, 0, 0, 9, {KEY_ENTER}, 4},
        {"RIGHT is UP", 4, 0, 1, 0, 0, 9, {KEY_RIGHT, KEY_RIGHT, KEY_ENTER}, 6},
        {"LEFT is DOWN", 4, 0, 1, 0, 0, 9, {KEY_LEFT, KEY_ENTER}, 3},
        {"no wrap stops at the maximum", 9, 0, 1, 0, 0, 9, {KEY_UP, KEY_ENTER}, 9},
        {"wrap goes from the maximum to the minimum", 9, 0, 1, 1, 0, 9, {KEY_UP, KEY_ENTER}, 0},
        {"wrap goes from the minimum to the maximum", 1, 0, 1, 1, 1, 9, {KEY_DOWN, KEY_ENTER}, 9},
        {"no wrap stops at the minimum", 1, 0, 1, 0, 1, 9, {KEY_DOWN, KEY_ENTER}, 1},
        {"HOME is the minimum", 7, 0, 1, 0, 2, 9, {KEY_HOME, KEY_ENTER}, 2},
        {"other keys are waited out", 7, 0, 1, 0, 0, 9, {KEY_Q, KEY_UP, KEY_ENTER}, 8},
        {"ESC cancels", 7, 0, 1, 0, 0, 9, {KEY_UP, KEY_ESC}, CHEAT_VALUE_CANCELLED},
        {"F1 ends with its own result", 7, 0, 1, 0, 0, 9, {KEY_F1}, CHEAT_VALUE_F1},
        {"a range upside down is refused", 7, 0, 1, 0, 9, 1, {KEY_ENTER}, CHEAT_VALUE_CANCELLED},
    };
    for (const ValueCase &k : cases) {
        press(k.keys);
        EXPECT_EQ(
            cheat_edit_value(k.value, k.bcd, k.zero_based, k.wrap, 0, k.minimum, k.maximum, "%d", "", 0, h),
            k.result)
            << k.name;
    }
}

TEST_F(CheatScreenTest, OneHigherDisplayShowsTheStoredValuePlusOne) {
    // With a caption, the caption stands at y, the key hint h + 2 below it and the number two
    // lines below the hint. Without a caption the number moves up to y + 2 * h, as the two later
    // calls expect.
    const int y = 2 * h, value_y = y + h + 2 + 2 * h;
    press({KEY_END, KEY_ENTER});
    // END picks the stored 9, which the screen shows as 10, and the caller still gets 9.
    EXPECT_EQ(cheat_edit_value(0, 0, 0, 0, 0, 0, 9, "%d", "Pick:", 0, y), 9);
    EXPECT_EQ(screen.text_at((W - 5 * c) / 2, y, 5), "Pick:");
    EXPECT_EQ(screen.text_at((W - 25 * c) / 2, y + h + 2, 25), "(Arrow Keys Change Value)");
    EXPECT_EQ(screen.text_at((W - 2 * c) / 2, value_y, 2), "10");

    press({KEY_ENTER});
    // Adding one to BCD 0x99 carries into a third digit. The text is then centred on three
    // characters, not two.
    EXPECT_EQ(cheat_edit_value(0x99, 1, 0, 0, 0, 0, 0x99, "%d", "", 0, y), 0x99);
    EXPECT_EQ(screen.text_at((W - 3 * c) / 2, y + 2 * h, 3), "100") << "BCD above 0xFF shows three digits";

    press({KEY_ENTER});
    // The fifth argument is 1 for a format that takes the number twice: 65 appears as 065 and, in
    // hexadecimal, as 0x41.
    EXPECT_EQ(cheat_edit_value(65, 0, 1, 0, 1, 0, 255, "%03d  (0x%02X)", "", 0, y), 65);
    EXPECT_EQ(screen.text_at((W - 11 * c) / 2, y + 2 * h, 11), "065  (0x41)");
}

TEST_F(CheatScreenTest, RefusedRangesShowTheirLimits) {
    press({KEY_ENTER});
    int selected = 0, result = 0;
    // There is just one item and the end mark. The range 3 to 1 lies outside this array, so the
    // menu has to refuse it before it touches an item.
    UiTextItem items[2] = {{"x", 0, 0, 0}, {nullptr, 0, 0, 0}};
    cheat_select_menu(&selected, items, 0, 0, 3, 1, 0, &result);
    EXPECT_EQ(result, CHEAT_MENU_LEAVE);
    EXPECT_EQ(selected, CHEAT_VALUE_CANCELLED);
    EXPECT_EQ(screen.text_at((W - 24 * c) / 2, 0, 24), "SM : Mini = 3 - Maxi = 1");
    press({KEY_ENTER});
    // Both refusals are written at y 0, so the first is wiped before the second is checked.
    cheat_screen_clear();
    EXPECT_EQ(cheat_edit_value(0, 0, 0, 0, 0, 5, 2, "%d", "", 0, h), CHEAT_VALUE_CANCELLED);
    EXPECT_EQ(screen.text_at((W - 24 * c) / 2, 0, 24), "SV : Mini = 5 - Maxi = 2");
}

// An empty string is a separator and nullptr ends the list. The array items needs one element more
// than the six entries, for the end mark that the layout writes.
struct MenuTest : CheatScreenTest {
    const char *texts[7] = {"One", "", "Two", "Three", "", "Last", nullptr};
    UiTextItem items[7];
    int count = 0;
    void SetUp() override {
        // The layout centres by the screen metrics, so the base class has to take them first.
        CheatScreenTest::SetUp();
        count = cheat_menu_layout(texts, items, 10);
    }
};

TEST_F(MenuTest, LayoutStepsLinesAndSeparatorsAndCentresEachItem) {
    ASSERT_EQ(count, 6);
    // The step depends on the item being placed: a separator lies h / 2 below the item before it,
    // a text h + 2 below. With h at 8 the rows would be 10, 14, 24, 34, 38 and 48.
    const int ys[6] = {10,
                       10 + h / 2,
                       10 + h / 2 + h + 2,
                       10 + h / 2 + 2 * (h + 2),
                       10 + h / 2 * 2 + 2 * (h + 2),
                       10 + h / 2 * 2 + 3 * (h + 2)};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(items[i].y, ys[i]) << i;
        // A separator has length 0, so its x is the middle of the area.
        EXPECT_EQ(items[i].x, (W - int(std::strlen(texts[i])) * c) / 2) << i;
    }
    EXPECT_EQ(items[6].text, nullptr);
}

TEST_F(MenuTest, UpAndDownNeverStopOnASeparator) {
    struct Case {
        int from, key, to;
    };
    // Items 1 and 4 are the separators, so DOWN goes from 0 to 2 and from 3 to 5. Moving past
    // either end goes round to the other.
    const Case cases[] = {
        {0, KEY_DOWN, 2}, {2, KEY_DOWN, 3}, {3, KEY_DOWN, 5}, {5, KEY_DOWN, 0},
        {5, KEY_UP, 3},   {3, KEY_UP, 2},   {2, KEY_UP, 0},   {0, KEY_UP, 5},
    };
    for (const Case &k : cases) {
        int selected = k.from, result = 0;
        press({k.key});
        // A move ends the call at once and hands the key back with the new selection. If the menu
        // read on, the empty queue would give ESC instead of this key.
        EXPECT_EQ(cheat_select_menu(&selected, items, 0, 0, 0, count - 1, 0, &result), k.key);
        EXPECT_EQ(result, CHEAT_MENU_AGAIN);
        EXPECT_EQ(selected, k.to) << "from " << k.from << " key " << k.key;
    }
}

TEST_F(MenuTest, HomeAndEndMoveInsideOrGoToTheCaller) {
    int selected = 2, result = 0;
    press({KEY_END, KEY_ENTER});
    EXPECT_EQ(cheat_select_menu(&selected, items, 0, 0, 0, count - 1, 0, &result), KEY_ENTER);
    EXPECT_EQ(result, CHEAT_MENU_SELECT);
    EXPECT_EQ(selected, 5);
    EXPECT_EQ(screen.text_at(items[5].x, items[5].y, 4, UI_COLOR_INVERSE), "Last");
    EXPECT_EQ(screen.text_at(items[0].x, items[0].y, 3), "One");

    press({KEY_HOME});
    // With the third argument at 1, HOME is left to the caller: the key comes back and the
    // selection stays on 5. With 0, as in the call before, END moved the selection and the menu
    // went on to read Enter.
    EXPECT_EQ(cheat_select_menu(&selected, items, 1, 0, 0, count - 1, 0, &result), KEY_HOME);
    EXPECT_EQ(result, CHEAT_MENU_AGAIN);
    EXPECT_EQ(selected, 5);

    press({KEY_TAB});
    EXPECT_EQ(cheat_select_menu(&selected, items, 0, 1, 0, count - 1, 1, &result), KEY_TAB);
    EXPECT_EQ(result, CHEAT_MENU_LEAVE);
    EXPECT_EQ(screen.text_at(1, H - h, 4), "v0.7") << "the clear flag clears with the version mark";
}

TEST(CheatBcd, ValidBytesHaveTwoDecimalDigits) {
    struct Case {
        int value;
        bool bcd;
    };
    // Both digits must be 0 to 9, so 0x0a and 0x5f fail on the low digit and 0xa0 on the high one.
    // 0x100 has decimal digits only, but it does not fit in a byte.
    const Case cases[] = {{0x00, true},  {0x09, true},  {0x0a, false}, {0x10, true},  {0x99, true},
                          {0x9a, false}, {0xa0, false}, {0x5f, false}, {0x100, false}};
    for (const Case &k : cases)
        EXPECT_EQ(cheat_is_bcd(k.value), k.bcd) << std::hex << k.value;
}

TEST(CheatAddressFormat, DigitsFollowTheBusWidthAndTheLabelLinesThemUp) {
    struct Case {
        int bits;
        const char *format, *label;
    };
    // The digits are the bus bits divided by four and rounded up: 13 bits need 4 digits and 20
    // bits need 5. Eight bits give a plain %X, and its label has two more blanks, which make up
    // for the two characters that the shorter format lacks.
    const Case cases[] = {
        {24, "%06X", "Addr:      %06X"}, {16, "%04X", "Addr:      %04X"}, {32, "%08X", "Addr:      %08X"},
        {20, "%05X", "Addr:      %05X"}, {8, "%X", "Addr:        %X"},    {13, "%04X", "Addr:      %04X"},
    };
    for (const Case &k : cases) {
        FakeCpuTable table;
        // The width belongs to the shared Z80 table and is set before cpu_init. Only CPU 1 uses
        // that table, so the 68000 at index 0 must keep its six digits on every turn.
        FakeZ80::ops.address_bits = k.bits;
        TestMachine machine({test_cpu(CPU_68000, 1000000), test_cpu(CPU_Z80, 1000000)});
        machine.bind();
        ASSERT_EQ(cpu_init(), 0);
        EXPECT_STREQ(cheat_address_format(1, 0), k.format) << k.bits;
        EXPECT_STREQ(cheat_address_format(1, 1), k.label) << k.bits;
        EXPECT_STREQ(cheat_address_format(0, 0), "%06X");
    }
}

TEST(CheatFrameskip, OffWhileTheHoldLivesThenRestored) {
    // Both values differ from 0, so switching off and restoring can each be told apart from doing
    // nothing.
    frameskip = 5;
    autoframeskip = 1;
    {
        // The inner block ends the object's life, and the values must be back as soon as it
        // closes.
        CheatFrameskipOff off;
        EXPECT_EQ(frameskip, 0);
        EXPECT_EQ(autoframeskip, 0);
    }
    EXPECT_EQ(frameskip, 5);
    EXPECT_EQ(autoframeskip, 1);
    // These are globals, so they are put back to 0 for the tests that follow.
    frameskip = autoframeskip = 0;
}

} // namespace

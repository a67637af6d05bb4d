// Help pages of the cheat screens: the six built-in pages' shape, CHEAT.HLP read whole line by line (every
// character kept, comments skipped), and the viewer's layout and scrolling over key sequences.
#include "ui/cheathelp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../file_helpers.h"
#include "inputcodes.h"
#include "scripted_keyboard.h"
#include "ui/cheatscreen.h"
#include "ui_screen.h"

namespace {

// Copies the texts of the first count entries into strings, so that a failed comparison prints
// whole lists. The count must be the one the loader returned: the entry after the last line has a
// null text, and a string cannot be built from that.
std::vector<std::string> table_lines(const CheatHelpLine *table, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; i++)
        out.emplace_back(table[i].text);
    return out;
}

TEST(CheatHelpPages, EachPageHasItsTitleLineCountAndHeadingsInOrder) {
    struct Page {
        const char *title;
        int count;
        std::vector<std::string> headings;
    } pages[] = {
        {"Cheat List Help",
         65,
         {"Delete", "Add", "Save (F1)", "Watch (F2)", "Edit (F3)", "Copy (F4)", "Load (F5)", "Save All (F6)",
          "Del All (F7)", "Reload (F8)", "Rename (F9)", "Help (F10)", "Sologame ON/OFF (F11)", "Info (F12)",
          "More info (+)", "Add from file (Shift+F5)"}},
        {"Cheat List Help",
         23,
         {"Add", "Load (F5)", "Reload (F8)", "Rename (F9)", "Help (F10)", "Sologame ON/OFF (F11)"}},
        {"Cheat Search Help",
         40,
         {"Lives Or Some Other Value", "Timers", "Energy", "Status", "Slow But Sure", "Select Search Speed"}},
        {"Edit Cheat Help", 47, {"Name", "CPU", "Address", "Value", "Type", "More", "Notes"}},
        {"Choose Watch Help",
         41,
         {"Delete", "Copy (Enter)", "Notes", "Save (F1)", "Edit (F3)", "Far Copy (F4)", "Save All (F6)",
          "Del All (F7)", "Help (F10)"}},
        {"Select Search Speed Help",
         24,
         {"Slow search", "Normal search", "Fastest search", "Select Memory Area", "Help (F10)"}},
    };
    for (int p = 0; p < 6; p++) {
        SCOPED_TRACE(pages[p].title);
        const CheatHelpPage &page = cheat_help_pages[p];
        ASSERT_EQ(page.count, pages[p].count);
        EXPECT_EQ(std::string(page.lines[0]), pages[p].title);
        EXPECT_EQ(std::string(page.lines[1]), "");
        std::vector<std::string> headings;
        for (int i = 2; i < page.count; i++) {
            const std::string line = page.lines[i];
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the line begins with two spaces.
            if (line.rfind("  ", 0) == 0) {
                // The limit counts the indent too, which leaves 29 characters of text. Such a line
                // is one column wider than the 30-column block, and the scrolling test below
                // allows for it.
                EXPECT_LE(line.size(), 31u) << line;
                EXPECT_NE(line[2], ' ') << line;
                continue;
            }
            // This must stop the test, because back() on an empty string is undefined.
            ASSERT_FALSE(line.empty());
            EXPECT_EQ(line.back(), ':') << line;
            headings.push_back(line.substr(0, line.size() - 1));
            // Comparing i + 1 with the count first keeps the read inside the page when a heading
            // is the last line. A heading followed directly by another heading fails as well.
            EXPECT_TRUE(i + 1 < page.count && std::string(page.lines[i + 1]).rfind("  ", 0) == 0)
                << line << " is explained";
        }
        EXPECT_EQ(headings, pages[p].headings);
    }
}

// The help table is global and outlives a test, so TearDown frees it. SetUp takes the screen
// metrics before a test body uses H(), h() or c(), while the screen, being a member, already
// exists.
class CheatHelp : public ::testing::Test {
  protected:
    UiScreen screen{320, 288};
    ScriptedKeyboard keyboard;
    test_files::ScratchDir dir;

    void SetUp() override { cheat_screen_metrics_take(); }
    void TearDown() override { cheat_help_table_free(); }

    // Each call uses the same path, so a test with several cases must load the file before it
    // writes the next one.
    std::string write(const std::string &content) {
        const std::string path = dir / "CHEAT.HLP";
        test_files::write_file(path, content);
        return path;
    }
    int H() const { return cheat_area_height; }
    int h() const { return cheat_line_height; }
    int c() const { return cheat_column_width; }
    // Two rows above the text and four below are not text. With H() 240 and h() 8 there are 30
    // rows: the up arrow is on row 1, text on rows 2 to 25, the down arrow on row 26 and the
    // closing line on row 27.
    int page() const { return H() / h() - 6; }
    // The 30-column block the viewer shows a line in, at UI y.
    std::string block_at(int y) const { return screen.text_at((cheat_area_width - 30 * c()) / 2, y, 30); }
    // The length must be that of the text as drawn, because the left edge is worked out from it:
    // one character more moves the start by half a column.
    std::string centred_at(int y, int length) const {
        return screen.text_at((cheat_area_width - length * c()) / 2, y, length);
    }
    // The glyph centred on the line at y, or a blank where nothing was drawn.
    std::string arrow_at(int y) const {
        const int x = (cheat_area_width - c()) / 2;
        // An undrawn cell is answered here, so glyph_at is asked only about a cell that has
        // something in it.
        if (screen.picture(x, y, c(), h()).find_first_not_of(" \n") == std::string::npos) return " ";
        return std::string(1, screen.glyph_at(x, y));
    }
};

// A table line holds 32 characters, so a line of 40 becomes one of 32 and one of 8. A long comment
// has to be skipped up to its line end, or its tail would turn up as a text line.
TEST_F(CheatHelp, FileLinesKeepEveryCharacter) {
    // The capital letters mark the places where characters could get lost: the 32nd in c32, and
    // those from the 33rd on in c40.
    const std::string c31(31, 'a'), c32 = std::string(31, 'b') + "B", c40 = std::string(32, 'c') + "CCCCCCCC";
    struct Case {
        const char *what;
        std::string content;
        std::vector<std::string> lines;
    } cases[] = {
        {"a line of 31 characters stays whole", c31 + "\n" + "next\n", {c31, "next"}},
        {"a last line without its line end stays whole", "first\n" + c31, {"first", c31}},
        {"a line of 32 characters fills one table line", c32 + "\n", {c32}},
        {"a longer line goes on in the next table line",
         c40 + "\nafter\n",
         {std::string(32, 'c'), "CCCCCCCC", "after"}},
        {"carriage returns of DOS line ends go", "one\r\ntwo\r\n", {"one", "two"}},
        {"comments go, however long", ";" + c40 + "\nkept\n;x\n", {"kept"}},
        {"blank lines stay", "a\n\nb\n", {"a", "", "b"}},
        {"only comments", "; nothing\n;\n", {}},
        {"an empty file", "", {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const int count = cheat_help_load(write(k.content).c_str(), cheat_help_table);
        EXPECT_EQ(table_lines(cheat_help_table, count), k.lines);
        // The cases load into the same table one after another, so this also shows that a shorter
        // text is not followed by lines of the case before.
        EXPECT_EQ(cheat_help_table[count].text, nullptr) << "the table ends after the lines read";
        // The number is the position in the table and not in the file: "kept" is the second line
        // of its file but has number 0.
        for (int i = 0; i < count; i++)
            EXPECT_EQ(cheat_help_table[i].line, i);
    }
    // A file that cannot be found gives the same result as an empty one: count 0 and a table that
    // ends at once.
    EXPECT_EQ(cheat_help_load((dir / "MISSING.HLP").c_str(), cheat_help_table), 0);
    EXPECT_EQ(cheat_help_table[0].text, nullptr);
}

TEST_F(CheatHelp, ALongFileFillsTheTableAndNoMore) {
    std::string content;
    for (int i = 0; i < CHEAT_HELP_LINES + 5; i++)
        content += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(cheat_help_load(write(content).c_str(), cheat_help_table), CHEAT_HELP_LINES);
    EXPECT_EQ(std::string(cheat_help_table[CHEAT_HELP_LINES - 1].text), "line 999");
    EXPECT_EQ(cheat_help_table[CHEAT_HELP_LINES].text, nullptr);
}

// What the viewer showed before each key it read: the rows of the text area, the arrows and the closing line.
struct Shown {
    std::string first_row, last_row, up, down;
};

TEST_F(CheatHelp, AShortTextStandsInTheMiddleOfThePageWithoutArrows) {
    std::string content;
    for (int i = 0; i < 10; i++)
        content += "text line " + std::to_string(i) + "\n";
    const int count = cheat_help_load(write(content).c_str(), cheat_help_table);
    ASSERT_EQ(count, 10);
    ASSERT_GT(page(), 10);
    // The spare rows are halved before multiplying by the line height, which keeps the text on
    // whole rows. With 24 rows, (24 - 10) / 2 = 7 stay free above it, and so they do with 25.
    const int top = 2 * h() + (page() - 10) / 2 * h();
    std::vector<Shown> shown;
    std::string closing;
    // The hook runs before a key is read, so snapshot k shows the effect of the keys before k.
    // Four keys give four snapshots, the first being the untouched opening view.
    keyboard.before_read = [&] {
        shown.push_back({block_at(top), block_at(top + 9 * h()), arrow_at(top - h()),
                         arrow_at(top + 10 * h())});
        closing = centred_at(H() - 3 * h(), 23);
    };
    // The first three keys would scroll a longer text; here the snapshots after them must equal
    // the first.
    keyboard.base.key_queue = {KEY_PGDN, KEY_DOWN, KEY_END, KEY_ESC};
    cheat_help_show(count, cheat_help_table);
    ASSERT_EQ(shown.size(), 4u);
    for (const Shown &s : shown) {
        EXPECT_EQ(s.first_row, "text line 0                   ");
        EXPECT_EQ(s.last_row, "text line 9                   ");
        EXPECT_EQ(s.up, " ");
        EXPECT_EQ(s.down, " ");
    }
    EXPECT_EQ(closing, std::string(1, UI_GLYPH_RIGHT_ARROW) + " Return to Main Menu " + UI_GLYPH_LEFT_ARROW);
}

TEST_F(CheatHelp, ALongPageScrollsWithinItsLines) {
    cheat_help_table[0] = {0, nullptr};
    const CheatHelpPage &full = cheat_help_pages[0];
    ASSERT_EQ(full.count, 65);
    const int rows = page();
    ASSERT_LT(rows, 65);
    const int top = 2 * h();
    // Gives the text a row should show. Only the title is centred, rounding down: "Cheat List
    // Help" has 15 characters and gets 7 spaces before it. Shorter texts are filled up to 30
    // columns, and one of 31 is returned as it is.
    auto row_text = [&](int line) {
        std::string text = full.lines[line];
        if (line == 0) text = std::string((30 - text.size()) / 2, ' ') + text;
        return text.size() < 30 ? text + std::string(30 - text.size(), ' ') : text;
    };
    // A row as a 30-column block and, for the explanation lines that take 31, as 31 columns.
    struct View {
        // Both widths are read because a centred text of 31 columns starts half a column further
        // left than one of 30. Index 0 holds the 30-column reading and index 1 the 31-column one.
        std::string first[2], last[2], up, down;
    };
    std::vector<View> shown;
    keyboard.before_read = [&] {
        const int last_y = top + (rows - 1) * h();
        shown.push_back({{centred_at(top, 30), centred_at(top, 31)},
                         {centred_at(last_y, 30), centred_at(last_y, 31)},
                         arrow_at(top - h()),
                         arrow_at(top + rows * h())});
    };
    std::vector<int> keys(65 - rows + 1, KEY_DOWN); // one more than it takes to reach the end
    keys.insert(keys.end(), {KEY_HOME, KEY_PGDN, KEY_PGUP, KEY_END, KEY_UP, KEY_ESC});
    keyboard.base.key_queue = keys;
    cheat_help_list_full();
    // Has to hold before the views are looked up, since expect_view indexes shown without a check.
    ASSERT_EQ(shown.size(), keys.size());
    const std::string up(1, UI_GLYPH_UP_ARROW), down(1, UI_GLYPH_DOWN_ARROW);
    // The first line shown before key k, and whether each arrow shows.
    auto expect_view = [&](size_t k, int first, const char *why) {
        SCOPED_TRACE(why);
        SCOPED_TRACE(k);
        const std::string top_text = row_text(first), bottom_text = row_text(first + rows - 1);
        // The length picks the reading: 30 gives index 0 and 31 gives index 1. row_text returns
        // nothing shorter than 30, so the subtraction cannot wrap.
        EXPECT_EQ(shown[k].first[top_text.size() - 30], top_text);
        EXPECT_EQ(shown[k].last[bottom_text.size() - 30], bottom_text);
        EXPECT_EQ(shown[k].up, first > 0 ? up : " ");
        EXPECT_EQ(shown[k].down, first < 65 - rows ? down : " ");
    };
    expect_view(0, 0, "the start");
    expect_view(1, 1, "the first DOWN shows the up arrow");
    const size_t end = size_t(65 - rows);
    expect_view(end, 65 - rows, "the last line on the last row");
    expect_view(end + 1, 65 - rows, "DOWN at the end changes nothing");
    expect_view(end + 2, 0, "HOME");
    // A page is the full number of rows, with no line repeated. The expected value holds as long
    // as rows is at most 65 - rows; beyond that the end of the text would stop the move.
    expect_view(end + 3, rows, "PGDN turns a page");
    expect_view(end + 4, 0, "PGUP turns it back");
    expect_view(end + 5, 65 - rows, "END shows the last page");
    expect_view(end + 6, 64 - rows, "UP");
    EXPECT_EQ(cheat_help_table[0].text, nullptr) << "the table is emptied after the showing";
}

// A count of 0 brings up a message in place of text, and a single SPACE is enough to leave it.
TEST_F(CheatHelp, OnlyCommentsShowNoHelpAvailable) {
    const int count = cheat_help_load(write(";a\n;b\n").c_str(), cheat_help_table);
    std::string message, closing;
    keyboard.before_read = [&] {
        message = centred_at((H() - h()) / 2 - h(), 19);
        closing = centred_at(H() - 3 * h(), 23);
    };
    keyboard.base.key_queue = {KEY_SPACE};
    cheat_help_show(count, cheat_help_table);
    EXPECT_EQ(message, "No Help Available !");
    EXPECT_EQ(closing, std::string(1, UI_GLYPH_RIGHT_ARROW) + " Return to Main Menu " + UI_GLYPH_LEFT_ARROW);
}

} // namespace

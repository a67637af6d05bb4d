// Help pages of the cheat screens: the six built-in pages, the general help read from CHEAT.HLP, the help
// table they are shown from and the one scrolling viewer.
#include "ui/cheathelp.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "driver.h"
#include "inputcodes.h"
#include "osdepend.h"
#include "ui/cheatfile.h"
#include "ui/cheatscreen.h"
#include "ui/uitext.h"

// Fills a table of short text lines, either from the page texts held here or from a help file, and
// lets the user scroll through it. Both ways go through add_line, which gives each line its own
// heap block and keeps a NULL entry behind the last one. show_page and cheat_help_general take the
// same steps: fill the shared table, stay in cheat_help_show until the user leaves, then free the
// lines. The viewer goes by the count it is handed, so count and table must agree. The table has
// one entry beyond the line limit, which ends a full table.
CheatHelpLine cheat_help_table[CHEAT_HELP_LINES + 1];

namespace {

// Each page: the title, a blank line, then per key or item a heading ending in ':' and its explanation
// indented by two blanks, 31 characters at most.
const char *const list_full_lines[] = {
    "Cheat List Help",
    "",
    "Delete:",
    "  <DEL> deletes the selected",
    "  cheat from the list and turns",
    "  it off when it is active.",
    "Add:",
    "  <INS> adds a new blank cheat",
    "  at the end of the list; edit",
    "  it with <F3>.",
    "Save (F1):",
    "  Saves the selected cheat to",
    "  the end of the cheat file",
    "  that saves go to.",
    "Watch (F2):",
    "  Puts the address of the",
    "  selected cheat into the first",
    "  free memory watch.",
    "Edit (F3):",
    "  Opens the cheat editor; for a",
    "  comment or a watch entry only",
    "  its name is edited.",
    "Copy (F4):",
    "  Adds a copy of the selected",
    "  cheat at the end of the list,",
    "  ready to be edited.",
    "Load (F5):",
    "  Asks for a file name and",
    "  replaces the list with the",
    "  cheats of that file.",
    "Save All (F6):",
    "  Saves every cheat of the list",
    "  to the end of the cheat file",
    "  that saves go to.",
    "Del All (F7):",
    "  Turns every active cheat off.",
    "  <Shift+F7> turns all of them",
    "  on (15 at most).",
    "Reload (F8):",
    "  Loads every cheat file of the",
    "  cheatfile option again; the",
    "  active cheats are turned off.",
    "Rename (F9):",
    "  Asks for the name of the",
    "  cheat file that saves go to.",
    "  Nothing is written yet.",
    "Help (F10):",
    "  Shows this page; <ESC> goes",
    "  back to the cheat list.",
    "Sologame ON/OFF (F11):",
    "  Skips the cheats for a second",
    "  (third, fourth) player when",
    "  the cheat files are loaded;",
    "  the list is loaded again.",
    "Info (F12):",
    "  Shows the address, the value",
    "  in memory and the type of the",
    "  selected cheat.",
    "More info (+):",
    "  <+> on the keypad shows the",
    "  further description, if any.",
    "Add from file (Shift+F5):",
    "  Asks for a file name and adds",
    "  its cheats to the end of the",
    "  list.",
};

// Leaves out the keys that need a selected cheat, such as <DEL>, F1 to F4 and F12. What both list
// pages describe is worded separately here, so a changed key has to be changed in both.
const char *const list_empty_lines[] = {
    "Cheat List Help",
    "",
    "Add:",
    "  <INS> adds a new blank cheat;",
    "  edit it with <F3> once the",
    "  list shows it.",
    "Load (F5):",
    "  Asks for a file name and",
    "  loads the cheats of that",
    "  file into the list.",
    "Reload (F8):",
    "  Loads every cheat file of the",
    "  cheatfile option again.",
    "Rename (F9):",
    "  Asks for the name of the",
    "  cheat file that saves go to.",
    "Help (F10):",
    "  Shows this page; <ESC> goes",
    "  back to the cheat list.",
    "Sologame ON/OFF (F11):",
    "  Skips the cheats for other",
    "  players when the cheat files",
    "  are loaded, and reloads them.",
};

// The first five headings follow the order of CheatSearchKind, from CHEAT_SEARCH_VALUE to
// CHEAT_SEARCH_CHANGED.
const char *const search_lines[] = {
    "Cheat Search Help",
    "",
    "Lives Or Some Other Value:",
    "  Enter the value as the game",
    "  shows it. Each next step asks",
    "  for the new value; addresses",
    "  holding it (or one less, for",
    "  counts shown from 1) stay in",
    "  the search.",
    "Timers:",
    "  For a value that goes up or",
    "  down by known steps. Start",
    "  with or without a value, then",
    "  tell by how much the value",
    "  changed since the last check",
    "  (-127 to +128).",
    "Energy:",
    "  For a value seen only as a",
    "  bar. Each step tells whether",
    "  the new value is less, equal",
    "  or greater than at the last",
    "  check; those that fit stay",
    "  in the search.",
    "Status:",
    "  For a flag that is on or off.",
    "  Tell whether a bit is the",
    "  same as at the start or the",
    "  opposite; an address stays",
    "  while any of its bits fits.",
    "Slow But Sure:",
    "  When nothing else is known:",
    "  each step tells whether the",
    "  memory is the same as at the",
    "  start or different. Slow, but",
    "  it finds anything.",
    "Select Search Speed:",
    "  Chooses how much memory is",
    "  searched: all of it, all RAM",
    "  and banks, one bank, or the",
    "  areas you select.",
};

// The numbers are plain text and do not follow the code: the 29 characters repeat CHEAT_EDIT_MAX,
// types 60 to 75 repeat cheat_type_user_value, and the type ranges repeat the cases that act() in
// cheatmenu.cpp handles. Change them together.
const char *const edit_lines[] = {
    "Edit Cheat Help",
    "",
    "Name:",
    "  <ENTER> edits the name as",
    "  text (29 characters at most).",
    "  <+>/<-> or the right/left",
    "  arrows choose one of the",
    "  predefined names, such as",
    "  \"Infinite Lives\".",
    "CPU:",
    "  The CPU whose memory the",
    "  cheat works on. <+>/<->",
    "  change it when the game has",
    "  more than one CPU.",
    "Address:",
    "  The address the cheat works",
    "  on. <+>/<-> add or take one.",
    "  <1> to <8> raise the first",
    "  to eighth digit from the left",
    "  by one; F becomes 0.",
    "  <F3> edits the address as",
    "  hexadecimal text.",
    "Value:",
    "  The value the cheat writes",
    "  (0 to 255), or the largest",
    "  value you may choose for the",
    "  types 60 to 75. <HOME>/<END>",
    "  take or add 128.",
    "Type:",
    "  How the cheat acts: 0 writes",
    "  every frame, 1 once, 2-4 now",
    "  and then; 5-11 wait for the",
    "  game to change the value; 20",
    "  to 44 set or clear bits; 60",
    "  to 75 ask for the value.",
    "More:",
    "  A further description, shown",
    "  with <+> in the cheat list.",
    "  <ENTER> edits it as text (29",
    "  characters at most).",
    "Notes:",
    "  <UP>/<DOWN> choose the field.",
    "  Types of 500 and above are",
    "  further lines of the cheat",
    "  before them and are turned",
    "  on with it. <ESC> ends the",
    "  editing.",
};

// A watch that is off shows all "F"s because its address is then the full address mask of its CPU,
// FFFF on a 16-bit bus; cheat_watches_draw skips such a watch.
const char *const watch_lines[] = {
    "Choose Watch Help",
    "",
    "Delete:",
    "  <DEL> turns the selected",
    "  watch off: its address",
    "  becomes all \"F\"s.",
    "Copy (Enter):",
    "  Takes the CPU and the address",
    "  of the watch above it (not",
    "  for the first watch).",
    "Notes:",
    "  <+>/<-> or the right/left",
    "  arrows add or take one from",
    "  the address; <PGUP>/<PGDN>",
    "  0x100. <1> to <8> raise one",
    "  digit. <9>/<0> choose the",
    "  CPU. <I><J><K><L> move the",
    "  watch line on the screen.",
    "Save (F1):",
    "  Adds the selected watch to",
    "  the cheat list as a cheat",
    "  that writes the value now in",
    "  memory.",
    "Edit (F3):",
    "  Edits the address of the",
    "  selected watch as",
    "  hexadecimal text.",
    "Far Copy (F4):",
    "  Copies the selected watch",
    "  into the first watch that is",
    "  not in use.",
    "Save All (F6):",
    "  Adds every watch in use to",
    "  the cheat list as cheats that",
    "  write their values.",
    "Del All (F7):",
    "  Turns every watch off; their",
    "  addresses become all \"F\"s.",
    "Help (F10):",
    "  Shows this page; <ESC> goes",
    "  back to the watch screen.",
};

// The four choices stand in the order of the values 0 to 3 of cheat_search_speed.
const char *const speed_lines[] = {
    "Select Search Speed Help",
    "",
    "Slow search:",
    "  Scans all memory of the CPU,",
    "  ROM and hardware included.",
    "  Finds anything, but needs",
    "  the most time and memory.",
    "Normal search:",
    "  Scans the RAM and the banks",
    "  of the CPU: where games keep",
    "  their values.",
    "Fastest search:",
    "  Scans one bank only; on a Neo",
    "  Geo game the work RAM, where",
    "  its values are.",
    "Select Memory Area:",
    "  Lists the memory areas of",
    "  the CPU: <ENTER> turns one on",
    "  or off, <F6> all on, <F7> all",
    "  off, <F12> tells what an area",
    "  is. Only those are scanned.",
    "Help (F10):",
    "  Shows this page; <ESC> goes",
    "  back to the speed menu.",
};

// Takes the array by reference so that the compiler supplies its length: lines can be added to a
// page without keeping a count by hand. The page only points to the array, which must therefore
// outlive it, as the static arrays above do.
template <size_t N> constexpr CheatHelpPage page(const char *const (&lines)[N]) {
    return {lines, int(N)};
}

// The width the viewer shows a line in; titles are centred within it.
constexpr int SHOWN_WIDTH = 30;

// Stops at the first NULL text, so it relies on add_line keeping the table ended. A table that was
// never filled has static storage and starts out all zero, so freeing it does nothing, and neither
// does freeing it twice.
void free_lines(CheatHelpLine *table) {
    for (int i = 0; i < CHEAT_HELP_LINES && table[i].text != nullptr; i++) {
        delete[] table[i].text;
        table[i] = {0, nullptr};
    }
    table[0] = {0, nullptr};
}

// Adds one line to the table; false when it is full or no block could be had.
bool add_line(CheatHelpLine *table, int &count, const char *text, size_t length) {
    if (count >= CHEAT_HELP_LINES) return false;
    // Each block has the full line size whatever the text length; free_lines gives it back with
    // delete[]. The nothrow form turns a failed allocation into a shorter help text instead of an
    // exception.
    char *block = new (std::nothrow) char[CHEAT_HELP_TEXT];
    if (block == nullptr) return false;
    // Longer text is cut to 32 characters here; a caller that wants the rest must call again with
    // the remainder, as cheat_help_load does.
    if (length > CHEAT_HELP_TEXT - 1) length = CHEAT_HELP_TEXT - 1;
    std::memcpy(block, text, length);
    block[length] = '\0';
    table[count] = {count, block};
    count++;
    // Ends the table again after every line, so it can be freed even when filling stops halfway.
    // With 1000 lines this writes entry 1000, the spare one.
    table[count] = {0, nullptr};
    return true;
}

// Replaces whatever the table held and returns the number of lines stored, which is less than
// p.count when add_line fails.
int fill_page(const CheatHelpPage &p, CheatHelpLine *table) {
    free_lines(table);
    int count = 0;
    for (int i = 0; i < p.count; i++) {
        char line[CHEAT_HELP_TEXT];
        const size_t length = std::strlen(p.lines[i]);
        // Only the title is centred, by putting blanks before it: "Cheat List Help" has 15
        // characters, so (30 - 15) / 2 gives 7 blanks. A title of 30 or more is copied as it is,
        // which also keeps the unsigned subtraction from wrapping.
        if (i == 0 && length < SHOWN_WIDTH) {
            const int pad = int(SHOWN_WIDTH - length) / 2;
            std::snprintf(line, sizeof line, "%*s%s", pad, "", p.lines[i]);
        } else {
            std::snprintf(line, sizeof line, "%s", p.lines[i]);
        }
        if (!add_line(table, count, line, std::strlen(line))) break;
    }
    return count;
}

// The index is a position in cheat_help_pages. The lines live only while the viewer runs, so
// nothing may keep a pointer to them afterwards.
void show_page(int index) {
    const int count = fill_page(cheat_help_pages[index], cheat_help_table);
    cheat_help_show(count, cheat_help_table);
    cheat_help_table_free();
}

void draw_closing_line() {
    cheat_draw_text(0, 0, cheat_area_height - 3 * cheat_line_height, "%c Return to Main Menu %c",
                    UI_GLYPH_RIGHT_ARROW, UI_GLYPH_LEFT_ARROW);
}

} // namespace

// The order is fixed by the indexes 0 to 5 that the functions below pass to show_page. The extern
// declaration in the header gives this const array external linkage.
const CheatHelpPage cheat_help_pages[6] = {page(list_full_lines), page(list_empty_lines), page(search_lines),
                                           page(edit_lines),      page(watch_lines),      page(speed_lines)};

void cheat_help_table_free() {
    free_lines(cheat_help_table);
}

// Shows a notice while reading and erases it before returning. A file that cannot be opened leaves
// the table empty and returns 0, which the viewer answers with its "No Help Available !" screen.
int cheat_help_load(const char *file_name, CheatHelpLine *table) {
    const int y = (cheat_area_height - cheat_line_height) / 2;
    cheat_draw_text(0, 0, y, "Loading help...");
    free_lines(table);
    int count = 0;
    if (FILE *f = osd_fopen_regular(file_name, "r")) {
        // A whole line at a time: a comment stays a comment however long it is, and a long text line goes
        // on over as many table lines as it needs.
        std::string line;
        // Set when add_line refuses a line, for want of room or memory; reading then ends and the
        // lines stored so far are kept.
        bool full = false;
        // An int, not a char, so that EOF stays distinct from a byte of value 0xFF.
        int ch;
        do {
            ch = std::fgetc(f);
            if (ch != '\n' && ch != EOF) {
                line += char(ch);
                continue;
            }
            // A line end just before the end of the file adds no blank line, while a last line
            // without a line end is still taken.
            if (ch == EOF && line.empty()) break;
            // Drops the carriage return of a CR LF line end, so that a blank line in such a file
            // is really empty.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] != ';') {
                size_t at = 0;
                do {
                    // add_line copies at most 32 characters and `at` moves on by the same 32, so
                    // no character is lost or doubled; the two must stay equal. A line of 70
                    // characters becomes pieces of 32, 32 and 6. The test comes after the first
                    // pass, so an empty line still gets its own table line.
                    full = !add_line(table, count, line.c_str() + at, line.size() - at);
                    at += CHEAT_HELP_TEXT - 1;
                } while (!full && at < line.size());
            }
            line.clear();
        } while (ch != EOF && !full);
        std::fclose(f);
    }
    cheat_line_erase(y, 1);
    return count;
}

void cheat_help_show(int count, const CheatHelpLine *table) {
    const int H = cheat_area_height, h = cheat_line_height;
    cheat_screen_clear();
    // Returning here means that the code below has at least one line to show.
    if (count <= 0) {
        cheat_draw_text(0, 0, (H - h) / 2 - h, "No Help Available !");
        draw_closing_line();
        cheat_wait_release(cheat_wait_key());
        cheat_screen_clear();
        return;
    }
    // Six lines are kept free of text: two above, the second for the up arrow, and four below for
    // the down arrow, the closing line and two blanks. With a height of 240 and lines of 8 this
    // gives 30 - 6 = 24 text lines in rows 2 to 25, the arrow in row 26 and the closing line at
    // 240 - 24 = 216, row 27.
    int page = H / h - 6;
    if (page < 1) page = 1;
    int top = 2 * h;
    // A short text is centred by whole lines, as the division comes before the multiplication: 10
    // lines in a page of 24 start 7 lines lower. The page then shrinks to the count, so that
    // drawing never runs past the last table line.
    if (count < page) {
        top += (page - count) / 2 * h;
        page = count;
    }
    // The highest first line that still fills the page; 0 when the whole text fits, and then
    // neither arrow appears and no key moves the view.
    const int last_first = count - page;
    int first = 0;
    bool redraw = true;
    for (;;) {
        if (redraw) {
            cheat_screen_clear();
            if (first > 0) cheat_draw_text(0, 0, top - h, "%c", UI_GLYPH_UP_ARROW);
            for (int i = 0; i < page; i++)
                cheat_draw_text(0, 0, top + i * h, "%-30s", table[first + i].text);
            if (first < last_first) cheat_draw_text(0, 0, top + page * h, "%c", UI_GLYPH_DOWN_ARROW);
            draw_closing_line();
        }
        const int key = cheat_wait_key();
        int next = first;
        // A break inside the switch leaves only the switch, so this flag carries the wish to leave
        // out to the loop.
        bool leave = false;
        switch (key) {
        case KEY_ESC:
        case KEY_TAB:
        case KEY_ENTER:
            // Waits for the key to come up, so that the same press does not also act on the screen
            // the user returns to.
            cheat_wait_release(key);
            leave = true;
            break;
        case KEY_UP: next = first - 1; break;
        case KEY_DOWN: next = first + 1; break;
        case KEY_PGUP:
            // One press moves one page; the single-line keys have no such wait.
            cheat_wait_release(key);
            next = first - page;
            break;
        case KEY_PGDN:
            cheat_wait_release(key);
            next = first + page;
            break;
        case KEY_HOME: next = 0; break;
        case KEY_END: next = last_first; break;
        default: break;
        }
        if (leave) break;
        // The keys above may overshoot freely, as both ends are clamped here: with 50 lines and a
        // page of 24 the last start is 26, so PGDN from 20 asks for 44 and gets 26. A key that
        // does not change the position causes no redraw.
        if (next < 0) next = 0;
        if (next > last_first) next = last_first;
        redraw = next != first;
        first = next;
    }
    cheat_screen_clear();
}

void cheat_help_list_full() {
    show_page(0);
}
void cheat_help_list_empty() {
    show_page(1);
}
void cheat_help_search() {
    show_page(2);
}
void cheat_help_edit() {
    show_page(3);
}
void cheat_help_watch() {
    show_page(4);
}
void cheat_help_speed() {
    show_page(5);
}

// Reads the file anew at each call, so an edited help file shows its changes the next time it is
// opened.
void cheat_help_general() {
    const int count = cheat_help_load(cheat_help_file, cheat_help_table);
    cheat_help_show(count, cheat_help_table);
    cheat_help_table_free();
}

// Help pages of the cheat screens: six pages built in, opened with F10 from the screen they describe, and
// the general help read from CHEAT.HLP; one scrolling viewer shows them all. Owns the help table.
#pragma once

constexpr int CHEAT_HELP_LINES = 1000;
// Room of one help line: 32 characters and the terminator.
constexpr int CHEAT_HELP_TEXT = 33;

// One line of a help text; a table ends at the first entry whose text is NULL.
struct CheatHelpLine {
    int line;
    char *text;
};

// The table a page is filled into for one showing, and emptied right after.
extern CheatHelpLine cheat_help_table[CHEAT_HELP_LINES + 1];

// The viewer: `count` lines of `table`, scrolled by the user until ESC, TAB or ENTER.
void cheat_help_show(int count, const CheatHelpLine *table);
// Reads a help file into the table: the number of lines read, 0 for a missing file. A line longer than a
// table line goes on in the table lines after it, so that none of its characters is lost.
int cheat_help_load(const char *file_name, CheatHelpLine *table);
// Frees the lines of cheat_help_table and clears it (also at the end of a run).
void cheat_help_table_free();

void cheat_help_list_full();
void cheat_help_list_empty();
void cheat_help_search();
void cheat_help_edit();
void cheat_help_watch();
void cheat_help_speed();
// The general help from CHEAT.HLP.
void cheat_help_general();

// A built-in page: its lines, the first one the title.
struct CheatHelpPage {
    const char *const *lines;
    int count;
};
// The six built-in pages in the order of the functions above.
extern const CheatHelpPage cheat_help_pages[6];

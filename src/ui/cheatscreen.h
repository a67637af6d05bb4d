// What the cheat engine's modal screens share: their metrics, the screen clear with the version mark, text
// that updates the display as it is drawn, line erase, the list layout and its selection loop, the one-line
// text editor, the number editor, raw keys and the address format of a CPU.
#pragma once

#include "ui/uitext.h"

// Metrics of the cheat screens, taken at the start of a run: text area height H and width W, line height h
// and column width c.
extern int cheat_area_height, cheat_area_width, cheat_line_height, cheat_column_width;
void cheat_screen_metrics_take();

// Results of the number editor besides a value.
constexpr int CHEAT_VALUE_CANCELLED = -256;
constexpr int CHEAT_VALUE_F1 = -512;

// Results of the selection loop.
constexpr int CHEAT_MENU_SELECT = 1;
constexpr int CHEAT_MENU_LEAVE = 2;
constexpr int CHEAT_MENU_AGAIN = 3;

// Results of the line editor and the file-name dialog.
constexpr int CHEAT_EDIT_ACCEPTED = 1;
constexpr int CHEAT_EDIT_CANCELLED = 2;

// The character of a key by scan code (1 to 115) in the unshifted or the shifted table; 0 for a key
// without one.
char cheat_key_char(int shifted, int scan);

// One raw key, read once the screen as drawn so far is output. A closed window, or a keyboard that will
// never give a key, reads as KEY_ESC, so that every modal screen can be left.
int cheat_wait_key();
// Waits until the key is released (or the window is closed).
void cheat_wait_release(int key);

// Clears the screen bitmap and draws "v0.7" at x = 1 on the bottom line.
void cheat_screen_clear();
// Blanks over the whole width of the line at y; with ui_relative y is in UI coordinates, else on the bitmap.
void cheat_line_erase(int y, int ui_relative);
// Draws one text (x = 0 centres it) and updates the display; with cursor an inverse "_" follows it.
void cheat_draw_text(int cursor, int x, int y, const char *format, ...) __attribute__((format(printf, 4, 5)));
// Lays a NULL-ended text array out from first_y into items (room for the count + 1); the item count.
int cheat_menu_layout(const char *const *texts, UiTextItem *items, int first_y);
// One pass of the selection loop over items minimum..maximum; the key read. *result is CHEAT_MENU_SELECT,
// CHEAT_MENU_LEAVE or CHEAT_MENU_AGAIN.
int cheat_select_menu(int *selected, UiTextItem *items, int return_home_end, int wait_release, int minimum,
                      int maximum, int clear, int *result);
// Edits text (at most maximum characters; text has room for them) on the line at y; x = 0 centres it.
int cheat_edit_line(int x, int y, char *text, int maximum, int hex);
// Asks for a number; the value chosen, CHEAT_VALUE_CANCELLED or CHEAT_VALUE_F1.
int cheat_edit_value(int value, int bcd, int zero_based, int wrap, int value_twice, int minimum, int maximum,
                     const char *format, const char *prompt, int clear, int y);
// A printf format for an address of that CPU; with label the editor's "Addr:" line. Overwritten by the next
// call.
const char *cheat_address_format(int cpu, int label);
// A byte whose two hexadecimal digits are both decimal digits.
bool cheat_is_bcd(int value);

// Frame skipping is off while it lives, so that every frame output of a cheat screen shows what it drew.
class CheatFrameskipOff {
  public:
    CheatFrameskipOff();
    ~CheatFrameskipOff();
    CheatFrameskipOff(const CheatFrameskipOff &) = delete;
    CheatFrameskipOff &operator=(const CheatFrameskipOff &) = delete;

  private:
    int frameskip_;
    int autoframeskip_;
};

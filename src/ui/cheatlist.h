// The cheat list screen, where the running game's cheats are enabled, disabled, loaded, saved and copied,
// and the cheat editor with its stepping, digit and hexadecimal entry of addresses.
#pragma once

#include <cstdint>

struct UiTextItem;

// The character that marks an active cheat or a selected area: the font shows it as a ticked box.
constexpr char CHEAT_TICK = char(0x8C);
// A list line: state, more-text marker and name, blank-padded to this many characters.
constexpr int CHEAT_LIST_LINE = 31;
constexpr int CHEAT_ADDRESS_DIGITS_MAX = 8;

// The modal screens.
void cheat_list_menu();
void cheat_edit_entry(int index);

// The list screen's parts: the header (the y of the first list line), one page of lines from `first`
// into items and texts (room for a page and the end item; the number of lines), the editor's hints (the y
// of its first field).
int cheat_list_header_draw();
int cheat_list_page_fill(int first, UiTextItem *items, char (*texts)[CHEAT_LIST_LINE + 1]);
int cheat_editor_hints_draw();
// Lines a page of the list holds.
int cheat_list_page_size();

// The line of list cheat `index`; it also gives the matching active cheat the list cheat's name.
void cheat_list_line_text(int index, char *text);
// The active cheat the list cheat stands for, or -1.
int cheat_list_active_slot(int index);
// Enter on a list cheat: disables it, or enables it (asking for the value of types 60 to 75). The message
// for the message line, empty when none.
void cheat_list_toggle(int index, char *message, int size);

// Hexadecimal digits of an address of that CPU (at most CHEAT_ADDRESS_DIGITS_MAX).
int cheat_address_digits(int cpu);
// The address with its n-th digit from the left (1 is the first) one higher, F becoming 0 without carry,
// stepped on while the address would lie beyond the CPU's bus. Unchanged when the address has fewer than n
// digits.
uint32_t cheat_address_digit_up(int cpu, uint32_t address, int n);
// The next (direction 1) or previous (-1) type the editor offers, wrapping between 0 and 575.
int cheat_type_step(int type, int direction);

// The screens about the running game: the legal notice a first run must accept by typing O then K, the
// credits, the known problems with the working clones, and the game information (CPUs, sound chips,
// screen). The start-up sequence runs them as modal loops; the credits and the game information are also
// setup-menu screens under the overlay state protocol.
#pragma once

#include <string>

// 1 when the user refused (ESC) or quit, 0 once O then K were typed.
int ui_show_disclaimer();
// Screen protocol with a state of 1 or more; with state 0 (start-up) 1 while waiting, 0 once a key was
// pressed.
int ui_show_credits(int state);
int ui_show_game_info(int state);
// The history and information text of the running game, scrolled with UP and DOWN (screen protocol).
int ui_show_history(int state);
// A box of `width` cells and `lines` lines showing text from line *scroll on, with arrows where text lies
// above or below; lowers *scroll where it would show less than a box.
void ui_draw_scrolled_text(int *scroll, int width, int lines, const char *text);
// Start-up: the credits until a key is pressed.
void ui_credits_until_key();
// Start-up: the known problems (accepted by O then K) when the game has any, then the game information
// until a key is pressed. 1 when the user quit.
int ui_show_known_problems();

// The closing line of the menu-mode text screens: a centred "Return to Main Menu" between arrows.
const std::string &ui_return_line();
// The keys of a menu-mode text screen: SELECT, QUIT and CANCEL go back to the menu (0), SETUP closes it
// (-1), else the state stays.
int ui_text_screen_keys(int state);

// The texts as the screens show them (without their closing lines), sized by their content.
std::string ui_credits_text();
std::string ui_known_problems_text();
std::string ui_game_info_text();

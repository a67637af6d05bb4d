// The user interface's one step per emulated frame: its keys (quit, reset, pause, snapshot, the
// quick-state slot), the setup menu with the overlay state that its screens share, the sliders' place
// beside it, the timed notice and the pause loop that holds the emulation while the picture stays.
#pragma once

#include "ui/uitext.h"

// Actions of the setup menu's items (the numbers are the items' identities, not their order).
enum SetupMenuAction : int {
    UI_MENU_DIP_SWITCHES = 0,
    UI_MENU_DEFAULT_KEYS = 1,
    UI_MENU_DEFAULT_JOYSTICK = 2,
    UI_MENU_GAME_KEYS = 3,
    UI_MENU_GAME_JOYSTICK = 4,
    UI_MENU_ANALOG = 5,
    UI_MENU_CALIBRATE = 6,
    UI_MENU_BOOKKEEPING = 7,
    UI_MENU_CREDITS = 8,
    UI_MENU_GAME_INFO = 9,
    UI_MENU_HISTORY = 10,
    UI_MENU_CHEAT = 11,
    UI_MENU_RESET = 12,
    UI_MENU_RETURN = 13,
};

struct SetupMenuItem {
    const char *text;
    int action;
};
constexpr int MAX_SETUP_MENU_ITEMS = 20;

// The overlay state of the setup menu, its screens and the sliders: 0 closed, -1 open at the remembered
// position, any other value v open at v - 1 = item | (screen state << 8). A screen is called with its
// own state (1 when entered) and returns its next state, 0 to go back to the menu or -1 to close it all.
constexpr int ui_overlay_state(int item, int screen_state) {
    return (item | screen_state << 8) + 1;
}

// The user interface's step of a frame after the game drew it: 1 ends the emulation, else 0.
int ui_frame_update();
// Before the emulation runs: builds the setup menu and closes it and the sliders.
void ui_run_init();
void ui_setup_menu_build();
int ui_setup_menu_step(int state);
// A notice shown for two seconds; the caller keeps the text within 79 characters.
void ui_show_message(const char *text);
// The notice now being shown, or NULL when none is.
const char *ui_shown_message();
void ui_draw_notice(const char *text);

int ui_setup_menu_state();
int ui_sliders_state();
// The menu built for the running game: its items and their count.
const SetupMenuItem *ui_setup_menu_items();
int ui_setup_menu_count();

// The quick-state slot the state keys save to and load from (0 to 999).
extern int quick_state_slot;

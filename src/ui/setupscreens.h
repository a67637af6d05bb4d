// The setup menu's screens that change how the running game is played: its dip switches, the key and
// joystick assignments of the default table and of the game's own input rows (with a capture mode that
// waits for the new code), the analog controls, joystick calibration, and the coin counters. Each runs one
// step a frame under the overlay state protocol: called with its screen state (1 when entered), it draws
// itself and returns the next state, 0 to go back to the menu or -1 to close the whole menu.
#pragma once

#include <string>

int ui_setup_dip_switches(int state);
int ui_setup_default_keys(int state);
int ui_setup_default_joystick(int state);
int ui_setup_game_keys(int state);
int ui_setup_game_joystick(int state);
int ui_setup_analog(int state);
int ui_calibrate_joysticks(int state);
int ui_show_bookkeeping(int state);
// The bookkeeping screen's text without its closing line: the ticket count and coin counters A to C.
std::string ui_bookkeeping_text();

// Bit 8 of a list screen's own state: the selected line waits for a new code.
constexpr int UI_CAPTURE_FLAG = 0x100;
// The longest analog item text a line holds (its slot less the terminator).
constexpr int UI_ANALOG_TEXT_SLOT = 40;

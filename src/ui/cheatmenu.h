// The cheat engine while a game runs: each frame the active cheats act on the emulated memory by their
// type (with the waiting states some types pass through), the watch line shows its bytes and the cheat
// keys are read; and the cheat main menu that leads to every cheat screen. Owns the cheats on/off notice
// and what the watch line drew last.
#pragma once

// --- Per frame ---
// Once a frame with the cheat option on: watches, active cheats, the cheat keys of the running game.
void cheat_frame_update();

// --- Screens ---
// Modal: the cheat main menu, until the user leaves it.
void cheat_main_menu();
// The active list under the main menu, from y on.
void cheat_active_list_draw(int y);
// The watch line: erases the text drawn last when `erase` is set, then (when watches were added from the
// search results and the line is shown) draws the watched bytes at (*x, *y), moving *x left so that the
// line fits. `text` receives the line (80 bytes at least); `selected` is the watch to mark, 20 for none.
void cheat_watches_draw(int erase, int *x, int *y, char *text, int selected);

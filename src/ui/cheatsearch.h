// The memory search of the cheat engine and the memory watches: a set of candidate addresses narrowed step
// by step against what the user saw the game do, the results screen that turns candidates into cheats or
// watches, restoring the step before, and the screen that edits the 20 watches.
#pragma once

#include <cstdint>

struct CheatSearchTable;

// The modal screens of the cheat main menu; cheat_search_continue (0, 0) also runs from play.
void cheat_search_start();
void cheat_search_continue(int menu, int results_only);
void cheat_search_restore();
void cheat_watch_menu();

// Frees and reallocates the five tables for the areas the speed takes; 1 when an allocation failed.
int cheat_search_alloc();
// Reads every byte of the table's areas through the memory system.
void cheat_search_snapshot(CheatSearchTable &table);
void cheat_search_speed_menu();
void cheat_search_areas_select();
// 1 for a starting value, 0 for an unknown one, -1 when the user backed out.
int cheat_start_value_menu();

// The search's steps without their screens, as the start and continue screens run them. Starting takes the
// bytes of every area as they are now; start_value -1 keeps every byte a candidate. A step keeps the
// candidates the kind's rule allows for the answer: the value (kind 1), the difference -127 to 128 (kind
// 2), or the choice 0, 1, 2 of the kind's menu (kinds 3 to 5). Both return the match count.
int cheat_search_initialize(int start_value);
int cheat_search_narrow(int answer);

// A watch's address one step on or back: +1 and -1 wrap inside the CPU's address mask, +0x100 and -0x100 act
// only where they stay inside it.
uint32_t cheat_watch_address_step(int cpu, uint32_t address, int delta);
// A watch line of the watch screen: the address in the CPU's format and, with several CPUs, the CPU.
void cheat_watch_line_text(int watch, char *text, int size);

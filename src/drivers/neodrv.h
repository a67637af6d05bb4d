// neogeo.drv: games described in a text file, one section per game, run on a built-in record rewritten
// in place (the "dummy" template for a new game, or a named master for a CLONE section).
#pragma once

#include <cstdio>

#include "driver.h"

// Rewrites the record for game_name from its section of neogeo.drv in the current directory. index holds
// the game_list index of "dummy"; for a CLONE section it becomes the master's. Returns the index of the
// record to run, or -1 (no file, no section, or a section in error; the messages are printed).
int load_driver_description(const char *game_name, int *index);
// The same on a file of the caller's choice.
int load_driver_description_from(const char *path, const char *game_name, int *index);

// Frees every text and ROM list the loads made. Only for a caller that has put back every record they
// rewrote (a test or a fuzz target that loads many times in one process).
void release_driver_descriptions();

int check_olddrv_option(int argc, char **argv);
int find_driver_index(const char *name);
int seek_driver_section(FILE *file, const char *name);
int rom_entry_is_end(const RomModule *row);
int find_rom_entry(const RomModule *list, const char *name);

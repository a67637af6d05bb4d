// The machine-readable description of every game ("-listinfo"): one "game (" record per game with its
// ROM files, samples, chips, screen, controls and driver state, then the fixed records of the shared sets.
#pragma once

#include <cstdio>

#include "driver.h"

// Every game of the NULL-terminated list, then the two resource records.
void listinfo_all(FILE *out, GameEntry *const *games);
void listinfo_game(FILE *out, const GameEntry *game);
void listinfo_roms(FILE *out, const GameEntry *game);
void listinfo_samples(FILE *out, const GameEntry *game);
void listinfo_chips(FILE *out, const GameEntry *game);
void listinfo_input(FILE *out, const GameEntry *game);
void listinfo_driver(FILE *out, const GameEntry *game);

// `text` in double quotes with C escapes for quotes, backslashes and control characters.
void print_quoted_text(FILE *out, const char *text);

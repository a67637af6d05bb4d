// Input settings files and input recordings. "default" keeps the default key table, one file per game
// keeps the game's input rows with their current settings and the coin counters; all numbers big-endian.
// A recording keeps, after its 32-byte header, the port values of every input update.
#pragma once

#include <cstdint>

constexpr char DEFAULT_KEYS_SIGNATURE[8] = {'Z', 'A', 'R', 'V', 'D', 'E', 'F', 2};
constexpr char GAME_SETTINGS_SIGNATURE[8] = {'Z', 'A', 'R', 'V', 'C', 'F', 'G', 4};

void load_default_keys();
void save_default_keys();
// Loads the default keys and the running game's settings; 1 when the game's file was there (even when its
// content was not taken), else 0 (the game runs for the first time).
int input_settings_load();
void input_settings_save();

// The values of one input update (16 ports) or one analog read (1 port): replaced from the recording being
// played back, or written to the one being made.
void input_log_ports(uint16_t *values, int count);

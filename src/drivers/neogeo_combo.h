// Player aids over the Neo Geo controller ports: autofire on A-D, the extra Button 5-8 rows as chords,
// diagonals or programmed combos, and the combo files (.cmb) that program them; plus the start-of-game
// step that applies the clock and force16 options. Settings come from input ports 7-15.
#pragma once

#include <cstdint>
#include <string>

constexpr int COMBO_TABLE_STEPS = 2048; // 16-bit controller words per step table
constexpr int COMBO_MAX = 8;            // combos a file may hold
constexpr int COMBO_WORD_MAX = 9;       // characters of a word in a combo file
constexpr int NEOGEO_COMBO_BIT = 0x100; // mask of Combo 1; Combo n uses NEOGEO_COMBO_BIT << (n - 1)

// Masks of the Button 5-8 rows by setting 0-21 (chords, diagonals, None, Combo 1-8).
extern const uint16_t button_mask_table[22];

// The step tables: the same combos, once for a player facing right and mirrored for facing left.
extern uint16_t combo_steps_facing_right[COMBO_TABLE_STEPS];
extern uint16_t combo_steps_facing_left[COMBO_TABLE_STEPS];

// The running game's combo file: <combopath>/<short name>.cmb.
std::string combo_file_path();

// Before the machine is built: the combo file, then the force16 and clock options.
void load_combos_and_options();
void apply_clock_option();
void apply_force16_option();
// Reads the combo file into the step tables; the number of combos read (0 when there is no file).
int load_combo_file(const char *path);

// Takes the Button 5-8, autofire and delay settings over from input ports 7-15, and gives the Button 5-8
// rows of both players their masks.
void read_autofire_combo_settings();
// One row's mask from the table entry of a setting port's value.
void set_button_mask(int setting_port, int row);

// Each frame, on the port values being built (values[0] player 1, values[1] player 2).
void apply_autofire(uint16_t *values);
// pressed: the input rows' pressed flags, counted over the rows that are not PORT_START rows.
void play_combo(uint16_t *values, const uint8_t *pressed);
// Ends a running combo of either player.
void stop_combos();

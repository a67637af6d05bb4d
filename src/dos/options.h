// Options of a run: the four getters that combine zarv.cfg (through the graphics library's configuration
// functions), the game's own section of it and the command line, and read_options, which reads every key
// once into GameOptions and the platform's option records below. Also selects and saves zarv.cfg so that
// a save replaces the file only once the new contents are complete.
#pragma once

#include <cstdint>
#include <string>

#include "osdepend.h"

// Set by "-ignorecfg": the getters neither read nor change the configuration file.
extern int ignore_config;

// Four-letter driver identifiers of the graphics library, as its configuration file spells them.
constexpr uint32_t driver_id(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
           uint32_t(uint8_t(d));
}

constexpr int TWEAKED_TIMING_COUNT = 24;

// What the options ask of the display; the display code starts from these and may change its own copies.
struct DisplayOptions {
    int scanlines;
    int stretch;      // 0 off, 1 800x600, 2 1024x768
    int pixel_double; // the "double" key: 1 on, 0 off, -1 to be chosen
    int vsync;
    int wait_vsync;
    int vesa;
    uint32_t display_card; // VESA driver to try first when vesa is 1, else 0
    int ntsc;
    int vgafreq;
    int always_synced;
    int depth;
    int skiplines;
    int skipcolumns;
    float gamma;
    int frameskip;
    int autoframeskip;
    int gfx_width; // wanted screen size; 0 and 0 choose automatically
    int gfx_height;
    int tweaked_256x224_hor;
    // [tweaked] timing values in reading order (224x288ns_h, 224x288ns_v, 224x288sc_h, ...).
    uint8_t tweaked_timing[TWEAKED_TIMING_COUNT];
    int profiler;
};

struct SoundOptions {
    int soundcard; // -1 ask, 0 none, n device n
    int ym3812opl;
    int stereo;
    int volume; // attenuation in dB, 0 to -32
};

struct InputOptions {
    int mouse;
    int joystick_type;        // row of the joystick table, 0 none
    uint32_t joystick_driver; // the library's driver identifier of that row, 0 for none
};

struct DirectoryOptions {
    std::string hi, cfg, pcx, sta, artwork, inp;
    std::string rompath, samplepath;
    std::string cheatfile;
};

extern DisplayOptions display_options;
extern SoundOptions sound_options;
extern InputOptions input_options;
extern DirectoryOptions directory_options;

// The getters. `short_key` may be NULL. Each returns the built-in default unless the key's own section,
// then the game's section, then the command line (last matching word) say otherwise; a key missing from
// its own section is written there with the default.
int config_get_bool(const char *section, const char *key, const char *short_key, int def);
int config_get_int(const char *section, const char *key, const char *short_key, int def);
float config_get_float(const char *section, const char *key, const char *short_key, float def);
const char *config_get_string(const char *section, const char *key, const char *short_key, const char *def);

// The command line and the game whose section the getters consult (NULL: no game section).
void set_option_context(int argc, char **argv, const char *game_name);

// The switches of the program's entry whose next word is a name (a recording's, or the set's that
// "-romdir" gives) rather than an option or the game.
bool switch_takes_a_name(const char *word);

void read_options(int argc, char **argv, int game_index);
void read_search_paths(int argc, char **argv, int game_index);
void read_input_log_directory();

// Makes `path` the configuration file of the graphics library. The library writes its changes to a
// temporary copy, which save_config_file checks and renames over `path`; the save also runs at exit.
// Call it after the library has been started. Returns 0, or 1 when the file can only be read (its keys
// are used, nothing is written back).
int select_config_file(const char *path);
// Writes pending changes of the configuration: 0 when nothing was pending or the file was replaced,
// 1 when the new contents could not be written completely (the old file is kept, and "Unable to write"
// says why).
int save_config_file();

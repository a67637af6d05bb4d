// Options of a run from zarv.cfg, the game's section of it and the command line. The configuration file
// belongs to the graphics library; this module selects it through a temporary copy so that the library's
// write-back can be checked and renamed into place instead of truncating the user's file first.
#include "dos/options.h"

#include <allegro.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "dos/fileio.h"
#include "driver.h"
#include "errorlog.h"

// When nonzero the getters neither read the configuration nor store defaults in it; the given
// defaults and the command line remain.
int ignore_config = 0;
GameOptions game_options;
NeogeoOptions neogeo_options = {12, 0, 0, 0, 0, "sta", "combo"};

DisplayOptions display_options;
SoundOptions sound_options;
InputOptions input_options;
DirectoryOptions directory_options = {"HI",  "CFG",    "PCX",       "STA",      "ARTWORK",
                                      "INP", ".;ROMS", ".;SAMPLES", "CHEAT.DAT"};

namespace {

// Missing-key markers of the getters: the library returns them when a key is absent or empty.
constexpr const char *MISSING_TEXT = "#";
// Since absence is told by value, a key that really holds -777 is treated as missing and gets the
// default written over it.
constexpr int MISSING_INT = -777;
// Compared with ==, which works because 9999 is exact in a float.
constexpr float MISSING_FLOAT = 9999.0f;

struct OptionContext {
    int argc = 0;
    char **argv = nullptr;
    std::string game_section;
    // The command-line words that a getter took as its value: they are never switches themselves.
    std::vector<bool> taken_as_value;
};

// Empty until set_option_context runs; with argc 0 the command-line loops do nothing.
OptionContext context;

// The configuration file as the messages about its values name it.
std::string config_file_name = "zarv.cfg";

// Text options outlive the library's copy of the file, whose strings move when a key is rewritten.
std::string savepath_text = "sta";
// neogeo_options points into these two strings, so assigning to them calls for setting those
// pointers again.
std::string combopath_text = "combo";

bool has_game_section() {
    return !context.game_section.empty();
}

// True when `word` is `prefix` followed by exactly `key`, without regard to case: "NoVsync"
// matches "no" and "vsync". A NULL key matches nothing, which is how options without a short form
// pass through. The prefix test comes first, so word + n stays inside the word.
bool word_is(const char *word, const char *prefix, const char *key) {
    size_t n = std::strlen(prefix);
    return key != nullptr && strncasecmp(word, prefix, n) == 0 && strcasecmp(word + n, key) == 0;
}

bool word_names(const char *word, const char *prefix, const char *key, const char *short_key) {
    return word_is(word, prefix, key) || word_is(word, prefix, short_key);
}

// Writes defaults in the form parse_bool reads: positive values become "yes" and negative ones
// "auto".
const char *bool_text(int value) {
    return value == 0 ? "no" : value < 0 ? "auto" : "yes";
}

void mark_taken_as_value(int i) {
    if (i < int(context.taken_as_value.size())) context.taken_as_value[i] = true;
}

// Calls `found` (word index of "-key", its value or NULL at the end of the line) for each "-key" or
// "-short_key" on the command line, in order; the value word is consumed.
template <typename Found> void walk_value_switches(const char *key, const char *short_key, Found found) {
    for (int i = 1; i < context.argc; i++) {
        const char *word = context.argv[i];
        if (word[0] != '-' || !word_names(word + 1, "", key, short_key)) continue;
        if (i + 1 < context.argc) {
            mark_taken_as_value(i + 1);
            found(i, context.argv[i + 1]);
            i++;
        } else {
            found(i, nullptr);
        }
    }
}

// The value word that follows "-key" on the command line, the last one on the line winning.
const char *command_line_value(const char *key, const char *short_key) {
    const char *value = nullptr;
    walk_value_switches(key, short_key, [&](int, const char *word) {
        if (word != nullptr) value = word;
    });
    return value;
}

// NaN gives the low bound. The range is tested while the value is still a double, because
// converting one that does not fit an int is undefined.
int clamp_to_int(double value, int low, int high) {
    if (std::isnan(value) || value < low) return low;
    if (value > high) return high;
    return int(value);
}

// Copies the text at once, as the pointer from config_get_string may belong to the library and can
// move when a later getter stores a default.
std::string text_option(const char *section, const char *key, const char *short_key, const char *def) {
    return config_get_string(section, key, short_key, def);
}

// --- Numbers and yes/no values ---

enum class NumberKind { BOOL, INT, FLOAT };

// Keys whose values make sense only in part of their type's range.
struct NumberRange {
    const char *key;
    double low, high;
    bool low_refused;  // only values above `low`
    bool zero_allowed; // 0 stands outside the range for "off"
    const char *text;  // the range as the messages give it
};

constexpr NumberRange NUMBER_RANGES[] = {
    // MHz: the main CPU's clock in Hz is an int, and a CPU without a clock never runs.
    {"clock", 1, 2147, false, false, "1 to 2147"},
    // Below 1000 Hz the sound chip's frequency and envelope steps outgrow their integers; the audio device
    // takes a 16-bit rate. 0 plays no sound.
    {"samplerate", 1000, 65535, false, true, "0 for no sound, or 1000 to 65535"},
    // Colours are raised to the power 1 / gamma.
    {"gamma", 0, FLT_MAX, true, false, "above 0"},
};

const NumberRange *range_of(const char *key) {
    for (const NumberRange &range : NUMBER_RANGES)
        if (std::strcmp(range.key, key) == 0) return &range;
    return nullptr;
}

bool in_range(const char *key, NumberKind kind, double value) {
    if (kind != NumberKind::FLOAT && (value < INT_MIN || value > INT_MAX)) return false;
    const NumberRange *range = range_of(key);
    if (range == nullptr || (range->zero_allowed && value == 0)) return true;
    if (value < range->low || (range->low_refused && value == range->low)) return false;
    return value <= range->high;
}

enum class Reading { MISSING, TAKEN, NO_VALUE, NOT_A_NUMBER, OUT_OF_RANGE };

// One place's text for a numeric key. The file's integers may be written in hex, as the library reads
// them; the command line's are decimal.
Reading read_number(const char *text, NumberKind kind, bool from_file, const char *key, double *value) {
    if (from_file && (text[0] == '\0' || std::strcmp(text, MISSING_TEXT) == 0)) return Reading::MISSING;
    if (kind == NumberKind::BOOL) {
        for (int v : {0, 1, -1}) {
            if (strcasecmp(text, bool_text(v)) == 0) {
                *value = v;
                return Reading::TAKEN;
            }
        }
    }
    char *end = nullptr;
    errno = 0;
    double v = kind == NumberKind::FLOAT
                   ? std::strtod(text, &end)
                   : double(std::strtoll(text, &end, kind == NumberKind::INT && from_file ? 0 : 10));
    bool overflow = errno == ERANGE;
    while (end != text && std::isspace(static_cast<unsigned char>(*end)))
        end++;
    if (end == text || *end != '\0' || std::isnan(v)) return Reading::NOT_A_NUMBER;
    if (kind == NumberKind::FLOAT && std::fabs(v) > FLT_MAX) v = std::copysign(HUGE_VAL, v);
    if (from_file && kind == NumberKind::INT && v == MISSING_INT) return Reading::MISSING;
    if (from_file && kind == NumberKind::FLOAT && float(v) == MISSING_FLOAT) return Reading::MISSING;
    if ((overflow && kind != NumberKind::FLOAT) || !in_range(key, kind, v)) return Reading::OUT_OF_RANGE;
    *value = kind == NumberKind::FLOAT ? double(float(v)) : v;
    return Reading::TAKEN;
}

std::string number_text(NumberKind kind, double value) {
    if (kind == NumberKind::BOOL) return bool_text(int(value));
    char text[64];
    std::snprintf(text, sizeof text, kind == NumberKind::INT ? "%.0f" : "%g", value);
    return text;
}

struct Refusal {
    std::string where; // "zarv.cfg: key", "zarv.cfg [game]: key" or the switch as typed
    std::string text;
    Reading why;
};

void report_refusal(const Refusal &r, const char *key, NumberKind kind, double used) {
    const std::string using_text = number_text(kind, used);
    if (r.why == Reading::NO_VALUE) {
        std::printf("%s: no value follows, using %s\n", r.where.c_str(), using_text.c_str());
    } else if (r.why == Reading::NOT_A_NUMBER) {
        std::printf("%s: \"%s\" is not %s, using %s\n", r.where.c_str(), r.text.c_str(),
                    kind == NumberKind::BOOL ? "yes, no, auto or a number" : "a number", using_text.c_str());
    } else {
        const NumberRange *range = range_of(key);
        std::printf("%s: %s is out of range (%s), using %s\n", r.where.c_str(), r.text.c_str(),
                    range != nullptr ? range->text : "-2147483648 to 2147483647", using_text.c_str());
    }
}

void write_default(const char *section, const char *key, NumberKind kind, double def) {
    if (kind == NumberKind::BOOL)
        set_config_string(section, key, bool_text(int(def)));
    else if (kind == NumberKind::INT)
        set_config_int(section, key, int(def));
    else
        set_config_float(section, key, float(def));
}

// The one getter behind the bool, integer and float getters. A value that is no number of the kind, or
// outside its key's range, counts as not given; each such value gets a console line with the value that
// is used in the end.
double get_number(const char *section, const char *key, const char *short_key, NumberKind kind, double def) {
    double value = def;
    std::vector<Refusal> refused;
    auto take = [&](const std::string &where, const char *text, bool from_file) {
        Reading reading = read_number(text, kind, from_file, key, &value);
        if (reading == Reading::NOT_A_NUMBER || reading == Reading::OUT_OF_RANGE)
            refused.push_back({where, text, reading});
        return reading;
    };
    if (!ignore_config) {
        const char *text = get_config_string(section, key, MISSING_TEXT);
        if (take(config_file_name + ": " + key, text, true) == Reading::MISSING)
            write_default(section, key, kind, def);
        if (has_game_section()) {
            const char *game = context.game_section.c_str();
            take(config_file_name + " [" + game + "]: " + key, get_config_string(game, key, MISSING_TEXT),
                 true);
        }
    }
    if (kind == NumberKind::BOOL) {
        for (int i = 1; i < context.argc; i++) {
            const char *word = context.argv[i];
            if (word[0] != '-') continue;
            if (word_names(word + 1, "", key, short_key))
                value = 1;
            else if (word_names(word + 1, "no", key, short_key))
                value = 0;
            else if (word_names(word + 1, "auto", key, short_key))
                value = -1;
        }
    } else {
        walk_value_switches(key, short_key, [&](int i, const char *word) {
            if (word != nullptr)
                take(context.argv[i], word, false);
            else
                refused.push_back({context.argv[i], "", Reading::NO_VALUE});
        });
    }
    for (const Refusal &r : refused)
        report_refusal(r, key, kind, value);
    return value;
}

} // namespace

void set_option_context(int argc, char **argv, const char *game_name) {
    context.argc = argc;
    context.argv = argv;
    context.game_section = game_name != nullptr ? game_name : "";
    context.taken_as_value.assign(size_t(std::max(argc, 0)), false);
}

int config_get_bool(const char *section, const char *key, const char *short_key, int def) {
    return int(get_number(section, key, short_key, NumberKind::BOOL, def));
}

int config_get_int(const char *section, const char *key, const char *short_key, int def) {
    return int(get_number(section, key, short_key, NumberKind::INT, def));
}

float config_get_float(const char *section, const char *key, const char *short_key, float def) {
    return float(get_number(section, key, short_key, NumberKind::FLOAT, def));
}

// The pointer returned is the default, a word of argv or the library's own string. The last is
// good only until the configuration changes, so a value to be kept has to be copied, as
// text_option does.
const char *config_get_string(const char *section, const char *key, const char *short_key, const char *def) {
    const char *value = def;
    if (!ignore_config) {
        const char *found = get_config_string(section, key, MISSING_TEXT);
        if (std::strcmp(found, MISSING_TEXT) == 0)
            set_config_string(section, key, def);
        else
            value = found;
        if (has_game_section()) {
            found = get_config_string(context.game_section.c_str(), key, MISSING_TEXT);
            if (std::strcmp(found, MISSING_TEXT) != 0) value = found;
        }
    }
    if (const char *word = command_line_value(key, short_key)) value = word;
    return value;
}

namespace {

const char *game_section_name(int game_index) {
    // game_list ends at its first empty slot; an index past it names no game.
    if (game_index < 0) return nullptr;
    // Each slot up to the index is tested, since the slots after the end of the list may not be
    // read.
    for (int i = 0; i <= game_index; i++)
        if (game_list[i] == nullptr) return nullptr;
    return game_list[game_index]->name;
}

void read_search_path_options(int argc, char **argv) {
    directory_options.rompath = text_option("directory", "rompath", nullptr, ".;ROMS");
    directory_options.samplepath = text_option("directory", "samplepath", nullptr, ".;SAMPLES");
    // -romdir is taken straight from the command line, so it is not stored in the configuration
    // file. The last one counts, and NULL is passed on when there is none.
    const char *romdir = nullptr;
    for (int i = 1; i + 1 < argc; i++)
        if (strcasecmp(argv[i], "-romdir") == 0) romdir = argv[++i];
    set_romdir_name(romdir);
    // Comes after both paths are known; the search lists are built from them here.
    init_search_paths(directory_options.rompath.c_str(), directory_options.samplepath.c_str());
}

// A timing register's key in the "tweaked" section and the value used when the file has none.
struct TweakedKey {
    const char *key;
    int def;
};

// The position in this table is the index into display.tweaked_timing, so rows must keep their
// order and their number must match TWEAKED_TIMING_COUNT.
constexpr TweakedKey TWEAKED_KEYS[TWEAKED_TIMING_COUNT] = {
    {"224x288ns_h", 95},     {"224x288ns_v", 83},     {"224x288sc_h", 95},     {"224x288sc_v", 67},
    {"288x224ns_h", 86},     {"288x224ns_v", 63},     {"288x224sc_h", 95},     {"288x224sc_v", 11},
    {"256x256ns_h", 98},     {"256x256ns_v", 66},     {"256x256sc_h", 95},     {"256x256sc_v", 35},
    {"256x256ns_hor_h", 85}, {"256x256ns_hor_v", 66}, {"256x256sc_hor_h", 82}, {"256x256sc_hor_v", 43},
    {"256x256ns_57_h", 95},  {"256x256ns_57_v", 35},  {"256x256sc_57_h", 95},  {"256x256sc_57_v", 16},
    {"256x256ns_h57_h", 85}, {"256x256ns_h57_v", 97}, {"256x256sc_h57_h", 84}, {"256x256sc_h57_v", 51},
};

struct NamedDriver {
    const char *name;
    uint32_t id;
};

constexpr NamedDriver VESA_DRIVERS[] = {
    {"vesa1", driver_id('V', 'B', 'E', '1')},
    {"vesa2b", driver_id('V', 'B', '2', 'B')},
    {"vesa2l", driver_id('V', 'B', '2', 'L')},
    {"vesa3", driver_id('V', 'B', 'E', '3')},
};

// The row number is the joystick type, with row 0 for none. Users may give the number instead of
// the name, so a new driver belongs at the end, where it leaves existing numbers alone.
constexpr NamedDriver JOYSTICK_DRIVERS[] = {
    {"none", 0},
    {"standard", driver_id('S', 'T', 'D', ' ')},
    {"dual", driver_id('2', 'P', 'A', 'D')},
    {"4button", driver_id('4', 'B', 'U', 'T')},
    {"6button", driver_id('6', 'B', 'U', 'T')},
    {"8button", driver_id('8', 'B', 'U', 'T')},
    {"fspro", driver_id('F', 'P', 'R', 'O')},
    {"wingex", driver_id('W', 'I', 'N', 'G')},
    {"sidewinder", driver_id('S', 'W', ' ', ' ')},
    {"gamepadpro", driver_id('G', 'P', 'R', 'O')},
    {"sneslpt1", driver_id('S', 'N', 'E', '1')},
    {"sneslpt2", driver_id('S', 'N', 'E', '2')},
    {"sneslpt3", driver_id('S', 'N', 'E', '3')},
};

// An unknown name is logged and gets the driver of "vesa2l", the same as the option's default.
uint32_t vesa_driver(const std::string &name) {
    for (const NamedDriver &driver : VESA_DRIVERS)
        if (strcasecmp(name.c_str(), driver.name) == 0) return driver.id;
    logerror("%s is not a valid entry for vesamode\n", name.c_str());
    return driver_id('V', 'B', '2', 'L');
}

int joystick_row(const std::string &name) {
    for (int row = 0; row < int(std::size(JOYSTICK_DRIVERS)); row++) {
        // A number has to match a row exactly: "4" is row 4, "6button", while "04" is not
        // accepted.
        if (strcasecmp(name.c_str(), JOYSTICK_DRIVERS[row].name) == 0 || name == std::to_string(row))
            return row;
    }
    logerror("%s is not a valid entry for a joystick\n", name.c_str());
    return 0;
}

// 0 means no stretching; "off" and unknown text both end up there.
int stretch_mode(const std::string &text) {
    if (strcasecmp(text.c_str(), "800x600") == 0) return 1;
    if (strcasecmp(text.c_str(), "1024x768") == 0) return 2;
    return 0;
}

// "-640x480" on the command line overrides the resolution key. A word that is an option's value (as
// "-3" in "-frameskip -3") or a recording's or set's name is no switch.
std::string resolution_switch(int argc, char **argv, std::string resolution) {
    for (int i = 1; i < argc; i++) {
        const char *word = argv[i];
        if (switch_takes_a_name(word)) {
            i++;
            continue;
        }
        if (word[0] != '-' || !std::isdigit(static_cast<unsigned char>(word[1]))) continue;
        if (i < int(context.taken_as_value.size()) && context.taken_as_value[i]) continue;
        resolution = word + 1;
    }
    return resolution;
}

void split_resolution(const std::string &resolution, int *width, int *height) {
    *width = 0;
    *height = 0;
    if (strcasecmp(resolution.c_str(), "auto") == 0) return;
    // Ten characters are enough for sizes such as "1024x768"; the rest is dropped.
    std::string text = resolution.substr(0, 10);
    // "640x480" has its x at 3 and gives 640 and 480. Without an x the whole text is the width and
    // the height stays 0; "auto" gives 0 for both.
    size_t x = text.find_first_of("xX");
    *width = int(std::strtol(text.substr(0, x).c_str(), nullptr, 10));
    if (x != std::string::npos) *height = int(std::strtol(text.c_str() + x + 1, nullptr, 10));
}

} // namespace

bool switch_takes_a_name(const char *word) {
    return strcasecmp(word, "-playback") == 0 || strcasecmp(word, "-record") == 0 ||
           strcasecmp(word, "-romdir") == 0;
}

// Sets just the context and the search paths, for commands that need to find files but do not run
// a game.
void read_search_paths(int argc, char **argv, int game_index) {
    set_option_context(argc, argv, game_section_name(game_index));
    read_search_path_options(argc, argv);
}

// Reads this one directory. read_options does not read it, so without this call the initial "INP"
// stays.
void read_input_log_directory() {
    directory_options.inp = text_option("directory", "inp", nullptr, "INP");
}

// Fills all option structures for one game. The context goes first because every getter depends on
// it, and values derived from several options are worked out after the reading. A NULL game name,
// from an index outside the list, reads the general settings alone.
void read_options(int argc, char **argv, int game_index) {
    set_option_context(argc, argv, game_section_name(game_index));
    DisplayOptions &display = display_options;

    display.scanlines = config_get_bool("config", "scanlines", nullptr, 1);
    display.stretch = stretch_mode(text_option("config", "stretch", nullptr, "off"));
    game_options.artwork = int8_t(config_get_bool("config", "artwork", nullptr, 1));
    game_options.samples = int8_t(config_get_bool("config", "samples", nullptr, 1));
    // -1 stands for "auto".
    display.pixel_double = config_get_bool("config", "double", nullptr, -1);
    display.vsync = config_get_bool("config", "vsync", nullptr, 0);
    display.wait_vsync = config_get_bool("config", "waitvsync", nullptr, 0);
    game_options.antialias = int8_t(config_get_bool("config", "antialias", nullptr, 1));
    display.vesa = config_get_bool("config", "vesa", nullptr, 0);
    game_options.translucency = int8_t(config_get_bool("config", "translucency", nullptr, 1));
    // Kept as text here and turned into a driver below, if display.vesa asks for one.
    std::string vesamode = text_option("config", "vesamode", nullptr, "vesa2l");
    display.ntsc = config_get_bool("config", "ntsc", nullptr, 0);
    display.vgafreq = config_get_int("config", "vgafreq", nullptr, -1);
    display.always_synced = config_get_bool("config", "alwayssynced", nullptr, 0);
    display.depth = config_get_int("config", "depth", nullptr, 16);
    display.skiplines = config_get_int("config", "skiplines", nullptr, 0);
    display.skipcolumns = config_get_int("config", "skipcolumns", nullptr, 0);
    float beam = config_get_float("config", "beam", nullptr, 1.0f);
    float flicker = config_get_float("config", "flicker", nullptr, 0.0f);
    display.gamma = config_get_float("config", "gamma", nullptr, 1.2f);
    // "fs" is the short form for the command line: "-fs 2" equals "-frameskip 2". The file knows
    // the long key only.
    std::string frameskip = text_option("config", "frameskip", "fs", "auto");
    game_options.norotate = config_get_bool("config", "norotate", nullptr, 0);
    game_options.ror = config_get_bool("config", "ror", nullptr, 0);
    game_options.rol = config_get_bool("config", "rol", nullptr, 0);
    game_options.flipx = config_get_bool("config", "flipx", nullptr, 0);
    game_options.flipy = config_get_bool("config", "flipy", nullptr, 0);
    sound_options.soundcard = config_get_int("config", "soundcard", nullptr, -1);
    sound_options.ym3812opl = config_get_bool("config", "ym3812opl", nullptr, 1);
    game_options.samplerate = config_get_int("config", "samplerate", "sr", 22050);
    game_options.samplebits = config_get_int("config", "samplebits", "sb", 8);
    sound_options.stereo = config_get_bool("config", "stereo", nullptr, 1);
    sound_options.volume = config_get_int("config", "volume", nullptr, 0);
    input_options.mouse = config_get_bool("config", "mouse", nullptr, 1);
    std::string joystick = text_option("config", "joystick", "joy", "none");
    game_options.cheat = int8_t(config_get_bool("config", "cheat", nullptr, 0));
    game_options.debug = config_get_bool("config", "debug", nullptr, 0);
    directory_options.cheatfile = text_option("config", "cheatfile", "cf", "CHEAT.DAT");
    display.profiler = config_get_bool("config", "profiler", nullptr, 0);
    std::string resolution = text_option("config", "resolution", nullptr, "auto");

    directory_options.hi = text_option("directory", "hi", nullptr, "HI");
    directory_options.cfg = text_option("directory", "cfg", nullptr, "CFG");
    directory_options.pcx = text_option("directory", "pcx", nullptr, "PCX");
    directory_options.sta = text_option("directory", "sta", nullptr, "STA");
    directory_options.artwork = text_option("directory", "artwork", nullptr, "ARTWORK");

    display.tweaked_256x224_hor = config_get_bool("tweaked", "256x224_hor", nullptr, 1);
    for (int i = 0; i < TWEAKED_TIMING_COUNT; i++)
        display.tweaked_timing[i] =
            uint8_t(config_get_int("tweaked", TWEAKED_KEYS[i].key, nullptr, TWEAKED_KEYS[i].def));

    read_search_path_options(argc, argv);

    // The beam width is kept in 16.16 fixed point, from 1.0 (0x10000) to 16.0 (0x100000): 2.5
    // becomes 163840, and 0.5 is raised to 65536.
    game_options.beam = clamp_to_int(std::trunc(double(beam) * 65536.0), 0x10000, 0x100000);
    // Turns a percentage into 0 to 255: 50 gives 127.5, cut to 127.
    game_options.flicker = clamp_to_int(std::trunc(double(flicker) * 2.55), 0, 255);

    neogeo_options.clock = config_get_int("config", "clock", nullptr, 12);
    savepath_text = text_option("directory", "savepath", nullptr, "sta");
    combopath_text = text_option("directory", "combopath", nullptr, "combo");
    // Taken after the assignments above, which may move the strings' storage.
    neogeo_options.savepath = savepath_text.c_str();
    neogeo_options.combopath = combopath_text.c_str();
    neogeo_options.altloader = config_get_bool("config", "altloader", nullptr, 0);
    neogeo_options.force16 = config_get_bool("config", "force16", nullptr, 0);
    neogeo_options.eagle = config_get_bool("config", "eagle", nullptr, 0);
    neogeo_options.nosfix = config_get_bool("config", "nosfix", nullptr, 0);

    // Eagle needs these three settings, so they override what was read. They are changed in memory
    // only and the file keeps the user's choices.
    if (neogeo_options.eagle) {
        display.scanlines = 1;
        display.pixel_double = 1;
        neogeo_options.force16 = 1;
    }
    // Just an explicit "yes" selects a VESA driver; "auto" is -1 and gives 0 like "no".
    display.display_card = display.vesa == 1 ? vesa_driver(vesamode) : 0;
    split_resolution(resolution_switch(argc, argv, resolution), &display.gfx_width, &display.gfx_height);
    input_options.joystick_type = joystick_row(joystick);
    // joystick_row returns a valid row for unknown names too, so the index needs no test.
    input_options.joystick_driver = JOYSTICK_DRIVERS[input_options.joystick_type].id;

    if (strcasecmp(frameskip.c_str(), "auto") == 0) {
        display.frameskip = 0;
        display.autoframeskip = 1;
    } else {
        display.frameskip = int(std::strtol(frameskip.c_str(), nullptr, 10));
        display.autoframeskip = 0;
    }
}

namespace {

// Empty means that nothing is to be saved: before the first selection, or when the file can be
// read but not updated.
std::string config_path; // the user's file
// In the same directory as the user's file, so that the rename stays within one file system.
std::string config_temp; // where the library writes its changes

bool read_file(const std::string &path, std::string *text) {
    FILE *file = osd_fopen_regular(path.c_str(), "rb");
    if (file == nullptr) return false;
    text->clear();
    char block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0)
        text->append(block, n);
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// 0, or the errno of the write that failed (the partial file is removed).
int write_file(const std::string &path, const std::string &text) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return errno;
    errno = 0;
    int error = std::fwrite(text.data(), 1, text.size(), file) == text.size() ? 0 : errno != 0 ? errno : EIO;
    error = finish_written_stream(file, error);
    if (error != 0) std::remove(path.c_str());
    return error;
}

// Holds copies, so it stays valid when the library's configuration is exchanged. An empty section
// stands for the keys before the first header.
struct ConfigValue {
    std::string section;
    std::string key;
    std::string value;
};

void collect_section(const char *section, std::vector<ConfigValue> *values) {
    const char **keys = nullptr;
    int count = list_config_entries(section, &keys);
    for (int i = 0; i < count; i++) {
        const char *value = get_config_string(section, keys[i], nullptr);
        values->push_back({section != nullptr ? section : "", keys[i], value != nullptr ? value : ""});
    }
    if (keys != nullptr) free_config_entries(&keys);
}

// Every key of the current configuration with its value, sections in file order.
std::vector<ConfigValue> current_values() {
    std::vector<ConfigValue> values;
    // NULL selects the keys that stand before the first section header.
    collect_section(nullptr, &values);
    const char **sections = nullptr;
    int count = list_config_sections(&sections);
    for (int i = 0; i < count; i++)
        collect_section(sections[i], &values);
    if (sections != nullptr) free_config_entries(&sections);
    return values;
}

// The library gives no word on whether its write went through; a full disk would leave a short file.
// Reading the written text back and finding every key with its value shows that it is complete.
bool written_copy_complete(const std::string &path) {
    std::string text;
    // A text that does not end in a newline is taken as cut off.
    if (!read_file(path, &text) || text.empty() || text.back() != '\n') return false;
    // Has to be collected before the state is pushed, because afterwards the getters see the text
    // that was read back.
    std::vector<ConfigValue> expected = current_values();
    // The current configuration is put aside while the text is parsed in its place. From here to
    // pop_config_state the function must not return.
    push_config_state();
    set_config_data(text.data(), int(text.size()));
    bool complete = true;
    for (const ConfigValue &entry : expected) {
        const char *section = entry.section.empty() ? nullptr : entry.section.c_str();
        const char *value = get_config_string(section, entry.key.c_str(), nullptr);
        // The library may give the default, here NULL, for an empty value, so NULL agrees with an
        // empty entry and with no other.
        if (value == nullptr ? !entry.value.empty() : entry.value != value) {
            complete = false;
            break;
        }
    }
    pop_config_state();
    return complete;
}

// atexit takes a function without a result, so the status is dropped here.
void save_config_at_exit() {
    save_config_file();
}

// Length of the well-formed UTF-8 sequence at `s`, 0 when there is none (NUL counts as none).
size_t utf8_sequence(const unsigned char *s, size_t left) {
    // The first byte fixes the length: 0xc3 0xa9 gives 2. 0x80 to 0xc1 and 0xf5 upward cannot
    // start a sequence, and one that runs past the end of the text gives 0. So does 0xe9 followed
    // by a space, as the space is no continuation byte.
    unsigned char lead = s[0];
    size_t length = lead < 0x80                   ? 1
                    : lead >= 0xc2 && lead < 0xe0 ? 2
                    : lead >= 0xe0 && lead < 0xf0 ? 3
                    : lead >= 0xf0 && lead < 0xf5 ? 4
                                                  : 0;
    if (lead == 0 || length == 0 || length > left) return 0;
    for (size_t i = 1; i < length; i++)
        if ((s[i] & 0xc0) != 0x80) return 0;
    return length;
}

// The library reads its configuration as UTF-8 and writes back what it decoded, so other bytes (a DOS
// code page in a comment, a stray NUL) would be changed in the user's file.
bool replace_non_utf8(std::string *text) {
    bool changed = false;
    auto *bytes = reinterpret_cast<unsigned char *>(text->data());
    for (size_t i = 0; i < text->size();) {
        size_t n = utf8_sequence(bytes + i, text->size() - i);
        if (n == 0) {
            // One byte is replaced by one byte, so the length and the `bytes` pointer stay valid.
            // The search goes on at the next byte, and well-formed characters after a bad one
            // survive.
            bytes[i] = '?';
            changed = true;
            n = 1;
        }
        i += n;
    }
    return changed;
}

// The library's line buffer starts at 256 bytes and doubles; a multi-byte character that straddles its
// end is written past the buffer. Long lines are therefore handed over in plain ASCII only.
constexpr size_t LONGEST_LINE_WITH_NON_ASCII = 200;

bool replace_non_ascii_in_long_lines(std::string *text) {
    bool changed = false;
    for (size_t start = 0; start < text->size();) {
        size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        // The length is in bytes without the newline: a line of 200 is left alone, one of 201
        // loses its non-ASCII bytes.
        if (end - start > LONGEST_LINE_WITH_NON_ASCII)
            for (size_t i = start; i < end; i++)
                if (static_cast<unsigned char>((*text)[i]) >= 0x80) {
                    (*text)[i] = '?';
                    changed = true;
                }
        start = end + 1;
    }
    return changed;
}

// Why a file cannot be handed to the library as it is; its text is changed so that it can be read.
const char *make_readable(std::string *text) {
    // Both repairs run before either result is looked at, since a text may need both. The message
    // names the first reason alone.
    const bool not_utf8 = replace_non_utf8(text);
    const bool long_non_ascii = replace_non_ascii_in_long_lines(text);
    return not_utf8         ? "is not plain UTF-8 text"
           : long_non_ascii ? "has a line too long to hold non-ASCII characters"
                            : nullptr;
}

} // namespace

int select_config_file(const char *path) {
    static bool exit_hook_installed = false;
    save_config_file();
    config_path = resolve_name_case(path);
    config_file_name = std::filesystem::path(config_path).filename().string();
    // A name of this process's own: copies of the program started in one folder never write each
    // other's copy.
    config_temp = user_file_temp_name(config_path);

    std::string text;
    bool have_file = read_file(config_path, &text);
    const char *unreadable = have_file ? make_readable(&text) : nullptr;
    if (unreadable != nullptr) {
        // Such a file is read with those bytes replaced and never written.
        std::printf("%s %s: its settings are used, but it is not updated\n", config_path.c_str(), unreadable);
        set_config_data(text.data(), int(text.size()));
        config_path.clear();
        return 1;
    }
    if (const int error = have_file ? write_file(config_temp, text) : 0; error != 0) {
        // No room for a copy means no room for a save either: use the keys, write nothing, and say so.
        report_unwritable(config_path, std::strerror(error));
        set_config_data(text.data(), int(text.size()));
        config_path.clear();
        return 1;
    }
    // The library reads the copy and will write its changes back to that name, never to the user's file.
    set_config_file(config_temp.c_str());
    std::remove(config_temp.c_str());
    if (!exit_hook_installed) {
        exit_hook_installed = true;
        std::atexit(save_config_at_exit);
    }
    return 0;
}

int save_config_file() {
    if (config_path.empty()) return 0;
    flush_config_file();
    struct stat status;
    if (::stat(config_temp.c_str(), &status) != 0) return 0; // nothing changed since the last save
    if (!written_copy_complete(config_temp)) {
        // The library says nothing when its write fails, so there is no reason to give but the outcome.
        std::remove(config_temp.c_str());
        report_unwritable(config_path, "what was written is incomplete (is the disk full?)");
        return 1;
    }
    return commit_user_file(config_temp, config_path, sync_written_file(config_temp)) == 0 ? 0 : 1;
}

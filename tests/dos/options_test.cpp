// Options: the precedence of default, the key's own section, the game's section and the command line; keys
// written back with their defaults; the derived values; zarv.cfg saved only when complete; bad contents.
#include "dos/options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>

#include "../file_helpers.h"
#include "dos/fileio.h"
#include "dos/host/allegro_start.h"
#include "errorlog.h"

using namespace test_files;
using namespace std::string_literals;

namespace {

// The defaulted comparison covers section, key and value, so comparing two vectors of entries
// checks the order of the keys as well as their contents.
struct Entry {
    std::string section, key, value;
    bool operator==(const Entry &) const = default;
};

// The keys of a saved configuration file in file order, with the section each stands in.
std::vector<Entry> parse_config(const std::string &text) {
    // Only the text forms these tests need are understood: a comment must have its # in the first
    // column, and a key line must contain " = " with a blank on both sides.
    std::vector<Entry> entries;
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // With "[config]" the bracket is found at 8, so 7 characters from position 1 give
            // "config". A heading without a closing bracket makes find return npos, and substr
            // then takes the rest of the line.
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        // The first " = " splits the line, so a later one stays part of the value. A line without
        // it, such as "frameskip =" with nothing behind it, is dropped silently instead of giving
        // an entry with an empty value.
        size_t eq = line.find(" = ");
        if (eq != std::string::npos) entries.push_back({section, line.substr(0, eq), line.substr(eq + 3)});
    }
    return entries;
}

// Every key a fresh file receives, in the order it is read.
const std::vector<Entry> &fresh_file_keys() {
    // The lambda runs once, on the first call. Every caller gets a reference to the same constant
    // list, so a test that wants another order has to work on a copy.
    static const std::vector<Entry> keys = [] {
        std::vector<Entry> k;
        const char *config[][2] = {
            {"scanlines", "yes"},
            {"stretch", "off"},
            {"artwork", "yes"},
            {"samples", "yes"},
            {"double", "auto"},
            {"vsync", "no"},
            {"waitvsync", "no"},
            {"antialias", "yes"},
            {"vesa", "no"},
            {"translucency", "yes"},
            {"vesamode", "vesa2l"},
            {"ntsc", "no"},
            {"vgafreq", "-1"},
            {"alwayssynced", "no"},
            {"depth", "16"},
            {"skiplines", "0"},
            {"skipcolumns", "0"},
            {"beam", "1.000000"},
            {"flicker", "0.000000"},
            {"gamma", "1.200000"},
            {"frameskip", "auto"},
            {"norotate", "no"},
            {"ror", "no"},
            {"rol", "no"},
            {"flipx", "no"},
            {"flipy", "no"},
            {"soundcard", "-1"},
            {"ym3812opl", "yes"},
            {"samplerate", "22050"},
            {"samplebits", "8"},
            {"stereo", "yes"},
            {"volume", "0"},
            {"mouse", "yes"},
            {"joystick", "none"},
            {"cheat", "no"},
            {"debug", "no"},
            {"cheatfile", "CHEAT.DAT"},
            {"profiler", "no"},
            {"resolution", "auto"},
            {"clock", "12"},
            {"altloader", "no"},
            {"force16", "no"},
            {"eagle", "no"},
            {"nosfix", "no"},
        };
        for (auto &[key, value] : config)
            k.push_back({"config", key, value});
        const char *directory[][2] = {{"hi", "HI"},
                                      {"cfg", "CFG"},
                                      {"pcx", "PCX"},
                                      {"sta", "STA"},
                                      {"artwork", "ARTWORK"},
                                      {"rompath", ".;ROMS"},
                                      {"samplepath", ".;SAMPLES"},
                                      {"savepath", "sta"},
                                      {"combopath", "combo"}};
        for (auto &[key, value] : directory)
            k.push_back({"directory", key, value});
        k.push_back({"tweaked", "256x224_hor", "yes"});
        // The order matters beyond the file: these numbers stand in the order of
        // display_options.tweaked_timing. The tests check 224x288ns_h as element 0 and the last
        // one here, 256x256sc_h57_v with 51, as element 23.
        const char *tweaked[][2] = {
            {"224x288ns_h", "95"},     {"224x288ns_v", "83"},     {"224x288sc_h", "95"},
            {"224x288sc_v", "67"},     {"288x224ns_h", "86"},     {"288x224ns_v", "63"},
            {"288x224sc_h", "95"},     {"288x224sc_v", "11"},     {"256x256ns_h", "98"},
            {"256x256ns_v", "66"},     {"256x256sc_h", "95"},     {"256x256sc_v", "35"},
            {"256x256ns_hor_h", "85"}, {"256x256ns_hor_v", "66"}, {"256x256sc_hor_h", "82"},
            {"256x256sc_hor_v", "43"}, {"256x256ns_57_h", "95"},  {"256x256ns_57_v", "35"},
            {"256x256sc_57_h", "95"},  {"256x256sc_57_v", "16"},  {"256x256ns_h57_h", "85"},
            {"256x256ns_h57_v", "97"}, {"256x256sc_h57_h", "84"}, {"256x256sc_h57_v", "51"},
        };
        for (auto &[key, value] : tweaked)
            k.push_back({"tweaked", key, value});
        return k;
    }();
    return keys;
}

// Takes its argument by value, so the shared list from fresh_file_keys stays unchanged. The sort
// has to be the stable one: entries of one section compare as equal and must keep their reading
// order.
std::vector<Entry> in_section_order(std::vector<Entry> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        // A section named neither config nor directory ranks last, which is where tweaked goes. A
        // further section would share that rank and not be separated from tweaked.
        auto rank = [](const std::string &s) { return s == "config" ? 0 : s == "directory" ? 1 : 2; };
        return rank(a.section) < rank(b.section);
    });
    return entries;
}

// The options and the selected configuration file are global state, so the fixture sets back what
// would carry over from one test to the next. Tests choose a file through use_config or
// select_config_file, read options, then look at the global option structs and at the file on
// disk.
class Options : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
        // started library.
        ASSERT_NE(start_allegro(), ALLEGRO_NOT_STARTED);
        ignore_config = 0;
    }
    void TearDown() override {
        ignore_config = 0;
        // The CommandLine objects are locals of the test bodies and are already gone here, so the
        // context goes back to no words and no game.
        set_option_context(0, nullptr, nullptr);
    }

    // Selects a zarv.cfg with these contents (none at all for nullptr).
    void use_config(const char *text) {
        save_config_file(); // the previous selection is saved before the new file is written
        if (text != nullptr) write_file(path, text);
        // A fatal assertion in a helper returns only from the helper: the test is marked as
        // failed, yet its body goes on. The expected 0 stands for a file that is used and may be
        // updated; the tests for protected files get 1 and so call select_config_file themselves.
        ASSERT_EQ(select_config_file(path.c_str()), 0);
    }
    // Saves first and then reads the file back from disk, so callers compare what was really
    // written and not what the library holds in memory.
    std::string saved() {
        EXPECT_EQ(save_config_file(), 0);
        return read_file(path);
    }

    // Must be declared before path, because members are initialised in order of declaration and
    // path is built from it.
    ScratchDir dir;
    // Not constant on purpose: the table tests point it at a new directory for each case, and
    // use_config and saved then follow it.
    std::string path = dir / "zarv.cfg";
};

TEST_F(Options, PrecedenceIsDefaultThenOwnSectionThenGameSectionThenCommandLine) {
    // Picks the getter to call and the way its result is printed for comparison.
    enum Kind { BOOL, INT, FLOAT, TEXT };
    struct Case {
        const char *name;
        Kind kind;
        const char *key;
        // The alternative spelling for the command line, for example sr for samplerate; nullptr
        // where the key has none.
        const char *short_key;
        // Written as text for every kind and converted in the switch, so one table can hold
        // defaults of all types. A bool default is a number here: 1, 0, or -1 for auto.
        const char *def;
        const char *file;
        std::vector<std::string> words;
        // The getter's result in printed form: bools and ints as %d, floats with two decimals,
        // texts unchanged.
        const char *expected;
        const char *written; // the key's value in [config] afterwards
    };
    // In the command line case the default is 16, [config] says 8, [mygame] says 24 and the words
    // say 32: the result is 32, while [config] keeps its 8. Missing and refused values differ in
    // what is written. The int -777, the float 9999 and an empty text count as missing and are
    // replaced by the default in the file; "deep" or "maybe" is refused, so the default is used
    // but the user's text stays.
    const Case cases[] = {
        {"int default written back", INT, "depth", nullptr, "16", "", {}, "16", "16"},
        {"int own section", INT, "depth", nullptr, "16", "[config]\ndepth = 8\n", {}, "8", "8"},
        {"int game section wins",
         INT,
         "depth",
         nullptr,
         "16",
         "[config]\ndepth = 8\n[mygame]\ndepth = 24\n",
         {},
         "24",
         "8"},
        {"int command line wins",
         INT,
         "depth",
         nullptr,
         "16",
         "[config]\ndepth = 8\n[mygame]\ndepth = 24\n",
         {"-depth", "32"},
         "32",
         "8"},
        {"int game section only", INT, "depth", nullptr, "16", "[mygame]\ndepth = 24\n", {}, "24", "16"},
        {"int other game ignored", INT, "depth", nullptr, "16", "[other]\ndepth = 24\n", {}, "16", "16"},
        {"int last word wins, any case",
         INT,
         "depth",
         nullptr,
         "16",
         "",
         {"-depth", "1", "-DEPTH", "2"},
         "2",
         "16"},
        {"int key at end of line",
         INT,
         "depth",
         nullptr,
         "16",
         "[config]\ndepth = 8\n",
         {"-depth"},
         "8",
         "8"},
        {"int -777 is missing", INT, "depth", nullptr, "16", "[config]\ndepth = -777\n", {}, "16", "16"},
        {"int garbage is refused", INT, "depth", nullptr, "16", "[config]\ndepth = deep\n", {}, "16", "deep"},
        {"int garbage in the game section is refused",
         INT,
         "depth",
         nullptr,
         "16",
         "[config]\ndepth = 8\n[mygame]\ndepth = deep\n",
         {},
         "8",
         "8"},
        {"int short key", INT, "samplerate", "sr", "22050", "", {"-sr", "11025"}, "11025", "22050"},
        {"bool default", BOOL, "scanlines", nullptr, "1", "", {}, "1", "yes"},
        {"bool no", BOOL, "scanlines", nullptr, "1", "[config]\nscanlines = NO\n", {}, "0", "NO"},
        {"bool game auto", BOOL, "scanlines", nullptr, "1", "[mygame]\nscanlines = auto\n", {}, "-1", "yes"},
        {"bool number", BOOL, "scanlines", nullptr, "1", "[config]\nscanlines = 7\n", {}, "7", "7"},
        {"bool garbage is refused",
         BOOL,
         "scanlines",
         nullptr,
         "1",
         "[config]\nscanlines = maybe\n",
         {},
         "1",
         "maybe"},
        {"bool -no", BOOL, "scanlines", nullptr, "1", "", {"-noscanlines"}, "0", "yes"},
        {"bool -auto",
         BOOL,
         "double",
         nullptr,
         "-1",
         "[config]\ndouble = yes\n",
         {"-autodouble"},
         "-1",
         "yes"},
        {"bool auto written back", BOOL, "double", nullptr, "-1", "", {}, "-1", "auto"},
        {"bool -key then -nokey", BOOL, "vsync", nullptr, "0", "", {"-vsync", "-novsync", "x"}, "0", "no"},
        {"bool -key takes no value", BOOL, "vsync", nullptr, "0", "", {"-vsync", "no"}, "1", "no"},
        {"bool key starting with no", BOOL, "norotate", nullptr, "0", "", {"-norotate"}, "1", "no"},
        {"float own section", FLOAT, "gamma", nullptr, "1.2", "[config]\ngamma = 2.5\n", {}, "2.50", "2.5"},
        {"float default", FLOAT, "gamma", nullptr, "1.2", "", {}, "1.20", "1.200000"},
        {"float 9999 is missing",
         FLOAT,
         "gamma",
         nullptr,
         "1.2",
         "[config]\ngamma = 9999\n",
         {},
         "1.20",
         "1.200000"},
        {"float command line",
         FLOAT,
         "gamma",
         nullptr,
         "1.2",
         "[mygame]\ngamma = 2\n",
         {"-gamma", "0.5"},
         "0.50",
         "1.200000"},
        {"text default", TEXT, "frameskip", "fs", "auto", "", {}, "auto", "auto"},
        {"text game section",
         TEXT,
         "frameskip",
         "fs",
         "auto",
         "[config]\nframeskip = 1\n[mygame]\nframeskip = 2\n",
         {},
         "2",
         "1"},
        {"text short key", TEXT, "frameskip", "fs", "auto", "", {"-fs", "3"}, "3", "auto"},
        {"text empty value is missing",
         TEXT,
         "frameskip",
         "fs",
         "auto",
         "[config]\nframeskip =\n",
         {},
         "auto",
         "auto"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir case_dir;
        // Each case gets its own directory, so no key written back by an earlier case can be found
        // by a later one.
        path = case_dir / "zarv.cfg";
        use_config(c.file);
        CommandLine line(c.words);
        // The name makes [mygame] the game's section. A section such as [other] then has no
        // effect, which one of the cases relies on.
        set_option_context(line.argc(), line.argv(), "mygame");
        char value[64];
        switch (c.kind) {
        case BOOL:
            // Printed as a number because the result has more than two states: auto gives -1, and
            // a number in the file comes through as it is, so 7 stays 7.
            std::snprintf(value, sizeof value, "%d",
                          config_get_bool("config", c.key, c.short_key, std::atoi(c.def)));
            break;
        case INT:
            std::snprintf(value, sizeof value, "%d",
                          config_get_int("config", c.key, c.short_key, std::atoi(c.def)));
            break;
        case FLOAT:
            // Two decimals hide the rounding of float, so 1.2 compares as "1.20". What goes into
            // the file is separate and has six decimals, "1.200000".
            std::snprintf(value, sizeof value, "%.2f",
                          config_get_float("config", c.key, c.short_key, std::strtof(c.def, nullptr)));
            break;
        case TEXT:
            std::snprintf(value, sizeof value, "%s", config_get_string("config", c.key, c.short_key, c.def));
            break;
        }
        EXPECT_STREQ(value, c.expected);
        // Counting finds two errors at once: 0 means the key was not written back, 2 means a
        // second line was added beside the user's own.
        int found = 0;
        for (const Entry &e : parse_config(saved())) {
            // The same key in [mygame] is passed over, since only the value in the key's own
            // section is compared with written.
            if (e.section == "config" && e.key == c.key) {
                EXPECT_EQ(e.value, c.written);
                found++;
            }
        }
        EXPECT_EQ(found, 1) << "the key stays in or is added to its own section";
    }
}

TEST_F(Options, FreshFileReceivesEveryKeyWithItsDefaultInReadingOrder) {
    // No file is created, so selection has to succeed for a name that does not exist yet, and the
    // save below creates it.
    use_config(nullptr);
    CommandLine line({});
    read_options(line.argc(), line.argv(), -1);
    EXPECT_EQ(parse_config(saved()), in_section_order(fresh_file_keys()));
    EXPECT_TRUE(temporaries_in(dir.path()).empty());

    // Beam is held as fixed point with 16 fraction bits, so the default 1.0 becomes 0x10000.
    EXPECT_EQ(game_options.beam, 0x10000);
    EXPECT_EQ(game_options.flicker, 0);
    EXPECT_EQ(game_options.samplerate, 22050);
    EXPECT_EQ(game_options.samplebits, 8);
    EXPECT_EQ(game_options.samples, 1);
    // The word auto becomes -1 here, apart from yes (1) and no (0).
    EXPECT_EQ(display_options.pixel_double, -1);
    // For frameskip, auto is split over two fields: the number is 0 and autoframeskip is set. A
    // number on the command line clears the flag, as the -fs 3 case shows.
    EXPECT_EQ(display_options.frameskip, 0);
    EXPECT_EQ(display_options.autoframeskip, 1);
    EXPECT_EQ(display_options.gfx_width, 0);
    EXPECT_EQ(display_options.tweaked_timing[23], 51);
    EXPECT_EQ(sound_options.soundcard, -1);
    EXPECT_EQ(neogeo_options.clock, 12);
    EXPECT_STREQ(neogeo_options.combopath, "combo");
    EXPECT_EQ(directory_options.cfg, "CFG");

    // A second run changes nothing, so nothing is written.
    auto before = std::filesystem::last_write_time(path);
    use_config(nullptr);
    read_options(line.argc(), line.argv(), -1);
    EXPECT_EQ(save_config_file(), 0);
    EXPECT_EQ(std::filesystem::last_write_time(path), before);
    EXPECT_TRUE(temporaries_in(dir.path()).empty());
}

TEST_F(Options, IgnoreConfigUsesOnlyDefaultsAndCommandLineAndLeavesTheFileAlone) {
    const char *text = "[config]\ndepth = 8\nvsync = yes\n";
    use_config(text);
    // Set after the file has been selected, so the test shows that a selected file is passed over
    // when options are read: depth is the default 16 and not 8, vsync 0 and not yes.
    ignore_config = 1;
    CommandLine line({"-samplerate", "44100"});
    read_options(line.argc(), line.argv(), -1);
    EXPECT_EQ(display_options.depth, 16);
    EXPECT_EQ(display_options.vsync, 0);
    EXPECT_EQ(game_options.samplerate, 44100);
    // Compares the whole text, so even added default keys would make this fail.
    EXPECT_EQ(saved(), text);
}

TEST_F(Options, DerivedValues) {
    struct Case {
        const char *name;
        const char *file;
        std::vector<std::string> words;
        // Looks at the global option structs, so it must run after read_options of the same case
        // and before the next case reads its own.
        std::function<void()> check;
    };
    // Some rows show rules that depend on another key. The vesamode value counts only when vesa is
    // yes; with vesa at its default no, or at auto, display_card stays 0. An unknown mode with
    // -vesa falls back to the id of vesa2l. A tweaked number keeps its low byte, so 0x1ff becomes
    // 0xff.
    const Case cases[] = {
        {"-nosamples", "", {"-nosamples"}, [] { EXPECT_EQ(game_options.samples, 0); }},
        {"-fs 3",
         "",
         {"-fs", "3"},
         [] {
             EXPECT_EQ(display_options.frameskip, 3);
             EXPECT_EQ(display_options.autoframeskip, 0);
         }},
        {"-volume -12 is no resolution",
         "",
         {"-volume", "-12"},
         [] {
             // The word -12 has the look of a width such as -800, but it follows -volume and
             // belongs to it, so the width stays 0.
             EXPECT_EQ(sound_options.volume, -12);
             EXPECT_EQ(display_options.gfx_width, 0);
         }},
        {"-640x480",
         "",
         {"-640x480"},
         [] {
             EXPECT_EQ(display_options.gfx_width, 640);
             EXPECT_EQ(display_options.gfx_height, 480);
         }},
        {"option values are no resolutions",
         "",
         {"-frameskip", "-3", "-fs", "-4", "-record", "-5", "-cheatfile", "-6", "-skipcolumns", "-7"},
         [] {
             EXPECT_EQ(display_options.gfx_width, 0);
             EXPECT_EQ(display_options.gfx_height, 0);
             // Both spellings are given here; -fs -4, the later one, is used rather than
             // -frameskip -3.
             EXPECT_EQ(display_options.frameskip, -4);
             // A text option takes the next word even when it starts with a dash, so -6 becomes
             // the file name.
             EXPECT_EQ(directory_options.cheatfile, "-6");
             EXPECT_EQ(display_options.skipcolumns, -7);
         }},
        {"a resolution after an option's value",
         "",
         {"-skiplines", "-8", "-640x480"},
         [] {
             // The search for a resolution must step over -8 as the value of -skiplines and still
             // go on to find -640x480 behind it.
             EXPECT_EQ(display_options.skiplines, -8);
             EXPECT_EQ(display_options.gfx_width, 640);
         }},
        {"-800",
         "[config]\nresolution = 1024x768\n",
         {"-800"},
         [] {
             EXPECT_EQ(display_options.gfx_width, 800);
             // A bare width leaves the height 0. The 768 of the file is not mixed in, since the
             // command line replaces the resolution as a whole.
             EXPECT_EQ(display_options.gfx_height, 0);
         }},
        {"resolution key",
         "[config]\nresolution = 320X240\n",
         {"-skiplines", "-8"},
         [] {
             // The X between the numbers may be a capital. The -8 on the command line belongs to
             // -skiplines and must not replace the resolution from the file.
             EXPECT_EQ(display_options.gfx_width, 320);
             EXPECT_EQ(display_options.gfx_height, 240);
             EXPECT_EQ(display_options.skiplines, -8);
         }},
        {"beam and flicker limited",
         "[config]\nbeam = 0.5\nflicker = 150\n",
         {},
         [] {
             // The lower limit of beam is 1.0, so 0.5 is raised to 0x10000. Flicker is a
             // percentage mapped onto 0 to 255: 150 is cut to 100, which gives 255.
             EXPECT_EQ(game_options.beam, 0x10000);
             EXPECT_EQ(game_options.flicker, 255);
         }},
        {"beam and flicker scaled",
         "[config]\nbeam = 2.5\nflicker = 50\n",
         {},
         [] {
             // 2.5 times 65536 is 163840, or 0x28000. For flicker, 50 percent of 255 is 127.5, and
             // the fraction is dropped.
             EXPECT_EQ(game_options.beam, 0x28000);
             EXPECT_EQ(game_options.flicker, 127);
         }},
        {"beam far too large",
         "[config]\nbeam = 1e30\nflicker = -1e30\n",
         {},
         [] {
             // The upper limit of beam is 16.0, which is 0x100000. Values of this size do not fit
             // an int, and converting such a float is undefined in C++, so the limits have to be
             // applied before the conversion.
             EXPECT_EQ(game_options.beam, 0x100000);
             EXPECT_EQ(game_options.flicker, 0);
         }},
        {"joystick by name",
         "[config]\njoystick = SideWinder\n",
         {},
         [] {
             // The name gives the same type as the number 8 in the next case; the driver id goes
             // with it, its two letters padded with blanks to four characters.
             EXPECT_EQ(input_options.joystick_type, 8);
             EXPECT_EQ(input_options.joystick_driver, driver_id('S', 'W', ' ', ' '));
         }},
        {"joystick by number", "", {"-joy", "8"}, [] { EXPECT_EQ(input_options.joystick_type, 8); }},
        {"joystick unknown",
         "[config]\njoystick = 13\n",
         {},
         [] { EXPECT_EQ(input_options.joystick_type, 0); }},
        {"eagle forces doubling, scanlines and 16-bit colour",
         "[config]\neagle = yes\nscanlines = no\ndouble = no\nforce16 = no\n",
         {},
         [] {
             // All three keys are set to no in the file, so this shows that eagle overrides
             // explicit settings and not just defaults.
             EXPECT_EQ(display_options.scanlines, 1);
             EXPECT_EQ(display_options.pixel_double, 1);
             EXPECT_EQ(neogeo_options.force16, 1);
         }},
        {"vesamode used only with vesa",
         "[config]\nvesamode = vesa3\n",
         {},
         [] { EXPECT_EQ(display_options.display_card, 0u); }},
        {"vesamode",
         "[config]\nvesa = yes\nvesamode = VESA2B\n",
         {},
         [] { EXPECT_EQ(display_options.display_card, driver_id('V', 'B', '2', 'B')); }},
        {"vesamode unknown",
         "[config]\nvesamode = svga\n",
         {"-vesa"},
         [] { EXPECT_EQ(display_options.display_card, driver_id('V', 'B', '2', 'L')); }},
        {"auto vesa is not vesa", "", {"-autovesa"}, [] { EXPECT_EQ(display_options.display_card, 0u); }},
        {"stretch", "[config]\nstretch = 800x600\n", {}, [] { EXPECT_EQ(display_options.stretch, 1); }},
        {"tweaked keeps the low byte",
         "[tweaked]\n224x288ns_h = 0x1ff\n",
         {},
         [] { EXPECT_EQ(display_options.tweaked_timing[0], 0xff); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir case_dir;
        path = case_dir / "zarv.cfg";
        use_config(c.file);
        CommandLine line(c.words);
        read_options(line.argc(), line.argv(), -1);
        c.check();
    }
}

// A value that is no number of its kind, or one outside the range where its key works, is not taken: one
// console line names the option, the value refused and the value used.
TEST_F(Options, RefusedValuesGetOneConsoleLineAndLeaveTheValueOtherwiseInForce) {
    struct Case {
        const char *file;
        std::vector<std::string> words;
        // The complete expected output, compared exactly; an empty string demands that nothing is
        // printed.
        std::string console;
        std::function<void()> check;
    };
    // Returns a check with the expected number captured by value, as the parameter is gone by the
    // time the check is run.
    auto samplerate_is = [](int rate) { return [rate] { EXPECT_EQ(game_options.samplerate, rate); }; };
    auto clock_is = [](int clock) { return [clock] { EXPECT_EQ(neogeo_options.clock, clock); }; };
    // Compares with GoogleTest's small tolerance for float, since values like 1.2 have no exact
    // binary form.
    auto gamma_is = [](float gamma) { return [gamma] { EXPECT_FLOAT_EQ(display_options.gamma, gamma); }; };
    // The start of a line tells where the refused value came from: "zarv.cfg: samplerate:" for the
    // file, "-sr:" for the command line in the spelling used there. Text that is no number stands
    // in quotes, a number out of range does not. The fallback is the next source in line and not
    // always the default: with clock = 24 in the file, -clock 0 gives 24. The clock cases stand on
    // both sides of each limit: 0 and 2148 are refused, 1 and 2147 taken.
    const Case cases[] = {
        {"", {}, "", clock_is(12)},
        {"[config]\nsamplerate = banana\n",
         {},
         "zarv.cfg: samplerate: \"banana\" is not a number, using 22050\n",
         samplerate_is(22050)},
        {"[config]\nscanlines = maybe\n",
         {},
         "zarv.cfg: scanlines: \"maybe\" is not yes, no, auto or a number, using yes\n",
         [] { EXPECT_EQ(display_options.scanlines, 1); }},
        {"[config]\nclock = 5000\n",
         {},
         "zarv.cfg: clock: 5000 is out of range (1 to 2147), using 12\n",
         clock_is(12)},
        {"", {"-clock", "2148"}, "-clock: 2148 is out of range (1 to 2147), using 12\n", clock_is(12)},
        {"", {"-clock", "2147"}, "", clock_is(2147)},
        {"", {"-clock", "1"}, "", clock_is(1)},
        {"[config]\nclock = 24\n",
         {"-clock", "0"},
         "-clock: 0 is out of range (1 to 2147), using 24\n",
         clock_is(24)},
        {"",
         {"-samplerate", "1"},
         "-samplerate: 1 is out of range (0 for no sound, or 1000 to 65535), using 22050\n",
         samplerate_is(22050)},
        {"",
         {"-sr", "65536"},
         "-sr: 65536 is out of range (0 for no sound, or 1000 to 65535), using 22050\n",
         samplerate_is(22050)},
        {"", {"-sr", "0"}, "", samplerate_is(0)},
        {"", {"-sr", "1000"}, "", samplerate_is(1000)},
        {"[config]\nsamplerate = 44100\n",
         {"-sr", "fast"},
         "-sr: \"fast\" is not a number, using 44100\n",
         samplerate_is(44100)},
        // The line gives the value used in the end.
        {"[config]\nsamplerate = banana\n",
         {"-sr", "11025"},
         "zarv.cfg: samplerate: \"banana\" is not a number, using 11025\n",
         samplerate_is(11025)},
        {"", {"-gamma", "0"}, "-gamma: 0 is out of range (above 0), using 1.2\n", gamma_is(1.2f)},
        {"", {"-gamma", "-1"}, "-gamma: -1 is out of range (above 0), using 1.2\n", gamma_is(1.2f)},
        {"", {"-gamma", "0.01"}, "", gamma_is(0.01f)},
        {"[config]\ngamma = 1e40\n",
         {},
         "zarv.cfg: gamma: 1e40 is out of range (above 0), using 1.2\n",
         gamma_is(1.2f)},
        {"[config]\ngamma = nan\n",
         {},
         "zarv.cfg: gamma: \"nan\" is not a number, using 1.2\n",
         gamma_is(1.2f)},
        {"[config]\ndepth = 8\n",
         {"-depth"},
         "-depth: no value follows, using 8\n",
         [] { EXPECT_EQ(display_options.depth, 8); }},
        {"[config]\nvolume = 99999999999\n",
         {},
         "zarv.cfg: volume: 99999999999 is out of range (-2147483648 to 2147483647), using 0\n",
         [] { EXPECT_EQ(sound_options.volume, 0); }},
        {"[config]\nvsync = 99999999999\n",
         {},
         "zarv.cfg: vsync: 99999999999 is out of range (-2147483648 to 2147483647), using no\n",
         [] { EXPECT_EQ(display_options.vsync, 0); }},
        {"[config]\nbeam = 2.5x\n",
         {},
         "zarv.cfg: beam: \"2.5x\" is not a number, using 1\n",
         [] { EXPECT_EQ(game_options.beam, 0x10000); }},
        // The library's own forms stay good: hex integers, numbers for yes/no, blanks around a value.
        {"[config]\nscanlines = 0\ndepth = 0x10\nvolume =  -12 \n",
         {},
         "",
         [] {
             EXPECT_EQ(display_options.scanlines, 0);
             // 0x10 is 16, which is also the default depth, so the empty console text is what
             // shows that the hex form was not refused.
             EXPECT_EQ(display_options.depth, 16);
             EXPECT_EQ(sound_options.volume, -12);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + testing::PrintToString(c.words));
        ScratchDir case_dir;
        path = case_dir / "zarv.cfg";
        use_config(c.file);
        CommandLine line(c.words);
        // Created after use_config, so that it holds just the output of reading the options.
        ConsoleCapture console;
        read_options(line.argc(), line.argv(), -1);
        EXPECT_EQ(console.out(), c.console);
        c.check();
        // The user's value stays in the file for the user to mend.
        if (c.file[0] != '\0') {
            // Cuts off the heading, so every non-empty file in this table has to begin with
            // exactly "[config]\n".
            std::string first_line = std::string(c.file).substr(std::strlen("[config]\n"));
            // Keeps the first key line with its newline, for example "samplerate = banana\n". The
            // newline makes the search below match the end of the value too, so a value with
            // something appended would not pass.
            first_line.resize(first_line.find('\n') + 1);
            EXPECT_NE(saved().find(first_line), std::string::npos) << first_line;
        }
    }
}

TEST_F(Options, InvalidTextsAreLogged) {
    ScratchDir log_dir;
    error_log = std::fopen((log_dir / "error.log").c_str(), "w");
    ASSERT_NE(error_log, nullptr);
    // vesa = yes is needed for vesamode to be used at all.
    use_config("[config]\nvesa = yes\nvesamode = svga\njoystick = wheel\n");
    CommandLine line({});
    read_options(line.argc(), line.argv(), -1);
    // Closing flushes the buffered text, so the file has to be closed before it is read below.
    std::fclose(error_log);
    // The pointer is global; clearing it keeps later code from writing to a closed stream.
    error_log = nullptr;
    std::string log = read_file(log_dir / "error.log");
    EXPECT_NE(log.find("svga is not a valid entry for vesamode\n"), std::string::npos) << log;
    EXPECT_NE(log.find("wheel is not a valid entry for a joystick\n"), std::string::npos) << log;
}

TEST_F(Options, SearchPathsAndRomdirComeFromTheCommandLineToo) {
    ScratchDir roms;
    // The content is 7 bytes long, which the size check below uses to recognise this file.
    write_file(roms / "x/a.rom", "x's rom");
    use_config("[directory]\nrompath = nowhere\n");
    // The word for -rompath has to win over "nowhere" from the file, or the ROM would not be
    // found.
    CommandLine line({"-rompath", roms.path(), "-romdir", "y", "-romdir", "x"});
    read_search_paths(line.argc(), line.argv(), -1);
    // The game asked for is "g", but the file lies in the directory x, so it is found only if
    // -romdir replaces the game's name in the search.
    OsdFile *file = osd_fopen("g", "a.rom", OSD_FILE_ROM, 0);
    ASSERT_NE(file, nullptr) << "the last -romdir word names the set";
    EXPECT_EQ(osd_fsize(file), 7);
    osd_fclose(file);
    // The set name is global as well; left in place, it would direct later searches to x.
    set_romdir_name(nullptr);

    // Emptied first, so that the value checked at the end can come only from
    // read_input_log_directory. The key inp is not among those a fresh file receives from
    // read_options.
    directory_options.inp = "";
    use_config("[directory]\ninp = recordings\n");
    read_input_log_directory();
    EXPECT_EQ(directory_options.inp, "recordings");
}

TEST_F(Options, SaveKeepsCommentsAndOtherSections) {
    use_config("# my settings\n[config]\n# keep this\ndepth = 8\n\n[mygame]\nvsync = yes\n");
    CommandLine line({});
    read_options(line.argc(), line.argv(), -1);
    std::string text = saved();
    // rfind with position 0 can match only at the start, so this tests a prefix: the user's lines
    // stay first and unchanged, and keys added to [config] come after them.
    EXPECT_EQ(text.rfind("# my settings\n[config]\n# keep this\ndepth = 8\n", 0), 0u) << text;
    EXPECT_NE(text.find("[mygame]\nvsync = yes\n"), std::string::npos);
}

TEST_F(Options, BadContentsGiveClearValuesAndNoCrash) {
    // One bad value for each kind of reading: no number at all, no yes or no, nan, and a number
    // too large for float. The checks below expect the default for each.
    std::string text = "[config]\ndepth = abc\nscanlines = maybe\nbeam = junk\nflicker = nan\ngamma = 1e40\n";
    text += "joystick = " + std::string(100000, 'j') + "\n";
    // Lines far longer than usual, made up only of characters that have a meaning in the file
    // format.
    text += std::string(70000, '[') + "\n" + std::string(3000, '=') + "\n";
    // A heading without its closing bracket, a key without a value and a value without a key. The
    // tweaked line behind them must still be read in its own section.
    text += "[directory\nhi\n= orphan\n[tweaked]\n224x288ns_h = -5\n";
    text += "\x01\x7f binary = \x7f\n";
    use_config(text.c_str());
    // The option stands last with no value, and the file holds abc, so both sources fail and the
    // default 16 remains.
    CommandLine line({"-depth"});
    read_options(line.argc(), line.argv(), -1);
    EXPECT_EQ(display_options.depth, 16);
    EXPECT_EQ(display_options.scanlines, 1);
    EXPECT_FLOAT_EQ(display_options.gamma, 1.2f);
    EXPECT_EQ(game_options.beam, 0x10000);
    EXPECT_EQ(game_options.flicker, 0);
    EXPECT_EQ(input_options.joystick_type, 0);
    // Only the low byte is kept, so -5 becomes 256 - 5 = 251.
    EXPECT_EQ(display_options.tweaked_timing[0], uint8_t(-5));
    EXPECT_FALSE(parse_config(saved()).empty());
}

TEST_F(Options, FileThatCannotBeCopiedIsReadButNeverWritten) {
    const std::string text = "# " + std::string(200, '-') + "\n[config]\ndepth = 8\n";
    write_file(path, text);
    {
        // No room for the copy: a full disk.
        ConsoleCapture console;
        // The text is 222 bytes long, so a copy cannot be completed within 100. The limit is
        // declared after the capture and is therefore lifted before the capture ends.
        FileSizeLimit full(100);
        // The result 1 means that the file will not be updated, not that it is unusable: depth = 8
        // is still read below.
        ASSERT_EQ(select_config_file(path.c_str()), 1);
        console.finish();
        EXPECT_EQ(console.out(), "Unable to write " + path + ": File too large\n");
    }
    CommandLine line({});
    read_options(line.argc(), line.argv(), -1);
    EXPECT_EQ(display_options.depth, 8);
    // There is nothing that may be written, and that counts as success.
    EXPECT_EQ(save_config_file(), 0);
    EXPECT_EQ(read_file(path), text);
    EXPECT_TRUE(temporaries_in(dir.path()).empty());
}

// The keys a run adds do not fit on the disk: the user's file stays as it was, and the console says why.
TEST_F(Options, ASaveThatDoesNotFitKeepsTheFileAndSaysWhy) {
    const char *text = "[config]\ndepth = 8\n";
    use_config(text);
    CommandLine line({});
    read_options(line.argc(), line.argv(), -1);
    ConsoleCapture console;
    {
        // The file itself has 19 bytes and was selected without a limit. Only the save, with all
        // the default keys added, goes beyond 100. The inner block lifts the limit before the
        // results are checked.
        FileSizeLimit full(100);
        EXPECT_EQ(save_config_file(), 1);
    }
    console.finish();
    EXPECT_EQ(console.out(),
              "Unable to write " + path + ": what was written is incomplete (is the disk full?)\n");
    EXPECT_EQ(read_file(path), text);
    // The incomplete new file must not be left behind beside the user's file.
    EXPECT_TRUE(temporaries_in(dir.path()).empty());
}

// The bytes e9 and ff do not form valid UTF-8 here. The text also contains a zero byte, which is
// why the literal has the s suffix: without it the string would end there and the [directory]
// section would be lost.
TEST_F(Options, FileThatIsNotUtf8IsReadButNeverRewritten) {
    // The library would rewrite these bytes; the user's file is kept as it is.
    const std::string text = "# caf\xe9 \xff\n[config]\ndepth = 8\n\x01\x00 x\n[directory]\nhi = H\n"s;
    write_file(path, text);
    {
        ConsoleCapture console;
        EXPECT_EQ(select_config_file(path.c_str()), 1);
        EXPECT_EQ(console.out(),
                  path + " is not plain UTF-8 text: its settings are used, but it is not updated\n");
    }
    CommandLine line({});
    read_options(line.argc(), line.argv(), -1);
    EXPECT_EQ(display_options.depth, 8);
    // This key stands behind the zero byte, so reading must not stop there.
    EXPECT_EQ(directory_options.hi, "H");
    EXPECT_EQ(save_config_file(), 0);
    EXPECT_EQ(read_file(path), text);
}

// The "# " and 252 letters fill 254 bytes, so the two-byte characters that follow take up bytes
// 255 to 258, right at the border.
TEST_F(Options, LongLineWithNonAsciiCharactersIsReadButNeverRewritten) {
    // The library overruns its line buffer when a multi-byte character straddles its 256th byte.
    const std::string text =
        "# " + std::string(252, 'x') + "\xc3\xa9\xc3\xa9 end\n[config]\ndepth = 8\n# caf\xc3\xa9\n";
    write_file(path, text);
    {
        ConsoleCapture console;
        EXPECT_EQ(select_config_file(path.c_str()), 1);
        EXPECT_EQ(console.out(), path + " has a line too long to hold non-ASCII characters: its settings are "
                                        "used, but it is not updated\n");
    }
    CommandLine line({});
    read_options(line.argc(), line.argv(), -1);
    EXPECT_EQ(display_options.depth, 8);
    EXPECT_EQ(save_config_file(), 0);
    EXPECT_EQ(read_file(path), text);

    // Short lines may hold any UTF-8; a long line of ASCII is fine too.
    write_file(path, "# caf\xc3\xa9\n# " + std::string(5000, 'y') + "\n[config]\ndepth = 24\n");
    // Neither property alone is a reason to protect the file: the line with the accented character
    // is short, and the line of more than 5000 bytes is pure ASCII. The result is therefore 0.
    EXPECT_EQ(select_config_file(path.c_str()), 0);
}

TEST_F(Options, ConfigFileNameMatchesWithoutRegardToCase) {
    // Only the name in capitals exists, while the tests select path, which is in small letters.
    write_file(dir / "ZARV.CFG", "[config]\ndepth = 24\n");
    ASSERT_EQ(select_config_file(path.c_str()), 0);
    CommandLine line({});
    read_options(line.argc(), line.argv(), -1);
    EXPECT_EQ(display_options.depth, 24);
    save_config_file();
    // On a file system that tells case apart, saving under the selected name would create a second
    // file beside the user's.
    EXPECT_FALSE(std::filesystem::exists(path)) << "the existing file is the one updated";
    // vsync was not in the file, so finding it here proves that the added defaults went into the
    // existing file.
    EXPECT_NE(read_file(dir / "ZARV.CFG").find("vsync = no"), std::string::npos);
}

} // namespace

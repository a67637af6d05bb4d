// The front end: listings, game descriptions, ROM and sample checks and ROM identification, answered on
// standard output before any game is chosen. Owns the command-line scan that picks the command.
#include "dos/frontend.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cpuintrf.h"
#include "dos/audit.h"
#include "dos/listinfo.h"
#include "dos/options.h"
#include "drivers/neogeo.h"
#include "osdepend.h"
#include "romload.h"
#include "sound/sndintrf.h"
#include "zip.h"

namespace {

// Both the stored filter and each side of wildcard_compare8 are cut to this length, so names or
// titles that agree in their first 8 characters count as the same to the wildcard filter.
constexpr size_t FILTER_LENGTH = 8;

// LIST_NONE doubles as "no listing asked for": scan_command_line tests for it before falling back
// to the usage text, and run_frontend_commands tests for it before calling run_listing.
enum ListCommand : int {
    LIST_NONE = 0,
    LIST_NAMES = 1,
    LIST_INFO = 2,
    LIST_FULL = 3,
    LIST_SAMPLE_DIRS = 4,
    LIST_ROMS = 5,
    LIST_SAMPLES = 6,
    LIST_DETAILS = 8,
    LIST_GAMES = 9,
    LIST_CLONES = 10,
    LIST_WRONG_ORIENTATION = 11,
    LIST_CRC = 12,
    LIST_DUPLICATE_CRC = 13,
};

enum VerifyMode : int { VERIFY_NONE = 0, VERIFY_ROMS = 1, VERIFY_SAMPLES = 2 };

// The defaults describe a command line without any command: nothing listed, verified or
// identified, and clones shown. Only scan_command_line fills it; the listing and checking
// functions take it as const.
struct Command {
    int list = LIST_NONE;
    int verify = VERIFY_NONE;
    bool identify = false;
    bool usage = false;
    bool list_clones = true;
    std::string filter;                  // the first word that is no switch, cut to 8 characters
    // Points into argv and is not owned here, so argv must outlive the command. It keeps the full
    // length because -romident needs a real path, which the 8-character filter could not hold.
    // NULL when no plain word was given.
    const char *identify_path = nullptr; // that word whole
};

// One row of the switch table. A field left at LIST_NONE or VERIFY_NONE changes nothing in the
// Command, so a listing row cannot undo an earlier verify word, or the other way round.
struct Switch {
    const char *word;
    int list;
    int verify;
    // Such a row is ignored when the command line holds no plain word. "-listroms" alone therefore
    // leaves the command empty, and the scan ends by asking for the usage text.
    bool needs_filter;
};

constexpr Switch SWITCHES[] = {
    {"-list", LIST_NAMES, VERIFY_NONE, false},
    {"-listinfo", LIST_INFO, VERIFY_NONE, false},
    {"-listfull", LIST_FULL, VERIFY_NONE, false},
    {"-listsamdir", LIST_SAMPLE_DIRS, VERIFY_NONE, false},
    {"-listroms", LIST_ROMS, VERIFY_NONE, true},
    {"-listsamples", LIST_SAMPLES, VERIFY_NONE, true},
    {"-listdetails", LIST_DETAILS, VERIFY_NONE, false},
    {"-listgames", LIST_GAMES, VERIFY_NONE, false},
    {"-listclones", LIST_CLONES, VERIFY_NONE, false},
    {"-wrongorientation", LIST_WRONG_ORIENTATION, VERIFY_NONE, false},
    {"-listcrc", LIST_CRC, VERIFY_NONE, false},
    {"-listdupcrc", LIST_DUPLICATE_CRC, VERIFY_NONE, false},
    {"-verifyroms", LIST_NONE, VERIFY_ROMS, true},
    {"-verifysamples", LIST_NONE, VERIFY_SAMPLES, true},
};

// Works in two passes, because whether a needs_filter row applies depends on a plain word that may
// stand before or after the switch. "NAME -listroms" and "-listroms NAME" give the same command.
Command scan_command_line(int argc, char **argv) {
    Command command;
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] != '-') {
            command.identify_path = argv[i];
            command.filter = std::string(argv[i]).substr(0, FILTER_LENGTH);
            break;
        }
    }
    bool have_filter = command.identify_path != nullptr;
    for (int i = 1; i < argc; i++) {
        const char *word = argv[i];
        for (const Switch &s : SWITCHES) {
            if (strcasecmp(word, s.word) != 0 || (s.needs_filter && !have_filter)) continue;
            // A later word overwrites an earlier one: "-list -listfull" ends as LIST_FULL. A
            // listing and a verify word can both be set; run_frontend_commands then answers only
            // the listing.
            if (s.list != LIST_NONE) command.list = s.list;
            if (s.verify != VERIFY_NONE) command.verify = s.verify;
        }
        if (strcasecmp(word, "-romident") == 0 && have_filter) command.identify = true;
        if (strcasecmp(word, "-noclones") == 0) command.list_clones = false;
        if (strcasecmp(word, "-?") == 0 || strcasecmp(word, "-h") == 0 || strcasecmp(word, "-help") == 0)
            command.usage = true;
    }
    // With no plain word and no command there is no game to start either, so switches such as
    // "-noclones" alone also lead to the usage text. A plain word alone sets no command and lets
    // the program go on.
    if (!have_filter && command.list == LIST_NONE && command.verify == VERIFY_NONE) command.usage = true;
    return command;
}

void print_usage() {
    std::printf("Z.A.R.V. v%s - Zonal Arcade Replay Vessel\n", VERSION_TEXT);
    std::printf("Written by the Z.A.R.V. team\n\n");
    std::printf("Usage:  ZARV gamename [options]\n\n"
                "        ZARV -list      for a brief list of supported games\n"
                "        ZARV -listfull  for a full list of supported games\n\n"
                "See README.md for a complete list of options.\n");
}

// game_list ends with a null pointer, which is not counted. The loops over the games in this file
// rely on that same terminator.
int game_count() {
    int count = 0;
    while (game_list[count] != nullptr)
        count++;
    return count;
}

// The BIOS record is every game's parent; only a parent of another kind makes a game a clone.
bool is_clone(const GameEntry *game) {
    return game->clone_of != nullptr && game->clone_of != &neogeo_bios_entry;
}

// No plain word on the command line leaves the filter empty, which wildcard_compare8 reads as "*",
// so an unfiltered listing shows all names.
bool name_matches(const Command &command, const char *name) {
    return wildcard_compare8(command.filter.c_str(), name) == 0;
}

bool listed(const Command &command, const GameEntry *game) {
    return name_matches(command, game->name) && (command.list_clones || !is_clone(game));
}

// The title as the listings show it: "The King" sorts as "King, The"; the part in parentheses (the
// version) only while clones are listed.
void print_title(const Command &command, const char *description) {
    // "The King (set 2)" is cut to "The King", printed as "King, The", and then gets " (set 2)"
    // back from the untouched description. With -noclones the last step is left out and "King,
    // The" stands alone.
    std::string title = description;
    size_t version = title.find(" (");
    if (version != std::string::npos) title.resize(version);
    if (title.compare(0, 4, "The ") == 0)
        std::printf("%s, The", title.c_str() + 4);
    else
        std::printf("%s", title.c_str());
    const char *parenthesis = std::strchr(description, '(');
    if (command.list_clones && parenthesis != nullptr) std::printf(" %s", parenthesis);
}

// Passing a null pointer to printf's "%s" is undefined, so optional text fields of a game go
// through here first.
const char *text_or_empty(const char *text) {
    return text != nullptr ? text : "";
}

bool has_samples(const GameEntry *game) {
    return game->sample_names != nullptr && game->sample_names[0] != nullptr;
}

void list_names(const Command &command) {
    std::printf("\nZARV currently supports the following games:\n\n");
    int shown = 0;
    for (GameEntry **game = game_list; *game != nullptr; game++) {
        if (!listed(command, *game)) continue;
        std::printf("%-8s", (*game)->name);
        shown++;
        // The count already includes the name just printed, so the 8th, 16th and so on end their
        // row and the others are followed by two spaces.
        std::printf(shown % 8 == 0 ? "\n" : "  ");
    }
    // Closes a partly filled last row; a full one has already ended its line.
    if (shown % 8 != 0) std::printf("\n");
    std::printf("\n");
    int total = game_count();
    // Printed without a newline, so that the supported total follows on the same line. It appears
    // only when the filter or -noclones hid something.
    if (shown != total) std::printf("Total ROM sets displayed: %4d - ", shown);
    std::printf("Total ROM sets supported: %4d\n", total);
}

void list_full(const Command &command) {
    std::printf("Name:     Description:\n");
    for (GameEntry **game = game_list; *game != nullptr; game++) {
        if (!listed(command, *game)) continue;
        std::printf("%-10s\"", (*game)->name);
        print_title(command, text_or_empty((*game)->description));
        std::printf("\"\n");
    }
}

// Unlike the other listings, the filter is held against the description, not the short name, and
// against its original word order: "the*" finds "The King" although it is printed as "King, The",
// while "king*" does not.
void list_games(const Command &command) {
    for (GameEntry **game = game_list; *game != nullptr; game++) {
        const char *description = text_or_empty((*game)->description);
        if (!name_matches(command, description) || (!command.list_clones && is_clone(*game))) continue;
        std::printf("%-5s%-36s ", text_or_empty((*game)->year), text_or_empty((*game)->manufacturer));
        print_title(command, description);
        std::printf("\n");
    }
}

void list_sample_dirs(const Command &command) {
    std::printf("Name:     Samples dir:\n");
    for (GameEntry **game = game_list; *game != nullptr; game++) {
        if (!listed(command, *game) || !has_samples(*game)) continue;
        const char *first = (*game)->sample_names[0];
        std::printf("%-10s", (*game)->name);
        // A first sample name starting with '*' is not a sample but names the directory of another
        // set whose samples are used; the star is skipped. Without it the directory has the game's
        // own name.
        std::printf("%s\n", first[0] == '*' ? first + 1 : (*game)->name);
    }
}

// Filters by name only, so clones are shown even with -noclones.
void list_details(const Command &command) {
    std::printf(" romname driver     cpu 1    cpu 2    cpu 3    cpu 4    sound 1     sound 2     sound 3     "
                "sound 4     name\n");
    std::printf("-------- ---------- -------- -------- -------- -------- ----------- ----------- ----------- "
                "----------- --------------------------\n");
    for (GameEntry **game = game_list; *game != nullptr; game++) {
        if (!name_matches(command, (*game)->name)) continue;
        const char *source = text_or_empty((*game)->source_file);
        std::printf("%-8s ", (*game)->name);
        // Drops the first 12 characters of the source path and shows the rest. The length test
        // keeps the pointer from stepping past the end of a shorter path, which gives a blank
        // column instead.
        std::printf("%-10s ", std::strlen(source) > 12 ? source + 12 : "");
        for (const MachineCpu &cpu : (*game)->machine->cpu) {
            // Brackets mark a CPU used for audio. Both formats fill 9 characters (1 + 6 + 1 + 1
            // against 8 + 1), which keeps the columns under their headings.
            if (cpu.cpu_type & CPU_FLAG_AUDIO)
                std::printf("[%-6s] ", cpu_type_name(cpu.cpu_type));
            else
                std::printf("%-8s ", cpu_type_name(cpu.cpu_type));
        }
        for (const SoundChipEntry &chip : (*game)->machine->sound) {
            // A count of 0 means there is no number to show, and the name gets the whole
            // 11-character column. Otherwise a one-digit count, the "x" and 9 characters of name
            // fill the same width.
            int count = sound_num(&chip);
            if (count != 0)
                std::printf("%dx%-9s ", count, sound_name(&chip));
            else
                std::printf("%-11s ", sound_name(&chip));
        }
        std::printf("%s\n", text_or_empty((*game)->description));
    }
}

// Tests clone_of directly instead of is_clone, so games whose parent is the BIOS record are listed
// too.
void list_clones(const Command &command) {
    std::printf("Name:    Clone of:\n");
    for (GameEntry **game = game_list; *game != nullptr; game++) {
        const GameEntry *parent = (*game)->clone_of;
        if (parent == nullptr) continue;
        // The filter may match either side: naming a parent lists its clones, naming a clone lists
        // that one row.
        if (!name_matches(command, (*game)->name) && !name_matches(command, parent->name)) continue;
        std::printf("%-8s %-8s\n", (*game)->name, parent->name);
    }
}

// Compares the whole name without regard to case and gives '*' and '?' no special meaning, so
// -listroms and -listsamples need one exact name. NULL when there is none; the entry returned
// belongs to game_list.
const GameEntry *find_game_by_name(const std::string &name) {
    for (GameEntry **game = game_list; *game != nullptr; game++)
        if (strcasecmp((*game)->name, name.c_str()) == 0) return *game;
    return nullptr;
}

int list_roms(const Command &command) {
    const GameEntry *game = find_game_by_name(command.filter);
    if (game == nullptr) {
        std::printf("Game \"%s\" not supported!\n", command.filter.c_str());
        return 1;
    }
    print_rom_list(game->rom, game->name);
    return 0;
}

int list_samples(const Command &command) {
    const GameEntry *game = find_game_by_name(command.filter);
    if (game == nullptr) {
        std::printf("Game \"%s\" not supported!\n", command.filter.c_str());
        return 1;
    }
    // A game without samples may have no list at all, hence the null test on the list before its
    // entries. Such a game prints nothing and still returns 0. A leading '*' entry is printed as
    // it stands.
    for (const char *const *name = game->sample_names; name != nullptr && *name != nullptr; name++)
        std::printf("%s\n", *name);
    return 0;
}

void list_wrong_orientation() {
    for (GameEntry **game = game_list; *game != nullptr; game++) {
        const MachineSpec *spec = (*game)->machine;
        // Skips vector games, and any game with a parent, the BIOS record included, which is
        // stricter than is_clone.
        if ((spec->video_attributes & VIDEO_IS_VECTOR) || (*game)->clone_of != nullptr) continue;
        // The bounds are inclusive, hence the 1: min 0 and max 223 make 224 pixels. A square area
        // also passes the test below and is listed.
        int width = spec->visible_area.max_x - spec->visible_area.min_x + 1;
        int height = spec->visible_area.max_y - spec->visible_area.min_y + 1;
        if (height >= width) std::printf("%s %dx%d\n", (*game)->name, width, height);
    }
}

// Calls `visit` (game, row) for every ROM file row of every game from `first` on.
template <typename Visit> void for_each_rom_row(GameEntry **first, Visit visit) {
    // `visit` gets the position in game_list rather than the entry, so that a visitor can start a
    // second walk from the following game. A game with no ROM list is passed over, and a list must
    // end in a row that rom_is_end accepts.
    for (GameEntry **game = first; *game != nullptr; game++)
        for (const RomModule *row = (*game)->rom; row != nullptr && !rom_is_end(*row); row++)
            if (rom_is_file(*row)) visit(game, row);
}

void list_crc() {
    for_each_rom_row(game_list, [](GameEntry **game, const RomModule *row) {
        std::printf("%08x %-12s %s\n", row->crc, row->name, text_or_empty((*game)->description));
    });
}

void list_duplicate_crc() {
    for_each_rom_row(game_list, [](GameEntry **game, const RomModule *row) {
        // A row with CRC 0 is left out, as otherwise all such rows would be paired with one
        // another.
        if (row->crc == 0) return;
        // Starting at the next game reports a pair once instead of in both directions, and never
        // compares files within one game. For the last game this start is the list's null
        // terminator, so the inner walk ends at once.
        for_each_rom_row(game + 1, [&](GameEntry **other, const RomModule *other_row) {
            if (other_row->crc == row->crc && std::strcmp(other_row->name, row->name) != 0)
                std::printf("%08x %-12s %-8s <-> %-12s %-8s\n", row->crc, row->name, (*game)->name,
                            other_row->name, (*other)->name);
        });
    });
}

// Only the ROM and sample listings can fail, with 1 for an unknown game name. The others return 0
// even when the filter matched nothing.
int run_listing(const Command &command) {
    switch (command.list) {
    case LIST_NAMES: list_names(command); break;
    case LIST_INFO: listinfo_all(stdout, game_list); break;
    case LIST_FULL: list_full(command); break;
    case LIST_SAMPLE_DIRS: list_sample_dirs(command); break;
    case LIST_ROMS: return list_roms(command);
    case LIST_SAMPLES: return list_samples(command);
    case LIST_DETAILS: list_details(command); break;
    case LIST_GAMES: list_games(command); break;
    case LIST_CLONES: list_clones(command); break;
    case LIST_WRONG_ORIENTATION: list_wrong_orientation(); break;
    case LIST_CRC: list_crc(); break;
    case LIST_DUPLICATE_CRC: list_duplicate_crc(); break;
    default: break;
    }
    return 0;
}

// Audits the sets matching the filter and sums up the outcome: 1 when no set was found correct or
// incorrect, 2 when at least one was incorrect, otherwise 0. Missing sets do not change the result
// as long as another was found.
int verify_sets(const Command &command, int argc, char **argv) {
    const bool roms = command.verify == VERIFY_ROMS;
    const int set_type = roms ? OSD_FILE_ROM : OSD_FILE_SAMPLE;
    // Counted ahead of the audit as the divisor of the progress percentage. It cannot be 0 where
    // it is used, since the loop gets there only for a game that was counted here.
    int total = 0;
    for (GameEntry **game = game_list; *game != nullptr; game++)
        if (name_matches(command, (*game)->name)) total++;

    int correct = 0, incorrect = 0, not_found = 0;
    for (int index = 0; game_list[index] != nullptr; index++) {
        const GameEntry *game = game_list[index];
        if (!name_matches(command, game->name)) continue;
        if (!roms && !has_samples(game)) continue;
        read_search_paths(argc, argv, index);
        // True only when the filter spells this game's name out. A missing set is then still
        // audited and reported as not found, while one matched through a wildcard such as "pac*"
        // is only counted.
        bool named = strcasecmp(command.filter.c_str(), game->name) == 0;
        // A clone also counts as present when only its parent's set exists, because the files they
        // share may be there. The audit then tells the cases apart, with result 3 for a clone that
        // has nothing of its own.
        bool present = osd_locate_set(game->name, set_type) != 0 ||
                       (game->clone_of != nullptr && osd_locate_set(game->clone_of->name, set_type) != 0);
        int result = 1;
        if (!present && !named) {
            not_found++; // sets the user did not name are skipped without a word
        } else {
            result = roms ? print_rom_audit(index, std::printf) : print_sample_audit(index, std::printf);
            if (result == 3) {
                not_found++; // a clone of which only the parent's files are there
            } else {
                // The audit result decides the wording: 1 is not found, 2 is incorrect, and 0 is
                // correct and adds no line here.
                if (result != 0) std::printf(roms ? "romset %s " : "sampleset %s ", game->name);
                if (result == 1) {
                    std::printf("not found\n\n");
                    not_found++;
                } else if (result == 2) {
                    std::printf("incorrect\n\n");
                    incorrect++;
                } else {
                    correct++;
                }
            }
        }
        // Flushing first keeps the report ahead of the progress figure when both streams show on
        // one terminal. The figure ends in a carriage return, so the next output starts over it,
        // and it stays out of a redirected report.
        std::fflush(stdout);
        std::fprintf(stderr, "%d%%\r", (correct + incorrect + not_found) * 100 / total);
    }

    if (correct + incorrect == 0) {
        // A count above 0 means that games matched but their sets are missing. At 0 no game got as
        // far as the check: none matched the filter or, for samples, none of the matches uses any.
        std::printf(not_found > 0 ? "Game \"%s\" not found!\n" : "Game \"%s\" not supported!\n",
                    command.filter.c_str());
        return 1;
    }
    std::printf("%d %s found, %d were OK.\n", correct + incorrect, roms ? "romsets" : "samplesets", correct);
    return incorrect > 0 ? 2 : 0;
}

// Accepts both slash styles and returns a pointer into `path`, not a copy. A path ending in a
// separator gives an empty name.
const char *base_name(const char *path) {
    const char *base = path;
    for (const char *p = path; *p != '\0'; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

bool ends_with_zip(const char *path) {
    size_t n = std::strlen(path);
    // The length is tested first, since `path + n - 4` would point before the start of a shorter
    // string.
    return n >= 4 && strcasecmp(path + n - 4, ".zip") == 0;
}

} // namespace

// Rewrites argv in place, "/list" becoming "-list", so the words must be writable. It has to run
// before scan_command_line, which knows only the dash form and would take "/list" for a plain
// word. A second slash, as in "/tmp/roms", marks a path and is left alone.
void convert_slash_switches(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        char *word = argv[i];
        if (word[0] != '/' || std::strchr(word + 1, '/') != nullptr) continue;
        struct stat status;
        if (stat(word, &status) == 0) continue; // "/tmp" is a directory, not a switch
        word[0] = '-';
    }
}

int wildcard_compare8(const char *pattern, const char *name) {
    char sides[2][FILTER_LENGTH + 1];
    const char *texts[2] = {pattern, name};
    for (int s = 0; s < 2; s++) {
        char *side = sides[s];
        // snprintf cuts longer text to 8 characters and always terminates it. An empty text is
        // replaced by "*" and so matches anything.
        std::snprintf(side, FILTER_LENGTH + 1, "%s", texts[s][0] != '\0' ? texts[s] : "*");
        size_t length = std::strlen(side);
        // A '*' stands for any rest: it and every position after it become '?'.
        bool star = false;
        for (size_t i = 0; i < FILTER_LENGTH; i++) {
            if (i < length && side[i] == '*') star = true;
            if (star)
                side[i] = '?';
            else if (i >= length)
                side[i] = ' ';
        }
        side[FILTER_LENGTH] = '\0';
    }
    for (size_t i = 0; i < FILTER_LENGTH; i++) {
        // Wildcards work on both sides. Padding spaces count as characters, so "pac?" also matches
        // the three-letter "pac". Where both sides hold '?', they are equal already.
        if (sides[0][i] == '?' && sides[1][i] != '?') sides[0][i] = sides[1][i];
        if (sides[1][i] == '?' && sides[0][i] != '?') sides[1][i] = sides[0][i];
    }
    return strcasecmp(sides[0], sides[1]) == 0 ? 0 : 1;
}

// Matches by CRC alone, whatever the file is called, and goes on after the first hit because
// several games may share a ROM. Only the last part of `path` is shown.
void romident_report(const char *path, uint32_t crc) {
    std::printf("%-12s ", base_name(path));
    int matches = 0;
    for_each_rom_row(game_list, [&](GameEntry **game, const RomModule *row) {
        if (row->crc != crc) return;
        // The first match follows the file name on its line. Later ones are indented by 13, the
        // 12-character name column and its space, so that the "=" signs line up.
        if (matches++ > 0) std::printf("%13s", "");
        std::printf("= %-12s  %s\n", row->name, text_or_empty((*game)->description));
    });
    if (matches == 0) std::printf("NO MATCH\n");
}

void romident_file(const char *path) {
    FILE *file = osd_fopen_regular(path, "rb");
    if (file == nullptr) {
        // Something other than a file has been named already.
        if (errno != EINVAL) std::printf("%s: %s\n", path, std::strerror(errno));
        return;
    }
    // Read in blocks: the CRC chains, and a file of any size can be identified.
    uint32_t crc = 0;
    // Only tells an empty file from one with data.
    uint64_t length = 0;
    // Static, so that 64 KiB do not land on the stack; the function must therefore not run twice
    // at once.
    static char block[1 << 16];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0) {
        crc = crc32_accumulate(crc, block, unsigned(n));
        length += n;
    }
    // fread returns 0 at the end of the file and on an error alike, and only ferror tells them
    // apart. It must be asked before fclose, after which the stream is gone. A partly read file
    // gets an error line rather than a CRC of its first part.
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        std::printf("%s: %s\n", path, std::strerror(EIO));
        return;
    }
    if (length == 0) return;
    romident_report(path, crc);
}

void romident_zip(const char *path) {
    ZipArchive *archive = zip_archive_open(path);
    if (archive == nullptr) return; // the reader has said what is wrong with it
    // The CRC-32 of every member comes from the archive's directory; nothing is inflated.
    while (ZipDirEntry *entry = zip_next_entry(archive)) {
        // Members without content, such as folder entries, have nothing to identify.
        if (entry->uncompressed_size == 0) continue;
        // Only the part after the last slash reaches the report, so "set.zip/sub/a.bin" is shown
        // as "a.bin".
        std::string member = std::string(path) + "/" + entry->name;
        romident_report(member.c_str(), entry->crc32);
    }
    zip_archive_close(archive);
}

void romident_directory(const char *path) {
    DIR *dir = opendir(path);
    if (dir == nullptr) {
        std::printf("%s: %s\n", path, std::strerror(errno));
        return;
    }
    std::vector<std::string> names;
    // The names are collected and the directory closed before any file is opened. Skipping a
    // leading dot drops "." and ".." together with hidden files.
    while (dirent *entry = readdir(dir))
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(dir);
    // The system hands entries out in no particular order; name order keeps the report the same each time.
    std::sort(names.begin(), names.end());
    // Passing 0 for `descend` keeps the walk to one level: a folder inside this one is passed over
    // without a message.
    for (const std::string &name : names)
        romident_path((std::string(path) + "/" + name).c_str(), 0);
}

// Sorts a path into folder, archive or plain file; an archive is known by its ".zip" ending alone,
// not by its contents. `descend` is 1 only for the path the user named. A path that cannot be
// examined is reported and skipped, so the rest of a folder is still identified.
void romident_path(const char *path, int descend) {
    struct stat status;
    if (stat(path, &status) != 0) {
        std::printf("%s: %s\n", path, std::strerror(errno));
        return;
    }
    if (S_ISDIR(status.st_mode)) {
        if (descend) romident_directory(path);
    } else if (ends_with_zip(path)) {
        romident_zip(path);
    } else {
        romident_file(path);
    }
}

// Answers at most one command, in a fixed order: usage, listing, verify, identify. With "-list
// -verifyroms NAME" only the listing runs. FRONTEND_CONTINUE means nothing was asked of the front
// end; other values are the result of the command that ran.
int run_frontend_commands(int argc, char **argv) {
    convert_slash_switches(argc, argv);
    Command command = scan_command_line(argc, argv);
    if (command.usage) {
        print_usage();
        return 0;
    }
    if (command.list != LIST_NONE) return run_listing(command);
    if (command.verify != VERIFY_NONE) return verify_sets(command, argc, argv);
    if (command.identify) {
        romident_path(command.identify_path, 1);
        return 0;
    }
    return FRONTEND_CONTINUE;
}

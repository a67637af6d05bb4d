// What the program's entry does before a game runs: the switches that act first, the choice of the game
// (from a recording's header, neogeo.drv, the exact short name or the closest title), the recording
// header, and the handling of fatal signals.
#pragma once

#include <cstddef>
#include <string>

struct GameEntry;
struct OsdFile;

constexpr size_t GAME_NAME_SIZE = 16;
constexpr size_t RECORDING_HEADER_SIZE = 32;

// The game word as typed (at most 15 characters). A game described by neogeo.drv takes this buffer as
// its short name, so it lives for the whole run.
extern char game_name[GAME_NAME_SIZE];

// Acts on "-ignorecfg" and "-log" (which opens "error.log" anew) and returns the word after "-playback",
// or NULL.
const char *take_early_switches(int argc, char **argv);

// The game whose short name a recording's 32-byte header holds, or -1. A recording that has no header
// (its first byte is no letter or digit, or it is shorter than a header) is put back to its start; a
// header naming no built-in game stays read. `recorded_name` (if given) receives the name the header
// holds, empty when there is no header.
int game_from_recording_header(OsdFile *recording, std::string *recorded_name = nullptr);

// The game of a recording played back without a game on the command line: the name its header holds,
// looked up as a typed short name is (neogeo.drv, then the built-in names, no closest title). -1 after a
// message when the header names none.
int game_of_recording(int argc, char **argv, const char *playback, const std::string &recorded_name);

// The first word that is neither a switch nor the name after "-playback", "-record" or "-romdir", or NULL.
const char *game_word(int argc, char **argv);

// Checks the recording words before any file is opened: "-playback" and "-record" with no name, a playback
// name with a folder in it or whose file is not there, and a recording that would be written over the one
// being played back. False after a message.
bool recording_names_usable(int argc, char **argv);

// Chooses the game from the game word: neogeo.drv, then the exact short name, then the closest title.
// Returns its index in game_list, or -1 after "Game ... not supported" (or when no game is named).
int choose_game(int argc, char **argv);

// How far `typed` is from being a prefix of `title`, ignoring the case of letters: the runs of title
// characters skipped plus the typed characters left over; 0 exactly for a prefix.
int fuzzy_name_distance(const char *typed, const char *title);

// The index of the game of the NULL-terminated list whose title is closest to `word`, or -1 (an empty
// list). On a tie a working clone replaces a pick with known problems; otherwise the earlier game stays.
int find_closest_title(GameEntry *const *games, const char *word);

// Opens the file of the last "-record" word (and no other: opening replaces a file) into the run's
// options and writes its header for the game. False, after a message, when a recording was asked for and
// cannot be made.
bool open_recording(int argc, char **argv, const char *short_name);

// The runtime's question whether to expand wildcards in a command-line word: never, so that "*" and "?"
// reach the name filter as typed.
int command_line_glob_hook(const char *word);

// Whether this is the build with the address sanitizer, whose own handler reports a crash.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZER_BUILD = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SANITIZER_BUILD = true;
#else
constexpr bool SANITIZER_BUILD = false;
#endif
#else
constexpr bool SANITIZER_BUILD = false;
#endif

// Fatal signals: the handler leaves the screen usable, shows the CPU registers for a crash, and ends the
// process as the signal demands. In the sanitizer build the sanitizer's handler of a crash stays.
void install_fatal_signal_handlers();
void fatal_signal_handler(int sig);
// While a machine runs, an interrupt (SIGINT) or a termination (SIGTERM) ends the emulation at the end of
// the next frame, as a quit would, so that the run stops in order: backup RAM saved, recording and error
// log closed. For an interrupt the CPU registers are taken there. A second signal before then ends the
// process at once.
void defer_interrupt_to_frame_end(bool defer);
// After the run's files are closed: when an interrupt or termination ended the run, leaves the graphics
// mode, shows the registers taken for an interrupt on standard error, and ends the process by the
// signal's default action.
void end_if_interrupted();
// True while an interrupt or termination waits for the run to end: the user interface's own loops end
// then as for a closed window.
bool run_interrupt_pending();

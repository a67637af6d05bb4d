// The entry's own steps: early switches, game choice, the recording header and fatal signals. Owns
// game_name and the interrupt state that the signal handler shares with the frame end.
#include "dos/startup.h"

#include <allegro.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "cpuintrf.h"
#include "dos/fileio.h"
#include "dos/options.h"
#include "driver.h"
#include "drivers/neodrv.h"
#include "errorlog.h"
#include "machine.h"
#include "osdepend.h"

char game_name[GAME_NAME_SIZE];

namespace {

bool is_ascii_alnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool same_letter_other_case(char typed, char title) {
    if (typed >= 'a' && typed <= 'z') return title == typed - 'a' + 'A';
    if (typed >= 'A' && typed <= 'Z') return title == typed - 'A' + 'a';
    return false;
}

const char *text_or_empty(const char *text) {
    return text != nullptr ? text : "";
}

int find_exact_name(const char *word) {
    for (int i = 0; game_list[i] != nullptr; i++)
        if (strcasecmp(word, game_list[i]->name) == 0) return i;
    return -1;
}

// The name after the last `switch_word` that has one, or NULL; sets `unnamed` when the line ends right
// after such a word.
const char *last_name_after(int argc, char **argv, const char *switch_word, bool *unnamed = nullptr) {
    const char *name = nullptr;
    for (int i = 1; i < argc; i++) {
        if (strcasecmp(argv[i], switch_word) != 0) continue;
        if (i + 1 < argc)
            name = argv[++i];
        else if (unnamed != nullptr)
            *unnamed = true;
    }
    return name;
}

// neogeo.drv (unless "-olddrv"), then the built-in short names. The name is copied into game_name, which
// a game of neogeo.drv keeps as its short name.
int find_named_game(int argc, char **argv, const char *word) {
    // A longer word cannot be a short name of neogeo.drv, which lends game_name to the game it describes;
    // the built-in games are still looked up by the whole word.
    bool fits = std::strlen(word) < GAME_NAME_SIZE;
    std::snprintf(game_name, GAME_NAME_SIZE, "%s", word);
    int index = find_driver_index("dummy");
    if (fits && index >= 0 && !check_olddrv_option(argc, argv)) {
        int described = load_driver_description(game_name, &index);
        if (described != -1) {
            std::printf("Game name : %s\n", game_name);
            return described;
        }
    }
    return find_exact_name(word);
}

// --- Fatal signals ---

constexpr int FATAL_SIGNALS[] = {SIGABRT, SIGFPE, SIGILL, SIGSEGV, SIGTERM, SIGINT, SIGQUIT};

bool is_crash(int sig) {
    return sig == SIGABRT || sig == SIGFPE || sig == SIGILL || sig == SIGSEGV;
}

// Set while the registers of a crash are written: a second fault there must not start the dump again.
volatile sig_atomic_t dumping_crash = 0;

volatile sig_atomic_t interrupt_deferred = 0;
volatile sig_atomic_t interrupt_pending = 0; // the signal waiting for the end of the run, or 0
volatile sig_atomic_t screen_is_terminal = 0;
int (*chained_frame_hook)() = nullptr;
// The registers as they stood at the frame end where the interrupt was taken: the machine is gone by the
// time they are shown.
std::string register_dump;

// Only write() here: it is safe inside a signal handler, unlike the stdio functions.
void clear_text_screen() {
    if (!screen_is_terminal) return;
    static const char clear_and_home[] = "\033[2J\033[H";
    ssize_t written = write(STDOUT_FILENO, clear_and_home, sizeof clear_and_home - 1);
    (void)written;
}

void end_by_default_action(int sig) {
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void take_register_dump() {
    register_dump.clear();
    if (current_spec == nullptr) return;
    for (int n = 0; n < MAX_CPU; n++)
        if (cpu_type_of(current_spec->cpu[n].cpu_type) != CPU_DUMMY) register_dump += cpu_dump_state(n);
}

// The end of a frame is where a waiting interrupt or termination ends the emulation, as the user's quit
// would: the run then stops in order and its files are kept.
int interrupt_frame_hook() {
    if (interrupt_pending != 0) {
        if (interrupt_pending == SIGINT) take_register_dump();
        return 1;
    }
    return chained_frame_hook != nullptr ? chained_frame_hook() : 0;
}

} // namespace

const char *take_early_switches(int argc, char **argv) {
    ignore_config = 0;
    error_log = nullptr;
    game_options.errorlog = nullptr;
    const char *playback = nullptr;
    for (int i = 1; i < argc; i++) {
        const char *word = argv[i];
        if (strcasecmp(word, "-ignorecfg") == 0) {
            ignore_config = 1;
        } else if (strcasecmp(word, "-log") == 0) {
            if (error_log == nullptr) error_log = std::fopen("error.log", "w");
            game_options.errorlog = error_log;
        } else if (strcasecmp(word, "-playback") == 0 && i + 1 < argc) {
            playback = argv[++i];
        }
    }
    return playback;
}

int game_from_recording_header(OsdFile *recording, std::string *recorded_name) {
    // One byte more than the header, always zero: a name that fills all 32 bytes still ends there.
    char header[RECORDING_HEADER_SIZE + 1] = {};
    if (recorded_name != nullptr) recorded_name->clear();
    int n = osd_fread(recording, header, int(RECORDING_HEADER_SIZE));
    if (n < int(RECORDING_HEADER_SIZE) || !is_ascii_alnum(static_cast<unsigned char>(header[0]))) {
        osd_fseek(recording, 0, SEEK_SET);
        return -1;
    }
    if (recorded_name != nullptr) *recorded_name = header;
    for (int i = 0; game_list[i] != nullptr; i++) {
        if (std::strcmp(header, game_list[i]->name) != 0) continue;
        std::printf("Playing back previously recorded game %s (%s) [press return]\n", game_list[i]->name,
                    text_or_empty(game_list[i]->description));
        osd_wait_for_return();
        return i;
    }
    return -1;
}

int game_of_recording(int argc, char **argv, const char *playback, const std::string &recorded_name) {
    if (recorded_name.empty()) {
        std::printf("The recording \"%s\" does not say which game it is of: name the game as well\n",
                    playback);
        return -1;
    }
    int index = find_named_game(argc, argv, recorded_name.c_str());
    if (index < 0) {
        std::printf("The recording \"%s\" is of the game \"%s\", which is not supported\n", playback,
                    recorded_name.c_str());
    }
    return index;
}

const char *game_word(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] != '-') return argv[i];
        if (switch_takes_a_name(argv[i])) i++;
    }
    return nullptr;
}

bool recording_names_usable(int argc, char **argv) {
    bool unnamed_playback = false, unnamed_record = false;
    const char *playback = last_name_after(argc, argv, "-playback", &unnamed_playback);
    const char *record = last_name_after(argc, argv, "-record", &unnamed_record);
    if (unnamed_playback || unnamed_record) {
        std::printf("%s needs the name of a recording\n", unnamed_playback ? "-playback" : "-record");
        return false;
    }
    if (playback == nullptr) return true;
    if (!is_plain_file_name(playback)) {
        std::printf("Unable to play back \"%s\": a recording is named without a folder, as in INP/name.inp\n",
                    playback);
        return false;
    }
    struct stat played, recorded;
    const std::string played_path = recording_file_path(playback);
    if (::stat(played_path.c_str(), &played) != 0) {
        std::printf("Unable to play back %s: %s\n", played_path.c_str(), std::strerror(errno));
        return false;
    }
    // With "-romdir" the recording takes that name (the playback, opened first, keeps its own).
    const char *romdir = last_name_after(argc, argv, "-romdir");
    if (record != nullptr && romdir != nullptr && romdir[0] != '\0') record = romdir;
    if (record != nullptr && is_plain_file_name(record) &&
        ::stat(recording_file_path(record).c_str(), &recorded) == 0 && recorded.st_dev == played.st_dev &&
        recorded.st_ino == played.st_ino) {
        std::printf("Unable to record into \"%s\": it is the recording being played back\n", record);
        return false;
    }
    return true;
}

int fuzzy_name_distance(const char *typed, const char *title) {
    if (*typed == '\0') return 0;
    const char *t = typed;
    int runs = 0;
    bool matching = true;
    for (const char *c = title; *c != '\0' && *t != '\0'; c++) {
        if (*c == *t || same_letter_other_case(*t, *c)) {
            t++;
            matching = true;
        } else {
            if (matching) runs++;
            matching = false;
        }
    }
    return runs + int(std::strlen(t));
}

int find_closest_title(GameEntry *const *games, const char *word) {
    int best = 9999;
    int pick = -1;
    for (int i = 0; games[i] != nullptr; i++) {
        const GameEntry *game = games[i];
        int distance = fuzzy_name_distance(word, text_or_empty(game->description));
        if (distance < best) {
            pick = i;
            best = distance;
        } else if (distance == best && pick >= 0 && game->clone_of != nullptr && games[pick]->flags != 0 &&
                   (game->flags & GAME_NOT_WORKING) == 0) {
            pick = i;
        }
    }
    return pick;
}

int choose_game(int argc, char **argv) {
    const char *word = game_word(argc, argv);
    if (word == nullptr) {
        std::printf("No game named on the command line\n");
        return -1;
    }
    int index = find_named_game(argc, argv, word);
    if (index >= 0) return index;
    index = find_closest_title(game_list, word);
    if (index >= 0) {
        std::printf("fuzzy name compare, running %s\n", game_list[index]->name);
        return index;
    }
    std::printf("Game \"%s\" not supported\n", word);
    return -1;
}

bool open_recording(int argc, char **argv, const char *short_name) {
    // Only the last "-record" counts: opening an earlier one would already replace the file it names.
    const char *asked = last_name_after(argc, argv, "-record");
    if (asked == nullptr) return true;
    game_options.record = osd_fopen(asked, nullptr, OSD_FILE_INPUT_LOG, 1);
    if (game_options.record == nullptr) {
        // A user who asked for a recording must not play a game that is not being recorded.
        std::printf("Unable to record into \"%s\"\n", asked);
        return false;
    }
    char header[RECORDING_HEADER_SIZE] = {};
    std::memcpy(header, short_name, std::min(std::strlen(short_name), RECORDING_HEADER_SIZE));
    osd_fwrite(game_options.record, header, int(RECORDING_HEADER_SIZE));
    return true;
}

int command_line_glob_hook(const char *word) {
    (void)word;
    return 0;
}

void fatal_signal_handler(int sig) {
    // The first interrupt or termination of a run waits for the end of the frame; a second one, or a
    // crash, ends the process here with only what is safe in a handler.
    if ((sig == SIGINT || sig == SIGTERM) && interrupt_deferred && interrupt_pending == 0) {
        interrupt_pending = sig;
        return;
    }
    clear_text_screen();
    // A crash shows where each CPU stood, for the report of the fault.
    if (is_crash(sig) && !dumping_crash) {
        dumping_crash = 1;
        cpu_dump_all_states();
    }
    end_by_default_action(sig);
}

void install_fatal_signal_handlers() {
    screen_is_terminal = isatty(STDOUT_FILENO) ? 1 : 0;
    // Without SA_RESTART a read waiting for the return key gives up at an interrupt, so that the interrupt
    // is acted on.
    struct sigaction action = {};
    action.sa_handler = fatal_signal_handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (int sig : FATAL_SIGNALS) {
        // The sanitizer's own handler reports a crash with far more than the registers: it stays.
        struct sigaction current = {};
        if (SANITIZER_BUILD && is_crash(sig) && sigaction(sig, nullptr, &current) == 0 &&
            current.sa_handler != SIG_DFL)
            continue;
        sigaction(sig, &action, nullptr);
    }
}

void defer_interrupt_to_frame_end(bool defer) {
    if (defer && !interrupt_deferred) {
        chained_frame_hook = frame_quit_hook;
        frame_quit_hook = interrupt_frame_hook;
    } else if (!defer && interrupt_deferred) {
        frame_quit_hook = chained_frame_hook;
        chained_frame_hook = nullptr;
    }
    interrupt_deferred = defer ? 1 : 0;
}

bool run_interrupt_pending() {
    return interrupt_pending != 0;
}

void end_if_interrupted() {
    int sig = interrupt_pending;
    if (sig == 0) return;
    // What exit would do for the settings: the default action ends the process without the exit hooks.
    save_config_file();
    allegro_exit();
    clear_text_screen();
    std::fflush(stdout);
    if (sig == SIGINT) {
        std::fputs(register_dump.c_str(), stderr);
        std::fflush(stderr);
    }
    end_by_default_action(sig);
}

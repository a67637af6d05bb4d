// The cheat engine's records and the state every cheat screen shares: the running game's cheats read from
// the cheat databases, the active cheats applied each frame, the memory watches, the memory search's areas
// and tables. Also the database line format, loading and saving, the file-name dialog, the start and end of
// a run of the engine and the one road to emulated memory that the whole engine takes.
#pragma once

#include <cstdint>

// --- Sizes ---
constexpr int CHEAT_LIST_MAX = 200;
constexpr int CHEAT_ACTIVE_MAX = 16;
constexpr int CHEAT_ACTIVE_LIMIT = 15; // enabling is refused once this many are active
constexpr int CHEAT_WATCH_MAX = 20;
constexpr int CHEAT_SEARCH_AREAS_MAX = 64;
// A database line holds at most this many characters; name and more texts come out of one line, so they
// are sized to hold what any line can give them and are never cut inside a (multi-byte) character.
constexpr int CHEAT_LINE_MAX = 89;
constexpr int CHEAT_TEXT_SIZE = CHEAT_LINE_MAX + 1;
// What the editors and the file-name dialog let the user type.
constexpr int CHEAT_EDIT_MAX = 29;
constexpr int CHEAT_FILENAME_SIZE = CHEAT_EDIT_MAX + 1;
// Names of the cheatfile option longer than this are not loaded.
constexpr int CHEAT_OPTION_NAME_MAX = 15;

// --- Records ---
constexpr int CHEAT_TYPE_COMMENT = 999;
constexpr int CHEAT_TYPE_WATCH = 998;
// Types 500 and above (other than comments and watch entries) continue the cheat before them.
constexpr int CHEAT_TYPE_CONTINUATION = 500;
// An active cheat waiting for a condition carries this offset on its type.
constexpr int CHEAT_TYPE_WAITING = 1000;

// One cheat; also a comment line or a watch entry of a database.
struct CheatEntry {
    int cpu;     // 0 = the machine's first CPU
    int address; // in that CPU's address space
    int data; // the byte the cheat works with; for types 60-75: 0 in the list, the chosen value when active
    int type;
    int counter; // frames to wait before acting again (active list only)
    int backup;  // a byte remembered by types 8-11 and 60-65
    int minimum; // smallest value the user may choose
    int maximum; // largest value the user may choose
    char name[CHEAT_TEXT_SIZE];
    char more[CHEAT_TEXT_SIZE]; // empty when none
};

// True for the types whose value the user chooses when enabling them (60 to 75).
constexpr bool cheat_type_user_value(int type) {
    return type >= 60 && type <= 75;
}

extern CheatEntry cheat_list[CHEAT_LIST_MAX];
extern int cheat_list_count;
extern CheatEntry active_cheats[CHEAT_ACTIVE_MAX];
extern int active_cheats_count;
// The active cheats are applied each frame while this is set.
extern int cheats_enabled;
// Set once a cheat was enabled in this run; high scores are not saved after that.
extern int cheat_was_used;

// The list operations the cheat screens share. An append copies the record (the blank new cheat when NULL)
// and returns its index, or -1 when the list is full; a removal moves the following entries down.
int cheat_list_append(const CheatEntry *record);
void cheat_list_remove(int index);
void cheat_active_remove(int index);
// The blank record of a new cheat: all numbers 0 but a maximum of 255, name "---- New Cheat ----".
CheatEntry cheat_blank_record();

// --- Watches ---
// A watch whose address is its CPU's full address mask is unused.
struct CheatWatch {
    int cpu;
    int address;
};
extern CheatWatch cheat_watches[CHEAT_WATCH_MAX];
extern int cheat_watches_shown;
// Set once a watch was added from the search results; the watch line is drawn only after that.
extern int cheat_watches_added;
// Where the watch line stands (absolute screen-bitmap position in the UI orientation).
extern int cheat_watch_x, cheat_watch_y;

// --- Memory search ---
// Map code of an area that a handler function serves (the special codes of the memory maps are 0 or
// negative; a host function pointer does not fit the field).
constexpr int CHEAT_AREA_HANDLER = 1;
constexpr int CHEAT_AREA_LABEL_SIZE = 24;
struct CheatSearchArea {
    int selected;
    char label[CHEAT_AREA_LABEL_SIZE]; // start " -> " end in the CPU's address format
    int map_code; // MAP_RAM, MAP_ROM, MAP_RAMROM, MAP_BANK1-8, MAP_NOP or CHEAT_AREA_HANDLER
};
extern CheatSearchArea cheat_search_areas[CHEAT_SEARCH_AREAS_MAX];
extern int cheat_search_areas_count;

// One area of a search table; a table ends at the first row whose buffer is NULL.
struct CheatSearchRow {
    int32_t start, end;
    int cpu;
    uint8_t *buffer; // end - start + 1 bytes, malloc'd
};
struct CheatSearchTable {
    CheatSearchRow row[CHEAT_SEARCH_AREAS_MAX + 1]; // the spare row keeps a full table ended
};
// The five tables: same rows, different buffers.
enum CheatSearchTableId : int {
    CHEAT_TABLE_START = 0,    // the bytes at the start of the search
    CHEAT_TABLE_LAST,         // the bytes at the last check
    CHEAT_TABLE_FLAGS,        // non-zero = still a candidate (the bit search: the bits still candidates)
    CHEAT_TABLE_LAST_BACKUP,  // the last table before the latest step
    CHEAT_TABLE_FLAGS_BACKUP, // the flags before the latest step
    CHEAT_TABLE_COUNT,
};
extern CheatSearchTable cheat_search_tables[CHEAT_TABLE_COUNT];

enum CheatSearchKind : int {
    CHEAT_SEARCH_NONE = 0,
    CHEAT_SEARCH_VALUE = 1,
    CHEAT_SEARCH_TIMER = 2,
    CHEAT_SEARCH_ENERGY = 3,
    CHEAT_SEARCH_BIT = 4,
    CHEAT_SEARCH_CHANGED = 5,
};
extern int cheat_search_kind;
extern int cheat_search_previous_kind; // restored when a start is cancelled or finds nothing
// 0 all memory, 1 all RAM and banks, 2 one bank, 3 the areas the user selects.
extern int cheat_search_speed;
extern int cheat_search_cpu;
extern int cheat_search_alloc_cpu; // the CPU the buffers are allocated for, -1 for none
extern int cheat_search_areas_changed;
extern int cheat_search_any_area_selected;
extern int cheat_search_alloc_failed;
extern int cheat_match_count;
extern int cheat_match_count_previous;
// 0 no search, 1 nothing saved yet, 2 already restored, 3 previous values saved.
extern int cheat_restore_state;
extern int cheat_search_since_start; // set by a start, cleared by its first step

// Frees every buffer of the five tables and clears their rows.
void cheat_search_tables_free();
// Rebuilds the area list from the search CPU's write map.
void cheat_search_areas_build();

// --- Files ---
// The database that saves go to.
extern char cheat_save_file[CHEAT_FILENAME_SIZE];
// With Sologame on, lines for a second, third or fourth player are not loaded.
extern int cheat_sologame;
extern const char *const cheat_help_file;
// Cheat texts show CPU numbers when the machine has more than one CPU.
extern int cheat_show_cpu;

// Why a database line was or was not taken.
enum CheatLineResult : int {
    CHEAT_LINE_TAKEN = 0,
    CHEAT_LINE_COMMENT,    // starts with ';'
    CHEAT_LINE_OTHER_GAME, // not "<running game>:"
    CHEAT_LINE_SOLOGAME,   // a line for another player, skipped with Sologame on
    CHEAT_LINE_TOO_LONG,   // longer than CHEAT_LINE_MAX characters
    CHEAT_LINE_TOO_FEW_FIELDS,
    CHEAT_LINE_BAD_NUMBER,  // cpu, address, data or type is not a number of its form
    CHEAT_LINE_BAD_DATA,    // data is not a byte
    CHEAT_LINE_NO_SUCH_CPU, // the running machine has no CPU of that number
    CHEAT_LINE_BAD_ADDRESS, // beyond the address bus of that CPU
};
// Parses one line (without or with its line end) for the game of that short name into entry; the CPU and
// the address are checked against the running machine. Only CHEAT_LINE_TAKEN fills entry.
int cheat_line_parse(const char *line, const char *game, int sologame, CheatEntry *entry);
// A short text for a result, for the message that a line was skipped.
const char *cheat_line_reason(int result);
// The line a save writes for a cheat (with its line end), into text of size bytes; its length.
int cheat_line_format(const CheatEntry &entry, const char *game, char *text, int size);

void cheat_files_load_all(int reload);
void cheat_file_load(int append, const char *filename);
// Appends the cheat of that index, or with -1 every cheat the file does not already hold, to the save file;
// returns the number of lines written (0 when the file cannot be opened).
int cheat_file_save(int index);
// mode -1 sets the save file, 0 names a file to load, 1 a file to add; name has CHEAT_FILENAME_SIZE bytes.
// 1 when a name was accepted, 2 when cancelled.
int cheat_filename_dialog(int mode, int show_result, char *name);

// --- Run ---
void cheat_init();
void cheat_stop();

// --- Emulated memory ---
// Whether the running machine has that CPU and the address lies within its bus.
bool cheat_address_valid(int cpu, int address);
// One byte of CPU n's memory through its own bus, as the CPU sees it; the context of the CPU that was
// executing is made current again. An invalid CPU or address reads 0 and writes nothing.
int cheat_read_byte(int cpu, int address);
void cheat_write_byte(int cpu, int address, int data);

// The cheat engine's shared records and state, the cheat databases (line format, loading with the Sologame
// filter, saving), the file-name dialog, the start and end of a run of the engine, the memory search's area
// list and the engine's one road to emulated memory.
#include "ui/cheatfile.h"

CheatEntry cheat_list[CHEAT_LIST_MAX];
int cheat_list_count = 0;
CheatEntry active_cheats[CHEAT_ACTIVE_MAX];
int active_cheats_count = 0;
int cheats_enabled = 0;
int cheat_was_used = 0;

CheatWatch cheat_watches[CHEAT_WATCH_MAX];
int cheat_watches_shown = 0;
int cheat_watches_added = 0;
int cheat_watch_x = 0, cheat_watch_y = 0;

CheatSearchArea cheat_search_areas[CHEAT_SEARCH_AREAS_MAX];
int cheat_search_areas_count = 0;
CheatSearchTable cheat_search_tables[CHEAT_TABLE_COUNT];
int cheat_search_kind = CHEAT_SEARCH_NONE;
int cheat_search_previous_kind = CHEAT_SEARCH_NONE;
int cheat_search_speed = 2;
int cheat_search_cpu = 0;
int cheat_search_alloc_cpu = -1;
int cheat_search_areas_changed = 1;
int cheat_search_any_area_selected = 0;
int cheat_search_alloc_failed = 0;
int cheat_match_count = 0;
int cheat_match_count_previous = 0;
int cheat_restore_state = 0;
int cheat_search_since_start = 0;

char cheat_save_file[CHEAT_FILENAME_SIZE] = "CHEAT.DAT";
int cheat_sologame = 0;
const char *const cheat_help_file = "CHEAT.HLP";
int cheat_show_cpu = 0;

// The cheat engine's shared records and state, the cheat databases (line format, loading with the Sologame
// filter, saving), the file-name dialog, the start and end of a run of the engine, the memory search's area
// list and the engine's one road to emulated memory.
#include "ui/cheatfile.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cpuintrf.h"
#include "dos/fileio.h"
#include "dos/options.h"
#include "driver.h"
#include "errorlog.h"
#include "memory.h"
#include "osdepend.h"
#include "ui/cheathelp.h"
#include "ui/cheatscreen.h"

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

namespace {

// Marks of a cheat for a second, third or fourth player; the databases spell them in these two cases only.
constexpr const char *other_player_marks[] = {"2UP", "PL2", "3UP", "PL3", "4UP", "PL4",
                                              "2up", "pl2", "3up", "pl3", "4up", "pl4"};

bool for_other_player(const char *line) {
    for (const char *mark : other_player_marks)
        if (std::strstr(line, mark) != nullptr) return true;
    return false;
}

// The fields between ':'; empty fields are dropped, so that they shift the ones after them.
std::vector<std::string> split_fields(const char *line) {
    std::vector<std::string> fields;
    const char *p = line;
    while (*p != '\0') {
        const char *end = std::strchr(p, ':');
        if (end == nullptr) end = p + std::strlen(p);
        if (end > p) fields.emplace_back(p, size_t(end - p));
        p = *end == ':' ? end + 1 : end;
    }
    return fields;
}

// The line end a text field keeps when it is the last one of its line.
void drop_line_end(std::string &text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
}

// A whole field as a number of that base (blanks around it allowed); hexadecimal fields take no sign.
bool parse_number(const std::string &field, int base, long long &value) {
    const char *p = field.c_str();
    while (*p == ' ' || *p == '\t')
        p++;
    if (base == 16 ? !std::isxdigit(static_cast<unsigned char>(*p))
                   : !(std::isdigit(static_cast<unsigned char>(*p)) || *p == '-' || *p == '+'))
        return false;
    errno = 0;
    char *end = nullptr;
    value = std::strtoll(p, &end, base);
    if (errno != 0 || end == p) return false;
    while (*end == ' ' || *end == '\t')
        end++;
    return *end == '\0';
}

// Length of a line without its line end.
size_t content_length(const char *line) {
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        n--;
    return n;
}

void copy_text(char *to, size_t size, const std::string &from) {
    std::snprintf(to, size, "%s", from.c_str());
}

// The fields of a line of that game into a record, before any check against the running machine.
int parse_record(const char *line, const char *game, int sologame, CheatEntry *entry) {
    if (line[0] == ';') return CHEAT_LINE_COMMENT;
    const size_t game_length = std::strlen(game);
    if (std::strncmp(line, game, game_length) != 0 || line[game_length] != ':') return CHEAT_LINE_OTHER_GAME;
    if (content_length(line) > size_t(CHEAT_LINE_MAX)) return CHEAT_LINE_TOO_LONG;
    if (sologame && for_other_player(line)) return CHEAT_LINE_SOLOGAME;
    std::vector<std::string> fields = split_fields(line);
    if (fields.size() < 6) return CHEAT_LINE_TOO_FEW_FIELDS;
    long long cpu, address, data, type;
    if (!parse_number(fields[1], 10, cpu) || !parse_number(fields[2], 16, address) ||
        !parse_number(fields[3], 16, data) || !parse_number(fields[4], 10, type))
        return CHEAT_LINE_BAD_NUMBER;
    if (data > 0xff) return CHEAT_LINE_BAD_DATA;
    if (cpu < -1000000 || cpu > 1000000 || type < -1000000 || type > 1000000 || address > 0xffffffffLL)
        return CHEAT_LINE_BAD_NUMBER;
    CheatEntry e{};
    e.cpu = int(cpu);
    e.address = int(uint32_t(address));
    e.data = int(data);
    e.type = int(type);
    drop_line_end(fields[5]);
    copy_text(e.name, sizeof e.name, fields[5]);
    if (fields.size() > 6) {
        drop_line_end(fields[6]);
        copy_text(e.more, sizeof e.more, fields[6]);
    }
    e.minimum = e.type == 62 || e.type == 65 || e.type == 72 || e.type == 75 ? 1 : 0;
    if (cheat_type_user_value(e.type)) {
        e.maximum = e.data;
        e.data = 0;
    } else {
        e.maximum = 255;
    }
    if (e.type == CHEAT_TYPE_COMMENT) e.address = e.data = 0;
    if (e.type == CHEAT_TYPE_WATCH) e.data = 0;
    *entry = e;
    return CHEAT_LINE_TAKEN;
}

// Reads one line with its line end; a line longer than a database line is kept only up to one character
// past the limit, enough to tell that it is too long. False at the end of the file.
bool read_line(FILE *file, std::string &line) {
    line.clear();
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        if (line.size() <= size_t(CHEAT_LINE_MAX) + 2) line.push_back(char(c));
        if (c == '\n') break;
    }
    return !line.empty() || c != EOF;
}

const char *game_name() {
    return current_game != nullptr && current_game->name != nullptr ? current_game->name : nullptr;
}

// The saved lines of the running game that a file already holds, in the form a save writes them.
std::set<std::string> lines_held(const char *filename, const char *game) {
    std::set<std::string> held;
    FILE *file = osd_fopen_regular(filename, "r");
    if (file == nullptr) return held;
    std::string line;
    char text[256];
    while (read_line(file, line)) {
        CheatEntry e;
        if (parse_record(line.c_str(), game, 0, &e) != CHEAT_LINE_TAKEN) continue;
        if (cheat_line_format(e, game, text, sizeof text) > 0) held.insert(text);
    }
    std::fclose(file);
    return held;
}

// A file whose last line has no line end: an appended line would run on from it.
bool last_line_open(const char *filename) {
    FILE *file = osd_fopen_regular(filename, "rb");
    if (file == nullptr) return false;
    bool open = false;
    if (std::fseek(file, -1, SEEK_END) == 0) open = std::fgetc(file) != '\n';
    std::fclose(file);
    return open;
}

void erase_loading_lines() {
    const int y = (cheat_area_height - cheat_line_height) / 2;
    cheat_line_erase(y, 1);
    cheat_line_erase(y + cheat_line_height, 1);
}

} // namespace

// --- Lists ---

CheatEntry cheat_blank_record() {
    CheatEntry e{};
    e.maximum = 255;
    std::snprintf(e.name, sizeof e.name, "---- New Cheat ----");
    return e;
}

int cheat_list_append(const CheatEntry *record) {
    if (cheat_list_count >= CHEAT_LIST_MAX) return -1;
    cheat_list[cheat_list_count] = record != nullptr ? *record : cheat_blank_record();
    return cheat_list_count++;
}

namespace {
void remove_from(CheatEntry *list, int &count, int index) {
    if (index < 0 || index >= count) return;
    for (int i = index; i + 1 < count; i++)
        list[i] = list[i + 1];
    count--;
}
} // namespace

void cheat_list_remove(int index) {
    remove_from(cheat_list, cheat_list_count, index);
}
void cheat_active_remove(int index) {
    remove_from(active_cheats, active_cheats_count, index);
}

// --- Memory search ---

void cheat_search_tables_free() {
    for (CheatSearchTable &table : cheat_search_tables)
        for (CheatSearchRow &row : table.row) {
            std::free(row.buffer);
            row = CheatSearchRow{};
        }
}

void cheat_search_areas_build() {
    cheat_search_areas_count = 0;
    const int cpu = cheat_search_cpu;
    if (current_spec == nullptr || cpu < 0 || cpu >= cpu_count()) return;
    char format[40];
    const std::string one = cheat_address_format(cpu, 0);
    std::snprintf(format, sizeof format, "%s -> %s", one.c_str(), one.c_str());
    for (const WriteMapEntry *e = current_spec->cpu[cpu].memory_write;
         e != nullptr && e->start != MAP_END && cheat_search_areas_count < CHEAT_SEARCH_AREAS_MAX; e++) {
        CheatSearchArea &area = cheat_search_areas[cheat_search_areas_count++];
        area.selected = 0;
        std::snprintf(area.label, sizeof area.label, format, unsigned(e->start), unsigned(e->end));
        area.map_code = e->handler.fn != nullptr ? CHEAT_AREA_HANDLER : e->handler.code;
    }
}

// --- Emulated memory ---

bool cheat_address_valid(int cpu, int address) {
    return cpu >= 0 && cpu < cpu_count() && current_spec != nullptr &&
           uint32_t(address) <= cpu_n_address_mask(cpu);
}

namespace {
const CpuCoreOps *ops_of(int cpu) {
    const uint32_t type = cpu_type_of(current_spec->cpu[cpu].cpu_type);
    return type < CPU_TYPE_COUNT ? cpu_core_table[type] : nullptr;
}

// Runs an access with CPU n's memory current, and the memory of the CPU that was executing made current
// again afterwards.
template <typename Access> auto with_memory_of(int cpu, Access access) {
    const int kept = cpu_get_active();
    memory_set_context(cpu);
    auto result = access(ops_of(cpu));
    if (kept != cpu) memory_set_context(kept);
    return result;
}
} // namespace

int cheat_read_byte(int cpu, int address) {
    if (!cheat_address_valid(cpu, address)) return 0;
    return with_memory_of(cpu, [&](const CpuCoreOps *ops) {
        return ops != nullptr && ops->read_byte != nullptr ? int(ops->read_byte(uint32_t(address)) & 0xff)
                                                           : 0;
    });
}

void cheat_write_byte(int cpu, int address, int data) {
    if (!cheat_address_valid(cpu, address)) return;
    with_memory_of(cpu, [&](const CpuCoreOps *ops) {
        if (ops != nullptr && ops->write_byte != nullptr)
            ops->write_byte(uint32_t(address), uint32_t(data & 0xff));
        return 0;
    });
}

// --- Database lines ---

int cheat_line_parse(const char *line, const char *game, int sologame, CheatEntry *entry) {
    CheatEntry e;
    const int result = parse_record(line, game, sologame, &e);
    if (result != CHEAT_LINE_TAKEN) return result;
    // Nothing is read or written for a cheat the running machine cannot hold; comments touch no memory.
    if (e.type != CHEAT_TYPE_COMMENT) {
        if (e.cpu < 0 || e.cpu >= cpu_count()) return CHEAT_LINE_NO_SUCH_CPU;
        if (!cheat_address_valid(e.cpu, e.address)) return CHEAT_LINE_BAD_ADDRESS;
    }
    *entry = e;
    return CHEAT_LINE_TAKEN;
}

const char *cheat_line_reason(int result) {
    switch (result) {
    case CHEAT_LINE_TAKEN: return "taken";
    case CHEAT_LINE_COMMENT: return "a comment";
    case CHEAT_LINE_OTHER_GAME: return "for another game";
    case CHEAT_LINE_SOLOGAME: return "for another player";
    case CHEAT_LINE_TOO_LONG: return "longer than 89 characters";
    case CHEAT_LINE_TOO_FEW_FIELDS: return "fewer than six fields";
    case CHEAT_LINE_BAD_NUMBER: return "CPU, address, value or type is not a number";
    case CHEAT_LINE_BAD_DATA: return "the value is not a byte";
    case CHEAT_LINE_NO_SUCH_CPU: return "the machine has no such CPU";
    case CHEAT_LINE_BAD_ADDRESS: return "the address is beyond the CPU's address bus";
    default: return "unknown";
    }
}

int cheat_line_format(const CheatEntry &entry, const char *game, char *text, int size) {
    char format[64];
    std::snprintf(format, sizeof format, "%%s:%%d:%s:%%02X:%%03d:%%s%s\n", cheat_address_format(entry.cpu, 0),
                  entry.more[0] != '\0' ? ":%s" : "");
    // A user-value cheat keeps its maximum in the data field, so that loading the line gives it back.
    const int data = cheat_type_user_value(entry.type) ? entry.maximum : entry.data;
    const int n = std::snprintf(text, size_t(size), format, game, entry.cpu, unsigned(entry.address),
                                unsigned(data), entry.type, entry.name, entry.more);
    return n < 0 ? 0 : n;
}

// --- Files ---

void cheat_file_load(int append, const char *filename) {
    if (!append) cheat_list_count = active_cheats_count = 0;
    const char *game = game_name();
    FILE *file = game != nullptr ? osd_fopen_regular(filename, "r") : nullptr;
    if (file == nullptr) return;
    std::string line;
    int line_number = 0;
    while (read_line(file, line)) {
        line_number++;
        if (cheat_list_count >= CHEAT_LIST_MAX) break;
        CheatEntry e;
        const int result = cheat_line_parse(line.c_str(), game, cheat_sologame, &e);
        if (result == CHEAT_LINE_TAKEN)
            cheat_list[cheat_list_count++] = e;
        else if (result >= CHEAT_LINE_TOO_LONG)
            std::printf("%s: line %d skipped: %s\n", filename, line_number, cheat_line_reason(result));
    }
    // The run goes on for a long time after this: the user sees what was refused now.
    std::fflush(stdout);
    std::fclose(file);
    erase_loading_lines();
}

void cheat_files_load_all(int reload) {
    std::optional<CheatFrameskipOff> frameskip_off;
    if (reload)
        cheat_screen_clear();
    else
        frameskip_off.emplace();
    cheat_list_count = active_cheats_count = 0;
    const std::string &option = directory_options.cheatfile;
    size_t at = 0;
    bool first = true;
    for (;;) {
        const size_t end = std::min(option.find(';', at), option.size());
        const std::string name = option.substr(at, end - at);
        if (first) {
            // A save file name that does not fit is not cut to another file's name: saves then fail.
            if (name.size() <= size_t(CHEAT_EDIT_MAX))
                copy_text(cheat_save_file, sizeof cheat_save_file, name);
            else
                cheat_save_file[0] = '\0';
            first = false;
        }
        if (!name.empty() && name.size() <= size_t(CHEAT_OPTION_NAME_MAX)) cheat_file_load(1, name.c_str());
        if (end >= option.size()) break;
        at = end + 1;
    }
}

int cheat_file_save(int index) {
    const char *game = game_name();
    if (game == nullptr || index < -1 || index >= cheat_list_count || cheat_save_file[0] == '\0') return 0;
    // Opened before it is read, so that a pipe or device in its place is refused once, with the reason.
    FILE *file = open_user_file_append(cheat_save_file);
    if (file == nullptr) return 0;
    std::set<std::string> held;
    if (index == -1) held = lines_held(cheat_save_file, game);
    const bool open_line = last_line_open(cheat_save_file);
    // The cheats are added at the end; a failed save cuts the file back to what it held before.
    const long kept = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
    int write_error = 0;
    int written = 0;
    bool line_ended = !open_line;
    const int first = index == -1 ? 0 : index, last = index == -1 ? cheat_list_count - 1 : index;
    char text[256];
    for (int i = first; i <= last; i++) {
        const int length = cheat_line_format(cheat_list[i], game, text, sizeof text);
        // A line that the next load would refuse is not written.
        if (length <= 0 || size_t(length) - 1 > size_t(CHEAT_LINE_MAX) || size_t(length) >= sizeof text) {
            std::printf("%s: cheat \"%s\" not saved: its line would be longer than %d characters\n",
                        cheat_save_file, cheat_list[i].name, CHEAT_LINE_MAX);
            continue;
        }
        if (index == -1 && !held.insert(text).second) continue;
        if ((!line_ended && std::fputc('\n', file) == EOF) ||
            (line_ended = true, std::fputs(text, file) < 0)) {
            write_error = errno != 0 ? errno : EIO;
            break;
        }
        written++;
    }
    if (const int error = finish_written_stream(file, write_error); error != 0) {
        if (kept >= 0 && truncate(cheat_save_file, kept) != 0) logerror("%s not cut back\n", cheat_save_file);
        report_unwritable(cheat_save_file, std::strerror(error));
        return 0;
    }
    return written;
}

int cheat_filename_dialog(int mode, int show_result, char *name) {
    const int h = cheat_line_height;
    cheat_screen_clear();
    const int y = (cheat_area_height - 7 * h) / 2;
    if (mode == -1)
        cheat_draw_text(0, 0, y - 2 * h, "Enter the Cheat Filename");
    else
        cheat_draw_text(0, 0, y - 2 * h, "Enter the Filename to %s:", mode == 0 ? "Load" : "Add");
    char buffer[CHEAT_FILENAME_SIZE];
    copy_text(buffer, sizeof buffer, name);
    const int result = cheat_edit_line(0, y, buffer, CHEAT_EDIT_MAX, 0);
    if (result == CHEAT_EDIT_ACCEPTED) {
        std::memcpy(name, buffer, sizeof buffer);
        if (show_result) {
            cheat_line_erase(y - 2 * h, 1);
            cheat_draw_text(0, 0, y - 2 * h, "Cheat Filename is now:");
            cheat_draw_text(0, 0, y, "%s", name);
            cheat_draw_text(0, 0, y + 4 * h, "Press A Key To Continue...");
            cheat_wait_release(cheat_wait_key());
        }
    }
    cheat_screen_clear();
    return result;
}

// --- Run ---

void cheat_init() {
    const ActiveMachine &m = *active_machine;
    cheat_was_used = 0;
    cheats_enabled = 0;
    cheat_watches_shown = 0;
    cheat_watches_added = 0;
    cheat_search_kind = cheat_search_previous_kind = CHEAT_SEARCH_NONE;
    cheat_search_speed = 2;
    cheat_search_areas_changed = 1;
    cheat_search_alloc_cpu = -1;
    cheat_search_alloc_failed = 0;
    cheat_search_any_area_selected = 0;
    cheat_search_since_start = 0;
    cheat_screen_metrics_take();
    cheat_show_cpu = cpu_count() > 1;
    cheat_search_tables_free();
    cheat_match_count = cheat_match_count_previous = 0;
    cheat_restore_state = 0;
    for (CheatWatch &w : cheat_watches)
        w = {0, int(cpu_n_address_mask(0))};
    cheat_watch_x = m.ui_left;
    cheat_watch_y = m.ui_top;
    cheat_files_load_all(0);
    cheat_search_cpu = 0;
    cheat_search_areas_build();
}

void cheat_stop() {
    cheat_search_tables_free();
    cheat_help_table_free();
}

// The memory search and the watch screen. Every byte the search reads, and every byte a watch shows, goes
// through the engine's memory access (the CPU's own bus functions in its memory context), so a handler,
// a bank or a mirror reads as the CPU sees it and no pointer into a region is ever guessed.
#include "ui/cheatsearch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "cpuintrf.h"
#include "driver.h"
#include "drivers/neogeo.h"
#include "inputcodes.h"
#include "memory.h"
#include "ui/cheatfile.h"
#include "ui/cheathelp.h"
#include "ui/cheatlist.h"
#include "ui/cheatmenu.h"
#include "ui/cheatscreen.h"
#include "ui/uitext.h"

namespace {

// The menus reopen on the item the user chose last.
int start_menu_item = 0;

int line_h() {
    return cheat_line_height;
}
// Two lines above the bottom edge. The lists, the results and the watch menu put their one-line
// messages here, and the F3 address editor uses the same line, so page sizes are reserved to keep
// it free.
int message_y() {
    return cheat_area_height - 2 * cheat_line_height;
}
int middle_y() {
    return (cheat_area_height - cheat_line_height) / 2;
}

// Waits for a key and then for its release, so the same press does not act again on the screen
// that comes next.
void press_a_key(int y) {
    cheat_draw_text(0, 0, y, "Press A Key To Continue...");
    cheat_wait_release(cheat_wait_key());
}

// Decides whether lines carry a CPU number and whether the user is asked for a CPU at all.
bool several_cpus() {
    return cpu_count() > 1;
}

// --- The five tables: their rows walk together, so the first table's rows stand for all ---

template <typename Fn> void for_each_row(Fn fn) {
    // Rows are filled from 0 without gaps, so the first row without a buffer ends the walk; with
    // nothing allocated fn never runs and the counts stay 0. Both bounds belong to the row: start
    // 0x100 and end 0x1FF give a size of 0x100.
    for (int r = 0; r < CHEAT_SEARCH_AREAS_MAX; r++) {
        const CheatSearchRow &row = cheat_search_tables[CHEAT_TABLE_START].row[r];
        if (row.buffer == nullptr) break;
        fn(r, row, row.end - row.start + 1);
    }
}
// The caller takes r from for_each_row, which passes only rows that have a buffer.
uint8_t *buffer(int table, int r) {
    return cheat_search_tables[table].row[r].buffer;
}
void copy_table(int to, int from) {
    // One size serves both tables because the allocation gives row r the same bounds in each
    // table.
    for_each_row([&](int r, const CheatSearchRow &, int size) {
        std::memcpy(buffer(to, r), buffer(from, r), size_t(size));
    });
}
// Counts flags that are not 0, whatever bits they hold: a bit search candidate with a single bit
// left counts once, just as one with 0xff does.
int count_candidates() {
    int count = 0;
    for_each_row([&](int r, const CheatSearchRow &, int size) {
        const uint8_t *flags = buffer(CHEAT_TABLE_FLAGS, r);
        for (int i = 0; i < size; i++)
            count += flags[i] != 0;
    });
    return count;
}

// A candidate: its CPU and address.
struct Match {
    int cpu;
    int address;
};
// Up to `room` candidates from the n-th on, in table order; how many were found.
int matches_from(int n, Match *out, int room) {
    // `seen` counts the candidates passed over and `found` those stored. With n = 30 and room = 15
    // the first 30 candidates only raise `seen`, and the next 15 go to `out`. Once `out` is full
    // the remaining rows are still visited, but their inner loops end at once.
    int found = 0, seen = 0;
    for_each_row([&](int r, const CheatSearchRow &row, int size) {
        const uint8_t *flags = buffer(CHEAT_TABLE_FLAGS, r);
        for (int i = 0; i < size && found < room; i++) {
            if (flags[i] == 0) continue;
            if (seen++ >= n) out[found++] = {row.cpu, row.start + i};
        }
    });
    return found;
}

// Cut to a byte so that it compares directly with the bytes held in the tables.
uint8_t current_byte(int cpu, int address) {
    return uint8_t(cheat_read_byte(cpu, address));
}

// Speed 2 on a Neo Geo game takes its work RAM bank only; elsewhere it takes what speed 1 takes.
bool area_taken(const CheatSearchArea &area) {
    // Bank codes run downwards, with MAP_BANK1 the highest and MAP_BANK8 the lowest, which is why
    // the range test looks reversed. Speed 3 ignores the code and follows the user's ticks.
    const int code = area.map_code;
    switch (cheat_search_speed) {
    case 0: return true;
    case 3: return area.selected != 0;
    case 2:
        if (current_game != nullptr && current_game->clone_of == &neogeo_bios_entry) return code == MAP_BANK1;
        [[fallthrough]];
    default: return code == MAP_RAM || (code <= MAP_BANK1 && code >= MAP_BANK8);
    }
}

// The kind's rule for one candidate: its new flag, 0 when it is dropped. The bit search keeps in its flag
// the bits that still match.
uint8_t narrowed_flag(int kind, int answer, uint8_t flag, uint8_t b, uint8_t start, uint8_t last) {
    // The meaning of `answer` depends on the kind: a byte value, a signed difference, or the index
    // of the chosen menu line. The order of the texts in ask_answer must therefore agree with the
    // cases here.
    switch (kind) {
    // The answer or one below it passes: 3 keeps bytes 3 and 2. The comparison is done in int, so
    // for answer 0 the second test looks for -1, which no byte equals, and only 0 passes.
    case CHEAT_SEARCH_VALUE: return b == answer || b == answer - 1 ? flag : 0;
    // A counter runs through its byte modulo 256, so a difference is taken the same way.
    case CHEAT_SEARCH_TIMER: return b == uint8_t(last + answer) ? flag : 0;
    // Answer 0 is less, 1 is equal and any other is greater, measured against the byte of the
    // previous step and not the one from the start.
    case CHEAT_SEARCH_ENERGY: {
        const bool keep = answer == 0 ? b < last : answer == 1 ? b == last : b > last;
        return keep ? flag : 0;
    }
    // start ^ b has a 1 for each bit that differs. With start 0x0F, b 0x0B and flag 0xFF the
    // difference is 0x04, so "same" leaves 0xFB and "opposite" leaves 0x04. A cleared bit never
    // comes back within a search, and the candidate drops out when its last bit goes.
    case CHEAT_SEARCH_BIT: return answer == 0 ? uint8_t(flag & ~(start ^ b)) : uint8_t(flag & (start ^ b));
    // Compared with the start table at every step, so a byte that changed and then returned to its
    // first value counts as the same.
    case CHEAT_SEARCH_CHANGED: return (answer == 0 ? b == start : b != start) ? flag : 0;
    // A kind without a rule drops the candidate.
    default: return 0;
    }
}

// The text goes through "%s", so a percent sign in it is drawn and not taken as a conversion.
void show_middle(const char *text) {
    cheat_screen_clear();
    cheat_draw_text(0, 0, middle_y(), "%s", text);
}

// A match or watch as its lines show it: the address and the byte now there, with the CPU when the machine
// has several.
void match_text(int cpu, int address, char *text, int size) {
    // The line is built in two passes: the first joins the CPU's address format with the tail,
    // leaving their conversions intact, and the second fills them in. The arguments must follow
    // the order address, CPU if shown, byte.
    char format[32];
    std::snprintf(format, sizeof format, "%s%s", cheat_address_format(cpu, 0),
                  several_cpus() ? " (%01X) = %02X" : " = %02X");
    if (several_cpus())
        std::snprintf(text, size_t(size), format, address, cpu, current_byte(cpu, address));
    else
        std::snprintf(text, size_t(size), format, address, current_byte(cpu, address));
}

// A type 0 cheat that writes the byte now at the address; its name is the match's line.
bool add_to_list(int cpu, int address, char *text, int size) {
    // The text is made before the append is tried, so the caller has a line to show in its message
    // even when the list refuses the entry.
    match_text(cpu, address, text, size);
    CheatEntry entry = cheat_blank_record();
    entry.cpu = cpu;
    entry.address = address;
    entry.data = current_byte(cpu, address);
    std::snprintf(entry.name, sizeof entry.name, "%s", text);
    // A negative result from the append means that the entry was not added.
    return cheat_list_append(&entry) >= 0;
}

// A free slot has no flag of its own: its address equals the address mask of its CPU, for example
// 0xFFFF on a 16-bit bus, which the menu shows as all F's. The test depends on the CPU, so code
// that frees a slot must use the mask of the CPU stored in it.
bool watch_unused(const CheatWatch &w) {
    return uint32_t(w.address) == cpu_n_address_mask(w.cpu);
}
// The lowest free slot, or -1 when every slot is in use; callers must test for -1 before they
// index the table.
int first_unused_watch() {
    for (int i = 0; i < CHEAT_WATCH_MAX; i++)
        if (watch_unused(cheat_watches[i])) return i;
    return -1;
}

// The header lines of the search menus, and the y their items start at.
int draw_choice_header(bool help) {
    // The row of the F10 line stays reserved when there is no help, so the items start at the same
    // height, 5.5 lines down, in both cases.
    const int y = 3 * line_h() / 2;
    if (help) cheat_draw_text(0, 0, y, "<F10>: Show Help");
    cheat_draw_text(0, 0, y + 2 * line_h(), "Choose One Of The Following:");
    return y + 4 * line_h();
}

// Runs a selection menu until the user chooses (the item) or leaves (-1); with f1_ends F1 gives -2. on_key
// sees every other key.
template <typename KeyFn>
int choose(const char *const *texts, int *selected, int first_y, bool f1_ends, KeyFn on_key) {
    // The layout call gets no array size, so a menu must stay shorter than this array. The longest
    // one here has nine texts, counting its blank lines.
    UiTextItem items[16];
    const int count = cheat_menu_layout(texts, items, first_y);
    for (;;) {
        // Cleared on each pass, so that a choice is seen only when the menu reports one for this
        // key.
        int result = 0;
        // `selected` is updated in place, which lets a caller that passes a lasting variable
        // reopen the menu on the same item.
        const int key = cheat_select_menu(selected, items, 0, 1, 0, count - 1, 0, &result);
        if (result == CHEAT_MENU_LEAVE) return -1;
        if (result == CHEAT_MENU_SELECT) return *selected;
        if (f1_ends && key == KEY_F1) return -2;
        on_key(key);
    }
}

// A menu under the choice header, with the F10 line when the menu has a help page; F10 shows the page
// (when there is one) and the header is drawn again.
int choose_under_header(const char *const *texts, int *selected, bool help_line, void (*help)()) {
    // The help page takes the whole screen, so the callback clears it and puts the header back
    // before choose goes round its loop again. The selection is untouched by the detour.
    cheat_screen_clear();
    const int first_y = draw_choice_header(help_line);
    return choose(texts, selected, first_y, false, [&](int key) {
        if (key != KEY_F10 || help == nullptr) return;
        help();
        cheat_screen_clear();
        draw_choice_header(help_line);
    });
}

// Declared early because cheat_search_continue, which stands before the definition, ends by
// calling it.
void results_screen();

} // namespace

// --- Buffers ---

int cheat_search_alloc() {
    // Replaces the buffers of the last search with new ones for the areas that the current speed
    // takes. Returns 0 when they are ready and 1 after showing an error, and in that case no row
    // is left behind. The contents are not set here: cheat_search_initialize must fill them before
    // they are read.
    show_middle("Allocating Memory...");
    // A failed allocation has already freed its tables before returning, so they are not freed a
    // second time.
    if (!cheat_search_alloc_failed) cheat_search_tables_free();
    cheat_search_alloc_failed = 0;
    // The areas stand in the list in the order of the search CPU's write map, which holds their bounds.
    const WriteMapEntry *map = current_spec->cpu[cheat_search_cpu].memory_write;
    int rows = 0, missing = 0;
    // The index `a` walks the area list and the write map together, so an area that is not taken
    // is skipped inside the loop and never removed from the list. A CPU without a write map gives
    // no rows.
    for (int a = 0; a < cheat_search_areas_count && map != nullptr && map[a].start != MAP_END; a++) {
        if (!area_taken(cheat_search_areas[a])) continue;
        // A row reaching past the bus holds nothing the CPU can see there.
        const int32_t start = map[a].start;
        // The minimum is taken in 64 bits so that a mask with its top bit set is not read as a
        // negative number. With mask 0xFFFF an entry ending at 0x1FFFF is cut to 0xFFFF.
        const int32_t end = int32_t(std::min<int64_t>(map[a].end, cpu_n_address_mask(cheat_search_cpu)));
        const int size = end - start + 1;
        // An entry that starts beyond the mask has a size of 0 or less after the cut.
        if (size <= 0) continue;
        // Starts as null pointers, so the cleanup below can free the whole set even when only some
        // of the buffers were obtained; free accepts null.
        uint8_t *buffers[CHEAT_TABLE_COUNT] = {};
        // After the first failure nothing more is allocated: the later areas only add to the total
        // for the error message. Running out of rows counts as a failure too.
        bool ok = !cheat_search_alloc_failed && rows < CHEAT_SEARCH_AREAS_MAX;
        for (uint8_t *&b : buffers)
            ok = ok && (b = static_cast<uint8_t *>(std::malloc(size_t(size)))) != nullptr;
        if (!ok) {
            for (uint8_t *b : buffers)
                std::free(b);
            cheat_search_alloc_failed = 1;
            // The area is counted in full for each table: with five tables, one of 0x1000 bytes
            // adds 20480.
            missing += CHEAT_TABLE_COUNT * size;
            continue;
        }
        // The same bounds go into each table, which is what lets one table's rows stand for the
        // others. `rows` grows only here, so no gap appears before the first empty row.
        for (int t = 0; t < CHEAT_TABLE_COUNT; t++)
            cheat_search_tables[t].row[rows] = {start, end, cheat_search_cpu, buffers[t]};
        rows++;
    }
    if (!cheat_search_alloc_failed) return 0;
    // Rows obtained before the failure go as well, so a search never runs over only part of the
    // chosen areas.
    cheat_search_tables_free();
    cheat_screen_clear();
    const int y = (cheat_area_height - 9 * line_h()) / 2;
    cheat_draw_text(0, 0, y, "Error while allocating memory !");
    cheat_draw_text(0, 0, y + 2 * line_h(), "You need %d more bytes", missing);
    cheat_draw_text(0, 0, y + 3 * line_h(), "(0x%X) of free memory", missing);
    cheat_draw_text(0, 0, y + 5 * line_h(), "No search available for CPU %d", cheat_search_cpu);
    press_a_key(y + 8 * line_h());
    cheat_screen_clear();
    return 1;
}

// Fills one table with the bytes the CPU sees now. The bound is inclusive because row.end is the
// last address of the row. Bytes of dropped candidates are read too; the flags play no part here.
void cheat_search_snapshot(CheatSearchTable &table) {
    for (CheatSearchRow &row : table.row) {
        if (row.buffer == nullptr) break;
        for (int i = 0; i <= row.end - row.start; i++)
            row.buffer[i] = current_byte(row.cpu, row.start + i);
    }
}

// --- The steps ---

int cheat_search_initialize(int start_value) {
    // The start table keeps these bytes until the next search begins, while the last table is
    // refreshed by the steps that compare with the previous check. Taking both here gives the
    // first step a valid "last" value.
    cheat_search_snapshot(cheat_search_tables[CHEAT_TABLE_START]);
    cheat_search_snapshot(cheat_search_tables[CHEAT_TABLE_LAST]);
    // Counted while the flags are set, which saves a second walk over the tables.
    int count = 0;
    for_each_row([&](int r, const CheatSearchRow &, int size) {
        uint8_t *flags = buffer(CHEAT_TABLE_FLAGS, r);
        const uint8_t *bytes = buffer(CHEAT_TABLE_START, r);
        for (int i = 0; i < size; i++) {
            // A lives counter may already have lost one when the user reads it off the screen.
            const bool keep = start_value < 0 || bytes[i] == start_value ||
                              (cheat_search_kind == CHEAT_SEARCH_VALUE && bytes[i] == start_value - 1);
            // 0xff gives the bit search all eight bits to work with; the other kinds only ask
            // whether the flag is 0. A negative start value means unknown and keeps every byte. A
            // known value of 3 keeps 3 and 2 in a value search, but only 3 in the other kinds.
            flags[i] = keep ? 0xff : 0;
            count += keep;
        }
    });
    // The backups are made equal to the fresh tables, so nothing from an earlier search stays in
    // them.
    copy_table(CHEAT_TABLE_LAST_BACKUP, CHEAT_TABLE_LAST);
    copy_table(CHEAT_TABLE_FLAGS_BACKUP, CHEAT_TABLE_FLAGS);
    cheat_search_since_start = 1;
    // State 1 makes cheat_search_restore answer that no previous values were saved, since no step
    // has been taken yet.
    cheat_restore_state = 1;
    cheat_match_count = cheat_match_count_previous = count;
    return count;
}

int cheat_search_narrow(int answer) {
    // The backup must come before any flag or last byte is changed. It holds one step only: the
    // next call overwrites it, so only the latest step can be undone.
    copy_table(CHEAT_TABLE_LAST_BACKUP, CHEAT_TABLE_LAST);
    copy_table(CHEAT_TABLE_FLAGS_BACKUP, CHEAT_TABLE_FLAGS);
    cheat_match_count_previous = cheat_match_count;
    // State 3 is the one in which cheat_search_restore accepts the backup.
    cheat_restore_state = 3;
    for_each_row([&](int r, const CheatSearchRow &row, int size) {
        uint8_t *flags = buffer(CHEAT_TABLE_FLAGS, r);
        const uint8_t *start = buffer(CHEAT_TABLE_START, r);
        const uint8_t *last = buffer(CHEAT_TABLE_LAST, r);
        for (int i = 0; i < size; i++) {
            // A dropped candidate stays dropped, and its address is not read again.
            if (flags[i] == 0) continue;
            // Read once, so that the rule judges a single value even where it compares more than
            // once.
            const uint8_t b = current_byte(row.cpu, row.start + i);
            flags[i] = narrowed_flag(cheat_search_kind, answer, flags[i], b, start[i], last[i]);
        }
    });
    // Only these two kinds compare with the last table. It is refreshed after the loop, because
    // the rule needs the old bytes for every candidate. For the other kinds it would be read
    // without use.
    if (cheat_search_kind == CHEAT_SEARCH_TIMER || cheat_search_kind == CHEAT_SEARCH_ENERGY)
        cheat_search_snapshot(cheat_search_tables[CHEAT_TABLE_LAST]);
    cheat_search_since_start = 0;
    // Counted again from the flags, as a bit search can change a flag without dropping its
    // candidate.
    cheat_match_count = count_candidates();
    return cheat_match_count;
}

// --- Speed and areas ---

void cheat_search_speed_menu() {
    static const char *const texts[] = {"Scan All Memory (Slow But Sure)",
                                        "Scan all RAM and BANKS (Normal)",
                                        "Scan one BANK (Fastest Search)",
                                        "Select Memory Areas (Manual Search)",
                                        "",
                                        "Return To Start Search Menu",
                                        nullptr};
    // A copy is edited, so moving through the menu and leaving it does not change the speed.
    int selected = cheat_search_speed;
    const int chosen = choose_under_header(texts, &selected, true, cheat_help_speed);
    // The first four items stand in the order of the speed numbers, so the index is the speed.
    // Choosing the current speed again changes nothing and the buffers stay usable; a new one
    // marks the areas so that the next start allocates again.
    if (chosen >= 0 && chosen <= 3 && chosen != cheat_search_speed) {
        cheat_search_speed = chosen;
        cheat_search_areas_changed = 1;
        // Manual selections are kept for speed 3; the other speeds take their areas afresh.
        if (chosen != 3) cheat_search_areas_build();
    }
    // Speed 3 opens the area list even when it was already set, which is how the user gets back to
    // the ticks.
    if (chosen == 3) cheat_search_areas_select();
    cheat_screen_clear();
}

namespace {

// Names the memory type for the F12 line. A code that is neither a fixed type nor a bank is
// reported as user-defined.
const char *map_code_name(int code) {
    static const char *const banks[] = {"BANK1", "BANK2", "BANK3", "BANK4",
                                        "BANK5", "BANK6", "BANK7", "BANK8"};
    switch (code) {
    case MAP_NOP: return "NOP";
    case MAP_RAM: return "RAM";
    case MAP_ROM: return "ROM";
    case MAP_RAMROM: return "RAMROM";
    default:
        // map_code_bank counts from 1, hence the -1 for the array.
        if (code <= MAP_BANK1 && code >= MAP_BANK8) return banks[map_code_bank(code) - 1];
        return "user-defined";
    }
}

bool any_area_selected() {
    for (int a = 0; a < cheat_search_areas_count; a++)
        if (cheat_search_areas[a].selected) return true;
    return false;
}

// The x of list lines that are 31 characters wide: centred, or at 0 on a narrow screen.
int list_x() {
    // Sixteen columns are half of the 31, rounded up. With 8-pixel columns a 320-pixel screen
    // starts the list at 160 - 128 = 32, while a 256-pixel one is below the limit of 280 and
    // starts at 0.
    return cheat_area_width < 35 * cheat_column_width ? 0 : cheat_area_width / 2 - 16 * cheat_column_width;
}

// Sizes the line and match arrays of each list on the stack. page_lines never returns more, so a
// loop bounded by the page stays inside them.
constexpr int PAGE_MAX = 64;
using LineText = char[48];

// A page of lines from first_y at x, the selected one inverse; one update for the page.
void draw_lines(const LineText *texts, int count, int selected, int x, int first_y) {
    // One more than a page, for the entry with a null text that ends the list.
    UiTextItem items[PAGE_MAX + 1];
    int n = 0;
    for (; n < count && n < PAGE_MAX; n++)
        items[n] = {texts[n], n == selected ? UI_COLOR_INVERSE : UI_COLOR_NORMAL, x, first_y + n * line_h()};
    items[n] = {nullptr, 0, 0, 0};
    ui_draw_text_list(items, 0, 1);
}

// The x that centres a block of lines as wide as its widest one.
int block_x(const LineText *texts, int count) {
    int widest = 0;
    for (int i = 0; i < count; i++)
        widest = std::max(widest, int(std::strlen(texts[i])));
    const int x = (cheat_area_width - widest * cheat_column_width) / 2;
    // Lines wider than the screen would give a negative x, so they start at the left edge.
    return x > 0 ? x : 0;
}

// Lines a page holds when the screen leaves `lines` of room, at least one and at most PAGE_MAX.
int page_lines(int reserved) {
    // `reserved` is the number of screen lines kept for headers, hints and the message. A screen
    // of 28 lines with 13 reserved gives a page of 15.
    const int n = cheat_area_height / line_h() - reserved;
    return n < 1 ? 1 : n > PAGE_MAX ? PAGE_MAX : n;
}

// The page and selection of a scrolled list after a move key; false for other keys.
bool move_in_list(int key, int *index, int total, int page) {
    // The index stops at both ends and does not wrap. With 12 lines and a page of 10, Page Down
    // from index 5 would reach 15 and so lands on 11, the last line.
    const int last = total - 1;
    switch (key) {
    case KEY_UP: *index = *index > 0 ? *index - 1 : 0; return true;
    case KEY_DOWN: *index = *index < last ? *index + 1 : last; return true;
    case KEY_PGUP: *index = *index >= page ? *index - page : 0; return true;
    case KEY_PGDN: *index = *index + page <= last ? *index + page : last; return true;
    case KEY_HOME: *index = 0; return true;
    case KEY_END: *index = last; return true;
    default: return false;
    }
}

} // namespace

void cheat_search_areas_select() {
    // The ticks as they were on entry. Only the difference on leaving counts, so switching an area
    // on and off again does not force a new allocation.
    int entry_state[CHEAT_SEARCH_AREAS_MAX];
    for (int a = 0; a < cheat_search_areas_count; a++)
        entry_state[a] = cheat_search_areas[a].selected;
    const int page = page_lines(10);
    int index = 0;
    char message[80] = "";
    for (bool leave = false; !leave;) {
        cheat_screen_clear();
        cheat_draw_text(0, 0, 0, "<F6>: All on  <F7>: All off");
        cheat_draw_text(0, 0, line_h(), "<F12>: Display Info on Area");
        cheat_draw_text(0, 0, 2 * line_h(), "<ENTER>: Enable/Disable");
        cheat_draw_text(0, 0, 4 * line_h(), "Select Memory Areas to Scan");
        cheat_draw_text(0, 0, 5 * line_h(), "for CPU %d (%d Total)", cheat_search_cpu,
                        cheat_search_areas_count);
        // The list turns by whole pages: with 18 to a page, index 20 shows the page from 18 and
        // highlights its third line.
        const int top = index / page * page;
        LineText texts[PAGE_MAX];
        int shown = 0;
        for (; shown < page && top + shown < cheat_search_areas_count; shown++) {
            const CheatSearchArea &area = cheat_search_areas[top + shown];
            std::snprintf(texts[shown], sizeof texts[shown], "%c %s", area.selected ? CHEAT_TICK : ' ',
                          area.label);
        }
        draw_lines(texts, shown, index - top, list_x(), 7 * line_h());
        if (message[0] != '\0') cheat_draw_text(0, 0, message_y(), "%s", message);
        const int key = cheat_wait_key();
        // The message was drawn before the key was awaited, so clearing it here lets it stay up
        // for exactly one key.
        message[0] = '\0';
        // Moves skip the wait for release that the acting keys below have; without that wait a
        // held Enter could toggle an area more than once.
        if (move_in_list(key, &index, cheat_search_areas_count, page)) continue;
        switch (key) {
        case KEY_ENTER:
        case KEY_SPACE:
            cheat_wait_release(key);
            if (index < cheat_search_areas_count)
                cheat_search_areas[index].selected = !cheat_search_areas[index].selected;
            break;
        case KEY_F6:
        case KEY_F7:
            cheat_wait_release(key);
            // The comparison is the new state: true for F6 and false for F7.
            for (int a = 0; a < cheat_search_areas_count; a++)
                cheat_search_areas[a].selected = key == KEY_F6;
            break;
        case KEY_F12:
            cheat_wait_release(key);
            if (index < cheat_search_areas_count)
                std::snprintf(message, sizeof message, "%s : %s", cheat_search_areas[index].label,
                              map_code_name(cheat_search_areas[index].map_code));
            break;
        case KEY_ESC:
        case KEY_TAB:
            cheat_wait_release(key);
            leave = true;
            break;
        default: break;
        }
    }
    // Compared as truth values, since any nonzero entry counts as selected. The mark is only set
    // here and never cleared, so a change still waiting for its allocation is not lost.
    for (int a = 0; a < cheat_search_areas_count; a++)
        if ((cheat_search_areas[a].selected != 0) != (entry_state[a] != 0)) cheat_search_areas_changed = 1;
    cheat_search_any_area_selected = any_area_selected();
    // Only a warning: the user may leave with nothing selected, and search_start_once opens this
    // list again in that case when speed 3 is set.
    if (!cheat_search_any_area_selected) {
        cheat_screen_clear();
        cheat_draw_text(0, 0, middle_y() - 2 * line_h(), "WARNING !");
        cheat_draw_text(0, 0, middle_y(), "No Memory Area Selected !");
        press_a_key(middle_y() + 3 * line_h());
    }
    cheat_screen_clear();
}

// --- Start ---

int cheat_start_value_menu() {
    // The index doubles as a truth value for the caller: 0 for unknown, 1 when a value must be
    // asked for, and -1 when the user backs out.
    static const char *const texts[] = {"Unknown starting value", "Select starting value", nullptr};
    int selected = 0;
    const int chosen = choose_under_header(texts, &selected, false, nullptr);
    cheat_screen_clear();
    return chosen;
}

namespace {

// The y of the number questions of the search.
int question_y() {
    return 9 * line_h() / 2;
}

// `restart` means that F1 was pressed at a question and the start menu must open again; `done`
// covers a started search, a cancelled one and a failed allocation.
enum class StartEnd { done, restart };

// One pass through the questions: kind, starting value or not, CPU, value. The buffers are renewed
// between the last two, since they depend on the CPU and on the areas. cheat_search_start repeats
// the pass for as long as it ends with `restart`.
StartEnd search_start_once() {
    static const char *const texts[] = {"Lives, Or Some Other Value",
                                        "Timers (+/- Some Value)",
                                        "Energy (Greater Or Less)",
                                        "Status (A Bit Or Flag)",
                                        "Slow But Sure (Changed Or Not)",
                                        "",
                                        "Change Search Speed",
                                        "",
                                        "Return To Cheat Menu",
                                        nullptr};
    // Positions in the list above, blank lines included; they must move with the texts.
    constexpr int SPEED_ITEM = 6, RETURN_ITEM = 8;
    int start_value_wanted = 1;
    for (;;) {
        const int chosen = choose_under_header(texts, &start_menu_item, true, cheat_help_search);
        if (chosen < 0 || chosen == RETURN_ITEM) return StartEnd::done;
        if (chosen == SPEED_ITEM) {
            cheat_search_speed_menu();
            continue;
        }
        // Saved before the new kind is written, so that each way of backing out can put it back.
        cheat_search_previous_kind = cheat_search_kind;
        // The first five items must stand in the order of the CHEAT_SEARCH kinds, which begin at
        // 1.
        cheat_search_kind = chosen + 1;
        // A value search has no use for an unknown start, so it skips that question and goes
        // straight on to ask for the number.
        if (cheat_search_kind == CHEAT_SEARCH_VALUE) break;
        start_value_wanted = cheat_start_value_menu();
        if (start_value_wanted >= 0) break;
        // Backing out of the question is no start: the search goes on as it was.
        cheat_search_kind = cheat_search_previous_kind;
    }
    // Used when a question is left with cancel or F1: the kind chosen in the menu is withdrawn,
    // and `end` tells the caller whether to open the menu again.
    auto cancel = [](StartEnd end) {
        cheat_search_kind = cheat_search_previous_kind;
        return end;
    };

    int cpu = 0;
    if (several_cpus()) {
        cpu = cheat_edit_value(cheat_search_cpu, 0, 1, 1, 0, 0, cpu_count() - 1, "%01X",
                               "Enter CPU To Search In:", 1, question_y());
        if (cpu == CHEAT_VALUE_CANCELLED) return cancel(StartEnd::done);
        if (cpu == CHEAT_VALUE_F1) return cancel(StartEnd::restart);
    }
    // cheat_search_alloc_cpu is -1 when no buffers belong to a CPU, so the first search always
    // comes through here and allocates.
    if (cpu != cheat_search_alloc_cpu) {
        cheat_search_areas_changed = 1;
        // The area list belongs to the CPU it was built for: a search in another CPU needs that CPU's list
        // even when no buffers were allocated yet.
        const bool rebuild = cheat_search_alloc_cpu != -1 || cpu != cheat_search_cpu;
        // Must come after `rebuild` has been worked out, because that test compares with the old
        // search CPU; the list is then built for the new one.
        cheat_search_cpu = cpu;
        if (rebuild) cheat_search_areas_build();
    }
    // Speed 3 takes only ticked areas, so without any the user is sent to the list before the
    // buffers are made.
    if (cheat_search_speed == 3 && !any_area_selected()) cheat_search_areas_select();
    // With the same CPU and areas the buffers are used again and merely refilled by
    // cheat_search_initialize.
    if (cheat_search_areas_changed) {
        if (cheat_search_alloc()) {
            // Without tables there is no search to continue: kind NONE makes cheat_search_continue
            // begin a new one, and CPU -1 makes that start allocate again.
            cheat_search_kind = CHEAT_SEARCH_NONE;
            cheat_search_alloc_cpu = -1;
            return StartEnd::done;
        }
        cheat_search_alloc_cpu = cheat_search_cpu;
        // Cleared only after success, so a failed attempt leaves the request standing.
        cheat_search_areas_changed = 0;
    }

    // Stays -1, outside the range of a byte, when the start is unknown.
    int value = -1;
    // Any nonzero value asks. That includes the -1 left when the user backed out of the question
    // for another kind and then chose a value search.
    if (start_value_wanted) {
        value = cheat_edit_value(0, 0, 1, 1, 1, 0, 255, "%03d  (0x%02X)", "Enter Value To Search For:", 1,
                                 question_y());
        if (value == CHEAT_VALUE_CANCELLED) return cancel(StartEnd::done);
        if (value == CHEAT_VALUE_F1) return cancel(StartEnd::restart);
    }
    show_middle("Search in Progress...");
    const int count = cheat_search_initialize(value);
    cheat_screen_clear();
    if (count == 0) {
        cheat_search_kind = cheat_search_previous_kind;
        cheat_draw_text(0, 0, middle_y(), "No Matches Found");
    } else {
        cheat_draw_text(0, 0, middle_y() - line_h(), "Search Initialized.");
        cheat_draw_text(0, 0, middle_y() + line_h(), "(Matches Found: %d)", count);
    }
    press_a_key(middle_y() + 4 * line_h());
    cheat_screen_clear();
    return StartEnd::done;
}

} // namespace

// The loop has no body: each call is a complete attempt, and F1 at one of its questions asks for
// another.
void cheat_search_start() {
    while (search_start_once() == StartEnd::restart) {
    }
}

// --- Continue ---

namespace {

// What the user observed since the last step: leave, start a new search, or a step with the answer that
// cheat_search_narrow takes.
struct Answer {
    // `value` has a meaning only for `step`.
    enum { leave, new_search, step } what;
    int value;
};

// The editor reports cancel and F1 through special values, which must be sorted out before the
// number is taken as an answer.
Answer value_answer(int v) {
    if (v == CHEAT_VALUE_CANCELLED) return {Answer::leave, 0};
    if (v == CHEAT_VALUE_F1) return {Answer::new_search, 0};
    return {Answer::step, v};
}

// A menu of choices ended by "Return To Cheat Menu".
Answer menu_answer(const char *const *texts, int first_y) {
    // The return line is found by counting, so it must stand last. The energy menu has four texts:
    // index 3 leaves, and 0 to 2 are answers.
    int count = 0;
    while (texts[count] != nullptr)
        count++;
    int selected = 0;
    // These menus have no help page, so other keys are ignored. F1 ends the menu here because it
    // starts a new search.
    const int chosen = choose(texts, &selected, first_y, true, [](int) {});
    if (chosen == -2) return {Answer::new_search, 0};
    if (chosen < 0 || chosen == count - 1) return {Answer::leave, 0};
    return {Answer::step, chosen};
}

Answer ask_answer() {
    const int y = 3 * line_h() / 2;
    cheat_screen_clear();
    cheat_draw_text(0, 0, y, "<F1>: Start A New Search");
    const int q = y + 3 * line_h(), step = line_h() + 2;
    // Changes the wording only. The last table was filled at the start, so the first step measures
    // from the start through the same comparison that later steps use.
    const bool since_start = cheat_search_since_start != 0;
    switch (cheat_search_kind) {
    case CHEAT_SEARCH_VALUE:
        return value_answer(
            cheat_edit_value(0, 0, 1, 1, 1, 0, 255, "%03d  (0x%02X)", "Enter The New Value:", 0, q));
    // The range -127 to 128 holds 256 values, one for each possible difference modulo 256. From a
    // last byte of 0xFE an answer of +3 expects 0x01.
    case CHEAT_SEARCH_TIMER:
        cheat_draw_text(0, 0, q, "Enter How Much The Value");
        cheat_draw_text(0, 0, q + step, since_start ? "Has Changed Since You" : "Has Changed Since The");
        return value_answer(cheat_edit_value(0, 0, 1, 1, 0, -127, 128, "%+04d",
                                             since_start ? "Started The Search:" : "Last Check:", 0,
                                             q + 2 * step));
    // The order less, equal, greater is the coding that narrowed_flag reads.
    case CHEAT_SEARCH_ENERGY: {
        static const char *const texts[] = {"New Value is Less", "New Value is Equal", "New Value is Greater",
                                            "Return To Cheat Menu", nullptr};
        cheat_draw_text(0, 0, q, "Choose The Expression That");
        cheat_draw_text(0, 0, q + step, "Specifies What Occured Since");
        cheat_draw_text(0, 0, q + 2 * step, since_start ? "You Started The Search:" : "The Last Check:");
        return menu_answer(texts, q + 4 * step);
    }
    case CHEAT_SEARCH_BIT: {
        static const char *const texts[] = {"Bit is Same as Start", "Bit is Opposite from Start",
                                            "Return To Cheat Menu", nullptr};
        return menu_answer(texts, q);
    }
    // Reached by the changed-or-not kind; the caller has already turned NONE into a new start.
    default: {
        static const char *const texts[] = {"Memory is Same as Start", "Memory is Different from Start",
                                            "Return To Cheat Menu", nullptr};
        return menu_answer(texts, q);
    }
    }
}

} // namespace

void cheat_search_continue(int menu, int results_only) {
    // From play the screens draw over a running game: every frame output must show them.
    std::optional<CheatFrameskipOff> frameskip_off;
    // The object is made only when called from play. As a local it lasts until the function
    // returns, so it covers the questions and the results and ends on every return path.
    if (!menu) frameskip_off.emplace();
    cheat_screen_clear();
    // With results_only set no question is asked and no step is taken, so the candidates and the
    // backup stay as they are.
    if (!results_only) {
        if (cheat_search_kind == CHEAT_SEARCH_NONE) {
            cheat_search_start();
            return;
        }
        const Answer answer = ask_answer();
        if (answer.what == Answer::leave) {
            cheat_screen_clear();
            return;
        }
        if (answer.what == Answer::new_search) {
            cheat_search_start();
            return;
        }
        show_middle("Search in Progress...");
        // The returned count is not needed, since the results screen counts the flags itself.
        cheat_search_narrow(answer.value);
    }
    results_screen();
}

// --- Results ---

namespace {

void results_screen() {
    const int page = page_lines(13);
    int first = 0, selected = 0;
    char message[80] = "";
    for (;;) {
        const int total = count_candidates();
        Match matches[PAGE_MAX];
        const int shown = matches_from(first, matches, page);
        // Keeps the selection inside the page shown, or at 0 when it is empty, before it is used
        // as an index.
        if (selected >= shown) selected = shown > 0 ? shown - 1 : 0;
        const bool list_full = cheat_list_count >= CHEAT_LIST_MAX;
        const bool watch_free = first_unused_watch() >= 0;

        cheat_screen_clear();
        cheat_draw_text(0, 0, 0, "Matches Found: %d", total);
        cheat_draw_text(0, 0, 2 * line_h(), "%s",
                        total > page ? "Here Are some Matches:"
                        : total > 0  ? "Here Is The List:"
                                     : "(No Matches Found)");
        LineText texts[PAGE_MAX];
        // The bytes are read again on each pass, so a line shows the value at the time of drawing
        // and not the one that the last step judged.
        for (int i = 0; i < shown; i++)
            match_text(matches[i].cpu, matches[i].address, texts[i], sizeof texts[i]);
        draw_lines(texts, shown, selected, block_x(texts, shown), 4 * line_h());
        int y = cheat_area_height - 7 * line_h();
        // Moves y down only for the lines really drawn, so skipped hints leave no gap. At most
        // four apply at once, which ends them above the message line.
        auto hint = [&](const char *text) {
            cheat_draw_text(0, 0, y, "%s", text);
            y += line_h();
        };
        if (list_full) hint("(Cheat List Is Full.)");
        if (total > page) {
            hint("<HOME>: First page");
            hint("<PAGE DOWN>: Scroll");
        }
        if (watch_free) hint("<F2>/<F8>: Add One/All To Watches");
        if (!list_full) hint("<F1>/<F6>: Add One/All To List");
        if (message[0] != '\0') cheat_draw_text(0, 0, message_y(), "%s", message);

        const int key = cheat_wait_key();
        message[0] = '\0';
        char text[48];
        switch (key) {
        case KEY_UP:
            if (selected > 0) selected--;
            break;
        case KEY_DOWN:
            if (selected < shown - 1) selected++;
            break;
        // There is no key for the previous page; Home is the way back.
        case KEY_HOME: first = selected = 0; break;
        case KEY_PGDN:
            // Turns only while a candidate lies beyond the page: with 40 matches and a page of 15,
            // `first` goes 0, 15, 30 and stays there.
            if (first + page < total) {
                first += page;
                selected = 0;
            }
            break;
        case KEY_F1:
            cheat_wait_release(key);
            // With no matches the array has no entry to read.
            if (shown == 0) break;
            if (add_to_list(matches[selected].cpu, matches[selected].address, text, sizeof text))
                std::snprintf(message, sizeof message, "%s Added to List", text);
            else
                std::snprintf(message, sizeof message, "%s Not Added to List", text);
            break;
        case KEY_F6: {
            cheat_wait_release(key);
            int added = 0;
            // Takes the matches of the page on screen, not every candidate, and stops at the first
            // one the list refuses.
            for (int i = 0; i < shown && add_to_list(matches[i].cpu, matches[i].address, text, sizeof text);
                 i++)
                added++;
            std::snprintf(message, sizeof message, "%d Added to List", added);
            break;
        }
        case KEY_F2: {
            cheat_wait_release(key);
            const int w = first_unused_watch();
            if (shown == 0 || w < 0) break;
            cheat_watches[w] = {matches[selected].cpu, matches[selected].address};
            cheat_watches_shown = 1;
            cheat_watches_added = 1;
            // The address alone, without the byte, since a watch follows the address whatever it
            // holds. Watches are numbered from 1 for the user.
            std::snprintf(text, sizeof text, cheat_address_format(matches[selected].cpu, 0),
                          matches[selected].address);
            std::snprintf(message, sizeof message, "%s Added as Watch %d", text, w + 1);
            break;
        }
        case KEY_F8: {
            cheat_wait_release(key);
            int added = 0;
            // The free slot is looked up anew for each match, because the one before has just been
            // filled. The loop ends with the page or with the last free slot.
            for (int i = 0, w; i < shown && (w = first_unused_watch()) >= 0; i++, added++)
                cheat_watches[w] = {matches[i].cpu, matches[i].address};
            if (added > 0) {
                cheat_watches_shown = 1;
                cheat_watches_added = 1;
            }
            std::snprintf(message, sizeof message, "%d Added as Watches", added);
            break;
        }
        case KEY_ESC:
            cheat_wait_release(key);
            cheat_screen_clear();
            return;
        default: break;
        }
    }
}

} // namespace

// --- Restore ---

void cheat_search_restore() {
    cheat_screen_clear();
    const int y = middle_y() - line_h();
    // Indexed by the restore state: 0 before any search, 1 after a start and 2 after a restore.
    static const char *const failures[] = {"Search not initialised", "No Previous Values Saved",
                                           "Previous Values Already Restored"};
    // Only a step sets state 3. The start table needs no copy, because steps never write to it.
    if (cheat_restore_state == 3) {
        copy_table(CHEAT_TABLE_LAST, CHEAT_TABLE_LAST_BACKUP);
        copy_table(CHEAT_TABLE_FLAGS, CHEAT_TABLE_FLAGS_BACKUP);
        // A step leaves the kind as it was, so the restored candidates go on with the same kind.
        cheat_match_count = cheat_match_count_previous;
        // The backup is spent, so a second restore without a new step is refused.
        cheat_restore_state = 2;
        cheat_draw_text(0, 0, y, "Previous Values Correctly Restored");
        cheat_draw_text(0, 0, y + 2 * line_h(), "Restoration Successful :)");
    } else {
        // A state outside the table is reported as not initialised.
        const int state = cheat_restore_state >= 0 && cheat_restore_state <= 2 ? cheat_restore_state : 0;
        cheat_draw_text(0, 0, y, "%s", failures[state]);
        cheat_draw_text(0, 0, y + 2 * line_h(), "Restoration Unsuccessful :(");
    }
    press_a_key(y + 5 * line_h());
    cheat_screen_clear();
}

// --- Watches ---

uint32_t cheat_watch_address_step(int cpu, uint32_t address, int delta) {
    // Steps of one wrap round the bus, while larger ones are refused when they would leave it.
    // With mask 0xFFFF, 0xFFFF plus 1 gives 0 and 0 minus 1 gives 0xFFFF, but 0xFF80 plus 0x100
    // stays at 0xFF80.
    const uint32_t mask = cpu_n_address_mask(cpu);
    if (delta == 1 || delta == -1) return (address + uint32_t(delta)) & mask;
    // Compared with mask - delta and not by adding first, since the sum could overflow 32 bits
    // when the mask is 0xFFFFFFFF.
    if (delta > 0) return address <= mask - uint32_t(delta) ? address + uint32_t(delta) : address;
    return address >= uint32_t(-delta) ? address - uint32_t(-delta) : address;
}

void cheat_watch_line_text(int watch, char *text, int size) {
    const CheatWatch &w = cheat_watches[watch];
    char format[32];
    std::snprintf(format, sizeof format, "%s%s", cheat_address_format(w.cpu, 0),
                  several_cpus() ? "  (%01X)" : "");
    // With one CPU the format has no place for w.cpu; printf-style functions ignore surplus
    // arguments.
    std::snprintf(text, size_t(size), format, w.address, w.cpu);
}

void cheat_watch_menu() {
    static const char *const hints[] = {"<+>: +1 byte    <->: -1 byte",  "<1> ... <8>: +1 digit",
                                        "<9>: Prev CPU  <0>: Next CPU",  "<Delete>: disable a watch",
                                        "<Enter>: copy previous watch",  "<I><J><K><L>: move watch pos.",
                                        "(All \"F\"s = watch disabled)", "",
                                        "<F10>: Show Help + other keys"};
    constexpr int HINTS = sizeof hints / sizeof hints[0];
    // The list starts one line below the hints, and three lines stay free under it for the
    // message.
    const int page = page_lines(HINTS + 4);
    int selected = 0;
    char message[80] = "";
    for (;;) {
        cheat_screen_clear();
        for (int i = 0; i < HINTS; i++)
            if (hints[i][0] != '\0') cheat_draw_text(0, 0, i * line_h(), "%s", hints[i]);
        // Scrolls line by line, unlike the area list: with 15 to a page, selecting index 15 moves
        // the top to 1 and keeps the selection on the last row.
        const int top = selected < page ? 0 : selected - page + 1;
        LineText texts[PAGE_MAX];
        int shown = 0;
        for (; shown < page && top + shown < CHEAT_WATCH_MAX; shown++)
            cheat_watch_line_text(top + shown, texts[shown], sizeof texts[shown]);
        draw_lines(texts, shown, selected - top, block_x(texts, shown), (HINTS + 1) * line_h());
        char line[96];
        cheat_watches_draw(0, &cheat_watch_x, &cheat_watch_y, line, selected);
        if (message[0] != '\0') cheat_draw_text(0, 0, message_y(), "%s", message);

        const int key = cheat_wait_key();
        message[0] = '\0';
        // Every key is waited out before it acts, so one press makes one step.
        cheat_wait_release(key);
        // A reference into the table: each edit takes effect at once, and leaving the menu does
        // not undo it.
        CheatWatch &w = cheat_watches[selected];
        const uint32_t mask = cpu_n_address_mask(w.cpu);
        const ActiveMachine &m = *active_machine;
        char text[48];
        switch (key) {
        // CHEAT_WATCH_MAX - 1 is added in place of subtracting 1, so that the remainder never
        // becomes negative and the first line wraps to the last.
        case KEY_UP: selected = (selected + CHEAT_WATCH_MAX - 1) % CHEAT_WATCH_MAX; break;
        case KEY_DOWN: selected = (selected + 1) % CHEAT_WATCH_MAX; break;
        case KEY_PLUS_PAD:
        case KEY_RIGHT: w.address = int(cheat_watch_address_step(w.cpu, uint32_t(w.address), 1)); break;
        case KEY_MINUS_PAD:
        case KEY_LEFT: w.address = int(cheat_watch_address_step(w.cpu, uint32_t(w.address), -1)); break;
        case KEY_PGUP: w.address = int(cheat_watch_address_step(w.cpu, uint32_t(w.address), 0x100)); break;
        case KEY_PGDN: w.address = int(cheat_watch_address_step(w.cpu, uint32_t(w.address), -0x100)); break;
        case KEY_9:
        case KEY_0:
            if (!several_cpus()) break;
            // Going back is a step of cpu_count() - 1: with three CPUs, 0 plus 2 gives CPU 2.
            w.cpu = (w.cpu + (key == KEY_0 ? 1 : cpu_count() - 1)) % cpu_count();
            // Cut with the mask of the new CPU, read here because `mask` above still belongs to
            // the old one.
            w.address = int(uint32_t(w.address) & cpu_n_address_mask(w.cpu));
            break;
        // The mask as address is the mark that watch_unused looks for.
        case KEY_DEL: w.address = int(mask); break;
        case KEY_ENTER:
            // Copies CPU and address together; the first watch has none before it.
            if (selected > 0) w = cheat_watches[selected - 1];
            break;
        case KEY_I:
            if (cheat_watch_y > m.ui_top) cheat_watch_y--;
            break;
        case KEY_K:
            // The limit leaves room for a whole character line at the bottom, whereas x may go as
            // far as the last column of pixels.
            if (cheat_watch_y < m.ui_top + m.ui_area_height - m.ui_char_height) cheat_watch_y++;
            break;
        case KEY_J:
            if (cheat_watch_x > m.ui_left) cheat_watch_x--;
            break;
        case KEY_L:
            if (cheat_watch_x < m.ui_left + m.ui_area_width - 1) cheat_watch_x++;
            break;
        case KEY_F1:
            if (!watch_unused(w) && add_to_list(w.cpu, w.address, text, sizeof text))
                std::snprintf(message, sizeof message, "%s Added", text);
            else {
                // An unused watch never reaches add_to_list, so the text for the message has to be
                // made here.
                match_text(w.cpu, w.address, text, sizeof text);
                std::snprintf(message, sizeof message, "%s Not Added", text);
            }
            break;
        case KEY_F3: {
            char digits[CHEAT_ADDRESS_DIGITS_MAX + 1];
            std::snprintf(digits, sizeof digits, cheat_address_format(w.cpu, 0), w.address);
            unsigned value = 0;
            // The address changes only if the edit was accepted and the text reads as a
            // hexadecimal number, and it is then cut to the CPU's range.
            if (cheat_edit_line(0, message_y(), digits, cheat_address_digits(w.cpu), 1) ==
                    CHEAT_EDIT_ACCEPTED &&
                std::sscanf(digits, "%X", &value) == 1)
                w.address = int(value & mask);
            break;
        }
        case KEY_F4: {
            // Copies the selected watch into the first free slot; with none free nothing happens.
            const int free_watch = first_unused_watch();
            if (free_watch >= 0) cheat_watches[free_watch] = w;
            break;
        }
        case KEY_F6: {
            int added = 0;
            // A refused entry does not end the loop as it does in the results screen; it is simply
            // left out of the count.
            for (const CheatWatch &each : cheat_watches)
                if (!watch_unused(each) && add_to_list(each.cpu, each.address, text, sizeof text)) added++;
            std::snprintf(message, sizeof message, "%d Added", added);
            break;
        }
        case KEY_F7:
            // Each slot gets CPU 0 together with CPU 0's mask, so that watch_unused recognises it
            // as free.
            for (CheatWatch &each : cheat_watches)
                each = {0, int(cpu_n_address_mask(0))};
            break;
        case KEY_F10: cheat_help_watch(); break;
        case KEY_1:
        case KEY_2:
        case KEY_3:
        case KEY_4:
        case KEY_5:
        case KEY_6:
        case KEY_7:
        case KEY_8:
            // Turns the key into a number from 1 to 8, which relies on the key codes of the digits
            // being consecutive.
            w.address = int(cheat_address_digit_up(w.cpu, uint32_t(w.address), key - KEY_1 + 1));
            break;
        case KEY_ESC:
        case KEY_TAB: cheat_screen_clear(); return;
        default: break;
        }
    }
}

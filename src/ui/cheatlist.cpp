// The cheat list and the cheat editor. Enabling copies a list cheat and the continuation lines after it into
// the active list, which never holds more than the engine's limit; the editor keeps every address inside
// the bus of the cheat's CPU.
#include "ui/cheatlist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cpuintrf.h"
#include "inputcodes.h"
#include "osdepend.h"
#include "ui/cheatfile.h"
#include "ui/cheathelp.h"
#include "ui/cheatscreen.h"
#include "ui/uitext.h"

namespace {

int line_h() {
    return cheat_line_height;
}
// Row for messages, one line above the last. cheat_list_menu erases it before a key is handled and
// writes it again only after the list is redrawn.
int message_y() {
    return cheat_area_height - 2 * cheat_line_height;
}
bool several_cpus() {
    return cpu_count() > 1;
}
bool shift_held() {
    return osd_key_down(KEY_LSHIFT) || osd_key_down(KEY_RSHIFT);
}

// The type an active cheat stands for while it waits for its condition.
int base_type(int type) {
    return type >= CHEAT_TYPE_WAITING ? type - CHEAT_TYPE_WAITING : type;
}
// A line that continues the cheat before it. A waiting cheat's offset type is not one: it still is the
// cheat it was enabled as.
bool continuation(int type) {
    // Comments and watches are excluded by name because they are entries of their own. In
    // cheat_list_toggle they therefore end the run of lines that follows a cheat.
    const int t = base_type(type);
    return t >= CHEAT_TYPE_CONTINUATION && t != CHEAT_TYPE_WATCH && t != CHEAT_TYPE_COMMENT;
}
// The OR and AND NOT types: several of them may share an address, one per bit.
bool bit_type(int type) {
    // The remainder drops the continuation offset, so a continuation line with one of these types
    // counts just like a plain cheat.
    const int t = base_type(type) % CHEAT_TYPE_CONTINUATION;
    return (t >= 20 && t <= 24) || (t >= 40 && t <= 44);
}
bool special_entry(const CheatEntry &e) {
    return e.type == CHEAT_TYPE_COMMENT || e.type == CHEAT_TYPE_WATCH;
}

int list_x() {
    // Starts the list 16 columns left of the middle: on a 40-column area that is column 4. Below
    // 35 columns it falls back to the left edge so that the lines keep all the room there is.
    return cheat_area_width < 35 * cheat_column_width ? 0 : cheat_area_width / 2 - 16 * cheat_column_width;
}

// Copies a list cheat into the next active slot, waiting for nothing.
void activate(const CheatEntry &entry) {
    // There is no check for room here: the caller must have compared active_cheats_count with
    // CHEAT_ACTIVE_LIMIT before each call.
    active_cheats[active_cheats_count] = entry;
    active_cheats[active_cheats_count].counter = 0;
    active_cheats_count++;
}

// The watch that takes a cheat's CPU and address: its number from 1, 0 when none is free or the CPU is not
// the machine's.
int add_watch(const CheatEntry &entry) {
    if (entry.cpu < 0 || entry.cpu >= cpu_count()) return 0;
    // A watch slot is free while its address equals the address mask of its own CPU. The first
    // such slot is taken, and no other flag marks a slot as used.
    for (int i = 0; i < CHEAT_WATCH_MAX; i++)
        if (uint32_t(cheat_watches[i].address) == cpu_n_address_mask(cheat_watches[i].cpu)) {
            cheat_watches[i] = {entry.cpu, entry.address};
            return i + 1;
        }
    return 0;
}
void watch_message(const CheatEntry &entry, char *message, int size) {
    const int n = add_watch(entry);
    // With no slot taken the message stays as the caller left it, so the user sees no text at all.
    if (n == 0) return;
    char address[16];
    std::snprintf(address, sizeof address, cheat_address_format(entry.cpu, 0), entry.address);
    std::snprintf(message, size_t(size), "%s Added as Watch %d", address, n);
}

// Editor::step walks these names in order and wraps at both ends. The last entry is no cheat name
// but a prompt: ENTER on the name field opens it for typing.
constexpr const char *PREDEFINED_NAMES[] = {
    "Infinite Lives",      "Infinite Lives 1UP", "Infinite Lives 2UP",        "Invincibility",
    "Invincibility 1UP",   "Invincibility 2UP",  "Infinite Energy",           "Infinite Energy 1UP",
    "Infinite Energy 2UP", "Infinite Time",      "Infinite Time 1UP",         "Infinite Time 2UP",
    "Infinite Ammo",       "Infinite Ammo 1UP",  "Infinite Ammo 2UP",         "Infinite Bombs",
    "Infinite Bombs 1UP",  "Infinite Bombs 2UP", "---> <ENTER> To Edit <---",
};
constexpr int PREDEFINED_COUNT = sizeof PREDEFINED_NAMES / sizeof PREDEFINED_NAMES[0];

} // namespace

// --- Helpers the editor and the watch screen share ---

int cheat_address_digits(int cpu) {
    // Rounds the address bits up to whole hex digits: 16 bits give (16 + 3) / 4 = 4 digits, 17
    // bits give 5.
    const int digits = (cpu_n_address_bits(cpu) + 3) / 4;
    return std::clamp(digits, 1, CHEAT_ADDRESS_DIGITS_MAX);
}

// Adds one to the n-th digit from the left, without carrying into its neighbours: on a 16-bit bus
// digit 2 of 1F00 goes to 1000. A digit number outside the address width returns the address
// unchanged.
uint32_t cheat_address_digit_up(int cpu, uint32_t address, int n) {
    const int digits = cheat_address_digits(cpu);
    if (n < 1 || n > digits) return address;
    const uint32_t mask = cpu_n_address_mask(cpu);
    const int shift = 4 * (digits - n);
    uint32_t result = address;
    // Some value of the digit (0 at the latest) keeps an address that lay on the bus there.
    for (int i = 0; i < 16; i++) {
        // Values that would leave the bus are passed over. With the mask 7FFFF, raising digit 1 of
        // 71234 tries 8 to F there, all above the mask, and stops at 01234.
        const uint32_t digit = ((result >> shift) + 1) & 0xf;
        result = (result & ~(0xfu << shift)) | digit << shift;
        if (result <= mask) break;
    }
    return result;
}

// Goes to the next valid type in the given direction, jumping the gaps: up from 11 comes 20, up
// from 24 comes 40. The direction must be 1 or -1, as the loop only ends on a valid type.
int cheat_type_step(int type, int direction) {
    auto valid = [](int t) {
        const int low = t % CHEAT_TYPE_CONTINUATION;
        return t >= 0 && t <= 575 &&
               (low <= 11 || (low >= 20 && low <= 24) || (low >= 40 && low <= 44) ||
                (low >= 60 && low <= 65) || (low >= 70 && low <= 75));
    };
    int t = type;
    do {
        t += direction;
        if (t < 0) t = 575;
        // Going up from 575 wraps to 0. Going down, a type that was above the range is brought to
        // 575 first and searched from there.
        if (t > 575) t = direction > 0 ? 0 : 575;
    } while (!valid(t));
    return t;
}

// --- Lines ---

int cheat_list_active_slot(int index) {
    // Finds the active copy of a list cheat, or -1. The index must be a valid one, since it is
    // used unchecked.
    const CheatEntry &entry = cheat_list[index];
    for (int i = 0; i < active_cheats_count; i++) {
        const CheatEntry &active = active_cheats[i];
        if (active.address != entry.address) continue;
        const int t = base_type(active.type);
        // Types 60 to 99 are compared by type, because the data of the active copy is the value
        // the user typed while cheat_edit_entry leaves 0 in the list. Other types are told apart
        // by their data.
        if (t >= 60 && t <= 99 ? t == entry.type : active.data == entry.data) return i;
    }
    return -1;
}

// Builds one line: a state mark, a plus sign when there is a More text, then the name padded or
// cut to the fixed width. The buffer needs CHEAT_LIST_LINE + 1 characters.
void cheat_list_line_text(int index, char *text) {
    const CheatEntry &entry = cheat_list[index];
    char state = ' ';
    if (entry.type == CHEAT_TYPE_COMMENT)
        state = '#';
    else if (entry.type == CHEAT_TYPE_WATCH)
        state = '?';
    else if (const int slot = cheat_list_active_slot(index); slot >= 0) {
        state = CHEAT_TICK;
        // Drawing also writes: the list name is copied over the name in the active slot, so a
        // cheat renamed while enabled carries its new name there from the next redraw on.
        std::memcpy(active_cheats[slot].name, entry.name, sizeof entry.name);
    }
    std::snprintf(text, CHEAT_LIST_LINE + 1, "%c%c%-*.*s", state, entry.more[0] != '\0' ? '+' : ' ',
                  CHEAT_LIST_LINE - 2, CHEAT_LIST_LINE - 2, entry.name);
}

int cheat_list_page_size() {
    // Nine lines go to the header and three stay free below, so 40 lines give a page of 28. The
    // upper bound of 64 matches the arrays in ListScreen::refill, and the lower bound of 1 keeps
    // ListScreen::first from dividing by zero.
    const int n = cheat_area_height / line_h() - 12;
    return std::clamp(n, 1, 64);
}

int cheat_list_header_draw() {
    const int h = line_h();
    if (cheat_list_count == 0) {
        cheat_draw_text(0, 0, 0, "<INS>: Add New Cheat");
        cheat_draw_text(0, 0, h, "<F10>: Show Help + other keys");
        cheat_draw_text(0, 0, 4 * h, "No Cheats Available!");
    } else {
        static const char *const lines[] = {"<DEL>: Delete  <INS>: Add",  "<F1>: Save  <F2>: Watch",
                                            "<F3>: Edit  <F6>: Save all", "<F4>: Copy  <F7>: All off",
                                            "<ENTER>: Enable/Disable",    "<F10>: Show Help + other keys"};
        for (int i = 0; i < 6; i++)
            cheat_draw_text(0, 0, i * h, "%s", lines[i]);
        cheat_draw_text(0, 0, 6 * h + 4, "Select a Cheat (%d Total)", cheat_list_count);
    }
    // The list starts nine lines down whether or not there are cheats. cheat_list_page_fill and
    // the F3 key compute the same position themselves, so a change here must be made there too.
    return 9 * h;
}

// Fills one page from entry `first` and returns the number of lines used. `items` needs room for a
// page plus the closing null entry, and it points into `texts`, which must live until the items
// are drawn.
int cheat_list_page_fill(int first, UiTextItem *items, char (*texts)[CHEAT_LIST_LINE + 1]) {
    const int page = cheat_list_page_size();
    int n = 0;
    for (; n < page && first + n < cheat_list_count; n++) {
        cheat_list_line_text(first + n, texts[n]);
        items[n] = {texts[n], UI_COLOR_NORMAL, list_x(), 9 * line_h() + n * line_h()};
    }
    items[n] = {nullptr, 0, 0, 0};
    // Erases the unused rows of the page, so that lines of a fuller page shown before do not stay
    // on the screen.
    for (int i = n; i < page; i++)
        cheat_line_erase(9 * line_h() + i * line_h(), 1);
    return n;
}

// --- Enable and disable ---

void cheat_list_toggle(int index, char *message, int size) {
    // Turns a cheat off if something matching is active, otherwise on. The message is emptied
    // first, so an empty text on return means there is nothing to report.
    message[0] = '\0';
    if (index < 0 || index >= cheat_list_count) return;
    const CheatEntry &entry = cheat_list[index];
    if (entry.type == CHEAT_TYPE_COMMENT) {
        std::snprintf(message, size_t(size), "Comment NOT Activated");
        return;
    }
    if (entry.type == CHEAT_TYPE_WATCH) {
        watch_message(entry, message, size);
        return;
    }

    bool removed = false;
    for (int i = 0; i < active_cheats_count;) {
        const CheatEntry &active = active_cheats[i];
        // A bit type only matches an active cheat of the same type and data: with one OR cheat for
        // data 1 active, toggling another for data 2 at that address leaves the first alone. For
        // other types the address is enough.
        const bool same =
            active.address == entry.address &&
            (!bit_type(active.type) || (active.type == entry.type && active.data == entry.data));
        if (!same) {
            i++;
            continue;
        }
        // The index does not advance after a removal, because the next active cheat is expected to
        // have moved into this slot. The continuation lines go with their cheat, as they have no
        // meaning without it.
        cheat_active_remove(i);
        while (i < active_cheats_count && continuation(active_cheats[i].type))
            cheat_active_remove(i);
        removed = true;
    }
    if (removed) return;

    // Tested only after the removal above, so a cheat can still be turned off when the active list
    // is full.
    if (active_cheats_count >= CHEAT_ACTIVE_LIMIT) {
        std::snprintf(message, size_t(size), "(Limit Of Active Cheats)");
        return;
    }
    // The value the user types goes into this copy, so the list entry keeps its own data and the
    // question is asked again at the next enabling.
    CheatEntry enabled = entry;
    if (cheat_type_user_value(entry.type)) {
        const int t = entry.type;
        // The types split into groups of three: type 63 is asked in BCD and zero-based, type 64 in
        // BCD only, type 60 zero-based only, and type 61 neither.
        const bool bcd = (t >= 63 && t <= 65) || (t >= 73 && t <= 75);
        const bool zero_based = t == 60 || t == 63 || t == 70 || t == 73;
        // The question starts from the byte in memory, but never outside the range the cheat allows.
        const int now = std::clamp(cheat_read_byte(entry.cpu, entry.address), entry.minimum, entry.maximum);
        const int value = cheat_edit_value(now, bcd, zero_based, 0, 0, entry.minimum, entry.maximum, "%03d",
                                           "Enter the new Value:", 1, 9 * line_h() / 2);
        // Leaves before anything is activated, so a cancelled question changes neither the active
        // list nor the cheat flags.
        if (value == CHEAT_VALUE_CANCELLED || value == CHEAT_VALUE_F1) return;
        enabled.data = value;
    }
    activate(enabled);
    cheats_enabled = 1;
    cheat_was_used = 1;
    // Copies the lines after the cheat in list order, up to the first that is no continuation. The
    // limit is tested for each of them, since one cheat may bring several.
    for (int i = index + 1; i < cheat_list_count && continuation(cheat_list[i].type); i++) {
        if (active_cheats_count >= CHEAT_ACTIVE_LIMIT) break;
        activate(cheat_list[i]);
    }
}

// --- The list screen ---

namespace {

// State of the list screen. Only the selected index is kept; the page shown is derived from it, so
// moving the selection is enough to turn pages.
struct ListScreen {
    int selected = 0;
    char message[96] = "";

    int page() const { return cheat_list_page_size(); }
    // Integer division gives the start of the page: with 28 lines a page, entry 30 lies on the
    // page that starts at 28.
    int first() const { return selected / page() * page(); }
    void keep_in_list() {
        // The order matters for an empty list: the first test yields -1 and the second turns it
        // into 0. The selection is then 0 with no entry behind it, so the key handlers test the
        // count before using it.
        if (selected >= cheat_list_count) selected = cheat_list_count - 1;
        if (selected < 0) selected = 0;
    }

    void redraw_all() {
        cheat_screen_clear();
        cheat_list_header_draw();
        refill();
    }
    void refill() {
        // Must come before the page is filled, because deleting or loading may have left the
        // selection past the end of the list.
        keep_in_list();
        UiTextItem items[64 + 1];
        char texts[64][CHEAT_LIST_LINE + 1];
        const int n = cheat_list_page_fill(first(), items, texts);
        if (n > 0 && selected - first() < n) items[selected - first()].color = UI_COLOR_INVERSE;
        ui_draw_text_list(items, 0, 1);
    }
    void say(const char *text) { std::snprintf(message, sizeof message, "%s", text); }

    // A key of the list; false when the user leaves.
    bool act(int key);
    void move(int key);
    void function_key(int key);
};

void ListScreen::move(int key) {
    // In an empty list `last` is -1 and KEY_DOWN sets the selection to -1, which keep_in_list puts
    // back to 0 before the next drawing.
    const int last = cheat_list_count - 1, p = page();
    switch (key) {
    case KEY_UP: selected = selected > 0 ? selected - 1 : 0; break;
    case KEY_DOWN: selected = selected < last ? selected + 1 : last; break;
    case KEY_PGUP: selected = first() >= p ? first() - p : 0; break;
    // Paging lands on the first line of the neighbouring page, and on the last page the selection
    // stays where it is.
    case KEY_PGDN: selected = first() + p <= last ? first() + p : selected; break;
    case KEY_HOME: selected = 0; break;
    // Goes to the first line of the last page, not to the last entry: with 60 entries and 28 lines
    // a page that is 59 / 28 * 28 = 56.
    case KEY_END: selected = last >= 0 ? last / p * p : 0; break;
    default: break;
    }
}

bool ListScreen::act(int key) {
    CheatEntry *entry = cheat_list_count > 0 ? &cheat_list[selected] : nullptr;
    switch (key) {
    case KEY_ESC:
    case KEY_TAB: cheat_wait_release(key); return false;
    case KEY_UP:
    case KEY_DOWN:
    case KEY_PGUP:
    case KEY_PGDN:
    case KEY_HOME:
    case KEY_END: move(key); break;
    case KEY_ENTER:
    case KEY_SPACE:
        cheat_wait_release(key);
        if (entry == nullptr) break;
        cheat_list_toggle(selected, message, sizeof message);
        redraw_all();
        break;
    case KEY_INS:
        cheat_wait_release(key);
        if (cheat_list_append(nullptr) < 0) say("(Cheat List Is Full.)");
        redraw_all();
        break;
    case KEY_DEL:
        cheat_wait_release(key);
        if (entry == nullptr) break;
        // The active copies must go before the list entry does, because `entry` points into the
        // list and its address and data are still needed for the comparison.
        for (int i = 0; i < active_cheats_count;)
            if (active_cheats[i].address == entry->address && active_cheats[i].data == entry->data)
                cheat_active_remove(i);
            else
                i++;
        cheat_list_remove(selected);
        redraw_all();
        break;
    case KEY_PLUS_PAD:
        if (entry != nullptr && entry->more[0] != '\0') say(entry->more);
        break;
    default:
        if ((key >= KEY_F1 && key <= KEY_F10) || key == KEY_F11 || key == KEY_F12) function_key(key);
        break;
    }
    return true;
}

void ListScreen::function_key(int key) {
    cheat_wait_release(key);
    // Shift is read after the function key has been released, so it must be held longer than that
    // key. Only F5 and F7 have a shifted meaning; the others do nothing with it.
    const bool shift = shift_held();
    if (shift && key != KEY_F5 && key != KEY_F7) return;
    CheatEntry *entry = cheat_list_count > 0 ? &cheat_list[selected] : nullptr;
    switch (key) {
    case KEY_F1:
        if (entry == nullptr) break;
        std::snprintf(message, sizeof message, "Cheat %sSaved to File %s",
                      cheat_file_save(selected) > 0 ? "" : "NOT ", cheat_save_file);
        break;
    case KEY_F2:
        if (entry == nullptr) break;
        if (entry->type == CHEAT_TYPE_COMMENT)
            say("Comment NOT Added as Watch");
        else
            watch_message(*entry, message, sizeof message);
        break;
    case KEY_F3:
        if (entry == nullptr) break;
        if (special_entry(*entry)) {
            // Comments and watches have only their name edited, in place on their own row. The two
            // columns skipped are the state mark and the plus sign.
            const int row = selected - first();
            cheat_edit_line(list_x() + 2 * cheat_column_width, 9 * line_h() + row * line_h(), entry->name,
                            CHEAT_EDIT_MAX, 0);
        } else {
            cheat_edit_entry(selected);
        }
        redraw_all();
        break;
    case KEY_F4:
        if (entry == nullptr) break;
        if (cheat_list_append(entry) < 0) say("(Cheat List Is Full.)");
        redraw_all();
        break;
    case KEY_F5:
        if (!shift) {
            if (cheat_filename_dialog(0, 1, cheat_save_file) == CHEAT_EDIT_ACCEPTED) {
                cheat_file_load(0, cheat_save_file);
                selected = 0;
            }
        } else {
            // The shifted key works on a copy of the name, so the file that later saves go to
            // stays the same. The plain key lets the dialog change cheat_save_file itself.
            char name[CHEAT_FILENAME_SIZE];
            std::memcpy(name, cheat_save_file, sizeof name);
            if (cheat_filename_dialog(1, 0, name) == CHEAT_EDIT_ACCEPTED) cheat_file_load(1, name);
        }
        redraw_all();
        break;
    case KEY_F6:
        std::snprintf(message, sizeof message, "%d Cheats Saved to File %s", cheat_file_save(-1),
                      cheat_save_file);
        break;
    case KEY_F7:
        active_cheats_count = 0;
        if (shift) {
            // Enables the list in order until the limit is reached, continuation lines included.
            // No value is asked for here, so each cheat runs with the data the list holds.
            for (int i = 0; i < cheat_list_count && active_cheats_count < CHEAT_ACTIVE_LIMIT; i++)
                if (!special_entry(cheat_list[i])) activate(cheat_list[i]);
            cheats_enabled = 1;
            cheat_was_used = 1;
        }
        redraw_all();
        break;
    case KEY_F8:
        cheat_files_load_all(1);
        redraw_all();
        break;
    case KEY_F9:
        cheat_filename_dialog(-1, 1, cheat_save_file);
        redraw_all();
        break;
    case KEY_F10:
        if (cheat_list_count == 0)
            cheat_help_list_empty();
        else
            cheat_help_list_full();
        redraw_all();
        break;
    case KEY_F11:
        cheat_sologame = !cheat_sologame;
        // The files are read again at once, so that the list reflects the switched setting.
        cheat_files_load_all(1);
        redraw_all();
        break;
    case KEY_F12: {
        if (entry == nullptr) break;
        if (entry->type == CHEAT_TYPE_COMMENT) {
            say("This is a Comment");
            break;
        }
        char text[64];
        // `n` is the length so far, and each part is appended behind it. For type 20 on CPU 1 with
        // 5 in memory, the address is followed by " (1) = 05 [Type 20]"; with a single CPU the
        // number in brackets is left out.
        int n = std::snprintf(text, sizeof text, cheat_address_format(entry->cpu, 0), entry->address);
        const int byte = cheat_read_byte(entry->cpu, entry->address) & 0xff;
        if (several_cpus())
            n += std::snprintf(text + n, sizeof text - size_t(n), " (%01X) = %02X", entry->cpu, byte);
        else
            n += std::snprintf(text + n, sizeof text - size_t(n), " = %02X", byte);
        if (entry->type == CHEAT_TYPE_WATCH)
            std::snprintf(text + n, sizeof text - size_t(n), " [Watch]");
        else
            std::snprintf(text + n, sizeof text - size_t(n), " [Type %d]", entry->type);
        say(text);
        break;
    }
    default: break;
    }
}

} // namespace

void cheat_list_menu() {
    ListScreen screen;
    screen.redraw_all();
    for (;;) {
        const int key = cheat_wait_key();
        // The old message goes before the key is handled and the new one is drawn last, because
        // many keys clear the whole screen and would wipe a message drawn earlier.
        cheat_line_erase(message_y(), 1);
        screen.message[0] = '\0';
        if (!screen.act(key)) break;
        screen.refill();
        if (screen.message[0] != '\0') cheat_draw_text(0, 0, message_y(), "%s", screen.message);
    }
    cheat_screen_clear();
}

// --- The editor ---

int cheat_editor_hints_draw() {
    static const char *const hints[] = {"To edit a Cheat name, press",   "<ENTER> when name is selected.",
                                        "To edit values or to select a", "pre-defined Cheat Name, use :",
                                        "<+> and Right arrow key: +1",   "<-> and Left  arrow key: -1",
                                        "<1> ... <8>: +1 digit",         "",
                                        "<F10>: Show Help + other keys"};
    int y = 3 * line_h() / 2;
    for (int i = 0; i < 9; i++, y += line_h() + 2)
        if (hints[i][0] != '\0') cheat_draw_text(0, 0, y, "%s", hints[i]);
    // Returns the y of the first field, three lines below the last hint. With a line height of 8
    // the hints start at 12, the last one is at 92, and the result is 116.
    return y - (line_h() + 2) + 3 * line_h();
}

namespace {

enum EditorField { FIELD_NAME, FIELD_CPU, FIELD_ADDRESS, FIELD_VALUE, FIELD_TYPE, FIELD_MORE, FIELD_COUNT };

// Works directly on the list entry, so changes to name, CPU, address and type stand at once and
// ESC does not undo them. Only the value is held apart, until cheat_edit_entry writes it back.
struct Editor {
    CheatEntry &entry;
    int value; // the data, or the maximum of a user-value type
    int field = FIELD_NAME;
    int name_index = -1; // no predefined name chosen yet
    int first_y = 0;

    int x() const {
        return cheat_area_width < 35 * cheat_column_width ? 0
                                                          : cheat_area_width / 2 - 15 * cheat_column_width;
    }
    // A labelled text, or only the text when the two would not fit the line.
    void labelled(char *out, int size, const char *label, const char *text) const {
        // On a 40-column area the fields start at column 5, which leaves 35 characters. A name of
        // up to 29 fits behind its six-character label; a longer one is shown alone and cut at 35.
        const int room = (cheat_area_width - x()) / cheat_column_width;
        const int label_length = int(std::strlen(label));
        if (label_length + int(std::strlen(text)) <= room)
            std::snprintf(out, size_t(size), "%s%s", label, text);
        else
            std::snprintf(out, size_t(size), "%.*s", room > 0 ? room : 0, text);
    }
    void draw_fields() const {
        char texts[FIELD_COUNT][112];
        labelled(texts[FIELD_NAME], sizeof texts[0], "Name: ", entry.name);
        std::snprintf(texts[FIELD_CPU], sizeof texts[0], "CPU:        %01X", entry.cpu);
        std::snprintf(texts[FIELD_ADDRESS], sizeof texts[0], cheat_address_format(entry.cpu, 1),
                      entry.address);
        std::snprintf(texts[FIELD_VALUE], sizeof texts[0], "Value:    %03d  (0x%02X)", value, value);
        std::snprintf(texts[FIELD_TYPE], sizeof texts[0], "Type:     %03d", entry.type);
        labelled(texts[FIELD_MORE], sizeof texts[0], "More: ", entry.more);
        UiTextItem items[FIELD_COUNT + 1];
        for (int i = 0; i < FIELD_COUNT; i++) {
            // Each row is erased first, since a new text may be shorter than the one it replaces.
            cheat_line_erase(first_y + i * line_h(), 1);
            items[i] = {texts[i], i == field ? UI_COLOR_INVERSE : UI_COLOR_NORMAL, x(),
                        first_y + i * line_h()};
        }
        items[FIELD_COUNT] = {nullptr, 0, 0, 0};
        ui_draw_text_list(items, 0, 1);
    }
    void redraw_all() {
        cheat_screen_clear();
        // The hints decide where the fields begin, so first_y must be set before draw_fields uses
        // it.
        first_y = cheat_editor_hints_draw();
        draw_fields();
    }
    int edit_y() const { return first_y + (FIELD_COUNT + 1) * line_h(); }

    void step(int direction) {
        const uint32_t mask = cpu_n_address_mask(entry.cpu);
        switch (field) {
        case FIELD_NAME:
            // With no name chosen, a step up takes the first name and a step down the last one.
            // Either way it replaces the name the entry had.
            name_index = direction > 0     ? (name_index + 1) % PREDEFINED_COUNT
                         : name_index <= 0 ? PREDEFINED_COUNT - 1
                                           : name_index - 1;
            std::snprintf(entry.name, sizeof entry.name, "%s", PREDEFINED_NAMES[name_index]);
            break;
        case FIELD_CPU:
            if (!several_cpus()) break;
            // Adding the CPU count keeps the sum from going negative: from CPU 0 of two, a step
            // down gives (0 - 1 + 2) % 2 = 1.
            entry.cpu = (entry.cpu + direction + cpu_count()) % cpu_count();
            // The new CPU may have a narrower bus, so the address is cut to it: 12345 becomes 2345
            // on 16 bits.
            entry.address = int(uint32_t(entry.address) & cpu_n_address_mask(entry.cpu));
            break;
        case FIELD_ADDRESS:
            // Unsigned arithmetic with the mask wraps at both ends: one below address 0 is the
            // last address of the bus.
            entry.address = int((uint32_t(entry.address) + uint32_t(direction)) & mask);
            break;
        case FIELD_VALUE: value = (value + direction) & 0xff; break;
        case FIELD_TYPE: entry.type = cheat_type_step(entry.type, direction); break;
        default: break;
        }
    }
    // END adds the offset and HOME takes it away, without wrapping: value 5 becomes 133 and back,
    // type 20 becomes 520 and back. A second press of the same key changes nothing.
    void half_step(int key) {
        const bool up = key == KEY_END;
        if (field == FIELD_VALUE) {
            if (up && value <= 127) value += 128;
            if (!up && value > 127) value -= 128;
        } else if (field == FIELD_TYPE) {
            if (up && entry.type <= 499) entry.type += 500;
            if (!up && entry.type > 499) entry.type -= 500;
        }
    }
    void edit_text(const char *title, char *text) {
        cheat_draw_text(0, 0, edit_y(), "%s", title);
        cheat_edit_line(0, edit_y() + line_h(), text, CHEAT_EDIT_MAX, 0);
        cheat_line_erase(edit_y(), 1);
    }
    void edit_address() {
        cheat_draw_text(0, 0, edit_y(), "Edit Cheat Address:");
        // The typing is done on a copy of the digits. If it is cancelled or holds no hex number,
        // the entry keeps its address; an accepted one is masked to the bus.
        char digits[CHEAT_ADDRESS_DIGITS_MAX + 1];
        std::snprintf(digits, sizeof digits, cheat_address_format(entry.cpu, 0), entry.address);
        unsigned address = 0;
        if (cheat_edit_line(0, edit_y() + line_h(), digits, cheat_address_digits(entry.cpu), 1) ==
                CHEAT_EDIT_ACCEPTED &&
            std::sscanf(digits, "%X", &address) == 1)
            entry.address = int(address & cpu_n_address_mask(entry.cpu));
        cheat_line_erase(edit_y(), 1);
    }
};

} // namespace

void cheat_edit_entry(int index) {
    if (index < 0 || index >= cheat_list_count) return;
    CheatEntry &entry = cheat_list[index];
    // The value field starts from the maximum for a user-value type, because the data of such a
    // cheat is only asked for when it is enabled.
    Editor editor{entry, cheat_type_user_value(entry.type) ? entry.maximum : entry.data};
    editor.redraw_all();
    for (bool editing = true; editing;) {
        const int key = cheat_wait_key();
        switch (key) {
        case KEY_ESC:
        case KEY_TAB:
            cheat_wait_release(key);
            editing = false;
            break;
        case KEY_UP: editor.field = (editor.field + FIELD_COUNT - 1) % FIELD_COUNT; break;
        case KEY_DOWN: editor.field = (editor.field + 1) % FIELD_COUNT; break;
        case KEY_LEFT:
        case KEY_MINUS_PAD: editor.step(-1); break;
        case KEY_RIGHT:
        case KEY_PLUS_PAD: editor.step(1); break;
        case KEY_HOME:
        case KEY_END: editor.half_step(key); break;
        case KEY_ENTER:
            cheat_wait_release(key);
            if (editor.field == FIELD_NAME) editor.edit_text("Edit Cheat Description:", entry.name);
            if (editor.field == FIELD_MORE) editor.edit_text("Edit Cheat More Description:", entry.more);
            break;
        case KEY_F3:
            cheat_wait_release(key);
            if (editor.field == FIELD_ADDRESS) editor.edit_address();
            break;
        case KEY_F10:
            cheat_wait_release(key);
            // The help page takes over the screen, so hints and fields must both be drawn again,
            // not just the fields.
            cheat_help_edit();
            editor.redraw_all();
            break;
        default:
            if (key >= KEY_1 && key <= KEY_8 && editor.field == FIELD_ADDRESS)
                entry.address =
                    int(cheat_address_digit_up(entry.cpu, uint32_t(entry.address), key - KEY_1 + 1));
            break;
        }
        if (editing) editor.draw_fields();
    }
    // The limits are set after the loop because the type may have changed during editing. A
    // user-value cheat of type 62 with 9 in the value field ends with minimum 1, maximum 9 and
    // data 0; other cheats get the value as data and a maximum of 255.
    const int t = entry.type;
    entry.minimum = t == 62 || t == 65 || t == 72 || t == 75 ? 1 : 0;
    if (cheat_type_user_value(t)) {
        entry.maximum = editor.value;
        entry.data = 0;
    } else {
        entry.maximum = 255;
        entry.data = editor.value;
    }
    cheat_screen_clear();
}

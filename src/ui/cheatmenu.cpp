// The cheat engine while a game runs: the per-frame effect of every cheat type with its waiting states,
// the cheats on/off notice, the watch line, the cheat keys of the running game and the cheat main menu.
#include "ui/cheatmenu.h"

#include <cstdio>
#include <cstring>

#include "cpuintrf.h"
#include "driver.h"
#include "inputcodes.h"
#include "machine.h"
#include "osdepend.h"
#include "ui/cheatfile.h"
#include "ui/cheathelp.h"
#include "ui/cheatlist.h"
#include "ui/cheatscreen.h"
#include "ui/cheatsearch.h"
#include "ui/uitext.h"

namespace {

// The cheats on/off notice: frames it still shows.
int toggle_notice_frames;

// The watch line as drawn last, so that it can be erased: its text and where it stood.
char watch_text_drawn[80];
int watch_drawn_x, watch_drawn_y;

// The main menu's item the next opening starts on.
int main_menu_selected;

// Frames a timed cheat waits after acting: types ending in 2, 3, 4 (or watchers 5, 6, 7) wait one, two
// or five seconds' worth of 60 frames.
int wait_frames(int step) {
    static constexpr int frames[] = {60, 120, 300};
    return frames[step];
}

// One active cheat's action for this frame. A cheat that leaves the list takes its slot with it: the one
// that moves into the slot waits for the next frame, as the caller goes on with the next slot.
void act(CheatEntry &c, int slot) {
    const int offset = c.type >= CHEAT_TYPE_WAITING ? CHEAT_TYPE_WAITING : 0;
    const int continuation = c.type - offset >= CHEAT_TYPE_CONTINUATION ? CHEAT_TYPE_CONTINUATION : 0;
    const int base = c.type - offset - continuation;
    // Every frame for the plain writer; any other cheat sits out its counter first.
    if (base != 0 && c.counter > 0) {
        c.counter--;
        return;
    }
    if (!cheat_address_valid(c.cpu, c.address)) return;
    const int byte = cheat_read_byte(c.cpu, c.address);
    auto write = [&](int value) { cheat_write_byte(c.cpu, c.address, value); };
    auto remove = [&] { cheat_active_remove(slot); };
    if (offset == 0) {
        switch (base) {
        case 0: write(c.data); return;
        case 1:
            write(c.data);
            remove();
            return;
        case 2:
        case 3:
        case 4:
            write(c.data);
            c.counter = wait_frames(base - 2);
            return;
        case 5:
        case 6:
        case 7:
            // The game changed the value: it gets it back after a while.
            if (byte != c.data) {
                c.counter = wait_frames(base - 5);
                c.type += CHEAT_TYPE_WAITING;
            }
            return;
        case 8:
        case 9:
        case 10:
        case 11:
            if (byte != c.data) {
                c.backup = byte;
                c.counter = 1;
                c.type += CHEAT_TYPE_WAITING;
            }
            return;
        case 20: write(byte | c.data); return;
        case 21:
            write(byte | c.data);
            remove();
            return;
        case 22:
        case 23:
        case 24:
            write(byte | c.data);
            c.counter = wait_frames(base - 22);
            return;
        case 40: write(byte & ~c.data); return;
        case 41:
            write(byte & ~c.data);
            remove();
            return;
        case 42:
        case 43:
        case 44:
            write(byte & ~c.data);
            c.counter = wait_frames(base - 42);
            return;
        default: break;
        }
        // The value types act only on their own numbers: the editor's 560 to 575 do nothing.
        if (continuation != 0) return;
        if (base >= 60 && base <= 65) {
            c.backup = byte;
            c.counter = 1;
            c.type += CHEAT_TYPE_WAITING;
            return;
        }
        if (base >= 70 && base <= 75) {
            write(c.data);
            remove();
            return;
        }
        return;
    }
    // The waiting states.
    if (base >= 5 && base <= 7) {
        write(c.data);
        c.type -= CHEAT_TYPE_WAITING;
        return;
    }
    if (base >= 8 && base <= 11) {
        // A drop by just the type's step (1 to 4) is the game's own counting and stays.
        if (byte != c.backup - (base - 7)) write(c.data);
        c.type -= CHEAT_TYPE_WAITING;
        return;
    }
    if (continuation == 0 && base >= 60 && base <= 65) {
        if (byte != c.backup) {
            write(c.data);
            remove();
            return;
        }
    }
}

// Width of a watch line in pixels: a blank is half a column, the colour markers take no room.
int watch_text_width(const char *text) {
    const int c = active_machine->ui_char_width;
    int width = 0;
    for (const char *p = text; *p != '\0'; p++) {
        if (*p == '+' || *p == '-') continue;
        width += *p == ' ' ? c / 2 : c;
    }
    return width;
}

// Draws a watch line at the absolute position (x, y), one character an item so that blanks can take half
// a column; with `blank` every character becomes a blank.
void draw_watch_text(const char *text, int x, int y, bool blank) {
    const ActiveMachine &m = *active_machine;
    if (m.screen_bitmap == nullptr || m.ui_font_set == nullptr) return;
    UiTextItem items[80];
    char cells[80][2];
    int count = 0, color = UI_COLOR_NORMAL;
    for (const char *p = text; *p != '\0' && count < 79; p++) {
        if (*p == '+' || *p == '-') {
            color = *p == '+' ? UI_COLOR_INVERSE : UI_COLOR_NORMAL;
            continue;
        }
        cells[count][0] = blank ? ' ' : *p;
        cells[count][1] = '\0';
        items[count] = {cells[count], blank ? UI_COLOR_NORMAL : color, x - m.ui_left, y - m.ui_top};
        count++;
        x += *p == ' ' ? m.ui_char_width / 2 : m.ui_char_width;
    }
    items[count] = {nullptr, 0, 0, 0};
    ui_draw_text_list(items, 0, 0);
}

// Every active cheat in slot order; switching the cheats off stops the rest of the frame's work.
void active_step() {
    for (int slot = 0; slot < active_cheats_count && cheats_enabled; slot++)
        act(active_cheats[slot], slot);
}

} // namespace

void cheat_watches_draw(int erase, int *x, int *y, char *text, int selected) {
    const ActiveMachine &m = *active_machine;
    if (erase && watch_text_drawn[0] != '\0') {
        draw_watch_text(watch_text_drawn, watch_drawn_x, watch_drawn_y, true);
        watch_text_drawn[0] = '\0';
    }
    text[0] = '\0';
    if (!cheat_watches_added || !cheat_watches_shown) return;
    size_t length = 0;
    auto add = [&](const char *piece) {
        const size_t n = std::strlen(piece);
        if (length + n >= 80) return;
        std::memcpy(text + length, piece, n + 1);
        length += n;
    };
    for (int i = 0; i < CHEAT_WATCH_MAX; i++) {
        const CheatWatch &w = cheat_watches[i];
        if (uint32_t(w.address) == cpu_n_address_mask(w.cpu)) continue;
        if (!cheat_address_valid(w.cpu, w.address)) continue;
        const int byte = cheat_read_byte(w.cpu, w.address);
        if (length != 0) add(" ");
        if (i == selected) add("+");
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        add(digits);
        if (i == selected) add("-");
    }
    const int width = watch_text_width(text);
    while (*x > m.ui_left && *x + width > m.ui_left + m.ui_area_width)
        (*x)--;
    draw_watch_text(text, *x, *y, false);
    std::snprintf(watch_text_drawn, sizeof watch_text_drawn, "%s", text);
    watch_drawn_x = *x;
    watch_drawn_y = *y;
}

void cheat_frame_update() {
    char line[80];
    cheat_watches_draw(0, &cheat_watch_x, &cheat_watch_y, line, CHEAT_WATCH_MAX);
    if (cheats_enabled) active_step();
    if (osd_key_pressed_once(UI_KEY_CHEAT_TOGGLE) && active_cheats_count > 0) {
        cheats_enabled = !cheats_enabled;
        toggle_notice_frames = current_spec->frames_per_second / 2;
    }
    if (toggle_notice_frames > 0) {
        if (--toggle_notice_frames > 0) {
            // Drawn without a frame output of its own: the frame's own output shows it.
            char text[16];
            std::snprintf(text, sizeof text, "Cheats %s", cheats_enabled ? "On" : "Off");
            const int length = int(std::strlen(text));
            const UiTextItem items[] = {{text, UI_COLOR_NORMAL,
                                         (cheat_area_width - length * cheat_column_width) / 2,
                                         (cheat_area_height - cheat_line_height) / 2},
                                        {nullptr, 0, 0, 0}};
            ui_draw_text_list(items, 0, 0);
        } else {
            EmuBitmap *screen = active_machine->screen_bitmap;
            osd_clear_bitmap(screen);
            if (screen != nullptr && current_spec->video_update != nullptr)
                current_spec->video_update(screen, 1);
        }
    }
    if (osd_key_pressed_once(KEY_INS)) cheat_watches_shown = true;
    if (osd_key_pressed_once(KEY_DEL)) cheat_watches_shown = false;
    if (osd_key_pressed_once(KEY_HOME)) {
        osd_enable_sound(0);
        cheat_main_menu();
        osd_enable_sound(1);
    }
    if (osd_key_pressed_once(KEY_END)) {
        osd_enable_sound(0);
        cheat_search_continue(0, 0);
        osd_enable_sound(1);
    }
}

void cheat_active_list_draw(int y) {
    const int H = cheat_area_height, h = cheat_line_height;
    cheat_draw_text(0, 0, y, "Active Cheats: %d", active_cheats_count);
    y += 3 * h / 2;
    if (active_cheats_count == 0) {
        cheat_draw_text(0, 0, y, "--- None ---");
        return;
    }
    for (int i = 0; i < active_cheats_count; i++, y += h) {
        if (y > H - 3 * h) {
            cheat_draw_text(0, 0, y, "%c", UI_GLYPH_DOWN_ARROW);
            return;
        }
        cheat_draw_text(0, 0, y, "%-30s", active_cheats[i].name);
    }
}

void cheat_main_menu() {
    static const char *const texts[] = {"Load And/Or Enable A Cheat",
                                        "Start A New Cheat Search",
                                        "Continue Search",
                                        "View Last Results",
                                        "Restore Previous Results",
                                        "Memory Watch",
                                        "",
                                        "General Help",
                                        "",
                                        "Return To Main Menu",
                                        nullptr};
    enum { LIST, SEARCH_START, SEARCH_CONTINUE, RESULTS, RESTORE, WATCH, HELP = 7, RETURN = 9, COUNT = 10 };
    CheatFrameskipOff no_skip;
    const int h = cheat_line_height;
    UiTextItem items[COUNT + 1];
    cheat_menu_layout(texts, items, 3 * h / 2);
    const int list_y = items[COUNT - 1].y + 2 * h;
    cheat_screen_clear();
    cheat_active_list_draw(list_y);
    for (;;) {
        int result = 0;
        bool leave = false;
        cheat_select_menu(&main_menu_selected, items, 0, 0, 0, COUNT - 1, 0, &result);
        if (result == CHEAT_MENU_LEAVE) break;
        if (result != CHEAT_MENU_SELECT) continue;
        switch (main_menu_selected) {
        case LIST: cheat_list_menu(); break;
        case SEARCH_START: cheat_search_start(); break;
        case SEARCH_CONTINUE: cheat_search_continue(1, 0); break;
        case RESULTS: cheat_search_continue(1, 1); break;
        case RESTORE: cheat_search_restore(); break;
        case WATCH: cheat_watch_menu(); break;
        case HELP: cheat_help_general(); break;
        case RETURN:
            main_menu_selected = 0;
            leave = true;
            break;
        default: break;
        }
        if (leave) break;
        cheat_screen_clear();
        cheat_active_list_draw(list_y);
    }
    osd_clear_bitmap(active_machine->screen_bitmap);
    ui_screen_dirty = 1;
}

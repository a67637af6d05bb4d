// The information screens. Their texts are built in strings sized by what they hold, so a long credits
// text or a long list of working clones is shown whole, never cut or written past a buffer.
#include "ui/infoscreens.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

#include "cpuintrf.h"
#include "datafile.h"
#include "dos/frontend.h"
#include "driver.h"
#include "inputcodes.h"
#include "machine.h"
#include "osdepend.h"
#include "sound/sndintrf.h"
#include "ui/uitext.h"

namespace {

// One call yields at most 255 characters, the rest being cut, so long texts are put together from
// several calls. The attribute lets the compiler check the arguments against the format string.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...) {
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

void clear_screen() {
    osd_clear_bitmap(active_machine->screen_bitmap);
}

// Waits for O then K (or LEFT then RIGHT); a K typed before the O does nothing. 1 when the user refused or
// quit, 0 when accepted.
int wait_for_ok() {
    // Once set it stays set, so other keys between the O and the K do no harm. Both tests run in
    // the same pass, O first, so the two keys seen in one frame also count as accepted.
    bool armed = false;
    for (;;) {
        osd_update_frame();
        if (osd_key_pressed_once(UI_KEY_QUIT) || osd_key_pressed_once(UI_KEY_CANCEL) || osd_window_closed())
            return 1;
        if (osd_key_pressed_once(KEY_O) || osd_key_pressed_once(UI_KEY_LEFT)) armed = true;
        if (armed && (osd_key_pressed_once(KEY_K) || osd_key_pressed_once(UI_KEY_RIGHT))) return 0;
    }
}

} // namespace

// Built on the first call and kept for the whole run, so the reference stays valid.
// ui_show_history strips the leading newline and tab by position, so a change to these two
// characters must be made there too.
const std::string &ui_return_line() {
    static const std::string line =
        std::string("\n\t") + UI_GLYPH_RIGHT_ARROW + " Return to Main Menu " + UI_GLYPH_LEFT_ARROW;
    return line;
}

int ui_text_screen_keys(int state) {
    if (osd_key_pressed_once(UI_KEY_SELECT) || osd_key_pressed_once(UI_KEY_QUIT) ||
        osd_key_pressed_once(UI_KEY_CANCEL)) {
        ui_screen_dirty = 1;
        return 0;
    }
    if (osd_key_pressed_once(UI_KEY_SETUP)) {
        ui_screen_dirty = 1;
        return -1;
    }
    return state;
}

namespace {

// The start-up counterpart of ui_text_screen_keys: 1 keeps the caller's loop drawing, 0 ends it.
int start_up_screen_keys() {
    if (osd_key_pressed_once(UI_KEY_ANY)) {
        ui_screen_dirty = 1;
        return 0;
    }
    return 1;
}

} // namespace

int ui_show_disclaimer() {
    // Only someone at a keyboard can accept it; a run without one ends here as refused, and its next
    // start asks again.
    if (!osd_keyboard_installed()) {
        std::fputs(
            "The notice of a game's first run must be accepted by typing OK, and there is no keyboard: "
            "the game does not run.\n",
            stdout);
        return 1;
    }
    ui_draw_message_box(
        "Do not distribute the source code or the executable of ZARV together with ROM images. Doing so "
        "harms the further development of the program and can lead to legal action by the holders of the "
        "rights in those ROM images.\n\n"
        "IF YOU DON'T AGREE WITH THE ABOVE, PRESS ESC.\nIf you agree, type OK.");
    // The box is drawn only once; the frame update inside wait_for_ok brings it to the screen.
    if (wait_for_ok() != 0) return 1;
    clear_screen();
    osd_update_frame();
    return 0;
}

std::string ui_credits_text() {
    const char *credits = current_game->credits != nullptr ? current_game->credits : "";
    return std::string("The following people\ncontributed to this driver:\n\n") + credits;
}

int ui_show_credits(int state) {
    if (state == 0) {
        ui_draw_message_box((ui_credits_text() + "\n\tPress any key").c_str());
        return start_up_screen_keys();
    }
    ui_draw_message_box((ui_credits_text() + ui_return_line()).c_str());
    return ui_text_screen_keys(state);
}

void ui_credits_until_key() {
    // Without a keyboard no key will come: the screen is shown once.
    while (ui_show_credits(0) != 0 && osd_keyboard_installed() && !osd_window_closed())
        osd_update_frame();
    clear_screen();
    osd_update_frame();
}

// An empty string means no notice at all, and ui_show_known_problems tests for it.
std::string ui_known_problems_text() {
    const GameEntry &game = *current_game;
    if (game.flags == 0) return "";
    std::string text = "There are known problems with this game:\n\n";
    if (game.flags & GAME_IMPERFECT_COLORS) text += "The colors aren't 100% accurate.\n";
    if (game.flags & GAME_WRONG_COLORS) text += "The colors are completely wrong.\n";
    if (game.flags & GAME_IMPERFECT_SOUND) text += "The sound emulation isn't 100% accurate.\n";
    if (game.flags & GAME_NO_SOUND) text += "The game lacks sound.\n";
    if (game.flags & GAME_NOT_WORKING) {
        // Assigned, not appended: for a game that does not work, the heading and the colour and
        // sound lines gathered so far are dropped.
        text = "THIS GAME DOESN'T WORK PROPERLY";
        const GameEntry *main_set = game.clone_of != nullptr ? game.clone_of : &game;
        bool heading = false;
        for (GameEntry **g = game_list; *g != nullptr; g++) {
            // Keeps the working members of the game's family, the main set included. If main set A
            // and clone C are broken and clone B works, only B is listed; the running game drops
            // out by its own flag.
            if ((*g != main_set && (*g)->clone_of != main_set) || ((*g)->flags & GAME_NOT_WORKING)) continue;
            // Written at the first match only, so a family without a working set gets no heading.
            if (!heading) text += "\n\nThere are clones of this game which work. They are:\n\n";
            heading = true;
            text += std::string((*g)->name) + "\n";
        }
    }
    return text;
}

int ui_show_known_problems() {
    const std::string problems = ui_known_problems_text();
    // Without a keyboard no key will come: the notices are shown once each and the game runs.
    const bool keyboard = osd_keyboard_installed() != 0;
    if (!problems.empty()) {
        ui_draw_message_box((problems + "\n\nType OK to continue").c_str());
        if (keyboard && wait_for_ok() != 0) return 1;
        if (!keyboard) osd_update_frame();
    }
    clear_screen();
    // Each pass draws the information again and then shows it. Without a keyboard the loop ends
    // after one frame, and only a closed window returns 1 from here.
    while (ui_show_game_info(0) != 0) {
        if (osd_window_closed()) return 1;
        osd_update_frame();
        if (!keyboard) break;
    }
    clear_screen();
    for (int i = 0; i < 4; i++)
        osd_update_frame();
    return 0;
}

std::string ui_game_info_text() {
    const GameEntry &game = *current_game;
    const MachineSpec &spec = *current_spec;
    std::string text = format("%s\n%s %s\n\nCPU:\n", game.description, game.year, game.manufacturer);
    // The list ends at the first dummy entry or at MAX_CPU; the index is tested first, so a full
    // table is not read past its end.
    for (int i = 0; i < MAX_CPU && cpu_type_of(spec.cpu[i].cpu_type) != CPU_DUMMY; i++) {
        const MachineCpu &cpu = spec.cpu[i];
        // The clock is in Hz. The six-digit padding keeps the fraction right: 3072000 gives 3 and
        // 72000, printed as 3.072000 and not 3.72000.
        text += format("%s %d.%06d MHz", cpu_type_name(cpu.cpu_type), cpu.cpu_clock / 1000000,
                       cpu.cpu_clock % 1000000);
        if (cpu.cpu_type & CPU_FLAG_AUDIO) text += " (sound)";
        text += "\n";
    }
    text += "\nSound";
    if (spec.sound_attributes & SOUND_STEREO) text += " (stereo)";
    text += ":\n";
    for (int i = 0; i < MAX_SOUND && spec.sound[i].type != SOUND_DUMMY; i++) {
        const SoundChipEntry *chip = &spec.sound[i];
        // A count of 0 prints no prefix, and a clock of 0 below leaves out the frequency.
        if (sound_num(chip) != 0) text += format("%dx", sound_num(chip));
        text += sound_name(chip);
        if (sound_clock(chip) != 0)
            text += format(" %d.%06d MHz", sound_clock(chip) / 1000000, sound_clock(chip) % 1000000);
        text += "\n";
    }
    if (spec.video_attributes & VIDEO_IS_VECTOR) {
        text += "\nVector Game\n";
    } else {
        // Both bounds belong to the visible area: 0 to 287 makes 288 pixels.
        const int width = spec.visible_area.max_x - spec.visible_area.min_x + 1;
        const int height = spec.visible_area.max_y - spec.visible_area.min_y + 1;
        // On a 4:3 screen a pixel's width to height is 4 * height to 3 * width, reduced here by
        // the common divisor. For 288 x 224 that is 896:864, divided by 32 to give 28:27. The
        // divisor is 0 only when both sizes are 0, which the tests below catch.
        const int divisor = std::gcd(4 * height, 3 * width);
        text += "\nScreen resolution:\n";
        text += format("%d x %d (%s) %d Hz\npixel aspect ratio %d:%d\n", width, height,
                       (game.orientation & ORIENT_SWAP_XY) ? "V" : "H", spec.frames_per_second,
                       divisor != 0 ? 4 * height / divisor : 0, divisor != 0 ? 3 * width / divisor : 0);
        text += format("%d colors ", spec.total_colors);
        // The 16-bit flag is tested first, so a game with both flags is shown as 16-bit, not as
        // dynamic.
        if (spec.video_attributes & VIDEO_NEEDS_16BIT)
            text += "(16-bit required)\n";
        else if (spec.video_attributes & VIDEO_MODIFIES_PALETTE)
            text += "(dynamic)\n";
        else
            text += "(static)\n";
    }
    return text;
}

int ui_show_game_info(int state) {
    if (state == 0) {
        const ActiveMachine &m = *active_machine;
        // At start-up the whole area is covered before the message box is drawn; the menu screen
        // draws only the box.
        ui_draw_box(0, 0, m.ui_area_width, m.ui_area_height);
        ui_draw_message_box(
            (ui_game_info_text() + "\n\tOQNZARV " + VERSION_TEXT + "\n\tPress any key").c_str());
        return start_up_screen_keys();
    }
    ui_draw_message_box((ui_game_info_text() + ui_return_line()).c_str());
    return ui_text_screen_keys(state);
}

namespace {

constexpr int HISTORY_BUFFER_SIZE = 8192;
char *history_text; // held while the history screen shows a text
// Takes the values 0, 2, 3 and up. At 1 the up arrow would merely replace the first line and
// nothing would move, so the keys step over it.
int history_scroll;

// Breaks the text at blanks so no line is wider than `width`; a line without a blank ends the wrapping.
void wrap_in_place(char *text, int width) {
    // The number of characters already on the current line. Breaks replace blanks, so the text
    // never grows and stays within its buffer.
    int column = 0;
    char *last_blank = nullptr;
    for (char *p = text; *p != '\0'; p++) {
        if (*p == '\n') {
            column = 0;
            last_blank = nullptr;
            continue;
        }
        if (column >= width) {
            if (*p == ' ') {
                *p = '\n';
                column = 0;
                last_blank = nullptr;
                continue;
            }
            if (last_blank == nullptr) return;
            *last_blank = '\n';
            // The characters after the new break, without the current one, which is counted below.
            // With width 10, "hello brave" breaks at the blank in position 5 when p is at 10; that
            // leaves 4, and the final e makes 5.
            column = int(p - last_blank - 1);
            last_blank = nullptr;
        }
        if (*p == ' ') last_blank = p;
        column++;
    }
}

// The null pointer is also the signal for ui_show_history to load the text again.
void drop_history() {
    delete[] history_text;
    history_text = nullptr;
}

} // namespace

void ui_draw_scrolled_text(int *scroll, int width, int lines, const char *text) {
    const ActiveMachine &m = *active_machine;
    const int c = m.ui_char_width, h = m.ui_char_height;
    if (c <= 0 || h <= 0 || lines <= 0) return;
    const int box_width = (width + 1) * c;
    const int left = std::max((m.ui_area_width - box_width) / 2, 0);
    // Each line takes one and a half character heights, with half a height as top margin. With
    // 8-pixel characters, two lines need 28 pixels and start at 4 and 16.
    const int box_height = (3 * lines + 1) * h / 2;
    const int top = (m.ui_area_height - box_height) / 2;
    ui_draw_box(left, top, box_width, box_height);

    // A line is stored only when its newline is met, so text after the last newline is not shown
    // and callers must end theirs with one.
    std::vector<std::string> text_lines;
    std::string line;
    for (const char *p = text; *p != '\0'; p++) {
        if (*p == '\n') {
            text_lines.push_back(line);
            line.clear();
        } else {
            line += *p;
        }
    }
    const int count = int(std::count(text, text + std::strlen(text), '\n'));
    int p = *scroll;
    if (p > 0) {
        if (lines < count) {
            // The up arrow takes a line of the box, and this must come before the limit is worked
            // out. With 30 lines of text in a box of 10, the limit is 30 - 9 = 21, which shows the
            // last nine lines. As the text is longer than the box, the limit is at least 2.
            lines--;
            p = std::min(p, count - lines);
        } else {
            p = 0;
        }
    }
    *scroll = p;
    static const char up_arrow[] = {UI_GLYPH_UP_ARROW, 0}, down_arrow[] = {UI_GLYPH_DOWN_ARROW, 0};
    // The items point into text_lines, so that list must be complete before the first item is
    // added and must outlive the draw call.
    std::vector<UiTextItem> items;
    int i = 0;
    if (p > 0)
        items.push_back({up_arrow, UI_COLOR_NORMAL, (m.ui_area_width - c) / 2, top + (3 * i++ + 1) * h / 2});
    const bool more_below = count - p > lines;
    // The down arrow takes the last line of the box, so one line of text fewer is shown.
    const int shown = more_below ? lines - 1 : lines;
    for (int n = 0; n < shown && p + n < int(text_lines.size()); n++) {
        const std::string &l = text_lines[size_t(p + n)];
        const int y = top + (3 * i++ + 1) * h / 2;
        if (!l.empty() && l[0] == '\t')
            items.push_back({l.c_str() + 1, UI_COLOR_NORMAL, (m.ui_area_width - int(l.size()) * c) / 2, y});
        else
            items.push_back({l.c_str(), UI_COLOR_NORMAL, left + c / 2, y});
    }
    if (more_below)
        items.push_back({down_arrow, UI_COLOR_NORMAL, (m.ui_area_width - c) / 2, top + (3 * i + 1) * h / 2});
    items.push_back({nullptr, 0, 0, 0});
    ui_draw_text_list(items.data(), 0, 0);
}

int ui_show_history(int state) {
    const ActiveMachine &m = *active_machine;
    const int c = m.ui_char_width, h = m.ui_char_height;
    // The box height formula of ui_draw_scrolled_text solved for the lines: a height of 224 with
    // 8-pixel characters gives 440 / 24 = 18.
    const int width = m.ui_area_width / c - 3, max_lines = (2 * m.ui_area_height - h) / (3 * h);
    const std::string closing = "\n\t" + ui_return_line().substr(2) + "\n";
    if (history_text == nullptr) {
        history_text = new char[HISTORY_BUFFER_SIZE];
        // Holds back the bytes of the closing line, which is added after the wrapping so that it
        // is never broken itself.
        const int room = HISTORY_BUFFER_SIZE - int(closing.size());
        if (datafile_load_game_text(current_game, history_text, room) != 0) {
            // Searched again on the next frame.
            drop_history();
            ui_draw_message_box(("\tHistory not available\n" + ui_return_line()).c_str());
        } else {
            history_scroll = 0;
            wrap_in_place(history_text, width);
            std::strcat(history_text, closing.c_str());
        }
    }
    if (history_text != nullptr) ui_draw_scrolled_text(&history_scroll, width, max_lines - 8, history_text);
    if (osd_key_pressed_repeat(UI_KEY_UP, 4) && history_scroll > 0)
        history_scroll = history_scroll == 2 ? 0 : history_scroll - 1;
    if (osd_key_pressed_repeat(UI_KEY_DOWN, 4)) history_scroll = history_scroll == 0 ? 2 : history_scroll + 1;
    const int next = ui_text_screen_keys(state);
    // Leaving by any key frees the text; the next opening loads it afresh and starts at the top.
    if (next != state) drop_history();
    return next;
}

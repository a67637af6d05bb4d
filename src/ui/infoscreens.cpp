// The information screens. Their texts are built in strings sized by what they hold, so a long credits
// text or a long list of working clones is shown whole, never cut or written past a buffer.
#include "ui/infoscreens.h"

#include <cstdarg>
#include <cstdio>
#include <numeric>

#include "cpuintrf.h"
#include "dos/frontend.h"
#include "driver.h"
#include "inputcodes.h"
#include "machine.h"
#include "osdepend.h"
#include "sound/sndintrf.h"
#include "ui/uitext.h"

namespace {

const std::string return_line =
    std::string("\n\t") + UI_GLYPH_RIGHT_ARROW + " Return to Main Menu " + UI_GLYPH_LEFT_ARROW;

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
    bool armed = false;
    for (;;) {
        osd_update_frame();
        if (osd_key_pressed_once(UI_KEY_QUIT) || osd_key_pressed_once(UI_KEY_CANCEL) || osd_window_closed())
            return 1;
        if (osd_key_pressed_once(KEY_O) || osd_key_pressed_once(UI_KEY_LEFT)) armed = true;
        if (armed && (osd_key_pressed_once(KEY_K) || osd_key_pressed_once(UI_KEY_RIGHT))) return 0;
    }
}

// The keys of a menu-mode text screen: back to the menu, close everything, or stay.
int menu_screen_keys(int state) {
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

int start_up_screen_keys() {
    if (osd_key_pressed_once(UI_KEY_ANY)) {
        ui_screen_dirty = 1;
        return 0;
    }
    return 1;
}

} // namespace

int ui_show_disclaimer() {
    ui_draw_message_box(
        "Do not distribute the source code or the executable of ZARV together with ROM images. Doing so "
        "harms the further development of the program and can lead to legal action by the holders of the "
        "rights in those ROM images.\n\n"
        "IF YOU DON'T AGREE WITH THE ABOVE, PRESS ESC.\nIf you agree, type OK.");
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
    ui_draw_message_box((ui_credits_text() + return_line).c_str());
    return menu_screen_keys(state);
}

void ui_credits_until_key() {
    while (ui_show_credits(0) != 0 && !osd_window_closed())
        osd_update_frame();
    clear_screen();
    osd_update_frame();
}

std::string ui_known_problems_text() {
    const GameEntry &game = *current_game;
    if (game.flags == 0) return "";
    std::string text = "There are known problems with this game:\n\n";
    if (game.flags & GAME_IMPERFECT_COLORS) text += "The colors aren't 100% accurate.\n";
    if (game.flags & GAME_WRONG_COLORS) text += "The colors are completely wrong.\n";
    if (game.flags & GAME_IMPERFECT_SOUND) text += "The sound emulation isn't 100% accurate.\n";
    if (game.flags & GAME_NO_SOUND) text += "The game lacks sound.\n";
    if (game.flags & GAME_NOT_WORKING) {
        text = "THIS GAME DOESN'T WORK PROPERLY";
        const GameEntry *main_set = game.clone_of != nullptr ? game.clone_of : &game;
        bool heading = false;
        for (GameEntry **g = game_list; *g != nullptr; g++) {
            if ((*g != main_set && (*g)->clone_of != main_set) || ((*g)->flags & GAME_NOT_WORKING)) continue;
            if (!heading) text += "\n\nThere are clones of this game which work. They are:\n\n";
            heading = true;
            text += std::string((*g)->name) + "\n";
        }
    }
    return text;
}

int ui_show_known_problems() {
    const std::string problems = ui_known_problems_text();
    if (!problems.empty()) {
        ui_draw_message_box((problems + "\n\nType OK to continue").c_str());
        if (wait_for_ok() != 0) return 1;
    }
    clear_screen();
    while (ui_show_game_info(0) != 0) {
        if (osd_window_closed()) return 1;
        osd_update_frame();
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
    for (int i = 0; i < MAX_CPU && cpu_type_of(spec.cpu[i].cpu_type) != CPU_DUMMY; i++) {
        const MachineCpu &cpu = spec.cpu[i];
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
        if (sound_num(chip) != 0) text += format("%dx", sound_num(chip));
        text += sound_name(chip);
        if (sound_clock(chip) != 0)
            text += format(" %d.%06d MHz", sound_clock(chip) / 1000000, sound_clock(chip) % 1000000);
        text += "\n";
    }
    if (spec.video_attributes & VIDEO_IS_VECTOR) {
        text += "\nVector Game\n";
    } else {
        const int width = spec.visible_area.max_x - spec.visible_area.min_x + 1;
        const int height = spec.visible_area.max_y - spec.visible_area.min_y + 1;
        const int divisor = std::gcd(4 * height, 3 * width);
        text += "\nScreen resolution:\n";
        text += format("%d x %d (%s) %d Hz\npixel aspect ratio %d:%d\n", width, height,
                       (game.orientation & ORIENT_SWAP_XY) ? "V" : "H", spec.frames_per_second,
                       divisor != 0 ? 4 * height / divisor : 0, divisor != 0 ? 3 * width / divisor : 0);
        text += format("%d colors ", spec.total_colors);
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
        ui_draw_box(0, 0, m.ui_area_width, m.ui_area_height);
        ui_draw_message_box(
            (ui_game_info_text() + "\n\tOQNZARV " + VERSION_TEXT + "\n\tPress any key").c_str());
        return start_up_screen_keys();
    }
    ui_draw_message_box((ui_game_info_text() + return_line).c_str());
    return menu_screen_keys(state);
}

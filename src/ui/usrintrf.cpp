// The per-frame user interface: keys, setup menu, sliders' state, notices and the pause loop. The menu
// and its screens run one step a frame while the game goes on underneath; pausing holds the emulation in
// a loop of its own that keeps showing the picture.
#include "ui/usrintrf.h"

#include <cstdio>
#include <cstring>

#include "cpuintrf.h"
#include "dos/video.h"
#include "dos/video_mode.h"
#include "drivers/neogeo.h"
#include "drivers/neogeo_combo.h"
#include "drivers/neogeo_state.h"
#include "inptport.h"
#include "inputcodes.h"
#include "machine.h"
#include "osdepend.h"
#include "ui/cheatmenu.h"
#include "ui/gfxviewer.h"
#include "ui/infoscreens.h"
#include "ui/setupscreens.h"
#include "ui/sliders.h"

int quick_state_slot;

namespace {

bool neogeo_machine_running() {
    const MachineSpec *spec = current_spec;
    return spec == &neogeo_mgd2_machine || spec == &neogeo_mvs_machine || spec == &neogeo_mvs16_machine ||
           spec == &neogeo_raster_machine;
}

SetupMenuItem menu_items[MAX_SETUP_MENU_ITEMS];
const char *menu_texts[MAX_SETUP_MENU_ITEMS + 1];
int menu_count;

int setup_menu_state;
int sliders_state;
int remembered_position; // what state -1 reopens within a run: item | screen state << 8

char notice_text[80];
int notice_frames_left;
int save_slot_counter; // frames the save-slot notice has been shown, 0 when it is not

bool shift_held() {
    return osd_key_down(KEY_LSHIFT) || osd_key_down(KEY_RSHIFT);
}

// The game has an analog control; one that only cheats may use counts only with the cheat option.
bool game_has_analog_control() {
    const InputPort *ports =
        active_machine->input_ports != nullptr ? active_machine->input_ports : current_game->input_ports;
    for (const InputPort *p = ports; p != nullptr && (p->type & IPT_KIND_MASK) != IPT_END; p++) {
        const uint32_t kind = p->type & IPT_KIND_MASK;
        if (kind < IPT_PADDLE || kind > IPT_AD_STICK_Y) continue;
        if ((p->type & IPF_CHEAT) && !game_options.cheat) continue;
        return true;
    }
    return false;
}

void add_item(const char *text, int action) {
    if (menu_count == MAX_SETUP_MENU_ITEMS) return;
    menu_items[menu_count] = {text, action};
    menu_texts[menu_count] = text;
    menu_count++;
    menu_texts[menu_count] = nullptr;
}

void close_menu() {
    ui_screen_dirty = 1;
}

// The screen of a setup menu item, called with its screen state.
int run_screen(int action, int screen_state) {
    switch (action) {
    case UI_MENU_CREDITS: return ui_show_credits(screen_state);
    case UI_MENU_GAME_INFO: return ui_show_game_info(screen_state);
    case UI_MENU_HISTORY: return ui_show_history(screen_state);
    case UI_MENU_DIP_SWITCHES: return ui_setup_dip_switches(screen_state);
    case UI_MENU_DEFAULT_KEYS: return ui_setup_default_keys(screen_state);
    case UI_MENU_DEFAULT_JOYSTICK: return ui_setup_default_joystick(screen_state);
    case UI_MENU_GAME_KEYS: return ui_setup_game_keys(screen_state);
    case UI_MENU_GAME_JOYSTICK: return ui_setup_game_joystick(screen_state);
    case UI_MENU_ANALOG: return ui_setup_analog(screen_state);
    case UI_MENU_CALIBRATE: return ui_calibrate_joysticks(screen_state);
    case UI_MENU_BOOKKEEPING: return ui_show_bookkeeping(screen_state);
    default: return 0;
    }
}

// The cheat menu holds the emulation while it is open.
void run_cheat_menu() {
    osd_enable_sound(0);
    // The ENTER that chose the item must not act inside the cheat menu.
    while (osd_key_down(UI_KEY_SELECT) && !osd_window_closed())
        osd_update_frame();
    cheat_main_menu();
    osd_enable_sound(1);
}

// Step 7 of a frame (and of a pause pass): the setup menu, or the keys that end the run or open it.
// Returns 1 to end the emulation.
int step_setup_menu() {
    if (setup_menu_state != 0) {
        setup_menu_state = ui_setup_menu_step(setup_menu_state);
        return 0;
    }
    if (osd_key_pressed_once(UI_KEY_CANCEL)) return 1;
    if (osd_key_pressed_once(UI_KEY_SETUP)) {
        setup_menu_state = -1;
        if (sliders_state != 0) {
            sliders_state = 0;
            ui_screen_dirty = 1;
        }
        setup_menu_state = ui_setup_menu_step(setup_menu_state);
    }
    return 0;
}

// Step 8: the sliders.
void step_sliders() {
    if (sliders_state == 0) {
        if (!osd_key_pressed_once(UI_KEY_SLIDERS)) return;
        sliders_state = -1;
        if (setup_menu_state != 0) {
            setup_menu_state = 0; // its remembered position stays
            ui_screen_dirty = 1;
        }
    }
    sliders_state = ui_sliders_step(sliders_state);
}

void redraw_game_if_needed() {
    profiler_switch(PROFILER_VIDEO);
    if (ui_screen_dirty || full_refresh_pending) {
        EmuBitmap *screen = active_machine->screen_bitmap;
        osd_clear_bitmap(screen);
        ui_screen_dirty = 0;
        if (screen != nullptr && current_spec->video_update != nullptr)
            current_spec->video_update(screen, full_refresh_pending);
        full_refresh_pending = 0;
    }
    profiler_switch(PROFILER_END);
}

// Holds the emulation, dimmed and silent, until the pause key is pressed again. Returns 1 to end the
// emulation.
int pause_loop() {
    osd_enable_sound(0);
    const int brightness = osd_get_brightness();
    osd_set_brightness(int(brightness * 0.65));
    // Both keys are P: the press that paused must be released before a press can resume.
    bool pause_key_released = false;
    int result = 0;
    for (;;) {
        redraw_game_if_needed();
        // A closed window ends the run from the pause as it does from a frame.
        if (osd_key_pressed_once(UI_KEY_QUIT) || osd_window_closed()) {
            result = 1;
            break;
        }
        if (step_setup_menu() != 0) {
            result = 1;
            break;
        }
        step_sliders();
        if (notice_frames_left > 0) ui_draw_notice(notice_text);
        osd_update_frame();
        if (!pause_key_released) pause_key_released = !osd_key_down(UI_KEY_PAUSE);
        if (pause_key_released && osd_key_pressed_once(UI_KEY_RESUME)) break;
    }
    osd_enable_sound(1);
    osd_set_brightness(brightness);
    return result;
}

} // namespace

void ui_setup_menu_build() {
    menu_count = 0;
    menu_texts[0] = nullptr;
    add_item("Dip Switches", UI_MENU_DIP_SWITCHES);
    add_item("Keys (this game)", UI_MENU_GAME_KEYS);
    add_item("Joystick (this game)", UI_MENU_GAME_JOYSTICK);
    add_item("Keys (defaults)", UI_MENU_DEFAULT_KEYS);
    add_item("Joystick (defaults)", UI_MENU_DEFAULT_JOYSTICK);
    if (game_has_analog_control()) add_item("Analog Controls", UI_MENU_ANALOG);
    if (osd_joystick_installed()) add_item("Calibrate Joysticks", UI_MENU_CALIBRATE);
    add_item("Bookkeeping Info", UI_MENU_BOOKKEEPING);
    add_item("Credits", UI_MENU_CREDITS);
    add_item("Game Information", UI_MENU_GAME_INFO);
    add_item("Game History", UI_MENU_HISTORY);
    if (game_options.cheat) add_item("Cheat", UI_MENU_CHEAT);
    add_item("Reset Game", UI_MENU_RESET);
    add_item("Return to Game", UI_MENU_RETURN);
}

void ui_run_init() {
    ui_setup_menu_build();
    setup_menu_state = 0;
    remembered_position = 0;
    ui_sliders_build();
    sliders_state = 0;
}

int ui_setup_menu_step(int state) {
    if (menu_count == 0) return 0;
    int position = state == -1 ? remembered_position : state - 1;
    int item = position & 0xff;
    if (item >= menu_count) item = 0;
    const int screen_state = position >> 8;

    if (screen_state != 0) {
        const int result = run_screen(menu_items[item].action, screen_state);
        if (result == 0) return ui_overlay_state(item, 0);
        if (result == -1) {
            // The next press of the setup key reopens this very screen in this state.
            remembered_position = position;
            return 0;
        }
        return ui_overlay_state(item, result);
    }

    ui_draw_menu(menu_texts, nullptr, nullptr, item, 0);
    if (osd_key_pressed_repeat(UI_KEY_DOWN, 8)) item = (item + 1) % menu_count;
    if (osd_key_pressed_repeat(UI_KEY_UP, 8)) item = (item + menu_count - 1) % menu_count;
    position = item;
    if (osd_key_pressed_once(UI_KEY_SELECT)) {
        switch (menu_items[item].action) {
        case UI_MENU_RESET: request_machine_reset(); break;
        case UI_MENU_RETURN:
            remembered_position = 0;
            close_menu();
            return 0;
        case UI_MENU_CHEAT: run_cheat_menu(); break;
        default:
            ui_screen_dirty = 1;
            position = item | 1 << 8;
            break;
        }
    }
    if (osd_key_pressed_once(UI_KEY_QUIT) || osd_key_pressed_once(UI_KEY_CANCEL) ||
        osd_key_pressed_once(UI_KEY_SETUP)) {
        remembered_position = position;
        close_menu();
        return 0;
    }
    return position + 1;
}

int ui_frame_update() {
    if (save_slot_counter != 0) {
        if (++save_slot_counter > 9) save_slot_counter = 0;
        char text[32];
        std::snprintf(text, sizeof text, "Save Slot %d", quick_state_slot);
        ui_draw_string(text, 0, 0);
    }
    if (osd_key_pressed_once(UI_KEY_SAVE_STATE)) {
        if (shift_held()) {
            if (quick_state_slot > 0) quick_state_slot--;
            save_slot_counter = 1;
        } else {
            neogeo_save_state();
        }
    }
    if (osd_key_pressed_once(UI_KEY_LOAD_STATE)) {
        if (shift_held()) {
            if (quick_state_slot < 999) quick_state_slot++;
            save_slot_counter = 1;
        } else {
            neogeo_load_state();
        }
    }
    if (osd_key_pressed_repeat(UI_KEY_SNAPSHOT, 1)) osd_save_snapshot();
    if (game_options.cheat) cheat_frame_update();
    if (osd_key_pressed_once(UI_KEY_QUIT)) return 1;
    if (step_setup_menu() != 0) return 1;
    step_sliders();
    if (osd_key_pressed_once(UI_KEY_RESET)) request_machine_reset();
    if (osd_key_pressed_once(UI_KEY_PAUSE) && pause_loop() != 0) return 1;
    if (notice_frames_left > 0) {
        ui_draw_notice(notice_text);
        if (--notice_frames_left == 0) ui_screen_dirty = 1;
    }
    if (osd_key_pressed_once(UI_KEY_GFX_VIEWER)) {
        osd_enable_sound(0);
        ui_gfx_viewer();
        osd_enable_sound(1);
    }
    // The Neo Geo's button 5-8 and autofire settings live in its setting ports, which the user can change
    // from the setup menu at any frame. Other machines' rows 9-12 and 22-25 are not those buttons.
    if (neogeo_machine_running()) read_autofire_combo_settings();
    return 0;
}

void ui_show_message(const char *text) {
    std::snprintf(notice_text, sizeof notice_text, "%s", text);
    notice_frames_left = 2 * current_spec->frames_per_second;
}

const char *ui_shown_message() {
    return notice_frames_left > 0 ? notice_text : nullptr;
}

void ui_draw_notice(const char *text) {
    const ActiveMachine &m = *active_machine;
    const int c = m.ui_char_width, h = m.ui_char_height;
    const int length = int(std::strlen(text));
    ui_draw_box((m.ui_area_width - (length + 2) * c) / 2, m.ui_area_height - 3 * h, (length + 2) * c, 2 * h);
    const UiTextItem items[] = {
        {text, UI_COLOR_NORMAL, (m.ui_area_width - length * c) / 2, m.ui_area_height - 5 * h / 2},
        {nullptr, 0, 0, 0}};
    ui_draw_text_list(items, 0, 0);
}

int ui_setup_menu_state() {
    return setup_menu_state;
}

int ui_sliders_state() {
    return sliders_state;
}

const SetupMenuItem *ui_setup_menu_items() {
    return menu_items;
}

int ui_setup_menu_count() {
    return menu_count;
}

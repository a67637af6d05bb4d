// The life cycle of one emulated machine: building it before the display exists, running it with its
// display until the user quits, tearing it down in reverse order, and the once-a-frame road out of the
// emulation. Owns the one ActiveMachine record and the running game and spec.
#include "machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cpuintrf.h"
#include "drawgfx.h"
#include "driver.h"
#include "drivers/neogeo_combo.h"
#include "errorlog.h"
#include "inptport.h"
#include "inputcfg.h"
#include "memory.h"
#include "osdepend.h"
#include "palette.h"
#include "romload.h"
#include "samples.h"
#include "scheduler.h"
#include "sound/sndintrf.h"
#include "tilemap.h"
#include "ui/cheatfile.h"
#include "ui/infoscreens.h"
#include "ui/uitext.h"
#include "ui/usrintrf.h"

namespace {

ActiveMachine the_machine;

// A run prints at most one failure message: the first step that fails says why, the callers stay quiet.
bool failure_reported;

void report_failure(const char *message) {
    if (failure_reported) return;
    std::fputs(message, stdout);
    failure_reported = true;
}

// With exactly one flip bit set, a quarter turn makes the two flips trade places.
uint32_t exchange_flips(uint32_t orientation) {
    uint32_t flips = orientation & (ORIENT_FLIP_X | ORIENT_FLIP_Y);
    return flips == ORIENT_FLIP_X || flips == ORIENT_FLIP_Y ? orientation ^ (ORIENT_FLIP_X | ORIENT_FLIP_Y)
                                                            : orientation;
}

// The options in this order, so "ror" with "flipx" gives the rotated picture mirrored.
void apply_orientation_options() {
    uint32_t &game = active_machine->orientation;
    uint32_t &text = active_machine->ui_text_orientation;
    game = current_game->orientation;
    text = 0;
    if (game_options.norotate) game = 0;
    if (game_options.ror) {
        game = exchange_flips(game) ^ (ORIENT_SWAP_XY | ORIENT_FLIP_X);
        text = exchange_flips(text) ^ (ORIENT_SWAP_XY | ORIENT_FLIP_X);
    }
    if (game_options.rol) {
        game = exchange_flips(game) ^ (ORIENT_SWAP_XY | ORIENT_FLIP_Y);
        text = exchange_flips(text) ^ (ORIENT_SWAP_XY | ORIENT_FLIP_Y);
    }
    if (game_options.flipx) {
        game ^= ORIENT_FLIP_X;
        text ^= ORIENT_FLIP_X;
    }
    if (game_options.flipy) {
        game ^= ORIENT_FLIP_Y;
        text ^= ORIENT_FLIP_Y;
    }
}

void free_input_copy() {
    std::free(active_machine->input_ports);
    active_machine->input_ports = nullptr;
}

// The working copy of the game's input list, end row included.
int copy_input_ports() {
    const InputPort *ports = current_game->input_ports;
    if (ports == nullptr) return 0;
    size_t rows = 1;
    while ((ports[rows - 1].type & 0xff) != IPT_END)
        rows++;
    active_machine->input_ports = static_cast<InputPort *>(std::malloc(rows * sizeof(InputPort)));
    if (active_machine->input_ports == nullptr) return 1;
    std::memcpy(active_machine->input_ports, ports, rows * sizeof(InputPort));
    return 0;
}

// The op-code decode hook fills a fresh region of region 0's size, which becomes CPU 0's op-code region.
int make_opcode_region() {
    ActiveMachine &m = *active_machine;
    int slot = 0;
    while (slot < MAX_MEMORY_REGIONS && m.memory_region[slot] != nullptr)
        slot++;
    if (slot == MAX_MEMORY_REGIONS) return 1; // the ROM list left no region free
    uint8_t *block =
        static_cast<uint8_t *>(std::malloc(m.memory_region_length[0] > 0 ? m.memory_region_length[0] : 1));
    if (block == nullptr) return 1;
    m.memory_region[slot] = block;
    m.memory_region_length[slot] = m.memory_region_length[0];
    active_opcode_region = block;
    opcode_region_cpu = 0;
    current_game->opcode_decode_hook();
    return 0;
}

// Regions the ROM list marks for disposal are needed only until the video and sound have started.
void dispose_marked_regions() {
    int region = 0;
    for (const RomModule *row = current_game->rom;
         row != nullptr && (row->name != nullptr || row->offset != 0); row++) {
        if (!rom_is_region(*row)) continue;
        if ((rom_region_flags(*row) & ROM_REGION_DISPOSE) && region < MAX_MEMORY_REGIONS) {
            std::free(active_machine->memory_region[region]);
            active_machine->memory_region[region] = nullptr;
        }
        region++;
    }
}

// Undoes init_display: graphics sets, UI font, display, palette tables.
void close_display() {
    for (GfxSet *&set : active_machine->gfx) {
        free_gfx_set(set);
        set = nullptr;
    }
    free_gfx_set(active_machine->ui_font_set);
    active_machine->ui_font_set = nullptr;
    active_machine->screen_bitmap = nullptr;
    osd_close_display();
    palette_free_tables();
}

// Decodes the machine's graphics sets into the gfx slots; 1 when a set cannot be made. A set whose region is
// missing or too short for its layout stays empty (it draws nothing) rather than being read out of bounds.
int decode_graphics_sets() {
    ActiveMachine &m = *active_machine;
    const GfxDecodeEntry *entry = current_spec->gfx_decode;
    for (int i = 0; entry != nullptr && i < MAX_GFX_ELEMENTS && entry[i].memory_region != -1; i++) {
        const GfxDecodeEntry &e = entry[i];
        const bool known = e.memory_region >= 0 && e.memory_region < MAX_MEMORY_REGIONS;
        const uint8_t *base = known ? m.memory_region[e.memory_region] : nullptr;
        if (base == nullptr || !gfx_layout_fits(e.layout, e.start, m.memory_region_length[e.memory_region])) {
            logerror("graphics set %d: region %d does not hold its layout, left empty\n", i, e.memory_region);
            continue;
        }
        GfxSet *set = m.gfx[i] = decode_gfx_set(base + e.start, e.layout);
        if (set == nullptr) return 1;
        if (m.color_table != nullptr) {
            // Colour codes whose entries would run past the colour table are left out.
            const int64_t room = current_spec->color_table_length - int64_t(e.color_start);
            const int64_t fit = room > 0 ? room / set->color_granularity : 0;
            set->colortable = m.color_table + (room > 0 ? e.color_start : 0);
            set->color_codes = int(std::min<int64_t>(e.color_codes, fit));
        }
    }
    return 0;
}

} // namespace

ActiveMachine *active_machine = &the_machine;
const GameEntry *current_game;
MachineSpec *current_spec;

int input_settings_found;
int full_refresh_pending;
int ui_screen_dirty;
int (*frame_quit_hook)();
OsdFile *input_record_file;
OsdFile *input_playback_file;

int emulate_game_entry(const GameEntry *game) {
    failure_reported = false;
    // The error log is the process-wide error_log the platform opened; the recordings are ours to keep.
    input_record_file = game_options.record;
    input_playback_file = game_options.playback;
    current_game = active_machine->game = game;
    current_spec = active_machine->spec = game->machine;
    load_combos_and_options();
    active_machine->sample_rate = game_options.samplerate;
    active_machine->sample_bits = game_options.samplebits;
    apply_orientation_options();

    if (init_machine_emulation() != 0) {
        report_failure("Unable to initialize machine emulation\n");
        return 1;
    }
    if (osd_open_devices() != 0) {
        report_failure("Unable to initialize system\n");
        free_machine_resources();
        return 1;
    }
    int result = 0;
    if (run_machine_emulation() != 0) {
        report_failure("Unable to start machine emulation\n");
        result = 1;
    }
    osd_close_devices();
    free_machine_resources();
    return result;
}

int emulate_game(int game_index) {
    return emulate_game_entry(game_list[game_index]);
}

namespace {
// The samples live from the ROM load to the end of the run, or go with a start that fails after them.
void drop_samples() {
    free_samples(active_machine->sample_list);
    active_machine->sample_list = nullptr;
}
} // namespace

int init_machine_emulation() {
    ActiveMachine &m = *active_machine;
    if (copy_input_ports() != 0) return 1;
    if (readroms() != 0) {
        free_input_copy();
        return 1;
    }
    active_ram_base = active_opcode_region = m.memory_region[current_spec->cpu[0].memory_region];
    if (current_game->rom_decode_hook != nullptr) current_game->rom_decode_hook();
    if (current_game->opcode_decode_hook != nullptr && make_opcode_region() != 0) {
        free_input_copy();
        return 1;
    }
    m.sample_list = load_samples(current_game->sample_names, current_game->name);
    if (cpu_init() != 0) {
        free_input_copy();
        drop_samples();
        return 1;
    }
    input_settings_found = input_settings_load();
    if (!memory_init()) {
        free_input_copy();
        drop_samples();
        return 1;
    }
    if (current_game->game_init != nullptr) current_game->game_init();
    return 0;
}

int init_display() {
    for (GfxSet *&set : active_machine->gfx)
        set = nullptr;
    active_machine->ui_font_set = nullptr;
    // Each step undoes on failure with close_display() and returns 1:
    if (palette_alloc_tables() != 0 || decode_graphics_sets() != 0) {
        close_display();
        return 1;
    }
    active_machine->screen_bitmap = osd_open_display(current_spec->screen_width, current_spec->screen_height,
                                                     current_spec->video_attributes);
    if (active_machine->screen_bitmap == nullptr) {
        close_display();
        return 1;
    }
    active_machine->ui_font_set = ui_font_build();
    if (active_machine->ui_font_set == nullptr) {
        close_display();
        return 1;
    }
    palette_setup();
    return 0;
}

namespace {

// The screens before the emulation: on a game's first run the notice the user must accept and the credits,
// then on every run the known problems and the game information. False when the user quit at one of them.
bool start_up_screens_passed() {
    if (!input_settings_found) {
        if (ui_show_disclaimer() != 0) return false;
        ui_credits_until_key();
    }
    return ui_show_known_problems() == 0;
}

} // namespace

int run_machine_emulation() {
    if (init_display() != 0) {
        report_failure("Unable to initialize display\n");
        return 1;
    }
    tilemap_module_start();
    int result = 0;
    if (current_spec->video_start != nullptr && current_spec->video_start() != 0) {
        report_failure("Unable to start video emulation\n");
        result = 1;
    } else if (sound_start() != 0) {
        report_failure("Unable to start audio emulation\n");
        // Undo what did start: the chips that came up and the video.
        sound_stop();
        if (current_spec->video_stop != nullptr) current_spec->video_stop();
        result = 1;
    } else {
        dispose_marked_regions();
        // A user who quits at a start-up screen leaves no settings file, so a first run asks again.
        if (start_up_screens_passed()) {
            ui_run_init();
            if (game_options.cheat) cheat_init();
            cpu_run();
            if (game_options.cheat) cheat_stop();
            input_settings_save();
        }
        sound_stop();
        if (current_spec->video_stop != nullptr) current_spec->video_stop();
    }
    tilemap_module_stop();
    close_display();
    return result;
}

int frame_update() {
    sound_update();
    if (!osd_frame_is_skipped()) {
        profiler_switch(PROFILER_VIDEO);
        if (ui_screen_dirty) {
            osd_clear_bitmap(active_machine->screen_bitmap);
            ui_screen_dirty = 0;
        }
        // Until a display is open there is no bitmap to draw into.
        if (active_machine->screen_bitmap != nullptr && current_spec->video_update != nullptr)
            current_spec->video_update(active_machine->screen_bitmap, full_refresh_pending);
        full_refresh_pending = 0;
        profiler_switch(PROFILER_END);
    }
    // The user's quit ends the run without the frame's output; so does a headless run's or a test's hook.
    if (ui_frame_update() != 0) return 1;
    if (frame_quit_hook != nullptr && frame_quit_hook()) return 1;
    // Closing the game window ends the run as the quit key does.
    if (osd_window_closed()) return 1;
    osd_update_frame();
    return 0;
}

int hiscores_allowed() {
    // A recording or its replay must start from the same state every time.
    if (input_record_file != nullptr || input_playback_file != nullptr) return 0;
    // A score reached with cheats is not the game's to keep.
    if (cheat_was_used) return 0;
    return 1;
}

void free_machine_resources() {
    ActiveMachine &m = *active_machine;
    drop_samples();
    memory_shutdown();
    for (int i = 0; i < MAX_MEMORY_REGIONS; i++) {
        std::free(m.memory_region[i]);
        m.memory_region[i] = nullptr;
        m.memory_region_length[i] = 0;
    }
    free_input_copy();
}

void reset_frame_state() {
    if (!hiscores_loaded && current_game->hiscore_read != nullptr)
        hiscores_loaded = current_game->hiscore_read();
    update_input_ports();
    refill_interrupts_left();
}

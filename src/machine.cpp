// The life cycle of one emulated machine: building it before the display exists, running it with its
// display until the user quits, tearing it down in reverse order, and the once-a-frame road out of the
// emulation. Owns the one ActiveMachine record and the running game and spec.
#include "machine.h"

#include "driver.h"
#include "scheduler.h"

namespace {
ActiveMachine the_machine;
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

int frame_update() {
    // sound_update() here once the sound system exists
    // Unless osd_frame_is_skipped() (once the frame output exists), the frame is drawn:
    {
        // profiler_switch(PROFILER_VIDEO) once the profiler exists
        if (ui_screen_dirty) {
            // osd_clear_bitmap(screen_bitmap) here once the display exists
            ui_screen_dirty = 0;
        }
        // Until a display is open there is no bitmap to draw into.
        if (active_machine->screen_bitmap != nullptr && current_spec->video_update != nullptr)
            current_spec->video_update(active_machine->screen_bitmap, full_refresh_pending);
        full_refresh_pending = 0;
        // profiler_switch(PROFILER_END)
    }
    // ui_frame_update() decides here once the user interface exists (non-zero: quit, without frame output);
    // until then a headless run's hook does.
    if (frame_quit_hook != nullptr && frame_quit_hook()) return 1;
    // osd_update_frame() here once the frame output exists
    return 0;
}

int hiscores_allowed() {
    // A recording or its replay must start from the same state every time.
    if (input_record_file != nullptr || input_playback_file != nullptr) return 0;
    // ... and 0 once cheat_was_used is set, when the cheat engine exists
    return 1;
}

void reset_frame_state() {
    if (!hiscores_loaded && current_game->hiscore_read != nullptr)
        hiscores_loaded = current_game->hiscore_read();
    // update_input_ports() here once the input ports exist
    refill_interrupts_left();
}

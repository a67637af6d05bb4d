// The life cycle of one emulated machine: build, run, tear down, and the once-a-frame road out of the
// emulation to sound, video, user interface and platform.
#pragma once

struct GameEntry;

int emulate_game(int game_index);
// emulate_game for a game record rather than a game_list index: what emulate_game runs, and the way in
// for tests that bring machines of their own.
int emulate_game_entry(const GameEntry* game);
int init_machine_emulation();
int run_machine_emulation();
int init_display();
int frame_update();
int hiscores_allowed();
void free_machine_resources();
void reset_frame_state();

struct OsdFile;

extern int input_settings_found;
// The run's input recording and its replay (the platform opens them), or NULL.
extern OsdFile* input_record_file;
extern OsdFile* input_playback_file;
extern int full_refresh_pending;
extern int ui_screen_dirty;

// Asked after every frame while no user interface can end the run: a headless run or a test sets it to end
// the emulation (non-zero result) after the frame it wants. NULL means "go on".
extern int (*frame_quit_hook)();

// The platform interface: everything the emulation core and the drivers ask of the platform layer goes
// through the osd_ functions declared here, so a test can run a machine on the real platform layer or on
// a headless one. GameOptions, the run's options, is filled by the platform before the machine starts.
#pragma once

#include <cstdint>
#include <cstdio>

struct OsdFile;

// A bitmap the emulation draws into: 8 or 16 bits a pixel, all rows in one owned block. Bitmaps wider than
// 64 pixels keep 8 spare pixels on every side that tile and sprite drawers may write into; the row stride
// is line[1] - line[0].
struct EmuBitmap {
    int32_t width;
    int32_t height;
    int32_t depth;
    uint8_t *block;
    uint8_t **line;
};

enum OsdFileType : int {
    OSD_FILE_ROM = 1,
    OSD_FILE_SAMPLE = 2,
    OSD_FILE_HISCORE = 3,
    OSD_FILE_CONFIG = 4,
    OSD_FILE_INPUT_LOG = 5,
    OSD_FILE_STATE = 6,
    OSD_FILE_ARTWORK = 7,
};

// Every option of the run after zarv.cfg and the command line are read; read-only once the game starts.
struct GameOptions {
    FILE *errorlog;
    OsdFile *record;
    OsdFile *playback;
    int32_t debug;
    int8_t cheat;
    int32_t samplerate;
    int32_t samplebits;
    int8_t samples;
    int32_t norotate;
    int32_t ror;
    int32_t rol;
    int32_t flipx;
    int32_t flipy;
    int32_t beam;    // 16.16 fixed point
    int32_t flicker; // 0..255
    int8_t translucency;
    int8_t antialias;
    int8_t artwork;
};

extern GameOptions game_options;

// The Neo Geo driver's own options, read with the others before the game starts.
struct NeogeoOptions {
    int clock;             // main CPU clock in MHz
    int altloader;         // alternative sprite ROM loader
    int force16;           // 16-bit colour for the machine
    int eagle;             // Eagle 2x scaling
    int nosfix;            // clear the fix-layer ROM after loading
    const char *savepath;  // quick-state directory
    const char *combopath; // combo-file directory
};

extern NeogeoOptions neogeo_options;

// --- File layer ---
// Opens a file of the user's or a game's for reading ("r" or "rb"), only when it is a regular file: a
// folder, device, named pipe or socket in its place would read without end or wait for a writer, so it is
// named on the console and refused as a missing file would be (NULL, errno EINVAL). A named pipe cannot
// hold the open up either.
FILE *osd_fopen_regular(const char *path, const char *mode);
OsdFile *osd_fopen(const char *game, const char *filename, int filetype, int write);
// osd_fopen of a ROM image that the reader has `room` bytes for: a zip member that claims more is loaded
// only that far, while osd_fsize gives its whole length and osd_fcrc the archive's CRC-32 of it, so the
// length check still reports it and an archive that inflates to gigabytes costs no more than the room.
OsdFile *osd_fopen_rom(const char *game, const char *filename, unsigned int room);
int osd_fread(OsdFile *file, void *buffer, int length);
int osd_fwrite(OsdFile *file, const void *buffer, int length);
int osd_fread_swap16(OsdFile *file, void *buffer, int length);
int osd_fwrite_swap16(OsdFile *file, void *buffer, int length);
int osd_fseek(OsdFile *file, int offset, int whence);
void osd_fclose(OsdFile *file);
int osd_fsize(OsdFile *file);
uint32_t osd_fcrc(OsdFile *file);
int osd_fchecksum(const char *game, const char *filename, unsigned int *length, unsigned int *sum);
int osd_locate_set(const char *setname, int type);
// A user file named in full (a quick state) opened for writing as the typed user files are: its folder is
// made, the bytes go to a temporary name, and osd_fclose puts the file in place only when every write,
// the flush and the close went through. NULL when it cannot be created (the failure is said).
OsdFile *osd_fopen_user_file(const char *path);
// Says a problem with a user file where the user looks: the console, the on-screen notice, the error log.
void osd_report_file_problem(const char *text);

// The ROM loader's progress line. A non-zero result aborts the load.
int osd_show_rom_loading(const char *name, int current, int total);

// The wait after a "Press return" line: reads one character from standard input; goes on at end of input,
// and without a terminal it does not wait for input that is not there yet.
void osd_wait_for_return();

// --- Devices around a run ---
int osd_open_devices();
void osd_close_devices();

// --- Keyboard, joysticks and mouse (codes of inputcodes.h) ---
int osd_key_down(int code);                      // non-zero while held
int osd_key_pressed_once(int code);              // non-zero once per press
int osd_key_pressed_repeat(int code, int speed); // once per press, then again while held
int osd_scan_new_key();                          // a key pressed since it was last reported, else 0
int osd_wait_key();
int osd_wait_key_copy();
int osd_key_reserved(int code);
const char *osd_key_name(int code);
const char *osd_joy_name(int code);
int osd_joy_down(int code);
void osd_poll_joysticks();
int osd_joystick_installed();
void osd_joy_calibrate_start();
const char *osd_joy_calibrate_prompt(); // NULL when no joystick needs calibrating any more
void osd_joy_calibrate_step();
void osd_joy_calibrate_save();
void osd_mouse_delta(int player, int *dx, int *dy);
void osd_analog_joy(int player, int *x, int *y);
void osd_set_led(int led, int on);
// Non-zero once the user closed the game window, or the process was asked to stop (an interrupt or a
// termination waiting for the run's end): the run and every loop waiting for a key end as by the quit key.
int osd_window_closed();
// Zero when the run found no keyboard (no display, the library's stub driver): no key will ever come.
int osd_keyboard_installed();

// --- Bitmaps, display and palette pens ---
EmuBitmap *osd_alloc_bitmap(int width, int height, int depth);
void osd_free_bitmap(EmuBitmap *bitmap);
void osd_clear_bitmap(EmuBitmap *bitmap);
EmuBitmap *osd_open_display(int width, int height, uint32_t attributes);
void osd_close_display();
void osd_mark_dirty(int x1, int y1, int x2, int y2);
// Fills pens with count pens for the colours given (RGB triplets; NULL for the direct 32768-colour map).
void osd_map_palette(int count, const uint8_t *colors, uint16_t *pens);
void osd_modify_pen(int pen, uint8_t red, uint8_t green, uint8_t blue);
void osd_get_pen_rgb(int pen, uint8_t *red, uint8_t *green, uint8_t *blue);
// Gamma and brightness (percent) of the pens an 8-bit screen shows; on a 16-bit screen they stay as they are.
void osd_set_gamma(float gamma);
float osd_get_gamma();
void osd_set_brightness(int brightness);
int osd_get_brightness();
// Writes the shown picture to the next free PCX file name of the game in the snapshot directory.
void osd_save_snapshot();

// --- Frame output ---
int osd_frame_is_skipped();
void osd_update_frame();

// --- Audio output ---
// One frame's buffer of a stream channel (0..15), played in the same frame; the data must stay valid until
// then. Pan STREAM_PAN_CENTER 0, STREAM_PAN_LEFT 1, STREAM_PAN_RIGHT 2; volume 0..100 (above 100 a 0..255
// scale).
void osd_queue_stream_8bit(int channel, const void *data, int length, int frequency, int volume, int pan);
void osd_queue_stream_16bit(int channel, const void *data, int length, int frequency, int volume, int pan);
// One-shot or looping samples on a channel's voice.
void osd_play_sample_8bit(int channel, const void *data, int length, int frequency, int volume, int loop);
void osd_play_sample_16bit(int channel, const void *data, int length, int frequency, int volume, int loop);
void osd_stop_sample(int channel);
void osd_restart_sample(int channel);
// frequency or volume -1 leaves that setting as it is.
void osd_adjust_sample(int channel, int frequency, int volume);
// 1 stopped, 0 playing, -1 when sound is off or the channel is above 15.
int osd_sample_stopped(int channel);
// Master volume as attenuation in dB, 0 down to -32.
void osd_set_master_volume_db(int db);
int osd_get_master_volume_db();
// 0 mutes the sound; non-zero gives back the master volume.
void osd_enable_sound(int on);

// --- Profiler ---
// Categories that the time between two switches is charged to; PROFILER_END leaves the current one and
// gives the time back to the category it interrupted. Calls return at once unless the profiler option is on.
enum ProfilerCategory : int {
    PROFILER_END = -1,
    PROFILER_CPU1 = 0,
    PROFILER_CPU2,
    PROFILER_CPU3,
    PROFILER_CPU4,
    PROFILER_VIDEO,
    PROFILER_BLIT,
    PROFILER_SOUND,
    PROFILER_TIMER_CALLBACK,
    PROFILER_EXTRA,
    PROFILER_USER1,
    PROFILER_USER2,
    PROFILER_USER3,
    PROFILER_USER4,
    PROFILER_PROFILER,
    PROFILER_IDLE,
    PROFILER_TOTAL,
};
void profiler_switch(int category);

// The display's shared state: which part of the screen bitmap is shown where and how, the dirty maps of
// 16x16 cells, the 8-bit shadow palette with its gamma and brightness, and the bitmaps the emulation draws
// into. The mode choice, the blitters and the frame output all work from this one record.
#pragma once

#include <cstdint>

#include "osdepend.h"

struct DisplayState {
    int gfx_width, gfx_height; // screen mode size; 0 and 0: still to be chosen
    int vesa;                  // 1 VESA mode, 0 tweaked VGA mode, -1 to be chosen
    uint32_t display_card;     // VESA driver to try first
    int depth;                 // colour depth asked for: 8 or 16
    int scanlines;
    int pixel_double; // each bitmap pixel 2 wide and 2 high (-1 to be chosen)
    int double_rows;  // each bitmap line twice, pixels 1 wide
    int triple_width; // each pixel 3 wide and 2 high (800x600)
    int quad_width;   // each pixel 4 wide and 3 high (1024x768)
    int skiplines, skipcolumns;
    int gfx_display_lines, gfx_display_columns;
    int display_xoffset, display_yoffset;
    int dirty_mode;
    int vector_game;
    int auto_size;
    int refresh_choice; // tweaked modes: VGA clock select 0..3
    int video_rate;     // frame rate the throttle aims at
    int display_open;
    void (*update_screen)();
    // The visible area in display orientation, which scrolling keeps the shown area inside.
    int area_min_x, area_min_y, area_width, area_height;
};

extern DisplayState display_state;

// The dirty maps: cell (column c, row r) is byte r x DIRTY_MAP_STRIDE + c and stands for the 16x16 square
// at (16c, 16r) of the shown area. Sized for shown areas up to 4096x4096 pixels, so that every area a
// screen mode can show, rotated or not, stays inside them.
constexpr int DIRTY_MAP_STRIDE = 256;
constexpr int DIRTY_MAP_ROWS = 256;
constexpr int DIRTY_MAP_SIZE = DIRTY_MAP_STRIDE * DIRTY_MAP_ROWS;
extern uint8_t *dirty_new; // marked while this frame is drawn
extern uint8_t *dirty_old; // marked while the previous frame was drawn
// Exchanges the two maps and clears the new one (after each blit).
void swap_dirty_maps();
// Sets every cell of a map to value.
void fill_dirty_map(uint8_t *map, uint8_t value);

// The 8-bit shadow palette: colours as the game set them, a changed flag per pen, one pens-changed flag.
struct ShadowPalette {
    uint8_t rgb[256][3];
    uint8_t changed[256];
    int pens_changed;
};
extern ShadowPalette shadow_palette;
// Flags every pen for upload at the next frame output.
void flag_all_pens();

// The screen bitmap while the display is open (else NULL) and the depth it has or will have.
EmuBitmap *display_screen_bitmap();
void set_display_screen_bitmap(EmuBitmap *bitmap);
int display_screen_depth();

// Starts the display state afresh for a game: gamma from the option, brightness 100, no screen bitmap.
void reset_display_state();

// The colour table of the user interface's font as the palette mapping set it: background and foreground
// of the normal colour, then of the inverse colour.
extern uint16_t ui_colors[4];

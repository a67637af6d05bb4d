// Display modes: the choice of a tweaked VGA or a VESA mode for the game's visible area, setting it
// (register list by register list for the tweaked modes), where the shown part of the screen bitmap goes
// on the screen, the blitter that copies it, opening and closing the display, and snapshots.
#pragma once

#include <cstdint>

struct VgaRegister {
    uint16_t port;
    uint8_t index;
    uint8_t value;
};

constexpr int VGA_REGISTER_LIST_LENGTH = 25;
constexpr int VGA_REGISTER_LIST_COUNT = 14;
// Lists 1..14 at indexes 0..13.
extern const VgaRegister vga_register_lists[VGA_REGISTER_LIST_COUNT][VGA_REGISTER_LIST_LENGTH];

struct TweakedMode {
    int width, height;
    int list;    // 1..8
    int refresh; // default refresh_choice, -1 none
    bool scanlines;
};
extern const TweakedMode tweaked_modes[8];

void choose_display_mode();
// 1 on success, 0 on failure (the reason printed).
int set_video_mode();
void adjust_display(int min_x, int min_y, int max_x, int max_y);
void fit_stretched_display(int max_width, int max_height, int *width, int *height);

// The register list the last tweaked mode set wrote (1..14), 0 for none.
int current_register_list();

void vga_unlock_crtc();
void vga_write_register(uint16_t port, uint8_t index, uint8_t value);
void vga_write_register_list(const VgaRegister *list);

void clear_screen();

// The update_screen stub of a display that is not open: it only logs.
void update_screen_before_open();

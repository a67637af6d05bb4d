// The PC screen the platform draws to, as this host gives it: the VGA frame memory of the tweaked modes
// or a VESA-style surface of the mode's size, each shown in a window of the graphics library's windowed
// X11 driver once a frame, with the 256-entry hardware palette (6-bit DAC values) uploaded in one batch.
// Where no window can be opened the surfaces stay off-screen: drawing, frame output and snapshots work
// the same, and one console line says so.
#pragma once

#include <cstdint>

// Packs 8-bit components into a pixel of the current 16-bit screen format, and back.
uint16_t host_pack_rgb(uint8_t red, uint8_t green, uint8_t blue);
void host_unpack_rgb(uint16_t pixel, uint8_t *red, uint8_t *green, uint8_t *blue);
// The significant bits of a 16-bit pixel: 16 (5-6-5) until a mode set settles for 15 (5-5-5).
int host_color_bits();
void host_set_color_bits(int bits);

// Where a blitter writes: pitch bytes from one screen line to the next, width x height pixels.
struct HostSurface {
    uint8_t *base;
    int pitch;
    int width, height;
    int bytes_per_pixel;
};

// Shows the VGA frame memory with the geometry the VGA registers give (call after the registers are set).
// Always succeeds: without a window the frame memory stays off-screen.
void host_show_vga(int gfx_width);
// Sets a VESA-style mode: a surface of width x height pixels at bits 8, 15 or 16, shown in a window of
// that size. Returns 0, or -1 with *error naming why (a size no surface can have).
int host_set_vesa_mode(uint32_t card, int width, int height, int bits, const char **error);
// The mode set used by the VESA series; a test may put one of its own here to make modes fail.
extern int (*host_vesa_mode_set)(uint32_t card, int width, int height, int bits, const char **error);
// The name of what shows the picture: the library's window driver, or the off-screen surface.
const char *host_driver_name();
// Back to "text mode": the window closes and the surfaces are released.
void host_close_screen();
bool host_window_open();
// Set once the console line about the off-screen screen has been printed (it is printed once a process;
// test programs set it beforehand to keep their captured output to what they test).
extern bool off_screen_line_printed;

HostSurface host_surface();

// The hardware palette: 6-bit components per entry, uploaded to the window at the next present.
void host_set_color(int index, uint8_t red, uint8_t green, uint8_t blue);
void host_get_color(int index, uint8_t *red, uint8_t *green, uint8_t *blue);
// Shows the current surface in the window (nothing when off-screen).
void host_present();

// Waits for the next vertical retrace: the next tick of the mode's refresh rate on the 1193180 Hz clock.
void host_wait_retrace();
double host_refresh_hz();

// Writes width x height pixels of the current surface from (x, y), or of the 8-bit rows given, to a PCX
// file through the graphics library with the hardware palette. Returns 0 on success.
int host_save_surface_pcx(const char *path, int x, int y, int width, int height);
int host_save_rows_pcx(const char *path, const uint8_t *const *rows, int width, int height, int depth);

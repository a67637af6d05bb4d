// The PC screen through the graphics library: the VGA frame memory or a VESA-style surface, the hardware
// palette, the window they are shown in once a frame, the retrace clock, the 16-bit pixel formats and the
// PCX writer.
#include "dos/host/vga_screen.h"

#include <allegro.h>

#include <cstdio>
#include <cstring>

#include "dos/host/allegro_start.h"
#include "dos/host/clock.h"
#include "dos/host/vga.h"

namespace {

// Holds only 15 or 16, since host_set_color_bits turns any other value into 16. Packing, unpacking
// and 16-bit PCX rows all read their pixel layout from here.
int color_bits = 16;

// Selects what host_present shows and which memory host_surface hands out; under NONE,
// host_surface returns a null base.
enum class Kind { NONE, VGA, VESA };
Kind kind = Kind::NONE;

BITMAP *surface;       // VESA: the mode's pixels; blitters write into it
BITMAP *window_buffer; // the window's pixels at the window's depth, before they go to the window
bool window_open;
bool window_failed; // tried once and failed: the rest of the process runs off-screen
int window_depth;
int vga_line_bytes; // what the blitters use as the VGA line length (the mode's width)

// Components are masked to 6 bits on the way in. The graphics library's own palettes use the same
// 0-63 scale, so PCX files take these values unscaled.
uint8_t dac[256][3];
uint32_t window_pen[256]; // the palette as window pixels
// Pens depend on both the palette and the window depth, so a colour change and a newly opened
// window each set this.
bool palette_dirty = true;

double refresh_hz = 60.0;
// Clock tick of the last mode set; retraces are counted in whole periods from here.
int64_t retrace_origin;

// A window that shows a VESA mode at 60 Hz, like the monitors these modes were set for.
constexpr double WINDOW_REFRESH_HZ = 60.0;

// The failure is recorded before the early return, so it holds even when the line was already
// marked as printed.
void say_off_screen() {
    window_failed = true;
    if (off_screen_line_printed) return;
    off_screen_line_printed = true;
    std::fputs("No display could be opened: the game runs with an off-screen screen.\n", stdout);
    std::fflush(stdout);
}

// Opens (or re-opens at a new size) the library's window; false when there is none to be had.
bool open_window(int width, int height) {
    if (window_failed || start_allegro() != ALLEGRO_STARTED) {
        say_off_screen();
        return false;
    }
    const int desktop = desktop_color_depth();
    // The desktop's depth goes first and the others are fallbacks. A desktop depth outside the
    // four handled ones, such as 8, is skipped by the test below.
    const int depths[] = {desktop, 32, 16, 15, 24};
    for (int depth : depths) {
        if (depth != 15 && depth != 16 && depth != 24 && depth != 32) continue;
        set_color_depth(depth);
        if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, width, height, 0, 0) == 0) {
            window_depth = depth;
            window_buffer = create_bitmap_ex(depth, width, height);
            // The window exists at this point but cannot be drawn through, so no further depth is
            // tried and the code after the loop goes back to text mode.
            if (window_buffer == nullptr) break;
            clear_to_color(screen, 0);
            window_open = true;
            palette_dirty = true;
            return true;
        }
    }
    if (window_buffer != nullptr) destroy_bitmap(window_buffer);
    window_buffer = nullptr;
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    say_off_screen();
    return false;
}

void close_window() {
    if (window_buffer != nullptr) destroy_bitmap(window_buffer);
    window_buffer = nullptr;
    if (window_open) set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    window_open = false;
}

void release_surface() {
    if (surface != nullptr) destroy_bitmap(surface);
    surface = nullptr;
}

// Repeats the top two bits at the bottom so that the full range is reached: 63 gives 252 | 3 =
// 255, 32 gives 128 | 2 = 130, and 0 stays 0.
uint8_t expand6(uint8_t v) {
    return uint8_t((v << 2) | (v >> 4));
}

void refresh_window_pens() {
    if (!palette_dirty) return;
    palette_dirty = false;
    for (int i = 0; i < 256; i++)
        window_pen[i] =
            uint32_t(makecol_depth(window_depth, expand6(dac[i][0]), expand6(dac[i][1]), expand6(dac[i][2])));
}

template <typename Pixel> void put_pixels(uint8_t *out, int x, uint32_t value, int count) {
    Pixel *p = reinterpret_cast<Pixel *>(out) + x;
    for (int i = 0; i < count; i++)
        p[i] = Pixel(value);
}

// One window line of pixels through the palette, each source pixel `repeat` window pixels wide.
template <typename Pixel>
void convert_line(uint8_t *out, const uint8_t *frame, uint32_t offset, uint32_t wrap, int pixels,
                  int repeat) {
    Pixel *p = reinterpret_cast<Pixel *>(out);
    for (int x = 0; x < pixels; x++) {
        // wrap is a bit mask, not a length. With 0xffff, offset 65530 plus x 10 is 65540, which
        // reads byte 4, so a picture running past the end of frame memory continues at its start.
        const Pixel v = Pixel(window_pen[frame[(offset + uint32_t(x)) & wrap]]);
        for (int r = 0; r < repeat; r++)
            *p++ = v;
    }
}

void convert_line_any(uint8_t *out, const uint8_t *frame, uint32_t offset, uint32_t wrap, int pixels,
                      int repeat) {
    switch (window_depth) {
    case 32: convert_line<uint32_t>(out, frame, offset, wrap, pixels, repeat); break;
    // Three-byte pixels have no integer type to go through the template, so they are stored a byte
    // at a time, lowest first. Depths 15 and 16 share the default case because both take two
    // bytes.
    case 24:
        for (int x = 0; x < pixels; x++) {
            const uint32_t v = window_pen[frame[(offset + uint32_t(x)) & wrap]];
            for (int r = 0; r < repeat; r++, out += 3) {
                out[0] = uint8_t(v);
                out[1] = uint8_t(v >> 8);
                out[2] = uint8_t(v >> 16);
            }
        }
        break;
    default: convert_line<uint16_t>(out, frame, offset, wrap, pixels, repeat); break;
    }
}

void clear_line(uint8_t *out, int pixels) {
    // Rounding up gives 2 bytes for depth 15 and 3 for depth 24.
    std::memset(out, 0, size_t(pixels) * size_t((window_depth + 7) / 8));
}

// The VGA picture as a monitor shows it: every pixel two dots wide; each frame-memory row on two window
// lines, the second left black where the mode shows the row on a single scan line.
void present_vga() {
    // Read anew at each present, so register changes made after the window opened, such as a new
    // start address, show in the next frame.
    const VgaGeometry g = vga_geometry();
    const int width = window_buffer->w, height = window_buffer->h;
    for (int y = 0; y < height; y++) {
        uint8_t *out = window_buffer->line[y];
        const int row = y / 2;
        if (!g.chained_256 || row >= g.rows || (g.lines_per_row == 1 && (y & 1))) {
            clear_line(out, width);
            continue;
        }
        // The window keeps the size it was opened with. If the registers now describe a wider
        // line, it is cut to what fits; if a narrower one, the rest is blacked below.
        const int pixels = g.width * 2 <= width ? g.width : width / 2;
        convert_line_any(out, vga_frame_memory, g.start + uint32_t(row) * uint32_t(g.line_bytes),
                         VGA_FRAME_MEMORY_SIZE - 1, pixels, 2);
        if (pixels * 2 < width) {
            const int bpp = (window_depth + 7) / 8;
            std::memset(out + pixels * 2 * bpp, 0, size_t(width - pixels * 2) * size_t(bpp));
        }
    }
    blit(window_buffer, screen, 0, 0, 0, 0, width, height);
}

void present_vesa() {
    if (surface == nullptr) return;
    if (bitmap_color_depth(surface) == 8) {
        // 8-bit pixels need the palette, so they go through window_buffer. The all-ones mask means
        // no wrapping.
        for (int y = 0; y < surface->h; y++)
            convert_line_any(window_buffer->line[y], surface->line[y], 0, 0xffffffffu, surface->w, 1);
        blit(window_buffer, screen, 0, 0, 0, 0, surface->w, surface->h);
    } else {
        // The library converts between its pixel formats.
        blit(surface, screen, 0, 0, 0, 0, surface->w, surface->h);
    }
}

// A refused size leaves the old surface in place, but once past that check the old one is released
// first, so a failed allocation leaves none.
int library_vesa_mode_set(uint32_t, int width, int height, int bits, const char **error) {
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) {
        *error = "Unsupported screen size";
        return -1;
    }
    start_allegro();
    release_surface();
    surface = create_bitmap_ex(bits, width, height);
    if (surface == nullptr) {
        *error = "Not enough memory";
        return -1;
    }
    // A new bitmap's memory is not cleared by the library.
    clear_to_color(surface, 0);
    return 0;
}

} // namespace

bool off_screen_line_printed;

int (*host_vesa_mode_set)(uint32_t card, int width, int height, int bits,
                          const char **error) = library_vesa_mode_set;

int host_color_bits() {
    return color_bits;
}
void host_set_color_bits(int bits) {
    color_bits = bits == 15 ? 15 : 16;
}

uint16_t host_pack_rgb(uint8_t red, uint8_t green, uint8_t blue) {
    return uint16_t(makecol_depth(color_bits, red, green, blue));
}

// Components come back scaled to 8 bits, but the low bits dropped in packing are lost, so a round
// trip can change a value slightly.
void host_unpack_rgb(uint16_t pixel, uint8_t *red, uint8_t *green, uint8_t *blue) {
    *red = uint8_t(getr_depth(color_bits, pixel));
    *green = uint8_t(getg_depth(color_bits, pixel));
    *blue = uint8_t(getb_depth(color_bits, pixel));
}

// gfx_width sets only the blitters' line length; the window size and refresh rate come from the
// registers. After vga_set_standard_mode they give 320 pixels by 200 rows, so a 640x400 window,
// and 25175000 / (800 * 449), about 70.09 Hz.
void host_show_vga(int gfx_width) {
    release_surface();
    close_window();
    kind = Kind::VGA;
    vga_line_bytes = gfx_width > 0 ? gfx_width : 320;
    const VgaGeometry g = vga_geometry();
    refresh_hz = g.refresh_hz > 0 ? g.refresh_hz : WINDOW_REFRESH_HZ;
    retrace_origin = clock_ticks();
    if (g.width > 0 && g.rows > 0) open_window(g.width * 2, g.rows * 2);
}

int host_set_vesa_mode(uint32_t card, int width, int height, int bits, const char **error) {
    close_window();
    // Cleared before the mode set is tried, so after a failure host_surface offers nothing to draw
    // into.
    kind = Kind::NONE;
    if (host_vesa_mode_set(card, width, height, bits, error) != 0) return -1;
    if (surface == nullptr) { // a mode set of a test's own: give it a surface all the same
        library_vesa_mode_set(card, width, height, bits, error);
        if (surface == nullptr) return -1;
    }
    kind = Kind::VESA;
    // An 8-bit mode leaves the 16-bit pixel format as it was.
    if (bits != 8) host_set_color_bits(bits);
    refresh_hz = WINDOW_REFRESH_HZ;
    retrace_origin = clock_ticks();
    // The result is ignored on purpose: without a window the mode still counts as set and drawing
    // goes to the surface.
    open_window(width, height);
    return 0;
}

const char *host_driver_name() {
    if (window_open && gfx_driver != nullptr) return gfx_driver->name;
    return "off-screen";
}

void host_close_screen() {
    close_window();
    release_surface();
    kind = Kind::NONE;
}

bool host_window_open() {
    return window_open;
}

HostSurface host_surface() {
    if (kind == Kind::VGA)
        return {vga_frame_memory, vga_line_bytes, vga_line_bytes, VGA_FRAME_MEMORY_SIZE / vga_line_bytes, 1};
    if (kind == Kind::VESA && surface != nullptr) {
        const int bpp = (bitmap_color_depth(surface) + 7) / 8;
        // Taken from the line pointers, so the pitch is the bitmap's real one; a one-line surface
        // has no second pointer to measure with.
        const int pitch = surface->h > 1 ? int(surface->line[1] - surface->line[0]) : surface->w * bpp;
        return {surface->line[0], pitch, surface->w, surface->h, bpp};
    }
    return {nullptr, 0, 0, 0, 1};
}

// Out-of-range input wraps instead of clamping: index 256 writes entry 0 and a component of 64
// becomes 0.
void host_set_color(int index, uint8_t red, uint8_t green, uint8_t blue) {
    uint8_t *c = dac[index & 0xff];
    c[0] = red & 0x3f;
    c[1] = green & 0x3f;
    c[2] = blue & 0x3f;
    palette_dirty = true;
}

void host_get_color(int index, uint8_t *red, uint8_t *green, uint8_t *blue) {
    const uint8_t *c = dac[index & 0xff];
    *red = c[0];
    *green = c[1];
    *blue = c[2];
}

void host_present() {
    if (!window_open || window_buffer == nullptr) return;
    // Has to come before either present function, as both look colours up in window_pen.
    refresh_window_pens();
    acquire_screen();
    if (kind == Kind::VGA)
        present_vga();
    else if (kind == Kind::VESA)
        present_vesa();
    release_screen();
}

void host_wait_retrace() {
    const int64_t period = int64_t(double(CLOCK_TICKS_PER_SECOND) / refresh_hz);
    if (period <= 0) return;
    const int64_t now = clock_ticks();
    // Finds the first period boundary strictly after now. At 60 Hz a period is 19886 ticks, so
    // 50000 ticks after the origin gives 50000 / 19886 + 1 = 3 and a wait until tick 59658. A call
    // exactly on a boundary waits a whole period.
    const int64_t next = retrace_origin + ((now - retrace_origin) / period + 1) * period;
    while (clock_ticks() < next) {
    }
}

double host_refresh_hz() {
    return refresh_hz;
}

namespace {

void current_palette(PALETTE pal) {
    for (int i = 0; i < 256; i++) {
        pal[i].r = dac[i][0];
        pal[i].g = dac[i][1];
        pal[i].b = dac[i][2];
    }
}

} // namespace

int host_save_surface_pcx(const char *path, int x, int y, int width, int height) {
    if (surface == nullptr) return -1;
    if (x < 0 || y < 0 || x >= surface->w || y >= surface->h) return -1;
    // The rectangle is cut to the surface: at x 600 on a 640-pixel line, a width of 100 becomes
    // 40. Subtracting x, rather than adding it to width, keeps a huge width from overflowing.
    if (width > surface->w - x) width = surface->w - x;
    if (height > surface->h - y) height = surface->h - y;
    if (width <= 0 || height <= 0) return -1;
    // A sub-bitmap shares the surface's pixels, so destroying it later frees only the view.
    BITMAP *part = create_sub_bitmap(surface, x, y, width, height);
    if (part == nullptr) return -1;
    PALETTE pal;
    current_palette(pal);
    const int result = save_pcx(path, part, pal);
    destroy_bitmap(part);
    return result;
}

int host_save_rows_pcx(const char *path, const uint8_t *const *rows, int width, int height, int depth) {
    if (width <= 0 || height <= 0) return -1;
    // Rows can be saved without any mode having been set, so the library is started here before a
    // bitmap is made.
    start_allegro();
    const int bits = depth == 16 ? color_bits : 8;
    BITMAP *copy = create_bitmap_ex(bits, width, height);
    if (copy == nullptr) return -1;
    // Rows are copied one by one because they need not be adjacent in memory; each must hold at
    // least width pixels of the given depth.
    for (int y = 0; y < height; y++)
        std::memcpy(copy->line[y], rows[y], size_t(width) * size_t(depth / 8));
    PALETTE pal;
    current_palette(pal);
    const int result = save_pcx(path, copy, pal);
    destroy_bitmap(copy);
    return result;
}

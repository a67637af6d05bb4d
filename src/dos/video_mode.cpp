// Display modes: choosing and setting a tweaked VGA or VESA mode for the game, placing the shown area on
// the screen, picking the blitter, opening and closing the display, and PCX snapshots.
#include "dos/video_mode.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "dos/blit.h"
#include "dos/fileio.h"
#include "dos/frameout.h"
#include "dos/host/clock.h"
#include "dos/host/vga.h"
#include "dos/host/vga_screen.h"
#include "dos/options.h"
#include "dos/video.h"
#include "driver.h"
#include "errorlog.h"
#include "ui/uitext.h"

namespace {

// The ports and indexes of every register list, in the order they are written.
constexpr VgaRegister SLOTS[VGA_REGISTER_LIST_LENGTH] = {
    {0x3c2, 0x00, 0}, {0x3d4, 0x00, 0}, {0x3d4, 0x01, 0}, {0x3d4, 0x02, 0}, {0x3d4, 0x03, 0},
    {0x3d4, 0x04, 0}, {0x3d4, 0x05, 0}, {0x3d4, 0x06, 0}, {0x3d4, 0x07, 0}, {0x3d4, 0x08, 0},
    {0x3d4, 0x09, 0}, {0x3d4, 0x10, 0}, {0x3d4, 0x11, 0}, {0x3d4, 0x12, 0}, {0x3d4, 0x13, 0},
    {0x3d4, 0x14, 0}, {0x3d4, 0x15, 0}, {0x3d4, 0x16, 0}, {0x3d4, 0x17, 0}, {0x3c4, 0x01, 0},
    {0x3c4, 0x04, 0}, {0x3ce, 0x05, 0}, {0x3ce, 0x06, 0}, {0x3c0, 0x10, 0}, {0x3c0, 0x13, 0},
};

// One row per register slot, one column per list 1..14.
constexpr uint8_t LIST_VALUES[VGA_REGISTER_LIST_LENGTH][VGA_REGISTER_LIST_COUNT] = {
    {0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3},
    {0x5f, 0x5f, 0x5f, 0x5f, 0x62, 0x56, 0x5f, 0x5f, 0x55, 0x52, 0x55, 0x54, 0x5f, 0x5d},
    {0x3f, 0x47, 0x37, 0x4f, 0x3f, 0x47, 0x37, 0x31, 0x3f, 0x3f, 0x3f, 0x3f, 0x3f, 0x47},
    {0x40, 0x47, 0x38, 0x50, 0x40, 0x80, 0x38, 0x38, 0x80, 0x80, 0x80, 0x80, 0x40, 0x47},
    {0x82, 0x82, 0x82, 0x82, 0x82, 0x90, 0x82, 0x82, 0x90, 0x90, 0x90, 0x90, 0x82, 0x90},
    {0x4a, 0x50, 0x4a, 0x54, 0x4a, 0x50, 0x4a, 0x4a, 0x49, 0x49, 0x49, 0x49, 0x4a, 0x4c},
    {0x9a, 0x9a, 0x9a, 0x80, 0x9a, 0x80, 0x9a, 0x9a, 0x80, 0x80, 0x80, 0x80, 0x9a, 0x16},
    {0x23, 0x0b, 0x43, 0xbf, 0x42, 0x3f, 0x53, 0x4e, 0x42, 0x2b, 0x61, 0x33, 0x23, 0x09},
    {0x1d, 0x19, 0x1f, 0x1f, 0xb2, 0x3e, 0xf0, 0x1f, 0xb2, 0x1d, 0xb2, 0x1d, 0xb2, 0x11},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x60, 0x40, 0x60, 0x41, 0x61, 0x41, 0x61, 0x40, 0x61, 0x60, 0x61, 0x60, 0x61, 0x40},
    {0x0a, 0xf5, 0x2a, 0x9c, 0x14, 0xda, 0x40, 0x40, 0x20, 0x0a, 0x20, 0x0a, 0x14, 0xeb},
    {0xac, 0xac, 0xac, 0x8e, 0xac, 0x9c, 0xac, 0x90, 0xac, 0xac, 0xac, 0xac, 0xac, 0xa2},
    {0xff, 0xdf, 0x1f, 0x97, 0xff, 0xbf, 0x3f, 0x3f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xdf},
    {0x20, 0x24, 0x1c, 0x28, 0x20, 0x24, 0x1c, 0x19, 0x20, 0x20, 0x20, 0x20, 0x20, 0x24},
    {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40},
    {0x07, 0xc7, 0x27, 0x96, 0x07, 0xc7, 0x40, 0x80, 0x07, 0x07, 0x07, 0x07, 0x07, 0xe2},
    {0x1a, 0x04, 0x3a, 0xb9, 0x1a, 0x04, 0x4a, 0x40, 0x1a, 0x1a, 0x1a, 0x1a, 0x1a, 0x02},
    {0xa3, 0xa3, 0xa3, 0xa3, 0xa3, 0xa3, 0xa3, 0xa3, 0xa3, 0xa3, 0xa3, 0xa3, 0xa3, 0xa3},
    {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x09},
    {0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e},
    {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40},
    {0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05},
    {0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
};

// The table is laid out one row per slot, so this turns it round into one array per list, joining
// each value with its slot's port and index at compile time. For example lists[5][1] becomes
// {0x3d4, 0x00, 0x56}, which belongs to list 6.
constexpr auto build_lists() {
    std::array<std::array<VgaRegister, VGA_REGISTER_LIST_LENGTH>, VGA_REGISTER_LIST_COUNT> lists{};
    for (int l = 0; l < VGA_REGISTER_LIST_COUNT; l++)
        for (int s = 0; s < VGA_REGISTER_LIST_LENGTH; s++)
            lists[l][s] = {SLOTS[s].port, SLOTS[s].index, LIST_VALUES[s][l]};
    return lists;
}

// Indexed by list number minus one: list 14 is LISTS[13].
constexpr auto LISTS = build_lists();

// Slots of the horizontal and vertical totals, which the [tweaked] options may replace.
constexpr int SLOT_HORIZONTAL_TOTAL = 1;
// These are positions in SLOTS, not CRTC indexes: slot 1 is CRTC index 0x00 and slot 7 is CRTC
// index 0x06. Inserting or reordering slots means changing them too.
constexpr int SLOT_VERTICAL_TOTAL = 7;

const uint32_t VESA1 = driver_id('V', 'B', 'E', '1');
const uint32_t VESA2B = driver_id('V', 'B', '2', 'B');
const uint32_t VESA2L = driver_id('V', 'B', '2', 'L');
const uint32_t VESA3 = driver_id('V', 'B', 'E', '3');

// Used for the log. A value that matches none of the three tests is also named VESA2L.
const char *card_name(uint32_t card) {
    if (card == VESA1) return "VESA1";
    if (card == VESA2B) return "VESA2B";
    if (card == VESA3) return "VESA3";
    return "VESA2L";
}

const char VESA_FAILURE_TEXT[] =
    "\nPossible causes:\n1) Your video card does not support VESA modes at all. Almost all\n   video cards "
    "support "
    "VESA modes natively these days, so you probably\n   have an older card which needs some driver loaded "
    "first.\n   In case you can't find such a driver in the software that came with\n   your video card, "
    "Scitech Display Doctor or (for S3 cards) S3VBE\n   are good alternatives.\n2) Your VESA implementation "
    "does not support this resolution. For example,\n   '-320x240', '-400x300' and '-512x384' are only "
    "supported by a few\n   implementations.\n3) Your video card doesn't support this resolution at this "
    "color "
    "depth.\n   For example, 1024x768 in 16 bit colors requires 2MB video memory.\n   You can either force "
    "an 8 "
    "bit video mode ('-depth 8') or use a lower\n   resolution ('-640x480', '-800x600').\n";

// What osd_open_display was given.
uint32_t open_attributes;
// The size in game orientation, which adjust_display needs for mirroring. For a vector game
// osd_open_display replaces it with the fitted size.
int open_width, open_height;
// Cleared on every open and set once a list has been written, so it stays 0 while a VESA mode is
// in use.
int register_list_written;

bool rotated() {
    return (active_machine->orientation & ORIENT_SWAP_XY) != 0;
}
// Falls back to 60 when no game is selected.
int game_fps() {
    return current_spec != nullptr ? current_spec->frames_per_second : 60;
}

void set_mode_size(int width, int height) {
    display_state.gfx_width = width;
    display_state.gfx_height = height;
}

// The [tweaked] timing pair for the mode: index of its _h value; _v follows it.
int tweaked_timing_index(int width, int height) {
    // Each size has a pair for plain and a pair for scanline modes, hence the step of 2. An
    // upright 256x256 game at 57 fps with scanlines gets 20 + 2 = 22, so its values are
    // tweaked_timing[22] and [23].
    const int sc = display_state.scanlines ? 2 : 0;
    if (width == 224 && height == 288) return 0 + sc;
    if (width == 288 && height == 224) return 4 + sc;
    if (width == 256 && height == 256) {
        const bool at57 = game_fps() == 57;
        if (rotated()) return (at57 ? 16 : 8) + sc;
        return (at57 ? 20 : 12) + sc;
    }
    // The other sizes, 320x204 and 200x320, keep the totals of their own lists.
    return -1;
}

// Finds the register list and the refresh choice first, and touches the hardware after that, so a
// size with no mode returns 0 with the screen unchanged. The special cases come before the table
// search because lists 9 to 14 do not appear in tweaked_modes.
int set_tweaked_mode() {
    DisplayState &d = display_state;
    const DisplayOptions &o = display_options;
    d.refresh_choice = o.vgafreq;
    int list;
    if (o.ntsc == 1) {
        list = 14;
    } else if (d.gfx_width == 256 && d.gfx_height == 256 && o.vsync && game_fps() == 57) {
        list = !rotated() ? (d.scanlines ? 12 : 11) : 13;
        // These lists fix the refresh choice at 0, whatever the vgafreq option says.
        d.refresh_choice = 0;
    } else if (d.gfx_width == 256 && d.gfx_height == 256 && !rotated()) {
        list = d.scanlines ? 10 : 9;
        d.refresh_choice = 0;
    } else {
        list = 0;
        // The first match wins. A mode without scanlines also matches when scanlines are wanted,
        // but the scanline modes stand earlier in the table: 288x224 gives list 2 with scanlines
        // and list 6 without, while 320x204 gives list 4 either way.
        for (const TweakedMode &m : tweaked_modes) {
            if (m.width == d.gfx_width && m.height == d.gfx_height &&
                (m.scanlines == (d.scanlines != 0) || !m.scanlines)) {
                list = m.list;
                // A refresh chosen by the user is kept; -1 takes the mode's default, which may
                // itself be -1 and is raised to 0 below.
                if (d.refresh_choice == -1) d.refresh_choice = m.refresh;
                break;
            }
        }
        if (list == 0) {
            std::printf("\nNo %dx%d tweaked VGA mode available.\n", d.gfx_width, d.gfx_height);
            return 0;
        }
    }
    // The choice must fit the two bits it is shifted into below, so it is held to 0..3.
    if (d.refresh_choice < 0) d.refresh_choice = 0;
    if (d.refresh_choice > 3) d.refresh_choice = 3;

    // The list covers 25 registers; the others keep what the standard mode gave them, so this has
    // to come before the list is written.
    vga_set_standard_mode();

    // A copy, because the clock bits and the totals are changed for this one mode while LISTS is
    // constant.
    VgaRegister regs[VGA_REGISTER_LIST_LENGTH];
    std::memcpy(regs, LISTS[list - 1].data(), sizeof regs);
    // Bits 2 and 3 of the miscellaneous output register select the clock. With a refresh choice of
    // 2, 0xe3 becomes 0xeb. Without one of the three sync options the list's own value stands.
    if (o.vsync || o.always_synced || o.wait_vsync)
        regs[0].value = uint8_t((regs[0].value & ~0x0c) | (d.refresh_choice << 2));
    const int timing = tweaked_timing_index(d.gfx_width, d.gfx_height);
    if (timing >= 0) {
        regs[SLOT_HORIZONTAL_TOTAL].value = o.tweaked_timing[timing];
        regs[SLOT_VERTICAL_TOTAL].value = o.tweaked_timing[timing + 1];
    }
    // CRTC registers 0 to 7 ignore writes while protected, so the unlock must come first. The list
    // sets index 0x11 after those registers, and its values there all have bit 7 set, which
    // protects them again.
    vga_unlock_crtc();
    vga_write_register_list(regs);
    register_list_written = list;
    host_show_vga(d.gfx_width);
    return 1;
}

// Tries drivers and colour depths until the host accepts one. A 16-bit bitmap is tried at 16 and
// then 15 bits on each driver, and the drivers go VESA3, VESA2L, VESA2B, VESA1 from the starting
// one onwards. Starting at VESA2L with 16 bits, the order is 2L/16, 2L/15, 2B/16, 2B/15, 1/16,
// 1/15. VESA3 is tried when it was asked for and not otherwise.
int set_vesa_mode() {
    DisplayState &d = display_state;
    // The depth comes from the screen bitmap, so that has to be set before the mode is.
    const EmuBitmap *bitmap = display_screen_bitmap();
    const int bitmap_depth = bitmap != nullptr ? bitmap->depth : 8;
    const uint32_t first_card = d.display_card != 0 ? d.display_card : VESA2L;
    uint32_t card = first_card;
    int bits = bitmap_depth;
    for (;;) {
        logerror("Trying %s  %dx%d, %d bit\n", card_name(card), d.gfx_width, d.gfx_height, bits);
        const char *error = "";
        if (host_set_vesa_mode(card, d.gfx_width, d.gfx_height, bits, &error) == 0) {
            logerror("Found matching %s mode\n", host_driver_name());
            // Records the driver that worked, which may differ from the one requested.
            d.display_card = card;
            return 1;
        }
        logerror("%s\n", error);
        if (bitmap_depth == 16 && bits == 16) {
            bits = 15;
            continue;
        }
        // Back to the full depth for the next driver, after a possible try at 15 bits.
        bits = bitmap_depth;
        if (card == VESA3) {
            card = VESA2L;
        } else if (card == VESA2L) {
            card = VESA2B;
        } else if (card == VESA2B) {
            card = VESA1;
        } else {
            // All drivers have failed at this size. The search starts again from the first driver
            // if a larger size may be tried.
            card = first_card;
            // A size the user gave is not changed. An automatic 320x240, 400x300 or 512x384
            // becomes 640x480, and as 640 is over 512 a second round of failures ends the loop.
            if (d.auto_size && d.gfx_width <= 512) {
                if (!d.pixel_double) {
                    set_mode_size(640, 480);
                } else {
                    set_mode_size(d.gfx_width * 2, d.gfx_height * 2);
                    d.pixel_double = 1;
                }
                continue;
            }
            std::printf("\nNo %d-bit %dx%d VESA mode available.\n", bitmap_depth, d.gfx_width, d.gfx_height);
            std::fputs(VESA_FAILURE_TEXT, stdout);
            return 0;
        }
    }
}

// The measured retrace rate must suit the game's frame rate for the retrace to pace it.
int measure_vsync_rate() {
    const int fps = game_fps();
    // Leaves sixty retraces between setting the mode and timing it, and ends right at a retrace,
    // so that the measurement starts on one.
    for (int i = 0; i < 60; i++)
        host_wait_retrace();
    const int64_t t0 = clock_ticks();
    // The delay separates the two waits, so that the second one meets a later retrace than the
    // first. Being volatile, the counter keeps the compiler from removing the loop. The measured
    // time is one refresh period as long as the loop ends within that period.
    volatile int count = 0;
    while (count < 100000)
        count = count + 1;
    host_wait_retrace();
    const int64_t t1 = clock_ticks();
    // A clock that has not moved gives a rate of 0, which avoids the division and is refused by
    // the lower limit below.
    double rate = t1 > t0 ? double(CLOCK_TICKS_PER_SECOND) / double(t1 - t0) : 0.0;
    logerror("target frame rate = %dfps, video frame rate = %3.2fHz\n", fps, rate);
    // A display running at a multiple of the game's rate can still pace it. The limits use integer
    // arithmetic: for 60 fps they are 64 and 55, so 120 Hz is halved to 60 and accepted, while 70
    // Hz is halved to 35 and refused.
    while (rate > fps * 108 / 100)
        rate /= 2;
    if (rate < fps * 92 / 100) {
        // This also frees the screen bitmap, so the caller must not free it again.
        osd_close_display();
        logerror(
            "-vsync option cannot be used with this display mode:\nvideo refresh frequency = %dHz, target "
            "frame rate = %dfps\n",
            int(rate), fps);
        return 0;
    }
    logerror("adjusted video frame rate = %3.2fHz\n", rate);
    display_state.video_rate = int(rate);
    // Frames now last as long as the retrace dictates, so the sound rate is scaled to keep
    // sample_rate / fps equal to the samples that fit in a real frame. At 44100 Hz, 60 fps and a
    // 57.5 Hz display it becomes 46017. A rate of 0 is left alone.
    if (active_machine->sample_rate != 0) {
        active_machine->sample_rate = int(double(active_machine->sample_rate) * fps / rate);
        logerror("sample rate adjusted to match video freq: %d\n", active_machine->sample_rate);
    }
    return 1;
}

} // namespace

// The order matters to both searches that take the first match. The scanline variants precede the
// plain ones of the same size, and each entry's list number is its position plus one.
const TweakedMode tweaked_modes[8] = {
    {256, 256, 1, 1, true},  {288, 224, 2, 0, true},  {224, 288, 3, 2, true},  {320, 204, 4, -1, false},
    {256, 256, 5, 1, false}, {288, 224, 6, 0, false}, {224, 288, 7, 1, false}, {200, 320, 8, -1, false},
};

// Plain arrays cannot be initialised from std::array, so the macro spells out the 25 entries. If
// VGA_REGISTER_LIST_LENGTH grows, the macro must grow as well, or the added entries would be zero.
const VgaRegister vga_register_lists[VGA_REGISTER_LIST_COUNT][VGA_REGISTER_LIST_LENGTH] = {
#define ZARV_LIST(n)                                                                                         \
    {                                                                                                        \
        LISTS[n][0], LISTS[n][1], LISTS[n][2], LISTS[n][3], LISTS[n][4], LISTS[n][5], LISTS[n][6],           \
            LISTS[n][7], LISTS[n][8], LISTS[n][9], LISTS[n][10], LISTS[n][11], LISTS[n][12], LISTS[n][13],   \
            LISTS[n][14], LISTS[n][15], LISTS[n][16], LISTS[n][17], LISTS[n][18], LISTS[n][19],              \
            LISTS[n][20], LISTS[n][21], LISTS[n][22], LISTS[n][23], LISTS[n][24]                             \
    }
    ZARV_LIST(0), ZARV_LIST(1), ZARV_LIST(2), ZARV_LIST(3),  ZARV_LIST(4),  ZARV_LIST(5),  ZARV_LIST(6),
    ZARV_LIST(7), ZARV_LIST(8), ZARV_LIST(9), ZARV_LIST(10), ZARV_LIST(11), ZARV_LIST(12), ZARV_LIST(13),
#undef ZARV_LIST
};

int current_register_list() {
    return register_list_written;
}

// Clears bit 7 of CRTC index 0x11, the write protection of CRTC registers 0 to 7, and keeps the
// register's other bits by reading it first.
void vga_unlock_crtc() {
    vga_out(0x3d4, 0x11);
    const uint8_t value = vga_in(0x3d5);
    vga_out(0x3d5, value & 0x7f);
}

// Handles the three ways VGA registers are addressed; for the ports that have no index the index
// argument is ignored.
void vga_write_register(uint16_t port, uint8_t index, uint8_t value) {
    if (port == 0x3c0) {
        vga_in(0x3da); // the attribute flip-flop back to "index"
        // The attribute controller takes index and data through the same port in turn. Bit 5 of
        // the index keeps the display on; without it the screen would go blank.
        vga_out(0x3c0, index | 0x20);
        vga_out(0x3c0, value);
    } else if (port == 0x3c2 || port == 0x3c3) {
        vga_out(port, value);
    } else {
        // The remaining ports are index and data pairs, with the data port one above: 0x3d4 and
        // 0x3d5, for example.
        vga_out(port, index);
        vga_out(uint16_t(port + 1), value);
    }
}

// The list must hold VGA_REGISTER_LIST_LENGTH entries, which are written in order. The CRTC has to
// be unlocked beforehand for its first eight registers to change.
void vga_write_register_list(const VgaRegister *list) {
    for (int i = 0; i < VGA_REGISTER_LIST_LENGTH; i++)
        vga_write_register(list[i].port, list[i].index, list[i].value);
}

// Settles the mode size, VESA or tweaked, and the enlargements, all in display_state. Later steps
// overrule earlier ones: the stretch options replace the user's size, NTSC replaces that, and a
// complete size decides between VESA and tweaked. What is then still open is chosen from w and h,
// the space the game needs on the screen.
void choose_display_mode() {
    DisplayState &d = display_state;
    const DisplayOptions &o = display_options;
    const MachineSpec &spec = *current_spec;
    d.auto_size = 0;
    fill_pixel_widen_table();

    int w, h;
    if (d.vector_game) {
        w = spec.screen_width;
        h = spec.screen_height;
    } else {
        // The limits are inclusive, hence the + 1.
        w = spec.visible_area.max_x - spec.visible_area.min_x + 1;
        h = spec.visible_area.max_y - spec.visible_area.min_y + 1;
    }
    d.triple_width = d.quad_width = 0;
    // At 256 pixels the widths become 768 of 800 or 1024 of 1024, and the heights 512 of 600 or
    // 768 of 768, so larger games would not fit.
    if (o.stretch && w <= 256 && h <= 256 && !rotated()) {
        if (o.stretch == 1) d.triple_width = 1;
        if (o.stretch == 2) d.quad_width = 1;
    }

    d.double_rows = 0;
    // h counts screen lines from here on, so that the mode search allows for the doubled rows.
    if (open_attributes & VIDEO_DOUBLE_ROWS) {
        d.pixel_double = 0;
        d.double_rows = 1;
        h *= 2;
    }
    if (d.triple_width) {
        d.pixel_double = 0;
        d.quad_width = 0;
        d.double_rows = 1;
        h *= 2;
        d.display_card = VESA2L;
        set_mode_size(800, 600);
        d.depth = 8;
    }
    if (d.quad_width) {
        d.pixel_double = 0;
        d.triple_width = 0;
        d.double_rows = 0;
        h *= 3;
        d.display_card = VESA2L;
        set_mode_size(1024, 768);
        d.depth = 8;
    }
    // The search compares with physical screen sizes, so the needed space is turned too.
    if (rotated()) {
        const int t = w;
        w = h;
        h = t;
    }
    if (d.depth == 16 && (open_attributes & VIDEO_NEEDS_16BIT)) {
        logerror("Game needs 16-bit colors. Using VESA\n");
        d.vesa = 1;
    }
    if (o.ntsc == 1) {
        logerror("Using special NTSC video mode.\n");
        d.vesa = 0;
        set_mode_size(288, 224);
    }
    // A complete size overrules the vesa option and the choices above, including the one for
    // 16-bit games. 320x204 is set as a tweaked mode, 640x480 as a VESA mode.
    if (d.gfx_width && d.gfx_height) d.vesa = d.gfx_width >= 320 && d.gfx_height >= 240 ? 1 : 0;
    // These modes have twice the lines usual for their width, so every row is shown twice: 320x480
    // has room for 240 game rows.
    if ((d.gfx_width == 320 && d.gfx_height == 480) || (d.gfx_width == 400 && d.gfx_height == 600)) {
        d.vesa = 1;
        d.pixel_double = 0;
        d.double_rows = 1;
        h *= 2;
    }
    // -1 means still undecided. A game needing 320x240 or more gets VESA.
    if (d.vesa == -1) d.vesa = w >= 320 && h >= 240 ? 1 : 0;

    const bool size_set = d.gfx_width != 0 && d.gfx_height != 0;
    if (d.vesa == 0 && !size_set) {
        // Up to 244 rows are accepted although 288x224 shows 224 of them. adjust_display then
        // shows part of the picture, placed by skiplines.
        if (w <= 256 && h <= 244) {
            if (o.tweaked_256x224_hor)
                set_mode_size(256, 256);
            else
                set_mode_size(288, 224);
        } else {
            // Takes the first mode that is large enough in both directions, not the smallest.
            // Scanlines are dropped when that mode has none.
            for (const TweakedMode &m : tweaked_modes) {
                if (m.width >= w && m.height >= h) {
                    set_mode_size(m.width, m.height);
                    if (!m.scanlines) d.scanlines = 0;
                    break;
                }
            }
            // No entry fitted, so the size is still 0 and the VESA choice below takes over.
            if (d.gfx_width == 0) {
                logerror("Did not find a tweaked VGA mode. Using VESA.\n");
                d.vesa = 1;
            }
        }
    }

    if (d.vesa == 1 && !(d.gfx_width && d.gfx_height)) {
        // Marks the size as chosen here, which lets set_vesa_mode replace it with a larger one
        // when the card refuses it.
        d.auto_size = 1;
        if (d.vector_game) {
            // This is enough for a vector game, since osd_open_display scales its bitmap to the
            // mode.
            set_mode_size(640, 480);
            return;
        }
        if (!d.scanlines) d.pixel_double = 0;
        // Doubling needs a mode of twice the game's size: 320x240 goes to 640x480 and 400x300 to
        // 800x600. Larger games lose the doubling and are placed by the search below.
        if (d.pixel_double) {
            if (h <= 240 && w <= 320)
                set_mode_size(640, 480);
            else if (h <= 300 && w <= 400)
                set_mode_size(800, 600);
            else
                d.pixel_double = 0;
        }
        if (!d.pixel_double) {
            static const int sizes[][2] = {{320, 240}, {400, 300}, {512, 384}, {640, 480}, {800, 600}};
            // The largest size is set first and replaced by the smallest one that holds the game.
            // 384x224 is too wide for 320x240 and gets 400x300; a game larger than every entry
            // stays at 1024x768 and may be cropped.
            set_mode_size(1024, 768);
            for (const auto &s : sizes)
                if (h <= s[1] && w <= s[0]) {
                    set_mode_size(s[0], s[1]);
                    break;
                }
        }
    }
}

// Expects choose_display_mode to have run and the screen bitmap to be set. After a 0 from a failed
// retrace measurement the display is already closed and the bitmap freed; after the other failures
// the bitmap still belongs to the caller.
int set_video_mode() {
    DisplayState &d = display_state;
    if (d.gfx_width == 0 || d.gfx_height == 0) {
        std::printf("Please specify height AND width (e.g. -640x480)\n");
        return 0;
    }
    if (d.dirty_mode) {
        fill_dirty_map(dirty_new, d.vector_game ? 0 : 1);
        fill_dirty_map(dirty_old, 1);
    }
    flag_all_pens();

    if (d.vesa == 0) {
        if (!set_tweaked_mode()) return 0;
    } else if (!set_vesa_mode()) {
        return 0;
    }
    // Set before the measurement, because osd_close_display shuts the host screen down only when
    // this flag is set.
    d.display_open = 1;
    // The nominal rate stands unless the measurement below replaces it.
    d.video_rate = game_fps();
    if (display_options.vsync && !measure_vsync_rate()) return 0;
    return 1;
}

// Takes the visible area in game orientation with inclusive limits, turns it into display
// orientation, centres it on the screen and works out which rows and columns of the bitmap are
// shown. The mode size must already be final.
void adjust_display(int min_x, int min_y, int max_x, int max_y) {
    DisplayState &d = display_state;
    int width = open_width, height = open_height;
    const uint32_t orientation = active_machine->orientation;
    if (orientation & ORIENT_SWAP_XY) {
        std::swap(min_x, min_y);
        std::swap(max_x, max_y);
        std::swap(width, height);
    }
    // A vector game passes its whole bitmap, which mirroring would leave as it is.
    if (!d.vector_game) {
        if (orientation & ORIENT_FLIP_X) {
            // Mirroring swaps the roles of the two limits, hence the temporary. With a width of
            // 256, the columns 16..247 become 8..239.
            const int t = width - 1 - max_x;
            max_x = width - 1 - min_x;
            min_x = t;
        }
        if (orientation & ORIENT_FLIP_Y) {
            const int t = height - 1 - max_y;
            max_y = height - 1 - min_y;
            min_y = t;
        }
    }
    const int vw = max_x - min_x + 1, vh = max_y - min_y + 1;
    // Doubling survives only in VESA modes. A setting of 1 is kept as it is, while other non-zero
    // settings also need the area to fit twice: at 640x480, 320x240 stays doubled and 384x224 does
    // not. The result is 0 or 1.
    d.pixel_double = d.pixel_double && d.vesa == 1 &&
                             (d.pixel_double == 1 || (vw <= d.gfx_width / 2 && vh <= d.gfx_height / 2))
                         ? 1
                         : 0;

    // fit is the number of game rows the screen can hold once rows are repeated. The offset goes
    // negative when the area is taller than that, which is dealt with below.
    int fit;
    if (d.pixel_double || d.double_rows) {
        d.display_yoffset = (d.gfx_height - 2 * vh) / 2;
        fit = d.gfx_height / 2;
    } else if (d.quad_width) {
        d.display_yoffset = (d.gfx_height - 3 * vh) / 2;
        fit = d.gfx_height / 3;
    } else {
        d.display_yoffset = (d.gfx_height - vh) / 2;
        fit = d.gfx_height;
    }
    d.gfx_display_lines = vh < fit ? vh : fit;

    const int factor = d.pixel_double ? 2 : d.triple_width ? 3 : d.quad_width ? 4 : 1;
    d.display_xoffset = (d.gfx_width - factor * vw) / 2;
    d.gfx_display_columns = vw < d.gfx_width / factor ? vw : d.gfx_width / factor;
    // Rounds down to a multiple of 8, for negative offsets too: 10 becomes 8 and -20 becomes -24.
    d.display_xoffset &= ~7;

    // The options count from the edge of the visible area; adding its start makes them bitmap
    // coordinates.
    d.skiplines += min_y;
    d.skipcolumns += min_x;
    // An area larger than the screen gave a negative offset. It is turned into skipped columns and
    // rows, so that the middle is shown: 256 rows on 224 lines give -16, so 16 rows are skipped at
    // the top.
    if (d.display_xoffset < 0) {
        d.skipcolumns += -d.display_xoffset;
        d.display_xoffset = 0;
    }
    if (d.display_yoffset < 0) {
        d.skiplines += -d.display_yoffset;
        d.display_yoffset = 0;
    }
    // Keeps the shown part inside the visible area. With 256 rows from row 0 and 224 shown,
    // skiplines ends up in 0..32. The lower limit is applied last and so has the final word.
    if (d.skiplines > min_y + vh - d.gfx_display_lines) d.skiplines = min_y + vh - d.gfx_display_lines;
    if (d.skiplines < min_y) d.skiplines = min_y;
    if (d.skipcolumns > min_x + vw - d.gfx_display_columns)
        d.skipcolumns = min_x + vw - d.gfx_display_columns;
    if (d.skipcolumns < min_x) d.skipcolumns = min_x;

    logerror("gfx_width = %d gfx_height = %d\nxmin %d ymin %d xmax %d ymax %d\nskiplines %d skipcolumns "
             "%d\ngfx_display_lines %d gfx_display_columns %d\n",
             d.gfx_width, d.gfx_height, min_x, min_y, max_x, max_y, d.skiplines, d.skipcolumns,
             d.gfx_display_lines, d.gfx_display_columns);
    d.area_min_x = min_x;
    d.area_min_y = min_y;
    d.area_width = vw;
    d.area_height = vh;
    ui_set_visible_area(d.skipcolumns, d.skiplines, d.skipcolumns + d.gfx_display_columns - 1,
                        d.skiplines + d.gfx_display_lines - 1);
}

// Replaces the size with the largest one of the same shape that fits, up to rounding; it can grow
// or shrink. 256x192 within 320x240 has a scale of 1.25 both ways and becomes 320x240. For a
// rotated game each side is measured against the other limit. Both results are rounded down to
// multiples of 4.
void fit_stretched_display(int max_width, int max_height, int *width, int *height) {
    double scale;
    if (rotated())
        scale = std::min(double(max_height) / *width, double(max_width) / *height);
    else
        scale = std::min(double(max_height) / *height, double(max_width) / *width);
    *width = int(*width * scale) & ~3;
    *height = int(*height * scale) & ~3;
}

void update_screen_before_open() {
    logerror("video: update_screen called before initialization!\n");
}

// Works in a fixed order: state from the options, mode choice, bitmap, mode set, placement,
// blitter. Returns the screen bitmap, which osd_close_display frees, or null on failure with no
// screen bitmap left behind.
EmuBitmap *osd_open_display(int width, int height, uint32_t attributes) {
    DisplayState &d = display_state;
    const DisplayOptions &o = display_options;
    logerror("width %d, height %d\n", width, height);
    reset_frame_output();
    reset_display_state();
    if (frameskip < 0) frameskip = 0;
    if (frameskip >= FRAMESKIP_LEVELS) frameskip = FRAMESKIP_LEVELS - 1;

    // The mode choice starts from the options each time a game opens its display.
    d = DisplayState{};
    d.gfx_width = o.gfx_width;
    d.gfx_height = o.gfx_height;
    d.vesa = o.vesa;
    d.display_card = o.display_card;
    d.depth = o.depth;
    d.scanlines = o.scanlines;
    d.pixel_double = o.pixel_double;
    d.skiplines = o.skiplines;
    d.skipcolumns = o.skipcolumns;
    d.refresh_choice = o.vgafreq;
    d.update_screen = update_screen_before_open;
    d.vector_game = (attributes & VIDEO_IS_VECTOR) != 0;
    // A vector game uses dirty marking even without the attribute.
    d.dirty_mode = (attributes & VIDEO_DIRTY_CAPABLE) || d.vector_game;
    open_attributes = attributes;
    open_width = width;
    open_height = height;
    register_list_written = 0;

    choose_display_mode();
    // The bitmap is scaled to the chosen mode, so this must follow the mode choice and precede the
    // allocation. Without doubling it gets at most half the mode's width and height.
    if (d.vector_game) {
        const int max_w = d.pixel_double ? d.gfx_width : d.gfx_width / 2;
        const int max_h = d.pixel_double ? d.gfx_height : d.gfx_height / 2;
        fit_stretched_display(max_w, max_h, &width, &height);
        open_width = width;
        open_height = height;
    }

    // 16 bits need both the option and a game that asks for them. The triple and quad stretches
    // have set d.depth to 8, which rules them out.
    const int depth = d.depth == 16 && (attributes & VIDEO_NEEDS_16BIT) ? 16 : 8;
    EmuBitmap *bitmap = osd_alloc_bitmap(width, height, depth);
    if (bitmap == nullptr) return nullptr;
    // Set before the mode, because set_vesa_mode takes its depth from this bitmap.
    set_display_screen_bitmap(bitmap);
    if (!set_video_mode()) {
        // A failed retrace measurement has closed the display, and freed the bitmap with it, already.
        if (display_screen_bitmap() == bitmap) {
            set_display_screen_bitmap(nullptr);
            osd_free_bitmap(bitmap);
        }
        return nullptr;
    }
    if (d.vector_game) {
        // Doubling has already counted in the size of the vector bitmap, so it must not enlarge
        // the picture again.
        d.pixel_double = 0;
        adjust_display(0, 0, width - 1, height - 1);
    } else {
        const ClipRect &v = current_spec->visible_area;
        adjust_display(v.min_x, v.min_y, v.max_x, v.max_y);
    }
    const BlitterEntry &blitter = choose_blitter(bitmap->depth, neogeo_options.eagle);
    d.update_screen = blitter.blit;
    logerror("%s\n", blitter.name);
    return bitmap;
}

// Also used when opening fails at the retrace measurement, and works with a display that did not
// open: the host screen is then left alone and just the state and the bitmap are cleared.
void osd_close_display() {
    DisplayState &d = display_state;
    if (d.display_open) {
        host_close_screen();
        // Twenty frames are left out of the average, and the time must be positive to divide by.
        // 620 frames with ten seconds between start and end print 60.
        if (frames_shown.frames > 20 && frames_shown.end > frames_shown.start)
            std::printf("Average FPS: %f\n", double(CLOCK_TICKS_PER_SECOND) /
                                                 double(frames_shown.end - frames_shown.start) *
                                                 (frames_shown.frames - 20));
    }
    d.display_open = 0;
    d.update_screen = update_screen_before_open;
    EmuBitmap *bitmap = display_screen_bitmap();
    // The shared pointer is cleared before the bitmap is freed. osd_open_display compares it with
    // its own to learn whether the bitmap is already gone.
    set_display_screen_bitmap(nullptr);
    osd_free_bitmap(bitmap);
}

// Clears row by row, since the pitch may be larger than the visible bytes of a row, and then marks
// the shown area dirty so that dirty-mode drawing treats it as changed.
void clear_screen() {
    const HostSurface s = host_surface();
    if (s.base != nullptr)
        for (int y = 0; y < s.height; y++)
            std::memset(s.base + size_t(y) * size_t(s.pitch), 0, size_t(s.width) * size_t(s.bytes_per_pixel));
    const DisplayState &d = display_state;
    osd_mark_dirty(d.skipcolumns, d.skiplines, d.skipcolumns + d.gfx_display_columns - 1,
                   d.skiplines + d.gfx_display_lines - 1);
}

namespace {

// A name taken in any form, looked at without opening it: opening a named pipe would wait for its writer,
// and a snapshot must never take the place of a pipe, device or folder of the user's.
bool file_exists(const std::string &path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

// Kept for the whole run and not reset between games. Each run starts at 0, and names already on
// disk move it forward.
int snapshot_counter;

std::string snapshot_name(const std::string &dir, const char *game) {
    char name[64];
    // Base names are kept to eight characters while the counter has at most four digits: a game
    // called abcdefghij gives abcdefgh.pcx first and abcd0001.pcx after that.
    if (snapshot_counter == 0)
        std::snprintf(name, sizeof name, "%.8s.pcx", game);
    else
        std::snprintf(name, sizeof name, "%.4s%04d.pcx", game, snapshot_counter);
    return dir + "/" + name;
}

} // namespace

void osd_save_snapshot() {
    const EmuBitmap *bitmap = display_screen_bitmap();
    if (bitmap == nullptr || current_game == nullptr) return;
    const std::string dir = directory_options.pcx.empty() ? "PCX" : directory_options.pcx;
    std::string path = snapshot_name(dir, current_game->name);
    // Steps past every name already taken, so an existing picture is not overwritten.
    while (file_exists(path)) {
        snapshot_counter++;
        path = snapshot_name(dir, current_game->name);
    }
    make_user_directory(dir);
    // Written under a temporary name and renamed, so that a failed write leaves no half file.
    const std::string temporary = user_file_temp_name(path);
    const DisplayState &d = display_state;
    int result;
    // A VESA picture is read from the screen as displayed, so its offsets and doubled size count.
    // A tweaked mode saves the complete bitmap from memory, including rows and columns outside the
    // shown area.
    if (d.vesa) {
        int w = bitmap->width - d.skipcolumns, h = bitmap->height - d.skiplines;
        if (d.pixel_double) {
            w *= 2;
            h *= 2;
        }
        result = host_save_surface_pcx(temporary.c_str(), d.display_xoffset, d.display_yoffset, w, h);
    } else {
        result =
            host_save_rows_pcx(temporary.c_str(), bitmap->line, bitmap->width, bitmap->height, bitmap->depth);
    }
    if (result != 0) {
        // The picture library writes by name and gives no reason of its own.
        std::remove(temporary.c_str());
        report_unwritable(path, "the picture could not be written (is the disk full?)");
    } else {
        commit_user_file(temporary, path, sync_written_file(temporary));
    }
    // Moves on after a failure as well, so the next snapshot tries a new name.
    snapshot_counter++;
}

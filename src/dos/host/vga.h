// A VGA register file of our own and its 64 KiB frame memory at 0xA0000: the port writes that set the
// tweaked screen modes land here, and the picture geometry (pixels, lines, refresh rate) is derived from
// the registers as a VGA would scan them out, so that a wrong register value shows a wrong picture.
#pragma once

#include <cstdint>

constexpr int VGA_FRAME_MEMORY_SIZE = 0x10000;

struct VgaRegisterFile {
    uint8_t misc_output;
    uint8_t feature_control;
    uint8_t sequencer_index, sequencer[5];
    uint8_t graphics_index, graphics[9];
    uint8_t crtc_index, crtc[0x19];
    uint8_t attribute_index; // with the palette-address-source bit 0x20
    uint8_t attribute[0x15];
    bool attribute_data_phase; // the 0x3C0 flip-flop: false = next write is an index
};

extern VgaRegisterFile vga_registers;
extern uint8_t vga_frame_memory[VGA_FRAME_MEMORY_SIZE];

// Port writes and reads at the VGA's I/O addresses. A read of 0x3DA resets the attribute flip-flop; CRTC
// registers 0-7 ignore writes while bit 7 of CRTC 0x11 is set (except the line-compare bit of 0x07).
void vga_out(uint16_t port, uint8_t value);
uint8_t vga_in(uint16_t port);
// The standard 320x200 256-colour mode: the registers the library's mode set leaves, frame memory zeroed.
void vga_set_standard_mode();

struct VgaGeometry {
    bool chained_256;  // chain-4 addressing with 8-bit pixels: the only form shown here
    int width;         // pixels per line
    int scan_lines;    // lines shown
    int lines_per_row; // scan lines each frame-memory row is shown on
    int rows;          // frame-memory rows shown
    int line_bytes;    // frame-memory bytes from one row to the next
    uint32_t start;    // frame-memory offset of the first pixel
    double dot_clock_hz;
    int horizontal_total; // dots per line, blanking included
    int vertical_total;   // lines per frame, blanking included
    double refresh_hz;
};

VgaGeometry vga_geometry();

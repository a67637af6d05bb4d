// The VGA register file: indexed register groups behind their port pairs, the CRTC write protect, the
// attribute controller's index/data flip-flop, and the scan-out geometry the registers describe.
#include "dos/host/vga.h"

#include <cstring>

VgaRegisterFile vga_registers;
uint8_t vga_frame_memory[VGA_FRAME_MEMORY_SIZE];

namespace {

// The two crystal clocks every VGA has; select values 2 and 3 name clocks of the card's own, which are
// not known here and are taken as the first one.
constexpr double DOT_CLOCKS_HZ[4] = {25175000.0, 28322000.0, 25175000.0, 25175000.0};

void write_crtc(uint8_t index, uint8_t value) {
    VgaRegisterFile &v = vga_registers;
    if (index >= sizeof v.crtc) return;
    if ((v.crtc[0x11] & 0x80) && index <= 7) {
        // Protected: only the line-compare bit 8 in the overflow register still changes.
        if (index == 7) v.crtc[7] = uint8_t((v.crtc[7] & ~0x10) | (value & 0x10));
        return;
    }
    v.crtc[index] = value;
}

} // namespace

void vga_out(uint16_t port, uint8_t value) {
    VgaRegisterFile &v = vga_registers;
    switch (port) {
    case 0x3c2: v.misc_output = value; break;
    case 0x3c3: break; // video subsystem enable: always on here
    case 0x3da: v.feature_control = value; break;
    case 0x3c4: v.sequencer_index = value; break;
    case 0x3c5:
        if (v.sequencer_index < sizeof v.sequencer) v.sequencer[v.sequencer_index] = value;
        break;
    case 0x3ce: v.graphics_index = value; break;
    case 0x3cf:
        if (v.graphics_index < sizeof v.graphics) v.graphics[v.graphics_index] = value;
        break;
    case 0x3d4: v.crtc_index = value; break;
    case 0x3d5: write_crtc(v.crtc_index, value); break;
    case 0x3c0:
        if (!v.attribute_data_phase) {
            v.attribute_index = value & 0x3f;
        } else if ((v.attribute_index & 0x1f) < sizeof v.attribute) {
            v.attribute[v.attribute_index & 0x1f] = value;
        }
        v.attribute_data_phase = !v.attribute_data_phase;
        break;
    default: break;
    }
}

uint8_t vga_in(uint16_t port) {
    VgaRegisterFile &v = vga_registers;
    switch (port) {
    case 0x3cc: return v.misc_output;
    case 0x3c4: return v.sequencer_index;
    case 0x3c5: return v.sequencer_index < sizeof v.sequencer ? v.sequencer[v.sequencer_index] : 0xff;
    case 0x3ce: return v.graphics_index;
    case 0x3cf: return v.graphics_index < sizeof v.graphics ? v.graphics[v.graphics_index] : 0xff;
    case 0x3d4: return v.crtc_index;
    case 0x3d5: return v.crtc_index < sizeof v.crtc ? v.crtc[v.crtc_index] : 0xff;
    case 0x3c0: return v.attribute_index;
    case 0x3c1:
        return (v.attribute_index & 0x1f) < sizeof v.attribute ? v.attribute[v.attribute_index & 0x1f] : 0xff;
    case 0x3da: v.attribute_data_phase = false; return 0;
    default: return 0xff;
    }
}

void vga_set_standard_mode() {
    static const uint8_t sequencer[5] = {0x03, 0x01, 0x0f, 0x00, 0x0e};
    static const uint8_t crtc[0x19] = {0x5f, 0x4f, 0x50, 0x82, 0x54, 0x80, 0xbf, 0x1f, 0x00,
                                       0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9c, 0x8e,
                                       0x8f, 0x28, 0x40, 0x96, 0xb9, 0xa3, 0xff};
    static const uint8_t graphics[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0f, 0xff};
    static const uint8_t attribute[0x15] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a,
                                            0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x41, 0x00, 0x0f, 0x00, 0x00};
    VgaRegisterFile &v = vga_registers;
    v = VgaRegisterFile{};
    v.misc_output = 0x63;
    std::memcpy(v.sequencer, sequencer, sizeof sequencer);
    std::memcpy(v.crtc, crtc, sizeof crtc);
    std::memcpy(v.graphics, graphics, sizeof graphics);
    std::memcpy(v.attribute, attribute, sizeof attribute);
    v.attribute_index = 0x20; // palette address source set: the screen shows
    std::memset(vga_frame_memory, 0, sizeof vga_frame_memory);
}

VgaGeometry vga_geometry() {
    const VgaRegisterFile &v = vga_registers;
    const uint8_t *c = v.crtc;
    VgaGeometry g{};
    g.chained_256 = (v.sequencer[4] & 0x08) && (v.attribute[0x10] & 0x40) && (v.graphics[5] & 0x40);

    // A character clock is 8 or 9 dots; in 256-colour mode a pixel takes two dots, so four pixels a clock.
    const int char_dots = (v.sequencer[1] & 0x01) ? 8 : 9;
    const int dot_divide = (v.sequencer[1] & 0x08) ? 2 : 1;
    g.width = (c[0x01] + 1) * 4;
    g.horizontal_total = (c[0x00] + 5) * char_dots * dot_divide;

    const int overflow = c[0x07];
    const int display_end = c[0x12] | ((overflow & 0x02) << 7) | ((overflow & 0x40) << 3);
    const int total = c[0x06] | ((overflow & 0x01) << 8) | ((overflow & 0x20) << 4);
    g.scan_lines = display_end + 1;
    g.vertical_total = total + 2;
    g.lines_per_row = ((c[0x09] & 0x1f) + 1) * ((c[0x09] & 0x80) ? 2 : 1);
    g.rows = g.scan_lines / g.lines_per_row;

    // The offset register counts in units of two memory addresses; an address is 4 bytes in doubleword
    // mode, 2 in word mode and 1 in byte mode.
    const int address_bytes = (c[0x14] & 0x40) ? 4 : (c[0x17] & 0x40) ? 1 : 2;
    g.line_bytes = c[0x13] * 2 * address_bytes;
    g.start = uint32_t((c[0x0c] << 8) | c[0x0d]) * uint32_t(address_bytes);

    g.dot_clock_hz = DOT_CLOCKS_HZ[(v.misc_output >> 2) & 3];
    g.refresh_hz = g.dot_clock_hz / (double(g.horizontal_total) * g.vertical_total);
    return g;
}

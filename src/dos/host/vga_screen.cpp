// The PC screen through the graphics library: its 16-bit pixel formats.
#include "dos/host/vga_screen.h"

#include <allegro.h>

namespace {

int color_bits = 16;

} // namespace

int host_color_bits() {
    return color_bits;
}
void host_set_color_bits(int bits) {
    color_bits = bits == 15 ? 15 : 16;
}

uint16_t host_pack_rgb(uint8_t red, uint8_t green, uint8_t blue) {
    return uint16_t(makecol_depth(color_bits, red, green, blue));
}

void host_unpack_rgb(uint16_t pixel, uint8_t *red, uint8_t *green, uint8_t *blue) {
    *red = uint8_t(getr_depth(color_bits, pixel));
    *green = uint8_t(getg_depth(color_bits, pixel));
    *blue = uint8_t(getb_depth(color_bits, pixel));
}

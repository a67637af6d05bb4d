// The PC screen the platform draws to, as the graphics library gives it on this host: the colour format of
// its 16-bit modes (15 or 16 significant bits, whichever the mode set found).
#pragma once

#include <cstdint>

// Packs 8-bit components into a pixel of the current 16-bit screen format, and back.
uint16_t host_pack_rgb(uint8_t red, uint8_t green, uint8_t blue);
void host_unpack_rgb(uint16_t pixel, uint8_t *red, uint8_t *green, uint8_t *blue);
// The significant bits of a 16-bit pixel: 16 (5-6-5) until a mode set settles for 15 (5-5-5).
int host_color_bits();
void host_set_color_bits(int bits);

// Ready-made memory handlers for palette RAMs that boards write in their own bit formats: each write
// stores the data, decodes the colour entry it belongs to into 8-bit R, G and B and hands it to the
// palette manager. A machine points palette_ram (and palette_ram_2 for the split formats) at its RAM.
#pragma once

#include <cstdint>

extern uint8_t *palette_ram;
// The high bytes of the split formats, at the same offsets as their low bytes in palette_ram.
extern uint8_t *palette_ram_2;

uint32_t palette_ram_read(uint32_t offset);
uint32_t palette_ram_2_read(uint32_t offset);
uint32_t palette_ram_word_read(uint32_t offset);
uint32_t palette_ram_2_word_read(uint32_t offset);

// One byte per colour.
void palette_ram_write_rrrgggbb(uint32_t offset, uint32_t data);
void palette_ram_write_bbgggrrr(uint32_t offset, uint32_t data);
void palette_ram_write_iibbggrr(uint32_t offset, uint32_t data);
void palette_ram_write_bbggrrrr(uint32_t offset, uint32_t data);

// Two bytes per colour, 4 bits a component.
void palette_ram_write_xbgr444_le(uint32_t offset, uint32_t data);
void palette_ram_write_xbgr444_be(uint32_t offset, uint32_t data);
void palette_ram_write_xbgr444_split1(uint32_t offset, uint32_t data);
void palette_ram_write_xbgr444_split2(uint32_t offset, uint32_t data);
void palette_ram_write_xbgr444_word(uint32_t offset, uint32_t data);
void palette_ram_write_xbrg444_be(uint32_t offset, uint32_t data);
void palette_ram_write_xbrg444_split1(uint32_t offset, uint32_t data);
void palette_ram_write_xbrg444_split2(uint32_t offset, uint32_t data);
void palette_ram_write_xrbg444_split1(uint32_t offset, uint32_t data);
void palette_ram_write_xrbg444_split2(uint32_t offset, uint32_t data);
void palette_ram_write_xrgb444_word(uint32_t offset, uint32_t data);
void palette_ram_write_rgbx444_be(uint32_t offset, uint32_t data);
void palette_ram_write_rgbx444_split1(uint32_t offset, uint32_t data);
void palette_ram_write_rgbx444_split2(uint32_t offset, uint32_t data);
void palette_ram_write_rgbx444_word(uint32_t offset, uint32_t data);
void palette_ram_write_bgrx444_be(uint32_t offset, uint32_t data);
void palette_ram_write_bgrx444_split1(uint32_t offset, uint32_t data);
void palette_ram_write_bgrx444_split2(uint32_t offset, uint32_t data);
void palette_ram_write_bgrx444_word(uint32_t offset, uint32_t data);

// Two bytes per colour, 5 bits a component, bit 15 unused.
void palette_ram_write_xbgr555_le(uint32_t offset, uint32_t data);
void palette_ram_write_xbgr555_be(uint32_t offset, uint32_t data);
void palette_ram_write_xbgr555_word(uint32_t offset, uint32_t data);
void palette_ram_write_xrgb555_le(uint32_t offset, uint32_t data);
void palette_ram_write_xrgb555_word(uint32_t offset, uint32_t data);

// A word per colour with a 4-bit intensity.
void palette_ram_write_irgb4444_word(uint32_t offset, uint32_t data);
void palette_ram_write_rgbi4444_word(uint32_t offset, uint32_t data);

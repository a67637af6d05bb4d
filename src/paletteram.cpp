// Palette RAM handlers: one store-and-decode template per access kind (a byte per colour, byte pairs low
// or high byte first, split low and high RAMs, masked words) over one decoder per bit layout.
#include "paletteram.h"

#include <cstring>

#include "palette.h"

// Both pointers start out null and are allocated nowhere here, so they have to be set before a
// handler that uses them runs.
uint8_t *palette_ram;
uint8_t *palette_ram_2;

namespace {

struct Rgb8 {
    uint8_t r, g, b;
};
using Decode = Rgb8 (*)(uint32_t value);

// Multiplying by 17 repeats the nibble in both halves of the byte: 8 gives 136 and 15 gives 255.
// The mask lets callers pass a shifted word that still has higher components in it.
constexpr uint8_t four(uint32_t v) {
    return uint8_t((v & 15) * 17);
}
// The top three bits are repeated below the five, so 0 stays 0, 16 becomes 132 and 31 becomes 255.
constexpr uint8_t five(uint32_t v) {
    v &= 31;
    return uint8_t(v << 3 | v >> 2);
}
// Resistor-weighted outputs of 3 and 2 bits, as boards wire them.
constexpr uint8_t weighted3(uint32_t v) {
    return uint8_t(33 * (v & 1) + 71 * (v >> 1 & 1) + 151 * (v >> 2 & 1));
}
// These are the weights of the upper two bits of weighted3, so both bits set give 222, not 255.
constexpr uint8_t weighted2(uint32_t v) {
    return uint8_t(71 * (v & 1) + 151 * (v >> 1 & 1));
}

Rgb8 rrrgggbb(uint32_t v) {
    return {weighted3(v >> 5), weighted3(v >> 2), weighted2(v)};
}
Rgb8 bbgggrrr(uint32_t v) {
    return {weighted3(v), weighted3(v >> 3), weighted2(v >> 6)};
}
Rgb8 iibbggrr(uint32_t v) {
    // The intensity supplies the two low bits of a component: with i = 3 a component of 1 becomes
    // 7, which four turns into 119.
    const uint32_t i = v >> 6 & 3;
    // A component that is off stays off whatever the intensity.
    auto c = [i](uint32_t x) { return x == 0 ? uint8_t(0) : four(x << 2 | i); };
    return {c(v & 3), c(v >> 2 & 3), c(v >> 4 & 3)};
}
Rgb8 bbggrrrr(uint32_t v) {
    // Red's two low bits also serve as the low bits of green and blue. For 0x53 red is 3, or 51,
    // while green and blue are both 1 << 2 | 3 = 7, or 119.
    const uint32_t low = v & 3;
    return {four(v), four((v >> 4 & 3) << 2 | low), four((v >> 6 & 3) << 2 | low)};
}
// 16-bit layouts by the shift of each component.
template <int R, int G, int B> Rgb8 nibbles(uint32_t v) {
    return {four(v >> R), four(v >> G), four(v >> B)};
}
template <int R, int G, int B> Rgb8 fives(uint32_t v) {
    return {five(v >> R), five(v >> G), five(v >> B)};
}
// A 4-bit intensity scales each component by I + 2; intensity 0 is black.
template <int I, int R, int G, int B> Rgb8 intensity(uint32_t v) {
    const uint32_t i = v >> I & 15, f = i == 0 ? 0 : i + 2;
    // The factor is at most 17, so the largest product is 15 * 17 = 255 and fits the byte.
    return {uint8_t((v >> R & 15) * f), uint8_t((v >> G & 15) * f), uint8_t((v >> B & 15) * f)};
}

void set_color(unsigned color, Decode decode, uint32_t value) {
    const Rgb8 c = decode(value);
    palette_change_color(color, c.r, c.g, c.b);
}

template <Decode D> void write_byte(uint32_t offset, uint32_t data) {
    palette_ram[offset] = uint8_t(data);
    set_color(offset, D, palette_ram[offset]);
}
// The store comes first so that the pair read back holds the new byte. Either byte of a pair
// updates the same colour: offset 5 decodes bytes 4 and 5 into colour 2. Until the second byte
// arrives, the colour mixes a new and an old half.
template <Decode D> void write_pair_le(uint32_t offset, uint32_t data) {
    palette_ram[offset] = uint8_t(data);
    set_color(offset / 2, D, palette_ram[offset & ~1u] | palette_ram[offset | 1] << 8);
}
template <Decode D> void write_pair_be(uint32_t offset, uint32_t data) {
    palette_ram[offset] = uint8_t(data);
    set_color(offset / 2, D, palette_ram[offset & ~1u] << 8 | palette_ram[offset | 1]);
}
// The two split writers store one half and join it with the other RAM's byte at the same offset,
// so both pointers are needed even when one RAM is written.
template <Decode D> void write_split1(uint32_t offset, uint32_t data) {
    palette_ram[offset] = uint8_t(data);
    set_color(offset, D, palette_ram[offset] | palette_ram_2[offset] << 8);
}
template <Decode D> void write_split2(uint32_t offset, uint32_t data) {
    palette_ram_2[offset] = uint8_t(data);
    set_color(offset, D, palette_ram[offset] | palette_ram_2[offset] << 8);
}
// Copying avoids an unaligned 16-bit access. The word is in the host's byte order and offset
// counts bytes, not words.
uint16_t word_at(const uint8_t *ram, uint32_t offset) {
    uint16_t w;
    std::memcpy(&w, ram + offset, 2);
    return w;
}
// The upper 16 bits of data keep the bits of the stored word that a byte write leaves alone.
template <Decode D> void write_word(uint32_t offset, uint32_t data) {
    // Data 0xff000012 over a stored 0x3456 keeps the 0x34 and gives 0x3412. The lower half is ORed
    // in without a mask, so its bits in the kept positions have to be 0.
    const uint16_t w = uint16_t((word_at(palette_ram, offset) & (data >> 16)) | (data & 0xffff));
    std::memcpy(palette_ram + offset, &w, 2);
    set_color(offset / 2, D, w);
}

} // namespace

uint32_t palette_ram_read(uint32_t offset) {
    return palette_ram[offset];
}
uint32_t palette_ram_2_read(uint32_t offset) {
    return palette_ram_2[offset];
}
uint32_t palette_ram_word_read(uint32_t offset) {
    return word_at(palette_ram, offset);
}
uint32_t palette_ram_2_word_read(uint32_t offset) {
    return word_at(palette_ram_2, offset);
}

// Turns one template instance into an ordinary function under a name the header declares. A
// decoder with commas in its template arguments has to come in parentheses, or the preprocessor
// would split it into several macro arguments.
#define PALETTE_RAM_WRITE(name, kind, decode)                                                                \
    void palette_ram_write_##name(uint32_t offset, uint32_t data) {                                          \
        kind<decode>(offset, data);                                                                          \
    }

PALETTE_RAM_WRITE(rrrgggbb, write_byte, rrrgggbb)
PALETTE_RAM_WRITE(bbgggrrr, write_byte, bbgggrrr)
PALETTE_RAM_WRITE(iibbggrr, write_byte, iibbggrr)
PALETTE_RAM_WRITE(bbggrrrr, write_byte, bbggrrrr)

// Shifts of R, G and B from bit 0, per layout.
#define XBGR444 (nibbles<0, 4, 8>)
#define XBRG444 (nibbles<4, 0, 8>)
#define XRBG444 (nibbles<8, 0, 4>)
#define XRGB444 (nibbles<8, 4, 0>)
#define RGBX444 (nibbles<12, 8, 4>)
#define BGRX444 (nibbles<4, 8, 12>)
#define XBGR555 (fives<0, 5, 10>)
#define XRGB555 (fives<10, 5, 0>)

PALETTE_RAM_WRITE(xbgr444_le, write_pair_le, XBGR444)
PALETTE_RAM_WRITE(xbgr444_be, write_pair_be, XBGR444)
PALETTE_RAM_WRITE(xbgr444_split1, write_split1, XBGR444)
PALETTE_RAM_WRITE(xbgr444_split2, write_split2, XBGR444)
PALETTE_RAM_WRITE(xbgr444_word, write_word, XBGR444)
PALETTE_RAM_WRITE(xbrg444_be, write_pair_be, XBRG444)
PALETTE_RAM_WRITE(xbrg444_split1, write_split1, XBRG444)
PALETTE_RAM_WRITE(xbrg444_split2, write_split2, XBRG444)
PALETTE_RAM_WRITE(xrbg444_split1, write_split1, XRBG444)
PALETTE_RAM_WRITE(xrbg444_split2, write_split2, XRBG444)
PALETTE_RAM_WRITE(xrgb444_word, write_word, XRGB444)
PALETTE_RAM_WRITE(rgbx444_be, write_pair_be, RGBX444)
PALETTE_RAM_WRITE(rgbx444_split1, write_split1, RGBX444)
PALETTE_RAM_WRITE(rgbx444_split2, write_split2, RGBX444)
PALETTE_RAM_WRITE(rgbx444_word, write_word, RGBX444)
PALETTE_RAM_WRITE(bgrx444_be, write_pair_be, BGRX444)
PALETTE_RAM_WRITE(bgrx444_split1, write_split1, BGRX444)
PALETTE_RAM_WRITE(bgrx444_split2, write_split2, BGRX444)
PALETTE_RAM_WRITE(bgrx444_word, write_word, BGRX444)

PALETTE_RAM_WRITE(xbgr555_le, write_pair_le, XBGR555)
PALETTE_RAM_WRITE(xbgr555_be, write_pair_be, XBGR555)
PALETTE_RAM_WRITE(xbgr555_word, write_word, XBGR555)
PALETTE_RAM_WRITE(xrgb555_le, write_pair_le, XRGB555)
PALETTE_RAM_WRITE(xrgb555_word, write_word, XRGB555)

PALETTE_RAM_WRITE(irgb4444_word, write_word, (intensity<12, 8, 4, 0>))
PALETTE_RAM_WRITE(rgbi4444_word, write_word, (intensity<0, 12, 8, 4>))

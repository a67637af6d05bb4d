// Palette RAM handlers mapped by a small machine: a byte-bus CPU and a word-bus CPU whose write maps name
// the handlers, writes made through the buses, and the colours read back from the pens of the palette
// manager, against values worked out by hand from each bit layout.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "driver.h"
#include "memory.h"
#include "memory_fixture.h"
#include "osdepend.h"
#include "palette.h"
#include "paletteram.h"

namespace {

using Rgb = std::array<uint8_t, 3>;

enum class Access { Byte, PairLe, PairBe, Split };

// The byte-bus CPU sees the handler at 0x0000 and the split formats' high-byte handler at 0x0400; the
// word-bus CPU sees a word handler at 0x100000.
constexpr uint32_t LOW = 0x0000, HIGH = 0x0400, WORDS = 0x100000;

class PaletteRam : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memset(ram_, 0, sizeof ram_);
        std::memset(ram2_, 0, sizeof ram2_);
        palette_ram = ram_;
        palette_ram_2 = ram2_;
    }
    void TearDown() override { palette_ram = palette_ram_2 = nullptr; }
    // Builds the machine with `low` (and `high`) on the byte bus and `word` on the word bus, starts the
    // palette manager with one pen per colour, and runs `body` on it.
    template <typename F>
    void run(mem_write_handler low, mem_write_handler high, mem_write_handler word, F body) {
        const ReadMapEntry byte_reads[] = {
            {0x0000, 0x03ff, palette_ram_read}, {0x0400, 0x07ff, palette_ram_2_read}, {-1}};
        const WriteMapEntry byte_writes[] = {{0x0000, 0x03ff, low}, {0x0400, 0x07ff, high}, {-1}};
        const ReadMapEntry word_reads[] = {
            {0x100000, 0x1003ff, palette_ram_word_read}, {0x100400, 0x1007ff, palette_ram_2_word_read}, {-1}};
        const WriteMapEntry word_writes[] = {{0x100000, 0x1003ff, word}, {-1}};
        MemoryMachine m({memory_cpu(CPU_Z80, 0, byte_reads, byte_writes),
                         memory_cpu(CPU_68000, 1, word_reads, word_writes)},
                        {0x10000, 0x200000});
        current_spec->total_colors = 64;
        current_spec->video_attributes = VIDEO_MODIFIES_PALETTE;
        ASSERT_EQ(m.init(), 1);
        ASSERT_EQ(palette_alloc_tables(), 0);
        palette_setup();
        body(m);
        palette_free_tables();
    }
    static Rgb shown(unsigned color) {
        Rgb c{};
        osd_get_pen_rgb(active_machine->pens[color], &c[0], &c[1], &c[2]);
        return c;
    }

    uint8_t ram_[0x400];
    uint8_t ram2_[0x400];
};

void nop_write(uint32_t, uint32_t) {}

TEST_F(PaletteRam, EveryFormatDecodesItsBitLayout) {
    struct Case {
        const char *name;
        mem_write_handler handler, high;
        Access access;
        uint16_t value;
        Rgb expected;
    };
    // 0x1234 in the 4-bit layouts: the nibbles 1, 2, 3, 4 from the top, 17 x each.
    // 0xD4DF in the 5-bit layouts: bit 15 set, then 21, 6 and 31, which expand to 173, 49 and 255.
    // 0x5ABC and 0xABC5: intensity 5 scales 10, 11 and 12 by 7.
    const Case cases[] = {
        {"rrrgggbb white", palette_ram_write_rrrgggbb, nop_write, Access::Byte, 0xff, {255, 255, 222}},
        {"rrrgggbb black", palette_ram_write_rrrgggbb, nop_write, Access::Byte, 0x00, {0, 0, 0}},
        // 101 011 10: 33 + 151, 33 + 71, 151.
        {"rrrgggbb", palette_ram_write_rrrgggbb, nop_write, Access::Byte, 0xae, {184, 104, 151}},
        // 10 101 110: B 151, G 33 + 151, R 71 + 151.
        {"bbgggrrr", palette_ram_write_bbgggrrr, nop_write, Access::Byte, 0xae, {222, 184, 151}},
        {"iibbggrr red", palette_ram_write_iibbggrr, nop_write, Access::Byte, 0x41, {85, 0, 0}},
        // 11 10 01 11: ((c << 2) | 3) x 17 for c = 3, 1, 2.
        {"iibbggrr", palette_ram_write_iibbggrr, nop_write, Access::Byte, 0xe7, {255, 119, 187}},
        // 10 01 1010: R 10, G (1 << 2 | 2), B (2 << 2 | 2).
        {"bbggrrrr", palette_ram_write_bbggrrrr, nop_write, Access::Byte, 0x9a, {170, 102, 170}},
        {"xbgr444_le", palette_ram_write_xbgr444_le, nop_write, Access::PairLe, 0x1234, {68, 51, 34}},
        {"xbgr444_be", palette_ram_write_xbgr444_be, nop_write, Access::PairBe, 0x1234, {68, 51, 34}},
        {"xbgr444_split",
         palette_ram_write_xbgr444_split1,
         palette_ram_write_xbgr444_split2,
         Access::Split,
         0x1234,
         {68, 51, 34}},
        {"xbrg444_be", palette_ram_write_xbrg444_be, nop_write, Access::PairBe, 0x1234, {51, 68, 34}},
        {"xbrg444_split",
         palette_ram_write_xbrg444_split1,
         palette_ram_write_xbrg444_split2,
         Access::Split,
         0x1234,
         {51, 68, 34}},
        {"xrbg444_split",
         palette_ram_write_xrbg444_split1,
         palette_ram_write_xrbg444_split2,
         Access::Split,
         0x1234,
         {34, 68, 51}},
        {"rgbx444_be", palette_ram_write_rgbx444_be, nop_write, Access::PairBe, 0x1234, {17, 34, 51}},
        {"rgbx444_split",
         palette_ram_write_rgbx444_split1,
         palette_ram_write_rgbx444_split2,
         Access::Split,
         0x1234,
         {17, 34, 51}},
        {"bgrx444_be", palette_ram_write_bgrx444_be, nop_write, Access::PairBe, 0x1234, {51, 34, 17}},
        {"bgrx444_split",
         palette_ram_write_bgrx444_split1,
         palette_ram_write_bgrx444_split2,
         Access::Split,
         0x1234,
         {51, 34, 17}},
        {"xbgr555_le", palette_ram_write_xbgr555_le, nop_write, Access::PairLe, 0xd4df, {255, 49, 173}},
        {"xbgr555_be", palette_ram_write_xbgr555_be, nop_write, Access::PairBe, 0xd4df, {255, 49, 173}},
        {"xrgb555_le", palette_ram_write_xrgb555_le, nop_write, Access::PairLe, 0xd4df, {173, 49, 255}},
    };
    struct WordCase {
        const char *name;
        mem_write_handler handler;
        uint16_t value;
        Rgb expected;
    };
    const WordCase word_cases[] = {
        {"xbgr444_word", palette_ram_write_xbgr444_word, 0x1234, {68, 51, 34}},
        {"xrgb444_word", palette_ram_write_xrgb444_word, 0x1234, {34, 51, 68}},
        {"rgbx444_word", palette_ram_write_rgbx444_word, 0x1234, {17, 34, 51}},
        {"bgrx444_word", palette_ram_write_bgrx444_word, 0x1234, {51, 34, 17}},
        {"xbgr555_word", palette_ram_write_xbgr555_word, 0xd4df, {255, 49, 173}},
        {"xrgb555_word", palette_ram_write_xrgb555_word, 0xd4df, {173, 49, 255}},
        {"irgb4444_word", palette_ram_write_irgb4444_word, 0x5abc, {70, 77, 84}},
        {"irgb4444_word dark", palette_ram_write_irgb4444_word, 0x0fff, {0, 0, 0}},
        {"rgbi4444_word", palette_ram_write_rgbi4444_word, 0xabc5, {70, 77, 84}},
        {"rgbi4444_word dark", palette_ram_write_rgbi4444_word, 0xfff0, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        run(c.handler, c.high, nop_write, [&](MemoryMachine &m) {
            m.use(0);
            const uint8_t low = uint8_t(c.value), high = uint8_t(c.value >> 8);
            switch (c.access) {
            case Access::Byte: bus16_write_byte(LOW + 5, low); break;
            case Access::PairLe:
                bus16_write_byte(LOW + 10, low);
                bus16_write_byte(LOW + 11, high);
                break;
            case Access::PairBe:
                bus16_write_byte(LOW + 10, high);
                bus16_write_byte(LOW + 11, low);
                break;
            case Access::Split:
                bus16_write_byte(LOW + 5, low);
                bus16_write_byte(HIGH + 5, high);
                EXPECT_EQ(bus16_read_byte(HIGH + 5), high);
                break;
            }
            EXPECT_EQ(bus16_read_byte(LOW + 5),
                      c.access == Access::Split || c.access == Access::Byte ? low : 0);
            EXPECT_EQ(shown(5), c.expected);
        });
    }
    for (const WordCase &c : word_cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        run(nop_write, nop_write, c.handler, [&](MemoryMachine &m) {
            m.use(1);
            bus24_write_word(WORDS + 10, c.value);
            EXPECT_EQ(bus24_read_word(WORDS + 10), c.value);
            EXPECT_EQ(shown(5), c.expected);
        });
    }
}

TEST_F(PaletteRam, ByteWriteToAWordKeepsTheOtherLane) {
    run(nop_write, nop_write, palette_ram_write_xbgr444_word, [&](MemoryMachine &m) {
        m.use(1);
        bus24_write_word(WORDS + 6, 0x0fff);
        // The odd byte is the low lane: the handler gets 0x01 with keep mask 0xff00.
        bus24_write_byte(WORDS + 7, 0x01);
        uint16_t stored;
        std::memcpy(&stored, ram_ + 6, 2);
        EXPECT_EQ(stored, 0x0f01);
        EXPECT_EQ(shown(3), (Rgb{17, 0, 255}));
        bus24_write_byte(WORDS + 6, 0x02);
        EXPECT_EQ(bus24_read_word(WORDS + 6), 0x0201);
        EXPECT_EQ(shown(3), (Rgb{17, 0, 34}));
    });
}

TEST_F(PaletteRam, EitherByteOfAPairRecoloursTheSameColour) {
    run(palette_ram_write_xbgr555_le, nop_write, nop_write, [&](MemoryMachine &m) {
        m.use(0);
        bus16_write_byte(LOW + 9, 0x7c); // the odd byte: B = 31
        EXPECT_EQ(shown(4), (Rgb{0, 0, 255}));
        bus16_write_byte(LOW + 8, 0x1f); // the even byte: R = 31
        EXPECT_EQ(shown(4), (Rgb{255, 0, 255}));
        EXPECT_EQ(ram_[8], 0x1f);
        EXPECT_EQ(ram_[9], 0x7c);
    });
}

} // namespace

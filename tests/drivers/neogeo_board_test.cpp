// The board's registers through their handlers: what each read returns and what each write changes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "drivers/backup_ram.h"
#include "drivers/calendar.h"
#include "drivers/neogeo.h"
#include "memory.h"
#include "neogeo_test_util.h"
#include "sound/sndlatch.h"

namespace {

// The registers keep their state in global variables, which outlive a test, so SetUp puts each one
// the tests depend on back to a known value. Tests that run a table of cases also call SetUp
// themselves to start each case afresh.
class NeogeoBoard : public ::testing::Test {
  protected:
    NeogeoBoard() : regions_(neogeo_game("kof98")) {}
    void SetUp() override {
        irq2_every_frame = irq2_enabled = 0;
        irq2_position = 0;
        irq2_position_line = irq2_start_line = 0;
        // The value 1000 is what the IRQ2 cases expect to find when a control word sets no repeat.
        irq2_repeat = irq2_last_line = 1000;
        animation_speed = 4;
        animation_counter = animation_frame_count = raster_animation_frame_count = 0;
        sound_command_pending = sound_reply = 0;
        neogeo_game_quirk = -1;
        opcode_element = 0;
        // With the bank pointers cleared, a test can tell a bank that a handler has set from one
        // it left alone.
        for (uint8_t *&b : bank_base)
            b = nullptr;
        calendar = {};
    }
    NeogeoRegions regions_;
    ErrorLogCapture log_;
};

TEST_F(NeogeoBoard, Irq2ControlWordSetsModeAndAnimationSpeed) {
    struct Case {
        uint32_t data;
        int every_frame, enabled, repeat, start;
        uint32_t speed;
        const char *log;
    };
    // A low byte of 0 switches IRQ2 off, and only then can bits 8-11 set the speed: 0x0700 gives
    // 7, while 0x04d0 keeps the old value. The speed starts at 4, so 0x0700 is the case that shows
    // a change. With 0x1200 the same bits hold 2, but the set bit 12 keeps them from counting.
    const Case cases[] = {
        {0x0400, 0, 0, 1000, 0, 4, "IRQ2 disable\n"}, // switches IRQ2 off and sets the speed to 4
        {0x0700, 0, 0, 1000, 0, 7, "IRQ2 disable\n"},
        {0x04d0, 1, 1, 1000, 40, 4, "IRQ2 start = 40\n"}, // low byte not 0: the speed stays
        {0x0090, 0, 0, 40, 0, 4, "IRQ2 repeat = 40\n"},
        {0x00a5, 0, 0, 1000, 0, 4, "IRQ2 unknown command\n"},
        {0x1200, 0, 0, 1000, 0, 4, "IRQ2 disable\n"}, // bits 12-15 set: no speed
        {0x0000, 0, 0, 1000, 0, 4, "IRQ2 disable\n"}, // speed bits 0: no speed
    };
    for (const Case &c : cases) {
        SetUp();
        log_.clear();
        // This has to follow SetUp, which clears the line. The start and repeat commands take
        // their 40 from here, not from the control word.
        irq2_position_line = 40;
        neogeo_irq2_control_write(0, c.data);
        EXPECT_EQ(irq2_every_frame, c.every_frame) << std::hex << c.data;
        EXPECT_EQ(irq2_enabled, c.enabled) << std::hex << c.data;
        EXPECT_EQ(irq2_repeat, c.repeat) << std::hex << c.data;
        EXPECT_EQ(irq2_start_line, c.start) << std::hex << c.data;
        EXPECT_EQ(animation_speed, c.speed) << std::hex << c.data;
        // The first log line is left out of the comparison. If there were only one line, find
        // would give npos, adding 1 would wrap to 0, and the whole text would be compared.
        std::string text = log_.text();
        EXPECT_EQ(text.substr(text.find('\n') + 1), c.log) << std::hex << c.data;
    }
}

TEST_F(NeogeoBoard, Irq2PositionIsWrittenAsTwoHalves) {
    struct Case {
        uint32_t high, low;
        uint32_t position;
        int line;
    };
    // The line is (position + 383) / 384 on the signed position, so a started line counts as
    // whole: 0x180 is 384 and gives 767 / 384 = 1, while 0x181 gives 768 / 384 = 2. The value
    // 0x3c00 is 15360, or exactly 40 lines.
    const Case cases[] = {
        {0x0000, 0x0000, 0x00000000, 0},  {0x0000, 0x0001, 0x00000001, 1},  {0x0000, 0x0180, 0x00000180, 1},
        {0x0000, 0x0181, 0x00000181, 2},  {0x0000, 0x3c00, 0x00003c00, 40}, {0x0001, 0x0000, 0x00010000, 171},
        {0xffff, 0xfe80, 0xfffffe80, 0},  // -384 + 383 = -1: signed division rounds towards 0
        {0xffff, 0xfd00, 0xfffffd00, -1}, // -768 + 383 = -385
    };
    for (const Case &c : cases) {
        // Offset 0 takes the high half and offset 2 the low half. Both are written for each case,
        // since a half left out would keep its value from the case before.
        neogeo_irq2_position_write(0, c.high);
        neogeo_irq2_position_write(2, c.low);
        EXPECT_EQ(irq2_position, c.position);
        EXPECT_EQ(irq2_position_line, c.line) << std::hex << c.position;
    }
    // A byte write keeps the other lane: the low byte of the low half only.
    neogeo_irq2_position_write(2, 0x1234);
    // The upper 16 bits of the data mark the bits to keep: 0xff00 preserves the 0x12 written
    // before, and 0x56 replaces the 0x34, giving 0x1256.
    neogeo_irq2_position_write(2, 0xff000056);
    EXPECT_EQ(irq2_position & 0xffff, 0x1256u);
    EXPECT_NE(log_.text().find("irq2value: raster line "), std::string::npos);
}

TEST_F(NeogeoBoard, ProgramBankSwitchArithmetic) {
    struct Case {
        size_t region;
        uint32_t data;
        long offset; // -1: no change
        const char *log;
    };
    // The first megabyte is not banked, so bank n starts at (n + 1) x 0x100000: bank 3 of a
    // 0x500000 region lies at 0x400000. Bank 4 would start right at the region's end, so the
    // switch falls back to the first bank at 0x100000. The value 0x0b is 3 in its low three bits.
    const Case cases[] = {
        {0x100000, 0, -1, "warning: bankswitch to 00 but no banks available\n"},
        {0x200000, 0, 0x100000, ""},
        {0x200000, 1, 0x100000, "warning: bankswitch to empty bank 01\n"},
        {0x200000, 7, 0x100000, "warning: bankswitch to empty bank 07\n"},
        {0x500000, 3, 0x400000, ""},
        {0x500000, 4, 0x100000, "warning: bankswitch to empty bank 04\n"},
        {0x500000, 0x0b, 0x400000, ""}, // only bits 0-2 count
    };
    for (const Case &c : cases) {
        log_.clear();
        uint8_t *program = regions_.make(NEOGEO_REGION_MAINCPU, c.region);
        // Cleared for each case, so that a switch which must change nothing can be told from one
        // that sets a pointer.
        bank_base[4] = nullptr;
        neogeo_bankswitch_write(0, c.data);
        if (c.offset < 0)
            EXPECT_EQ(bank_base[4], nullptr);
        else
            EXPECT_EQ(bank_base[4], program + c.offset) << c.region << " " << c.data;
        EXPECT_EQ(log_.text(), c.log);
    }
}

TEST_F(NeogeoBoard, ProgramBankAtTheEndOfAnUnevenRegionIsPaddedToAWholeBank) {
    // 1.5 MB of program: the second megabyte is only half there, but the 68000 sees a whole bank window.
    uint8_t *program = regions_.make(NEOGEO_REGION_MAINCPU, 0x180000);
    // The term i * 7 alone repeats every 256 bytes. Adding i >> 12 makes the 4 KB blocks differ,
    // so a copy taken from the wrong block does not pass by chance.
    for (uint32_t i = 0; i < 0x180000; i++)
        program[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
    bank_base[4] = nullptr;
    neogeo_bankswitch_write(0, 0);
    const uint8_t *bank = bank_base[4];
    ASSERT_NE(bank, nullptr);
    // The region ends halfway through the bank, so the handler must point to a separate full-size
    // copy; a pointer into the region would let reads run past its end.
    EXPECT_NE(bank, program + 0x100000);
    EXPECT_EQ(std::memcmp(bank, program + 0x100000, 0x80000), 0);
    const std::vector<uint8_t> zeros(0x80000, 0);
    EXPECT_EQ(std::memcmp(bank + 0x80000, zeros.data(), zeros.size()), 0);
    EXPECT_EQ(log_.text(),
              "program bank at 100000 holds only 80000 bytes of the region; the rest of the bank reads 0\n");
}

TEST_F(NeogeoBoard, Z80WindowsFollowTheHighByteOfThePort) {
    uint8_t *sound = regions_.make(NEOGEO_REGION_AUDIOCPU, 0x40000);
    struct Case {
        uint32_t port;
        int bank;
        uint32_t offset;
    };
    // The low byte of the port picks the window and the high byte its place, in steps of 0x800,
    // 0x1000, 0x2000 and 0x4000 for banks 8, 7, 6 and 5. High bits beyond the 256 KB region are
    // dropped: 0x7f09 keeps 0x3f and gives 0x3f x 0x1000 = 0x3f000, and 0x8008 comes back to 0.
    const Case cases[] = {
        {0x1208, 8, 0x12 * 0x800}, {0x8008, 8, 0},       {0xff08, 8, 0x7f * 0x800},
        {0x0509, 7, 0x5000},       {0x7f09, 7, 0x3f000}, {0x030a, 6, 0x6000},
        {0xff0a, 6, 0x3e000},      {0x010b, 5, 0x4000},  {0x1f0b, 5, 0x3c000},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(neogeo_z80_port_read(c.port), 0u);
        EXPECT_EQ(bank_base[c.bank], sound + c.offset) << std::hex << c.port;
    }
    EXPECT_EQ(log_.text(), "");
}

TEST_F(NeogeoBoard, Z80WindowNeverReachesBeyondASmallSoundRegion) {
    uint8_t *sound = regions_.make(NEOGEO_REGION_AUDIOCPU, 0x10000);
    neogeo_z80_port_read(0x0f0b); // window 5 at 0x3C000 of a 64 KB region: clamped to the last that fits
    // The window is 0x4000 bytes long, so the last start that fits in 0x10000 bytes is 0xc000.
    // Bank 8 below has a window of 0x800, which gives 0xf800.
    EXPECT_EQ(bank_base[5], sound + 0xc000);
    neogeo_z80_port_read(0x7f08); // window 8 at 0x3F800
    EXPECT_EQ(bank_base[8], sound + 0xf800);
    EXPECT_NE(log_.text().find("beyond the sound region (10000 bytes), using 0c000"), std::string::npos);
    regions_.make(NEOGEO_REGION_AUDIOCPU, 0x2000); // smaller than window 5 itself
    neogeo_z80_port_read(0x000b);
    ASSERT_NE(bank_base[5], nullptr);
    // The index is the last byte of the 0x4000 window, well beyond the 0x2000 bytes of the region,
    // so the spare must cover the whole window.
    EXPECT_EQ(bank_base[5][0x3fff], 0) << "a spare window of zeros";
    regions_.make(NEOGEO_REGION_AUDIOCPU, 0x2000);
    neogeo_z80_port_read(0x030a); // window 6 at 0x6000: clamped to 0
    EXPECT_EQ(bank_base[6], active_machine->memory_region[NEOGEO_REGION_AUDIOCPU]);
}

TEST_F(NeogeoBoard, Z80PortsReplyAndUnmapped) {
    sound_command_pending = 1;
    // Only the low byte 0x0c selects the reply port; the high byte 0x34 plays no part in that.
    neogeo_z80_port_write(0x340c, 0x34);
    EXPECT_EQ(sound_reply, 0x34);
    // Reading port 0 is how the Z80 takes the command, and it clears the pending flag.
    neogeo_z80_port_read(0x0000);
    EXPECT_EQ(sound_command_pending, 0);
    struct Case {
        bool read;
        uint32_t port;
        const char *log;
    };
    const Case cases[] = {
        {true, 0x07, "read unmapped port 07\n"},
        {true, 0x0c, "read unmapped port 0c\n"},
        {false, 0x03, "write 5a to unmapped port 03\n"},
        {false, 0x08, ""},
        {false, 0x18, ""},
        {false, 0x1f04, ""}, // the YM2610's ports are not unmapped
    };
    for (const Case &c : cases) {
        log_.clear();
        if (c.read)
            EXPECT_EQ(neogeo_z80_port_read(c.port), 0u);
        else
            neogeo_z80_port_write(c.port, 0x5a);
        std::string text = log_.text();
        // The text up to the first colon and space is cut off, and only the message itself is
        // compared. An empty log is handled apart, so it matches the cases that must log nothing.
        EXPECT_EQ(text.empty() ? "" : text.substr(text.find(": ") + 2), c.log) << c.port;
    }
    // None of the writes of 0x5a above may reach the reply port.
    EXPECT_EQ(sound_reply, 0x34);
}

TEST_F(NeogeoBoard, StatusWordCarriesCoinsCalendarAndReply) {
    active_machine->sample_rate = 0;
    sound_reply = 0x34;
    EXPECT_EQ(neogeo_status_read(0), 0x0107u) << "sound off: the reply byte reads 1";
    active_machine->sample_rate = 44100;
    EXPECT_EQ(neogeo_status_read(0), 0x3407u);
    // The reply needs its top bit set here: 0xb4 reads as 0x34 while a command waits, whereas the
    // earlier 0x34 would look the same either way.
    sound_reply = 0xb4;
    sound_command_pending = 1;
    EXPECT_EQ(neogeo_status_read(0), 0x3407u) << "bit 15 clear while a command waits";
    sound_command_pending = 0;
    calendar.pulse = 1;
    // The low byte adds up from the idle 0x07: the calendar pulse adds 0x40 for 0x47, and its data
    // bit adds 0x80 for 0xc7.
    EXPECT_EQ(neogeo_status_read(0), 0xb447u);
    calendar.data_bit = 1;
    EXPECT_EQ(neogeo_status_read(0), 0xb4c7u);
}

TEST_F(NeogeoBoard, ControllersReadTheIdlePorts) {
    EXPECT_EQ(neogeo_controller1_read(0), 0xffffu); // player 1 high, DIP switches low, all off
    EXPECT_EQ(neogeo_controller2_read(0), 0xff00u);
    EXPECT_EQ(neogeo_start_select_read(0), 0xff00u);
    EXPECT_EQ(neogeo_test_switch_read(0), 0x0080u);
}

TEST_F(NeogeoBoard, LineCounterShowsScanlineAndAnimation) {
    animation_counter = 13;
    // The low three bits of the counter show here: 13 is binary 1101, which leaves 5. The mask
    // leaves the upper byte of the word unchecked.
    EXPECT_EQ(neogeo_line_counter_read(0) & 0xff, 5u);
    neogeo_game_quirk = 3;
    // Under this quirk the whole word must be 0x80, with no trace of the counter, which is still
    // 13.
    EXPECT_EQ(neogeo_line_counter_read(0), 0x80u);
}

TEST_F(NeogeoBoard, VblankInterruptStepsAnimationAndCalendar) {
    struct Case {
        uint32_t speed;
        int frames;
        uint32_t counter;
    };
    // The counts fit a first step after speed + 1 frames and then one every speed frames. At speed
    // 4 the steps fall on frames 5 and 9, so ten frames give 2; at speed 1 only the first frame
    // brings none, so six give 5. Speed 0 steps on each frame.
    const Case cases[] = {{4, 4, 0}, {4, 5, 1}, {4, 10, 2}, {0, 3, 3}, {1, 6, 5}};
    for (const Case &c : cases) {
        SetUp();
        animation_speed = c.speed;
        for (int i = 0; i < c.frames; i++)
            EXPECT_EQ(neogeo_interrupt(), 1);
        EXPECT_EQ(animation_counter, c.counter) << c.speed << " " << c.frames;
        // The pulse flips with each interrupt from 0, so it is 1 after an odd number of frames.
        EXPECT_EQ(calendar.pulse, c.frames & 1);
    }
}

// What reads and writes through these rows do is checked through the bus (neogeo_map_test) and by the
// test cartridge on the 68000 (neogeo_fixture_test); this guards which handler each register row names.
TEST_F(NeogeoBoard, RegisterRowsNameTheirHandlers) {
    // Returns the first row whose range holds the address, both ends included, or null when there
    // is none. The end marker is compared before the casts to unsigned, so it is never taken for
    // an address.
    auto read_row = [](uint32_t address) -> const ReadMapEntry * {
        for (const ReadMapEntry *r = neogeo_read_map; r->start != MAP_END; r++)
            if (static_cast<uint32_t>(r->start) <= address && address <= static_cast<uint32_t>(r->end))
                return r;
        return nullptr;
    };
    auto write_row = [](uint32_t address) -> const WriteMapEntry * {
        for (const WriteMapEntry *r = neogeo_write_map; r->start != MAP_END; r++)
            if (static_cast<uint32_t>(r->start) <= address && address <= static_cast<uint32_t>(r->end))
                return r;
        return nullptr;
    };
    struct ReadCase {
        uint32_t address;
        mem_read_handler fn;
        int code;
    };
    const ReadCase reads[] = {
        {0x000000, nullptr, MAP_ROM},
        {0x10fffe, nullptr, MAP_BANK1},
        {0x2ffffe, nullptr, MAP_BANK4},
        {0x300000, neogeo_controller1_read, 0},
        {0x300080, neogeo_test_switch_read, 0},
        {0x320001, neogeo_status_read, 0},
        {0x340000, neogeo_controller2_read, 0},
        {0x380000, neogeo_start_select_read, 0},
        {0x3c0006, neogeo_line_counter_read, 0},
        {0xc1fffe, nullptr, MAP_BANK3},
    };
    for (const ReadCase &c : reads) {
        const ReadMapEntry *r = read_row(c.address);
        // This must stop the test rather than just record a failure, as the next line reads
        // through the pointer.
        ASSERT_NE(r, nullptr) << std::hex << c.address;
        EXPECT_EQ(r->handler.fn, c.fn) << std::hex << c.address;
        // A row holds either a function or a code, so the code is compared only where no function
        // is expected.
        if (c.fn == nullptr) {
            EXPECT_EQ(r->handler.code, c.code) << std::hex << c.address;
        }
    }
    struct WriteCase {
        uint32_t address;
        mem_write_handler fn;
        int code;
    };
    // Reads and writes differ at the same address: 0x2ffffe reads from bank 4 but writes to the
    // bank switch, which also answers at 0x2ffff0.
    const WriteCase writes[] = {
        {0x0ffffe, nullptr, MAP_ROM},
        {0x100000, nullptr, MAP_BANK1},
        {0x2ffff0, neogeo_bankswitch_write, 0},
        {0x2ffffe, neogeo_bankswitch_write, 0},
        {0x320000, neogeo_sound_command_write, 0},
        {0x380050, calendar_control_write, 0},
        {0x380062, nullptr, MAP_NOP},
        {0x3a000c, neogeo_sram_lock_write, 0},
        {0x3a001c, neogeo_sram_unlock_write, 0},
        {0x3c0006, neogeo_irq2_control_write, 0},
        {0x3c000a, neogeo_irq2_position_write, 0},
        {0x3c000c, nullptr, MAP_NOP},
    };
    for (const WriteCase &c : writes) {
        const WriteMapEntry *r = write_row(c.address);
        ASSERT_NE(r, nullptr) << std::hex << c.address;
        EXPECT_EQ(r->handler.fn, c.fn) << std::hex << c.address;
        if (c.fn == nullptr) {
            EXPECT_EQ(r->handler.code, c.code) << std::hex << c.address;
        }
    }
    EXPECT_EQ(write_row(0xc00000), nullptr) << "the BIOS is not writable";
    // The start of the banked program area has no write row, unlike the bank switch at its end.
    EXPECT_EQ(write_row(0x200000), nullptr);
}

} // namespace

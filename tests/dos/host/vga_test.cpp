// The VGA register file: the picture geometry each tweaked register list gives (so that a wrong value in a
// list shows as a wrong size or rate), the CRTC write protect, and the attribute controller's flip-flop.
#include "dos/host/vga.h"

#include <gtest/gtest.h>

#include <string>

#include "dos/video_mode.h"

namespace {

// The mode set's order: the standard mode, the CRTC unlocked, then the list.
void set_list(int list) {
    vga_set_standard_mode();
    vga_unlock_crtc();
    vga_write_register_list(vga_register_lists[list - 1]);
}

TEST(VgaGeometry, EachRegisterListShowsItsMode) {
    struct Case {
        int list;
        int width, rows, lines_per_row;
        double refresh_hz;
    };
    // Rates: the 25.175 MHz dot clock over the horizontal and vertical totals of each list. The lists for
    // 57 and 60 frames a second run at that rate or twice it.
    const Case cases[] = {
        {1, 256, 256, 1, 107.40},  {2, 288, 224, 1, 116.98}, {3, 224, 288, 1, 96.83},
        {4, 320, 204, 2, 70.09},   {5, 256, 256, 2, 52.68},  {6, 288, 224, 2, 59.93},
        {7, 224, 288, 2, 52.71},   {8, 200, 320, 1, 93.66},  {9, 256, 256, 2, 60.28},
        {10, 256, 256, 1, 120.17}, {11, 256, 256, 2, 57.23}, {12, 256, 256, 1, 114.43},
        {13, 256, 256, 2, 57.32},  {14, 288, 224, 1, 60.13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("list " + std::to_string(c.list));
        set_list(c.list);
        const VgaGeometry g = vga_geometry();
        EXPECT_TRUE(g.chained_256);
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.rows, c.rows);
        EXPECT_EQ(g.lines_per_row, c.lines_per_row);
        EXPECT_EQ(g.scan_lines, c.rows * c.lines_per_row);
        EXPECT_EQ(g.line_bytes, c.width); // one frame-memory row per screen row, no gaps
        EXPECT_EQ(g.start, 0u);
        EXPECT_NEAR(g.refresh_hz, c.refresh_hz, 0.01);
        EXPECT_EQ(vga_registers.crtc[0x11] & 0x80, 0x80); // each list locks CRTC 0-7 again
    }
}

TEST(VgaGeometry, TheStandardModeIs320x200At70Hz) {
    vga_set_standard_mode();
    const VgaGeometry g = vga_geometry();
    EXPECT_EQ(g.width, 320);
    EXPECT_EQ(g.rows, 200);
    EXPECT_EQ(g.lines_per_row, 2);
    EXPECT_EQ(g.line_bytes, 320);
    EXPECT_NEAR(g.refresh_hz, 70.09, 0.01);
}

TEST(VgaGeometry, WithoutTheUnlockTheTimingRegistersKeepTheStandardMode) {
    vga_set_standard_mode();
    vga_write_register_list(vga_register_lists[0]);
    const VgaGeometry g = vga_geometry();
    EXPECT_EQ(g.width, 320);                   // CRTC 01 protected
    EXPECT_EQ(vga_registers.crtc[0x07], 0x1f); // only the line-compare bit could change: 0x1d has it too
    EXPECT_EQ(g.line_bytes, 256);              // CRTC 13 is not protected
}

TEST(VgaRegisters, ProtectedOverflowTakesOnlyTheLineCompareBit) {
    vga_set_standard_mode(); // CRTC 0x11 = 0x8e: protected
    vga_out(0x3d4, 0x07);
    vga_out(0x3d5, 0x00);
    EXPECT_EQ(vga_registers.crtc[7], 0x0f);
    vga_out(0x3d4, 0x11);
    vga_out(0x3d5, vga_in(0x3d5) & 0x7f);
    vga_out(0x3d4, 0x07);
    vga_out(0x3d5, 0x00);
    EXPECT_EQ(vga_registers.crtc[7], 0x00);
}

TEST(VgaRegisters, AttributeWritesAlternateIndexAndValueUntil3DAIsRead) {
    vga_set_standard_mode();
    vga_in(0x3da);
    vga_out(0x3c0, 0x30); // index 0x10 with the palette source bit
    vga_out(0x3c0, 0x01);
    EXPECT_EQ(vga_registers.attribute[0x10], 0x01);

    // A read of 0x3DA between index and value makes the next write an index again.
    vga_out(0x3c0, 0x33);
    vga_in(0x3da);
    vga_out(0x3c0, 0x30);
    vga_out(0x3c0, 0x05);
    EXPECT_EQ(vga_registers.attribute[0x10], 0x05);
    EXPECT_EQ(vga_registers.attribute[0x13], 0x00);

    // Without it the second index byte is taken as the value.
    vga_out(0x3c0, 0x33);
    vga_out(0x3c0, 0x30);
    EXPECT_EQ(vga_registers.attribute[0x13], 0x30);
}

TEST(VgaRegisters, IndexedGroupsReadBackWhatWasWritten) {
    vga_set_standard_mode();
    struct Case {
        uint16_t port;
        uint8_t index, value;
        const uint8_t *reg;
    } cases[] = {
        {0x3c4, 0x04, 0x06, &vga_registers.sequencer[4]},
        {0x3ce, 0x05, 0x10, &vga_registers.graphics[5]},
        {0x3d4, 0x13, 0x24, &vga_registers.crtc[0x13]},
    };
    for (const Case &c : cases) {
        vga_write_register(c.port, c.index, c.value);
        EXPECT_EQ(*c.reg, c.value);
        EXPECT_EQ(vga_in(uint16_t(c.port + 1)), c.value);
    }
    vga_write_register(0x3c2, 0, 0xe7);
    EXPECT_EQ(vga_in(0x3cc), 0xe7);
    EXPECT_NEAR(vga_geometry().dot_clock_hz, 28322000.0, 1.0); // clock select 1
    // The sequencer's chain-4 bit off: not a picture this display shows.
    vga_write_register(0x3c4, 0x04, 0x06);
    EXPECT_FALSE(vga_geometry().chained_256);
}

} // namespace

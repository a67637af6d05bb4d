// Preparing a game: sample repair, ADPCM-B region, banks, the BIOS patch and the settings word, also with
// regions that neogeo.drv made smaller than the board expects.
#include <gtest/gtest.h>

#include <vector>

#include "drivers/neogeo.h"
#include "memory.h"
#include "neogeo_test_util.h"

namespace {

// Calls the driver's init on memory regions built by hand, then reads what it left behind: region
// bytes, bank pointers, the sound chip's configuration and the log. The fixture makes program,
// BIOS and sound regions, and a test replaces the ones it is about before it calls
// neogeo_init_driver. Machine init, where a test needs it, comes second, because it works on the
// work RAM and BIOS that driver init set up. The regions and bank pointers are globals, so set-up
// clears the pointers and tear-down gives the work RAM back.
class NeogeoInit : public ::testing::Test {
  protected:
    NeogeoInit() : regions_(neogeo_game("maglordh")) {} // a game with no idle skip
    void SetUp() override {
        regions_.make(NEOGEO_REGION_MAINCPU, 0x100000);
        regions_.make(NEOGEO_REGION_BIOS, 0x20000);
        regions_.make(NEOGEO_REGION_AUDIOCPU, 0x40000);
        // A pointer left by an earlier test could otherwise satisfy a bank expectation.
        for (uint8_t *&b : bank_base)
            b = nullptr;
        opcode_element = 0;
    }
    void TearDown() override { neogeo_free_work_ram(); }
    NeogeoRegions regions_;
    ErrorLogCapture log_;
};

TEST_F(NeogeoInit, BlankSampleBlocksAreRepairedTwoMegabytesAtATime) {
    struct Case {
        size_t size;
        int spoil_block; // a block with one odd byte that is not 0xFF, or -1
        // One entry for each 2 MB block, a shorter last block included.
        std::vector<bool> repaired;
    };
    const Case cases[] = {
        {0x300000, -1, {true, false}}, // the last megabyte is never examined
        {0x400000, 1, {true, false}},
        {0x100000, -1, {false}},
    };
    for (const Case &c : cases) {
        log_.clear();
        uint8_t *s = regions_.make(NEOGEO_REGION_SAMPLES, c.size, 0xff);
        // The spoiling byte is the last one of its block (0x3fffff for block 1), so a scan that
        // stops early would wrongly call the block blank.
        if (c.spoil_block >= 0) s[c.spoil_block * 0x200000 + 0x1fffff] = 0x7f;
        neogeo_init_driver();
        for (size_t b = 0; b < c.repaired.size(); b++) {
            uint8_t *block = s + b * 0x200000;
            // For 0x300000 bytes, block 1 has only 0x100000 left, so block[span - 1] is the
            // region's last byte and not one past it.
            size_t span = std::min<size_t>(0x200000, c.size - b * 0x200000);
            EXPECT_EQ(block[1], c.repaired[b] ? 0x80 : 0xff) << c.size << " block " << b;
            EXPECT_EQ(block[span - 1], c.repaired[b] ? 0x80 : (c.spoil_block == int(b) ? 0x7f : 0xff));
            EXPECT_EQ(block[0], 0xff) << "even bytes are never touched";
        }
        size_t want = 0;
        for (bool r : c.repaired)
            want += r;
        std::string text = log_.text();
        size_t found = 0;
        // The p++ steps off the hit just counted; without it find would return the same place
        // forever. One message is expected for each repaired block.
        for (size_t p = 0; (p = text.find("improving bad sample ROM...\n", p)) != std::string::npos; p++)
            found++;
        EXPECT_EQ(found, want) << c.size;
    }
}

TEST_F(NeogeoInit, DeltaTRegionIsSevenOnlyWhenItExists) {
    // No Delta T region exists yet, so ADPCM-B has to share the sample region.
    regions_.make(NEOGEO_REGION_SAMPLES, 0x200000, 0xff);
    neogeo_init_driver();
    EXPECT_EQ(neogeo_ym2610_config.adpcmb_region[0], NEOGEO_REGION_SAMPLES);
    EXPECT_NE(log_.text().find("using memory region 6 for Delta T samples\n"), std::string::npos);
    uint8_t *deltat = regions_.make(NEOGEO_REGION_DELTAT, 0x200000, 0xff);
    neogeo_init_driver();
    EXPECT_EQ(neogeo_ym2610_config.adpcmb_region[0], NEOGEO_REGION_DELTAT);
    EXPECT_EQ(deltat[1], 0x80) << "region 7 is repaired too";
    EXPECT_NE(log_.text().find("using memory region 7 for Delta T samples\n"), std::string::npos);
}

TEST_F(NeogeoInit, BanksStartAtTheBoardsBases) {
    struct Case {
        size_t program;
        uint32_t bank4;
    };
    // A 1 MB program has no second megabyte, so bank 4 falls back to the start of the region; with
    // 2 MB it starts 0x100000 in.
    for (const Case &c : {Case{0x100000, 0}, Case{0x200000, 0x100000}}) {
        uint8_t *p = regions_.make(NEOGEO_REGION_MAINCPU, c.program);
        neogeo_init_driver();
        EXPECT_EQ(bank_base[4], p + c.bank4) << c.program;
    }
    uint8_t *s = active_machine->memory_region[NEOGEO_REGION_AUDIOCPU];
    EXPECT_EQ(bank_base[1], neogeo_work_ram);
    // Bank 3 is the region itself only because the BIOS has its full 0x20000 bytes; a short one is
    // served from a copy.
    EXPECT_EQ(bank_base[3], active_machine->memory_region[NEOGEO_REGION_BIOS]);
    EXPECT_EQ(bank_base[5], s + 0x8000);
    EXPECT_EQ(bank_base[6], s + 0xc000);
    EXPECT_EQ(bank_base[7], s + 0xe000);
    EXPECT_EQ(bank_base[8], s + 0xf000);
}

TEST_F(NeogeoInit, BiosPatchChoosesTheRevisionByTheWordAt11B00) {
    struct Word {
        uint32_t offset;
        uint16_t value;
    };
    // The last row of each list is the first address of the other revision's patch and must still
    // read 0, so applying both patches would fail.
    const Word revision_a[] = {{0x11b00, 0x4e71}, {0x11b02, 0x4e71}, {0x11b16, 0x4ef9}, {0x11b18, 0x00c1},
                               {0x11b1a, 0x1b6a}, {0x11c14, 0x4e71}, {0x11c64, 0x4e71}, {0x10c2a, 0}};
    const Word revision_b[] = {{0x10c2a, 0x4e71}, {0x10c2c, 0x4e71}, {0x10c40, 0x4ef9}, {0x10c42, 0x00c1},
                               {0x10c44, 0x0c94}, {0x10d3e, 0x4e71}, {0x10d8e, 0x4e71}, {0x11b00, 0}};
    uint8_t *bios = regions_.make(NEOGEO_REGION_BIOS, 0x20000);
    uint16_t jsr = 0x4eba;
    // Copied as a host-order word, the same way host_word reads it back.
    std::memcpy(bios + 0x11b00, &jsr, 2);
    neogeo_init_driver();
    for (const Word &w : revision_a)
        EXPECT_EQ(host_word(bios, w.offset), w.value) << std::hex << w.offset;
    // The first run overwrote the word that chooses the revision, so the second case needs a fresh
    // region without it.
    bios = regions_.make(NEOGEO_REGION_BIOS, 0x20000);
    neogeo_init_driver();
    for (const Word &w : revision_b)
        EXPECT_EQ(host_word(bios, w.offset), w.value) << std::hex << w.offset;
}

TEST_F(NeogeoInit, ShortBiosIsNeitherPatchedNorWrittenPastItsEnd) {
    // Guard bytes after the region catch any write beyond its end.
    std::vector<uint8_t> block(0x10000 + 0x2000, 0xa5);
    // Set directly and not through regions_.make, because the test must own the bytes behind the
    // region's end.
    active_machine->memory_region[NEOGEO_REGION_BIOS] = block.data();
    // The driver is told of 0x10000 bytes only; the other 0x2000 are the guard. The patch
    // addresses, from 0x10c2a up, all lie past this length.
    active_machine->memory_region_length[NEOGEO_REGION_BIOS] = 0x10000;
    neogeo_init_driver();
    neogeo_init_machine();
    for (size_t i = 0x10000; i < block.size(); i++)
        ASSERT_EQ(block[i], 0xa5) << std::hex << i;
    EXPECT_NE(log_.text().find("too short for the patch"), std::string::npos);
    EXPECT_EQ(host_word(block.data(), 0x400), 0x8002) << "the settings word fits and is written";
    // The 68000 sees 128 KB at 0xC00000: the short region's copy, zeros after it.
    ASSERT_NE(bank_base[3], nullptr);
    EXPECT_EQ(host_word(bank_base[3], 0x400), 0x8002);
    // The guard's 0xa5 here would mean that the copy ran past the region's length.
    EXPECT_EQ(bank_base[3][0x1ffff], 0);

    std::vector<uint8_t> tiny(0x400 + 0x10, 0xa5); // too short for the settings word
    active_machine->memory_region[NEOGEO_REGION_BIOS] = tiny.data();
    // The settings word would take bytes 0x400 and 0x401, the first two past this length.
    active_machine->memory_region_length[NEOGEO_REGION_BIOS] = 0x400;
    log_.clear();
    neogeo_init_driver();
    neogeo_init_machine();
    for (size_t i = 0x400; i < tiny.size(); i++)
        ASSERT_EQ(tiny[i], 0xa5) << std::hex << i;
    EXPECT_NE(log_.text().find("no settings word at 00400"), std::string::npos);
}

TEST_F(NeogeoInit, MachineInitClearsWorkRamAndWritesTheSettingsWord) {
    neogeo_init_driver();
    neogeo_work_ram[0x1234] = 0x55;
    neogeo_init_machine();
    EXPECT_EQ(neogeo_work_ram[0x1234], 0);

    // Territory and mode from port 5 of the working input list.
    std::vector<InputPort> ports;
    for (const InputPort *r = neogeo_input_ports; r->type != IPT_END; r++)
        ports.push_back(*r);
    // After the loop ports.size() is the index of the end marker, which the copy needs too, as
    // readers of the list stop there.
    ports.push_back(*(neogeo_input_ports + ports.size()));
    int port = -1;
    InputPort *territory = nullptr;
    InputPort *mode = nullptr;
    for (InputPort &r : ports) {
        // Starting from -1, the first PORT_START makes the port number 0.
        if (r.type == PORT_START) port++;
        if (port == 5 && r.type == IPT_DIPSWITCH_NAME) (r.mask == 0x03 ? territory : mode) = &r;
    }
    ASSERT_TRUE(territory && mode);
    // territory and mode point into this vector, so nothing may be added to it from here on.
    active_machine->input_ports = ports.data();
    struct Case {
        uint16_t territory, mode, word;
    };
    // The territory goes into the low bits and mode 4 sets the top bit: territory 1 with mode 4
    // gives 0x8001, territory 2 with mode 0 gives 0x0002.
    const Case cases[] = {{1, 4, 0x8001}, {0, 0, 0x0000}, {2, 4, 0x8002}, {2, 0, 0x0002}};
    for (const Case &c : cases) {
        territory->default_value = c.territory;
        mode->default_value = c.mode;
        update_input_ports(); // the ports the machine init reads come from the last input update
        neogeo_init_machine();
        EXPECT_EQ(host_word(active_machine->memory_region[NEOGEO_REGION_BIOS], 0x400), c.word);
    }
}

} // namespace

/*
 * Checks the Neo Geo driver's static records (game list, board records, ROM lists and input list)
 * as plain data, without running a game. The helpers walk lists that end in a marker: find_game
 * stops at the null pointer, count_regions and find_rom at the end row, port_defaults at IPT_END.
 * The tests fetch rows through these helpers and compare them with literal values, so a deliberate
 * change to a record needs the matching change here. No test writes to the records, so the tests
 * do not depend on each other's order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "drivers/backup_ram.h"
#include "drivers/neogeo.h"

namespace {

// Matches the whole name and returns the first hit, or null when the name is not in the list.
// Several tests dereference the result at once, so the names they pass must be in the list.
const GameEntry *find_game(const char *name) {
    for (int i = 0; game_list[i] != nullptr; i++)
        if (std::strcmp(game_list[i]->name, name) == 0) return game_list[i];
    return nullptr;
}

// Walks every row up to the end row and counts those that rom_is_region accepts; file and continue
// rows are passed over. The parameter is the list's first row and is advanced as a local copy.
int count_regions(const RomModule *rom) {
    int n = 0;
    for (; !rom_is_end(*rom); rom++)
        n += rom_is_region(*rom);
    return n;
}

// Returns a pointer into the list itself, not a copy, so a caller can look at the row after the
// hit as p[1]. The file test comes before strcmp so that only file rows have their names compared.
const RomModule *find_rom(const RomModule *rom, const char *name) {
    for (; !rom_is_end(*rom); rom++)
        if (rom_is_file(*rom) && std::strcmp(rom->name, name) == 0) return rom;
    return nullptr;
}

TEST(NeogeoRecords, GameListHolds112GamesAndThreeTemplatesInOrder) {
    int n = 0;
    while (game_list[n] != nullptr)
        n++;
    // Indexes 0 to 111 are the games and 112 to 114 the templates, 115 in all. This has to be
    // fatal: with a shorter list the fixed indexes below would read past the null pointer.
    ASSERT_EQ(n, 115);
    EXPECT_STREQ(game_list[0]->name, "ridhero");
    EXPECT_STREQ(game_list[4]->name, "2020bb");
    EXPECT_STREQ(game_list[111]->name, "kof98");
    EXPECT_STREQ(game_list[112]->name, "dummy");
    EXPECT_STREQ(game_list[113]->name, "dummymgd");
    EXPECT_STREQ(game_list[114]->name, "dummyrst");
    EXPECT_EQ(find_game("neogeo"), nullptr); // the BIOS record cannot be chosen
}

TEST(NeogeoRecords, MachineCountsMatchTheBoards) {
    // Records are told apart by address, so a game must point at one of the shared board records
    // and not at an equal copy. The four counts add up to 27 + 66 + 19 + 3 = 115, the length of
    // the list, which leaves no game on a fifth board.
    std::map<const MachineSpec *, int> count;
    for (int i = 0; game_list[i] != nullptr; i++)
        count[game_list[i]->machine]++;
    EXPECT_EQ(count[&neogeo_mgd2_machine], 27); // 26 games and dummymgd
    EXPECT_EQ(count[&neogeo_mvs_machine], 66);  // 65 games and dummy
    EXPECT_EQ(count[&neogeo_mvs16_machine], 19);
    EXPECT_EQ(count[&neogeo_raster_machine], 3); // ssideki3, ssideki4, dummyrst
    EXPECT_EQ(find_game("ssideki4")->machine, &neogeo_raster_machine);
    EXPECT_EQ(find_game("blazstar")->machine, &neogeo_mvs16_machine);
}

// The fields compared here must be the same in every record, templates included; what differs from
// game to game is left to the other tests.
TEST(NeogeoRecords, EveryGameShareTheBoardHooksAndParentChainEndsAtTheBios) {
    for (int i = 0; game_list[i] != nullptr; i++) {
        const GameEntry *g = game_list[i];
        SCOPED_TRACE(g->name);
        EXPECT_STREQ(g->source_file, "src/drivers/neogeo");
        EXPECT_EQ(g->game_init, neogeo_init_driver);
        EXPECT_EQ(g->input_ports, neogeo_input_ports);
        EXPECT_EQ(g->hiscore_read, neogeo_sram_load);
        EXPECT_EQ(g->hiscore_write, neogeo_sram_save);
        EXPECT_EQ(g->flags, 0u);
        EXPECT_EQ(g->orientation, 0u);
        EXPECT_STREQ(g->credits, game_list[0]->credits);
        const GameEntry *p = g->clone_of;
        // Fatal because the next line reads through p. It ends the whole test, so the games after
        // the failing one are not looked at.
        ASSERT_NE(p, nullptr);
        // A game hangs either directly from the BIOS record or from a parent that does. For
        // maglordh, p is first maglord and then the BIOS record; for maglord it is the BIOS record
        // at once. A chain one step longer fails.
        if (p != &neogeo_bios_entry) p = p->clone_of;
        EXPECT_EQ(p, &neogeo_bios_entry);
    }
    EXPECT_EQ(find_game("maglordh")->clone_of, find_game("maglord"));
    EXPECT_EQ(find_game("puzzldpr")->clone_of, find_game("puzzledp"));
    EXPECT_STREQ(neogeo_bios_entry.description, "NeoGeo BIOS - NOT A REAL DRIVER");
    EXPECT_EQ(neogeo_bios_entry.clone_of, nullptr);
    EXPECT_EQ(neogeo_bios_entry.machine, &neogeo_mvs_machine);
}

// A sample of records compared letter for letter, punctuation included, with one template among
// them.
TEST(NeogeoRecords, GameFieldsAsListed) {
    struct Case {
        const char *name, *year, *maker, *title;
    };
    const Case cases[] = {
        {"2020bb", "1991", "SNK / Pallas", "2020 Super Baseball"},
        {"minasan", "1990", "Monolith Corp.", "Mina Sanno Okagesama Desu! Dai Sugoroku Taikai"},
        {"karnovr", "1994", "Data East Corporation", "Karnov's Revenge / Fighter's History Dynamite"},
        {"puzzldpr", "1997", "Taito (Visco license)", "Puzzle de Pon R"},
        {"dummyrst", "1998", "Dummy entry for company name", "Dummy entry for dynamic driver loading ..."},
    };
    for (const Case &c : cases) {
        const GameEntry *g = find_game(c.name);
        ASSERT_NE(g, nullptr) << c.name;
        EXPECT_STREQ(g->year, c.year);
        EXPECT_STREQ(g->manufacturer, c.maker);
        EXPECT_STREQ(g->description, c.title);
    }
}

// The CPUs, clocks and frame rate of each board record are checked by running the test cartridge on it
// (NeogeoFixture.EveryBoardRecordRunsTheBiosAndCartridgeAlike). What no running module reads yet: the
// picture and sound rows, and which interrupt each board's 68000 takes.
TEST(NeogeoRecords, PictureSoundAndInterruptRowsOfEachBoard) {
    const MachineSpec *all[] = {&neogeo_mgd2_machine, &neogeo_mvs_machine, &neogeo_mvs16_machine,
                                &neogeo_raster_machine};
    for (const MachineSpec *m : all) {
        EXPECT_EQ(m->screen_width, 320);
        EXPECT_EQ(m->screen_height, 256);
        // The bounds are inclusive: 8 to 311 is 304 columns, which leaves 8 columns of the 320
        // wide bitmap outside on each side.
        EXPECT_EQ(m->visible_area.min_x, 8);
        EXPECT_EQ(m->visible_area.max_x, 311);
        EXPECT_EQ(m->visible_area.max_y, 223);
        EXPECT_EQ(m->total_colors, 4096);
        EXPECT_EQ(m->sound_attributes, SOUND_STEREO);
        EXPECT_EQ(m->sound[0].type, SOUND_YM2610);
        // Compared by address: all four boards share one sound chip configuration.
        EXPECT_EQ(m->sound[0].config, &neogeo_ym2610_config);
        EXPECT_EQ(m->sound[1].type, SOUND_DUMMY);
    }
    EXPECT_EQ(neogeo_mvs_machine.cpu[0].vblank_interrupt, neogeo_interrupt);
    EXPECT_EQ(neogeo_raster_machine.cpu[0].vblank_interrupt, neogeo_raster_interrupt);
    EXPECT_EQ(neogeo_raster_machine.cpu[0].vblank_interrupts_per_frame, 260);
    EXPECT_EQ(neogeo_mvs_machine.video_attributes, VIDEO_MODIFIES_PALETTE);
    // The whole word is compared, so an extra attribute fails as well as a missing one. The 16-bit
    // flag is what separates this board's attributes from those of neogeo_mvs_machine above.
    EXPECT_EQ(neogeo_mvs16_machine.video_attributes, VIDEO_MODIFIES_PALETTE | VIDEO_NEEDS_16BIT);
    EXPECT_EQ(neogeo_mgd2_machine.gfx_decode, neogeo_mgd2_gfx_decode_list);
    EXPECT_EQ(neogeo_mvs_machine.gfx_decode, neogeo_gfx_decode_list);
    EXPECT_EQ(neogeo_gfx_decode_list[1].start, 0x20000u);
    EXPECT_EQ(neogeo_gfx_decode_list[2].color_codes, 256u);
    // Entries 0 to 2 describe graphics; the region number -1 in entry 3 marks the end of the list.
    EXPECT_EQ(neogeo_gfx_decode_list[3].memory_region, -1);
    EXPECT_EQ(neogeo_ym2610_config.base_clock, 8000000);
    EXPECT_EQ(neogeo_ym2610_config.fm_volume[0], 0x023c013c);
}

TEST(NeogeoRecords, EveryListFollowsTheRegionLayout) {
    for (int i = 0; game_list[i] != nullptr; i++) {
        const RomModule *rom = game_list[i]->rom;
        SCOPED_TRACE(game_list[i]->name);
        int regions = count_regions(rom);
        // The five-letter prefix matches dummy, dummymgd and dummyrst. They have two regions only,
        // so the numbered layout checked below does not apply to them.
        if (std::strncmp(game_list[i]->name, "dummy", 5) == 0) {
            EXPECT_EQ(regions, 2);
            continue;
        }
        EXPECT_GE(regions, 6);
        // Region k's rows follow the k-th region row: the fix region is disposed, and the shared files sit
        // in their regions.
        int k = -1;
        // k starts at -1 and goes up at each region row, so the first region is 0 and a file row
        // sees the number of the region row most recently passed.
        for (const RomModule *r = rom; !rom_is_end(*r); r++) {
            if (rom_is_region(*r)) {
                k++;
                if (k == NEOGEO_REGION_FIX) {
                    EXPECT_EQ(rom_region_flags(*r), ROM_REGION_DISPOSE);
                }
                if (k == NEOGEO_REGION_BIOS) {
                    EXPECT_EQ(rom_region_size(*r), 0x20000u);
                }
                // The comparison is >= because a list may have more than one sample region:
                // ridhero has regions 6 and 7, kof98 stops at 6.
                if (k >= NEOGEO_REGION_SAMPLES) {
                    EXPECT_EQ(rom_region_flags(*r), ROM_REGION_OPTIONAL);
                }
                continue;
            }
            // Continue rows belong to the file row before them and have no name of their own to
            // check.
            if (!rom_is_file(*r)) continue;
            if (std::strcmp(r->name, "ng-sfix.rom") == 0) {
                EXPECT_EQ(k, NEOGEO_REGION_FIX);
            }
            if (std::strcmp(r->name, "neo-geo.rom") == 0) {
                EXPECT_EQ(k, NEOGEO_REGION_BIOS);
            }
            if (std::strcmp(r->name, "ng-sm1.rom") == 0) {
                EXPECT_EQ(k, NEOGEO_REGION_AUDIOCPU);
            }
        }
        // The loop above checks a shared file's place only when it meets the file. These lookups
        // also require that the file is there.
        const RomModule *bios = find_rom(rom, "neo-geo.rom");
        ASSERT_NE(bios, nullptr);
        // The raw length field holds the byte count together with the load flags, so this one
        // comparison covers both. rom_length is used elsewhere when only the count matters.
        EXPECT_EQ(bios->length, 0x20000u | ROM_LOAD_FLAG_WIDE | ROM_LOAD_FLAG_SWAP);
        EXPECT_EQ(bios->crc, 0x9036d879u);
        EXPECT_EQ(find_rom(rom, "ng-sfix.rom")->crc, 0x354029fcu);
        EXPECT_EQ(find_rom(rom, "ng-sm1.rom")->crc, 0x97cf998bu);
    }
}

TEST(NeogeoRecords, DescribedListsCarryTheirRows) {
    const RomModule *ridhero = find_game("ridhero")->rom;
    const RomModule *p = find_rom(ridhero, "n046001a.038");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->offset, 1u);
    EXPECT_EQ(p->length, 0x40000u | ROM_LOAD_FLAG_INTERLEAVE);
    EXPECT_EQ(p->crc, 0xdabfac95u);
    // The file is loaded in two parts of 0x40000 bytes: the first from offset 1 with the
    // interleave flag, the second, described by the continue row right after it, from offset 0.
    EXPECT_TRUE(rom_is_continue(p[1]));
    EXPECT_EQ(p[1].offset, 0u);
    EXPECT_EQ(rom_length(p[1]), 0x40000u);
    EXPECT_EQ(count_regions(ridhero), 8); // with the optional sample regions 6 and 7
    EXPECT_EQ(rom_length(*find_rom(ridhero, "n046001a.478")), 0x10000u);

    const RomModule *kof98 = find_game("kof98")->rom;
    EXPECT_EQ(rom_region_size(kof98[0]), 0x500000u);
    // The file starts at 0x100000 and is 0x400000 long, so it ends at 0x500000, exactly the size
    // of the region.
    EXPECT_EQ(find_rom(kof98, "kof98_p2.rom")->offset, 0x100000u);
    EXPECT_EQ(rom_length(*find_rom(kof98, "kof98_p2.rom")), 0x400000u);
    EXPECT_EQ(rom_length(*find_rom(kof98, "kof98_m1.rom")), 0x40000u);
    EXPECT_EQ(count_regions(kof98), 7); // no region 7

    const RomModule *side3 = find_game("ssideki3")->rom;
    const RomModule *s = find_rom(side3, "side3_p1.rom");
    // The first part of the file goes to 0x100000 and the part after it to 0, so the order in
    // memory is the reverse of the order in the file.
    EXPECT_EQ(s->offset, 0x100000u);
    EXPECT_TRUE(rom_is_continue(s[1]));
    EXPECT_EQ(s[1].offset, 0u);
}

// Builds port n's idle value from the list. Each PORT_START opens the next port, and each later
// row replaces only the bits under its mask: 0x00 with mask 0x0f and default 0x07 becomes 0x07,
// and a row with mask 0xf0 then leaves those low bits alone. A port number past the last one gives
// 0.
uint16_t port_defaults(int n) {
    int port = -1;
    uint16_t value = 0;
    for (const InputPort *r = neogeo_input_ports; r->type != IPT_END; r++) {
        if (r->type == PORT_START) {
            port++;
            continue;
        }
        // Setting rows are the choices of a DIP switch. Merging them would overwrite the default
        // that the switch's own row gave.
        if (port == n && r->type != IPT_DIPSWITCH_SETTING)
            value = (value & ~r->mask) | (r->default_value & r->mask);
    }
    return value;
}

TEST(NeogeoRecords, InputListHasSixteenPortsWithTheirDefaults) {
    int ports = 0;
    for (const InputPort *r = neogeo_input_ports; r->type != IPT_END; r++)
        ports += r->type == PORT_START;
    EXPECT_EQ(ports, 16);
    const uint16_t want[16] = {0xff, 0xff, 0xff, 0xff, 0x07, 0x06, 0x80, 0, 1, 6, 7, 0, 0, 0, 0, 1};
    for (int n = 0; n < 16; n++)
        EXPECT_EQ(port_defaults(n), want[n]) << "port " << n;
    // neogeo_input_port does not fall back on the list's defaults: with no game running even port
    // 0, whose default is 0xff, reads 0.
    for (int n = 0; n < 16; n++)
        EXPECT_EQ(neogeo_input_port(n), 0) << "no running game";
}

TEST(NeogeoRecords, BiosAndTemplatesCarryTwoRegions) {
    const GameEntry *records[] = {&neogeo_bios_entry, find_game("dummy"), find_game("dummymgd")};
    for (const GameEntry *g : records) {
        const RomModule *rom = g->rom;
        EXPECT_EQ(count_regions(rom), 2);
        EXPECT_EQ(find_rom(rom, "ng-sfix.rom")->offset, 0u);
        const RomModule *sm1 = find_rom(rom, "ng-sm1.rom");
        EXPECT_EQ(sm1->offset, 0x20000u);
        // rom[2] is the second region row, because these lists begin with a region row and a
        // single file row. The end may equal the region's size, hence <= and not <.
        EXPECT_LE(sm1->offset + rom_length(*sm1), rom_region_size(rom[2])) << "sound program fits its region";
    }
}

} // namespace

// The Neo Geo's static descriptions: the four machine records, the graphics decode lists, the YM2610
// configuration, the input-port list every game shares, the ROM lists and the game records of game_list.
#include "drivers/neogeo.h"

#include "cpuintrf.h"
#include "drivers/backup_ram.h"
#include "drivers/neogeo_video.h"
#include "inputcodes.h"

namespace {

// Builds the four machine records below from the six things in which they can differ; the CPUs,
// memory maps, screen and sound are the same for all. Being constexpr with constant arguments, it
// lets the records be initialised before any dynamic initialisation runs.
constexpr MachineSpec make_machine(int (*vblank_interrupt)(), int interrupts_per_frame,
                                   uint32_t video_attributes, const GfxDecodeEntry *decode,
                                   int (*video_start)(), void (*video_update)(EmuBitmap *, int)) {
    // Values are matched to the members of MachineSpec by position alone, so a new member there
    // needs a value at the same place here. The vblank routine and its count per frame belong to
    // the 68000; the Z80 has interrupt_none and a count of 0. The two empty braces are unused CPU
    // places.
    return MachineSpec{
        {
            {CPU_68000, 12000000, NEOGEO_REGION_MAINCPU, neogeo_read_map, neogeo_write_map, nullptr, nullptr,
             vblank_interrupt, interrupts_per_frame, nullptr, 0, nullptr},
            {CPU_Z80 | CPU_FLAG_AUDIO | CPU_FLAG_WIDE_PORTS, 6000000, NEOGEO_REGION_AUDIOCPU,
             neogeo_sound_read_map, neogeo_sound_write_map, neogeo_sound_read_ports, neogeo_sound_write_ports,
             interrupt_none, 0, nullptr, 0, nullptr},
            {},
            {},
        },
        60,
        0,
        1,
        neogeo_init_machine,
        320,
        256,
        {8, 311, 0, 223},
        decode,
        4096,
        4096,
        nullptr,
        video_attributes,
        video_start,
        neogeo_video_stop,
        video_update,
        SOUND_STEREO,
        nullptr,
        nullptr,
        nullptr,
        {{SOUND_YM2610, &neogeo_ym2610_config}, {}, {}, {}},
    };
}

// Input-list rows.
constexpr InputPort port_start() {
    // Opens a new port: the rows that follow belong to it until the next port_start. Ports are
    // known by their position, so one inserted in the middle of the list shifts the number of each
    // port after it.
    return {0, 0, PORT_START, nullptr, 0, 0};
}
// One input with the default name and default codes for its type. The mask selects the bits, while
// the default is usually given as 0xffff whatever the mask's width. The player is part of the
// type, added by the caller.
constexpr InputPort bit(uint16_t mask, uint16_t def, uint32_t type) {
    return {mask, def, type, INPUT_NAME_DEFAULT, INPUT_CODE_DEFAULT, INPUT_CODE_DEFAULT};
}
// Like bit(), but with a label and a key of its own and no second code. The list uses it for the
// two SELECT inputs and the test switch, all of type IPT_OTHER.
constexpr InputPort named_key(uint16_t mask, uint16_t def, uint32_t type, const char *name, uint16_t key) {
    return {mask, def, type, name, key, INPUT_CODE_NONE};
}
// Starts a switch: mask gives the bits it occupies and def the value it has at first. The
// dip_setting rows right after it name the possible values, so a switch and its settings must stay
// together in the list.
constexpr InputPort dip_name(uint16_t mask, uint16_t def, const char *name) {
    return {mask, def, IPT_DIPSWITCH_NAME, name, INPUT_CODE_NONE, INPUT_CODE_NONE};
}
// The value sits in the field that holds the default in other rows, and the mask is 0. It has to
// lie within the mask of the dip_name above it: under mask 0x38 the list uses 0x38, 0x30, 0x20,
// 0x10 and 0x00.
constexpr InputPort dip_setting(uint16_t value, const char *name) {
    return {0, value, IPT_DIPSWITCH_SETTING, name, INPUT_CODE_NONE, INPUT_CODE_NONE};
}
// The list carries no length, so this row has to stay last, after the final port's settings.
constexpr InputPort input_end() {
    return {0, 0, IPT_END, nullptr, 0, 0};
}

// Twelve rows for one player, the player flag being merged into each type. Buttons 1 to 4 own the
// bits 0x10 to 0x80; the last four rows reuse those bits in groups. For example 0x30 is 0x10 |
// 0x20, buttons 1 and 2 together, and 0x70 adds button 3. The macro ends without a comma, so the
// list supplies it.
#define NEOGEO_PLAYER(player)                                                                                \
    bit(0x01, 0xffff, IPT_JOYSTICK_UP | (player)), bit(0x02, 0xffff, IPT_JOYSTICK_DOWN | (player)),          \
        bit(0x04, 0xffff, IPT_JOYSTICK_LEFT | (player)), bit(0x08, 0xffff, IPT_JOYSTICK_RIGHT | (player)),   \
        bit(0x10, 0xffff, IPT_BUTTON1 | (player)), bit(0x20, 0xffff, IPT_BUTTON2 | (player)),                \
        bit(0x40, 0xffff, IPT_BUTTON3 | (player)), bit(0x80, 0xffff, IPT_BUTTON4 | (player)),                \
        bit(0x30, 0xffff, (IPT_BUTTON1 + 4) | (player)), bit(0xc0, 0xffff, (IPT_BUTTON1 + 5) | (player)),    \
        bit(0x70, 0xffff, (IPT_BUTTON1 + 6) | (player)), bit(0x60, 0xffff, (IPT_BUTTON1 + 7) | (player))

// The extra buttons 5-8 press a combination of A-D, a diagonal or a programmed combo.
#define NEOGEO_EXTRA_BUTTON(name, def)                                                                       \
    port_start(), dip_name(0x1f, def, name), dip_setting(0, "AB"), dip_setting(1, "CD"),                     \
        dip_setting(2, "AC"), dip_setting(3, "BD"), dip_setting(4, "AD"), dip_setting(5, "BC"),              \
        dip_setting(6, "ABC"), dip_setting(7, "ABCD"), dip_setting(8, "BCD"),                                \
        dip_setting(9, "Diagonal U/L"), dip_setting(10, "Diagonal U/R"), dip_setting(11, "Diagonal D/R"),    \
        dip_setting(12, "Diagonal D/L"), dip_setting(13, "None"), dip_setting(14, "Combo 1"),                \
        dip_setting(15, "Combo 2"), dip_setting(16, "Combo 3"), dip_setting(17, "Combo 4"),                  \
        dip_setting(18, "Combo 5"), dip_setting(19, "Combo 6"), dip_setting(20, "Combo 7"),                  \
        dip_setting(21, "Combo 8")

// Each use opens a port of its own, so the four uses in the list fill ports 11 to 14. The default
// 0 is the setting "No".
#define NEOGEO_AUTOFIRE(name)                                                                                \
    port_start(), dip_name(0x01, 0, name), dip_setting(0, "No"), dip_setting(1, "Yes")

// The BIOS and the board's own fix characters and sound program, shared by every list.
#define NEOGEO_BIOS_ROM ROM_LOAD_WIDE_SWAP("neo-geo.rom", 0, 0x20000, 0x9036d879)
// Placed in the upper half of the 0x40000 fix region, which leaves the first 0x20000 bytes to the
// game's own characters. The second decode row starts at the same 0x20000. The BIOS list does not
// use this macro, since there the board's characters go to offset 0.
#define NEOGEO_SFIX_ROM ROM_LOAD("ng-sfix.rom", 0x20000, 0x20000, 0x354029fc)
// Goes to offset 0 of the sound region. Lists that also name a sound ROM of the game, such as
// kof98_roms, put that row after this one at the same offset, so the order of the two rows should
// be kept.
#define NEOGEO_SM1_ROM ROM_LOAD("ng-sm1.rom", 0, 0x20000, 0x97cf998b)

// The BIOS record and the three templates. The board's sound program lies at 0x20000 behind the fix
// characters, so the second region holds both.
constexpr RomModule bios_roms[] = {
    ROM_REGION(0x20000),
    NEOGEO_BIOS_ROM,
    ROM_REGION(0x40000),
    ROM_LOAD("ng-sfix.rom", 0, 0x20000, 0x354029fc),
    ROM_LOAD("ng-sm1.rom", 0x20000, 0x20000, 0x97cf998b),
    ROM_END(),
};

// Games whose own ROM rows are not described here: only the board's shared rows, with the program and
// sprite regions at the smallest size the described lists use. neogeo.drv supplies the real list.
constexpr RomModule shared_roms[] = {
    ROM_REGION(0x100000), ROM_REGION(0x40000, ROM_REGION_DISPOSE),
    NEOGEO_SFIX_ROM,      ROM_REGION(0x100000),
    ROM_REGION(0x100000), ROM_REGION(0x20000),
    NEOGEO_BIOS_ROM,      ROM_REGION(0x40000),
    NEOGEO_SM1_ROM,       ROM_END(),
};

// Rows whose file name, length or CRC is not known here are left out; a known name of unknown CRC has
// CRC 0.
constexpr RomModule ridhero_roms[] = {
    ROM_REGION(0x100000),
    ROM_LOAD_ODD("n046001a.038", 0x000001, 0x40000, 0xdabfac95),
    ROM_CONTINUE(0x000000, 0x40000 | ROM_LOAD_FLAG_INTERLEAVE),
    ROM_REGION(0x40000, ROM_REGION_DISPOSE),
    ROM_LOAD("n046001a.378", 0x000000, 0x10000, 0),
    NEOGEO_SFIX_ROM,
    ROM_REGION(0x100000),
    ROM_REGION(0x100000),
    ROM_REGION(0x20000),
    NEOGEO_BIOS_ROM,
    ROM_REGION(0x40000),
    NEOGEO_SM1_ROM,
    ROM_LOAD("n046001a.478", 0x000000, 0x10000, 0),
    ROM_REGION(0x100000, ROM_REGION_OPTIONAL),
    ROM_REGION(0x200000, ROM_REGION_OPTIONAL),
    ROM_END(),
};

// The two program files lie back to back: 0x100000 bytes at 0 and 0x400000 bytes at 0x100000 fill
// the 0x500000 region exactly. The regions follow the order of the other game lists: program, fix,
// two for sprites, BIOS, sound, then the optional one. The two sprite regions and the optional one
// are sized but have no file rows.
constexpr RomModule kof98_roms[] = {
    ROM_REGION(0x500000),
    ROM_LOAD_WIDE_SWAP("kof98_p1.rom", 0x000000, 0x100000, 0),
    ROM_LOAD_WIDE_SWAP("kof98_p2.rom", 0x100000, 0x400000, 0),
    ROM_REGION(0x40000, ROM_REGION_DISPOSE),
    NEOGEO_SFIX_ROM,
    ROM_REGION(0x2000000),
    ROM_REGION(0x2000000),
    ROM_REGION(0x20000),
    NEOGEO_BIOS_ROM,
    ROM_REGION(0x40000),
    NEOGEO_SM1_ROM,
    ROM_LOAD("kof98_m1.rom", 0x000000, 0x40000, 0),
    ROM_REGION(0x1000000, ROM_REGION_OPTIONAL),
    ROM_END(),
};

// The one program file is loaded with its halves exchanged: its first 0x100000 bytes go to
// 0x100000, and the continuation puts the next 0x100000 at 0, which fills the 0x200000 region. The
// continuation states the wide and swap flags again in its length, next to the byte count.
constexpr RomModule ssideki3_roms[] = {
    ROM_REGION(0x200000),
    ROM_LOAD_WIDE_SWAP("side3_p1.rom", 0x100000, 0x100000, 0),
    ROM_CONTINUE(0x000000, 0x100000 | ROM_LOAD_FLAG_WIDE | ROM_LOAD_FLAG_SWAP),
    ROM_REGION(0x40000, ROM_REGION_DISPOSE),
    NEOGEO_SFIX_ROM,
    ROM_REGION(0x600000),
    ROM_REGION(0x600000),
    ROM_REGION(0x20000),
    NEOGEO_BIOS_ROM,
    ROM_REGION(0x40000),
    NEOGEO_SM1_ROM,
    ROM_REGION(0x600000, ROM_REGION_OPTIONAL),
    ROM_END(),
};

// Credit text for the records that make_game builds; the BIOS entry carries a text of its own.
constexpr const char *TEAM_CREDITS = "The Z.A.R.V. team";
// The same source path goes into each record, the BIOS entry included.
constexpr const char *SOURCE = "src/drivers/neogeo";

// Fills in what the games have in common: the driver init, the input ports, the credits and the
// two backup RAM hooks. Its parameters do not follow the order of GameEntry: the parent comes last
// here but second in the record.
constexpr GameEntry make_game(const char *name, const char *description, const char *year,
                              const char *manufacturer, MachineSpec *machine, const RomModule *rom,
                              const GameEntry *parent) {
    // Matched by position, and many neighbours are const char * or nullptr, so two values in the
    // wrong order could still compile. The last two entries are what ties a game to its .hi file:
    // neogeo_sram_load to read it and neogeo_sram_save to write it.
    return GameEntry{SOURCE,
                     parent,
                     name,
                     description,
                     year,
                     manufacturer,
                     TEAM_CREDITS,
                     0,
                     machine,
                     neogeo_init_driver,
                     rom,
                     nullptr,
                     nullptr,
                     nullptr,
                     neogeo_input_ports,
                     nullptr,
                     nullptr,
                     nullptr,
                     0,
                     neogeo_sram_load,
                     neogeo_sram_save};
}

} // namespace

// A character takes 256 bits: 8 by 8 pixels of 4 bits, or 32 bytes. 4096 of them fill 0x20000
// bytes, which is why the next set can start at 0x20000. The columns are not stored left to right:
// the first two pixels of a row come from byte 16 (bits 132 and 128), the next two from byte 24,
// then bytes 0 and 8. Each further row is one byte on.
const GfxPlaneLayout neogeo_fix_layout = {
    8, 8, 4096, 4, {0, 1, 2, 3}, {132, 128, 196, 192, 4, 0, 68, 64}, {0, 8, 16, 24, 32, 40, 48, 56}, 256,
};

// Describes only 20 tiles of 512 bits, 1280 bytes in all, and gives the plane offsets 8 and 0
// twice. A full 16 by 16 tile of 4 planes would need 1024 bits, so what it decodes is not sprite
// artwork. It exists so that the third decode set has a layout to go with its colours.
const GfxPlaneLayout neogeo_sprite_placeholder_layout = {
    16,
    16,
    20,
    4,
    {8, 0, 8, 0},
    {263, 262, 261, 260, 259, 258, 257, 256, 7, 6, 5, 4, 3, 2, 1, 0},
    {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240},
    512,
};

// Set 0 the game's fix characters, set 1 the board's, set 2 the colour table of the sprites (which are
// drawn from their regions directly). The MGD2 machine has its own copy of the list.
#define NEOGEO_DECODE_ROWS                                                                                   \
    {NEOGEO_REGION_FIX, 0x00000, &neogeo_fix_layout, 0, 16},                                                 \
        {NEOGEO_REGION_FIX, 0x20000, &neogeo_fix_layout, 0, 16},                                             \
        {NEOGEO_REGION_FIX, 0x00000, &neogeo_sprite_placeholder_layout, 0, 256}, {                           \
        -1, 0, nullptr, 0, 0                                                                                 \
    }
// Used by the MVS, 16-bit and raster machines. The row with region -1 ends the list, so new sets
// go before it. Their order matters too, as sets are known by their position.
const GfxDecodeEntry neogeo_gfx_decode_list[] = {NEOGEO_DECODE_ROWS};
// Expands the same macro, so a change to the rows reaches both lists. To make the MGD2 list
// differ, its rows have to be written out here.
const GfxDecodeEntry neogeo_mgd2_gfx_decode_list[] = {NEOGEO_DECODE_ROWS};

// Set up for one chip clocked at 8 MHz. Each pair has a place for a second chip, which stays 0 or
// nullptr. The chip's interrupt goes to neogeo_ym2610_irq, and its two kinds of sample data come
// from separate regions. The port handlers are not used and stay nullptr.
YM2610Config neogeo_ym2610_config = {
    1,
    8000000,
    {0x301e, 0},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {neogeo_ym2610_irq, nullptr},
    {NEOGEO_REGION_DELTAT, 0},
    {NEOGEO_REGION_SAMPLES, 0},
    {0x023c013c, 0},
};

// Differs from the MVS machine in its decode list and its video start; the interrupt, the refresh
// and the rest are the same. These records are shared, not copied: each game in the table with the
// same machine column points to the same one, so a change made through one game shows in the
// others.
MachineSpec neogeo_mgd2_machine =
    make_machine(neogeo_interrupt, 1, VIDEO_MODIFIES_PALETTE, neogeo_mgd2_gfx_decode_list,
                 neogeo_mgd2_video_start, neogeo_video_refresh);
// The machine most games use, and also that of the BIOS entry and the "dummy" template. The
// neogeo.drv reader gets it by looking up that template for type MVS.
MachineSpec neogeo_mvs_machine =
    make_machine(neogeo_interrupt, 1, VIDEO_MODIFIES_PALETTE, neogeo_gfx_decode_list, neogeo_video_start,
                 neogeo_video_refresh);
// The MVS machine with VIDEO_NEEDS_16BIT added, and no other difference. A game is given it by
// writing mvs16 in the machine column of the table.
MachineSpec neogeo_mvs16_machine =
    make_machine(neogeo_interrupt, 1, VIDEO_MODIFIES_PALETTE | VIDEO_NEEDS_16BIT, neogeo_gfx_decode_list,
                 neogeo_video_start, neogeo_video_refresh);
// Here the interrupt routine is called 260 times a frame instead of once, and a matching refresh
// routine replaces the normal one. The two belong together, so a new raster variant should change
// both. Decode list and video start are those of the MVS machine.
MachineSpec neogeo_raster_machine =
    make_machine(neogeo_raster_interrupt, 260, VIDEO_MODIFIES_PALETTE, neogeo_gfx_decode_list,
                 neogeo_video_start, neogeo_raster_video_refresh);

// One list serves the BIOS entry and all the games, so an edit changes the inputs of each of them.
// It makes 16 ports, 0 to 15, and the numbers in the row comments are their positions; add a port
// at the end to leave them as they are. The DIP defaults of port 3 add up to 0xff. Port 5 starts
// as 0x02 | 0x04 = 0x06, Europe and Arcade.
const InputPort neogeo_input_ports[] = {
    port_start(), // 0: player 1
    NEOGEO_PLAYER(IPF_PLAYER1),
    port_start(), // 1: player 2
    NEOGEO_PLAYER(IPF_PLAYER2),
    port_start(), // 2: start and select
    bit(0x01, 0xffff, IPT_START1),
    named_key(0x02, 0xffff, IPT_OTHER, "SELECT 1", KEY_6),
    bit(0x04, 0xffff, IPT_START2),
    named_key(0x08, 0xffff, IPT_OTHER, "SELECT 2", KEY_7),
    bit(0x10, 0xffff, IPT_UNKNOWN),
    bit(0x20, 0xffff, IPT_UNKNOWN),
    bit(0x40, 0xffff, IPT_UNKNOWN),
    bit(0x80, 0xffff, IPT_UNKNOWN),
    port_start(), // 3: DIP switches
    dip_name(0x01, 0x01, "Test Switch"),
    dip_setting(0x01, "Off"),
    dip_setting(0x00, "On"),
    dip_name(0x02, 0x02, "Coin Chutes?"),
    dip_setting(0x00, "1?"),
    dip_setting(0x02, "2?"),
    dip_name(0x04, 0x04, "Autofire (in some games)"),
    dip_setting(0x04, "Off"),
    dip_setting(0x00, "On"),
    dip_name(0x38, 0x38, "COMM Setting"),
    dip_setting(0x38, "Off"),
    dip_setting(0x30, "1"),
    dip_setting(0x20, "2"),
    dip_setting(0x10, "3"),
    dip_setting(0x00, "4"),
    dip_name(0x40, 0x40, "Free Play"),
    dip_setting(0x40, "Off"),
    dip_setting(0x00, "On"),
    dip_name(0x80, 0x80, "Freeze"),
    dip_setting(0x80, "Off"),
    dip_setting(0x00, "On"),
    port_start(), // 4: coins; bits 6 and 7 are the calendar's
    bit(0x01, 0xffff, IPT_COIN1),
    bit(0x02, 0xffff, IPT_COIN2),
    bit(0x04, 0xffff, IPT_COIN3),
    port_start(), // 5: territory and machine mode, read by the machine init
    dip_name(0x03, 0x02, "Territory"),
    dip_setting(0x00, "Japan"),
    dip_setting(0x01, "USA"),
    dip_setting(0x02, "Europe"),
    dip_name(0x04, 0x04, "Machine Mode"),
    dip_setting(0x00, "Home"),
    dip_setting(0x04, "Arcade"),
    port_start(), // 6: test switch
    bit(0x01, 0, IPT_UNKNOWN),
    bit(0x02, 0, IPT_UNKNOWN),
    bit(0x04, 0, IPT_UNKNOWN),
    bit(0x08, 0, IPT_UNKNOWN),
    bit(0x10, 0, IPT_UNKNOWN),
    bit(0x20, 0, IPT_UNKNOWN),
    bit(0x40, 0, IPT_UNKNOWN),
    named_key(0x80, 0xffff, IPT_OTHER, "Test Switch", KEY_F2),
    NEOGEO_EXTRA_BUTTON("Button 5", 0), // 7-10: what the extra buttons press
    NEOGEO_EXTRA_BUTTON("Button 6", 1),
    NEOGEO_EXTRA_BUTTON("Button 7", 6),
    NEOGEO_EXTRA_BUTTON("Button 8", 7),
    NEOGEO_AUTOFIRE("Autofire A"), // 11-14
    NEOGEO_AUTOFIRE("Autofire B"),
    NEOGEO_AUTOFIRE("Autofire C"),
    NEOGEO_AUTOFIRE("Autofire D"),
    port_start(), // 15
    dip_name(0x0f, 1, "Autofire delay"),
    dip_setting(1, "1"),
    dip_setting(2, "2"),
    dip_setting(3, "3"),
    dip_setting(4, "4"),
    dip_setting(5, "5"),
    dip_setting(6, "6"),
    dip_setting(7, "7"),
    dip_setting(8, "8"),
    dip_setting(9, "9"),
    dip_setting(10, "10"),
    input_end(),
};

GameEntry neogeo_bios_entry = {SOURCE,
                               nullptr,
                               "neogeo",
                               "NeoGeo BIOS - NOT A REAL DRIVER",
                               "19??",
                               "SNK",
                               "Do NOT link this from driver",
                               0,
                               &neogeo_mvs_machine,
                               neogeo_init_driver,
                               bios_roms,
                               nullptr,
                               nullptr,
                               nullptr,
                               neogeo_input_ports,
                               nullptr,
                               nullptr,
                               nullptr,
                               0,
                               nullptr,
                               nullptr};

// The game records in the order of game_list: identifier, short name, machine, year, manufacturer,
// description, ROM list, parent.
#define NEOGEO_GAMES(X)                                                                                      \
    X(ridhero, "ridhero", mgd2, "1990", "SNK", "Riding Hero", ridhero_roms, bios)                            \
    X(bstars, "bstars", mgd2, "1990", "SNK", "Baseball Stars Professional", shared_roms, bios)               \
    X(lbowling, "lbowling", mgd2, "1990", "SNK", "League Bowling", shared_roms, bios)                        \
    X(superspy, "superspy", mgd2, "1990", "SNK", "Super Spy", shared_roms, bios)                             \
    X(g2020bb, "2020bb", mgd2, "1991", "SNK / Pallas", "2020 Super Baseball", shared_roms, bios)             \
    X(alpham2, "alpham2", mgd2, "1991", "SNK", "Alpha Mission 2 / ASD Last Guardian 2", shared_roms, bios)   \
    X(eightman, "eightman", mgd2, "1991", "SNK / Pallas", "Eight Man", shared_roms, bios)                    \
    X(fatfury1, "fatfury1", mgd2, "1991", "SNK", "Fatal Fury - King of Fighters / Garou Densetsu",           \
      shared_roms, bios)                                                                                     \
    X(burningf, "burningf", mgd2, "1991", "SNK", "Burning Fight", shared_roms, bios)                         \
    X(kotm, "kotm", mgd2, "1991", "SNK", "King of the Monsters", shared_roms, bios)                          \
    X(gpilots, "gpilots", mgd2, "1991", "SNK", "Ghost Pilots", shared_roms, bios)                            \
    X(lresort, "lresort", mgd2, "1992", "SNK", "Last Resort", shared_roms, bios)                             \
    X(fbfrenzy, "fbfrenzy", mgd2, "1992", "SNK", "Football Frenzy", shared_roms, bios)                       \
    X(mutnat, "mutnat", mgd2, "1992", "SNK", "Mutation Nation", shared_roms, bios)                           \
    X(aof, "aof", mgd2, "1992", "SNK", "Art of Fighting / Ryuu Ko No Ken", shared_roms, bios)                \
    X(g3countb, "3countb", mgd2, "1993", "SNK", "3 Count Bout / Fire Suplex", shared_roms, bios)             \
    X(ncombat, "ncombat", mgd2, "1990", "Alpha Denshi Co", "Ninja Combat", shared_roms, bios)                \
    X(crsword, "crsword", mgd2, "1991", "Alpha Denshi Co", "Crossed Swords", shared_roms, bios)              \
    X(trally, "trally", mgd2, "1991", "Alpha Denshi Co", "Thrash Rally", shared_roms, bios)                  \
    X(sengoku, "sengoku", mgd2, "1991", "SNK", "Sengoku", shared_roms, bios)                                 \
    X(ncommand, "ncommand", mgd2, "1992", "Alpha Denshi Co", "Ninja Commando", shared_roms, bios)            \
    X(wh1, "wh1", mgd2, "1992", "Alpha Denshi Co", "World Heroes", shared_roms, bios)                        \
    X(sengoku2, "sengoku2", mgd2, "1993", "SNK", "Sengoku 2", shared_roms, bios)                             \
    X(androdun, "androdun", mgd2, "1992", "Visco", "Andro Dunos", shared_roms, bios)                         \
    X(minasan, "minasan", mgd2, "1990", "Monolith Corp.", "Mina Sanno Okagesama Desu! Dai Sugoroku Taikai",  \
      shared_roms, bios)                                                                                     \
    X(bakatono, "bakatono", mgd2, "1991", "Monolith Corp.", "Baka Tonosama Maajan Manyuuki", shared_roms,    \
      bios)                                                                                                  \
    X(bjourney, "bjourney", mvs, "1990", "Alpha Denshi Co", "Blues Journey / Raguy", shared_roms, bios)      \
    X(maglord, "maglord", mvs, "1990", "Alpha Denshi Co", "Magician Lord", shared_roms, bios)                \
    X(maglordh, "maglordh", mvs, "1990", "Alpha Denshi Co", "Magician Lord (Home version)", shared_roms,     \
      maglord)                                                                                               \
    X(janshin, "janshin", mvs, "1994", "Aicom", "Janshin Densetsu - Quest of Jongmaster", shared_roms, bios) \
    X(pulstar, "pulstar", mvs, "1995", "Aicom", "Pulstar", shared_roms, bios)                                \
    X(blazstar, "blazstar", mvs16, "1998", "Yumekobo", "Blazing Star", shared_roms, bios)                    \
    X(pbobble, "pbobble", mvs, "1994", "Taito", "Puzzle Bobble / Bust-A-Move", shared_roms, bios)            \
    X(puzzledp, "puzzledp", mvs, "1995", "Taito (Visco license)", "Puzzle de Pon", shared_roms, bios)        \
    X(puzzldpr, "puzzldpr", mvs, "1997", "Taito (Visco license)", "Puzzle de Pon R", shared_roms, puzzledp)  \
    X(pspikes2, "pspikes2", mvs, "1994", "Video System Co.", "Power Spikes 2", shared_roms, bios)            \
    X(sonicwi2, "sonicwi2", mvs, "1994", "Video System Co.", "Aero Fighters 2 / Sonic Wings 2", shared_roms, \
      bios)                                                                                                  \
    X(sonicwi3, "sonicwi3", mvs, "1995", "Video System Co.", "Aero Fighters 3 / Sonic Wings 3", shared_roms, \
      bios)                                                                                                  \
    X(goalx3, "goalx3", mvs, "1995", "Visco", "Goal! Goal! Goal!", shared_roms, bios)                        \
    X(neodrift, "neodrift", mvs, "1996", "Visco", "Neo Drift Out - New Technology", shared_roms, bios)       \
    X(neomrdo, "neomrdo", mvs, "1996", "Visco", "Neo Mr Do!", shared_roms, bios)                             \
    X(breakers, "breakers", mvs16, "1996", "Visco", "Breakers", shared_roms, bios)                           \
    X(breakrev, "breakrev", mvs16, "1998", "Visco", "Breakers Revenge", shared_roms, bios)                   \
    X(flipshot, "flipshot", mvs, "1998", "Visco", "Battle Flip Shot", shared_roms, bios)                     \
    X(spinmast, "spinmast", mvs, "1993", "Data East Corporation", "Spinmaster / Miracle Adventure",          \
      shared_roms, bios)                                                                                     \
    X(karnovr, "karnovr", mvs16, "1994", "Data East Corporation",                                            \
      "Karnov's Revenge / Fighter's History Dynamite", shared_roms, bios)                                    \
    X(wjammers, "wjammers", mvs, "1994", "Data East Corporation", "Wind Jammers / Flying Power Disc",        \
      shared_roms, bios)                                                                                     \
    X(strhoops, "strhoops", mvs, "1994", "Data East Corporation", "Street Hoop / Street Slam / Dunk Dream",  \
      shared_roms, bios)                                                                                     \
    X(magdrop2, "magdrop2", mvs, "1996", "Data East Corporation", "Magical Drop 2 / Toretate Zoukangou 2",   \
      shared_roms, bios)                                                                                     \
    X(magdrop3, "magdrop3", mvs, "1997", "Data East Corporation", "Magical Drop 3 / Toretate Zoukangou III", \
      shared_roms, bios)                                                                                     \
    X(mslug, "mslug", mvs, "1996", "Nazca", "Metal Slug", shared_roms, bios)                                 \
    X(turfmast, "turfmast", mvs, "1996", "Nazca", "Neo Turf Masters / Big Tournament Golf", shared_roms,     \
      bios)                                                                                                  \
    X(kabukikl, "kabukikl", mvs, "1995", "Hudson", "Kabuki Klash / Far East of Eden", shared_roms, bios)     \
    X(panicbom, "panicbom", mvs, "1994", "Eighting / Hudson", "Panic Bomber", shared_roms, bios)             \
    X(neobombe, "neobombe", mvs, "1997", "Hudson", "Neo Bomberman", shared_roms, bios)                       \
    X(wh2, "wh2", mvs, "1993", "ADK", "World Heroes 2", shared_roms, bios)                                   \
    X(wh2j, "wh2j", mvs, "1994", "ADK/SNK", "World Heroes 2 Jet", shared_roms, bios)                         \
    X(aodk, "aodk", mvs, "1994", "ADK/SNK", "Aggressors of Dark Kombat / Tougai Gan San", shared_roms, bios) \
    X(whp, "whp", mvs16, "1995", "ADK/SNK", "World Heroes Perfect", shared_roms, bios)                       \
    X(ninjamas, "ninjamas", mvs, "1996", "ADK/SNK", "Ninja Master's", shared_roms, bios)                     \
    X(overtop, "overtop", mvs, "1996", "ADK", "Overtop", shared_roms, bios)                                  \
    X(twinspri, "twinspri", mvs16, "1996", "ADK", "Twinkle Star Sprites", shared_roms, bios)                 \
    X(stakwin, "stakwin", mvs, "1995", "Saurus", "Stakes Winner", shared_roms, bios)                         \
    X(stakwin2, "stakwin2", mvs, "1996", "Saurus", "Stakes Winner 2", shared_roms, bios)                     \
    X(ragnagrd, "ragnagrd", mvs16, "1996", "Saurus", "Operation Ragnagard / Shin Oh Ken", shared_roms, bios) \
    X(shocktro, "shocktro", mvs, "1997", "Saurus", "Shock Troopers", shared_roms, bios)                      \
    X(tws96, "tws96", mvs, "1996", "Tecmo", "Tecmo World Soccer 96", shared_roms, bios)                      \
    X(zedblade, "zedblade", mvs, "1994", "NMK", "Zed Blade / Operation Ragnarok", shared_roms, bios)         \
    X(doubledr, "doubledr", mvs, "1995", "Technos", "Double Dragon (Neo Geo)", shared_roms, bios)            \
    X(gowcaizr, "gowcaizr", mvs, "1995", "Technos", "Voltage Fighter Gowcaizer", shared_roms, bios)          \
    X(galaxyfg, "galaxyfg", mvs, "1995", "Sunsoft", "Galaxy Fight - Universal Warriors", shared_roms, bios)  \
    X(wakuwak7, "wakuwak7", mvs16, "1996", "Sunsoft", "Waku Waku 7", shared_roms, bios)                      \
    X(viewpoin, "viewpoin", mvs, "1992", "Sammy", "Viewpoint", shared_roms, bios)                            \
    X(gururin, "gururin", mvs, "1994", "Face", "Gururin", shared_roms, bios)                                 \
    X(miexchng, "miexchng", mvs16, "1997", "Face", "Money Puzzle Exchanger", shared_roms, bios)              \
    X(marukodq, "marukodq", mvs, "1995", "Takara", "Maruko Deluxe Quiz", shared_roms, bios)                  \
    X(nam1975, "nam1975", mvs, "1990", "SNK", "NAM 1975", shared_roms, bios)                                 \
    X(joyjoy, "joyjoy", mvs, "1990", "SNK", "Puzzled / Joy Joy Kid", shared_roms, bios)                      \
    X(mahretsu, "mahretsu", mvs, "1990", "SNK", "Mahjong Kyo Retsuden", shared_roms, bios)                   \
    X(cyberlip, "cyberlip", mvs, "1990", "SNK", "Cyber-Lip", shared_roms, bios)                              \
    X(tpgolf, "tpgolf", mvs, "1990", "SNK", "Top Player's Golf", shared_roms, bios)                          \
    X(legendos, "legendos", mvs, "1991", "SNK", "Legend of Success Joe / Ashita No Joe Densetsu",            \
      shared_roms, bios)                                                                                     \
    X(socbrawl, "socbrawl", mvs, "1991", "SNK", "Soccer Brawl", shared_roms, bios)                           \
    X(roboarmy, "roboarmy", mvs, "1991", "SNK", "Robo Army", shared_roms, bios)                              \
    X(fatfury2, "fatfury2", mvs, "1992", "SNK", "Fatal Fury 2", shared_roms, bios)                           \
    X(bstars2, "bstars2", mvs, "1992", "SNK", "Baseball Stars 2", shared_roms, bios)                         \
    X(ssideki, "ssideki", mvs, "1992", "SNK", "Super Sidekicks", shared_roms, bios)                          \
    X(kotm2, "kotm2", mvs, "1992", "SNK", "King of the Monsters 2", shared_roms, bios)                       \
    X(samsho, "samsho", mvs, "1993", "SNK", "Samurai Shodown / Samurai Spirits", shared_roms, bios)          \
    X(fatfursp, "fatfursp", mvs, "1993", "SNK", "Fatal Fury Special", shared_roms, bios)                     \
    X(fatfury3, "fatfury3", mvs, "1995", "SNK", "Fatal Fury 3", shared_roms, bios)                           \
    X(tophuntr, "tophuntr", mvs, "1994", "SNK", "Top Hunter", shared_roms, bios)                             \
    X(savagere, "savagere", mvs16, "1995", "SNK", "Savage Reign", shared_roms, bios)                         \
    X(kof94, "kof94", mvs16, "1994", "SNK", "The King of Fighters '94", shared_roms, bios)                   \
    X(aof2, "aof2", mvs, "1994", "SNK", "Art of Fighting 2 / Ryuu Ko No Ken 2", shared_roms, bios)           \
    X(ssideki2, "ssideki2", mvs, "1994", "SNK", "Super Sidekicks 2 - The World Championship", shared_roms,   \
      bios)                                                                                                  \
    X(samsho2, "samsho2", mvs16, "1994", "SNK", "Samurai Shodown 2 / Samurai Spirits 2", shared_roms, bios)  \
    X(ssideki3, "ssideki3", raster, "1995", "SNK", "Super Sidekicks 3 - The Next Glory", ssideki3_roms,      \
      bios)                                                                                                  \
    X(samsho3, "samsho3", mvs, "1995", "SNK", "Samurai Shodown 3 / Samurai Spirits 3", shared_roms, bios)    \
    X(kof95, "kof95", mvs16, "1995", "SNK", "The King of Fighters '95", shared_roms, bios)                   \
    X(rbff1, "rbff1", mvs, "1995", "SNK", "Real Bout Fatal Fury", shared_roms, bios)                         \
    X(aof3, "aof3", mvs, "1996", "SNK", "Art of Fighting 3 / Ryuu Ko No Ken 3", shared_roms, bios)           \
    X(kof96, "kof96", mvs16, "1996", "SNK", "The King of Fighters '96", shared_roms, bios)                   \
    X(samsho4, "samsho4", mvs, "1996", "SNK", "Samurai Shodown 4 / Samurai Spirits 4", shared_roms, bios)    \
    X(rbffspec, "rbffspec", mvs, "1996", "SNK", "Real Bout Fatal Fury Special", shared_roms, bios)           \
    X(kizuna, "kizuna", mvs16, "1996", "SNK", "Kizuna Encounter Super Tag Battle", shared_roms, bios)        \
    X(ssideki4, "ssideki4", raster, "1996", "SNK", "Super Sidekicks 4 - Ultimate 11", shared_roms, bios)     \
    X(kof97, "kof97", mvs16, "1997", "SNK", "The King of Fighters '97", shared_roms, bios)                   \
    X(lastblad, "lastblad", mvs16, "1997", "SNK", "Last Blade / Gekka No Kenshi", shared_roms, bios)         \
    X(mslug2, "mslug2", mvs, "1998", "SNK", "Metal Slug 2", shared_roms, bios)                               \
    X(rbff2, "rbff2", mvs16, "1998", "SNK", "Real Bout Fatal Fury 2 - The Newcomers", shared_roms, bios)     \
    X(kof98, "kof98", mvs16, "1998", "SNK", "The King of Fighters '98", kof98_roms, bios)                    \
    X(dummy, "dummy", mvs, "1998", TEMPLATE_MAKER, TEMPLATE_TITLE, bios_roms, bios)                          \
    X(dummymgd, "dummymgd", mgd2, "1998", TEMPLATE_MAKER, TEMPLATE_TITLE, bios_roms, bios)                   \
    X(dummyrst, "dummyrst", raster, "1998", TEMPLATE_MAKER, TEMPLATE_TITLE, bios_roms, bios)

namespace {
// Used in the table above although it is defined only here. That works because the text of a macro
// is looked up where it is expanded, and NEOGEO_GAMES is first expanded below this line. Moving an
// expansion above this block would not compile.
constexpr const char *TEMPLATE_MAKER = "Dummy entry for company name";
// Stands in the template records until a neogeo.drv section is loaded into one. The loader then
// points description and manufacturer at its own texts; these constants are not written to.
constexpr const char *TEMPLATE_TITLE = "Dummy entry for dynamic driver loading ...";
} // namespace

// Turns the last column of the table into the address of a parent record. Each name used there
// needs a macro of this kind; a parent without one leaves an undeclared identifier and stops the
// build. Most rows use this one.
#define NEOGEO_PARENT_bios &neogeo_bios_entry
// For maglordh, whose parent is another game of the table. It can name that record because all of
// them are declared before the first is defined, so a parent may come before or after its clone.
#define NEOGEO_PARENT_maglord &game_maglord
// For puzzldpr, in the same way.
#define NEOGEO_PARENT_puzzledp &game_puzzledp

// Takes only the identifier and lets the other seven columns fall into the variable part. This
// pass comes first so that the definitions can take each other's addresses.
#define NEOGEO_DECLARE(id, ...) extern GameEntry game_##id;
// Builds one record from one row, joining the machine column into a variable name. The ssideki3
// row becomes game_ssideki3, with &neogeo_raster_machine, ssideki3_roms and &neogeo_bios_entry.
// The table has the year before the title while make_game wants the title first, so the two are
// exchanged here. The records are not const, because the neogeo.drv reader rewrites them in place.
#define NEOGEO_DEFINE(id, name, machine, year, maker, title, roms, parent)                                   \
    GameEntry game_##id =                                                                                    \
        make_game(name, title, year, maker, &neogeo_##machine##_machine, roms, NEOGEO_PARENT_##parent);
// The comma is part of the macro, so the expansion can be followed directly by the nullptr that
// ends game_list. find_driver_index stops at that nullptr.
#define NEOGEO_POINTER(id, ...) &game_##id,

// The table is expanded three times: to declare, to define and to list the records. One new row
// therefore adds a game everywhere, at the same place in game_list as in the table. Indexes into
// game_list move when a row is inserted, so code should find a record by its short name, as the
// neogeo.drv reader does for its templates.
NEOGEO_GAMES(NEOGEO_DECLARE)
NEOGEO_GAMES(NEOGEO_DEFINE)

GameEntry *game_list[] = {NEOGEO_GAMES(NEOGEO_POINTER) nullptr};

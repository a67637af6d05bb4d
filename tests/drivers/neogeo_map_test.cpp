// The board's maps through the real memory system and bus functions: what a 68000 or Z80 access to each
// address reads and what a write there changes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "../core/memory_fixture.h"
#include "drivers/backup_ram.h"
#include "drivers/calendar.h"
#include "drivers/neogeo.h"
#include "drivers/neogeo_idle.h"
#include "memory.h"
#include "neogeo_test_util.h"
#include "timer.h"

namespace {

// Builds a two-CPU machine with the driver's own memory maps and checks them by reading and
// writing through the bus functions the CPU cores use. The regions are filled with a known
// pattern, so a value read shows which region and offset an address reached. Driver init sets the
// banks and idle handlers after the memory system is up, and machine init follows it. The bus
// functions act for one CPU at a time, so machine_.use has to select the 68000 (0) or the Z80 (1)
// before an access. Fake CPU cores supply the program counter where a handler's behaviour depends
// on it.
constexpr RomModule map_test_roms[] = {
    ROM_REGION(0x300000),
    ROM_REGION(0x40000, ROM_REGION_DISPOSE),
    ROM_REGION(0x400),
    ROM_REGION(0x400),
    ROM_REGION(0x20000),
    ROM_REGION(0x10000),
    ROM_END(),
};

// Much of the board's state is in globals, so each test starts from the same register values and
// its own copy of the game entry.
class NeogeoMap : public ::testing::Test {
  protected:
    // The sizes repeat map_test_roms in the same order, and the position is the k of filled_word:
    // 0 is the program, 4 the BIOS, 5 the sound program.
    NeogeoMap()
        : machine_({memory_cpu(CPU_68000, NEOGEO_REGION_MAINCPU, neogeo_read_map, neogeo_write_map),
                    memory_cpu(CPU_Z80 | CPU_FLAG_AUDIO | CPU_FLAG_WIDE_PORTS, NEOGEO_REGION_AUDIOCPU,
                               neogeo_sound_read_map, neogeo_sound_write_map, neogeo_sound_read_ports,
                               neogeo_sound_write_ports)},
                   {0x300000, 0x40000, 0x400, 0x400, 0x20000, 0x10000}) {}
    void SetUp() override {
        // A copy, so that the name, ROM list and inputs can be changed without touching the shared
        // entry.
        game_ = *current_game;
        game_.name = "ttbb"; // a game with an idle-loop row
        game_.rom = map_test_roms;
        game_.input_ports = neogeo_input_ports;
        current_game = &game_;
        active_machine->game = &game_;
        active_machine->sample_rate = 44100;
        irq2_position = 0;
        irq2_enabled = irq2_every_frame = 0;
        animation_speed = 4;
        sound_command_pending = 0;
        sound_reply = 0; // no reset clears it; another test may have left a reply
        sram_locked = 0;
        ASSERT_EQ(machine_.init(0), 1);
        // Machine init takes territory and mode from the input ports, so these must be in place
        // before it; at their defaults the settings word becomes 0x8002.
        idle_ports_ = std::make_unique<IdleInputPorts>(neogeo_input_ports);
        neogeo_init_driver();
        neogeo_init_machine();
        // Tests begin as the 68000; those for the Z80 switch over themselves and switch back at
        // the end.
        machine_.use(0);
    }
    void TearDown() override {
        neogeo_free_work_ram();
        active_machine->sample_rate = 0;
    }
    // The byte the fixture filled region k with, as a 68000 word at address a of the region.
    static uint16_t filled_word(int k, uint32_t a) {
        // Regions hold 68000 words in host order, so the byte for address a is stored at a ^ 1:
        // the word at 0x10 has its high byte at 0x11 and its low byte at 0x10.
        return uint16_t(MemoryMachine::fill(k, a ^ 1) << 8 | MemoryMachine::fill(k, (a + 1) ^ 1));
    }

    MemoryMachine machine_;
    GameEntry game_;
    std::unique_ptr<IdleInputPorts> idle_ports_;
};

TEST_F(NeogeoMap, MainCpuReadsEveryRange) {
    struct Case {
        uint32_t address;
        uint32_t word;
    };
    // The bank window's last word, 0x2ffffe, is 0xffffe into the window and so reads region offset
    // 0x100000 + 0xffffe = 0x1ffffe. Work RAM at 0x100000 reads 0 because machine init has cleared
    // it.
    const Case cases[] = {
        {0x000000, filled_word(0, 0x000000)},
        {0x0ffffe, filled_word(0, 0x0ffffe)},
        {0x200000, filled_word(0, 0x100000)}, // the program bank starts at the second megabyte
        {0x2ffffe, filled_word(0, 0x1ffffe)},
        {0x300000, 0xffff}, // player 1 and the DIP switches, idle
        {0x300080, 0x0080},
        {0x340000, 0xff00},
        {0x380000, 0xff00},
        {0xc00000, filled_word(4, 0)},
        {0xc1fffe, filled_word(4, 0x1fffe)},
        {0xc00400, 0x8002}, // the settings word: Europe, arcade
        {0xd00000, 0x0000},
        {0x100000, 0x0000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bus24_read_word(c.address), c.word) << std::hex << c.address;
    // The mask leaves out bits 6 and 7; bit 7 is the calendar's data line, which is not fixed
    // here.
    EXPECT_EQ(bus24_read_word(0x320000) & 0xff3f, 0x0007u) << "coins idle, no reply yet";
}

TEST_F(NeogeoMap, MainCpuWritesReachTheirRegisters) {
    bus24_write_word(0x100010, 0x1234);
    EXPECT_EQ(bus24_read_word(0x100010), 0x1234u);
    EXPECT_EQ(neogeo_work_ram[0x10], 0x34) << "work RAM keeps words in host order";
    bus24_write_word(0x000000, 0xdead);
    EXPECT_EQ(bus24_read_word(0x000000), filled_word(0, 0)) << "ROM is not writable";

    // Bank numbers count from the second megabyte: 1 selects (1 + 1) x 0x100000 = 0x200000, the
    // last megabyte of this 3 MB program.
    bus24_write_word(0x2ffff0, 1);
    EXPECT_EQ(bus24_read_word(0x200000), filled_word(0, 0x200000)) << "bank 1: the third megabyte";
    // A byte write at the far end of the register's range switches the bank as the word write did.
    bus24_write_byte(0x2fffff, 0);
    EXPECT_EQ(bus24_read_word(0x200000), filled_word(0, 0x100000));

    bus24_write_word(0xd00002, 0xbeef);
    // The odd address is the low half of the word, so 0xbeef becomes 0xbe01 and the high byte
    // stays.
    bus24_write_byte(0xd00003, 0x01);
    EXPECT_EQ(bus24_read_word(0xd00002), 0xbe01u);
    // The address decides, not the data: 0 written here locks the backup RAM, and 0 written to
    // 0x3a001d unlocks it.
    bus24_write_byte(0x3a000d, 0);
    EXPECT_EQ(sram_locked, 1);
    bus24_write_word(0xd00002, 0x0000);
    EXPECT_EQ(bus24_read_word(0xd00002), 0xbe01u) << "locked";
    bus24_write_byte(0x3a001d, 0);
    EXPECT_EQ(sram_locked, 0);

    // The speed is taken from the high byte of the word.
    bus24_write_word(0x3c0006, 0x0700);
    EXPECT_EQ(animation_speed, 7u);
    // The position is written in two halves, high word first here: 0x0001 and 0x2345 join to
    // 0x00012345.
    bus24_write_word(0x3c0008, 0x0001);
    bus24_write_word(0x3c000a, 0x2345);
    EXPECT_EQ(irq2_position, 0x00012345u);
    // A long write covers both halves, so the 1 left in the high word is replaced as well.
    bus24_write_long(0x3c0008, 0x00003c00);
    EXPECT_EQ(irq2_position_line, 40);

    calendar = {};
    // Only bit 0 is set, so a 1 on the data line can come from no other bit of the cleared
    // calendar.
    calendar.seconds = 0x01;
    // Bit 2 is raised and then dropped; after this pulse the data line carries the first bit of
    // the time.
    bus24_write_word(0x380050, 4);
    bus24_write_word(0x380050, 0);
    EXPECT_EQ(bus24_read_word(0x320000) & 0x80, 0x80u) << "bit 0 of the seconds on the data line";

    // An even address is the high half of the bus, which carries the sound command.
    bus24_write_byte(0x320000, 0x33);
    EXPECT_EQ(sound_command_pending, 1);
    EXPECT_EQ(bus24_read_word(0x320000) & 0x8000, 0u);
}

TEST_F(NeogeoMap, IdleHandlerSitsOnTheWatchedWordOnly) {
    // Compared with the state before the reads, as the CPU may already be suspended when the test
    // starts.
    int waiting = timer_is_cpu_suspended(0);
    bus24_write_word(0x10000e, 0x4321);
    // The word just below the watched one, to show that the handler covers no more than its own
    // address.
    bus24_write_word(0x10000c, 0x1111);
    EXPECT_EQ(bus24_read_word(0x10000e), 0x4321u) << "from any other PC the RAM itself";
    EXPECT_EQ(bus24_read_word(0x10000c), 0x1111u);
    EXPECT_EQ(timer_is_cpu_suspended(0), waiting) << "nor does the 68000 start to wait";
}

TEST_F(NeogeoMap, SoundCpuWindowsAndPorts) {
    machine_.use(1);
    uint8_t *sound = machine_.region(NEOGEO_REGION_AUDIOCPU);
    EXPECT_EQ(bus16_read_byte(0x0010), sound[0x10]);
    EXPECT_EQ(bus16_read_byte(0x8000), sound[0x8000]) << "window 5 starts at the region's 0x8000";
    EXPECT_EQ(bus16_read_byte(0xf000), sound[0xf000]);
    // This part of the Z80's address space is RAM kept in the sound region itself, at the same
    // offset.
    bus16_write_byte(0xf900, 0x5a);
    EXPECT_EQ(sound[0xf900], 0x5a);
    bus16_write_byte(0x0010, 0x00);
    EXPECT_EQ(sound[0x10], MemoryMachine::fill(5, 0x10)) << "the sound ROM is not writable";
    // Reading the port is what switches the window, so the value is dropped. The low byte 0x0b
    // picks window 5 and the high byte is the bank number.
    io_port_read(0x010b);
    EXPECT_EQ(bus16_read_byte(0x8001), sound[0x4001]) << "window 5 at 1 x 0x4000";
    io_port_read(0x0109);
    // Port 0x09 moves the window at 0xe000 in steps of 0x1000, so bank 1 starts at 0x1000.
    EXPECT_EQ(bus16_read_byte(0xe000), sound[0x1000]);
    io_port_write(0x770c, 0x77);
    EXPECT_EQ(sound_reply, 0x77);
    machine_.use(0);
}

TEST_F(NeogeoMap, SwitchingTheBankTheCpuRunsFromMovesItsOpcodeBase) {
    // The 68000 runs from the program bank at 0x200000: its op-code base must follow the switch.
    uint8_t *program = machine_.region(NEOGEO_REGION_MAINCPU);
    FakeM68k::live.pc = 0x200010;
    // Records the element the CPU runs from, which a bank switch compares with the bank it
    // changes.
    bus24_set_opcode_base(0x200010);
    ASSERT_EQ(opcode_element, 4);
    // The base is biased so that adding a CPU address gives the host pointer: with the bank at
    // 0x100000, address 0x200010 lands on program + 0x100010.
    EXPECT_EQ(opcode_arg_base + 0x200010, program + 0x100010);
    bus24_write_word(0x2ffff0, 1);
    EXPECT_EQ(opcode_element, 4);
    EXPECT_EQ(opcode_arg_base + 0x200010, program + 0x200010);
    // A switch of another bank leaves the op-code base alone.
    machine_.use(1);
    FakeZ80::live.pc = 0x0100;
    bus16_set_opcode_base(0x0100);
    // The Z80 runs from fixed ROM at 0x0100, so moving window 5 must leave this pointer as it is.
    uint8_t *base = opcode_arg_base;
    io_port_read(0x010b);
    EXPECT_EQ(opcode_arg_base, base);
    // The Z80 running in window 5 follows its switch.
    FakeZ80::live.pc = 0x8000;
    bus16_set_opcode_base(0x8000);
    ASSERT_EQ(opcode_element, 5);
    // The window stood at 0x4000 after the earlier read; bank 2 moves it to 2 x 0x4000 = 0x8000,
    // so a base that failed to follow would show.
    io_port_read(0x020b);
    EXPECT_EQ(opcode_arg_base + 0x8000, machine_.region(NEOGEO_REGION_AUDIOCPU) + 0x8000);
    machine_.use(0);
}

// As map_test_roms, but with a 1 MB program and a sound region that ends at 0x8000, below the
// Z80's RAM.
constexpr RomModule small_sound_roms[] = {
    ROM_REGION(0x100000),
    ROM_REGION(0x40000, ROM_REGION_DISPOSE),
    ROM_REGION(0x400),
    ROM_REGION(0x400),
    ROM_REGION(0x20000),
    ROM_REGION(0x8000),
    ROM_END(),
};

TEST(NeogeoMapSmallSound, Z80IdleReadFindsItsRamOutsideASmallRegion) {
    MemoryMachine machine({memory_cpu(CPU_68000, NEOGEO_REGION_MAINCPU, neogeo_read_map, neogeo_write_map),
                           memory_cpu(CPU_Z80 | CPU_FLAG_AUDIO | CPU_FLAG_WIDE_PORTS, NEOGEO_REGION_AUDIOCPU,
                                      neogeo_sound_read_map, neogeo_sound_write_map, neogeo_sound_read_ports,
                                      neogeo_sound_write_ports)},
                          {0x100000, 0x40000, 0x400, 0x400, 0x20000, 0x8000});
    GameEntry game = *current_game;
    game.name = "puzzledp"; // idle byte at 0xFEB1, beyond a 32 KB sound region
    game.rom = small_sound_roms;
    game.input_ports = neogeo_input_ports;
    current_game = &game;
    active_machine->game = &game;
    ASSERT_EQ(machine.init(1), 1);
    neogeo_init_driver();
    machine.use(1);
    bus16_write_byte(0xfeb1, 0x6d);
    // A PC outside the idle loop, so the handler has to return the byte just written.
    FakeZ80::live.pc = 0x0100;
    EXPECT_EQ(bus16_read_byte(0xfeb1), 0x6du)
        << "the idle handler reads the RAM block the memory system made";
    machine.use(0);
    neogeo_free_work_ram();
}

// The running game's name picks its idle rows: read from the loop, the watched word or byte makes the CPU
// wait; a game without a row of its own (a clone name, a game the table leaves out) reads plain RAM there.
TEST(NeogeoMapIdle, RowsAreInstalledForTheRunningGamesNameOnly) {
    struct Case {
        const char *game;
        const char *row_of; // the table row whose address and loop are read
        int cpu;
        bool waits;
    };
    // A clone is tested at its parent's address and loop PC, so the game's name alone makes the
    // difference between waiting and not.
    const Case cases[] = {
        {"ttbb", "ttbb", 0, true},        {"maglord", "maglord", 0, true}, {"maglordh", "maglord", 0, false},
        {"kof98", "ttbb", 0, false},      {"maglord", "maglord", 1, true}, {"maglordh", "maglord", 1, false},
        {"goalx3", "pbobble", 1, true}, // served by pbobble's row
        {"ridhero", "pbobble", 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.game) + " CPU " + std::to_string(c.cpu));
        const IdleSkip *row = idle_row_of(c.row_of, c.cpu);
        ASSERT_NE(row, nullptr);
        // Built anew for each case, because driver init installs the idle handlers by the name of
        // the game running then.
        MemoryMachine machine(
            {memory_cpu(CPU_68000, NEOGEO_REGION_MAINCPU, neogeo_read_map, neogeo_write_map),
             memory_cpu(CPU_Z80 | CPU_FLAG_AUDIO | CPU_FLAG_WIDE_PORTS, NEOGEO_REGION_AUDIOCPU,
                        neogeo_sound_read_map, neogeo_sound_write_map, neogeo_sound_read_ports,
                        neogeo_sound_write_ports)},
            {0x300000, 0x40000, 0x400, 0x400, 0x20000, 0x10000});
        GameEntry game = *current_game;
        game.name = c.game;
        game.rom = map_test_roms;
        game.input_ports = neogeo_input_ports;
        const GameEntry *saved = current_game;
        current_game = &game;
        active_machine->game = &game;
        ASSERT_EQ(machine.init(c.cpu), 1);
        neogeo_init_driver();
        machine.use(c.cpu);
        // Releases the CPU first, so that a suspended state afterwards can only come from the read
        // below.
        timer_suspend_cpu(c.cpu, 0);
        if (c.cpu == 0) {
            // The handler makes the CPU wait only when the read comes from the loop, so the PC is
            // put there before the access.
            FakeM68k::live.pc = row->loop_pc[0];
            bus24_read_word(row->address);
        } else {
            FakeZ80::live.pc = row->loop_pc[0];
            bus16_read_byte(row->address);
        }
        EXPECT_EQ(timer_is_cpu_suspended(c.cpu), c.waits ? 1 : 0);
        machine.use(0);
        neogeo_free_work_ram();
        // The local entry ends with this pass, and the next one copies its game from current_game.
        current_game = saved;
        active_machine->game = saved;
    }
}

} // namespace

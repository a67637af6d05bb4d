// Idle-loop skips: the table's handlers wait only at the game's loop PC and give the row's value.
#include "drivers/neogeo_idle.h"

#include <gtest/gtest.h>

#include <cstring>

#include "../core/fake_cpu.h"
#include "../core/test_machine.h"
#include "cpuintrf.h"
#include "drivers/neogeo.h"
#include "neogeo_test_util.h"
#include "timer.h"

namespace {

class NeogeoIdle : public ::testing::Test {
  protected:
    NeogeoIdle()
        : machine_({test_cpu(CPU_68000, 12000000), test_cpu(CPU_Z80 | CPU_FLAG_AUDIO, 6000000)}),
          regions_(nullptr) {}
    void SetUp() override {
        regions_.make(NEOGEO_REGION_MAINCPU, 0x100000);
        regions_.make(NEOGEO_REGION_BIOS, 0x20000);
        sound_ = regions_.make(NEOGEO_REGION_AUDIOCPU, 0x40000);
    }
    void TearDown() override { neogeo_free_work_ram(); }

    // Starts the named game on the fake CPUs: timers fresh, both CPUs running.
    void start(const char *name) {
        game_ = *neogeo_game(name);
        game_.machine = &machine_.spec;
        current_game = &game_;
        active_machine->game = &game_;
        machine_.spec.cpu[0].memory_region = NEOGEO_REGION_MAINCPU;
        current_spec = &machine_.spec;
        cpu_init();
        timer_suspend_cpu(0, 0);
        timer_suspend_cpu(1, 0);
        neogeo_init_driver();
    }
    void set_word(uint32_t address, uint16_t value) {
        std::memcpy(neogeo_work_ram + address - 0x100000, &value, 2);
    }

    FakeCpuTable cores_;
    TestMachine machine_;
    GameEntry game_{};
    NeogeoRegions regions_;
    uint8_t *sound_ = nullptr;
};

TEST_F(NeogeoIdle, MainCpuWaitsOnlyAtItsLoopAndGivesTheRowsValue) {
    struct Case {
        const char *game;
        uint32_t pc;
        uint16_t word;
        uint16_t result;
        bool waits;
    };
    const Case cases[] = {
        {"ridhero", 0xedb0, 0x1234, 0, true},
        {"ridhero", 0xedb2, 0x1234, 0x1234, false}, // any other PC reads the RAM itself
        {"cyberlip", 0x2218, 0x0001, 0x0f0f, true},
        {"superspy", 0x7ca, 0x0001, 0xffff, true},
        {"trally", 0x1295c, 0x0005, 0x0004, true},
        {"trally", 0x1295c, 0x0000, 0xffff, true},
        {"bjourney", 0xe8aa, 0x0005, 0x0006, true},
        {"bjourney", 0xe8aa, 0xffff, 0x0000, true}, // taken to 16 bits
        {"wjammers", 0x1362e, 0x8123, 0x0123, true},
        {"blazstar", 0x3b62, 0x0000, 0xffff, true},
        {"blazstar", 0x3b62, 0x0007, 0x0007, false}, // waits only while the word is 0
        {"pulstar", 0x2052, 0x0000, 0xffff, true},
        {"puzzledp", 0x12f2, 0x0000, 0x0001, true},
        {"zedblade", 0xa396, 0x0002, 0x0000, true},
        {"zedblade", 0xa3fa, 0x0002, 0x0000, true},
        {"samsho", 0xf84, 0x0002, 0xffff, true},
        {"mahretsu", 0xf3ba, 0x0002, 0x0000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.game);
        start(c.game);
        const IdleSkip *row = idle_row_of(c.game, 0);
        ASSERT_NE(row, nullptr);
        set_word(row->address, c.word);
        FakeM68k::live.pc = c.pc;
        cpu_set_active(0);
        EXPECT_EQ(neogeo_idle_read(0), c.result);
        cpu_set_active(-1);
        EXPECT_EQ(timer_is_cpu_suspended(0), c.waits ? 1 : 0);
    }
}

// A read from outside the CPUs, such as the cheat engine's between slices, gets the RAM and stops no one,
// even while the 68000 sits in its loop.
TEST_F(NeogeoIdle, ReadsFromOutsideTheCpusNeitherWaitNorChangeTheWord) {
    start("ridhero");
    const IdleSkip *row = idle_row_of("ridhero", 0);
    ASSERT_NE(row, nullptr);
    set_word(row->address, 0x1234);
    FakeM68k::live.pc = row->loop_pc[0];
    cpu_set_active(-1);
    EXPECT_EQ(neogeo_idle_read(0), 0x1234u);
    EXPECT_EQ(timer_is_cpu_suspended(0), 0);
    const IdleSkip *sound = idle_row_of("puzzledp", 1);
    ASSERT_NE(sound, nullptr);
    start("puzzledp");
    sound_[sound->address] = 0x5c;
    FakeZ80::live.pc = sound->loop_pc[0];
    EXPECT_EQ(neogeo_z80_idle_read(0), 0x5cu);
    EXPECT_EQ(timer_is_cpu_suspended(1), 0);
}

TEST_F(NeogeoIdle, SoundCpuWaitsAtItsLoopAndReadsItsRam) {
    const char *games[] = {"puzzledp", "ssideki2", "goalx3", "fatfury1", "mutnat", "pbobble", "maglord"};
    for (const char *name : games) {
        SCOPED_TRACE(name);
        start(name);
        const IdleSkip *row = idle_row_of(name, 1);
        ASSERT_NE(row, nullptr);
        sound_[row->address] = 0x5c;
        cpu_set_active(1);
        FakeZ80::live.pc = row->loop_pc[0] + 1;
        EXPECT_EQ(neogeo_z80_idle_read(0), 0x5cu);
        EXPECT_EQ(timer_is_cpu_suspended(1), 0);
        FakeZ80::live.pc = row->loop_pc[0];
        EXPECT_EQ(neogeo_z80_idle_read(0), 0x5cu);
        EXPECT_EQ(timer_is_cpu_suspended(1), 1);
        cpu_set_active(-1);
    }
}

// Which games get their rows installed is checked through the memory system (neogeo_map_test).
TEST_F(NeogeoIdle, QuirksAndGamesWithoutRows) {
    struct Case {
        const char *game;
        int quirk;
        bool main_row, sound_row;
    };
    const Case cases[] = {
        {"samsho3", 3, true, false}, {"gururin", 7, true, false},  {"maglordh", -1, false, false},
        {"kof98", -1, false, false}, {"pbobble", -1, false, true}, {"ridhero", -1, true, false},
    };
    for (const Case &c : cases) {
        start(c.game);
        EXPECT_EQ(neogeo_game_quirk, c.quirk) << c.game;
        EXPECT_EQ(idle_row_of(c.game, 0) != nullptr, c.main_row) << c.game;
        EXPECT_EQ(idle_row_of(c.game, 1) != nullptr, c.sound_row) << c.game;
    }
}

TEST_F(NeogeoIdle, TableHoldsEveryRowOnce) {
    EXPECT_EQ(neogeo_idle_skip_count, 81 + 10);
    for (int i = 0; i < neogeo_idle_skip_count; i++)
        for (int j = i + 1; j < neogeo_idle_skip_count; j++)
            EXPECT_FALSE(std::strcmp(neogeo_idle_skips[i].game, neogeo_idle_skips[j].game) == 0 &&
                         neogeo_idle_skips[i].cpu == neogeo_idle_skips[j].cpu)
                << neogeo_idle_skips[i].game;
}

} // namespace

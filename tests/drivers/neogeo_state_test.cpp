// Quick states on the self-made cartridge: a state saved and loaded back gives the same machine and the
// same pictures; a short, long or damaged file, or a slot never saved, changes nothing; a save that cannot
// complete keeps the old file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "../file_helpers.h"
#include "cpu/m68000/asmintf.h"
#include "cpu/z80/z80.h"
#include "drivers/neogeo_combo.h"
#include "drivers/neogeo_state.h"
#include "memory.h"
#include "neogeo_fixture_run.h"
#include "neogeo_picture_hash.h"
#include "ui/usrintrf.h"

namespace {

namespace fs = std::filesystem;

// What a quick state covers, as the machine holds it.
struct Snapshot {
    // The 68000's registers come first and the Z80's follow, in one list.
    std::vector<uint32_t> regs;
    std::vector<uint8_t> work_ram, z80_ram;
    // The banks are kept as bank 0 and bank 1, not as current and other, so a mix-up between them
    // shows.
    std::vector<uint16_t> vram, bank0, bank1;
    int bank1_selected = 0;
    // Compares member by member, so a field added to the struct takes part without further change.
    bool operator==(const Snapshot &) const = default;
};

// Copies everything, so a snapshot keeps its values while the machine runs on. It reads the
// running machine's sound region and therefore has to be called from a frame callback.
Snapshot snapshot() {
    Snapshot s;
    // The state keeps the live status register where the interface has the debugger's copy.
    for (int n = 1; n <= QUICK_STATE_68000_REGISTERS; n++)
        s.regs.push_back(n == M68000_SR ? m68000_get_live_sr() : cpu_core_table[CPU_68000]->get_register(n));
    for (int n = 1; n <= QUICK_STATE_Z80_REGISTERS; n++)
        s.regs.push_back(cpu_core_table[CPU_Z80]->get_register(n));
    s.work_ram.assign(neogeo_work_ram, neogeo_work_ram + NEOGEO_WORK_RAM_SIZE);
    // The Z80's RAM is not a block of its own: it lies inside the sound CPU's region at
    // QUICK_STATE_Z80_RAM.
    uint8_t *sound = active_machine->memory_region[NEOGEO_REGION_AUDIOCPU];
    s.z80_ram.assign(sound + QUICK_STATE_Z80_RAM, sound + QUICK_STATE_Z80_RAM + QUICK_STATE_Z80_RAM_BYTES);
    // The size is in bytes and neogeo_vram holds 16-bit words, hence the division by 2.
    s.vram.assign(neogeo_vram, neogeo_vram + QUICK_STATE_VRAM_BYTES / 2);
    s.bank0.assign(neogeo_palette_bank0, neogeo_palette_bank0 + 4096);
    s.bank1.assign(neogeo_palette_bank1, neogeo_palette_bank1 + 4096);
    s.bank1_selected = palette_bank1_selected;
    return s;
}

// Gives each test an empty directory as the save path and selects slot 3, so the cartridge ttbb
// saves to ttbb.3 there. A test passes a callback to run() and does its saving and loading inside
// it, while the machine is live.
class NeogeoState : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("neogeo_state_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        saved_savepath_ = neogeo_options.savepath;
        // The option is a bare char pointer, so the string it points into is kept as a member and
        // must not change until TearDown has put the old pointer back.
        savepath_ = dir_.string();
        neogeo_options.savepath = savepath_.c_str();
        quick_state_slot = 3;
    }
    void TearDown() override {
        // run() clears the hook as well; this covers a run that was left before it got there.
        FixtureRunner::each_frame = nullptr;
        neogeo_options.savepath = saved_savepath_;
        quick_state_slot = 0;
        fs::remove_all(dir_);
    }
    // Runs the cartridge, calling `at` with the frame number at every frame.
    void run(int frames, std::function<void(int)> at) {
        // The hook handed to FixtureRunner is a lambda without captures, so it can reach the
        // callback and the counter only as statics. Both are set anew for every run, and the first
        // frame is number 1.
        static std::function<void(int)> hook;
        static int frame;
        hook = std::move(at);
        frame = 0;
        FixtureRunner runner(dir_.string());
        FixtureRunner::each_frame = [] { hook(++frame); };
        FixtureResult r = runner.run("ttbb", frames);
        FixtureRunner::each_frame = nullptr;
        // A failed ASSERT leaves only this helper; the test that called run() carries on with its
        // own checks.
        ASSERT_EQ(r.status, 0);
        ASSERT_EQ(r.frames, frames);
    }
    fs::path dir_;
    std::string savepath_;
    const char *saved_savepath_ = nullptr;
};

TEST_F(NeogeoState, LoadedStateRestoresTheMachineAndTheFramesThatFollow) {
    // The state is saved at frame 100 and loaded at 160, and the run ends at 220. Frames 101 to
    // 160 and 161 to 220 give two series of 60, and entry i of one is compared with entry i of the
    // other: frame 101 with frame 161, and so on.
    constexpr int SAVE_AT = 100, SPAN = 60, LOAD_AT = SAVE_AT + SPAN;
    Snapshot at_save, after_load;
    std::vector<uint64_t> after_save_pictures, after_load_pictures;
    std::vector<std::vector<uint8_t>> after_save_ram, after_load_ram;
    int loaded = -1;
    uint32_t animation[2] = {};
    run(LOAD_AT + SPAN, [&](int frame) {
        if (frame == SAVE_AT) {
            at_save = snapshot();
            // Taken at the moment of the save, because the loading step needs these values again
            // 60 frames later.
            animation[0] = animation_counter;
            animation[1] = animation_frame_count;
            neogeo_save_state();
        } else if (frame > SAVE_AT && frame <= LOAD_AT) {
            after_save_pictures.push_back(picture_hash());
            after_save_ram.emplace_back(neogeo_work_ram, neogeo_work_ram + NEOGEO_WORK_RAM_SIZE);
        } else if (frame > LOAD_AT) {
            after_load_pictures.push_back(picture_hash());
            after_load_ram.emplace_back(neogeo_work_ram, neogeo_work_ram + NEOGEO_WORK_RAM_SIZE);
        }
        // A separate if, placed after the recording: frame 160 must first add the last entry of
        // the first series. Loading before that would record the restored picture instead.
        if (frame == LOAD_AT) {
            // The board's auto-animation is not part of a quick state and runs on over a load; put it back
            // as it was so that the pictures can be compared.
            animation_counter = animation[0];
            animation_frame_count = animation[1];
            loaded = neogeo_load_state();
            after_load = snapshot();
        }
    });
    ASSERT_EQ(loaded, 1);
    EXPECT_EQ(fs::file_size(dir_ / "ttbb.3"), QUICK_STATE_SIZE) << "the slot's file beside no temporary one";
    // Four entries in all: the state, the .hi file and two settings files. A temporary file left
    // behind by the save would make five.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1 + 1 + 2)
        << "and the .hi and the two input settings files";
    EXPECT_TRUE(at_save == after_load) << "registers, RAM, video RAM, palettes and bank as saved";
    // The loop below indexes both series by the length of the first, so unequal lengths have to
    // stop the test here.
    ASSERT_EQ(after_save_pictures.size(), after_load_pictures.size());
    // A picture that stood still would make the comparisons below pass whatever the load did.
    EXPECT_NE(after_save_pictures.front(), after_save_pictures.back()) << "the pictures move";
    for (size_t i = 0; i < after_save_pictures.size(); i++) {
        EXPECT_EQ(after_save_pictures[i], after_load_pictures[i])
            << "picture " << i + 1 << " after the state";
        // Comparing inside EXPECT_TRUE keeps a failure from printing the contents of the RAM.
        EXPECT_TRUE(after_save_ram[i] == after_load_ram[i])
            << "work RAM " << i + 1 << " frames after the state";
    }
}

TEST_F(NeogeoState, AFileThatIsNotAWholeStateChangesNothing) {
    // Each case makes the slot's file from a good state.
    struct Case {
        const char *what;
        // An empty function means that no file is written at all, which is the "missing" case.
        std::function<void(std::vector<uint8_t> &)> damage;
    };
    // Each case changes a good state in one respect only, so each must be refused on its own
    // account. The last two differ in the byte they touch: 0x24cc3 is three bytes past the start
    // of the bank flag, so a check of the first byte alone would let that file through.
    const Case cases[] = {
        {"missing", nullptr},
        {"empty", [](std::vector<uint8_t> &d) { d.clear(); }},
        {"one byte short", [](std::vector<uint8_t> &d) { d.pop_back(); }},
        {"cut after the registers", [](std::vector<uint8_t> &d) { d.resize(0xc0); }},
        {"one byte long", [](std::vector<uint8_t> &d) { d.push_back(0); }},
        {"bank flag 2", [](std::vector<uint8_t> &d) { d[0x24cc0] = 2; }},
        {"bank flag in the high byte", [](std::vector<uint8_t> &d) { d[0x24cc3] = 1; }},
    };
    std::vector<uint8_t> good;
    // The good state comes from a real save at frame 40 and the loads are tried at frame 70. The
    // machine has moved on in between, so a load that applied even part of the file can show up as
    // a difference.
    run(80, [&](int frame) {
        if (frame == 40) {
            neogeo_save_state();
            std::ifstream in(dir_ / "ttbb.3", std::ios::binary);
            good.assign(std::istreambuf_iterator<char>(in), {});
        }
        if (frame != 70) return;
        // Fatal, because the damage functions write at fixed offsets near the end of the data.
        ASSERT_EQ(good.size(), QUICK_STATE_SIZE);
        for (const Case &c : cases) {
            // Clears away the previous case's file, so that "missing" really finds none.
            fs::remove(dir_ / "ttbb.3");
            if (c.damage) {
                std::vector<uint8_t> bad = good;
                c.damage(bad);
                // The temporary stream closes at the end of this statement, so the file is
                // complete before it is loaded.
                std::ofstream(dir_ / "ttbb.3", std::ios::binary)
                    .write(reinterpret_cast<const char *>(bad.data()), std::streamsize(bad.size()));
            }
            Snapshot before = snapshot();
            // The snapshot holds the bank flag but not the pointer to the current bank, so the
            // pointer is compared separately.
            uint16_t *current = neogeo_palette_current;
            EXPECT_EQ(neogeo_load_state(), 0) << c.what;
            EXPECT_TRUE(before == snapshot()) << c.what;
            EXPECT_EQ(neogeo_palette_current, current) << c.what;
        }
    });
}

TEST_F(NeogeoState, LoadMakesTheSavedBankCurrentWithBothBanksAsSaved) {
    Snapshot at_save;
    uint16_t *current_after_load = nullptr, *current_after_select = nullptr;
    run(60, [&](int frame) {
        if (frame == 20) {
            // Makes bank 1 the current one, so the saved state differs from the bank 0 selection
            // made after the save.
            neogeo_palette_bank1_write(0, 0);
            neogeo_palette_bank1[5] = 0x1234; // a colour that only the saved state has
            neogeo_palette_bank0[6] = 0x4321;
            at_save = snapshot();
            neogeo_save_state();
            // Undoes all three things the state should bring back: the bank selection and one
            // marked colour in each bank. Without this the checks after the load would pass even
            // if it did nothing.
            neogeo_palette_bank0_write(0, 0);
            neogeo_palette_bank1[5] = 0;
            neogeo_palette_bank0[6] = 0;
        }
        if (frame == 21) {
            ASSERT_EQ(neogeo_load_state(), 1);
            current_after_load = neogeo_palette_current;
            EXPECT_EQ(current_after_load, neogeo_palette_bank1);
            EXPECT_EQ(palette_bank1_selected, 1);
            EXPECT_EQ(neogeo_palette_bank1[5], 0x1234);
            EXPECT_EQ(neogeo_palette_bank0[6], 0x4321);
            EXPECT_TRUE(at_save.bank0 == snapshot().bank0);
            EXPECT_TRUE(at_save.bank1 == snapshot().bank1);
            // A load must leave bank selection working: the next bank 0 select has to move the
            // pointer away from bank 1.
            neogeo_palette_bank0_write(0, 0);
            current_after_select = neogeo_palette_current;
        }
    });
    // Both pointers start as null, so this also fails when the callback never reached the load.
    EXPECT_NE(current_after_load, current_after_select) << "the bank-0 select switches back";
}

// The status register is not among the registers the interface reads (its slot there is the debugger's
// copy), yet a load must put back the flags, the mode and the interrupt mask of the moment of the save.
TEST_F(NeogeoState, LoadPutsBackTheLiveStatusRegister) {
    uint32_t at_save = 0, after_load = 0;
    run(30, [&](int frame) {
        if (frame == 10) {
            m68000_set_live_sr(0x2715); // supervisor, mask 7, X, N and C
            at_save = m68000_get_live_sr();
            neogeo_save_state();
            // Puts a different value in the register between save and load, so the saved one can
            // only come back from the file.
            m68000_set_live_sr(0x2000);
            ASSERT_EQ(neogeo_load_state(), 1);
            after_load = m68000_get_live_sr();
            // Mask 7 would hold off the vblank interrupt for the rest of the run, so the mask is
            // lowered again before the cartridge goes on.
            m68000_set_live_sr(0x2000);
        }
    });
    // Shows that the value set was the value read back; without it, two zeros would satisfy the
    // next comparison.
    EXPECT_EQ(at_save, 0x2715u);
    EXPECT_EQ(after_load, at_save);
}

// A state file is the user's to change: whatever its register slots hold, a load gives the 68000 only what
// it can hold (a 24-bit, even PC and the defined status bits), and the game runs on.
TEST_F(NeogeoState, RegistersFromTheFileAreCutToWhatTheCpuHolds) {
    struct Case {
        uint32_t pc, sr;
        uint32_t loaded_pc, loaded_sr;
    };
    const Case cases[] = {
        {0xffffffff, 0x2700, 0x00fffffe, 0x2700},
        {0x12345679, 0xffff, 0x00345678, 0xa71f},
        {0x00c00403, 0x0000, 0x00c00402, 0x0000},
    };
    for (const Case &c : cases) {
        uint32_t pc = 0, sr = 0;
        int loaded = -1;
        run(20, [&](int frame) {
            if (frame == 5) {
                neogeo_save_state();
                std::fstream file(dir_ / "ttbb.3", std::ios::binary | std::ios::in | std::ios::out);
                const uint8_t regs[8] = {uint8_t(c.pc),       uint8_t(c.pc >> 8), uint8_t(c.pc >> 16),
                                         uint8_t(c.pc >> 24), uint8_t(c.sr),      uint8_t(c.sr >> 8)};
                file.seekp(0).write(reinterpret_cast<const char *>(regs), 4);
                file.seekp(4 * (M68000_SR - 1)).write(reinterpret_cast<const char *>(regs + 4), 4);
            }
            if (frame == 6) {
                loaded = neogeo_load_state();
                pc = cpu_core_table[CPU_68000]->get_register(M68000_PC);
                sr = m68000_get_live_sr();
            }
        });
        EXPECT_EQ(loaded, 1);
        EXPECT_EQ(pc, c.loaded_pc) << std::hex << c.pc;
        EXPECT_EQ(sr, c.loaded_sr) << std::hex << c.sr;
    }
}

// A state saved with the sound CPU's NMI line high, loaded while it is low, takes the NMI as the line's
// register says: the Z80 pushes its PC onto its own stack, in its own RAM, whichever CPU's memory was
// current between the frames.
TEST_F(NeogeoState, AnNmiTakenAtLoadPushesOntoTheSoundCpusOwnStack) {
    std::vector<uint8_t> main_ram_before, main_ram_after;
    uint32_t z80_pc = 0, z80_sp = 0;
    uint8_t pushed[2] = {};
    run(20, [&](int frame) {
        if (frame == 5) {
            neogeo_save_state();
            main_ram_before.assign(neogeo_work_ram, neogeo_work_ram + NEOGEO_WORK_RAM_SIZE);
            std::fstream file(dir_ / "ttbb.3", std::ios::binary | std::ios::in | std::ios::out);
            // Running (not halted, which would step the pushed PC past the HALT), the line high.
            const uint8_t pc[4] = {0x34, 0x12}, sp[4] = {0xf0, 0xff}, nmi[4] = {1}, halt[4] = {0};
            file.seekp(0x5c + 4 * (Z80_PC - 1)).write(reinterpret_cast<const char *>(pc), 4);
            file.seekp(0x5c + 4 * (Z80_SP - 1)).write(reinterpret_cast<const char *>(sp), 4);
            file.seekp(0x5c + 4 * (Z80_HALT - 1)).write(reinterpret_cast<const char *>(halt), 4);
            file.seekp(0x5c + 4 * (Z80_NMI_STATE - 1)).write(reinterpret_cast<const char *>(nmi), 4);
        }
        if (frame != 6) return;
        cpu_core_table[CPU_Z80]->set_register(Z80_NMI_STATE, 0);
        memory_set_context(0); // the 68000's slice was the last one
        ASSERT_EQ(neogeo_load_state(), 1);
        main_ram_after.assign(neogeo_work_ram, neogeo_work_ram + NEOGEO_WORK_RAM_SIZE);
        z80_pc = cpu_core_table[CPU_Z80]->get_register(Z80_PC);
        z80_sp = cpu_core_table[CPU_Z80]->get_register(Z80_SP);
        const uint8_t *sound = active_machine->memory_region[NEOGEO_REGION_AUDIOCPU];
        pushed[0] = sound[0xffee];
        pushed[1] = sound[0xffef];
    });
    EXPECT_EQ(z80_pc, 0x0066u);
    EXPECT_EQ(z80_sp, 0xffeeu);
    EXPECT_EQ(pushed[0], 0x34);
    EXPECT_EQ(pushed[1], 0x12);
    EXPECT_TRUE(main_ram_before == main_ram_after) << "nothing of the push went to the 68000's memory";
}

TEST_F(NeogeoState, ASaveThatCannotCompleteKeepsTheOldFileAndSaysWhy) {
    std::string console_text, notice;
    run(30, [&](int frame) {
        if (frame == 10) neogeo_save_state();
        if (frame != 20) return;
        const std::vector<uint8_t> before = [&] {
            std::ifstream in(dir_ / "ttbb.3", std::ios::binary);
            return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
        }();
        ASSERT_EQ(before.size(), QUICK_STATE_SIZE);
        {
            // As on a full disk: the writes past the first 64 KiB fail.
            test_files::ConsoleCapture console;
            test_files::FileSizeLimit full(0x10000);
            neogeo_save_state();
            console.finish();
            console_text = console.out();
        }
        notice = ui_shown_message() != nullptr ? ui_shown_message() : "";
        std::ifstream in(dir_ / "ttbb.3", std::ios::binary);
        EXPECT_TRUE(before == std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
        EXPECT_TRUE(test_files::temporaries_in(dir_.string()).empty());
    });
    const std::string said = "Unable to write " + (dir_ / "ttbb.3").string() + ": File too large";
    EXPECT_EQ(console_text, said + "\n");
    EXPECT_EQ(notice, said.substr(0, 79)) << "the timed notice on screen";
}

// A slot that cannot be loaded is named with the reason, on screen and on the console.
TEST_F(NeogeoState, ALoadThatFailsSaysWhy) {
    struct Case {
        const char *what;
        std::string contents; // "" for no file at all
        const char *reason;
    };
    const Case cases[] = {
        {"never saved", "", "No such file or directory"},
        {"too short", "short", "not a quick state of 152772 bytes"},
    };
    for (const Case &c : cases) {
        std::string console_text, notice;
        int loaded = -1;
        run(5, [&](int frame) {
            if (frame != 3) return;
            fs::remove(dir_ / "ttbb.3");
            if (!c.contents.empty()) std::ofstream(dir_ / "ttbb.3") << c.contents;
            test_files::ConsoleCapture console;
            loaded = neogeo_load_state();
            console.finish();
            console_text = console.out();
            notice = ui_shown_message() != nullptr ? ui_shown_message() : "";
        });
        const std::string said = "Unable to load " + (dir_ / "ttbb.3").string() + ": " + c.reason;
        EXPECT_EQ(loaded, 0) << c.what;
        EXPECT_EQ(console_text, said + "\n") << c.what;
        EXPECT_EQ(notice, said.substr(0, 79)) << c.what;
    }
}

TEST_F(NeogeoState, LoadingEndsARunningCombo) {
    const fs::path combo = dir_ / "steps.cmb";
    std::ofstream(combo) << "5 u end\n";
    std::vector<uint16_t> played;
    run(30, [&](int frame) {
        if (frame == 10) neogeo_save_state();
        if (frame != 20) return;
        // The run's start read the game's own combo file (none); Button 5 of the running list plays this one.
        ASSERT_EQ(load_combo_file(combo.string().c_str()), 1);
        int port = -1;
        // Changes the running machine's own list, not the driver's table. The type is masked with
        // 0xff so that flags in the higher bits do not hide the kind of row.
        for (InputPort *r = active_machine->input_ports; (r->type & 0xff) != IPT_END; r++) {
            if ((r->type & 0xff) == PORT_START) port++;
            if (port == 7 && (r->type & 0xff) == IPT_DIPSWITCH_NAME) r->default_value = 14;
        }
        // The order matters: the ports are first rebuilt from the changed default, and the combo
        // settings are then read from the ports. The other way round, the old setting would be
        // used.
        update_input_ports();
        read_autofire_combo_settings();
        ASSERT_EQ(neogeo_input_port(7), 14) << port;
        uint8_t pressed[32] = {};
        pressed[8] = 1; // player 1's Button 5
        // The first pass shows that the combo plays on after the button is let go. The second
        // repeats it with a load between press and release, so the load is the only difference.
        for (bool load : {false, true}) {
            uint16_t values[2] = {0x00ff, 0x00ff};
            play_combo(values, pressed);
            if (load) {
                EXPECT_EQ(neogeo_load_state(), 1);
            }
            const uint8_t released[32] = {};
            // play_combo changes the values in place, so the idle value is set again before the
            // second call.
            values[0] = 0x00ff;
            play_combo(values, released);
            played.push_back(values[0]);
        }
    });
    // In 0xfffe bit 0 is low, the effect of the combo's u step; 0x00ff is the idle input returned
    // unchanged.
    EXPECT_EQ(played, (std::vector<uint16_t>{0xfffe, 0x00ff}))
        << "the combo goes on, unless a state was loaded";
    load_combo_file((dir_ / "none.cmb").string().c_str());
}

TEST(QuickStatePath, JoinsTheSavepathWithTheHostSeparator) {
    GameEntry game{};
    game.name = "ttbb";
    // The path is built from the active machine's game name, so a local record stands in for a
    // running game. The old pointer is put back before that record goes out of scope.
    const GameEntry *saved_game = active_machine->game;
    const char *saved = neogeo_options.savepath;
    active_machine->game = &game;
    neogeo_options.savepath = "sta";
    EXPECT_EQ(quick_state_path(7), (fs::path("sta") / "ttbb.7").string());
    // The line above accepts whatever separator the host uses; this one fixes the literal result
    // where that is a slash.
    EXPECT_EQ(quick_state_path(7), "sta/ttbb.7");
    neogeo_options.savepath = saved;
    active_machine->game = saved_game;
}

} // namespace

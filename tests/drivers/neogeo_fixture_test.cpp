// The self-made BIOS and cartridge on the real CPU cores, through the whole life cycle: the BIOS starts
// and counts vblanks, the sound command gets the Z80's answer, both CPUs switch banks, backup RAM reaches
// the .hi file and comes back on the next run, the calendar tells today's date and the idle loop is cut.
// Then what the demo shows of the rest of the system: the cheats of its own cheat database holding its
// variables and its picture against the game, and its line of DIP switches, territory and mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../dos/fake_input_host.h"
#include "../ui/scripted_keyboard.h"
#include "datafile.h"
#include "drivers/calendar.h"
#include "drivers/neogeo_idle.h"
#include "inptport.h"
#include "inputcodes.h"
#include "neogeo_fixture_run.h"
#include "neogeo_test_util.h"
#include "presented_frame.h"
#include "ui/cheatfile.h"
#include "ui/cheathelp.h"
#include "ui/cheatlist.h"
#include "ui/cheatmenu.h"
#include "ui/infoscreens.h"
#include "ui/uitext.h"

namespace {

namespace fs = std::filesystem;

// The cartridge's results (see tests/fixtures/neogeo/layout.inc).
constexpr uint32_t RES_SETTINGS = 0x10f000, RES_VBLANKS = 0x10f004, RES_REPLY = 0x10f008,
                   RES_FRAMES = 0x10f00a, RES_BANK_BEFORE = 0x10f010, RES_BANK_AFTER = 0x10f012,
                   RES_RUNS = 0x10f014, RES_CALENDAR = 0x10f018, RES_STAGE = 0x10f020, RES_LOCKED = 0x10f022;

int bcd(int v) {
    return (v / 10) * 16 + v % 10;
}

class NeogeoFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("neogeo_fixture_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(NeogeoFixture, BootsThroughTheBiosIntoTheCartridge) {
    std::time_t start = std::time(nullptr);
    FixtureRunner runner(dir_.string());
    constexpr int FRAMES = 300;
    FixtureResult r = runner.run("ttbb", FRAMES);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.frames, FRAMES);

    EXPECT_EQ(r.word(RES_STAGE), 3) << "the BIOS handed over to the cartridge";
    EXPECT_EQ(r.word(RES_SETTINGS), 0x8002) << "Europe, arcade: the settings word the machine init wrote";
    uint32_t vblanks = r.longword(RES_VBLANKS);
    EXPECT_GE(vblanks, uint32_t(FRAMES - 2));
    EXPECT_LE(vblanks, uint32_t(FRAMES));
    EXPECT_EQ(r.word(RES_REPLY), 0x34) << "the Z80's answer to command 0x33";
    uint32_t frames = r.longword(RES_FRAMES);
    EXPECT_GE(frames, uint32_t(FRAMES - 12));
    EXPECT_LE(frames, vblanks);

    EXPECT_EQ(r.word(RES_BANK_BEFORE), 0x4231) << "\"B1\": the second megabyte at 0x200000";
    EXPECT_EQ(r.word(RES_BANK_AFTER), 0x4232) << "\"B2\": bank 1 shows the third";
    EXPECT_EQ(r.sound_ram[0x00], 0x33) << "the command as the Z80 read it";
    EXPECT_EQ(r.sound_ram[0x01], 0x00) << "window 0x8000 at the region's 0x8000";
    EXPECT_EQ(r.sound_ram[0x02], 0xb1) << "window 0x8000 switched to the region's 0x4000";
    EXPECT_EQ(r.sound_ram[0x03], 1) << "one command answered";

    // The ttbb row of the idle table: the 68000 sleeps at the idle read until the vblank, so every frame
    // ends with it at the loop's branch. Running the loop itself it would often stand at the test (0xA52).
    long at_branch = std::count(r.main_pc.begin(), r.main_pc.end(), 0xa58u);
    EXPECT_GE(at_branch, FRAMES - 10) << "of " << r.main_pc.size() << " frames";

    // The calendar as the cartridge read it serially: today's date, in BCD.
    std::time_t end = std::time(nullptr);
    std::tm a = {}, b = {};
    localtime_r(&start, &a);
    localtime_r(&end, &b);
    auto matches = [&](const std::tm &t) {
        return r.byte(RES_CALENDAR + 3) == bcd(t.tm_mday) &&
               r.byte(RES_CALENDAR + 4) == ((t.tm_mon + 1) << 4 | t.tm_wday) &&
               r.byte(RES_CALENDAR + 5) == bcd(t.tm_year % 100) && r.byte(RES_CALENDAR + 2) == bcd(t.tm_hour);
    };
    EXPECT_TRUE(matches(a) || matches(b))
        << std::hex << int(r.byte(RES_CALENDAR + 3)) << " " << int(r.byte(RES_CALENDAR + 4)) << " "
        << int(r.byte(RES_CALENDAR + 5));
}

// Every board record runs the same machine: a 68000 at 12 MHz and a sound Z80 at 6 MHz over 60 frames a
// second, the BIOS's vblank interrupt once a frame (the raster board's 260 interrupts a frame give only
// one vblank while the cartridge leaves IRQ2 off), and the Z80 answering the sound command.
struct BoardRecord {
    const char *name;
    MachineSpec *machine;
};
const BoardRecord board_records[] = {
    {"mgd2", &neogeo_mgd2_machine},
    {"mvs", &neogeo_mvs_machine},
    {"mvs16", &neogeo_mvs16_machine},
    {"raster", &neogeo_raster_machine},
};

TEST_F(NeogeoFixture, EveryBoardRecordRunsTheBiosAndCartridgeAlike) {
    constexpr int FRAMES = 60;
    for (const BoardRecord &c : board_records) {
        SCOPED_TRACE(c.name);
        FixtureRunner runner(dir_.string());
        FixtureResult r = runner.run("ttbb", FRAMES, c.machine);
        ASSERT_EQ(r.status, 0);
        ASSERT_EQ(r.frames, FRAMES);
        EXPECT_EQ(r.word(RES_STAGE), 3);
        EXPECT_EQ(r.word(RES_REPLY), 0x34);
        EXPECT_EQ(r.sound_ram[0x03], 1);
        uint32_t vblanks = r.longword(RES_VBLANKS);
        EXPECT_GE(vblanks, uint32_t(FRAMES - 2));
        EXPECT_LE(vblanks, uint32_t(FRAMES));
        EXPECT_EQ(r.cycles_per_frame[0], 12000000 / 60);
        EXPECT_EQ(r.cycles_per_frame[1], 6000000 / 60);
    }
}

TEST_F(NeogeoFixture, BackupRamReachesTheHiFileAndComesBack) {
    FixtureRunner runner(dir_.string());
    ErrorLogCapture log;
    FixtureResult first = runner.run("ttbb", 30);
    ASSERT_EQ(first.status, 0);
    // The cartridge counts its runs in backup RAM between an unlock and a lock, then writes once more.
    EXPECT_EQ(first.word(RES_RUNS), 1);
    EXPECT_EQ(first.word(RES_LOCKED), 0) << "the write after the lock was refused";
    EXPECT_NE(log.text().find(": warning: write 5a5a to SRAM 0002 while it was protected\n"),
              std::string::npos)
        << log.text();
    fs::path hi = dir_ / "ttbb.hi";
    ASSERT_TRUE(fs::exists(hi));
    EXPECT_EQ(fs::file_size(hi), 0x2000u);
    std::ifstream in(hi, std::ios::binary);
    char head[2] = {};
    in.read(head, 2);
    EXPECT_EQ(head[0], 0x00) << "the 68000's byte order: high byte first";
    EXPECT_EQ(head[1], 0x01);
    EXPECT_EQ(in.get(), 0x00) << "nothing of the refused word";
    EXPECT_EQ(in.get(), 0x00);

    FixtureResult second = runner.run("ttbb", 30);
    EXPECT_EQ(second.word(RES_RUNS), 2) << "the count came back from the file";

    // A short file gives what it holds: the count's word is in it, so the count goes on.
    fs::resize_file(hi, 0x100);
    FixtureResult third = runner.run("ttbb", 30);
    EXPECT_EQ(third.word(RES_RUNS), 3);
    EXPECT_EQ(fs::file_size(hi), 0x2000u) << "written whole again at the end";

    // Half a word is no word: the backup RAM starts empty and the count starts again.
    fs::resize_file(hi, 1);
    FixtureResult fourth = runner.run("ttbb", 30);
    EXPECT_EQ(fourth.word(RES_RUNS), 1);
}

// --- What the demo shows ---

// Runs the demo cartridge with `each` called after every frame's user-interface step, with the frame's
// number from 1.
FixtureResult run_demo(FixtureRunner &runner, int frames, std::function<void(int)> each) {
    static std::function<void(int)> hook;
    static int frame;
    hook = std::move(each);
    frame = 0;
    FixtureRunner::each_frame = [] { hook(++frame); };
    FixtureResult r = runner.run("ttbb", frames);
    FixtureRunner::each_frame = nullptr;
    hook = nullptr;
    return r;
}

// A 68000 word as the main CPU reads it.
int main_word(uint32_t address) {
    return cheat_read_byte(0, int(address)) << 8 | cheat_read_byte(0, int(address + 1));
}

// The character code of fix-map column c, row r, and the x of sprite n, as the cartridge drew them.
int fix_code(int c, int r) {
    return neogeo_vram[NEOGEO_FIX_MAP + 32 * c + r] & 0xff;
}
int sprite_x(int n) {
    return neogeo_vram[NEOGEO_X_WORDS + n] >> 7;
}

// Enables the cheat of that name from the loaded databases, as ENTER on its line of the cheat list does
// (with the continuation lines that follow it). False when no cheat has the name.
bool enable_cheat(const char *name) {
    for (int i = 0; i < cheat_list_count; i++)
        if (std::strcmp(cheat_list[i].name, name) == 0) {
            char message[80];
            cheat_list_toggle(i, message, sizeof message);
            return true;
        }
    return false;
}

// Runs from a directory that holds copies of the demo's own data files, with the cheat option on.
class DemoFiles : public NeogeoFixture {
  protected:
    void SetUp() override {
        NeogeoFixture::SetUp();
        for (const char *name : {"CHEAT.DAT", "CHEAT.HLP", "history.dat", "zarvinfo.dat"})
            fs::copy_file(fs::path(NEOGEO_FIXTURE_DIR) / name, dir_ / name);
        cwd_ = fs::current_path();
        fs::current_path(dir_);
        directory_options.cheatfile = "CHEAT.DAT";
        game_options.cheat = 1;
    }
    void TearDown() override {
        game_options.cheat = 0;
        // Only a run with the cheat option clears it; a later run without would keep no high scores.
        cheat_was_used = 0;
        fs::current_path(cwd_);
        NeogeoFixture::TearDown();
    }
    fs::path cwd_;
};
class DemoCheats : public DemoFiles {};
class DemoTexts : public DemoFiles {};

// A cheat of the demo's database, enabled at ENABLE_FRAME while the stick is held right: before that the
// game changes its variable every frame, after it the cheat holds the variable and the picture drawn from
// it on every frame.
TEST_F(DemoCheats, EachCheatHoldsItsVariableAndPictureAgainstTheGame) {
    struct Case {
        const char *name;
        std::function<int()> ram;     // the variable the cheat writes
        int held;                     // its value after every cheat step
        std::function<int()> picture; // what the screen shows of it
    };
    auto frame_digits = [] {
        return fix_code(30, 8) << 24 | fix_code(31, 8) << 16 | fix_code(32, 8) << 8 | fix_code(33, 8);
    };
    const Case cases[] = {
        {"Ball Pinned To The Middle", [] { return main_word(0x10f04c) << 16 | main_word(0x10f04e); },
         160 << 16 | 96, [] { return sprite_x(6); }},
        {"Moving Sprite Stands Still", [] { return main_word(0x10f042); }, 160, [] { return sprite_x(1); }},
        {"Frame Counter Held", [] { return main_word(0x10f040) & 0xff; }, 0x80, frame_digits},
    };
    constexpr int ENABLE_FRAME = 30, FRAMES = 90;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeInputHost keyboard;
        std::map<int, int> ram, picture;
        bool enabled = false;
        FixtureRunner runner(dir_.string());
        const FixtureResult r = run_demo(runner, FRAMES, [&](int frame) {
            // Held from the game's first frame on, once the start-up screens were passed.
            keyboard.keys[KEY_RIGHT] = true;
            if (frame == ENABLE_FRAME) enabled = enable_cheat(c.name);
            ram[frame] = c.ram();
            picture[frame] = c.picture();
        });
        ASSERT_EQ(r.status, 0);
        ASSERT_TRUE(enabled) << "not in the demo's cheat database";
        for (int f = ENABLE_FRAME - 10; f < ENABLE_FRAME; f++) {
            EXPECT_NE(ram[f], ram[f + 1]) << "the game changes it, frame " << f;
            EXPECT_NE(picture[f], picture[f + 1]) << "the picture moves, frame " << f;
        }
        for (int f = ENABLE_FRAME + 1; f <= FRAMES; f++) {
            EXPECT_EQ(ram[f], c.held) << "frame " << f;
            // The frame after the first step still shows what the game drew before it.
            if (f > ENABLE_FRAME + 2) {
                EXPECT_EQ(picture[f], picture[f - 1]) << "frame " << f;
            }
        }
    }
}

TEST_F(DemoCheats, TheDatabaseLoadsWholeForTheDemoOnly) {
    int loaded = -1, comments = 0, watches = 0;
    FixtureRunner runner(dir_.string());
    const FixtureResult r = run_demo(runner, 2, [&](int frame) {
        if (frame != 1) return;
        loaded = cheat_list_count;
        for (int i = 0; i < cheat_list_count; i++) {
            comments += cheat_list[i].type == CHEAT_TYPE_COMMENT;
            watches += cheat_list[i].type == CHEAT_TYPE_WATCH;
        }
    });
    ASSERT_EQ(r.status, 0);
    // Every line of the file but its own comments is a cheat of ttbb that the machine can hold.
    int lines = 0;
    std::ifstream in(dir_ / "CHEAT.DAT");
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != ';') {
            EXPECT_EQ(line.rfind("ttbb:", 0), 0u) << line;
            lines++;
        }
    EXPECT_EQ(loaded, lines);
    EXPECT_EQ(comments, 3);
    EXPECT_EQ(watches, 2);
}

// The line at the bottom of the test screen: the number of every DIP switch that is on, then the territory
// and the machine mode that the BIOS found at its start.
TEST_F(NeogeoFixture, DemoShowsTheDipSwitchesAtOnceAndTheTerritoryAfterAReset) {
    auto text_at = [](int c, int r, int length) {
        std::string text;
        for (int i = 0; i < length; i++)
            text += char(fix_code(c + i, r));
        return text;
    };
    auto set_dip = [](const char *name, uint16_t value) {
        for (InputPort *p = active_machine->input_ports; (p->type & IPT_KIND_MASK) != IPT_END; p++)
            if ((p->type & IPT_KIND_MASK) == IPT_DIPSWITCH_NAME && std::strcmp(p->name, name) == 0)
                p->default_value = value;
    };
    constexpr int CHANGE_FRAME = 20, FRAMES = 60;
    std::map<int, std::string> dips, settings;
    FixtureRunner runner(dir_.string());
    const FixtureResult r = run_demo(runner, FRAMES, [&](int frame) {
        dips[frame] = text_at(11, 29, 8);
        settings[frame] = text_at(22, 29, 6) + " " + text_at(29, 29, 6);
        if (frame == CHANGE_FRAME) {
            set_dip("Free Play", 0x00);
            set_dip("COMM Setting", 0x20); // switches 4 and 5 on
            set_dip("Territory", 0x01);
            set_dip("Machine Mode", 0x00);
        }
        // Once the ports were read again, as the user would reset after leaving the DIP menu.
        if (frame == CHANGE_FRAME + 2) request_machine_reset();
    });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(dips[CHANGE_FRAME], "--------");
    EXPECT_EQ(settings[CHANGE_FRAME], "EUROPE ARCADE");
    EXPECT_EQ(dips[FRAMES], "---45-7-");
    EXPECT_EQ(settings[FRAMES], "USA    HOME  ");
    EXPECT_EQ(dips[CHANGE_FRAME + 2], "---45-7-") << "the switches show at once";
    EXPECT_EQ(settings[CHANGE_FRAME + 2], "EUROPE ARCADE") << "the settings word changes only at a reset";
    EXPECT_EQ(r.word(RES_SETTINGS), 0x0001);
}

// The cheat help and the game history as the run's readers take them: every help line whole on one line of
// the viewer's 30 columns, and the history screen's text made of the history and the information entry.
TEST_F(DemoTexts, HelpAndHistoryComeWholeToTheirScreens) {
    int help_lines = -1;
    std::vector<std::string> help;
    std::string history;
    int history_result = -1;
    FixtureRunner runner(dir_.string());
    const FixtureResult r = run_demo(runner, 2, [&](int frame) {
        if (frame != 1) return;
        help_lines = cheat_help_load(cheat_help_file, cheat_help_table);
        for (int i = 0; i < help_lines && cheat_help_table[i].text != nullptr; i++)
            help.emplace_back(cheat_help_table[i].text);
        cheat_help_table_free();
        std::vector<char> text(8192);
        history_result = datafile_load_game_text(current_game, text.data(), int(text.size()));
        history = text.data();
    });
    ASSERT_EQ(r.status, 0);

    std::vector<std::string> file_lines;
    std::ifstream in(dir_ / "CHEAT.HLP");
    for (std::string line; std::getline(in, line);)
        if (line.empty() || line[0] != ';') file_lines.push_back(line);
    EXPECT_EQ(help, file_lines) << "a help line was split or lost";
    for (const std::string &line : help)
        EXPECT_LE(line.size(), 30u) << line;

    ASSERT_EQ(history_result, 0);
    EXPECT_EQ(history.rfind("Z.A.R.V. test cartridge (c) 2026 Z.A.R.V. team. \n", 0), 0u) << history;
    EXPECT_NE(history.find("The cheat menu (TAB, Cheat, or HOME during play"), std::string::npos)
        << "the information entry follows the history";
    EXPECT_EQ(history.find('$'), std::string::npos) << "no tag shows: " << history;
}

} // namespace

namespace {

// The box of the user interface drawn over the running demo on every board record: its inside shows black
// and its frame white, whatever colours the game has set by then.
TEST_F(NeogeoFixture, UserInterfaceBoxStaysBlackAndWhiteOverTheGame) {
    for (const BoardRecord &c : board_records) {
        SCOPED_TRACE(c.name);
        FixtureRunner runner(dir_.string());
        FixtureRunner::each_frame = [] { ui_draw_box(10, 10, 100, 60); };
        FixtureResult r = runner.run("ttbb", 40, c.machine);
        FixtureRunner::each_frame = nullptr;
        ASSERT_EQ(r.status, 0);
        ASSERT_GT(r.screen_width, 0);
        auto rgb = [&](int x, int y) {
            int bx = x + active_machine->ui_left, by = y + active_machine->ui_top;
            const uint8_t *p = &r.screen_rgb[(size_t(by) * r.screen_width + bx) * 3];
            return std::array<int, 3>{p[0], p[1], p[2]};
        };
        EXPECT_EQ(rgb(40, 40), (std::array<int, 3>{0, 0, 0})) << "inside";
        EXPECT_EQ(rgb(10, 10), (std::array<int, 3>{255, 255, 255})) << "frame";
    }
}

} // namespace

namespace {

// The demo's game information as the window shows it, at start-up and from the setup menu: its title
// lines as neogeo.drv gives them, and the text's last line, the one that says how to leave, inside the
// box.
TEST_F(NeogeoFixture, GameInformationShowsItsClosingLineOnTheShownFrame) {
    struct Seen {
        bool grabbed = false;
        int title_x = -1, title_y = -1, maker_x = -1, maker_y = -1, prompt_x = -1, prompt_y = -1;
        void take(const std::string &prompt) {
            PresentedFrame f;
            grabbed = true;
            if (!f.find("Z.A.R.V. test cartridge", title_x, title_y)) title_x = title_y = -1;
            if (!f.find("2026 Z.A.R.V. team", maker_x, maker_y)) maker_x = maker_y = -1;
            if (!f.find(prompt, prompt_x, prompt_y)) prompt_x = prompt_y = -1;
        }
    } start_up, menu;
    const std::string return_line = std::string(1, UI_GLYPH_RIGHT_ARROW) + " Return to Main Menu";

    // The start-up screen waits for a key: the test looks at it once it was output, then presses one.
    ScriptedKeyboard keyboard;
    // Seen released now, the key counts as new once held, whatever an earlier run last saw of it; and no
    // frame counts as shown until this run's display shows one.
    osd_key_pressed_once(KEY_ENTER_PAD);
    frames_shown = {};
    keyboard.before = [&](int) {
        if (start_up.grabbed || frames_shown.frames == 0 || current_game == nullptr) return;
        start_up.take("Press any key");
        keyboard.hold({KEY_ENTER_PAD});
    };
    FixtureRunner::answer_start_up = false;
    FixtureRunner runner(dir_.string());
    const FixtureResult r = run_demo(runner, 3, [&](int frame) {
        keyboard.before = nullptr;
        keyboard.hold({});
        if (frame == 1) ui_show_game_info(1); // the screen as the setup menu opens it, output with the frame
        if (frame == 2) menu.take(return_line);
    });
    FixtureRunner::answer_start_up = true;
    ASSERT_EQ(r.status, 0);

    const int h = 8; // the small font of a 320-pixel screen; lines are 12 pixels apart
    for (const Seen *s : {&start_up, &menu}) {
        SCOPED_TRACE(s == &start_up ? "start-up" : "setup menu");
        ASSERT_TRUE(s->grabbed);
        ASSERT_GE(s->title_y, 0) << "no title shown";
        EXPECT_EQ(s->maker_x, s->title_x) << "year and manufacturer on the line after the title";
        EXPECT_EQ(s->maker_y, s->title_y + 3 * h / 2);
        ASSERT_GE(s->prompt_y, 0) << "the closing line is not shown";
        EXPECT_GT(s->prompt_y, s->maker_y) << "below them";
    }
}

} // namespace

namespace {

// The cheat menu's memory watch screen, reached as the user does, waits for each key on a frame that shows
// what it drew: its watch line, one pixel further right after each L. So do the other screens of the way
// (the menu, the watch help, the cheat list, the restore message), whose every key wait shows the screen
// as drawn.
TEST_F(DemoCheats, WatchScreenShowsItsLineMovingOnTheShownFrame) {
    ScriptedKeyboard keyboard; // before the run: the run's start-up key forwards to it
    const std::vector<int> script = {
        KEY_DOWN,  KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER, // "Memory Watch"
        KEY_L,     KEY_L,    KEY_F10,  KEY_ESC,  KEY_ESC,             // two steps right, its help, back
        KEY_UP,    KEY_UP,   KEY_UP,   KEY_UP,   KEY_UP,   KEY_ENTER, // the cheat list
        KEY_ESC,   KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER, // "Restore Previous Results"
        KEY_SPACE, KEY_ESC};
    const size_t keys = script.size();
    constexpr int X = 240, Y = 120; // UI position of the watch line, right of every other text there
    std::vector<int> line_x;
    std::vector<std::string> differences;
    bool restore_shown = false;
    FixtureRunner runner(dir_.string());
    const FixtureResult r = run_demo(runner, 2, [&](int frame) {
        if (frame != 1) return;
        cheat_watches[0] = {0, 0x10f04d}; // the ball's x
        cheat_watches_added = cheat_watches_shown = 1;
        cheat_watch_x = active_machine->ui_left + X;
        cheat_watch_y = active_machine->ui_top + Y;
        // The menu opens on the item an earlier opening was left on; leaving it by its last item, "Return To
        // Main Menu", makes that the first again.
        keyboard.base.key_queue = {KEY_END, KEY_ENTER};
        cheat_main_menu();
        keyboard.base.key_queue = script;
        keyboard.before_read = [&] {
            PresentedFrame f;
            int left = -1;
            for (int x = X - 8; x < active_machine->ui_area_width && left < 0; x++)
                for (int y = Y; y < Y + active_machine->ui_char_height && left < 0; y++)
                    if (f.ui_pixel(x, y) == 1) left = x;
            line_x.push_back(left);
            std::string why;
            differences.push_back(f.shows_bitmap(why) ? "" : why);
            int tx, ty;
            if (line_x.size() == 24) restore_shown = f.find("Restoration Unsuccessful :(", tx, ty);
        };
        cheat_main_menu();
        keyboard.before_read = nullptr;
    });
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(line_x.size(), keys) << "every key was read by the screens it was meant for";
    // Reads 6 to 8 are the watch screen's before each L and before F10, read 10 its last.
    EXPECT_EQ(line_x[6], X);
    EXPECT_EQ(line_x[7], X + 1);
    EXPECT_EQ(line_x[8], X + 2);
    EXPECT_EQ(line_x[10], X + 2);
    EXPECT_TRUE(restore_shown) << "read 23 waits on the restore message (no search was made)";
    for (size_t i = 0; i < differences.size(); i++)
        EXPECT_EQ(differences[i], "") << "read " << i;
}

} // namespace

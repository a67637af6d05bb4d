// Autofire and combos through the input ports, as the board reads them: the Neo Geo port list with keys
// of the test's own, combo files read into the step tables and played a word a frame facing either way,
// the extra buttons' chords, autofire at its delay, the loader's bounds, and the start-of-game options.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../dos/fake_input_host.h"
#include "../file_helpers.h"
#include "../ui/ui_screen.h"
#include "dos/options.h"
#include "drivers/neogeo.h"
#include "drivers/neogeo_combo.h"
#include "inptport.h"
#include "inputcfg.h"
#include "inputcodes.h"
#include "osdepend.h"
#include "ui/setupscreens.h"
#include "ui/usrintrf.h"

namespace {

namespace fs = std::filesystem;

// Rows of the Neo Geo list, counted from its first row.
constexpr int P1_LEFT = 3, P1_A = 5, P1_BUTTON5 = 9, P2_RIGHT = 17, P2_BUTTON5 = 22;
// A cleared bit is a pressed input, so a chord is the AND of its parts: DOWN & RIGHT is 0xfffd &
// 0xfff7 = 0xfff5.
constexpr uint16_t UP = 0xfffe, DOWN = 0xfffd, LEFT = 0xfffb, RIGHT = 0xfff7, DOWN_RIGHT = 0xfff5,
                   DOWN_LEFT = 0xfff9, A = 0xffef, IDLE = 0xffff;

// Gives each test a private copy of the port list and a bare machine record, installs both in the
// program's globals and puts the old ones back afterwards. Tests choose settings with setting(),
// write combo files with load() and step the ports with frame() or player().
class NeogeoCombo : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_spec_ = current_spec;
        spec_ = {};
        spec_.frames_per_second = 60;
        current_spec = &spec_;
        saved_list_ = active_machine->input_ports;
        // The list carries no length, so the copy runs up to its IPT_END row. That row is pushed
        // before the test, because code walking the copy needs it to stop too.
        for (const InputPort *r = neogeo_input_ports;; r++) {
            list_.push_back(*r);
            if ((r->type & 0xff) == IPT_END) break;
        }
        const std::pair<int, int> keys[] = {{P1_LEFT, KEY_LEFT},
                                            {P1_A, KEY_A},
                                            {P1_BUTTON5, KEY_Z},
                                            {P2_RIGHT, KEY_RIGHT},
                                            {P2_BUTTON5, KEY_X}};
        for (auto [row, key] : keys)
            list_[row].key = uint16_t(key);
        // The machine now points into the vector's own storage, so list_ must not grow or shrink
        // from here until TearDown.
        active_machine->input_ports = list_.data();
        // The process number keeps test programs that run at the same time out of each other's
        // directory.
        dir_ = fs::temp_directory_path() / ("neogeo_combo_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        load("");
    }
    void TearDown() override {
        // A running combo lives outside the fixture and would otherwise carry over into the next
        // test.
        stop_combos();
        active_machine->input_ports = saved_list_;
        current_spec = saved_spec_;
        fs::remove_all(dir_);
    }
    // Sets the DIP switch of a setting port (7-15) and, unless told not to, takes the settings over.
    void setting(int port, uint16_t value, bool take = true) {
        // Starting at -1 makes the first PORT_START row port 0. Only the first DIP switch row
        // after the chosen port's start is changed; a port without one falls through to the next
        // row search without a match, leaving the list as it was.
        int seen = -1;
        for (InputPort &r : list_) {
            if ((r.type & 0xff) == PORT_START) seen++;
            if (seen == port && (r.type & 0xff) == IPT_DIPSWITCH_NAME) {
                r.default_value = value;
                break;
            }
        }
        // The ports are updated once with no key held, so that the new default value is in them
        // before the settings are read from them. With take false the ports change but autofire
        // and combos keep their former settings.
        host_.release_all();
        forget_input_presses();
        update_input_ports();
        if (take) read_autofire_combo_settings();
    }
    int load(const std::string &text) {
        fs::path path = dir_ / "game.cmb";
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the loader opens the file.
        std::ofstream(path) << text;
        return load_combo_file(path.string().c_str());
    }
    // One frame with these keys held: the two players' ports.
    std::pair<uint16_t, uint16_t> frame(std::initializer_list<int> keys) {
        // Keys from the frame before are dropped first. A key passed in successive calls therefore
        // counts as held, and one left out counts as released.
        host_.release_all();
        for (int k : keys)
            host_.keys[k] = true;
        update_input_ports();
        return {read_input_port(0), read_input_port(1)};
    }
    std::vector<uint16_t> player(int which, std::initializer_list<int> keys, int frames) {
        std::vector<uint16_t> out;
        for (int i = 0; i < frames; i++) {
            auto [p1, p2] = frame(keys);
            out.push_back(which == 1 ? p1 : p2);
        }
        return out;
    }
    // Spells out runs of equal words: {{UP, 1}, {DOWN, 3}} becomes UP, DOWN, DOWN, DOWN.
    static std::vector<uint16_t> steps(std::initializer_list<std::pair<uint16_t, int>> runs) {
        std::vector<uint16_t> out;
        for (auto [word, count] : runs)
            out.insert(out.end(), count, word);
        return out;
    }

    FakeInputHost host_;
    std::vector<InputPort> list_;
    MachineSpec spec_{};
    MachineSpec *saved_spec_ = nullptr;
    InputPort *saved_list_ = nullptr;
    fs::path dir_;
};

TEST_F(NeogeoCombo, AComboFileDrivesThePortsFrameByFrameFacingEitherWay) {
    // The repeat of 4 applies to each step: qcf makes three and A one, so 4 x 4 = 16 frames.
    ASSERT_EQ(load("4 qcf A end\n"), 1);
    setting(7, 14); // Button 5: Combo 1
    // 16 frames, then the end mark; the held button starts it again.
    const std::vector<uint16_t> right = steps({{DOWN, 4}, {DOWN_RIGHT, 4}, {RIGHT, 4}, {A, 4}, {DOWN, 1}});
    const std::vector<uint16_t> left = steps({{DOWN, 4}, {DOWN_LEFT, 4}, {LEFT, 4}, {A, 4}, {DOWN, 1}});
    EXPECT_EQ(player(1, {KEY_Z}, 17), right) << "player 1 facing right";
    // The facing is taken when a combo starts, so each case has to stop the last one to begin
    // again at step one.
    stop_combos();
    EXPECT_EQ(player(1, {KEY_Z, KEY_LEFT}, 17), left) << "player 1 holding left faces left";
    stop_combos();
    EXPECT_EQ(player(2, {KEY_X}, 17), left) << "player 2 faces left unless holding right";
    stop_combos();
    EXPECT_EQ(player(2, {KEY_X, KEY_RIGHT}, 17), right);
    stop_combos();
    // Only the low byte is compared: a playing combo supplies the whole word, such as 0xffef,
    // while a port without one reads 0 in its high byte.
    EXPECT_EQ(frame({}).first & 0xff, 0xff) << "no combo runs without the button";
    // Turning left once the combo runs does not change its table.
    std::vector<uint16_t> turned = player(1, {KEY_Z}, 2);
    // Two frames facing right and six holding left must still match the first eight words of the
    // right-hand table, four DOWN and four DOWN_RIGHT. A table switch would show DOWN_LEFT
    // instead.
    std::vector<uint16_t> rest = player(1, {KEY_Z, KEY_LEFT}, 6);
    turned.insert(turned.end(), rest.begin(), rest.end());
    EXPECT_EQ(turned, std::vector<uint16_t>(right.begin(), right.begin() + 8));
    stop_combos();
    EXPECT_EQ(frame({}).first & 0xff, 0xff) << "a stopped combo plays no more";
}

TEST_F(NeogeoCombo, ComboFileWordsMakeTheirSteps) {
    struct Case {
        const char *what;
        const char *text;
        int combos;
        int combo;                    // which combo Button 5 plays
        std::vector<uint16_t> played; // facing right, to the end mark
    };
    const uint16_t DA = DOWN & ~0x10;
    // The + steps back over the last word's steps, and what follows is merged into them. In "2 d +
    // A end" A lands on both DOWN steps, giving 0xffed twice; in "1 d + qcb end" the motion's own
    // DOWN falls on the existing one, so three steps remain, not four.
    const Case cases[] = {
        {"+ presses A with the steps before it", "2 d + A end", 1, 1, {DA, DA}},
        {"a number word sets the repeat", "1 u 3 d end", 1, 1, steps({{UP, 1}, {DOWN, 3}})},
        {"END in capitals ends a combo", "1 d END", 1, 1, {DOWN}},
        {"a is not a button", "1 d a end", 1, 1, {DOWN}},
        {"the second combo and its own repeat", "3 u end\n2 d end\n", 2, 2, steps({{DOWN, 2}})},
        {"the rest of the end line is skipped", "1 u end d\n1 f end", 2, 2, {RIGHT}},
        {"a motion after + is still a motion", "1 d + qcb end", 1, 1,
         steps({{DOWN, 1}, {DOWN_LEFT, 1}, {LEFT, 1}})},
        {"hcb", "1 hcb end", 1, 1, {RIGHT, DOWN_RIGHT, DOWN, DOWN_LEFT, LEFT}},
        {"dp", "1 dp end", 1, 1, {RIGHT, DOWN, DOWN_RIGHT}},
        {"n releases everything", "1 n end", 1, 1, {0x00ff}},
        {"an unknown word is ignored", "1 jump u end", 1, 1, {UP}},
        {"+ at the start stays inside the combo", "2 + B end", 1, 1, steps({{0xffdf, 2}})},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(load(c.text), c.combos) << c.what;
        // Settings 14 to 21 select combos 1 to 8, hence 13 plus the combo's number.
        setting(7, uint16_t(13 + c.combo));
        std::vector<uint16_t> played = player(1, {KEY_Z}, int(c.played.size()));
        EXPECT_EQ(played, c.played) << c.what;
        stop_combos();
    }
}

// The nine combos need only 45 steps and their end marks, far below the table's size, so it is the
// limit on combos that stops the loader.
TEST_F(NeogeoCombo, LoadingStopsAfterEightCombos) {
    std::string text;
    for (int i = 1; i <= 9; i++)
        text += std::to_string(i) + " u end\n";
    EXPECT_EQ(load(text), 8);
}

TEST_F(NeogeoCombo, WithNoFileAComboIsOneFrameOfNothingPressed) {
    EXPECT_EQ(load_combo_file((dir_ / "missing.cmb").string().c_str()), 0);
    setting(7, 14);
    // The button still plays something: the full word 0xffff, high byte included.
    EXPECT_EQ(player(1, {KEY_Z}, 3), std::vector<uint16_t>(3, IDLE));
}

TEST_F(NeogeoCombo, CombosAndWordsThatDoNotFitAreRefused) {
    testing::internal::CaptureStdout();
    // 3 x 1000 steps cannot fit in 2048: the combo is refused, the one before it kept.
    EXPECT_EQ(load("1 u end\n1000 d d d end\n"), 1);
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("combo 2 needs more than the 2048 steps"), std::string::npos) << said;
    // Step 0 is the first combo's UP and step 1 its end mark. From step 2 on, nothing of the
    // refused combo may remain.
    for (int i = 2; i < COMBO_TABLE_STEPS; i++)
        ASSERT_EQ(combo_steps_facing_right[i], IDLE) << i;
    setting(7, 14);
    // A one-step combo shows UP on both frames because the end mark takes no frame of its own
    // while the button is held.
    EXPECT_EQ(player(1, {KEY_Z}, 2), std::vector<uint16_t>(2, UP));
    stop_combos();

    // Exactly full: 2047 steps and the end mark.
    EXPECT_EQ(load("2047 u end"), 1);
    EXPECT_EQ(combo_steps_facing_right[2046], UP);
    EXPECT_EQ(combo_steps_facing_left[2047], IDLE);
    // 2048 steps and the end mark would need 2049 places.
    EXPECT_EQ(load("2048 u end"), 0) << "no room for the end mark";
    EXPECT_EQ(load("2147483647 u end"), 0) << "the largest repeat is refused, not wrapped";
    EXPECT_EQ(load("99999999999 u end"), 0);
    EXPECT_EQ(load("1 u end -5 + + + d end"), 2) << "a negative repeat moves nothing";

    testing::internal::CaptureStdout();
    EXPECT_EQ(load("1 u 12345678901 abcdefghijklmnop d end"), 1);
    said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("\"abcdefghi...\" is longer than 9 characters"), std::string::npos) << said;
    EXPECT_NE(said.find("\"123456789...\""), std::string::npos) << "a long number is no repeat";
    // Both overlong words are skipped and the repeat stays 1, so UP is followed directly by DOWN.
    EXPECT_EQ(player(1, {KEY_Z}, 2), (std::vector<uint16_t>{UP, DOWN}));
}

TEST_F(NeogeoCombo, ExtraButtonsPressTheirChordOrDiagonal) {
    struct Case {
        uint16_t setting;
        uint16_t port;
    };
    // Setting 0 clears 0x30, which is A and B; 7 clears all four buttons; 9 is up with left, 12
    // down with left, and 13 presses nothing.
    const Case cases[] = {{0, 0xffcf}, {7, 0xff0f}, {9, 0xfffa}, {12, 0xfff9}, {13, IDLE}};
    for (const Case &c : cases) {
        setting(7, c.setting);
        EXPECT_EQ(frame({KEY_Z}).first & 0xff, c.port & 0xff) << "setting " << c.setting;
        EXPECT_EQ(frame({}).first & 0xff, 0xff);
    }
    // Combo 5-8 touch no bit that the board reads while no combo plays it.
    for (uint16_t s = 14; s <= 21; s++) {
        setting(7, s);
        EXPECT_EQ(list_[P1_BUTTON5].mask & 0xff, 0) << s;
        EXPECT_EQ(list_[P2_BUTTON5].mask & 0xff, 0) << s;
    }
    // AC is 0x10 | 0x40 = 0x50, and one switch sets the row of both players.
    setting(8, 2); // Button 6 of both players: AC
    EXPECT_EQ(list_[P1_BUTTON5 + 1].mask, 0x50);
    EXPECT_EQ(list_[P2_BUTTON5 + 1].mask, 0x50);
}

TEST_F(NeogeoCombo, AutofireReleasesAHeldButtonAtItsRate) {
    for (int delay : {1, 3, 10}) {
        setting(11, 1); // Autofire A on
        setting(15, uint16_t(delay));
        std::vector<int> released;
        // A set bit means released. With delay 3 the 24 frames hold four releases, each 6 frames
        // after the last.
        for (int f = 0; f < 8 * delay; f++)
            if (frame({KEY_A}).first & 0x10) released.push_back(f);
        ASSERT_EQ(released.size(), 4u) << "one frame in every " << 2 * delay;
        for (size_t i = 1; i < released.size(); i++)
            EXPECT_EQ(released[i] - released[i - 1], 2 * delay) << "delay " << delay;
        EXPECT_EQ(frame({}).first & 0xff, 0xff) << "a released button stays released";
    }
    setting(11, 0);
    setting(15, 1);
    // No combo plays here, so the expected word is 0x00ef and not the 0xffef of a combo step.
    EXPECT_EQ(player(1, {KEY_A}, 4), std::vector<uint16_t>(4, 0xef)) << "autofire off";
}

// The user may change the autofire settings from the setup menu while the game runs: the user interface's
// frame step takes them over on a Neo Geo machine.
TEST_F(NeogeoCombo, TheFrameStepOfTheUserInterfaceTakesChangedSettings) {
    setting(11, 1, false); // Autofire A on, not yet taken over
    setting(15, 1, false);
    EXPECT_EQ(player(1, {KEY_A}, 4), std::vector<uint16_t>(4, 0xef)) << "still off";
    // The fixture's bare record is swapped for a real Neo Geo one just for this step, then put
    // back before the ports are played again.
    current_spec = &neogeo_mvs_machine;
    ui_run_init();
    EXPECT_EQ(ui_frame_update(), 0);
    current_spec = &spec_;
    std::vector<uint16_t> held = player(1, {KEY_A}, 4);
    // Delay 1 releases A every second frame, which makes two of the four.
    EXPECT_EQ(std::count(held.begin(), held.end(), uint16_t(0xff)), 2) << "released one frame in two";
}

// Calls the start-of-game step twice, first with a combo file and 16-bit forced, then without
// either, and checks the clock, the video flag and the printed count each time.
TEST_F(NeogeoCombo, StartOfGameAppliesClockAndForce16) {
    GameEntry game{};
    game.name = "nocombo";
    const GameEntry *saved_game = active_machine->game;
    const NeogeoOptions saved = neogeo_options;
    std::string combopath = dir_.string();
    active_machine->game = &game;
    // The option holds a bare pointer into combopath, and the machine one to the local game, so
    // both are restored before the test returns.
    neogeo_options.combopath = combopath.c_str();
    neogeo_options.clock = 8;
    neogeo_options.force16 = 1;
    std::ofstream(dir_ / "nocombo.cmb") << "1 u end\n1 d end\n";
    testing::internal::CaptureStdout();
    load_combos_and_options();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Combos loaded : 2\n");
    // The clock option is in MHz: 8 becomes 8000000.
    EXPECT_EQ(spec_.cpu[0].cpu_clock, 8000000);
    EXPECT_TRUE(spec_.video_attributes & VIDEO_NEEDS_16BIT);
    EXPECT_EQ(combo_file_path(), (dir_ / "nocombo.cmb").string());

    // The flag from the first call is cleared by hand, so that the last check shows the second
    // call did not set it again.
    spec_.video_attributes = 0;
    neogeo_options.force16 = 0;
    neogeo_options.clock = 12;
    fs::remove(dir_ / "nocombo.cmb");
    testing::internal::CaptureStdout();
    load_combos_and_options();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Combos loaded : 0\n");
    EXPECT_EQ(spec_.cpu[0].cpu_clock, 12000000);
    EXPECT_EQ(spec_.video_attributes, 0u);
    neogeo_options = saved;
    active_machine->game = saved_game;
}

// A user gives an extra button a key of their own in the setup screen of the game's keys while the combo
// module rewrites that row's mask every frame from its setting; the run ends (settings saved) and the next
// run of the game (settings loaded into a fresh list) must play the button with the user's key.
TEST(NeogeoExtraButtonKeys, KeysChosenInTheSetupScreenComeBackAtTheNextRun) {
    struct Case {
        const char *what;
        int line;      // the row's line in the screen of the game's keys
        int row;       // the row in the list
        int port;      // its setting port
        int setting;   // set in the dip-switch menu first, or -1 to keep the default
        uint16_t mask; // what the setting makes of the row's mask while the game runs
    } cases[] = {
        {"P1 Button 5 set to Combo 1", 8, P1_BUTTON5, 7, 14, 0x100},
        {"P1 Button 8 at its default setting (ABCD, not the list's BC)", 11, P1_BUTTON5 + 3, 10, -1, 0xf0},
        {"P2 Button 6 set to a diagonal", 21, P2_BUTTON5 + 1, 8, 9, 0x05},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test_files::ScratchDir dir;
        const DirectoryOptions saved_dirs = directory_options;
        directory_options.cfg = dir.path();
        UiScreen screen{320, 224};
        screen.game.name = "combokeys";
        screen.game.input_ports = neogeo_input_ports;
        FakeInputHost keyboard;
        std::vector<InputPort> working;
        // One run of the game: a fresh working list, its settings read, the combo module's settings taken.
        auto start_run = [&] {
            working.clear();
            for (const InputPort *r = neogeo_input_ports;; r++) {
                working.push_back(*r);
                if ((r->type & 0xff) == IPT_END) break;
            }
            active_machine->input_ports = working.data();
            const int found = input_settings_load();
            read_autofire_combo_settings();
            return found;
        };
        auto frames = [&](std::initializer_list<std::vector<int>> held, int state) {
            for (const std::vector<int> &keys : held) {
                keyboard.release_all();
                for (int k : keys)
                    keyboard.keys[k] = true;
                osd_clear_bitmap(screen.screen);
                state = ui_setup_game_keys(state);
                read_autofire_combo_settings(); // the user interface's frame step
            }
            keyboard.release_all();
            return state;
        };

        ASSERT_EQ(start_run(), 0) << "a first run";
        if (c.setting >= 0) {
            int seen = -1;
            for (InputPort &r : working) {
                if ((r.type & 0xff) == PORT_START) seen++;
                if (seen == c.port && (r.type & 0xff) == IPT_DIPSWITCH_NAME) {
                    r.default_value = uint16_t(c.setting);
                    break;
                }
            }
            update_input_ports();
        }
        int state = frames({{}}, 1);
        for (int i = 0; i < c.line; i++)
            state = frames({{KEY_DOWN}, {}}, state);
        state = frames({{KEY_ENTER}, {}}, state);
        state = frames({{KEY_N}}, state);
        ASSERT_EQ(working[size_t(c.row)].key, KEY_N) << "the capture reached the row";
        ASSERT_EQ(working[size_t(c.row)].mask, c.mask);
        input_settings_save();

        ASSERT_EQ(start_run(), 1);
        EXPECT_EQ(working[size_t(c.row)].key, KEY_N);
        EXPECT_EQ(working[size_t(c.row)].type, neogeo_input_ports[c.row].type);
        EXPECT_EQ(working[size_t(c.row)].mask, c.mask) << "the mask follows the setting again";

        active_machine->input_ports = nullptr;
        directory_options = saved_dirs;
    }
}

} // namespace

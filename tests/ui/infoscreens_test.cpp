// The information screens: the legal notice accepted only by O then K, the credits and known-problems
// texts sized by their content, the game information text, and the start-up loops on a scripted keyboard.
#include "ui/infoscreens.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "../file_helpers.h"
#include "cpuintrf.h"
#include "inputcodes.h"
#include "machine.h"
#include "scripted_keyboard.h"
#include "ui_screen.h"

namespace {

// Checks the information screens in two ways: the text builders are compared word for word with
// expected strings, and the screens that wait for keys run against a scripted keyboard. The tests
// fill in the fixture's game and machine records first, since the screens take what they show from
// them. A `FrameScript` must be alive around the call it steers, because it is the input host for
// just that long. The dirty flag is a global, so `SetUp` clears what an earlier test may have left
// in it.
class InfoScreens : public ::testing::Test {
  protected:
    UiScreen screen{320, 224};
    void SetUp() override {
        screen.game.year = "1990";
        screen.game.manufacturer = "Maker";
        screen.game.credits = "Someone";
        ui_screen_dirty = 0;
    }
};

TEST_F(InfoScreens, LegalNoticeIsAcceptedOnlyByOThenK) {
    // The result is 0 for accepted and 1 for refused. Cases that never accept still end, because
    // the script holds ESC once its entries run out, and their 1 comes from that.
    struct Case {
        const char *what;
        std::vector<Keys> frames;
        int result;
    } cases[] = {
        {"O then K", {{}, {KEY_O}, {}, {KEY_K}}, 0},
        {"O and K held together", {{}, {KEY_O, KEY_K}}, 0},
        {"left then right", {{}, {KEY_LEFT}, {KEY_RIGHT}}, 0},
        {"K before O does nothing", {{KEY_K}, {}, {KEY_O}, {}, {}}, 1},
        {"K alone", {{}, {KEY_K}, {}, {KEY_K}, {}}, 1},
        {"escape refuses", {{}, {KEY_O}, {KEY_ESC}}, 1},
    };
    for (const Case &c : cases) {
        // A new script per case restarts the frame count at entry 0 and asks for each key once
        // with none held, so a key from the case before is not mistaken for one still down.
        FrameScript script(c.frames);
        EXPECT_EQ(ui_show_disclaimer(), c.result) << c.what;
    }
}

TEST_F(InfoScreens, CreditsTextIsSizedByItsContent) {
    std::string credits;
    for (int i = 0; i < 400; i++)
        credits += "Name " + std::to_string(i) + "\n";
    screen.game.credits = credits.c_str();
    const std::string text = ui_credits_text();
    EXPECT_EQ(text, "The following people\ncontributed to this driver:\n\n" + credits);
    // The 400 lines alone make 10 x 7 + 90 x 8 + 300 x 9 = 3490 characters, so a text cut at 2048
    // would fail here.
    EXPECT_GT(text.size(), 2048u);
}

TEST_F(InfoScreens, MenuModeScreenGoesBackOrClosesEverything) {
    // Each screen is a single step given state 3: 3 comes back while it stays open, 0 goes back to
    // the menu and -1 closes everything.
    struct Case {
        Keys held;
        int result;
    } cases[] = {{{}, 3}, {{KEY_ENTER}, 0}, {{KEY_ESC}, 0}, {{KEY_TAB}, -1}};
    for (const Case &c : cases)
        for (int (*screen_fn)(int) : {ui_show_credits, ui_show_game_info}) {
            FrameScript script({c.held});
            ui_screen_dirty = 0;
            EXPECT_EQ(screen_fn(3), c.result);
            // Both ways out must ask for a redraw, while a screen that stays open must leave the
            // flag alone.
            EXPECT_EQ(ui_screen_dirty, c.result != 3 ? 1 : 0);
        }
}

TEST_F(InfoScreens, KnownProblemsListTheFlagsInOrderOrSayTheGameDoesNotWork) {
    // The order of the lines belongs to the text, not to how the flags are combined: the second
    // case names sound first, yet colours are listed first.
    struct Case {
        uint32_t flags;
        const char *text;
    } cases[] = {
        {0, ""},
        {GAME_NO_SOUND | GAME_IMPERFECT_COLORS, "There are known problems with this game:\n\nThe colors "
                                                "aren't 100% accurate.\nThe game lacks sound.\n"},
        {GAME_WRONG_COLORS | GAME_IMPERFECT_SOUND,
         "There are known problems with this game:\n\nThe colors are "
         "completely wrong.\nThe sound emulation isn't 100% accurate.\n"},
    };
    for (const Case &c : cases) {
        screen.game.flags = c.flags;
        EXPECT_EQ(ui_known_problems_text(), c.text) << c.flags;
    }
}

TEST_F(InfoScreens, NotWorkingGameListsEveryWorkingGameOfItsMainSet) {
    ASSERT_NE(game_list[0], nullptr);
    // A game of the list's family: its main set is the shared parent record.
    screen.game.clone_of = game_list[0]->clone_of != nullptr ? game_list[0]->clone_of : game_list[0];
    // The missing sound is set as well to show that a game that does not work gets no line for its
    // other flags.
    screen.game.flags = GAME_NOT_WORKING | GAME_NO_SOUND;
    std::string expected = "THIS GAME DOESN'T WORK PROPERLY";
    bool heading = false;
    for (GameEntry **g = game_list; *g != nullptr; g++) {
        // The family is the main set itself and every entry that names it as its parent.
        const bool family = *g == screen.game.clone_of || (*g)->clone_of == screen.game.clone_of;
        if (!family || ((*g)->flags & GAME_NOT_WORKING)) continue;
        if (!heading) expected += "\n\nThere are clones of this game which work. They are:\n\n";
        heading = true;
        expected += std::string((*g)->name) + "\n";
    }
    // Without a working relative in the list the comparison below would pass without testing the
    // list of names.
    EXPECT_TRUE(heading);
    EXPECT_EQ(ui_known_problems_text(), expected);
}

TEST_F(InfoScreens, GameInformationNamesCpusSoundAndScreen) {
    screen.spec.cpu[0] = {CPU_68000, 12000000, 0, nullptr, nullptr, nullptr,
                          nullptr,   nullptr,  1, nullptr, 0,       nullptr};
    screen.spec.cpu[1] = {CPU_Z80 | CPU_FLAG_AUDIO,
                          4000000,
                          1,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr,
                          0,
                          nullptr,
                          0,
                          nullptr};
    // Both ends are inclusive: 319 - 0 + 1 = 320 by 239 - 16 + 1 = 224. On a 4:3 screen a pixel is
    // then (4 x 224) : (3 x 320) = 896 : 960 = 14:15.
    screen.spec.visible_area = {0, 319, 16, 239};
    screen.spec.total_colors = 4096;
    screen.spec.sound_attributes = SOUND_STEREO;
    // With both video flags set only the 16-bit remark appears, so it goes before "dynamic".
    // Swapped axes change H to V but not the order of the two sizes.
    struct Case {
        uint32_t video, orientation;
        const char *ending;
    } cases[] = {
        {VIDEO_NEEDS_16BIT | VIDEO_MODIFIES_PALETTE, 0,
         "320 x 224 (H) 60 Hz\npixel aspect ratio 14:15\n4096 "
         "colors (16-bit required)\n"},
        {VIDEO_MODIFIES_PALETTE, ORIENT_SWAP_XY,
         "320 x 224 (V) 60 Hz\npixel aspect ratio 14:15\n4096 colors "
         "(dynamic)\n"},
        {0, 0, "320 x 224 (H) 60 Hz\npixel aspect ratio 14:15\n4096 colors (static)\n"},
        {VIDEO_IS_VECTOR, 0, "Vector Game\n"},
    };
    for (const Case &c : cases) {
        screen.spec.video_attributes = c.video;
        screen.game.orientation = c.orientation;
        const std::string expected = std::string("UI test\n1990 Maker\n\nCPU:\n") + cpu_type_name(CPU_68000) +
                                     " 12.000000 MHz\n" + cpu_type_name(CPU_Z80) +
                                     " 4.000000 MHz (sound)\n\nSound (stereo):\n\n" +
                                     (c.video & VIDEO_IS_VECTOR ? "" : "Screen resolution:\n") + c.ending;
        EXPECT_EQ(ui_game_info_text(), expected) << c.video;
    }
}

TEST_F(InfoScreens, StartUpWaitsForAKeyAtTheCreditsAndTheGameInformation) {
    {
        FrameScript script({{}, {}, {KEY_SPACE}});
        ui_credits_until_key();
        // Two frames waiting, and one after the clear.
        EXPECT_EQ(script.frames_output(), 3);
    }
    {
        // No known problems: straight to the game information, then four frames after the clear.
        screen.game.flags = 0;
        FrameScript script({{}, {}, {}, {KEY_X}});
        EXPECT_EQ(ui_show_known_problems(), 0);
        EXPECT_EQ(script.frames_output(), 3 + 4);
    }
    {
        // Problems first, accepted by O then K.
        screen.game.flags = GAME_NO_SOUND;
        // X is entry 4, so it is first held when four frames are out; four more follow it, which
        // makes eight.
        FrameScript script({{}, {KEY_O}, {KEY_K}, {}, {KEY_X}});
        EXPECT_EQ(ui_show_known_problems(), 0);
        EXPECT_EQ(script.frames_output(), 3 + 1 + 4);
    }
    {
        screen.game.flags = GAME_NO_SOUND;
        FrameScript script({{}, {KEY_ESC}});
        // ESC at the problems gives 1, where the accepted runs above give 0.
        EXPECT_EQ(ui_show_known_problems(), 1);
    }
}

TEST_F(InfoScreens, HistoryIsSearchedUntilFoundAndScrollsByTwoFromTheTop) {
    test_files::ScratchDir dir;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The history file is looked for in the current directory, so the test moves to an empty one.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    current_game = game_list[0]; // the datafiles index the games of the list
    FrameScript idle(std::vector<Keys>{Keys{}});
    // No file yet: the message box, and the screen stays.
    EXPECT_EQ(ui_show_history(1), 1);
    std::string text = "$info=" + std::string(game_list[0]->name) + "\n$bio\n\n";
    for (int i = 1; i <= 40; i++)
        text += "Line " + std::to_string(i) + "\n\n";
    test_files::write_file(dir / "history.dat", text);
    // Found on the next frame: a box of 51 cells and 10 lines from y 50, lines 12 apart from y 54; the
    // empty line after the tag comes first.
    osd_clear_bitmap(screen.screen);
    EXPECT_EQ(ui_show_history(1), 1);
    EXPECT_EQ(screen.text_at(10, 66, 6), "Line 1");
    EXPECT_EQ(screen.text_at(10, 54 + 8 * 12, 6), "Line 8");
    // The arrow takes the tenth and last row, y 162, in place of text.
    EXPECT_EQ(screen.glyph_at(157, 54 + 9 * 12), UI_GLYPH_DOWN_ARROW);
    {
        FrameScript down(std::vector<Keys>{Keys{KEY_DOWN}});
        // The scroll position outlives the call, so the press is made here and its effect is read
        // from a fresh drawing. Leaving the block removes the input host and does not put `idle`
        // back.
        ui_show_history(1);
    }
    // Clearing first keeps glyphs of the earlier drawing from satisfying the checks.
    osd_clear_bitmap(screen.screen);
    ui_show_history(1);
    // Two lines down: the arrow above, then the text from its third line.
    EXPECT_EQ(screen.glyph_at(157, 54), UI_GLYPH_UP_ARROW);
    EXPECT_EQ(screen.text_at(10, 66, 6), "Line 2");
    {
        FrameScript up(std::vector<Keys>{Keys{KEY_UP}});
        ui_show_history(1);
    }
    osd_clear_bitmap(screen.screen);
    ui_show_history(1);
    EXPECT_EQ(screen.text_at(10, 66, 6), "Line 1");
    // At the top there is nothing above, so the arrow must be gone.
    EXPECT_NE(screen.glyph_at(157, 54), UI_GLYPH_UP_ARROW);
    {
        FrameScript back(std::vector<Keys>{Keys{KEY_ESC}});
        EXPECT_EQ(ui_show_history(1), 0);
    }
    current_game = &screen.game;
    // The working directory belongs to the whole process, so later tests would otherwise run in
    // the scratch directory.
    ASSERT_EQ(chdir(cwd), 0);
}

} // namespace

// The cheat engine in the real program's window: under a virtual X server of its own the program runs the
// demo cartridge with the cheat option and the demo's own cheat database, and xdotool plays the user. The
// stick moves the ball away; Home opens the cheat menu, ENTER its cheat list, DOWN and ENTER enable "Ball
// Pinned To The Middle", ESC leaves the list and "Return To Main Menu" the menu; with the stick held again
// the grabbed screen shows the ball back in the middle.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../drivers/neogeo_screen_grab.h"
#include "../file_helpers.h"

namespace {

// The longest run of white pixels on any row: the cheat screens draw their selected line inverted.
int longest_white_run(const Picture &g) {
    int best = 0;
    for (int y = 0; y < g.height; y++)
        for (int x = 0, run = 0; x < g.width; x++) {
            const auto c = g.at(x, y);
            run = c[0] == 255 && c[1] == 255 && c[2] == 255 ? run + 1 : 0;
            best = std::max(best, run);
        }
    return best;
}

TEST(CheatWindow, TheCheatMenuEnablesADemoCheatThatHoldsTheBallAgainstTheStick) {
    if (!window_tools_present()) GTEST_SKIP() << "xvfb-run, xdotool, xwd or xwdtopnm missing";
    namespace fs = std::filesystem;
    test_files::ScratchDir dir;
    // A returning user's run: no first-run notice; the start-up key passes the game information.
    place_demo(dir, {"CHEAT.DAT"});
    // The user's keys in the game window.
    const std::string steps = R"(  xdotool keydown Right; sleep 1; grab moved; xdotool keyup Right; sleep 0.3
  press Home; grab menu
  press Return; grab list
  press Down; press Return; press Escape; press End; press Return; sleep 0.5
  xdotool keydown Right; sleep 1; grab pinned; xdotool keyup Right
)";
    ASSERT_TRUE(play_window_script(dir, "cheat.sh", "ttbb -cheat -gamma 1.0 -soundcard 0", steps))
        << "no game window: " << test_files::read_file(dir / "out.txt");

    const Picture moved = grab_of(dir / "moved.ppm"), menu = grab_of(dir / "menu.ppm"),
                  list = grab_of(dir / "list.ppm"), pinned = grab_of(dir / "pinned.ppm");
    ASSERT_GT(pinned.width, 0) << "no screen grab";
    if (const char *keep = std::getenv("ZARV_UI_DUMP"))
        for (const char *name : {"menu.ppm", "list.ppm", "pinned.ppm"})
            fs::copy_file(dir / name, std::string(keep) + "/cheat_window_" + name,
                          fs::copy_options::overwrite_existing);

    // The cheat screens stand alone on a cleared screen, their selected line inverted.
    const Placement game = place(moved);
    ASSERT_TRUE(game.found()) << "no game picture before the menu";
    EXPECT_LT(longest_white_run(moved), 100) << "the demo's picture has no such line";
    for (const Picture *screen : {&menu, &list}) {
        EXPECT_FALSE(place(*screen).found()) << "the game's picture shows through";
        EXPECT_GE(longest_white_run(*screen), 100);
    }
    EXPECT_NE(menu.rgb, list.rgb) << "ENTER opened no other screen";

    // A point of the ball in the middle (160, 96), or two pixels right of it where the held stick moves it
    // before each frame's cheat step puts it back; without the cheat the stick took it away.
    const auto middle = [&](const Picture &g) {
        return g.at(game.left + (170 - 8) * game.scale, game.top + 103 * game.scale);
    };
    EXPECT_TRUE(near(middle(moved), palette_rgb(DEMO_BACKDROP))) << "the stick did not move the ball";
    EXPECT_EQ(place(pinned).left, game.left) << "the game's picture is back where it was";
    EXPECT_TRUE(near(middle(pinned), palette_rgb(DEMO_BALL))) << "the cheat did not hold the ball";
}

} // namespace

// The setup menu in the real program's window: under a virtual X server of its own the program runs the
// demo cartridge as a returning user, xdotool passes the game information with a key, presses TAB in its
// window and then ENTER on the first item, and the grabbed screens show the menu's frame, which the game's
// picture alone does not have, and then the wider frame of the dip-switch screen.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../drivers/neogeo_screen_grab.h"
#include "../file_helpers.h"

namespace {

// The longest run of pure white pixels on any row of a binary PPM.
struct WhiteRun {
    int length = 0, width = 0;
};

WhiteRun longest_white_run(const std::string &path) {
    WhiteRun best;
    Picture picture;
    if (!read_ppm(path, picture)) return best;
    best.width = picture.width;
    for (int y = 0; y < picture.height; y++) {
        int run = 0;
        for (int x = 0; x < picture.width; x++) {
            run = picture.at(x, y) == std::array<int, 3>{255, 255, 255} ? run + 1 : 0;
            if (run > best.length) best.length = run;
        }
    }
    return best;
}

TEST(SetupMenuWindow, TabOpensTheMenuInTheGameWindow) {
    if (!window_tools_present()) GTEST_SKIP() << "xvfb-run, xdotool, xwd or xwdtopnm missing";
    namespace fs = std::filesystem;
    test_files::ScratchDir dir;
    place_demo(dir);
    const std::string steps = R"(  grab before
  press Tab; grab menu
  press Return; grab dips
)";
    ASSERT_TRUE(play_window_script(dir, "menu.sh", "ttbb -soundcard 0", steps))
        << "no game window: " << test_files::read_file(dir / "out.txt");

    // The menu's frame is a white line of 23 cells, at least 138 screen pixels.
    const WhiteRun before = longest_white_run(dir / "before.ppm");
    const WhiteRun menu = longest_white_run(dir / "menu.ppm");
    ASSERT_GT(menu.width, 0) << "no screen grab";
    if (const char *keep = std::getenv("ZARV_UI_DUMP"))
        fs::copy_file(dir / "menu.ppm", std::string(keep) + "/window_menu.ppm",
                      fs::copy_options::overwrite_existing);
    EXPECT_LT(before.length, 138) << "the demo's picture alone has no such line";
    EXPECT_GE(menu.length, 138);
    // ENTER on "Dip Switches" opens its screen: the Neo Geo's switches, whose longest line ("Autofire (in
    // some games)" and "Off") makes a frame of 31 cells.
    const WhiteRun dips = longest_white_run(dir / "dips.ppm");
    if (const char *keep = std::getenv("ZARV_UI_DUMP"))
        fs::copy_file(dir / "dips.ppm", std::string(keep) + "/window_dips.ppm",
                      fs::copy_options::overwrite_existing);
    EXPECT_GE(dips.length, 31 * 6);
    EXPECT_GT(dips.length, menu.length);
}

} // namespace

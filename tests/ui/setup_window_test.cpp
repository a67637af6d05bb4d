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
    fs::copy(NEOGEO_FIXTURE_DIR "/roms/neogeo", dir / "neogeo");
    fs::copy(NEOGEO_FIXTURE_DIR "/neogeo.drv", dir / "neogeo.drv");
    test_files::write_returning_user_settings(dir.path(), "ttbb");
    const std::string key = test_files::START_UP_KEY; // passes the game information
    const std::string grab = "xwd -root -display \"$DISPLAY\" -silent | xwdtopnm 2>/dev/null > ";
    test_files::write_file(
        dir / "menu.sh", "cd \"" + dir.path() +
                             "\" || exit 1\n"
                             "\"" ZARV_PROGRAM "\" ttbb -soundcard 0 > out.txt 2>&1 &\n"
                             "pid=$!\n"
                             "w=$(timeout 30 xdotool search --sync --onlyvisible --name '^zarv$' | head -1)\n"
                             "if [ -n \"$w\" ]; then\n"
                             "  xdotool windowfocus --sync \"$w\"\n"
                             "  xdotool keydown " +
                             key + "; sleep 0.3; xdotool keyup " + key +
                             "; sleep 1\n"
                             "  " +
                             grab +
                             "before.ppm\n"
                             "  xdotool keydown Tab; sleep 0.3; xdotool keyup Tab; sleep 0.7\n"
                             "  " +
                             grab +
                             "menu.ppm\n"
                             "  xdotool keydown Return; sleep 0.3; xdotool keyup Return; sleep 0.7\n"
                             "  " +
                             grab +
                             "dips.ppm\n"
                             "fi\n"
                             "kill -TERM $pid\n"
                             "wait $pid\n"
                             "[ -n \"$w\" ]\n");
    const std::string command = "xvfb-run -a sh \"" + dir / "menu.sh" + "\" < /dev/null > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0)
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

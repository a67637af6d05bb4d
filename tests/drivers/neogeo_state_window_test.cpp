// Quick states in the real program's window, from a folder that has no state folder yet: under a virtual
// X server of its own the program runs the demo cartridge, xdotool presses F6 with the ball in the middle,
// holds the stick to move the ball away and presses F7; the state file is there and the grabbed screen
// shows the ball back where it was saved.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../file_helpers.h"
#include "drivers/neogeo_state.h"
#include "neogeo_screen_grab.h"

namespace {

TEST(QuickStateWindow, F6InAFreshFolderSavesAndF7BringsThePictureBack) {
    if (!window_tools_present()) GTEST_SKIP() << "xvfb-run, xdotool, xwd or xwdtopnm missing";
    namespace fs = std::filesystem;
    test_files::ScratchDir dir;
    place_demo(dir);
    ASSERT_FALSE(fs::exists(dir / "sta"));
    const std::string steps = R"(  press F6; grab saved
  xdotool keydown Right; sleep 1; xdotool keyup Right; sleep 0.3; grab moved
  press F7; grab loaded
)";
    ASSERT_TRUE(play_window_script(dir, "state.sh", "ttbb -gamma 1.0 -soundcard 0", steps))
        << "no game window: " << test_files::read_file(dir / "out.txt");

    const std::string out = test_files::read_file(dir / "out.txt");
    EXPECT_EQ(out.find("Unable to"), std::string::npos) << out;
    std::error_code ec;
    EXPECT_EQ(fs::file_size(dir / "sta/ttbb.0", ec), QUICK_STATE_SIZE) << "the default savepath, made";
    EXPECT_TRUE(test_files::temporaries_in(dir / "sta").empty());

    const Picture saved = grab_of(dir / "saved.ppm"), moved = grab_of(dir / "moved.ppm"),
                  loaded = grab_of(dir / "loaded.ppm");
    ASSERT_GT(loaded.width, 0) << "no screen grab";
    const Placement game = place(saved);
    ASSERT_TRUE(game.found()) << "no game picture";
    // A point of the ball in the middle (160, 96), where the demo starts it.
    const auto middle = [&](const Picture &g) {
        return g.at(game.left + (170 - 8) * game.scale, game.top + 103 * game.scale);
    };
    EXPECT_TRUE(near(middle(saved), palette_rgb(DEMO_BALL))) << "the ball is in the middle at the save";
    EXPECT_TRUE(near(middle(moved), palette_rgb(DEMO_BACKDROP))) << "the stick did not move the ball";
    EXPECT_TRUE(near(middle(loaded), palette_rgb(DEMO_BALL))) << "the load did not bring the ball back";
}

} // namespace

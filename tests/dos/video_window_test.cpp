// The picture in a real window: under a virtual X server of its own (xvfb-run -a) the test opens a tweaked
// VGA mode and a VESA mode with a synthetic screen bitmap, outputs frames, grabs the X screen with xwd and
// checks the pixels the window shows. A termination while frames go to the window ends the program, and a
// test program started with a display runs machine after machine without waiting for a key.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../core/fake_cpu.h"
#include "../core/test_machine.h"
#include "../file_helpers.h"
#include "../returning_user.h"
#include "dos/frameout.h"
#include "dos/host/vga_screen.h"
#include "dos/options.h"
#include "dos/profiler.h"
#include "dos/video.h"
#include "dos/video_mode.h"
#include "driver.h"
#include "machine.h"
#include "memory.h"

using namespace test_files;

namespace {

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb &) const = default;
};

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    Rgb at(int x, int y) const {
        const uint8_t *p = &pixels[(size_t(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

// The X screen as a binary PPM.
Image grab_screen(const std::string &dir) {
    Image image;
    const std::string path = dir + "/screen.ppm";
    const std::string command =
        "xwd -root -display \"$DISPLAY\" -silent | xwdtopnm > " + path + " 2>/dev/null";
    if (int rc = std::system(command.c_str()); rc != 0) {
        ADD_FAILURE() << command << " gave " << rc;
        return image;
    }
    const std::string bytes = read_file(path);
    int maxval = 0, consumed = 0;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &image.width, &image.height, &maxval, &consumed) != 3)
        return image;
    // xwdtopnm writes 8 or 16 bits a channel, depending on the visual; the high byte is the colour.
    const size_t channels = size_t(image.width) * image.height * 3, size = maxval > 255 ? 2 : 1;
    if (bytes.size() < consumed + 1 + channels * size) return Image{};
    image.pixels.resize(channels);
    for (size_t i = 0; i < channels; i++)
        image.pixels[i] = uint8_t(bytes[consumed + 1 + i * size]);
    return image;
}

// The smallest rectangle holding every pixel that is not black.
bool lit_bounds(const Image &image, int &x0, int &y0, int &x1, int &y1) {
    x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            if (!(image.at(x, y) == Rgb{0, 0, 0})) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    return x1 >= 0;
}

constexpr Rgb RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255};

struct WindowCase {
    const char *what;
    ClipRect visible;
    int scanline_gap; // 1: every second window line of a row is black
    int pixel;        // window pixels per bitmap pixel, each way
};

// A 60 Hz game showing `visible` of its screen, which starts at the top left; the display options left
// to choose the mode.
struct WindowGame {
    MachineSpec spec{};
    GameEntry game{};
    explicit WindowGame(ClipRect visible) {
        spec.frames_per_second = 60;
        spec.screen_width = visible.max_x + 1;
        spec.screen_height = visible.max_y + 1;
        spec.visible_area = visible;
        game.name = "window";
        game.machine = &spec;
        current_game = &game;
        current_spec = &spec;
        active_machine->orientation = 0;
        display_options = DisplayOptions{};
        display_options.pixel_double = -1;
        display_options.vgafreq = -1;
        display_options.gamma = 1.0f;
    }
    ~WindowGame() {
        osd_close_display();
        current_game = nullptr;
        current_spec = nullptr;
    }
};

void run_window_case(const WindowCase &c, const std::string &dir) {
    SCOPED_TRACE(c.what);
    WindowGame window(c.visible);
    const MachineSpec &spec = window.spec;
    display_options.scanlines = 1;
    display_options.depth = 8;
    display_options.tweaked_256x224_hor = 1;
    const uint8_t timing[TWEAKED_TIMING_COUNT] = {95, 83, 95, 67, 86, 63, 95, 11, 98, 66, 95, 35,
                                                  85, 66, 82, 43, 95, 35, 95, 16, 85, 97, 84, 51};
    std::memcpy(display_options.tweaked_timing, timing, sizeof timing);

    EmuBitmap *bitmap = osd_open_display(spec.screen_width, spec.screen_height, 0);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_TRUE(host_window_open());
    const uint8_t colors[] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    uint16_t pens[3];
    osd_map_palette(3, colors, pens);
    // Left half red, right half green, a blue 16x16 square at the top left of the visible area.
    const int w = c.visible.max_x - c.visible.min_x + 1, h = c.visible.max_y - c.visible.min_y + 1;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t pen = uint8_t(x < w / 2 ? pens[0] : pens[1]);
            if (x < 16 && y < 16) pen = uint8_t(pens[2]);
            bitmap->line[c.visible.min_y + y][c.visible.min_x + x] = pen;
        }
    for (int i = 0; i < 10; i++)
        osd_update_frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    osd_update_frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const Image image = grab_screen(dir);
    ASSERT_GT(image.width, 0) << "no screen grab";
    int x0, y0, x1, y1;
    ASSERT_TRUE(lit_bounds(image, x0, y0, x1, y1));
    EXPECT_EQ(x1 - x0 + 1, w * c.pixel);
    EXPECT_EQ(y1 - y0 + 1, h * c.pixel - c.scanline_gap);
    const struct {
        int x, y;
        Rgb color;
    } probes[] = {
        {2, 2, BLUE}, {20, 2, RED}, {w / 2 - 1, h - 1, RED}, {w / 2, 0, GREEN}, {w - 1, h - 1, GREEN}};
    for (const auto &p : probes) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(image.at(x0 + p.x * c.pixel, y0 + p.y * c.pixel), p.color);
        if (c.scanline_gap) {
            EXPECT_EQ(image.at(x0 + p.x * c.pixel, y0 + p.y * c.pixel + 1), (Rgb{0, 0, 0}));
        }
    }
}

constexpr int TOOLS_MISSING = -1;

// The status std::system gives for the test `name` of this program run again under a virtual X server of
// its own with `environment` (NAME=value words) set, or TOOLS_MISSING. A run that hangs is ended after two
// minutes.
int status_under_xvfb(const std::string &name, const std::string &environment) {
    if (std::system("command -v xvfb-run > /dev/null && command -v xwd > /dev/null && command -v xwdtopnm "
                    "> /dev/null && command -v timeout > /dev/null") != 0)
        return TOOLS_MISSING;
    char self[4096] = {};
    EXPECT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string command = environment + " timeout -k 10 120 xvfb-run -a \"" + std::string(self) +
                                "\" --gtest_filter=VideoWindow." + name + " < /dev/null";
    return std::system(command.c_str());
}

std::string describe_status(int status) {
    if (!WIFEXITED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    const int code = WEXITSTATUS(status);
    if (code == 124 || code == 128 + SIGKILL) return "did not end within two minutes";
    return "exit status " + std::to_string(code);
}

// Runs the rest of the test only in its run under a virtual X server, whose environment has `marker` set;
// the test's first run starts that run and checks that it passed.
#define RUN_UNDER_XVFB(name, marker)                                                                         \
    if (std::getenv(marker) == nullptr) {                                                                    \
        const int status = status_under_xvfb(name, std::string(marker) + "=1");                              \
        if (status == TOOLS_MISSING) GTEST_SKIP() << "xvfb-run, xwd, xwdtopnm or timeout missing";           \
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)                                           \
            << "the windowed run failed: " << describe_status(status);                                       \
        return;                                                                                              \
    }

// Test programs keep the display only in runs marked with this.
constexpr const char *WINDOW_INNER = "ZARV_WINDOW_INNER";

#define RUN_IN_A_WINDOW(name)                                                                                \
    RUN_UNDER_XVFB(name, WINDOW_INNER);                                                                      \
    ASSERT_NE(std::getenv("DISPLAY"), nullptr)

TEST(VideoWindow, ShowsTheScreenBitmapInARealWindow) {
    RUN_IN_A_WINDOW("ShowsTheScreenBitmapInARealWindow");
    ScratchDir dir;
    throttle = 1;
    // 256x224: the tweaked 256x256 mode with scanlines, each pixel two dots wide and a black line below
    // every row; then 304x224 in a VESA 640x480 window, doubled with scanlines by the blitter.
    const WindowCase cases[] = {
        {"tweaked VGA", {0, 255, 0, 223}, 1, 2},
        {"VESA", {8, 311, 0, 223}, 1, 2},
    };
    for (const WindowCase &c : cases)
        run_window_case(c, dir.path());
}

// The profiler's blit share holds the transfer of the surface to the window as well as the blitter. With
// a blitter that does nothing, the window's transfer is what the frames cost: it must show as Blit, not
// go uncharged.
TEST(VideoWindow, TheProfilerChargesTheTransferToTheWindowAsBlit) {
    RUN_IN_A_WINDOW("TheProfilerChargesTheTransferToTheWindowAsBlit");
    WindowGame window({8, 311, 0, 223});
    display_options.depth = 16;
    display_options.profiler = 1;
    ASSERT_NE(osd_open_display(window.spec.screen_width, window.spec.screen_height, 0), nullptr);
    ASSERT_TRUE(host_window_open());
    display_state.update_screen = [] {};
    throttle = 0;
    profiler_reset();
    const uint32_t start = profiler_host_clock();
    for (int i = 0; i < 60; i++)
        osd_update_frame();
    const uint32_t elapsed = profiler_host_clock() - start;
    const uint64_t blit = profiler_category_time(PROFILER_BLIT);
    EXPECT_GT(double(blit), 0.5 * elapsed) << "Blit " << blit << " of " << elapsed;
    display_options.profiler = 0;
    throttle = 1;
}

const ReadMapEntry read_map[] = {{0x0000, 0xffff, MAP_ROM}, {MAP_END}};
const WriteMapEntry write_map[] = {{0x0000, 0xffff, MAP_RAM}, {MAP_END}};
const RomModule roms[] = {ROM_REGION(0x10000), ROM_END()};
int frames_run;

// A test program started from a desktop session or under xvfb-run has a display in its environment. Its
// machines must run as they do without one: the first run's window used to start the graphics library,
// and the second run of the process then found the library's keyboard and waited at the game information
// for a key that no one presses, until the test's time ran out.
TEST(VideoWindow, ATestProgramWithADisplayRunsOneMachineAfterAnother) {
    RUN_UNDER_XVFB("ATestProgramWithADisplayRunsOneMachineAfterAnother", "ZARV_TWO_RUNS_INNER");
    FakeCpuTable table;
    TestMachine machine{{test_cpu(CPU_Z80, 4000000)}};
    machine.spec.cpu[0].memory_read = read_map;
    machine.spec.cpu[0].memory_write = write_map;
    machine.game.rom = roms;
    game_options = GameOptions{};
    for (int run = 1; run <= 3; run++) {
        SCOPED_TRACE("run " + std::to_string(run));
        frames_run = 0;
        frame_quit_hook = [] { return ++frames_run >= 2 ? 1 : 0; };
        write_returning_user_settings(machine.game.name);
        EXPECT_EQ(emulate_game_entry(&machine.game), 0);
        EXPECT_EQ(frames_run, 2);
    }
    frame_quit_hook = nullptr;
}

// A termination that comes while frames go to the window ends the program by the termination. The graphics
// library's own handler used to shut the library down inside the signal while the frame being put into the
// window held the screen lock: the program then hung on that lock, or aborted.
TEST(VideoWindow, ATerminationWhileFramesGoToTheWindowEndsTheProgram) {
    constexpr const char *INNER = "ZARV_TERMINATION_INNER";
    if (std::getenv(INNER) == nullptr) {
        const int status = status_under_xvfb("ATerminationWhileFramesGoToTheWindowEndsTheProgram",
                                             std::string(WINDOW_INNER) + "=1 " + INNER + "=1");
        if (status == TOOLS_MISSING) GTEST_SKIP() << "xvfb-run, xwd, xwdtopnm or timeout missing";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << describe_status(status);
        return;
    }
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    WindowGame window({8, 311, 0, 223});
    ASSERT_NE(osd_open_display(window.spec.screen_width, window.spec.screen_height, 0), nullptr);
    ASSERT_TRUE(host_window_open());
    // With no blitter nearly all of a frame's time is its transfer to the window, under the screen lock.
    display_state.update_screen = [] {};
    throttle = 0;
    const pthread_t frames = pthread_self();
    std::thread terminator([frames] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        pthread_kill(frames, SIGTERM);
    });
    terminator.detach();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < give_up)
        osd_update_frame();
    ADD_FAILURE() << "the termination never came";
}

} // namespace

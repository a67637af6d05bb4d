// Screen grabs of the program's window under a virtual X server: whether the tools are there, a PPM
// picture as xwdtopnm writes it, and the colours the Neo Geo's palette words give, to find the demo's
// picture in a grab.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "../file_helpers.h"
#include "drivers/neogeo_video.h"

// The virtual X server, the key presser and the screen grabber with its converter.
inline bool window_tools_present() {
    return std::system("command -v xvfb-run > /dev/null 2>&1 && command -v xdotool > /dev/null 2>&1 && "
                       "command -v xwd > /dev/null 2>&1 && command -v xwdtopnm > /dev/null 2>&1") == 0;
}

// A PPM picture (P6) as xwdtopnm writes a screen grab, brought to 8 bits a component.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    std::array<int, 3> at(int x, int y) const {
        const uint8_t *p = &rgb[(size_t(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

inline bool read_ppm(const std::string &path, Picture &picture) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> picture.width >> picture.height >> maxval;
    if (!in || magic != "P6" || (maxval != 255 && maxval != 65535) || picture.width <= 0 ||
        picture.height <= 0)
        return false;
    in.get();
    const size_t samples = size_t(picture.width) * picture.height * 3, bytes = maxval == 255 ? 1 : 2;
    std::vector<uint8_t> raw(samples * bytes);
    in.read(reinterpret_cast<char *>(raw.data()), std::streamsize(raw.size()));
    picture.rgb.resize(samples);
    for (size_t i = 0; i < samples; i++)
        picture.rgb[i] = bytes == 1 ? raw[i] : uint8_t((raw[2 * i] << 8 | raw[2 * i + 1]) * 255 / 65535);
    return bool(in);
}

inline std::array<int, 3> palette_rgb(uint16_t word) {
    uint8_t rgb[3];
    neogeo_decode_palette_word(word, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

// Whether two colours are the same within what the display's colour conversion may change.
inline bool near(const std::array<int, 3> &a, const std::array<int, 3> &b) {
    for (int i = 0; i < 3; i++)
        if (std::abs(a[i] - b[i]) > 12) return false;
    return true;
}

// A grab, or an empty picture when there is none.
inline Picture grab_of(const std::string &path) {
    Picture p;
    if (!read_ppm(path, p)) p = Picture{};
    return p;
}

// Where the game's picture stands in a grab: the box of its backdrop colour, and its scale.
struct Placement {
    int left = 0, top = 0, scale = 0;
    bool found() const { return scale > 0; }
};

// The demo's backdrop and the colour of the ball that its first controller's stick steers.
constexpr uint16_t DEMO_BACKDROP = 0x0003, DEMO_BALL = 0x6ff0;

inline Placement place(const Picture &g) {
    Placement p;
    int left = g.width, top = g.height, right = -1;
    for (int y = 0; y < g.height; y++)
        for (int x = 0; x < g.width; x++)
            if (near(g.at(x, y), palette_rgb(DEMO_BACKDROP))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
            }
    if (right < 0) return p;
    p.left = left;
    p.top = top;
    p.scale = (right - left + 1) / 304; // the visible area is 304 pixels wide, from the bitmap's column 8
    return p;
}

// A script that runs the program in `dir` with `arguments` (its output in out.txt), waits for its window,
// passes the game information with the start-up key, plays `steps` and ends the program. The steps are
// shell lines that may use press KEY (the key held a moment) and grab NAME (the X screen saved as
// NAME.ppm). The script's status is 0 when the window came.
inline std::string window_script(const std::string &dir, const std::string &arguments,
                                 const std::string &steps) {
    return "cd \"" + dir + "\" || exit 1\n\"" ZARV_PROGRAM "\" " + arguments + " > out.txt 2>&1 &\npid=$!\n" +
           R"(press() { xdotool keydown $1; sleep 0.2; xdotool keyup $1; sleep 0.5; }
grab() { xwd -root -display "$DISPLAY" -silent | xwdtopnm 2>/dev/null > $1.ppm; }
w=$(timeout 30 xdotool search --sync --onlyvisible --name '^zarv$' | head -1)
if [ -n "$w" ]; then
  xdotool windowfocus --sync "$w"
  press )" +
           test_files::START_UP_KEY + "; sleep 1\n" + steps + R"(fi
kill -TERM $pid
wait $pid
[ -n "$w" ]
)";
}

#ifdef NEOGEO_FIXTURE_DIR
// The demo's ROM set and neogeo.drv, with the fixture's `extra` files, in `dir`, as a returning user has
// them: the run shows no first-run notice.
inline void place_demo(const test_files::ScratchDir &dir, std::initializer_list<const char *> extra = {}) {
    namespace fs = std::filesystem;
    fs::copy(NEOGEO_FIXTURE_DIR "/roms/neogeo", dir / "neogeo");
    fs::copy_file(NEOGEO_FIXTURE_DIR "/neogeo.drv", dir / "neogeo.drv");
    for (const char *name : extra) fs::copy_file(std::string(NEOGEO_FIXTURE_DIR "/") + name, dir / name);
    test_files::write_returning_user_settings(dir.path(), "ttbb");
}
#endif

// Writes window_script's script as `name` in `dir` and plays it under a virtual X server: true when the
// game's window came.
inline bool play_window_script(const test_files::ScratchDir &dir, const std::string &name,
                               const std::string &arguments, const std::string &steps) {
    test_files::write_file(dir / name, window_script(dir.path(), arguments, steps));
    const std::string command = "xvfb-run -a sh \"" + dir / name + "\" < /dev/null > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

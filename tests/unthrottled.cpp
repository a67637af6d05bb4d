// Linked into every test and benchmark program: machines under test run their frames as fast as they can,
// so that a test of hundreds of frames takes no more time than their emulation (and a benchmark measures
// the emulation, not the throttle), and the console line about the off-screen screen stays out of the
// output they capture. The frame output's and the display's own tests switch these back where they check
// them.
//
// A test program also leaves the display of the session that started it alone: run from a desktop or
// under xvfb-run, the first window a machine opened would start the graphics library, and every later run
// of that process would find its keyboard and wait at the game information for a key nobody presses. A
// window test that runs its own program again under an X server of its own marks that run, which keeps
// the display.
#include <cstdlib>

#include "dos/frameout.h"
#include "dos/host/vga_screen.h"

namespace {

struct Unthrottled {
    Unthrottled() {
        throttle = 0;
        off_screen_line_printed = true;
        if (std::getenv("ZARV_WINDOW_INNER") == nullptr) unsetenv("DISPLAY");
    }
} unthrottled;

} // namespace

// Linked into every test and benchmark program: machines under test run their frames as fast as they can,
// so that a test of hundreds of frames takes no more time than their emulation (and a benchmark measures
// the emulation, not the throttle), and the console line about the off-screen screen stays out of the
// output they capture. The frame output's and the display's own tests switch these back where they check
// them.
#include "dos/frameout.h"
#include "dos/host/vga_screen.h"

namespace {

struct Unthrottled {
    Unthrottled() {
        throttle = 0;
        off_screen_line_printed = true;
    }
} unthrottled;

} // namespace

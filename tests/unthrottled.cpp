// Linked into every test program: machines under test run their frames as fast as they can, so that a
// test of hundreds of frames takes no more time than their emulation. The frame output's own tests
// switch the throttle on where they check it.
#include "dos/frameout.h"

namespace {

struct Unthrottled {
    Unthrottled() { throttle = 0; }
} unthrottled;

} // namespace

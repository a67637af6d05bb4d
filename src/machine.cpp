// The life cycle of one emulated machine: building it before the display exists, running it with its
// display until the user quits, tearing it down in reverse order, and the once-a-frame road out of the
// emulation. Owns the one ActiveMachine record and the running game and spec.
#include "machine.h"

#include "driver.h"

namespace {
ActiveMachine the_machine;
} // namespace

ActiveMachine *active_machine = &the_machine;
const GameEntry *current_game;
MachineSpec *current_spec;

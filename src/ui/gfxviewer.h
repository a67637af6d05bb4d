// The graphics viewer: a modal page of the running machine's decoded elements, one set in one colour code
// at a time, with a caption line. The Neo Geo's sprites are shown through its own sprite drawer, since they
// are drawn from their regions and never decoded into a set.
#pragma once

// Runs until the user leaves with F4, ESC or quit; does nothing for a machine without graphics sets.
void ui_gfx_viewer();

// The platform devices a game owns while it runs: audio output first, then keyboard, joysticks and mouse.
#include "osdepend.h"

int osd_open_devices() {
    // sound_open() goes here, returning 1 when it fails (before the input devices are opened), and then
    // input_open(), whose result does not stop a run; neither device layer exists in this build yet.
    return 0;
}

void osd_close_devices() {
    // sound_close(), then input_close(), once the device layers exist.
}

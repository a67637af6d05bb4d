// The platform devices a game owns while it runs: audio output first, then keyboard, joysticks and mouse.
#include "dos/audio.h"
#include "osdepend.h"

int osd_open_devices() {
    if (sound_open() != 0) return 1;
    // input_open() goes here, its result not stopping a run, once the input device layer exists.
    return 0;
}

void osd_close_devices() {
    sound_close();
    // input_close() goes here once the input device layer exists.
}

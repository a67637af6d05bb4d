// The platform devices a game owns while it runs: audio output first, then keyboard, joysticks and mouse.
#include "dos/audio.h"
#include "dos/input.h"
#include "osdepend.h"

int osd_open_devices() {
    if (sound_open() != 0) return 1;
    input_open(); // input-device problems never stop a run
    return 0;
}

void osd_close_devices() {
    sound_close();
    input_close();
}

// The audio library's start. The stand-in keeps no hardware state of its own to set up, so starting it
// cannot fail; what the library plays through is chosen when the audio output opens a device.
#include "dos/host/audiokit.h"

int audiokit_initialize() {
    return AUDIO_ERROR_NONE;
}

// Audio output through the audio library.
#include "dos/audio.h"

#include "dos/host/audiokit.h"

int init_audio_library() {
    return audiokit_initialize() == AUDIO_ERROR_NONE ? 0 : 1;
}

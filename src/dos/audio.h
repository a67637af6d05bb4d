// Audio output through the audio library.
#pragma once

// Starts the audio library: 0, or 1 when it cannot be started.
int init_audio_library();

// The audio library as this platform stands it in. Starting it is all the program's entry asks of it; the
// devices, voices and waves come with the audio output.
#pragma once

constexpr int AUDIO_ERROR_NONE = 0;

// Starts the library: AUDIO_ERROR_NONE, or an error code.
int audiokit_initialize();

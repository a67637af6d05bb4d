// Speech through samples: stands in for a phoneme speech chip by playing one recorded sample per phoneme
// on a platform voice. The sound CPU writes a phoneme number (bits 0-5) and an intonation (bits 6-7) that
// raises pitch and loudness. No machine of the system uses it.
#pragma once

#include <cstdint>

constexpr int SPEECH_PHONEMES = 64;
constexpr int SPEECH_STOP = 63;
constexpr int SPEECH_BASE_FREQUENCY = 8000; // Hz
constexpr int SPEECH_BASE_VOLUME = 230;     // of 255

// Phoneme names by number, which are also the file names of the "votrax" sample set; NULL-terminated.
extern const char *const speech_phoneme_names[SPEECH_PHONEMES + 1];

// Loads the phoneme samples and plays them on platform voice `voice` (0-15).
void speech_start(int voice);
void speech_write(uint32_t offset, uint32_t data);
// The voice's play state: 1 stopped, 0 playing (-1 with sound off).
int speech_status();
void speech_stop();

// Sample files: recorded sounds that some machines play instead of an emulated sound chip. A game names
// its files in sample_names; load_samples reads them from the game's sample set (or a shared set) into a
// GameSampleList, with a gap wherever a file is missing or bad.
#pragma once

#include <cstdint>

struct OsdFile;

// One sample file: a 16-byte little-endian header, then the data.
constexpr int SAMPLE_HEADER_SIZE = 16;
inline constexpr char SAMPLE_TAG[4] = {'Z', 'A', 'R', 'V'};

// A loaded sample: its fields and `length` bytes of data, all in one allocation.
struct GameSample {
    int32_t length;     // bytes of data
    int32_t frequency;  // Hz
    uint8_t resolution; // 8 or 16 bits
    uint8_t volume;
    uint8_t *data; // points just behind the fields, inside the same block
};

struct GameSampleList {
    int32_t total;
    GameSample **sample; // `total` entries, NULL where a file was missing, unreadable or bad
};

// The samples of `sample_names` (a first name "*set" names a shared set looked in after the game's own),
// or NULL when the samples option is off or there are no names.
GameSampleList *load_samples(const char *const *sample_names, const char *game_name);
// Frees every sample and the list; NULL is allowed.
void free_samples(GameSampleList *list);

// Reads one opened sample file: NULL for a file of another tag, an empty sample or a damaged file (a
// message says which), never reading or allocating more than the file holds.
GameSample *read_sample_file(OsdFile *file, const char *file_name);

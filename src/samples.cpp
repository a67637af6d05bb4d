// Sample files: the header is checked against what the file really holds before anything is allocated
// for the data, so a damaged or hostile file costs a message, never a read past a buffer or a huge block.
#include "samples.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "osdepend.h"

namespace {

uint32_t le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Up to `wanted` bytes from the file's present position. The buffer grows only with what the file gives,
// so a length field far beyond the file's end does not make a block of that size.
std::vector<uint8_t> read_up_to(OsdFile *file, uint32_t wanted) {
    constexpr uint32_t CHUNK = 0x10000;
    std::vector<uint8_t> bytes;
    while (bytes.size() < wanted) {
        size_t at = bytes.size();
        uint32_t step = std::min<uint32_t>(CHUNK, wanted - uint32_t(at));
        bytes.resize(at + step);
        int got = osd_fread(file, bytes.data() + at, int(step));
        bytes.resize(at + size_t(got > 0 ? got : 0));
        if (got < int(step)) break;
    }
    return bytes;
}

} // namespace

GameSample *read_sample_file(OsdFile *file, const char *file_name) {
    if (osd_fseek(file, 0, SEEK_END) != 0 || osd_fseek(file, 0, SEEK_SET) != 0) return nullptr;
    uint8_t header[SAMPLE_HEADER_SIZE];
    const int got = osd_fread(file, header, SAMPLE_HEADER_SIZE);
    if (got < int(sizeof SAMPLE_TAG) || std::memcmp(header, SAMPLE_TAG, sizeof SAMPLE_TAG) != 0) {
        std::printf("Sample %s is not a sample file\n", file_name);
        return nullptr;
    }
    if (got < SAMPLE_HEADER_SIZE) {
        std::printf("Sample %s: the header is cut short\n", file_name);
        return nullptr;
    }
    const uint32_t length = le32(header + 4);
    const uint32_t frequency = le32(header + 8);
    const uint8_t resolution = header[12];
    if (length == 0) return nullptr;
    if (resolution != 8 && resolution != 16) {
        std::printf("Sample %s: a resolution of %d bits is neither 8 nor 16\n", file_name, resolution);
        return nullptr;
    }
    if (resolution == 16 && length % 2 != 0) {
        std::printf("Sample %s: %u bytes of 16-bit data is not a whole number of samples\n", file_name,
                    length);
        return nullptr;
    }
    if (frequency == 0 || frequency > uint32_t(std::numeric_limits<int32_t>::max())) {
        std::printf("Sample %s: %u Hz is no sample frequency\n", file_name, frequency);
        return nullptr;
    }
    if (length > uint32_t(std::numeric_limits<int32_t>::max()) - sizeof(GameSample)) {
        std::printf("Sample %s: %u bytes of data is more than the file holds\n", file_name, length);
        return nullptr;
    }
    std::vector<uint8_t> data = read_up_to(file, length);
    if (data.size() < length) {
        std::printf("Sample %s: %u bytes of data, but the file holds %u\n", file_name, length,
                    unsigned(data.size()));
        return nullptr;
    }
    auto *sample = static_cast<GameSample *>(std::malloc(sizeof(GameSample) + length));
    if (sample == nullptr) return nullptr;
    sample->length = int32_t(length);
    sample->frequency = int32_t(frequency);
    sample->resolution = resolution;
    sample->volume = header[13];
    sample->data = reinterpret_cast<uint8_t *>(sample + 1);
    std::memcpy(sample->data, data.data(), length);
    return sample;
}

GameSampleList *load_samples(const char *const *sample_names, const char *game_name) {
    if (!game_options.samples || sample_names == nullptr || sample_names[0] == nullptr) return nullptr;
    const char *shared = nullptr;
    if (sample_names[0][0] == '*') {
        shared = sample_names[0] + 1;
        sample_names++;
    }
    int total = 0;
    while (sample_names[total] != nullptr)
        total++;
    // The list and its entries in one block, every entry NULL to begin with.
    auto *list =
        static_cast<GameSampleList *>(std::calloc(1, sizeof(GameSampleList) + total * sizeof(GameSample *)));
    if (list == nullptr) return nullptr;
    list->total = total;
    list->sample = reinterpret_cast<GameSample **>(list + 1);
    for (int i = 0; i < total; i++) {
        const char *name = sample_names[i];
        if (name[0] == '\0') continue; // an empty name keeps its slot empty
        OsdFile *file = osd_fopen(game_name, name, OSD_FILE_SAMPLE, 0);
        if (file == nullptr && shared != nullptr) file = osd_fopen(shared, name, OSD_FILE_SAMPLE, 0);
        if (file == nullptr) continue;
        list->sample[i] = read_sample_file(file, name);
        osd_fclose(file);
    }
    return list;
}

void free_samples(GameSampleList *list) {
    if (list == nullptr) return;
    for (int i = 0; i < list->total; i++)
        std::free(list->sample[i]);
    std::free(list);
}

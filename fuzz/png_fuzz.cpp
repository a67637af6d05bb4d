// Feeds arbitrary files to the PNG reader as artwork. Most inputs are first given correct chunk CRCs, so
// that the fuzzer reaches the chunk handling, inflation, unfiltering and pen dropping behind the check.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dos/options.h"
#include "driver.h"
#include "osdepend.h"
#include "png.h"
#include "scratch_dir.h"
#include "zip.h"

namespace {

const std::string &art_path() {
    static const std::string path = [] {
        const std::string &scratch_dir = fuzz_scratch::scratch_dir("png");
        directory_options.artwork = scratch_dir;
        return scratch_dir + "/art.png";
    }();
    return path;
}

uint32_t be32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void fix_crcs(std::vector<uint8_t> &file) {
    size_t at = 8;
    while (at + 12 <= file.size()) {
        const uint32_t length = be32(&file[at]);
        if (length > file.size() - at - 12) break;
        const uint32_t crc = crc32_accumulate(0, &file[at + 4], length + 4);
        uint8_t *stored = &file[at + 8 + length];
        stored[0] = uint8_t(crc >> 24), stored[1] = uint8_t(crc >> 16), stored[2] = uint8_t(crc >> 8);
        stored[3] = uint8_t(crc);
        at += 12 + length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const std::string &path = art_path();
    // The first byte picks the CRC mode and the orientation; the PNG file follows it.
    std::vector<uint8_t> file(data + 1, data + size);
    if ((data[0] & 0x80) == 0) fix_crcs(file);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    active_machine->orientation = data[0] & 7;
    EmuBitmap *bitmap = nullptr;
    uint8_t *palette = nullptr, *transparency = nullptr;
    int palette_count = 0, transparency_count = 0;
    if (png_load_artwork_image("art.png", &bitmap, &palette, &palette_count, &transparency,
                               &transparency_count)) {
        // Every pixel must index the palette that came with it.
        for (int y = 0; y < bitmap->height; y++)
            for (int x = 0; x < bitmap->width; x++)
                if (bitmap->line[y][x] >= palette_count) std::abort();
        std::free(palette);
        std::free(transparency);
        osd_free_bitmap(bitmap);
    }
    return 0;
}

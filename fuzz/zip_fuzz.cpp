// The zip reader on arbitrary archive bytes: the open, the directory walk, every member read, and the
// lookups by name and by CRC through the cache.
#include "zip.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string archive_path;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The reader reports every fault on the console; keep the fuzzer's output readable.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    archive_path = "/tmp/zarv_zip_fuzz_" + std::to_string(getpid()) + ".zip";
    std::atexit([] { std::remove(archive_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *file = std::fopen(archive_path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    if (ZipArchive *archive = zip_archive_open(archive_path.c_str())) {
        while (ZipDirEntry *entry = zip_next_entry(archive)) {
            // Exactly sized buffers, so that a write past the end is caught; claims beyond 16 MiB are
            // left to the loader, which must refuse them before allocating.
            if (entry->uncompressed_size <= (16u << 20)) {
                std::vector<uint8_t> out(entry->uncompressed_size);
                zip_read_entry(archive, entry, out.data());
            }
            if (entry->compressed_size <= size) {
                std::vector<uint8_t> raw(entry->compressed_size);
                zip_read_raw(archive, entry, raw.data());
            }
        }
        zip_archive_close(archive);
    }

    uint8_t *buffer = nullptr;
    unsigned length = 0;
    if (zip_load_file(archive_path.c_str(), "rom.bin", &buffer, &length) == 0) std::free(buffer);
    unsigned crc = 0x2144df1c;
    zip_find_checksum(archive_path.c_str(), "prog.bin", &length, &crc);
    // The next input is another archive under the same path: drop this one from the cache.
    if (ZipArchive *cached = zip_cache_open(archive_path.c_str())) zip_cache_discard(cached);
    return 0;
}

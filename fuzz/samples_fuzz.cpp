// Feeds arbitrary sample files to the sample reader, both as a file of a sample set on disk and as the
// in-memory handle an archive member gives. Whatever the header claims, a sample that loads must fit in
// the file, with a resolution of 8 or 16 bits, a frequency and the file's own bytes as its data.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/fileio.h"
#include "osdepend.h"
#include "samples.h"
#include "scratch_dir.h"

namespace {

// A sample path with one set, "fuzz", whose file "a.sam" each input becomes.
const std::string &sample_path() {
    static const std::string path = [] {
        const std::string &sample_dir = fuzz_scratch::scratch_dir("samples");
        std::filesystem::create_directory(sample_dir + "/fuzz");
        init_search_paths(sample_dir.c_str(), sample_dir.c_str());
        game_options.samples = 1;
        // The reader's messages about damaged files would drown the fuzzer's own.
        if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
        return sample_dir + "/fuzz/a.sam";
    }();
    return path;
}

void check(const GameSample *sample, const uint8_t *file, size_t size) {
    if (sample == nullptr) return;
    if (size < SAMPLE_HEADER_SIZE || sample->length <= 0 ||
        size_t(sample->length) > size - SAMPLE_HEADER_SIZE)
        std::abort();
    if ((sample->resolution != 8 && sample->resolution != 16) || sample->frequency <= 0) std::abort();
    if (std::memcmp(sample->data, file + SAMPLE_HEADER_SIZE, size_t(sample->length)) != 0) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const std::string &path = sample_path();
    // The first byte picks the form; the sample file follows it.
    const uint8_t *file = data + 1;
    const size_t file_size = size - 1;
    if (data[0] & 1) {
        std::vector<uint8_t> bytes(file, file + file_size);
        OsdFile member{};
        member.kind = OSD_KIND_ZIP;
        member.data = bytes.data();
        member.length = int32_t(file_size);
        GameSample *sample = read_sample_file(&member, "a.sam");
        check(sample, file, file_size);
        std::free(sample);
        return 0;
    }
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(file, 1, file_size, f);
    std::fclose(f);
    static const char *const names[] = {"a.sam", nullptr};
    GameSampleList *list = load_samples(names, "fuzz");
    if (list == nullptr || list->total != 1) std::abort();
    check(list->sample[0], file, file_size);
    free_samples(list);
    return 0;
}

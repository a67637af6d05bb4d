// Feeds arbitrary text state files to the section reader and the getters of every width: whatever the
// file holds, reading stays inside its buffers and every destination is filled or zeroed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dos/options.h"
#include "scratch_dir.h"
#include "statefile.h"

namespace {

const std::string &state_path() {
    static const std::string path = [] {
        const std::string &scratch_dir = fuzz_scratch::scratch_dir("state");
        directory_options.sta = scratch_dir;
        return scratch_dir + "/fuzz.sta";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &path = state_path();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    StateFile *file = state_open("fuzz");
    if (file == nullptr) return 0;
    static const char *names[] = {"regs", "ram", "AF", "AF2", "x"};
    for (int instance = 0; instance < 2; instance++) {
        for (const char *name : names) {
            uint8_t bytes[300];
            uint16_t words[150];
            uint32_t longs[75];
            state_load_UINT8(file, "cpu", instance, name, bytes, sizeof bytes);
            state_load_UINT16(file, "cpu", instance, name, words, 150);
            state_load_UINT32(file, "cpu", instance, name, longs, 75);
        }
    }
    state_close(file);
    return 0;
}

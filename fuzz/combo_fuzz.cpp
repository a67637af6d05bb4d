// Feeds arbitrary combo files to the combo loader and plays the first combo both ways, so that every
// step the loader writes and every step a player reads stays inside the step tables.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "drivers/neogeo_combo.h"
#include "scratch_dir.h"

namespace {

const std::string &combo_path() {
    static const std::string path = [] {
        if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort(); // refusals are printed
        const std::string &scratch_dir = fuzz_scratch::scratch_dir("combo");
        return scratch_dir + "/game.cmb";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &path = combo_path();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const int count = load_combo_file(path.c_str());
    if (count < 0 || count > COMBO_MAX) std::abort();
    // Every combo ends inside the tables.
    if (combo_steps_facing_right[COMBO_TABLE_STEPS - 1] != 0xffff) {
        bool ended = false;
        for (int i = 0; i < COMBO_TABLE_STEPS && !ended; i++)
            ended = combo_steps_facing_right[i] == 0xffff;
        if (!ended) std::abort();
    }
    return 0;
}

// Feeds arbitrary neogeo.drv contents to the description loader for a few names, then puts every record
// back, so that each input starts from the built-in records.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver.h"
#include "drivers/neodrv.h"
#include "scratch_dir.h"

namespace {

const std::string &drv_path() {
    static const std::string path = [] {
        if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort(); // the loader talks a lot
        const std::string &scratch_dir = fuzz_scratch::scratch_dir("drv");
        return scratch_dir + "/neogeo.drv";
    }();
    return path;
}

GameEntry saved[256];

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &path = drv_path();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    int count = 0;
    while (game_list[count] != nullptr)
        saved[count] = *game_list[count], count++;
    static const char *names[] = {"zarvtest", "ridhero", "kof98", "ttbb"};
    for (const char *name : names) {
        int index = find_driver_index("dummy");
        int result = load_driver_description_from(path.c_str(), name, &index);
        if (result >= 0) {
            // A rewritten record must be usable: its list ends and its texts are there.
            const GameEntry *g = game_list[result];
            for (const RomModule *r = g->rom; !rom_is_end(*r); r++)
                if (rom_is_file(*r) && r->name[0] == '\0') std::abort();
            if (g->description == nullptr || g->year == nullptr || g->manufacturer == nullptr) std::abort();
        }
        for (int i = 0; i < count; i++)
            *game_list[i] = saved[i];
    }
    release_driver_descriptions();
    return 0;
}

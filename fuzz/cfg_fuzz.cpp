// Feeds arbitrary zarv.cfg contents through the option getters and read_options, with a game section
// and command-line words, and saves the result the way a run does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dos/host/allegro_start.h"
#include "dos/options.h"
#include "scratch_dir.h"

namespace {

const std::string &config_path() {
    static const std::string path = [] {
        start_allegro();
        // A file that is not UTF-8 is announced on standard output each time; keep the run quiet.
        if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
        const std::string &scratch_dir = fuzz_scratch::scratch_dir("cfg");
        return scratch_dir + "/zarv.cfg";
    }();
    return path;
}

char word_storage[][16] = {"zarv", "-depth", "-fs", "-nosamples", "-640x480", "-volume", "-12", "-romdir"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &path = config_path();
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    select_config_file(path.c_str());
    // The last word of the line has no value: getters must cope.
    char *argv[] = {word_storage[0], word_storage[1], word_storage[2], word_storage[3], word_storage[4],
                    word_storage[5], word_storage[6], word_storage[7], nullptr};
    const int argc = int(size % 8) + 1;
    read_options(argc, argv, -1);
    set_option_context(argc, argv, "game");
    config_get_bool("config", "vsync", "vs", 0);
    config_get_int("config", "depth", nullptr, 16);
    config_get_float("config", "gamma", nullptr, 1.2f);
    config_get_string("directory", "rompath", nullptr, ".;ROMS");
    save_config_file();
    return 0;
}

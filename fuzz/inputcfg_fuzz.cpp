// Feeds arbitrary settings files through input_settings_load for the Neo Geo's input list: the first byte
// says which file (even: the game's, odd: "default"), the rest is its content. Whatever a file holds, the
// working list keeps every row's kind and mask and its end row, and the ports are rebuilt from it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/options.h"
#include "driver.h"
#include "drivers/neogeo.h"
#include "inptport.h"
#include "inputcfg.h"

namespace {

std::string scratch_dir;

void remove_scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_dir, ignored);
}

GameEntry &fuzz_game() {
    static GameEntry game = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "zarv-inputcfg-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        scratch_dir = pattern;
        std::atexit(remove_scratch);
        directory_options.cfg = scratch_dir;
        GameEntry g{};
        g.name = "fuzz";
        g.input_ports = neogeo_input_ports;
        return g;
    }();
    return game;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    GameEntry &game = fuzz_game();
    static InputKeyDefault built_in[INPUT_KEY_DEFAULT_ROWS + 1];
    static bool saved = false;
    if (!saved) {
        std::copy(std::begin(input_key_defaults), std::end(input_key_defaults), built_in);
        saved = true;
    }
    std::copy(std::begin(built_in), std::end(built_in), input_key_defaults);
    if (size == 0) return 0;
    const std::string path = scratch_dir + ((data[0] & 1) ? "/default.cfg" : "/fuzz.cfg");
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);

    std::vector<InputPort> working;
    const InputPort *row = neogeo_input_ports;
    do
        working.push_back(*row);
    while ((row++->type & IPT_KIND_MASK) != IPT_END);
    current_game = &game;
    active_machine->input_ports = working.data();
    input_settings_load();
    for (size_t i = 0; i < working.size(); i++) {
        if ((working[i].type & IPT_KIND_MASK) != (neogeo_input_ports[i].type & IPT_KIND_MASK)) std::abort();
        if (working[i].mask != neogeo_input_ports[i].mask) std::abort();
    }
    for (int n = 0; n < 16; n++)
        read_input_port(n);
    active_machine->input_ports = nullptr;
    std::remove(path.c_str());
    return 0;
}

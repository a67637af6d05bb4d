// Feeds arbitrary cheat databases to the loader for a machine of two CPUs (24-bit and 16-bit buses), then
// saves every cheat taken and loads the saved file again: every cheat taken must fit the machine, and every
// line a save writes must load back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cpuintrf.h"
#include "driver.h"
#include "scratch_dir.h"
#include "ui/cheatfile.h"

namespace {

MachineSpec spec{};
GameEntry game{};
std::string in_path, out_path;

void set_up_once() {
    static const bool done = [] {
        if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort(); // skipped lines are printed
        const std::string &dir = fuzz_scratch::scratch_dir("cf");
        in_path = dir + "/I";
        // The save file's name is short: under a long temporary directory only loading is fuzzed.
        out_path = dir + "/O";
        spec.cpu[0].cpu_type = CPU_68000;
        spec.cpu[1].cpu_type = CPU_Z80;
        spec.frames_per_second = 60;
        game.name = "fz";
        game.machine = &spec;
        current_game = active_machine->game = &game;
        current_spec = active_machine->spec = &spec;
        if (cpu_init() != 0) std::abort();
        return true;
    }();
    (void)done;
}

void check_list() {
    if (cheat_list_count < 0 || cheat_list_count > CHEAT_LIST_MAX) std::abort();
    for (int i = 0; i < cheat_list_count; i++) {
        const CheatEntry &e = cheat_list[i];
        if (std::memchr(e.name, '\0', sizeof e.name) == nullptr) std::abort();
        if (std::memchr(e.more, '\0', sizeof e.more) == nullptr) std::abort();
        if (e.type != CHEAT_TYPE_COMMENT && !cheat_address_valid(e.cpu, e.address)) std::abort();
        if (e.data < 0 || e.data > 255 || e.maximum < 0 || e.maximum > 255) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    set_up_once();
    if (size == 0) return 0;
    cheat_sologame = data[0] & 1;
    FILE *f = std::fopen(in_path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    cheat_file_load(0, in_path.c_str());
    check_list();
    if (out_path.size() > size_t(CHEAT_EDIT_MAX)) return 0;
    std::remove(out_path.c_str());
    std::snprintf(cheat_save_file, sizeof cheat_save_file, "%s", out_path.c_str());
    const int written = cheat_file_save(-1);
    if (written < 0 || written > cheat_list_count) std::abort();
    // Sologame would drop saved lines for other players; the saved lines themselves must all come back.
    cheat_sologame = 0;
    cheat_file_load(0, out_path.c_str());
    check_list();
    if (cheat_list_count != written) std::abort();
    return 0;
}

// Quick-state files: the blocks in file order, all values in little-endian order, 0x254C4 bytes in all.
// A file is read whole and checked before anything is changed, and written through the file layer, which
// renames it over the slot's file only when every byte has been written. A save or load that fails is said
// on screen and on the console.
#include "drivers/neogeo_state.h"

#include "cpu/m68000/asmintf.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "cpuintrf.h"
#include "drivers/neogeo.h"
#include "drivers/neogeo_combo.h"
#include "drivers/neogeo_video.h"
#include "osdepend.h"
#include "scheduler.h"

namespace {

constexpr uint32_t REGS_68000_AT = 0x00000;
constexpr uint32_t REGS_Z80_AT = 0x0005c;
constexpr uint32_t WORK_RAM_AT = 0x000c0;
constexpr uint32_t VRAM_AT = 0x100c0;
constexpr uint32_t BANK0_AT = 0x20cc0;
constexpr uint32_t BANK1_AT = 0x22cc0;
constexpr uint32_t FLAG_AT = 0x24cc0;
constexpr uint32_t Z80_RAM_AT = 0x24cc4;
// The board's CPUs in the machine's order.
constexpr int MAIN_CPU = 0, SOUND_CPU = 1;
// Trace, supervisor, interrupt mask and X N Z V C.
constexpr uint32_t QUICK_STATE_SR_MASK = 0xa71f;
constexpr uint32_t QUICK_STATE_PC_MASK = 0x00fffffe;
static_assert(Z80_RAM_AT + QUICK_STATE_Z80_RAM_BYTES == QUICK_STATE_SIZE);

void put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The Z80 RAM, or NULL when the sound region is too short to hold it.
uint8_t *z80_ram() {
    uint8_t *sound = active_machine->memory_region[NEOGEO_REGION_AUDIOCPU];
    if (sound == nullptr || uint32_t(active_machine->memory_region_length[NEOGEO_REGION_AUDIOCPU]) <
                                QUICK_STATE_Z80_RAM + QUICK_STATE_Z80_RAM_BYTES)
        return nullptr;
    return sound + QUICK_STATE_Z80_RAM;
}

bool machine_ready() {
    return neogeo_work_ram != nullptr && neogeo_vram != nullptr && neogeo_palette_bank0 != nullptr &&
           neogeo_palette_bank1 != nullptr;
}

// Copies a 16-bit block between memory (host order) and the file (little-endian).
void words_to_file(uint8_t *out, const uint16_t *words, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes / 2; i++) {
        out[2 * i] = static_cast<uint8_t>(words[i]);
        out[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
}
void words_from_file(uint16_t *words, const uint8_t *in, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes / 2; i++)
        words[i] = static_cast<uint16_t>(in[2 * i] | in[2 * i + 1] << 8);
}

std::vector<uint8_t> make_state() {
    std::vector<uint8_t> state(QUICK_STATE_SIZE, 0);
    const CpuCoreOps *main_cpu = cpu_core_table[CPU_68000];
    const CpuCoreOps *sound_cpu = cpu_core_table[CPU_Z80];
    for (int n = 1; n <= QUICK_STATE_68000_REGISTERS; n++)
        put32(&state[REGS_68000_AT + 4 * (n - 1)], main_cpu->get_register(n));
    // The status register's slot holds the live one, which a load must put back.
    put32(&state[REGS_68000_AT + 4 * (M68000_SR - 1)], m68000_get_live_sr());
    for (int n = 1; n <= QUICK_STATE_Z80_REGISTERS; n++)
        put32(&state[REGS_Z80_AT + 4 * (n - 1)], sound_cpu->get_register(n));
    words_to_file(&state[WORK_RAM_AT], reinterpret_cast<const uint16_t *>(neogeo_work_ram),
                  NEOGEO_WORK_RAM_SIZE);
    words_to_file(&state[VRAM_AT], neogeo_vram, QUICK_STATE_VRAM_BYTES);
    words_to_file(&state[BANK0_AT], neogeo_palette_bank0, QUICK_STATE_PALETTE_BYTES);
    words_to_file(&state[BANK1_AT], neogeo_palette_bank1, QUICK_STATE_PALETTE_BYTES);
    put32(&state[FLAG_AT], palette_bank1_selected ? 1 : 0);
    if (const uint8_t *ram = z80_ram()) std::memcpy(&state[Z80_RAM_AT], ram, QUICK_STATE_Z80_RAM_BYTES);
    return state;
}

// Reads the whole file; false when it cannot be opened.
bool read_file(const std::string &path, std::vector<uint8_t> &data) {
    std::FILE *file = osd_fopen_regular(path.c_str(), "rb");
    if (file == nullptr) return false;
    // One byte more than a state holds tells a longer file from a whole one.
    data.resize(QUICK_STATE_SIZE + 1);
    data.resize(std::fread(data.data(), 1, data.size(), file));
    std::fclose(file);
    return true;
}

void apply_state(const std::vector<uint8_t> &state) {
    uint32_t regs_68000[QUICK_STATE_68000_REGISTERS], regs_z80[QUICK_STATE_Z80_REGISTERS];
    for (int i = 0; i < QUICK_STATE_68000_REGISTERS; i++)
        regs_68000[i] = get32(&state[REGS_68000_AT + 4 * i]);
    for (int i = 0; i < QUICK_STATE_Z80_REGISTERS; i++)
        regs_z80[i] = get32(&state[REGS_Z80_AT + 4 * i]);
    words_from_file(reinterpret_cast<uint16_t *>(neogeo_work_ram), &state[WORK_RAM_AT], NEOGEO_WORK_RAM_SIZE);
    words_from_file(neogeo_vram, &state[VRAM_AT], QUICK_STATE_VRAM_BYTES);
    words_from_file(neogeo_palette_bank0, &state[BANK0_AT], QUICK_STATE_PALETTE_BYTES);
    words_from_file(neogeo_palette_bank1, &state[BANK1_AT], QUICK_STATE_PALETTE_BYTES);
    if (uint8_t *ram = z80_ram()) std::memcpy(ram, &state[Z80_RAM_AT], QUICK_STATE_Z80_RAM_BYTES);

    // The saved bank becomes current and the palette manager is told each of its colours; the write keeps
    // the word it is given, so both banks stay as they were read.
    palette_bank1_selected = get32(&state[FLAG_AT]) == 1;
    neogeo_palette_current = palette_bank1_selected ? neogeo_palette_bank1 : neogeo_palette_bank0;
    for (uint32_t color = 0; color < QUICK_STATE_PALETTE_BYTES / 2; color++)
        neogeo_paletteram_write(color * 2, neogeo_palette_current[color]);

    // The file may have been changed by hand: the 68000 fetches from a 24-bit bus a word at a time, and
    // its status register has no other bits, so a PC or SR beyond those is cut to what the CPU can hold.
    regs_68000[M68000_PC - 1] &= QUICK_STATE_PC_MASK;
    regs_68000[M68000_SR - 1] &= QUICK_STATE_SR_MASK;
    // Setting a register may reach the bus (the Z80's NMI line register takes the NMI at once, pushing the
    // PC), so each CPU's registers are set with its own memory current, not that of the last slice.
    {
        CpuContextScope main_cpu(MAIN_CPU);
        for (int n = 1; n <= QUICK_STATE_68000_REGISTERS; n++)
            cpu_core_table[CPU_68000]->set_register(n, regs_68000[n - 1]);
        m68000_set_live_sr(regs_68000[M68000_SR - 1]);
    }
    CpuContextScope sound_cpu(SOUND_CPU);
    for (int n = 1; n <= QUICK_STATE_Z80_REGISTERS; n++)
        cpu_core_table[CPU_Z80]->set_register(n, regs_z80[n - 1]);
}

} // namespace

std::string quick_state_path(int slot) {
    const char *directory = neogeo_options.savepath != nullptr ? neogeo_options.savepath : "";
    std::filesystem::path path(directory);
    path /= std::string(active_machine->game->name) + "." + std::to_string(slot);
    return path.string();
}

void neogeo_save_state() {
    if (!machine_ready()) return;
    const std::vector<uint8_t> state = make_state();
    // The file layer makes the folder, writes a temporary and says on screen when the save fails.
    OsdFile *file = osd_fopen_user_file(quick_state_path(quick_state_slot).c_str());
    if (file == nullptr) return;
    osd_fwrite(file, state.data(), int(state.size()));
    osd_fclose(file);
}

namespace {
void report_not_loaded(const std::string &path, const char *reason) {
    char text[512];
    std::snprintf(text, sizeof text, "Unable to load %s: %s", path.c_str(), reason);
    osd_report_file_problem(text);
}
} // namespace

int neogeo_load_state() {
    if (!machine_ready()) return 0;
    const std::string path = quick_state_path(quick_state_slot);
    std::vector<uint8_t> state;
    if (!read_file(path, state)) {
        report_not_loaded(path, std::strerror(errno));
        return 0;
    }
    // The format has no header: a whole state is exactly this long and its bank flag is 0 or 1.
    if (state.size() != QUICK_STATE_SIZE || get32(&state[FLAG_AT]) > 1) {
        char reason[64];
        std::snprintf(reason, sizeof reason, "not a quick state of %u bytes", QUICK_STATE_SIZE);
        report_not_loaded(path, reason);
        return 0;
    }
    osd_enable_sound(0);
    apply_state(state);
    stop_combos();
    osd_enable_sound(1);
    return 1;
}

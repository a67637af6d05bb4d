// Preparing a Neo Geo game: once a run (sample ROM repair, ADPCM-B region, work RAM, banks, BIOS patch,
// idle skips) and at every reset (work RAM cleared, territory and mode to the BIOS, calendar started).
// Regions described by neogeo.drv may be smaller than the board expects; nothing here writes or maps
// beyond a region's end.
#include <cstring>
#include <memory>
#include <vector>

#include "cpuintrf.h"
#include "drivers/calendar.h"
#include "drivers/neogeo.h"
#include "drivers/neogeo_combo.h"
#include "errorlog.h"

namespace {

std::unique_ptr<uint8_t[]> work_ram;

// A BIOS region shorter than the 128 KB the board maps at 0xC00000 is mapped through this copy.
std::vector<uint8_t> bios_window;
constexpr uint32_t BIOS_WINDOW = 0x20000;

uint8_t *region(int n) {
    return active_machine->memory_region[n];
}
uint32_t region_length(int n) {
    return region(n) == nullptr ? 0 : static_cast<uint32_t>(active_machine->memory_region_length[n]);
}

// Sample ROM blocks whose odd bytes all read 0xFF are bad dumps; 0x80 there gives silence instead of noise.
void repair_samples(int n) {
    uint8_t *base = region(n);
    uint32_t length = region_length(n);
    for (uint32_t block = 0; length - block >= 0x200000 && block < length; block += 0x200000) {
        uint8_t *p = base + block;
        bool blank = true;
        for (uint32_t i = 1; i < 0x200000 && blank; i += 2)
            blank = p[i] == 0xff;
        if (!blank) continue;
        logerror("improving bad sample ROM...\n");
        for (uint32_t i = 1; i < 0x200000; i += 2)
            p[i] = 0x80;
    }
}

void put_word(uint8_t *base, uint32_t offset, uint16_t value) {
    std::memcpy(base + offset, &value, 2);
}
uint16_t get_word(const uint8_t *base, uint32_t offset) {
    uint16_t value;
    std::memcpy(&value, base + offset, 2);
    return value;
}

struct BiosPatch {
    uint32_t nops_before[2]; // NOPs over the first call
    uint32_t jump_at;        // a jump to 0xC1xxxx
    uint16_t jump_low;
    uint32_t nops_after[6];
};

// Two BIOS revisions, told apart by the instruction at 0x11B00.
constexpr BiosPatch patch_11b00 = {
    {0x11b00, 0x11b02}, 0x11b16, 0x1b6a, {0x11c14, 0x11c16, 0x11c1c, 0x11c1e, 0x11c62, 0x11c64}};
constexpr BiosPatch patch_10c2a = {
    {0x10c2a, 0x10c2c}, 0x10c40, 0x0c94, {0x10d3e, 0x10d40, 0x10d46, 0x10d48, 0x10d8c, 0x10d8e}};
constexpr uint16_t NOP = 0x4e71;

void patch_bios() {
    uint8_t *bios = region(NEOGEO_REGION_BIOS);
    uint32_t length = region_length(NEOGEO_REGION_BIOS);
    const BiosPatch *patch = nullptr;
    if (length >= 0x11b02 && get_word(bios, 0x11b00) == 0x4eba)
        patch = &patch_11b00;
    else
        patch = &patch_10c2a;
    uint32_t last = patch->nops_after[5] + 2;
    if (length < last) {
        logerror("BIOS region holds %05x bytes, too short for the patch at %05x: BIOS left as loaded\n",
                 length, patch->nops_before[0]);
        return;
    }
    for (uint32_t offset : patch->nops_before)
        put_word(bios, offset, NOP);
    put_word(bios, patch->jump_at, 0x4ef9);
    put_word(bios, patch->jump_at + 2, 0x00c1);
    put_word(bios, patch->jump_at + 4, patch->jump_low);
    for (uint32_t offset : patch->nops_after)
        put_word(bios, offset, NOP);
}

void map_bios() {
    bank_base[3] = neogeo_region_window(NEOGEO_REGION_BIOS, 0, BIOS_WINDOW, bios_window);
    if (bank_base[3] == bios_window.data())
        logerror("BIOS region holds %05x bytes of %05x: the rest reads 0\n",
                 region_length(NEOGEO_REGION_BIOS), BIOS_WINDOW);
}

} // namespace

void neogeo_init_driver() {
    repair_samples(NEOGEO_REGION_SAMPLES);
    bool has_deltat = region(NEOGEO_REGION_DELTAT) != nullptr;
    if (has_deltat) repair_samples(NEOGEO_REGION_DELTAT);

    if (has_deltat) {
        logerror("using memory region 7 for Delta T samples\n");
        neogeo_ym2610_config.adpcmb_region[0] = NEOGEO_REGION_DELTAT;
    } else {
        logerror("using memory region 6 for Delta T samples\n");
        neogeo_ym2610_config.adpcmb_region[0] = NEOGEO_REGION_SAMPLES;
    }

    // No CPU runs yet, and the scheduler sets every op-code base before a slice: the banks are set
    // directly.
    work_ram = std::make_unique<uint8_t[]>(NEOGEO_WORK_RAM_SIZE);
    neogeo_work_ram = work_ram.get();
    bank_base[1] = neogeo_work_ram;
    bank_base[4] = region_length(NEOGEO_REGION_MAINCPU) > NEOGEO_PROGRAM_BANK_SIZE
                       ? neogeo_program_bank(NEOGEO_PROGRAM_BANK_SIZE)
                       : region(NEOGEO_REGION_MAINCPU);
    int saved_element = opcode_element;
    opcode_element = 0; // keep the window changes from touching an op-code base
    neogeo_set_z80_window(5, 0x8000);
    neogeo_set_z80_window(6, 0xc000);
    neogeo_set_z80_window(7, 0xe000);
    neogeo_set_z80_window(8, 0xf000);
    opcode_element = saved_element;

    patch_bios();
    map_bios(); // after the patch, so that a short BIOS's copy carries it
    neogeo_install_idle_skips();
}

void neogeo_free_work_ram() {
    work_ram.reset();
    bios_window = {};
    neogeo_work_ram = nullptr;
}

void neogeo_init_machine() {
    if (neogeo_work_ram != nullptr) std::memset(neogeo_work_ram, 0, NEOGEO_WORK_RAM_SIZE);
    read_autofire_combo_settings();
    uint16_t port = neogeo_input_port(5);
    uint16_t settings = static_cast<uint16_t>((port & 3) | ((port & 4) ? 0x8000 : 0));
    if (region_length(NEOGEO_REGION_BIOS) >= NEOGEO_BIOS_SETTINGS_OFFSET + 2)
        put_word(region(NEOGEO_REGION_BIOS), NEOGEO_BIOS_SETTINGS_OFFSET, settings);
    else
        logerror("BIOS region holds %05x bytes: no settings word at %05x\n",
                 region_length(NEOGEO_REGION_BIOS), NEOGEO_BIOS_SETTINGS_OFFSET);
    if (!bios_window.empty()) put_word(bios_window.data(), NEOGEO_BIOS_SETTINGS_OFFSET, settings);
    calendar_start_from_clock();
}

// Backup RAM: 16-bit words in host order like every 68000 block; the .hi file holds the first 8 KB in the
// 68000's byte order. A shorter file gives what it holds, in whole words; the rest starts empty.
#include "drivers/backup_ram.h"

#include <cstring>

#include "cpuintrf.h"
#include "driver.h"
#include "errorlog.h"
#include "osdepend.h"

uint8_t *neogeo_sram = nullptr;
int sram_locked = 0;

uint32_t neogeo_sram_read(uint32_t offset) {
    uint16_t word;
    std::memcpy(&word, neogeo_sram + (offset & 0xfffe), 2);
    return word;
}

void neogeo_sram_write(uint32_t offset, uint32_t data) {
    if (sram_locked) {
        if (error_log != nullptr)
            logerror("PC %06x: warning: write %02x to SRAM %04x while it was protected\n", cpu_get_pc(), data,
                     offset);
        return;
    }
    uint16_t word;
    std::memcpy(&word, neogeo_sram + (offset & 0xfffe), 2);
    word = static_cast<uint16_t>((word & (data >> 16)) | (data & 0xffff));
    std::memcpy(neogeo_sram + (offset & 0xfffe), &word, 2);
}

void neogeo_sram_lock_write(uint32_t, uint32_t) {
    sram_locked = 1;
}
void neogeo_sram_unlock_write(uint32_t, uint32_t) {
    sram_locked = 0;
}

int neogeo_sram_load() {
    std::memset(neogeo_sram, 0, NEOGEO_SRAM_SIZE);
    const char *name = current_game->name;
    OsdFile *file = osd_fopen(name, name, OSD_FILE_HISCORE, 0);
    if (file == nullptr) {
        logerror("backup RAM: no %s.hi, starting empty\n", name);
        return 1;
    }
    uint8_t buffer[NEOGEO_SRAM_SAVED] = {};
    int got = osd_fread_swap16(file, buffer, NEOGEO_SRAM_SAVED);
    osd_fclose(file);
    // A trailing odd byte is half a word: its other half never reached the file, so it is not taken.
    int words = got > 0 ? got & ~1 : 0;
    std::memcpy(neogeo_sram, buffer, static_cast<size_t>(words));
    if (got != NEOGEO_SRAM_SAVED)
        logerror("backup RAM: %s.hi is short, %d of %d bytes taken\n", name, words, NEOGEO_SRAM_SAVED);
    return 1;
}

void neogeo_sram_save() {
    const char *name = current_game->name;
    OsdFile *file = osd_fopen(name, name, OSD_FILE_HISCORE, 1);
    if (file == nullptr) return;
    uint8_t buffer[NEOGEO_SRAM_SAVED];
    std::memcpy(buffer, neogeo_sram, NEOGEO_SRAM_SAVED);
    osd_fwrite_swap16(file, buffer, NEOGEO_SRAM_SAVED);
    osd_fclose(file);
}

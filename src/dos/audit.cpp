// The ROM and sample audit: looks every file of a game's lists up through the file layer and reports what
// is missing or differs. Owns the record list of the last audit.
#include "dos/audit.h"

#include <vector>

#include "osdepend.h"

namespace {

// Grows as the lists need; the caller reads it before the next audit.
std::vector<AuditRecord> audit_records;
std::vector<std::string> missing_samples;

const GameEntry *game_at(int game_index) {
    return game_list[game_index];
}

// Looks a ROM up in the set of the game, then of its parent and grandparent. The CRC slot is an input of
// the lookup too (a zip member may be found by it), so it is preset before every try.
bool find_rom(const GameEntry *game, AuditRecord *record) {
    const GameEntry *parent = game->clone_of;
    const GameEntry *sets[] = {game, parent, parent != nullptr ? parent->clone_of : nullptr};
    for (const GameEntry *set : sets) {
        if (set == nullptr) break;
        unsigned int length = 0;
        unsigned int crc = record->expected_crc;
        if (osd_fchecksum(set->name, record->name.c_str(), &length, &crc) == 0) {
            record->found_length = length;
            record->found_crc = crc;
            return true;
        }
    }
    return false;
}

int audit_status(const AuditRecord &record, bool found) {
    if (!found) return AUDIT_NOT_FOUND;
    if (record.found_length != record.expected_length) return AUDIT_WRONG_LENGTH;
    if (record.found_crc != record.expected_crc) return AUDIT_WRONG_CRC;
    return AUDIT_GOOD;
}

// True when no file that was found is one of the parent's (by CRC-32).
bool holds_only_parent_files(const GameEntry *game, const AuditRecord *records, int count) {
    for (int i = 0; i < count; i++)
        if (records[i].status != AUDIT_NOT_FOUND && !rom_crc_in_list(game->clone_of, records[i].expected_crc))
            return false;
    return true;
}

bool set_exists(const GameEntry *game, int type) {
    return osd_locate_set(game->name, type) != 0 ||
           (game->clone_of != nullptr && osd_locate_set(game->clone_of->name, type) != 0);
}

} // namespace

int rom_crc_in_list(const GameEntry *game, uint32_t crc) {
    if (game == nullptr || game->rom == nullptr) return 0;
    for (const RomModule *row = game->rom; !rom_is_end(*row); row++)
        if (rom_is_file(*row) && row->crc == crc) return 1;
    return 0;
}

int audit_game_roms(const GameEntry *game, const AuditRecord **records) {
    audit_records.clear();
    *records = audit_records.data();
    if (!set_exists(game, OSD_FILE_ROM)) return 0;
    const RomModule *row = game->rom;
    if (row == nullptr || !rom_is_region(*row)) return 0;
    while (!rom_is_end(*row)) {
        if (rom_is_region(*row)) {
            row++;
            continue;
        }
        // Where a file should start there is a continuation, a reload or a named row without a length.
        if (!rom_is_file(*row) || rom_length(*row) == 0) {
            audit_records.clear();
            return 0;
        }
        AuditRecord record{row->name, rom_length(*row), 0, row->crc, row->crc, AUDIT_NOT_FOUND};
        bool found = find_rom(game, &record);
        for (row++; rom_is_continue(*row) || rom_is_reload(*row); row++)
            if (rom_is_continue(*row)) record.expected_length += rom_length(*row);
        record.status = audit_status(record, found);
        audit_records.push_back(record);
    }
    *records = audit_records.data();
    return int(audit_records.size());
}

int audit_roms(int game_index, const AuditRecord **records) {
    return audit_game_roms(game_at(game_index), records);
}

int print_game_rom_audit(const GameEntry *game, AuditPrint print) {
    const AuditRecord *records = nullptr;
    int count = audit_game_roms(game, &records);
    if (count == 0) return 1;
    if (game->clone_of != nullptr && holds_only_parent_files(game, records, count)) return 3;
    bool printed = false;
    for (int i = 0; i < count; i++) {
        const AuditRecord &r = records[i];
        const char *rom = r.name.c_str();
        int expected = int(r.expected_length);
        switch (r.status) {
        case AUDIT_NOT_FOUND:
            print("%-8s: %-12s %7d bytes %08x NOT FOUND\n", game->name, rom, expected, r.expected_crc);
            break;
        case AUDIT_WRONG_CRC:
            if (r.expected_crc != 0)
                print("%-8s: %-12s %7d bytes %08x INCORRECT CHECKSUM: %08x\n", game->name, rom, expected,
                      r.expected_crc, r.found_crc);
            else
                print("%-8s: %-12s %7d bytes NO GOOD DUMP EXISTS\n", game->name, rom, expected);
            break;
        case AUDIT_WRONG_LENGTH:
            if (r.expected_crc != 0)
                print("%-8s: %-12s %7d bytes %08x INCORRECT LENGTH: %8d\n", game->name, rom, expected,
                      r.expected_crc, int(r.found_length));
            else
                print("%-8s: %-12s %7d bytes NO GOOD DUMP EXISTS\n", game->name, rom, expected);
            break;
        case AUDIT_NO_MEMORY: print("Out of memory reading ROM %s\n", rom); break;
        default: continue;
        }
        printed = true;
    }
    return printed ? 2 : 0;
}

int print_rom_audit(int game_index, AuditPrint print) {
    return print_game_rom_audit(game_at(game_index), print);
}

int rom_set_is_parents_only(int game_index) {
    const GameEntry *game = game_at(game_index);
    if (game->clone_of == nullptr) return osd_locate_set(game->name, OSD_FILE_ROM) == 0 ? 1 : 0;
    const AuditRecord *records = nullptr;
    int count = audit_game_roms(game, &records);
    return count == 0 || holds_only_parent_files(game, records, count) ? 1 : 0;
}

int audit_game_samples(const GameEntry *game, const std::string **missing) {
    missing_samples.clear();
    *missing = missing_samples.data();
    const char *const *names = game->sample_names;
    if (names == nullptr || names[0] == nullptr) return 0;
    // A first name "*set" names a shared set that the samples may also lie in.
    const char *shared = nullptr;
    if (names[0][0] == '*') shared = *names++ + 1;
    if (osd_locate_set(game->name, OSD_FILE_SAMPLE) == 0 &&
        (shared == nullptr || osd_locate_set(shared, OSD_FILE_SAMPLE) == 0))
        return -1;
    for (; *names != nullptr; names++) {
        if ((*names)[0] == '\0') continue;
        OsdFile *file = osd_fopen(game->name, *names, OSD_FILE_SAMPLE, 0);
        if (file == nullptr && shared != nullptr) file = osd_fopen(shared, *names, OSD_FILE_SAMPLE, 0);
        if (file == nullptr)
            missing_samples.push_back(*names);
        else
            osd_fclose(file);
    }
    *missing = missing_samples.data();
    return int(missing_samples.size());
}

int audit_samples(int game_index, const std::string **missing) {
    return audit_game_samples(game_at(game_index), missing);
}

int print_game_sample_audit(const GameEntry *game, AuditPrint print) {
    const std::string *missing = nullptr;
    int count = audit_game_samples(game, &missing);
    if (count < 0) return 1;
    for (int i = 0; i < count; i++)
        print("%-8s: %s NOT FOUND\n", game->name, missing[i].c_str());
    return count > 0 ? 2 : 0;
}

int print_sample_audit(int game_index, AuditPrint print) {
    return print_game_sample_audit(game_at(game_index), print);
}

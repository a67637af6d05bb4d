// Checking a game's ROM and sample sets on disk without building a machine: each ROM file's length and
// CRC-32 against the ROM list (in the game's own set, its parent's and its grandparent's), and whether
// every sample file can be opened.
#pragma once

#include <cstdint>
#include <string>

#include "driver.h"

enum AuditStatus : int {
    AUDIT_GOOD = 0,
    AUDIT_NOT_FOUND = 1,
    AUDIT_WRONG_CRC = 2,
    AUDIT_NO_MEMORY = 3,
    AUDIT_WRONG_LENGTH = 4,
};

// One ROM file of the list, in list order.
struct AuditRecord {
    std::string name;
    uint32_t expected_length; // the load row's length plus its continuation rows'
    uint32_t found_length;    // 0 when the file was not found
    uint32_t expected_crc;    // 0: no good dump is known
    uint32_t found_crc;
    int status;
};

// The printing function of the checks: shaped like printf.
using AuditPrint = int (*)(const char *format, ...);

// The records stay valid until the next audit. Each returns the record count, or 0 when the set cannot be
// audited (neither the game's nor its parent's set exists, or the list is malformed).
int audit_roms(int game_index, const AuditRecord **records);
int audit_game_roms(const GameEntry *game, const AuditRecord **records);

// 0 every ROM good, 1 nothing could be audited, 2 a problem was printed, 3 a clone of which only the
// parent's files are present (nothing printed).
int print_rom_audit(int game_index, AuditPrint print);
int print_game_rom_audit(const GameEntry *game, AuditPrint print);

// The number of missing samples (their names through `missing`, valid until the next audit), 0 when the
// game has no samples, -1 when neither its sample set nor its shared set exists.
int audit_samples(int game_index, const std::string **missing);
int audit_game_samples(const GameEntry *game, const std::string **missing);

// 0 complete or no samples, 1 set not found, 2 samples missing (printed).
int print_sample_audit(int game_index, AuditPrint print);
int print_game_sample_audit(const GameEntry *game, AuditPrint print);

// 1 when a game without a parent has no set at all, or when a clone's set holds nothing but its parent's
// files; else 0.
int rom_set_is_parents_only(int game_index);

// Non-zero when `crc` is the CRC-32 of one of the game's ROM files.
int rom_crc_in_list(const GameEntry *game, uint32_t crc);

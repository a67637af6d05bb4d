// ROM loading: fills the memory regions of the running game from its RomModule list through the platform's
// file layer, checks each file's length and CRC-32, collects the warnings and prints the fixed messages of
// a failed load. Owns the warnings buffer and the legal notice.
#include "romload.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "drivers/neogeo_altloader.h"
#include "errorlog.h"
#include "osdepend.h"

namespace {

constexpr size_t WARNINGS_SIZE = 2048;
constexpr const char *WARNING_TRAILER = "WARNING: the game might not run correctly.\n";

// Length and CRC complaints of one load. Lines that would not fit are dropped whole, and room is kept
// for the closing warning line so that the user always sees it.
class Warnings {
  public:
    void add(const char *format, ...) __attribute__((format(printf, 2, 3))) {
        char line[256];
        va_list args;
        va_start(args, format);
        int n = std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        // Set before the test for room, so a dropped line still brings up the closing warning.
        any_ = true;
        // Counts the trailer as if it were already there, and the >= leaves a byte for its NUL.
        if (n < 0 || used_ + size_t(n) + std::strlen(WARNING_TRAILER) >= WARNINGS_SIZE) return;
        std::memcpy(text_ + used_, line, size_t(n) + 1);
        used_ += size_t(n);
    }
    bool any() const { return any_; }
    // The used length is not advanced, so a second call writes the trailer to the same place and
    // returns the same text.
    const char *finish() {
        std::strcpy(text_ + used_, WARNING_TRAILER);
        return text_;
    }

  private:
    char text_[WARNINGS_SIZE] = {};
    size_t used_ = 0;
    bool any_ = false;
};

const char *const LEGAL_NOTICE = "This program reproduces the behaviour of arcade machines on a personal\n"
                                 "computer. To play a game with it, you need images of the ROM chips of\n"
                                 "that game's machine. These images are protected software, and only the\n"
                                 "owner of the original machine may use them.\n"
                                 "No ROM images are distributed with this program. Distributing them\n"
                                 "together with this program is illegal. If you find ROM images offered\n"
                                 "together with this program, please report it to the program's\n"
                                 "authors.\n";

// Clearing the pointers makes a second call harmless, and regions that were never allocated are
// null and pass through free unchanged.
void free_regions() {
    for (int i = 0; i < MAX_MEMORY_REGIONS; i++) {
        std::free(active_machine->memory_region[i]);
        active_machine->memory_region[i] = nullptr;
        active_machine->memory_region_length[i] = 0;
    }
}

// Gives the progress display its total. Files of optional regions that readroms skips are counted
// too, so the running number can end below it.
int count_load_rows(const RomModule *romp) {
    int total = 0;
    for (const RomModule *row = romp; !rom_is_end(*row); row++)
        if (rom_is_file(*row)) total++;
    return total;
}

// The game, its parent and its grandparent, as far as they exist: the sets a ROM may lie in.
int lookup_sets(const GameEntry *game, const char *names[3]) {
    // The limit matches the size of names, so a longer chain of clones is cut after the third set.
    // The game's own set comes first and is tried first.
    int count = 0;
    for (const GameEntry *g = game; g != nullptr && count < 3; g = g->clone_of)
        names[count++] = g->name;
    return count;
}

// The bytes the load row `row` and the rows after it read from its file: the pieces one after another,
// and from the start again at each reload.
uint32_t file_room(const RomModule *row) {
    uint64_t total = 0, room = 0;
    const RomModule *piece = row;
    do {
        if (rom_is_reload(*piece))
            room = std::max<uint64_t>(room, rom_length(*piece));
        else
            total += rom_length(*piece);
        piece++;
    } while (rom_is_continue(*piece) || rom_is_reload(*piece));
    return uint32_t(std::min<uint64_t>(std::max(room, total), UINT32_MAX));
}

// Only as much of the file is loaded as the rows read: an archive member that claims more is still
// reported with its whole length, but never decoded beyond that.
OsdFile *open_rom(const GameEntry *game, const RomModule &row) {
    const char *sets[3];
    int count = lookup_sets(game, sets);
    const uint32_t room = file_room(&row);
    for (int i = 0; i < count; i++)
        if (OsdFile *file = osd_fopen_rom(sets[i], row.name, room)) return file;
    // A file may also be kept under its CRC-32, as the eight lower-case hexadecimal digits.
    char crc_name[9];
    std::snprintf(crc_name, sizeof crc_name, "%08x", row.crc);
    for (int i = 0; i < count; i++)
        if (OsdFile *file = osd_fopen_rom(sets[i], crc_name, room)) return file;
    return nullptr;
}

// Both failures end the load, but missing also brings up the notice and the list of ROMs the game
// needs.
enum class PieceResult { ok, fatal, missing };

// Does a piece of `length` bytes at `offset` with these load flags stay inside a region of `size` bytes?
// Every-second-byte pieces cover twice their length from the offset's partner byte.
bool piece_fits(uint32_t offset, uint32_t length, uint32_t flags, uint32_t size) {
    // Adding in 64 bits keeps a large offset from wrapping past the comparison.
    if (uint64_t(offset) + length > size) return false;
    bool interleaved = (flags & ROM_LOAD_FLAG_INTERLEAVE) && !(flags & ROM_LOAD_FLAG_NIBBLE);
    // The last byte goes to (offset ^ 1) + 2 * (length - 1). Four bytes at offset 0 land at 1, 3,
    // 5 and 7, so the region needs at least 8 bytes. A length of 0 is left out because length - 1
    // would wrap.
    if (interleaved && length != 0 && uint64_t(offset ^ 1u) + 2 * uint64_t(length - 1) >= size) return false;
    return true;
}

// Reads from the file's current position, so the pieces of one file have to be loaded in list
// order. It does not test the region's bounds itself; piece_fits has to come first.
PieceResult load_piece(OsdFile *file, const char *name, const RomModule &piece, uint8_t *region) {
    const uint32_t offset = piece.offset;
    const uint32_t length = rom_length(piece);
    const uint32_t flags = rom_load_flags(piece);
    uint8_t *dest = region + offset;

    // These pieces do not go into the region byte for byte, so they pass through a temporary
    // buffer.
    if (flags & (ROM_LOAD_FLAG_INTERLEAVE | ROM_LOAD_FLAG_NIBBLE)) {
        auto *temp = static_cast<uint8_t *>(std::malloc(length + 1));
        if (temp == nullptr) {
            std::printf("Out of memory reading ROM %s\n", name);
            return PieceResult::fatal;
        }
        // A short read fails here, unlike on the direct path below, where it leads to a length
        // warning.
        if (osd_fread(file, temp, int(length)) != int(length)) {
            std::printf("Unable to read ROM %s\n", name);
            std::free(temp);
            return PieceResult::missing;
        }
        if (flags & ROM_LOAD_FLAG_NIBBLE) {
            // Together with the nibble flag, the interleave flag selects the high half of the byte
            // instead of spacing the bytes out. The other half is kept so that two ROMs combine:
            // 0x0a loaded high and 0x05 loaded low give 0xa5.
            const bool high = flags & ROM_LOAD_FLAG_INTERLEAVE;
            for (uint32_t k = 0; k < length; k++)
                dest[k] = high ? uint8_t((dest[k] & 0x0f) | (temp[k] << 4))
                               : uint8_t((dest[k] & 0xf0) | (temp[k] & 0x0f));
        } else {
            // An even offset fills the odd addresses and an odd one the even addresses. That
            // agrees with the swap of wide pieces below, which also moves the first byte of a pair
            // to the second place.
            uint8_t *base = region + (offset ^ 1u);
            for (uint32_t k = 0; k < length; k++)
                base[2 * k] = temp[k];
        }
        std::free(temp);
        return PieceResult::ok;
    }

    osd_fread(file, dest, int(length)); // a short file leaves zeros, which the length check reports
    // Wide data has its byte pairs exchanged, 12 34 becoming 34 12, unless the swap flag asks for
    // the file's own order. With an odd length the last byte has no partner and stays.
    if ((flags & ROM_LOAD_FLAG_WIDE) && !(flags & ROM_LOAD_FLAG_SWAP)) {
        for (uint32_t i = 0; i + 1 < length; i += 2)
            std::swap(dest[i], dest[i + 1]);
    }
    return PieceResult::ok;
}

// Reads the load row `row` and the continuation rows after it from `file`. `next` receives the first row
// after them.
PieceResult load_file_pieces(OsdFile *file, const RomModule *row, int region, uint32_t *total,
                             const RomModule **next) {
    // Taken from the first row because the messages need the file's name while piece moves on to
    // rows that have none.
    const char *name = row->name;
    uint8_t *base = active_machine->memory_region[region];
    const uint32_t size = uint32_t(active_machine->memory_region_length[region]);
    *total = 0;
    const RomModule *piece = row;
    // The total is the length the file should have. Two pieces of 0x8000 bytes give 0x10000, while
    // a reload adds nothing because it goes back to the start and reads the same bytes again.
    do {
        if (rom_is_reload(*piece))
            osd_fseek(file, 0, SEEK_SET);
        else
            *total += rom_length(*piece);
        // Checked before anything is written, because load_piece trusts the offset and length it
        // gets.
        if (!piece_fits(piece->offset, rom_length(*piece), rom_load_flags(*piece), size)) {
            std::printf("Error in RomModule definition: %s out of memory region space\n", name);
            return PieceResult::fatal;
        }
        PieceResult result = load_piece(file, name, *piece, base);
        if (result != PieceResult::ok) return result;
        piece++;
    } while (rom_is_continue(*piece) || rom_is_reload(*piece));
    *next = piece;
    return PieceResult::ok;
}

// Frees nothing: readroms calls fail_load after it to release the regions.
void missing_file_failure(const GameEntry *game) {
    osd_show_rom_loading(nullptr, 0, 0);
    std::printf("\n");
    print_disclaimer();
    std::printf("Press return to continue\n");
    osd_wait_for_return();
    print_rom_list(game->rom, game->name);
}

// Returns the failure code of readroms, so an error path can clean up and leave in one statement.
int fail_load() {
    osd_show_rom_loading(nullptr, 0, 0);
    free_regions();
    return 1;
}

} // namespace

// Returns 0 on success and 1 on failure, when no region stays allocated. A wrong length or
// checksum is no failure; it is collected and shown at the end.
int readroms() {
    const GameEntry *game = active_machine->game;
    // The pointers are cleared without being freed, so regions of an earlier load must be gone by
    // now. Without this, an early fail_load could free stale pointers.
    for (int i = 0; i < MAX_MEMORY_REGIONS; i++)
        active_machine->memory_region[i] = nullptr;
    if (game == nullptr || game->rom == nullptr) return 0;

    const RomModule *romp = game->rom;
    const int total = count_load_rows(romp);
    int current = 0;
    Warnings warnings;
    // Set when the alternative sprite loader meets a continued file; never cleared during a run.
    bool altloader_continued = false;
    altloader_clear();

    const RomModule *row = romp;
    // The region number is the position in the list. It also advances past a skipped optional
    // region, whose pointer stays null, so the regions after it keep their numbers.
    for (int region = 0; !rom_is_end(*row); region++) {
        if (active_machine->sample_rate == 0 && (rom_region_flags(*row) & ROM_REGION_OPTIONAL)) {
            logerror("readroms():  Ignoring rom region %d\n", region);
            do
                row++;
            while (!rom_is_end(*row) && !rom_is_region(*row));
            continue;
        }
        if (row->name != nullptr || row->length != 0) {
            std::printf("Error in RomModule definition: expecting ROM_REGION\n");
            return fail_load();
        }
        if (region >= MAX_MEMORY_REGIONS) {
            std::printf("Error in RomModule definition: more than %d ROM_REGION rows\n", MAX_MEMORY_REGIONS);
            return fail_load();
        }
        const uint32_t size = rom_region_size(*row);
        // The memory starts at zero, which short files and nibble loading rely on. The extra byte
        // gives even an empty region a pointer that is not null.
        auto *memory = static_cast<uint8_t *>(std::calloc(size + 1, 1));
        if (memory == nullptr) {
            std::printf("readroms():  Unable to allocate %d bytes of RAM\n", int(size));
            return fail_load();
        }
        // Entered before any file is read, so that fail_load finds and frees it.
        active_machine->memory_region[region] = memory;
        active_machine->memory_region_length[region] = int(size);
        row++;

        // A row of length 0 is the next region or the end of the list, which the outer loop
        // handles.
        while (row->length != 0) {
            const bool handed_over = neogeo_options.altloader && (region == 2 || region == 3);
            if (handed_over) {
                // The alternative sprite loader reads these regions itself after the whole list. Reload
                // rows carry no file name and are skipped.
                if (rom_is_file(*row)) {
                    osd_show_rom_loading(row->name, ++current, total);
                    altloader_add_rom(row->name, row->length);
                    altloader_last_row_loaded = 1;
                }
                if (rom_is_continue(*row)) {
                    altloader_continued = true;
                    altloader_last_row_loaded = 0;
                }
                row++;
                continue;
            }
            // load_file_pieces consumes the continuation rows that follow a file, so one that
            // turns up here has no file before it.
            if (row->name == nullptr) {
                std::printf("Error in RomModule definition: ROM_CONTINUE not preceded by ROM_LOAD\n");
                return fail_load();
            }
            if (rom_is_reload(*row)) {
                std::printf("Error in RomModule definition: ROM_RELOAD not preceded by ROM_LOAD\n");
                return fail_load();
            }
            // A result other than 0 from the display stops the load.
            if (osd_show_rom_loading(row->name, ++current, total) != 0) return fail_load();

            OsdFile *file = open_rom(game, *row);
            if (file == nullptr) {
                std::fprintf(stderr, "Unable to open ROM %s\n", row->name);
                missing_file_failure(game);
                return fail_load();
            }
            uint32_t expected_length = 0;
            const RomModule *next = row;
            PieceResult result = load_file_pieces(file, row, region, &expected_length, &next);
            if (result != PieceResult::ok) {
                osd_fclose(file);
                if (result == PieceResult::missing) missing_file_failure(game);
                return fail_load();
            }
            // Compares the size of the whole file with the sum of its pieces, so a file that is
            // too long is reported as well as one that is too short.
            const uint32_t found_length = uint32_t(osd_fsize(file));
            if (found_length != expected_length)
                warnings.add("%-12s WRONG LENGTH (expected: %08x found: %08x)\n", row->name, expected_length,
                             found_length);
            const uint32_t found_crc = osd_fcrc(file);
            if (found_crc != row->crc) {
                // A checksum of 0 in the list marks a ROM without a good dump, which gets its own
                // message instead of a mismatch.
                if (row->crc == 0)
                    warnings.add("%-12s NO GOOD DUMP EXISTS\n", row->name);
                else
                    warnings.add("%-12s WRONG CRC (expected: %08x found: %08x)\n", row->name, row->crc,
                                 found_crc);
            }
            osd_fclose(file);
            // Jumps past the continuation rows that have been loaded with this file.
            row = next;
        }
    }
    osd_show_rom_loading(nullptr, current, total);

    if (warnings.any()) {
        std::printf("%s", warnings.finish());
        std::printf("Press return to continue\n");
        osd_wait_for_return();
    }
    // Runs once the whole list has been walked, because the file names were gathered on the way. A
    // continued file in the handed-over regions selects the second loader.
    if (neogeo_options.altloader &&
        (altloader_continued ? altloader_load_sprites_continued() : altloader_load_sprites()) != 0)
        return fail_load();
    // Clears at most the first 0x20000 bytes of region 1, or the whole region if it is smaller.
    if (neogeo_options.nosfix && active_machine->memory_region[1] != nullptr) {
        int length = active_machine->memory_region_length[1];
        std::memset(active_machine->memory_region[1], 0, size_t(length < 0x20000 ? length : 0x20000));
    }
    return 0;
}

void print_rom_list(const RomModule *romp, const char *name) {
    std::printf(
        "This is the list of the ROMs required for driver \"%s\".\nName              Size       Checksum\n",
        name);
    if (romp == nullptr) return;
    for (const RomModule *row = romp; !rom_is_end(*row); row++) {
        if (!rom_is_file(*row)) continue;
        uint32_t size = rom_length(*row);
        for (const RomModule *piece = row + 1; rom_is_continue(*piece) || rom_is_reload(*piece); piece++)
            size = rom_is_reload(*piece) ? rom_length(*piece) : size + rom_length(*piece);
        std::printf("%-12s  %7d bytes  %08x\n", row->name, int(size), row->crc);
    }
}

void print_disclaimer() {
    std::printf("%s", LEGAL_NOTICE);
}

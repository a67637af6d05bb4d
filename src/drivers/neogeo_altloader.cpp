// The stream of sprite pieces: the listed files in order, 64 bytes at a time, dealt out over four passes
// of n pieces (n = total bytes / 256): region 2 at 128k, region 3 at 128k, region 2 at 128k + 64, region 3
// at 128k + 64. With the odd sprite files in region 2 and the even ones in region 3 each tile becomes its
// 64 odd bytes followed by its 64 even bytes. No CRC or length check is made on these files.
#include "drivers/neogeo_altloader.h"

#include <cstdio>
#include <string>
#include <vector>

#include "driver.h"
#include "drivers/neogeo.h"
#include "osdepend.h"

int altloader_last_row_loaded = 0;

namespace {

constexpr uint32_t PIECE = 64;

struct Entry {
    std::string name; // whole, however long: a cut name would open another file
    uint32_t length;  // bytes the stream takes from the file
    bool continued;   // two halves in swapped order: the second half is read first
    bool from_top;    // a plain file among continued ones
};
std::vector<Entry> entries;

class PieceStream {
  public:
    explicit PieceStream(std::vector<Entry> list) : list_(std::move(list)) {}
    ~PieceStream() { close(); }

    // The next piece into dest; a piece of a file that cannot be opened is left as it is.
    void next(uint8_t *dest) {
        while (at_ < list_.size() && read_ + PIECE > list_[at_].length - list_[at_].length % PIECE) {
            // This file has given all its whole pieces.
            close();
            at_++;
            read_ = 0;
        }
        if (at_ >= list_.size()) return;
        const Entry &e = list_[at_];
        if (read_ == 0 && !opened_) open(e);
        if (file_ != nullptr) osd_fread(file_, dest, int(PIECE));
        read_ += PIECE;
        if (e.continued && read_ == e.length / 2 && file_ != nullptr) osd_fseek(file_, 0, SEEK_SET);
    }
    const char *name() const { return at_ < list_.size() ? list_[at_].name.c_str() : ""; }

  private:
    void open(const Entry &e) {
        opened_ = true;
        file_ = osd_fopen(active_machine->game->name, e.name.c_str(), OSD_FILE_ROM, 0);
        if (file_ == nullptr) {
            std::printf("Error loading %s\n", e.name.c_str());
            return;
        }
        std::printf("Loading %s\n", e.name.c_str());
        if (e.from_top)
            std::printf("Starting from top : %s\n", e.name.c_str());
        else if (e.continued)
            osd_fseek(file_, int(e.length / 2), SEEK_SET);
    }
    void close() {
        if (file_ != nullptr) osd_fclose(file_);
        file_ = nullptr;
        opened_ = false;
    }
    std::vector<Entry> list_;
    size_t at_ = 0;
    uint32_t read_ = 0;
    OsdFile *file_ = nullptr;
    bool opened_ = false;
};

uint32_t region_length(int n) {
    return active_machine->memory_region[n] == nullptr ? 0
                                                       : uint32_t(active_machine->memory_region_length[n]);
}

int place(std::vector<Entry> list, uint64_t total) {
    const uint64_t n = total >> 8;
    uint8_t *base[2] = {active_machine->memory_region[NEOGEO_REGION_SPRITES_A],
                        active_machine->memory_region[NEOGEO_REGION_SPRITES_B]};
    const uint32_t length[2] = {region_length(NEOGEO_REGION_SPRITES_A),
                                region_length(NEOGEO_REGION_SPRITES_B)};
    PieceStream stream(std::move(list));
    for (int pass = 0; pass < 4; pass++) {
        const int r = pass % 2;
        const uint32_t half = pass < 2 ? 0 : PIECE;
        for (uint64_t k = 0; k < n; k++) {
            const uint64_t at = 128 * k + half;
            if (base[r] == nullptr || at + PIECE > length[r]) {
                std::printf("Error in RomModule definition: %s out of memory region space\n", stream.name());
                return 1;
            }
            stream.next(base[r] + at);
        }
    }
    return 0;
}

} // namespace

void altloader_add_rom(const char *name, uint32_t length) {
    if (entries.size() >= ALTLOADER_MAX_ROMS) {
        std::printf("Too many roms.\n");
        return;
    }
    entries.push_back({name, length, false, false});
}

void altloader_clear() {
    entries.clear();
}

int altloader_load_sprites() {
    std::vector<Entry> list;
    list.swap(entries);
    uint64_t total = 0;
    for (const Entry &e : list)
        total += e.length;
    return place(std::move(list), total);
}

int altloader_load_sprites_continued() {
    std::vector<Entry> list;
    list.swap(entries);
    uint64_t total = 0;
    for (Entry &e : list) {
        e.length *= 2;
        e.continued = true;
        total += e.length;
    }
    const size_t count = list.size();
    if (altloader_last_row_loaded == 1 && count >= 2) {
        // The last file of each region was loaded whole, without a continuation: it is read as it is.
        total -= list[count - 1].length;
        for (size_t i : {count / 2 - 1, count - 1}) {
            list[i].length /= 2;
            list[i].continued = false;
            list[i].from_top = true;
        }
    }
    return place(std::move(list), total);
}

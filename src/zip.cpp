// Zip archives as ROM sets come in: the end record and central directory, stored and deflated members,
// lookup by short name or CRC-32 through a cache of the two archives used last; and the CRC-32 routine
// every module uses.
#include "zip.h"

#include "errorlog.h"
#include "inflate.h"
#include "osdepend.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace {

// Each failure has two texts: one of these three, printed for the user, and a technical detail
// that goes to the log. zip_report_error takes both.
constexpr const char *FILESYSTEM_CORRUPT = "Your filesystem seems to be corrupt, please check it";
constexpr const char *ZIPFILE_CORRUPT = "The zipfile seems to be corrupt, please check it";
constexpr const char *ZIPFILE_UNSUPPORTED =
    "The format of this zipfile is not supported, please recompress it";

// The signature as read_u32 gives it: the file holds the bytes 50 4b 05 06, lowest byte first.
constexpr uint32_t END_RECORD_SIGNATURE = 0x06054b50; // "PK" 5 6
// The fixed part of the record, up to and including the comment's length field at offset 20.
constexpr long END_RECORD_SIZE = 22;
// How much of the file's tail zip_read_ecd reads at first; it doubles this while no acceptable
// record turns up.
constexpr long END_RECORD_FIRST_BLOCK = 1024;
// The record is followed by its comment of at most 65535 bytes.
constexpr long END_RECORD_REACH = END_RECORD_SIZE + 0xffff;
// The fixed part of a directory entry; its name, extra field and comment follow in that order.
constexpr uint32_t DIRECTORY_HEADER_SIZE = 46;
// The fixed part of the header in front of a member's data. Its name and extra field lie between
// this part and the data, so their lengths must be added to reach the data.
constexpr long LOCAL_HEADER_SIZE = 30;
// Zip64 archives put these values in the classic fields and the real ones elsewhere.
constexpr uint16_t ZIP64_COUNT = 0xffff;
constexpr uint32_t ZIP64_VALUE = 0xffffffff;
// Deflate cannot produce more than 258 bytes from two bits (a one-bit length code and a one-bit
// distance code), so no member inflates to more than this many times its compressed size.
constexpr uint64_t DEFLATE_MAX_RATIO = 1032;

// Each entry is the CRC register after the eight bits of byte i have been shifted out, lowest bit
// first, with the reflected CRC-32 polynomial. For i = 1 the result is 0x77073096. Being
// constexpr, the table is ready before any code runs.
constexpr std::array<uint32_t, 256> make_crc32_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> CRC32_TABLE = make_crc32_table();

// Ordered by last use, the newest in slot 0, with empty slots at the tail. The cache owns these
// archives: a pointer from zip_cache_open stays valid until the archive is pushed out of the last
// slot or discarded.
ZipArchive *zip_cache[ZIP_CACHE_SIZE];

// Zip fields are little-endian and may lie at odd offsets, so they are put together byte by byte
// instead of being read through a wider pointer.
uint16_t read_u16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The casts come before the shifts so that a top byte of 0x80 or more does not shift into the sign
// bit of an int.
uint32_t read_u32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Finds the end-of-central-directory record and copies it, with what follows it, into archive->ecd.
// A record whose comment ends exactly at the end of the file is taken first, so that signature bytes
// inside a comment are not mistaken for the record; when no record within a comment's reach of the end
// does (data appended after the archive, a wrong comment length), the signature nearest the end.
bool zip_read_ecd(ZipArchive *archive) {
    // A file shorter than the first block is read whole, which keeps the seek offset below from
    // going negative.
    long block = archive->length < END_RECORD_FIRST_BLOCK ? archive->length : END_RECORD_FIRST_BLOCK;
    for (;;) {
        auto *buffer = static_cast<uint8_t *>(std::malloc(block));
        if (buffer == nullptr) return false;
        if (std::fseek(archive->file, archive->length - block, SEEK_SET) != 0 ||
            std::fread(buffer, 1, block, archive->file) != static_cast<size_t>(block)) {
            std::free(buffer);
            return false;
        }
        long exact = -1;
        long nearest = -1;
        // The search starts at the last place where a full 22-byte record fits, so any hit has all
        // its fixed fields inside the buffer. In a block of fewer than 22 bytes the loop does not
        // run at all.
        for (long n = block - END_RECORD_SIZE; n >= 0; --n) {
            if (read_u32(buffer + n) != END_RECORD_SIGNATURE) continue;
            // The scan goes backwards, so the first signature met is the one closest to the end;
            // later hits leave it alone.
            if (nearest < 0) nearest = n;
            // The record, its fixed part and its comment must end with the block, which ends with
            // the file. With a block of 1024 and a 10-byte comment, the record matches at n = 992,
            // as 992 + 22 + 10 = 1024.
            if (n + END_RECORD_SIZE + read_u16(buffer + n + 20) == block) {
                exact = n;
                break;
            }
        }
        const long covered = archive->length < END_RECORD_REACH ? archive->length : END_RECORD_REACH;
        // The nearest signature counts only once the block covers the longest possible record of
        // 65557 bytes or the whole file; before that, a larger block might still show an exact
        // match. In a big file the 65536-byte block is therefore still too small and the next one,
        // 131072, decides.
        const long found = exact >= 0 ? exact : block >= covered ? nearest : -1;
        if (found >= 0) {
            // At least 22, because of where the scan starts; parse_ecd reads its fields and
            // subtracts the fixed size relying on this.
            archive->ecd_length = static_cast<uint32_t>(block - found);
            archive->ecd = static_cast<uint8_t *>(std::malloc(archive->ecd_length));
            if (archive->ecd != nullptr) std::memcpy(archive->ecd, buffer + found, archive->ecd_length);
            std::free(buffer);
            return archive->ecd != nullptr;
        }
        std::free(buffer);
        // The whole file has been searched without finding a signature.
        if (block == archive->length) return false;
        // The last step is cut to the file's length, so the final try covers everything: a file of
        // 3000 bytes is read in blocks of 1024, 2048 and 3000.
        block = block * 2 < archive->length ? block * 2 : archive->length;
        logerror("Retry reading of zip ecd for %d bytes\n", static_cast<int>(block));
    }
}

// Needs the record that zip_read_ecd stored, with its fixed 22 bytes complete.
void parse_ecd(ZipArchive *archive) {
    const uint8_t *p = archive->ecd;
    archive->end_signature = read_u32(p);
    archive->this_disk = read_u16(p + 4);
    archive->directory_disk = read_u16(p + 6);
    archive->entries_this_disk = read_u16(p + 8);
    archive->entries_total = read_u16(p + 10);
    archive->directory_size = read_u32(p + 12);
    archive->directory_offset = read_u32(p + 16);
    // The comment is what the file holds of it, whatever its length field claims.
    const uint32_t comment_room = archive->ecd_length - END_RECORD_SIZE;
    archive->comment_length = read_u16(p + 20) < comment_room ? read_u16(p + 20) : comment_room;
    // Points into the ecd buffer: it is not freed by itself, has no terminating zero and lives as
    // long as that buffer.
    archive->comment = p + END_RECORD_SIZE;
}

// One field at its all-ones value is enough. A classic archive that really has 65535 entries is
// refused by the same test.
bool is_zip64_archive(const ZipArchive *archive) {
    return archive->this_disk == ZIP64_COUNT || archive->directory_disk == ZIP64_COUNT ||
           archive->entries_this_disk == ZIP64_COUNT || archive->entries_total == ZIP64_COUNT ||
           archive->directory_size == ZIP64_VALUE || archive->directory_offset == ZIP64_VALUE;
}

// The common way out of zip_archive_open. A null detail, used when memory runs out, prints
// nothing. Once the archive exists, the file is closed through it, otherwise directly, so the file
// is closed exactly once on either path.
ZipArchive *fail_open(ZipArchive *archive, FILE *file, const char *path, const char *detail,
                      const char *user_text) {
    if (detail != nullptr) zip_report_error(detail, user_text, path);
    if (archive != nullptr) {
        archive->file = file;
        zip_archive_close(archive);
    } else if (file != nullptr) {
        std::fclose(file);
    }
    return nullptr;
}

// Drops the folders stored in a member's name: "set/rom.bin" gives "rom.bin". The result points
// into the given string.
const char *short_name(const char *name) {
    const char *slash = std::strrchr(name, '/');
    return slash != nullptr ? slash + 1 : name;
}

// Letter case is ignored. Folders are stripped from the member's name but not from `filename`,
// which must come without them.
bool short_name_matches(const ZipDirEntry *entry, const char *filename) {
    return strcasecmp(short_name(entry->name), filename) == 0;
}

// Lets a caller ask for a member by checksum, written as eight lower-case hex digits with leading
// zeros: 0x1a2b matches "00001a2b" and not "1a2b". The comparison is case-sensitive.
bool crc_name_matches(const ZipDirEntry *entry, const char *filename) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", entry->crc32);
    return std::strcmp(digits, filename) == 0;
}

// The checks on a member that come before any data is read (so before a buffer of its claimed size is
// allocated): 0, or the zip_read_entry result with its message printed.
int check_entry(ZipArchive *archive, const ZipDirEntry *entry) {
    if (entry->compressed_size == ZIP64_VALUE || entry->uncompressed_size == ZIP64_VALUE ||
        entry->local_header_offset == ZIP64_VALUE) {
        zip_report_error("Zip64 format not supported", ZIPFILE_UNSUPPORTED, archive->path);
        return -2;
    }
    const bool stored = entry->compression_method == 0;
    if (stored) {
        // Stored data is copied as it is, so the two sizes must agree. read_checked_entry counts
        // on this when it reads by the uncompressed size.
        if (entry->compressed_size != entry->uncompressed_size) {
            zip_report_error("Wrong uncompressed size in store compression", ZIPFILE_CORRUPT, archive->path);
            return -3;
        }
    } else if (entry->compression_method == 8) {
        // The version is ten times the number, so 20 stands for 2.0. This check and the next two
        // apply to deflated members; stored ones skip them.
        if (entry->version_needed > 20) {
            zip_report_error("Version too new", ZIPFILE_UNSUPPORTED, archive->path);
            return -2;
        }
        if (entry->system_needed != 0) {
            zip_report_error("OS not supported", ZIPFILE_UNSUPPORTED, archive->path);
            return -2;
        }
        if (archive->this_disk != entry->disk_number_start) {
            zip_report_error("Cannot span disks", ZIPFILE_UNSUPPORTED, archive->path);
            return -2;
        }
    } else {
        zip_report_error("Compression method unsupported", ZIPFILE_UNSUPPORTED, archive->path);
        return -2;
    }
    // Sizes that the file cannot hold are reported as the read or the inflation would fail on them.
    const bool data_past_end =
        uint64_t{entry->local_header_offset} + LOCAL_HEADER_SIZE + entry->compressed_size >
        static_cast<uint64_t>(archive->length);
    // The product is computed in 64 bits, so it cannot wrap. A member of 10 compressed bytes may
    // claim up to 10320 bytes; a claim of 10321 is turned down before memory is allocated for it.
    const bool inflates_too_far =
        !stored && uint64_t{entry->uncompressed_size} > entry->compressed_size * DEFLATE_MAX_RATIO;
    // The two kinds of member keep the codes that a failing read or inflation gives: -1 for
    // stored, -3 for deflated. The sum above leaves out the local name and extra field, so data
    // can still end early and fail in read_checked_entry.
    if (stored && data_past_end) {
        zip_report_error("Reading compressed data", ZIPFILE_CORRUPT, archive->path);
        return -1;
    }
    if (data_past_end || inflates_too_far) {
        zip_report_error("Inflating compressed data", ZIPFILE_CORRUPT, archive->path);
        return -3;
    }
    return 0;
}

// zip_read_entry after check_entry has passed, for the first `wanted` bytes of the member (at most its
// size): a member that claims more than the reader has room for is decoded no further than that room.
int read_checked_entry(ZipArchive *archive, ZipDirEntry *entry, uint8_t *buffer, uint32_t wanted) {
    // This also reopens the file when zip_suspend has closed it.
    if (zip_seek_data(archive, entry) != 0) return -1;
    if (entry->compression_method == 0) {
        if (std::fread(buffer, 1, wanted, archive->file) != wanted) {
            zip_report_error("Reading compressed data", ZIPFILE_CORRUPT, archive->path);
            return -1;
        }
        return 0;
    }
    // `wanted` is smaller than the member only when zip_load_file has a limit; the prefix variant
    // then stops at the buffer's end.
    const int inflated =
        wanted == entry->uncompressed_size
            ? inflate_from_file(archive->file, entry->compressed_size, buffer, wanted)
            : inflate_prefix_from_file(archive->file, entry->compressed_size, buffer, wanted);
    if (inflated != 0) {
        zip_report_error("Inflating compressed data", ZIPFILE_CORRUPT, archive->path);
        return -3;
    }
    return 0;
}

} // namespace

// The user's text goes to standard output and the technical detail to the log; both name the
// archive.
void zip_report_error(const char *detail, const char *user_text, const char *zip_path) {
    std::printf("Error in zipfile %s\n%s\n", zip_path, user_text);
    logerror("Error in zipfile %s: %s\n", zip_path, detail);
}

ZipArchive *zip_archive_open(const char *path) {
    FILE *file = osd_fopen_regular(path, "rb");
    // Something other than a file in the archive's place has been named already, and is no archive.
    if (file == nullptr && errno == EINVAL) return nullptr;
    if (file == nullptr) return fail_open(nullptr, nullptr, path, "Opening for reading", FILESYSTEM_CORRUPT);
    if (std::fseek(file, 0, SEEK_END) != 0)
        return fail_open(nullptr, file, path, "Seeking to end", FILESYSTEM_CORRUPT);
    const long length = std::ftell(file);
    if (length < 0) return fail_open(nullptr, file, path, "Get file size", FILESYSTEM_CORRUPT);
    if (length == 0) return fail_open(nullptr, file, path, "Empty file", ZIPFILE_CORRUPT);

    // Zeroed memory matters: fail_open may close the archive at any later step, and the pointers
    // not yet set must be null for free. It also puts the directory position at the start.
    auto *archive = static_cast<ZipArchive *>(std::calloc(1, sizeof(ZipArchive)));
    if (archive == nullptr) return fail_open(nullptr, file, path, nullptr, nullptr);
    archive->file = file;
    archive->length = length;
    if (!zip_read_ecd(archive))
        return fail_open(archive, file, path, "Reading ECD (end of central directory)", ZIPFILE_CORRUPT);
    parse_ecd(archive);
    if (is_zip64_archive(archive))
        return fail_open(archive, file, path, "Zip64 format not supported", ZIPFILE_UNSUPPORTED);
    // An archive without entries is refused here too, under the same message.
    if (archive->this_disk != archive->directory_disk ||
        archive->entries_this_disk != archive->entries_total || archive->entries_total == 0)
        return fail_open(archive, file, path, "Cannot span disks", ZIPFILE_UNSUPPORTED);
    // A directory said to reach past the end of the file cannot be read; say so before allocating it.
    if (uint64_t{archive->directory_offset} + archive->directory_size > static_cast<uint64_t>(length))
        return fail_open(archive, file, path, "Reading central directory", ZIPFILE_CORRUPT);
    if (std::fseek(file, archive->directory_offset, SEEK_SET) != 0)
        return fail_open(archive, file, path, "Seeking to central directory", ZIPFILE_CORRUPT);
    // malloc(0) may return null, which would look like a lack of memory, so at least one byte is
    // asked for.
    archive->directory =
        static_cast<uint8_t *>(std::malloc(archive->directory_size ? archive->directory_size : 1));
    if (archive->directory == nullptr) return fail_open(archive, file, path, nullptr, nullptr);
    if (std::fread(archive->directory, 1, archive->directory_size, file) != archive->directory_size)
        return fail_open(archive, file, path, "Reading central directory", ZIPFILE_CORRUPT);
    // The archive keeps its own copy of the path: the cache compares it, and zip_seek_data reopens
    // the file by it after a suspend.
    archive->path = strdup(path);
    if (archive->path == nullptr) return fail_open(archive, file, path, nullptr, nullptr);
    return archive;
}

// Walks the directory held in memory and does not touch the file. The result is the archive's
// single entry record: the next call overwrites it and frees its name, so a caller must copy what
// it wants to keep. Null means the end of the directory, a damaged entry or a lack of memory.
ZipDirEntry *zip_next_entry(ZipArchive *archive) {
    if (archive->directory_pos >= archive->directory_size) return nullptr;
    const uint32_t left = archive->directory_size - archive->directory_pos;
    if (left < DIRECTORY_HEADER_SIZE) {
        zip_report_error("Truncated header in central directory", ZIPFILE_CORRUPT, archive->path);
        return nullptr;
    }
    const uint8_t *p = archive->directory + archive->directory_pos;
    ZipDirEntry &e = archive->entry;
    e.signature = read_u32(p);
    // The two version fields are split into bytes: the low one is the version, the high one the
    // system.
    e.version_made_by = p[4];
    e.host_system = p[5];
    e.version_needed = p[6];
    e.system_needed = p[7];
    e.flags = read_u16(p + 8);
    e.compression_method = read_u16(p + 10);
    e.time = read_u16(p + 12);
    e.date = read_u16(p + 14);
    e.crc32 = read_u32(p + 16);
    e.compressed_size = read_u32(p + 20);
    e.uncompressed_size = read_u32(p + 24);
    e.name_length = read_u16(p + 28);
    e.extra_length = read_u16(p + 30);
    e.comment_length = read_u16(p + 32);
    e.disk_number_start = read_u16(p + 34);
    e.internal_attributes = read_u16(p + 36);
    e.external_attributes = read_u32(p + 38);
    e.local_header_offset = read_u32(p + 42);
    // Checked before the copy, so that the name is not read from beyond the directory buffer.
    if (DIRECTORY_HEADER_SIZE + e.name_length > left) {
        zip_report_error("Invalid filename length in directory", ZIPFILE_CORRUPT, archive->path);
        return nullptr;
    }
    // Frees the previous entry's name; on the first call it is null, which free accepts.
    std::free(e.name);
    // The name in the directory has no terminator, hence the extra byte.
    e.name = static_cast<char *>(std::malloc(e.name_length + 1u));
    if (e.name == nullptr) return nullptr;
    std::memcpy(e.name, p + DIRECTORY_HEADER_SIZE, e.name_length);
    e.name[e.name_length] = '\0';
    const uint64_t next = uint64_t{archive->directory_pos} + DIRECTORY_HEADER_SIZE + e.name_length +
                          e.extra_length + e.comment_length;
    // An extra field or comment that claims to reach past the directory ends the walk after this
    // entry, which is still returned. Otherwise the position moves on by the entry's full length,
    // for example 46 + 8 = 54 for an 8-letter name with nothing after it.
    archive->directory_pos =
        next < archive->directory_size ? static_cast<uint32_t>(next) : archive->directory_size;
    return &e;
}

// Takes null, and an archive that is only partly built or suspended. The archive comment needs no
// free of its own, as it lies inside ecd.
void zip_archive_close(ZipArchive *archive) {
    if (archive == nullptr) return;
    std::free(archive->entry.name);
    std::free(archive->directory);
    std::free(archive->ecd);
    if (archive->file != nullptr) std::fclose(archive->file);
    std::free(archive->path);
    std::free(archive);
}

// Restarts the walk of zip_next_entry; the file position plays no part in it.
void zip_rewind(ZipArchive *archive) {
    archive->directory_pos = 0;
}

// Gives the file handle back but keeps the directory and path, so a cached archive can still be
// searched. The next zip_seek_data opens the file again; a second suspend does nothing.
void zip_suspend(ZipArchive *archive) {
    if (archive->file != nullptr) std::fclose(archive->file);
    archive->file = nullptr;
}

// Leaves the file at the first byte of the member's data, reopening the file if needed. A failed
// reopening prints no message here.
int zip_seek_data(ZipArchive *archive, ZipDirEntry *entry) {
    if (archive->file == nullptr) {
        archive->file = osd_fopen_regular(archive->path, "rb");
        if (archive->file == nullptr) return -1;
    }
    if (std::fseek(archive->file, static_cast<long>(entry->local_header_offset), SEEK_SET) != 0) {
        zip_report_error("Seeking to header", ZIPFILE_CORRUPT, archive->path);
        return -1;
    }
    uint8_t header[LOCAL_HEADER_SIZE];
    if (std::fread(header, 1, sizeof header, archive->file) != sizeof header) {
        zip_report_error("Reading header", ZIPFILE_CORRUPT, archive->path);
        return -1;
    }
    // The name and extra lengths come from the local header, since its extra field may differ in
    // length from the directory's. With a header at 1000, a name of 8 and an extra field of 28,
    // the data starts at 1000 + 30 + 8 + 28 = 1066.
    const long data = static_cast<long>(entry->local_header_offset) + LOCAL_HEADER_SIZE +
                      read_u16(header + 26) + read_u16(header + 28);
    if (std::fseek(archive->file, data, SEEK_SET) != 0) {
        zip_report_error("Seeking to compressed data", ZIPFILE_CORRUPT, archive->path);
        return -1;
    }
    return 0;
}

// Reads the whole member; `buffer` must hold uncompressed_size bytes. Returns 0, -1 when seeking
// or reading fails, -2 for an unsupported format and -3 for bad sizes or failed inflation.
int zip_read_entry(ZipArchive *archive, ZipDirEntry *entry, uint8_t *buffer) {
    const int checked = check_entry(archive, entry);
    return checked != 0 ? checked : read_checked_entry(archive, entry, buffer, entry->uncompressed_size);
}

// Gives the data as it lies in the file, without inflating it and without check_entry. `buffer`
// must hold compressed_size bytes.
int zip_read_raw(ZipArchive *archive, ZipDirEntry *entry, uint8_t *buffer) {
    if (zip_seek_data(archive, entry) != 0) return -1;
    if (std::fread(buffer, 1, entry->compressed_size, archive->file) != entry->compressed_size) {
        zip_report_error("Reading compressed data", ZIPFILE_CORRUPT, archive->path);
        return -1;
    }
    return 0;
}

ZipArchive *zip_cache_open(const char *path) {
    for (int i = 0; i < ZIP_CACHE_SIZE; ++i) {
        ZipArchive *archive = zip_cache[i];
        if (archive == nullptr || std::strcmp(archive->path, path) != 0) continue;
        // A cached archive still stands where its last search stopped; without this the next
        // search would miss the entries before that point.
        zip_rewind(archive);
        // Moves the more recently used archives down one slot over the hit's old place. A hit in
        // slot 0 moves nothing.
        for (int k = i; k > 0; --k)
            zip_cache[k] = zip_cache[k - 1];
        zip_cache[0] = archive;
        return archive;
    }
    // The new archive is opened before the oldest is closed, so a failed open leaves the cache as
    // it was.
    ZipArchive *archive = zip_archive_open(path);
    if (archive == nullptr) return nullptr;
    zip_archive_close(zip_cache[ZIP_CACHE_SIZE - 1]);
    for (int k = ZIP_CACHE_SIZE - 1; k > 0; --k)
        zip_cache[k] = zip_cache[k - 1];
    zip_cache[0] = archive;
    return archive;
}

// Takes the archive out and closes the gap, which keeps the empty slots at the tail, then frees
// it. The caller's pointer and any entry from it are invalid afterwards.
void zip_cache_discard(ZipArchive *archive) {
    for (int i = 0; i < ZIP_CACHE_SIZE; ++i) {
        if (zip_cache[i] != archive) continue;
        for (int k = i; k + 1 < ZIP_CACHE_SIZE; ++k)
            zip_cache[k] = zip_cache[k + 1];
        zip_cache[ZIP_CACHE_SIZE - 1] = nullptr;
        break;
    }
    zip_archive_close(archive);
}

// Returns 0 and a malloc'ed buffer that the caller must free, or -1 with the outputs untouched.
// The buffer holds at most `limit` bytes while *length is the member's full size: with a limit of
// 65536, a member of 131072 bytes gives 65536 bytes and a length of 131072.
int zip_load_file(const char *zip_path, const char *filename, uint8_t **buffer, unsigned int *length,
                  unsigned int limit, uint32_t *crc) {
    ZipArchive *archive = zip_cache_open(zip_path);
    if (archive == nullptr) return -1;
    while (ZipDirEntry *entry = zip_next_entry(archive)) {
        // Both tests run on each entry in one pass, so the first entry that fits either way is
        // taken.
        if (!short_name_matches(entry, filename) && !crc_name_matches(entry, filename)) continue;
        const uint32_t wanted = entry->uncompressed_size < limit ? entry->uncompressed_size : limit;
        uint8_t *data = nullptr;
        // `data` stays null both when the check fails and when memory runs out, and one branch
        // handles the two. An empty member still gets one byte, so its null test works.
        if (check_entry(archive, entry) == 0) data = static_cast<uint8_t *>(std::malloc(wanted ? wanted : 1));
        if (data == nullptr || read_checked_entry(archive, entry, data, wanted) != 0) {
            std::free(data);
            // A failed archive is dropped from the cache, so the next request reads its directory
            // from disk again.
            zip_cache_discard(archive);
            return -1;
        }
        *buffer = data;
        *length = entry->uncompressed_size;
        // This is the checksum the directory states, not one computed from the loaded data.
        if (crc != nullptr) *crc = entry->crc32;
        zip_suspend(archive);
        return 0;
    }
    zip_suspend(archive);
    return -1;
}

// *crc works both ways: on entry it is the checksum to fall back on, or 0 for none; on success it
// becomes the found member's. On failure *length and *crc keep their values.
int zip_find_checksum(const char *zip_path, const char *filename, unsigned int *length, unsigned int *crc) {
    ZipArchive *archive = zip_cache_open(zip_path);
    if (archive == nullptr) return -1;
    ZipDirEntry *entry;
    // The name is tried on the whole directory first, so a member with the right name wins over an
    // earlier one with the right checksum.
    while ((entry = zip_next_entry(archive)) != nullptr && !short_name_matches(entry, filename)) {
    }
    if (entry == nullptr && *crc != 0) {
        zip_suspend(archive);
        // The first pass ran to the end, so the second must start over.
        zip_rewind(archive);
        while ((entry = zip_next_entry(archive)) != nullptr && entry->crc32 != *crc) {
        }
    }
    // Closing the file leaves `entry` valid, as it lives in the archive, which stays cached.
    zip_suspend(archive);
    if (entry == nullptr) return -1;
    *length = entry->uncompressed_size;
    *crc = entry->crc32;
    return 0;
}

// Pass 0 to start and the previous result to go on: a block may be fed in pieces and gives the
// same value as in one call. The nine characters "123456789" give 0xcbf43926. A null buffer
// returns 0, the start value; a length of 0 returns `crc` unchanged.
uint32_t crc32_accumulate(uint32_t crc, const void *buffer, unsigned int length) {
    if (buffer == nullptr) return 0;
    const auto *p = static_cast<const uint8_t *>(buffer);
    // Undoes the inversion at the end of the previous call, or sets all bits when starting from 0.
    uint32_t c = crc ^ 0xffffffffu;
    // The register's low byte, combined with the data byte, picks the table entry that stands for
    // eight single-bit steps.
    auto step = [&c](uint8_t byte) { c = CRC32_TABLE[(c ^ byte) & 0xff] ^ (c >> 8); };
    // Eight bytes a pass cut down the loop tests; the loop below takes the 0 to 7 left. A length
    // of 19 makes two passes and leaves 3 bytes.
    for (; length >= 8; length -= 8, p += 8) {
        step(p[0]);
        step(p[1]);
        step(p[2]);
        step(p[3]);
        step(p[4]);
        step(p[5]);
        step(p[6]);
        step(p[7]);
    }
    for (; length != 0; --length)
        step(*p++);
    return c ^ 0xffffffffu;
}

// The 256 entries are constant and stay valid for the whole run; the caller must not free them.
const uint32_t *crc32_table_address() {
    return CRC32_TABLE.data();
}

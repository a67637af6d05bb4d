// Zip archives as ROM sets are kept in them: the end record, the central directory, stored and deflated
// members, lookup by name or by CRC-32 through a two-archive cache; and the one CRC-32 routine.
#pragma once

#include <cstdint>
#include <cstdio>

struct ZipDirEntry {
    uint32_t signature;
    uint8_t version_made_by;
    uint8_t host_system;
    uint8_t version_needed;
    uint8_t system_needed;
    uint16_t flags;
    uint16_t compression_method;
    uint16_t time;
    uint16_t date;
    uint32_t crc32;
    uint32_t compressed_size;
    uint32_t uncompressed_size;
    uint16_t name_length;
    uint16_t extra_length;
    uint16_t comment_length;
    uint16_t disk_number_start;
    uint16_t internal_attributes;
    uint32_t external_attributes;
    uint32_t local_header_offset;
    char *name;
};

struct ZipArchive {
    char *path;
    FILE *file;
    long length;
    uint8_t *ecd;
    uint32_t ecd_length;
    uint8_t *directory;
    uint32_t directory_pos;
    ZipDirEntry entry;
    uint32_t end_signature;
    uint16_t this_disk;
    uint16_t directory_disk;
    uint16_t entries_this_disk;
    uint16_t entries_total;
    uint32_t directory_size;
    uint32_t directory_offset;
    uint16_t comment_length;
    const uint8_t *comment;
};

constexpr int ZIP_CACHE_SIZE = 2;

ZipArchive *zip_archive_open(const char *path);
ZipDirEntry *zip_next_entry(ZipArchive *archive);
void zip_archive_close(ZipArchive *archive);
void zip_rewind(ZipArchive *archive);
void zip_suspend(ZipArchive *archive);
int zip_seek_data(ZipArchive *archive, ZipDirEntry *entry);
int zip_read_entry(ZipArchive *archive, ZipDirEntry *entry, uint8_t *buffer);
int zip_read_raw(ZipArchive *archive, ZipDirEntry *entry, uint8_t *buffer);
ZipArchive *zip_cache_open(const char *path);
void zip_cache_discard(ZipArchive *archive);
// Loads a member into a new buffer: its size in `length`, and in the buffer its first min(size, limit)
// bytes, so a member that claims far more than the caller can use is never decoded in full. `crc`, when
// given, receives the member's CRC-32 as the archive's directory records it.
int zip_load_file(const char *zip_path, const char *filename, uint8_t **buffer, unsigned int *length,
                  unsigned int limit = 0xffffffffu, uint32_t *crc = nullptr);
int zip_find_checksum(const char *zip_path, const char *filename, unsigned int *length, unsigned int *crc);
void zip_report_error(const char *detail, const char *user_text, const char *zip_path);

uint32_t crc32_accumulate(uint32_t crc, const void *buffer, unsigned int length);
const uint32_t *crc32_table_address();

// A zip archive of one deflated member that inflates to a great many zero bytes from very few: a fully
// flushed block of one mebibyte of zeros (which starts afresh, so copies of it may follow each other) again
// and again, then an empty final block. Made in a moment, whatever size the member claims.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

namespace test_files {

inline void put_le(std::string &out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++)
        out.push_back(char((value >> (8 * i)) & 0xff));
}

// The CRC-32 of `mebibytes` MiB of zeros.
inline uint32_t zip_bomb_crc(uint32_t mebibytes) {
    const std::string zeros(1 << 20, '\0');
    const uLong one = crc32(0, reinterpret_cast<const Bytef *>(zeros.data()), uInt(zeros.size()));
    uLong crc = 0;
    for (uint32_t i = 0; i < mebibytes; i++)
        crc = crc32_combine(crc, one, z_off_t(zeros.size()));
    return uint32_t(crc);
}

// `mebibytes` MiB of zeros as the member `name`; the archive's directory gives the true size and CRC-32.
inline std::string zip_bomb(const std::string &name, uint32_t mebibytes) {
    const std::string zeros(1 << 20, '\0');
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string block(1 << 16, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.data()));
    z.avail_in = uInt(zeros.size());
    z.next_out = reinterpret_cast<Bytef *>(block.data());
    z.avail_out = uInt(block.size());
    deflate(&z, Z_FULL_FLUSH);
    block.resize(block.size() - z.avail_out);
    deflateEnd(&z);
    std::string data;
    for (uint32_t i = 0; i < mebibytes; i++)
        data += block;
    data += std::string("\x03\x00", 2); // a final fixed-code block holding only its end code

    const uint32_t crc = zip_bomb_crc(mebibytes);
    const uint32_t size = mebibytes << 20;

    auto header = [&](uint32_t signature, bool central) {
        std::string h;
        put_le(h, signature, 4);
        if (central) put_le(h, 20, 2); // made by
        put_le(h, 20, 2);              // needed to extract
        put_le(h, 0, 2);               // flags
        put_le(h, 8, 2);               // deflated
        put_le(h, 0, 4);               // time and date
        put_le(h, crc, 4);
        put_le(h, uint32_t(data.size()), 4);
        put_le(h, size, 4);
        put_le(h, uint32_t(name.size()), 2);
        put_le(h, 0, 2); // extra field
        if (central) {
            put_le(h, 0, 2); // comment
            put_le(h, 0, 2); // disk
            put_le(h, 0, 2); // internal attributes
            put_le(h, 0, 4); // external attributes
            put_le(h, 0, 4); // local header at the start
        }
        return h + name;
    };
    std::string zip = header(0x04034b50, false) + data;
    const std::string directory = header(0x02014b50, true);
    const uint32_t directory_offset = uint32_t(zip.size());
    zip += directory;
    put_le(zip, 0x06054b50, 4);
    put_le(zip, 0, 4); // disks
    put_le(zip, 1, 2);
    put_le(zip, 1, 2);
    put_le(zip, uint32_t(directory.size()), 4);
    put_le(zip, directory_offset, 4);
    put_le(zip, 0, 2); // comment
    return zip;
}

} // namespace test_files

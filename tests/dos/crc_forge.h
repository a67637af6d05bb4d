// Files with any wanted CRC-32: the four bytes at their end are chosen to give it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "../file_helpers.h"

namespace crc_forge {

// `body` followed by the four bytes that give the whole the CRC-32 `crc`. Each table entry has its own
// top byte, so working back from the wanted register value picks the table index of each of the four
// steps; working forward from the body's register then gives the bytes that select those indices.
inline std::string with_crc32(const std::string &body, uint32_t crc) {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    auto index_with_top_byte = [&](uint32_t top) {
        for (uint32_t i = 0; i < 256; i++)
            if ((table[i] >> 24) == top) return i;
        return 0u;
    };
    uint32_t index[4];
    uint32_t reg = ~crc;
    for (int k = 3; k >= 0; k--) {
        index[k] = index_with_top_byte(reg >> 24);
        reg = (reg ^ table[index[k]]) << 8;
    }
    std::string bytes = body;
    reg = ~test_files::reference_crc32(body);
    for (uint32_t i : index) {
        bytes += char((reg ^ i) & 0xff);
        reg = (reg >> 8) ^ table[i];
    }
    return bytes;
}

// A file of `length` bytes (at least 4) with the CRC-32 `crc`.
inline std::string bytes_with_crc32(size_t length, uint32_t crc, uint32_t seed = 1) {
    return with_crc32(test_files::pattern_bytes(length - 4, seed), crc);
}

} // namespace crc_forge

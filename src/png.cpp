// The PNG reader: chunk reading and checking, inflation and unfiltering of the image data, and the turn
// of a palette image into an artwork bitmap. Every length a file states is checked before it is used.
#include "png.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver.h"
#include "errorlog.h"
#include "inflate.h"
#include "osdepend.h"
#include "zip.h"

namespace {

constexpr uint8_t PNG_SIGNATURE[8] = {137, 80, 78, 71, 13, 10, 26, 10};
// The zlib wrapper around the deflate data: a 2-byte header and the 4-byte Adler-32 trailer.
constexpr uint32_t ZLIB_HEADER = 2, ZLIB_TRAILER = 4;
// Far above any artwork; they keep the buffers that a file's stated size asks for within reason.
constexpr uint64_t MAX_IMAGE_BYTES = 1u << 26;
constexpr uint64_t MAX_IMAGE_PIXELS = 1u << 24;
// Chunk data is read in steps of this size, so a length a file states but does not hold allocates little.
constexpr uint32_t READ_STEP = 1u << 16;

// The seven passes of an interlaced image: first column and row, column and row step.
struct Pass {
    uint32_t x, y, dx, dy;
};
// The second entry, for example, starts at column 4 of row 0 and takes every eighth column of
// every eighth row.
constexpr Pass ADAM7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// The bytes are widened before the shift because a promoted signed int could not hold a top byte
// of 128 or more shifted by 24.
uint32_t be32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// An unknown colour type counts as 0 samples. That makes its row size 0, which png_inflate_idat
// refuses, so no separate check of the type is needed there.
int samples_per_pixel(int color_type) {
    switch (color_type) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
    }
}

// Rows are padded to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes. The 64-bit
// arithmetic holds the result for any 32-bit width.
uint64_t row_bytes_for(uint64_t width, const PngImageInfo *info) {
    return (width * info->bit_depth * uint64_t(samples_per_pixel(info->color_type)) + 7) / 8;
}

// The sub-images the data is made of: one, or the non-empty passes of an interlaced image.
template <typename F> void for_each_sub_image(const PngImageInfo *info, F &&f) {
    if (info->interlace_method == 0) {
        f(uint64_t(info->height), row_bytes_for(info->width, info));
        return;
    }
    for (const Pass &p : ADAM7) {
        // The division rounds up, since a pass also takes a pixel from an incomplete step. At
        // width 5 the second pass has (5 - 4 + 7) / 8 = 1 column; at width 4 it has none, and the
        // comparison keeps the unsigned subtraction from wrapping.
        const uint64_t w = info->width > p.x ? (info->width - p.x + p.dx - 1) / p.dx : 0;
        const uint64_t h = info->height > p.y ? (info->height - p.y + p.dy - 1) / p.dy : 0;
        if (w != 0 && h != 0) f(h, row_bytes_for(w, info));
    }
}

// Reads exactly `length` bytes into a new heap buffer with one spare byte for a terminating NUL.
uint8_t *read_chunk_data(OsdFile *file, uint32_t length, bool *short_read) {
    *short_read = false;
    // The spare byte also makes the buffer of an empty chunk a real allocation, so a null result
    // means failure and not a length of 0.
    uint8_t *data = static_cast<uint8_t *>(std::malloc(std::min(length, READ_STEP) + size_t(1)));
    if (data == nullptr) return nullptr;
    uint32_t have = 0, room = std::min(length, READ_STEP);
    while (have < length) {
        if (have == room) {
            // Doubles the room until the rest fits, comparing by subtraction so that nothing
            // overflows. A length of 200000 goes from 65536 to 131072 and then straight to 200000.
            room = length - room > room ? room * 2 : length;
            auto *grown = static_cast<uint8_t *>(std::realloc(data, size_t(room) + 1));
            // A failed realloc leaves the old block allocated, so it has to be freed here.
            if (grown == nullptr) {
                std::free(data);
                return nullptr;
            }
            data = grown;
        }
        // A read that returns fewer bytes than asked for is continued; a result of 0 or less ends
        // the attempt. The conversion to int holds because png_read_chunks has refused lengths
        // above 2^31 - 1.
        const int got = osd_fread(file, data + have, int(room - have));
        if (got <= 0) {
            *short_read = true;
            // Null is returned here as well as when memory runs out; short_read tells the caller
            // which message to print.
            std::free(data);
            return nullptr;
        }
        have += uint32_t(got);
    }
    data[length] = '\0';
    return data;
}

// On failure the value is left as it was.
bool read_be32(OsdFile *file, uint32_t *value) {
    uint8_t bytes[4];
    if (osd_fread(file, bytes, 4) != 4) return false;
    *value = be32(bytes);
    return true;
}

// Fixed sizes of the chunks whose fields are read; 0 for chunks of any size.
uint32_t fixed_length(const char *type) {
    if (std::strcmp(type, "IHDR") == 0) return 13;
    if (std::strcmp(type, "gAMA") == 0) return 4;
    if (std::strcmp(type, "pHYs") == 0) return 9;
    if (std::strcmp(type, "tIME") == 0) return 7;
    return 0;
}

bool length_is_valid(const char *type, uint32_t length) {
    // handle_chunk reads its fields at fixed positions without looking at the length, so this test
    // is what keeps those reads inside the data. A result of 0 means that no fixed size applies.
    if (const uint32_t fixed = fixed_length(type)) return length == fixed;
    // The palette and transparency table of a palette image hold at most 256 entries.
    if (std::strcmp(type, "PLTE") == 0) return length % 3 == 0 && length <= 768;
    if (std::strcmp(type, "tRNS") == 0) return length <= 256;
    return true;
}

// Taking the pointer by reference lets it be cleared, so a second release of the same field does
// nothing.
void release(uint8_t *&p) {
    std::free(p);
    p = nullptr;
}

// Joins the image-data chunks in file order, since one compressed stream may be spread over
// several of them. The first call finds a null pointer, which realloc treats like malloc. The
// extra byte keeps the request above 0 for an empty chunk.
bool append_image_data(PngImageInfo *info, uint8_t *data, uint32_t length) {
    if (uint64_t(info->image_data_length) + length > MAX_IMAGE_BYTES) return false;
    auto *grown =
        static_cast<uint8_t *>(std::realloc(info->image_data, size_t(info->image_data_length) + length + 1));
    // The earlier data is still owned by info after a failure and is freed with its other buffers.
    // The chunk's own data stays the caller's in both cases.
    if (grown == nullptr) return false;
    info->image_data = grown;
    std::memcpy(grown + info->image_data_length, data, length);
    info->image_data_length += length;
    return true;
}

// Handles one checked chunk; false ends reading with failure. The data is taken over or freed.
bool handle_chunk(PngImageInfo *info, const char *type, uint8_t *data, uint32_t length) {
    if (std::strcmp(type, "IHDR") == 0) {
        // The length check has guaranteed 13 bytes, so data[12] exists. The values are stored as
        // they come; size and format are judged later, in png_inflate_idat and
        // png_to_artwork_bitmap.
        info->width = be32(data);
        info->height = be32(data + 4);
        info->bit_depth = data[8];
        info->color_type = data[9];
        info->compression_method = data[10];
        info->filter_method = data[11];
        info->interlace_method = data[12];
        logerror("PNG IHDR information:\n");
        logerror("Width: %i, Height: %i\n", int(info->width), int(info->height));
        logerror("Bit depth %i, color type: %i\n", info->bit_depth, info->color_type);
        logerror("Compression method: %i, filter: %i, interlace: %i\n", info->compression_method,
                 info->filter_method, info->interlace_method);
    } else if (std::strcmp(type, "PLTE") == 0) {
        // A repeated palette chunk replaces the earlier one, which has to be freed first. The
        // early return skips the free at the end because info now owns the data.
        std::free(info->palette);
        info->palette = data;
        info->palette_count = int(length / 3);
        logerror("%i palette entries\n", info->palette_count);
        return true;
    } else if (std::strcmp(type, "IDAT") == 0) {
        const bool kept = append_image_data(info, data, length);
        std::free(data);
        if (!kept) logerror("Out of memory\n");
        return kept;
    } else if (std::strcmp(type, "tRNS") == 0) {
        // The same takeover as for the palette: the old table goes and info keeps the new one.
        std::free(info->transparency);
        info->transparency = data;
        info->transparency_count = int(length);
        logerror("%i transparent palette entries\n", info->transparency_count);
        return true;
    } else if (std::strcmp(type, "gAMA") == 0) {
        // The file holds the gamma as a whole number of hundred-thousandths, so 45455 becomes
        // 0.45455.
        info->source_gamma = be32(data) * 0.00001;
        logerror("Source gamma: %f\n", info->source_gamma);
    } else if (std::strcmp(type, "pHYs") == 0) {
        info->x_pixels_per_unit = be32(data);
        info->y_pixels_per_unit = be32(data + 4);
        info->unit = data[8];
        logerror("Pixel per unit, X axis: %i\n", int(info->x_pixels_per_unit));
        logerror("Pixel per unit, Y axis: %i\n", int(info->y_pixels_per_unit));
        logerror(info->unit == 1 ? "Unit is meter\n" : "Unit is unknown\n");
    } else if (std::strcmp(type, "tEXt") == 0) {
        // The data ends in a NUL of our own; a keyword without its NUL has no text.
        const size_t keyword = std::strlen(reinterpret_cast<char *>(data));
        logerror("Keyword: %s\n", reinterpret_cast<char *>(data));
        logerror("Text: %s\n", keyword < length ? reinterpret_cast<char *>(data) + keyword + 1 : "");
    } else if (std::strcmp(type, "tIME") == 0) {
        logerror("Image last-modification time: %i/%i/%i (%i:%i:%i) GMT\n", data[0] << 8 | data[1], data[2],
                 data[3], data[4], data[5], data[6]);
    } else if (std::strcmp(type, "IEND") != 0) {
        // An unknown chunk is logged and skipped, so it does not make the image fail.
        logerror("Ignoring unsupported chunk name %s\n", type);
    }
    std::free(data);
    return true;
}

// Undoes filter method 0 on `rows` rows of `row_bytes` bytes, each after its filter byte.
void unfilter(const uint8_t *in, uint8_t *out, uint64_t rows, uint64_t row_bytes, int bpp) {
    for (uint64_t y = 0; y < rows; y++) {
        const int filter = *in++;
        // Rows are written without their filter bytes, so the output falls one byte further behind
        // the input with each row. The row above is therefore found exactly row_bytes back in the
        // output.
        uint8_t *row = out + y * row_bytes;
        const uint8_t *above = y > 0 ? row - row_bytes : nullptr;
        if (filter > 4) logerror("Unknown filter type %i\n", filter);
        for (uint64_t i = 0; i < row_bytes; i++) {
            // The neighbours come from the output, where they are already restored, so the bytes
            // have to be handled from left to right and the rows from top to bottom. The first bpp
            // bytes have no left neighbour and use 0, as the first row does for the one above.
            const int left = i >= uint64_t(bpp) ? row[i - bpp] : 0;
            const int up = above != nullptr ? above[i] : 0;
            const int upper_left = above != nullptr && i >= uint64_t(bpp) ? above[i - bpp] : 0;
            // An unknown filter keeps this 0, so its bytes are copied unchanged.
            int prediction = 0;
            switch (filter) {
            case 1: prediction = left; break;
            case 2: prediction = up; break;
            case 3: prediction = (left + up) >> 1; break;
            case 4: {
                // The neighbour closest to left + up - upper_left predicts the byte, with ties
                // going to left, then up. For left 100, up 50 and upper left 60, p is 90 and the
                // distances are 10, 40 and 30, so left wins.
                const int p = left + up - upper_left;
                const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upper_left);
                prediction = pa <= pb && pa <= pc ? left : pb <= pc ? up : upper_left;
                break;
            }
            default: break;
            }
            // The sum wraps at 256, as the filters require: 200 + 100 is stored as 44.
            row[i] = uint8_t(in[i] + prediction);
        }
        in += row_bytes;
    }
}

// Works on a half-filled info too, as long as the pointers are either null or heap blocks. The
// counts are cleared with the tables so that no caller indexes a freed one.
void free_info(PngImageInfo *info) {
    release(info->palette);
    release(info->transparency);
    release(info->image_data);
    release(info->filtered);
    release(info->image);
    info->palette_count = info->transparency_count = 0;
}

} // namespace

// Expects the file just after the signature and returns 1 once the end chunk has been handled. On
// failure the buffers gathered so far stay in info, and the caller has to free them.
int png_read_chunks(OsdFile *file, PngImageInfo *info) {
    for (;;) {
        uint32_t length = 0, stored_crc = 0;
        // The fifth byte stays 0, so the four-letter type can be compared and logged as a string.
        char type[5] = {};
        if (!read_be32(file, &length)) {
            logerror("Unexpected EOF in PNG\n");
            return 0;
        }
        if (osd_fread(file, type, 4) != 4) {
            logerror("Unexpected EOF in PNG file\n");
            return 0;
        }
        // A chunk is at most 2^31 - 1 bytes long; the fields a chunk is read for need their exact size.
        if (length > 0x7fffffffu || !length_is_valid(type, length)) {
            logerror("Invalid length %u of PNG chunk %s\n", length, type);
            return 0;
        }
        bool short_read = false;
        uint8_t *data = read_chunk_data(file, length, &short_read);
        if (data == nullptr) {
            logerror(short_read ? "Unexpected EOF in PNG file\n" : "Out of memory\n");
            return 0;
        }
        if (!read_be32(file, &stored_crc)) {
            std::free(data);
            logerror("Unexpected EOF in PNG\n");
            return 0;
        }
        // The checksum runs over the type and the data but not the length, which is why the second
        // call continues from the result of the first.
        const uint32_t crc = crc32_accumulate(crc32_accumulate(0, type, 4), data, length);
        if (crc != stored_crc) {
            std::free(data);
            logerror("CRC check failed while reading PNG chunk %s\n", type);
            logerror("Found: %08X  Expected: %08X\n", crc, stored_crc);
            return 0;
        }
        logerror("Reading PNG chunk %s\n", type);
        const bool end = std::strcmp(type, "IEND") == 0;
        // The data belongs to handle_chunk from here on, whatever it returns, and must not be
        // freed again.
        if (!handle_chunk(info, type, data, length)) return 0;
        if (end) return 1;
    }
}

int png_inflate_idat(PngImageInfo *info) {
    // The distance to the left neighbour in unfilter is at least one byte: 4-bit palette pixels
    // give 4 / 8 = 0 and are raised to 1, while 8-bit RGB gives 3.
    info->bytes_per_pixel = std::max(1, info->bit_depth * samples_per_pixel(info->color_type) / 8);
    const uint64_t row_bytes = row_bytes_for(info->width, info);
    info->row_bytes = uint32_t(std::min<uint64_t>(row_bytes, UINT32_MAX));
    // The order matters. Once the pixel count is known to be small, the byte product after it
    // cannot overflow 64 bits, which it could for an arbitrary width and height.
    const bool sized = row_bytes != 0 && info->height != 0 &&
                       uint64_t(info->width) * info->height <= MAX_IMAGE_PIXELS &&
                       (row_bytes + 2) * info->height <= MAX_IMAGE_BYTES;
    // Counts the exact number of bytes the stream should unpack to. An 8 by 8 image at 8 bits has
    // 15 rows over its seven passes and so needs 64 + 15 = 79 bytes, against 72 without interlace.
    // It stays 0 for a refused size.
    uint64_t inflated = 0;
    if (sized)
        for_each_sub_image(info, [&](uint64_t rows, uint64_t bytes) { inflated += (bytes + 1) * rows; });
    // An interlaced image's passes hold more filter bytes than its rows would.
    const uint64_t buffer = std::max(inflated, (row_bytes + 2) * info->height);
    // The tests below form a chain in which a later one relies on those before it: the size is
    // accepted before memory is requested, and the data length is compared before the wrapper's
    // bytes are subtracted, which would otherwise wrap.
    int result = 0;
    if (!sized || buffer > MAX_IMAGE_BYTES) {
        logerror("Unsupported PNG image size %u x %u\n", unsigned(info->width), unsigned(info->height));
    } else if ((info->filtered = static_cast<uint8_t *>(std::malloc(size_t(buffer)))) == nullptr) {
        logerror("Out of memory\n");
    } else if (info->image_data_length < ZLIB_HEADER + ZLIB_TRAILER ||
               inflate_from_memory(info->image_data + ZLIB_HEADER,
                                   info->image_data_length - ZLIB_HEADER - ZLIB_TRAILER, info->filtered,
                                   unsigned(inflated)) != 0) {
        // Data shorter than the zlib header and trailer holds no image.
        logerror("Error inflating compressed PNG data\n");
        release(info->filtered);
    } else {
        result = 1;
    }
    // The compressed data is given up on success and failure alike, so this step can run just once
    // per file.
    release(info->image_data);
    info->image_data_length = 0;
    return result;
}

// Needs the filtered rows and bytes_per_pixel that png_inflate_idat leaves behind. The filter
// bytes are not counted in the size, which makes the image smaller than the inflated data.
int png_unfilter_rows(PngImageInfo *info) {
    uint64_t size = 0;
    for_each_sub_image(info, [&](uint64_t rows, uint64_t row_bytes) { size += rows * row_bytes; });
    info->image = static_cast<uint8_t *>(std::malloc(size_t(size)));
    if (info->image == nullptr) {
        logerror("Out of memory\n");
        return 0;
    }
    info->image_length = uint32_t(size);
    // An interlaced image is unfiltered pass by pass, each pass's rows one after the other.
    const uint8_t *in = info->filtered;
    // Both pointers move on by one sub-image at a time, the input by one more byte per row than
    // the output.
    uint8_t *out = info->image;
    for_each_sub_image(info, [&](uint64_t rows, uint64_t row_bytes) {
        unfilter(in, out, rows, row_bytes, info->bytes_per_pixel);
        in += (row_bytes + 1) * rows;
        out += row_bytes * rows;
    });
    return 1;
}

int png_open_and_read(const char *file_name, PngImageInfo *info) {
    // The pointers are overwritten without being freed, so info must not own buffers from an
    // earlier file. The zero sizes also matter: a file without a header chunk keeps them and is
    // then refused by png_inflate_idat.
    info->palette_count = info->transparency_count = 0;
    info->palette = info->transparency = nullptr;
    info->image_data = info->filtered = info->image = nullptr;
    info->image_data_length = info->image_length = 0;
    info->width = info->height = 0;
    info->bit_depth = info->color_type = info->interlace_method = 0;

    OsdFile *file =
        osd_fopen(current_game != nullptr ? current_game->name : nullptr, file_name, OSD_FILE_ARTWORK, 0);
    if (file == nullptr) {
        logerror("Unable to open PNG %s\n", file_name);
        return 0;
    }
    uint8_t signature[8];
    if (osd_fread(file, signature, 8) != 8) {
        logerror("Unable to read PNG signature (EOF)\n");
        osd_fclose(file);
        return 0;
    }
    if (std::memcmp(signature, PNG_SIGNATURE, 8) != 0) {
        // Eight bytes make 16 digits and a NUL. Each call writes two digits and a NUL, which the
        // next call overwrites.
        char found[17], expected[17];
        for (int i = 0; i < 8; i++) {
            std::snprintf(found + 2 * i, 3, "%02X", signature[i]);
            std::snprintf(expected + 2 * i, 3, "%02X", PNG_SIGNATURE[i]);
        }
        logerror("PNG signature mismatch found: %s expected: %s\n", found, expected);
        osd_fclose(file);
        return 0;
    }
    const int read = png_read_chunks(file, info);
    osd_fclose(file);
    // The steps run in this order and stop at the first failure. After a failure info owns no
    // buffer; after success it keeps the image, the palette and the transparency table.
    if (!read || !png_inflate_idat(info) || !png_unfilter_rows(info)) {
        free_info(info);
        return 0;
    }
    release(info->filtered);
    return 1;
}

// On success the caller gets the bitmap, while info still owns the palette and transparency table.
// On failure the bitmap is null and info owns nothing.
int png_to_artwork_bitmap(const char *file_name, EmuBitmap **bitmap, PngImageInfo *info) {
    *bitmap = nullptr;
    if (!png_open_and_read(file_name, info)) return 0;
    const int depth = info->bit_depth;
    bool refused = true;
    if (depth > 8)
        logerror("Unsupported bit depth %i (8 bit max.)\n", depth);
    else if (info->color_type != 3)
        logerror("Unsupported color type %i (has to be 3)\n", info->color_type);
    else if (info->interlace_method != 0)
        logerror("Interlace unsupported\n");
    else if (depth != 1 && depth != 2 && depth != 4 && depth != 8)
        logerror("Invalid bit depth %i of a palette image\n", depth);
    else
        refused = false;
    if (refused) {
        free_info(info);
        return 0;
    }

    const uint32_t width = info->width, height = info->height;
    // png_inflate_idat has limited the pixel count, so the product is small and at least 1.
    auto *pixels = static_cast<uint8_t *>(std::malloc(size_t(width) * height));
    if (pixels == nullptr) {
        logerror("Out of memory\n");
        free_info(info);
        return 0;
    }
    // Each byte holds 8 / depth pixels, the first in the highest bits; every row starts on a new byte.
    const int per_byte = 8 / depth, mask = (1 << depth) - 1;
    // Remembers the first pixel value beyond the palette, for the message after the loop. Without
    // a palette chunk the count is 0, so the first pixel already sets it.
    int outside = -1;
    for (uint32_t y = 0; y < height; y++) {
        const uint8_t *row = info->image + size_t(y) * info->row_bytes;
        for (uint32_t x = 0; x < width; x++) {
            // At depth 2, pixel 5 is the second one in byte 1: 5 % 4 + 1 = 2, so the shift is 8 -
            // 4 = 4 and the mask keeps bits 5 and 4.
            const int shift = 8 - depth * int(x % per_byte + 1);
            const int value = row[x / per_byte] >> shift & mask;
            if (value >= info->palette_count && outside < 0) outside = value;
            pixels[size_t(y) * width + x] = uint8_t(value);
        }
    }
    release(info->image);
    // One bad pixel refuses the whole image, so the bitmap made below holds valid palette indexes,
    // as png_drop_unused_pens expects.
    if (outside >= 0) {
        logerror("PNG pixel value %i outside the palette of %i entries\n", outside, info->palette_count);
        std::free(pixels);
        free_info(info);
        return 0;
    }

    EmuBitmap *out = osd_alloc_bitmap(int(width), int(height), 8);
    if (out == nullptr) {
        logerror("Unable to allocate memory for artwork\n");
        std::free(pixels);
        free_info(info);
        return 0;
    }
    const uint32_t orientation = active_machine->orientation;
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            // The swap comes first, so the flips count from the bitmap's own height and width.
            // With swap and horizontal flip, the pixel at x = 3, y = 0 goes to row 3 and the last
            // column.
            int row = int(y), column = int(x);
            if (orientation & ORIENT_SWAP_XY) std::swap(row, column);
            if (orientation & ORIENT_FLIP_Y) row = out->height - 1 - row;
            if (orientation & ORIENT_FLIP_X) column = out->width - 1 - column;
            out->line[row][column] = pixels[size_t(y) * width + x];
        }
    }
    std::free(pixels);
    *bitmap = out;
    return 1;
}

// Counts how often the bitmap uses each pen, packs the used ones together and renumbers the pixels
// to match. The bitmap and info have to come from the same image.
void png_drop_unused_pens(PngImageInfo *info, EmuBitmap *bitmap) {
    int used[256] = {};
    for (int y = 0; y < bitmap->height; y++)
        for (int x = 0; x < bitmap->width; x++)
            used[bitmap->line[y][x]]++;
    const int palette_count = std::min(info->palette_count, 256);
    const int transparency_count = std::min(info->transparency_count, 256);
    uint8_t palette[256 * 3], transparency[256], new_index[256] = {};
    int kept = 0, kept_transparent = 0;
    // Used pens keep their order, so the transparent ones, which lie at the start of the palette,
    // stay at its start and still match their table. With four pens, two of them transparent, and
    // pens 1 and 3 in use, 1 becomes 0, 3 becomes 1 and one transparency entry remains.
    for (int i = 0; i < palette_count; i++) {
        if (used[i] == 0) continue;
        new_index[i] = uint8_t(kept);
        std::memcpy(palette + kept * 3, info->palette + i * 3, 3);
        if (i < transparency_count) transparency[kept_transparent++] = info->transparency[i];
        kept++;
    }
    // With every pen in use the numbering is unchanged, and bitmap and tables can stay as they
    // are.
    if (kept == palette_count) return;
    for (int y = 0; y < bitmap->height; y++)
        for (int x = 0; x < bitmap->width; x++)
            bitmap->line[y][x] = new_index[bitmap->line[y][x]];
    // The packed entries go back into the existing buffers, which are not shrunk. The transparency
    // copy is guarded because an image without that table has a null pointer.
    std::memcpy(info->palette, palette, size_t(kept) * 3);
    if (kept_transparent > 0) std::memcpy(info->transparency, transparency, size_t(kept_transparent));
    logerror("%i unused pen(s) deleted\n", palette_count - kept);
    info->palette_count = kept;
    info->transparency_count = kept_transparent;
}

int png_load_artwork_image(const char *file_name, EmuBitmap **bitmap, uint8_t **palette, int *palette_count,
                           uint8_t **transparency, int *transparency_count) {
    // Starts zeroed, so the fields that no chunk fills have defined values.
    PngImageInfo info{};
    if (!png_to_artwork_bitmap(file_name, bitmap, &info)) return 0;
    png_drop_unused_pens(&info, *bitmap);
    *palette = info.palette;
    *palette_count = info.palette_count;
    *transparency = info.transparency;
    *transparency_count = info.transparency_count;
    // The two tables now belong to the caller, and a transparency count of 0 does not mean that
    // the pointer is null. When loading fails, just the bitmap pointer is set, to null, and the
    // other outputs are left untouched.
    return 1;
}

// Inflate on arbitrary input, from memory and through a stream, into a buffer of a length the input
// chooses; and zlib-made streams of the input, which must come back byte for byte.
#include "inflate.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The first byte picks the mode: even, the rest after two length bytes is a deflate stream; odd, the rest
// is data that zlib compresses with a level and strategy taken from the first byte.
void decode_arbitrary(const uint8_t *data, size_t size) {
    if (size < 3) return;
    const unsigned out_length = (data[1] | data[2] << 8) * (1u + (data[0] >> 5));
    const uint8_t *stream = data + 3;
    const unsigned stream_length = static_cast<unsigned>(size - 3);
    // Exactly sized heap buffers, so that any write past the end is caught.
    std::vector<uint8_t> out(out_length);
    inflate_from_memory(stream, stream_length, out.data(), out_length);

    FILE *file = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (file == nullptr) return;
    if (std::fseek(file, 3, SEEK_SET) == 0) inflate_from_file(file, stream_length, out.data(), out_length);
    std::fclose(file);
}

void round_trip(const uint8_t *data, size_t size) {
    static const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    const int level = (data[0] >> 1) % 10;
    const int strategy = strategies[(data[0] >> 5) % 5];
    const uint8_t *plain = data + 1;
    const size_t plain_size = size - 1;
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) std::abort();
    std::vector<uint8_t> packed(deflateBound(&z, plain_size));
    z.next_in = const_cast<Bytef *>(plain);
    z.avail_in = static_cast<uInt>(plain_size);
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
    packed.resize(z.total_out);
    deflateEnd(&z);
    std::vector<uint8_t> out(plain_size);
    if (inflate_from_memory(packed.data(), static_cast<unsigned>(packed.size()), out.data(),
                            static_cast<unsigned>(out.size())) != 0 ||
        (plain_size != 0 && std::memcmp(out.data(), plain, plain_size) != 0))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1)
        round_trip(data, size);
    else
        decode_arbitrary(data, size);
    return 0;
}

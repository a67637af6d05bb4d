// Inflate throughput beside zlib's on the same raw deflate data: bytes of output per second.
#include "inflate.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// 8 MiB in the proportions of a ROM set: program code and tables (repeats with small changes), graphics
// (runs and short patterns) and sound samples (noise-like, little to gain).
Bytes make_rom_like_data() {
    constexpr size_t SIZE = 8u << 20;
    Bytes data;
    data.reserve(SIZE);
    uint32_t x = 12345;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    while (data.size() < SIZE) {
        const uint32_t r = next();
        switch (r % 8) {
        case 0:
        case 1:
        case 2: // code: an earlier stretch again, a byte changed here and there
            if (data.size() > 4096) {
                const size_t from = data.size() - 1 - (r >> 3) % 4000;
                const size_t n = 4 + (r >> 20) % 60;
                for (size_t i = 0; i < n; ++i)
                    data.push_back(next() % 16 == 0 ? static_cast<uint8_t>(next()) : data[from + i]);
                break;
            }
            [[fallthrough]];
        case 3:
        case 4: // graphics: runs of one colour and two-colour patterns
            for (int i = 0; i < 8; ++i) {
                const uint8_t a = static_cast<uint8_t>(next() & 0x0f),
                              b = static_cast<uint8_t>(next() & 0xf0);
                const size_t n = 2 + next() % 30;
                for (size_t k = 0; k < n; ++k)
                    data.push_back(k % 3 == 0 ? b : a);
            }
            break;
        default: // samples: a slow wave with noise
            for (int i = 0; i < 128; ++i)
                data.push_back(static_cast<uint8_t>(128 + 60 * ((data.size() >> 4) % 7) / 7 + next() % 24));
            break;
        }
    }
    data.resize(SIZE);
    return data;
}

// 8 MiB of text-like data (words from a small vocabulary): compresses far better, so more of the time
// goes to copying matches.
Bytes make_text_data() {
    static const char *const words[] = {"sprite ", "palette ", "the ", "of ", "layer ", "a ",  "bank ",
                                        "coin ",   "frame ",   "and ", "\n",  "ROM ",   "to ", "timer "};
    Bytes data;
    uint32_t x = 99;
    while (data.size() < (8u << 20)) {
        x = x * 1103515245u + 12345u;
        const char *w = words[(x >> 16) % 14];
        data.insert(data.end(), w, w + std::strlen(w));
    }
    data.resize(8u << 20);
    return data;
}

struct Packed {
    Bytes data;
    Bytes deflated;
};

// Argument 0: the zlib level; argument 1: 0 for ROM-like data, 1 for text.
const Packed &packed_for(const benchmark::State &state) {
    static Packed sets[2][10];
    const int level = static_cast<int>(state.range(0));
    Packed &p = sets[state.range(1)][level];
    if (p.data.empty()) {
        p.data = state.range(1) == 0 ? make_rom_like_data() : make_text_data();
        z_stream z{};
        deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        p.deflated.resize(deflateBound(&z, p.data.size()));
        z.next_in = p.data.data();
        z.avail_in = static_cast<uInt>(p.data.size());
        z.next_out = p.deflated.data();
        z.avail_out = static_cast<uInt>(p.deflated.size());
        deflate(&z, Z_FINISH);
        p.deflated.resize(z.total_out);
        deflateEnd(&z);
    }
    return p;
}

void BM_Inflate(benchmark::State &state) {
    const Packed &p = packed_for(state);
    Bytes out(p.data.size());
    for (auto _ : state) {
        const int r = inflate_from_memory(p.deflated.data(), static_cast<unsigned>(p.deflated.size()),
                                          out.data(), static_cast<unsigned>(out.size()));
        if (r != 0) state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    if (std::memcmp(out.data(), p.data.data(), out.size()) != 0) state.SkipWithError("output differs");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
    state.counters["ratio"] = static_cast<double>(p.deflated.size()) / static_cast<double>(p.data.size());
}

// The zip reader's path: the deflate data read from a stream in pieces.
void BM_InflateFromFile(benchmark::State &state) {
    const Packed &p = packed_for(state);
    FILE *file = std::tmpfile();
    std::fwrite(p.deflated.data(), 1, p.deflated.size(), file);
    Bytes out(p.data.size());
    for (auto _ : state) {
        std::rewind(file);
        if (inflate_from_file(file, static_cast<unsigned>(p.deflated.size()), out.data(),
                              static_cast<unsigned>(out.size())) != 0)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    std::fclose(file);
    if (std::memcmp(out.data(), p.data.data(), out.size()) != 0) state.SkipWithError("output differs");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

void BM_ZlibInflate(benchmark::State &state) {
    const Packed &p = packed_for(state);
    Bytes out(p.data.size());
    for (auto _ : state) {
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = const_cast<Bytef *>(p.deflated.data());
        z.avail_in = static_cast<uInt>(p.deflated.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("zlib inflate failed");
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

} // namespace

BENCHMARK(BM_Inflate)->ArgsProduct({{1, 6, 9}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateFromFile)->ArgsProduct({{6}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->ArgsProduct({{1, 6, 9}, {0, 1}})->Unit(benchmark::kMillisecond);

// Time to load a 64 MiB ROM set from one zip archive: the file layer's lookup, inflating every member,
// the CRC-32 of each and the placement into the regions (program ROMs every second byte, the rest plain);
// beside a plain copy of as many bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "dos/fileio.h"
#include "romload.h"
#include "zip.h"

namespace {

constexpr uint32_t MIB = 1u << 20;
constexpr int PLAIN_FILES = 15;
constexpr uint32_t PLAIN_SIZE = 4 * MIB;
constexpr uint32_t PROGRAM_SIZE = 2 * MIB;

// ROM-like contents: mostly from a small alphabet with runs, so that they deflate about as well as
// graphics data does.
std::string rom_contents(uint32_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 7;
    for (uint32_t i = 0; i < size; i++) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = (x >> 28) < 3 ? char(x >> 20) : char((x >> 24) & 0x0f);
    }
    return bytes;
}

struct BenchSet {
    std::string root;
    std::vector<std::string> names;
    std::vector<uint32_t> crcs;
    std::vector<RomModule> list;
    GameEntry game{};
};

// Builds the archive once per build tree; a later run reuses it.
BenchSet &bench_set() {
    static BenchSet set = [] {
        BenchSet s;
        s.root = std::string(ZARV_BINARY_DIR) + "/bench-romload";
        const std::string staging = s.root + "/staging";
        const std::string archive = s.root + "/big.zip";
        std::filesystem::create_directories(staging);
        s.names = {"p1.bin", "p2.bin"};
        for (int i = 0; i < PLAIN_FILES; i++)
            s.names.push_back("c" + std::to_string(i + 1) + ".bin");
        const bool have_archive = std::filesystem::exists(archive);
        for (size_t i = 0; i < s.names.size(); i++) {
            std::string bytes = rom_contents(i < 2 ? PROGRAM_SIZE : PLAIN_SIZE, uint32_t(i + 1));
            s.crcs.push_back(crc32_accumulate(0, bytes.data(), unsigned(bytes.size())));
            if (!have_archive) std::ofstream(staging + "/" + s.names[i], std::ios::binary) << bytes;
        }
        if (!have_archive) {
            std::string command = "cd '" + staging + "' && zip -q -X '" + archive + ".part'";
            for (const std::string &name : s.names)
                command += " " + name;
            command += " && mv '" + archive + ".part' '" + archive + "'";
            if (std::system(command.c_str()) != 0) std::abort();
        }
        std::filesystem::remove_all(staging);

        s.list.push_back(ROM_REGION(2 * PROGRAM_SIZE));
        s.list.push_back(ROM_LOAD_EVEN(s.names[0].c_str(), 0, PROGRAM_SIZE, s.crcs[0]));
        s.list.push_back(ROM_LOAD_ODD(s.names[1].c_str(), 1, PROGRAM_SIZE, s.crcs[1]));
        s.list.push_back(ROM_REGION(PLAIN_FILES * PLAIN_SIZE));
        for (int i = 0; i < PLAIN_FILES; i++)
            s.list.push_back(
                ROM_LOAD(s.names[i + 2].c_str(), uint32_t(i) * PLAIN_SIZE, PLAIN_SIZE, s.crcs[i + 2]));
        s.list.push_back(ROM_END());
        s.game.name = "big";
        s.game.rom = s.list.data();
        return s;
    }();
    return set;
}

void free_regions() {
    for (int i = 0; i < MAX_MEMORY_REGIONS; i++) {
        std::free(active_machine->memory_region[i]);
        active_machine->memory_region[i] = nullptr;
        active_machine->memory_region_length[i] = 0;
    }
}

void BM_LoadRomSetFromZip(benchmark::State &state) {
    BenchSet &set = bench_set();
    init_search_paths(set.root.c_str(), "");
    active_machine->game = &set.game;
    active_machine->sample_rate = 22050;
    for (auto _ : state) {
        int result;
        {
            QuietStdout quiet; // the loader's progress line
            result = readroms();
        }
        if (result != 0) {
            state.SkipWithError("readroms failed");
            break;
        }
        state.PauseTiming();
        free_regions();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (2 * PROGRAM_SIZE + PLAIN_FILES * PLAIN_SIZE));
    active_machine->game = nullptr;
}

BENCHMARK(BM_LoadRomSetFromZip)->Unit(benchmark::kMillisecond)->MinTime(3.0);
// For scale: copying as many bytes as the set places into its regions.
BENCHMARK_CAPTURE(plain_memcpy, rom_set_bytes, 2 * PROGRAM_SIZE + PLAIN_FILES * PLAIN_SIZE, nullptr)
    ->Unit(benchmark::kMillisecond);

} // namespace

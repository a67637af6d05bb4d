// What the benchmark programs share: the plain reference each emulation figure stands beside, and a way to
// keep the program's own console lines out of the benchmark's table.
#pragma once

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

// Copies `bytes` once a pass. A host that is loaded or slow shows in this figure as much as in the one it
// stands beside, so the two are read together. `per_pass` names a counter of passes per second (a frame's
// output copied, say) when the figure beside it counts in the same unit; nullptr leaves it out.
inline void plain_memcpy(benchmark::State &state, size_t bytes, const char *per_pass) {
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    if (per_pass != nullptr)
        state.counters[per_pass] =
            benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Standard output goes to /dev/null while this lives: the program's lines (ROMs loaded, the average
// speed) would run through the table.
class QuietStdout {
  public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    QuietStdout(const QuietStdout &) = delete;
    QuietStdout &operator=(const QuietStdout &) = delete;

  private:
    int saved_;
};

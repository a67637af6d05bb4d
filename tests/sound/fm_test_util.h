// Shared by the FM and ADPCM tests: one YM2610 on an 8 MHz clock at 44100 Hz with its sample memories in
// the running machine's regions, register writes through the chip's ports, and the measurements that
// read pitch and level from the rendered output.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "driver.h"
#include "sound/fm.h"

namespace fm_test {

constexpr int CLOCK = 8000000;
constexpr int RATE = 44100;
constexpr int REGION_B = 6;
constexpr int REGION_A = 7;

// The chip's own frequency unit: one F-number step at block 1 and multiple 1, in Hz.
constexpr double FN_HZ = CLOCK / 144.0 / 1048576.0;

class Ym2610 : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_ = ActiveMachine{};
        saved_machine_ = active_machine;
        active_machine = &machine_;
    }
    void TearDown() override {
        fm_shutdown();
        active_machine = saved_machine_;
    }

    // Sample memories must be given before start(); the vectors stay owned by the test.
    void set_memory(int region, std::vector<uint8_t> &memory) {
        machine_.memory_region[region] = memory.data();
        machine_.memory_region_length[region] = static_cast<int>(memory.size());
    }
    void start(int chips = 1, FmTimerHandler timer = nullptr, FmIrqHandler irq = nullptr) {
        const int b[2] = {REGION_B, REGION_B};
        const int a[2] = {REGION_A, REGION_A};
        ASSERT_EQ(fm_init(chips, CLOCK, RATE, b, a, timer, irq), 0);
    }

    void write_a(int reg, int data, int chip = 0) {
        fm_write(chip, 0, reg);
        fm_write(chip, 1, data);
    }
    void write_b(int reg, int data, int chip = 0) {
        fm_write(chip, 2, reg);
        fm_write(chip, 3, data);
    }
    // A register of FM channel index n (0-5; the YM2610 sounds 1, 2, 4 and 5) in its bank.
    void write_channel(int base, int n, int data) {
        if (n >= 3)
            write_b(base + n - 3, data);
        else
            write_a(base + n, data);
    }
    // Slot registers by memory index: 0 = S1, 1 = S3, 2 = S2, 3 = S4.
    void write_slot(int base, int n, int slot, int data) { write_channel(base + 4 * slot, n, data); }

    struct Stereo {
        std::vector<int16_t> left, right;
    };
    Stereo render(int count, int chip = 0) {
        Stereo out{std::vector<int16_t>(count), std::vector<int16_t>(count)};
        void *buffers[2] = {out.left.data(), out.right.data()};
        fm_update_ym2610(chip, buffers, count);
        return out;
    }
    std::vector<int16_t> render_left(int count, int chip = 0) { return render(count, chip).left; }

    ActiveMachine machine_{};
    ActiveMachine *saved_machine_ = nullptr;
};

// Pan bits 7 (left) and 6 (right) of the FM and ADPCM channel registers.
struct PanCase {
    int pan;
    bool left, right;
};
constexpr PanCase PAN_CASES[] = {
    {0xc0, true, true}, {0x80, true, false}, {0x40, false, true}, {0x00, false, false}};

// Frequency from the rising zero crossings, interpolated between samples, over the whole signal.
inline double zero_crossing_frequency(const std::vector<int16_t> &s, int from = 0) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = static_cast<size_t>(from) + 1; i < s.size(); i++) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            double t = (i - 1) + static_cast<double>(-s[i - 1]) / (s[i] - s[i - 1]);
            if (first < 0) first = t;
            last = t;
            crossings++;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) / (last - first) * RATE;
}

// Magnitude of the signal's component at one frequency (Goertzel).
inline double tone_magnitude(const std::vector<int16_t> &s, double hz, double rate = RATE) {
    double w = 2 * std::numbers::pi * hz / rate;
    double c = 2 * std::cos(w), s1 = 0, s2 = 0;
    for (int16_t v : s) {
        double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(s1 * s1 + s2 * s2 - c * s1 * s2);
}

// The loudest frequency between lo and hi, scanned in steps of step Hz.
inline double spectrum_peak(const std::vector<int16_t> &s, double lo, double hi, double step) {
    double best = lo, best_magnitude = -1;
    for (double f = lo; f <= hi; f += step) {
        double m = tone_magnitude(s, f);
        if (m > best_magnitude) {
            best_magnitude = m;
            best = f;
        }
    }
    return best;
}

inline int peak(const std::vector<int16_t> &s, size_t from = 0, size_t to = SIZE_MAX) {
    int p = 0;
    for (size_t i = from; i < s.size() && i < to; i++)
        p = std::max(p, std::abs(static_cast<int>(s[i])));
    return p;
}

} // namespace fm_test

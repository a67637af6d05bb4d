// ADPCM-A and ADPCM-B: register decoding, the two decoders and their end flags. Owns the ADPCM-A step
// table; the per-chip state sits in the FM engine's chip record.
#include "sound/adpcm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "errorlog.h"
#include "sound/fm.h"

namespace {

// 49 step sizes x 16 codes: the signed difference each code adds at each step size.
int a_step_table[49 * 16];

// Indexed by the code's three magnitude bits. A channel's step index counts in rows of 16 table
// entries, so -16 goes one step size down and 144 goes nine up.
constexpr int A_INDEX_CHANGE[8] = {-16, -16, -16, -16, 32, 80, 112, 144};
// Eighths of the step size to add to the level; B_STEP_FACTOR below scales the step size itself in
// 64ths, so 57 shrinks it and 153 more than doubles it.
constexpr int B_VALUE_FACTOR[16] = {1, 3, 5, 7, 9, 11, 13, 15, -1, -3, -5, -7, -9, -11, -13, -15};
constexpr int B_STEP_FACTOR[8] = {57, 57, 57, 57, 77, 102, 128, 153};

constexpr int B_MIN_STEP = 127;
constexpr int B_MAX_STEP = 24576;

// Both levels are attenuations in units of 32 table entries, so adding them multiplies the gains.
// The held output is recomputed from x, so a volume write is heard before the next code is
// decoded.
void a_update_volume(AdpcmState &s, AdpcmChannel &ch) {
    ch.volume = TL_TABLE[s.a_total_level + ch.instrument_level * 32] / 1024;
    ch.output = ch.volume * ch.x;
}

// A start or end address written while the channel plays must not send it past its memory: the end is
// pulled back to the last byte, as a start would have done.
void hold_end_in_memory(AdpcmChannel &ch, uint32_t length) {
    // A zero length is left alone because length - 1 would wrap to the largest address.
    if (ch.playing && length != 0 && ch.end >= length) ch.end = length - 1;
}

// The next 4-bit code: the high nibble of a freshly fetched byte, then its low nibble.
inline int next_code(AdpcmChannel &ch, const uint8_t *memory) {
    // The low nibble comes from the byte kept by the previous call, so playback has to begin at an
    // even nibble address, as start * 2 gives. A byte 0xa3 yields 0x0a, then 0x03.
    int code;
    if (ch.nibble_address & 1) {
        code = ch.current_byte & 0x0f;
    } else {
        ch.current_byte = memory[ch.nibble_address >> 1];
        code = ch.current_byte >> 4;
    }
    ch.nibble_address++;
    return code;
}

// Bits 0-5 pick the channels and bit 7 chooses stop over start: 0x05 starts channels 0 and 2, 0x85
// stops them. Channels whose bit is clear keep playing, and a stop here raises no end flag.
void a_key(AdpcmState &s, int data) {
    for (int i = 0; i < ADPCM_A_CHANNELS; i++) {
        if (!(data & (1 << i))) continue;
        AdpcmChannel &ch = s.channel[i];
        if (data & 0x80) {
            ch.playing = 0;
            continue;
        }
        // The ADPCM-A rate is clock / 432 codes per second.
        ch.step = static_cast<uint32_t>(static_cast<double>(s.frequency_base) * 65536.0 / 12288.0);
        ch.nibble_address = ch.start * 2;
        ch.x = 0;
        ch.d = 0;
        ch.fraction = 0x10000 - ch.step; // the first code is decoded at the next output sample
        ch.output = 0;
        ch.playing = 1;
        if (s.a_memory == nullptr) {
            logerror("YM2610: Attempting to play regular adpcm but no rom is mapped?\n");
            ch.playing = 0;
        } else {
            // With a length of 0 the end wraps, but the start test that follows is then true for
            // every address and stops the channel.
            if (ch.end >= s.a_length) ch.end = s.a_length - 1;
            if (ch.start >= s.a_length) ch.playing = 0;
        }
    }
}

// Serves both a fresh start and a repeat. Fraction and output are left alone so that a repeating
// sample keeps its timing; the step size must go back to its minimum because each code is decoded
// relative to it.
void b_restart(AdpcmChannel &ch) {
    ch.nibble_address = ch.start * 2;
    ch.x = 0;
    ch.d = B_MIN_STEP;
    ch.next_level = 0;
    ch.playing = 1;
}

// The output change per output sample for a level difference of 1. With step 0x8000 and volume
// 4096 it is 2048, so two output samples cover the full 4096. It depends on step and volume, so a
// write to either must call this again.
void b_update_interpolation(AdpcmChannel &ch) {
    ch.interpolation_factor = static_cast<int>(static_cast<int64_t>(ch.step) * ch.volume / 65536);
}

void b_stop(AdpcmState &s, AdpcmChannel &ch) {
    ch.playing = 0;
    s.b_port_state = 0;
}

// Bit 7 starts the sample, and bit 0 stops it only when bit 7 is clear; other values change
// nothing.
void b_control1(AdpcmState &s, AdpcmChannel &ch, int data) {
    if (data & 0x80) {
        s.b_port_state = data & 0x90; // bit 4 repeats the sample
        b_update_interpolation(ch);
        ch.output = 0;
        b_restart(ch);
        // Adding one step brings this to exactly 0x10000, even when step is larger and the
        // subtraction wraps, so one code is due at the first output sample. A zero step is stopped
        // below, since the render divides by it.
        ch.fraction = 0x10000 - ch.step;
        if (ch.step == 0) {
            b_stop(s, ch);
        } else if (s.b_memory == nullptr) {
            b_stop(s, ch);
        } else {
            if (ch.end >= s.b_length) ch.end = s.b_length - 1;
            if (ch.start >= s.b_length) b_stop(s, ch);
        }
    } else if (data & 0x01) {
        b_stop(s, ch);
    }
}

} // namespace

// Needed before any ADPCM-A code is decoded. Row 0 has v = 16, so code 0 adds 2, code 7 adds 30
// and code 15 subtracts 30; in the last row v is 1552 and code 7 adds 2910.
void adpcm_build_step_table() {
    for (int step = 0; step < 49; step++) {
        int v = static_cast<int>(std::floor(16.0 * std::pow(1.1, step)));
        for (int n = 0; n < 16; n++) {
            int value = v * ((n & 7) * 2 + 1) / 8;
            a_step_table[step * 16 + n] = (n & 8) ? -value : value;
        }
    }
}

// Memory pointers, lengths, the frequency base and the register copies are kept. The d set here
// suits ADPCM-B only; a_key sets it to 0 before an ADPCM-A channel plays.
void adpcm_reset(AdpcmState &s) {
    for (int i = 0; i < 7; i++) {
        AdpcmChannel &ch = s.channel[i];
        ch.nibble_address = 0;
        ch.fraction = 0;
        ch.step = 0;
        ch.start = 0;
        ch.end = 0;
        ch.volume = 0;
        ch.pan = 3;
        ch.end_flag_bit = i == ADPCM_B_CHANNEL ? 0x80 : static_cast<uint8_t>(1 << i);
        ch.playing = 0;
        ch.x = 0;
        ch.d = B_MIN_STEP;
        ch.output = 0;
        ch.interpolation_factor = 0;
        ch.next_level = 0;
        ch.level_step = 0;
    }
    s.a_total_level = 63 * 32;
    s.b_port_state = 0;
    s.a_address_shift = 8;
    s.b_address_shift = 8;
    s.a_last_key = -1;
    s.end_flags = 0;
    s.end_flag_mask = 0xbf;
}

void fm_adpcma_write(AdpcmState &s, int reg, int data) {
    if (reg < 0 || reg >= 0x30) return;
    s.a_registers[reg] = data;
    int i = reg & 7;
    // Registers ending in 6 or 7 have no channel; channel 0 merely keeps the reference valid, and
    // the per-channel cases leave before using it.
    AdpcmChannel &ch = s.channel[i < ADPCM_A_CHANNELS ? i : 0];
    switch (reg & 0x38) {
    case 0x00:
        if (reg == 0x00) {
            s.a_last_key = data;
            a_key(s, data);
        } else if (reg == 0x01) {
            // The register holds loudness, the table index attenuation, hence the inversion: 0x3f
            // gives 0 and 0 gives 2016.
            s.a_total_level = ((data & 0x3f) ^ 0x3f) * 32;
            for (int n = 0; n < ADPCM_A_CHANNELS; n++)
                a_update_volume(s, s.channel[n]);
        }
        break;
    case 0x08:
        if (i >= ADPCM_A_CHANNELS) break;
        ch.instrument_level = (data & 0x1f) ^ 0x1f;
        a_update_volume(s, ch);
        ch.pan = (data >> 6) & 3; // bit 7 left, bit 6 right
        break;
    case 0x10:
    case 0x18:
        if (i >= ADPCM_A_CHANNELS) break;
        // Takes effect at the next key-on. With a shift of 8, high byte 0x01 and low byte 0x23
        // give 0x12300; an end address of the same registers has its low bits filled, giving
        // 0x123ff.
        ch.start = static_cast<uint32_t>((s.a_registers[0x18 + i] << 8) | s.a_registers[0x10 + i])
                   << s.a_address_shift;
        break;
    case 0x20:
    case 0x28:
        if (i >= ADPCM_A_CHANNELS) break;
        ch.end = (static_cast<uint32_t>((s.a_registers[0x28 + i] << 8) | s.a_registers[0x20 + i])
                  << s.a_address_shift) +
                 ((1u << s.a_address_shift) - 1);
        hold_end_in_memory(ch, s.a_length);
        break;
    default: break;
    }
}

void fm_adpcmb_write(AdpcmState &s, int reg, int data) {
    if (reg < 0x10 || reg > 0x1f) return;
    s.b_registers[reg - 0x10] = data;
    // Indexed by register address; a pointer moved before the array would be out of its bounds.
    const auto r = [&s](int address) { return s.b_registers[address - 0x10]; };
    AdpcmChannel &ch = s.channel[ADPCM_B_CHANNEL];
    switch (reg) {
    case 0x10: b_control1(s, ch, data); break;
    case 0x11:
        s.b_control2 = data;
        ch.pan = (data >> 6) & 3;
        break;
    case 0x12:
    // A repeat restarts from this value, so a write during playback moves the loop point.
    case 0x13: ch.start = static_cast<uint32_t>((r(0x13) << 8) | r(0x12)) << s.b_address_shift; break;
    case 0x14:
    case 0x15:
        ch.end = (static_cast<uint32_t>((r(0x15) << 8) | r(0x14)) << s.b_address_shift) +
                 ((1u << s.b_address_shift) - 1);
        hold_end_in_memory(ch, s.b_length);
        break;
    case 0x19:
    case 0x1a:
        // The ADPCM-B rate is delta-N x clock / 144 / 65536 codes per second.
        ch.delta_n = (r(0x1a) << 8) | r(0x19);
        ch.step = static_cast<uint32_t>(static_cast<int64_t>(ch.delta_n) * s.frequency_base / 4096);
        b_update_interpolation(ch);
        break;
    case 0x1b: {
        int old_volume = ch.volume;
        // Going from 0x80 to 0x40 halves both the output and its slope. After a volume of 0 there
        // is no ratio to scale by, and the next decoded code sets them anew.
        ch.volume = data * 16;
        // A playing level is rescaled at once; the products pass 32 bits at loud levels.
        if (old_volume != 0) {
            ch.output = static_cast<int>(static_cast<int64_t>(ch.volume) * ch.output / old_volume);
            ch.level_step = static_cast<int>(static_cast<int64_t>(ch.volume) * ch.level_step / old_volume);
        }
        b_update_interpolation(ch);
        break;
    }
    case 0x1c:
        // A set bit clears its end flag and also keeps it from being raised until a later write
        // has that bit clear.
        s.end_flag_mask = static_cast<uint8_t>(~data);
        s.end_flags &= static_cast<uint8_t>(~data);
        break;
    case 0x1f: logerror("YM2610: Write PCM data\n"); break;
    default: break;
    }
}

void adpcma_render(AdpcmState &s, FmMixSample *mix, int count) {
    for (int i = 0; i < ADPCM_A_CHANNELS; i++) {
        AdpcmChannel &ch = s.channel[i];
        if (!ch.playing) continue;
        // The channel's running values stay in locals: sample memory reads may alias anything.
        uint32_t fraction = ch.fraction;
        const uint32_t step = ch.step;
        const int pan = ch.pan;
        int output = ch.output;
        for (int t = 0; t < count; t++) {
            fraction += step;
            if (fraction >= 0x10000) {
                uint32_t codes = fraction >> 16;
                fraction &= 0xffff;
                // Tested for all codes due at once, before any is fetched, so a group that would
                // cross the limit is dropped whole.
                if (ch.nibble_address + codes > ch.end * 2) {
                    ch.playing = 0;
                    s.end_flags |= ch.end_flag_bit & s.end_flag_mask;
                    break;
                }
                do {
                    int code = next_code(ch, s.a_memory);
                    // The difference uses the step index from before this code, which is then
                    // updated. From x = 0 and d = 0, code 7 gives x = 30 and d = 144; code 0 then
                    // adds 4 and lowers d to 128. The clamp on d keeps the lookup inside the
                    // table.
                    ch.x = std::clamp(ch.x + a_step_table[ch.d + code], -1024, 1023);
                    ch.d = std::clamp(ch.d + A_INDEX_CHANGE[code & 7], 0, 48 * 16);
                } while (--codes != 0);
                output = ch.x * ch.volume;
            }
            mix[t][pan] += output;
        }
        ch.fraction = fraction;
        ch.output = output;
    }
}

void adpcmb_render(AdpcmState &s, FmMixSample *mix, int count) {
    AdpcmChannel &ch = s.channel[ADPCM_B_CHANNEL];
    if (!ch.playing) return;
    for (int t = 0; t < count; t++) {
        ch.fraction += ch.step;
        if (ch.fraction >= 0x10000) {
            uint32_t codes = ch.fraction >> 16;
            ch.fraction &= 0xffff;
            int previous_level = ch.next_level;
            do {
                // Tested before each code, so a repeat can happen in the middle of a group and
                // decoding carries on from the start address.
                if (ch.nibble_address > ch.end * 2) {
                    // A start moved past the memory while the sample played ends it like a start would.
                    if ((s.b_port_state & 0x10) && ch.start < s.b_length) {
                        b_restart(ch);
                    } else {
                        s.end_flags |= 0x80 & s.end_flag_mask;
                        ch.playing = 0;
                        ch.output = 0;
                        return;
                    }
                }
                int code = next_code(ch, s.b_memory);
                int old = ch.x;
                // From x = 0 and d = 127, code 7 adds 15 * 127 / 8 = 238, and d grows to 303.
                ch.x = std::clamp(old + B_VALUE_FACTOR[code] * ch.d / 8, -32768, 32767);
                ch.d = std::clamp(ch.d * B_STEP_FACTOR[code & 7] / 64, B_MIN_STEP, B_MAX_STEP);
                previous_level = ch.next_level;
                // The level aimed for is midway between the old and new decoded values, 119 in the
                // case of 0 and 238.
                ch.next_level = old + (ch.x - old) / 2;
            } while (--codes != 0);
            ch.level_step = (ch.next_level - previous_level) * ch.interpolation_factor;
            // The ramp starts at the previous level, advanced by the part of an output sample that
            // has passed since the code fell due; the level step added below completes this
            // sample.
            ch.output = previous_level * ch.volume +
                        static_cast<int>(static_cast<double>(ch.fraction) / ch.step * ch.level_step);
        }
        ch.output += ch.level_step;
        mix[t][ch.pan] += ch.output;
    }
}

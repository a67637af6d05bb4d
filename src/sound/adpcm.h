// The YM2610's sample players: six ADPCM-A channels at the fixed rate clock / 432 and one ADPCM-B channel
// at a programmable rate with linear interpolation between its levels. Each decodes 4-bit codes from its
// own sample memory and adds its output into the chip's four mixing accumulators once per output sample.
// The state lives inside each FM chip; the FM engine routes the register writes and runs the render.
#pragma once

#include <cstdint>

// The mixing accumulators of one output sample, indexed by pan code: 0 nowhere, 1 right, 2 left, 3 both.
using FmMixSample = int64_t[4];

constexpr int ADPCM_A_CHANNELS = 6;
constexpr int ADPCM_B_CHANNEL = 6;

struct AdpcmChannel {
    uint8_t playing;
    uint8_t end_flag_bit; // 1 << channel for ADPCM-A, 0x80 for ADPCM-B
    uint8_t current_byte;
    uint32_t nibble_address;
    uint32_t fraction; // 16 fractional bits: codes due
    uint32_t step;     // added to the fraction once per output sample
    uint32_t start;    // byte addresses, end inclusive
    uint32_t end;
    int delta_n;          // ADPCM-B rate register
    int instrument_level; // ADPCM-A attenuation, 0 = loudest
    int volume;
    int pan; // index of the accumulator the channel adds into
    int x;   // decoded value
    int d;   // ADPCM-A step index (a multiple of 16), ADPCM-B step size
    int output;
    // ADPCM-B interpolation between successive levels
    int interpolation_factor;
    int next_level;
    int level_step;
};

struct AdpcmState {
    const uint8_t *b_memory; // null when the chip has no ADPCM-B memory
    uint32_t b_length;
    const uint8_t *a_memory;
    uint32_t a_length;
    int a_total_level; // TL_TABLE index of the ADPCM-A master level
    AdpcmChannel channel[7];
    int b_registers[16]; // port A 0x10-0x1f
    int a_registers[0x30];
    int b_port_state; // start and repeat bits of control 1
    int b_control2;
    int a_address_shift;
    int b_address_shift;
    int a_last_key;
    uint8_t end_flags; // status B: bits 0-5 ADPCM-A, bit 7 ADPCM-B
    uint8_t end_flag_mask;
    int frequency_base; // the FM engine's: output-sample steps scale with it
};

// The shared ADPCM-A step table, built once when the engine starts.
void adpcm_build_step_table();
void adpcm_reset(AdpcmState &chip);

// Port A addresses 0x10-0x1f and port B addresses 0x00-0x2f.
void fm_adpcmb_write(AdpcmState &chip, int reg, int data);
void fm_adpcma_write(AdpcmState &chip, int reg, int data);

void adpcmb_render(AdpcmState &chip, FmMixSample *mix, int count);
void adpcma_render(AdpcmState &chip, FmMixSample *mix, int count);

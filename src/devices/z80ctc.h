// The Zilog Z80 CTC: up to two chips of four down-counting channels, each dividing the system clock
// (timer mode, prescaler 16 or 256) or counting trigger edges (counter mode), with a zero-count output and
// a mode-2 interrupt through the Z80 daisy chain. No machine of the system uses it.
#pragma once

#include <cstdint>

constexpr int Z80CTC_MAX_CHIPS = 2;
constexpr int Z80CTC_CHANNELS = 4;

struct Z80CTCConfig {
    int num;                                   // chips, at most Z80CTC_MAX_CHIPS
    int baseclock[Z80CTC_MAX_CHIPS];           // Hz
    int notimer[Z80CTC_MAX_CHIPS];             // bit n: channel n never runs a host timer
    void (*intr[Z80CTC_MAX_CHIPS])(int state); // the chip's daisy state, after every change
    void (*zc0[Z80CTC_MAX_CHIPS])(uint32_t offset, uint32_t data); // zero-count outputs of channels 0-2
    void (*zc1[Z80CTC_MAX_CHIPS])(uint32_t offset, uint32_t data);
    void (*zc2[Z80CTC_MAX_CHIPS])(uint32_t offset, uint32_t data);
};

void z80ctc_init(const Z80CTCConfig *config);
void z80ctc_reset(int chip);
void z80ctc_0_reset();
void z80ctc_1_reset();

void z80ctc_write(int chip, int offset, int data);
int z80ctc_read(int chip, int offset);
void z80ctc_0_write(uint32_t offset, uint32_t data);
void z80ctc_1_write(uint32_t offset, uint32_t data);
uint32_t z80ctc_0_read(uint32_t offset);
uint32_t z80ctc_1_read(uint32_t offset);

void z80ctc_trigger(int chip, int channel, int level);
// The trigger inputs as write handlers: the data is the input level.
template <int Chip, int Channel> void z80ctc_trg_write(uint32_t, uint32_t data) {
    z80ctc_trigger(Chip, Channel, static_cast<int>(data));
}
inline constexpr auto z80ctc_0_trg0_write = z80ctc_trg_write<0, 0>;
inline constexpr auto z80ctc_0_trg1_write = z80ctc_trg_write<0, 1>;
inline constexpr auto z80ctc_0_trg2_write = z80ctc_trg_write<0, 2>;
inline constexpr auto z80ctc_0_trg3_write = z80ctc_trg_write<0, 3>;
inline constexpr auto z80ctc_1_trg0_write = z80ctc_trg_write<1, 0>;
inline constexpr auto z80ctc_1_trg1_write = z80ctc_trg_write<1, 1>;
inline constexpr auto z80ctc_1_trg2_write = z80ctc_trg_write<1, 2>;
inline constexpr auto z80ctc_1_trg3_write = z80ctc_trg_write<1, 3>;

double z80ctc_get_period(int chip, int channel);

// Daisy-chain entries; the parameter is the chip.
int z80ctc_interrupt_entry(int chip);
void z80ctc_reti(int chip);

// The host timer of a channel in timer mode; the parameter is chip << 2 | channel.
void z80ctc_timer_callback(int param);

// The AY-3-8910 programmable sound generator: three square-wave tone channels, a noise generator, one
// shared envelope generator and two 8-bit I/O ports behind sixteen registers. Up to five chips, each
// rendering its three channels into one stream of three joined channels. The YM2610's SSG part is this chip.
#pragma once

#include <cstdint>

constexpr int MAX_8910 = 5;

using Ay8910PortRead = uint32_t (*)(uint32_t offset);
using Ay8910PortWrite = void (*)(uint32_t offset, uint32_t data);

struct AY8910Config {
    int chips;
    int clock;
    int volume[MAX_8910]; // low byte stream volume, second byte gain in 0.2 dB steps
    Ay8910PortRead port_a_read[MAX_8910];
    Ay8910PortRead port_b_read[MAX_8910];
    Ay8910PortWrite port_a_write[MAX_8910];
    Ay8910PortWrite port_b_write[MAX_8910];
};

int ay8910_start(const AY8910Config *config, const char *name); // 0 or 1
int ay8910_sound_start(const AY8910Config *config);             // ay8910_start named "AY8910"
int ay8910_init(int chip, const char *name, int clock, int sample_rate, int sample_bits,
                Ay8910PortRead port_a_read, Ay8910PortRead port_b_read, Ay8910PortWrite port_a_write,
                Ay8910PortWrite port_b_write);
void ay8910_reset(int chip);
void ay8910_set_clock(int chip, int clock);
void ay8910_set_volume(int chip, int volume, int gain);

// Offset bit 0 clear selects a register, set writes it.
void ay8910_write(int chip, int offset, int data);
int ay8910_read(int chip);
void ay8910_write_reg(int chip, int reg, int value);
int ay8910_read_reg(int chip, int reg);
// Writes a register with the stream brought up to date first, as a data-port write does.
void ay8910_write_reg_updated(int chip, int reg, int value);

void ay8910_update_8bit(int chip, void **buffers, int length);
void ay8910_update_16bit(int chip, void **buffers, int length);

// The first of the chip's three stream channels.
int ay8910_stream_channel(int chip);

// Stand-alone handlers of chips 0-4.
uint32_t ay8910_0_read(uint32_t offset);
uint32_t ay8910_1_read(uint32_t offset);
uint32_t ay8910_2_read(uint32_t offset);
uint32_t ay8910_3_read(uint32_t offset);
uint32_t ay8910_4_read(uint32_t offset);
void ay8910_0_control_write(uint32_t offset, uint32_t data);
void ay8910_1_control_write(uint32_t offset, uint32_t data);
void ay8910_2_control_write(uint32_t offset, uint32_t data);
void ay8910_3_control_write(uint32_t offset, uint32_t data);
void ay8910_4_control_write(uint32_t offset, uint32_t data);
void ay8910_0_data_write(uint32_t offset, uint32_t data);
void ay8910_1_data_write(uint32_t offset, uint32_t data);
void ay8910_2_data_write(uint32_t offset, uint32_t data);
void ay8910_3_data_write(uint32_t offset, uint32_t data);
void ay8910_4_data_write(uint32_t offset, uint32_t data);

// The YM2610 bound to the rest of the system: its configuration record, the sound-chip table's row
// operations, its streams and mixer settings, the sound CPU's port handlers, the host timers that stand in
// for the chip's timers A and B, and the relay of its interrupt line to the machine. Up to two chips.
#pragma once

#include <cstdint>

struct YM2610Config {
    int chips; // at most 2
    int base_clock;
    int ssg_volume[2]; // low byte volume 0-100, second byte gain
    uint32_t (*port_a_read[2])(uint32_t offset);
    uint32_t (*port_b_read[2])(uint32_t offset);
    void (*port_a_write[2])(uint32_t offset, uint32_t data);
    void (*port_b_write[2])(uint32_t offset, uint32_t data);
    void (*irq_handler[2])(int state);
    int adpcmb_region[2];
    int adpcma_region[2];
    int fm_volume[2]; // per half: low byte volume, high byte pan
};

int ym2610_num_chips(const YM2610Config *config);
int ym2610_base_clock(const YM2610Config *config);
int ym2610_start(const YM2610Config *config); // 0 or 1
// The six-FM-channel variant, started the same way but with no interrupt relay; no machine uses it.
int ym2610b_start(const YM2610Config *config);
void ym2610_stop();

// The first of the two joined channels (left, right) of a chip's FM and ADPCM output.
int ym2610_stream_channel(int chip);

// The FM engine's requests: render up to now before a change, and a host timer for timer A or B.
void ym2610_update_request(int chip);
void ym2610_timer_request(int chip, int timer, int count, double step);
void ym2610_irq_relay(int chip, int state);

uint32_t ym2610_0_status_a_read(uint32_t offset);
uint32_t ym2610_0_status_b_read(uint32_t offset);
uint32_t ym2610_0_data_read(uint32_t offset);
void ym2610_0_control_a_write(uint32_t offset, uint32_t data);
void ym2610_0_control_b_write(uint32_t offset, uint32_t data);
void ym2610_0_data_a_write(uint32_t offset, uint32_t data);
void ym2610_0_data_b_write(uint32_t offset, uint32_t data);

uint32_t ym2610_1_status_a_read(uint32_t offset);
uint32_t ym2610_1_status_b_read(uint32_t offset);
uint32_t ym2610_1_data_read(uint32_t offset);
void ym2610_1_control_a_write(uint32_t offset, uint32_t data);
void ym2610_1_control_b_write(uint32_t offset, uint32_t data);
void ym2610_1_data_a_write(uint32_t offset, uint32_t data);
void ym2610_1_data_b_write(uint32_t offset, uint32_t data);

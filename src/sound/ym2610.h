// The YM2610's configuration record: what a machine tells the sound system about its chips, their clock,
// mixing, sample regions and interrupt line. The chip interface builds on this record.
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

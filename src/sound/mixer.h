// The volume and pan controller that some boards put behind a sound chip: it takes over a mono stream
// and makes it a two-channel output, the stream itself and a copy of it, each with its own volume and pan
// under CPU control. Up to four controllers.
#pragma once

#include <cstdint>

constexpr int TAITO_CONTROLLER_MAX = 4;

struct TaitoControllerConfig {
    int count;
    // The name, or the start of the name, of the stream channel each controller takes over.
    const char *source[TAITO_CONTROLLER_MAX];
    // Initial mix words: low byte the volume 0-255, second byte a STREAM_PAN_ value.
    int mix_ch1[TAITO_CONTROLLER_MAX];
    int mix_ch2[TAITO_CONTROLLER_MAX];
};

// 0 when every source stream was found and its copy made, 1 otherwise.
int taito_controller_start(const TaitoControllerConfig *config);
void taito_controller_set_mix(int controller, int channel, int mix);

// The CPU's volume writes, controller 0 channel 1, controller 0 channel 2, ... controller 3 channel 2.
void taito_controller_volume_write(uint32_t offset, uint32_t data);
void taito_controller_volume_2_write(uint32_t offset, uint32_t data);
void taito_controller_volume_3_write(uint32_t offset, uint32_t data);
void taito_controller_volume_4_write(uint32_t offset, uint32_t data);
void taito_controller_volume_5_write(uint32_t offset, uint32_t data);
void taito_controller_volume_6_write(uint32_t offset, uint32_t data);
void taito_controller_volume_7_write(uint32_t offset, uint32_t data);
void taito_controller_volume_8_write(uint32_t offset, uint32_t data);

// The fill function of the copy stream: the source's whole frame, which is complete when it runs.
void taito_controller_copy_update(int controller, void *buffer, int length);

// The volume and pan controller: per controller the source stream (channel 1) and its copy stream
// (channel 2), their mix volumes and pans from the mix words and the base volumes the CPU writes.
#include "sound/mixer.h"

#include <cstdio>
#include <cstring>

#include "errorlog.h"
#include "sound/streams.h"

namespace {

// Index 0 of each pair belongs to the source stream and index 1 to its copy. Mix and base volumes
// are kept apart because the stream gets their product over 255, so either can change without
// losing the other.
struct Controller {
    int mix_volume[2];
    int pan[2];
    int base_volume[2];
    int channel[2]; // stream channels: the source, then its copy
    int bytes_per_sample;
};
Controller controllers[TAITO_CONTROLLER_MAX];

// Matches on the prefix only; the lowest-numbered channel wins, and unnamed channels are skipped.
int find_source(const char *source) {
    const size_t length = std::strlen(source);
    for (int c = 0; c < STREAM_CHANNELS; c++) {
        const char *name = stream_get_name(c);
        if (name != nullptr && std::strncmp(name, source, length) == 0) return c;
    }
    return -1;
}

// The index runs over both channels of each controller in turn: 5 is controller 2, channel 1, the
// copy.
void volume_write(int index, uint32_t data) {
    Controller &m = controllers[index / 2];
    const int j = index % 2;
    m.base_volume[j] = int(data);
    // With a mix volume of 200, a write of 128 sets 128 * 200 / 255 = 100.
    stream_set_volume(m.channel[j], int(data) * m.mix_volume[j] / 255);
}

} // namespace

int taito_controller_start(const TaitoControllerConfig *config) {
    logerror("taito controller start");
    // Checked before any controller or stream is touched, since the count indexes fixed arrays.
    if (config->count > TAITO_CONTROLLER_MAX) return 1;
    for (int i = 0; i < config->count; i++) {
        Controller &m = controllers[i];
        const char *source = config->source[i] != nullptr ? config->source[i] : "";
        const int channel = find_source(source);
        if (channel < 0) {
            logerror("taito controller source stream'%s' was not found", source);
            return 1;
        }
        logerror("taito controller %d source =%d\n", i, channel);
        char name[64];
        std::snprintf(name, sizeof name, "Mixer #%d Ch1(%s)", i, source);
        // The new name begins with "Mixer", so a later controller given the same source name
        // normally finds the next matching stream instead of this one.
        stream_set_name(channel, name);
        m.channel[0] = channel;
        m.bytes_per_sample = stream_get_sample_bits(channel) / 8;
        std::snprintf(name, sizeof name, "Mixer #%d Ch2(%s)", i, source);
        // The copy takes the source's rate and sample size, which lets its fill function copy raw
        // bytes. The controller number i comes back as that function's first argument.
        m.channel[1] = stream_init(name, stream_get_sample_rate(channel), stream_get_sample_bits(channel), i,
                                   taito_controller_copy_update);
        // Without a channel for the copy there is no second output to control.
        if (m.channel[1] < 0) return 1;
        // Must precede the set_mix calls, which multiply by it; 255 passes the mix volume through
        // unchanged.
        m.base_volume[0] = m.base_volume[1] = 255;
        taito_controller_set_mix(i, 0, config->mix_ch1[i]);
        taito_controller_set_mix(i, 1, config->mix_ch2[i]);
    }
    return 0;
}

// A mix word of 0x0164 gives volume 100 and pan 1. The last base volume still applies: at 128 the
// stream gets 100 * 128 / 255 = 50.
void taito_controller_set_mix(int controller, int channel, int mix) {
    Controller &m = controllers[controller];
    m.mix_volume[channel] = mix & 0xff;
    m.pan[channel] = (mix >> 8) & 0xff;
    stream_set_volume(m.channel[channel], m.mix_volume[channel] * m.base_volume[channel] / 255);
    stream_set_pan(m.channel[channel], m.pan[channel]);
}

// The handlers ignore the offset; the index is fixed by which handler is called.
#define TAITO_CONTROLLER_VOLUME_WRITE(name, index)                                                           \
    void name(uint32_t, uint32_t data) {                                                                     \
        volume_write(index, data);                                                                           \
    }

TAITO_CONTROLLER_VOLUME_WRITE(taito_controller_volume_write, 0)
TAITO_CONTROLLER_VOLUME_WRITE(taito_controller_volume_2_write, 1)
TAITO_CONTROLLER_VOLUME_WRITE(taito_controller_volume_3_write, 2)
TAITO_CONTROLLER_VOLUME_WRITE(taito_controller_volume_4_write, 3)
TAITO_CONTROLLER_VOLUME_WRITE(taito_controller_volume_5_write, 4)
TAITO_CONTROLLER_VOLUME_WRITE(taito_controller_volume_6_write, 5)
TAITO_CONTROLLER_VOLUME_WRITE(taito_controller_volume_7_write, 6)
TAITO_CONTROLLER_VOLUME_WRITE(taito_controller_volume_8_write, 7)

void taito_controller_copy_update(int controller, void *buffer, int length) {
    const Controller &m = controllers[controller];
    const void *source = stream_get_buffer(m.channel[0]);
    if (source == nullptr || length <= 0) return;
    // Never more than the source's frame holds.
    const int source_length = stream_get_buffer_length(m.channel[0]);
    // If 800 samples are asked for and the source holds 735, only 735 are copied and the rest of
    // the buffer is not written.
    const int n = length < source_length ? length : source_length;
    std::memcpy(buffer, source, size_t(n) * size_t(m.bytes_per_sample));
}

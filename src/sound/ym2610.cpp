// The YM2610's binding: start and stop of its SSG, FM and ADPCM parts with their streams, the sound CPU's
// port handlers, host timers for timers A and B, and the interrupt relay.
#include "ym2610.h"

#include <cstdio>

#include "driver.h"
#include "sound/ay8910.h"
#include "sound/fm.h"
#include "sound/streams.h"
#include "timer.h"

namespace {

constexpr int MAX_2610 = 2;

struct Binding {
    int channel = -1;
    TimerNode *timer[2] = {nullptr, nullptr}; // timers A and B
};

const YM2610Config *config_in_use = nullptr;
Binding bindings[MAX_2610];

void ym2610_timer_callback(int param) {
    int chip = param & 0x7f;
    int timer = param >> 7;
    // The slot is emptied first: the engine asks for the next period itself.
    bindings[chip].timer[timer] = nullptr;
    fm_timer_over(chip, timer);
}

void clear_timers() {
    for (Binding &b : bindings)
        for (TimerNode *&t : b.timer) {
            if (t != nullptr) timer_remove(t);
            t = nullptr;
        }
}

const char *pan_label(int pan) {
    switch (pan) {
    case STREAM_PAN_CENTER: return "Ct";
    case STREAM_PAN_LEFT: return "Lt";
    case STREAM_PAN_RIGHT: return "Rt";
    default: return "??";
    }
}

template <int Chip> uint32_t read_port(uint32_t offset) {
    return fm_read(Chip, static_cast<int>(offset)) & 0xff;
}

template <int Chip> void write_port(uint32_t offset, uint32_t data) {
    fm_write(Chip, static_cast<int>(offset), static_cast<int>(data & 0xff));
}

} // namespace

int ym2610_num_chips(const YM2610Config *config) {
    return config->chips;
}

int ym2610_base_clock(const YM2610Config *config) {
    return config->base_clock;
}

namespace {

// The start of both variants: they differ in the render that fills the FM stream and in the IRQ relay.
int start_chips(const YM2610Config *config, StreamMultiCallback render, FmIrqHandler irq) {
    config_in_use = config;
    if (config->chips > MAX_2610) return 1;

    AY8910Config ssg{};
    ssg.chips = config->chips;
    ssg.clock = config->base_clock;
    for (int i = 0; i < config->chips; i++) {
        ssg.volume[i] = config->ssg_volume[i];
        ssg.port_a_read[i] = config->port_a_read[i];
        ssg.port_b_read[i] = config->port_b_read[i];
        ssg.port_a_write[i] = config->port_a_write[i];
        ssg.port_b_write[i] = config->port_b_write[i];
    }
    if (ay8910_start(&ssg, "YM2610(SSG)") != 0) return 1;

    // Timers of an earlier start belong to a timer pool that has been rebuilt since.
    for (Binding &b : bindings)
        b.timer[0] = b.timer[1] = nullptr;

    for (int i = 0; i < config->chips; i++) {
        char names[2][40];
        const char *name_list[2] = {names[0], names[1]};
        int volume[2], pan[2];
        for (int j = 0; j < 2; j++) {
            int half = (config->fm_volume[i] >> (16 * j)) & 0xffff;
            volume[j] = half & 0xff;
            pan[j] = half >> 8;
            std::snprintf(names[j], sizeof names[j], "YM2610 #%d Ch%d(%s)", i, j + 1, pan_label(pan[j]));
        }
        int channel = stream_init_multichannel(2, name_list, active_machine->sample_rate, 16, i, render);
        // A stream that cannot be made fails the start, as the SSG's does.
        if (channel < 0) return 1;
        bindings[i].channel = channel;
        for (int j = 0; j < 2; j++) {
            stream_set_volume(channel + j, volume[j]);
            stream_set_pan(channel + j, pan[j]);
        }
    }
    // The engine resets every chip once here; a machine reset does not reach it again.
    if (fm_init(config->chips, config->base_clock, active_machine->sample_rate, config->adpcmb_region,
                config->adpcma_region, ym2610_timer_request, irq) != 0)
        return 1;
    return 0;
}

} // namespace

int ym2610_start(const YM2610Config *config) {
    return start_chips(config, fm_update_ym2610, ym2610_irq_relay);
}

int ym2610b_start(const YM2610Config *config) {
    return start_chips(config, fm_update_ym2610b, nullptr);
}

void ym2610_stop() {
    // Host timers still running would call into an engine that no longer exists.
    clear_timers();
    fm_shutdown();
}

int ym2610_stream_channel(int chip) {
    return bindings[chip].channel;
}

void ym2610_update_request(int chip) {
    stream_update(bindings[chip].channel, 100);
}

void ym2610_timer_request(int chip, int timer, int count, double step) {
    TimerNode *&slot = bindings[chip].timer[timer];
    if (count == 0) {
        if (slot != nullptr) timer_remove(slot);
        slot = nullptr;
    } else if (slot == nullptr) {
        // A timer that already runs is left alone: a second load does not restart it.
        slot = timer_set_oneshot(count * step, chip | (timer << 7), ym2610_timer_callback);
    }
}

void ym2610_irq_relay(int chip, int state) {
    if (config_in_use != nullptr && config_in_use->irq_handler[chip] != nullptr)
        config_in_use->irq_handler[chip](state);
}

// The sound CPU's seven handlers of each chip: status A, data and status B reads, and the four writes.
#define YM2610_CHIP_HANDLERS(n)                                                                              \
    uint32_t ym2610_##n##_status_a_read(uint32_t) {                                                          \
        return read_port<n>(0);                                                                              \
    }                                                                                                        \
    uint32_t ym2610_##n##_data_read(uint32_t) {                                                              \
        return read_port<n>(1);                                                                              \
    }                                                                                                        \
    uint32_t ym2610_##n##_status_b_read(uint32_t) {                                                          \
        return read_port<n>(2);                                                                              \
    }                                                                                                        \
    void ym2610_##n##_control_a_write(uint32_t, uint32_t data) {                                             \
        write_port<n>(0, data);                                                                              \
    }                                                                                                        \
    void ym2610_##n##_data_a_write(uint32_t, uint32_t data) {                                                \
        write_port<n>(1, data);                                                                              \
    }                                                                                                        \
    void ym2610_##n##_control_b_write(uint32_t, uint32_t data) {                                             \
        write_port<n>(2, data);                                                                              \
    }                                                                                                        \
    void ym2610_##n##_data_b_write(uint32_t, uint32_t data) {                                                \
        write_port<n>(3, data);                                                                              \
    }

YM2610_CHIP_HANDLERS(0)
YM2610_CHIP_HANDLERS(1)

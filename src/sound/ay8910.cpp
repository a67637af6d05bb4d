// The AY-3-8910's registers, its tone, noise and envelope generators and their rendering into a stream of
// three joined channels. Time inside the chip counts in units where one output sample is 0x8000.
#include "ay8910.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cpuintrf.h"
#include "driver.h"
#include "errorlog.h"
#include "sound/streams.h"

namespace {

// Register writes are turned at once into counter periods and levels, and the stream system later
// plays them by calling render through ay8910_update_8bit or ay8910_update_16bit. All state sits
// in chips[], which ay8910_init has to fill before a chip is used. A data-port write goes through
// ay8910_write_reg_updated, which has the stream rendered up to now before ay8910_write_reg
// changes anything; ay8910_reset and ay8910_set_clock do not. The tone, noise and envelope
// counters hold the units left until their next step, and render adds up for how many units of a
// sample each tone output is high.
constexpr int STEP = 0x8000; // one output sample

enum Register : int {
    AY_AFINE = 0,
    AY_ACOARSE = 1,
    AY_NOISEPER = 6,
    AY_ENABLE = 7,
    AY_AVOL = 8,
    AY_EFINE = 11,
    AY_ECOARSE = 12,
    AY_ESHAPE = 13,
    AY_PORTA = 14,
    AY_PORTB = 15,
};

struct Chip {
    int channel;
    int sample_rate;
    Ay8910PortRead port_a_read, port_b_read;
    Ay8910PortWrite port_a_write, port_b_write;
    int latch;
    uint8_t regs[16];
    // Units in one step of a period register: a tone with register value p holds each level for p
    // times this.
    int update_step;
    int period[3], period_n, period_e;
    int count[3], count_n, count_e;
    int vol[3], vol_e;
    // Non-zero when bit 4 of the level register hands vol over to the envelope.
    uint8_t env_controlled[3];
    uint8_t output[3];
    // Either 0 or 0xff, so ORing it with the enable register yields all three noise gates at once
    // in bits 3 to 5.
    uint8_t output_n;
    int8_t count_env; // envelope position, 31 down to 0
    // attack is 0 or 0x1f and is XORed with count_env, which turns the falling count into a rising
    // level. hold and alternate are only tested for non-zero; holding means the envelope has
    // stopped.
    uint8_t hold, alternate, attack, holding;
    // A 17-bit shift register. It must not be 0, since 0 shifts to 0 for ever and the noise level
    // would stop changing.
    int rng;
    int vol_table[32];
};

Chip chips[MAX_8910];

// The level of entry 31 is x; each entry below it is 1.5 dB quieter, and entry 0 is silence.
void build_volume_table(Chip &c, double x) {
    for (int i = 31; i > 0; i--) {
        // Only the stored entry is clipped while x goes on falling from its true value, so the
        // entries below the clipped ones keep their spacing.
        c.vol_table[i] = x > 32767 ? 32767 : static_cast<int>(x);
        x *= 0.8413951419545804;
    }
    c.vol_table[0] = 0;
}

void set_update_step(Chip &c, int clock) {
    // A tone period p lasts p x 8 x rate / clock samples per half wave; a step this large would let the
    // 12-bit period register overflow the counters, so the clock is taken as at least that slow.
    double step = clock > 0 ? 262144.0 * c.sample_rate / clock : 0;
    // A 2 MHz clock at 44100 Hz gives 5780 units, about 0.18 of a sample. At the upper limit of
    // 262143 the longest tone period, 4095 steps, takes about half the int range.
    c.update_step = static_cast<int>(std::min(step, 0x7fffffff / 8192.0));
}

// Moves a counter along when its period changes, so the running half wave keeps its elapsed part.
void retime(int &counter, int &period, int fresh) {
    // The elapsed part is period - counter: with period 100 and 40 left, a new period of 80 leaves
    // 20. A new period of 50 would give -10, which the floor of 1 turns into an edge almost at
    // once.
    counter += fresh - period;
    period = fresh;
    if (counter <= 0) counter = 1;
}

// Zeroes registers 0 to 13 through the normal write path, so periods, levels and envelope state
// are derived from them; update_step must be set before. The ports are left out, so no port
// handler is called.
void reset_generators(int chip) {
    Chip &c = chips[chip];
    c.latch = 0;
    c.rng = 1;
    c.output[0] = c.output[1] = c.output[2] = 0;
    c.output_n = 0xff;
    for (int r = 0; r < AY_PORTA; r++)
        ay8910_write_reg(chip, r, 0);
}

// Passes the value on to the handler; it logs only when there is none.
void log_port_write(int chip, int value, Ay8910PortWrite handler, char port) {
    if (handler != nullptr)
        handler(0, value);
    else
        logerror("PC %04x: warning - write %02x to 8910 #%d Port %c\n", cpu_get_pc(), value, chip, port);
}

// Without a handler the port reads as its register last stood.
int port_read(int chip, Ay8910PortRead handler, char port, int current) {
    if (handler != nullptr) return handler(0) & 0xff;
    logerror("PC %04x: warning - read 8910 #%d Port %c\n", cpu_get_pc(), chip, port);
    return current;
}

// One tone channel over `next` units. With its noise gate open it also counts how long its output was high.
template <bool Timed> inline void run_tone(Chip &c, int x, int next, int &on_time) {
    // The rest of a high half wave is counted in advance and the unused part taken off at the end.
    // With count 10, period 20, output high and next 30, on_time starts at 10, the loop adds 20
    // for a whole wave and leaves count 20, and taking those 20 off gives 10, the units really
    // spent high.
    if (Timed && c.output[x]) on_time += c.count[x];
    c.count[x] -= next;
    while (c.count[x] <= 0) {
        c.count[x] += c.period[x];
        if (c.count[x] > 0) {
            c.output[x] ^= 1;
            if (Timed && c.output[x]) on_time += c.period[x];
            break;
        }
        // A second half wave has ended as well, so the output is back at its old level and exactly
        // one of the two halves was high.
        c.count[x] += c.period[x];
        if (Timed) on_time += c.period[x];
    }
    if (Timed && c.output[x]) on_time -= c.count[x];
}

template <typename Sample, int Shift> void render(int chip, void **buffers, int length) {
    Chip &c = chips[chip];
    Sample *out[3] = {static_cast<Sample *>(buffers[0]), static_cast<Sample *>(buffers[1]),
                      static_cast<Sample *>(buffers[2])};
    const int block = length * STEP;
    // A channel with its tone off stays high; one with level 0 is silent anyway. Their counters are moved
    // past the block so the sample loop never wraps them.
    for (int x = 0; x < 3; x++) {
        if (c.regs[AY_ENABLE] & (1 << x)) {
            // Needed only when the counter could run out in this block. The loop takes the same
            // amount off again, so the counter ends where it stood.
            if (c.count[x] <= block) c.count[x] += block;
            c.output[x] = 1;
        } else if (c.regs[AY_AVOL + x] == 0) {
            if (c.count[x] <= block) c.count[x] += block;
        }
    }
    if ((c.regs[AY_ENABLE] & 0x38) == 0x38 && c.count_n <= block) c.count_n += block;
    // A set bit 3, 4 or 5 in the enable register turns noise off, which holds that channel's gate
    // open whatever the noise level.
    int outn = c.output_n | c.regs[AY_ENABLE];

    for (int i = 0; i < length; i++) {
        int on[3] = {0, 0, 0};
        int left = STEP;
        do {
            // Each sample is cut at the noise edges, so the gates are constant within a piece and
            // run_tone can take it in one go.
            int next = std::min(c.count_n, left);
            for (int x = 0; x < 3; x++) {
                if (outn & (0x08 << x))
                    run_tone<true>(c, x, next, on[x]);
                else
                    run_tone<false>(c, x, next, on[x]);
            }
            c.count_n -= next;
            if (c.count_n <= 0) {
                // The 17-bit shift register's output toggles the noise level on every other kind of step.
                if ((c.rng + 1) & 2) {
                    // Reached when the two lowest bits of rng differ, that is, when the bit about
                    // to move into bit 0 is not the same as the present one.
                    c.output_n = ~c.output_n;
                    outn = c.output_n | c.regs[AY_ENABLE];
                }
                // Bit 0 is fed back before the shift: 0x28000 is bits 17 and 15, which land in
                // bits 16 and 14, so the register stays within 17 bits.
                if (c.rng & 1) c.rng ^= 0x28000;
                c.rng >>= 1;
                c.count_n += c.period_n;
            }
            left -= next;
        } while (left > 0);

        if (!c.holding) {
            c.count_e -= STEP;
            if (c.count_e <= 0) {
                // An envelope step may be shorter than a sample, so several can be due at once.
                do {
                    c.count_env = static_cast<int8_t>(c.count_env - 1);
                    c.count_e += c.period_e;
                } while (c.count_e <= 0);
                if (c.count_env < 0) {
                    if (c.hold) {
                        // The level held is entry 0 ^ attack. Shape 11 falls, flips attack to 0x1f
                        // and stays at entry 31; shape 13 rises and stays at 31 without a flip;
                        // shape 4 rises, flips to 0 and stays silent.
                        if (c.alternate) c.attack ^= 0x1f;
                        c.holding = 1;
                        c.count_env = 0;
                    } else {
                        // Bit 5 of the negative count tells an odd number of wraps from an even
                        // one: -1 has it set and reverses the direction, -33 has it clear because
                        // two cycles went by. The mask below then brings -1 back to 31.
                        if (c.alternate && (c.count_env & 0x20)) c.attack ^= 0x1f;
                        c.count_env &= 0x1f;
                    }
                }
                c.vol_e = c.vol_table[c.count_env ^ c.attack];
                for (int x = 0; x < 3; x++)
                    if (c.env_controlled[x]) c.vol[x] = c.vol_e;
            }
        }
        // A whole sample high at full level is 0x8000 x 32767, which still fits an int; shifted
        // right by 15 it gives 32767, by 23 it gives 127.
        for (int x = 0; x < 3; x++)
            out[x][i] = static_cast<Sample>(static_cast<unsigned>(on[x] * c.vol[x]) >> Shift);
    }
}

} // namespace

// Returns 1 for a chip number out of range or when no stream channel is obtained, else 0.
// reset_generators derives periods from update_step and levels from the volume table, so both are
// set before it. A sample size other than 16 plays as 8 bits.
int ay8910_init(int chip, const char *name, int clock, int sample_rate, int sample_bits,
                Ay8910PortRead port_a_read, Ay8910PortRead port_b_read, Ay8910PortWrite port_a_write,
                Ay8910PortWrite port_b_write) {
    if (chip < 0 || chip >= MAX_8910) return 1;
    Chip &c = chips[chip];
    c = Chip{};
    c.sample_rate = sample_rate;
    c.port_a_read = port_a_read;
    c.port_b_read = port_b_read;
    c.port_a_write = port_a_write;
    c.port_b_write = port_b_write;
    char names[3][40];
    const char *name_list[3];
    for (int x = 0; x < 3; x++) {
        std::snprintf(names[x], sizeof names[x], "%s #%d Ch %c", name, chip, 'A' + x);
        name_list[x] = names[x];
    }
    int bits = sample_bits == 16 ? 16 : 8;
    c.channel = stream_init_multichannel(3, name_list, sample_rate, bits, chip,
                                         bits == 16 ? ay8910_update_16bit : ay8910_update_8bit);
    if (c.channel < 0) return 1;
    set_update_step(c, clock);
    for (int x = 0; x < 3; x++)
        stream_set_volume(c.channel + x, 255);
    build_volume_table(c, 32767);
    reset_generators(chip);
    return 0;
}

// Stops at the first chip that fails and leaves those before it started; chips beyond MAX_8910 are
// ignored.
int ay8910_start(const AY8910Config *config, const char *name) {
    for (int chip = 0; chip < config->chips && chip < MAX_8910; chip++) {
        if (ay8910_init(chip, name, config->clock, active_machine->sample_rate, active_machine->sample_bits,
                        config->port_a_read[chip], config->port_b_read[chip], config->port_a_write[chip],
                        config->port_b_write[chip]) != 0)
            return 1;
        ay8910_set_volume(chip, config->volume[chip] & 0xff, (config->volume[chip] >> 8) & 0xff);
    }
    return 0;
}

int ay8910_sound_start(const AY8910Config *config) {
    return ay8910_start(config, "AY8910");
}

// Gain 10, which is 2 dB, would put the top entry at 41250: entries 31 and 30 clip at 32767 and
// entry 29 gets about 29200.
void ay8910_set_volume(int chip, int volume, int gain) {
    Chip &c = chips[chip];
    for (int x = 0; x < 3; x++)
        stream_set_volume(c.channel + x, volume);
    // 0.2 dB a gain step; the loudest entries saturate at full scale.
    build_volume_table(c, 32767 * std::pow(1.023292992, gain));
}

void ay8910_reset(int chip) {
    reset_generators(chip);
}

// Relies on the sample rate stored by ay8910_init. Periods already set keep the old step until
// their registers are written again, which ay8910_reset does.
void ay8910_set_clock(int chip, int clock) {
    set_update_step(chips[chip], clock);
}

void ay8910_write_reg(int chip, int r, int v) {
    // Only sixteen registers exist: a larger number writes nothing.
    if (r < 0 || r > 15) return;
    Chip &c = chips[chip];
    c.regs[r] = static_cast<uint8_t>(v);
    switch (r) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: {
        int x = r / 2;
        c.regs[AY_ACOARSE + 2 * x] &= 0x0f;
        // Either half rewrites the joined 12-bit period: fine 0x34 and coarse 0x02 give 0x234 =
        // 564 steps. A period of 0 plays as 1.
        int period = (c.regs[AY_AFINE + 2 * x] + 256 * c.regs[AY_ACOARSE + 2 * x]) * c.update_step;
        retime(c.count[x], c.period[x], period != 0 ? period : c.update_step);
        break;
    }
    case AY_NOISEPER: {
        c.regs[AY_NOISEPER] &= 0x1f;
        int period = c.regs[AY_NOISEPER] * c.update_step;
        retime(c.count_n, c.period_n, period != 0 ? period : c.update_step);
        break;
    }
    case AY_ENABLE: break;
    case 8:
    case 9:
    case 10: {
        int x = r - AY_AVOL;
        c.regs[r] &= 0x1f;
        c.env_controlled[x] = c.regs[r] & 0x10;
        int level = c.regs[r] & 0x0f;
        // Levels 1 to 15 take the odd entries 3 to 31, 3 dB apart; level 0 takes entry 0, silence.
        c.vol[x] = c.env_controlled[x] ? c.vol_e : c.vol_table[level != 0 ? level * 2 + 1 : 0];
        break;
    }
    case AY_EFINE:
    case AY_ECOARSE: {
        int period = (c.regs[AY_EFINE] + 256 * c.regs[AY_ECOARSE]) * c.update_step;
        // Unlike a tone, an envelope with period 0 runs twice as fast as with period 1.
        retime(c.count_e, c.period_e, period != 0 ? period : c.update_step / 2);
        break;
    }
    case AY_ESHAPE: {
        c.regs[AY_ESHAPE] &= 0x0f;
        c.attack = (c.regs[AY_ESHAPE] & 0x04) ? 0x1f : 0x00;
        if ((c.regs[AY_ESHAPE] & 0x08) == 0) {
            // Without "continue" the envelope runs once and then stays at 0.
            c.hold = 1;
            // A rising run needs the flip at its end to finish at entry 0; a falling one gets
            // there without it.
            c.alternate = c.attack;
        } else {
            c.hold = c.regs[AY_ESHAPE] & 0x01;
            c.alternate = c.regs[AY_ESHAPE] & 0x02;
        }
        c.count_e = c.period_e;
        c.count_env = 31;
        c.holding = 0;
        c.vol_e = c.vol_table[c.count_env ^ c.attack];
        for (int x = 0; x < 3; x++)
            if (c.env_controlled[x]) c.vol[x] = c.vol_e;
        break;
    }
    case AY_PORTA:
        // The direction bit only decides the warning: the value goes out either way.
        if ((c.regs[AY_ENABLE] & 0x40) == 0)
            logerror("warning: write to 8910 #%d Port A set as input\n", chip);
        log_port_write(chip, v, c.port_a_write, 'A');
        break;
    case AY_PORTB:
        if ((c.regs[AY_ENABLE] & 0x80) == 0)
            logerror("warning: write to 8910 #%d Port B set as input\n", chip);
        log_port_write(chip, v, c.port_b_write, 'B');
        break;
    }
}

int ay8910_read_reg(int chip, int r) {
    if (r < 0 || r > 15) return 0;
    Chip &c = chips[chip];
    if (r == AY_PORTA) {
        if (c.regs[AY_ENABLE] & 0x40) logerror("warning: read from 8910 #%d Port A set as output\n", chip);
        c.regs[AY_PORTA] = static_cast<uint8_t>(port_read(chip, c.port_a_read, 'A', c.regs[AY_PORTA]));
    } else if (r == AY_PORTB) {
        if (c.regs[AY_ENABLE] & 0x80) logerror("warning: read from 8910 #%d Port B set as output\n", chip);
        c.regs[AY_PORTB] = static_cast<uint8_t>(port_read(chip, c.port_b_read, 'B', c.regs[AY_PORTB]));
    }
    return c.regs[r];
}

// Port writes and unchanged values below the shape register make no difference to the sound, so
// they skip the stream update.
void ay8910_write_reg_updated(int chip, int r, int v) {
    Chip &c = chips[chip];
    // Earlier time is rendered with the old settings; a shape write always restarts the envelope.
    if ((r >= 0 && r < AY_ESHAPE && v != c.regs[r]) || r == AY_ESHAPE) stream_update(c.channel, 0);
    ay8910_write_reg(chip, r, v);
}

void ay8910_write(int chip, int offset, int data) {
    Chip &c = chips[chip];
    if ((offset & 1) == 0)
        c.latch = data & 15;
    else
        ay8910_write_reg_updated(chip, c.latch, data);
}

int ay8910_read(int chip) {
    return ay8910_read_reg(chip, chips[chip].latch) & 0xff;
}

void ay8910_update_8bit(int chip, void **buffers, int length) {
    render<int8_t, 23>(chip, buffers, length);
}

void ay8910_update_16bit(int chip, void **buffers, int length) {
    render<int16_t, 15>(chip, buffers, length);
}

int ay8910_stream_channel(int chip) {
    return chips[chip].channel;
}

namespace {

// The handler type carries no chip number, so each chip gets its own instance.
template <int Chip> uint32_t chip_read(uint32_t) {
    return ay8910_read(Chip);
}
template <int Chip> void chip_control_write(uint32_t, uint32_t data) {
    chips[Chip].latch = data & 15;
}
template <int Chip> void chip_data_write(uint32_t, uint32_t data) {
    ay8910_write(Chip, 1, data);
}

} // namespace

// The named handlers of each chip, all over the same three templates.
#define AY8910_CHIP_HANDLERS(n)                                                                              \
    uint32_t ay8910_##n##_read(uint32_t o) {                                                                 \
        return chip_read<n>(o);                                                                              \
    }                                                                                                        \
    void ay8910_##n##_control_write(uint32_t o, uint32_t d) {                                                \
        chip_control_write<n>(o, d);                                                                         \
    }                                                                                                        \
    void ay8910_##n##_data_write(uint32_t o, uint32_t d) {                                                   \
        chip_data_write<n>(o, d);                                                                            \
    }

AY8910_CHIP_HANDLERS(0)
AY8910_CHIP_HANDLERS(1)
AY8910_CHIP_HANDLERS(2)
AY8910_CHIP_HANDLERS(3)
AY8910_CHIP_HANDLERS(4)

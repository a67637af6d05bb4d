// The YM2610's FM engine: shared sine, attenuation and envelope tables, the per-chip register file with
// its four-operator channels, timers A and B with the status and IRQ logic, and the render that mixes
// FM and ADPCM output. Owns every chip's state, one heap block for all chips.
#include "sound/fm.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "driver.h"
#include "errorlog.h"
#include "sound/adpcm.h"
#include "sound/ay8910.h"
#include "sound/ym2610.h"

// fm_write keeps the address and hands data to the SSG, the ADPCM players or the FM register
// writers, having the stream rendered up to now before FM or ADPCM state changes. The writers
// store slot settings and mark a channel for refresh; render recomputes the marked channels it
// plays, then sums ADPCM-B, FM and ADPCM-A in blocks and scales them to 16 bits. Timers run
// outside: the timer handler is asked for a delay and fm_timer_over is called when it ends.
// fm_init comes first; fm_shutdown frees the chips and this table, and chip calls outside the two
// do nothing.
int *TL_TABLE = nullptr;

namespace {

// Envelope counter: 16 fractional bits above a 12-bit curve index; the attack runs on the first 4096
// entries of ENV_CURVE, decay, sustain and release on the next 4096.
constexpr int EG_AST = 0;
constexpr int EG_AED = 0x10000000;
constexpr int EG_DST = 0x10000000;
constexpr int EG_DED = 0x20000000;
constexpr int EG_OFF = 0x20000000;
// One past EG_OFF: a slot at rest has step 0, so its counter does not reach this end and
// envelope_step leaves it alone.
constexpr int EG_OFF_END = 0x20000001;

// A table step is 96 dB / 4096 = 0.0234375 dB, so this is just under 96 dB.
constexpr int SILENT_LEVEL = 4095; // the attenuation at and above which a slot is silent
// Larger than the highest sum of a sine and an envelope attenuation that is looked up, 4095 +
// 4094, so a positive index never runs into the negated half.
constexpr int NEGATIVE = 8192;     // TL_TABLE offset of the negated half

// The order is used: key_on acts on states up to EG_STATE_RELEASE, key_off on those above it.
enum EnvelopeState : uint8_t {
    EG_STATE_OFF,
    EG_STATE_RELEASE,
    EG_STATE_SUSTAIN,
    EG_STATE_DECAY,
    EG_STATE_ATTACK
};

// Slots are kept, and addressed by the registers, in the order S1, S3, S2, S4.
constexpr int SLOT1 = 0;
constexpr int SLOT3 = 1;
constexpr int SLOT2 = 2;
constexpr int SLOT4 = 3;

// Where a slot's output goes: the inputs of S2, S3 and S4, or the channel's output.
constexpr int8_t TO_S2 = 0;
constexpr int8_t TO_S3 = 1;
constexpr int8_t TO_S4 = 2;
constexpr int8_t TO_OUT = 3;
constexpr int8_t TO_ALL = -1; // S1 of algorithm 5 feeds S2, S3 and S4

// A row is an algorithm, its columns the targets of S1, S2 and S3. Row 0 is one chain of four, row
// 4 two pairs, row 7 four separate outputs. A slot feeds only later ones in the order S1 to S4, so
// render_channel can finish a sample in one pass.
constexpr int8_t CONNECTIONS[8][3] = {
    {TO_S2, TO_S3, TO_S4},  {TO_S3, TO_S3, TO_S4},    {TO_S4, TO_S3, TO_S4},   {TO_S2, TO_S4, TO_S4},
    {TO_S2, TO_OUT, TO_S4}, {TO_ALL, TO_OUT, TO_OUT}, {TO_S2, TO_OUT, TO_OUT}, {TO_OUT, TO_OUT, TO_OUT},
};

// Twice the real multiple, so that setting 0, which means a half, stays a whole number.
constexpr int MUL_TABLE[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30};

// Key code below bit 2 comes from F-number bits 10-7.
constexpr uint8_t FKTABLE[16] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3, 3, 3};

// Sustain levels in 3 dB steps; the last is 93 dB.
constexpr int sl_level(int level) {
    // 3 dB is 128 table steps, and 128 << 16 = 0x800000. Level 15 jumps to 31 of these above the
    // start of the decay.
    return level == 15 ? 0x1f800000 : 0x10000000 + level * 0x800000;
}
constexpr int SL_TABLE[16] = {sl_level(0),  sl_level(1),  sl_level(2),  sl_level(3),
                              sl_level(4),  sl_level(5),  sl_level(6),  sl_level(7),
                              sl_level(8),  sl_level(9),  sl_level(10), sl_level(11),
                              sl_level(12), sl_level(13), sl_level(14), sl_level(15)};

// The key-scale level does not depend on the key code on this chip.
constexpr int KEY_SCALE_LEVEL = 0;

// The column is the key code, the row the low two bits of the detune setting. fm_init_chip_tables
// scales the values and adds the negated rows.
constexpr uint8_t DETUNE[4][32] = {
    {0},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2,  2,  3,  3,  3,  4,  4,  4,  5,  5,  6,  6,  7,
     8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
};

// The highest index is 31 x 2 + 31 = 93 for the five-bit rates and 15 x 4 + 2 + 31 = 93 for the
// release.
constexpr int RATE_ENTRIES = 94; // 32 rates x 2 + 31 key-scale steps
// Rate 0 must stand still at any key scale; the chip's own table read from index 0 would reach
// moving rates once ksr passes 3.
constexpr int ZERO_RATES[RATE_ENTRIES] = {};

// Divisors that turn the chip's rate constants into counter steps per output sample.
constexpr double ATTACK_DIVISOR = 399128.0;
constexpr double DECAY_DIVISOR = 5514396.0;

// Type flags.
constexpr uint8_t TYPE_SIX_CHANNELS = 0x01;
constexpr uint8_t TYPE_STEREO = 0x02;
constexpr uint8_t TYPE_SSG = 0x04;
constexpr uint8_t TYPE_ADPCM = 0x08;
constexpr uint8_t TYPE_YM2610 = TYPE_SIX_CHANNELS | TYPE_STEREO | TYPE_SSG | TYPE_ADPCM;

// The detune and rate pointers lead into the tables of the same FmChipState, or to ZERO_RATES, so
// a chip's state must not be copied or moved. They are null until the register writes in
// fm_reset_chip set them.
struct FmSlot {
    const int *detune; // row of the chip's DT table
    int tll;           // register level, table steps
    int tl;            // effective level
    uint8_t key_scale_shift;
    const int *attack_rates;
    const int *decay_rates;
    const int *sustain_rates;
    const int *release_rates;
    int sustain_level;
    uint8_t ssg_type; // stored, not emulated
    uint8_t ksr;      // cached rate offset for the current key code
    int multiple;
    uint32_t phase; // sine index in bits 13-23; wraps freely
    uint32_t increment;
    uint8_t state;
    // The envelope counter, the value that ends the present phase, and the step per output sample.
    int evc, eve, evs;
    // The steps of the four phases at the present ksr, kept ready for the change of phase.
    int evsa, evsd, evss, evsr;
    uint8_t ams, pms; // stored, the engine has no LFO
};

struct FmChannel {
    FmSlot slot[4];
    uint8_t pan;
    uint8_t algorithm;
    uint8_t feedback_shift; // 0 = no feedback
    // S1's last output before averaging, fed back into its own phase.
    int op1_out;
    int8_t connect[3]; // destinations of S1, S2, S3; S4 always goes to the output
    // Phase step before detune and multiple are applied.
    int fc;
    // Block and upper F-number bits, held until the low byte is written.
    uint8_t fn_h;
    uint8_t kcode;
    bool refresh; // increments and rate steps must be recomputed before the next render
};

struct FmChipState {
    uint8_t type;
    uint8_t number;
    int clock;
    int rate;
    // The chip's own sample rate over the output rate, with 12 fractional bits: 8 MHz / 144 at
    // 44100 Hz gives 5159, and 4096 would mean equal rates.
    int frequency_base;
    // Seconds per timer count.
    double timer_base;
    uint8_t address_a;
    uint8_t irq;
    uint8_t irq_mask;
    uint8_t status;
    uint8_t mode;
    int ta;
    int ta_count; // 0 = stopped
    uint8_t tb;
    int tb_count;
    int dt[8][32];
    int ar[RATE_ENTRIES];
    int dr[RATE_ENTRIES];
    FmTimerHandler timer_handler;
    FmIrqHandler irq_handler;
    uint8_t timer_model; // 1: the timers reload themselves at each overflow
    // Channel 3 in three-slot mode: S1, S2 and S3 take their own frequencies.
    int fc3[3];
    // Like fc3, indexed by the low two bits of registers 0xa8 to 0xaa or 0xac to 0xae, which stand
    // for S3, S1 and S2.
    uint8_t fn_h3[3];
    uint8_t kcode3[3];
    int fn_table[2048];
    FmChannel channel[6];
    int address_b;
    AdpcmState adpcm;
};

int SIN_TABLE[2048]; // TL_TABLE indexes: the sine's attenuation, negative half offset by NEGATIVE
int ENV_CURVE[8193];

FmChipState *chips = nullptr;
int chip_count = 0;

bool valid_chip(int chip) {
    return chips != nullptr && chip >= 0 && chip < chip_count;
}

// Renders the chip's output up to the present moment before a register change takes effect.
void update_request(int chip) {
    ym2610_update_request(chip);
}

bool fm_init_tables() {
    // The entries from SILENT_LEVEL up to the negated half are not filled below and rely on
    // starting as 0.
    TL_TABLE = new (std::nothrow) int[TL_TABLE_SIZE]();
    if (TL_TABLE == nullptr) return false;
    for (int t = 0; t < SILENT_LEVEL; t++) {
        // The peak is 2^26 - 1. Entry 256 is 6 dB down, about half of it.
        int v = static_cast<int>(67108863.0 / std::pow(10.0, t * 0.0234375 / 20.0));
        TL_TABLE[t] = v;
        TL_TABLE[NEGATIVE + t] = -v;
    }
    // The sine is 0 here and its attenuation has no finite value, so silence is stored instead.
    SIN_TABLE[0] = SIN_TABLE[1024] = SILENT_LEVEL;
    for (int s = 1; s <= 512; s++) {
        double attenuation = 20.0 * std::log10(1.0 / std::sin(2.0 * std::numbers::pi * s / 2048.0));
        int j = static_cast<int>(attenuation * (1.0 / 0.0234375));
        // One quarter wave is computed and mirrored: s and 1024 - s share a value, and the second
        // half wave adds NEGATIVE.
        SIN_TABLE[s] = SIN_TABLE[1024 - s] = j;
        SIN_TABLE[1024 + s] = SIN_TABLE[2048 - s] = NEGATIVE + j;
    }
    for (int i = 0; i < 4096; i++) {
        // The eighth power makes the attack steep at first: entry 0 is 4088, but entry 2048, half
        // way, is only 15 steps or 0.35 dB from full level.
        ENV_CURVE[i] = static_cast<int>(4096.0 * std::pow((4095 - i) / 4096.0, 8));
        ENV_CURVE[4096 + i] = i;
    }
    // The resting place of an ended envelope, since EG_OFF >> 16 = 8192.
    ENV_CURVE[8192] = SILENT_LEVEL;
    return true;
}

void fm_init_chip_tables(FmChipState &c) {
    for (int d = 0; d < 4; d++) {
        for (int k = 0; k < 32; k++) {
            c.dt[d][k] = c.frequency_base * DETUNE[d][k] / 512;
            c.dt[d + 4][k] = -c.dt[d][k];
        }
    }
    for (int i = 0; i < 4; i++)
        c.ar[i] = c.dr[i] = 0;
    for (int i = 4; i < 64; i++) {
        // The speed doubles every four entries and the low two bits add quarters: entry 9 is 1.25
        // times entry 8, entry 12 twice entry 8. From entry 60 on the quarters are dropped.
        double r = c.frequency_base / 4096.0 * (i < 60 ? 1.0 + (i & 3) * 0.25 : 1.0) *
                   std::ldexp(1.0, (i >> 2) - 1) * std::ldexp(1.0, 28);
        c.ar[i] = static_cast<int>(r / ATTACK_DIVISOR);
        c.dr[i] = static_cast<int>(r / DECAY_DIVISOR);
    }
    // One step from 0 lands on 0x0fffffff, index 4095, where the curve is 0, so full level comes
    // with the first sample.
    c.ar[62] = c.ar[63] = 0x0fffffff; // instant attack
    for (int i = 64; i < RATE_ENTRIES; i++) {
        c.ar[i] = c.ar[63];
        c.dr[i] = c.dr[63];
    }
}

void set_irq(FmChipState &c, uint8_t state) {
    c.irq = state;
    if (c.irq_handler != nullptr) c.irq_handler(c.number, state);
}

// Together with lower_irq_if_clear this tells the handler only when the line changes, not for
// every flag.
void raise_irq_if_flagged(FmChipState &c) {
    if (!c.irq && (c.status & c.irq_mask)) set_irq(c, 1);
}

void lower_irq_if_clear(FmChipState &c) {
    if (c.irq && !(c.status & c.irq_mask)) set_irq(c, 0);
}

// A count of 0 asks for the timer to be stopped.
void request_timer(FmChipState &c, int timer, int count) {
    if (c.timer_handler != nullptr) c.timer_handler(c.number, timer, count, c.timer_base);
}

void fm_set_timers(FmChipState &c, int data) {
    c.mode = static_cast<uint8_t>(data);
    if (data & 0x20) {
        c.status &= ~2;
        lower_irq_if_clear(c);
    }
    if (data & 0x10) {
        c.status &= ~1;
        lower_irq_if_clear(c);
    }
    // A load bit starts a stopped timer and leaves a running one alone.
    if (data & 0x02) {
        if (c.tb_count == 0) {
            // Timer B advances in units of 16 counts: register value 200 gives (256 - 200) x 16 =
            // 896.
            c.tb_count = (256 - c.tb) << 4;
            request_timer(c, FM_TIMER_B, c.tb_count);
        }
    } else if (c.timer_model && c.tb_count != 0) {
        // In this model fm_timer_over reloads the timer by itself, so clearing the load bit is
        // what stops it.
        c.tb_count = 0;
        request_timer(c, FM_TIMER_B, 0);
    }
    if (data & 0x01) {
        if (c.ta_count == 0) {
            c.ta_count = 1024 - c.ta;
            request_timer(c, FM_TIMER_A, c.ta_count);
        }
    } else if (c.timer_model && c.ta_count != 0) {
        c.ta_count = 0;
        request_timer(c, FM_TIMER_A, 0);
    }
}

// A slot in attack, decay or sustain ignores another key-on. Clearing op1_out keeps the last note
// out of S1's feedback.
void key_on(FmChannel &ch, int s) {
    FmSlot &slot = ch.slot[s];
    if (slot.state > EG_STATE_RELEASE) return;
    slot.phase = 0;
    if (s == SLOT1) ch.op1_out = 0;
    slot.state = EG_STATE_ATTACK;
    slot.evs = slot.evsa;
    slot.evc = EG_AST;
    slot.eve = EG_AED;
}

// An evc of 0x08000000 in the attack has index 2048 and attenuation 15; it becomes 0x100f0000,
// index 4111, which also reads 15, so the level does not jump. Slots at rest or already in release
// are left alone.
void key_off(FmSlot &slot) {
    if (slot.state <= EG_STATE_RELEASE) return;
    slot.state = EG_STATE_RELEASE;
    // Leaving the attack early: carry its attenuation over to the linear scale of the release.
    if (slot.evc < EG_DST) slot.evc = (ENV_CURVE[slot.evc >> 16] << 16) + EG_DST;
    slot.eve = EG_DED;
    slot.evs = slot.evsr;
}

// The key-off comes first because key_on ignores a slot that is still held. The levels are taken
// over in between, so the new note starts with those written since the last one.
void csm_key_control(FmChannel &ch) {
    for (FmSlot &slot : ch.slot)
        key_off(slot);
    for (FmSlot &slot : ch.slot)
        slot.tl = slot.tll + KEY_SCALE_LEVEL;
    for (int s : {SLOT1, SLOT2, SLOT3, SLOT4})
        key_on(ch, s);
}

bool csm_mode(const FmChipState &c) {
    return (c.mode & 0x80) != 0;
}

void fm_write_mode(FmChipState &c, int r, int v) {
    switch (r) {
    // Register 0x24 holds the upper eight of ten bits: 0x80 here and 1 in 0x25 give 513. A running
    // timer takes the new value at its next load.
    case 0x24: c.ta = (c.ta & 3) | (v << 2); break;
    case 0x25: c.ta = (c.ta & 0x3fc) | (v & 3); break;
    case 0x26: c.tb = static_cast<uint8_t>(v); break;
    case 0x27: fm_set_timers(c, v); break;
    case 0x28: {
        int n = v & 3;
        if (n == 3) break;
        // Bit 2 picks the second group of three: 0xf6 keys on all four slots of channel index 5.
        if (v & 4) n += 3;
        if (n == 2 && csm_mode(c)) break; // timer A keys channel 3 in CSM mode
        FmChannel &ch = c.channel[n];
        // Key bits 4 to 7 stand for S1, S2, S3 and S4, which is not the storage order.
        constexpr int KEY_SLOTS[4] = {SLOT1, SLOT2, SLOT3, SLOT4};
        for (int k = 0; k < 4; k++) {
            if (v & (0x10 << k))
                key_on(ch, KEY_SLOTS[k]);
            else
                key_off(ch.slot[KEY_SLOTS[k]]);
        }
        break;
    }
    default: break; // no LFO, no test registers
    }
}

// F-number and block to the channel's key code and phase step.
void set_frequency(const FmChipState &c, int fn_h, int data, int &fc, uint8_t &kcode) {
    // With fn_h 0x22 and data 0x69 the F-number is 0x269 = 617 and the block 4: the key code is 4
    // x 4 + 0 = 16 and the step is shifted down by 3.
    int fn = ((fn_h & 7) << 8) | data;
    int block = fn_h >> 3;
    kcode = static_cast<uint8_t>((block << 2) | FKTABLE[fn >> 7]);
    fc = c.fn_table[fn] >> (7 - block);
}

void set_connections(FmChannel &ch) {
    for (int i = 0; i < 3; i++)
        ch.connect[i] = CONNECTIONS[ch.algorithm][i];
}

// Bit 8 of r marks the second port, whose channels are indexes 3 to 5. Bits 0 and 1 choose the
// channel, with 3 choosing none, and bits 2 and 3 the slot.
void fm_write_channel_reg(FmChipState &c, int r, int v) {
    int n = r & 3;
    if (n == 3) return;
    bool bank1 = (r & 0x100) != 0;
    if (bank1) n += 3;
    FmChannel &ch = c.channel[n];
    int s = (r >> 2) & 3;
    FmSlot &slot = ch.slot[s];
    switch (r & 0xf0) {
    case 0x30:
        slot.multiple = MUL_TABLE[v & 15];
        slot.detune = c.dt[(v >> 4) & 7];
        ch.refresh = true;
        break;
    case 0x40:
        // Setting 127 gives 127 x 129 / 4 = 4095, exactly SILENT_LEVEL; one setting is about 32
        // table steps or 0.75 dB.
        slot.tll = ((v & 0x7f) * 129) >> 2;
        // In CSM mode the new level of channel 3 waits in tll for csm_key_control or a refresh.
        if (!(n == 2 && csm_mode(c))) slot.tl = slot.tll + KEY_SCALE_LEVEL;
        break;
    case 0x50:
        // Key scale 0 limits ksr to 0 to 3; key scale 3 passes the whole key code, 0 to 31.
        slot.key_scale_shift = static_cast<uint8_t>(3 - (v >> 6));
        slot.attack_rates = (v & 31) ? &c.ar[(v & 31) * 2] : ZERO_RATES;
        slot.evsa = slot.attack_rates[slot.ksr];
        // A slot already in its attack changes speed at once; the three rate writes below do the
        // same for their phases.
        if (slot.state == EG_STATE_ATTACK) slot.evs = slot.evsa;
        ch.refresh = true;
        break;
    case 0x60:
        slot.decay_rates = (v & 31) ? &c.dr[(v & 31) * 2] : ZERO_RATES;
        slot.evsd = slot.decay_rates[slot.ksr];
        if (slot.state == EG_STATE_DECAY) slot.evs = slot.evsd;
        break;
    case 0x70:
        slot.sustain_rates = (v & 31) ? &c.dr[(v & 31) * 2] : ZERO_RATES;
        slot.evss = slot.sustain_rates[slot.ksr];
        if (slot.state == EG_STATE_SUSTAIN) slot.evs = slot.evss;
        break;
    case 0x80:
        slot.sustain_level = SL_TABLE[v >> 4];
        // The four-bit rate becomes twice its value plus one on the five-bit scale, so a release
        // of 0 still moves once ksr reaches 2.
        slot.release_rates = &c.dr[(v & 15) * 4 + 2];
        slot.evsr = slot.release_rates[slot.ksr];
        if (slot.state == EG_STATE_RELEASE) slot.evs = slot.evsr;
        break;
    case 0x90:
        if (v & 8) logerror("OPN %d,%d,%d :SSG-TYPE envelope selected (not supported )\n", c.number, n, s);
        slot.ssg_type = static_cast<uint8_t>(v & 15);
        break;
    case 0xa0:
        switch (s) {
        case 0:
            // The low byte commits the frequency together with the bits held in fn_h, so those
            // have to be written first.
            set_frequency(c, ch.fn_h, v, ch.fc, ch.kcode);
            ch.refresh = true;
            break;
        case 1: ch.fn_h = static_cast<uint8_t>(v & 0x3f); break;
        case 2:
            if (bank1) break;
            set_frequency(c, c.fn_h3[r & 3], v, c.fc3[r & 3], c.kcode3[r & 3]);
            c.channel[2].refresh = true;
            break;
        case 3:
            if (!bank1) c.fn_h3[r & 3] = static_cast<uint8_t>(v & 0x3f);
            break;
        }
        break;
    case 0xb0:
        switch (s) {
        case 0: {
            ch.algorithm = static_cast<uint8_t>(v & 7);
            int feedback = (v >> 3) & 7;
            // Setting 7 shifts by 1, the strongest feedback; setting 1 shifts by 7.
            ch.feedback_shift = static_cast<uint8_t>(feedback ? 8 - feedback : 0);
            set_connections(ch);
            break;
        }
        case 1:
            if (!(c.type & TYPE_STEREO)) break;
            // The two bits are the accumulator index itself.
            ch.pan = static_cast<uint8_t>(v >> 6); // bit 7 left, bit 6 right
            for (FmSlot &each : ch.slot) {
                each.ams = static_cast<uint8_t>((v >> 4) & 3);
                each.pms = static_cast<uint8_t>(v & 7);
            }
            set_connections(ch);
            break;
        }
        break;
    default: break;
    }
}

// render runs this once for any number of writes. Rate steps are reloaded only when ksr changes,
// because the register writes have already set them for the present one.
void refresh_channel(const FmChipState &c, FmChannel &ch, bool three_slot) {
    for (int s = 0; s < 4; s++) {
        FmSlot &slot = ch.slot[s];
        int fc = ch.fc;
        int kcode = ch.kcode;
        // S4 keeps the channel's own frequency even in three-slot mode.
        if (three_slot && s != SLOT4) {
            int entry = s == SLOT1 ? 1 : s == SLOT2 ? 2 : 0;
            fc = c.fc3[entry];
            kcode = c.kcode3[entry];
        }
        // Negative detune below a low F-number wraps the phase backwards, as the counter does.
        slot.increment = static_cast<uint32_t>(static_cast<int64_t>(fc + slot.detune[kcode]) * slot.multiple);
        int ksr = kcode >> slot.key_scale_shift;
        if (ksr != slot.ksr) {
            slot.ksr = static_cast<uint8_t>(ksr);
            slot.evsa = slot.attack_rates[ksr];
            slot.evsd = slot.decay_rates[ksr];
            slot.evss = slot.sustain_rates[ksr];
            slot.evsr = slot.release_rates[ksr];
            // A key-on since the last render took the old key code's step; the running phase follows the
            // new one, as a rate register write makes it do.
            switch (slot.state) {
            case EG_STATE_ATTACK: slot.evs = slot.evsa; break;
            case EG_STATE_DECAY: slot.evs = slot.evsd; break;
            case EG_STATE_SUSTAIN:
                // A sustain that has run out keeps its state but rests at EG_OFF with step 0, and
                // is left there.
                if (slot.evc < EG_DED) slot.evs = slot.evss;
                break;
            case EG_STATE_RELEASE: slot.evs = slot.evsr; break;
            default: break;
            }
        }
        slot.tl = slot.tll + KEY_SCALE_LEVEL;
    }
    ch.refresh = false;
}

// One envelope step; returns the slot's attenuation.
inline int envelope_step(FmSlot &s) {
    s.evc += s.evs;
    if (s.evc >= s.eve) {
        switch (s.state) {
        case EG_STATE_ATTACK:
            s.state = EG_STATE_DECAY;
            // The next phase starts from the exact boundary; what the counter overshot is dropped.
            s.evc = EG_DST;
            s.eve = s.sustain_level;
            s.evs = s.evsd;
            break;
        case EG_STATE_DECAY:
            s.state = EG_STATE_SUSTAIN;
            s.evc = s.sustain_level;
            s.eve = EG_DED;
            s.evs = s.evss;
            break;
        case EG_STATE_SUSTAIN:
        case EG_STATE_RELEASE:
            // Only a released slot becomes off. A sustain that has faded out keeps its state, so a
            // further key-on is ignored until there is a key-off.
            if (s.state == EG_STATE_RELEASE) s.state = EG_STATE_OFF;
            s.evc = EG_OFF;
            s.eve = EG_OFF_END;
            s.evs = 0;
            break;
        default: break;
        }
    }
    return ENV_CURVE[s.evc >> 16] + s.tl;
}

// The sine's attenuation plus the envelope's, looked up as a signed amplitude.
inline int operator_output(uint32_t phase, int env) {
    // Callers keep env below SILENT_LEVEL, which holds the sum within its half of the table. A
    // cycle is 2^24 phase units, so a modulator at full level, near 2^26, shifts the phase by
    // almost four cycles.
    return TL_TABLE[SIN_TABLE[(phase >> 13) & 2047] + env];
}

void render_channel(FmChannel &ch, FmMixSample *mix, int count) {
    if (ch.slot[0].state == EG_STATE_OFF && ch.slot[1].state == EG_STATE_OFF &&
        ch.slot[2].state == EG_STATE_OFF && ch.slot[3].state == EG_STATE_OFF) {
        // Silent: only the phases move on.
        for (FmSlot &slot : ch.slot)
            slot.phase += slot.increment * static_cast<uint32_t>(count);
        return;
    }
    FmSlot &s1 = ch.slot[SLOT1];
    FmSlot &s2 = ch.slot[SLOT2];
    FmSlot &s3 = ch.slot[SLOT3];
    FmSlot &s4 = ch.slot[SLOT4];
    const int8_t c1 = ch.connect[0], c2 = ch.connect[1], c3 = ch.connect[2];
    for (int t = 0; t < count; t++) {
        int in[4] = {0, 0, 0, 0}; // inputs of S2, S3, S4 and the channel output
        s1.phase += s1.increment;
        // Envelopes advance on every sample, even for a slot too quiet to be heard; only its table
        // look-up is skipped.
        int env = envelope_step(s1);
        if (env < SILENT_LEVEL) {
            int value;
            if (ch.feedback_shift) {
                int out =
                    operator_output(s1.phase + static_cast<uint32_t>(ch.op1_out >> ch.feedback_shift), env);
                // What is passed on is the mean of the last two outputs, while the feedback uses
                // the last one alone.
                value = (ch.op1_out + out) / 2;
                ch.op1_out = out;
            } else {
                value = operator_output(s1.phase, env);
            }
            if (c1 == TO_ALL)
                in[TO_S2] = in[TO_S3] = in[TO_S4] = value;
            else
                in[c1] += value;
        }
        s2.phase += s2.increment;
        env = envelope_step(s2);
        // in[] already holds S1's share here; S3 and S4 likewise run after everything that feeds
        // them.
        if (env < SILENT_LEVEL) in[c2] += operator_output(s2.phase + static_cast<uint32_t>(in[TO_S2]), env);
        s3.phase += s3.increment;
        env = envelope_step(s3);
        if (env < SILENT_LEVEL) in[c3] += operator_output(s3.phase + static_cast<uint32_t>(in[TO_S3]), env);
        s4.phase += s4.increment;
        env = envelope_step(s4);
        if (env < SILENT_LEVEL)
            in[TO_OUT] += operator_output(s4.phase + static_cast<uint32_t>(in[TO_S4]), env);
        mix[t][ch.pan] += in[TO_OUT];
    }
}

// The prescaler call goes first: it builds the tables that the register writes below read, and
// gives the SSG the step that ay8910_reset turns into periods.
void fm_reset_chip(FmChipState &c) {
    fm_set_prescaler(c.number, 144, 144, 8);
    ay8910_reset(c.number);
    c.irq_mask = 3;
    raise_irq_if_flagged(c);
    lower_irq_if_clear(c);
    // 0x30 clears both flags and, with the load bits off, stops running timers. It has to come
    // before the counts are zeroed, or the timer handler would not be told to stop them.
    fm_set_timers(c, 0x30);
    c.mode = 0;
    c.status = 0;
    lower_irq_if_clear(c);
    c.ta = c.ta_count = 0;
    c.tb = 0;
    c.tb_count = 0;
    for (FmChannel &ch : c.channel) {
        ch.fc = 0;
        ch.pan = 3;
        for (FmSlot &slot : ch.slot) {
            slot.ssg_type = 0;
            slot.state = EG_STATE_OFF;
            slot.evc = EG_OFF;
            slot.eve = EG_OFF_END;
            slot.evs = 0;
        }
    }
    for (int r = 0xb6; r >= 0xb4; r--) {
        fm_write_channel_reg(c, r, 0xc0);
        fm_write_channel_reg(c, r | 0x100, 0xc0);
    }
    // Going down writes the upper frequency byte, 0xa4 to 0xa6, before the low byte that commits
    // it. These writes also give every slot its detune and rate pointers.
    for (int r = 0xb2; r >= 0x30; r--) {
        fm_write_channel_reg(c, r, 0);
        fm_write_channel_reg(c, r | 0x100, 0);
    }
    adpcm_reset(c.adpcm);
}

// Leaves null and length 0 when there is no machine, the region is empty or its number is out of
// range, such as the -1 that fm_init passes for a missing list.
void sample_memory(int region, const uint8_t *&memory, uint32_t &length) {
    memory = nullptr;
    length = 0;
    if (active_machine == nullptr || region < 0 || region >= MAX_MEMORY_REGIONS) return;
    if (active_machine->memory_region[region] == nullptr || active_machine->memory_region_length[region] <= 0)
        return;
    memory = active_machine->memory_region[region];
    length = static_cast<uint32_t>(active_machine->memory_region_length[region]);
}

constexpr int BLOCK = 128; // samples mixed at a time

// Channel indexes each variant plays: the YM2610 lacks channels 1 and 4.
constexpr int YM2610_CHANNELS[] = {1, 2, 4, 5};
constexpr int YM2610B_CHANNELS[] = {0, 1, 2, 3, 4, 5};

template <size_t N> void render(int chip, void **buffers, int length, const int (&played)[N]) {
    if (!valid_chip(chip) || buffers == nullptr) return;
    FmChipState &c = chips[chip];
    for (int n : played) {
        FmChannel &ch = c.channel[n];
        // A mode of 0x40 or more has at least one of its two top bits set, and each of them gives
        // channel 3 separate slot frequencies.
        if (ch.refresh) refresh_channel(c, ch, n == 2 && c.mode >= 0x40);
    }
    int16_t *left = static_cast<int16_t *>(buffers[0]);
    int16_t *right = static_cast<int16_t *>(buffers[1]);
    FmMixSample mix[BLOCK];
    for (int done = 0; done < length; done += BLOCK) {
        int count = std::min(BLOCK, length - done);
        // Every accumulator starts each sample at 0, the one that goes nowhere too.
        for (int t = 0; t < count; t++)
            mix[t][0] = mix[t][1] = mix[t][2] = mix[t][3] = 0;
        adpcmb_render(c.adpcm, mix, count);
        for (int n : played)
            render_channel(c.channel[n], mix, count);
        adpcma_render(c.adpcm, mix, count);
        for (int t = 0; t < count; t++) {
            // The limits are the 16-bit range shifted up by 12: 0x7fff000 >> 12 = 32767. One slot
            // at full level reaches 16383.
            int64_t l = std::clamp<int64_t>(mix[t][2] + mix[t][3], -0x8000000, 0x7fff000);
            int64_t r = std::clamp<int64_t>(mix[t][1] + mix[t][3], -0x8000000, 0x7fff000);
            left[done + t] = static_cast<int16_t>(l >> 12);
            right[done + t] = static_cast<int16_t>(r >> 12);
        }
    }
}

} // namespace

// Returns 0, or -1 when already running, for a count of 0 or less, or when memory runs out. Region
// lists and handlers may be null. The reset sets the SSG clock from the sample rate that
// ay8910_init stores, so that call belongs before this one.
int fm_init(int count, int clock, int rate, const int *adpcmb_regions, const int *adpcma_regions,
            FmTimerHandler timer_handler, FmIrqHandler irq_handler) {
    if (chips != nullptr || count <= 0) return -1;
    chips = new (std::nothrow) FmChipState[count]();
    if (chips == nullptr) return -1;
    if (!fm_init_tables()) {
        delete[] chips;
        chips = nullptr;
        return -1;
    }
    // Set before the loop because the reset calls fm_set_prescaler, which checks the chip number
    // against it.
    chip_count = count;
    for (int i = 0; i < count; i++) {
        FmChipState &c = chips[i];
        c.number = static_cast<uint8_t>(i);
        c.type = TYPE_YM2610;
        c.clock = clock;
        c.timer_model = 1;
        c.rate = rate;
        c.timer_handler = timer_handler;
        c.irq_handler = irq_handler;
        sample_memory(adpcmb_regions != nullptr ? adpcmb_regions[i] : -1, c.adpcm.b_memory, c.adpcm.b_length);
        sample_memory(adpcma_regions != nullptr ? adpcma_regions[i] : -1, c.adpcm.a_memory, c.adpcm.a_length);
        fm_reset_chip(c);
    }
    adpcm_build_step_table();
    return 0;
}

// Clearing chips also lets fm_init run again.
void fm_shutdown() {
    delete[] TL_TABLE;
    TL_TABLE = nullptr;
    delete[] chips;
    chips = nullptr;
    chip_count = 0;
}

// With an 8 MHz clock and ssg_prescaler 8 the SSG runs at 2 MHz. The tables are refilled in place,
// so the slots' pointers into them stay valid. Without a positive clock, rate and FM prescaler the
// FM steps become 0.
void fm_set_prescaler(int chip, int fm_prescaler, int timer_prescaler, int ssg_prescaler) {
    if (!valid_chip(chip)) return;
    FmChipState &c = chips[chip];
    if (c.rate > 0 && c.clock > 0 && fm_prescaler > 0) {
        c.frequency_base = static_cast<int>(4096.0 * c.clock / c.rate / fm_prescaler);
        c.timer_base = static_cast<double>(timer_prescaler) / c.clock;
    } else {
        c.frequency_base = 0;
        c.timer_base = 0;
    }
    c.adpcm.frequency_base = c.frequency_base;
    if (ssg_prescaler != 0) ay8910_set_clock(chip, c.clock * 2 / ssg_prescaler);
    fm_init_chip_tables(c);
    for (int i = 0; i < 2048; i++)
        c.fn_table[i] = static_cast<int>(static_cast<int64_t>(c.frequency_base) * i / 8);
}

// Even offsets store an address and odd ones write data, with 2 and 3 for the second port. Returns
// the IRQ state.
int fm_write(int chip, int offset, int data) {
    if (!valid_chip(chip)) return 0;
    FmChipState &c = chips[chip];
    data &= 0xff;
    switch (offset & 3) {
    case 0:
        c.address_a = static_cast<uint8_t>(data);
        // The SSG has a latch of its own, so its register numbers are passed on as well.
        if (data <= 15) ay8910_write(chip, 0, data);
        break;
    case 1: {
        int r = c.address_a;
        if (r < 0x10) {
            ay8910_write(chip, 1, data); // brings the SSG's own stream up to date
        } else if (r < 0x20) {
            update_request(chip);
            fm_adpcmb_write(c.adpcm, r, data);
        } else if (r < 0x30) {
            update_request(chip);
            fm_write_mode(c, r, data);
        } else {
            update_request(chip);
            fm_write_channel_reg(c, r, data);
        }
        break;
    }
    case 2: c.address_b = data; break;
    case 3:
        update_request(chip);
        if (c.address_b <= 0x2f)
            fm_adpcma_write(c.adpcm, c.address_b, data);
        else
            fm_write_channel_reg(c, c.address_b | 0x100, data);
        break;
    }
    return c.irq;
}

int fm_read(int chip, int offset) {
    if (!valid_chip(chip)) return 0;
    FmChipState &c = chips[chip];
    switch (offset & 3) {
    case 0: return c.status & 0x83; // the busy bit is never set
    case 1:
        if (c.address_a <= 15) return ay8910_read(chip);
        return c.address_a == 0xff ? 1 : 0;
    case 2: return c.adpcm.end_flags;
    default: return 0;
    }
}

int fm_timer_over(int chip, int timer) {
    if (!valid_chip(chip)) return 0;
    FmChipState &c = chips[chip];
    if (timer == FM_TIMER_A) {
        // CSM keying changes the sound, so earlier time is rendered first; timer B changes none.
        update_request(chip);
        // The enable bit governs only the flag and its IRQ; reload and CSM keying go on without
        // it.
        if (c.mode & 0x04) {
            c.status |= 1;
            raise_irq_if_flagged(c);
        }
        if (c.timer_model) {
            c.ta_count = 1024 - c.ta;
            request_timer(c, FM_TIMER_A, c.ta_count);
        }
        if (csm_mode(c)) csm_key_control(c.channel[2]);
    } else {
        if (c.mode & 0x08) {
            c.status |= 2;
            raise_irq_if_flagged(c);
        }
        if (c.timer_model) {
            c.tb_count = (256 - c.tb) << 4;
            request_timer(c, FM_TIMER_B, c.tb_count);
        }
    }
    return c.irq;
}

void fm_update_ym2610(int chip, void **buffers, int length) {
    if (!valid_chip(chip)) return;
    const FmChipState &c = chips[chip];
    // These indexes are not in YM2610_CHANNELS, so a note there is not heard. S4 serves as the
    // test because it goes to the output in every algorithm.
    for (int n : {0, 3}) {
        if (c.channel[n].slot[SLOT4].state != EG_STATE_OFF)
            logerror("YM2610-%d.CH%d is playing,Check whether the type of the chip is YM2610B\n", chip, n);
    }
    render(chip, buffers, length, YM2610_CHANNELS);
}

void fm_update_ym2610b(int chip, void **buffers, int length) {
    render(chip, buffers, length, YM2610B_CHANNELS);
}

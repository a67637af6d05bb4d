// Z80 CTC channels: control words, time constants, host timers for timer mode, edge counting for counter
// mode, and the chip's interrupt state as the daisy chain sees it.
#include "devices/z80ctc.h"

#include <cmath>
#include <cstring>

#include "errorlog.h"
#include "timer.h"

namespace {

// Control word bits.
constexpr int CTC_INTERRUPT = 0x80;
// Set, the channel counts trigger edges; clear, a host timer started by start_timer() runs it.
constexpr int CTC_COUNTER = 0x40;
constexpr int CTC_PRESCALE_256 = 0x20;
constexpr int CTC_RISING_EDGE = 0x10;
constexpr int CTC_WAIT_TRIGGER = 0x08;
constexpr int CTC_CONSTANT_FOLLOWS = 0x04;
constexpr int CTC_RESET = 0x02;
// Tells a control word from a vector, but only for a byte that is not due as a time constant.
constexpr int CTC_CONTROL = 0x01;
// Internal: a timer-mode channel whose constant has been written waits for its first trigger edge.
constexpr int CTC_WAITING = 0x100;

constexpr int STATE_REQUEST = 0x01;
constexpr int STATE_SERVICE = 0x02;

// mode is the last control word plus CTC_WAITING, which lies above the byte so no written data can
// set it. tconst is 1 to 256. down counts edges in counter mode; in timer mode reads work from the
// host timer instead. extclk is the last trigger level and outlives a reset.
struct Channel {
    int mode;
    int tconst;
    int down;
    int extclk;
    TimerNode *timer;
    int int_state;
};

struct Chip {
    int vector;
    int clock;
    // Seconds per prescaled tick: at 4 MHz 4 us for prescaler 16 and 64 us for 256.
    double invclock16;
    double invclock256;
    void (*intr)(int state);
    void (*zc[Z80CTC_CHANNELS])(uint32_t offset, uint32_t data);
    int notimer;
    Channel channel[Z80CTC_CHANNELS];
};

Chip ctcs[Z80CTC_MAX_CHIPS];

bool valid_chip(int chip) {
    return chip >= 0 && chip < Z80CTC_MAX_CHIPS;
}

double prescale_period(const Chip &ctc, const Channel &ch) {
    return (ch.mode & CTC_PRESCALE_256) ? ctc.invclock256 : ctc.invclock16;
}

// Channel 0 has the highest priority: walking up from channel 3, a channel under service hides whatever
// the channels behind it request.
void interrupt_check(Chip &ctc) {
    // Example: channel 3 requests (1) and channel 1 is under service (2): the result is 2, the
    // request hidden. If channel 0 then requests as well, it is 3, because channel 0 ranks above
    // the one being served.
    int state = 0;
    for (int n = Z80CTC_CHANNELS - 1; n >= 0; n--) {
        int s = ctc.channel[n].int_state;
        if (s & STATE_SERVICE)
            state = s;
        else
            state |= s;
    }
    if (ctc.intr != nullptr) ctc.intr(state);
}

// The pointer is cleared so that a later stop does not remove the same timer twice and a read sees
// that nothing runs.
void stop_timer(Channel &ch) {
    if (ch.timer != nullptr) timer_remove(ch.timer);
    ch.timer = nullptr;
}

// The old timer goes first, so a new constant restarts the channel instead of leaving two timers.
// At 4 MHz with prescaler 16 and constant 250 the period is 4 us x 250 = 1 ms.
void start_timer(Chip &ctc, int chip, int channel) {
    Channel &ch = ctc.channel[channel];
    stop_timer(ch);
    if (!(ctc.notimer & 1 << channel))
        ch.timer = timer_set_periodic(prescale_period(ctc, ch) * ch.tconst, chip << 2 | channel,
                                      z80ctc_timer_callback);
}

} // namespace

void z80ctc_init(const Z80CTCConfig *config) {
    std::memset(ctcs, 0, sizeof ctcs);
    // Only two chip slots exist: a larger count is limited to them.
    int num = config->num < 0 ? 0 : config->num > Z80CTC_MAX_CHIPS ? Z80CTC_MAX_CHIPS : config->num;
    for (int i = 0; i < num; i++) {
        Chip &ctc = ctcs[i];
        ctc.clock = config->baseclock[i];
        // A missing clock gives a period of 0, which z80ctc_read() tests before dividing by it.
        ctc.invclock16 = ctc.clock > 0 ? 16.0 / ctc.clock : 0;
        ctc.invclock256 = ctc.clock > 0 ? 256.0 / ctc.clock : 0;
        ctc.notimer = config->notimer[i];
        ctc.intr = config->intr[i];
        ctc.zc[0] = config->zc0[i];
        ctc.zc[1] = config->zc1[i];
        ctc.zc[2] = config->zc2[i];
        // Comes after the callbacks are stored, because the reset already reports the interrupt
        // state through intr.
        z80ctc_reset(i);
    }
}

// Leaves the vector, the callbacks and the last trigger levels as they were.
void z80ctc_reset(int chip) {
    if (!valid_chip(chip)) return;
    Chip &ctc = ctcs[chip];
    for (Channel &ch : ctc.channel) {
        ch.mode = CTC_RESET;
        ch.tconst = 256;
        stop_timer(ch);
        ch.int_state = 0;
    }
    interrupt_check(ctc);
}
void z80ctc_0_reset() {
    z80ctc_reset(0);
}
void z80ctc_1_reset() {
    z80ctc_reset(1);
}

void z80ctc_write(int chip, int offset, int data) {
    if (!valid_chip(chip)) return;
    Chip &ctc = ctcs[chip];
    int channel = offset & 3;
    Channel &ch = ctc.channel[channel];
    data &= 0xff;

    // This test must come before the look at bit 0: a constant may have any value, and an odd one
    // would otherwise be taken for a control word.
    if (ch.mode & CTC_CONSTANT_FOLLOWS) {
        // The constant 0 stands for 256, the longest count.
        ch.tconst = data != 0 ? data : 256;
        // The constant also releases the channel from reset, after which z80ctc_get_period() gives
        // a period again.
        ch.mode &= ~(CTC_CONSTANT_FOLLOWS | CTC_RESET);
        if (!(ch.mode & CTC_COUNTER)) {
            if (ch.mode & CTC_WAIT_TRIGGER)
                ch.mode |= CTC_WAITING;
            else
                start_timer(ctc, chip, channel);
        }
        ch.down = ch.tconst;
    } else if (!(data & CTC_CONTROL)) {
        if (channel == 0) {
            // The low three bits are left free for channel * 2, added on interrupt entry: vector
            // 0x40 gives 0x46 for channel 3.
            ctc.vector = data & 0xf8;
            logerror("CTC Vector = %02x\n", ctc.vector);
        }
    } else {
        // Replaces the whole mode, so a wait for a trigger is dropped too. Without the reset bit a
        // running timer goes on with its old period until a new constant arrives.
        ch.mode = data;
        logerror("CTC ch.%d mode = %02x\n", channel, data);
        if (data & CTC_RESET) {
            stop_timer(ch);
            if (ch.int_state != 0) {
                ch.int_state = 0;
                interrupt_check(ctc);
            }
        }
    }
}

// A counter channel returns its count, where 256 reads as 0. A timer channel derives it from the
// time left: 2.5 prescaled ticks before the zero count it reads trunc(2.5) + 1 = 3.
int z80ctc_read(int chip, int offset) {
    if (!valid_chip(chip)) return 0;
    Chip &ctc = ctcs[chip];
    Channel &ch = ctc.channel[offset & 3];
    if (ch.mode & CTC_COUNTER) return ch.down & 0xff;
    double period = prescale_period(ctc, ch);
    logerror("CTC clock %f\n", period > 0 ? 1.0 / period : 0.0);
    // No timer exists while the channel is in reset, waits for its trigger or is barred by
    // notimer.
    if (ch.timer == nullptr || period <= 0) return 0;
    return (static_cast<int>(std::trunc(timer_remaining(ch.timer) / period)) + 1) & 0xff;
}

void z80ctc_0_write(uint32_t offset, uint32_t data) {
    z80ctc_write(0, offset, data);
}
void z80ctc_1_write(uint32_t offset, uint32_t data) {
    z80ctc_write(1, offset, data);
}
uint32_t z80ctc_0_read(uint32_t offset) {
    return z80ctc_read(0, offset);
}
uint32_t z80ctc_1_read(uint32_t offset) {
    return z80ctc_read(1, offset);
}

// The zero count of both modes: the host timer calls it, and so does z80ctc_trigger() when a
// counter runs out. The parameter 6 means chip 1, channel 2.
void z80ctc_timer_callback(int param) {
    int chip = param >> 2 & 1;
    int channel = param & 3;
    Chip &ctc = ctcs[chip];
    Channel &ch = ctc.channel[channel];
    // A request already pending is not raised again, but one may be added while the channel is
    // under service.
    if ((ch.mode & CTC_INTERRUPT) && !(ch.int_state & STATE_REQUEST)) {
        ch.int_state |= STATE_REQUEST;
        interrupt_check(ctc);
    }
    // The zero-count output is a pulse.
    if (channel < 3 && ctc.zc[channel] != nullptr) {
        ctc.zc[channel](0, 1);
        ctc.zc[channel](0, 0);
    }
    ch.down = ch.tconst;
}

void z80ctc_trigger(int chip, int channel, int level) {
    if (!valid_chip(chip) || channel < 0 || channel >= Z80CTC_CHANNELS) return;
    Chip &ctc = ctcs[chip];
    Channel &ch = ctc.channel[channel];
    level = level != 0 ? 1 : 0;
    // Only a change of level is an edge; repeating the same level does nothing.
    if (level == ch.extclk) return;
    // Stored before the slope is tested, so the edge that does not count still prepares the next
    // one that does.
    ch.extclk = level;
    bool rising = (ch.mode & CTC_RISING_EDGE) != 0;
    if (level != (rising ? 1 : 0)) return;

    if ((ch.mode & (CTC_WAITING | CTC_COUNTER)) == CTC_WAITING) {
        double period = prescale_period(ctc, ch);
        logerror("CTC clock %f\n", period > 0 ? 1.0 / period : 0.0);
        start_timer(ctc, chip, channel);
    }
    // Cleared on the first active edge, so later edges do not restart the timer.
    ch.mode &= ~CTC_WAITING;
    if (ch.mode & CTC_COUNTER) {
        // With constant 3 the third active edge gets here with 0, and the callback reloads 3.
        if (--ch.down <= 0) z80ctc_timer_callback(chip << 2 | channel);
    }
}

// Seconds between zero counts, or 0 in reset and in counter mode, where the pace depends on the
// outside edges.
double z80ctc_get_period(int chip, int channel) {
    if (!valid_chip(chip) || channel < 0 || channel >= Z80CTC_CHANNELS) return 0;
    Chip &ctc = ctcs[chip];
    const Channel &ch = ctc.channel[channel];
    if (ch.mode & CTC_RESET) return 0;
    if (ch.mode & CTC_COUNTER) {
        logerror("CTC %d is CounterMode : Can't calcrate period\n", channel);
        return 0;
    }
    return prescale_period(ctc, ch) * ch.tconst;
}

int z80ctc_interrupt_entry(int chip) {
    if (!valid_chip(chip)) return 0xff;
    Chip &ctc = ctcs[chip];
    int channel = 0;
    // The lowest channel with any state wins, so a request on channel 0 can interrupt the service
    // of channel 2.
    while (channel < Z80CTC_CHANNELS && ctc.channel[channel].int_state == 0)
        channel++;
    if (channel == Z80CTC_CHANNELS) {
        logerror("CTC entry INT : non IRQ\n");
        channel = 0;
    } else if (ctc.channel[channel].int_state == STATE_REQUEST) {
        // The request bit is dropped here, so a zero count during the service can raise a new one.
        ctc.channel[channel].int_state = STATE_SERVICE;
    }
    interrupt_check(ctc);
    return ctc.vector + channel * 2;
}

void z80ctc_reti(int chip) {
    if (!valid_chip(chip)) return;
    Chip &ctc = ctcs[chip];
    // Only the first channel under service is ended. With channels 0 and 2 nested, channel 0 was
    // entered last and must finish first.
    for (Channel &ch : ctc.channel)
        if (ch.int_state & STATE_SERVICE) {
            ch.int_state &= ~STATE_SERVICE;
            break;
        }
    // Reports again, since requests hidden by the finished service may now show.
    interrupt_check(ctc);
}

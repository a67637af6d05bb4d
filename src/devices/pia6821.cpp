// 6821 ports and control lines: data and direction registers behind control bit 2, the C1/C2 interrupt
// flags with their edges and enables, and the C2 handshake outputs.
#include "devices/pia6821.h"

#include <cstring>

namespace {

// Control register bits, A and B alike.
constexpr int CTL_C1_IRQ = 0x01;
constexpr int CTL_C1_RISING = 0x02;
// Set, the port address reaches the data register; clear, it reaches the direction register.
constexpr int CTL_DATA = 0x04;
constexpr int CTL_C2_IRQ_OR_PULSE = 0x08; // C2 input: IRQ enable; C2 output: pulse/level
constexpr int CTL_C2_RISING_OR_MANUAL = 0x10;
constexpr int CTL_C2_OUTPUT = 0x20;
constexpr int CTL_WRITABLE = 0x3f; // bits 7 and 6 read back the flags
constexpr int CTL_C1_FLAG = 0x80;
constexpr int CTL_C2_FLAG = 0x40;

// One side: port A with CA1/CA2, or port B with CB1/CB2.
struct Side {
    // in_c1 and in_c2 hold the last input levels, which the next level is compared with to find an
    // edge. irq1 and irq2 latch those edges even when the interrupt is disabled, so a program can
    // poll them.
    uint8_t in, in_c1, in_c2, out, out_c2, ddr, ctl, irq1, irq2;
    mem_read_handler in_func, in_c1_func, in_c2_func;
    mem_write_handler out_func, out_c2_func;
    void (*irq_func)(int state);
};

struct Chip {
    Side side[2]; // A, B
};

Chip pias[PIA_MAX_CHIPS];
int addressing[8];

// Null for a chip out of range, which the input setters and getters rely on; s is not checked and
// must be 0 or 1.
Side *side_of(int chip, int s) {
    return chip >= 0 && chip < PIA_MAX_CHIPS ? &pias[chip].side[s] : nullptr;
}

bool c2_output(const Side &p) {
    return (p.ctl & CTL_C2_OUTPUT) != 0;
}
// C2 as an output following the handshake (not the manual level).
bool c2_handshake(const Side &p) {
    return (p.ctl & (CTL_C2_OUTPUT | CTL_C2_RISING_OR_MANUAL)) == CTL_C2_OUTPUT;
}

void set_c2(Side &p, int level) {
    if (p.out_c2_func != nullptr) p.out_c2_func(0, level);
    p.out_c2 = static_cast<uint8_t>(level);
}

// Bit 3 enables the C2 interrupt only while C2 is an input; as an output the same bit is a level
// or pulse choice, so irq2 is left out.
bool irq_asserted(const Side &p) {
    return (p.irq1 && (p.ctl & CTL_C1_IRQ)) || (p.irq2 && !c2_output(p) && (p.ctl & CTL_C2_IRQ_OR_PULSE));
}

// A read of the data register clears both flags; an IRQ they were holding is released.
void clear_flags(Side &p) {
    // Taken before the flags go, since afterwards it would be false every time and the line would
    // stay raised.
    bool was = irq_asserted(p);
    p.irq1 = p.irq2 = 0;
    if (was && p.irq_func != nullptr) p.irq_func(0);
}

int read_data(Side &p) {
    if (p.in_func != nullptr) p.in = static_cast<uint8_t>(p.in_func(0));
    clear_flags(p);
    // Output bits read back the latch, input bits the pins: with ddr 0xf0, out 0xa5 and in 0x3c
    // the result is 0xa0 | 0x0c = 0xac.
    return (p.out & p.ddr) | (p.in & ~p.ddr & 0xff);
}

void write_data(Side &p, int data) {
    if (p.ctl & CTL_DATA) {
        p.out = static_cast<uint8_t>(data);
        if (p.ddr != 0 && p.out_func != nullptr) p.out_func(0, data & p.ddr);
    } else {
        if (data == p.ddr) return;
        p.ddr = static_cast<uint8_t>(data);
        // New output pins start driving what the latch already holds: with out 0x35, a ddr going
        // from 0 to 0x0f sends 0x05.
        if (data != 0 && p.out_func != nullptr) p.out_func(0, data & p.out);
    }
}

// Drops C2 to tell the peripheral of the access. In pulse mode it rises again at once, so the
// callback sees 0 then 1; otherwise it stays low until set_c1 sees the active edge.
void handshake_after_access(Side &p) {
    if (!c2_handshake(p)) return;
    if (p.out_c2) set_c2(p, 0);
    p.out_c2 = 0;
    if (p.ctl & CTL_C2_IRQ_OR_PULSE) set_c2(p, 1);
}

void write_control(Side &p, int data) {
    if (data & CTL_C2_OUTPUT) {
        int level = (data & CTL_C2_IRQ_OR_PULSE) ? 1 : 0;
        if (level != p.out_c2 && p.out_c2_func != nullptr) p.out_c2_func(0, level);
        p.out_c2 = static_cast<uint8_t>(level);
    }
    // The flags are not kept here: writes to bits 7 and 6 are dropped, and read_control merges in
    // irq1 and irq2.
    p.ctl = static_cast<uint8_t>(data & CTL_WRITABLE);
}

// Polls the line callbacks through the chip's own setters, so an edge found now is latched, may
// raise the interrupt and already shows in this result. The setters must belong to the same side
// as p. Reading control clears no flag.
int read_control(Side &p, int chip, void (*set1)(int, int), void (*set2)(int, int)) {
    if (p.in_c1_func != nullptr) set1(chip, p.in_c1_func(0));
    if (p.in_c2_func != nullptr) set2(chip, p.in_c2_func(0));
    int result = p.ctl;
    if (p.irq1) result |= CTL_C1_FLAG;
    if (p.irq2 && !c2_output(p)) result |= CTL_C2_FLAG;
    return result;
}

void set_c1(Side &p, int level) {
    // Any nonzero level counts as 1, so 1 followed by 5 is no edge.
    level = level != 0;
    bool active = (p.ctl & CTL_C1_RISING) ? level == 1 : level == 0;
    if (level != p.in_c1 && active) {
        p.irq1 = 1;
        if ((p.ctl & CTL_C1_IRQ) && p.irq_func != nullptr) p.irq_func(1);
        // The handshake: the peripheral's strobe raises C2 again.
        if ((p.ctl & (CTL_C2_OUTPUT | CTL_C2_RISING_OR_MANUAL | CTL_C2_IRQ_OR_PULSE)) == CTL_C2_OUTPUT &&
            p.out_c2 == 0)
            set_c2(p, 1);
    }
    p.in_c1 = static_cast<uint8_t>(level);
}

void set_c2_input(Side &p, int level) {
    level = level != 0;
    bool active = (p.ctl & CTL_C2_RISING_OR_MANUAL) ? level == 1 : level == 0;
    if (!c2_output(p) && level != p.in_c2 && active) {
        p.irq2 = 1;
        if ((p.ctl & CTL_C2_IRQ_OR_PULSE) && p.irq_func != nullptr) p.irq_func(1);
    }
    // Stored even while C2 is an output, so a later switch to input compares with the current
    // level.
    p.in_c2 = static_cast<uint8_t>(level);
}

} // namespace

int pia_config(const PIA6821Config *config) {
    // Also drops the callbacks of chips beyond num. With ctl 0 each port address first reaches the
    // direction register, and with ddr 0 all pins are inputs.
    std::memset(pias, 0, sizeof pias);
    std::memcpy(addressing, config->addressing, sizeof addressing);
    // Only eight chip slots exist: a larger count is limited to them.
    int num = config->num < 0 ? 0 : config->num > PIA_MAX_CHIPS ? PIA_MAX_CHIPS : config->num;
    for (int i = 0; i < num; i++) {
        Side &a = pias[i].side[0];
        Side &b = pias[i].side[1];
        a.in_func = config->in_a_func[i];
        a.in_c1_func = config->in_ca1_func[i];
        a.in_c2_func = config->in_ca2_func[i];
        b.in_func = config->in_b_func[i];
        b.in_c1_func = config->in_cb1_func[i];
        b.in_c2_func = config->in_cb2_func[i];
        a.out_func = config->out_a_func[i];
        b.out_func = config->out_b_func[i];
        a.out_c2_func = config->out_ca2_func[i];
        b.out_c2_func = config->out_cb2_func[i];
        a.irq_func = config->irq_a_func[i];
        b.irq_func = config->irq_b_func[i];
    }
    return 1;
}

int pia_read(int chip, int offset) {
    if (chip < 0 || chip >= PIA_MAX_CHIPS) return 0;
    Side &a = pias[chip].side[0];
    Side &b = pias[chip].side[1];
    switch (addressing[offset & 7]) {
    case PIA_PORT_A: {
        if (!(a.ctl & CTL_DATA)) return a.ddr;
        int data = read_data(a);
        // Port A handshakes on data reads, port B on data writes. The data is sampled first, so a
        // peripheral reacting to C2 cannot change this read.
        handshake_after_access(a);
        return data;
    }
    case PIA_PORT_B: return (b.ctl & CTL_DATA) ? read_data(b) : b.ddr;
    case PIA_CONTROL_A: return read_control(a, chip, pia_set_input_ca1, pia_set_input_ca2);
    case PIA_CONTROL_B: return read_control(b, chip, pia_set_input_cb1, pia_set_input_cb2);
    default: return 0;
    }
}

void pia_write(int chip, int offset, int data) {
    if (chip < 0 || chip >= PIA_MAX_CHIPS) return;
    Side &a = pias[chip].side[0];
    Side &b = pias[chip].side[1];
    data &= 0xff;
    switch (addressing[offset & 7]) {
    case PIA_PORT_A: write_data(a, data & 0xff); break;
    case PIA_PORT_B:
        write_data(b, data & 0xff);
        // A write to the direction register must not signal the peripheral.
        if (b.ctl & CTL_DATA) handshake_after_access(b);
        break;
    case PIA_CONTROL_A: write_control(a, data); break;
    case PIA_CONTROL_B: write_control(b, data); break;
    default: break;
    }
}

void pia_set_input_a(int chip, int value) {
    // Lasts until the next data read if the port has an input callback, whose value replaces it.
    if (Side *p = side_of(chip, 0)) p->in = static_cast<uint8_t>(value);
}
void pia_set_input_b(int chip, int value) {
    if (Side *p = side_of(chip, 1)) p->in = static_cast<uint8_t>(value);
}
void pia_set_input_ca1(int chip, int level) {
    if (Side *p = side_of(chip, 0)) set_c1(*p, level);
}
void pia_set_input_ca2(int chip, int level) {
    if (Side *p = side_of(chip, 0)) set_c2_input(*p, level);
}
void pia_set_input_cb1(int chip, int level) {
    if (Side *p = side_of(chip, 1)) set_c1(*p, level);
}
void pia_set_input_cb2(int chip, int level) {
    if (Side *p = side_of(chip, 1)) set_c2_input(*p, level);
}

int pia_input_level(int chip, int line) {
    // Bit 1 picks the side and bit 0 the line: 2 gives side 1 and C1, that is CB1. The mask keeps
    // the index valid before the range check below.
    Side *p = side_of(chip, line >> 1 & 1);
    if (p == nullptr || line < 0 || line > 3) return 0;
    return (line & 1) ? p->in_c2 : p->in_c1;
}
// The stored byte only: unlike pia_read it calls no callback and clears no flags.
int pia_input_a(int chip) {
    Side *p = side_of(chip, 0);
    return p != nullptr ? p->in : 0;
}
int pia_input_b(int chip) {
    Side *p = side_of(chip, 1);
    return p != nullptr ? p->in : 0;
}

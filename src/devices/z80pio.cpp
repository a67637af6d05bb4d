// Z80 PIO ports: mode and interrupt control words, the handshake's ready flag per port, bit-mode
// interrupt conditions, and the chip's interrupt state as the daisy chain sees it.
#include "devices/z80pio.h"

#include <cstring>

#include "errorlog.h"

namespace {

// The four modes are numbered as in the top two bits of the mode control word, so
// z80pio_control_write() can store data >> 6 directly.
constexpr int PIO_MODE_OUTPUT = 0;
constexpr int PIO_MODE_INPUT = 1;
constexpr int PIO_MODE_BIDIR = 2;
constexpr int PIO_MODE_BIT = 3;
constexpr int PIO_MODE_BIT_WAITING = 0x13; // bit mode until its direction byte arrives

// Interrupt control word bits.
constexpr int PIO_INT_ENABLE = 0x80;
constexpr int PIO_INT_AND = 0x40;
constexpr int PIO_INT_HIGH = 0x20;
// Kept in enable as a marker that the next control byte is the mask, and cleared once it has
// arrived.
constexpr int PIO_INT_MASK_FOLLOWS = 0x10;

constexpr int STATE_REQUEST = 0x01;
constexpr int STATE_SERVICE = 0x02;

constexpr int PORT_A = 0;
constexpr int PORT_B = 1;

// In dir a 1 makes the bit an input. rdy_flag is 1 after the CPU has written or read its byte and
// 0 after the device has done its side; outside bit mode that 0 is the interrupt condition. in
// holds the device's last byte, out the CPU's.
struct Chip {
    int vector[2];
    void (*intr)(int state);
    void (*rdy[2])(uint32_t offset, uint32_t data);
    int mode[2];
    int enable[2];
    int mask[2];
    int dir[2];
    int rdy_flag[2];
    int in[2];
    int out[2];
    int int_state[2];
};

Chip pios[Z80PIO_MAX_CHIPS];

bool valid(int chip, int port) {
    return chip >= 0 && chip < Z80PIO_MAX_CHIPS && (port == PORT_A || port == PORT_B);
}

char name(int port) {
    return static_cast<char>('A' + port);
}

// Port A has the priority: while it is under service port B's request is hidden.
void update_irq_state(Chip &pio) {
    int state = pio.int_state[PORT_A];
    // A request on A alone does not hide B: the two are merged. Only the service bit of A does.
    if (!(state & STATE_SERVICE)) state |= pio.int_state[PORT_B];
    if (pio.intr != nullptr) pio.intr(state);
}

// Works out the request afresh from the present state, so it must be called after each change to
// the flags, inputs or enable bits that should affect it.
void check_irq(Chip &pio, int port) {
    bool request = false;
    int enable = pio.enable[port];
    if (enable & PIO_INT_ENABLE) {
        if (pio.mode[port] == PIO_MODE_BIT) {
            // The monitored bits are the inputs the mask lets through (a mask bit of 1 leaves its bit out).
            int monitored = pio.dir[port] & ~pio.mask[port] & 0xff;
            // For active-low inputs the byte is inverted, so a 1 means active in either case. With
            // dir 0x0f and mask 0xfc the monitored bits are 0x03; an input of 0x01 then gives
            // active 0x01 for high and 0x02 for low.
            int active = ((enable & PIO_INT_HIGH) ? pio.in[port] : ~pio.in[port]) & monitored;
            // In that example OR requests and AND does not, as 0x01 is not 0x03. The test for 0 is
            // needed because with no monitored bit AND would compare 0 with 0 and request.
            request = (enable & PIO_INT_AND) ? monitored != 0 && active == monitored : active != 0;
            // In bidirectional mode port A's input handshake runs on port B's lines.
            if (port == PORT_B && pio.mode[PORT_A] == PIO_MODE_BIDIR && pio.rdy_flag[PORT_B] == 0)
                request = true;
        } else {
            // In input mode a byte from the device waits to be read; in output mode the device has
            // taken the last byte and the next may be written.
            request = pio.rdy_flag[port] == 0;
        }
    }
    int old = pio.int_state[port];
    // The request falls as soon as its condition ends, even if it was never acknowledged. The
    // service bit is left alone, as only z80pio_reti() or a reset ends a service.
    pio.int_state[port] = request ? old | STATE_REQUEST : old & ~STATE_REQUEST;
    if (pio.int_state[port] != old) update_irq_state(pio);
}

} // namespace

void z80pio_init(const Z80PIOConfig *config) {
    std::memset(pios, 0, sizeof pios);
    Chip &pio = pios[0];
    pio.intr = config->intr;
    pio.rdy[PORT_A] = config->rdyA;
    pio.rdy[PORT_B] = config->rdyB;
    // Must follow the storing of intr, since the reset reports the state through it.
    z80pio_reset(0);
}

// Both ports become inputs with interrupts off and all bits masked. The vectors and the last input
// bytes are kept.
void z80pio_reset(int chip) {
    if (!valid(chip, PORT_A)) return;
    Chip &pio = pios[chip];
    for (int port = PORT_A; port <= PORT_B; port++) {
        pio.mode[port] = PIO_MODE_INPUT;
        pio.enable[port] = 0;
        pio.mask[port] = 0xff;
        pio.dir[port] = 1;
        pio.rdy_flag[port] = 0;
        pio.out[port] = 0;
        pio.int_state[port] = 0;
    }
    update_irq_state(pio);
}
void z80pio_0_reset() {
    z80pio_reset(0);
}

void z80pio_control_write(int chip, int port, int data) {
    if (!valid(chip, port)) return;
    Chip &pio = pios[chip];
    data &= 0xff;
    // Operand bytes are taken before any decoding, since a direction or mask byte may look like a
    // command. The direction byte comes first if both are due.
    if (pio.mode[port] == PIO_MODE_BIT_WAITING) {
        pio.dir[port] = data;
        pio.mode[port] = PIO_MODE_BIT;
        return;
    }
    if (pio.enable[port] & PIO_INT_MASK_FOLLOWS) {
        pio.mask[port] = data;
        pio.enable[port] &= ~PIO_INT_MASK_FOLLOWS;
        logerror("PIO-%c interrupt mask %02x\n", name(port), data);
        return;
    }
    switch (data & 0x0f) {
    case 0x07:
        // Example: 0x97 stores 0x90, interrupts on and a mask to follow; the next byte becomes the
        // mask and leaves 0x80.
        pio.enable[port] = data & 0xf0;
        // Without a mask byte all input bits are monitored.
        pio.mask[port] = 0;
        logerror("PIO-%c Controll %02x\n", name(port), data);
        break;
    case 0x0f: {
        int mode = data >> 6;
        // 0xcf gives mode 3, which waits for its direction byte; 0x4f gives mode 1, input, at
        // once.
        pio.mode[port] = mode == PIO_MODE_BIT ? PIO_MODE_BIT_WAITING : mode;
        logerror("PIO-%c Mode %x\n", name(port), mode);
        break;
    }
    case 0x03:
        // Switches only the enable bit, 0x83 on and 0x03 off, and keeps the AND and level choices.
        pio.enable[port] = (pio.enable[port] & ~PIO_INT_ENABLE) | (data & PIO_INT_ENABLE);
        logerror("PIO-%c enable %02x\n", name(port), data);
        break;
    default:
        // The command codes above are all odd, so an even byte always ends up here as the vector.
        if (!(data & 1)) {
            pio.vector[port] = data;
            logerror("PIO-%c vector %02x\n", name(port), data);
        } else {
            logerror("PIO-%c illegal command %02x\n", name(port), data);
        }
        break;
    }
    // A command can change the condition itself: switching interrupts off withdraws a pending
    // request here.
    check_irq(pio, port);
}

void z80pio_data_write(int chip, int port, int data) {
    if (!valid(chip, port)) return;
    Chip &pio = pios[chip];
    // Latched in every mode, so a byte written in input mode is there when the port later becomes
    // an output.
    pio.out[port] = data & 0xff;
    switch (pio.mode[port]) {
    case PIO_MODE_OUTPUT:
    case PIO_MODE_BIDIR:
        // The device has not yet taken this byte, so the request for another one ends until
        // z80pio_port_read().
        pio.rdy_flag[port] = 1;
        check_irq(pio, port);
        break;
    case PIO_MODE_INPUT:
    case PIO_MODE_BIT: break;
    default: logerror("PIO-%c data write,bad mode\n", name(port)); break;
    }
}

int z80pio_data_read(int chip, int port) {
    if (!valid(chip, port)) return 0;
    Chip &pio = pios[chip];
    switch (pio.mode[port]) {
    case PIO_MODE_OUTPUT: return pio.out[port];
    case PIO_MODE_INPUT:
        // Reading the byte ends the request until the device delivers the next with
        // z80pio_port_write().
        pio.rdy_flag[port] = 1;
        check_irq(pio, port);
        return pio.in[port];
    case PIO_MODE_BIDIR:
        if (port == PORT_B) logerror("PIO-B mode 2 \n");
        // The data comes from port A, but its input handshake uses port B's flag, as port A's own
        // flag serves the output direction.
        pio.rdy_flag[PORT_B] = 1;
        check_irq(pio, PORT_B);
        return pio.in[port];
    // Input bits come from the device, output bits from the latch: dir 0xf0, in 0xa5 and out 0x3c
    // give 0xa0 | 0x0c = 0xac.
    case PIO_MODE_BIT: return ((pio.dir[port] & pio.in[port]) | (~pio.dir[port] & pio.out[port])) & 0xff;
    default: logerror("PIO-%c data read,bad mode\n", name(port)); return 0;
    }
}

int z80pio_control_read(int chip, int port) {
    if (!valid(chip, port)) return 0;
    logerror("PIO-%c controll read\n", name(port));
    return 0;
}

void z80pio_0_write(uint32_t offset, uint32_t data) {
    // Bit 1 of the offset picks the port and bit 0 control or data: 0 is A data, 1 A control, 2 B
    // data, 3 B control.
    int port = offset >> 1 & 1;
    if (offset & 1)
        z80pio_control_write(0, port, data);
    else
        z80pio_data_write(0, port, data);
}
uint32_t z80pio_0_read(uint32_t offset) {
    int port = offset >> 1 & 1;
    return (offset & 1) ? z80pio_control_read(0, port) : z80pio_data_read(0, port);
}

// The device's side of the port. The byte is latched in every mode, but the handshake only moves
// in input and bidirectional mode.
void z80pio_port_write(int chip, int port, int data) {
    if (!valid(chip, port)) return;
    Chip &pio = pios[chip];
    pio.in[port] = data & 0xff;
    switch (pio.mode[port]) {
    case PIO_MODE_OUTPUT: logerror("PIO-%c OUTPUT mode and data write\n", name(port)); break;
    case PIO_MODE_INPUT:
        pio.rdy_flag[port] = 0;
        check_irq(pio, port);
        break;
    case PIO_MODE_BIDIR:
        pio.rdy_flag[PORT_B] = 0;
        check_irq(pio, PORT_B);
        break;
    // Bit mode has no handshake: the new levels themselves may raise or withdraw the request.
    case PIO_MODE_BIT: check_irq(pio, port); break;
    default: break;
    }
}

int z80pio_port_read(int chip, int port) {
    if (!valid(chip, port)) return 0;
    Chip &pio = pios[chip];
    switch (pio.mode[port]) {
    case PIO_MODE_OUTPUT:
    case PIO_MODE_BIDIR:
        // Taking the byte asks the CPU for the next one, if the port's interrupts are enabled.
        pio.rdy_flag[port] = 0;
        check_irq(pio, port);
        return pio.out[port];
    case PIO_MODE_INPUT: logerror("PIO-%c INPUT mode and data read\n", name(port)); return pio.out[port];
    case PIO_MODE_BIT: return ((pio.dir[port] & pio.in[port]) | (~pio.dir[port] & pio.out[port])) & 0xff;
    default: return 0;
    }
}

void z80pio_0_porta_write(uint32_t, uint32_t data) {
    z80pio_port_write(0, PORT_A, data);
}
void z80pio_0_portb_write(uint32_t, uint32_t data) {
    z80pio_port_write(0, PORT_B, data);
}
uint32_t z80pio_0_porta_read(uint32_t) {
    return z80pio_port_read(0, PORT_A);
}
uint32_t z80pio_0_portb_read(uint32_t) {
    return z80pio_port_read(0, PORT_B);
}

// Any state on port A keeps port B from being looked at. If neither port has something to
// acknowledge, port A's vector is returned.
int z80pio_interrupt_entry(int chip) {
    if (!valid(chip, PORT_A)) return 0xff;
    Chip &pio = pios[chip];
    int port = PORT_A;
    if (pio.int_state[PORT_A] != 0) {
        // Unlike in the CTC the request bit stays: it follows the handshake or the inputs and
        // falls in check_irq().
        if (pio.int_state[PORT_A] == STATE_REQUEST) pio.int_state[PORT_A] = STATE_REQUEST | STATE_SERVICE;
    } else if (pio.int_state[PORT_B] == STATE_REQUEST) {
        pio.int_state[PORT_B] = STATE_REQUEST | STATE_SERVICE;
        port = PORT_B;
    } else {
        logerror("PIO entry INT : non IRQ\n");
    }
    update_irq_state(pio);
    return pio.vector[port];
}

void z80pio_reti(int chip) {
    if (!valid(chip, PORT_A)) return;
    Chip &pio = pios[chip];
    // Port A's service ends first, as it may have interrupted port B's. If its request still
    // stands, state 3 becomes 1 and the report below asks for the interrupt again.
    if (pio.int_state[PORT_A] & STATE_SERVICE)
        pio.int_state[PORT_A] &= ~STATE_SERVICE;
    else if (pio.int_state[PORT_B] & STATE_SERVICE)
        pio.int_state[PORT_B] &= ~STATE_SERVICE;
    update_irq_state(pio);
}

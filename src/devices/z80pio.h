// The Zilog Z80 PIO: two 8-bit ports in output, input, bidirectional or bit mode, with ready/strobe
// handshakes seen from both the CPU and the peripheral side and a mode-2 interrupt through the Z80 daisy
// chain. One chip. No machine of the system uses it.
#pragma once

#include <cstdint>

constexpr int Z80PIO_MAX_CHIPS = 1;

struct Z80PIOConfig {
    int num;                                      // chips: 1
    void (*intr)(int state);                      // the chip's daisy state, after every change
    void (*rdyA)(uint32_t offset, uint32_t data); // kept for the wiring; the ready lines are not driven
    void (*rdyB)(uint32_t offset, uint32_t data);
};

void z80pio_init(const Z80PIOConfig *config);
void z80pio_reset(int chip);
void z80pio_0_reset();

// CPU side; port 0 is A, 1 is B.
void z80pio_control_write(int chip, int port, int data);
void z80pio_data_write(int chip, int port, int data);
int z80pio_data_read(int chip, int port);
int z80pio_control_read(int chip, int port);
// Offset bit 1 selects port B, bit 0 the control register.
void z80pio_0_write(uint32_t offset, uint32_t data);
uint32_t z80pio_0_read(uint32_t offset);

// Peripheral side.
void z80pio_port_write(int chip, int port, int data);
int z80pio_port_read(int chip, int port);
void z80pio_0_porta_write(uint32_t offset, uint32_t data);
void z80pio_0_portb_write(uint32_t offset, uint32_t data);
uint32_t z80pio_0_porta_read(uint32_t offset);
uint32_t z80pio_0_portb_read(uint32_t offset);

// Daisy-chain entries; the parameter is the chip.
int z80pio_interrupt_entry(int chip);
void z80pio_reti(int chip);

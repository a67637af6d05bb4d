// The Motorola 6821 peripheral interface adapter: up to eight chips, each with ports A and B, their data
// direction registers and the control lines CA1/CA2 and CB1/CB2 that set interrupt flags and drive
// handshakes, wired to a machine through callbacks. No machine of the system uses it.
#pragma once

#include <cstdint>

#include "memory.h"

constexpr int PIA_MAX_CHIPS = 8;

// What offset & 7 of a chip's handlers selects.
constexpr int PIA_PORT_A = 0;
constexpr int PIA_PORT_B = 1;
constexpr int PIA_CONTROL_A = 2;
constexpr int PIA_CONTROL_B = 3;

struct PIA6821Config {
    int num;           // chips, at most PIA_MAX_CHIPS
    int addressing[8]; // offset & 7 -> register, shared by all chips
    // Inputs, read with offset 0.
    mem_read_handler in_a_func[PIA_MAX_CHIPS];
    mem_read_handler in_ca1_func[PIA_MAX_CHIPS];
    mem_read_handler in_ca2_func[PIA_MAX_CHIPS];
    mem_read_handler in_b_func[PIA_MAX_CHIPS];
    mem_read_handler in_cb1_func[PIA_MAX_CHIPS];
    mem_read_handler in_cb2_func[PIA_MAX_CHIPS];
    // Outputs, written with offset 0 and the value.
    mem_write_handler out_a_func[PIA_MAX_CHIPS];
    mem_write_handler out_b_func[PIA_MAX_CHIPS];
    mem_write_handler out_ca2_func[PIA_MAX_CHIPS];
    mem_write_handler out_cb2_func[PIA_MAX_CHIPS];
    // The IRQ outputs: 1 when an enabled flag is set, 0 when a port read clears flags that raised it.
    void (*irq_a_func[PIA_MAX_CHIPS])(int state);
    void (*irq_b_func[PIA_MAX_CHIPS])(int state);
};

int pia_config(const PIA6821Config *config);
int pia_read(int chip, int offset);
void pia_write(int chip, int offset, int data);

void pia_set_input_a(int chip, int value);
void pia_set_input_b(int chip, int value);
void pia_set_input_ca1(int chip, int level);
void pia_set_input_ca2(int chip, int level);
void pia_set_input_cb1(int chip, int level);
void pia_set_input_cb2(int chip, int level);
// The input levels as the chip holds them; line 0 CA1, 1 CA2, 2 CB1, 3 CB2; bytes for ports A and B.
int pia_input_level(int chip, int line);
int pia_input_a(int chip);
int pia_input_b(int chip);

// The per-chip handler families.
template <int N> uint32_t pia_r(uint32_t offset) {
    return pia_read(N, offset);
}
template <int N> void pia_w(uint32_t offset, uint32_t data) {
    pia_write(N, offset, data);
}
template <int N, void (*Set)(int, int)> void pia_input_w(uint32_t, uint32_t data) {
    Set(N, data);
}
template <int N, int Line> uint32_t pia_line_r(uint32_t) {
    return pia_input_level(N, Line);
}
template <int N> uint32_t pia_porta_r(uint32_t) {
    return pia_input_a(N);
}
template <int N> uint32_t pia_portb_r(uint32_t) {
    return pia_input_b(N);
}

#define PIA_HANDLERS(n)                                                                                      \
    inline constexpr auto pia_##n##_r = pia_r<n>;                                                            \
    inline constexpr auto pia_##n##_w = pia_w<n>;                                                            \
    inline constexpr auto pia_##n##_porta_w = pia_input_w<n, pia_set_input_a>;                               \
    inline constexpr auto pia_##n##_portb_w = pia_input_w<n, pia_set_input_b>;                               \
    inline constexpr auto pia_##n##_porta_r = pia_porta_r<n>;                                                \
    inline constexpr auto pia_##n##_portb_r = pia_portb_r<n>;                                                \
    inline constexpr auto pia_##n##_ca1_w = pia_input_w<n, pia_set_input_ca1>;                               \
    inline constexpr auto pia_##n##_ca2_w = pia_input_w<n, pia_set_input_ca2>;                               \
    inline constexpr auto pia_##n##_cb1_w = pia_input_w<n, pia_set_input_cb1>;                               \
    inline constexpr auto pia_##n##_cb2_w = pia_input_w<n, pia_set_input_cb2>;                               \
    inline constexpr auto pia_##n##_ca1_r = pia_line_r<n, 0>;                                                \
    inline constexpr auto pia_##n##_ca2_r = pia_line_r<n, 1>;                                                \
    inline constexpr auto pia_##n##_cb1_r = pia_line_r<n, 2>;                                                \
    inline constexpr auto pia_##n##_cb2_r = pia_line_r<n, 3>;
PIA_HANDLERS(0)
PIA_HANDLERS(1)
PIA_HANDLERS(2)
PIA_HANDLERS(3)
PIA_HANDLERS(4)
PIA_HANDLERS(5)
PIA_HANDLERS(6)
PIA_HANDLERS(7)
#undef PIA_HANDLERS

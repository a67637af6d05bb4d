// The math box: an arithmetic coprocessor of some vector boards. The CPU writes bytes to 32 function
// addresses that load 16-bit registers or start a computation (products, quotients, a distance estimate,
// a subdivision search) and reads the 16-bit result as two bytes. No machine of the system uses it.
#pragma once

#include <cstdint>

// The register numbers of mathbox_register.
enum MathboxRegister : int {
    MATHBOX_R0,
    MATHBOX_R1,
    MATHBOX_R2,
    MATHBOX_R3,
    MATHBOX_R4,
    MATHBOX_R5,
    MATHBOX_R6,
    MATHBOX_R7,
    MATHBOX_R8,
    MATHBOX_R9,
    MATHBOX_RA,
    MATHBOX_RB,
    MATHBOX_STOP_FLAG, // also the division's step counter and the subdivision's second temporary
    MATHBOX_REGISTERS,
};

// Function offset & 0x1f with the data byte.
void mathbox_go(uint32_t offset, uint32_t data);
uint32_t mathbox_status_read(uint32_t offset); // never busy: 0
uint32_t mathbox_lo_read(uint32_t offset);
uint32_t mathbox_hi_read(uint32_t offset);

// The registers for inspection: R9 and the stop flag have no load function of their own.
int16_t mathbox_register(int reg);
void mathbox_set_register(int reg, int16_t value);

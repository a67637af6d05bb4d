// The math box's functions. Every register is 16 bits and wraps as the hardware's does; products are
// 32-bit products of the sign-extended registers, of which the steps keep the high word, rounded by the
// halved low words.
#include "devices/mathbox.h"

#include "errorlog.h"

namespace {

int16_t reg[MATHBOX_REGISTERS];
uint16_t result;

int16_t &r0 = reg[MATHBOX_R0], &r1 = reg[MATHBOX_R1], &r2 = reg[MATHBOX_R2], &r3 = reg[MATHBOX_R3];
int16_t &r4 = reg[MATHBOX_R4], &r5 = reg[MATHBOX_R5], &r6 = reg[MATHBOX_R6], &r7 = reg[MATHBOX_R7];
int16_t &r8 = reg[MATHBOX_R8], &r9 = reg[MATHBOX_R9], &ra = reg[MATHBOX_RA], &rb = reg[MATHBOX_RB];
int16_t &stop_flag = reg[MATHBOX_STOP_FLAG];

int16_t wrap(int value) {
    return int16_t(uint16_t(value));
}

void load_low(int16_t &r, uint32_t data) {
    r = wrap((uint16_t(r) & 0xff00) | (data & 0xff));
}
void load_high(int16_t &r, uint32_t data) {
    r = wrap((uint16_t(r) & 0x00ff) | (data & 0xff) << 8);
}

// The high words of p and q added, plus one when the halved low words add up to bit 15; `sum` gets
// that 16-bit sum.
int16_t product_high(int32_t p, int32_t q, uint16_t *sum) {
    *sum = uint16_t((uint16_t(p) >> 1) + (uint16_t(q) >> 1));
    int high = int16_t(uint32_t(p) >> 16) + int16_t(uint32_t(q) >> 16);
    if (*sum & 0x8000) high += 1;
    return wrap(high);
}

// Shift-and-subtract division of high:low by |R7|, R6 + 1 steps counted down in the stop-flag register.
// Each step compares before it shifts, so the quotient comes out halved.
void divide(int16_t high, int16_t low) {
    const int16_t sign = int16_t(r7 ^ high);
    if (high < 0) {
        const int16_t negated_low = wrap(-low);
        high = low > 0 ? wrap(-high) : wrap(-high - 1);
        low = negated_low;
    }
    const int16_t divisor = wrap(r7 < 0 ? -r7 : r7);
    stop_flag = r6;
    do {
        const int16_t rest = wrap(high - divisor);
        uint16_t quotient = uint16_t(uint16_t(low) << 1);
        if (rest >= 0) {
            high = rest;
            quotient += 1;
        }
        high = wrap((uint16_t(high) << 1) + (uint16_t(low) >> 15));
        low = int16_t(quotient);
        stop_flag = wrap(stop_flag - 1);
    } while (stop_flag >= 0);
    result = uint16_t(sign < 0 ? -low : low);
}

void step2() {
    uint16_t sum;
    r8 = product_high(int32_t(r1) * r4, int32_t(r0) * r5, &sum);
    r9 = wrap(sum << 1);
    result = uint16_t(r8);
    if (stop_flag < 0) return;
    r8 = wrap(r8 + r3);
    r9 = wrap(uint16_t(r9) & 0xff00);
    divide(r8, r9);
}

void step1() {
    uint16_t sum;
    r7 = product_high(int32_t(r0) * r4, -int32_t(r1) * r5, &sum);
    result = uint16_t(r7);
    if (stop_flag < 0) return;
    r7 = wrap(r7 + r2);
    step2();
}

// R6 + 1 halvings of the span from (R4, R5) to (R7, R8): the midpoint replaces the far end while it lies
// beyond RB and in front, else the near end.
void subdivide() {
    do {
        const int16_t a = wrap((int(r4) + r7) >> 1);
        const int16_t b = wrap((int(r5) + r8) >> 1);
        stop_flag = b;
        if (rb < a && b < a && wrap(a + b) >= 0) {
            r7 = a;
            r8 = b;
        } else {
            r4 = a;
            r5 = b;
        }
        r6 = wrap(r6 - 1);
    } while (r6 >= 0);
}

// The larger plus 3/8 of the smaller of R2 and R3: a distance without a square root.
void distance() {
    const int16_t big = r3 < r2 ? r2 : r3;
    const int16_t small = r3 < r2 ? r3 : r2;
    result = uint16_t(big + (small >> 2) + (small >> 3));
}

int16_t absolute(int value) {
    return wrap(value < 0 ? -value : value);
}

// The byte loads by function code: the register (-1 for a code that computes) and the byte it takes.
struct ByteLoad {
    int8_t reg;
    bool high;
};
constexpr ByteLoad NOT_A_LOAD{-1, false};
constexpr ByteLoad BYTE_LOADS[32] = {
    {MATHBOX_R0, false}, {MATHBOX_R0, true},  {MATHBOX_R1, false}, {MATHBOX_R1, true},  // 0x00
    {MATHBOX_R2, false}, {MATHBOX_R2, true},  {MATHBOX_R3, false}, {MATHBOX_R3, true},  // 0x04
    {MATHBOX_R4, false}, {MATHBOX_R4, true},  {MATHBOX_R5, false}, NOT_A_LOAD,          // 0x08
    NOT_A_LOAD,          {MATHBOX_RA, false}, {MATHBOX_RA, true},  {MATHBOX_RB, false}, // 0x0c
    {MATHBOX_RB, true},  NOT_A_LOAD,          NOT_A_LOAD,          NOT_A_LOAD,          // 0x10
    NOT_A_LOAD,          {MATHBOX_R7, false}, {MATHBOX_R7, true},  NOT_A_LOAD,          // 0x14
    NOT_A_LOAD,          NOT_A_LOAD,          {MATHBOX_R8, false}, {MATHBOX_R8, true},  // 0x18
    NOT_A_LOAD,          NOT_A_LOAD,          NOT_A_LOAD,          NOT_A_LOAD,          // 0x1c
};

} // namespace

void mathbox_go(uint32_t offset, uint32_t data) {
    const int code = int(offset & 0x1f);
    const ByteLoad load = BYTE_LOADS[code];
    if (load.reg >= 0) {
        int16_t &r = reg[load.reg];
        if (load.high)
            load_high(r, data);
        else
            load_low(r, data);
        result = uint16_t(r);
        return;
    }
    switch (code) {
    case 0x0b:
        load_high(r5, data);
        stop_flag = -1;
        r4 = wrap(r4 - r2);
        r5 = wrap(r5 - r3);
        step1();
        break;
    case 0x0c:
        r6 = wrap(int(data));
        result = uint16_t(data);
        break;
    case 0x11:
        load_high(r5, data);
        stop_flag = 0;
        step1();
        break;
    case 0x12: step2(); break;
    case 0x13: divide(r8, r9); break;
    case 0x14: divide(rb, ra); break;
    case 0x17: result = uint16_t(r7); break;
    case 0x18: result = uint16_t(r9); break;
    case 0x19: result = uint16_t(r8); break;
    case 0x1c:
        load_high(r5, data);
        subdivide();
        result = uint16_t(r8);
        break;
    case 0x1d:
        load_high(r3, data);
        r2 = absolute(r2 - r0);
        r3 = absolute(r3 - r1);
        distance();
        break;
    case 0x1e: distance(); break;
    default: logerror("math box function 0x1f\n"); break;
    }
}

uint32_t mathbox_status_read(uint32_t) {
    return 0;
}

uint32_t mathbox_lo_read(uint32_t) {
    return result & 0xff;
}

uint32_t mathbox_hi_read(uint32_t) {
    return result >> 8;
}

int16_t mathbox_register(int n) {
    return n >= 0 && n < MATHBOX_REGISTERS ? reg[n] : 0;
}

void mathbox_set_register(int n, int16_t value) {
    if (n >= 0 && n < MATHBOX_REGISTERS) reg[n] = value;
}

// The op-code base functions, which tell a CPU core where in host memory its op-codes and operands lie, and
// the bus families of other address-bus layouts (no machine of this system uses them). The bus16 and bus24
// data paths are inline in memory.h.
#include "cpuintrf.h"
#include "errorlog.h"
#include "memory.h"

namespace {

using bus_detail::element;
using bus_detail::host16;
using bus_detail::LAST_DIRECT;
using bus_detail::store16;

// Steps shared by every family once the read element of the looked-up address is known; the window follows
// the bases, and is empty in a handler range, whose bases are kept.
void set_opcode_base_for(unsigned e, uint32_t pc, uint32_t address) {
    opcode_element = int(e);
    if (e == ELEMENT_DIRECT) {
        opcode_arg_base = active_ram_base;
        opcode_base = active_opcode_region;
    } else if (e <= LAST_DIRECT) {
        const bool plain = active_opcode_region == active_ram_base;
        // A bank no driver has pointed anywhere yet gives no base (and no window).
        opcode_arg_base = bank_base[e] != nullptr ? bank_base[e] - read_element_offset[e] : nullptr;
        if (plain) opcode_base = opcode_arg_base;
    } else if (error_log != nullptr) {
        logerror("CPU #%d PC %04x: warning - op-code execute on mapped i/o\n", cpu_get_active(),
                 cpu_get_pc());
    }
    bus_detail::set_opcode_window(pc, address);
}

// The hook may redirect the pc or, with -1, keep the bases as they are.
bool hooked_pc(uint32_t &pc) {
    if (opcode_base_hook == nullptr) return true;
    const int32_t to = opcode_base_hook(pc);
    if (to == -1) return false;
    pc = uint32_t(to);
    return true;
}

// Looks up the pc (or the hook's address for it) within the bus width and sets the bases and the window.
template <unsigned (*Lookup)(uint32_t), uint32_t MASK> void set_opcode_base_at(uint32_t pc) {
    uint32_t address = pc;
    if (!hooked_pc(address)) {
        bus_detail::keep_opcode_window(pc & MASK);
        return;
    }
    address &= MASK;
    set_opcode_base_for(Lookup(address), pc & MASK, address);
}

// The 16-bit-word byte lanes of a little-endian bus: byte a is bits (a & 1) x 8 of its word, and a byte write
// to a handler carries a keep mask for the other lane in the high 16 bits.
uint32_t lane_of(uint32_t word, uint32_t a) {
    return (word >> ((a & 1) * 8)) & 0xff;
}
uint32_t lane_value(uint32_t a, uint32_t d) {
    d &= 0xff;
    return a & 1 ? (d << 8) | 0x00ff0000u : d | 0xff000000u;
}

constexpr uint32_t MASK16 = 0xffff;
constexpr uint32_t MASK20 = 0xfffff;
constexpr uint32_t MASK29 = 0x1fffffff;

unsigned read16w(uint32_t a) {
    return element<4, 1, 7>(active_read_elements, read_subtables, a);
}
unsigned write16w(uint32_t a) {
    return element<4, 1, 7>(active_write_elements, write_subtables, a);
}
unsigned read20(uint32_t a) {
    return element<8, 0, 0xff>(active_read_elements, read_subtables, a);
}
unsigned write20(uint32_t a) {
    return element<8, 0, 0xff>(active_write_elements, write_subtables, a);
}
unsigned read29(uint32_t a) {
    return element<10, 2, 0xff>(active_read_elements, read_subtables, a);
}
unsigned write29(uint32_t a) {
    return element<10, 2, 0xff>(active_write_elements, write_subtables, a);
}

// Byte and word accesses of the two little-endian word buses, which differ only in their look-up.
template <unsigned (*Read)(uint32_t)> uint32_t le_read_byte(uint32_t a) {
    const unsigned e = Read(a);
    if (e <= LAST_DIRECT) return bank_base[e][a - read_element_offset[e]];
    return lane_of(read_element_handler[e]((a & ~1u) - read_element_offset[e]), a);
}
template <unsigned (*Read)(uint32_t)> uint32_t le_read_word(uint32_t a) {
    const unsigned e = Read(a);
    if (e <= LAST_DIRECT) return host16(bank_base[e] + ((a - read_element_offset[e]) & ~1u));
    return read_element_handler[e](a - read_element_offset[e]) & 0xffff;
}
template <unsigned (*Write)(uint32_t)> void le_write_byte(uint32_t a, uint32_t d) {
    const unsigned e = Write(a);
    if (e <= LAST_DIRECT)
        bank_base[e][a - write_element_offset[e]] = uint8_t(d);
    else
        write_element_handler[e]((a & ~1u) - write_element_offset[e], lane_value(a, d));
}
template <unsigned (*Write)(uint32_t)> void le_write_word(uint32_t a, uint32_t d) {
    const unsigned e = Write(a);
    if (e <= LAST_DIRECT)
        store16(bank_base[e] + ((a - write_element_offset[e]) & ~1u), d);
    else
        write_element_handler[e](a - write_element_offset[e], d & 0xffff);
}

} // namespace

void bus16_set_opcode_base(uint32_t pc) {
    set_opcode_base_at<bus_detail::read16, MASK16>(pc);
}

void bus24_set_opcode_base(uint32_t pc) {
    set_opcode_base_at<bus_detail::read24, bus_detail::MASK24>(pc);
}

// 16-bit addresses, little-endian 16-bit words. An odd word is two byte accesses, low byte first.
uint32_t bus16w_read_byte(uint32_t address) {
    return le_read_byte<read16w>(address & MASK16);
}
uint32_t bus16w_read_word(uint32_t address) {
    const uint32_t a = address & MASK16;
    if (a & 1) return bus16w_read_byte(a) | (bus16w_read_byte(a + 1) << 8);
    return le_read_word<read16w>(a);
}
void bus16w_write_byte(uint32_t address, uint32_t data) {
    le_write_byte<write16w>(address & MASK16, data);
}
void bus16w_write_word(uint32_t address, uint32_t data) {
    const uint32_t a = address & MASK16;
    if (a & 1) {
        bus16w_write_byte(a, data & 0xff);
        bus16w_write_byte(a + 1, (data >> 8) & 0xff);
        return;
    }
    le_write_word<write16w>(a, data);
}
void bus16w_set_opcode_base(uint32_t pc) {
    set_opcode_base_at<read16w, MASK16>(pc);
}

// 20-bit addresses, bytes. The plain pair serves only the region directly, the banked pair the banks too.
uint32_t bus20_read_byte(uint32_t address) {
    const uint32_t a = address & MASK20;
    const unsigned e = read20(a);
    if (e == ELEMENT_DIRECT) return active_ram_base[a];
    return read_element_handler[e](a - read_element_offset[e]) & 0xff;
}
void bus20_write_byte(uint32_t address, uint32_t data) {
    const uint32_t a = address & MASK20;
    const unsigned e = write20(a);
    if (e == ELEMENT_DIRECT)
        active_ram_base[a] = uint8_t(data);
    else
        write_element_handler[e](a - write_element_offset[e], data & 0xff);
}
uint32_t bus20_read_byte_banked(uint32_t address) {
    const uint32_t a = address & MASK20;
    const unsigned e = read20(a);
    if (e <= LAST_DIRECT) return bank_base[e][a - read_element_offset[e]];
    return read_element_handler[e](a - read_element_offset[e]) & 0xff;
}
void bus20_write_byte_banked(uint32_t address, uint32_t data) {
    const uint32_t a = address & MASK20;
    const unsigned e = write20(a);
    if (e <= LAST_DIRECT)
        bank_base[e][a - write_element_offset[e]] = uint8_t(data);
    else
        write_element_handler[e](a - write_element_offset[e], data & 0xff);
}
void bus20_set_opcode_base(uint32_t pc) {
    set_opcode_base_at<read20, MASK20>(pc);
}

// 29-bit addresses, little-endian 16-bit words on a 32-bit path. A long is word (a) | word (a + 2) << 16,
// the low word first.
uint32_t bus29_read_byte(uint32_t address) {
    return le_read_byte<read29>(address & MASK29);
}
uint32_t bus29_read_word(uint32_t address) {
    return le_read_word<read29>(address & MASK29);
}
uint32_t bus29_read_long(uint32_t address) {
    const uint32_t low = bus29_read_word(address);
    return low | (bus29_read_word((address + 2) & MASK29) << 16);
}
void bus29_write_byte(uint32_t address, uint32_t data) {
    le_write_byte<write29>(address & MASK29, data);
}
void bus29_write_word(uint32_t address, uint32_t data) {
    le_write_word<write29>(address & MASK29, data);
}
void bus29_write_word_masked(uint32_t address, uint32_t data) {
    const uint32_t a = address & MASK29;
    const unsigned e = write29(a);
    if (e > LAST_DIRECT) {
        write_element_handler[e](a - write_element_offset[e], data);
        return;
    }
    uint8_t *p = bank_base[e] + ((a - write_element_offset[e]) & ~1u);
    store16(p, (host16(p) & (data >> 16)) | (data & 0xffff));
}
void bus29_write_long(uint32_t address, uint32_t data) {
    bus29_write_word(address, data & 0xffff);
    bus29_write_word((address + 2) & MASK29, data >> 16);
}
void bus29_set_opcode_base_bits(uint32_t bit_address) {
    set_opcode_base_at<read29, MASK29>(bit_address / 8);
}

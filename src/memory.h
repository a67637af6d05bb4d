// Memory maps and their lookup tables, and the bus access functions the CPU cores read and write through.
// memory_init turns each CPU's read and write map into a first-level table of element numbers (one byte
// per page) with shared 256-entry second-level tables for split pages; the bus functions below resolve an
// access with one or two byte look-ups and either touch host memory directly or call one handler.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Handlers get the address minus the range's start. On 16-bit-word buses a byte write carries the byte in
// its lane of the low 16 bits and a keep mask for the other lane in the high 16 bits.
using mem_read_handler = uint32_t (*)(uint32_t offset);
using mem_write_handler = void (*)(uint32_t offset, uint32_t data);
using port_read_handler = uint32_t (*)(uint32_t port);
using port_write_handler = void (*)(uint32_t port, uint32_t data);

// Special handler codes of a map row.
enum MapCode : int {
    MAP_NOP = 0,
    MAP_RAM = -1,
    MAP_ROM = -2,
    MAP_RAMROM = -3,
    MAP_BANK1 = -10,
    MAP_BANK2 = -11,
    MAP_BANK3 = -12,
    MAP_BANK4 = -13,
    MAP_BANK5 = -14,
    MAP_BANK6 = -15,
    MAP_BANK7 = -16,
    MAP_BANK8 = -17,
};
constexpr int map_bank_code(int n) {
    return MAP_BANK1 - (n - 1);
} // bank n (1-8) as a map code
constexpr int map_code_bank(int code) {
    return MAP_BANK1 - code + 1;
} // 1-8 for a bank code

// "Handler function or code" of a map row: fn when a function serves the range, else code.
struct MemReadHandler {
    int code = MAP_NOP;
    mem_read_handler fn = nullptr;
    constexpr MemReadHandler() = default;
    constexpr MemReadHandler(int c) : code(c) {}
    constexpr MemReadHandler(mem_read_handler f) : code(0), fn(f) {}
};
struct MemWriteHandler {
    int code = MAP_NOP;
    mem_write_handler fn = nullptr;
    constexpr MemWriteHandler() = default;
    constexpr MemWriteHandler(int c) : code(c) {}
    constexpr MemWriteHandler(mem_write_handler f) : code(0), fn(f) {}
};

// Map rows. A map ends at a row whose start is -1. base and size, when set, receive the host address of
// start and the range length at memory_init.
struct ReadMapEntry {
    int32_t start;
    int32_t end = 0;
    MemReadHandler handler = {};
    uint8_t **base = nullptr;
    int32_t *size = nullptr;
};
struct WriteMapEntry {
    int32_t start;
    int32_t end = 0;
    MemWriteHandler handler = {};
    uint8_t **base = nullptr;
    int32_t *size = nullptr;
};
struct PortReadEntry {
    int32_t start;
    int32_t end = 0;
    port_read_handler handler = nullptr;
};
struct PortWriteEntry {
    int32_t start;
    int32_t end = 0;
    port_write_handler handler = nullptr;
};
constexpr int32_t MAP_END = -1;

// Element numbers of the lookup tables.
constexpr int ELEMENT_DIRECT = 0;   // the CPU's region
constexpr int ELEMENT_UNMAPPED = 9; // every page starts with it
constexpr int ELEMENT_NOP = 10;
constexpr int ELEMENT_RAMROM = 11; // write side only
constexpr int ELEMENT_ROM = 12;    // write side only
constexpr int ELEMENT_FIRST_HANDLER = 13;
constexpr int ELEMENT_COUNT = 64;
constexpr int ELEMENT_SUBTABLE = 64; // 64 + n: second-level table n
constexpr int SUBTABLE_COUNT = 64;

// The current context: the tables of the CPU whose memory is being accessed.
extern uint8_t *active_read_elements;
extern uint8_t *active_write_elements;
extern uint8_t read_subtables[SUBTABLE_COUNT][256];
extern uint8_t write_subtables[SUBTABLE_COUNT][256];
extern uint8_t *bank_base[9];
extern mem_read_handler read_element_handler[ELEMENT_COUNT];
extern mem_write_handler write_element_handler[ELEMENT_COUNT];
extern uint32_t read_element_offset[ELEMENT_COUNT];
extern uint32_t write_element_offset[ELEMENT_COUNT];
extern uint8_t *active_ram_base;
extern uint8_t *active_opcode_region;
extern const PortReadEntry *active_port_read_map;
extern const PortWriteEntry *active_port_write_map;
extern uint32_t active_port_mask;
extern uint8_t *opcode_base;
extern uint8_t *opcode_arg_base;
extern int opcode_element;
// The addresses that opcode_base + pc and opcode_arg_base + pc serve: from opcode_window_start up to, not
// including, opcode_window_end; none when both are 0. The op-code base functions set it to the run of the
// pc's element around the pc, cut to the host memory behind the element (its region for element 0, its
// mapped range for a bank); a core fetches outside it through the bus. The window holds the pc it was set
// for or nothing (a handler or unmapped range, or a pc no host memory serves), and never the top address of
// the bus, so that a pc stepping on from inside leaves it by its end before it can wrap round to 0.
extern uint32_t opcode_window_start;
extern uint32_t opcode_window_end;
extern int opcode_region_cpu;
// NULL, or consulted by the op-code base functions: it gives the address to use, or -1 to keep the bases.
extern int32_t (*opcode_base_hook)(uint32_t address);

// Life cycle and context. memory_init grows a region (malloc'd and zero-filled, contents kept, the old block
// freed) when the map serves a range from it directly beyond its end, and updates memory_region_length,
// active_ram_base and active_opcode_region to match; ranges served otherwise beyond a region get blocks of
// zeroed RAM of their own.
int memory_init(); // 1 success, 0 failure
void memory_shutdown();
void memory_set_context(int cpu);
void memory_save_context(int cpu);

// Run-time changes.
void install_memory_read_handler(int cpu, int start, int end, MemReadHandler handler);
void install_memory_write_handler(int cpu, int start, int end, MemWriteHandler handler);
void set_read_bank_handler(int bank, MemReadHandler handler);
void set_write_bank_handler(int bank, MemWriteHandler handler);
void memory_set_opcode_base_hook(int32_t (*hook)(uint32_t address));
void memory_reset_opcode_base();
// True when the op-code bases serve the bytes address .. address + bytes - 1 from host memory.
[[gnu::always_inline]] inline bool opcode_window_holds(uint32_t address, uint32_t bytes) {
    return address >= opcode_window_start && uint64_t(address) + bytes <= opcode_window_end;
}
// Host address of a CPU's byte as its direct accesses see it; NULL for an address backed by no host memory.
uint8_t *memory_host_pointer(int cpu, uint32_t address);

// I/O ports (the Z80's IN and OUT).
uint32_t io_port_read(uint32_t port);
void io_port_write(uint32_t port, uint32_t data);

// Built-in element handlers.
uint32_t ram_read(uint32_t offset);
void ram_write(uint32_t offset, uint32_t data);
uint32_t nop_read(uint32_t offset);
void nop_write(uint32_t offset, uint32_t data);
uint32_t unmapped_read16(uint32_t address);
uint32_t unmapped_read_wide(uint32_t address);
uint32_t unmapped_read_bit(uint32_t address);
void unmapped_write16(uint32_t address, uint32_t data);
void unmapped_write_wide(uint32_t address, uint32_t data);
void unmapped_write_bit(uint32_t address, uint32_t data);
void rom_write(uint32_t address, uint32_t data);
void ramrom_write(uint32_t offset, uint32_t data);

// Bus access functions. The Z80 uses the 16-bit byte bus, the 68000 the 24-bit bus of big-endian 16-bit
// words whose regions hold each word in host order (the byte at address a lies at host offset a ^ 1).
// Addresses are cut to the bus width, as the address lines of the chip do. RAM, ROM and bank elements are
// served inline with one or two table look-ups and a host access; only handler elements cost a call.
namespace bus_detail {

static_assert(std::endian::native == std::endian::little, "regions hold 16-bit words in host order");

// Element of address a in a table of first-level shift F whose second-level tables index (a >> L) & M.
template <int F, int L, uint32_t M>
inline unsigned element(const uint8_t *table, const uint8_t (*subtables)[256], uint32_t a) {
    unsigned e = table[a >> F];
    if (e >= ELEMENT_SUBTABLE) e = subtables[e - ELEMENT_SUBTABLE][(a >> L) & M];
    return e;
}
inline unsigned read16(uint32_t a) {
    return element<4, 0, 0xf>(active_read_elements, read_subtables, a);
}
inline unsigned write16(uint32_t a) {
    return element<4, 0, 0xf>(active_write_elements, write_subtables, a);
}
inline unsigned read24(uint32_t a) {
    return element<9, 1, 0xff>(active_read_elements, read_subtables, a);
}
inline unsigned write24(uint32_t a) {
    return element<9, 1, 0xff>(active_write_elements, write_subtables, a);
}

constexpr unsigned LAST_DIRECT = 8; // elements 0 (the region) and 1-8 (banks) are host memory
constexpr uint32_t MASK24 = 0xffffff;

// Sets the op-code window after an op-code base function has set opcode_element for the pc, looked up at
// address (another one when the hook redirected it, so that the run around it says nothing about the pc).
void set_opcode_window(uint32_t pc, uint32_t address);
// The hook kept the bases for the pc: the window stays only if it holds the pc.
void keep_opcode_window(uint32_t pc);

// Host address of a direct element's byte; word accesses take their even byte, so a word or long at an odd
// address never reaches beyond the two-byte unit that the table look-up vouched for.
inline uint8_t *host(unsigned e, uint32_t offset) {
    return bank_base[e] + offset;
}
inline uint32_t host16(const uint8_t *p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void store16(uint8_t *p, uint32_t d) {
    const uint16_t v = static_cast<uint16_t>(d);
    std::memcpy(p, &v, 2);
}
inline uint32_t word24(unsigned e, uint32_t a) {
    if (e <= LAST_DIRECT) return host16(host(e, (a - read_element_offset[e]) & ~1u));
    return read_element_handler[e](a - read_element_offset[e]) & 0xffff;
}
inline void store_word24(unsigned e, uint32_t a, uint32_t d) {
    if (e <= LAST_DIRECT)
        store16(host(e, (a - write_element_offset[e]) & ~1u), d);
    else
        write_element_handler[e](a - write_element_offset[e], d & 0xffff);
}
// A long whose two words lie in one first-level page of a plain (unsplit) entry is one host access.
inline bool long_in_one_page24(uint32_t a) {
    return (a & 0x1fe) != 0x1fe;
}

} // namespace bus_detail

inline uint32_t bus16_read_byte(uint32_t address) {
    const uint32_t a = address & 0xffff;
    const unsigned e = bus_detail::read16(a);
    if (e == ELEMENT_DIRECT) return active_ram_base[a];
    return read_element_handler[e](a - read_element_offset[e]) & 0xff;
}
inline void bus16_write_byte(uint32_t address, uint32_t data) {
    const uint32_t a = address & 0xffff;
    const unsigned e = bus_detail::write16(a);
    if (e == ELEMENT_DIRECT)
        active_ram_base[a] = static_cast<uint8_t>(data);
    else
        write_element_handler[e](a - write_element_offset[e], data & 0xff);
}
void bus16_set_opcode_base(uint32_t pc);

inline uint32_t bus24_read_byte(uint32_t address) {
    using namespace bus_detail;
    const uint32_t a = address & MASK24;
    const unsigned e = read24(a);
    if (e <= LAST_DIRECT) return *host(e, (a - read_element_offset[e]) ^ 1);
    const uint32_t word = read_element_handler[e]((a & ~1u) - read_element_offset[e]);
    return (a & 1 ? word : word >> 8) & 0xff;
}
inline uint32_t bus24_read_word(uint32_t address) {
    using namespace bus_detail;
    const uint32_t a = address & MASK24;
    return word24(read24(a), a);
}
inline uint32_t bus24_read_long(uint32_t address) {
    using namespace bus_detail;
    const uint32_t a = address & MASK24;
    const unsigned first = active_read_elements[a >> 9];
    if (first <= LAST_DIRECT && long_in_one_page24(a)) {
        uint32_t v;
        std::memcpy(&v, host(first, (a - read_element_offset[first]) & ~1u), 4);
        return (v << 16) | (v >> 16);
    }
    // The second word is looked up on its own and wraps to 24 bits at the top of the address space.
    const uint32_t high = word24(read24(a), a);
    const uint32_t b = (a + 2) & MASK24;
    return (high << 16) | word24(read24(b), b);
}
inline void bus24_write_byte(uint32_t address, uint32_t data) {
    using namespace bus_detail;
    const uint32_t a = address & MASK24;
    const unsigned e = write24(a);
    const uint32_t d = data & 0xff;
    if (e <= LAST_DIRECT)
        *host(e, (a - write_element_offset[e]) ^ 1) = static_cast<uint8_t>(d);
    else
        write_element_handler[e]((a & ~1u) - write_element_offset[e],
                                 a & 1 ? d | 0xff000000u : (d << 8) | 0x00ff0000u);
}
inline void bus24_write_word(uint32_t address, uint32_t data) {
    using namespace bus_detail;
    const uint32_t a = address & MASK24;
    store_word24(write24(a), a, data);
}
inline void bus24_write_long(uint32_t address, uint32_t data) {
    using namespace bus_detail;
    const uint32_t a = address & MASK24;
    const unsigned first = active_write_elements[a >> 9];
    if (first <= LAST_DIRECT && long_in_one_page24(a)) {
        const uint32_t v = (data << 16) | (data >> 16);
        std::memcpy(host(first, (a - write_element_offset[first]) & ~1u), &v, 4);
        return;
    }
    store_word24(write24(a), a, data >> 16);
    const uint32_t b = (a + 2) & MASK24;
    store_word24(write24(b), b, data);
}
void bus24_set_opcode_base(uint32_t pc);

// Families no machine of this system uses; built on the same look-up.
uint32_t bus16w_read_byte(uint32_t address);
uint32_t bus16w_read_word(uint32_t address);
void bus16w_write_byte(uint32_t address, uint32_t data);
void bus16w_write_word(uint32_t address, uint32_t data);
void bus16w_set_opcode_base(uint32_t pc);
uint32_t bus20_read_byte(uint32_t address);
void bus20_write_byte(uint32_t address, uint32_t data);
uint32_t bus20_read_byte_banked(uint32_t address);
void bus20_write_byte_banked(uint32_t address, uint32_t data);
void bus20_set_opcode_base(uint32_t pc);
uint32_t bus29_read_byte(uint32_t address);
uint32_t bus29_read_word(uint32_t address);
uint32_t bus29_read_long(uint32_t address);
void bus29_write_byte(uint32_t address, uint32_t data);
void bus29_write_word(uint32_t address, uint32_t data);
void bus29_write_word_masked(uint32_t address, uint32_t data);
void bus29_write_long(uint32_t address, uint32_t data);
void bus29_set_opcode_base_bits(uint32_t bit_address);

// Memory maps and their lookup tables, and the bus access functions the CPU cores read and write through.
// memory_init turns each CPU's read and write map into a first-level table of element numbers (one byte
// per page) with shared 256-entry second-level tables for split pages; the bus functions below resolve an
// access with one or two byte look-ups and either touch host memory directly or call one handler.
#pragma once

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
constexpr int map_bank_code(int n) { return MAP_BANK1 - (n - 1); } // bank n (1-8) as a map code
constexpr int map_code_bank(int code) { return MAP_BANK1 - code + 1; } // 1-8 for a bank code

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
    uint8_t** base = nullptr;
    int32_t* size = nullptr;
};
struct WriteMapEntry {
    int32_t start;
    int32_t end = 0;
    MemWriteHandler handler = {};
    uint8_t** base = nullptr;
    int32_t* size = nullptr;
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
constexpr int ELEMENT_DIRECT = 0;    // the CPU's region
constexpr int ELEMENT_UNMAPPED = 9;  // every page starts with it
constexpr int ELEMENT_NOP = 10;
constexpr int ELEMENT_RAMROM = 11;   // write side only
constexpr int ELEMENT_ROM = 12;      // write side only
constexpr int ELEMENT_FIRST_HANDLER = 13;
constexpr int ELEMENT_COUNT = 64;
constexpr int ELEMENT_SUBTABLE = 64; // 64 + n: second-level table n
constexpr int SUBTABLE_COUNT = 64;

// The current context: the tables of the CPU whose memory is being accessed.
extern uint8_t* active_read_elements;
extern uint8_t* active_write_elements;
extern uint8_t read_subtables[SUBTABLE_COUNT][256];
extern uint8_t write_subtables[SUBTABLE_COUNT][256];
extern uint8_t* bank_base[9];
extern mem_read_handler read_element_handler[ELEMENT_COUNT];
extern mem_write_handler write_element_handler[ELEMENT_COUNT];
extern uint32_t read_element_offset[ELEMENT_COUNT];
extern uint32_t write_element_offset[ELEMENT_COUNT];
extern uint8_t* active_ram_base;
extern uint8_t* active_opcode_region;
extern const PortReadEntry* active_port_read_map;
extern const PortWriteEntry* active_port_write_map;
extern uint32_t active_port_mask;
extern uint8_t* opcode_base;
extern uint8_t* opcode_arg_base;
extern int opcode_element;
extern int opcode_region_cpu;

// Life cycle and context.
int memory_init();     // 1 success, 0 failure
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
uint8_t* memory_host_pointer(int cpu, uint32_t address);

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
uint32_t bus16_read_byte(uint32_t address);
void bus16_write_byte(uint32_t address, uint32_t data);
void bus16_set_opcode_base(uint32_t pc);

uint32_t bus24_read_byte(uint32_t address);
uint32_t bus24_read_word(uint32_t address);
uint32_t bus24_read_long(uint32_t address);
void bus24_write_byte(uint32_t address, uint32_t data);
void bus24_write_word(uint32_t address, uint32_t data);
void bus24_write_long(uint32_t address, uint32_t data);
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

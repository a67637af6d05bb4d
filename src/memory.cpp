// The memory system: each CPU's read and write maps turned into byte tables of element numbers, the RAM
// made for mapped ranges outside a CPU's region, the per-CPU memory contexts, run-time handler installs,
// the built-in element handlers and the I/O port maps. Owns the tables and the extra RAM blocks.
#include "memory.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "cpuintrf.h"
#include "driver.h"
#include "errorlog.h"

// First-level tables of the CPU whose context is current. They point into that CPU's CpuMemory, so
// free_tables clears them along with the tables.
uint8_t *active_read_elements;
uint8_t *active_write_elements;
// Second-level tables, one pool per direction shared by the CPUs. A first-level entry of
// ELEMENT_SUBTABLE + n sends the lookup to table n here; a smaller entry is the element itself.
uint8_t read_subtables[SUBTABLE_COUNT][256];
uint8_t write_subtables[SUBTABLE_COUNT][256];
// Slot 0 holds the current CPU's region base, slots 1 to 8 the host memory behind each bank. Bank
// accesses read the slot at the time of the access, so storing a new pointer switches the bank
// with no change to the tables.
uint8_t *bank_base[9];
mem_read_handler read_element_handler[ELEMENT_COUNT];
mem_write_handler write_element_handler[ELEMENT_COUNT];
uint32_t read_element_offset[ELEMENT_COUNT];
uint32_t write_element_offset[ELEMENT_COUNT];
uint8_t *active_ram_base;
uint8_t *active_opcode_region;
const PortReadEntry *active_port_read_map;
const PortWriteEntry *active_port_write_map;
uint32_t active_port_mask;
uint8_t *opcode_base;
uint8_t *opcode_arg_base;
int opcode_element;
// The window is half-open: start belongs to it, end does not. Equal values mean that no address is
// inside.
uint32_t opcode_window_start;
uint32_t opcode_window_end;
// Index of the one CPU whose op-codes come from active_opcode_region; memory_init gives the other
// CPUs their own region for both op-codes and data.
int opcode_region_cpu;
int32_t (*opcode_base_hook)(uint32_t address);

namespace {

// The values index the two-element arrays below, so they must stay 0 and 1.
enum Direction { READ = 0, WRITE = 1 };

// A run of consecutive addresses that the read table gives one element; first and last are bus addresses.
struct Run {
    uint32_t first, last;
    unsigned element;
};

// What memory_set_context needs to make a CPU current. The base pointers are filled in late in
// memory_init, after the regions have reached their final size, because growing a region moves it.
struct CpuMemory {
    const CpuCoreOps *ops = nullptr;
    int region = 0;
    uint8_t *ram_base = nullptr;
    uint32_t ram_length = 0; // bytes of the region the direct elements may reach
    uint8_t *opcode_region = nullptr;
    std::unique_ptr<uint8_t[]> table[2];
    const PortReadEntry *port_read = nullptr;
    const PortWriteEntry *port_write = nullptr;
    uint32_t port_mask = 0xff;
    // How a bus address is cut up: the ignored low bits are dropped, the next subpage_bits index a
    // second-level table and the page_bits above them the first-level one. With 15, 8 and 1,
    // address 0x123456 becomes unit 0x91a2b, page 0x91a and sub-index 0x2b.
    int page_bits = 0, subpage_bits = 0, ignored_low_bits = 0;
    std::vector<Run> runs; // the read table as runs, in address order, covering the whole bus
};

// Tied to a region rather than a CPU, since block_of searches by region number.
struct ExtraRamBlock {
    uint32_t start = 0, end = 0; // inclusive
    int region = 0;
    std::unique_ptr<uint8_t[]> data;
};
constexpr int MAX_EXTRA_RAM_BLOCKS = 64;

CpuMemory cpus[MAX_CPU];
int cpu_total;
std::vector<ExtraRamBlock> extra_ram;
// Next free second-level table and next free handler element, per direction. Both only count up
// between two calls of memory_init.
int subtables_used[2];
int next_handler[2];
// Indexed by bank number, so slot 0 stays unused. The values are shared by the CPUs, as the bank
// elements themselves are.
uint32_t bank_start[2][9];
uint32_t bank_length[2][9];   // bytes of each bank's map row; 0 for a bank no row maps
const CpuMemory *context_cpu; // the CPU of the current memory context

uint8_t (*subtables(Direction d))[256] {
    return d == READ ? read_subtables : write_subtables;
}

// The access handlers ask this before logging so that, with no log open, they skip the calls that
// fetch the CPU number and pc for the message.
bool log_open() {
    return error_log != nullptr;
}

// A map row as both directions see it; the maps end at a row whose start is -1.
struct Row {
    // 64 bits wide so that end + 1 cannot wrap: a row ending at 0xffffffff gives 0x100000000.
    uint64_t start, end; // inclusive
};
template <typename Entry> std::vector<Row> rows_of(const Entry *map) {
    std::vector<Row> rows;
    for (const Entry *r = map; r != nullptr && r->start != MAP_END; r++)
        rows.push_back({uint32_t(r->start), uint32_t(r->end)});
    return rows;
}

// A handler receives only an offset, not a bank number, so each bank needs a function of its own;
// the template makes them.
template <int N> uint32_t bank_read(uint32_t offset) {
    return bank_base[N][offset];
}
template <int N> void bank_write(uint32_t offset, uint32_t data) {
    bank_base[N][offset] = uint8_t(data);
}
// Builds a table with null in front, so the bank number is the index: n = 3 picks bank_read<3>.
// There is no range check, so callers must pass 1 to 8.
template <int... N> constexpr mem_read_handler bank_readers_of(std::integer_sequence<int, N...>, int n) {
    constexpr mem_read_handler all[] = {nullptr, bank_read<N + 1>...};
    return all[n];
}
template <int... N> constexpr mem_write_handler bank_writers_of(std::integer_sequence<int, N...>, int n) {
    constexpr mem_write_handler all[] = {nullptr, bank_write<N + 1>...};
    return all[n];
}
mem_read_handler bank_reader(int n) {
    return bank_readers_of(std::make_integer_sequence<int, 8>{}, n);
}
mem_write_handler bank_writer(int n) {
    return bank_writers_of(std::make_integer_sequence<int, 8>{}, n);
}

// The bank codes count downwards, MAP_BANK1 being the largest and MAP_BANK8 the smallest, hence
// the reversed-looking comparison.
bool is_bank_code(int code) {
    return code <= MAP_BANK1 && code >= MAP_BANK8;
}

// Element numbers of the codes; -1 for a code that has no meaning in that direction.
int code_element(Direction d, int code) {
    if (code == MAP_NOP) return ELEMENT_NOP;
    if (code == MAP_RAM) return ELEMENT_DIRECT;
    if (code == MAP_ROM) return d == READ ? ELEMENT_DIRECT : ELEMENT_ROM;
    if (code == MAP_RAMROM && d == WRITE) return ELEMENT_RAMROM;
    // A bank's element number is the bank number itself, which is why memory_init puts the bank
    // handlers in elements 1 to 8.
    if (is_bank_code(code)) return map_code_bank(code);
    return -1;
}

// Elements whose accesses land in the CPU's region itself at the plain address: the region must hold them.
bool reaches_region(Direction d, unsigned e, bool unmapped_uses_region) {
    if (e == ELEMENT_DIRECT) return true;
    if (e == ELEMENT_UNMAPPED) return unmapped_uses_region;
    return d == WRITE && e == ELEMENT_RAMROM;
}

void usage_line(Direction d) {
    logerror(d == READ ? "used read  elements %d/%d , functions %d/%d\n"
                       : "used write elements %d/%d , functions %d/%d\n",
             subtables_used[d], SUBTABLE_COUNT, next_handler[d], ELEMENT_COUNT);
}

// Gives a partial page of a first-level entry its own second-level table; false when none is left.
bool split_page(Direction d, uint8_t &entry) {
    if (entry >= ELEMENT_SUBTABLE) return true;
    if (subtables_used[d] + 1 > SUBTABLE_COUNT) {
        logerror("memory element size over \n");
        return false;
    }
    const int n = subtables_used[d]++;
    // The new table starts out filled with the element the whole page had, so addresses of the
    // page outside the range being set keep their mapping.
    std::fill_n(subtables(d)[n], 256, entry);
    entry = uint8_t(ELEMENT_SUBTABLE + n);
    return true;
}

// Sets table entries of the shifted addresses first..last (inclusive) to the element.
void set_element_range(const CpuMemory &c, Direction d, uint32_t first, uint32_t last, int element) {
    if (last < first) return;
    uint8_t *table = c.table[d].get();
    const uint32_t page = 1u << c.subpage_bits;
    const uint32_t mask = (1u << c.page_bits) - 1;
    auto partial = [&](uint32_t from, uint32_t to) { // from..to inside one page
        uint8_t &entry = table[(from >> c.subpage_bits) & mask];
        // With no second-level table left, this part of the range keeps its former element, while
        // the whole pages of the same range are still set.
        if (!split_page(d, entry)) return;
        std::fill(subtables(d)[entry - ELEMENT_SUBTABLE] + (from & (page - 1)),
                  subtables(d)[entry - ELEMENT_SUBTABLE] + (to & (page - 1)) + 1, uint8_t(element));
    };
    uint64_t lo = first, hi = last;
    if (lo & (page - 1)) {
        const uint64_t end = std::min<uint64_t>(hi, lo | (page - 1));
        partial(uint32_t(lo), uint32_t(end));
        // The range ended inside its first page; going on would put lo beyond hi.
        if (end == hi) return;
        lo = end + 1;
    }
    if ((hi + 1) & (page - 1)) {
        const uint64_t start = hi & ~uint64_t(page - 1);
        partial(uint32_t(start), uint32_t(hi));
        // Needed when the last page is also the first one left. For the range 0x00..0x05, start is
        // 0, and start - 1 would wrap to the largest 64-bit number and send the loop below far
        // past the range.
        if (start == lo) return;
        hi = start - 1;
    }
    // A whole page overwrites its entry even if that was split; the second-level table it used
    // stays counted in subtables_used. The mask keeps the index within the table for addresses
    // above the bus.
    for (uint64_t p = lo >> c.subpage_bits; p <= hi >> c.subpage_bits; p++)
        table[p & mask] = uint8_t(element);
}

// Rebuilds the CPU's list of runs from its read table, whole pages at a time where a page is not split.
void build_runs(CpuMemory &c) {
    c.runs.clear();
    const uint8_t *table = c.table[READ].get();
    if (table == nullptr) return;
    // Turns units back into bus addresses and joins neighbours with the same element. It relies on
    // being called in ascending order without gaps. With one ignored bit, unit 0x10 covers
    // 0x20..0x21.
    auto add = [&c](uint32_t first_unit, uint32_t last_unit, unsigned e) {
        const uint32_t first = first_unit << c.ignored_low_bits;
        // Computed in 64 bits, since one past the last unit of a 32-bit bus does not fit in 32.
        const uint32_t last = uint32_t(((uint64_t(last_unit) + 1) << c.ignored_low_bits) - 1);
        if (!c.runs.empty() && c.runs.back().element == e)
            c.runs.back().last = last;
        else
            c.runs.push_back({first, last, e});
    };
    const uint32_t units = 1u << c.subpage_bits;
    for (uint32_t page = 0; page < (1u << c.page_bits); page++) {
        const unsigned e = table[page];
        const uint32_t unit = page << c.subpage_bits;
        if (e < ELEMENT_SUBTABLE) {
            add(unit, unit + units - 1, e);
            continue;
        }
        for (uint32_t j = 0; j < units; j++)
            add(unit + j, unit + j, read_subtables[e - ELEMENT_SUBTABLE][j]);
    }
}

const Run *run_of(const CpuMemory &c, uint32_t address) {
    // Finds the first run that starts above the address; the one before it is the only run that
    // can hold the address. An empty list gives null.
    auto it = std::upper_bound(c.runs.begin(), c.runs.end(), address,
                               [](uint32_t a, const Run &r) { return a < r.first; });
    if (it == c.runs.begin()) return nullptr;
    --it;
    return address <= it->last ? &*it : nullptr;
}

// The top address of the CPU's bus, which no op-code window holds.
uint32_t bus_top(const CpuMemory &c) {
    // The three widths add up to the bus width: 15 + 8 + 1 is 24 bits, so the top is 0xffffff.
    return uint32_t((uint64_t(1) << (c.page_bits + c.subpage_bits + c.ignored_low_bits)) - 1);
}

void no_window() {
    opcode_window_start = opcode_window_end = 0;
}

// One past the highest address that a region-reaching element of the table covers.
uint64_t region_reach(const CpuMemory &c, Direction d, bool unmapped_uses_region) {
    // The scan goes upwards, so the last hit is the highest and simply overwrites earlier ones.
    // With 4 sub-page bits and no ignored bits, a direct page 0x7f gives 0x800, and a split page 8
    // whose last direct unit is 3 gives 0x84.
    uint64_t reach = 0;
    const uint8_t *table = c.table[d].get();
    for (uint32_t i = 0; i < (1u << c.page_bits); i++) {
        const unsigned e = table[i];
        if (e < ELEMENT_SUBTABLE) {
            if (reaches_region(d, e, unmapped_uses_region))
                reach = uint64_t(i + 1) << (c.subpage_bits + c.ignored_low_bits);
            continue;
        }
        for (uint32_t j = 0; j < (1u << c.subpage_bits); j++)
            if (reaches_region(d, subtables(d)[e - ELEMENT_SUBTABLE][j], unmapped_uses_region))
                reach = (uint64_t(i << c.subpage_bits) + j + 1) << c.ignored_low_bits;
    }
    return reach;
}

// Takes the element for a handler function: the next free one, or element 0 when all are used.
int take_handler_element(Direction d, mem_read_handler rfn, mem_write_handler wfn, uint32_t start) {
    if (next_handler[d] >= ELEMENT_COUNT) {
        logerror(d == READ ? "read memory hardware pattern over !\n"
                           : "write memory hardware pattern over !\n");
        // The two callers treat -1 differently: build_table falls back to ELEMENT_DIRECT, which
        // also makes the row count as region memory, while install_handler refuses the request.
        return -1;
    }
    const int e = next_handler[d]++;
    if (d == READ)
        read_element_handler[e] = rfn;
    else
        write_element_handler[e] = wfn;
    (d == READ ? read_element_offset : write_element_offset)[e] = start;
    return e;
}

// Builds one direction of a CPU's table from its map; returns each row's element.
template <typename Entry> std::vector<int> build_table(CpuMemory &c, Direction d, const Entry *map) {
    std::vector<int> elements;
    for (const Entry *r = map; r != nullptr && r->start != MAP_END; r++)
        elements.push_back(0);
    // Last row first, so that where rows overlap the earlier row is written last and wins.
    for (size_t i = elements.size(); i-- > 0;) {
        const Entry &r = map[i];
        int e;
        if (r.handler.fn != nullptr) {
            if constexpr (std::is_same_v<Entry, ReadMapEntry>)
                e = take_handler_element(d, r.handler.fn, nullptr, uint32_t(r.start));
            else
                e = take_handler_element(d, nullptr, r.handler.fn, uint32_t(r.start));
            if (e < 0) e = ELEMENT_DIRECT;
        } else {
            e = code_element(d, r.handler.code);
            // A code without meaning in this direction, such as MAP_RAMROM in a read map, reads as
            // 0 or swallows the write.
            if (e < 0) e = ELEMENT_NOP;
            if (is_bank_code(r.handler.code)) {
                // As the walk runs backwards, a bank named by several rows of one map ends up with
                // the start and length of the first of them. A row 0x4000..0x7fff gives length
                // 0x4000; a reversed row gives 0.
                bank_start[d][e] = uint32_t(r.start);
                bank_length[d][e] = r.end >= r.start ? uint32_t(r.end - r.start) + 1 : 0;
                (d == READ ? read_element_offset : write_element_offset)[e] = uint32_t(r.start);
            }
        }
        elements[i] = e;
        set_element_range(c, d, uint32_t(r.start) >> c.ignored_low_bits,
                          uint32_t(r.end) >> c.ignored_low_bits, e);
    }
    return elements;
}

// Grows region k to at least length bytes, zero-filled, keeping its contents and every pointer to it.
bool grow_region(int k, uint64_t length) {
    uint8_t *old = active_machine->memory_region[k];
    const uint32_t old_length =
        old != nullptr ? uint32_t(std::max(active_machine->memory_region_length[k], 0)) : 0;
    if (old_length >= length) return true;
    auto *grown = length <= uint64_t(INT32_MAX) ? static_cast<uint8_t *>(std::calloc(length, 1)) : nullptr;
    if (grown == nullptr) {
        logerror("memory_init: unable to grow region %d to 0x%llx bytes for its memory map\n", k,
                 (unsigned long long)length);
        return false;
    }
    logerror("memory_init: region %d grown from 0x%x to 0x%llx bytes to cover its memory map\n", k,
             old_length, (unsigned long long)length);
    if (old != nullptr) {
        std::copy_n(old, old_length, grown);
        // Only these two pointers and the region slot follow the move. memory_init therefore grows
        // regions before it stores any CPU base, row base or bank base.
        if (active_ram_base == old) active_ram_base = grown;
        if (active_opcode_region == old) active_opcode_region = grown;
        std::free(old);
    }
    active_machine->memory_region[k] = grown;
    active_machine->memory_region_length[k] = int(length);
    return true;
}

int region_slot_of(const uint8_t *p) {
    for (int k = 0; k < MAX_MEMORY_REGIONS; k++)
        if (p != nullptr && active_machine->memory_region[k] == p) return k;
    return -1;
}

// Blocks of zeroed RAM for the rows that lie at or above the end of the CPU's region.
bool allocate_extra_ram(const CpuMemory &c, const std::vector<Row> &rows) {
    uint64_t size = c.ram_length;
    for (;;) {
        uint64_t lowest = UINT64_MAX;
        for (const Row &r : rows)
            if (r.end >= r.start && r.end >= size) lowest = std::min<uint64_t>(lowest, r.start);
        if (lowest == UINT64_MAX) return true;
        uint64_t end = lowest;
        // The rows come in no particular order, so the scan repeats until a full pass adds
        // nothing. Until the block is filled in, end is one past the last address.
        for (bool grew = true; grew;) {
            grew = false;
            for (const Row &r : rows)
                if (r.end >= r.start && r.start <= end && uint64_t(r.end) + 1 > end) {
                    end = uint64_t(r.end) + 1;
                    grew = true;
                }
        }
        // The limit counts the blocks of all CPUs together, as they share one list.
        if (extra_ram.size() >= MAX_EXTRA_RAM_BLOCKS) {
            logerror("memory_init: more than %d extra RAM blocks needed\n", MAX_EXTRA_RAM_BLOCKS);
            return false;
        }
        ExtraRamBlock block;
        block.start = uint32_t(lowest);
        block.end = uint32_t(end - 1);
        block.region = c.region;
        block.data.reset(new (std::nothrow) uint8_t[end - lowest]());
        if (block.data == nullptr) {
            logerror("memory_init: unable to allocate 0x%llx bytes of extra RAM\n",
                     (unsigned long long)(end - lowest));
            return false;
        }
        extra_ram.push_back(std::move(block));
        size = end;
    }
}

const ExtraRamBlock *block_of(int region, uint32_t address) {
    for (const ExtraRamBlock &b : extra_ram)
        if (b.region == region && address >= b.start && address <= b.end) return &b;
    return nullptr;
}

// Host address of a CPU address outside the region-reaching elements: its extra RAM block, else the region.
uint8_t *mapped_host_address(const CpuMemory &c, uint32_t address) {
    // The block is tried first because a row that straddles the region's end has a block that also
    // covers addresses inside the region.
    if (const ExtraRamBlock *b = block_of(c.region, address)) return b->data.get() + (address - b->start);
    return c.ram_base + address;
}

// The bus function families and the table geometry each of them indexes with.
struct BusGeometry {
    uint32_t (*read_byte)(uint32_t);
    int page_bits, subpage_bits, ignored_low_bits;
};
const BusGeometry bus_geometries[] = {
    {bus16_read_byte, 12, 4, 0}, {bus24_read_byte, 15, 8, 1},        {bus16w_read_byte, 12, 3, 1},
    {bus20_read_byte, 12, 8, 0}, {bus20_read_byte_banked, 12, 8, 0}, {bus29_read_byte, 19, 8, 2},
};

// The listed bus functions work with one fixed geometry, so a core that uses one of them with
// other widths would look up tables built for a different split. A core whose read function is not
// listed passes unchecked.
bool geometry_fits(const CpuCoreOps &ops) {
    for (const BusGeometry &g : bus_geometries)
        if (ops.read_byte == g.read_byte)
            return ops.page_bits == g.page_bits && ops.subpage_bits == g.subpage_bits &&
                   ops.ignored_low_bits == g.ignored_low_bits;
    return true;
}

void free_tables() {
    // Assigning a fresh record releases the tables it owned and clears the base pointers with
    // them.
    for (CpuMemory &c : cpus)
        c = CpuMemory{};
    extra_ram.clear();
    active_read_elements = nullptr;
    active_write_elements = nullptr;
}

// Changes a CPU's mapping after memory_init. Either a function or a code decides the element; the
// shown value only goes to the log. A refused request leaves the tables as they were.
void install_handler(Direction d, int cpu, int start, int end, int code, mem_read_handler rfn,
                     mem_write_handler wfn, uintptr_t shown) {
    logerror(d == READ ? "Install new memory read handler:\n" : "Install new memory write handler:\n");
    logerror("             cpu: %d\n", cpu);
    logerror("           start: 0x%08x\n", uint32_t(start));
    logerror("             end: 0x%08x\n", uint32_t(end));
    logerror(" handler address: 0x%08x\n", uint32_t(shown));
    if (cpu < 0 || cpu >= cpu_total || cpus[cpu].table[d] == nullptr) {
        logerror("Failed to install new memory handler.\n");
        return;
    }
    CpuMemory &c = cpus[cpu];
    int e = -1;
    if (rfn != nullptr || wfn != nullptr) {
        // A function already installed with the same start gets its old element back, so a game
        // that repeats an install does not use up the limited supply. The start must match as
        // well, because the element carries one offset.
        for (int i = 0; i < ELEMENT_COUNT && e < 0; i++) {
            const bool same = d == READ ? read_element_handler[i] == rfn : write_element_handler[i] == wfn;
            if (same && (d == READ ? read_element_offset : write_element_offset)[i] == uint32_t(start)) {
                logerror("handler match - use old one\n");
                e = i;
            }
        }
        if (e < 0) e = take_handler_element(d, rfn, wfn, uint32_t(start));
    } else {
        e = code_element(d, code);
    }
    // The tables are in use and every base pointer has been handed out, so the region can no longer grow:
    // a range that would be read or written directly beyond it is refused.
    if (e >= 0 && reaches_region(d, unsigned(e), false) && uint32_t(end) >= c.ram_length) {
        logerror("Range 0x%08x-0x%08x lies beyond the 0x%x bytes of CPU #%d's region.\n", uint32_t(start),
                 uint32_t(end), c.ram_length, cpu);
        e = -1;
    }
    if (e < 0) {
        logerror("Failed to install new memory handler.\n");
        return;
    }
    set_element_range(c, d, uint32_t(start) >> c.ignored_low_bits, uint32_t(end) >> c.ignored_low_bits, e);
    // Only the read table feeds the runs, because they serve op-code fetches.
    if (d == READ) build_runs(c);
    logerror("Done installing new memory handler.\n");
    usage_line(d);
}

int machine_cpu_count() {
    int n = 0;
    // Counting stops at the first slot without a CPU type, so the CPUs of a machine must fill its
    // slots from 0 without gaps.
    while (current_spec != nullptr && n < MAX_CPU && cpu_type_of(current_spec->cpu[n].cpu_type) != 0)
        n++;
    return n;
}

template <typename Entry>
void store_bases(const CpuMemory &c, const Entry *map, const std::vector<int> &elements, Direction d) {
    for (size_t i = 0; i < elements.size(); i++) {
        const Entry &r = map[i];
        const uint32_t start = uint32_t(r.start);
        if (r.base != nullptr)
            *r.base = reaches_region(d, unsigned(elements[i]), false) ? c.ram_base + start
                                                                      : mapped_host_address(c, start);
        // The end is inclusive: 0x8000..0x87ff gives 0x800.
        if (r.size != nullptr) *r.size = r.end - r.start + 1;
    }
}

template <typename Entry> void store_bank_bases(const CpuMemory &c, const Entry *map, size_t rows) {
    // Backwards again, so the first row of a bank decides its initial memory, in step with the
    // start that build_table recorded.
    for (size_t i = rows; i-- > 0;)
        if (map[i].handler.fn == nullptr && is_bank_code(map[i].handler.code))
            bank_base[map_code_bank(map[i].handler.code)] = mapped_host_address(c, uint32_t(map[i].start));
}

} // namespace

// Returns 1 on success and 0 on failure, with its tables released. The work goes in three passes
// whose order matters: build the tables, grow the regions to what the tables reach, then hand out
// host addresses. The regions must be loaded and the op-code region chosen before the call.
int memory_init() {
    free_tables();
    subtables_used[READ] = subtables_used[WRITE] = 0;
    next_handler[READ] = next_handler[WRITE] = ELEMENT_FIRST_HANDLER;
    // A hook from before this call is dropped. init_machine_emulation runs game_init afterwards,
    // so one set there stays in force.
    opcode_base_hook = nullptr;
    cpu_total = machine_cpu_count();

    bool wide = false;
    for (int n = 0; n < cpu_total; n++) {
        const uint32_t type = cpu_type_of(current_spec->cpu[n].cpu_type);
        const CpuCoreOps *ops = type < CPU_TYPE_COUNT ? cpu_core_table[type] : nullptr;
        if (ops == nullptr || !geometry_fits(*ops) || current_spec->cpu[n].memory_region < 0 ||
            current_spec->cpu[n].memory_region >= MAX_MEMORY_REGIONS) {
            logerror("memory_init: CPU #%d has no usable memory layout (type %u, region %d)\n", n, type,
                     current_spec->cpu[n].memory_region);
            free_tables();
            return 0;
        }
        cpus[n].ops = ops;
        // One CPU with more than 23 address bits switches the unmapped handlers for the whole
        // machine, since the element handlers are shared. A 16-bit CPU beside it then reads 0 from
        // unmapped addresses instead of its region.
        wide = wide || ops->address_bits > 23;
    }

    std::fill_n(read_element_handler, ELEMENT_COUNT, nullptr);
    std::fill_n(write_element_handler, ELEMENT_COUNT, nullptr);
    std::fill_n(read_element_offset, ELEMENT_COUNT, 0);
    std::fill_n(write_element_offset, ELEMENT_COUNT, 0);
    std::fill_n(&bank_start[0][0], 2 * 9, 0);
    std::fill_n(&bank_length[0][0], 2 * 9, 0);
    for (int n = 1; n <= 8; n++) {
        read_element_handler[n] = bank_reader(n);
        write_element_handler[n] = bank_writer(n);
    }
    read_element_handler[ELEMENT_UNMAPPED] = wide ? unmapped_read_wide : unmapped_read16;
    write_element_handler[ELEMENT_UNMAPPED] = wide ? unmapped_write_wide : unmapped_write16;
    read_element_handler[ELEMENT_NOP] = nop_read;
    write_element_handler[ELEMENT_NOP] = nop_write;
    // Only the write side needs these two: code_element gives neither ELEMENT_RAMROM nor
    // ELEMENT_ROM for a read.
    write_element_handler[ELEMENT_RAMROM] = ramrom_write;
    write_element_handler[ELEMENT_ROM] = rom_write;

    // Tables first, so that the reach of the direct elements is known before the regions are sized and any
    // host address is handed out.
    std::vector<int> read_elements[MAX_CPU], write_elements[MAX_CPU];
    // Indexed by region, so CPUs sharing one add up to a single requirement, the largest.
    uint64_t reach[MAX_MEMORY_REGIONS] = {};
    for (int n = 0; n < cpu_total; n++) {
        CpuMemory &c = cpus[n];
        const MachineCpu &mc = current_spec->cpu[n];
        c.region = mc.memory_region;
        c.page_bits = c.ops->page_bits;
        c.subpage_bits = c.ops->subpage_bits;
        c.ignored_low_bits = c.ops->ignored_low_bits;
        for (auto &t : c.table) {
            t.reset(new (std::nothrow) uint8_t[size_t(1) << c.page_bits]);
            if (t == nullptr) {
                free_tables();
                return 0;
            }
            std::fill_n(t.get(), size_t(1) << c.page_bits, uint8_t(ELEMENT_UNMAPPED));
        }
        read_elements[n] = build_table(c, READ, mc.memory_read);
        write_elements[n] = build_table(c, WRITE, mc.memory_write);
        build_runs(c);
        // Every row served from the region needs its whole range there, even where an earlier row covers it,
        // since its base pointer spans it.
        uint64_t r = std::max(region_reach(c, READ, !wide), region_reach(c, WRITE, !wide));
        const std::vector<Row> rows[2] = {rows_of(mc.memory_read), rows_of(mc.memory_write)};
        for (int d = READ; d <= WRITE; d++)
            for (size_t i = 0; i < rows[d].size(); i++)
                if (rows[d][i].end >= rows[d][i].start &&
                    reaches_region(Direction(d), unsigned((d == READ ? read_elements : write_elements)[n][i]),
                                   false))
                    r = std::max(r, rows[d][i].end + 1);
        reach[c.region] = std::max(reach[c.region], r);
    }

    for (int k = 0; k < MAX_MEMORY_REGIONS; k++)
        if (reach[k] > 0 && !grow_region(k, reach[k])) {
            free_tables();
            return 0;
        }
    // A separate op-code region mirrors its CPU's region and must be as long.
    if (cpu_total > 0 && opcode_region_cpu >= 0 && opcode_region_cpu < cpu_total) {
        // Gives -1 when there is no op-code region and the CPU's own slot when none was split off;
        // neither case needs the extra growth.
        const int k = region_slot_of(active_opcode_region);
        const int main = cpus[opcode_region_cpu].region;
        if (k >= 0 && k != main && !grow_region(k, uint32_t(active_machine->memory_region_length[main]))) {
            free_tables();
            return 0;
        }
    }

    for (int n = 0; n < cpu_total; n++) {
        CpuMemory &c = cpus[n];
        const MachineCpu &mc = current_spec->cpu[n];
        // Read from the slot only now, since the growth above may have moved the region.
        c.ram_base = active_machine->memory_region[c.region];
        c.ram_length =
            c.ram_base != nullptr ? uint32_t(std::max(active_machine->memory_region_length[c.region], 0)) : 0;
        c.opcode_region =
            n == opcode_region_cpu && active_opcode_region != nullptr ? active_opcode_region : c.ram_base;
        std::vector<Row> rows = rows_of(mc.memory_read);
        const std::vector<Row> writes = rows_of(mc.memory_write);
        // Read and write rows are joined first, so a range present in both maps gets one block and
        // reads see what was written.
        rows.insert(rows.end(), writes.begin(), writes.end());
        if (!allocate_extra_ram(c, rows)) {
            free_tables();
            return 0;
        }
        store_bases(c, mc.memory_read, read_elements[n], READ);
        store_bases(c, mc.memory_write, write_elements[n], WRITE);
        store_bank_bases(c, mc.memory_read, read_elements[n].size());
        // The write map comes second, so a bank that both maps name starts on the memory of the
        // write map's row.
        store_bank_bases(c, mc.memory_write, write_elements[n].size());
        c.port_read = mc.port_read;
        c.port_write = mc.port_write;
        // A Z80 without the wide-port flag sees 8-bit port numbers, so port 0x1234 is looked up as
        // 0x34. Everything else uses 16 bits.
        c.port_mask =
            cpu_type_of(mc.cpu_type) == CPU_Z80 && !(mc.cpu_type & CPU_FLAG_WIDE_PORTS) ? 0xff : 0xffff;
    }

    usage_line(READ);
    usage_line(WRITE);
    return 1;
}

// Releases only what this module owns. The regions belong to the machine record and are freed by
// free_machine_resources.
void memory_shutdown() {
    free_tables();
}

void memory_set_context(int cpu) {
    if (cpu < 0 || cpu >= MAX_CPU) return;
    const CpuMemory &c = cpus[cpu];
    context_cpu = &c;
    opcode_element = 0;
    active_read_elements = c.table[READ].get();
    active_write_elements = c.table[WRITE].get();
    // Bank slot 0 takes the region as well, so element 0 can be used as an index into bank_base
    // like a bank's number.
    active_ram_base = bank_base[0] = opcode_arg_base = c.ram_base;
    active_opcode_region = opcode_base = c.opcode_region;
    // Bases set without a pc vouch for no address: the first fetch looks the pc up.
    no_window();
    active_port_read_map = c.port_read;
    active_port_write_map = c.port_write;
    active_port_mask = c.port_mask;
}

// Only the two bases are copied back, so a change made to them while the CPU was current is there
// again at its next memory_set_context. Tables and port maps are taken from the record and need no
// saving.
void memory_save_context(int cpu) {
    if (cpu < 0 || cpu >= MAX_CPU) return;
    cpus[cpu].ram_base = active_ram_base;
    cpus[cpu].opcode_region = active_opcode_region;
}

void install_memory_read_handler(int cpu, int start, int end, MemReadHandler handler) {
    install_handler(READ, cpu, start, end, handler.code, handler.fn, nullptr,
                    handler.fn != nullptr ? reinterpret_cast<uintptr_t>(handler.fn)
                                          : uintptr_t(handler.code));
}

void install_memory_write_handler(int cpu, int start, int end, MemWriteHandler handler) {
    install_handler(WRITE, cpu, start, end, handler.code, nullptr, handler.fn,
                    handler.fn != nullptr ? reinterpret_cast<uintptr_t>(handler.fn)
                                          : uintptr_t(handler.code));
}

// Changes what a bank's element does wherever the tables use it, leaving the tables alone. A code
// that fits none of the cases leaves the bank as it was.
void set_read_bank_handler(int bank, MemReadHandler handler) {
    if (bank < 1 || bank > 8) return;
    if (handler.fn != nullptr) {
        read_element_handler[bank] = handler.fn;
        read_element_offset[bank] = bank_start[READ][bank];
    } else if (handler.code == MAP_NOP) {
        read_element_handler[bank] = nop_read;
        read_element_offset[bank] = 0;
    } else if (is_bank_code(handler.code)) {
        // The bank becomes an alias of bank k, so it takes k's start as its offset too; its own
        // start would index k's memory from the wrong place.
        const int k = map_code_bank(handler.code);
        read_element_handler[bank] = bank_reader(k);
        read_element_offset[bank] = bank_start[READ][k];
    } else if (handler.code == MAP_RAM || handler.code == MAP_ROM) {
        read_element_handler[bank] = ram_read;
        // Offset 0 because ram_read indexes the region by the full bus address, not from the start
        // of the bank.
        read_element_offset[bank] = 0;
    }
}

void set_write_bank_handler(int bank, MemWriteHandler handler) {
    if (bank < 1 || bank > 8) return;
    if (handler.fn != nullptr) {
        write_element_handler[bank] = handler.fn;
        write_element_offset[bank] = bank_start[WRITE][bank];
    } else if (handler.code == MAP_NOP) {
        write_element_handler[bank] = nop_write;
        write_element_offset[bank] = 0;
    } else if (is_bank_code(handler.code)) {
        const int k = map_code_bank(handler.code);
        write_element_handler[bank] = bank_writer(k);
        write_element_offset[bank] = bank_start[WRITE][k];
    } else if (handler.code == MAP_RAMROM || handler.code == MAP_ROM || handler.code == MAP_RAM) {
        write_element_handler[bank] = handler.code == MAP_RAMROM ? ramrom_write
                                      : handler.code == MAP_ROM  ? rom_write
                                                                 : ram_write;
        write_element_offset[bank] = 0;
    }
}

void memory_set_opcode_base_hook(int32_t (*hook)(uint32_t address)) {
    opcode_base_hook = hook;
}

void memory_reset_opcode_base() {
    opcode_arg_base = active_ram_base;
    opcode_base = active_opcode_region;
    no_window();
}

// Finds the widest range around pc that can be fetched straight from host memory for the element
// in opcode_element, which must be set beforehand. When in doubt it leaves the window empty. A
// bank mapped at 0x8000..0xbfff with one unbroken run and a pc of 0x9000 gives 0x8000 to 0xc000,
// end excluded.
void bus_detail::set_opcode_window(uint32_t pc, uint32_t address) {
    no_window();
    const unsigned e = unsigned(opcode_element);
    if (e > bus_detail::LAST_DIRECT || context_cpu == nullptr) return;
    // The host memory behind the element, as bus addresses (inclusive): the region for element 0, a bank's
    // own map row for a bank, as long as it reads as a bank from that row's start.
    const uint64_t region_length = active_ram_base != nullptr ? context_cpu->ram_length : 0;
    uint64_t first = 0, last = region_length;
    if (e == ELEMENT_DIRECT) {
        if (region_length == 0) return;
        last = region_length - 1;
    } else {
        // set_read_bank_handler may have put a function or another bank behind this element;
        // bank_base[e] then no longer describes what a read returns.
        if (bank_length[READ][e] == 0 || bank_base[e] == nullptr ||
            read_element_handler[e] != bank_reader(int(e)) || read_element_offset[e] != bank_start[READ][e])
            return;
        first = bank_start[READ][e];
        last = first + bank_length[READ][e] - 1;
        // With decrypted op-codes the op-code base stays on the op-code region, which is as long as the
        // region.
        if (active_opcode_region != active_ram_base) {
            if (region_length == 0) return;
            last = std::min(last, region_length - 1);
        }
    }
    // When the fetch address is pc itself, the read table must agree, and the window is cut to the
    // run around it so that it does not reach into a handler's range. With a different address,
    // the table's entry for pc is not consulted.
    if (address == pc) {
        const Run *run = run_of(*context_cpu, address);
        if (run == nullptr || run->element != e) return;
        first = std::max<uint64_t>(first, run->first);
        last = std::min<uint64_t>(last, run->last);
    }
    // Leaving out the top address also keeps the exclusive end within 32 bits. On a 16-bit bus the
    // last address is at most 0xfffe and the end 0xffff.
    last = std::min<uint64_t>(last, bus_top(*context_cpu) - 1);
    if (pc < first || pc > last) return;
    opcode_window_start = uint32_t(first);
    opcode_window_end = uint32_t(last + 1);
}

void bus_detail::keep_opcode_window(uint32_t pc) {
    if (!opcode_window_holds(pc, 1)) no_window();
}

// Looks an address up without calling a handler, so it has no side effects. For a handler or bank
// address it gives the extra RAM or region byte at that address, not the handler's value or the
// bank's current memory; null means there is neither.
uint8_t *memory_host_pointer(int cpu, uint32_t address) {
    if (cpu < 0 || cpu >= cpu_total || cpus[cpu].table[READ] == nullptr) return nullptr;
    const CpuMemory &c = cpus[cpu];
    const uint32_t unit = address >> c.ignored_low_bits;
    unsigned e = c.table[READ][(unit >> c.subpage_bits) & ((1u << c.page_bits) - 1)];
    if (e >= ELEMENT_SUBTABLE) e = read_subtables[e - ELEMENT_SUBTABLE][unit & ((1u << c.subpage_bits) - 1)];
    if (e == ELEMENT_DIRECT && address < c.ram_length) return c.ram_base + address;
    if (const ExtraRamBlock *b = block_of(c.region, address)) return b->data.get() + (address - b->start);
    return address < c.ram_length ? c.ram_base + address : nullptr;
}

uint32_t io_port_read(uint32_t port) {
    if (active_port_read_map != nullptr) {
        // Masked before the search; the handler then gets the port relative to its row. With mask
        // 0xff, port 0x1234 in a row 0x30..0x3f arrives as 4. The first matching row wins, and one
        // without a handler reads 0 with no warning.
        port &= active_port_mask;
        for (const PortReadEntry *r = active_port_read_map; r->start != MAP_END; r++)
            if (uint32_t(r->start) <= port && port <= uint32_t(r->end))
                return r->handler != nullptr ? r->handler(port - uint32_t(r->start)) : 0;
    }
    if (log_open())
        logerror("CPU #%d PC %04x: warning - read unmapped I/O port %02x\n", cpu_get_active(), cpu_get_pc(),
                 port);
    return 0;
}

void io_port_write(uint32_t port, uint32_t data) {
    // Port 0x10000 lies above every port number and is searched as it is.
    if (active_port_write_map != nullptr) {
        // Either mask would turn 0x10000 into port 0 and reach the wrong handler.
        if (port != 0x10000) port &= active_port_mask;
        for (const PortWriteEntry *r = active_port_write_map; r->start != MAP_END; r++)
            if (uint32_t(r->start) <= port && port <= uint32_t(r->end)) {
                if (r->handler != nullptr) r->handler(port - uint32_t(r->start), data);
                return;
            }
    }
    if (port != 0x10000 && log_open())
        logerror("CPU #%d PC %04x: warning - write %02x to unmapped I/O port %02x\n", cpu_get_active(),
                 cpu_get_pc(), data, port);
}

uint32_t ram_read(uint32_t offset) {
    return active_ram_base[offset];
}
void ram_write(uint32_t offset, uint32_t data) {
    active_ram_base[offset] = uint8_t(data);
}
uint32_t nop_read(uint32_t) {
    return 0;
}
void nop_write(uint32_t, uint32_t) {}

uint32_t unmapped_read16(uint32_t address) {
    // The index has no check here; it relies on memory_init having grown the region over the
    // unmapped addresses of the map.
    const uint8_t value = active_ram_base[address];
    if (log_open())
        logerror("CPU #%d PC %04x: warning - read %02x from unmapped memory address %04x\n", cpu_get_active(),
                 cpu_get_pc(), value, address);
    return value;
}

// Leaves the region alone, because on a wide machine the region is not sized to cover unmapped
// addresses.
uint32_t unmapped_read_wide(uint32_t address) {
    if (log_open())
        logerror("CPU #%d PC %08x: warning - read unmapped memory address %08x\n", cpu_get_active(),
                 cpu_get_pc(), address);
    return 0;
}

uint32_t unmapped_read_bit(uint32_t address) {
    if (log_open())
        logerror("CPU #%d PC %08x: warning - read unmapped memory bit addr %08x (byte addr %08x)\n",
                 cpu_get_active(), cpu_get_pc(), address * 8, address);
    return 0;
}

void unmapped_write16(uint32_t address, uint32_t data) {
    if (log_open())
        logerror("CPU #%d PC %04x: warning - write %02x to unmapped memory address %04x\n", cpu_get_active(),
                 cpu_get_pc(), data, address);
    // The byte is stored all the same, so a later unmapped_read16 of the address returns it.
    active_ram_base[address] = uint8_t(data);
}

void unmapped_write_wide(uint32_t address, uint32_t data) {
    if (log_open())
        logerror("CPU #%d PC %08x: warning - write %02x to unmapped memory address %08x\n", cpu_get_active(),
                 cpu_get_pc(), data, address);
}

void unmapped_write_bit(uint32_t address, uint32_t data) {
    if (log_open())
        logerror("CPU #%d PC %08x: warning - write %02x to unmapped memory bit addr %08x\n", cpu_get_active(),
                 cpu_get_pc(), data, address);
}

// The write is logged and dropped; the region keeps its contents.
void rom_write(uint32_t address, uint32_t data) {
    if (log_open())
        logerror("CPU #%d PC %04x: warning - write %02x to ROM address %04x\n", cpu_get_active(),
                 cpu_get_pc(), data, address);
}

void ramrom_write(uint32_t offset, uint32_t data) {
    // Both copies are written so that data reads and op-code fetches see the same byte. Without a
    // separate op-code region the two stores hit the same place.
    active_ram_base[offset] = uint8_t(data);
    active_opcode_region[offset] = uint8_t(data);
}

// The idle-loop table and its two handlers. Only one game runs at a time and no game has two rows for
// one CPU, so one handler per CPU serves whichever row was installed.
#include "drivers/neogeo_idle.h"

#include <cstring>

#include "cpuintrf.h"
#include "drivers/neogeo.h"
#include "memory.h"

// Saves host time by putting a CPU to sleep when it polls a known address from a known loop. At
// game start the installer matches the game's name against a table, remembers at most one row per
// CPU and hooks reads of the watched address. A hooked read checks who is reading and from which
// program counter, and only then yields until the next interrupt. The 68000 gets a value chosen by
// the row's result code, while the Z80 gets the real byte. The installer also sets
// neogeo_game_quirk, which other board code consults.
int neogeo_game_quirk = -1;

// Each macro fills two columns, the result code and its value, so a row can name its outcome in
// one word.
#define C(v) IDLE_CONSTANT, v
#define PLUS1 IDLE_WORD_PLUS_1, 0
#define MINUS1 IDLE_WORD_MINUS_1, 0
#define BYTE IDLE_BYTE, 0

// Columns are game, CPU, watched address, loop program counters, result code and value. A game may
// have a row for each CPU, as puzzledp does. The Z80 handler does not look at the last two
// columns.
const IdleSkip neogeo_idle_skips[] = {
    {"ridhero", 0, 0x1000ca, {0xedb0}, C(0)},
    {"bstars", 0, 0x10000a, {0x133c}, C(0)},
    {"cyberlip", 0, 0x107bb4, {0x2218}, C(0x0f0f)},
    {"lbowling", 0, 0x100098, {0x37b0}, C(0)},
    {"superspy", 0, 0x10108c, {0x7ca}, C(0xffff)},
    {"ttbb", 0, 0x10000e, {0xa58}, C(0xffff)},
    {"alpham2", 0, 0x10e2fe, {0x76e}, C(0xffff)},
    {"eightman", 0, 0x10046e, {0x12fa}, C(0xffff)},
    {"roboarmy", 0, 0x104010, {0x8e8}, C(0)},
    {"fatfury1", 0, 0x104282, {0x133c}, C(0)},
    {"burningf", 0, 0x10000e, {0x736}, C(0xffff)},
    {"kotm", 0, 0x100020, {0x1284}, C(0)},
    {"gpilots", 0, 0x10a682, {0x474}, C(0)},
    {"lresort", 0, 0x104102, {0x256a}, C(0)},
    {"fbfrenzy", 0, 0x100020, {0x7dc}, C(0)},
    {"socbrawl", 0, 0x10b20c, {0xa8dc}, C(0xffff)},
    {"mutnat", 0, 0x101042, {0x1456}, C(0)},
    {"aof", 0, 0x108100, {0x6798}, C(0)},
    {"ncombat", 0, 0x100206, {0xcb3e}, C(0)},
    {"trally", 0, 0x100206, {0x1295c}, MINUS1},
    {"sengoku", 0, 0x100088, {0x12f4}, C(0)},
    {"wh1", 0, 0x108206, {0xf62d4}, C(0xffff)},
    {"androdun", 0, 0x100080, {0x26d6}, C(0xffff)},
    {"bjourney", 0, 0x100206, {0xe8aa}, PLUS1},
    {"maglord", 0, 0x100206, {0xb16a}, PLUS1},
    {"pulstar", 0, 0x101000, {0x2052}, IDLE_CONSTANT_IF_0, 0xffff},
    {"blazstar", 0, 0x101000, {0x3b62}, IDLE_CONSTANT_IF_0, 0xffff},
    {"puzzledp", 0, 0x100000, {0x12f2}, C(1)},
    {"neodrift", 0, 0x100424, {0xb76}, C(0xffff)},
    {"spinmast", 0, 0x100050, {0xf6}, PLUS1},
    {"karnovr", 0, 0x103466, {0x5b56}, C(0)},
    {"wjammers", 0, 0x10005a, {0x1362e}, IDLE_WORD_AND_7FFF, 0},
    {"strhoops", 0, 0x101200, {0x29a}, C(0)},
    {"sonicwi2", 0, 0x10e5b6, {0x1e6c8}, C(0xffff)},
    {"sonicwi3", 0, 0x10ea2e, {0x20bac}, C(0xffff)},
    {"goalx3", 0, 0x100006, {0x5298}, PLUS1},
    {"turfmast", 0, 0x102e54, {0xd5a8}, C(0xffff)},
    {"kabukikl", 0, 0x10428a, {0x10b0}, C(0)},
    {"panicbom", 0, 0x10009c, {0x3ee6}, C(0xffff)},
    {"neobombe", 0, 0x10448c, {0x9f2}, C(0xffff)},
    {"wh2", 0, 0x108206, {0x2063fc}, PLUS1},
    {"wh2j", 0, 0x108206, {0x109f4}, PLUS1},
    {"aodk", 0, 0x108206, {0xea62}, PLUS1},
    {"whp", 0, 0x108206, {0xeace}, PLUS1},
    {"overtop", 0, 0x108202, {0x1736}, PLUS1},
    {"twinspri", 0, 0x108206, {0x492e}, PLUS1},
    {"stakwin", 0, 0x100b92, {0x596}, C(0xffff)},
    {"shocktro", 0, 0x108344, {0xdd28}, C(0)},
    {"tws96", 0, 0x10010e, {0x17f4}, C(0xffff)},
    {"zedblade", 0, 0x109004, {0xa2fa, 0xa2a0, 0xa2ce, 0xa396, 0xa3fa}, C(0)},
    {"galaxyfg", 0, 0x101858, {0x9ea}, PLUS1},
    {"wakuwak7", 0, 0x100bd4, {0x1a3c}, PLUS1},
    {"mahretsu", 0, 0x1013b2, {0x1580, 0xf3ba}, C(0)},
    {"nam1975", 0, 0x1012e0, {0xa1c}, C(0xffff)},
    {"tpgolf", 0, 0x1000a4, {0x105c}, C(0)},
    {"legendos", 0, 0x100002, {0x1864}, C(0xffff)},
    {"fatfury2", 0, 0x10418c, {0x10ea}, C(0)},
    {"bstars2", 0, 0x10001c, {0x7e30}, C(0xffff)},
    {"ssideki", 0, 0x108c84, {0x20b0}, C(0xffff)},
    {"kotm2", 0, 0x101000, {0x45a}, C(0)},
    {"samsho", 0, 0x100a76, {0x3580, 0xf84}, C(0xffff)},
    {"fatfursp", 0, 0x10418c, {0x10da}, C(0)},
    {"fatfury3", 0, 0x10418c, {0x9c50}, C(0)},
    {"tophuntr", 0, 0x10008e, {0xce0}, C(0xffff)},
    {"savagere", 0, 0x108404, {0x56e}, C(0)},
    {"aof2", 0, 0x108280, {0x8c74}, C(0)},
    {"ssideki2", 0, 0x104292, {0x7850}, C(0xffff)},
    {"samsho2", 0, 0x100a30, {0x1432}, C(0xffff)},
    {"samsho3", 0, 0x108408, {0x858}, C(0)},
    {"kof95", 0, 0x10a784, {0x39474}, C(0xffff)},
    {"rbff1", 0, 0x10418c, {0x80a2}, C(0)},
    {"ninjamas", 0, 0x108206, {0x2436}, PLUS1},
    {"kof96", 0, 0x10a782, {0x8fc4}, C(0xffff)},
    {"samsho4", 0, 0x10830c, {0xaffc}, C(0)},
    {"rbffspec", 0, 0x10418c, {0x8704}, C(0)},
    {"kizuna", 0, 0x108808, {0x840}, C(0)},
    {"kof97", 0, 0x10a784, {0x9c54}, C(0xffff)},
    {"rbff2", 0, 0x10418c, {0xc5d0}, C(0)},
    {"ragnagrd", 0, 0x100042, {0xc6c0}, C(0)},
    {"lastblad", 0, 0x109d4e, {0x1868}, C(0xffff)},
    {"gururin", 0, 0x101002, {0x604}, C(0xffff)},
    {"puzzledp", 1, 0xfeb1, {0x137}, BYTE},
    {"ssideki2", 1, 0xfeb1, {0x137}, BYTE},
    {"ssideki", 1, 0xfef3, {0x15a}, BYTE},
    {"aof", 1, 0xfef3, {0x143}, BYTE},
    {"pbobble", 1, 0xfeef, {0x143}, BYTE},
    {"goalx3", 1, 0xfeef, {0x143}, BYTE},
    {"fatfury1", 1, 0xfeef, {0x143}, BYTE},
    {"mutnat", 1, 0xfeef, {0x143}, BYTE},
    {"maglord", 1, 0xfb91, {0xd487}, BYTE},
    {"vwpoint", 1, 0xfe46, {0x143}, BYTE},
};

#undef C
#undef PLUS1
#undef MINUS1
#undef BYTE

const int neogeo_idle_skip_count = sizeof(neogeo_idle_skips) / sizeof(neogeo_idle_skips[0]);

namespace {

// Indexed by CPU and pointing into the table. The handlers use these without a null test, so a
// handler may be installed only once its entry is set.
const IdleSkip *active[2] = {nullptr, nullptr};

bool at_loop(const IdleSkip &row, uint32_t pc) {
    for (uint32_t loop : row.loop_pc) {
        // Unused places in the list are 0, so the first 0 ends it; zedblade fills five.
        if (loop == 0) break;
        if (loop == pc) return true;
    }
    return false;
}

uint16_t watched_word(const IdleSkip &row) {
    uint16_t word;
    // Work RAM starts at 0x100000 on the 68000 side, so 0x10e2fe is byte 0xe2fe of the block. The
    // two bytes are taken in host order, and the copy needs no alignment.
    std::memcpy(&word, neogeo_work_ram + (row.address - 0x100000), 2);
    return word;
}

} // namespace

uint32_t neogeo_idle_read(uint32_t) {
    const IdleSkip &row = *active[0];
    // Only the 68000's own read in its loop waits: another reader (the cheat engine between slices) gets
    // the RAM and must not stop the game.
    if (cpu_executing() != 0) return watched_word(row);
    uint32_t pc = cpu_get_pc();
    // Reads from elsewhere in the program see plain RAM. An IDLE_CONSTANT_IF_0 row, such as
    // pulstar, waits only while the word is 0; any other value is returned at once.
    if (!at_loop(row, pc) || (row.result == IDLE_CONSTANT_IF_0 && watched_word(row) != 0))
        return watched_word(row);
    cpu_yield_until_interrupt();
    uint16_t word = watched_word(row);
    switch (row.result) {
    // The casts keep the result to 16 bits: 0xffff plus 1 reads as 0, and in the next case 0 minus
    // 1 reads as 0xffff.
    case IDLE_WORD_PLUS_1: return static_cast<uint16_t>(word + 1);
    case IDLE_WORD_MINUS_1: return static_cast<uint16_t>(word - 1);
    case IDLE_WORD_AND_7FFF: return word & 0x7fff;
    // Both constant codes end here, so pulstar reads 0xffff although its RAM word was 0 when
    // tested.
    default: return row.value;
    }
}

// Yielding is the only special effect here: the byte returned is what RAM holds, whoever reads it.
uint32_t neogeo_z80_idle_read(uint32_t) {
    const IdleSkip &row = *active[1];
    if (cpu_executing() == 1 && at_loop(row, cpu_get_pc())) cpu_yield_until_interrupt();
    // Through the memory system where it has tables: a sound region that neogeo.drv made small keeps
    // its RAM in a block of its own.
    const uint8_t *ram = memory_host_pointer(1, row.address);
    // The region is used only if it reaches the address: 0xfeb1 lies outside a region of 0x8000
    // bytes, and the read then gives 0.
    if (ram == nullptr &&
        row.address < uint32_t(active_machine->memory_region_length[NEOGEO_REGION_AUDIOCPU]))
        ram = active_machine->memory_region[NEOGEO_REGION_AUDIOCPU] + row.address;
    return ram != nullptr ? *ram : 0;
}

void neogeo_install_idle_skips() {
    // Clears the rows of the game before, since the new one may have none.
    active[0] = active[1] = nullptr;
    const char *name = current_game->name;
    // The loop goes on after a match because the same game's row for the other CPU may come later.
    for (const IdleSkip &row : neogeo_idle_skips) {
        if (std::strcmp(row.game, name) != 0) continue;
        active[row.cpu] = &row;
        // The 68000 hook covers both bytes of the word, 0x100000-0x100001 for puzzledp; the Z80
        // hook covers the single byte 0xfeb1.
        if (row.cpu == 0)
            install_memory_read_handler(0, static_cast<int>(row.address), static_cast<int>(row.address + 1),
                                        neogeo_idle_read);
        else
            install_memory_read_handler(1, static_cast<int>(row.address), static_cast<int>(row.address),
                                        neogeo_z80_idle_read);
    }
    // Reset first so that no game inherits a quirk. Value 3 makes neogeo_line_counter_read return
    // a fixed 0x80.
    neogeo_game_quirk = -1;
    if (std::strcmp(name, "samsho3") == 0) neogeo_game_quirk = 3;
    if (std::strcmp(name, "gururin") == 0) neogeo_game_quirk = 7;
}

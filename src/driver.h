// Machine and game records: the static descriptions of a game (GameEntry), of the hardware it runs on
// (MachineSpec, MachineCpu) and of its ROM chips (RomModule), and the one record of the running machine
// (ActiveMachine). The Neo Geo driver defines the instances; every other module reads them.
#pragma once

#include <cstdint>

#include "memory.h"

// CPU and sound-chip type numbers. A row of the CPU interface table and of the sound-chip table stands at
// the index of its type number; the start-up check relies on that.
enum CpuType : uint32_t { CPU_DUMMY = 0, CPU_Z80 = 1, CPU_68000 = 2, CPU_TYPE_COUNT = 3 };
enum SoundType : int { SOUND_DUMMY = 0, SOUND_YM2610 = 1, SOUND_TYPE_COUNT = 2 };

constexpr int MAX_CPU = 4;
constexpr int MAX_SOUND = 4;
constexpr int MAX_MEMORY_REGIONS = 10;
constexpr int MAX_GFX_ELEMENTS = 32;

// Problem bits of GameEntry::flags.
constexpr uint32_t GAME_NOT_WORKING = 0x01;
constexpr uint32_t GAME_WRONG_COLORS = 0x02;
constexpr uint32_t GAME_IMPERFECT_COLORS = 0x04;
constexpr uint32_t GAME_NO_SOUND = 0x08;
constexpr uint32_t GAME_IMPERFECT_SOUND = 0x10;

// Orientation bits.
constexpr uint32_t ORIENT_FLIP_X = 1;
constexpr uint32_t ORIENT_FLIP_Y = 2;
constexpr uint32_t ORIENT_SWAP_XY = 4;

// Video attribute bits of MachineSpec::video_attributes.
constexpr uint32_t VIDEO_IS_VECTOR = 0x01;
constexpr uint32_t VIDEO_DIRTY_CAPABLE = 0x02;
constexpr uint32_t VIDEO_MODIFIES_PALETTE = 0x04;
constexpr uint32_t VIDEO_NEEDS_16BIT = 0x08;
constexpr uint32_t VIDEO_REFRESH_AT_VBLANK_START = 0x10;
constexpr uint32_t VIDEO_DOUBLE_ROWS = 0x20;

// Flags in MachineCpu::cpu_type, above the type number in bits 0-7.
constexpr uint32_t CPU_FLAG_AUDIO = 0x8000;
constexpr uint32_t CPU_FLAG_WIDE_PORTS = 0x4000;

// The type used for every table look-up: the flag byte (bits 8-15) cleared.
constexpr uint32_t cpu_type_of(uint32_t cpu_type) { return cpu_type & ~0xff00u; }

constexpr uint32_t SOUND_STEREO = 1;

struct EmuBitmap;
struct GfxSet;
struct GfxDecodeEntry;
struct GameSampleList;
struct InputPort;

// An inclusive rectangle in game orientation.
struct ClipRect {
    int min_x, max_x, min_y, max_y;
};

// One ROM-list row: four words. The kind of the row follows from the name and length words; see the
// builders below.
struct RomModule {
    const char* name;
    uint32_t offset;
    uint32_t length;
    uint32_t crc;
};

// The name word of a ROM_RELOAD row ("the same file again"). The original layout stores -1 there; an
// address of our own serves as that marker on a 64-bit host.
inline constexpr char rom_reload_tag[] = "<reload>";

constexpr uint32_t ROM_REGION_DISPOSE = 0x80000000u;
constexpr uint32_t ROM_REGION_OPTIONAL = 0x40000000u;
constexpr uint32_t ROM_SIZE_MASK = 0x0fffffffu;

constexpr uint32_t ROM_LOAD_FLAG_INTERLEAVE = 0x80000000u; // every second byte (even/odd)
constexpr uint32_t ROM_LOAD_FLAG_NIBBLE = 0x10000000u;     // with the interleave bit: high nibble
constexpr uint32_t ROM_LOAD_FLAG_WIDE = 0x40000000u;
constexpr uint32_t ROM_LOAD_FLAG_SWAP = 0x20000000u; // with the wide bit: keep the byte order
constexpr uint32_t ROM_LOAD_FLAGS_MASK = 0xf0000000u;

constexpr RomModule ROM_REGION(uint32_t size, uint32_t flags = 0) { return {nullptr, size | flags, 0, 0}; }
constexpr RomModule ROM_LOAD(const char* name, uint32_t offset, uint32_t length, uint32_t crc) {
    return {name, offset, length, crc};
}
// Even or odd follows from the offset: the file's bytes go to every second region byte from it.
constexpr RomModule ROM_LOAD_EVEN(const char* name, uint32_t offset, uint32_t length, uint32_t crc) {
    return {name, offset, length | ROM_LOAD_FLAG_INTERLEAVE, crc};
}
constexpr RomModule ROM_LOAD_ODD(const char* name, uint32_t offset, uint32_t length, uint32_t crc) {
    return {name, offset, length | ROM_LOAD_FLAG_INTERLEAVE, crc};
}
constexpr RomModule ROM_LOAD_NIBBLE(const char* name, uint32_t offset, uint32_t length, uint32_t crc) {
    return {name, offset, length | ROM_LOAD_FLAG_NIBBLE, crc};
}
constexpr RomModule ROM_LOAD_NIBBLE_HIGH(const char* name, uint32_t offset, uint32_t length, uint32_t crc) {
    return {name, offset, length | ROM_LOAD_FLAG_NIBBLE | ROM_LOAD_FLAG_INTERLEAVE, crc};
}
constexpr RomModule ROM_LOAD_WIDE(const char* name, uint32_t offset, uint32_t length, uint32_t crc) {
    return {name, offset, length | ROM_LOAD_FLAG_WIDE, crc};
}
constexpr RomModule ROM_LOAD_WIDE_SWAP(const char* name, uint32_t offset, uint32_t length, uint32_t crc) {
    return {name, offset, length | ROM_LOAD_FLAG_WIDE | ROM_LOAD_FLAG_SWAP, crc};
}
constexpr RomModule ROM_CONTINUE(uint32_t offset, uint32_t length) { return {nullptr, offset, length, 0}; }
constexpr RomModule ROM_RELOAD(uint32_t offset, uint32_t length) { return {rom_reload_tag, offset, length, 0}; }
constexpr RomModule ROM_END() { return {nullptr, 0, 0, 0}; }

constexpr bool rom_is_end(const RomModule& r) { return r.name == nullptr && r.offset == 0 && r.length == 0; }
constexpr bool rom_is_region(const RomModule& r) { return r.name == nullptr && r.length == 0 && r.offset != 0; }
constexpr bool rom_is_continue(const RomModule& r) { return r.name == nullptr && r.length != 0; }
constexpr bool rom_is_reload(const RomModule& r) { return r.name == rom_reload_tag; }
constexpr bool rom_is_file(const RomModule& r) { return r.name != nullptr && r.name != rom_reload_tag; }
constexpr uint32_t rom_region_size(const RomModule& r) { return r.offset & ROM_SIZE_MASK; }
constexpr uint32_t rom_region_flags(const RomModule& r) { return r.offset & ~ROM_SIZE_MASK; }
constexpr uint32_t rom_length(const RomModule& r) { return r.length & ROM_SIZE_MASK; }
constexpr uint32_t rom_load_flags(const RomModule& r) { return r.length & ROM_LOAD_FLAGS_MASK; }

// A sound chip of a machine: its type and the chip type's configuration record.
struct SoundChipEntry {
    int type;
    const void* config;
};

struct MachineCpu {
    uint32_t cpu_type;
    int cpu_clock;
    int memory_region;
    const ReadMapEntry* memory_read;
    const WriteMapEntry* memory_write;
    const PortReadEntry* port_read;
    const PortWriteEntry* port_write;
    int (*vblank_interrupt)();
    int vblank_interrupts_per_frame;
    int (*timed_interrupt)();
    int timed_interrupt_rate; // 0 none; 1..49999 Hz; 50000 and above a period in ns; negative: once per reset
    void* reset_param;
};

struct MachineSpec {
    MachineCpu cpu[MAX_CPU];
    int frames_per_second;
    int vblank_duration; // microseconds
    int cpu_slices_per_frame;
    void (*machine_init)();
    int screen_width, screen_height;
    ClipRect visible_area;
    const GfxDecodeEntry* gfx_decode;
    int total_colors;
    int color_table_length;
    void (*convert_color_data)(uint8_t* palette, uint16_t* colortable, const uint8_t* color_data);
    uint32_t video_attributes;
    int (*video_start)();
    void (*video_stop)();
    void (*video_update)(EmuBitmap* bitmap, int full_refresh);
    uint32_t sound_attributes;
    int (*sound_start_hook)();
    void (*sound_stop_hook)();
    void (*sound_update_hook)();
    SoundChipEntry sound[MAX_SOUND];
};

// GameEntry::color_data either points at colour data or names a memory region by its complement. The
// region form is kept as the address of an element of this array, whose index is the region number: a
// handle with the same meaning that fits a pointer field on any host.
inline constexpr uint8_t color_data_region_tags[MAX_MEMORY_REGIONS] = {};
constexpr const uint8_t* COLOR_DATA_REGION(int region) { return &color_data_region_tags[region]; }

struct GameEntry {
    const char* source_file;
    const GameEntry* clone_of;
    const char* name;
    const char* description;
    const char* year;
    const char* manufacturer;
    const char* credits;
    uint32_t flags;
    MachineSpec* machine;
    void (*game_init)();
    const RomModule* rom;
    void (*rom_decode_hook)();
    void (*opcode_decode_hook)();
    const char* const* sample_names;
    const InputPort* input_ports;
    const uint8_t* color_data;
    const uint8_t* palette;
    const uint16_t* color_lookup;
    uint32_t orientation;
    int (*hiscore_read)();
    void (*hiscore_write)();
};

// The one record of the running machine.
struct ActiveMachine {
    uint8_t* memory_region[MAX_MEMORY_REGIONS];
    int memory_region_length[MAX_MEMORY_REGIONS];
    GfxSet* gfx[MAX_GFX_ELEMENTS];
    EmuBitmap* screen_bitmap;
    uint16_t* pens;
    uint16_t* color_table;
    const GameEntry* game;
    MachineSpec* spec;
    int sample_rate;
    int sample_bits;
    GameSampleList* sample_list;
    InputPort* input_ports;
    uint32_t orientation;
    GfxSet* ui_font_set;
    int ui_char_width, ui_char_height;
    int ui_left, ui_top, ui_area_width, ui_area_height;
    uint32_t ui_text_orientation;
};

// NULL-terminated table of the built-in games; the game index selects from it.
extern GameEntry* game_list[];

extern ActiveMachine* active_machine;

// The running game and its hardware, as every module of the core reads them.
extern const GameEntry* current_game;
extern MachineSpec* current_spec;

// The Neo Geo system driver as the rest of the program sees it: the region layout, the board's state,
// memory and port maps and handlers, the machine and game records, and the start-up hooks.
#pragma once

#include <cstdint>
#include <vector>

#include "drawgfx.h"
#include "driver.h"
#include "inptport.h"
#include "sound/ym2610.h"

// ROM regions of every Neo Geo ROM list, in this order.
enum NeogeoRegion : int {
    NEOGEO_REGION_MAINCPU = 0,
    NEOGEO_REGION_FIX = 1,
    NEOGEO_REGION_SPRITES_A = 2,
    NEOGEO_REGION_SPRITES_B = 3,
    NEOGEO_REGION_BIOS = 4,
    NEOGEO_REGION_AUDIOCPU = 5,
    NEOGEO_REGION_SAMPLES = 6,
    NEOGEO_REGION_DELTAT = 7,
};

// Controller bits of the player bytes (active low).
constexpr int NEOGEO_IN_UP = 0x01;
constexpr int NEOGEO_IN_DOWN = 0x02;
constexpr int NEOGEO_IN_LEFT = 0x04;
constexpr int NEOGEO_IN_RIGHT = 0x08;
constexpr int NEOGEO_IN_A = 0x10;
constexpr int NEOGEO_IN_B = 0x20;
constexpr int NEOGEO_IN_C = 0x40;
constexpr int NEOGEO_IN_D = 0x80;

constexpr uint32_t NEOGEO_WORK_RAM_SIZE = 0x10000;
constexpr uint32_t NEOGEO_BIOS_SETTINGS_OFFSET = 0x400; // 68000 address 0xC00400

// --- Board state (survives machine resets unless said otherwise) ---
extern uint8_t *neogeo_work_ram; // 64 KB at 0x100000, memory bank 1; cleared at every reset
extern int irq2_every_frame;
extern int irq2_enabled;
extern uint32_t irq2_position;
extern int irq2_position_line;
extern int irq2_start_line;
extern int irq2_repeat;
extern int irq2_last_line;
extern int sound_command_pending;
extern int sound_reply;
extern uint32_t animation_speed;
extern uint32_t animation_counter;
extern uint32_t animation_frame_count;
extern uint32_t raster_animation_frame_count;
extern int partial_refresh_enabled;
extern int neogeo_game_quirk; // -1, or 3 (line counter reads 0x80), or 7 (two shrink words count as full)

// --- Maps ---
extern const ReadMapEntry neogeo_read_map[];
extern const WriteMapEntry neogeo_write_map[];
extern const ReadMapEntry neogeo_sound_read_map[];
extern const WriteMapEntry neogeo_sound_write_map[];
extern const PortReadEntry neogeo_sound_read_ports[];
extern const PortWriteEntry neogeo_sound_write_ports[];

// --- Board handlers ---
uint32_t neogeo_controller1_read(uint32_t offset);
uint32_t neogeo_controller2_read(uint32_t offset);
uint32_t neogeo_start_select_read(uint32_t offset);
uint32_t neogeo_test_switch_read(uint32_t offset);
uint32_t neogeo_status_read(uint32_t offset);
uint32_t neogeo_line_counter_read(uint32_t offset);
void neogeo_sound_command_write(uint32_t offset, uint32_t data);
void neogeo_irq2_control_write(uint32_t offset, uint32_t data);
void neogeo_irq2_position_write(uint32_t offset, uint32_t data);
void neogeo_bankswitch_write(uint32_t offset, uint32_t data);
uint32_t neogeo_z80_port_read(uint32_t port);
void neogeo_z80_port_write(uint32_t port, uint32_t data);
void neogeo_ym2610_irq(int state);
int neogeo_interrupt();
int neogeo_raster_interrupt();

// The value the board reads for input port n (0-15).
uint16_t neogeo_input_port(int n);

// Points memory bank n (1-8) at base. While a CPU runs from that bank its op-code base follows.
void neogeo_set_bank(int bank, uint8_t *base);
// Host memory for a window of `size` bytes at `offset` into region n: the region itself when the whole window
// lies inside it, else `spare` filled with what the region holds from the offset and zeros after it.
uint8_t *neogeo_region_window(int n, uint32_t offset, uint32_t size, std::vector<uint8_t> &spare);
// Host memory for the 68000's program bank at this region offset: the region itself when a whole
// megabyte lies there, else a zero-padded copy of what the region holds from the offset.
constexpr uint32_t NEOGEO_PROGRAM_BANK_SIZE = 0x100000;
uint8_t *neogeo_program_bank(uint32_t offset);
// The Z80 window of bank 5-8 at the given offset of the sound region, kept inside the region.
void neogeo_set_z80_window(int bank, uint32_t offset);

// --- Start-up ---
void neogeo_init_driver();  // every game's init hook, once a run
void neogeo_init_machine(); // every machine's init hook, at each reset
void neogeo_install_idle_skips();
void neogeo_free_work_ram(); // the video stop's share of the tear-down

// --- Records ---
extern MachineSpec neogeo_mgd2_machine;
extern MachineSpec neogeo_mvs_machine;
extern MachineSpec neogeo_mvs16_machine;
extern MachineSpec neogeo_raster_machine;
extern const GfxDecodeEntry neogeo_gfx_decode_list[];
extern const GfxDecodeEntry neogeo_mgd2_gfx_decode_list[];
extern const GfxPlaneLayout neogeo_fix_layout;
extern const GfxPlaneLayout neogeo_sprite_placeholder_layout;
extern YM2610Config neogeo_ym2610_config;
extern const InputPort neogeo_input_ports[];
extern GameEntry neogeo_bios_entry;

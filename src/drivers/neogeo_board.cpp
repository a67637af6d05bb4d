// The Neo Geo main board as its two CPUs see it: the 68000 and Z80 maps, the I/O registers (controllers,
// status, sound command and reply, IRQ2 control and position, line counter, program and sound banks) and
// the vblank interrupt functions.
#include <cstdint>
#include <cstring>
#include <vector>

#include "cpuintrf.h"
#include "drivers/backup_ram.h"
#include "drivers/calendar.h"
#include "drivers/neogeo.h"
#include "drivers/neogeo_video.h"
#include "errorlog.h"
#include "inptport.h"
#include "inputcodes.h"
#include "osdepend.h"
#include "sound/sndlatch.h"
#include "sound/ym2610.h"

// Tables route CPU addresses and ports to memory or to small handlers, which meet in the shared
// variables below. The 68000 leaves a sound command in a latch and interrupts the Z80; the Z80
// collects it and answers through sound_reply, which the 68000 finds in the status register. IRQ2
// control and position writes only store settings, and the interrupt functions act on them later.
// Bank changes compute an offset and then replace a base pointer. Both interrupt functions also
// advance the animation counter that the line counter register exposes.
uint8_t *neogeo_work_ram = nullptr;
int irq2_every_frame = 0;
int irq2_enabled = 0;
uint32_t irq2_position = 0;
// Line form of irq2_position, recomputed on each position write; the control commands copy it into
// irq2_start_line or irq2_repeat.
int irq2_position_line = 0;
int irq2_start_line = 0;
// 1000 stands for "no repeat": added to irq2_last_line it gives a line beyond the frame.
int irq2_repeat = 1000;
// Line of the latest IRQ2 in the current frame; 1000 means none has fired yet, which holds the
// repeat test back until the start line has matched.
int irq2_last_line = 1000;
int sound_command_pending = 0;
int sound_reply = 0;
uint32_t animation_speed = 4;
uint32_t animation_counter = 0;
// Each interrupt function keeps its own frame count, while both advance the same
// animation_counter.
uint32_t animation_frame_count = 0;
uint32_t raster_animation_frame_count = 0;
int partial_refresh_enabled = 1;

const ReadMapEntry neogeo_read_map[] = {
    {0x000000, 0x0fffff, MAP_ROM},
    {0x100000, 0x10ffff, MAP_BANK1},
    {0x200000, 0x2fffff, MAP_BANK4},
    {0x300000, 0x300001, neogeo_controller1_read},
    {0x300080, 0x300081, neogeo_test_switch_read},
    {0x320000, 0x320001, neogeo_status_read},
    {0x340000, 0x340001, neogeo_controller2_read},
    {0x380000, 0x380001, neogeo_start_select_read},
    {0x3c0000, 0x3c0001, neogeo_vram_data_read},
    {0x3c0002, 0x3c0003, neogeo_vram_data_read},
    {0x3c0004, 0x3c0005, neogeo_vram_modulo_read},
    {0x3c0006, 0x3c0007, neogeo_line_counter_read},
    {0x3c000a, 0x3c000b, neogeo_vram_data_read},
    {0x400000, 0x401fff, neogeo_paletteram_read},
    {0x600000, 0x61ffff, neogeo_vram_read},
    {0xc00000, 0xc1ffff, MAP_BANK3},
    {0xd00000, 0xd0ffff, neogeo_sram_read},
    {MAP_END},
};

// The bank select at 0x2ffff0-0x2fffff overlaps the top of the bank 4 window: writes there switch
// the bank, reads there still return program bytes.
const WriteMapEntry neogeo_write_map[] = {
    {0x000000, 0x0fffff, MAP_ROM},
    {0x100000, 0x10ffff, MAP_BANK1},
    {0x2ffff0, 0x2fffff, neogeo_bankswitch_write},
    {0x300000, 0x300001, watchdog_reset_write},
    {0x320000, 0x320001, neogeo_sound_command_write},
    {0x380000, 0x380001, MAP_NOP},
    {0x380030, 0x380031, MAP_NOP},
    {0x380040, 0x380041, MAP_NOP},
    {0x380050, 0x380051, calendar_control_write},
    {0x380060, 0x380063, MAP_NOP},
    {0x3800e0, 0x3800e3, MAP_NOP},
    {0x3a0000, 0x3a0001, MAP_NOP},
    {0x3a0010, 0x3a0011, MAP_NOP},
    {0x3a0002, 0x3a0003, MAP_NOP},
    {0x3a0012, 0x3a0013, MAP_NOP},
    {0x3a000a, 0x3a000b, neogeo_board_fix_write},
    {0x3a001a, 0x3a001b, neogeo_game_fix_write},
    {0x3a000c, 0x3a000d, neogeo_sram_lock_write},
    {0x3a001c, 0x3a001d, neogeo_sram_unlock_write},
    {0x3a000e, 0x3a000f, neogeo_palette_bank1_write},
    {0x3a001e, 0x3a001f, neogeo_palette_bank0_write},
    {0x3c0000, 0x3c0001, neogeo_vram_address_write},
    {0x3c0002, 0x3c0003, neogeo_vram_data_write},
    {0x3c0004, 0x3c0005, neogeo_vram_modulo_write},
    {0x3c0006, 0x3c0007, neogeo_irq2_control_write},
    {0x3c0008, 0x3c000b, neogeo_irq2_position_write},
    {0x3c000c, 0x3c000d, MAP_NOP},
    {0x400000, 0x401fff, neogeo_paletteram_write},
    {0x600000, 0x61ffff, neogeo_vram_write},
    {0xd00000, 0xd0ffff, neogeo_sram_write, &neogeo_sram},
    {MAP_END},
};

// The four bank ranges must agree with the sizes in z80_windows, since a window's base pointer is
// valid for just that many bytes.
const ReadMapEntry neogeo_sound_read_map[] = {
    {0x0000, 0x7fff, MAP_ROM},
    {0x8000, 0xbfff, MAP_BANK5},
    {0xc000, 0xdfff, MAP_BANK6},
    {0xe000, 0xefff, MAP_BANK7},
    {0xf000, 0xf7ff, MAP_BANK8},
    {0xf800, 0xffff, MAP_RAM},
    {MAP_END},
};

const WriteMapEntry neogeo_sound_write_map[] = {
    {0x0000, 0xf7ff, MAP_ROM},
    {0xf800, 0xffff, MAP_RAM},
    {MAP_END},
};

// The whole 16-bit port range is mapped because the upper address byte carries the bank number for
// ports 8-11; the handlers decode the port itself from the low byte.
const PortReadEntry neogeo_sound_read_ports[] = {
    {0x0000, 0xffff, neogeo_z80_port_read},
    {MAP_END},
};

const PortWriteEntry neogeo_sound_write_ports[] = {
    {0x0000, 0xffff, neogeo_z80_port_write},
    {MAP_END},
};

namespace {

// The Z80's switched windows: bank number, window size, and the mask of the bank byte for each of the
// ports 8-11.
struct Z80Window {
    int bank;
    uint32_t size;
    uint32_t mask;
};
// Indexed by port minus 8. Mask times size ends every window's reach at the same 0x40000: 0x7f *
// 0x800 + 0x800 and 0x0f * 0x4000 + 0x4000 both give it.
constexpr Z80Window z80_windows[4] = {
    {8, 0x0800, 0x7f}, // port 8: 0xF000-0xF7FF
    {7, 0x1000, 0x3f}, // port 9: 0xE000-0xEFFF
    {6, 0x2000, 0x1f}, // port 10: 0xC000-0xDFFF
    {5, 0x4000, 0x0f}, // port 11: 0x8000-0xBFFF
};

uint32_t z80_window_size(int bank) {
    for (const Z80Window &w : z80_windows)
        if (w.bank == bank) return w.size;
    return 0;
}

// Where a window would not fit into a sound region smaller than the window itself.
uint8_t spare_window[0x4000];

// The upper half of data marks the bits to keep, so byte writes leave the other byte alone: old
// 0x1234 with data 0x00ffab00 gives 0xab34. A full word write has an upper half of 0 and replaces
// everything.
int merge_word(int old_value, uint32_t data) {
    return static_cast<int>((static_cast<uint32_t>(old_value) & (data >> 16)) | (data & 0xffff));
}

} // namespace

uint16_t neogeo_input_port(int n) {
    return read_input_port(n);
}

// Returns a pointer to size readable bytes in either case: straight into the region when the
// window fits, otherwise into spare. A pointer into spare holds only until the next call with the
// same vector.
uint8_t *neogeo_region_window(int n, uint32_t offset, uint32_t size, std::vector<uint8_t> &spare) {
    uint8_t *base = active_machine->memory_region[n];
    uint32_t length = base == nullptr ? 0 : static_cast<uint32_t>(active_machine->memory_region_length[n]);
    if (offset + size <= length) {
        spare = {};
        return base + offset;
    }
    spare.assign(size, 0);
    // Copies just the bytes the region has past offset; a missing region counts as length 0, so
    // the window stays all zero.
    if (length > offset) std::memcpy(spare.data(), base + offset, length - offset);
    return spare.data();
}

namespace {
// The last program bank of a region that does not end on a megabyte boundary, padded to a whole bank:
// the 68000 reaches the full 0x200000-0x2fffff window through bank 4.
std::vector<uint8_t> partial_program_bank;
} // namespace

uint8_t *neogeo_program_bank(uint32_t offset) {
    uint8_t *bank =
        neogeo_region_window(NEOGEO_REGION_MAINCPU, offset, NEOGEO_PROGRAM_BANK_SIZE, partial_program_bank);
    // Pointer equality tells that the padded copy was used, which is the one case worth logging.
    if (bank == partial_program_bank.data()) {
        uint32_t length = static_cast<uint32_t>(active_machine->memory_region_length[NEOGEO_REGION_MAINCPU]);
        logerror("program bank at %06x holds only %05x bytes of the region; the rest of the bank reads 0\n",
                 offset, length > offset ? length - offset : 0);
    }
    return bank;
}

void neogeo_set_bank(int bank, uint8_t *base) {
    bank_base[bank] = base;
    if (opcode_element == bank) {
        // The running CPU fetches from this bank: recompute its op-code base on its own bus.
        opcode_element = 0xff;
        // The banks switched in this code are 4 for the 68000, with its 24-bit addresses, and 5-8
        // for the Z80, with 16-bit ones.
        if (bank == 4)
            bus24_set_opcode_base(cpu_get_pc());
        else
            bus16_set_opcode_base(cpu_get_pc());
    }
}

void neogeo_set_z80_window(int bank, uint32_t offset) {
    uint8_t *region = active_machine->memory_region[NEOGEO_REGION_AUDIOCPU];
    uint32_t length = static_cast<uint32_t>(active_machine->memory_region_length[NEOGEO_REGION_AUDIOCPU]);
    uint32_t size = z80_window_size(bank);
    if (region == nullptr || length < size) {
        logerror("warning: Z80 bank %d at %05x but the sound region holds only %05x bytes: bank reads 0\n",
                 bank, offset, length);
        neogeo_set_bank(bank, spare_window);
        return;
    }
    if (offset + size > length) {
        // Falls back to the last whole window in the region: length 0x20000 and size 0x4000 give
        // 0x1c000.
        uint32_t clamped = (length - size) / size * size;
        logerror("warning: Z80 bank %d at %05x is beyond the sound region (%05x bytes), using %05x\n", bank,
                 offset, length, clamped);
        offset = clamped;
    }
    neogeo_set_bank(bank, region + offset);
}

uint32_t neogeo_controller1_read(uint32_t) {
    return ((static_cast<uint32_t>(neogeo_input_port(0)) << 8) + neogeo_input_port(3)) & 0xffff;
}

uint32_t neogeo_controller2_read(uint32_t) {
    return (static_cast<uint32_t>(neogeo_input_port(1)) << 8) & 0xffff;
}

uint32_t neogeo_start_select_read(uint32_t) {
    return (static_cast<uint32_t>(neogeo_input_port(2)) << 8) & 0xffff;
}

uint32_t neogeo_test_switch_read(uint32_t) {
    return neogeo_input_port(6);
}

uint32_t neogeo_status_read(uint32_t) {
    // The calendar's two outputs are flipped into bits 6 and 7, so they read unchanged where port
    // 4 has those bits at 0.
    uint32_t v = neogeo_input_port(4) ^ (calendar_pulse_read() << 6) ^ (calendar_data_read() << 7);
    if (active_machine->sample_rate != 0) {
        v |= static_cast<uint32_t>(sound_reply) << 8;
        // Bit 15 is forced low until the Z80 has read the command, whatever the reply holds: reply
        // 0xc3 shows as 0x43 meanwhile. A 68000 program can thus tell a fresh reply from an old
        // one.
        if (sound_command_pending) v &= ~0x8000u;
    } else {
        v |= 0x100; // the Z80 never runs: the BIOS sees its reply byte as 1
    }
    return v & 0xffff;
}

void neogeo_sound_command_write(uint32_t, uint32_t data) {
    // The latch and the pending flag must be set before the NMI, because the Z80's read of port 0
    // takes the one and clears the other. The command is the upper byte of the word.
    sound_latch_write(0, (data >> 8) & 0xff);
    sound_command_pending = 1;
    cpu_raise_interrupt(1, cpu_core_table[CPU_Z80]->nmi_interrupt_code);
    // Give the Z80 time to take the command before the 68000 goes on.
    cpu_yield_for_time(0.00005);
}

uint32_t neogeo_line_counter_read(uint32_t) {
    if (neogeo_game_quirk == 3) return 0x80;
    return ((static_cast<uint32_t>(cpu_get_scanline()) << 8) + (animation_counter & 7)) & 0xffff;
}

void neogeo_irq2_control_write(uint32_t, uint32_t data) {
    if (error_log != nullptr) logerror("PC %06x: 3c0006 = %02x\n", cpu_get_pc(), data);
    int b = static_cast<int>(data & 0xff);
    // Any command other than 0xd0 ends the every-frame IRQ2 of neogeo_interrupt, while
    // irq2_enabled, used by the raster version, changes only on 0x00 and 0xd0.
    irq2_every_frame = b == 0xd0;
    switch (b) {
    case 0x00:
        irq2_enabled = 0;
        logerror("IRQ2 disable\n");
        break;
    case 0x90:
        irq2_repeat = irq2_position_line;
        logerror("IRQ2 repeat = %d\n", irq2_repeat);
        break;
    case 0xd0:
        irq2_enabled = 1;
        // Starting clears an earlier repeat, so a 0x90 command has to come after 0xd0 to take
        // effect.
        irq2_repeat = 1000;
        irq2_start_line = irq2_position_line;
        logerror("IRQ2 start = %d\n", irq2_start_line);
        break;
    default: logerror("IRQ2 unknown command\n"); break;
    }
    // A word such as 0x0300 sets the speed to 3, and its zero low byte has also disabled IRQ2
    // above. Speed 0 is not accepted here.
    if ((data & 0xf0ff) == 0 && (data & 0x0f00) != 0) animation_speed = (data >> 8) & 0x0f;
}

void neogeo_irq2_position_write(uint32_t offset, uint32_t data) {
    if (error_log != nullptr) logerror("PC %06x: %06x = %02x\n", cpu_get_pc(), 0x3c0008 + offset, data);
    if (offset == 0) {
        uint32_t high = static_cast<uint32_t>(merge_word(static_cast<int>(irq2_position >> 16), data));
        irq2_position = (high << 16) | (irq2_position & 0xffff);
    } else {
        uint32_t low = static_cast<uint32_t>(merge_word(static_cast<int>(irq2_position & 0xffff), data));
        irq2_position = (irq2_position & 0xffff0000u) | low;
    }
    // Rounds up to a whole line of 384 units: 38400 gives 100 and 38401 gives 101. The position is
    // taken as signed, and the 64-bit sum keeps adding 383 from overflowing.
    irq2_position_line =
        static_cast<int>((static_cast<int64_t>(static_cast<int32_t>(irq2_position)) + 383) / 384);
    logerror("irq2value: raster line %d, horiz offset %d\n", static_cast<int>(irq2_position / 384) - 36,
             static_cast<int>(irq2_position % 384));
}

void neogeo_bankswitch_write(uint32_t, uint32_t data) {
    uint32_t length = static_cast<uint32_t>(active_machine->memory_region_length[NEOGEO_REGION_MAINCPU]);
    if (length <= 0x100000) {
        logerror("warning: bankswitch to %02x but no banks available\n", data);
        return;
    }
    uint32_t n = data & 7;
    // The first megabyte is fixed at address 0, so bank 0 begins at 0x100000. In a 0x300000-byte
    // region bank 1 is the last one, and bank 2 falls back to 0x100000.
    uint32_t offset = (n + 1) * 0x100000;
    if (offset >= length) {
        logerror("warning: bankswitch to empty bank %02x\n", n);
        offset = 0x100000;
    }
    neogeo_set_bank(4, neogeo_program_bank(offset));
}

uint32_t neogeo_z80_port_read(uint32_t port) {
    uint32_t high = (port >> 8) & 0xff;
    switch (port & 0xff) {
    case 0: sound_command_pending = 0; return sound_latch_read(0);
    case 4: return ym2610_0_status_a_read(0);
    case 5: return ym2610_0_data_read(0);
    case 6: return ym2610_0_status_b_read(0);
    case 8:
    case 9:
    case 10:
    case 11: {
        const Z80Window &w = z80_windows[(port & 0xff) - 8];
        // Reading the port does the switching; the value returned carries nothing. Port 0x1e0b
        // selects (0x1e & 0x0f) * 0x4000 = 0x38000 for bank 5.
        neogeo_set_z80_window(w.bank, (high & w.mask) * w.size);
        return 0;
    }
    default:
        if (error_log != nullptr)
            logerror("CPU #1 PC %04x: read unmapped port %02x\n", cpu_get_pc(), port & 0xff);
        return 0;
    }
}

void neogeo_z80_port_write(uint32_t port, uint32_t data) {
    switch (port & 0xff) {
    case 4: ym2610_0_control_a_write(0, data); break;
    case 5: ym2610_0_data_a_write(0, data); break;
    case 6: ym2610_0_control_b_write(0, data); break;
    case 7: ym2610_0_data_b_write(0, data); break;
    case 12: sound_reply = static_cast<int>(data & 0xff); break;
    case 8:
    case 24: break;
    default:
        if (error_log != nullptr)
            logerror("CPU #1 PC %04x: write %02x to unmapped port %02x\n", cpu_get_pc(), data, port & 0xff);
        break;
    }
}

// Follows the chip's level in both directions on the Z80's ordinary interrupt line; sound commands
// use the NMI instead.
void neogeo_ym2610_irq(int state) {
    cpu_set_irq_line(1, 0, state ? LINE_ASSERT : LINE_CLEAR);
}

namespace {

// With speed 4 the first step comes on the fifth call, then on every fourth, because the count
// restarts at 1 after a step.
void animation_step(uint32_t &frame_count) {
    if (frame_count >= animation_speed) {
        frame_count = 0;
        animation_counter += 1;
    }
    frame_count += 1;
}

} // namespace

// Raises IRQ2 itself and returns 1 for the vblank interrupt, so both can be requested in one call.
// Holding F1 forces IRQ2.
int neogeo_interrupt() {
    calendar_tick();
    animation_step(animation_frame_count);
    if (irq2_every_frame || osd_key_down(KEY_F1)) cpu_raise_interrupt(0, 2);
    return 1;
}

// Called several times a frame: while calls remain it may return 2 for a raster IRQ2, and the last
// call, with none left, does the vblank work and returns 1.
int neogeo_raster_interrupt() {
    int left = cpu_interrupts_left();
    if (left != 0) {
        if (!irq2_enabled) return 0;
        int line = 260 - left;
        // With start 100 and repeat 8 this matches at 100, 108, 116 and so on, as each hit moves
        // irq2_last_line forward.
        if (line == irq2_start_line || line == irq2_repeat + irq2_last_line) {
            logerror("trigger IRQ2 at line %d (%d)\n", line, line - 36);
            // The lines above are drawn before IRQ2 is returned, so they show the video state from
            // before its handler changes anything.
            if (partial_refresh_enabled && !osd_frame_is_skipped() &&
                active_machine->screen_bitmap != nullptr)
                neogeo_partial_refresh(active_machine->screen_bitmap, line - 37);
            irq2_last_line = line;
            return 2;
        }
        return 0;
    }
    if (osd_key_pressed_once(KEY_F1)) partial_refresh_enabled ^= 1;
    // Forgets this frame's hits, so the next frame has to begin at the start line again.
    irq2_last_line = 1000;
    calendar_tick();
    animation_step(raster_animation_frame_count);
    logerror("trigger IRQ1\n");
    return 1;
}

// The vector generators' interpreters, their busy time, the colour RAM handlers and the palette set-up.
// Every address, bank and index the CPU's program gives is kept inside the memory and tables it selects,
// and a program that never halts is stopped after a bounded number of instructions.
#include "devices/vectorgen.h"

#include <algorithm>
#include <cstring>

#include "artwork.h"
#include "devices/vector.h"
#include "driver.h"
#include "errorlog.h"
#include "osdepend.h"
#include "timer.h"

// A write to the go handler interprets the whole display list at once: the list is cleared, the
// interpreter is reset, and the step function runs until an instruction sets done or the limit is
// reached. Strokes move a 16.16 position and are appended with vector_add_point, to be drawn later
// by the video update. The strokes also add to length, from which a one-shot timer gets the time
// the generator reports itself busy. Palette set-up has to run before a start function, which
// applies the artwork loaded there, and avgdvg_init has to succeed before the first go.
uint8_t *vectorram;
// In bytes. Both this and the pointer must be set before avgdvg_init, which refuses to start
// otherwise.
int32_t vectorram_size;

namespace {

// More instructions than any display list needs; a program that loops without halting ends here.
constexpr int MAX_INSTRUCTIONS = 100000;
constexpr uint8_t COLOR_TABLE_A[16] = {7, 7, 3, 3, 6, 6, 2, 2, 5, 5, 1, 1, 4, 4, 0, 0};
constexpr uint8_t COLOR_TABLE_B[16] = {7, 6, 5, 4, 7, 6, 5, 4, 3, 2, 1, 0, 3, 2, 1, 0};
constexpr uint8_t COLOR_TABLE_C[16] = {7, 0, 3, 1, 2, 5, 6, 4, 7, 0, 3, 1, 2, 5, 6, 4};
// Type 3 boards draw everything above this line in the colour of the overlay's upper band.
constexpr int TYPE3_CLIP_LINE = 0x50;

// When data is null, length is 0; vector_byte checks both before reading.
struct Bank {
    const uint8_t *data;
    int length;
};

int game_type;
// The two halves of the generator's address space. The first is vector RAM; the second is the rest
// of it or, for type 6, the selected piece of a CPU memory region.
Bank banks[2];
int type6_bank_select;

// The interpreter.
int pc;
int stack[VECTOR_STACK_SIZE];
// The next free slot of the stack, so 0 means empty.
int sp;
// Screen position in 16.16, held in 64 bits so that a stroke can be added before the result is
// clamped.
int64_t pos_x, pos_y;
int global_scale;     // DVG
int64_t scale_factor; // AVG, 16.16
int intensity_reg;
int color_reg;
bool x_flip;
bool clip_on;
bool done;
// The beam is not where the last point left it (a new list, an absolute position): the next stroke
// first moves it there with a dark point, or its line would start at the last point drawn.
bool beam_elsewhere;

// Looked up while a list is interpreted, so a colour RAM write affects only lists started after
// it. reset_interpreter leaves these entries alone.
uint8_t colors[VECTOR_COLORS];

int x_min, x_max, y_min, y_max, width, height;
int64_t x_center, y_center;

// The artwork of the boards that have it, loaded by the palette set-up (types 1 and 2).
ArtworkLayer *backdrop;
ArtworkLayer *overlay;

bool busy;
int start_count;
// Work done by the current list, the basis of its busy time: DVG strokes add their scale, AVG
// strokes add 1.
int length;
TimerNode *busy_timer;

// Where the palette set-up places loaded artwork colours: after the green ramps of type 1; in the last 32
// pens for type 2, whose overlay colours and their shades fill the pens from 8 up to there.
constexpr int TYPE1_BACKDROP_PEN = 32;
constexpr int TYPE2_BACKDROP_PEN = 224;

// Palette entries are three bytes per pen. Copying stops at pen 256, however many pens the artwork
// uses.
void copy_artwork_pens(uint8_t *palette, const ArtworkLayer *layer) {
    for (int i = 0; i < layer->pens_used && layer->start_pen + i < 256; i++)
        std::memcpy(palette + 3 * (layer->start_pen + i), layer->artwork_palette + 3 * i, 3);
}

// Splits vector RAM over the two banks. With one and a half banks of RAM, bank 0 is full length
// and bank 1 half length; with one bank or less, bank 1 is null and empty.
void set_banks() {
    const int size = vectorram != nullptr ? std::max(0, int(vectorram_size)) : 0;
    banks[0] = {vectorram, std::min(size, VECTOR_BANK_SIZE)};
    banks[1] = {size > VECTOR_BANK_SIZE ? vectorram + VECTOR_BANK_SIZE : nullptr,
                std::clamp(size - VECTOR_BANK_SIZE, 0, VECTOR_BANK_SIZE)};
}

// Type 6 sees a bank of its CPU's memory in place of the second half of vector RAM.
void select_type6_bank(int selection) {
    type6_bank_select = selection & 3;
    const MachineSpec *spec = current_spec;
    const int region = spec != nullptr ? spec->cpu[0].memory_region : -1;
    if (region < 0 || region >= MAX_MEMORY_REGIONS || active_machine->memory_region[region] == nullptr) {
        banks[1] = {nullptr, 0};
        return;
    }
    const int start = VECTOR_TYPE6_BANK_BASE + VECTOR_BANK_SIZE * type6_bank_select;
    // Negative when the region ends before the selected bank starts; the bank is then null and
    // reads as 0.
    const int available = active_machine->memory_region_length[region] - start;
    banks[1] = {available > 0 ? active_machine->memory_region[region] + start : nullptr,
                std::clamp(available, 0, VECTOR_BANK_SIZE)};
}

// A byte of vector memory; outside what the bank holds it reads as 0.
int vector_byte(int address) {
    // Wraps the address into the two banks; the mask relies on the bank size being a power of two.
    address &= 2 * VECTOR_BANK_SIZE - 1;
    const Bank &b = banks[address / VECTOR_BANK_SIZE];
    const int offset = address % VECTOR_BANK_SIZE;
    return b.data != nullptr && offset < b.length ? b.data[offset] : 0;
}

// Program addresses count 16-bit words, hence the doubling. Bytes 0x12, 0x34 read as 0x1234 on a
// high-byte-first board and as 0x3412 on the others.
int read_word(int word_address) {
    const int a = word_address * 2;
    const int first = vector_byte(a), second = vector_byte(a + 1);
    return game_type == VECTOR_GAME_HIGH_BYTE_FIRST ? first << 8 | second : second << 8 | first;
}

// Drops the bits above the field, then flips and subtracts the sign bit. With 5 bits, 0x1f gives
// (31 ^ 16) - 16 = -1 and 0x0f gives 31 - 16 = 15.
int sign_extend(int value, int bits) {
    const int sign = 1 << (bits - 1);
    return ((value & (2 * sign - 1)) ^ sign) - sign;
}

// Keeps positions within 16384 pixels of the origin, so that the conversion to int in add_stroke
// cannot overflow.
int64_t clamp_position(int64_t v) {
    return std::clamp<int64_t>(v, -(int64_t(1) << 30), int64_t(1) << 30);
}

// Full intensity 15 becomes 255, or 180 with translucency, where crossing lines add up and need
// headroom. Zero stays 0, so a dark move stays dark.
int display_intensity(int z) {
    if (z == 0) return 0;
    return game_options.translucency ? 12 * z : z * 16 + 15;
}

void add_stroke(int64_t dx, int64_t dy, int color, int intensity) {
    if (beam_elsewhere) {
        vector_add_point(int(pos_x), int(pos_y), color, 0);
        beam_elsewhere = false;
    }
    pos_x = clamp_position(pos_x + dx);
    pos_y = clamp_position(pos_y + dy);
    vector_add_point(int(pos_x), int(pos_y), color, intensity);
}

// On overflow nothing is stored and the list ends; callers check done before they jump.
void push(int return_address) {
    if (sp >= VECTOR_STACK_SIZE - 1) {
        logerror("\n*** Vector generator stack overflow! ***\n");
        done = true;
        return;
    }
    stack[sp++] = return_address;
}

void pop() {
    if (sp == 0) {
        logerror("\n*** Vector generator stack underflow! ***\n");
        done = true;
        return;
    }
    pc = stack[--sp];
}

// Scale starts at 0, so AVG strokes have no length until a scale instruction is met. The type 6
// bank selection is kept from one list to the next.
void reset_interpreter() {
    pc = 0;
    sp = 0;
    std::memset(stack, 0, sizeof stack);
    pos_x = pos_y = 0;
    global_scale = 0;
    scale_factor = 0;
    intensity_reg = 0;
    color_reg = 0;
    x_flip = false;
    clip_on = false;
    done = false;
    beam_elsewhere = true;
}

// DVG scale: a value above 9 counts as -1, one step below the smallest.
int dvg_scale(int raw) {
    // The sum wraps to four bits before the test: 9 + 2 = 11 gives -1, but 9 + 8 = 17 wraps to 1.
    raw &= 15;
    return raw > 9 ? -1 : raw;
}

// Scale 9 is full size and each step below halves it; -1 divides by 1024. A value of 512 at scale
// 7 moves 512 / 4 = 128 pixels.
int64_t dvg_delta(int value, int scale) {
    return (int64_t(value) << 16) >> (9 - scale);
}

// Y is negated because DVG coordinates grow upwards and screen ones downwards. A scale of -1 makes
// length smaller, which is why avgdvg_go guards against a total below zero.
void dvg_stroke(int x, int y, int scale, int z) {
    length += scale;
    add_stroke(dvg_delta(x, scale), -dvg_delta(y, scale), colors[1], display_intensity(z));
}

void dvg_step() {
    const int w0 = read_word(pc++);
    const int op = w0 >> 12;
    // Only opcodes below 0x0b carry a second word; fetching one for the others would skip an
    // instruction.
    const int w1 = op < 0x0b ? read_word(pc++) : 0;
    // These fields are sign and magnitude, not two's complement: 0x401 is -1.
    const auto signed10 = [](int w) { return (w & 0x400) ? -(w & 0x3ff) : (w & 0x3ff); };
    switch (op) {
    // Sets an absolute position and the global scale. Nothing is added to the list here; the next
    // stroke adds the dark move.
    case 0x0a: {
        const int x = sign_extend(w1 & 0xfff, 12), y = sign_extend(w0 & 0xfff, 12);
        global_scale = w1 >> 12;
        pos_x = int64_t(x - x_min) << 16;
        pos_y = int64_t(y_max - y) << 16;
        beam_elsewhere = true;
        break;
    }
    case 0x0b: done = true; break;
    case 0x0c:
        // pc is already past this instruction, so the pushed value is the return address.
        push(pc);
        if (!done) pc = w0 & 0xfff;
        break;
    case 0x0d: pop(); break;
    case 0x0e: pc = w0 & 0xfff; break;
    // Short vector: two magnitude bits per axis, moved up by 8, give 0, 256, 512 or 768. For
    // 0xf073 with global scale 0, x is 768, y is 0, the scale is 2 and the intensity 7, so the
    // beam moves 768 / 128 = 6 pixels.
    case 0x0f: {
        const int x = ((w0 & 3) << 8) * ((w0 & 4) ? -1 : 1);
        const int y = (((w0 >> 8) & 3) << 8) * ((w0 & 0x400) ? -1 : 1);
        const int scale = dvg_scale((((w0 >> 11) & 1) | 2) + ((w0 & 8) ? 2 : 0) + global_scale);
        dvg_stroke(x, y, scale, (w0 >> 4) & 15);
        break;
    }
    // Long vector: the opcode 0 to 9 is itself the scale, added to the global one. Y is in the
    // first word, x and the intensity in the second.
    default: dvg_stroke(signed10(w1), signed10(w0), dvg_scale(op + global_scale), w1 >> 12); break;
    }
}

// Called before add_stroke moves the position, so a type 3 stroke takes its colour from the line
// it starts on: 79 gives colour 2, 80 gives 4.
int avg_color_of_point() {
    if (game_type == 3 && clip_on) return (pos_y >> 16) < TYPE3_CLIP_LINE ? 2 : 4;
    return colors[color_reg & (VECTOR_COLORS - 1)];
}

// Intensity of a vector from its own bits z: type 7 scales the intensity register by them, the others take
// z itself, or the register for z = 2.
int avg_intensity(int z, int max_z) {
    // The register has 8 bits here: 200 with z = 3 gives 200 * 3 / 7 = 85, and z = 7 gives the
    // register itself.
    if (game_type == 7) return intensity_reg * z / max_z;
    return display_intensity(z == 2 ? intensity_reg : z);
}

void avg_stroke(int x, int y, int intensity) {
    length += 1;
    if (x_flip) x = -x;
    add_stroke(int64_t(x) * scale_factor, int64_t(y) * scale_factor, avg_color_of_point(), intensity);
}

void avg_step() {
    const int w0 = read_word(pc++);
    int op = w0 >> 13;
    if (op >= 3 && (w0 & 0x1000)) op = 8; // the scale instruction
    switch (op) {
    case 0: {
        const int w1 = read_word(pc++);
        // Type 8 has one bit less per coordinate, so its sign bit sits one place lower.
        const int bits = game_type == 8 ? 12 : 13;
        avg_stroke(sign_extend(w1, bits), sign_extend(w0, bits), avg_intensity(w1 >> 13, 7));
        break;
    }
    case 1: done = true; break;
    case 2: {
        const int z = game_type == 7 ? (w0 >> 5) & 7 : (w0 >> 4) & 14;
        // Five-bit coordinates in steps of two, from -32 to 30; the field 0x1f means -2.
        avg_stroke(sign_extend(w0, 5) * 2, sign_extend(w0 >> 8, 5) * 2, avg_intensity(z, 7));
        break;
    }
    case 3:
        if (game_type == 7) {
            intensity_reg = w0 & 0xff;
            color_reg = (w0 >> 8) & 7;
        } else {
            intensity_reg = (w0 >> 4) & 15;
            color_reg = w0 & 15;
        }
        if (game_type == 5) x_flip = !(w0 & 0x800);
        if (game_type == 6) {
            x_flip = (w0 & 0x800) != 0;
            // The switch takes effect at the next fetch, so a following jump into the upper half
            // reads the new bank.
            select_type6_bank((w0 >> 8) & 3);
        }
        if (game_type == 3) clip_on = color_reg == 0;
        break;
    // Adds the dark point itself, so the next stroke starts from the centre without another one.
    case 4:
        pos_x = x_center;
        pos_y = y_center;
        vector_add_point(int(pos_x), int(pos_y), 0, 0);
        beam_elsewhere = false;
        break;
    case 5:
        // Address 0 ends the list instead of being called.
        if ((w0 & 0x1fff) == 0) {
            done = true;
            break;
        }
        push(pc);
        if (!done) pc = w0 & 0x1fff;
        break;
    case 6: pop(); break;
    case 7:
        if ((w0 & 0x1fff) == 0)
            done = true;
        else
            pc = w0 & 0x1fff;
        break;
    default:
        if (game_type == 6 && (w0 & 0x800)) {
            // The two clip rectangles this switches between are not known; only the switch is kept.
            clip_on = !clip_on;
            logerror("CLIP %d\n", clip_on ? 1 : 0);
            break;
        }
        // The low byte is an inverted linear factor, and bits 8 to 10 halve the result that many
        // times. For 0x717f the factor is 128 and the shift 9, giving 0x4000, a quarter pixel per
        // unit.
        scale_factor = (int64_t((~w0) & 0xff) << 16) >> (((w0 >> 8) & 7) + 8);
        break;
    }
}

} // namespace

// Returns 0 on success. The checks come before any state is changed; a failed allocation in
// vector_start also returns 1.
int avgdvg_init(int type) {
    if (vectorram_size == 0 || vectorram == nullptr) {
        logerror("Error: vectorram_size not initialized\n");
        return 1;
    }
    if (type < VECTOR_GAME_DVG || type > VECTOR_GAME_LAST) {
        logerror("Error: unknown Atari Vector Game Type\n");
        return 1;
    }
    if (current_spec == nullptr) return 1;
    game_type = type;
    set_banks();
    // Must follow set_banks, which fills bank 1 from vector RAM.
    if (type == 6) select_type6_bank(0);
    const ClipRect &v = current_spec->visible_area;
    x_min = v.min_x;
    x_max = v.max_x;
    y_min = v.min_y;
    y_max = v.max_y;
    width = x_max - x_min;
    height = y_max - y_min;
    x_center = int64_t((x_min + x_max) / 2) << 16;
    y_center = int64_t((y_min + y_max) / 2) << 16;
    busy = false;
    busy_timer = nullptr;
    start_count = 0;
    length = 0;
    reset_interpreter();
    // The interpreter hands over 16.16 positions, so the vector list must take them with 16
    // fraction bits.
    vector_set_shift(16);
    return vector_start();
}

int dvg_start() {
    // vector_start, reached through avgdvg_init, builds its tables from the pens' colours, so the
    // artwork's pens are applied first.
    if (backdrop != nullptr) artwork_apply_pens(backdrop);
    return avgdvg_init(1);
}
int avg_start_type2() {
    return avgdvg_init(2);
}
int avg_start_type3() {
    if (backdrop != nullptr) artwork_apply_pens(backdrop);
    if (overlay != nullptr) artwork_apply_pens(overlay);
    return avgdvg_init(3);
}
int avg_start_type4() {
    return avgdvg_init(4);
}
int avg_start_type5() {
    return avgdvg_init(5);
}
int avg_start_type6() {
    return avgdvg_init(6);
}
int avg_start_type7() {
    return avgdvg_init(7);
}
int avg_start_type8() {
    return avgdvg_init(8);
}

void avgdvg_stop() {
    busy = false;
    // A timer left running would fire after the stop. avgdvg_clear_busy nulls the pointer when it
    // fires, so a node that has already expired is not removed again.
    if (busy_timer != nullptr) timer_remove(busy_timer);
    busy_timer = nullptr;
    reset_interpreter();
    vector_stop();
    artwork_release(backdrop);
    artwork_release(overlay);
    backdrop = nullptr;
    overlay = nullptr;
}

void avgdvg_stop_2() {
    avgdvg_stop();
}

// Ignored while busy, so a running list is neither restarted nor counted.
void avgdvg_go(uint32_t, uint32_t) {
    if (busy) return;
    busy = true;
    start_count++;
    length = 1;
    if (game_type == VECTOR_GAME_DVG)
        dvg_generate_vector_list();
    else
        avg_generate_vector_list();
    // DVG strokes with scales summing to 15 give length 16, or 72 microseconds. Ten AVG strokes
    // give 11, or 16.5 microseconds; an AVG list without strokes stays at 1 and is not busy at
    // all.
    double busy_time = 0;
    if (game_type == VECTOR_GAME_DVG)
        busy_time = 4.5e-6 * std::max(0, length);
    else if (length > 1)
        busy_time = 1.5e-6 * length;
    if (busy_time <= 0) {
        busy = false;
        return;
    }
    busy_timer = timer_set_oneshot(busy_time, 0, avgdvg_clear_busy);
}

// Reads 1 when idle. The list is already complete at this point; only the timer holds the answer
// at 0.
uint32_t avgdvg_done(uint32_t) {
    return busy ? 0 : 1;
}

void avgdvg_reset(uint32_t, uint32_t) {
    busy = false;
}

void avgdvg_clear_busy(int) {
    busy = false;
    busy_timer = nullptr;
}

void dvg_generate_vector_list() {
    vector_clear_list();
    reset_interpreter();
    for (int n = 0; n < MAX_INSTRUCTIONS && !done; n++) {
        // The DVG program counter has 12 bits and wraps to 0 after 0xfff.
        pc &= 0xfff;
        dvg_step();
    }
}

void avg_generate_vector_list() {
    vector_clear_list();
    reset_interpreter();
    const int first = read_word(0);
    // The old list has been cleared by now, so returning here leaves an empty frame, not a repeat
    // of the last one.
    if (first == 0 && read_word(1) == 0) {
        logerror("VGO with zeroed vector memory\n");
        return;
    }
    if (game_type == 6 && first == 0xafe2) return;
    // AVG lists start at the screen centre, not at the origin set by the reset.
    pos_x = x_center;
    pos_y = y_center;
    for (int n = 0; n < MAX_INSTRUCTIONS && !done; n++) {
        pc &= 0x1fff;
        avg_step();
    }
}

void avg_colorram_write_a(uint32_t offset, uint32_t data) {
    colors[offset & 15] = COLOR_TABLE_A[data & 15] & 15;
}

void avg_colorram_write_b(uint32_t offset, uint32_t data) {
    colors[offset & 15] = COLOR_TABLE_B[data & 15] & 15;
    logerror("colorram: %02x: %02x\n", offset, data);
}

void avg_colorram_write_c(uint32_t offset, uint32_t data) {
    // Two neighbouring offsets share an entry: 6 and 7 both write colour 3.
    colors[(offset >> 1) & 15] = COLOR_TABLE_C[data & 15] & 15;
}

void avg_video_update_backdrop(EmuBitmap *bitmap, int full_refresh) {
    if (backdrop != nullptr)
        vector_refresh_backdrop(bitmap, backdrop, full_refresh);
    else
        vector_refresh(bitmap);
}

void avg_video_update_overlay(EmuBitmap *bitmap, int full_refresh) {
    // Palette set-up keeps an overlay only together with a backdrop, so an overlay alone needs no
    // case here.
    if (overlay != nullptr && backdrop != nullptr)
        vector_refresh_overlay_backdrop(bitmap, overlay, backdrop, full_refresh);
    else if (backdrop != nullptr)
        vector_refresh_backdrop(bitmap, backdrop, full_refresh);
    else
        vector_refresh(bitmap);
}

// Pens 0 to 7 are the primary mixes, with bit 2 for red, bit 1 for green and bit 0 for blue, so
// pen 6 is yellow. The first byte of color_prom selects how the rest is filled; null counts as 0.
void avg_init_palette(uint8_t *palette, uint16_t *colortable, const uint8_t *color_prom) {
    const auto set = [palette](int pen, int r, int g, int b) {
        palette[3 * pen] = uint8_t(r);
        palette[3 * pen + 1] = uint8_t(g);
        palette[3 * pen + 2] = uint8_t(b);
    };
    for (int pen = 0; pen < 8; pen++)
        set(pen, (pen & 4) ? 255 : 0, (pen & 2) ? 255 : 0, (pen & 1) ? 255 : 0);
    for (int i = 0; i < 16; i++)
        colortable[i] = uint16_t(i & 7);
    // Fills pens 8 to 135; also the fallback when artwork cannot be loaded.
    const auto grey_ramp = [&] {
        for (int k = 0; k < 128; k++)
            set(8 + k, k * 255 / 128, k * 255 / 128, k * 255 / 128);
    };
    switch (color_prom != nullptr ? color_prom[0] : 0) {
    case 0: grey_ramp(); break;
    case 1:
        // Green ramps in pens 8-31, the backdrop's colours after them.
        artwork_release(backdrop);
        backdrop = artwork_load_screen_size("astdelux.png", TYPE1_BACKDROP_PEN, 32);
        if (backdrop == nullptr) {
            grey_ramp();
            break;
        }
        // Sixteen steps of green in pens 8 to 23, then eight coarser ones in 24 to 31, both from
        // black to full.
        for (int k = 0; k < 16; k++)
            set(8 + k, 0, k * 255 / 15, 0);
        for (int k = 0; k < 8; k++)
            set(24 + k, 0, k * 255 / 7, 0);
        copy_artwork_pens(palette, backdrop);
        break;
    case 2:
        // The overlay's colours from pen 8, its shades after them, the backdrop's colours in the last pens.
        artwork_release(overlay);
        artwork_release(backdrop);
        overlay = artwork_load_screen_size("bzone.png", 8, 8);
        backdrop = overlay != nullptr
                       ? artwork_load_screen_size("bzone_b.png", TYPE2_BACKDROP_PEN, 256 - TYPE2_BACKDROP_PEN)
                       : nullptr;
        // All or nothing: if either picture or the shade tables fail, both layers are released and
        // nulled, and the refresh draws plain lines.
        if (overlay == nullptr || backdrop == nullptr ||
            !overlay_build_shade_tables(overlay, palette, TYPE2_BACKDROP_PEN - 8)) {
            artwork_release(overlay);
            artwork_release(backdrop);
            overlay = backdrop = nullptr;
            grey_ramp();
            break;
        }
        copy_artwork_pens(palette, backdrop);
        break;
    case 3:
    case 4: {
        // Seven blocks of 32 pens (red, blue, magenta, green, yellow, cyan, white), then six gradients of
        // four pens between two primaries: 8 + 224 + 24 = 256 pens.
        constexpr int BLOCK = 32;
        constexpr int blocks[7] = {4, 1, 5, 2, 6, 3, 7};
        int pen = 8;
        for (int c : blocks)
            for (int k = 0; k < BLOCK; k++, pen++) {
                // Runs from 10 to 250 across the block; k = 15 gives 116 + 10 = 126.
                const int v = k * 240 / (BLOCK - 1) + 10;
                set(pen, (c & 4) ? v : 0, (c & 2) ? v : 0, (c & 1) ? v : 0);
            }
        constexpr int pairs[6][2] = {{4, 2}, {4, 1}, {2, 1}, {2, 4}, {1, 4}, {1, 2}};
        constexpr int GRADIENT = 4;
        for (const auto &p : pairs)
            for (int k = 0; k < GRADIENT; k++, pen++) {
                // One primary falls 250, 170, 90, 10 while the other rises 10, 90, 170, 250. A
                // pair's primaries differ, so no component receives both and none exceeds 250.
                const int a = 250 - k * 240 / (GRADIENT - 1), b = k * 240 / (GRADIENT - 1) + 10;
                set(pen, ((p[0] & 4) ? a : 0) + ((p[1] & 4) ? b : 0),
                    ((p[0] & 2) ? a : 0) + ((p[1] & 2) ? b : 0), ((p[0] & 1) ? a : 0) + ((p[1] & 1) ? b : 0));
            }
        break;
    }
    default: grey_ramp(); break;
    }
}

const uint8_t *avgdvg_colors() {
    return colors;
}
int avgdvg_start_count() {
    return start_count;
}
int avgdvg_length() {
    return length;
}

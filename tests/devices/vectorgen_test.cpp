// The vector generators: a Z80 in a running machine starts the DVG through its memory map, polls it until
// the busy time has passed and sets colour RAM, and the picture is compared with a golden one; the
// interpreters' instructions, stack limits, bank and address bounds, the colour RAM tables and the palette.
#include "devices/vectorgen.h"

#include <cstring>
#include <string>
#include <vector>

#include "../core/log_capture.h"
#include "devices/vector.h"
#include "timer.h"
#include "vector_screen.h"
#include "z80_device_machine.h"

namespace {

// Vector RAM in the Z80's map at 0x4000-0x7fff; the generator's controls above it.
constexpr uint16_t VECTOR_RAM = 0x4000;
constexpr uint16_t GO = 0x8800, DONE = 0x8810, RESET = 0x8820, COLORRAM = 0x8830;
// Where the program logs the number of polls each start took.
constexpr uint16_t POLLS = 0x9000;

const ReadMapEntry reads[] = {{0x0000, 0x3fff, MAP_RAM},
                              {0x4000, 0x7fff, MAP_RAM, &vectorram, &vectorram_size},
                              {DONE, DONE, avgdvg_done},
                              {0x8000, 0xffff, MAP_RAM},
                              {MAP_END}};
const WriteMapEntry writes[] = {{0x0000, 0x3fff, MAP_RAM},
                                {0x4000, 0x7fff, MAP_RAM},
                                {GO, GO, avgdvg_go},
                                {RESET, RESET, avgdvg_reset},
                                {COLORRAM, COLORRAM + 15, avg_colorram_write_a},
                                {0x8000, 0xffff, MAP_RAM},
                                {MAP_END}};

// Little-endian program words into vector memory.
void put_words(uint8_t *at, const std::vector<int> &words) {
    for (size_t i = 0; i < words.size(); i++) {
        at[2 * i] = uint8_t(words[i]);
        at[2 * i + 1] = uint8_t(words[i] >> 8);
    }
}

// A machine whose Z80 sets colour entry 1 to white, starts the generator twice and logs how many polls of
// the done flag each start took; then idles.
struct VectorMachine {
    uint16_t pens[8];
    EmuBitmap *bitmap = nullptr;

    void start(const std::vector<int> &vector_program, int type = VECTOR_GAME_DVG) {
        const std::vector<uint8_t> program = devtest::assemble(R"(
        org 0
        ld sp,0xf000
        ld a,0x0e           ; colour RAM value 14: table A gives colour 0
        ld (0x8830),a
        ld a,0x00           ; value 0: table A gives white, for entry 1
        ld (0x8831),a
        ld hl,0x9000
        ld c,2
again:  ld (0x8800),a
        ld b,0
poll:   inc b
        ld a,(0x8810)
        and 1
        jr z,poll
        ld (hl),b
        inc hl
        dec c
        jr nz,again
idle:   jr idle
)");
        ASSERT_FALSE(program.empty());
        z80test::start(false, nullptr, reads, writes);
        std::memcpy(z80test::ram(), program.data(), program.size());
        put_words(z80test::ram() + VECTOR_RAM, vector_program);
        ASSERT_EQ(vectorram, z80test::ram() + VECTOR_RAM);
        ASSERT_EQ(vectorram_size, 0x4000);
        MachineSpec &spec = z80test::machine().spec;
        spec.total_colors = 8;
        for (int c = 0; c < 8; c++)
            pens[c] = vectest::primary_pen(c);
        active_machine->pens = pens;
        active_machine->orientation = 0;
        vectest::use_colour_cube();
        game_options.antialias = 0;
        game_options.translucency = 1;
        game_options.flicker = 0;
        game_options.beam = VECTOR_BEAM_ONE_PIXEL;
        bitmap = osd_alloc_bitmap(spec.screen_width, spec.screen_height, 8);
        active_machine->screen_bitmap = bitmap;
        ASSERT_EQ(avgdvg_init(type), 0);
    }
    ~VectorMachine() {
        avgdvg_stop();
        active_machine->screen_bitmap = nullptr;
        active_machine->pens = nullptr;
        osd_free_bitmap(bitmap);
    }
};

// DVG words.
int dvg_position(int y) {
    return 0xa000 | (y & 0xfff);
}
int dvg_position_second(int x, int scale = 0) {
    return (scale << 12) | (x & 0xfff);
}
int dvg_axis(int v) {
    return v < 0 ? 0x400 | -v : v;
}

// On the test machine's 320x224 screen: a corner of two full-scale strokes, a short diagonal, and a
// subroutine that starts from an absolute position elsewhere; the jump there draws no line.
const std::vector<int> dvg_corner = {
    dvg_position(100),
    dvg_position_second(40), // beam at (40, 123) on screen
    0x9000 | dvg_axis(0),
    15 << 12 | dvg_axis(100), // 100 right
    0x9000 | dvg_axis(100),
    15 << 12 | dvg_axis(0),                              // 100 up
    0xf000 | 0x800 | 0x400 | 0x100 | 8 << 4 | 8 | 4 | 1, // short: 16 left, 16 down, half bright
    0xc000 | 0x40,                                       // call the subroutine at word 0x40
    0xb000,                                              // halt
};
const std::vector<int> dvg_subroutine = {
    dvg_position(100),
    dvg_position_second(200), // (200, 123) on screen
    0x8000 | dvg_axis(-50),
    10 << 12 | dvg_axis(-50), // scale 8: 25 left, 25 down
    0xd000,                   // return
};

TEST(VectorGeneratorMachine, CpuStartsTheDvgPollsItsBusyTimeAndTheFrameShowsTheList) {
    VectorMachine m;
    std::vector<int> program = dvg_corner;
    program.resize(0x40, 0);
    program.insert(program.end(), dvg_subroutine.begin(), dvg_subroutine.end());
    m.start(program);
    devtest::run_frames(2, [&] { vector_refresh(m.bitmap); });

    EXPECT_EQ(avgdvg_start_count(), 2);
    EXPECT_EQ(avgdvg_colors()[0], 0);
    EXPECT_EQ(avgdvg_colors()[1], 7);
    // Busy for 4.5 us per unit of length: 1 + 9 + 9 + 5 + 8 = 32 units, 144 us; a poll takes 36 cycles of
    // the 6 MHz Z80, 6 us.
    EXPECT_EQ(avgdvg_length(), 32);
    for (int i = 0; i < 2; i++) {
        const int polls = z80test::ram()[POLLS + i];
        EXPECT_GE(polls, 144 / 6 - 1) << "start " << i;
        EXPECT_LE(polls, 144 / 6 + 2) << "start " << i;
    }
    EXPECT_NE(m.bitmap->line[123][90], 0) << "the first stroke";
    EXPECT_NE(m.bitmap->line[23][140], 0) << "the second stroke's end";
    EXPECT_NE(m.bitmap->line[148][175], 0) << "the subroutine's stroke";
    EXPECT_EQ(m.bitmap->line[81][162], 0) << "no line from the short stroke's end to the subroutine's start";
    vectest::expect_golden(m.bitmap, "dvg_machine");
}

struct DvgStackCase {
    const char *name;
    int calls; // nested calls, each level drawing one stroke first
    bool overflow;
};

TEST(VectorGenerator, DvgStackLimitsEndTheListWithAMessage) {
    const DvgStackCase cases[] = {
        {"seven levels", 7, false},
        {"eight levels", 8, true},
    };
    for (const DvgStackCase &c : cases) {
        SCOPED_TRACE(c.name);
        VectorMachine m;
        // Level k at word 0x10 k: a stroke, a call of level k + 1 (or halt), and a stroke after it.
        std::vector<int> program(0x10 * 10, 0xb000);
        for (int k = 0; k <= c.calls; k++) {
            const int at = 0x10 * k;
            program[at] = 0x9000 | dvg_axis(1);
            program[at + 1] = 15 << 12 | dvg_axis(1);
            program[at + 2] = k < c.calls ? 0xc000 | (0x10 * (k + 1)) : 0xd000;
            program[at + 3] = 0xf000 | 15 << 4 | 1; // only after the calls return
            program[at + 4] = k == 0 ? 0xb000 : 0xd000;
        }
        m.start(program);
        LogCapture log;
        dvg_generate_vector_list();
        EXPECT_EQ(log.count("\n*** Vector generator stack overflow! ***\n"), c.overflow ? 1 : 0);
        int visible = 0;
        for (int i = 0; i < vector_point_count(); i++)
            visible += vector_point_list()[i].intensity > 0;
        // Without overflow every level's first stroke and every caller's stroke after the call.
        EXPECT_EQ(visible, c.overflow ? c.calls : 2 * c.calls + 1);
    }
}

TEST(VectorGenerator, ReturnWithAnEmptyStackLogsAndEnds) {
    VectorMachine m;
    m.start({0xd000, 0x9000, 15 << 12 | 5, 0xb000});
    LogCapture log;
    dvg_generate_vector_list();
    EXPECT_EQ(log.count("\n*** Vector generator stack underflow! ***\n"), 1);
    EXPECT_EQ(vector_point_count(), 0);
}

TEST(VectorGenerator, ProgramsThatNeverHaltEndAndReadOnlyTheMemoryTheyHave) {
    struct Case {
        const char *name;
        int type;
        std::vector<int> words;
    };
    const Case cases[] = {
        {"DVG jumps to itself", VECTOR_GAME_DVG, {0xe000}},
        {"AVG jumps to itself", 2, {0xe001, 0xe001}},
        {"DVG runs off the end of a short vector RAM", VECTOR_GAME_DVG, {0xe000 | 0xf00}},
        {"AVG calls past a short vector RAM", 2, {0xa000 | 0x1f00, 0x2000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VectorMachine m;
        m.start(c.words, c.type);
        // Only 256 bytes of vector RAM: every read past them gives 0.
        vectorram_size = 0x100;
        ASSERT_EQ(avgdvg_init(c.type), 0);
        if (c.type == VECTOR_GAME_DVG)
            dvg_generate_vector_list();
        else
            avg_generate_vector_list();
        for (int i = 0; i < vector_point_count(); i++)
            ASSERT_EQ(vector_point_list()[i].intensity, 0) << "zeros draw nothing";
    }
}

TEST(VectorGenerator, AvgWithNothingToDrawLeavesTheListEmpty) {
    struct Case {
        const char *name;
        int type;
        std::vector<int> words;
        int logged; // "VGO with zeroed vector memory" lines
    };
    // After the first words, a stroke that would be drawn if the program ran.
    const Case cases[] = {
        {"zeroed memory", 2, {0, 0, 0x7000 | 0x7f, 0x0028, 7 << 13 | 20, 0x2000}, 1},
        {"type 6's empty list word", 6, {0xafe2, 0x0028, 7 << 13 | 20, 0x2000}, 0},
        {"0xafe2 is a program for other types", 2, {0xafe2, 0x0028, 7 << 13 | 20, 0x2000}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VectorMachine m;
        m.start(c.words, c.type);
        vector_clear_list();
        vector_add_point(0, 0, 1, 255); // a point of the last list, which the run must end
        LogCapture log;
        avgdvg_go(0, 0);
        EXPECT_EQ(log.count("VGO with zeroed vector memory\n"), c.logged);
        const bool drawn = c.type != 6 && c.logged == 0;
        EXPECT_EQ(vector_point_count() > 0, drawn);
        if (!drawn) {
            EXPECT_EQ(avgdvg_done(0), 1) << "no drawing, no busy time";
        }
    }
}

struct DvgStrokeCase {
    const char *name;
    std::vector<int> stroke; // after an absolute position at the screen's top-left with this global scale
    int global_scale;
    int translucency;
    int dx, dy; // 16.16
    int intensity;
    int length; // 1 + the stroke's scale
};

TEST(VectorGenerator, DvgStrokesFollowTheirScalesAndIntensities) {
    const DvgStrokeCase cases[] = {
        {"long, scale 9: whole units",
         {0x9000 | dvg_axis(10), 15 << 12 | dvg_axis(100)},
         0,
         1,
         100 << 16,
         -(10 << 16),
         180,
         10},
        {"long, scale 5", {0x5000 | dvg_axis(-32), 1 << 12 | dvg_axis(64)}, 0, 0, 4 << 16, 2 << 16, 31, 6},
        {"long, opcode plus global scale", {0x2000, 8 << 12 | dvg_axis(-64)}, 3, 0, -(4 << 16), 0, 143, 6},
        {"long, scale above 9 counts as -1", {0x0000, 15 << 12 | dvg_axis(512)}, 12, 0, 1 << 15, 0, 255, 0},
        {"short, scale 2", {0xf000 | 15 << 4 | 0x100 | 1}, 0, 1, 2 << 16, -(2 << 16), 180, 3},
        {"short, bit 11 and bit 3: scale 5",
         {0xf000 | 0x800 | 0x400 | 0x200 | 7 << 4 | 8 | 4 | 2},
         0,
         1,
         -(32 << 16),
         32 << 16,
         84,
         6},
        {"short with global scale", {0xf000 | 0x800 | 1 << 4 | 1}, 2, 0, 16 << 16, 0, 31, 6},
    };
    for (const DvgStrokeCase &c : cases) {
        SCOPED_TRACE(c.name);
        VectorMachine m;
        std::vector<int> program = {dvg_position(223), dvg_position_second(0, c.global_scale)};
        program.insert(program.end(), c.stroke.begin(), c.stroke.end());
        program.push_back(0xb000);
        m.start(program);
        game_options.translucency = int8_t(c.translucency);
        avgdvg_go(0, 0);
        ASSERT_EQ(vector_point_count(), 2);
        const VectorEntry *p = vector_point_list();
        EXPECT_EQ(p[0].x, 0);
        EXPECT_EQ(p[0].y, 0);
        EXPECT_EQ(p[0].intensity, 0) << "the beam moves to the position first";
        EXPECT_EQ(p[1].x, c.dx);
        EXPECT_EQ(p[1].y, c.dy);
        EXPECT_EQ(p[1].intensity, c.intensity);
        EXPECT_EQ(avgdvg_length(), c.length);
    }
}

TEST(VectorGenerator, AvgStrokesFollowScaleStatusFlipAndCentre) {
    // scale 0.5; status: intensity 12, colour 3; long vector 20 left, 40 down with the register's
    // intensity; short vector 10 right, 6 up, bits 14; centre; halt.
    const std::vector<int> program = {0x7000 | 0x7f,
                                      0x6000 | 12 << 4 | 3,
                                      0x0028,
                                      2 << 13 | (-20 & 0x1fff),
                                      0x4000 | 0x1d << 8 | 0xe0 | 5,
                                      0x8000,
                                      0x2000};
    struct Case {
        int type;
        int status_bits; // or-ed into the status word
        int first_dx;
    };
    const Case cases[] = {{2, 0, -10}, {5, 0, 10}, {5, 0x800, -10}, {6, 0, -10}, {6, 0x800, 10}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        SCOPED_TRACE(c.status_bits);
        VectorMachine m;
        std::vector<int> words = program;
        words[1] |= c.status_bits;
        m.start(words, c.type);
        avg_colorram_write_a(3, 8); // entry 3: colour 5
        avg_generate_vector_list();
        const ClipRect &v = z80test::machine().spec.visible_area;
        const int cx = (v.min_x + v.max_x) / 2 << 16, cy = (v.min_y + v.max_y) / 2 << 16;
        ASSERT_EQ(vector_point_count(), 4);
        const VectorEntry *p = vector_point_list();
        EXPECT_EQ(p[0].x, cx);
        EXPECT_EQ(p[0].intensity, 0) << "the beam moves to the centre first";
        EXPECT_EQ(p[1].x, cx + (c.first_dx << 16));
        EXPECT_EQ(p[1].y, cy + (20 << 16));
        EXPECT_EQ(p[1].color, 5);
        EXPECT_EQ(p[1].intensity, 12 * 12);
        EXPECT_EQ(p[2].x, p[1].x + ((c.first_dx < 0 ? 5 : -5) << 16));
        EXPECT_EQ(p[2].y, p[1].y - (3 << 16));
        EXPECT_EQ(p[2].intensity, 12 * 14);
        EXPECT_EQ(p[3].x, cx);
        EXPECT_EQ(p[3].y, cy);
        EXPECT_EQ(p[3].intensity, 0);
    }
}

TEST(VectorGenerator, Type7ReadsWordsHighByteFirstAndScalesItsIntensityRegister) {
    struct Case {
        int z, intensity;
    };
    for (const Case &c : {Case{7, 0x90}, Case{3, 0x90 * 3 / 7}, Case{0, 0}}) {
        SCOPED_TRACE(c.z);
        VectorMachine m;
        m.start({}, 7);
        // Scale 0.5; status: colour 2, intensity 0x90; a long vector 10 right, 20 down; halt.
        const int words[] = {0x7000 | 0x7f, 0x6000 | 2 << 8 | 0x90, 0x0028, c.z << 13 | 20, 0x2000};
        for (size_t i = 0; i < std::size(words); i++) {
            vectorram[2 * i] = uint8_t(words[i] >> 8);
            vectorram[2 * i + 1] = uint8_t(words[i]);
        }
        avg_colorram_write_a(2, 4); // entry 2: colour 6
        avg_generate_vector_list();
        ASSERT_EQ(vector_point_count(), 2);
        const VectorEntry &p = vector_point_list()[1];
        const ClipRect &v = z80test::machine().spec.visible_area;
        EXPECT_EQ(p.x, ((v.min_x + v.max_x) / 2 + 10) << 16);
        EXPECT_EQ(p.y, ((v.min_y + v.max_y) / 2 + 20) << 16);
        EXPECT_EQ(p.color, 6);
        EXPECT_EQ(p.intensity, c.intensity);
    }
}

TEST(VectorGenerator, Type6BankOfCpuMemoryIsBoundedByTheRegion) {
    // The program runs from vector RAM into the second bank, CPU memory at 0x18000, whose region ends 0x800
    // bytes in. There a status word selects bank 3, which lies past the region: the bright stroke after it
    // in bank 0's memory is never read, only zeros.
    VectorMachine m;
    m.start({0x7000 | 0x7f, 0x6000 | 0x0f0}, 6); // scale 0.5; intensity 15, bank 0
    uint8_t *const saved = active_machine->memory_region[0];
    const int saved_length = active_machine->memory_region_length[0];
    std::vector<uint8_t> region(VECTOR_TYPE6_BANK_BASE + 0x800, 0);
    put_words(region.data() + VECTOR_TYPE6_BANK_BASE, {0x6000 | 0x300 | 0x0f0, 0x0000, 2 << 13 | 10});
    active_machine->memory_region[0] = region.data();
    active_machine->memory_region_length[0] = int(region.size());
    ASSERT_EQ(avgdvg_init(6), 0);
    avg_generate_vector_list();
    for (int i = 0; i < vector_point_count(); i++)
        ASSERT_NE(vector_point_list()[i].intensity, 12 * 15) << "point " << i;
    // With bank 0 selected the stroke is there to read.
    put_words(region.data() + VECTOR_TYPE6_BANK_BASE, {0x6000 | 0x0f0});
    avg_generate_vector_list();
    int visible = 0;
    for (int i = 0; i < vector_point_count(); i++)
        visible += vector_point_list()[i].intensity == 12 * 15;
    EXPECT_GT(visible, 0);
    active_machine->memory_region[0] = saved;
    active_machine->memory_region_length[0] = saved_length;
}

TEST(VectorGenerator, ColourRamWritesGoThroughTheirTablesWithBoundedIndexes) {
    struct Case {
        void (*write)(uint32_t, uint32_t);
        uint32_t offset, data;
        int entry, color;
    };
    const Case cases[] = {
        {avg_colorram_write_a, 0, 0, 0, 7}, {avg_colorram_write_a, 0x1234, 0xf3, 4, 3},
        {avg_colorram_write_b, 5, 8, 5, 3}, {avg_colorram_write_b, 0xffff, 11, 15, 0},
        {avg_colorram_write_c, 6, 5, 3, 5}, {avg_colorram_write_c, 0xffffffff, 0x17, 15, 4},
    };
    for (const Case &c : cases) {
        LogCapture log;
        c.write(c.offset, c.data);
        EXPECT_EQ(avgdvg_colors()[c.entry], c.color) << c.offset << " " << c.data;
        if (c.write == avg_colorram_write_b) {
            char line[64];
            std::snprintf(line, sizeof line, "colorram: %02x: %02x\n", c.offset, c.data);
            EXPECT_EQ(log.count(line), 1);
        }
    }
}

TEST(VectorGenerator, InitRefusesMissingVectorRamAndUnknownTypes) {
    VectorMachine m;
    m.start({0xb000});
    struct Case {
        int size, type;
        const char *message;
    };
    const Case cases[] = {{0, 1, "Error: vectorram_size not initialized\n"},
                          {0x4000, 0, "Error: unknown Atari Vector Game Type\n"},
                          {0x4000, 9, "Error: unknown Atari Vector Game Type\n"}};
    for (const Case &c : cases) {
        vectorram_size = c.size;
        LogCapture log;
        EXPECT_EQ(avgdvg_init(c.type), 1);
        EXPECT_EQ(log.count(c.message), 1);
    }
    vectorram_size = 0x4000;
}

TEST(VectorGenerator, PaletteHasPrimariesTheRampOfItsTypeAndColourTable) {
    game_options.artwork = 0;
    struct Case {
        uint8_t type;
        int pen, r, g, b;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {0, 5, 255, 0, 255},
        {0, 8, 0, 0, 0},
        {0, 8 + 64, 127, 127, 127},
        {0, 135, 253, 253, 253},
        {3, 8, 10, 0, 0},
        {3, 39, 250, 0, 0},
        {3, 40, 0, 0, 10},
        {1, 8 + 64, 127, 127, 127},
        {2, 8 + 64, 127, 127, 127}, // no artwork: the grey ramp
        {4, 231, 250, 250, 250},
        {4, 232, 250, 10, 0},
        {4, 235, 10, 250, 0},
        {4, 255, 0, 250, 10},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> palette(256 * 3, 0xaa);
        uint16_t table[16] = {};
        const uint8_t prom[1] = {c.type};
        avg_init_palette(palette.data(), table, prom);
        EXPECT_EQ(palette[3 * c.pen], c.r) << "type " << int(c.type) << " pen " << c.pen;
        EXPECT_EQ(palette[3 * c.pen + 1], c.g) << "type " << int(c.type) << " pen " << c.pen;
        EXPECT_EQ(palette[3 * c.pen + 2], c.b) << "type " << int(c.type) << " pen " << c.pen;
        for (int i = 0; i < 16; i++)
            ASSERT_EQ(table[i], i & 7);
    }
}

} // namespace

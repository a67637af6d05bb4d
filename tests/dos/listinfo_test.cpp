// The "-listinfo" record of a made-up game that takes the branches the built-in games do not, and the
// quoting of texts.
#include "dos/listinfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "cpuintrf.h"
#include "inptport.h"
#include "sound/ym2610.h"

namespace {

std::string written(const std::function<void(FILE *)> &write) {
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    write(out);
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

constexpr InputPort port(uint32_t type) {
    return {1, 0, type, nullptr, 0, 0};
}

const InputPort vector_game_inputs[] = {
    port(PORT_START),
    port(IPT_JOYSTICK_LEFT | IPF_4WAY),
    port(IPT_BUTTON3 | IPF_PLAYER3),
    port(IPT_BUTTON1),
    port(IPT_COIN2),
    port(IPT_DIAL | IPF_PLAYER2), // the last control kind wins
    port(IPT_END),
    port(IPT_BUTTON8 | IPF_PLAYER4), // after the end: not read
};

constexpr RomModule vector_game_roms[] = {
    ROM_REGION(0x10000),
    ROM_LOAD("first.bin", 0x0000, 0x1000, 0x0000abcd),
    ROM_CONTINUE(0x2000, 0x1000),
    ROM_LOAD("again.bin", 0x4000, 0x0800, 0x12345678),
    ROM_RELOAD(0x4800, 0x0400), // the reload's own length is what the listing gives
    ROM_REGION(0x1000),
    ROM_LOAD("", 0, 0x100, 0xffffffff),
    ROM_END(),
};

const char *const vector_game_samples[] = {"*shots", "fire.sam", "", "boom.sam", "fire.sam", nullptr};

MachineSpec vector_machine() {
    MachineSpec spec{};
    spec.cpu[0].cpu_type = CPU_Z80;
    spec.cpu[0].cpu_clock = 3000000;
    spec.cpu[2].cpu_type = CPU_Z80 | CPU_FLAG_AUDIO; // every slot with a type is listed
    spec.cpu[2].cpu_clock = 1500000;
    spec.frames_per_second = 40;
    spec.visible_area = {0, 399, 0, 299};
    spec.total_colors = 32;
    spec.video_attributes = VIDEO_IS_VECTOR;
    return spec;
}

} // namespace

TEST(ListInfo, RecordOfAGameOnEveryOtherBranch) {
    MachineSpec spec = vector_machine();
    GameEntry neogeo_like_parent{};
    neogeo_like_parent.name = "neogeo";
    GameEntry game{};
    game.name = "vgame";
    game.description = "Vector \"Game\"\\2";
    game.year = "198?";
    game.manufacturer = "Maker\tInc";
    game.credits = "Us";
    game.clone_of = &neogeo_like_parent;
    game.flags = GAME_NOT_WORKING | GAME_IMPERFECT_COLORS;
    game.machine = &spec;
    game.rom = vector_game_roms;
    game.sample_names = vector_game_samples;
    game.input_ports = vector_game_inputs;
    game.orientation = ORIENT_SWAP_XY;

    const std::string z80 = cpu_type_name(CPU_Z80);
    EXPECT_EQ(written([&](FILE *out) { listinfo_game(out, &game); }),
              "game (\n"
              "\tname vgame\n"
              "\tdescription \"Vector \\\"Game\\\"\\\\2\"\n"
              "\tmanufacturer \"Maker\\tInc\"\n"
              "\tromof neogeo\n"
              "\trom ( name first.bin size 8192 crc 0000abcd )\n"
              "\trom ( name again.bin size 1024 crc 12345678 )\n"
              "\trom ( size 256 crc ffffffff )\n"
              "\tsampleof shots\n"
              "\tsample fire.sam\n"
              "\tsample boom.sam\n"
              "\tchip ( type cpu name " +
                  z80 +
                  " clock 3000000 )\n"
                  "\tchip ( type audio name " +
                  z80 +
                  " clock 1500000 )\n"
                  "\tvideo ( screen vector x 300 y 400 colors 32 freq 40 )\n"
                  "\tinput ( players 3 control dial buttons 3 coins 2 )\n"
                  "\tdriver ( status preliminary color imperfect hiscore preliminary colordeep 8 credits "
                  "\"Us\" )\n"
                  ")\n\n");

    // A game that is its own parent names none, and a set named after the game is no "sampleof".
    const char *const own_samples[] = {"*vgame", "a.sam", nullptr};
    game.clone_of = &game;
    game.sample_names = own_samples;
    EXPECT_EQ(written([&](FILE *out) { listinfo_samples(out, &game); }), "\tsample a.sam\n");
    EXPECT_EQ(written([&](FILE *out) { listinfo_roms(out, &game); }).find("romof"), std::string::npos);
}

TEST(ListInfo, QuotedTextEscapes) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    const Case cases[] = {
        {"plain ~text!", "\"plain ~text!\""},
        {"\a\b\t\n\v\f\r", "\"\\a\\b\\t\\n\\v\\f\\r\""},
        {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
        {"\x01\x1f\x7f", "\"\\x 1\\x1f\\x7f\""},
        // Bytes from 0x80 are written as their sign-extended value.
        {"caf\xe9", "\"caf\\xffffffe9\""},
        {"\x80", "\"\\xffffff80\""},
        {"", "\"\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(written([&](FILE *out) { print_quoted_text(out, c.text.c_str()); }), c.quoted) << c.text;
}

// A sound-chip entry gives one line per chip of its count with the chip's clock, and one line without a
// clock when it counts no chips; dummy entries give none.
TEST(ListInfo, SoundChipLinesFollowTheChipCount) {
    YM2610Config two{}, none{};
    two.chips = 2;
    two.base_clock = 4000000;
    MachineSpec spec{};
    spec.sound[0] = {SOUND_YM2610, &two};
    spec.sound[2] = {SOUND_YM2610, &none}; // after a dummy entry, still listed
    GameEntry game{};
    game.machine = &spec;
    EXPECT_EQ(written([&](FILE *out) { listinfo_chips(out, &game); }),
              "\tchip ( type audio name YM-2610 clock 4000000 )\n"
              "\tchip ( type audio name YM-2610 clock 4000000 )\n"
              "\tchip ( type audio name YM-2610 )\n");
}

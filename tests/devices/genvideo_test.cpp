// The generic video helpers inside running machines: a Z80 program writes video, colour and sprite RAM
// through the helpers' handlers while the machine's video update redraws only the tiles marked dirty into
// the off-screen bitmap and copies it to the screen's visible area; a machine whose video RAM has no size
// fails its video start with the helpers' message; a bitmap machine gets an off-screen bitmap of its
// screen's size and depth in every orientation.
#include "devices/genvideo.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "../core/log_capture.h"
#include "../core/test_machine.h"
#include "../returning_user.h"
#include "cpuintrf.h"
#include "drawgfx.h"
#include "driver.h"
#include "memory.h"
#include "osdepend.h"
#include "romload.h"
#include "z80_device_machine.h"

namespace {

// 64 tiles of 4 x 4 pixels, 8 to a row, on a 32 x 32 screen of which 28 columns are visible.
constexpr int TILES = 64;
constexpr int TILE = 4;

const ReadMapEntry tile_reads[] = {
    {0x0000, 0x3fff, MAP_ROM},        {0x4000, 0x403f, videoram_read}, {0x4400, 0x443f, colorram_read},
    {0x4800, 0x48ff, spriteram_read}, {0x8000, 0xffff, MAP_RAM},       {MAP_END},
};
const WriteMapEntry tile_writes[] = {
    {0x4000, 0x403f, videoram_write, &videoram, &videoram_size},
    {0x4400, 0x443f, colorram_write, &colorram},
    {0x4800, 0x48ff, spriteram_write, &spriteram},
    {0x8000, 0xffff, MAP_RAM},
    {MAP_END},
};
// The same machine with nothing that gives video RAM its size.
const WriteMapEntry unsized_writes[] = {
    {0x4000, 0x403f, videoram_write, &videoram},
    {0x8000, 0xffff, MAP_RAM},
    {MAP_END},
};
const RomModule tile_roms[] = {ROM_REGION(0x10000), ROM_END()};

// Frame by frame (each HALT waits for the vblank interrupt): tile 6 is set before the first update; then
// tile 5 gets a new code, tile 6 its own code again (read back through the handler), tile 9 a new colour
// and sprite RAM a byte that is read back into RAM; then nothing changes.
const char *const tile_program = R"(
        org 0
        di
        ld sp,0xf000
        im 1
        ld a,0x33
        ld (0x4006),a
        ei
        halt
        ld a,0x21
        ld (0x4005),a
        ld a,(0x4006)
        ld (0x4006),a
        ld a,0x07
        ld (0x4409),a
        ld a,0x5a
        ld (0x4810),a
        ld a,(0x4810)
        ld (0x8010),a
        halt
idle:   halt
        jr idle
        defs 0x38 - $
        ei
        ret
)";

std::vector<uint8_t> program;
std::vector<std::set<int>> redrawn; // per video update, the tiles it redrew

int tile_pen(int offset) {
    return active_machine->pens[(videoram[offset] + colorram[offset]) % 16];
}

// Redraws the dirty tiles into the off-screen bitmap and copies it out when any was redrawn.
void update_tiles(EmuBitmap *bitmap, int) {
    std::set<int> tiles;
    for (int offset = 0; offset < videoram_size; offset++) {
        if (!dirtybuffer[offset]) continue;
        dirtybuffer[offset] = 0;
        tiles.insert(offset);
        const int x = offset % 8 * TILE, y = offset / 8 * TILE;
        const ClipRect cell{x, x + TILE - 1, y, y + TILE - 1};
        fill_bitmap_area(tmpbitmap, tile_pen(offset), &cell);
    }
    generic_bitmap_video_refresh(bitmap, !tiles.empty());
    redrawn.push_back(tiles);
}

struct TileMachine : TestMachine {
    TileMachine(const WriteMapEntry *writes) : TestMachine({test_cpu(CPU_Z80, 4000000, 1, interrupt_irq)}) {
        spec.cpu[0].memory_read = tile_reads;
        spec.cpu[0].memory_write = writes;
        game.rom = tile_roms;
        spec.screen_width = 32;
        spec.screen_height = 32;
        spec.visible_area = {0, 27, 0, 31};
        spec.total_colors = 16;
        spec.video_start = generic_vh_start;
        spec.video_stop = generic_video_stop;
        spec.video_update = update_tiles;
        game.rom_decode_hook = [] {
            std::copy(program.begin(), program.end(), active_machine->memory_region[0]);
        };
        videoram_size = 0;
        videoram = colorram = spriteram = nullptr;
        redrawn.clear();
        game_options = GameOptions{};
        game_options.errorlog = error_log;
        // Runs as a user who has run the game before: a first run's notice would end the run at once.
        write_returning_user_settings(game.name);
    }
};

TEST(GenericVideo, OnlyTilesWhoseRamChangedAreRedrawnAndCopiedToTheVisibleArea) {
    program = devtest::assemble(tile_program);
    ASSERT_FALSE(program.empty());
    LogCapture log;
    TileMachine machine(tile_writes);
    static std::vector<uint8_t> corner_after; // screen pixel (0, 0) after each update
    static uint8_t sprite_byte;
    corner_after.clear();
    frame_quit_hook = [] {
        EmuBitmap *screen = active_machine->screen_bitmap;
        corner_after.push_back(screen->line[0][0]);
        if (redrawn.size() == 2) {
            // What the screen shows of tiles 5 and 9 and of the hidden columns.
            EXPECT_EQ(screen->line[TILE * 0 + 1][5 * TILE + 1], tile_pen(5));
            EXPECT_EQ(screen->line[TILE * 1 + 2][1 * TILE + 3], tile_pen(9));
            EXPECT_EQ(screen->line[1][28], 0) << "outside the visible area";
            EXPECT_EQ(tmpbitmap->line[1][28], tile_pen(7)) << "the off-screen bitmap has it";
            sprite_byte = active_machine->memory_region[0][0x8010];
            screen->line[0][0] = 1; // a mark that only a copy of the off-screen bitmap would undo
        }
        return redrawn.size() >= 4 ? 1 : 0;
    };
    EXPECT_EQ(emulate_game_entry(&machine.game), 0) << log.text();
    frame_quit_hook = nullptr;
    ASSERT_EQ(redrawn.size(), 4u);
    EXPECT_EQ(redrawn[0].size(), size_t(TILES)) << "every tile starts dirty";
    EXPECT_EQ(redrawn[1], (std::set<int>{5, 9})) << "tile 6 got its own value again";
    EXPECT_EQ(redrawn[2], std::set<int>{});
    EXPECT_EQ(redrawn[3], std::set<int>{});
    EXPECT_EQ(corner_after[2], 1) << "no tile redrawn, no copy";
    EXPECT_EQ(sprite_byte, 0x5a);
    EXPECT_EQ(dirtybuffer, nullptr) << "the video stop frees it";
    EXPECT_EQ(tmpbitmap, nullptr);
}

TEST(GenericVideo, VideoRamWithoutASizeFailsTheVideoStart) {
    program = devtest::assemble(tile_program);
    ASSERT_FALSE(program.empty());
    LogCapture log;
    TileMachine machine(unsized_writes);
    frame_quit_hook = [] { return 1; };
    EXPECT_EQ(emulate_game_entry(&machine.game), 1);
    frame_quit_hook = nullptr;
    EXPECT_EQ(log.count("Error: generic_vh_start() called but videoram_size not initialized\n"), 1);
    EXPECT_TRUE(redrawn.empty());
    EXPECT_EQ(dirtybuffer, nullptr);
}

// Writes from outside the ranges the handlers serve are bounded by the video RAM's size.
TEST(GenericVideo, OffsetsBeyondVideoRamAreNeitherStoredNorMarked) {
    uint8_t video[4] = {}, color[8] = {}, dirty[4] = {};
    videoram = video;
    colorram = color;
    videoram_size = 4;
    dirtybuffer = dirty;
    videoram_write(4, 9);
    EXPECT_EQ(videoram_read(4), 0u);
    colorram_write(6, 3); // colour RAM may be larger; only the dirty mark is bounded
    EXPECT_EQ(colorram_read(6), 3u);
    colorram_write(2, 3);
    EXPECT_EQ(std::vector<uint8_t>(dirty, dirty + 4), (std::vector<uint8_t>{0, 0, 1, 0}));
    dirtybuffer = nullptr;
    videoram = colorram = nullptr;
    videoram_size = 0;
}

// A bitmap machine: its off-screen bitmap matches the screen bitmap in every orientation, and a full
// refresh copies it within the visible area.
void update_bitmap(EmuBitmap *bitmap, int) {
    EXPECT_EQ(tmpbitmap->width, bitmap->width);
    EXPECT_EQ(tmpbitmap->height, bitmap->height);
    EXPECT_EQ(tmpbitmap->depth, bitmap->depth);
    fill_bitmap_area(tmpbitmap, 7, nullptr);
    generic_bitmap_video_refresh(bitmap, 1);
    redrawn.push_back({});
}

TEST(GenericVideo, BitmapMachinesDrawIntoAnOffScreenBitmapOfTheScreensShape) {
    for (uint32_t orientation : {0u, ORIENT_SWAP_XY, ORIENT_SWAP_XY | ORIENT_FLIP_X}) {
        SCOPED_TRACE(orientation);
        program = devtest::assemble("idle: halt\n jr idle\n");
        ASSERT_FALSE(program.empty());
        TileMachine machine(tile_writes);
        machine.game.orientation = orientation;
        machine.spec.screen_width = 24;
        machine.spec.screen_height = 16;
        machine.spec.visible_area = {2, 21, 0, 15};
        machine.spec.video_start = generic_bitmap_video_start;
        machine.spec.video_stop = generic_bitmap_video_stop;
        machine.spec.video_update = update_bitmap;
        static int copied, outside;
        copied = outside = 0;
        frame_quit_hook = [] {
            // The visible area in game orientation is columns 2..21 of every row.
            const EmuBitmap *s = active_machine->screen_bitmap;
            for (int y = 0; y < s->height; y++)
                for (int x = 0; x < s->width; x++)
                    (s->line[y][x] == 7 ? copied : outside)++;
            return 1;
        };
        EXPECT_EQ(emulate_game_entry(&machine.game), 0);
        frame_quit_hook = nullptr;
        EXPECT_EQ(redrawn.size(), 1u);
        EXPECT_EQ(copied, 20 * 16);
        EXPECT_EQ(outside, 4 * 16);
        EXPECT_EQ(tmpbitmap, nullptr);
    }
}

} // namespace

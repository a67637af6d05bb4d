// The Neo Geo video: palette words and banks, the video RAM registers, the in-place sprite shuffle and
// conversion, and pictures of sprites drawn headless into memory bitmaps from sprite ROM data made here
// (shrink, zoom, chains, height codes, positions at the margins, flips, auto-animation, partial refresh).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "../core/memory_fixture.h"
#include "../file_helpers.h"
#include "drawgfx.h"
#include "drivers/neogeo.h"
#include "drivers/neogeo_video.h"
#include "memory.h"
#include "neogeo_fixture_run.h"
#include "neogeo_screen_grab.h"
#include "neogeo_test_util.h"
#include "palette.h"

namespace {

// --- A bitmap of our own with the 8-pixel margins the drawers rely on ---
class TestBitmap {
  public:
    TestBitmap(int width, int height, int depth, uint16_t fill)
        : bytes_(depth / 8), stride_((width + 2 * MARGIN) * bytes_),
          block_(size_t(stride_) * (height + 2 * MARGIN)), lines_(height) {
        bitmap_ = {width, height, depth, block_.data(), lines_.data()};
        for (int y = 0; y < height; y++)
            lines_[y] = block_.data() + size_t(y + MARGIN) * stride_ + MARGIN * bytes_;
        for (int y = -MARGIN; y < height + MARGIN; y++)
            for (int x = -MARGIN; x < width + MARGIN; x++)
                set(x, y, fill);
    }
    EmuBitmap *get() { return &bitmap_; }
    // x and y may lie in the margins.
    uint16_t at(int x, int y) const {
        const uint8_t *p = block_.data() + size_t(y + MARGIN) * stride_ + (x + MARGIN) * bytes_;
        return bytes_ == 2 ? uint16_t(p[0] | p[1] << 8) : p[0];
    }
    void set(int x, int y, uint16_t v) {
        uint8_t *p = block_.data() + size_t(y + MARGIN) * stride_ + (x + MARGIN) * bytes_;
        if (bytes_ == 2)
            std::memcpy(p, &v, 2);
        else
            p[0] = uint8_t(v);
    }

  private:
    static constexpr int MARGIN = 8;
    int bytes_, stride_;
    std::vector<uint8_t> block_;
    std::vector<uint8_t *> lines_;
    EmuBitmap bitmap_;
};

constexpr uint16_t BACKDROP = 0xeeee;

// A 16 x 16 tile as pens, row-major.
using TileImage = std::array<uint8_t, 256>;

TileImage make_tile(const std::function<int(int r, int c)> &pen) {
    TileImage t{};
    for (int r = 0; r < 16; r++)
        for (int c = 0; c < 16; c++)
            t[r * 16 + c] = uint8_t(pen(r, c));
    return t;
}

// Where the four planes of pixel k (left half) and k + 8 (right half) of row r lie in the two sprite ROMs as
// loaded (region 2 holds the first 64 bytes of a tile's 128, region 3 the rest, after the shuffle). Each
// row: byte offset of the plane bits, per plane; the row step.
struct RomPlanes {
    int left[4], right[4], row_step;
    int (*start)();
    uint32_t block;
};
// As the 128-byte tile after the shuffle: offsets 0x00-0x3F come from the first ROM, 0x40-0x7F from the
// second.
const RomPlanes mvs_rom = {{0x20, 0x21, 0x60, 0x61}, {0x00, 0x01, 0x40, 0x41}, 2, neogeo_video_start, 64};
const RomPlanes mgd2_rom = {
    {0x10, 0x30, 0x50, 0x70}, {0x00, 0x20, 0x40, 0x60}, 1, neogeo_mgd2_video_start, 32};

// The tiles in the byte order of the ROMs: the 128-byte tile image split back into blocks and dealt out to
// the two regions (block 2k of the tile sequence to region 2, block 2k + 1 to region 3).
void encode_tiles(const std::vector<TileImage> &tiles, const RomPlanes &planes, std::vector<uint8_t> &a,
                  std::vector<uint8_t> &b) {
    std::vector<uint8_t> packed(tiles.size() * 128, 0);
    for (size_t t = 0; t < tiles.size(); t++) {
        if (tiles[t] == TileImage{}) continue;
        for (int r = 0; r < 16; r++)
            for (int k = 0; k < 8; k++)
                for (int p = 0; p < 4; p++) {
                    uint8_t *tile = &packed[t * 128];
                    if (tiles[t][r * 16 + k] >> p & 1) tile[planes.left[p] + r * planes.row_step] |= 1 << k;
                    if (tiles[t][r * 16 + k + 8] >> p & 1)
                        tile[planes.right[p] + r * planes.row_step] |= 1 << k;
                }
    }
    a.assign(tiles.size() * 64, 0);
    b.assign(tiles.size() * 64, 0);
    const uint32_t blocks = uint32_t(packed.size() / planes.block);
    for (uint32_t i = 0; i < blocks; i++) {
        std::vector<uint8_t> &dest = i % 2 == 0 ? a : b;
        std::memcpy(&dest[(i / 2) * planes.block], &packed[i * planes.block], planes.block);
    }
}

// A running Neo Geo with its sprite regions made from tile images, the video started, a colour table
// whose pen is palette x 16 + pen, and a 320 x 256 screen bitmap.
class VideoScene {
  public:
    // The tiles are padded to an even count: the two regions hold the same number of them.
    VideoScene(std::vector<TileImage> tiles, int depth = 16, const RomPlanes &planes = mvs_rom,
               bool pad = true)
        : regions_(current_game), bitmap_(320, 256, depth, BACKDROP) {
        if (pad && tiles.size() % 2) tiles.push_back(TileImage{});
        spec_ = neogeo_mvs_machine;
        saved_spec_ = current_spec;
        current_spec = &spec_;
        active_machine->spec = &spec_;
        std::vector<uint8_t> a, b;
        encode_tiles(tiles, planes, a, b);
        if (!a.empty()) {
            std::copy(a.begin(), a.end(), regions_.make(NEOGEO_REGION_SPRITES_A, a.size()));
            std::copy(b.begin(), b.end(), regions_.make(NEOGEO_REGION_SPRITES_B, b.size()));
        }
        for (int i = 0; i < 4096; i++)
            colortable_[i] = uint16_t(i);
        set_ = {16, 16, nullptr, 20, 16, colortable_, 256, placeholder_usage_};
        active_machine->gfx[0] = active_machine->gfx[1] = nullptr;
        active_machine->gfx[2] = &set_;
        active_machine->screen_bitmap = bitmap_.get();
        neogeo_game_quirk = -1;
        animation_counter = 0;
        started_ = planes.start() == 0;
        transparent_pen = BACKDROP; // what the area fill paints: the palette manager's pen for colour 4095
    }
    ~VideoScene() {
        neogeo_video_stop();
        current_spec = saved_spec_;
    }
    bool started() const { return started_; }

    // Sprite i: shrink word, y word built from a screen y, height and chain bit, x word from a screen x.
    void sprite(int i, uint16_t shrink, int y, int h, int x, bool chain = false) {
        neogeo_vram[NEOGEO_SHRINK_WORDS + i] = shrink;
        neogeo_vram[NEOGEO_Y_WORDS + i] = uint16_t(((496 - y) & 0x1ff) << 7 | (chain ? 0x40 : 0) | h);
        neogeo_vram[NEOGEO_X_WORDS + i] = uint16_t((x & 0x1ff) << 7);
    }
    void tile(int i, int j, uint16_t code, uint16_t attr) {
        neogeo_vram[i * 64 + 2 * j] = code;
        neogeo_vram[i * 64 + 2 * j + 1] = attr;
    }
    void refresh() { neogeo_video_refresh(bitmap_.get(), 1); }
    uint16_t at(int x, int y) const { return bitmap_.at(x, y); }
    TestBitmap &bitmap() { return bitmap_; }
    GfxSet &set() { return set_; }

  private:
    NeogeoRegions regions_;
    TestBitmap bitmap_;
    MachineSpec spec_;
    MachineSpec *saved_spec_;
    uint16_t colortable_[4096];
    uint32_t placeholder_usage_[20] = {};
    GfxSet set_;
    bool started_;
};

// The pen a palette-1 pixel of pen p shows (0: not drawn, the backdrop stays).
uint16_t shown(int p, int palette = 1) {
    return p == 0 ? BACKDROP : uint16_t(palette * 16 + p);
}

// Tiles whose pens name their column or their row: pen 1 + c mod 15, pen 1 + r mod 15.
const TileImage by_column = make_tile([](int, int c) { return 1 + c % 15; });
const TileImage by_row = make_tile([](int r, int) { return 1 + r % 15; });
const TileImage lopsided = make_tile([](int r, int c) { return (r * 3 + c * 5) % 16; });

// --- Palette ---

TEST(NeogeoPalette, WordsDecodeToFiveBitsPerComponentExpandedToEight) {
    struct Case {
        uint16_t word;
        uint8_t r, g, b;
    };
    const Case cases[] = {
        {0x0000, 0, 0, 0},       {0x8000, 0, 0, 0},    // bit 15 is ignored
        {0x0f00, 247, 0, 0},                           // red 15 without its low bit: 30 -> 247
        {0x4f00, 255, 0, 0},                           // with bit 14: 31
        {0x2000, 0, 8, 0},                             // the low green bit alone: 1 -> 8
        {0x1001, 0, 0, 24},                            // blue 1 with its low bit: 3 -> 24
        {0x7fff, 255, 255, 255}, {0x0123, 16, 33, 49}, // 2, 4, 6 -> 16, 33, 49
    };
    for (const Case &c : cases) {
        uint8_t rgb[3];
        neogeo_decode_palette_word(c.word, rgb);
        EXPECT_EQ(rgb[0], c.r) << std::hex << c.word;
        EXPECT_EQ(rgb[1], c.g) << std::hex << c.word;
        EXPECT_EQ(rgb[2], c.b) << std::hex << c.word;
    }
}

class NeogeoVideoRegisters : public ::testing::Test {
  protected:
    void SetUp() override {
        spec_ = neogeo_mvs_machine;
        saved_ = current_spec;
        current_spec = &spec_;
        ASSERT_EQ(neogeo_video_alloc(), 0);
    }
    void TearDown() override {
        neogeo_video_stop();
        current_spec = saved_;
    }
    MachineSpec spec_;
    MachineSpec *saved_;
};

TEST_F(NeogeoVideoRegisters, PaletteWritesMergeByteLanesAndBanksKeepTheirOwnWords) {
    neogeo_paletteram_write(0x10, 0x1234);
    EXPECT_EQ(neogeo_paletteram_read(0x10), 0x1234u);
    neogeo_paletteram_write(0x10, 0xff000056); // low byte written, high byte kept
    EXPECT_EQ(neogeo_paletteram_read(0x10), 0x1256u);
    neogeo_paletteram_write(0x10, 0x00ff7800); // high byte written
    EXPECT_EQ(neogeo_paletteram_read(0x10), 0x7856u);

    neogeo_palette_bank1_write(0, 0);
    EXPECT_EQ(palette_bank1_selected, 1);
    neogeo_paletteram_write(0x10, 0x4444);
    neogeo_palette_bank0_write(0, 0);
    EXPECT_EQ(neogeo_paletteram_read(0x10), 0x7856u) << "bank 0 kept its word";
    neogeo_palette_bank1_write(0, 0);
    EXPECT_EQ(neogeo_paletteram_read(0x10), 0x4444u);
}

TEST_F(NeogeoVideoRegisters, SelectingTheCurrentBankAgainDecodesNothingNew) {
    EXPECT_EQ(palette_redecode_pending, 0);
    neogeo_palette_bank0_write(0, 0);
    EXPECT_EQ(palette_redecode_pending, 0) << "bank 0 is already current";
    neogeo_palette_bank1_write(0, 0);
    EXPECT_EQ(palette_redecode_pending, 1);
    // The refresh decodes the bank once; a second select of bank 1 asks for nothing more.
    TestBitmap bitmap(320, 256, 16, BACKDROP);
    neogeo_video_refresh(bitmap.get(), 1);
    EXPECT_EQ(palette_redecode_pending, 0);
    neogeo_palette_bank1_write(0, 0);
    EXPECT_EQ(palette_redecode_pending, 0);
}

TEST_F(NeogeoVideoRegisters, IndirectAccessStepsByTheModulo) {
    neogeo_vram_address_write(0, 0x1000);
    neogeo_vram_data_write(0, 0xaaaa);
    neogeo_vram_data_write(0, 0xbbbb);
    EXPECT_EQ(neogeo_vram[0x1000], 0xaaaa);
    EXPECT_EQ(neogeo_vram[0x1001], 0xbbbb);
    EXPECT_EQ(vram_address, 0x1002u);

    // A modulo of 0xFFFF steps back by one word; the address wraps within 16 bits.
    neogeo_vram_modulo_write(0, 0xffff);
    EXPECT_EQ(neogeo_vram_modulo_read(0), 0xffffu);
    neogeo_vram_address_write(0, 0x2000);
    neogeo_vram_data_write(0, 0x1234);
    EXPECT_EQ(neogeo_vram[0x2000], 0x1234);
    EXPECT_EQ(vram_address, 0x1fffu);
    neogeo_vram_address_write(0, 0x0000);
    neogeo_vram_data_write(0, 0x5678);
    EXPECT_EQ(vram_address, 0xffffu);
    EXPECT_EQ(neogeo_vram_data_read(0), 0u);
    neogeo_vram_address_write(0, 0x2000);
    EXPECT_EQ(neogeo_vram_data_read(0), 0x1234u);

    // Direct access merges byte lanes at the byte offset.
    neogeo_vram_write(0x4000, 0xff0000cd);
    EXPECT_EQ(neogeo_vram_read(0x4000), 0x12cdu);
}

TEST(NeogeoVideoStart, AllocationSetsTheRegistersAndStopReleasesTheWorkRam) {
    vram_modulo = 7;
    fix_from_board = 1;
    ASSERT_EQ(neogeo_video_alloc(), 0);
    EXPECT_EQ(vram_modulo, 1u);
    EXPECT_EQ(fix_from_board, 0);
    EXPECT_EQ(neogeo_palette_current, neogeo_palette_bank0);
    EXPECT_TRUE(std::all_of(neogeo_vram, neogeo_vram + NEOGEO_VRAM_WORDS, [](uint16_t w) { return w == 0; }));
    neogeo_board_fix_write(0, 0);
    EXPECT_EQ(fix_from_board, 1);
    neogeo_game_fix_write(0, 0);
    EXPECT_EQ(fix_from_board, 0);

    static uint8_t work[NEOGEO_WORK_RAM_SIZE];
    neogeo_work_ram = work; // stands for the block the driver init made
    neogeo_video_stop();
    EXPECT_EQ(neogeo_vram, nullptr);
    EXPECT_EQ(neogeo_palette_bank0, nullptr);
    EXPECT_EQ(neogeo_palette_bank1, nullptr);
    EXPECT_EQ(neogeo_work_ram, nullptr) << "the video stop ends the work RAM's life too";
}

// --- The board's video rows through the memory system ---

constexpr RomModule video_map_roms[] = {
    ROM_REGION(0x100000),
    ROM_REGION(0x40000, ROM_REGION_DISPOSE),
    ROM_REGION(0x400),
    ROM_REGION(0x400),
    ROM_REGION(0x20000),
    ROM_REGION(0x10000),
    ROM_END(),
};

TEST(NeogeoVideoMap, MainCpuReachesTheVideoRegisters) {
    // The memory machine makes its own game the running one; the test's are put back when it is gone.
    const GameEntry *saved_game = current_game;
    MachineSpec *saved_spec = current_spec;
    {
        MemoryMachine machine(
            {memory_cpu(CPU_68000, NEOGEO_REGION_MAINCPU, neogeo_read_map, neogeo_write_map)},
            {0x100000, 0x40000, 0x400, 0x400, 0x20000, 0x10000});
        GameEntry game = *current_game;
        game.rom = video_map_roms;
        game.input_ports = neogeo_input_ports;
        current_game = &game;
        active_machine->game = &game;
        ASSERT_EQ(machine.init(0), 1);
        neogeo_init_driver();
        ASSERT_EQ(neogeo_video_alloc(), 0);
        machine.use(0);

        bus24_write_word(0x3c0000, 0x7021); // the fix map, column 1, row 1
        bus24_write_word(0x3c0004, 0x0020); // next column
        bus24_write_word(0x3c0002, 0x1041);
        bus24_write_word(0x3c0002, 0x1042);
        EXPECT_EQ(neogeo_vram[0x7021], 0x1041);
        EXPECT_EQ(neogeo_vram[0x7041], 0x1042);
        EXPECT_EQ(bus24_read_word(0x3c0004), 0x0020u);
        bus24_write_word(0x3c0000, 0x7041);
        EXPECT_EQ(bus24_read_word(0x3c0000), 0x1042u);
        EXPECT_EQ(bus24_read_word(0x3c0002), 0x1042u);
        EXPECT_EQ(bus24_read_word(0x3c000a), 0x1042u);
        EXPECT_EQ(bus24_read_word(0x600000 + 0x7021 * 2), 0x1041u);
        bus24_write_byte(0x600000 + 0x7021 * 2 + 1, 0x99);
        EXPECT_EQ(neogeo_vram[0x7021], 0x1099);

        bus24_write_word(0x401ffe, 0x7fff);
        EXPECT_EQ(neogeo_palette_bank0[0xfff], 0x7fff);
        bus24_write_byte(0x3a000f, 0);
        EXPECT_EQ(neogeo_palette_current, neogeo_palette_bank1);
        bus24_write_byte(0x3a001f, 0);
        EXPECT_EQ(neogeo_palette_current, neogeo_palette_bank0);
        EXPECT_EQ(bus24_read_word(0x401ffe), 0x7fffu);
        bus24_write_byte(0x3a000b, 0);
        EXPECT_EQ(fix_from_board, 1);
        bus24_write_byte(0x3a001b, 0);
        EXPECT_EQ(fix_from_board, 0);

        neogeo_video_stop();
        EXPECT_EQ(neogeo_work_ram, nullptr);
    }
    current_game = active_machine->game = saved_game;
    current_spec = active_machine->spec = saved_spec;
}

// --- The in-place shuffle ---

TEST(NeogeoSpriteShuffle, MatchesAnOutOfPlaceInterleaveForEveryGroupShape) {
    // Block counts per region: powers of two, odd counts up to 13 and their multiples, and a larger odd one.
    const uint32_t counts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 24, 40, 56, 64, 72, 88, 104, 208, 15};
    for (uint32_t block : {64u, 32u})
        for (uint32_t n : counts) {
            std::vector<uint8_t> a(n * block), b(n * block);
            for (size_t i = 0; i < a.size(); i++) {
                a[i] = uint8_t(i * 7 + 1);
                b[i] = uint8_t(i * 13 + 5);
            }
            std::vector<uint8_t> whole;
            for (uint32_t k = 0; k < n; k++) {
                whole.insert(whole.end(), a.begin() + k * block, a.begin() + (k + 1) * block);
                whole.insert(whole.end(), b.begin() + k * block, b.begin() + (k + 1) * block);
            }
            neogeo_shuffle_sprite_blocks(a.data(), b.data(), n, block);
            EXPECT_TRUE(std::equal(a.begin(), a.end(), whole.begin())) << n << " blocks of " << block;
            EXPECT_TRUE(std::equal(b.begin(), b.end(), whole.begin() + a.size()))
                << n << " blocks of " << block;
        }
}

// --- Conversion and drawing ---

TEST(NeogeoSprites, BothRomLayoutsConvertToTheSamePicture) {
    for (const RomPlanes *planes : {&mvs_rom, &mgd2_rom}) {
        VideoScene scene({TileImage{}, lopsided}, 16, *planes);
        ASSERT_TRUE(scene.started());
        EXPECT_EQ(neogeo_sprite_tile_count, 2u);
        EXPECT_EQ(neogeo_sprite_pen_usage[0], 1u) << "a blank tile has only pen 0";
        EXPECT_EQ(neogeo_sprite_pen_usage[1], 0xffffu);
        EXPECT_EQ(scene.set().pen_usage, neogeo_sprite_pen_usage) << "set 2 carries the tiles' masks";
        scene.sprite(0, 0x0fff, 40, 1, 100);
        scene.tile(0, 0, 1, 0x0100);
        scene.refresh();
        for (int r = 0; r < 16; r++)
            for (int c = 0; c < 16; c++)
                ASSERT_EQ(scene.at(100 + c, 40 + r), shown(lopsided[r * 16 + c])) << r << "," << c;
        EXPECT_EQ(scene.at(99, 40), BACKDROP);
        EXPECT_EQ(scene.at(116, 40), BACKDROP);
        EXPECT_EQ(scene.at(100, 56), BACKDROP);
    }
}

TEST(NeogeoSprites, FlipsMirrorTheTile) {
    struct Case {
        uint16_t attr;
        bool flip_x, flip_y;
    };
    for (const Case &c : {Case{0x0100, false, false}, Case{0x0101, true, false}, Case{0x0102, false, true},
                          Case{0x0103, true, true}}) {
        VideoScene scene({lopsided});
        scene.sprite(0, 0x0fff, 20, 1, 50);
        scene.tile(0, 0, 0, c.attr);
        scene.refresh();
        for (int r = 0; r < 16; r++)
            for (int col = 0; col < 16; col++) {
                int sr = c.flip_y ? 15 - r : r, sc = c.flip_x ? 15 - col : col;
                ASSERT_EQ(scene.at(50 + col, 20 + r), shown(lopsided[sr * 16 + sc]))
                    << c.attr << " " << r << "," << col;
            }
    }
}

// The pens along row y from x for count pixels.
std::vector<uint16_t> row_of(const VideoScene &scene, int x, int y, int count) {
    std::vector<uint16_t> v;
    for (int i = 0; i < count; i++)
        v.push_back(scene.at(x + i, y));
    return v;
}
std::vector<uint16_t> column_of(const VideoScene &scene, int x, int y, int count) {
    std::vector<uint16_t> v;
    for (int i = 0; i < count; i++)
        v.push_back(scene.at(x, y + i));
    return v;
}
std::vector<uint16_t> pens_of(std::initializer_list<int> source, const TileImage &tile, bool by_col) {
    std::vector<uint16_t> v;
    for (int s : source)
        v.push_back(shown(by_col ? tile[s] : tile[s * 16]));
    return v;
}

TEST(NeogeoSprites, HalfShrinkDrawsNineColumnsThenEightAlongAChain) {
    VideoScene scene({by_column});
    scene.sprite(0, 0x07ff, 30, 1, 60);
    scene.sprite(1, 0x07ff, 0, 0, 0, true);
    scene.sprite(2, 0x07ff, 0, 0, 0, true);
    for (int i = 0; i < 3; i++)
        scene.tile(i, 0, 0, 0x0100);
    scene.refresh();
    auto first = pens_of({0, 1, 3, 5, 7, 9, 11, 13, 15}, by_column, true);
    auto next = pens_of({1, 3, 5, 7, 9, 11, 13, 15}, by_column, true);
    EXPECT_EQ(row_of(scene, 60, 30, 9), first);
    EXPECT_EQ(row_of(scene, 69, 30, 8), next) << "the chained sprite starts where the first one ended";
    EXPECT_EQ(row_of(scene, 77, 30, 8), next);
    EXPECT_EQ(scene.at(85, 30), BACKDROP);
    EXPECT_EQ(scene.at(60, 45), shown(1)) << "full height";
    EXPECT_EQ(scene.at(60, 46), BACKDROP);
}

TEST(NeogeoSprites, HalfZoomOverTwoTilesDrawsNineRowsThenEight) {
    VideoScene scene({by_row});
    scene.sprite(0, 0x0f7f, 50, 1, 80); // h 1 at zoom 0x7F reads two tiles
    scene.tile(0, 0, 0, 0x0100);
    scene.tile(0, 1, 0, 0x0100);
    scene.refresh();
    EXPECT_EQ(column_of(scene, 80, 50, 9), pens_of({0, 1, 3, 5, 7, 9, 11, 13, 15}, by_row, false));
    EXPECT_EQ(column_of(scene, 80, 59, 8), pens_of({1, 3, 5, 7, 9, 11, 13, 15}, by_row, false));
    EXPECT_EQ(scene.at(80, 67), BACKDROP);
    EXPECT_EQ(scene.at(80, 49), BACKDROP);
}

TEST(NeogeoSprites, HeightCodesDecideHowManyTilesAreRead) {
    // At zoom 0x0F the first tile shows two source rows and every later one a single row, so tile j > 0
    // lands on line y + 2 + (j - 1); only the listed tile has a palette.
    struct Case {
        int h;
        uint16_t shrink;
        int tile; // the one tile with a palette
        int line; // where it shows, or -1
    };
    const Case cases[] = {
        {33, 0x0f0f, 31, 16 + 2 + 30}, // 32 tiles whatever the zoom
        {33, 0x0fff, 5, 16 + 5 * 16},  // full size: 32 tiles too
        {1, 0x0f0f, 15, 16 + 2 + 14},  // (4096 / 16 + 15) >> 4 = 16 tiles
        {1, 0x0f0f, 16, -1},
        {0, 0x0fff, 0, -1}, // h 0 draws nothing
        {0, 0x0f0f, 0, -1},
    };
    for (const Case &c : cases) {
        VideoScene scene({make_tile([](int, int) { return 3; })});
        scene.sprite(0, c.shrink, 16, c.h, 40);
        scene.tile(0, c.tile, 0, 0x0200);
        scene.refresh();
        int drawn = -1;
        for (int y = 0; y < 224 && drawn < 0; y++)
            if (scene.at(40, y) != BACKDROP) drawn = y;
        EXPECT_EQ(drawn, c.line) << "h " << c.h << " shrink " << std::hex << c.shrink << " tile " << c.tile;
        if (drawn >= 0) {
            EXPECT_EQ(scene.at(40, drawn), shown(3, 2));
        }
    }
}

TEST(NeogeoSprites, AFullColumnOf32TilesWrapsFromTheBottomToTheTop) {
    // Height 32 at full size: tiles below line 223 move up by 512 lines, so tiles 19-31 show above the
    // column's start and 0-1 below it. Tile j has palette j + 1.
    for (int h : {32, 40}) {
        VideoScene scene({make_tile([](int, int) { return 1; })});
        scene.sprite(0, 0x0fff, 200, h, 60);
        for (int j = 0; j < 32; j++)
            scene.tile(0, j, 0, uint16_t((j + 1) << 8));
        scene.refresh();
        struct Line {
            int y, tile;
        };
        for (const Line &l : {Line{0, 19}, Line{7, 19}, Line{8, 20}, Line{184, 31}, Line{199, 31},
                              Line{200, 0}, Line{216, 1}, Line{223, 1}})
            EXPECT_EQ(scene.at(60, l.y), shown(1, l.tile + 1)) << "h " << h << " line " << l.y;
    }
}

TEST(NeogeoSprites, PositionsAtTheLeftEdgeUseTheMarginOrVanish) {
    VideoScene scene({by_column});
    scene.sprite(0, 0x0fff, 10, 1, 496); // x word 0xF800: x = -16, not drawn at all
    scene.tile(0, 0, 0, 0x0100);
    scene.sprite(1, 0x0fff, 40, 1, 505); // x = -7: seven columns in the margin
    scene.tile(1, 0, 0, 0x0100);
    scene.refresh();
    EXPECT_EQ(neogeo_vram[NEOGEO_X_WORDS], 0xf800);
    for (int x = -8; x < 16; x++)
        EXPECT_EQ(scene.at(x, 10), BACKDROP) << x;
    EXPECT_EQ(scene.at(-8, 40), BACKDROP);
    for (int c = 0; c < 16; c++)
        EXPECT_EQ(scene.at(-7 + c, 40), shown(by_column[c])) << c;
    EXPECT_EQ(scene.at(9, 40), BACKDROP);
}

TEST(NeogeoSprites, PositionsOffTheRightOrBottomAreNotDrawn) {
    VideoScene scene({by_column});
    scene.sprite(0, 0x0fff, 10, 1, 312);
    scene.tile(0, 0, 0, 0x0100);
    scene.sprite(1, 0x0fff, 224, 1, 100);
    scene.tile(1, 0, 0, 0x0100);
    scene.sprite(2, 0x0fff, 216, 1, 200); // half on the screen: lines 216-223 only
    scene.tile(2, 0, 0, 0x0100);
    scene.refresh();
    for (int x = 300; x < 328; x++)
        EXPECT_EQ(scene.at(x, 10), BACKDROP) << x;
    for (int y = 216; y < 256; y++) {
        EXPECT_EQ(scene.at(100, y), BACKDROP) << y;
        EXPECT_EQ(scene.at(200, y), y < 224 ? shown(1) : BACKDROP) << y;
    }
}

TEST(NeogeoSprites, AutoAnimationReplacesTheLowBitsOfTheCode) {
    std::vector<TileImage> tiles;
    for (int t = 0; t < 32; t++)
        tiles.push_back(make_tile([t](int, int) { return 1 + t % 15; }));
    struct Case {
        uint16_t code, attr;
        uint32_t counter;
        int tile;
    };
    const Case cases[] = {
        {0x10, 0x0108, 5, 0x15},                          // over 8 tiles
        {0x16, 0x0108, 3, 0x11},                          // (0x16 + 3) & 7 = 1
        {0x10, 0x0104, 5, 0x11},                          // over 4 tiles
        {0x12, 0x0104, 3, 0x11}, {0x12, 0x010c, 3, 0x15}, // 8 wins over 4
        {0x12, 0x0100, 3, 0x12},                          // no animation
    };
    for (const Case &c : cases) {
        VideoScene scene(tiles);
        animation_counter = c.counter;
        scene.sprite(0, 0x0fff, 30, 1, 30);
        scene.tile(0, 0, c.code, c.attr);
        scene.refresh();
        EXPECT_EQ(scene.at(35, 35), shown(1 + c.tile % 15)) << std::hex << c.code << " " << c.attr;
    }
}

TEST(NeogeoSprites, AttributeBitFourReachesTilesAbove0x10000OnlyWhenThereAreThatMany) {
    for (uint32_t count : {0x10000u, 0x10002u}) {
        std::vector<TileImage> tiles(count);
        tiles[1] = make_tile([](int, int) { return 2; });
        if (count > 0x10001) tiles[0x10001] = make_tile([](int, int) { return 9; });
        VideoScene scene(tiles);
        EXPECT_EQ(high_tile_code, count > 0x10000 ? 1 : 0);
        scene.sprite(0, 0x0fff, 30, 1, 30);
        scene.tile(0, 0, 1, 0x0110); // attribute bit 4
        scene.refresh();
        EXPECT_EQ(scene.at(30, 30), shown(count > 0x10000 ? 9 : 2)) << std::hex << count;
        scene.tile(0, 0, 1, 0x0100);
        scene.refresh();
        EXPECT_EQ(scene.at(30, 30), shown(2)) << std::hex << count;
    }
}

TEST(NeogeoSprites, QuirkSevenCountsTwoShrinkWordsAsFullSize) {
    for (int quirk : {-1, 7})
        for (uint16_t shrink : {uint16_t(0x0000), uint16_t(0x147f)}) {
            VideoScene scene({by_column});
            neogeo_game_quirk = quirk;
            scene.sprite(0, shrink, 30, 1, 30);
            scene.tile(0, 0, 0, 0x0100);
            scene.refresh();
            int width = 0;
            for (int x = 30; x < 50; x++)
                width += scene.at(x, 30) != BACKDROP;
            EXPECT_EQ(width, quirk == 7 ? 16 : shrink == 0 ? 2 : 6) << quirk << " " << std::hex << shrink;
            neogeo_game_quirk = -1;
        }
}

TEST(NeogeoSprites, EightBitScreensGetTheLowByteOfThePen) {
    VideoScene scene({by_column}, 8);
    scene.sprite(0, 0x0fff, 30, 1, 30);
    scene.tile(0, 0, 0, 0x2300); // palette 0x23: pens 0x230 + p
    scene.refresh();
    EXPECT_EQ(scene.at(30, 30), 0x31);
    EXPECT_EQ(scene.at(31, 30), 0x32);
    EXPECT_EQ(scene.at(29, 30), BACKDROP & 0xff);
}

TEST(NeogeoSprites, EmptySpriteRegionDrawsNothingAndDividesByNothing) {
    VideoScene scene({});
    ASSERT_TRUE(scene.started());
    EXPECT_EQ(neogeo_sprite_tile_count, 0u);
    scene.sprite(0, 0x0fff, 30, 1, 30);
    scene.tile(0, 0, 5, 0x0100);
    scene.refresh();
    EXPECT_EQ(scene.at(30, 30), BACKDROP);
    neogeo_draw_sprite_tile16(scene.bitmap().get(), &scene.set(), 5, 1, 0, 0, 30, 30, 16, 16, nullptr);
    EXPECT_EQ(scene.at(30, 30), BACKDROP);
}

TEST(NeogeoSprites, AnOddTileCountNeverReadsPastTheSecondRegion) {
    // Three tiles: 192 bytes a region, tiles 1 and 2 would lie at 0 and 128 of the second region.
    VideoScene scene({by_column, by_column, by_column}, 16, mvs_rom, false);
    ASSERT_EQ(neogeo_sprite_tile_count, 3u);
    EXPECT_NE(neogeo_sprite_pen_usage[1], 0u);
    EXPECT_EQ(neogeo_sprite_pen_usage[2], 0u) << "its bytes are not all there: never drawn";
    scene.sprite(0, 0x0fff, 30, 2, 30);
    scene.tile(0, 0, 1, 0x0100);
    scene.tile(0, 1, 2, 0x0100);
    scene.refresh();
    EXPECT_NE(scene.at(30, 30), BACKDROP) << "tile 1 lies inside the second region";
    EXPECT_EQ(scene.at(30, 46), BACKDROP);
}

TEST(NeogeoSprites, UsageCollectsThePensOfShownTilesPerPalette) {
    VideoScene scene({make_tile([](int r, int) { return r < 8 ? 0 : 5; }), by_column});
    scene.sprite(0, 0x0fff, 30, 2, 30);
    scene.tile(0, 0, 0, 0x0700);
    scene.tile(0, 1, 1, 0x0900);
    scene.sprite(1, 0x0fff, 30, 1, 320); // off the right edge: not counted
    scene.tile(1, 0, 1, 0x0a00);
    uint32_t fix[16], sprites[256];
    neogeo_collect_palette_usage(fix, sprites);
    EXPECT_EQ(sprites[7], 0x21u);
    EXPECT_EQ(sprites[9], 0xfffeu);
    EXPECT_EQ(sprites[10], 0u);
    EXPECT_EQ(std::count(fix, fix + 16, 0u), 16) << "no fix characters decoded here";
}

// --- With the palette manager and decoded fix characters, as a run has them ---

// A character of the fix layout from its 8 x 8 pens: bytes 16-23 pixels 0 and 1, 24-31 pixels 2 and 3,
// 0-7 pixels 4 and 5, 8-15 pixels 6 and 7, the left one of a pair in the low nibble.
void put_fix_char(uint8_t *data, int code, const std::function<int(int x, int y)> &pen) {
    static const int column_bytes[4] = {16, 24, 0, 8};
    uint8_t *c = data + code * 32;
    for (int y = 0; y < 8; y++)
        for (int pair = 0; pair < 4; pair++)
            c[column_bytes[pair] + y] = uint8_t(pen(2 * pair, y) | pen(2 * pair + 1, y) << 4);
}

class NeogeoVideoPicture : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_game_ = current_game;
        saved_spec_ = current_spec;
        spec_ = neogeo_mvs_machine;
        game_ = {};
        game_.machine = &spec_;
        current_spec = active_machine->spec = &spec_;
        current_game = active_machine->game = &game_;
        active_machine->orientation = 0;
        screen_ = osd_alloc_bitmap(320, 256, 8);
        active_machine->screen_bitmap = screen_;
        ASSERT_EQ(palette_alloc_tables(), 0);
        palette_setup();
        // Two fix sets, the game's and the board's, and a blank sprite set.
        fix_game_.assign(0x20000, 0);
        fix_board_.assign(0x20000, 0);
        put_fix_char(fix_game_.data(), 0x41, [](int x, int y) { return y % 2 == 0 ? x + 1 : 0; });
        put_fix_char(fix_board_.data(), 0x41, [](int, int) { return 9; });
        put_fix_char(fix_game_.data(), 0x42, [](int, int) { return 0; }); // only pen 0: skipped
        for (int i = 0; i < 2; i++) {
            GfxSet *set = decode_gfx_set(i == 0 ? fix_game_.data() : fix_board_.data(), &neogeo_fix_layout);
            ASSERT_NE(set, nullptr);
            set->colortable = active_machine->color_table;
            set->color_codes = 16;
            active_machine->gfx[i] = set;
        }
        active_machine->gfx[2] = nullptr;
        ASSERT_EQ(neogeo_video_alloc(), 0);
    }
    void TearDown() override {
        neogeo_video_stop();
        for (int i = 0; i < 2; i++) {
            free_gfx_set(active_machine->gfx[i]);
            active_machine->gfx[i] = nullptr;
        }
        palette_free_tables();
        active_machine->screen_bitmap = nullptr;
        osd_free_bitmap(screen_);
        current_spec = active_machine->spec = saved_spec_;
        current_game = active_machine->game = saved_game_;
    }
    std::array<int, 3> shown(int x, int y) const {
        uint8_t rgb[3];
        osd_get_pen_rgb(screen_->line[y][x], &rgb[0], &rgb[1], &rgb[2]);
        return {rgb[0], rgb[1], rgb[2]};
    }
    static std::array<int, 3> decoded(uint16_t word) {
        uint8_t rgb[3];
        neogeo_decode_palette_word(word, rgb);
        return {rgb[0], rgb[1], rgb[2]};
    }
    void colour(int n, uint16_t word) { neogeo_paletteram_write(uint32_t(n * 2), word); }
    void fix(int c, int r, uint16_t word) { neogeo_vram[NEOGEO_FIX_MAP + c * 32 + r] = word; }
    void refresh() { neogeo_video_refresh(screen_, 1); }

    EmuBitmap *screen_ = nullptr;

  private:
    MachineSpec spec_;
    GameEntry game_;
    const GameEntry *saved_game_;
    MachineSpec *saved_spec_;
    std::vector<uint8_t> fix_game_, fix_board_;
};

TEST_F(NeogeoVideoPicture, FixCharactersShowTheirPaletteOverTheBackdrop) {
    colour(4095, 0x0003);
    for (int p = 1; p <= 8; p++)
        colour(0x30 + p, uint16_t(0x0100 * p + 0x0011));
    fix(5, 4, 0x3041);  // palette 3, character 0x41, at x 40, y 16
    fix(6, 4, 0x3042);  // a character of pen 0 only
    fix(0, 10, 0x3041); // column 0 and rows 0, 1 and 30 are not shown
    fix(7, 1, 0x3041);
    fix(7, 30, 0x3041);
    refresh();
    for (int x = 0; x < 8; x++) {
        EXPECT_EQ(shown(40 + x, 16), decoded(uint16_t(0x0100 * (x + 1) + 0x0011))) << x;
        EXPECT_EQ(shown(40 + x, 17), decoded(0x0003)) << "pen 0 shows the backdrop";
        EXPECT_EQ(shown(48 + x, 16), decoded(0x0003));
    }
    EXPECT_EQ(shown(8, 64), decoded(0x0003)) << "the visible area starts at column 1";
    EXPECT_EQ(shown(56, 0), decoded(0x0003)) << "row 2 is the top line";
    EXPECT_EQ(shown(56, 223), decoded(0x0003));

    // The board's characters instead of the game's.
    colour(0x39, 0x7fff);
    neogeo_board_fix_write(0, 0);
    refresh();
    EXPECT_EQ(shown(40, 17), decoded(0x7fff));
}

TEST_F(NeogeoVideoPicture, ABankSwitchDecodesTheNewBankOnceAtTheNextRefresh) {
    fix(5, 4, 0x3041);
    colour(0x31, 0x4f00);
    refresh();
    EXPECT_EQ(shown(40, 16), decoded(0x4f00));
    neogeo_palette_bank1_write(0, 0);
    colour(0x31, 0x20f0); // bank 1's word
    refresh();
    EXPECT_EQ(shown(40, 16), decoded(0x20f0));
    neogeo_palette_bank0_write(0, 0);
    refresh();
    EXPECT_EQ(shown(40, 16), decoded(0x4f00)) << "back to bank 0's word";
    // A word changed behind the palette's back shows only when a bank switch decodes the bank again;
    // selecting the current bank again does not.
    neogeo_palette_bank0[0x31] = 0x100f;
    neogeo_palette_bank0_write(0, 0);
    refresh();
    EXPECT_EQ(shown(40, 16), decoded(0x4f00));
    neogeo_palette_bank1_write(0, 0);
    neogeo_palette_bank0_write(0, 0);
    refresh();
    EXPECT_EQ(shown(40, 16), decoded(0x100f));
}

TEST(NeogeoRaster, PartialRefreshDrawsUpToTheLineAndTheFrameEndDrawsTheRest) {
    LogCapture log;
    VideoScene scene({make_tile([](int, int) { return 4; })});
    scene.sprite(0, 0x0fff, 0, 14, 100); // 14 tiles: lines 0-223
    for (int j = 0; j < 14; j++)
        scene.tile(0, j, 0, 0x0100);
    next_refresh_line = 0;
    neogeo_partial_refresh(scene.bitmap().get(), 99);
    EXPECT_EQ(next_refresh_line, 100);
    for (int j = 0; j < 14; j++)
        scene.tile(0, j, 0, 0x0200);
    neogeo_raster_video_refresh(scene.bitmap().get(), 0);
    EXPECT_EQ(next_refresh_line, 0);
    EXPECT_EQ(scene.at(100, 0), shown(4, 1));
    EXPECT_EQ(scene.at(100, 99), shown(4, 1));
    EXPECT_EQ(scene.at(100, 100), shown(4, 2));
    EXPECT_EQ(scene.at(100, 223), shown(4, 2));
    EXPECT_EQ(log.count("refresh 0-99\n"), 1);
    EXPECT_EQ(log.count("REFRESH 100-223\n"), 1);

    // A line below the picture draws what is left and nothing twice.
    log.clear();
    neogeo_partial_refresh(scene.bitmap().get(), 150);
    neogeo_partial_refresh(scene.bitmap().get(), 300);
    neogeo_raster_video_refresh(scene.bitmap().get(), 0);
    EXPECT_EQ(log.count("refresh 0-150\n"), 1);
    EXPECT_EQ(log.count("refresh 151-223\n"), 1);
    EXPECT_EQ(log.count("REFRESH"), 0);
}

} // namespace

// --- The demo cartridge's test screen, as the cartridge leaves it in video RAM ---

namespace demo {

uint16_t fix(const FixtureResult &r, int c, int row) {
    return r.vram[NEOGEO_FIX_MAP + c * 32 + row];
}
int sprite_x(const FixtureResult &r, int i) {
    return r.vram[NEOGEO_X_WORDS + i] >> 7;
}

} // namespace demo

TEST(NeogeoDemo, CartridgeBuildsItsTestScreenAndMovesItEachFrame) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("neogeo_demo_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    FixtureRunner runner(dir.string());
    FixtureResult early = runner.run("ttbb", 20);
    FixtureResult late = runner.run("ttbb", 60);
    fs::remove_all(dir);
    ASSERT_EQ(early.status, 0);
    ASSERT_EQ(late.status, 0);
    ASSERT_EQ(late.vram.size(), NEOGEO_VRAM_WORDS);

    const char title[] = "Z.A.R.V. NEO GEO TEST SCREEN";
    for (size_t i = 0; i + 1 < sizeof title; i++)
        ASSERT_EQ(demo::fix(late, 5 + int(i), 4), uint16_t(title[i])) << i;
    for (int p = 1; p <= 15; p++)
        EXPECT_EQ(demo::fix(late, 11 + p, 24), uint16_t(p << 12 | 1)) << "bar block " << p;
    EXPECT_EQ(late.palette[4095], 0x0003) << "the backdrop colour";
    EXPECT_EQ(late.palette[1], 0x7fff);
    EXPECT_EQ(late.palette[0x201], 0x7fff);

    // The mover steps one pixel a frame; the chain shares one shrink word that steps every 8 frames.
    uint32_t frames_early = early.longword(0x10f00a), frames_late = late.longword(0x10f00a);
    EXPECT_EQ(demo::sprite_x(late, 1) - demo::sprite_x(early, 1), int(frames_late - frames_early));
    EXPECT_EQ(late.vram[NEOGEO_Y_WORDS + 3], 0x40) << "sprite 3 chained";
    EXPECT_EQ(late.vram[NEOGEO_SHRINK_WORDS + 2], late.vram[NEOGEO_SHRINK_WORDS + 4]);
    EXPECT_NE(late.vram[NEOGEO_SHRINK_WORDS + 2], early.vram[NEOGEO_SHRINK_WORDS + 2]);
    EXPECT_EQ(late.vram[5 * 64 + 1], 0x2004) << "sprite 5 animates over four tiles";
}

// --- The demo cartridge's test screen as a run draws it ---

// Points of the test screen (screen bitmap coordinates) and the palette words they show.
struct ScreenPoint {
    int x, y;
    uint16_t word;
    const char *what;
};
const ScreenPoint demo_points[] = {
    {8, 0, 0x0003, "backdrop"},
    {40, 16, 0x0003, "left of the title's Z"},
    {41, 16, 0x7fff, "the title's Z"},
    {12 * 8 + 4, 180, 0x4f00, "bar block 1"},
    {14 * 8 + 4, 180, 0x6ff0, "bar block 3"},
    {26 * 8 + 4, 180, 0x7444, "bar block 15"},
    {264, 48, 0x30ff, "the animated sprite's top row"},
    {279, 48, 0x30ff, "the animated sprite's top row"},
    {167, 103, 0x6ff0, "the ball"},
};

TEST(NeogeoDemo, HeadlessScreenShowsTheTestScreen) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("neogeo_demo_screen_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    FixtureRunner runner(dir.string());
    FixtureResult r = runner.run("ttbb", 60);
    fs::remove_all(dir);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.screen_width, 320) << "no screen bitmap";
    for (const ScreenPoint &p : demo_points) {
        const uint8_t *rgb = &r.screen_rgb[(size_t(p.y) * r.screen_width + p.x) * 3];
        EXPECT_EQ((std::array<int, 3>{rgb[0], rgb[1], rgb[2]}), palette_rgb(p.word)) << p.what;
    }
}

TEST(NeogeoDemoWindow, TheProgramShowsTheTestScreenInARealWindow) {
    if (std::system("command -v xvfb-run > /dev/null 2>&1 && command -v xwd > /dev/null 2>&1 && command -v "
                    "xdotool > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run, xwd and xdotool are needed";
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("neogeo_window_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(NEOGEO_FIXTURE_DIR "/neogeo.drv", dir / "neogeo.drv");
    test_files::write_returning_user_settings(dir.string(), "ttbb");
    // The program runs the demo in a directory of its own, with colours as the palette gives them (gamma
    // 1); once its window shows, a key passes the game information, and a few seconds later the X screen
    // is grabbed and the program is told to end.
    const std::string key = test_files::START_UP_KEY;
    const std::string script =
        "cd '" + dir.string() + "' && xvfb-run -a -s '-screen 0 800x600x24' sh -c '" + ZARV_PROGRAM +
        " ttbb -gamma 1.0 -rompath " NEOGEO_FIXTURE_DIR "/roms > run.log 2>&1 & p=$!; "
        "w=$(timeout 30 xdotool search --sync --onlyvisible --name zarv | head -1); "
        "xdotool windowfocus --sync $w; xdotool keydown " +
        key + "; sleep 0.3; xdotool keyup " + key +
        "; sleep 6; "
        "xwd -root -silent | xwdtopnm > shot.ppm 2> /dev/null; kill $p; wait $p; true' "
        "< /dev/null > xvfb.log 2>&1";
    EXPECT_EQ(std::system(script.c_str()), 0);
    Picture shot;
    ASSERT_TRUE(read_ppm((dir / "shot.ppm").string(), shot)) << "no screen grab";

    // Where the picture lies and at what scale: the backdrop colour fills the visible area, 304 x 224
    // (whose last line may be followed by a scanline's dark one).
    const auto backdrop = palette_rgb(0x0003);
    int left = shot.width, top = shot.height, right = -1, bottom = -1;
    for (int y = 0; y < shot.height; y++)
        for (int x = 0; x < shot.width; x++)
            if (near(shot.at(x, y), backdrop)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "no backdrop on the X screen";
    const int scale = (right - left + 1) / 304;
    ASSERT_GE(scale, 1);
    EXPECT_EQ(right - left + 1, 304 * scale);
    EXPECT_EQ((bottom - top) / scale + 1, 224);
    for (const ScreenPoint &p : demo_points) {
        const auto seen = shot.at(left + (p.x - 8) * scale, top + p.y * scale);
        EXPECT_TRUE(near(seen, palette_rgb(p.word)))
            << p.what << ": " << seen[0] << "," << seen[1] << "," << seen[2];
    }
    fs::remove_all(dir);
}

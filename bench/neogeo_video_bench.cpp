// One Neo Geo picture drawn from video RAM into a 320 x 256 screen bitmap, at the worst load the hardware
// allows (381 full-width sprites, at most 96 on a line, the fix layer full) and at a typical load (fix
// layer full, 40 sprites), beside a plain copy of the screen bitmap for scale. The fix layer is drawn with
// text-like characters and with characters that cover every pixel.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "driver.h"
#include "drivers/neogeo.h"
#include "drivers/neogeo_video.h"
#include "osdepend.h"
#include "palette.h"

namespace {

// A running machine with 512 opaque sprite tiles, a colour table and a 16-bit screen with margins.
class Scene {
  public:
    // text: the fix characters are text-like strokes of one pen over pen 0; else every pixel shows (pens
    // 1-15 with a sprinkling of pen 0).
    Scene(int depth, bool text) : bytes_(depth / 8) {
        saved_ = *active_machine;
        saved_spec_ = current_spec;
        spec_ = neogeo_mvs_machine;
        current_spec = active_machine->spec = &spec_;
        for (int i = 0; i < MAX_MEMORY_REGIONS; i++) {
            active_machine->memory_region[i] = nullptr;
            active_machine->memory_region_length[i] = 0;
        }
        constexpr int TILES = 512;
        for (int r : {NEOGEO_REGION_SPRITES_A, NEOGEO_REGION_SPRITES_B}) {
            auto &block = regions_[r - NEOGEO_REGION_SPRITES_A];
            block.resize(TILES * 64);
            for (size_t i = 0; i < block.size(); i++)
                block[i] = uint8_t(0x5a ^ (i * 37));
            active_machine->memory_region[r] = block.data();
            active_machine->memory_region_length[r] = int(block.size());
        }
        for (int i = 0; i < 4096; i++)
            colortable_[i] = uint16_t(i);
        set_ = {16, 16, nullptr, 20, 16, colortable_, 256, placeholder_};
        for (GfxSet *&g : active_machine->gfx)
            g = nullptr;
        active_machine->gfx[2] = &set_;
        // The game's fix characters, 4096 of them.
        fix_data_.resize(0x20000);
        for (size_t i = 0; i < fix_data_.size(); i++) {
            const uint32_t h = uint32_t(i) * 2654435761u;
            const uint8_t pen = uint8_t(1 + (i / 32) % 15);
            fix_data_[i] = text
                               ? uint8_t(((h >> 13) % 3 == 0 ? pen : 0) | ((h >> 17) % 3 == 0 ? pen << 4 : 0))
                               : uint8_t(0x11 + (i * 0x35) % 0xee);
        }
        active_machine->orientation = 0;
        fix_ = decode_gfx_set(fix_data_.data(), &neogeo_fix_layout);
        if (fix_ != nullptr) {
            fix_->colortable = colortable_;
            fix_->color_codes = 16;
        }
        active_machine->gfx[0] = fix_;

        const int stride = (320 + 16) * bytes_;
        block_.assign(size_t(stride) * (256 + 16), 0);
        lines_.resize(256);
        for (int y = 0; y < 256; y++)
            lines_[y] = block_.data() + size_t(y + 8) * stride + 8 * bytes_;
        bitmap_ = {320, 256, depth, block_.data(), lines_.data()};
        active_machine->screen_bitmap = &bitmap_;
        ok_ = fix_ != nullptr && neogeo_video_start() == 0;
        if (!ok_) return;
        // The fix layer full: a character in every shown cell.
        for (int c = 0; c < 40; c++)
            for (int r = 0; r < 32; r++)
                neogeo_vram[NEOGEO_FIX_MAP + c * 32 + r] = uint16_t(0x1000 | ((c + r) & 0xff));
    }
    ~Scene() {
        neogeo_video_stop();
        free_gfx_set(fix_);
        *active_machine = saved_;
        current_spec = saved_spec_;
    }
    bool ok() const { return ok_; }
    // A column of h full-size tiles at x, y with tile codes from `code`.
    void sprite(int i, int x, int y, int h, int code) {
        neogeo_vram[NEOGEO_SHRINK_WORDS + i] = 0x0fff;
        neogeo_vram[NEOGEO_Y_WORDS + i] = uint16_t(((496 - y) & 0x1ff) << 7 | h);
        neogeo_vram[NEOGEO_X_WORDS + i] = uint16_t((x & 0x1ff) << 7);
        for (int j = 0; j < h; j++) {
            neogeo_vram[i * 64 + 2 * j] = uint16_t(code + j);
            neogeo_vram[i * 64 + 2 * j + 1] = uint16_t((1 + (i + j) % 200) << 8);
        }
    }
    EmuBitmap *bitmap() { return &bitmap_; }
    size_t screen_bytes() const { return block_.size(); }
    const uint8_t *screen() const { return block_.data(); }

  private:
    int bytes_;
    ActiveMachine saved_;
    MachineSpec *saved_spec_;
    MachineSpec spec_;
    std::vector<uint8_t> regions_[2];
    uint16_t colortable_[4096];
    uint32_t placeholder_[20] = {};
    GfxSet set_;
    std::vector<uint8_t> fix_data_;
    GfxSet *fix_ = nullptr;
    std::vector<uint8_t> block_;
    std::vector<uint8_t *> lines_;
    EmuBitmap bitmap_;
    bool ok_ = false;
};

void draw_frames(benchmark::State &state, Scene &scene) {
    if (!scene.ok()) {
        state.SkipWithError("the video did not start");
        return;
    }
    for (auto _ : state) {
        neogeo_video_refresh(scene.bitmap(), 1);
        benchmark::ClobberMemory();
    }
}

// 381 sprites of three full-size tiles in four bands 56 lines apart: 96 sprites (96 x 16 = 1536 pixels)
// on each line of a band, and every sprite's 48 lines drawn.
void BM_NeogeoFrameWorstLoad(benchmark::State &state) {
    Scene scene(int(state.range(0)), state.range(1) != 0);
    if (scene.ok())
        for (int i = 0; i < 381; i++) {
            const int band = i / 96, k = i % 96;
            scene.sprite(i, (k * 3) % 304, band * 56, 3, (i * 3) % 500);
        }
    draw_frames(state, scene);
}

// 40 sprites of two tiles spread over the screen.
void BM_NeogeoFrameTypical(benchmark::State &state) {
    Scene scene(int(state.range(0)), state.range(1) != 0);
    if (scene.ok())
        for (int i = 0; i < 40; i++)
            scene.sprite(i, 8 + (i * 37) % 288, (i * 53) % 192, 2, (i * 2) % 500);
    draw_frames(state, scene);
}

// For scale: one copy of the whole screen bitmap.
void BM_ScreenBitmapMemcpy(benchmark::State &state) {
    Scene scene(int(state.range(0)), true);
    std::vector<uint8_t> copy(scene.screen_bytes());
    for (auto _ : state) {
        std::memcpy(copy.data(), scene.screen(), copy.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(copy.size()));
}

// Arguments: screen depth; fix characters as text (1) or opaque throughout (0).
BENCHMARK(BM_NeogeoFrameWorstLoad)->ArgsProduct({{16, 8}, {1, 0}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NeogeoFrameTypical)->ArgsProduct({{16, 8}, {1, 0}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenBitmapMemcpy)->Arg(16)->Unit(benchmark::kMicrosecond);

} // namespace

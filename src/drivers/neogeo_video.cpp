// The Neo Geo video hardware: palette banks, video RAM and its registers, the in-place conversion of the
// sprite regions at video start, the sprite and fix-layer walk of each refresh and the sprite tile
// drawers. Owns the palette banks and the video RAM, and the work RAM's release at video stop.
#include "drivers/neogeo_video.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drivers/neogeo.h"
#include "errorlog.h"
#include "machine.h"
#include "palette.h"

uint16_t *neogeo_palette_bank0 = nullptr;
uint16_t *neogeo_palette_bank1 = nullptr;
uint16_t *neogeo_palette_current = nullptr;
int palette_bank1_selected = 0;
int palette_redecode_pending = 0;

uint16_t *neogeo_vram = nullptr;
uint32_t vram_address = 0;
uint32_t vram_modulo = 1;
int fix_from_board = 0;

uint32_t neogeo_sprite_tile_count = 0;
int high_tile_code = 0;
int very_high_tile_code = 0;
int very_very_high_tile_code = 0;
uint8_t sprite_column_table[16];
uint8_t sprite_row_table[17];
const uint8_t full_row_table[17] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
int next_refresh_line = 0;
uint32_t *neogeo_sprite_pen_usage = nullptr;

namespace {

constexpr uint32_t PALETTE_COLORS = 4096;
constexpr uint32_t TILE_BYTES = 128; // 16 rows of 8 bytes after conversion
constexpr int SCREEN_LINES = 224;    // a tile from this line down is off the picture
constexpr int SPRITE_RIGHT = 312;    // a sprite from this x on is off the picture

// The sprite tiles after conversion: tiles below half the count in region 2, the rest in region 3.
const uint8_t *sprite_tiles_a = nullptr;
const uint8_t *sprite_tiles_b = nullptr;

// Set 2 arrives from the graphics decoding with pen usage for its placeholder elements; the sprite tiles'
// masks stand in for it while the video runs, and the set gets its own back at video stop, so that the
// set's release frees what the set allocated.
uint32_t *placeholder_pen_usage = nullptr;
GfxSet *sprite_set_lent = nullptr;

uint32_t merge_word(uint16_t old_value, uint32_t data) {
    return ((old_value & (data >> 16)) | data) & 0xffff;
}

void free_video_memory() {
    std::free(neogeo_palette_bank0);
    std::free(neogeo_palette_bank1);
    std::free(neogeo_vram);
    neogeo_palette_bank0 = neogeo_palette_bank1 = neogeo_palette_current = nullptr;
    neogeo_vram = nullptr;
    neogeo_free_work_ram();
}

void release_sprite_pen_usage() {
    if (sprite_set_lent != nullptr) {
        sprite_set_lent->pen_usage = placeholder_pen_usage;
        sprite_set_lent = nullptr;
    }
    placeholder_pen_usage = nullptr;
    std::free(neogeo_sprite_pen_usage);
    neogeo_sprite_pen_usage = nullptr;
}

// --- The in-place shuffle of the two sprite regions ---

// The blocks of region a followed by those of region b.
struct BlockSequence {
    uint8_t *a, *b;
    uint32_t blocks; // in each region
    uint32_t size;
    uint8_t *at(uint32_t i) const {
        return i < blocks ? a + size_t(i) * size : b + size_t(i - blocks) * size;
    }
    // Blocks from i on that lie one after the other in the same region.
    uint32_t run(uint32_t i) const { return i < blocks ? blocks - i : 2 * blocks - i; }
};

void swap_blocks(const BlockSequence &s, uint32_t i, uint32_t j, uint32_t count) {
    while (count > 0) {
        uint32_t n = std::min({count, s.run(i), s.run(j)});
        std::swap_ranges(s.at(i), s.at(i) + size_t(n) * s.size, s.at(j));
        i += n;
        j += n;
        count -= n;
    }
}

// Odd groups are at most 13 blocks a part in the region sizes that games use (0x180000, 0x280000,
// 0x700000, 0xD00000 bytes); larger ones get a scratch area of their own size.
constexpr uint32_t SMALL_ODD_GROUP = 13;
uint8_t odd_group_scratch[2 * SMALL_ODD_GROUP * 64];

// Blocks first .. first + 2n - 1, n of the A part then n of the B part, into A0 B0 A1 B1 ...
void shuffle_group(const BlockSequence &s, uint32_t first, uint32_t n) {
    if (n <= 1) return;
    if (n % 2 == 0) {
        uint32_t half = n / 2;
        swap_blocks(s, first + half, first + n, half);
        shuffle_group(s, first, half);
        shuffle_group(s, first + n, half);
        return;
    }
    std::vector<uint8_t> large;
    uint8_t *scratch = odd_group_scratch;
    if (n > SMALL_ODD_GROUP || s.size > 64) {
        logerror("sprite re-ordering: group of %u blocks needs a scratch area of its own\n", n);
        large.resize(size_t(2) * n * s.size);
        scratch = large.data();
    }
    for (uint32_t k = 0; k < 2 * n; k++)
        std::memcpy(scratch + size_t(k) * s.size, s.at(first + k), s.size);
    for (uint32_t k = 0; k < n; k++) {
        std::memcpy(s.at(first + 2 * k), scratch + size_t(k) * s.size, s.size);
        std::memcpy(s.at(first + 2 * k + 1), scratch + size_t(n + k) * s.size, s.size);
    }
}

// --- Conversion into 4-bit pixels ---

// Source bytes of the four planes of pixel k and of pixel k + 8 in row r: base offsets and the step per row.
struct PlaneBytes {
    uint8_t left[4];  // pixel k (0-7)
    uint8_t right[4]; // pixel k + 8
    uint8_t row_step;
};
constexpr PlaneBytes mvs_planes = {{0x20, 0x21, 0x60, 0x61}, {0x00, 0x01, 0x40, 0x41}, 2};
constexpr PlaneBytes mgd2_planes = {{0x10, 0x30, 0x50, 0x70}, {0x00, 0x20, 0x40, 0x60}, 1};

uint32_t convert_tile(uint8_t *tile, const PlaneBytes &planes) {
    uint8_t src[TILE_BYTES];
    std::memcpy(src, tile, TILE_BYTES);
    uint32_t usage = 0;
    for (int r = 0; r < 16; r++) {
        const int o = r * planes.row_step;
        const uint8_t l0 = src[planes.left[0] + o], l1 = src[planes.left[1] + o],
                      l2 = src[planes.left[2] + o], l3 = src[planes.left[3] + o];
        const uint8_t r0 = src[planes.right[0] + o], r1 = src[planes.right[1] + o],
                      r2 = src[planes.right[2] + o], r3 = src[planes.right[3] + o];
        for (int k = 0; k < 8; k++) {
            int left = ((l0 >> k) & 1) | ((l1 >> k) & 1) << 1 | ((l2 >> k) & 1) << 2 | ((l3 >> k) & 1) << 3;
            int right = ((r0 >> k) & 1) | ((r1 >> k) & 1) << 1 | ((r2 >> k) & 1) << 2 | ((r3 >> k) & 1) << 3;
            tile[r * 8 + k] = static_cast<uint8_t>(right << 4 | left);
            usage |= 1u << left | 1u << right;
        }
    }
    return usage;
}

int prepare_sprites(uint32_t block_size, bool shuffle, const PlaneBytes &planes) {
    ActiveMachine &m = *active_machine;
    uint8_t *a = m.memory_region[NEOGEO_REGION_SPRITES_A];
    uint8_t *b = m.memory_region[NEOGEO_REGION_SPRITES_B];
    uint32_t length_a = a == nullptr ? 0 : uint32_t(m.memory_region_length[NEOGEO_REGION_SPRITES_A]);
    uint32_t length_b = b == nullptr ? 0 : uint32_t(m.memory_region_length[NEOGEO_REGION_SPRITES_B]);

    release_sprite_pen_usage();
    uint32_t count = length_a / 64;
    neogeo_sprite_tile_count = count;
    high_tile_code = count > 0x10000;
    very_high_tile_code = count > 0x20000;
    very_very_high_tile_code = count > 0x40000;
    if (high_tile_code) logerror("Using high tile code\n");
    if (very_high_tile_code) logerror("Using very high tile code\n");
    if (very_very_high_tile_code) logerror("Using very very high tile code!\n");
    neogeo_sprite_pen_usage = static_cast<uint32_t *>(std::calloc(std::max(count, 1u), sizeof(uint32_t)));
    if (neogeo_sprite_pen_usage == nullptr) {
        logerror("no memory for the pen usage of %u sprite tiles\n", count);
        return 1;
    }
    GfxSet *set = m.gfx[2];
    if (set != nullptr) {
        placeholder_pen_usage = set->pen_usage;
        set->pen_usage = neogeo_sprite_pen_usage;
        sprite_set_lent = set;
    }

    if (length_a != length_b)
        logerror("sprite regions of %x and %x bytes: tiles beyond the shorter one are left blank\n", length_a,
                 length_b);
    if (shuffle && a != nullptr && b != nullptr)
        shuffle_group(BlockSequence{a, b, std::min(length_a, length_b) / block_size, block_size}, 0,
                      std::min(length_a, length_b) / block_size);

    sprite_tiles_a = a;
    sprite_tiles_b = b;
    // A tile whose 128 bytes do not lie inside its region keeps a mask of 0 and is never drawn.
    uint32_t half = count / 2;
    for (uint32_t t = 0; t < count; t++) {
        uint8_t *base = t < half ? a : b;
        uint32_t offset = (t < half ? t : t - half) * TILE_BYTES;
        uint32_t length = t < half ? length_a : length_b;
        if (base == nullptr || offset + TILE_BYTES > length) continue;
        neogeo_sprite_pen_usage[t] = convert_tile(base + offset, planes);
    }
    logerror("Calculated pen usage for %d tiles\n", int(count));
    if (neogeo_video_alloc() != 0) {
        // The run stops without a video stop: set 2 gets its own masks back now.
        release_sprite_pen_usage();
        return 1;
    }
    return 0;
}

// --- Sprite walk ---

bool full_zoom(uint16_t shrink) {
    return neogeo_game_quirk == 7 && (shrink == 0x0000 || shrink == 0x147f);
}

// Calls visit(code, palette, flip_x, flip_y, x, y, width, rows) for every tile of sprites 0 to 383 that
// shows: a palette other than 0, above line 224 and left of x 312. The column and row tables hold the
// tile's shape during the call.
template <typename Visit> void walk_sprites(Visit &&visit) {
    const uint16_t *vram = neogeo_vram;
    const int anim = int(animation_counter);
    int x = 0, column_y = 0, zy = 0xff, mode = 0, n = 0, width = 0, x_acc = 0;
    for (int i = 0; i < NEOGEO_SPRITES; i++) {
        const uint16_t shrink = vram[NEOGEO_SHRINK_WORDS + i];
        const uint16_t y_word = vram[NEOGEO_Y_WORDS + i];
        const bool full = full_zoom(shrink);
        const int zx = full ? 15 : (shrink >> 8) & 0xf;
        if ((y_word & 0x40) == 0) {
            zy = full ? 0xff : shrink & 0xff;
            x = vram[NEOGEO_X_WORDS + i] >> 7;
            if (x > 495) x -= 512;
            const int h = y_word & 0x3f;
            mode = h == 32 ? 1 : h > 32 ? 2 : 0;
            column_y = 496 - (y_word >> 7);
            if (column_y > 256) column_y -= 512;
            if (mode == 2 || (mode == 1 && zy == 0xff))
                while (column_y < -16)
                    column_y += 2 * zy + 2;
            if (h == 33)
                n = 32;
            else if (zy != 0xff && h != 0)
                n = ((h * 4096) / (zy + 1) + 15) >> 4;
            else
                n = h;
            n = std::min(n, 32);
            x_acc = 0;
        } else {
            x += width;
            if (x > 495) x -= 512;
        }
        if (n == 0) continue;

        if (zx == 15) {
            width = 16;
        } else {
            width = 0;
            for (int k = 0; k < 16; k++) {
                x_acc -= zx + 1;
                const bool drawn = x_acc < 1;
                if (drawn) {
                    x_acc += 16;
                    width++;
                }
                sprite_column_table[k] = drawn;
            }
        }
        if (x >= SPRITE_RIGHT) continue;

        const uint16_t *list = vram + i * 64;
        int y = column_y, y_acc = 0;
        for (int j = 0; j < n; j++) {
            const uint16_t attr = list[2 * j + 1];
            uint32_t code = list[2 * j];
            if (high_tile_code && (attr & 0x10)) code += 0x10000;
            if (very_high_tile_code && (attr & 0x20)) code += 0x20000;
            if (very_very_high_tile_code && (attr & 0x40)) code += 0x40000;
            if (attr & 0x8)
                code = (code & ~7u) | ((code + anim) & 7);
            else if (attr & 0x4)
                code = (code & ~3u) | ((code + anim) & 3);

            if (mode == 2 || (mode == 1 && zy == 0xff)) {
                if (y > 223) y -= 2 * zy + 2;
            } else if (mode == 1) {
                if (j == 16) y -= 2 * zy + 2;
            } else if (y > 256) {
                y -= 512;
            }

            int rows = 16;
            if (zy != 0xff) {
                std::memset(sprite_row_table, 0, sizeof sprite_row_table);
                rows = 0;
                for (int r = 0; r < 16; r++) {
                    y_acc -= zy + 1;
                    if (y_acc < 1) {
                        rows++;
                        y_acc += 256;
                    }
                    sprite_row_table[rows]++;
                }
            }
            const int palette = attr >> 8;
            if (palette != 0 && y < SCREEN_LINES)
                visit(code, palette, attr & 1, (attr >> 1) & 1, x, y, width, rows);
            y += rows;
        }
    }
}

// --- Sprite tile drawing ---

template <typename Pixel>
void draw_sprite_tile(EmuBitmap *bitmap, const GfxSet *set, uint32_t code, int palette, int flip_x,
                      int flip_y, int x, int y, int width, int rows, const ClipRect *clip) {
    // An empty sprite region has no tiles to draw, and no tile number to reduce the code to.
    const uint32_t count = neogeo_sprite_tile_count;
    if (count == 0 || neogeo_sprite_pen_usage == nullptr || set == nullptr || set->colortable == nullptr)
        return;
    const uint32_t t = code % count;
    if ((neogeo_sprite_pen_usage[t] & ~1u) == 0) return;
    // Columns -8 to -1 and width to width + 7 are the bitmap's margins; nothing reaches beyond them.
    if (x < -7 || x + 15 > bitmap->width + 7) return;

    int top = std::max(y, 0), bottom = std::min(y + rows - 1, bitmap->height - 1);
    if (clip != nullptr) {
        top = std::max(top, clip->min_y);
        bottom = std::min(bottom, clip->max_y);
    }
    if (top > bottom) return;

    const uint32_t half = count / 2;
    const uint8_t *tile =
        t < half ? sprite_tiles_a + t * TILE_BYTES : sprite_tiles_b + (t - half) * TILE_BYTES;
    const int codes = set->color_codes > 0 ? set->color_codes : 1;
    const uint16_t *pens = set->colortable + (palette % codes) * 16;
    const uint8_t *steps = rows == 16 ? full_row_table : sprite_row_table;
    const int direction = flip_y ? -1 : 1;
    int src = flip_y ? 15 - (top - y) : top - y;

    for (int j = 0; top + j <= bottom; j++) {
        src += direction * steps[j];
        const uint8_t *row = tile + (src & 15) * 8;
        uint64_t bits;
        std::memcpy(&bits, row, 8);
        if (bits == 0) continue;
        Pixel *dest = reinterpret_cast<Pixel *>(bitmap->line[top + j]) + x;
        if (width == 16) {
            // Selects rather than branches: a sprite row mixes transparent and opaque pixels freely.
            const int left = flip_x ? 15 : 0, right = flip_x ? 7 : 8, step = flip_x ? -1 : 1;
            for (int k = 0; k < 8; k++) {
                const uint8_t b = row[k];
                Pixel &l = dest[left + step * k], &r = dest[right + step * k];
                const Pixel lp = Pixel(pens[b & 0x0f]), rp = Pixel(pens[b >> 4]);
                l = (b & 0x0f) ? lp : l;
                r = (b & 0xf0) ? rp : r;
            }
        } else {
            int pos = 0;
            for (int k = 0; k < 16; k++) {
                if (!sprite_column_table[k]) continue;
                const int p = flip_x ? 15 - k : k;
                const int v = p < 8 ? row[p] & 0x0f : row[p - 8] >> 4;
                if (v) dest[pos] = Pixel(pens[v]);
                pos++;
            }
        }
    }
}

// The fix layer's character set: the board's or the game's.
const GfxSet *fix_set() {
    return active_machine->gfx[fix_from_board ? 1 : 0];
}

// Pen 0 of a palette shows the backdrop, pens 1-15 their own colours.
void mark_palette(int base, uint32_t mask) {
    if (mask & 1) palette_color_usage[base] = COLOR_USAGE_TRANSPARENT;
    for (int p = 1; p < 16; p++)
        if (mask >> p & 1) palette_color_usage[base + p] = COLOR_USAGE_VISIBLE;
}

void draw_lines(EmuBitmap *bitmap, int first, int last) {
    const ClipRect &visible = current_spec->visible_area;
    ClipRect clip = {visible.min_x, visible.max_x, first, last};
    neogeo_refresh_lines(bitmap, &clip);
}

} // namespace

void neogeo_decode_palette_word(uint16_t word, uint8_t rgb[3]) {
    const int r5 = ((word >> 8) & 0xf) << 1 | ((word >> 14) & 1);
    const int g5 = ((word >> 4) & 0xf) << 1 | ((word >> 13) & 1);
    const int b5 = (word & 0xf) << 1 | ((word >> 12) & 1);
    rgb[0] = static_cast<uint8_t>(r5 << 3 | r5 >> 2);
    rgb[1] = static_cast<uint8_t>(g5 << 3 | g5 >> 2);
    rgb[2] = static_cast<uint8_t>(b5 << 3 | b5 >> 2);
}

void neogeo_shuffle_sprite_blocks(uint8_t *a, uint8_t *b, uint32_t blocks, uint32_t block_size) {
    shuffle_group(BlockSequence{a, b, blocks, block_size}, 0, blocks);
}

// --- 68000 handlers ---

uint32_t neogeo_paletteram_read(uint32_t offset) {
    return neogeo_palette_current == nullptr ? 0 : neogeo_palette_current[(offset >> 1) & 0xfff];
}

void neogeo_paletteram_write(uint32_t offset, uint32_t data) {
    if (neogeo_palette_current == nullptr) return;
    const uint32_t color = (offset >> 1) & 0xfff;
    const uint16_t word = static_cast<uint16_t>(merge_word(neogeo_palette_current[color], data));
    neogeo_palette_current[color] = word;
    uint8_t rgb[3];
    neogeo_decode_palette_word(word, rgb);
    palette_change_color(color, rgb[0], rgb[1], rgb[2]);
}

void neogeo_palette_bank0_write(uint32_t, uint32_t) {
    if (!palette_bank1_selected) return;
    palette_bank1_selected = 0;
    neogeo_palette_current = neogeo_palette_bank0;
    palette_redecode_pending = 1;
}

void neogeo_palette_bank1_write(uint32_t, uint32_t) {
    if (palette_bank1_selected) return;
    palette_bank1_selected = 1;
    neogeo_palette_current = neogeo_palette_bank1;
    palette_redecode_pending = 1;
}

void neogeo_vram_address_write(uint32_t, uint32_t data) {
    vram_address = data & 0xffff;
}

uint32_t neogeo_vram_data_read(uint32_t) {
    return neogeo_vram == nullptr ? 0 : neogeo_vram[vram_address & 0xffff];
}

void neogeo_vram_data_write(uint32_t, uint32_t data) {
    // The whole word, even from a byte write: the register takes the data bus as it stands.
    if (neogeo_vram != nullptr) neogeo_vram[vram_address & 0xffff] = static_cast<uint16_t>(data);
    vram_address = (vram_address + vram_modulo) & 0xffff;
}

void neogeo_vram_modulo_write(uint32_t, uint32_t data) {
    vram_modulo = data & 0xffff;
}

uint32_t neogeo_vram_modulo_read(uint32_t) {
    return vram_modulo;
}

uint32_t neogeo_vram_read(uint32_t offset) {
    return neogeo_vram == nullptr ? 0 : neogeo_vram[(offset >> 1) & 0xffff];
}

void neogeo_vram_write(uint32_t offset, uint32_t data) {
    if (neogeo_vram == nullptr) return;
    uint16_t &word = neogeo_vram[(offset >> 1) & 0xffff];
    word = static_cast<uint16_t>(merge_word(word, data));
}

void neogeo_board_fix_write(uint32_t, uint32_t) {
    fix_from_board = 1;
}

void neogeo_game_fix_write(uint32_t, uint32_t) {
    fix_from_board = 0;
}

// --- Machine hooks ---

int neogeo_video_start() {
    // The alternative loader has already stored the tiles in the shuffled order.
    return prepare_sprites(64, !neogeo_options.altloader, mvs_planes);
}

int neogeo_mgd2_video_start() {
    return prepare_sprites(32, true, mgd2_planes);
}

int neogeo_video_alloc() {
    neogeo_palette_bank0 = static_cast<uint16_t *>(std::malloc(PALETTE_COLORS * 2));
    neogeo_palette_bank1 = static_cast<uint16_t *>(std::malloc(PALETTE_COLORS * 2));
    neogeo_vram = static_cast<uint16_t *>(std::malloc(NEOGEO_VRAM_WORDS * 2));
    if (neogeo_palette_bank0 == nullptr || neogeo_palette_bank1 == nullptr || neogeo_vram == nullptr) {
        free_video_memory();
        return 1;
    }
    std::memset(neogeo_vram, 0, NEOGEO_VRAM_WORDS * 2);
    transparent_color_index = 0xfff; // colour 4095 is the backdrop
    neogeo_palette_current = neogeo_palette_bank0;
    palette_bank1_selected = 0;
    vram_modulo = 1;
    vram_address = 0;
    fix_from_board = 0;
    palette_redecode_pending = 0;
    return 0;
}

void neogeo_video_stop() {
    free_video_memory();
    release_sprite_pen_usage();
    sprite_tiles_a = sprite_tiles_b = nullptr;
    neogeo_sprite_tile_count = 0;
}

void neogeo_collect_palette_usage(uint32_t fix_masks[16], uint32_t sprite_masks[256]) {
    std::fill(fix_masks, fix_masks + 16, 0u);
    std::fill(sprite_masks, sprite_masks + 256, 0u);
    const GfxSet *fix = fix_set();
    if (fix != nullptr && fix->pen_usage != nullptr && fix->count > 0)
        for (uint32_t w = NEOGEO_FIX_MAP; w < NEOGEO_FIX_MAP + 0x500; w++) {
            const uint16_t word = neogeo_vram[w];
            fix_masks[word >> 12] |= fix->pen_usage[(word & 0xfff) % uint32_t(fix->count)];
        }
    const uint32_t count = neogeo_sprite_tile_count;
    if (count == 0 || neogeo_sprite_pen_usage == nullptr) return;
    walk_sprites([&](uint32_t code, int palette, int, int, int, int, int, int) {
        sprite_masks[palette] |= neogeo_sprite_pen_usage[code % count];
    });
}

void neogeo_mark_palette_usage() {
    EmuBitmap *screen = active_machine->screen_bitmap;
    if (screen != nullptr && screen->depth == 8) {
        uint32_t fix_masks[16], sprite_masks[256];
        neogeo_collect_palette_usage(fix_masks, sprite_masks);
        palette_reset_usage();
        if (palette_color_usage != nullptr) {
            for (int p = 0; p < 16; p++)
                mark_palette(p * 16, fix_masks[p]);
            for (int p = 0; p < 256; p++)
                mark_palette(p * 16, sprite_masks[p]);
        }
    }
    // The result is not needed: the picture is drawn in full every frame.
    palette_update_pens();
}

void neogeo_draw_sprite_tile8(EmuBitmap *bitmap, const GfxSet *set, uint32_t code, int palette, int flip_x,
                              int flip_y, int x, int y, int width, int rows, const ClipRect *clip) {
    draw_sprite_tile<uint8_t>(bitmap, set, code, palette, flip_x, flip_y, x, y, width, rows, clip);
}

void neogeo_draw_sprite_tile16(EmuBitmap *bitmap, const GfxSet *set, uint32_t code, int palette, int flip_x,
                               int flip_y, int x, int y, int width, int rows, const ClipRect *clip) {
    draw_sprite_tile<uint16_t>(bitmap, set, code, palette, flip_x, flip_y, x, y, width, rows, clip);
}

void neogeo_refresh_lines(EmuBitmap *bitmap, const ClipRect *clip) {
    if (bitmap == nullptr || neogeo_vram == nullptr || neogeo_palette_current == nullptr) return;
    if (palette_redecode_pending) {
        for (uint32_t n = 0; n < PALETTE_COLORS; n++) {
            uint8_t rgb[3];
            neogeo_decode_palette_word(neogeo_palette_current[n], rgb);
            palette_change_color(n, rgb[0], rgb[1], rgb[2]);
        }
        palette_redecode_pending = 0;
    }
    neogeo_mark_palette_usage();
    fill_bitmap_area(bitmap, transparent_pen, clip); // the backdrop: colour 4095

    const GfxSet *sprites = active_machine->gfx[2];
    if (bitmap->depth == 16)
        walk_sprites([&](uint32_t code, int palette, int fx, int fy, int x, int y, int width, int rows) {
            draw_sprite_tile<uint16_t>(bitmap, sprites, code, palette, fx, fy, x, y, width, rows, clip);
        });
    else
        walk_sprites([&](uint32_t code, int palette, int fx, int fy, int x, int y, int width, int rows) {
            draw_sprite_tile<uint8_t>(bitmap, sprites, code, palette, fx, fy, x, y, width, rows, clip);
        });

    const GfxSet *fix = fix_set();
    if (fix == nullptr) return;
    for (int c = 1; c <= 38; c++)
        for (int r = 2; r <= 29; r++) {
            const uint16_t w = neogeo_vram[NEOGEO_FIX_MAP + c * 32 + r];
            const uint32_t code = w & 0xfff;
            if (fix->pen_usage != nullptr && fix->count > 0 &&
                (fix->pen_usage[code % uint32_t(fix->count)] & ~1u) == 0)
                continue;
            draw_gfx_element(bitmap, fix, code, w >> 12, 0, 0, c * 8, (r - 2) * 8, clip, DRAW_SKIP_PEN, 0);
        }
}

void neogeo_video_refresh(EmuBitmap *bitmap, int) {
    neogeo_refresh_lines(bitmap, &current_spec->visible_area);
}

void neogeo_raster_video_refresh(EmuBitmap *bitmap, int) {
    const ClipRect &visible = current_spec->visible_area;
    const int first = std::max(next_refresh_line, visible.min_y);
    if (first <= visible.max_y) {
        logerror("REFRESH %d-%d\n", first, visible.max_y);
        draw_lines(bitmap, first, visible.max_y);
    }
    next_refresh_line = 0;
}

void neogeo_partial_refresh(EmuBitmap *bitmap, int line) {
    const ClipRect &visible = current_spec->visible_area;
    const int first = std::max(next_refresh_line, visible.min_y);
    const int last = std::min(line, visible.max_y);
    if (first <= last) {
        logerror("refresh %d-%d\n", first, last);
        draw_lines(bitmap, first, last);
    }
    next_refresh_line = line + 1;
}

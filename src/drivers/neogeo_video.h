// The Neo Geo video hardware: two palette banks of 4096 colours, the 64-kiloword video RAM with its
// address and modulo registers, 384 sprites (shrink, zoom, chains, auto-animation) drawn straight from the
// sprite regions after they are converted in place at video start, and the fix layer of 8 x 8 characters.
#pragma once

#include <cstdint>

#include "drawgfx.h"
#include "driver.h"
#include "osdepend.h"

// --- Palette ---
extern uint16_t *neogeo_palette_bank0; // 4096 words each
extern uint16_t *neogeo_palette_bank1;
extern uint16_t *neogeo_palette_current; // one of the two banks
extern int palette_bank1_selected;
extern int palette_redecode_pending; // a bank switch: the next refresh decodes all 4096 colours again

// --- Video RAM and its registers ---
constexpr uint32_t NEOGEO_VRAM_WORDS = 0x10000;
constexpr uint32_t NEOGEO_FIX_MAP = 0x7000;      // 40 columns of 32 rows, column-major
constexpr uint32_t NEOGEO_SHRINK_WORDS = 0x8000; // + sprite: bits 8-11 x shrink, 0-7 y zoom
constexpr uint32_t NEOGEO_Y_WORDS = 0x8200;      // + sprite: y position, chain bit 6, height 0-5
constexpr uint32_t NEOGEO_X_WORDS = 0x8400;      // + sprite: x position in bits 7-15
constexpr int NEOGEO_SPRITES = 384;
extern uint16_t *neogeo_vram;
extern uint32_t vram_address; // 16 bits
extern uint32_t vram_modulo;
extern int fix_from_board; // 1: the fix layer uses the board's characters (set 1), 0 the game's (set 0)

// --- Sprite tiles, as the video start leaves them ---
extern uint32_t neogeo_sprite_tile_count;
extern int high_tile_code, very_high_tile_code, very_very_high_tile_code;
extern uint8_t sprite_column_table[16]; // columns of a shrunk tile that are drawn
extern uint8_t sprite_row_table[17];    // source rows to step over before each drawn row
extern const uint8_t full_row_table[17];
extern int next_refresh_line; // raster machine: first line not yet drawn this frame

// --- 68000 handlers (byte writes carry a keep mask in the upper half of the data) ---
uint32_t neogeo_paletteram_read(uint32_t offset);
void neogeo_paletteram_write(uint32_t offset, uint32_t data);
void neogeo_palette_bank0_write(uint32_t offset, uint32_t data);
void neogeo_palette_bank1_write(uint32_t offset, uint32_t data);
void neogeo_vram_address_write(uint32_t offset, uint32_t data);
uint32_t neogeo_vram_data_read(uint32_t offset);
void neogeo_vram_data_write(uint32_t offset, uint32_t data);
void neogeo_vram_modulo_write(uint32_t offset, uint32_t data);
uint32_t neogeo_vram_modulo_read(uint32_t offset);
uint32_t neogeo_vram_read(uint32_t offset);
void neogeo_vram_write(uint32_t offset, uint32_t data);
void neogeo_board_fix_write(uint32_t offset, uint32_t data);
void neogeo_game_fix_write(uint32_t offset, uint32_t data);

// --- Machine hooks ---
int neogeo_video_start();
int neogeo_mgd2_video_start();
int neogeo_video_alloc();
void neogeo_video_stop();
void neogeo_video_refresh(EmuBitmap *bitmap, int full_refresh);
void neogeo_raster_video_refresh(EmuBitmap *bitmap, int full_refresh);
void neogeo_partial_refresh(EmuBitmap *bitmap, int line);
void neogeo_refresh_lines(EmuBitmap *bitmap, const ClipRect *clip);
void neogeo_mark_palette_usage();

// One 16 x 16 sprite tile, `rows` rows high and `width` columns wide (16, or the columns that
// sprite_column_table marks), at x, y inside clip. The 8-bit twin writes the low byte of each pen.
void neogeo_draw_sprite_tile8(EmuBitmap *bitmap, const GfxSet *set, uint32_t code, int palette, int flip_x,
                              int flip_y, int x, int y, int width, int rows, const ClipRect *clip);
void neogeo_draw_sprite_tile16(EmuBitmap *bitmap, const GfxSet *set, uint32_t code, int palette, int flip_x,
                               int flip_y, int x, int y, int width, int rows, const ClipRect *clip);

// --- Pieces of the above that other code and the tests call ---
// The 8-bit R, G, B that a palette word shows.
void neogeo_decode_palette_word(uint16_t word, uint8_t rgb[3]);
// Regions a and b, `blocks` blocks of block_size bytes each, seen as a followed by b and rearranged in place
// into a0 b0 a1 b1 ...
void neogeo_shuffle_sprite_blocks(uint8_t *a, uint8_t *b, uint32_t blocks, uint32_t block_size);
// The pen-usage masks of the sprite tiles (one a tile) that the video start computed, or NULL.
extern uint32_t *neogeo_sprite_pen_usage;
// The pens of each fix palette (16) and sprite palette (256) that this frame's picture uses.
void neogeo_collect_palette_usage(uint32_t fix_masks[16], uint32_t sprite_masks[256]);

// Artwork: a backdrop laid behind or an overlay laid over the emulated screen, as on cabinets with a printed
// backdrop or a coloured overlay film. A layer holds a palette PNG scaled to the screen, its colours placed
// in the game palette from a first pen on, and the drawing functions that combine it with the game picture.
#pragma once

#include <cstdint>

struct EmuBitmap;
struct GfxSet;
struct ClipRect;

struct ArtworkLayer {
    EmuBitmap *shown;         // 8-bit, the artwork in screen pens: what is drawn
    EmuBitmap *indexed;       // 8-bit, the artwork in its own colour indices
    EmuBitmap *vector_bitmap; // 8-bit, only for vector machines, else NULL
    uint8_t *artwork_palette; // RGB triplets of the artwork's colours
    int pens_used;
    uint8_t *transparency; // one PNG transparency byte for each of the first transparent_pens colours
    int transparent_pens;
    int start_pen;          // artwork colour i is game colour start_pen + i
    uint8_t *shade_scratch; // 256 bytes made with the shade tables and not read afterwards
    // For each transparent colour, 256 bytes: the pen to show at each beam brightness 0 to 255.
    uint8_t *shade_table;
};

// One element of a cabinet's artwork description: a rectangle in game orientation and four bytes the
// scaler leaves alone. A list ends at an element whose x1 is negative; the first spans the whole area.
struct ArtworkElement {
    int x1, x2, y1, y2;
    uint8_t extra[4];
};
static_assert(sizeof(ArtworkElement) == 20);

// 1 for each pen whose colour on the display is black, filled by artwork_update_black_pens.
extern uint8_t black_pen_table[256];

// A layer whose bitmaps are width x height as the screen bitmap is (display orientation), cleared to 0;
// NULL when out of memory.
ArtworkLayer *artwork_alloc(int width, int height);
// The artwork PNG file_name of the running game, scaled to width x height, its colours given game colours
// from first_pen on; NULL when the artwork option is off, the file cannot be read or it has more than
// max_colors colours.
ArtworkLayer *artwork_load_scaled(const char *file_name, int first_pen, int max_colors, int width,
                                  int height);
// artwork_load_scaled to the size of the screen bitmap.
ArtworkLayer *artwork_load_screen_size(const char *file_name, int first_pen, int max_colors);
// Frees everything the layer holds and the layer; NULL is ignored.
void artwork_release(ArtworkLayer *layer);
// On machines that change their palette: palette's pens_used colours (RGB triplets) become the game
// colours from start_pen on and the shown picture follows their pens.
void artwork_set_pens(ArtworkLayer *layer, const uint8_t *palette);
// The shown picture redrawn from the indexed one through the machine's current pens.
void artwork_apply_pens(ArtworkLayer *layer);

// Every pixel of dest inside clip whose pen is black takes the pixel of source (placed at x, y, in game
// orientation) under it; marks the area dirty. Both bitmaps are 8-bit; others are left alone.
void artwork_copy_into_black(EmuBitmap *dest, const EmuBitmap *source, int x, int y, const ClipRect *clip);
// Draws an element opaque (8-bit destination), except that pixels of black pens show the backdrop's pixel at
// the same place.
void draw_gfx_element_with_backdrop(EmuBitmap *dest, const GfxSet *set, unsigned code, unsigned color,
                                    int flip_x, int flip_y, int x, int y, const ClipRect *clip,
                                    const EmuBitmap *backdrop);
// Every pixel of an 8-bit dest that is lit (not the machine's pen 0) takes the overlay's shown pixel.
void artwork_overlay_lit_pixels(EmuBitmap *dest, const ArtworkLayer *layer);
// Rereads which pens are black; 1 when the table changed.
int artwork_update_black_pens();

// Places the overlay's colours and, for each transparent colour, brighter shades of it in palette (RGB
// triplets of the game colours) and builds the shade table; 1, or 0 when out of memory.
int overlay_build_shade_tables(ArtworkLayer *layer, uint8_t *palette, int colors_available);
// How many shades each transparent colour gets of colors_available, in proportion to the pixels it covers; a
// heap array of transparent_pens counts (free with free()), NULL when out of memory.
int *overlay_count_shades(const ArtworkLayer *layer, int colors_available);

// A 2r x 2r bitmap of pen 255 with a filled circle of pen in it; NULL when out of memory.
EmuBitmap *artwork_create_circle(int radius, int pen);
// Scales a list of elements from the first element's area to width x height (the screen's).
void artwork_elements_scale(ArtworkElement *elements, int width, int height);

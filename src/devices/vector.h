// A raster rendering of an XY monitor: a vector generator adds beam positions with colour and intensity
// during the frame, and the refresh draws them as lines into an 8-bit screen bitmap (optionally
// antialiased, with a beam of adjustable width, additive mixing, flicker and gamma), erasing only the
// pixels the previous frame touched. Owns the point lists, the pixel list and the colour tables.
#pragma once

#include <cstdint>

struct EmuBitmap;
struct ArtworkLayer;

// Entry types of the point list.
constexpr int VECTOR_TYPE_QUIET = 0; // a point drawn without dirty marks (unchanged since last frame)
constexpr int VECTOR_TYPE_POINT = 1;
constexpr int VECTOR_TYPE_CLIP = 2;

constexpr int VECTOR_LIST_SIZE = 5000;
constexpr int VECTOR_MAX_PIXELS = 850000;
// The one-pixel beam (16.16).
constexpr int VECTOR_BEAM_ONE_PIXEL = 0x10000;

// One entry: a point, or a clip rectangle (x, y the first corner, arg1, arg2 the second). For a point
// arg1 and arg2 mark the range of the pixel list its line filled at the last refresh.
struct VectorEntry {
    int32_t x, y;
    int32_t color, intensity;
    int32_t arg1, arg2;
    int32_t type;
};

int vector_start();
void vector_stop();

void vector_add_point(int x, int y, int color, int intensity);
void vector_add_clip(int x1, int y1, int x2, int y2);
void vector_clear_list();
// Coordinates passed to vector_add_point and vector_add_clip carry `bits` fraction bits.
void vector_set_shift(int bits);
void vector_set_clip(int x1, int y1, int x2, int y2);

void vector_refresh(EmuBitmap *bitmap);
// With a backdrop, erased pixels show the backdrop (all of it is copied on a full refresh); with an overlay,
// lines are drawn into its vector bitmap and shown through its colours where the overlay is transparent.
void vector_refresh_backdrop(EmuBitmap *bitmap, ArtworkLayer *backdrop, int full_refresh);
void vector_refresh_overlay(EmuBitmap *bitmap, ArtworkLayer *overlay, int full_refresh);
void vector_refresh_overlay_backdrop(EmuBitmap *bitmap, ArtworkLayer *overlay, ArtworkLayer *backdrop,
                                     int full_refresh);

void vector_set_gamma(float gamma);
float vector_get_gamma();

// The refresh's line drawer: from the beam's position to (x, y) (16.16 game coordinates). Outside a
// refresh there is no bitmap to draw into, and it only moves the beam.
void vector_draw_line(int x, int y, int color, int intensity, int dirty);

// What the tests and the refresh's callers may look at.
int vector_point_count();
const VectorEntry *vector_point_list();
int vector_pixel_count();
const uint32_t *vector_pixel_list();
const uint8_t *vector_gamma_table();
const uint8_t *vector_gamma_reverse_table();
const uint8_t *vector_intensity_pens();
const uint8_t *vector_mix_pens();
const int32_t *vector_beam_profile();

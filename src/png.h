// The PNG reader for artwork: chunks with their CRC-32, the image data inflated and unfiltered, and palette
// images of 1, 2, 4 or 8 bits a pixel turned into an 8-bit bitmap in display orientation with their
// palette and transparency table.
#pragma once

#include <cstdint>

struct EmuBitmap;
struct OsdFile;

struct PngImageInfo {
    uint32_t width, height;
    uint32_t x_pixels_per_unit, y_pixels_per_unit;
    uint8_t unit; // 1 = metre
    double source_gamma;
    uint8_t bit_depth, color_type, compression_method, filter_method, interlace_method;
    int palette_count;
    uint8_t *palette; // RGB triplets, heap
    int transparency_count;
    uint8_t *transparency; // heap
    int bytes_per_pixel;
    uint32_t row_bytes;
    uint8_t *image_data; // the joined image-data chunks
    uint32_t image_data_length;
    uint8_t *filtered; // the inflated rows, each after its filter byte
    uint8_t *image;    // the unfiltered rows
    uint32_t image_length;
};

int png_open_and_read(const char *file_name, PngImageInfo *info);
int png_read_chunks(OsdFile *file, PngImageInfo *info);
int png_inflate_idat(PngImageInfo *info);
int png_unfilter_rows(PngImageInfo *info);
int png_to_artwork_bitmap(const char *file_name, EmuBitmap **bitmap, PngImageInfo *info);
void png_drop_unused_pens(PngImageInfo *info, EmuBitmap *bitmap);
// The palette (RGB triplets) and transparency table become the caller's; free them with free().
int png_load_artwork_image(const char *file_name, EmuBitmap **bitmap, uint8_t **palette, int *palette_count,
                           uint8_t **transparency, int *transparency_count);

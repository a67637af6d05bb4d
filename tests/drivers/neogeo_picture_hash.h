// A hash of the colours of the picture the running machine draws now, through its own refresh: for tests
// that compare the pictures of two runs or two moments of a run.
#pragma once

#include <cstdint>

#include "driver.h"
#include "osdepend.h"

inline uint64_t picture_hash() {
    const int depth = current_spec->video_attributes & VIDEO_NEEDS_16BIT ? 16 : 8;
    EmuBitmap *b = osd_alloc_bitmap(current_spec->screen_width, current_spec->screen_height, depth);
    current_spec->video_update(b, 1);
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < b->height; y++)
        for (int x = 0; x < b->width; x++) {
            const int pen = depth == 16 ? reinterpret_cast<uint16_t *>(b->line[y])[x] : b->line[y][x];
            uint8_t rgb[3];
            osd_get_pen_rgb(pen, &rgb[0], &rgb[1], &rgb[2]);
            for (uint8_t c : rgb)
                h = (h ^ c) * 1099511628211ull;
        }
    osd_free_bitmap(b);
    return h;
}

// Generic video RAM, colour RAM and sprite RAM handlers with per-byte dirty flags, and the off-screen
// bitmap that simple machines draw their tiles into and copy to the screen on a full refresh.
#include "devices/genvideo.h"

#include <cstdlib>
#include <cstring>

#include "drawgfx.h"
#include "driver.h"
#include "errorlog.h"
#include "osdepend.h"

uint8_t *videoram;
int32_t videoram_size;
uint8_t *colorram;
uint8_t *spriteram;
uint8_t *dirtybuffer;
EmuBitmap *tmpbitmap;

namespace {

// A bitmap of the screen's size and depth; the screen's size is in game orientation, as the allocator
// expects.
EmuBitmap *alloc_screen_sized_bitmap() {
    const EmuBitmap *screen = active_machine->screen_bitmap;
    const int depth = screen != nullptr ? screen->depth : 8;
    if (current_spec == nullptr) return nullptr;
    return osd_alloc_bitmap(current_spec->screen_width, current_spec->screen_height, depth);
}

bool in_videoram(uint32_t offset) {
    return videoram_size > 0 && offset < uint32_t(videoram_size);
}

} // namespace

int generic_vh_start() {
    dirtybuffer = nullptr;
    tmpbitmap = nullptr;
    if (videoram_size == 0) {
        logerror("Error: generic_vh_start() called but videoram_size not initialized\n");
        return 1;
    }
    if (videoram_size < 0) return 1; // a map row with its end before its start
    dirtybuffer = static_cast<uint8_t *>(std::malloc(size_t(videoram_size)));
    if (dirtybuffer == nullptr) return 1;
    std::memset(dirtybuffer, 1, size_t(videoram_size));
    tmpbitmap = alloc_screen_sized_bitmap();
    if (tmpbitmap == nullptr) {
        std::free(dirtybuffer);
        dirtybuffer = nullptr;
        return 1;
    }
    return 0;
}

int generic_bitmap_video_start() {
    tmpbitmap = alloc_screen_sized_bitmap();
    return tmpbitmap == nullptr ? 1 : 0;
}

void generic_video_stop() {
    std::free(dirtybuffer);
    osd_free_bitmap(tmpbitmap);
    dirtybuffer = nullptr;
    tmpbitmap = nullptr;
}

void generic_bitmap_video_stop() {
    osd_free_bitmap(tmpbitmap);
    tmpbitmap = nullptr;
}

void generic_bitmap_video_refresh(EmuBitmap *bitmap, int full_refresh) {
    if (!full_refresh || tmpbitmap == nullptr || bitmap == nullptr || current_spec == nullptr) return;
    draw_bitmap(bitmap, tmpbitmap, 0, 0, 0, 0, &current_spec->visible_area, DRAW_OPAQUE, 0);
}

uint32_t videoram_read(uint32_t offset) {
    return videoram != nullptr && in_videoram(offset) ? videoram[offset] : 0;
}

void videoram_write(uint32_t offset, uint32_t data) {
    if (videoram == nullptr || !in_videoram(offset)) return;
    if (videoram[offset] != uint8_t(data)) {
        if (dirtybuffer != nullptr) dirtybuffer[offset] = 1;
        videoram[offset] = uint8_t(data);
    }
}

uint32_t colorram_read(uint32_t offset) {
    return colorram != nullptr ? colorram[offset] : 0;
}

void colorram_write(uint32_t offset, uint32_t data) {
    if (colorram == nullptr) return;
    if (colorram[offset] != uint8_t(data)) {
        if (dirtybuffer != nullptr && in_videoram(offset)) dirtybuffer[offset] = 1;
        colorram[offset] = uint8_t(data);
    }
}

uint32_t spriteram_read(uint32_t offset) {
    return spriteram != nullptr ? spriteram[offset] : 0;
}

void spriteram_write(uint32_t offset, uint32_t data) {
    if (spriteram != nullptr) spriteram[offset] = uint8_t(data);
}

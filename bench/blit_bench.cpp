// Each blitter's output rate on a 304x224 shown area (the Neo Geo picture), every dirty cell marked for the
// dirty-cell members, beside memcpy of the same number of output bytes in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dos/blit.h"
#include "dos/host/vga.h"
#include "dos/host/vga_screen.h"
#include "dos/video.h"
#include "driver.h"

namespace {

// Times each entry of the blitters table against a plain memory copy of equal size. Static
// initialisation registers two benchmarks per entry, and both take the geometry from the entry's
// name, which also fixes the byte count behind the reported rate. The blitter run puts a source
// bitmap and an open screen into shared display state, loops over the blit alone, then takes that
// state down again.
constexpr int COLUMNS = 304, LINES = 224;

struct Shape {
    int wide = 1, high = 1, depth = 8;
    bool scanlines = false, vga = false, eagle = false;
};

// Character positions after vesa_ are fixed: vesa_2x_2xs gives wide 2, high 2 and scanlines, from
// offsets 5, 8 and 10. A name that ends just before offset 10 reads the string's terminating null
// there, so scanlines stays false.
Shape shape_of(const std::string &name) {
    Shape s;
    s.vga = name.find("_vga") != std::string::npos;
    s.eagle = name.find("eagle") != std::string::npos;
    s.depth = name.find("16bpp") != std::string::npos ? 16 : 8;
    if (s.eagle) s.wide = s.high = 2;
    const size_t v = name.find("vesa_");
    if (v != std::string::npos) {
        s.wide = name[v + 5] - '0';
        s.high = name[v + 8] - '0';
        s.scanlines = name[v + 10] == 's';
    }
    return s;
}

// Bytes a blit of the shape writes to the screen.
int64_t output_bytes(const Shape &s) {
    // With scanlines a source line counts once, whatever the height. Eagle counts two rows for all
    // but one of the 224 lines, so at 8 bits it gives 304 * 2 * 446 = 271168 bytes.
    const int lines_written = s.eagle ? 2 * (LINES - 1) : LINES * (s.scanlines ? 1 : s.high);
    return int64_t(COLUMNS) * s.wide * (s.depth / 8) * lines_written;
}

void set_up(const Shape &s) {
    unsetenv("DISPLAY");
    active_machine->orientation = 0;
    EmuBitmap *bitmap = osd_alloc_bitmap(320, LINES, s.depth);
    for (int y = 0; y < LINES; y++)
        for (int x = 0; x < 320 * s.depth / 8; x++)
            bitmap->line[y][x] = uint8_t(x * 7 + y * 13);
    set_display_screen_bitmap(bitmap);
    DisplayState &d = display_state;
    d = DisplayState{};
    // 8 skipped and 304 shown columns leave 8 of the bitmap's 320 on the right.
    d.skipcolumns = 8;
    d.gfx_display_columns = COLUMNS;
    d.gfx_display_lines = LINES;
    if (s.vga) {
        vga_set_standard_mode();
        host_show_vga(COLUMNS);
    } else {
        const char *error = "";
        host_set_vesa_mode(0, COLUMNS * s.wide, LINES * s.high, s.depth, &error);
    }
    fill_pixel_widen_table();
    fill_dirty_map(dirty_new, 1);
    fill_dirty_map(dirty_old, 1);
}

void tear_down() {
    host_close_screen();
    EmuBitmap *bitmap = display_screen_bitmap();
    // Cleared before the bitmap is freed, so the shared pointer does not dangle.
    set_display_screen_bitmap(nullptr);
    osd_free_bitmap(bitmap);
}

void BM_Blitter(benchmark::State &state, const BlitterEntry *blitter) {
    const Shape s = shape_of(blitter->name);
    set_up(s);
    for (auto _ : state) {
        blitter->blit();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * output_bytes(s));
    tear_down();
}

// The same output bytes moved by memcpy, row by row from a source of the bitmap's row length.
void BM_Memcpy(benchmark::State &state, const BlitterEntry *blitter) {
    const Shape s = shape_of(blitter->name);
    const int64_t bytes = output_bytes(s);
    const size_t row = size_t(COLUMNS) * s.wide * (s.depth / 8);
    const size_t rows = size_t(bytes) / row;
    std::vector<uint8_t> source(row * rows, 1), target(row * rows);
    for (auto _ : state) {
        for (size_t r = 0; r < rows; r++)
            std::memcpy(target.data() + r * row, source.data() + r * row, row);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

const bool registered = [] {
    // By reference, because the benchmarks keep the entry's address and a loop copy would be gone
    // when they run.
    for (const BlitterEntry &b : blitters) {
        benchmark::RegisterBenchmark(b.name, BM_Blitter, &b);
        benchmark::RegisterBenchmark((std::string("memcpy_same_bytes/") + b.name).c_str(), BM_Memcpy, &b);
    }
    return true;
}();

} // namespace

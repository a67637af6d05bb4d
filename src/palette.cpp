// The palette manager: the game's colours and colour table, the pens the platform gave for them, and the
// frame-by-frame sharing of 254 pens of an 8-bit display among the colours on screen (with colour cubes
// for nearest-colour answers when the pens run out).
#include "palette.h"

#include <cstdlib>
#include <cstring>

#include "driver.h"
#include "errorlog.h"
#include "osdepend.h"
#include "ui/usrintrf.h"

// Setup picks one of five pen modes, and every later step branches on it or on whether the usage
// tables exist. A colour number leads through its RGB (direct modes) or its slot in palette_map
// (the others) to pen_lookup, and the resulting pen is stored in the machine's pens and from there
// in its colour table. palette_alloc_tables has to run before palette_setup, and
// palette_change_color and palette_update_pens follow while the game runs. In shared mode a change
// to a visible colour waits in the pending tables until the next update, which also gives out and
// takes back slots.
uint8_t *palette_color_usage;
uint16_t transparent_pen;
int transparent_color_index = -1;

namespace {

// The direct modes index pen_lookup by the bits of the RGB; the other three index it by a slot
// kept in palette_map.
enum class PenMode { Direct16, Direct8, OneToOne, Shared, ShrunkStatic };

constexpr int SHARED_SLOTS = 254; // slots 0..253; 0 and 1 are reserved black pens
// One past the last slot, 253, so a cube byte can hold any slot or this mark.
constexpr uint8_t CUBE_EMPTY = 254;

PenMode pen_mode = PenMode::OneToOne;
int total_colors;
int color_table_length;

// In shared mode a visible colour keeps its old RGB here while a new one waits in pending_rgb.
uint8_t *game_palette;      // RGB per colour
uint16_t *game_color_table; // colour number per colour-table entry
uint16_t *pen_lookup;       // pens the platform mapped
// The entry stays after the slot is released, so a colour that comes back can try its former slot
// first.
uint16_t *palette_map;      // slot (index into pen_lookup) per colour
uint8_t *usage_block;       // the per-colour usage tables, in one block
// Usage as of the last update. In shared mode 0 also means that the colour is not counted on any
// slot, even if its pen is borrowed from one.
uint8_t *previous_usage;
uint8_t *remapped_colors;
uint8_t *pending_rgb;
uint8_t *pending_change;
// References per colour, kept across frames by palette_usage_add and palette_usage_remove;
// palette_reset_usage turns them into marks.
int *usage_count;

uint8_t shared_palette[256 * 3];
// Number of colours counted on each slot; 0 means free. Slots 0 and 1 start at 1 in shared mode,
// so they never look free to the search.
uint16_t slot_users[256];

// Nearest-slot cubes indexed by the top 6, 5, 4, 3 and 2 bits of each component.
uint8_t cube64[64 * 64 * 64], cube32[32 * 32 * 32], cube16[16 * 16 * 16], cube8[8 * 8 * 8], cube4[4 * 4 * 4];

// Red is the most significant index. With 64 levels, (255, 128, 0) shifts to 63, 32, 0 and gives
// (63 * 64 + 32) * 64 + 0 = 260096.
template <int Levels> inline int cube_cell(const uint8_t *rgb) {
    constexpr int shift = Levels == 64 ? 2 : Levels == 32 ? 3 : Levels == 16 ? 4 : Levels == 8 ? 5 : 6;
    return ((rgb[0] >> shift) * Levels + (rgb[1] >> shift)) * Levels + (rgb[2] >> shift);
}

// Enters slot s for this RGB in all five cubes.
void cube_enter(const uint8_t *rgb, uint8_t s) {
    // Each write replaces what the cell held, so a coarse cell answers with the slot entered last
    // within its range.
    cube64[cube_cell<64>(rgb)] = s;
    cube32[cube_cell<32>(rgb)] = s;
    cube16[cube_cell<16>(rgb)] = s;
    cube8[cube_cell<8>(rgb)] = s;
    cube4[cube_cell<4>(rgb)] = s;
}

inline bool rgb_equal(const uint8_t *a, const uint8_t *b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}
inline void rgb_copy(uint8_t *to, const uint8_t *from) {
    std::memcpy(to, from, 3);
}

// The direct modes' lookup index of an RGB: 5-5-5 on a 16-bit screen, 3-3-2 on an 8-bit one.
inline int direct_index(const uint8_t *rgb) {
    // For (255, 128, 8) the 5-5-5 index is 31 << 10 | 16 << 5 | 1 = 32257, and the 3-3-2 index is
    // 224 | 16 | 0 = 240.
    if (pen_mode == PenMode::Direct16) return (rgb[0] >> 3) << 10 | (rgb[1] >> 3) << 5 | rgb[2] >> 3;
    return (rgb[0] & 0xe0) | (rgb[1] >> 5) << 2 | rgb[2] >> 6;
}

// The copy avoids an unaligned read, since the usage tables start at arbitrary offsets in their
// block. Results are only compared for equality, so byte order does not matter.
inline uint64_t load8(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Calls body(i) for every colour in increasing order, except in runs of eight that skip_run(first) says
// hold nothing to do: a frame in which few colours changed passes over the rest eight at a time.
template <typename Skip, typename Body> void scan_colors(Skip skip_run, Body body) {
    // A run that is not skipped still passes all its eight colours to body, so body must itself
    // ignore colours with nothing to do.
    int i = 0;
    for (; i + 8 <= total_colors; i += 8)
        if (!skip_run(i))
            for (int k = i; k < i + 8; k++)
                body(k);
    // The last colours, fewer than eight, are never offered to skip_run, because its eight-byte
    // load would reach past their table. With 300 colours these are 296 to 299.
    for (; i < total_colors; i++)
        body(i);
}

// Eight colours whose usage equals their previous usage need no pen work.
bool usage_unchanged(int first) {
    return load8(palette_color_usage + first) == load8(previous_usage + first);
}

// The machine's colour table holds pens, not colour numbers, so it goes stale whenever a pen
// assignment changes and has to be rebuilt after pens is complete.
void refresh_color_table() {
    uint16_t *table = active_machine->color_table;
    if (table == nullptr) return;
    for (int j = 0; j < color_table_length; j++)
        table[j] = active_machine->pens[game_color_table[j]];
}

void modify_pen(int pen, const uint8_t *rgb) {
    osd_modify_pen(pen, rgb[0], rgb[1], rgb[2]);
}

template <typename T> T *alloc_table(int n) {
    // At least one element is requested because calloc may return null for size zero, which the
    // caller would take for a failure. The zero fill matters too: it makes previous_usage start as
    // "not on screen".
    return static_cast<T *>(std::calloc(size_t(n > 0 ? n : 1), sizeof(T)));
}

// Gives each distinct RGB one slot in order of first appearance, so black, red, black become slots
// 0, 1, 0.
void build_shrunk_static() {
    logerror("shrinking %d colors palette...\n", total_colors);
    int used = 0;
    for (int i = 0; i < total_colors; i++) {
        const uint8_t *rgb = game_palette + 3 * i;
        int slot = 0;
        while (slot < used && !rgb_equal(shared_palette + 3 * slot, rgb))
            slot++;
        if (slot == used) {
            if (used == 256) {
                // Once 256 distinct colours are stored, every further new one shares slot 255
                // whatever its RGB, and the loop goes on so that all colours have a valid slot.
                slot = 255;
                ui_show_message("cannot shrink static palette");
                logerror("error: ran out of free pens to shrink the palette.\n");
            } else {
                rgb_copy(shared_palette + 3 * used, rgb);
                used++;
            }
        }
        palette_map[i] = uint16_t(slot);
    }
    logerror("shrinked palette uses %d colors\n", used);
    osd_map_palette(used, shared_palette, pen_lookup);
}

// Releases a pending change that cannot go to its shared pen: this colour and every later one pending on
// the same slot take their new RGB and are looked up again at the assignment.
void release_pending(int first, int slot) {
    // The new RGB must reach game_palette here because the assignment reads it from there. The
    // RECOLORED mark differs from every usage mark, which makes the scans in palette_recalc_shared
    // stop at this colour.
    for (int k = first; k < total_colors; k++) {
        if (!pending_change[k] || palette_map[k] != slot) continue;
        rgb_copy(game_palette + 3 * k, pending_rgb + 3 * k);
        pending_change[k] = 0;
        previous_usage[k] = COLOR_USAGE_RECOLORED;
    }
}

// Clears every pending change, either by recolouring the pen in place or by sending the colour to
// a new assignment. Recolouring in place needs no redraw, as the pixels keep their pen number.
void apply_pending_changes() {
    scan_colors([](int first) { return load8(pending_change + first) == 0; },
                [](int i) {
                    if (!pending_change[i]) return;
                    const int s = palette_map[i];
                    const uint8_t *rgb = pending_rgb + 3 * i;
                    if (s <= 1) { // a reserved pen is never modified
                        release_pending(i, s);
                    } else if (slot_users[s] == 1) {
                        pending_change[i] = 0;
                        rgb_copy(game_palette + 3 * i, rgb);
                        rgb_copy(shared_palette + 3 * s, rgb);
                        modify_pen(active_machine->pens[i], rgb);
                    } else {
                        // The shared pen may change only when every visible colour on it goes to the same
                        // RGB.
                        bool kept = false;
                        // If two visible colours share slot 20 and only one turns blue, the pen
                        // stays and that one looks for another slot. If both turn the same blue,
                        // the pen is modified once for both.
                        for (int j = 0; j < total_colors && !kept; j++)
                            kept = previous_usage[j] == COLOR_USAGE_VISIBLE && palette_map[j] == s &&
                                   (!pending_change[j] || !rgb_equal(pending_rgb + 3 * j, rgb));
                        if (kept) {
                            release_pending(i, s);
                            return;
                        }
                        rgb_copy(shared_palette + 3 * s, rgb);
                        modify_pen(active_machine->pens[i], rgb);
                        for (int k = i; k < total_colors; k++) {
                            if (!pending_change[k] || palette_map[k] != s) continue;
                            rgb_copy(game_palette + 3 * k, rgb);
                            pending_change[k] = 0;
                        }
                    }
                });
}

// The reserved slots count as well, so with no colour on screen this gives 2, leaving 252 free.
int used_slots() {
    int n = 0;
    for (int s = 0; s < SHARED_SLOTS; s++)
        n += slot_users[s] != 0;
    return n;
}

// The nearest slot of an RGB in the coarser cubes; the 4-level cube always has one.
uint8_t approximate_slot(const uint8_t *rgb) {
    // The cells widen from 8 values per component to 16, 32 and 64, and the first filled one wins.
    // A 4-level cell that nothing was entered in holds 0, the reserved black slot.
    uint8_t s = cube32[cube_cell<32>(rgb)];
    if (s == CUBE_EMPTY) s = cube16[cube_cell<16>(rgb)];
    if (s == CUBE_EMPTY) s = cube8[cube_cell<8>(rgb)];
    if (s == CUBE_EMPTY) s = cube4[cube_cell<4>(rgb)];
    return s == CUBE_EMPTY ? 0 : s;
}

// The caller must also change previous_usage, or the same colour would be released twice. The
// guard keeps the unsigned count from wrapping below zero.
void release_slot(int color) {
    uint16_t &users = slot_users[palette_map[color]];
    if (users > 0) users--;
}

} // namespace

// Returns 0 on success. On failure it frees whatever was allocated and returns 1.
int palette_alloc_tables() {
    const MachineSpec &spec = *current_spec;
    total_colors = spec.total_colors > 0 ? spec.total_colors : 0;
    color_table_length = spec.color_table_length > 0 ? spec.color_table_length : 0;
    game_palette = alloc_table<uint8_t>(3 * total_colors);
    game_color_table = alloc_table<uint16_t>(color_table_length);
    active_machine->pens = alloc_table<uint16_t>(total_colors);
    active_machine->color_table =
        color_table_length > 0 ? alloc_table<uint16_t>(color_table_length) : nullptr;
    // 32768 covers every 5-5-5 index; 256 covers every slot.
    pen_lookup = alloc_table<uint16_t>((spec.video_attributes & VIDEO_NEEDS_16BIT) ? 32768 : 256);
    palette_map = alloc_table<uint16_t>(total_colors);
    bool failed = game_palette == nullptr || game_color_table == nullptr || active_machine->pens == nullptr ||
                  (color_table_length > 0 && active_machine->color_table == nullptr) ||
                  pen_lookup == nullptr || palette_map == nullptr;
    if ((spec.video_attributes & VIDEO_MODIFIES_PALETTE) && total_colors > SHARED_SLOTS) {
        // Seven bytes per colour: one each for usage, previous usage, remapped and pending flags,
        // and three for the pending RGB. With 1000 colours pending_rgb starts at 3000 and
        // pending_change at 6000.
        usage_block = alloc_table<uint8_t>(7 * total_colors);
        usage_count = alloc_table<int>(total_colors);
        if (usage_block != nullptr) {
            palette_color_usage = usage_block;
            previous_usage = usage_block + total_colors;
            remapped_colors = usage_block + 2 * total_colors;
            pending_rgb = usage_block + 3 * total_colors;
            pending_change = usage_block + 6 * total_colors;
            // With every colour visible and previous_usage still zero, the first update gives pens
            // to all colours even if the video code marks none.
            std::memset(palette_color_usage, COLOR_USAGE_VISIBLE, size_t(total_colors));
        }
        failed = failed || usage_block == nullptr || usage_count == nullptr;
    }
    if (failed) {
        palette_free_tables();
        return 1;
    }
    return 0;
}

void palette_free_tables() {
    std::free(game_palette);
    std::free(game_color_table);
    std::free(active_machine->pens);
    std::free(active_machine->color_table);
    std::free(pen_lookup);
    std::free(palette_map);
    // The five usage tables point into this block, so it is freed once and they are only cleared.
    std::free(usage_block);
    std::free(usage_count);
    game_palette = nullptr;
    game_color_table = nullptr;
    active_machine->pens = nullptr;
    active_machine->color_table = nullptr;
    pen_lookup = palette_map = nullptr;
    // The null pointers act as switches: without palette_color_usage the update and usage
    // functions return at once, and without game_palette so do setup and colour changes.
    usage_block = palette_color_usage = previous_usage = remapped_colors = pending_rgb = pending_change =
        nullptr;
    usage_count = nullptr;
    total_colors = color_table_length = 0;
}

void palette_setup() {
    if (game_palette == nullptr) return; // no tables: nothing to fill
    const MachineSpec &spec = *current_spec;
    const GameEntry &game = *current_game;
    uint16_t *pens = active_machine->pens;
    // The default table repeats the palette: with 16 colours, entry 17 names colour 1.
    for (int j = 0; j < color_table_length; j++)
        game_color_table[j] = uint16_t(total_colors > 0 ? j % total_colors : 0);
    transparent_color_index = -1;

    if (game.palette != nullptr) {
        std::memcpy(game_palette, game.palette, size_t(total_colors) * 3);
        if (game.color_lookup != nullptr)
            std::memcpy(game_color_table, game.color_lookup, size_t(color_table_length) * sizeof(uint16_t));
    } else {
        // Default colours for a machine without a fixed palette: bit 0 is red, bit 1 green and bit
        // 2 blue, so colour 3 is yellow and the pattern repeats after eight. The conversion
        // function may then overwrite them.
        for (int i = 0; i < total_colors; i++) {
            game_palette[3 * i] = (i & 1) ? 255 : 0;
            game_palette[3 * i + 1] = (i & 2) ? 255 : 0;
            game_palette[3 * i + 2] = (i & 4) ? 255 : 0;
        }
        if (spec.convert_color_data != nullptr) {
            const uint8_t *data = game.color_data;
            // A color_data value equal to COLOR_DATA_REGION(n) stands for memory region n and is
            // replaced by that region's pointer before the conversion reads it.
            for (int n = 0; n < MAX_MEMORY_REGIONS; n++)
                if (data == COLOR_DATA_REGION(n)) data = active_machine->memory_region[n];
            spec.convert_color_data(game_palette, game_color_table, data);
        }
    }
    // Entries that name a colour beyond the palette would read past the pens; they wrap like the default.
    for (int j = 0; j < color_table_length; j++)
        if (game_color_table[j] >= total_colors)
            game_color_table[j] = uint16_t(total_colors > 0 ? game_color_table[j] % total_colors : 0);

    const EmuBitmap *screen = active_machine->screen_bitmap;
    // The order of the tests matters. A 16-bit machine is direct whatever its colour count;
    // otherwise 254 colours still go one-to-one, while 1024 are shared if the machine modifies its
    // palette and shrunk if not.
    if (spec.video_attributes & VIDEO_NEEDS_16BIT)
        pen_mode = screen != nullptr && screen->depth == 16 ? PenMode::Direct16 : PenMode::Direct8;
    else if (total_colors <= SHARED_SLOTS)
        pen_mode = PenMode::OneToOne;
    else if (spec.video_attributes & VIDEO_MODIFIES_PALETTE)
        pen_mode = PenMode::Shared;
    else
        pen_mode = PenMode::ShrunkStatic;

    switch (pen_mode) {
    case PenMode::Direct16: osd_map_palette(32768, nullptr, pen_lookup); break;
    case PenMode::Direct8: {
        uint8_t rgb332[256 * 3];
        for (int r = 0; r < 8; r++)
            for (int g = 0; g < 8; g++)
                for (int b = 0; b < 4; b++) {
                    uint8_t *e = rgb332 + 3 * (r << 5 | g << 2 | b);
                    // Repeating the bits stretches them over the full byte range: 3-bit 5 becomes
                    // 160 | 20 | 2 = 182 and 7 becomes 255. The 2-bit blue is repeated four times,
                    // so 2 becomes 170.
                    e[0] = uint8_t(r << 5 | r << 2 | r >> 1);
                    e[1] = uint8_t(g << 5 | g << 2 | g >> 1);
                    e[2] = uint8_t(b << 6 | b << 4 | b << 2 | b);
                }
        osd_map_palette(256, rgb332, pen_lookup);
        break;
    }
    case PenMode::OneToOne:
        for (int i = 0; i < total_colors; i++) {
            palette_map[i] = uint16_t(i);
            rgb_copy(shared_palette + 3 * i, game_palette + 3 * i);
        }
        osd_map_palette(total_colors, shared_palette, pen_lookup);
        break;
    case PenMode::Shared:
        for (int s = 0; s < SHARED_SLOTS; s++) {
            rgb_copy(shared_palette + 3 * s, game_palette + 3 * s);
            slot_users[s] = 0;
        }
        // Both reserved slots are black; slot 0 answers for near-black colours and slot 1 is the
        // transparent pen. The user count of 1 keeps them from being handed out.
        for (int s = 0; s < 2; s++) {
            std::memset(shared_palette + 3 * s, 0, 3);
            slot_users[s] = 1;
        }
        // Provisional slots 8 to 15, not counted in slot_users. The first update assigns real
        // ones.
        for (int i = 0; i < total_colors; i++)
            palette_map[i] = uint16_t(8 + i % 8);
        osd_map_palette(SHARED_SLOTS, shared_palette, pen_lookup);
        break;
    case PenMode::ShrunkStatic: build_shrunk_static(); break;
    }

    if (pen_mode == PenMode::Direct16 || pen_mode == PenMode::Direct8) {
        for (int i = 0; i < total_colors; i++)
            pens[i] = pen_lookup[direct_index(game_palette + 3 * i)];
        transparent_pen = pen_lookup[0];
    } else {
        for (int i = 0; i < total_colors; i++)
            pens[i] = pen_lookup[palette_map[i]];
        // Slot 1 supplies the transparent pen in all three slot modes, but only shared mode
        // reserves it as black.
        transparent_pen = pen_lookup[1];
    }
    refresh_color_table();
}

void palette_change_color(unsigned color, uint8_t red, uint8_t green, uint8_t blue) {
    if (!(current_spec->video_attributes & VIDEO_MODIFIES_PALETTE)) {
        logerror("Error: palette_change_color() called, but VIDEO_MODIFIES_PALETTE not set.\n");
        return;
    }
    if (color >= unsigned(total_colors) || game_palette == nullptr) {
        logerror("error: palette_change_color() called with color %d, but only %d allocated.\n", int(color),
                 total_colors);
        return;
    }
    const uint8_t rgb[3] = {red, green, blue};
    uint8_t *stored = game_palette + 3 * color;
    uint16_t *pens = active_machine->pens;

    if (pen_mode == PenMode::Direct16 || pen_mode == PenMode::Direct8) {
        // This comes before the equality test so that the transparent pen follows the colour even
        // when its stored RGB is already the same.
        if (int(color) == transparent_color_index) transparent_pen = pen_lookup[direct_index(rgb)];
        if (rgb_equal(stored, rgb)) return;
        rgb_copy(stored, rgb);
        if (previous_usage != nullptr) {
            // The mark leaves the pen lookup to palette_recalc_direct, which then also reports the
            // colour as remapped. A colour not on screen needs no mark, since it is looked up when
            // it appears.
            if (previous_usage[color] == COLOR_USAGE_VISIBLE) previous_usage[color] = COLOR_USAGE_RECOLORED;
        } else {
            // Without usage tables no update looks the pen up again, so it follows the colour at once.
            pens[color] = pen_lookup[direct_index(rgb)];
            for (int j = 0; j < color_table_length; j++)
                if (game_color_table[j] == color) active_machine->color_table[j] = pens[color];
        }
        return;
    }
    if (pen_mode == PenMode::Shared) {
        if (int(color) == transparent_color_index) modify_pen(transparent_pen, rgb);
        if (rgb_equal(stored, rgb)) {
            pending_change[color] = 0; // back to the colour on screen: nothing to change
            return;
        }
        if (previous_usage[color] == COLOR_USAGE_VISIBLE) {
            // Its pen may be shared, so it changes only at the next update.
            rgb_copy(pending_rgb + 3 * color, rgb);
            // Several changes before one update overwrite each other in pending_rgb, so only the
            // last is applied.
            pending_change[color] = 1;
        } else {
            // A colour that was not visible has no pen to protect, so its RGB is stored now and
            // read when a slot is assigned.
            rgb_copy(stored, rgb);
        }
        return;
    }
    // One pen per colour.
    if (int(color) == transparent_color_index) modify_pen(transparent_pen, rgb);
    if (rgb_equal(stored, rgb)) return;
    // Only one-to-one mode gets this far, because the shrunk mode is chosen only for machines
    // without VIDEO_MODIFIES_PALETTE. No other colour uses the slot, so the pen can change at
    // once.
    rgb_copy(stored, rgb);
    rgb_copy(shared_palette + 3 * palette_map[color], rgb);
    modify_pen(pens[color], rgb);
}

const uint8_t *palette_update_pens() {
    if (palette_color_usage == nullptr) return nullptr;
    if (current_spec->video_attributes & VIDEO_NEEDS_16BIT) return palette_recalc_direct();
    return palette_recalc_shared();
}

// Overwrites every mark, so transparent marks have to be set after this call and before
// palette_update_pens.
void palette_reset_usage() {
    if (palette_color_usage == nullptr) return;
    for (int i = 0; i < total_colors; i++)
        palette_color_usage[i] = usage_count[i] != 0 ? COLOR_USAGE_VISIBLE : COLOR_USAGE_NONE;
}

// Bit i of mask stands for colour-table entry base + i: base 16 with mask 5 counts the colours of
// entries 16 and 18. Bits past the end of the table are ignored.
void palette_usage_add(int base, uint32_t mask) {
    if (palette_color_usage == nullptr || mask == 0 || base < 0) return;
    for (int i = 0; i < 32 && base + i < color_table_length; i++)
        if (mask & (1u << i)) usage_count[game_color_table[base + i]]++;
}

// Needs the same base and mask as the matching palette_usage_add; otherwise a count stays off zero
// and palette_reset_usage keeps marking its colour visible.
void palette_usage_remove(int base, uint32_t mask) {
    if (palette_color_usage == nullptr || mask == 0 || base < 0) return;
    for (int i = 0; i < 32 && base + i < color_table_length; i++)
        if (mask & (1u << i)) usage_count[game_color_table[base + i]]--;
}

const uint8_t *palette_recalc_direct() {
    if (palette_color_usage == nullptr) return nullptr;
    uint16_t *pens = active_machine->pens;
    // The caller receives this very table, so its contents hold only until the next update clears
    // it.
    std::memset(remapped_colors, 0, size_t(total_colors));
    bool remapped = false, changed = false;
    scan_colors(usage_unchanged, [&](int i) {
        const uint8_t u = palette_color_usage[i];
        if (u != 0 && u != previous_usage[i]) {
            // A colour that was off screen gets its pen without being reported, since only one
            // already on screen calls for a redraw.
            if (previous_usage[i] != 0) {
                remapped_colors[i] = 1;
                remapped = true;
            }
            pens[i] = u == COLOR_USAGE_TRANSPARENT ? transparent_pen
                                                   : pen_lookup[direct_index(game_palette + 3 * i)];
            changed = true;
        }
        previous_usage[i] = u;
    });
    if (changed) refresh_color_table();
    return remapped ? remapped_colors : nullptr;
}

void palette_build_pen_cube() {
    std::memset(cube64, CUBE_EMPTY, sizeof cube64);
    // Colours with all components from 0 to 3 fall in this cell and so share the reserved black.
    cube64[0] = 0; // black is the reserved slot 0
    std::memset(cube32, CUBE_EMPTY, sizeof cube32);
    std::memset(cube16, CUBE_EMPTY, sizeof cube16);
    std::memset(cube8, CUBE_EMPTY, sizeof cube8);
    std::memset(cube4, 0, sizeof cube4); // so that a lookup there always finds a slot
    for (int s = 0; s < SHARED_SLOTS; s++) {
        const uint8_t *rgb = shared_palette + 3 * s;
        // Free slots are left out because no colour stands behind their RGB. The lowest used slot
        // in a fine cell wins, and later ones there are not entered in the coarser cubes either.
        if (slot_users[s] != 0 && cube64[cube_cell<64>(rgb)] == CUBE_EMPTY) cube_enter(rgb, uint8_t(s));
    }
}

// Reads cube64, so palette_build_pen_cube has to run first. Returns the number of slots that
// became free, with 0 telling the caller that another search is pointless.
int palette_compact_pens() {
    if (palette_color_usage == nullptr) return 0;
    uint16_t *pens = active_machine->pens;
    int freed = 0;
    for (int i = 0; i < total_colors; i++) {
        // Only these colours are counted on a slot of their own choosing; transparent and left-out
        // ones must not move.
        if (previous_usage[i] != COLOR_USAGE_VISIBLE) continue;
        uint8_t &cell = cube64[cube_cell<64>(game_palette + 3 * i)];
        if (cell == CUBE_EMPTY) {
            cell = uint8_t(palette_map[i]);
        } else if (cell != palette_map[i]) {
            // Colours that agree in the top 6 bits of each component end on one pen.
            remapped_colors[i] = 1;
            // For example, (200, 100, 40) and (203, 103, 43) both fall in cell 50, 25, 10, so the
            // second moves to the first one's slot. Its old slot is freed only when no other
            // colour is counted there.
            uint16_t &old_users = slot_users[palette_map[i]];
            if (old_users > 0 && --old_users == 0) freed++;
            palette_map[i] = cell;
            slot_users[cell]++;
            pens[i] = pen_lookup[cell];
        }
    }
    if (error_log != nullptr) {
        int counts[3] = {0, 0, 0};
        for (int i = 0; i < total_colors; i++)
            if (palette_color_usage[i] < 3) counts[palette_color_usage[i]]++;
        logerror("Ran out of pens! %d colors used (%d unused, %d used, %d transparent)\n",
                 counts[1] + counts[2], counts[0], counts[1], counts[2]);
        logerror("Compressed the palette, saving %d pens\n", freed);
    }
    return freed;
}

const uint8_t *palette_recalc_shared() {
    if (palette_color_usage == nullptr) return nullptr;
    uint16_t *pens = active_machine->pens;
    const uint8_t *usage = palette_color_usage;
    std::memset(remapped_colors, 0, size_t(total_colors));
    bool remapped = false, pens_set = false, cube_built = false, compacted = false;

    // Must come before the count below, because colours it marks RECOLORED need a slot too, and
    // before any cube is built, because it changes shared_palette.
    apply_pending_changes();

    int needed = 0;
    scan_colors(usage_unchanged, [&](int i) {
        // A recoloured colour counts as needing a pen although it will give its old one back, so
        // this can overestimate but starts reuse early.
        needed += usage[i] == COLOR_USAGE_VISIBLE && previous_usage[i] != COLOR_USAGE_VISIBLE;
    });
    const int free_slots = SHARED_SLOTS - used_slots();
    // With 240 slots used, 14 are free; if 20 are needed, the cube lets new colours join slots
    // that already show nearly their RGB.
    if (needed > free_slots) {
        logerror("Need %d new pens; %d available. I'll reuse some pens.\n", needed, free_slots);
        palette_build_pen_cube();
        cube_built = true;
    }

    // The search starts past the reserved slots and only moves forward; compaction alone sets it
    // back.
    int search = 2, left_out = 0;
    scan_colors(usage_unchanged, [&](int i) {
        const uint8_t u = usage[i];
        if (u == 0 || u == previous_usage[i]) return;
        const uint8_t *rgb = game_palette + 3 * i;
        const bool was_on_screen = previous_usage[i] != 0;
        if (was_on_screen) {
            remapped_colors[i] = 1;
            remapped = true;
            // Releasing first lets the colour take its own slot again below if it was the sole
            // user. Clearing previous_usage keeps compaction from counting it while it has no
            // slot.
            release_slot(i);
            previous_usage[i] = 0;
        }
        pens_set = true;
        if (u == COLOR_USAGE_TRANSPARENT) {
            palette_map[i] = 1;
            slot_users[1]++;
            pens[i] = pen_lookup[1];
            previous_usage[i] = u;
            return;
        }
        // Only colours that were not on screen accept a near match, which differs by at most 3 in
        // each component.
        if (cube_built && !was_on_screen) {
            const uint8_t c = cube64[cube_cell<64>(rgb)];
            if (c != CUBE_EMPTY) {
                palette_map[i] = c;
                slot_users[c]++;
                pens[i] = pen_lookup[c];
                previous_usage[i] = u;
                return;
            }
        }
        int s = palette_map[i];
        if (s < SHARED_SLOTS && slot_users[s] == 0) {
            slot_users[s] = 1;
            pens[i] = pen_lookup[s];
        } else {
            // Runs at most twice, as compacted allows one compaction per update.
            for (;;) {
                while (search < SHARED_SLOTS && slot_users[search] != 0)
                    search++;
                if (search < SHARED_SLOTS || compacted) break;
                compacted = true;
                if (!cube_built) palette_build_pen_cube();
                cube_built = true;
                if (palette_compact_pens() == 0) break;
                search = 2;
                // Compaction moved colours that are on screen, so the whole picture has to be
                // redrawn.
                remapped = true;
            }
            if (search >= SHARED_SLOTS) {
                // No pen left: the nearest colour's pen, not counted, and tried again next frame.
                s = approximate_slot(rgb);
                // previous_usage stays 0, so the colour still differs from its usage mark at the
                // next update and never releases the slot it only borrows.
                palette_map[i] = uint16_t(s);
                pens[i] = pen_lookup[s];
                left_out++;
                remapped = true;
                return;
            }
            s = search;
            palette_map[i] = uint16_t(s);
            slot_users[s] = 1;
            pens[i] = pen_lookup[s];
        }
        // The slot takes the colour's exact RGB.
        uint8_t *slot_rgb = shared_palette + 3 * s;
        // The old RGB's cell is emptied before the slot is recoloured; otherwise a later colour
        // near the old RGB would be sent to a pen that now shows something else.
        uint8_t &old_cell = cube64[cube_cell<64>(slot_rgb)];
        if (old_cell == s) old_cell = CUBE_EMPTY;
        rgb_copy(slot_rgb, rgb);
        modify_pen(pens[i], rgb);
        // Also runs when no cube was built; that does no harm, since building one clears all five
        // first.
        if (cube64[cube_cell<64>(rgb)] == CUBE_EMPTY) cube_enter(rgb, uint8_t(s));
        previous_usage[i] = u;
    });
    if (left_out > 0)
        logerror("Error: no way to shrink the palette to 256 colors, left out %d colors.\n", left_out);

    bool released = false;
    // Slots of vanished colours are freed only after the assignment, so they serve the next
    // update. Replacing 200 colours by 200 others finds just 52 free slots in that frame.
    scan_colors(usage_unchanged, [&](int i) {
        if (previous_usage[i] != 0 && usage[i] == COLOR_USAGE_NONE) {
            release_slot(i);
            previous_usage[i] = 0;
            released = true;
        }
    });
    if (pens_set || released) refresh_color_table();
    // Newly appearing colours alone do not set remapped, so the result can be null even though
    // pens were assigned.
    if (!remapped) return nullptr;
    logerror("Did a palette remap, need a full screen redraw (%d pens used).\n", used_slots());
    return remapped_colors;
}

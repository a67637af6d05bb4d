// The palette manager: which pens the colours get in each pen mode, colour changes, and the shared mode's
// frame-by-frame assignment of 254 pens with its compaction and nearest-colour fallback. What a pen shows is
// read back from the platform's palette.
#include "palette.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "driver.h"
#include "errorlog.h"
#include "memory_fixture.h"
#include "osdepend.h"
#include "palette_machine.h"
#include "ui/usrintrf.h"

namespace {

Rgb shown(int pen) {
    Rgb c{};
    osd_get_pen_rgb(pen, &c[0], &c[1], &c[2]);
    return c;
}

class Palette : public ::testing::Test {
  protected:
    PaletteMachine m;
    MachineSpec &spec = m.spec;
    GameEntry &game = m.game;

    template <typename F> void machine(int total, uint32_t attributes, F color, int depth = 8) {
        m.bind(total, attributes, color, depth);
    }
    void start() {
        ASSERT_EQ(palette_alloc_tables(), 0);
        palette_setup();
    }
    Rgb color(int i) const { return m.color(i); }
    uint16_t pen(int i) const { return active_machine->pens[i]; }
};

// Colours on distinct cells of the finest cube (top 6 bits differ) for i below 4096.
Rgb distinct(int i) {
    return {uint8_t((i & 63) << 2), uint8_t(((i >> 6) & 63) << 2), 0x80};
}

TEST_F(Palette, OneToOnePensShowTheirColoursAndChangeAtOnce) {
    machine(254, VIDEO_MODIFIES_PALETTE, distinct);
    start();
    EXPECT_EQ(palette_color_usage, nullptr);
    std::set<uint16_t> pens;
    for (int i = 0; i < 254; i++) {
        EXPECT_EQ(shown(pen(i)), color(i)) << i;
        pens.insert(pen(i));
    }
    EXPECT_EQ(pens.size(), 254u);
    EXPECT_EQ(transparent_pen, pen(1));

    palette_change_color(7, 1, 2, 3);
    EXPECT_EQ(shown(pen(7)), (Rgb{1, 2, 3}));
    EXPECT_EQ(palette_update_pens(), nullptr);
    EXPECT_EQ(shown(pen(7)), (Rgb{1, 2, 3}));

    // The transparent pen follows its colour.
    transparent_color_index = 20;
    palette_change_color(20, 9, 8, 7);
    EXPECT_EQ(shown(transparent_pen), (Rgb{9, 8, 7}));
    EXPECT_EQ(shown(pen(20)), (Rgb{9, 8, 7}));
}

TEST_F(Palette, ShrunkStaticMergesIdenticalColoursAndSharesTheLastPenWhenFull) {
    // 300 colours with 100 RGB values.
    machine(300, 0, [](int i) { return distinct(i % 100); });
    start();
    std::set<uint16_t> pens;
    for (int i = 0; i < 300; i++) {
        EXPECT_EQ(pen(i), pen(i % 100)) << i;
        EXPECT_EQ(shown(pen(i)), color(i)) << i;
        pens.insert(pen(i));
    }
    EXPECT_EQ(pens.size(), 100u);
    EXPECT_EQ(transparent_pen, pen(1));
    palette_free_tables();

    // 300 different colours: those past the 256th take the 256th's pen, logged once each.
    LogCapture log;
    machine(300, 0, distinct);
    start();
    for (int i = 0; i < 256; i++)
        EXPECT_EQ(shown(pen(i)), color(i)) << i;
    for (int i = 256; i < 300; i++)
        EXPECT_EQ(pen(i), pen(255)) << i;
    const std::string text = log.text();
    EXPECT_NE(text.find("shrinking 300 colors palette...\n"), std::string::npos);
    EXPECT_NE(text.find("shrinked palette uses 256 colors\n"), std::string::npos);
    EXPECT_EQ(log.count("error: ran out of free pens to shrink the palette.\n"), 44);
    ASSERT_NE(ui_shown_message(), nullptr);
    EXPECT_STREQ(ui_shown_message(), "cannot shrink static palette");
}

TEST_F(Palette, DirectEightBitPensShowTheColourCut332) {
    machine(4096, VIDEO_NEEDS_16BIT, [](int i) {
        return Rgb{uint8_t(i * 37), uint8_t(i * 11), uint8_t(i * 3)};
    });
    start();
    for (int i = 0; i < 4096; i += 17) {
        const Rgb c = color(i);
        const int r = c[0] >> 5, g = c[1] >> 5, b = c[2] >> 6;
        const Rgb cut{uint8_t(r << 5 | r << 2 | r >> 1), uint8_t(g << 5 | g << 2 | g >> 1),
                      uint8_t(b << 6 | b << 4 | b << 2 | b)};
        ASSERT_EQ(shown(pen(i)), cut) << i;
    }
    EXPECT_EQ(shown(transparent_pen), (Rgb{0, 0, 0}));
    EXPECT_EQ(palette_color_usage, nullptr); // a palette the game never changes needs no usage tables
}

// Without usage tables no update looks the pens up again, so a change must reach the pen at once.
TEST_F(Palette, DirectModeWithoutUsageTablesRecoloursAtOnce) {
    machine(16, VIDEO_NEEDS_16BIT | VIDEO_MODIFIES_PALETTE, distinct);
    spec.color_table_length = 4;
    const uint16_t lookup[4] = {3, 5, 3, 0};
    game.color_lookup = lookup;
    start();
    palette_change_color(3, 0xff, 0xff, 0xff);
    EXPECT_EQ(shown(pen(3)), (Rgb{0xff, 0xff, 0xff}));
    EXPECT_EQ(active_machine->color_table[0], pen(3));
    EXPECT_EQ(active_machine->color_table[2], pen(3));
    EXPECT_EQ(palette_update_pens(), nullptr);
}

TEST_F(Palette, DirectSixteenBitPensFollowTheColourAndReportRecolouredOnes) {
    machine(4096, VIDEO_NEEDS_16BIT | VIDEO_MODIFIES_PALETTE, distinct, 16);
    start();
    ASSERT_NE(palette_color_usage, nullptr);
    // Colours that agree in the top five bits of each component share a pen.
    EXPECT_EQ(palette_update_pens(), nullptr); // nothing was on screen before
    EXPECT_EQ(pen(2), pen(3));                 // r 8 and 12 cut to the same 5 bits
    EXPECT_NE(pen(2), pen(4));                 // r 8 and 16 do not

    palette_change_color(2, 0xf8, 0xf8, 0xf8);
    palette_change_color(5, 0x00, 0x00, 0x08);
    palette_color_usage[5] = COLOR_USAGE_NONE; // 5 is off screen this frame
    palette_color_usage[9] = COLOR_USAGE_TRANSPARENT;
    const uint8_t *remapped = palette_update_pens();
    ASSERT_NE(remapped, nullptr);
    EXPECT_EQ(remapped[2], 1);
    EXPECT_EQ(remapped[9], 1);
    EXPECT_EQ(remapped[5], 0);
    EXPECT_EQ(remapped[3], 0);
    EXPECT_EQ(pen(9), transparent_pen);
    EXPECT_NE(pen(2), pen(3));

    // Back on screen after a frame away: the new pen, but no redraw asked for.
    const uint16_t old_pen5 = pen(5);
    palette_color_usage[5] = COLOR_USAGE_VISIBLE;
    palette_color_usage[9] = COLOR_USAGE_VISIBLE;
    remapped = palette_update_pens();
    ASSERT_NE(remapped, nullptr); // colour 9 was on screen as transparent
    EXPECT_EQ(remapped[5], 0);
    EXPECT_NE(pen(5), old_pen5);
    EXPECT_EQ(palette_update_pens(), nullptr);
}

TEST_F(Palette, SetupFillsColourTableAndDefaultColours) {
    // Without a palette colour i is made of its three low bits, and the colour data of a region is
    // handed to the conversion hook.
    machine(10, 0, distinct);
    game.palette = nullptr;
    spec.color_table_length = 5;
    static const uint8_t *seen;
    spec.convert_color_data = [](uint8_t *palette, uint16_t *table, const uint8_t *data) {
        seen = data;
        palette[3 * 9 + 1] = 0x42;
        table[4] = 999; // beyond the palette: wraps
    };
    uint8_t region[4] = {};
    active_machine->memory_region[3] = region;
    game.color_data = COLOR_DATA_REGION(3);
    start();
    active_machine->memory_region[3] = nullptr;
    EXPECT_EQ(seen, region);
    EXPECT_EQ(shown(pen(5)), (Rgb{255, 0, 255}));
    EXPECT_EQ(shown(pen(6)), (Rgb{0, 255, 255}));
    EXPECT_EQ(shown(pen(9)), (Rgb{255, 0x42, 0}));
    for (int j = 0; j < 4; j++)
        EXPECT_EQ(active_machine->color_table[j], pen(j)) << j;
    EXPECT_EQ(active_machine->color_table[4], pen(999 % 10));
    EXPECT_EQ(transparent_color_index, -1);
}

TEST_F(Palette, MisusedColourChangesAreLoggedAndIgnored) {
    LogCapture log;
    machine(8, 0, distinct);
    start();
    palette_change_color(1, 9, 9, 9);
    EXPECT_EQ(shown(pen(1)), color(1));
    palette_free_tables();
    machine(8, VIDEO_MODIFIES_PALETTE, distinct);
    start();
    palette_change_color(8, 9, 9, 9);
    // After the display stop there are no colours left to change.
    palette_free_tables();
    palette_change_color(0, 9, 9, 9);
    EXPECT_EQ(palette_update_pens(), nullptr);
    EXPECT_EQ(log.text(), "Error: palette_change_color() called, but VIDEO_MODIFIES_PALETTE not set.\n"
                          "error: palette_change_color() called with color 8, but only 8 allocated.\n"
                          "error: palette_change_color() called with color 0, but only 0 allocated.\n");
}

TEST_F(Palette, UsageCountsFollowTheColourTable) {
    machine(300, VIDEO_MODIFIES_PALETTE, distinct);
    spec.color_table_length = 40;
    std::vector<uint16_t> lookup(40);
    for (int j = 0; j < 40; j++)
        lookup[size_t(j)] = uint16_t(100 + j);
    game.color_lookup = lookup.data();
    start();
    palette_usage_add(16, 0x5); // entries 16 and 18: colours 116 and 118
    palette_usage_add(16, 0x1); // 116 twice
    palette_usage_add(38, 0xf); // entries 38, 39; 40 and 41 lie past the table
    palette_usage_remove(16, 0x4);
    palette_reset_usage();
    for (int i = 0; i < 300; i++) {
        const bool visible = i == 116 || i == 138 || i == 139;
        ASSERT_EQ(palette_color_usage[i], visible ? COLOR_USAGE_VISIBLE : COLOR_USAGE_NONE) << i;
    }
}

// The shared mode with 300 colours on distinct cells, except that colours 250-259 repeat colours 0-9.
class SharedPalette : public Palette {
  protected:
    void SetUp() override {
        machine(300, VIDEO_MODIFIES_PALETTE,
                [](int i) { return distinct(i >= 250 && i < 260 ? i - 250 : i); });
        start();
        std::fill_n(palette_color_usage, 300, COLOR_USAGE_NONE);
    }
    void show(int from, int to, uint8_t usage = COLOR_USAGE_VISIBLE) {
        for (int i = from; i <= to; i++)
            palette_color_usage[i] = usage;
    }
    // Every visible colour's pen shows exactly its colour.
    void expect_exact(int from, int to) {
        for (int i = from; i <= to; i++)
            ASSERT_EQ(shown(pen(i)), color(i)) << i;
    }
};

TEST_F(SharedPalette, VisibleColoursGetPensOfTheirOwnAndReleaseThem) {
    show(0, 99);
    EXPECT_EQ(palette_update_pens(), nullptr);
    expect_exact(0, 99);
    std::set<uint16_t> pens;
    for (int i = 0; i < 100; i++)
        pens.insert(pen(i));
    EXPECT_EQ(pens.size(), 100u);
    EXPECT_EQ(pens.count(transparent_pen), 0u);
    // Reserved black pens: slot 1 is the transparent pen.
    EXPECT_EQ(shown(transparent_pen), (Rgb{0, 0, 0}));

    // Off screen for a frame releases the pens: 252 others fit without any sharing.
    show(0, 99, COLOR_USAGE_NONE);
    show(9, 9, COLOR_USAGE_TRANSPARENT);
    EXPECT_NE(palette_update_pens(), nullptr); // colour 9 changed pen while on screen
    EXPECT_EQ(pen(9), transparent_pen);
    show(9, 9, COLOR_USAGE_NONE);
    show(100, 249);
    show(250, 251);
    LogCapture log;
    EXPECT_EQ(palette_update_pens(), nullptr);
    expect_exact(100, 251);
    EXPECT_EQ(log.text(), "");
}

TEST_F(SharedPalette, ChangesWaitForTheUpdateAndGoInPlaceWhenThePenIsNotShared) {
    show(0, 9);
    palette_update_pens();
    const uint16_t before = pen(4);
    palette_change_color(4, 1, 2, 3);
    EXPECT_EQ(shown(pen(4)), distinct(4)); // still the shown colour
    EXPECT_EQ(palette_update_pens(), nullptr);
    EXPECT_EQ(pen(4), before);
    EXPECT_EQ(shown(pen(4)), (Rgb{1, 2, 3}));

    // Changed and changed back before the update: nothing changes.
    palette_change_color(5, 7, 7, 7);
    palette_change_color(5, distinct(5)[0], distinct(5)[1], distinct(5)[2]);
    EXPECT_EQ(palette_update_pens(), nullptr);
    EXPECT_EQ(shown(pen(5)), distinct(5));

    // A colour off screen changes at once.
    palette_change_color(200, 5, 6, 7);
    show(200, 200);
    EXPECT_EQ(palette_update_pens(), nullptr);
    EXPECT_EQ(shown(pen(200)), (Rgb{5, 6, 7}));
}

TEST_F(SharedPalette, CubeSharesPensWhenTooManyColoursAreNew) {
    // 260 new colours for 252 free pens: the cube is used, repeated colours share one pen.
    LogCapture log;
    show(0, 259);
    EXPECT_EQ(palette_update_pens(), nullptr);
    EXPECT_NE(log.text().find("Need 260 new pens; 252 available. I'll reuse some pens.\n"),
              std::string::npos);
    expect_exact(0, 259);
    for (int i = 250; i < 260; i++)
        EXPECT_EQ(pen(i), pen(i - 250)) << i;

    // Two colours on one pen changed to the same RGB: the pen changes once, no redraw.
    palette_change_color(1, 0x11, 0x22, 0x33);
    palette_change_color(251, 0x11, 0x22, 0x33);
    EXPECT_EQ(palette_update_pens(), nullptr);
    EXPECT_EQ(pen(1), pen(251));
    EXPECT_EQ(shown(pen(1)), (Rgb{0x11, 0x22, 0x33}));

    // Only one of the two changed: it moves to a free pen and is reported.
    const uint16_t kept = pen(5);
    palette_change_color(255, 0x44, 0x55, 0x66);
    const uint8_t *remapped = palette_update_pens();
    ASSERT_NE(remapped, nullptr);
    EXPECT_EQ(remapped[255], 1);
    EXPECT_EQ(remapped[5], 0);
    EXPECT_EQ(pen(5), kept);
    EXPECT_NE(pen(255), kept);
    EXPECT_EQ(shown(pen(255)), (Rgb{0x44, 0x55, 0x66}));
    expect_exact(5, 5);
}

TEST_F(SharedPalette, FullPensAreCompactedThenApproximated) {
    // Colours 0-9 and their repeats 250-259 on pens of their own.
    show(0, 9);
    show(250, 259);
    palette_update_pens();
    ASSERT_NE(pen(0), pen(250));
    // 240 more for 232 free pens: compaction puts each repeat on one pen and frees ten.
    LogCapture log;
    show(10, 249);
    const uint8_t *remapped = palette_update_pens();
    ASSERT_NE(remapped, nullptr);
    const std::string text = log.text();
    EXPECT_NE(text.find("Ran out of pens! 260 colors used (40 unused, 260 used, 0 transparent)\n"),
              std::string::npos);
    EXPECT_NE(text.find("Compressed the palette, saving 10 pens\n"), std::string::npos);
    EXPECT_NE(text.find("Did a palette remap, need a full screen redraw (252 pens used).\n"),
              std::string::npos);
    expect_exact(0, 259);
    int moved = 0;
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(pen(i), pen(250 + i)) << i;
        moved += remapped[i] + remapped[250 + i];
    }
    EXPECT_EQ(moved, 10);

    // Nothing left to compact: the next new colour gets the pen of a near colour and is retried later.
    log.clear();
    show(260, 261);
    show(262, 262);
    ASSERT_NE(palette_update_pens(), nullptr);
    EXPECT_NE(log.text().find("Error: no way to shrink the palette to 256 colors, left out"),
              std::string::npos);
    int exact = 0;
    for (int i = 260; i <= 262; i++)
        exact += shown(pen(i)) == color(i);
    EXPECT_EQ(exact, 2); // the two free pens were used up
    std::set<uint16_t> visible;
    for (int i = 0; i < 262; i++)
        visible.insert(pen(i));
    for (int i = 260; i <= 262; i++) {
        if (shown(pen(i)) != color(i)) {
            EXPECT_EQ(visible.count(pen(i)), 1u) << i;
        }
    }
    EXPECT_NE(palette_update_pens(), nullptr); // still left out: tried again and reported again
}

TEST_F(SharedPalette, NearBlackSharesTheReservedBlackPenWhileTheCubeIsInUse) {
    palette_change_color(299, 1, 2, 3); // off screen: changes at once
    show(0, 249);
    show(299, 299);
    palette_update_pens(); // 251 new colours for 252 pens: no cube yet
    EXPECT_EQ(shown(pen(299)), (Rgb{1, 2, 3}));
    show(299, 299, COLOR_USAGE_NONE);
    palette_update_pens();
    // Now too many new ones: 299 lands in black's cell, the reserved pen of slot 0.
    show(250, 260);
    show(299, 299);
    palette_update_pens();
    EXPECT_EQ(shown(pen(299)), (Rgb{0, 0, 0}));
    EXPECT_NE(pen(299), transparent_pen);
}

// Frame after frame of random usage and colour changes: every colour on screen shows its own colour to the
// top six bits of each component, and a pen that changed under a colour that stayed on screen is reported.
TEST_F(SharedPalette, RandomFramesKeepEveryShownColourRightAndReportEveryMovedPen) {
    uint32_t seed = 2026;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    std::vector<Rgb> now(300); // each colour as the game last set it
    auto change = [&](int i, Rgb c) {
        palette_change_color(unsigned(i), c[0], c[1], c[2]);
        now[size_t(i)] = c;
    };
    for (int i = 0; i < 300; i++)
        now[size_t(i)] = color(i);
    // Colours 260-299 take RGB values near others', so that pens are shared through the cube.
    for (int i = 260; i < 300; i++) {
        const Rgb c = color(int(next(250)));
        change(i, Rgb{uint8_t(c[0] | 1), c[1], uint8_t(c[2] | 2)});
    }
    std::vector<uint8_t> was_visible(300, 0);
    std::vector<uint16_t> old_pens(300, 0);
    for (int frame = 0; frame < 300; frame++) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        // Half to nearly all colours on screen: often more than there are pens.
        const uint32_t percent = 50 + next(46);
        for (int i = 0; i < 300; i++)
            palette_color_usage[i] = next(100) >= percent ? COLOR_USAGE_NONE
                                     : next(8) == 0       ? COLOR_USAGE_TRANSPARENT
                                                          : COLOR_USAGE_VISIBLE;
        for (int k = int(next(6)); k > 0; k--) {
            const int c = int(next(300));
            change(c, next(2) ? now[next(300)] : Rgb{uint8_t(next(256)), uint8_t(next(256)), 0x40});
        }
        LogCapture log;
        const uint8_t *remapped = palette_update_pens();
        const bool left_out = log.count("left out") > 0;
        for (int i = 0; i < 300; i++) {
            const uint8_t u = palette_color_usage[i];
            if (u == COLOR_USAGE_TRANSPARENT) {
                ASSERT_EQ(pen(i), transparent_pen) << i;
            } else if (u == COLOR_USAGE_VISIBLE && !left_out) {
                const Rgb want = now[size_t(i)], got = shown(pen(i));
                for (int k = 0; k < 3; k++)
                    ASSERT_EQ(got[size_t(k)] >> 2, want[size_t(k)] >> 2) << "colour " << i;
            }
            if (u != COLOR_USAGE_NONE && was_visible[size_t(i)] && pen(i) != old_pens[size_t(i)]) {
                ASSERT_NE(remapped, nullptr) << "colour " << i << " moved unreported";
                ASSERT_EQ(remapped[i], 1) << i;
            }
            was_visible[size_t(i)] = u != COLOR_USAGE_NONE;
            old_pens[size_t(i)] = pen(i);
        }
    }
}

} // namespace

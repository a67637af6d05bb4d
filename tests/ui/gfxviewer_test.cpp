// The graphics viewer on a scripted keyboard: paging, set and colour changes at their limits with the
// caption that names what is shown, the page drawn against a golden picture, and the Neo Geo's sprites
// drawn through its sprite drawer.
#include "ui/gfxviewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../drivers/neogeo_test_util.h"
#include "drawgfx.h"
#include "drivers/neogeo.h"
#include "drivers/neogeo_video.h"
#include "inputcodes.h"
#include "machine.h"
#include "scripted_keyboard.h"
#include "ui_screen.h"

namespace {

// 32 x 16 one-plane elements whose rows show the element's number in binary, so every page differs.
GfxPlaneLayout numbered_layout(uint32_t count) {
    GfxPlaneLayout layout{};
    layout.width = 32;
    layout.height = 16;
    layout.count = count;
    layout.planes = 1;
    for (int i = 0; i < 32; i++)
        layout.x_offset[i] = i;
    for (int i = 0; i < 16; i++)
        layout.y_offset[i] = i * 32;
    layout.element_stride = 512;
    return layout;
}

std::vector<uint8_t> numbered_elements(uint32_t count) {
    std::vector<uint8_t> data(count * 64, 0);
    for (uint32_t n = 0; n < count; n++)
        for (int row = 3; row < 13; row++) {
            uint8_t *line = &data[n * 64 + row * 4];
            line[0] = uint8_t(n); // the number across the left quarter
            line[1] = row == 3 || row == 12 ? 0xff : 0x01;
        }
    return data;
}

// A machine of two sets (200 and 100 elements, four colour codes) in a UI area of 256 x 136: eight
// columns and eight rows, a page of 64 elements.
class GfxViewer : public ::testing::Test {
  protected:
    UiScreen screen{256, 136};
    GfxPlaneLayout layouts[2] = {numbered_layout(200), numbered_layout(100)};
    std::vector<uint8_t> data[2] = {numbered_elements(200), numbered_elements(100)};
    GfxDecodeEntry list[3] = {{0, 0, &layouts[0], 0, 4}, {0, 0, &layouts[1], 0, 4}, {-1, 0, nullptr, 0, 0}};
    // Colour code c: background pen 1, foreground 2 for even codes, the other way round for odd ones.
    uint16_t pens[8] = {UI_TEST_BACKGROUND, UI_TEST_FOREGROUND, UI_TEST_FOREGROUND, UI_TEST_BACKGROUND,
                        UI_TEST_BACKGROUND, UI_TEST_FOREGROUND, UI_TEST_FOREGROUND, UI_TEST_BACKGROUND};

    void SetUp() override {
        screen.spec.gfx_decode = list;
        for (int i = 0; i < 2; i++) {
            GfxSet *set = decode_gfx_set(data[i].data(), &layouts[i]);
            ASSERT_NE(set, nullptr);
            set->colortable = pens;
            set->color_codes = 4;
            active_machine->gfx[i] = set;
        }
    }
    void TearDown() override {
        for (int i = 0; i < 2; i++) {
            if (active_machine->gfx[i] != nullptr) active_machine->gfx[i]->colortable = nullptr;
            free_gfx_set(active_machine->gfx[i]);
            active_machine->gfx[i] = nullptr;
        }
    }

    // Runs the viewer on the script (keys by frames output; ESC after it) and returns the caption shown
    // on each frame.
    std::vector<std::string> captions(std::vector<Keys> frames) {
        FrameScript script(std::move(frames));
        std::vector<std::string> seen;
        script.keyboard.after = [&](int) {
            const size_t n = size_t(script.frames_output());
            if (n > 0 && seen.size() < n) seen.push_back(caption());
        };
        ui_gfx_viewer();
        return seen;
    }
    std::string caption() const {
        // Up to the cells that nothing was drawn into.
        const std::string text = screen.text_at(0, 0, 30);
        return text.substr(0, text.find('?'));
    }
};

TEST_F(GfxViewer, KeysPageAndChangeSetAndColourWithinTheirLimits) {
    const Keys none{}, pgdn{KEY_PGDN}, pgup{KEY_PGUP}, right{KEY_RIGHT}, left{KEY_LEFT}, up{KEY_UP},
        down{KEY_DOWN};
    struct Case {
        const char *what;
        std::vector<Keys> frames;
        const char *caption; // on the last frame of the script
    } cases[] = {
        {"the first page at once", {none}, "GFXSET 0 COLOR 0 CODE 0-3f"},
        {"page down", {none, pgdn}, "GFXSET 0 COLOR 0 CODE 40-7f"},
        {"page down goes on while the first code stays below the count",
         {none, pgdn, none, pgdn, none, pgdn, none, pgdn},
         "GFXSET 0 COLOR 0 CODE c0-c7"},
        {"shift steps by one", {none, {KEY_LSHIFT, KEY_PGDN}}, "GFXSET 0 COLOR 0 CODE 1-40"},
        {"control steps by a row", {none, {KEY_LCTRL, KEY_PGDN}}, "GFXSET 0 COLOR 0 CODE 8-47"},
        {"page up stops at 0", {none, {KEY_LSHIFT, KEY_PGDN}, none, pgup}, "GFXSET 0 COLOR 0 CODE 0-3f"},
        {"left on set 0 changes nothing", {none, left}, "GFXSET 0 COLOR 0 CODE 0-3f"},
        {"right on the last set changes nothing", {none, right, none, right}, "GFXSET 1 COLOR 0 CODE 0-3f"},
        {"a set with fewer elements than the first code shows its last page",
         {none, pgdn, none, pgdn, none, right},
         "GFXSET 1 COLOR 0 CODE 24-63"},
        {"colour up stops below the count",
         {none, up, none, up, none, up, none, up},
         "GFXSET 0 COLOR 3 CODE 0-3f"},
        {"colour down stops at 0", {none, up, none, down, none, down}, "GFXSET 0 COLOR 0 CODE 0-3f"},
        {"the colour stays across sets", {none, up, none, right}, "GFXSET 1 COLOR 1 CODE 0-3f"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> seen = captions(c.frames);
        ASSERT_GE(seen.size(), c.frames.size());
        EXPECT_EQ(seen[c.frames.size() - 1], c.caption);
    }
}

// On a set of 100 elements a second page down does nothing: the caption stays on 40-63.
TEST_F(GfxViewer, SecondPageDownOnAHundredElementsDoesNothing) {
    const std::vector<std::string> seen = captions({{}, {KEY_RIGHT}, {}, {KEY_PGDN}, {}, {KEY_PGDN}});
    ASSERT_GE(seen.size(), 6u);
    EXPECT_EQ(seen[3], "GFXSET 1 COLOR 0 CODE 40-63");
    EXPECT_EQ(seen[5], "GFXSET 1 COLOR 0 CODE 40-63");
}

TEST_F(GfxViewer, PageIsDrawnUnderTheCaptionAndClearedOnLeaving) {
    active_machine->orientation = ORIENT_FLIP_X; // the game's own, replaced by the user's while open
    std::string picture;
    {
        FrameScript script({{}, {KEY_UP}, {}});
        script.keyboard.after = [&](int) {
            if (script.frames_output() == 2 && picture.empty()) {
                picture = screen.pgm();
                EXPECT_EQ(active_machine->orientation, 0u);
                screen.dump("gfx_viewer");
                EXPECT_TRUE(screen.matches_golden("gfx_viewer"));
            }
        };
        ui_gfx_viewer();
    }
    EXPECT_FALSE(picture.empty());
    EXPECT_EQ(active_machine->orientation, uint32_t(ORIENT_FLIP_X));
    std::string blank;
    for (int row = 0; row < 136; row++)
        blank += std::string(256, ' ') + "\n";
    EXPECT_EQ(screen.picture(), blank) << "the screen is left cleared";
    active_machine->orientation = 0;
}

TEST(GfxViewerMachines, WithoutGraphicsSetsTheViewerDoesNothing) {
    UiScreen screen(64, 64);
    GfxDecodeEntry empty[] = {{-1, 0, nullptr, 0, 0}};
    const GfxDecodeEntry *lists[] = {nullptr, empty};
    for (const GfxDecodeEntry *list : lists) {
        screen.spec.gfx_decode = list;
        FrameScript script({});
        ui_gfx_viewer();
        EXPECT_EQ(script.frames_output(), 0);
    }
}

// The Neo Geo's sprites come from its regions through the sprite drawer, 16 x 16 each, below the caption.
TEST(GfxViewerMachines, NeogeoSpritesAreDrawnThroughTheSpriteDrawer) {
    UiScreen screen(320, 224, 0, 16);
    NeogeoRegions regions(&screen.game);
    screen.game.clone_of = &neogeo_bios_entry;
    screen.spec.gfx_decode = neogeo_gfx_decode_list;
    // Eight tiles of 128 bytes, half in each region, every byte a different pattern of pens.
    for (int r : {NEOGEO_REGION_SPRITES_A, NEOGEO_REGION_SPRITES_B}) {
        uint8_t *bytes = regions.make(r, 8 * 64);
        for (int i = 0; i < 8 * 64; i++)
            bytes[i] = uint8_t(i * 37 + r);
    }
    ASSERT_EQ(neogeo_video_start(), 0);
    ASSERT_EQ(neogeo_sprite_tile_count, 8u);
    std::vector<uint8_t> fix(4096 * 32, 0);
    GfxSet *fix_set = decode_gfx_set(fix.data(), &neogeo_fix_layout);
    ASSERT_NE(fix_set, nullptr);
    static uint16_t pens[4096];
    for (int i = 0; i < 4096; i++)
        pens[i] = uint16_t(0x100 + i); // never a pen of the font
    GfxSet sprites = {16, 16, nullptr, 20, 16, pens, 256, nullptr};
    active_machine->gfx[0] = active_machine->gfx[1] = fix_set;
    active_machine->gfx[2] = &sprites;

    std::string caption;
    {
        FrameScript script({{}, {KEY_RIGHT}, {}, {KEY_RIGHT}, {}, {KEY_UP}, {}});
        script.keyboard.after = [&](int) {
            if (script.frames_output() != 6 || !caption.empty()) return;
            caption = screen.text_at(0, 0, 25);
            screen.dump("gfx_viewer_neogeo");
            EXPECT_TRUE(screen.matches_golden("gfx_viewer_neogeo"));
            // Tile 0 at the top left, one line below the caption; tile 7 ends the first row.
            int drawn = 0;
            for (int y = 9; y < 25; y++)
                for (int x = 0; x < 128; x++)
                    drawn += screen.pixel(x, y) >= 0x110 && screen.pixel(x, y) < 0x120;
            EXPECT_GT(drawn, 0) << "palette 1's pens";
            EXPECT_EQ(screen.pixel(128, 16), 0) << "nothing after the last tile";
        };
        ui_gfx_viewer();
    }
    EXPECT_EQ(caption, "GFXSET 2 COLOR 1 CODE 0-7");
    active_machine->gfx[0] = active_machine->gfx[1] = active_machine->gfx[2] = nullptr;
    free_gfx_set(fix_set);
    neogeo_video_stop();
}

} // namespace

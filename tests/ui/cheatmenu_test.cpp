// The cheat engine on the demo cartridge's work RAM: every cheat type's effect frame by frame, with the game
// (here a script standing in for it) changing the bytes between frames, the waiting states of the timed and
// watching types, removal from the active list, cheats for memory the machine does not have, and the F5
// toggle on the cartridge's own frame counter. Then the per-frame notice, the watch line, the active list
// and the main menu's key sequences on a test screen.
#include "ui/cheatmenu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../dos/fake_input_host.h"
#include "../drivers/neogeo_fixture_run.h"
#include "../file_helpers.h"
#include "cpuintrf.h"
#include "dos/frameout.h"
#include "inputcodes.h"
#include "scripted_keyboard.h"
#include "ui/cheatfile.h"
#include "ui/cheatscreen.h"
#include "ui_screen.h"

namespace {

constexpr uint32_t CASE_BASE = 0x10f100; // work RAM the cartridge never touches
constexpr uint32_t VAR_FRAME = 0x10f040; // the demo's frame counter, a 68000 word

// One cheat on its own byte. Frame k is the k-th cheat step after the cheat went active; `game` writes
// are the game's changes made during frame k, before that frame's step; `expect` the byte after the step.
struct Case {
    const char *what;
    int type, data, start;
    std::vector<std::pair<int, int>> game;
    std::vector<std::pair<int, int>> expect;
    int removed_after = 0; // the step after which the cheat has left the active list, 0 = never
};

// Frames each case runs: long enough for the longest wait (300 frames) and the write after it.
constexpr int CASE_FRAMES = 320;

// Expected bytes of a whole run of frames: value `v` from frame `first` to `last`.
std::vector<std::pair<int, int>> span(int first, int last, int v) {
    std::vector<std::pair<int, int>> out;
    for (int f = first; f <= last; f++)
        out.emplace_back(f, v);
    return out;
}
std::vector<std::pair<int, int>> operator+(std::vector<std::pair<int, int>> a,
                                           const std::vector<std::pair<int, int>> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<Case> &cases() {
    static const std::vector<Case> table = {
        // type, data, the byte at the start, the game's writes, the bytes after the steps, the step it leaves
        // clang-format off
        {"0 writes every frame", 0, 7, 1, {{5, 3}, {6, 9}}, span(1, 10, 7)},
        {"1 writes once, leaves", 1, 7, 1, {{3, 3}}, span(1, 2, 7) + span(3, 10, 3), 1},
        {"2 writes every 61st frame", 2, 9, 0, {{2, 0}, {63, 0}},
            span(1, 1, 9) + span(2, 61, 0) + span(62, 62, 9) + span(63, 122, 0) + span(123, 123, 9)},
        {"3 waits 120 frames", 3, 9, 0, {{2, 0}}, span(1, 1, 9) + span(2, 121, 0) + span(122, 122, 9)},
        {"4 waits 300 frames", 4, 9, 0, {{2, 0}}, span(1, 1, 9) + span(2, 301, 0) + span(302, 302, 9)},
        {"5 writes back 61 frames on", 5, 3, 3, {{10, 1}}, span(1, 9, 3) + span(10, 70, 1) + span(71, 75, 3)},
        {"5 watches again", 5, 3, 3, {{10, 1}, {80, 2}},
            span(71, 79, 3) + span(80, 140, 2) + span(141, 141, 3)},
        {"6 writes back 121 on", 6, 3, 3, {{10, 1}}, span(10, 130, 1) + span(131, 131, 3)},
        {"7 writes back 301 on", 7, 3, 3, {{10, 1}}, span(10, 310, 1) + span(311, 311, 3)},
        // A drop by just the type's step stands once; a value that stays is written back.
        {"8 drop by one", 8, 5, 5, {{10, 4}, {12, 3}}, span(10, 11, 4) + span(12, 14, 3) + span(15, 30, 5)},
        {"8 drop by two", 8, 5, 5, {{10, 4}, {12, 2}}, span(10, 11, 4) + span(12, 30, 5)},
        {"8 no second drop", 8, 5, 5, {{10, 4}}, span(10, 11, 4) + span(12, 30, 5)},
        {"9 drop by two", 9, 5, 5, {{10, 4}, {12, 2}}, span(12, 14, 2) + span(15, 30, 5)},
        {"11 drop by four", 11, 9, 9, {{10, 8}, {12, 4}}, span(12, 14, 4) + span(15, 30, 9)},
        {"11 drop by three", 11, 9, 9, {{10, 8}, {12, 5}}, span(12, 30, 9)},
        {"20 ORs every frame", 20, 0x80, 0x01, {{5, 0x02}}, span(1, 4, 0x81) + span(5, 10, 0x82)},
        {"21 ORs once, leaves", 21, 0x80, 0x01, {{3, 0x02}}, span(1, 2, 0x81) + span(3, 10, 0x02), 1},
        {"22 ORs every 61st", 22, 0x80, 0x01, {{2, 0x01}},
            span(1, 1, 0x81) + span(2, 61, 0x01) + span(62, 62, 0x81)},
        {"23 ORs every 121st", 23, 0x80, 0x01, {{2, 0x01}}, span(2, 121, 0x01) + span(122, 122, 0x81)},
        {"24 ORs every 301st", 24, 0x80, 0x01, {{2, 0x01}}, span(2, 301, 0x01) + span(302, 302, 0x81)},
        {"40 ANDs out every frame", 40, 0x81, 0xff, {{5, 0xff}}, span(1, 10, 0x7e)},
        {"41 ANDs out once, leaves", 41, 0x01, 0x03, {{3, 0x03}}, span(1, 2, 0x02) + span(3, 10, 0x03), 1},
        {"42 ANDs out every 61st", 42, 0x01, 0x03, {{2, 0x03}},
            span(1, 1, 0x02) + span(2, 61, 0x03) + span(62, 62, 0x02)},
        {"44 ANDs out every 301st", 44, 0x01, 0x03, {{2, 0x03}}, span(2, 301, 0x03) + span(302, 302, 0x02)},
        // The value types: data is the value the user chose when enabling the cheat.
        {"60 writes on a change", 60, 0x42, 0x10, {{5, 0x0f}, {7, 0x0e}},
            span(1, 4, 0x10) + span(5, 6, 0x42) + span(7, 10, 0x0e), 5},
        {"60 waits a frame first", 60, 0x42, 0x10, {{2, 0x0f}}, span(2, 2, 0x0f) + span(3, 10, 0x42), 3},
        {"65 acts as 60", 65, 0x42, 0x10, {{20, 0x11}}, span(1, 19, 0x10) + span(20, 25, 0x42), 20},
        {"70 writes once, leaves", 70, 0x42, 0x00, {{3, 0x00}}, span(1, 2, 0x42) + span(3, 10, 0x00), 1},
        {"75 acts as 70", 75, 0x42, 0x00, {}, span(1, 3, 0x42), 1},
        // Continuation lines act as the type 500 lower, but for the value types.
        {"500 acts as 0", 500, 7, 1, {{5, 3}}, span(1, 10, 7)},
        {"505 acts as 5", 505, 3, 3, {{10, 1}}, span(10, 70, 1) + span(71, 71, 3)},
        {"521 acts as 21", 521, 0x80, 0x01, {{3, 0x02}}, span(1, 2, 0x81) + span(3, 5, 0x02), 1},
        {"560 does nothing", 560, 0x42, 0x10, {{5, 0x0f}}, span(1, 4, 0x10) + span(5, 10, 0x0f)},
        {"570 does nothing", 570, 0x42, 0x10, {}, span(1, 10, 0x10)},
        {"12 does nothing", 12, 7, 1, {}, span(1, 10, 1)},
        {"45 does nothing", 45, 7, 1, {}, span(1, 10, 1)},
        // clang-format on
    };
    return table;
}

CheatEntry cheat(int cpu, int address, int type, int data) {
    CheatEntry c{};
    c.cpu = cpu;
    c.address = address;
    c.type = type;
    c.data = data;
    c.maximum = 255;
    std::snprintf(c.name, sizeof c.name, "type %d", type);
    return c;
}

// Runs the cartridge with the cheat option on; `each` is called after every frame's user-interface step
// (where the cheats act) with the frame's number from 1.
FixtureResult run_cartridge(int frames, std::function<void(int)> each) {
    static std::function<void(int)> hook;
    static int frame;
    hook = std::move(each);
    frame = 0;
    game_options.cheat = 1;
    test_files::ScratchDir dir;
    FixtureRunner::each_frame = [] { hook(++frame); };
    FixtureRunner runner(dir.path());
    FixtureResult r = runner.run("ttbb", frames);
    FixtureRunner::each_frame = nullptr;
    game_options.cheat = 0;
    hook = nullptr;
    return r;
}

// Where the cartridge has finished its start; cheats go active after this frame.
constexpr int START_FRAME = 10;

bool is_active(int address) {
    for (int s = 0; s < active_cheats_count; s++)
        if (active_cheats[s].address == address) return true;
    return false;
}

// A batch of cases side by side, each on its own byte of the work RAM. A cheat that leaves the list makes the
// one behind it wait a frame, so each such case is followed by a spacer (nullptr): a cheat that does nothing.
class CheatRun {
  public:
    explicit CheatRun(std::vector<const Case *> batch) : batch_(std::move(batch)) {}

    int run() {
        return run_cartridge(START_FRAME + CASE_FRAMES + 1, [this](int frame) { step(frame - START_FRAME); })
            .status;
    }
    // The byte of case i after step k, and whether its cheat was still active then.
    int byte(size_t i, int k) const { return seen_[i].at(k); }
    bool active(size_t i, int k) const { return active_[i].at(k); }

  private:
    int address(size_t i) const { return int(CASE_BASE + i); }

    // k: the cheat step that has just run (0: the frame before the first one).
    void step(int k) {
        if (k < 0) return;
        if (k == 0) {
            active_cheats_count = 0;
            for (size_t i = 0; i < batch_.size(); i++) {
                if (batch_[i] == nullptr) {
                    active_cheats[active_cheats_count++] = cheat(0, address(i), 12, 0);
                    continue;
                }
                cheat_write_byte(0, address(i), batch_[i]->start);
                active_cheats[active_cheats_count++] = cheat(0, address(i), batch_[i]->type, batch_[i]->data);
            }
            cheats_enabled = true;
            seen_.assign(batch_.size(), {});
            active_.assign(batch_.size(), {});
        }
        for (size_t i = 0; i < batch_.size(); i++) {
            seen_[i][k] = cheat_read_byte(0, address(i));
            active_[i][k] = is_active(address(i));
            if (batch_[i] == nullptr) continue;
            // The game's changes during the next frame.
            for (const auto &[when, value] : batch_[i]->game)
                if (when == k + 1) cheat_write_byte(0, address(i), value);
        }
    }

    std::vector<const Case *> batch_;
    std::vector<std::map<int, int>> seen_;
    std::vector<std::map<int, bool>> active_;
};

TEST(CheatTypes, EachTypeActsOnTheCartridgeRamFrameByFrame) {
    const std::vector<Case> &table = cases();
    // The active list holds 16 cheats: the cases run in batches of that many.
    for (size_t next = 0; next < table.size();) {
        std::vector<const Case *> batch;
        while (next < table.size() && batch.size() + (table[next].removed_after != 0 ? 2 : 1) <= 16) {
            batch.push_back(&table[next]);
            if (table[next++].removed_after != 0) batch.push_back(nullptr);
        }
        CheatRun run(batch);
        ASSERT_EQ(run.run(), 0);
        for (size_t i = 0; i < batch.size(); i++) {
            if (batch[i] == nullptr) continue;
            const Case &c = *batch[i];
            SCOPED_TRACE(c.what);
            // The first step that went wrong tells the most.
            for (const auto &[k, v] : c.expect)
                if (run.byte(i, k) != v) {
                    ADD_FAILURE() << "after step " << k << ": " << run.byte(i, k) << ", expected " << v;
                    break;
                }
            if (c.removed_after != 0) {
                EXPECT_TRUE(c.removed_after == 1 || run.active(i, c.removed_after - 1));
                EXPECT_FALSE(run.active(i, c.removed_after)) << "left the active list";
            } else {
                EXPECT_TRUE(run.active(i, CASE_FRAMES)) << "stays active";
            }
        }
    }
}

TEST(CheatTypes, TheCheatMovedIntoAFreedSlotActsFromTheNextFrame) {
    const int a = CASE_BASE, b = CASE_BASE + 1;
    std::map<int, std::pair<int, int>> seen;
    const FixtureResult r = run_cartridge(START_FRAME + 3, [&](int frame) {
        const int k = frame - START_FRAME;
        if (k == 0) {
            cheat_write_byte(0, a, 0x01);
            cheat_write_byte(0, b, 0x00);
            active_cheats_count = 2;
            active_cheats[0] = cheat(0, a, 21, 0x80);
            active_cheats[1] = cheat(0, b, 0, 7);
            cheats_enabled = true;
        }
        if (k >= 1) seen[k] = {cheat_read_byte(0, a), cheat_read_byte(0, b)};
    });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(seen[1], std::make_pair(0x81, 0x00)) << "the type 0 cheat moved into slot 0 and waits a frame";
    EXPECT_EQ(seen[2], std::make_pair(0x81, 7));
    EXPECT_EQ(active_cheats_count, 1);
}

// Cheats act on the CPU they name, through its own bus: the Z80's byte lands in the sound RAM. A cheat for
// a CPU the machine lacks, or for an address past a CPU's bus (24 bits for the 68000, 16 for the Z80), never
// acts: on the bus such an address would wrap onto real memory.
TEST(CheatTypes, ACheatActsOnlyOnMemoryTheMachineHas) {
    std::vector<int> seen;
    const FixtureResult r = run_cartridge(START_FRAME + 2, [&](int frame) {
        if (frame == START_FRAME) {
            cheat_write_byte(0, 0x10f120, 0x11);
            cheat_write_byte(0, 0x10f121, 0x22);
            cheat_write_byte(1, 0xf900, 0x33);
            active_cheats_count = 6;
            active_cheats[0] = cheat(0, 0x0110f120, 0, 0x99);
            active_cheats[1] = cheat(2, 0x10f121, 0, 0x99);
            active_cheats[2] = cheat(-1, 0x10f121, 20, 0xff);
            active_cheats[3] = cheat(1, 0x1f900, 1, 0x99);
            active_cheats[4] = cheat(0, -0x10f120, 1, 0x99);
            active_cheats[5] = cheat(1, 0xf901, 0, 0x44);
            cheats_enabled = true;
        }
        if (frame == START_FRAME + 2)
            seen = {cheat_read_byte(0, 0x10f120), cheat_read_byte(0, 0x10f121), cheat_read_byte(1, 0xf900)};
    });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(seen, (std::vector<int>{0x11, 0x22, 0x33}));
    EXPECT_EQ(r.byte(0x10f120), 0x11) << "the 68000 reads what the engine wrote";
    EXPECT_EQ(r.sound_ram[0xf901 - 0xf800], 0x44) << "the Z80's cheat reached the sound RAM";
    EXPECT_EQ(active_cheats_count, 6) << "the types that leave after acting never acted";
}

// The cartridge counts its frames in a word; a type 0 cheat holds the low byte while cheats are on, and F5
// (held during one frame) turns them off and on again.
TEST(CheatToggle, F5HoldsAndReleasesTheCartridgesFrameCounter) {
    FakeInputHost keyboard;
    std::map<int, int> low;
    std::map<int, bool> enabled;
    // The run goes on until the notice of the second press is over, so that no notice outlives it.
    const FixtureResult r = run_cartridge(80, [&](int frame) {
        keyboard.keys[KEY_F5] = frame == 19 || frame == 39; // held during frames 20 and 40
        if (frame == START_FRAME) {
            active_cheats_count = 1;
            active_cheats[0] = cheat(0, int(VAR_FRAME + 1), 0, 0x10);
            cheats_enabled = true;
        }
        low[frame] = cheat_read_byte(0, int(VAR_FRAME + 1));
        enabled[frame] = cheats_enabled;
    });
    ASSERT_EQ(r.status, 0);
    for (int f = START_FRAME + 1; f < 80; f++) {
        SCOPED_TRACE(f);
        // The frame's cheats act before its keys are read.
        EXPECT_EQ(enabled[f], f < 20 || f >= 40);
        if (f <= 20 || f > 40) {
            EXPECT_EQ(low[f], 0x10);
        } else {
            EXPECT_EQ(low[f], (low[f - 1] + 1) & 0xff) << "the game counts on";
        }
    }
}

// The pens of a character cell of the screen bitmap at an absolute position.
std::vector<int> cell_pens(int x, int y) {
    const EmuBitmap *screen = active_machine->screen_bitmap;
    std::vector<int> pens;
    for (int row = y; row < y + active_machine->ui_char_height; row++)
        for (int col = x; col < x + active_machine->ui_char_width; col++)
            pens.push_back(screen->depth == 16 ? reinterpret_cast<const uint16_t *>(screen->line[row])[col]
                                               : screen->line[row][col]);
    return pens;
}

TEST(CheatWatchLine, ShowsTheWatchedBytesFitsTheAreaAndIsErased) {
    std::map<std::string, std::string> texts;
    int x_fitted = 0, right_edge = 0, width = 0;
    bool drawn = false, erased = false;
    const FixtureResult r = run_cartridge(START_FRAME, [&](int frame) {
        if (frame != START_FRAME) return;
        const ActiveMachine &m = *active_machine;
        for (CheatWatch &w : cheat_watches)
            w = {0, int(cpu_n_address_mask(0))};
        cheat_watches[0] = {0, 0x10f130};
        cheat_watches[2] = {1, 0xf900};
        cheat_watches[3] = {0, 0x10f131};
        cheat_watches[4] = {1, 0xffff}; // the Z80's full mask: unused
        cheat_write_byte(0, 0x10f130, 0x12);
        cheat_write_byte(1, 0xf900, 0x34);
        cheat_write_byte(0, 0x10f131, 0xab);
        char text[80];
        int x = m.ui_left, y = m.ui_top;
        const struct {
            const char *what;
            int added, shown, selected;
        } cases[] = {
            {"no watch added from the results yet", 0, 1, 20},
            {"hidden", 1, 0, 20},
            {"shown", 1, 1, 20},
            {"the selected watch is marked", 1, 1, 2},
        };
        for (const auto &c : cases) {
            cheat_watches_added = c.added;
            cheat_watches_shown = c.shown;
            cheat_watches_draw(0, &x, &y, text, c.selected);
            texts[c.what] = text;
        }
        // Started too far right, the line moves left until it ends at the area's edge.
        cheat_watches_shown = 1;
        right_edge = m.ui_left + m.ui_area_width;
        x = right_edge - 3;
        cheat_watches_draw(0, &x, &y, text, 20);
        x_fitted = x;
        width = 6 * m.ui_char_width + 2 * (m.ui_char_width / 2);
        const int background = m.ui_font_set->colortable[0];
        drawn = cell_pens(x, y) != std::vector<int>(cell_pens(x, y).size(), background);
        cheat_watches_shown = 0;
        cheat_watches_draw(1, &x, &y, text, 20);
        erased = cell_pens(x, y) == std::vector<int>(cell_pens(x, y).size(), background);
    });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(texts["no watch added from the results yet"], "");
    EXPECT_EQ(texts["hidden"], "");
    EXPECT_EQ(texts["shown"], "12 34 AB");
    EXPECT_EQ(texts["the selected watch is marked"], "12 +34- AB");
    EXPECT_EQ(x_fitted, right_edge - width);
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(erased) << "the erase blanks the text drawn last";
}

// --- On a test screen, without a machine behind it ---

const char *const MENU_TEXTS[] = {"Load And/Or Enable A Cheat",
                                  "Start A New Cheat Search",
                                  "Continue Search",
                                  "View Last Results",
                                  "Restore Previous Results",
                                  "Memory Watch",
                                  "",
                                  "General Help",
                                  "",
                                  "Return To Main Menu"};
constexpr int MENU_RETURN = 9;

class CheatScreens : public ::testing::Test {
  protected:
    UiScreen screen{320, 288};
    ScriptedKeyboard keyboard;

    void SetUp() override {
        cheat_screen_metrics_take();
        active_cheats_count = 0;
        cheats_enabled = 0;
        // No watch line: there is no machine memory behind this screen.
        cheat_watches_added = 0;
        cheat_watches_shown = 0;
        // Leave the main menu on its first item: "Return To Main Menu" resets the remembered item.
        keyboard.base.key_queue = {KEY_END, KEY_ENTER};
        cheat_main_menu();
    }
    int h() const { return cheat_line_height; }
    std::string centred_at(int y, int length, int color = UI_COLOR_NORMAL) const {
        return screen.text_at((cheat_area_width - length * cheat_column_width) / 2, y, length, color);
    }
    // The main menu item shown in inverse, -1 for none.
    int selected_item() const {
        int y = 3 * h() / 2;
        for (int i = 0; i < 10; i++) {
            if (i > 0) y += MENU_TEXTS[i][0] != '\0' ? h() + 2 : h() / 2;
            const int length = int(std::strlen(MENU_TEXTS[i]));
            if (length > 0 && centred_at(y, length, UI_COLOR_INVERSE) == MENU_TEXTS[i]) return i;
        }
        return -1;
    }
    int menu_last_y() const {
        int y = 3 * h() / 2;
        for (int i = 1; i < 10; i++)
            y += MENU_TEXTS[i][0] != '\0' ? h() + 2 : h() / 2;
        return y;
    }
};

TEST_F(CheatScreens, MainMenuFollowsKeySequencesAndRemembersItsItem) {
    struct Case {
        const char *what;
        std::vector<int> keys; // the menu leaves after them
        std::vector<int> seen; // the item selected before each key
        int reopened;          // the item selected when the menu opens again
    } cases[] = {
        {"escape leaves on the first item", {KEY_ESC}, {0}, 0},
        {"down moves on; escape keeps the item", {KEY_DOWN, KEY_DOWN, KEY_ESC}, {0, 1, 2}, 2},
        {"tab leaves too", {KEY_DOWN, KEY_TAB}, {0, 1}, 1},
        {"down steps over the blank lines",
         {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ESC},
         {0, 1, 2, 3, 4, 5, 7, 9},
         9},
        {"up from the first wraps to the last", {KEY_UP, KEY_UP, KEY_UP, KEY_ESC}, {0, 9, 7, 5}, 5},
        {"home and end move to the ends", {KEY_END, KEY_HOME, KEY_ESC}, {0, 9, 0}, 0},
        {"Return To Main Menu leaves and forgets the item", {KEY_UP, KEY_ENTER}, {0, MENU_RETURN}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        keyboard.base.key_queue = {KEY_END, KEY_ENTER};
        cheat_main_menu();
        std::vector<int> seen;
        keyboard.before_read = [&] { seen.push_back(selected_item()); };
        keyboard.base.key_queue = c.keys;
        cheat_main_menu();
        EXPECT_EQ(seen, c.seen);
        EXPECT_TRUE(keyboard.base.key_queue.empty());
        seen.clear();
        keyboard.base.key_queue = {KEY_ESC};
        cheat_main_menu();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], c.reopened);
        keyboard.before_read = nullptr;
    }
}

TEST_F(CheatScreens, EachMainMenuItemOpensItsScreen) {
    struct Case {
        int item;
        const char *text; // what its screen shows first, centred on the line at y
        int y;
    } cases[] = {
        {0, "<INS>: Add New Cheat", 0},                                     // the empty cheat list
        {1, "<F10>: Show Help", 3 * h() / 2},                               // the start of a search
        {2, "<F10>: Show Help", 3 * h() / 2},                               // no search yet: a start
        {3, "Matches Found: 0", 0},                                         // the results
        {4, "Search not initialised", (cheat_area_height - h()) / 2 - h()}, // nothing to restore
        {5, "<+>: +1 byte    <->: -1 byte", 0},                             // the watch screen
    };
    cheat_list_count = 0;
    cheat_search_kind = CHEAT_SEARCH_NONE;
    cheat_restore_state = 0;
    cheat_match_count = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        bool shown = false;
        const int length = int(std::strlen(c.text));
        keyboard.before_read = [&] { shown |= centred_at(c.y, length) == c.text; };
        std::vector<int> keys(c.item, KEY_DOWN);
        keys.insert(keys.end(), {KEY_ENTER, KEY_ESC, KEY_ESC});
        keyboard.base.key_queue = keys;
        cheat_main_menu();
        keyboard.before_read = nullptr;
        EXPECT_TRUE(shown);
        keyboard.base.key_queue = {KEY_END, KEY_ENTER};
        cheat_main_menu();
    }
}

TEST_F(CheatScreens, MainMenuTurnsFrameSkippingOffWhileOpen) {
    frameskip = 3;
    autoframeskip = 1;
    std::vector<int> seen;
    keyboard.before_read = [&] { seen = {frameskip, autoframeskip}; };
    keyboard.base.key_queue = {KEY_ESC};
    cheat_main_menu();
    EXPECT_EQ(seen, (std::vector<int>{0, 0}));
    EXPECT_EQ(frameskip, 3);
    EXPECT_EQ(autoframeskip, 1);
    frameskip = autoframeskip = 0;
}

TEST_F(CheatScreens, GeneralHelpShowsCheatHlpAndReturnsToTheMenu) {
    test_files::ScratchDir dir;
    test_files::write_file(dir / "CHEAT.HLP", "; the general help\nThe help text\n");
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.path());
    std::vector<std::string> seen;
    const int text_y = 2 * h() + ((cheat_area_height / h() - 6) - 1) / 2 * h();
    keyboard.before_read = [&] {
        seen.push_back(std::to_string(selected_item()) + ":" + centred_at(text_y, 30));
    };
    // "General Help" is the eighth item, two downs over the blank after "Memory Watch".
    keyboard.base.key_queue = {KEY_UP, KEY_UP, KEY_ENTER, KEY_ESC, KEY_ESC};
    cheat_main_menu();
    std::filesystem::current_path(cwd);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[3], "-1:The help text                 ") << "the viewer shows the file's line";
    EXPECT_EQ(seen[4].substr(0, 2), "7:") << "back in the menu on its item";
}

TEST_F(CheatScreens, ActiveListShowsTheNamesAndAnArrowWhenTheyDoNotFit) {
    const int H = cheat_area_height;
    cheat_screen_clear();
    cheat_active_list_draw(4 * h());
    EXPECT_EQ(centred_at(4 * h(), 16), "Active Cheats: 0");
    EXPECT_EQ(centred_at(4 * h() + 3 * h() / 2, 12), "--- None ---");

    active_cheats_count = CHEAT_ACTIVE_MAX;
    for (int i = 0; i < CHEAT_ACTIVE_MAX; i++)
        std::snprintf(active_cheats[i].name, sizeof active_cheats[i].name, "Cheat number %d", i);
    const int y = H / 2;
    cheat_screen_clear();
    cheat_active_list_draw(y);
    EXPECT_EQ(centred_at(y, 17), "Active Cheats: 16");
    int line = y + 3 * h() / 2, shown = 0;
    for (; line <= H - 3 * h(); line += h(), shown++) {
        char name[32];
        std::snprintf(name, sizeof name, "%-30s", active_cheats[shown].name);
        EXPECT_EQ(centred_at(line, 30), name);
    }
    ASSERT_LT(shown, CHEAT_ACTIVE_MAX) << "the screen is too tall for the test";
    EXPECT_EQ(centred_at(line, 1), std::string(1, UI_GLYPH_DOWN_ARROW));
    active_cheats_count = 0;
}

int video_updates, last_full_refresh;
void count_video_update(EmuBitmap *, int full_refresh) {
    video_updates++;
    last_full_refresh = full_refresh;
}

// F5 inverts the cheats only while some are active, and says so for half a second in the middle of the area.
TEST_F(CheatScreens, CheatToggleShowsItsNoticeForHalfASecond) {
    screen.spec.video_update = count_video_update;
    const int y = (cheat_area_height - h()) / 2;
    for (int active : {0, 1}) {
        SCOPED_TRACE(active);
        active_cheats_count = active;
        // A cheat for a CPU no machine has, so that it never acts.
        active_cheats[0] = cheat(3, 0, 0, 0);
        cheats_enabled = 0;
        video_updates = 0;
        osd_clear_bitmap(screen.screen);
        std::vector<std::string> notices;
        for (int frame = 1; frame <= 31; frame++) {
            keyboard.base.keys[KEY_F5] = frame == 1;
            cheat_frame_update();
            notices.push_back(centred_at(y, 9));
        }
        keyboard.base.keys[KEY_F5] = false;
        EXPECT_EQ(cheats_enabled, active);
        for (int frame = 1; frame <= 31; frame++) {
            SCOPED_TRACE(frame);
            const bool shown = active == 1 && frame < 30;
            if (shown) {
                EXPECT_EQ(notices[frame - 1], "Cheats On");
            } else {
                EXPECT_NE(notices[frame - 1], "Cheats On");
            }
        }
        EXPECT_EQ(video_updates, active) << "the game is redrawn once when the notice ends";
        if (active) {
            EXPECT_EQ(last_full_refresh, 1);
        }
    }
    active_cheats_count = 0;
    cheats_enabled = 0;
}

TEST_F(CheatScreens, PlayKeysShowAndHideTheWatchLineAndOpenTheMenu) {
    cheat_watches_shown = 0;
    keyboard.base.keys[KEY_INS] = true;
    cheat_frame_update();
    keyboard.base.release_all();
    EXPECT_EQ(cheat_watches_shown, 1);
    keyboard.base.keys[KEY_DEL] = true;
    cheat_frame_update();
    keyboard.base.release_all();
    EXPECT_EQ(cheat_watches_shown, 0);
    int menu_reads = 0;
    keyboard.before_read = [&] { menu_reads += selected_item() == 0; };
    keyboard.base.key_queue = {KEY_ESC};
    keyboard.base.keys[KEY_HOME] = true;
    cheat_frame_update();
    keyboard.base.release_all();
    EXPECT_EQ(menu_reads, 1) << "HOME opened the main menu";
    // END continues the search, which with none started yet is a start.
    cheat_search_kind = CHEAT_SEARCH_NONE;
    bool start_shown = false;
    keyboard.before_read = [&] { start_shown |= centred_at(3 * h() / 2, 16) == "<F10>: Show Help"; };
    keyboard.base.key_queue = {KEY_ESC};
    keyboard.base.keys[KEY_END] = true;
    cheat_frame_update();
    keyboard.base.release_all();
    EXPECT_TRUE(start_shown) << "END opened the search";
}

} // namespace

// The machine life cycle on a test machine: the order of the start and stop steps, the orientation
// options, the first-failure-only messages, disposable regions, the op-code region, the input copy,
// the frame update and the high-score permission.
#include "machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../file_helpers.h"
#include "../returning_user.h"
#include "../ui/scripted_keyboard.h"
#include "dos/host/audiokit.h"
#include "dos/options.h"
#include "dos/video.h"
#include "drawgfx.h"
#include "fake_cpu.h"
#include "inptport.h"
#include "log_capture.h"
#include "memory.h"
#include "osdepend.h"
#include "test_machine.h"
#include "tilemap.h"

namespace {

// The fake cores' calls that belong to the life cycle, merged into the events by their marks.
enum { EVENT = 1 };
std::vector<std::string> event_names;
void mark(const std::string &what) {
    event_names.push_back(what);
    fake_cpu_mark(EVENT, static_cast<int>(event_names.size() - 1));
}

std::vector<std::string> lifecycle() {
    std::vector<std::string> out;
    for (const FakeCall &c : fake_cpu_log()) {
        if (c.op == FakeOp::Mark && c.a == EVENT) out.push_back(event_names[c.b]);
        if (c.op == FakeOp::Reset) out.push_back("cpu reset " + std::to_string(c.cpu));
        if (c.op == FakeOp::Exit) out.push_back("cpu exit");
    }
    return out;
}

const ReadMapEntry read_map[] = {{0x0000, 0xffff, MAP_ROM}, {MAP_END}};
const WriteMapEntry write_map[] = {{0x0000, 0xffff, MAP_RAM}, {MAP_END}};

const RomModule roms[] = {ROM_REGION(0x10000), ROM_REGION(0x100, ROM_REGION_DISPOSE), ROM_END()};

const InputPort ports[] = {
    {0xff, 0xff, PORT_START, nullptr, 0, 0},
    {0x01, 0x00, IPT_JOYSTICK_UP, "up", 0, 0},
    {0, 0, IPT_END, nullptr, 0, 0},
    {0x02, 0x00, IPT_JOYSTICK_DOWN, "after the end", 0, 0},
};

class MachineTest : public ::testing::Test {
  protected:
    MachineTest() {
        machine.spec.cpu[0].memory_read = read_map;
        machine.spec.cpu[0].memory_write = write_map;
        machine.game.rom = roms;
        event_names.clear();
        game_options = GameOptions{};
        active_machine->screen_bitmap = nullptr;
    }
    ~MachineTest() override {
        frame_quit_hook = nullptr;
        game_options = GameOptions{};
    }
    // Runs the game through the whole life cycle, quitting at its first frame.
    int run() {
        frame_quit_hook = [] { return 1; };
        write_returning_user_settings(machine.game.name);
        return emulate_game_entry(&machine.game);
    }
    FakeCpuTable table;
    TestMachine machine{{test_cpu(CPU_Z80, 4000000)}};
};

TEST_F(MachineTest, StartAndStopStepsRunInOrderAndUndoInReverse) {
    machine.game.rom_decode_hook = [] { mark("rom decode"); };
    machine.game.opcode_decode_hook = [] { mark("opcode decode"); };
    machine.game.game_init = [] { mark("game init"); };
    machine.spec.machine_init = [] { mark("machine init"); };
    machine.spec.video_start = [] {
        mark("video start");
        return 0;
    };
    machine.spec.video_stop = [] { mark("video stop"); };
    machine.game.hiscore_read = [] {
        mark("hiscore read");
        return 1;
    };
    machine.game.hiscore_write = [] { mark("hiscore write"); };
    frame_quit_hook = [] {
        mark("frame");
        return 1;
    };
    write_returning_user_settings(machine.game.name);
    EXPECT_EQ(emulate_game_entry(&machine.game), 0);
    EXPECT_EQ(lifecycle(),
              (std::vector<std::string>{"rom decode", "opcode decode", "game init", "video start",
                                        "machine init", "cpu reset 0", "hiscore read", "frame",
                                        "hiscore write", "cpu exit", "video stop"}));
}

TEST_F(MachineTest, OrientationOptionsApplyInOrder) {
    struct Case {
        const char *name;
        uint32_t game;
        int norotate, ror, rol, flipx, flipy;
        uint32_t orientation, text;
    };
    const Case cases[] = {
        {"none", 3, 0, 0, 0, 0, 0, 3, 0},
        {"ror then rol undo each other", 0, 0, 1, 1, 0, 0, 0, 0},
        {"ror exchanges a single flip", 1, 0, 1, 0, 0, 0, 7, 5},
        {"ror keeps both flips", 3, 0, 1, 0, 0, 0, 6, 5},
        {"rol", 0, 0, 0, 1, 0, 0, 6, 6},
        {"ror with flipx is mirrored", 0, 0, 1, 0, 1, 0, 4, 4},
        {"norotate clears only the game's", 7, 1, 0, 0, 1, 0, 1, 1},
        {"flipy", 2, 0, 0, 0, 0, 1, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        machine.game.orientation = c.game;
        game_options.norotate = c.norotate;
        game_options.ror = c.ror;
        game_options.rol = c.rol;
        game_options.flipx = c.flipx;
        game_options.flipy = c.flipy;
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(active_machine->orientation, c.orientation);
        EXPECT_EQ(active_machine->ui_text_orientation, c.text);
    }
}

// Graphics of one 8x8 element, decoded from region 0 when the display opens.
const GfxPlaneLayout one_tile = {8, 8, 1, 1, {0}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 8, 16, 24, 32, 40, 48, 56},
                                 64};
const GfxDecodeEntry one_tile_set[] = {{0, 0, &one_tile, 0, 1}, {-1, 0, nullptr, 0, 0}};

TEST_F(MachineTest, RunPrintsOnlyTheFirstFailureMessageAndUndoesWhatItMade) {
    struct Case {
        const char *name;
        std::function<void(TestMachine &)> setup;
        int result;
        std::string output;
        bool ran;
        bool regions_kept = false; // a failed build leaves them; every other end frees them
    };
    const Case cases[] = {
        {"success", [](TestMachine &) {}, 0, "", true},
        {"video start fails", [](TestMachine &m) { m.spec.video_start = [] { return 1; }; }, 1,
         "Unable to start video emulation\n", false},
        {"missing CPU core", [](TestMachine &m) { m.spec.cpu[1] = test_cpu(CPU_68000, 12000000); }, 1,
         "CPU #1 needs a core for CPU type 2, which this build lacks\nUnable to initialize machine "
         "emulation\n",
         false, true},
        {"no region left for the op-codes",
         [](TestMachine &m) {
             static const RomModule ten[] = {ROM_REGION(0x10), ROM_REGION(0x10), ROM_REGION(0x10),
                                             ROM_REGION(0x10), ROM_REGION(0x10), ROM_REGION(0x10),
                                             ROM_REGION(0x10), ROM_REGION(0x10), ROM_REGION(0x10),
                                             ROM_REGION(0x10), ROM_END()};
             m.game.rom = ten;
             m.game.opcode_decode_hook = [] {};
         },
         1, "Unable to initialize machine emulation\n", false, true},
        // No screen mode of that size: the graphics sets and colour tables made for it are undone, and
        // nothing of the run starts.
        {"display fails",
         [](TestMachine &m) {
             m.spec.gfx_decode = one_tile_set;
             m.spec.total_colors = 2;
             m.spec.color_table_length = 2;
             m.spec.video_start = [] {
                 mark("video start");
                 return 0;
             };
             display_options.gfx_width = 300;
             display_options.gfx_height = 200;
         },
         1, "\nNo 300x200 tweaked VGA mode available.\nUnable to initialize display\n", false},
        // No audio output: the machine built for it is freed before any display is opened.
        {"system fails",
         [](TestMachine &m) {
             m.spec.video_start = [] {
                 mark("video start");
                 return 0;
             };
             game_options.samplerate = 22050;
             sound_options.soundcard = audiokit_device_count();
         },
         1, "audio initialization failed\nUnable to initialize system\n", false},
    };
    const DisplayOptions saved_display = display_options;
    const SoundOptions saved_sound = sound_options;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine m{{test_cpu(CPU_Z80, 4000000)}};
        m.spec.cpu[0].memory_read = read_map;
        m.spec.cpu[0].memory_write = write_map;
        m.game.rom = roms;
        m.game.input_ports = ports;
        game_options = GameOptions{};
        c.setup(m);
        cpu_core_table[2] = nullptr;
        fake_cpu_log().clear();
        event_names.clear();
        frame_quit_hook = [] { return 1; };
        ::testing::internal::CaptureStdout();
        write_returning_user_settings(m.game.name);
        EXPECT_EQ(emulate_game_entry(&m.game), c.result);
        // The ROM loader's progress line ends in a carriage return; the messages come after it.
        std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(output.substr(output.rfind('\r') + 1), c.output);
        EXPECT_EQ(!fake_calls(FakeOp::Execute).empty(), c.ran);
        if (!c.ran) {
            EXPECT_TRUE(event_names.empty()) << "the video started";
        }
        // What the run made is undone: display, graphics, colours and the working input list.
        EXPECT_EQ(display_screen_bitmap(), nullptr);
        for (GfxSet *set : active_machine->gfx)
            EXPECT_EQ(set, nullptr);
        EXPECT_EQ(active_machine->ui_font_set, nullptr);
        EXPECT_EQ(active_machine->pens, nullptr);
        EXPECT_EQ(active_machine->color_table, nullptr);
        EXPECT_EQ(active_machine->input_ports, nullptr);
        EXPECT_EQ(active_machine->memory_region[0] != nullptr, c.regions_kept);
        // A failed build leaves its regions to the end of the program; this one goes on.
        free_machine_resources();
        display_options = saved_display;
        sound_options = saved_sound;
    }
}

TEST_F(MachineTest, DisposableRegionIsFreedAfterTheVideoStartedAndKeepsItsLength) {
    static bool seen_at_video_start;
    seen_at_video_start = false;
    machine.spec.video_start = [] {
        seen_at_video_start = active_machine->memory_region[1] != nullptr;
        return 0;
    };
    static uint8_t *region1 = nullptr;
    static int length1 = 0;
    frame_quit_hook = [] {
        region1 = active_machine->memory_region[1];
        length1 = active_machine->memory_region_length[1];
        return 1;
    };
    write_returning_user_settings(machine.game.name);
    EXPECT_EQ(emulate_game_entry(&machine.game), 0);
    EXPECT_TRUE(seen_at_video_start);
    EXPECT_EQ(region1, nullptr);
    EXPECT_EQ(length1, 0x100);
}

TEST_F(MachineTest, OpcodeDecodeFillsAFreshRegionThatBecomesCpu0sOpcodes) {
    static uint8_t *block;
    static int length;
    machine.game.opcode_decode_hook = [] {
        block = active_machine->memory_region[2];
        length = active_machine->memory_region_length[2];
        EXPECT_EQ(active_opcode_region, block);
        EXPECT_EQ(opcode_region_cpu, 0);
        for (int i = 0; i < length; i++)
            block[i] = static_cast<uint8_t>(i ^ 0x5a);
    };
    EXPECT_EQ(run(), 0);
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(length, 0x10000);
}

TEST_F(MachineTest, InputListIsCopiedUpToItsEndRowAndFreedWithTheMachine) {
    machine.game.input_ports = ports;
    static std::vector<InputPort> copy;
    static const InputPort *where;
    machine.game.game_init = [] {
        where = active_machine->input_ports;
        copy.assign(where, where + 3);
    };
    EXPECT_EQ(run(), 0);
    EXPECT_NE(where, ports);
    ASSERT_EQ(copy.size(), 3u);
    EXPECT_STREQ(copy[1].name, "up");
    EXPECT_EQ(copy[2].type, static_cast<uint32_t>(IPT_END));
    // Everything the run owned is gone.
    EXPECT_EQ(active_machine->input_ports, nullptr);
    for (int i = 0; i < MAX_MEMORY_REGIONS; i++) {
        EXPECT_EQ(active_machine->memory_region[i], nullptr) << i;
        EXPECT_EQ(active_machine->memory_region_length[i], 0) << i;
    }
}

TEST_F(MachineTest, FrameUpdateDrawsIntoTheScreenWithThePendingFullRefresh) {
    machine.bind();
    static std::vector<std::pair<EmuBitmap *, int>> drawn;
    drawn.clear();
    machine.spec.video_update = [](EmuBitmap *bitmap, int full) { drawn.push_back({bitmap, full}); };
    static int quit;
    quit = 0;
    frame_quit_hook = [] { return quit; };
    // No display open: nothing to draw into, and the frame still goes on.
    full_refresh_pending = 1;
    EXPECT_EQ(frame_update(), 0);
    EXPECT_TRUE(drawn.empty());
    EmuBitmap *bitmap = osd_alloc_bitmap(16, 16, 8);
    ASSERT_NE(bitmap, nullptr);
    bitmap->line[3][3] = 7;
    active_machine->screen_bitmap = bitmap;
    full_refresh_pending = 1;
    ui_screen_dirty = 1;
    EXPECT_EQ(frame_update(), 0);
    EXPECT_EQ(bitmap->line[3][3], 0); // the user interface left the picture: it is cleared first
    quit = 1;
    EXPECT_EQ(frame_update(), 1);
    EXPECT_EQ(drawn, (std::vector<std::pair<EmuBitmap *, int>>{{bitmap, 1}, {bitmap, 0}}));
    EXPECT_EQ(full_refresh_pending, 0);
    EXPECT_EQ(ui_screen_dirty, 0);
    active_machine->screen_bitmap = nullptr;
    osd_free_bitmap(bitmap);
}

TEST_F(MachineTest, HighScoresStayClosedWhileARecordingIsWrittenOrPlayed) {
    int file;
    OsdFile *open = reinterpret_cast<OsdFile *>(&file);
    struct Case {
        OsdFile *record, *playback;
        int allowed;
    };
    const Case cases[] = {{nullptr, nullptr, 1}, {open, nullptr, 0}, {nullptr, open, 0}, {open, open, 0}};
    for (const Case &c : cases) {
        input_record_file = c.record;
        input_playback_file = c.playback;
        EXPECT_EQ(hiscores_allowed(), c.allowed);
    }
    input_record_file = input_playback_file = nullptr;
}

TEST_F(MachineTest, RunTakesSoundSettingsAndRecordingsFromTheOptions) {
    int file;
    game_options.samplerate = 22050;
    game_options.samplebits = 8;
    game_options.record = reinterpret_cast<OsdFile *>(&file);
    machine.spec.cpu[1] = test_cpu(CPU_Z80 | CPU_FLAG_AUDIO, 4000000);
    // The machine is built at the rate of the options; the audio device then puts in the rate it
    // measures (the silent device keeps time on the clock, so it is close to the one asked for).
    static int rate_when_built;
    machine.game.game_init = [] { rate_when_built = active_machine->sample_rate; };
    sound_options.soundcard = audiokit_silent_device();
    EXPECT_EQ(run(), 0);
    sound_options.soundcard = 0;
    EXPECT_EQ(rate_when_built, 22050);
    EXPECT_NEAR(active_machine->sample_rate, 22050, 22050 / 50);
    EXPECT_EQ(active_machine->sample_bits, 8);
    EXPECT_EQ(input_record_file, game_options.record);
    // With sound, the audio CPU runs.
    bool audio_ran = false;
    for (const FakeCall &c : fake_calls(FakeOp::Execute))
        audio_ran |= c.cpu == 1;
    EXPECT_TRUE(audio_ran);
    input_record_file = nullptr;
}

// A machine's video may keep tilemaps: they take the run's orientation and screen, and the run's end
// deletes them, so that nothing of them is left to update afterwards.
TEST_F(MachineTest, RunStartsTilemapsOnItsScreenAndDeletesThemAtTheEnd) {
    machine.game.orientation = ORIENT_FLIP_X;
    machine.spec.visible_area = {0, 299, 0, 223};
    static int asked;
    static CachedTilemap *layer;
    asked = 0;
    machine.spec.video_start = [] {
        layer = tilemap_new(
            [](int, int) {
                static const uint8_t pixels[64] = {};
                asked++;
                tile_info.pixel_data = pixels;
                tile_info.palette_base = nullptr;
            },
            TILEMAP_KIND_OPAQUE, 8, 8, 40, 28);
        return layer != nullptr ? 0 : 1;
    };
    machine.spec.video_update = [](EmuBitmap *bitmap, int) {
        tilemap_update(nullptr);
        tilemap_render(nullptr);
        tilemap_draw(bitmap, layer, 0);
    };
    LogCapture log;
    EXPECT_EQ(run(), 0);
    // The visible area mirrored in the 320-pixel screen the run opened.
    EXPECT_NE(log.text().find("clip: 20,0,320,224\n"), std::string::npos) << log.text();
    EXPECT_GT(asked, 0);
    const int asked_in_run = asked;
    tilemap_set_flip(nullptr, TILEMAP_MIRROR_X);
    tilemap_update(nullptr);
    EXPECT_EQ(asked, asked_in_run);
}

// A first run shows the notice that must be accepted. Refusing it, closing the window or having no keyboard
// to accept it with ends the run before the emulation, with result 0 and no settings file, so that the next
// run asks again.
TEST_F(MachineTest, FirstRunEndsAtARefusedNoticeWithoutASettingsFile) {
    struct Case {
        const char *what;
        bool keyboard;
        int key;    // pressed from the third frame shown on
        bool close; // the window closed from then on
        const char *output;
    } cases[] = {
        {"escape", true, KEY_ESC, false, ""},
        {"the window closed", true, 0, true, ""},
        {"no keyboard", false, 0, false,
         "The notice of a game's first run must be accepted by typing OK, and there is no keyboard: the game "
         "does not run.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test_files::ScratchDir dir;
        DirectoryOptions saved_directories = directory_options;
        directory_options.cfg = dir.path();
        ScriptedKeyboard keys;
        keys.base.keyboard_present = c.keyboard;
        const int start = frames_shown.frames;
        keys.before = [&](int) {
            if (frames_shown.frames - start < 2) return;
            if (c.key != 0) keys.base.keys[c.key] = true;
            if (c.close && keys.base.close_action != nullptr) keys.base.close_action();
        };
        machine.spec.video_stop = [] { mark("video stop"); };
        event_names.clear();
        fake_cpu_log().clear();
        frame_quit_hook = [] {
            mark("frame");
            return 1;
        };
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(emulate_game_entry(&machine.game), 0);
        const std::string output = ::testing::internal::GetCapturedStdout();
        directory_options = saved_directories;
        EXPECT_EQ(output.substr(output.rfind('\r') + 1), c.output);
        EXPECT_EQ(lifecycle(), (std::vector<std::string>{"video stop"})) << "no frame, but the stop steps";
        EXPECT_TRUE(fake_calls(FakeOp::Execute).empty());
        EXPECT_FALSE(std::filesystem::exists(dir / "test.cfg"));
    }
}

// Every run shows the game information until a key is pressed, then four frames of a cleared screen, and
// only then the game's first frame.
TEST_F(MachineTest, EveryRunShowsTheGameInformationUntilAKey) {
    ScriptedKeyboard keys;
    static int start, first_frame;
    start = frames_shown.frames;
    first_frame = -1;
    keys.before = [&](int) { keys.base.keys[KEY_F8] = frames_shown.frames - start >= 3; };
    frame_quit_hook = [] {
        if (first_frame < 0) first_frame = frames_shown.frames - start;
        return 1;
    };
    write_returning_user_settings(machine.game.name);
    EXPECT_EQ(emulate_game_entry(&machine.game), 0);
    EXPECT_EQ(first_frame, 3 + 4);
    EXPECT_FALSE(fake_calls(FakeOp::Execute).empty());
}

} // namespace

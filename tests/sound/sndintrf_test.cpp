// The sound chip interface: the walk over a machine's chip list at start, frame, reset and stop, with the
// table check and the failures; names, counts and clocks; the frame position; and the life-cycle steps
// of a whole run that call it.
#include "sound/sndintrf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../returning_user.h"
#include "machine.h"
#include "osdepend.h"
#include "sound/streams.h"
#include "sound/ym2610.h"
#include "sound_machine.h"

namespace {

// A chip type whose operations log what they were called with; a config record is its label.
std::vector<std::string> events;
// Matched by address in fake_start, not by text, so a test has to assign the same chip_ array that
// it put in the list. Null lets the chips start normally.
const char *failing_chip = nullptr;

// The mark carries the index of the new event, which lets lifecycle() place these events among the
// CPU resets in the fake CPU's log. Clearing events between a run and lifecycle() would leave
// those indexes pointing at nothing.
void note(const std::string &what) {
    events.push_back(what);
    fake_cpu_mark(1, static_cast<int>(events.size() - 1));
}

// The event is noted before the result is chosen, so a chip that fails still shows its start in
// the list.
int fake_start(const void *config) {
    const char *label = static_cast<const char *>(config);
    note(std::string("start ") + label);
    return label == failing_chip ? 1 : 0;
}

// The count is the label's length, so a one-letter label counts as one chip. The stop, update and
// reset rows take no config, so their events can't tell which chip they were called for.
const SoundChipOps fake_row = {
    SOUND_YM2610,
    "FAKE",
    [](const void *config) {
        return static_cast<int>(std::string(static_cast<const char *>(config)).size());
    },
    [](const void *) { return 1234; },
    fake_start,
    [] { note("stop"); },
    [] { note("update"); },
    [] { note("reset"); },
};

class SoundInterfaceTest : public ::testing::Test {
  protected:
    // The real row is copied in the initializer list, before the body overwrites it; the
    // destructor puts it back so that later tests see the real table.
    SoundInterfaceTest() : saved_(sound_chip_ops[SOUND_YM2610]) {
        sound_chip_ops[SOUND_YM2610] = fake_row;
        events.clear();
        failing_chip = nullptr;
    }
    ~SoundInterfaceTest() override { sound_chip_ops[SOUND_YM2610] = saved_; }
    SoundChipOps saved_;
};

// Named arrays give each label one fixed address, which the pointer comparisons with failing_chip
// rely on.
const char chip_a[] = "a", chip_b[] = "b", chip_c[] = "c", chip_d[] = "d";

TEST_F(SoundInterfaceTest, ChipsStartInListOrderUpToTheFirstDummyAndStopAfterTheHook) {
    SoundMachine m(44100);
    MachineSpec &spec = m.machine.spec;
    spec.sound_start_hook = [] {
        note("start hook");
        return 0;
    };
    spec.sound_stop_hook = [] { note("stop hook"); };
    spec.sound_update_hook = [] { note("update hook"); };
    spec.sound[0] = {SOUND_YM2610, chip_a};
    spec.sound[1] = {SOUND_YM2610, chip_b};
    spec.sound[2] = {SOUND_DUMMY, nullptr};
    spec.sound[3] = {SOUND_YM2610, chip_d}; // after the end of the list
    ASSERT_EQ(sound_start(), 0);
    sound_update();
    sound_reset();
    sound_stop();
    // The machine's own hooks run after the chips at start, but before them at update and stop.
    // Chip d leaves no event because the dummy in the third entry ends the walk.
    EXPECT_EQ(events, (std::vector<std::string>{"start a", "start b", "start hook", "update hook", "update",
                                                "update", "reset", "reset", "stop hook", "stop", "stop"}));
}

// No dummy closes this list, so the walk has to end by the size of the array.
TEST_F(SoundInterfaceTest, AFullListIsWalkedToItsFourthEntry) {
    SoundMachine m(44100);
    for (int i = 0; i < 4; i++)
        m.machine.spec.sound[i] = {SOUND_YM2610, (const char *[]){chip_a, chip_b, chip_c, chip_d}[i]};
    ASSERT_EQ(sound_start(), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"start a", "start b", "start c", "start d"}));
    sound_stop();
}

TEST_F(SoundInterfaceTest, FailuresEndTheStartAtOnce) {
    struct Case {
        const char *name;
        const char *failing;
        int hook_result;
        bool wrong_id;
        std::vector<std::string> events;
        std::string log;
    };
    // The expected events show how far each start got: a failing second chip keeps chip c and the
    // hook from running, a failing hook comes after three started chips, and a wrong table row is
    // caught before the first chip starts.
    const Case cases[] = {
        {"second chip fails", chip_b, 0, false, {"start a", "start b"}, ""},
        {"machine hook fails", nullptr, 1, false, {"start a", "start b", "start c", "start hook"}, ""},
        {"table row disagrees with its type",
         nullptr,
         0,
         true,
         {},
         "Sound #1 wrong ID 7: check enum SOUND_... in src/driver!\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SoundMachine m(44100);
        events.clear();
        failing_chip = c.failing;
        // Static because a lambda without captures can still read it. The value is assigned
        // separately, since a static initializer would run in the first pass of the loop and not
        // again.
        static int hook_result;
        hook_result = c.hook_result;
        m.machine.spec.sound_start_hook = [] {
            note("start hook");
            return hook_result;
        };
        for (int i = 0; i < 3; i++)
            m.machine.spec.sound[i] = {SOUND_YM2610, (const char *[]){chip_a, chip_b, chip_c}[i]};
        sound_chip_ops[SOUND_YM2610].id = c.wrong_id ? 7 : SOUND_YM2610;
        std::string log = logged([] { EXPECT_EQ(sound_start(), 1); });
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(log, c.log);
        sound_chip_ops[SOUND_YM2610].id = SOUND_YM2610;
        // A stop after a failed start undoes only what started.
        events.clear();
        sound_stop();
        // One stop for chip a when chip b failed, none when the table check failed, and three when
        // the hook failed after a, b and c had started.
        EXPECT_EQ(events.size(), c.failing == chip_b ? 1u : c.wrong_id ? 0u : 3u);
    }
}

TEST_F(SoundInterfaceTest, AListThatStartsWithADummyStillRunsTheFrameClock) {
    SoundMachine m(44100);
    ASSERT_EQ(sound_start(), 0);
    EXPECT_TRUE(events.empty());
    m.advance(0.5 / 60);
    // A frame is 44100 / 60 = 735 samples; half of it is 367.5, cut to 367.
    EXPECT_EQ(sound_frame_position(735), 367);
    sound_stop();
}

TEST_F(SoundInterfaceTest, FramePositionNeverPassesTheFrame) {
    SoundMachine m(44100);
    ASSERT_EQ(sound_start(), 0);
    EXPECT_EQ(sound_frame_position(735), 0);
    m.advance(1.5 / 60); // the frame ran long
    EXPECT_EQ(sound_frame_position(735), 735);
    // A negative scale is held at the frame's end in the same way and keeps its sign.
    EXPECT_EQ(sound_frame_position(-735), -735);
    sound_update(); // the next frame counts from here
    EXPECT_EQ(sound_frame_position(735), 0);
    m.advance(0.1 / 60);
    // A tenth of the frame is 73.5 samples, cut to 73.
    EXPECT_EQ(sound_frame_position(735), 73);
    sound_stop();
}

TEST_F(SoundInterfaceTest, NamesCountsAndClocksOfEachType) {
    // This test asks the real row, so the fake is taken out again; the destructor's second restore
    // changes nothing.
    sound_chip_ops[SOUND_YM2610] = saved_;
    YM2610Config config{};
    config.chips = 1;
    config.base_clock = 8000000;
    struct Case {
        SoundChipEntry entry;
        const char *name;
        int num, clock;
    };
    // Types 5 and -1 come with a valid config, so their empty answers are due to the type and not
    // to a missing record.
    const Case cases[] = {
        {{SOUND_YM2610, &config}, "YM-2610", 1, 8000000},
        {{SOUND_DUMMY, nullptr}, "", 0, 0},
        {{5, &config}, "", 0, 0},
        {{-1, &config}, "", 0, 0},
    };
    for (const Case &c : cases) {
        // A null name would fail here, as EXPECT_STREQ tells null from an empty string.
        EXPECT_STREQ(sound_name(&c.entry), c.name) << c.entry.type;
        EXPECT_EQ(sound_num(&c.entry), c.num) << c.entry.type;
        EXPECT_EQ(sound_clock(&c.entry), c.clock) << c.entry.type;
    }
}

// The result is the first number of the reserved block: 3 channels take 0 to 2, the next 2 take 3
// and 4, so the third call gets 5.
TEST_F(SoundInterfaceTest, ChannelNumbersAreHandedOutInOrder) {
    sound_reset_channel_count();
    EXPECT_EQ(sound_reserve_channels(3), 0);
    EXPECT_EQ(sound_reserve_channels(2), 3);
    EXPECT_EQ(sound_reserve_channels(1), 5);
    sound_reset_channel_count();
    EXPECT_EQ(sound_reserve_channels(1), 0);
}

// The life cycle of a whole run: sound starts after the video, is reset before the machine's init hook and
// the CPU resets, updated first in every frame, and stopped before the video.
std::vector<std::string> lifecycle() {
    std::vector<std::string> out;
    for (const FakeCall &c : fake_cpu_log()) {
        if (c.op == FakeOp::Mark && c.a == 1) out.push_back(events[c.b]);
        if (c.op == FakeOp::Reset) out.push_back("cpu reset");
    }
    return out;
}

const ReadMapEntry read_map[] = {{0x0000, 0xffff, MAP_ROM}, {MAP_END}};
const WriteMapEntry write_map[] = {{0x0000, 0xffff, MAP_RAM}, {MAP_END}};
const RomModule roms[] = {ROM_REGION(0x10000), ROM_END()};

// The table is declared before the machine, so it is built first and destroyed last.
struct RunMachine {
    FakeCpuTable table;
    TestMachine machine{{test_cpu(CPU_Z80, 4000000)}};
    RunMachine() {
        machine.spec.cpu[0].memory_read = read_map;
        machine.spec.cpu[0].memory_write = write_map;
        machine.game.rom = roms;
        machine.spec.sound[0] = {SOUND_YM2610, chip_a};
        machine.spec.video_start = [] {
            note("video start");
            return 0;
        };
        machine.spec.video_stop = [] { note("video stop"); };
        machine.spec.machine_init = [] { note("machine init"); };
        game_options.samplerate = 44100;
        game_options.samplebits = 16;
    }
    ~RunMachine() {
        frame_quit_hook = nullptr;
        game_options = GameOptions{};
    }
    int run() {
        // The nonzero result ends the run after its first frame, which is why a successful run
        // shows a single "frame" event.
        frame_quit_hook = [] {
            note("frame");
            return 1;
        };
        // Drops calls logged during setup, so lifecycle() sees this run alone.
        fake_cpu_log().clear();
        ::testing::internal::CaptureStdout();
        write_returning_user_settings(machine.game.name);
        int result = emulate_game_entry(&machine.game);
        output = ::testing::internal::GetCapturedStdout();
        // Keeps the text after the last carriage return. Without one, rfind gives npos, and npos +
        // 1 wraps to 0, which keeps the whole output.
        output = output.substr(output.rfind('\r') + 1);
        return result;
    }
    std::string output;
};

TEST_F(SoundInterfaceTest, RunStartsSoundAfterTheVideoAndStopsItBefore) {
    RunMachine r;
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(lifecycle(), (std::vector<std::string>{"video start", "start a", "reset", "machine init",
                                                     "cpu reset", "update", "frame", "stop", "video stop"}));
}

TEST_F(SoundInterfaceTest, FailedSoundStartUndoesTheVideoAndTheChipsThatStarted) {
    RunMachine r;
    r.machine.spec.sound[1] = {SOUND_YM2610, chip_b};
    // Set after the fixture's constructor, which resets it to null.
    failing_chip = chip_b;
    EXPECT_EQ(r.run(), 1);
    EXPECT_EQ(r.output, "Unable to start audio emulation\n");
    // No frame ran; the chip that did start is stopped again with the video.
    EXPECT_EQ(lifecycle(),
              (std::vector<std::string>{"video start", "start a", "start b", "stop", "video stop"}));
}

} // namespace

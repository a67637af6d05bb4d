// The input ports through a stand-in for the keys and joysticks: each case is a short list of rows and a
// run of updates, each with the keys held and the port value expected; then the analog inputs, the codes
// and names a row is played with, the default table and the coin counters.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "../dos/fake_input_host.h"
#include "dos/input.h"
#include "dos/options.h"
#include "driver.h"
#include "errorlog.h"
#include "fake_cpu.h"
#include "inptport.h"
#include "inputcodes.h"
#include "osdepend.h"
#include "test_machine.h"
#include "timer.h"

namespace {

// A zero mask means this row adds no bits of its own. Ports are numbered from 0 by their
// PORT_START, so the second one in a list opens port 1.
constexpr InputPort port_start() {
    return {0, 0, PORT_START, nullptr, 0, 0};
}
constexpr InputPort end_row() {
    return {0, 0, IPT_END, nullptr, 0, 0};
}
// The joystick code defaults to none, so a row built with four arguments can be pressed by its key
// alone. Only the bits of `def` inside `mask` reach the port: the stick rows below pass 0xff with
// one-bit masks.
constexpr InputPort row(uint16_t mask, uint16_t def, uint32_t type, uint16_t key,
                        uint16_t joy = INPUT_CODE_NONE) {
    return {mask, def, type, INPUT_NAME_DEFAULT, key, joy};
}
// An analog row and its extension: min, max, sensitivity, delta, clip; decrease and increase keys.
std::vector<InputPort> analog(uint16_t mask, uint16_t def, uint32_t type, int min, int max, int sensitivity,
                              int delta, int clip, uint16_t decrease, uint16_t increase) {
    // Sensitivity, delta and clip take eight bits each, from bits 8, 16 and 24, so a value above
    // 255 would spill into the next field. Sensitivity 100, delta 5 and clip 0 add 0x6400 and
    // 0x50000, which is 0x56400 beside the type bits. The casts come before the shifts so that a
    // clip of 128 or more does not reach a sign bit.
    uint32_t extension =
        IPT_EXTENSION | uint32_t(sensitivity) << 8 | uint32_t(delta) << 16 | uint32_t(clip) << 24;
    // The extension row has to come straight after its analog row. It carries the minimum in its
    // mask field, the maximum in its default field and the increase key in its key field; the
    // decrease key sits on the analog row itself.
    return {row(mask, def, type, decrease),
            {uint16_t(min), uint16_t(max), extension, INPUT_NAME_DEFAULT, increase, INPUT_CODE_NONE}};
}

// The port code works on globals, so the fixture points them at its own members for the length of
// one test and puts the old pointers back afterwards.
class InputPorts : public ::testing::Test {
  protected:
    // The empty MachineSpec leaves vblank_duration at 0, so a test that uses IPT_VBLANK has to set
    // it. Cheats and coin lockouts start switched off whatever the test before did.
    void SetUp() override {
        saved_spec_ = current_spec;
        spec_ = {};
        spec_.frames_per_second = 60;
        current_spec = &spec_;
        saved_list_ = active_machine->input_ports;
        game_options.cheat = 0;
        coin_lockout_all(0);
    }
    // Both pointers would dangle after the test, because list_ and spec_ are destroyed with the
    // fixture.
    void TearDown() override {
        active_machine->input_ports = saved_list_;
        current_spec = saved_spec_;
        coin_lockout_all(0);
    }
    // Makes `rows` (ended here) the running game's working list, with every per-row state released.
    void use(std::vector<InputPort> rows) {
        rows.push_back(end_row());
        // The machine gets a pointer into list_ and not a copy, so list_ must not grow or be
        // reassigned without setting input_ports again. It also lets a test look at what the port
        // code writes into the rows.
        list_ = rows;
        active_machine->input_ports = list_.data();
        // The keys are released and old presses forgotten before the update, so a key held in the
        // case before cannot count as held in this one. The update then gives the ports their idle
        // values, and a test may read them straight after use().
        host_.release_all();
        forget_input_presses();
        update_input_ports();
    }
    // `keys` is the whole set held during this update, not a change from the last one: a key left
    // out is let go. Calling it twice with the same key is one long press.
    uint16_t frame(std::initializer_list<int> keys, int port = 0) {
        host_.release_all();
        for (int k : keys)
            host_.keys[k] = true;
        update_input_ports();
        return read_input_port(port);
    }

    FakeInputHost host_;
    std::vector<InputPort> list_;
    MachineSpec spec_{};
    MachineSpec *saved_spec_ = nullptr;
    InputPort *saved_list_ = nullptr;
};

// The last row holds the upper four bits high, so the idle port reads 0xff and a pressed direction
// clears one bit: up gives 0xfe, down 0xfd, left 0xfb and right 0xf7.
const InputPort four_way_stick[] = {
    row(0x01, 0xff, IPT_JOYSTICK_UP | IPF_4WAY, KEY_UP),
    row(0x02, 0xff, IPT_JOYSTICK_DOWN | IPF_4WAY, KEY_DOWN),
    row(0x04, 0xff, IPT_JOYSTICK_LEFT | IPF_4WAY, KEY_LEFT),
    row(0x08, 0xff, IPT_JOYSTICK_RIGHT | IPF_4WAY, KEY_RIGHT),
    row(0xf0, 0xf0, IPT_UNKNOWN, INPUT_CODE_NONE),
};

TEST_F(InputPorts, DigitalRowsThroughARunOfUpdates) {
    // One update: all the keys held during it and the value port 0 must then have. Steps of a case
    // follow on from each other, so press times, pulses and toggles carry over from step to step.
    struct Step {
        std::vector<int> keys;
        uint16_t value;
    };
    struct Case {
        const char *what;
        std::vector<InputPort> rows;
        std::vector<Step> steps;
    };
    std::vector<InputPort> four_way(std::begin(four_way_stick), std::end(four_way_stick));
    std::vector<InputPort> eight_way = four_way;
    // The same rows without the 4-way flag, so the two sets of cases differ in nothing else.
    for (InputPort &r : eight_way)
        r.type &= ~IPF_4WAY;
    // The impulse and coin rows share a port with idle bits 0xef.
    const InputPort idle_high = row(0xef, 0xef, IPT_UNKNOWN, INPUT_CODE_NONE);
    // In the first case left is pressed after up and takes over (0xfb); once it is let go, up,
    // still held, returns (0xfe). An impulse has its length in the bits from 8 up, hence `3 << 8`.
    // In the case of length 2 the pulse covers updates 1 and 2 even though the key is let go in
    // the second; the press in update 3 is ignored because no released update has followed the
    // pulse, and after update 4 supplies one, update 5 pulses again.
    const Case cases[] = {
        {"4-way: the latest direction wins, the older one comes back",
         four_way,
         {{{KEY_UP}, 0xfe},
          {{KEY_UP, KEY_LEFT}, 0xfb},
          {{KEY_UP, KEY_LEFT}, 0xfb},
          {{KEY_UP}, 0xfe},
          {{}, 0xff}}},
        {"4-way: among directions pressed together the first of up, down, left, right wins",
         four_way,
         {{{KEY_LEFT, KEY_DOWN}, 0xfd}, {{KEY_RIGHT}, 0xf7}}},
        {"opposite directions held together give neither",
         four_way,
         {{{KEY_UP, KEY_DOWN}, 0xff}, {{KEY_UP}, 0xfe}}},
        {"a later direction row that nothing can press leaves the real row's press time alone",
         {row(0x01, 0xff, IPT_JOYSTICK_UP, KEY_UP), row(0x02, 0xff, IPT_JOYSTICK_DOWN, KEY_DOWN),
          row(0x10, 0xff, IPT_JOYSTICK_UP, INPUT_CODE_NONE), row(0x20, 0xff, IPT_JOYSTICK_UP, 0, 0)},
         {{{KEY_UP, KEY_DOWN}, 0x33}, {{KEY_UP}, 0x32}}},
        {"8-way: diagonals, but not opposites",
         eight_way,
         {{{KEY_UP, KEY_LEFT}, 0xfa}, {{KEY_UP, KEY_DOWN, KEY_RIGHT}, 0xf7}}},
        {"an impulse of 3 held down pulses for 3 updates, then waits for a release",
         {idle_high, row(0x10, 0xff, IPT_COIN1 | IPF_IMPULSE | 3 << 8, KEY_3)},
         {{{KEY_3}, 0xef},
          {{KEY_3}, 0xef},
          {{KEY_3}, 0xef},
          {{KEY_3}, 0xff},
          {{KEY_3}, 0xff},
          {{}, 0xff},
          {{KEY_3}, 0xef}}},
        {"an impulse released during its pulse still needs one update released after it",
         {row(0x10, 0x00, IPT_BUTTON1 | IPF_IMPULSE | 2 << 8, KEY_A)},
         {{{KEY_A}, 0x10}, {{}, 0x10}, {{KEY_A}, 0x00}, {{}, 0x00}, {{KEY_A}, 0x10}}},
        {"a toggle flips its setting on every new press",
         {row(0x20, 0x20, IPT_TILT | IPF_TOGGLE, KEY_T)},
         {{{KEY_T}, 0x00}, {{KEY_T}, 0x00}, {{}, 0x00}, {{KEY_T}, 0x20}, {{}, 0x20}}},
        {"a pressed row reads the inverse of its default",
         {row(0x01, 0x00, IPT_START1, KEY_1), row(0x02, 0x02, IPT_START2, KEY_2)},
         {{{KEY_1}, 0x03}, {{KEY_2}, 0x00}, {{KEY_1, KEY_2}, 0x01}}},
        {"the codes of the default table, and the row before for INPUT_CODE_PREVIOUS",
         {row(0x01, 0x01, IPT_BUTTON1, INPUT_CODE_DEFAULT), row(0x02, 0x02, IPT_BUTTON2, INPUT_CODE_PREVIOUS),
          row(0x04, 0x04, IPT_BUTTON2 | IPF_PLAYER2, INPUT_CODE_DEFAULT)},
         {{{KEY_LCTRL}, 0x04}, {{KEY_S}, 0x03}, {{KEY_ALT}, 0x07}}},
        {"unused and cheat rows have no key while the cheat option is off",
         {row(0x01, 0x01, IPT_BUTTON1 | IPF_UNUSED, KEY_A), row(0x02, 0x02, IPT_BUTTON2 | IPF_CHEAT, KEY_B)},
         {{{KEY_A, KEY_B}, 0x03}}},
        {"DIP settings and extension rows add no default; a DIP name does",
         {{0x0c, 0x08, IPT_DIPSWITCH_NAME, "Lives", INPUT_CODE_NONE, INPUT_CODE_NONE},
          {0, 0x04, IPT_DIPSWITCH_SETTING, "2", INPUT_CODE_NONE, INPUT_CODE_NONE},
          {0, 0x0c, IPT_DIPSWITCH_SETTING, "3", INPUT_CODE_NONE, INPUT_CODE_NONE}},
         {{{}, 0x08}}},
    };
    for (const Case &c : cases) {
        std::vector<InputPort> rows{port_start()};
        rows.insert(rows.end(), c.rows.begin(), c.rows.end());
        // This runs one update with no key held, so the keys of the first step count as new
        // presses.
        use(rows);
        int n = 0;
        for (const Step &s : c.steps) {
            host_.release_all();
            for (int k : s.keys)
                host_.keys[k] = true;
            update_input_ports();
            EXPECT_EQ(read_input_port(0), s.value) << c.what << ", update " << n;
            n++;
        }
    }
}

// A list whose first row asks for the code of the row before it: there is none, so nothing is stepped
// into before the list (a settings file may put INPUT_CODE_PREVIOUS on the PORT_START row).
TEST_F(InputPorts, PreviousCodeNeverStepsBeforeTheList) {
    // Both rows ask for the previous code, so the second row's search leads through the first and
    // on to the start of the list.
    InputPort first = port_start();
    first.key = first.joystick = INPUT_CODE_PREVIOUS;
    use({first, row(0x01, 0x01, IPT_BUTTON1, INPUT_CODE_PREVIOUS, INPUT_CODE_PREVIOUS)});
    // With every key down, any key code picked up by mistake would press the row and turn 0x01
    // into 0x00.
    host_.keys.fill(true);
    update_input_ports();
    EXPECT_EQ(read_input_port(0), 0x01);
    EXPECT_EQ(input_port_key_code(&list_[1]), INPUT_CODE_NONE);
    EXPECT_EQ(input_port_joystick_code(&list_[0]), INPUT_CODE_NONE);
}

TEST_F(InputPorts, ToggleKeepsItsSettingInTheWorkingList) {
    use({port_start(), row(0x20, 0x20, IPT_TILT | IPF_TOGGLE, KEY_T)});
    frame({KEY_T});
    // The flip is written into the row itself: 0x20 becomes 0x00 in default_value. The release
    // that follows must not flip it back.
    EXPECT_EQ(list_[1].default_value, 0x00) << "the settings file saves the flipped default";
    frame({});
    EXPECT_EQ(read_input_port(0), 0x00);
}

TEST_F(InputPorts, CheatRowsPlayWithTheCheatOptionOn) {
    game_options.cheat = 1;
    // The same cheat row as in the digital cases, where it stayed at its default with the option
    // off; here the press inverts 0x02 to 0x00.
    use({port_start(), row(0x02, 0x02, IPT_BUTTON2 | IPF_CHEAT, KEY_B)});
    EXPECT_EQ(frame({KEY_B}), 0x00);
    game_options.cheat = 0;
}

TEST_F(InputPorts, JoysticksPressRowsAsKeysDo) {
    host_.joysticks = 2;
    // The second row has no joystick code of its own and takes the default for player 2's button
    // 1, which is on the second joystick. Both rows idle high, so 0x00 needs both to be pressed.
    use({port_start(), row(0x01, 0xff, IPT_JOYSTICK_UP, INPUT_CODE_NONE, JOY_UP),
         row(0x02, 0xff, IPT_BUTTON1 | IPF_PLAYER2, INPUT_CODE_NONE, INPUT_CODE_DEFAULT)});
    host_.release_all();
    host_.direction[0][2] = true; // joystick 1 up
    host_.button[1][0] = true;    // joystick 2 button A: player 2's first button by default
    update_input_ports();
    EXPECT_EQ(read_input_port(0), 0x00);
}

// A reset input resets the main CPU once per press, at the next boundary after the vblank's update.
TEST_F(InputPorts, ResetInputResetsTheMainCpuOncePerPress) {
    // Declared before the machine, so the table of fake cores is destroyed after it.
    FakeCpuTable cores;
    TestMachine machine{{test_cpu(CPU_68000, 1 << 20, 1)}, 64};
    // F2, not F3: F3 is also the user interface's key that resets the whole machine.
    use({port_start(), row(0x01, 0x01, IPT_OTHER | IPF_RESET_CPU, KEY_F2)});
    // The callback captures nothing and reaches the test through these statics. They are set again
    // on each run of the test because a static keeps its value between runs.
    static int frame;
    static FakeInputHost *keys;
    frame = 0;
    keys = &host_;
    machine.run_frames(10, [] {
        frame++;
        // F2 is held in calls 2 to 5, let go in 6 and held again in 7. That is five held frames
        // but two presses, so a reset for each held frame would give 6 calls in all instead of 3.
        keys->keys[KEY_F2] = (frame >= 2 && frame <= 5) || frame == 7;
    });
    // The machine's own start, then one for each of the two presses.
    EXPECT_EQ(fake_calls(FakeOp::Reset).size(), 3u);
}

TEST_F(InputPorts, LockedOutCoinIsIgnoredWhileLocked) {
    use({port_start(), row(0x01, 0x01, IPT_COIN1, KEY_3), row(0x02, 0x02, IPT_COIN2, KEY_4)});
    // Slots count from 0, so slot 0 is the one for IPT_COIN1.
    coin_lockout_slot(0, 1);
    EXPECT_EQ(frame({KEY_3, KEY_4}), 0x01) << "coin 1 locked, coin 2 counts";
    coin_lockout_slot(0, 0);
    // Coin 1's key has been held since the update before, yet the row reads as pressed as soon as
    // its slot is unlocked: no new press is needed.
    EXPECT_EQ(frame({KEY_3, KEY_4}), 0x00);
    coin_lockout_all(1);
    EXPECT_EQ(frame({KEY_3, KEY_4}), 0x03);
}

TEST_F(InputPorts, VblankBitsInvertUntilTheVblankEndInBothBytes) {
    const uint16_t masks[] = {0x0080, 0x8000, 0x8001};
    for (uint16_t mask : masks) {
        // It has to be above 0 for the vblank bit to work; with 0 the port code logs a warning, as
        // the list error test shows.
        spec_.vblank_duration = 2500;
        use({port_start(), row(0xffff, 0x1234, IPT_UNKNOWN, INPUT_CODE_NONE),
             row(mask, 0, IPT_VBLANK, INPUT_CODE_NONE)});
        // With mask 0x8001 the port reads 0x9235 during the vblank and 0x1234 after it. The three
        // masks cover the low byte, the high byte and both at once.
        EXPECT_EQ(read_input_port(0), (0x1234 & ~mask) ^ mask) << std::hex << mask;
        // This call stands for the end of the vblank: no update_input_ports() comes between the
        // two reads, so the change is its work.
        poll_analog_inputs();
        EXPECT_EQ(read_input_port(0), 0x1234 & ~mask)
            << "restored at the vblank end, mask " << std::hex << mask;
    }
}

TEST_F(InputPorts, ListErrorsAreLoggedAndTheListUsedAsFarAsItGoes) {
    std::string log = logged([&] {
        use({row(0x01, 0x01, IPT_BUTTON1, KEY_A)}); // no PORT_START first
    });
    EXPECT_NE(log.find("Error in InputPort definition: expecting PORT_START\n"), std::string::npos);
    EXPECT_EQ(read_input_port(0), 0);
    // An impulse of length 0 is reported when the row is pressed, not when the list is first used,
    // so the log is still empty here.
    log = logged([&] { use({port_start(), row(0x01, 0x00, IPT_BUTTON1 | IPF_IMPULSE, KEY_A)}); });
    EXPECT_EQ(log, "");
    log = logged([&] { EXPECT_EQ(frame({KEY_A}), 0x00) << "an impulse of length 0 never pulses"; });
    EXPECT_EQ(log, "error in input port definition: IPF_IMPULSE with length = 0\n");
    // The vblank duration is still 0 from SetUp, which is what brings up the warning.
    log = logged([&] { use({port_start(), row(0x01, 0, IPT_VBLANK, INPUT_CODE_NONE)}); });
    EXPECT_NE(log.find("Warning: you are using IPT_VBLANK with vblank_duration = 0. You need to increase "
                       "vblank_duration for IPT_VBLANK to work.\n"),
              std::string::npos);
}

TEST_F(InputPorts, AtMostSixteenPortsAreRead) {
    std::vector<InputPort> rows;
    for (int p = 0; p < 17; p++) {
        rows.push_back(port_start());
        // Each port's default carries its number, so a read from the wrong port would show: port
        // 15 gives 0x10f, and a seventeenth port would give 0x110 and not 0.
        rows.push_back(row(0xffff, uint16_t(0x100 + p), IPT_UNKNOWN, INPUT_CODE_NONE));
    }
    use(rows);
    EXPECT_EQ(read_input_port(15), 0x10f);
    EXPECT_EQ(read_input_port(16), 0) << "no seventeenth port";
    EXPECT_EQ(read_input_port(-1), 0);
}

TEST_F(InputPorts, AnalogInputsMoveOnEveryRead) {
    struct Case {
        const char *what;
        std::vector<InputPort> rows;
        int key;
        std::vector<uint16_t> reads;
        size_t held = SIZE_MAX; // reads the key is held for, then let go
    };
    // The dial goes 0xfa, 0xff, then 0x104, which its mask cuts to 0x04. The paddle would go from
    // 0x75 to 0x7a but stops at 0x78. With limits 0xfc and 0x04 the minimum counts as -4, so 2 - 3
    // = -1 reads 0xff and the next step stops at 0xfc. A delta of 4 at sensitivity 50 moves the
    // port by 2. A delta of 20 with clip 6 moves it by 6.
    const Case cases[] = {
        {"a dial moves by its delta per read and wraps in its mask",
         analog(0xff, 0xfa, IPT_DIAL, 0, 0xff, 100, 5, 0, KEY_LEFT, KEY_RIGHT),
         KEY_RIGHT,
         {0xff, 0x04, 0x09}},
        {"reversed, the increase key decreases",
         analog(0xff, 0x03, IPT_DIAL | IPF_REVERSE, 0, 0xff, 100, 5, 0, KEY_LEFT, KEY_RIGHT),
         KEY_RIGHT,
         {0xfe, 0xf9}},
        {"a paddle stops at its limits",
         analog(0xff, 0x70, IPT_PADDLE, 0x60, 0x78, 100, 5, 0, KEY_LEFT, KEY_RIGHT),
         KEY_RIGHT,
         {0x75, 0x78, 0x78}},
        {"a minimum above the maximum is negative",
         analog(0xff, 0x02, IPT_PADDLE, 0xfc, 0x04, 100, 3, 0, KEY_LEFT, KEY_RIGHT),
         KEY_LEFT,
         {0xff, 0xfc, 0xfc}},
        {"sensitivity 50 moves half as far in the port",
         analog(0xff, 0x10, IPT_DIAL, 0, 0xff, 50, 4, 0, KEY_LEFT, KEY_RIGHT),
         KEY_RIGHT,
         {0x12, 0x14}},
        {"the clip limits one read's step",
         analog(0xff, 0x10, IPT_DIAL, 0, 0xff, 100, 20, 6, KEY_LEFT, KEY_RIGHT),
         KEY_RIGHT,
         {0x16, 0x1c}},
        {"a sensitivity of 0 counts as 100 instead of dividing by zero",
         analog(0xff, 0x10, IPT_DIAL, 0, 0xff, 0, 5, 0, KEY_LEFT, KEY_RIGHT),
         KEY_RIGHT,
         {0x15, 0x1a}},
        {"an analog row without its extension row is no analog input",
         {row(0xff, 0x10, IPT_DIAL, KEY_LEFT)},
         KEY_LEFT,
         {0x10, 0x10}},
        {"an analog row in a cheat is still while the cheat option is off",
         analog(0xff, 0x10, IPT_DIAL | IPF_CHEAT, 0, 0xff, 100, 5, 0, KEY_LEFT, KEY_RIGHT),
         KEY_RIGHT,
         {0x10, 0x10}},
        {"a centring dial is back at its default before each read's step",
         analog(0xff, 0x10, IPT_DIAL | IPF_CENTER, 0, 0xff, 50, 4, 0, KEY_LEFT, KEY_RIGHT),
         KEY_RIGHT,
         {0x12, 0x12, 0x10},
         2},
        {"a centring stick let go steps back towards its default one port unit a read",
         analog(0xff, 0x80, IPT_AD_STICK_X | IPF_CENTER, 0x10, 0xf0, 100, 4, 0, KEY_LEFT, KEY_RIGHT),
         KEY_LEFT,
         {0x7c, 0x78, 0x79, 0x7a},
         2},
    };
    for (const Case &c : cases) {
        std::vector<InputPort> rows{port_start()};
        rows.insert(rows.end(), c.rows.begin(), c.rows.end());
        use(rows);
        // Each case has to start from its own default and not from the position the case before
        // reached.
        reset_analog_inputs();
        host_.release_all();
        update_input_ports();
        for (size_t i = 0; i < c.reads.size(); i++) {
            // No update runs inside this loop, so each step comes from the read itself. With
            // `held` at 2 the key is down for reads 0 and 1 and up from read 2.
            host_.keys[c.key] = i < c.held;
            EXPECT_EQ(read_input_port(0), c.reads[i]) << c.what << ", read " << i;
        }
    }
}

TEST_F(InputPorts, AnalogStickFollowsTheJoystickPosition) {
    use([] {
        std::vector<InputPort> rows{port_start()};
        std::vector<InputPort> stick =
            analog(0xff, 0x80, IPT_AD_STICK_X, 0x10, 0xf0, 100, 4, 0, KEY_LEFT, KEY_RIGHT);
        rows.insert(rows.end(), stick.begin(), stick.end());
        return rows;
    }());
    host_.release_all();
    reset_analog_inputs();
    update_input_ports();
    EXPECT_EQ(read_input_port(0), 0x80);
    host_.joysticks = 1;
    input_options.joystick_type = 1;
    input_options.joystick_driver = 0x53544420;
    input_open();
    host_.axis[0][0] = 128; // hard right
    // Polled twice, the frame's position no longer matters: this frame's and the previous are the same.
    poll_analog_inputs();
    poll_analog_inputs();
    EXPECT_EQ(read_input_port(0), 0xf0) << "full deflection reaches the maximum";
    // Half of the way left: the port goes half of the distance from the default 0x80 to the
    // minimum 0x10, which is 0x80 - 0x38 = 0x48.
    host_.axis[0][0] = -64;
    poll_analog_inputs();
    poll_analog_inputs();
    EXPECT_EQ(read_input_port(0), 0x80 - (0x80 - 0x10) / 2);
    // The options are global, so the joystick is closed and they are cleared for the tests that
    // follow.
    input_close();
    input_options = {};
}

std::vector<std::pair<uint16_t, uint16_t>> track_ball_reads;
void read_track_balls(int) {
    // Port 0 is read in a statement of its own because C++ does not fix the order in which two
    // arguments of one call are evaluated.
    const uint16_t x = read_input_port(0);
    track_ball_reads.emplace_back(x, read_input_port(1));
}

// The mouse moves each track ball on its own axis, and a frame's movement comes in as the frame goes on: a
// read part-way through a frame sees that part of it.
TEST_F(InputPorts, MouseMovesTrackBallsOnTheirAxisSpreadOverTheFrame) {
    FakeCpuTable cores;
    TestMachine machine{{test_cpu(CPU_Z80, 4000000)}};
    std::vector<InputPort> rows{port_start()};
    for (uint32_t kind : {IPT_TRACK_X, IPT_TRACK_Y}) {
        // The list already begins with a PORT_START, so only the Y ball needs another: X is port 0
        // and Y is port 1.
        if (kind == IPT_TRACK_Y) rows.push_back(port_start());
        std::vector<InputPort> ball = analog(0xff, 0x40, kind, 0, 0xff, 100, 4, 0, KEY_LEFT, KEY_RIGHT);
        rows.insert(rows.end(), ball.begin(), ball.end());
    }
    use(rows);
    reset_analog_inputs();
    input_options.mouse = 1;
    input_open();
    static FakeInputHost *mouse;
    mouse = &host_;
    track_ball_reads.clear();
    // At the end of the first frame the mouse has moved 8 right and 4 up; the next frame reads at 55% and
    // 80% of its time, the one after that once.
    machine.run_frames(3, [] {
        const double frame = 1.0 / 60;
        // The timers set here fire during the next frame, while the movement given here is being
        // spread over it. Nothing moves after that, so the read in the last frame sees the
        // finished total.
        if (cpu_frame_number() == 0) {
            mouse->mickey_x = 8;
            mouse->mickey_y = -4;
            timer_set_oneshot(0.55 * frame, 0, read_track_balls);
            timer_set_oneshot(0.8 * frame, 0, read_track_balls);
        } else if (cpu_frame_number() == 1) {
            timer_set_oneshot(0.5 * frame, 0, read_track_balls);
        }
    });
    input_close();
    input_options = {};
    // At 55% the movement is 8 * 0.55 = 4.4 and -4 * 0.55 = -2.2, cut to 4 and -2: 0x44 and 0x3e
    // from a start of 0x40. At 80% it is 6 and -3, and in the last frame the full 8 and -4. An end
    // value above 0x48 would mean the movement was counted twice.
    const std::vector<std::pair<uint16_t, uint16_t>> want = {{0x44, 0x3e}, {0x46, 0x3d}, {0x48, 0x3c}};
    EXPECT_EQ(track_ball_reads, want);
}

TEST_F(InputPorts, CodesAndNamesOfARow) {
    use({port_start(),
         row(0x01, 0, IPT_JOYSTICK_UP | IPF_PLAYER2, INPUT_CODE_DEFAULT, INPUT_CODE_DEFAULT),
         {0x02, 0, IPT_BUTTON3, "Jump", KEY_J, INPUT_CODE_PREVIOUS},
         row(0xff, 0, IPT_TRACK_Y, INPUT_CODE_DEFAULT),
         {0, 0xff, IPT_EXTENSION | 100 << 8, INPUT_NAME_DEFAULT, INPUT_CODE_DEFAULT, INPUT_CODE_DEFAULT},
         row(0x04, 0, IPT_BUTTON8 + 1, INPUT_CODE_DEFAULT)});
    // Index 0 is the PORT_START row, so r[1] is the first row with codes.
    const InputPort *r = list_.data();
    EXPECT_EQ(input_port_key_code(&r[1]), KEY_R);
    EXPECT_EQ(input_port_joystick_code(&r[1]), JOY2_UP);
    EXPECT_STREQ(input_port_name(&r[1]), "P2 Up");
    EXPECT_EQ(input_port_key_code(&r[2]), KEY_J);
    // The row before has INPUT_CODE_DEFAULT, so the search for a previous code goes on through the
    // default table to reach player 2's joystick.
    EXPECT_EQ(input_port_joystick_code(&r[2]), JOY2_UP) << "the row before's joystick";
    EXPECT_STREQ(input_port_name(&r[2]), "Jump");
    EXPECT_EQ(input_port_key_code(&r[3]), KEY_UP);
    EXPECT_EQ(input_port_key_code(&r[4]), KEY_DOWN) << "an extension row has the pair's increase key";
    EXPECT_EQ(input_port_joystick_code(&r[4]), JOY_DOWN);
    EXPECT_STREQ(input_port_name(&r[4]), "Track Y");
    // The result is 0 here and not INPUT_CODE_NONE, which is what a row with no code before it
    // gives.
    EXPECT_EQ(input_port_key_code(&r[5]), 0) << "a kind the table does not know has no key";
    EXPECT_EQ(input_port_name(&r[5]), nullptr);
}

TEST(DefaultKeyTable, RowsInTheirOrderEndedByAnEndRow) {
    // INPUT_KEY_DEFAULT_ROWS does not count the end row, so used as an index it lands on that row.
    EXPECT_EQ(input_key_defaults[INPUT_KEY_DEFAULT_ROWS].type, uint32_t(IPT_END));
    EXPECT_EQ(input_key_defaults[INPUT_KEY_DEFAULT_ROWS].name, nullptr);
    struct Case {
        int index;
        uint32_t type;
        const char *name;
        uint16_t key, joystick;
    };
    // Rows are checked by position, so one added or removed in the middle of the table shifts the
    // later samples and fails them. The sampled pairs show an extension entry next to its analog
    // one, such as 65 and 66 for the paddle's decrease and increase keys.
    const Case cases[] = {
        {0, IPT_COIN1, "Coin A", KEY_3, 0},
        {4, IPT_TILT, "Tilt", KEY_T, INPUT_CODE_NONE},
        {8, IPT_START4, "4 Players Start", KEY_8, 0},
        {9, IPT_JOYSTICK_UP, "P1 Up", KEY_UP, JOY_UP},
        {20, IPT_BUTTON8, "P1 Button 8", KEY_V, JOY_BUTTON_H},
        {21, IPT_RIGHT_STICK_UP, "P1 Right/Up", KEY_I, JOY_BUTTON_B},
        {28, IPT_LEFT_STICK_RIGHT, "P1 Left/Right", KEY_F, JOY_RIGHT},
        {29, IPT_JOYSTICK_UP | IPF_PLAYER2, "P2 Up", KEY_R, JOY2_UP},
        {37, IPT_BUTTON5 | IPF_PLAYER2, "P2 Button 5", 0, JOY2_BUTTON_E},
        {48, IPT_LEFT_STICK_RIGHT | IPF_PLAYER2, "P2 Left/Right", 0, 0},
        {53, IPT_BUTTON1 | IPF_PLAYER3, "P3 Button 1", KEY_RCTRL, JOY3_BUTTON_A},
        {64, IPT_BUTTON4 | IPF_PLAYER4, "P4 Button 4", 0, JOY4_BUTTON_D},
        {65, IPT_PADDLE, "Paddle", KEY_LEFT, JOY_LEFT},
        {66, IPT_PADDLE + IPT_EXTENSION, "Paddle", KEY_RIGHT, JOY_RIGHT},
        {67, IPT_PADDLE | IPF_PLAYER2, "Paddle 2", 0, 0},
        {73, IPT_DIAL, "Dial", KEY_LEFT, JOY_LEFT},
        {90, IPT_TRACK_Y + IPT_EXTENSION, "Track Y", KEY_DOWN, JOY_DOWN},
        {112, (IPT_AD_STICK_Y + IPT_EXTENSION) | IPF_PLAYER4, "AD Stick Y 4", 0, 0},
        {113, IPT_UNKNOWN, "UNKNOWN", INPUT_CODE_NONE, INPUT_CODE_NONE},
    };
    for (const Case &c : cases) {
        const InputKeyDefault &r = input_key_defaults[c.index];
        EXPECT_EQ(r.type, c.type) << c.index;
        EXPECT_STREQ(r.name, c.name) << c.index;
        EXPECT_EQ(r.key, c.key) << c.index;
        EXPECT_EQ(r.joystick, c.joystick) << c.index;
    }
    // The type, with its player and extension bits, identifies a row, so two rows must not share
    // one. Each pair is compared once, and the end row is left out.
    for (int i = 0; i < INPUT_KEY_DEFAULT_ROWS; i++)
        for (int j = 0; j < i; j++)
            EXPECT_NE(input_key_defaults[i].type, input_key_defaults[j].type) << i << " " << j;
}

TEST(CoinCounters, LatchCountsEachRiseFromZero) {
    // The counters are globals, so what other tests counted is cleared first.
    for (int s = 0; s < COIN_SLOTS; s++) {
        coin_count[s] = 0;
        coin_latch[s] = 0;
    }
    // The count goes up at the first 1, at the 2 and at the last 1, each of which follows a 0. The
    // repeated 1 and the step from 2 to 3 add nothing, since the latch was already above zero.
    const int latches[] = {1, 1, 0, 2, 3, 0, 0, 1};
    for (int v : latches)
        coin_counter_latch(2, v);
    EXPECT_EQ(coin_count[2], 3u);
    EXPECT_EQ(coin_latch[2], 1);
    coin_counter_latch(4, 1); // no such slot
    coin_counter_latch(-1, 1);
    // Neither the latches on slot 2 nor the two calls with a slot out of range may change another
    // slot's count.
    EXPECT_EQ(coin_count[0] + coin_count[1] + coin_count[3], 0u);
}

} // namespace

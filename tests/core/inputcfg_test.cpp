// Input settings files and recordings through the real file layer in a scratch directory: files the
// system writes are compared byte for byte with files built here by hand, hand-built files are read back,
// and stale, short and damaged files change nothing they must not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../dos/fake_input_host.h"
#include "../file_helpers.h"
#include "dos/options.h"
#include "driver.h"
#include "inptport.h"
#include "inputcfg.h"
#include "inputcodes.h"
#include "machine.h"
#include "osdepend.h"

using test_files::read_file;
using test_files::ScratchDir;
using test_files::write_file;

namespace {

// The high byte goes first, so 0x0102 becomes the bytes 01 02. The braces pick the constructor
// that takes a list of characters, so a zero byte stays in the string instead of ending it.
std::string be16(uint16_t v) {
    return {char(v >> 8), char(v & 0xff)};
}
std::string be32(uint32_t v) {
    return be16(uint16_t(v >> 16)) + be16(uint16_t(v));
}
// One row takes 12 bytes: type at offset 0, mask at 4, default value at 6, key at 8 and joystick
// at 10. The name is left out. The damage test further down relies on these offsets to hit single
// fields.
std::string record(const InputPort &r) {
    return be32(r.type) + be16(r.mask) + be16(r.default_value) + be16(r.key) + be16(r.joystick);
}

// A small game: a port of two buttons and a DIP switch, a port with a dial.
const InputPort game_rows[] = {
    {0, 0, PORT_START, nullptr, 0, 0},
    {0x01, 0x01, IPT_BUTTON1, INPUT_NAME_DEFAULT, INPUT_CODE_DEFAULT, INPUT_CODE_DEFAULT},
    {0x02, 0x02, IPT_BUTTON2, INPUT_NAME_DEFAULT, KEY_B, INPUT_CODE_DEFAULT},
    {0x0c, 0x08, IPT_DIPSWITCH_NAME, "Lives", INPUT_CODE_NONE, INPUT_CODE_NONE},
    {0, 0x08, IPT_DIPSWITCH_SETTING, "3", INPUT_CODE_NONE, INPUT_CODE_NONE},
    {0, 0x04, IPT_DIPSWITCH_SETTING, "5", INPUT_CODE_NONE, INPUT_CODE_NONE},
    {0, 0, PORT_START, nullptr, 0, 0},
    {0xff, 0x40, IPT_DIAL, INPUT_NAME_DEFAULT, INPUT_CODE_DEFAULT, INPUT_CODE_DEFAULT},
    {0, 0xff, IPT_EXTENSION | 50 << 8 | 4 << 16, INPUT_NAME_DEFAULT, INPUT_CODE_DEFAULT, INPUT_CODE_DEFAULT},
    {0, 0, IPT_END, nullptr, 0, 0},
};
// Counts the rows before IPT_END, PORT_START rows included. The array has one element more, so an
// index equal to GAME_ROWS is still valid and reaches the end row.
constexpr int GAME_ROWS = 9;

// Builds the first half of a game's file from the rows as defined, never from the working list: a
// 12-byte header (signature and row count), then 9 records of 12 bytes, 120 bytes in all. Loading
// compares this half with the game to tell whether the file still fits it.
std::string own_part() {
    std::string s = std::string(GAME_SETTINGS_SIGNATURE, 8) + be32(GAME_ROWS);
    for (int i = 0; i < GAME_ROWS; i++)
        s += record(game_rows[i]);
    return s;
}

// Points the global game, machine list and directories at a tiny game and a scratch directory for
// each test, and puts the old values back afterwards. The loader changes working_ while game_rows
// stays constant, so a test can tell what a file changed.
class InputSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_game_ = current_game;
        saved_list_ = active_machine->input_ports;
        saved_dir_ = directory_options;
        std::copy(std::begin(input_key_defaults), std::end(input_key_defaults), saved_defaults_);
        directory_options.cfg = dir_.path();
        directory_options.inp = dir_.path();
        game_ = {};
        game_.name = "tiny";
        game_.input_ports = game_rows;
        current_game = &game_;
        // The copy includes the IPT_END row, so code that walks the list finds its end.
        working_.assign(std::begin(game_rows), std::end(game_rows));
        // The machine holds a bare pointer into the vector. Assigning the same number of rows
        // again keeps the storage, but a test that makes working_ grow must set this pointer anew.
        active_machine->input_ports = working_.data();
        // The counters are globals that outlive a test, and they are part of the saved file, so a
        // leftover count would change the bytes compared.
        for (int s = 0; s < COIN_SLOTS; s++) {
            coin_count[s] = 0;
            coin_latch[s] = coin_lockout[s] = 0;
        }
        tickets_dispensed = 0;
    }
    void TearDown() override {
        std::copy(std::begin(saved_defaults_), std::end(saved_defaults_), input_key_defaults);
        current_game = saved_game_;
        active_machine->input_ports = saved_list_;
        directory_options = saved_dir_;
        // This only forgets the handles. A test that opens a recording closes it itself.
        input_record_file = input_playback_file = nullptr;
    }
    std::string game_file() const { return dir_ / "tiny.cfg"; }
    std::string default_file() const { return dir_ / "default.cfg"; }
    // Compares whole structures, the name as a pointer, which works because the working rows are
    // copies that share the name pointers of game_rows. The end row is not looked at.
    bool working_is_as_defined() const {
        for (int i = 0; i < GAME_ROWS; i++)
            if (std::memcmp(&working_[i], &game_rows[i], sizeof(InputPort)) != 0) return false;
        return true;
    }

    ScratchDir dir_;
    GameEntry game_{};
    std::vector<InputPort> working_;
    FakeInputHost host_;
    const GameEntry *saved_game_ = nullptr;
    InputPort *saved_list_ = nullptr;
    DirectoryOptions saved_dir_;
    // One entry more than the rows a saved default file holds. SetUp copies the whole table into
    // this array, so it must stay at least as long as the table.
    InputKeyDefault saved_defaults_[INPUT_KEY_DEFAULT_ROWS + 1];
};

TEST_F(InputSettings, GameFileIsWrittenAsBuiltByHand) {
    working_[2].key = KEY_N;                              // a key the user chose
    working_[3].default_value = 0x04;                     // 5 lives
    working_[8].type = IPT_EXTENSION | 75 << 8 | 4 << 16; // a new sensitivity
    coin_count[0] = 7;
    // Four different bytes, so a wrong byte order cannot go unnoticed.
    coin_count[3] = 0x01020304;
    tickets_dispensed = 9;
    input_settings_save();
    // The first half keeps the rows as defined even though three working rows were changed. The
    // changes show up only in the second half, added by the loop.
    std::string expected = own_part();
    for (int i = 0; i < GAME_ROWS; i++)
        expected += record(working_[i]);
    // The four coin counters and then the tickets, 32 bits each. The whole file is 120 + 108 + 20
    // = 248 bytes.
    expected += be32(7) + be32(0) + be32(0) + be32(0x01020304) + be32(9);
    EXPECT_EQ(read_file(game_file()), expected);
    // ...and it reads back into a fresh working list.
    working_.assign(std::begin(game_rows), std::end(game_rows));
    // Cleared so that the values checked below can only have come from the file.
    coin_count[0] = coin_count[3] = tickets_dispensed = 0;
    EXPECT_EQ(input_settings_load(), 1);
    EXPECT_EQ(working_[2].key, KEY_N);
    EXPECT_EQ(working_[3].default_value, 0x04);
    EXPECT_EQ(working_[8].type, uint32_t(IPT_EXTENSION | 75 << 8 | 4 << 16));
    EXPECT_EQ(coin_count[0], 7u);
    EXPECT_EQ(coin_count[3], 0x01020304u);
    EXPECT_EQ(tickets_dispensed, 9u);
    // Button 1 gives 0x01, button 2 gives 0x02 and the loaded DIP setting 0x04, together 0x07.
    // With the built-in setting 0x08 it would be 0x0b. No port update is called in between, so the
    // load itself must refresh the ports.
    EXPECT_EQ(read_input_port(0), 0x07) << "the ports hold the loaded DIP setting at once";
}

TEST_F(InputSettings, DefaultFileIsWrittenAsBuiltByHand) {
    input_key_defaults[13].key = KEY_Q; // P1 Button 1
    input_settings_save();
    std::string expected(DEFAULT_KEYS_SIGNATURE, 8);
    for (int i = 0; i < INPUT_KEY_DEFAULT_ROWS; i++)
        expected += be32(input_key_defaults[i].type) + be16(input_key_defaults[i].key) +
                    be16(input_key_defaults[i].joystick);
    EXPECT_EQ(read_file(default_file()), expected);
    // Pins the table at 114 rows of 8 bytes after the signature, 920 bytes in all. The loop above
    // follows the row constant and would not notice a changed count.
    EXPECT_EQ(expected.size(), 8u + 8 * 114);
}

TEST_F(InputSettings, DefaultFileSetsTheRowsItHolds) {
    struct Case {
        const char *what;
        std::string file;
        uint16_t button1_key, button2_key;
    };
    const std::string sig(DEFAULT_KEYS_SIGNATURE, 8);
    // KEY_LCTRL and KEY_ALT are the built-in keys of the two buttons, so a case that expects them
    // says that the file left that row alone. The record cut short has 6 of its 8 bytes: its key
    // is complete and still must not be used.
    const Case cases[] = {
        {"two records",
         sig + be32(IPT_BUTTON1) + be16(KEY_Q) + be16(JOY_UP) + be32(IPT_BUTTON2) + be16(KEY_W) + be16(0),
         KEY_Q, KEY_W},
        {"a missing row keeps its built-in keys", sig + be32(IPT_BUTTON2) + be16(KEY_W) + be16(0), KEY_LCTRL,
         KEY_W},
        {"unknown types are skipped",
         sig + be32(0x777) + be16(1) + be16(1) + be32(IPT_BUTTON1) + be16(KEY_Q) + be16(0), KEY_Q, KEY_ALT},
        {"a record cut short is not taken", sig + be32(IPT_BUTTON1) + be16(KEY_Q), KEY_LCTRL, KEY_ALT},
        {"another signature", "ZARVDEF\x01" + be32(IPT_BUTTON1) + be16(KEY_Q) + be16(0), KEY_LCTRL, KEY_ALT},
        {"shorter than a signature", "ZARV", KEY_LCTRL, KEY_ALT},
    };
    for (const Case &c : cases) {
        // A load touches only the rows it finds in the file, so without this reset KEY_Q from an
        // earlier case would still be there in the next one.
        std::copy(std::begin(saved_defaults_), std::end(saved_defaults_), input_key_defaults);
        write_file(default_file(), c.file);
        load_default_keys();
        EXPECT_EQ(input_key_defaults[13].key, c.button1_key) << c.what;
        EXPECT_EQ(input_key_defaults[14].key, c.button2_key) << c.what;
    }
}

// The result 0 tells the caller that there was no file.
TEST_F(InputSettings, MissingGameFileMeansAFirstRun) {
    EXPECT_EQ(input_settings_load(), 0);
    EXPECT_TRUE(working_is_as_defined());
}

// A game without input rows keeps a file too, so that its second run is no first run.
TEST_F(InputSettings, GameWithoutRowsKeepsAFileThatMarksItsNextRun) {
    game_.input_ports = nullptr;
    active_machine->input_ports = nullptr;
    coin_count[1] = 5;
    EXPECT_EQ(input_settings_load(), 0);
    input_settings_save();
    // The lengths are given because the literals contain zero bytes. The file is the signature, a
    // row count of 0, no records, and five counters of which the second is 5: 32 bytes in all.
    EXPECT_EQ(read_file(game_file()), std::string("ZARVCFG\x04\0\0\0\0", 12) + std::string(4, '\0') +
                                          std::string("\0\0\0\x05", 4) + std::string(12, '\0'));
    EXPECT_EQ(input_settings_load(), 1);
}

TEST_F(InputSettings, StaleShortAndDamagedFilesChangeNothingTheyMustNot) {
    std::string good_working;
    std::vector<InputPort> changed(std::begin(game_rows), std::end(game_rows));
    changed[1].key = KEY_M;
    changed[3].default_value = 0x04;
    for (int i = 0; i < GAME_ROWS; i++)
        good_working += record(changed[i]);
    const std::string counters = be32(3) + be32(0) + be32(0) + be32(0) + be32(1);
    std::string other_mask = own_part();
    // 12 bytes of header, two records of 12, then offset 5, the low byte of the mask: 0x02 becomes
    // 0x12.
    other_mask[12 + 12 * 2 + 5] ^= 0x10; // row 2's mask
    std::string other_key = own_part();
    // Offset 9 is the low byte of the key, in the record after row 0.
    other_key[12 + 12 * 1 + 9] ^= 0x01; // row 1's key
    std::string other_default = own_part();
    // Offset 7 is the low byte of the default value: 0x08 becomes 0x0c.
    other_default[12 + 12 * 3 + 7] ^= 0x04; // row 3's default: not compared
    // Working records that try to end the list early, start a port, or change a kind or mask.
    std::vector<InputPort> hostile = changed;
    hostile[1].type = IPT_END;
    hostile[2].type = PORT_START;
    hostile[4].mask = 0xff;
    hostile[7].type = IPT_BUTTON1;
    std::string hostile_working;
    for (int i = 0; i < GAME_ROWS; i++)
        hostile_working += record(hostile[i]);
    // Row 1 saved while a driver had given it another mask (and a DIP default in the same record).
    std::vector<InputPort> remasked = changed;
    remasked[1].mask = 0x30;
    remasked[1].default_value = 0x30;
    std::string remasked_working;
    for (int i = 0; i < GAME_ROWS; i++)
        remasked_working += record(remasked[i]);

    struct Case {
        const char *what;
        std::string file;
        // Judged by row 3, whose DIP default turns from 0x08 into 0x04 when its record is used.
        bool taken;      // the good working rows were taken
        bool row1_taken; // row 1's key came from the file
        uint32_t coins;  // coin 1 afterwards (7 before)
    };
    // The cuts are chosen by record size. 40 bytes of the own part end 4 bytes into the third
    // record, so the comparison cannot finish and nothing is taken. 30 bytes of working rows hold
    // rows 0 and 1 and half of row 2, so row 1's key arrives while row 3 and the counters keep
    // their old values.
    const Case cases[] = {
        {"a good file", own_part() + good_working + counters, true, true, 3},
        {"another version of the list (one mask)", other_mask + good_working + counters, false, false, 7},
        {"another key in the game's own rows", other_key + good_working + counters, false, false, 7},
        {"a DIP default in the own rows is not compared", other_default + good_working + counters, true, true,
         3},
        {"another signature", "ZARVCFG\x03" + own_part().substr(8) + good_working + counters, false, false,
         7},
        {"another row count", own_part().substr(0, 8) + be32(8) + own_part().substr(12) + good_working, false,
         false, 7},
        {"cut in the own rows", own_part().substr(0, 40), false, false, 7},
        {"cut in the working rows: what was read stays", own_part() + good_working.substr(0, 30), false, true,
         7},
        {"cut in the counters: what was read stays", own_part() + good_working + be32(3) + be16(0), true,
         true, 3},
        {"no counters at all clears them", own_part() + good_working, true, true, 0},
        {"hostile rows: only matching rows are taken", own_part() + hostile_working + counters, true, false,
         3},
        {"a working row saved with another mask keeps its codes, not its mask",
         own_part() + remasked_working + counters, true, true, 3},
    };
    for (const Case &c : cases) {
        working_.assign(std::begin(game_rows), std::end(game_rows));
        active_machine->input_ports = working_.data();
        coin_count[0] = 7;
        write_file(game_file(), c.file);
        // The result says only that a file existed, so it is 1 even for a file whose contents are
        // refused. Such a file does not count as a first run.
        EXPECT_EQ(input_settings_load(), 1) << c.what << ": the file was there";
        EXPECT_EQ(working_[3].default_value, c.taken ? 0x04 : 0x08) << c.what;
        EXPECT_EQ(working_[1].key, c.row1_taken ? uint16_t(KEY_M) : INPUT_CODE_DEFAULT) << c.what;
        // Matters most for the remasked case, whose record carries 0x30 here: row 1 is a button,
        // not a DIP switch, so its default must stay 0x01.
        EXPECT_EQ(working_[1].default_value, game_rows[1].default_value) << c.what << ": no file changes it";
        EXPECT_EQ(coin_count[0], c.coins) << c.what;
        // Whatever the file said, every row keeps its kind and mask and the list its shape.
        for (int i = 0; i <= GAME_ROWS; i++) {
            // Only the low byte is the kind. The higher bits of an extension row hold settings
            // such as the sensitivity, which a file may change.
            EXPECT_EQ(working_[i].type & 0xff, game_rows[i].type & 0xff) << c.what << ", row " << i;
            EXPECT_EQ(working_[i].mask, game_rows[i].mask) << c.what << ", row " << i;
        }
    }
}

class InputRecording : public InputSettings {
  protected:
    // Writes a recording of the given number of updates, with button 1's key up in the first and
    // then alternating. The handle is closed before the caller reads the file, and cleared so that
    // later updates write nothing.
    void record_updates(int updates) {
        input_record_file = osd_fopen("take", nullptr, OSD_FILE_INPUT_LOG, 1);
        ASSERT_NE(input_record_file, nullptr);
        for (int u = 0; u < updates; u++) {
            host_.keys[KEY_LCTRL] = (u % 2) == 1;
            update_input_ports();
        }
        osd_fclose(input_record_file);
        input_record_file = nullptr;
    }
};

TEST_F(InputRecording, EachUpdateWritesSixteenValuesHighByteFirst) {
    update_input_ports();
    record_updates(3);
    std::string expected;
    for (int u = 0; u < 3; u++) {
        // At rest port 0 is 0x01 + 0x02 + 0x08 = 0x0b, and pressing button 1 clears bit 0, giving
        // 0x0a. The dial rests at 0x40. The 14 ports the game does not define are written as
        // zeros, so each update takes 32 bytes.
        expected += be16(u % 2 ? 0x0a : 0x0b) + be16(0x40);
        for (int p = 2; p < 16; p++)
            expected += be16(0);
    }
    EXPECT_EQ(read_file(dir_ / "take.inp"), expected);
}

TEST_F(InputRecording, AnalogReadsWriteTheirValueBetweenUpdates) {
    reset_analog_inputs();
    update_input_ports();
    input_record_file = osd_fopen("take", nullptr, OSD_FILE_INPUT_LOG, 1);
    host_.keys[KEY_RIGHT] = true;
    EXPECT_EQ(read_input_port(1), 0x42); // sensitivity 50, delta 4: two port units
    osd_fclose(input_record_file);
    input_record_file = nullptr;
    // No port update ran while the file was open, so these two bytes come from the read alone.
    EXPECT_EQ(read_file(dir_ / "take.inp"), be16(0x42));
}

TEST_F(InputRecording, PlaybackReplacesThePortsAndAnEarlyEndLeavesTheLiveInputs) {
    // The first update gets a full set of 16 values, and ports 2 to 15 hold their own number so
    // that a shifted read would show.
    std::string take = be16(0x1234) + be16(0x5678);
    for (int p = 2; p < 16; p++)
        take += be16(uint16_t(p));
    take += be16(0xabcd) + "\x01"; // the next update finds one value and a stray byte
    write_file(dir_ / "take.inp", take);
    input_settings_load(); // as every run starts: an earlier run's ended playback is forgotten
    input_playback_file = osd_fopen("take", nullptr, OSD_FILE_INPUT_LOG, 0);
    ASSERT_NE(input_playback_file, nullptr);
    test_files::ConsoleCapture console;
    update_input_ports();
    EXPECT_EQ(read_input_port(0), 0x1234);
    EXPECT_EQ(read_input_port(15), 15);
    update_input_ports();
    EXPECT_EQ(read_input_port(0), 0xabcd) << "the values that are there still count";
    // Port 2 held 2 after the first update. Reading 0 shows that the short update does not keep
    // values from the one before.
    EXPECT_EQ(read_input_port(2), 0) << "the rest is as computed";
    EXPECT_EQ(console.out(), "The input recording has ended; the controls are live from here on\n");
    host_.keys[KEY_LCTRL] = true;
    update_input_ports();
    EXPECT_EQ(read_input_port(0), 0x0a) << "live inputs after the end";
    osd_fclose(input_playback_file);
    input_playback_file = nullptr;
}

} // namespace

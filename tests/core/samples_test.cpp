// Sample files on disk: a set made in the test with files in a directory and in a zip archive, a shared
// set, the gaps that missing, foreign and empty files leave, damaged headers that give a message and no
// sample, and the list's life in a machine's run, where the game's sample plays through the audio output.
#include "samples.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../file_helpers.h"
#include "../returning_user.h"
#include "dos/fileio.h"
#include "dos/host/audiokit.h"
#include "dos/host/clock.h"
#include "dos/options.h"
#include "fake_cpu.h"
#include "osdepend.h"
#include "test_machine.h"

namespace {

using test_files::ScratchDir;
using test_files::write_file;

// Writes the low byte first whatever the host's own order: 0x12345678 becomes 78 56 34 12.
std::string le32(uint32_t v) {
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// A sample file whose header says `length` bytes, whatever `data` really holds.
std::string sample_file(uint32_t length, uint32_t frequency, int resolution, int volume,
                        const std::string &data, const std::string &tag = "ZARV") {
    // The header has 16 bytes: tag 4, length 4, frequency 4, resolution 1, volume 1 and two zero
    // bytes. The sum starts with a string, so each char is appended as one byte and not added as a
    // number.
    return tag + le32(length) + le32(frequency) + char(resolution) + char(volume) + std::string(2, '\0') +
           data;
}

// The honest form, whose length field matches the data. Its volume of 200 is above 127, so a
// reader that took the byte as signed would fail the volume check below.
std::string sample_file(int frequency, int resolution, const std::string &data) {
    return sample_file(uint32_t(data.size()), uint32_t(frequency), resolution, 200, data);
}

class SampleFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        init_search_paths(root.path().c_str(), root.path().c_str());
        set_romdir_name(nullptr);
        game_options = GameOptions{};
        // Needed by all tests here: with the option at 0, load_samples returns no list.
        game_options.samples = 1;
    }
    // game_options is global, so the defaults are put back for whatever test runs next.
    void TearDown() override { game_options = GameOptions{}; }
    ScratchDir root;
};

TEST_F(SampleFiles, LoadFromDirectoriesAndArchivesOfTheGameThenTheSharedSet) {
    const std::string eight = test_files::pattern_bytes(300, 1), sixteen = test_files::pattern_bytes(64, 2);
    const std::string shared = test_files::pattern_bytes(5, 3), own = test_files::pattern_bytes(7, 4);
    write_file(root / "tgame/dir.sam", sample_file(11025, 8, eight));
    write_file(root / "zipped/zipped.sam", sample_file(44100, 16, sixteen));
    // The source directory is called zipped, which is no set's name, so the loader can reach this
    // file through tgame.zip alone.
    ASSERT_TRUE(test_files::make_zip(root / "zipped", root / "tgame.zip", {"zipped.sam"}));
    write_file(root / "tshared/shared.sam", sample_file(8000, 8, shared));
    // Found in both sets: the game's own file wins.
    write_file(root / "tgame/both.sam", sample_file(8000, 8, own));
    write_file(root / "tshared/both.sam", sample_file(8000, 8, shared));
    write_file(root / "tgame/foreign.sam", sample_file(8000, 8, 200, 0, own, "RIFF"));
    write_file(root / "tgame/empty.sam", sample_file(8000, 8, ""));

    // The entry with the star names the shared set and takes no slot. Ten entries less that one
    // and the closing null leave the total of 8, and slot i belongs to names[i + 1]. Names without
    // a usable file keep their slot, so the numbers of later samples do not shift.
    const char *const names[] = {"*tshared", "dir.sam",     "zipped.sam",  "shared.sam", "",
                                 "both.sam", "missing.sam", "foreign.sam", "empty.sam",  nullptr};
    GameSampleList *list = load_samples(names, "tgame");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->total, 8);
    struct Expected {
        const char *what;
        int frequency, resolution;
        const std::string *data; // nullptr: no sample
    };
    const Expected expected[] = {
        {"a file in the game's directory", 11025, 8, &eight},
        {"a member of the game's archive", 44100, 16, &sixteen},
        {"a file of the shared set", 8000, 8, &shared},
        {"an empty name", 0, 0, nullptr},
        {"in both sets", 8000, 8, &own},
        {"missing everywhere", 0, 0, nullptr},
        {"another tag", 0, 0, nullptr},
        {"no data", 0, 0, nullptr},
    };
    for (int i = 0; i < list->total; i++) {
        const Expected &e = expected[i];
        const GameSample *sample = list->sample[i];
        if (e.data == nullptr) {
            EXPECT_EQ(sample, nullptr) << e.what;
            continue;
        }
        ASSERT_NE(sample, nullptr) << e.what;
        EXPECT_EQ(sample->frequency, e.frequency) << e.what;
        EXPECT_EQ(sample->resolution, e.resolution) << e.what;
        EXPECT_EQ(sample->volume, 200) << e.what;
        // The length is in bytes for both resolutions, so the 16-bit sample is compared over its
        // full 64 bytes.
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(sample->data), size_t(sample->length)), *e.data)
            << e.what;
    }
    free_samples(list);
    // A null list is allowed, which matters because load_samples returns null when there is
    // nothing to load.
    free_samples(nullptr);
}

TEST_F(SampleFiles, NoListWithoutTheOptionOrNames) {
    write_file(root / "tgame/a.sam", sample_file(8000, 8, "abc"));
    // The same names and file are used with the option off and on, so the null result can be put
    // down to the option and not to a missing file.
    const char *const names[] = {"a.sam", nullptr};
    const char *const none[] = {nullptr};
    EXPECT_EQ(load_samples(nullptr, "tgame"), nullptr);
    EXPECT_EQ(load_samples(none, "tgame"), nullptr);
    game_options.samples = 0;
    EXPECT_EQ(load_samples(names, "tgame"), nullptr);
    game_options.samples = 1;
    GameSampleList *list = load_samples(names, "tgame");
    ASSERT_NE(list, nullptr);
    EXPECT_NE(list->sample[0], nullptr);
    free_samples(list);
}

TEST_F(SampleFiles, DamagedFilesGiveAMessageAndNoSample) {
    const std::string data = test_files::pattern_bytes(100, 5);
    struct Case {
        const char *what;
        std::string file;
        const char *message; // "" for a gap without a word
    };
    // Each case breaks one rule and keeps the others, so that the expected message is the one
    // reached. The odd length is 99 in a file holding 100 bytes, which passes the size check.
    // 0x7fff0000 still fits a signed 32-bit number while 0xfffffff0 does not, and the two get
    // different messages. 0x80000000 is one above the largest such number. Two bytes are too few
    // even for the tag, so that file counts as foreign, not as cut short.
    const Case cases[] = {
        {"a header cut short", sample_file(100, 8000, 8, 0, data).substr(0, 10),
         "Sample bad.sam: the header is cut short\n"},
        {"a tag alone", "ZA", "Sample bad.sam is not a sample file\n"},
        {"one byte more than the file holds", sample_file(101, 8000, 8, 0, data),
         "Sample bad.sam: 101 bytes of data, but the file holds 100\n"},
        {"a length near 4 gigabytes", sample_file(0xfffffff0u, 8000, 8, 0, data),
         "Sample bad.sam: 4294967280 bytes of data is more than the file holds\n"},
        {"a length of 2 gigabytes", sample_file(0x7fff0000u, 8000, 8, 0, data),
         "Sample bad.sam: 2147418112 bytes of data, but the file holds 100\n"},
        {"a resolution of 12 bits", sample_file(100, 8000, 12, 0, data),
         "Sample bad.sam: a resolution of 12 bits is neither 8 nor 16\n"},
        {"16-bit data of an odd length", sample_file(99, 8000, 16, 0, data),
         "Sample bad.sam: 99 bytes of 16-bit data is not a whole number of samples\n"},
        {"no frequency", sample_file(100, 0, 8, 0, data), "Sample bad.sam: 0 Hz is no sample frequency\n"},
        {"a frequency that is no int", sample_file(100, 0x80000000u, 8, 0, data),
         "Sample bad.sam: 2147483648 Hz is no sample frequency\n"},
        {"a zero length", sample_file(0, 8000, 8, 0, ""), ""},
    };
    // The damaged file comes first, so a good second sample shows that loading goes on after the
    // message.
    const char *const names[] = {"bad.sam", "good.sam", nullptr};
    write_file(root / "tbad/good.sam", sample_file(8000, 16, data));
    for (const Case &c : cases) {
        write_file(root / "tbad/bad.sam", c.file);
        // A fresh capture for each case keeps the messages apart. The comparison is exact, so
        // good.sam must load without a word.
        test_files::ConsoleCapture console;
        GameSampleList *list = load_samples(names, "tbad");
        EXPECT_EQ(console.out(), c.message) << c.what;
        ASSERT_NE(list, nullptr) << c.what;
        EXPECT_EQ(list->sample[0], nullptr) << c.what;
        ASSERT_NE(list->sample[1], nullptr) << c.what << ": the other files still load";
        EXPECT_EQ(list->sample[1]->length, 100) << c.what;
        free_samples(list);
    }
    // Exactly as long as the file: a whole sample.
    write_file(root / "tbad/bad.sam", sample_file(100, 8000, 16, 0, data));
    GameSampleList *list = load_samples(names, "tbad");
    ASSERT_NE(list->sample[0], nullptr);
    // 100 is the byte count, although at 16 bits it makes 50 samples.
    EXPECT_EQ(list->sample[0]->length, 100);
    free_samples(list);
}

std::vector<int16_t> tapped;
// Appends what the mixer puts out. The count is in frames, so the number of values is count times
// channels.
void tap(const int16_t *frames, int count, int channels) {
    tapped.insert(tapped.end(), frames, frames + count * channels);
}

TEST_F(SampleFiles, TheRunLoadsTheGamesSamplesPlaysThemAndFreesThem) {
    write_file(root / "test/a.sam", sample_file(11025, 8, std::string(400, char(50))));
    FakeCpuTable table;
    TestMachine machine{{test_cpu(CPU_Z80, 4000000)}};
    static const ReadMapEntry reads[] = {{0x0000, 0xffff, MAP_RAM}, {MAP_END}};
    static const WriteMapEntry writes[] = {{0x0000, 0xffff, MAP_RAM}, {MAP_END}};
    static const RomModule roms[] = {ROM_REGION(0x10000), ROM_END()};
    // b.sam is not written, so its slot must stay empty during the run. The hook records that as
    // -1.
    static const char *const names[] = {"a.sam", "b.sam", nullptr};
    machine.spec.cpu[0].memory_read = reads;
    machine.spec.cpu[0].memory_write = writes;
    machine.game.rom = roms;
    machine.game.sample_names = names;
    game_options.samplerate = 22050;
    game_options.samplebits = 16;
    sound_options = SoundOptions{};
    sound_options.soundcard = audiokit_silent_device();
    audiokit_set_output_tap(tap);
    tapped.clear();
    // At its first frame the game plays its first sample once, at volume 255 (16 of 64); the run goes on
    // until the sample and as much silence again have been played, or for two seconds.
    static std::vector<int> lengths;
    // The hook uses these without capturing them. Being static, they keep their values if the test
    // is repeated, hence the clearing and the new deadline before each run.
    static int rate;
    static int64_t until;
    lengths.clear();
    until = clock_ticks() + 2 * CLOCK_TICKS_PER_SECOND;
    frame_quit_hook = [] {
        const GameSampleList *list = active_machine->sample_list;
        // Filling lengths also serves as the mark that the sample has been started, so this block
        // runs once and later frames just test for the end.
        if (lengths.empty() && list != nullptr) {
            for (int i = 0; i < list->total; i++)
                lengths.push_back(list->sample[i] != nullptr ? list->sample[i]->length : -1);
            const GameSample *a = list->sample[0];
            tapped.clear(); // the device's rate measurement has been mixed by now
            if (a != nullptr) osd_play_sample_8bit(0, a->data, a->length, a->frequency, 255, 0);
            // The rate is read from the running machine because the device may settle on another
            // one than the 22050 asked for. The expected count at the end uses this value.
            rate = active_machine->sample_rate;
        }
        // At 22050 Hz the 400 samples recorded at 11025 Hz become about 800 values, so 1600 leaves
        // an equal stretch of silence. The deadline ends the run if no sound arrives at all.
        return tapped.size() >= 1600 || clock_ticks() > until ? 1 : 0;
    };
    write_returning_user_settings(machine.game.name);
    EXPECT_EQ(emulate_game_entry(&machine.game), 0);
    // The hook and the tap are global and would otherwise act on the next test's machine.
    frame_quit_hook = nullptr;
    audiokit_set_output_tap(nullptr);
    sound_options = SoundOptions{};
    EXPECT_EQ(lengths, (std::vector<int>{400, -1}));
    EXPECT_EQ(active_machine->sample_list, nullptr);
    size_t loud = 0;
    // An 8-bit value of 50 is scaled by 256 and then by the volume 16 / 64, which gives 3200. Each
    // value that is not silence must be exactly this, so a second playback mixed on top would
    // show.
    for (int16_t sample : tapped) {
        if (sample == 0) continue;
        EXPECT_EQ(sample, 50 * 256 * 16 / 64);
        loud++;
    }
    // 400 * 22050 / 11025 = 800 values. The tolerance of 2 allows for rounding at the ends of the
    // resampled sound.
    EXPECT_NEAR(double(loud), 400.0 * rate / 11025, 2);
}

} // namespace

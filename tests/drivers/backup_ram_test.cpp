/*
 * Checks reads and writes of the backup RAM, its write lock, and the file that keeps its first 8
 * KB. The first fixture points the global neogeo_sram at a buffer of its own and captures the log;
 * the second extends it with a scratch directory and a current game, which gives the file its
 * name. The handlers work on those globals, so they may run only between SetUp and TearDown. Words
 * pass through the handlers as plain values, while the file holds each one high byte first.
 */
#include "drivers/backup_ram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "dos/fileio.h"
#include "dos/options.h"
#include "machine.h"
#include "neogeo_test_util.h"

namespace {

// The fixture owns the memory and neogeo_sram merely borrows it, so ram_ must not be resized
// during a test. A new fixture object is made for each test, which gives each one zeroed RAM.
class BackupRam : public ::testing::Test {
  protected:
    void SetUp() override {
        neogeo_sram = ram_.data();
        // The lock is a global, and a test that ends while it is set would make the next one's
        // writes fail.
        sram_locked = 0;
    }
    void TearDown() override {
        neogeo_sram = nullptr;
        sram_locked = 0;
    }
    std::vector<uint8_t> ram_ = std::vector<uint8_t>(NEOGEO_SRAM_SIZE, 0);
    ErrorLogCapture log_;
};

// The upper 16 bits of data name the bits to keep. For 0xff000056 over 0x1234 the kept part is
// 0x1200 and the new part 0x56, giving 0x1256; a plain word has a mask of zero and replaces
// everything.
TEST_F(BackupRam, WordsAndBytesMergeByTheKeepMask) {
    struct Case {
        uint32_t offset, data;
        uint16_t before, after;
    };
    const Case cases[] = {
        {0x0000, 0x1234, 0xffff, 0x1234},     // word
        {0x0000, 0xff000056, 0x1234, 0x1256}, // byte at the odd address: the low lane only
        {0x0000, 0x00ff5600, 0x1234, 0x5634}, // byte at the even address: the high lane only
        {0xfffe, 0xbeef, 0x0000, 0xbeef},     // the last word
    };
    for (const Case &c : cases) {
        // The old value is stored directly, so the starting point does not depend on the handler
        // under test.
        std::memcpy(&ram_[c.offset], &c.before, 2);
        neogeo_sram_write(c.offset, c.data);
        EXPECT_EQ(host_word(ram_.data(), c.offset), c.after) << std::hex << c.data;
        EXPECT_EQ(neogeo_sram_read(c.offset), c.after);
    }
    EXPECT_EQ(log_.text(), "");
}

TEST_F(BackupRam, LockRefusesWritesAndSaysSo) {
    neogeo_sram_write(2, 0x1111);
    neogeo_sram_lock_write(0, 0);
    EXPECT_EQ(sram_locked, 1);
    neogeo_sram_write(2, 0x2222);
    // The lock stops writes but not reads, and the refused 0x2222 left the earlier value in place.
    EXPECT_EQ(neogeo_sram_read(2), 0x1111u);
    EXPECT_NE(log_.text().find("warning: write 2222 to SRAM 0002 while it was protected\n"),
              std::string::npos);
    neogeo_sram_unlock_write(0, 0);
    neogeo_sram_write(2, 0x3333);
    EXPECT_EQ(neogeo_sram_read(2), 0x3333u);
}

// The .hi file: the first 8 KB in the 68000's byte order; a short one gives what it holds.
class BackupRamFile : public BackupRam {
  protected:
    // The base set-up goes first and TearDown undoes the steps in reverse, since the file tests
    // need the RAM and the log as well.
    void SetUp() override {
        BackupRam::SetUp();
        // The process id keeps test programs running at the same time out of each other's
        // directory.
        dir_ = std::filesystem::temp_directory_path() / ("backup_ram_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        saved_dir_ = directory_options.hi;
        directory_options.hi = dir_.string();
        // The entry is copied into the fixture because current_game points at it for as long as
        // the test runs.
        game_ = *neogeo_game("ridhero");
        saved_game_ = current_game;
        current_game = &game_;
    }
    void TearDown() override {
        current_game = saved_game_;
        directory_options.hi = saved_dir_;
        std::filesystem::remove_all(dir_);
        BackupRam::TearDown();
    }
    std::filesystem::path hi() const { return dir_ / "ridhero.hi"; }
    // Byte i holds i & 0xff, except that the file starts with 0x12 0x34, so that a swapped first
    // word is easy to tell.
    void write_hi(size_t size) {
        std::ofstream out(hi(), std::ios::binary);
        for (size_t i = 0; i < size; i++)
            out.put(static_cast<char>(i == 0 ? 0x12 : i == 1 ? 0x34 : i & 0xff));
    }

    std::filesystem::path dir_;
    std::string saved_dir_;
    GameEntry game_;
    const GameEntry *saved_game_ = nullptr;
};

TEST_F(BackupRamFile, LoadTakesAWholeFileAndClearsTheRest) {
    write_hi(NEOGEO_SRAM_SAVED);
    // The RAM is filled with 0xee so that bytes the load neither fills nor clears show up.
    std::fill(ram_.begin(), ram_.end(), 0xee);
    EXPECT_EQ(neogeo_sram_load(), 1);
    EXPECT_EQ(neogeo_sram_read(0), 0x1234u) << "high byte first in the file";
    // The last two bytes kept are 0xfe and 0xff, read as 0xfeff; from 0x2000 on the RAM must be
    // zero.
    EXPECT_EQ(neogeo_sram_read(0x1ffe), 0xfeffu);
    EXPECT_EQ(neogeo_sram_read(0x2000), 0u);
    EXPECT_EQ(neogeo_sram_read(0xfffe), 0u);
}

// Loading reports 1 in every case, even with no file. An odd last byte is dropped: 0x101 bytes
// give 256, and 0x1fff give 8190.
TEST_F(BackupRamFile, ShortOrMissingFileFillsWhatItHoldsAndSaysSo) {
    struct Case {
        long size;    // -1: no file
        size_t taken; // bytes of the file that reach the RAM: whole words only
        const char *log;
    };
    const Case cases[] = {
        {-1, 0, "backup RAM: no ridhero.hi, starting empty\n"},
        {0, 0, "backup RAM: ridhero.hi is short, 0 of 8192 bytes taken\n"},
        {1, 0, "backup RAM: ridhero.hi is short, 0 of 8192 bytes taken\n"},
        {0x100, 0x100, "backup RAM: ridhero.hi is short, 256 of 8192 bytes taken\n"},
        {0x101, 0x100, "backup RAM: ridhero.hi is short, 256 of 8192 bytes taken\n"},
        {0x1fff, 0x1ffe, "backup RAM: ridhero.hi is short, 8190 of 8192 bytes taken\n"},
        // A longer file gives its first 8 KB, as a whole one does.
        {0x2400, 0x2000, ""},
    };
    for (const Case &c : cases) {
        // The file of the case before must go, or the case without a file would find one.
        std::filesystem::remove(hi());
        if (c.size >= 0) write_hi(static_cast<size_t>(c.size));
        // The whole log text is compared below, so messages from earlier cases have to be cleared.
        log_.clear();
        std::fill(ram_.begin(), ram_.end(), 0xee);
        EXPECT_EQ(neogeo_sram_load(), 1);
        for (uint32_t offset = 0; offset < NEOGEO_SRAM_SIZE; offset += 2) {
            // The file's bytes are i & 0xff, except its first word 0x1234; high byte first.
            uint32_t file_word = offset == 0 ? 0x1234u : (offset & 0xff) << 8 | ((offset + 1) & 0xff);
            uint32_t expected = offset < c.taken ? file_word : 0;
            ASSERT_EQ(neogeo_sram_read(offset), expected) << "size " << c.size << " offset " << offset;
        }
        EXPECT_EQ(log_.text(), c.log) << c.size;
    }
}

TEST_F(BackupRamFile, SaveWritesTheFirst8KInTheCpusByteOrder) {
    neogeo_sram_write(0, 0x1234);
    neogeo_sram_write(0x1ffe, 0xabcd);
    neogeo_sram_write(0x2000, 0x5555); // beyond what the file keeps
    neogeo_sram_save();
    std::ifstream in(hi(), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), size_t(NEOGEO_SRAM_SAVED));
    EXPECT_EQ(uint8_t(bytes[0]), 0x12);
    EXPECT_EQ(uint8_t(bytes[1]), 0x34);
    EXPECT_EQ(uint8_t(bytes[0x1ffe]), 0xab);
    // A save that swapped bytes in place without swapping them back would show here.
    EXPECT_EQ(neogeo_sram_read(0), 0x1234u) << "the RAM stays as it was";
}

TEST_F(BackupRamFile, NothingIsSavedWhileInputIsRecorded) {
    write_hi(NEOGEO_SRAM_SAVED);
    OsdFile *saved = input_record_file;
    OsdFile recording{};
    // An empty OsdFile will do, as it is the pointer being set that marks a recording. It is a
    // local, so the old pointer is put back before the test ends.
    input_record_file = &recording;
    neogeo_sram_write(0, 0x9999);
    neogeo_sram_save();
    input_record_file = saved;
    std::ifstream in(hi(), std::ios::binary);
    // A save would have put 0x99 in the first byte.
    EXPECT_EQ(in.get(), 0x12) << "the file was left as it was";
}

} // namespace

#include "drivers/backup_ram.h"

#include <gtest/gtest.h>

#include <vector>

#include "neogeo_test_util.h"

namespace {

class BackupRam : public ::testing::Test {
  protected:
    void SetUp() override {
        neogeo_sram = ram_.data();
        sram_locked = 0;
    }
    void TearDown() override {
        neogeo_sram = nullptr;
        sram_locked = 0;
    }
    std::vector<uint8_t> ram_ = std::vector<uint8_t>(NEOGEO_SRAM_SIZE, 0);
    ErrorLogCapture log_;
};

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
    EXPECT_EQ(neogeo_sram_read(2), 0x1111u);
    EXPECT_NE(log_.text().find("warning: write 2222 to SRAM 0002 while it was protected\n"),
              std::string::npos);
    neogeo_sram_unlock_write(0, 0);
    neogeo_sram_write(2, 0x3333);
    EXPECT_EQ(neogeo_sram_read(2), 0x3333u);
}

} // namespace

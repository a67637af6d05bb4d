// The 68000 run by the scheduler: reset through its row, a vblank interrupt on level 1 once a frame and a
// timed interrupt on level 2 four times a frame, both delivered on held lines that the acknowledge
// clears, with the program idling in STOP between them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "../../core/test_machine.h"
#include "cpu/m68000/m68000.h"
#include "m68k_harness.h"
#include "memory.h"

namespace {

// 2^20 Hz at 64 frames a second: 16384 cycles a frame and 4096 between timed interrupts, so that every
// time below converts to cycles exactly.
constexpr int CLOCK = 1 << 20;
constexpr int FPS = 64;
constexpr uint32_t FRAME = CLOCK / FPS;
constexpr uint32_t TICK = FRAME / 4;

// The device each interrupt routine writes its level to, with the CPU's cycle count at the write.
struct Visit {
    uint32_t level;
    int cycles;
    bool operator==(const Visit &) const = default;
};
std::vector<Visit> visits;
void device_write(uint32_t, uint32_t data) {
    visits.push_back({data & 0xffff, cpu_total_cycles()});
}

const ReadMapEntry reads[] = {{0x000000, 0x00ffff, MAP_RAM}, {MAP_END}};
const WriteMapEntry writes[] = {{0x000000, 0x00ffff, MAP_RAM}, {0x010000, 0x010001, device_write}, {MAP_END}};

void put_words(uint8_t *ram, uint32_t a, const std::vector<uint16_t> &words) {
    for (uint16_t w : words) {
        std::memcpy(ram + a, &w, 2);
        a += 2;
    }
}

TEST(M68000Machine, InterruptsOfTheFrameAndATimerReachTheProgramOnTime) {
    MachineCpu cpu = test_cpu(CPU_68000, CLOCK, 1, interrupt_level_1);
    cpu.timed_interrupt = interrupt_level_2;
    cpu.timed_interrupt_rate = 4 * FPS;
    cpu.memory_read = reads;
    cpu.memory_write = writes;
    TestMachine machine({cpu}, FPS);
    uint8_t *ram = static_cast<uint8_t *>(std::calloc(0x10000, 1));
    active_machine->memory_region[0] = ram;
    active_machine->memory_region_length[0] = 0x10000;
    active_opcode_region = nullptr;
    machine.bind();
    ASSERT_EQ(cpu_init(), 0);
    ASSERT_EQ(memory_init(), 1);

    put_words(ram, 0, {0x0000, 0x8000, 0x0000, 0x1000}); // stack, start
    put_words(ram, 25 * 4, {0x0000, 0x1200});            // level 1 autovector
    put_words(ram, 26 * 4, {0x0000, 0x1100});            // level 2 autovector
    put_words(ram, 0x1000, m68ktest::assemble("stop #0x2000\n bra.s .-4"));
    put_words(ram, 0x1100, m68ktest::assemble("move.w #2,0x10000\n rte"));
    put_words(ram, 0x1200, m68ktest::assemble("move.w #1,0x10000\n rte"));

    // Every slice after an interrupt event starts with the CPU's clock 4 cycles past the event, as the STOP
    // that ended the slice before charged its 4 on top of the budget; the exception of the interrupt costs
    // 46 before its routine's first write. At the end of a frame level 2 comes first, and level 1 follows
    // its routine (MOVE.W #,abs.L 16, RTE 20) and its own exception.
    visits.clear();
    std::vector<size_t> seen_at_frame_end;
    constexpr int FRAMES = 3;
    machine.run_frames(FRAMES, [&] { seen_at_frame_end.push_back(visits.size()); });

    std::vector<Visit> want;
    for (uint32_t k = 1; k <= 4 * FRAMES; k++) {
        want.push_back({2, int(k * TICK + 4 + 46)});
        if (k % 4 == 0) want.push_back({1, int(k * TICK + 4 + 46 + 16 + 20 + 46)});
    }
    EXPECT_EQ(visits, want);
    // At each frame's end that frame's interrupts are latched, not yet taken: the slice after takes them.
    EXPECT_EQ(seen_at_frame_end, (std::vector<size_t>{3, 3 + 5, 3 + 5 + 5}));
    EXPECT_EQ(m68000_regs.pending, M68000_STOPPED); // every held line was cleared by its acknowledge
    EXPECT_EQ(m68000_regs.pc, 0x1004u);

    memory_shutdown();
    active_machine->memory_region[0] = nullptr;
    active_machine->memory_region_length[0] = 0;
    current_game = nullptr;
    current_spec = nullptr;
    std::free(ram);
}

} // namespace

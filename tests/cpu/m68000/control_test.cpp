// Program control, exceptions and interrupts: branches, DBcc, jumps and returns, traps, illegal words,
// privilege violations, interrupt levels against the mask, STOP, the execute contract and the op-code page.
#include "m68k_harness.h"

using namespace m68ktest;

namespace {

using Control = Cpu;

// A row holds one instruction, the state it starts from and what it must leave. The single ccr
// field serves as both input and expected output, because nothing in these tables may change the
// flags. Since 0 in pushed means "do not look at the stack", a return address of 0 cannot be
// expected through it.
struct Flow {
    const char *name;
    std::string source;
    uint32_t ccr;
    Regs regs_in;
    uint32_t pc_out;
    int cycles;
    uint32_t pushed = 0; // the long on top of the stack afterwards, when not 0
};

class Flows : public Cpu {
  protected:
    // Each row starts with a reset, which puts A7 back at STACK and clears the registers, so
    // nothing leaks from the row before. The registers and flags have to be loaded after that
    // reset or they would be lost. Only PC, CCR, cycles and the pushed long are compared, so a
    // test that cares about a data register must check it itself.
    void run_flows(const std::vector<Flow> &flows) {
        for (const Flow &f : flows) {
            SCOPED_TRACE(f.name);
            reset();
            program(f.source);
            for (auto [r, v] : f.regs_in)
                m68000_regs.r[r] = v;
            set_ccr(f.ccr);
            EXPECT_EQ(step(), f.cycles);
            EXPECT_EQ(pc(), f.pc_out);
            EXPECT_EQ(ccr(), f.ccr);
            if (f.pushed) {
                EXPECT_EQ(a(7), STACK - 4);
                EXPECT_EQ(peek32(a(7)), f.pushed);
            }
        }
    }
};

// Displacements count from the word after the op code, CODE + 2: 0x6004 lands on CODE + 6, 0xfffe
// (-2) on CODE itself. A low byte of 0 takes the displacement from the next word and 0xff takes it
// from the next two, so a branch not taken must step over 2, 4 or 6 bytes. BSR pushes that same
// following address whichever way it is encoded.
TEST_F(Flows, Branches) {
    run_flows({
        {"BRA.S", words({0x6004}), 0, {}, CODE + 6, 10},
        {"BRA.W backwards", words({0x6000, 0xfffe}), 0, {}, CODE, 10},
        {"BRA.L", words({0x60ff, 0x0000, 0x0020}), 0, {}, CODE + 0x22, 10},
        {"BEQ with 0xfe branches to itself", words({0x67fe}), Z, {}, CODE, 10},
        {"BEQ.S not taken", words({0x6704}), 0, {}, CODE + 2, 8},
        {"BNE.W taken", words({0x6600, 0x0010}), 0, {}, CODE + 0x12, 10},
        {"BNE.W not taken", words({0x6600, 0x0010}), Z, {}, CODE + 4, 12},
        {"BCS.L taken", words({0x65ff, 0x0001, 0x0000}), C, {}, CODE + 0x10002, 10},
        {"BCS.L not taken", words({0x65ff, 0x0001, 0x0000}), 0, {}, CODE + 6, 8},
        {"BGT.S taken", words({0x6e10}), 0, {}, CODE + 0x12, 10},
        {"BLE.S taken on N without V", words({0x6f10}), N, {}, CODE + 0x12, 10},
        {"BSR.S pushes the next address", words({0x6104}), 0, {}, CODE + 6, 18, CODE + 2},
        {"BSR.W", words({0x6100, 0x0010}), 0, {}, CODE + 0x12, 18, CODE + 4},
        {"BSR.L pushes the address 6 bytes on",
         words({0x61ff, 0x0000, 0x0010}),
         0,
         {},
         CODE + 0x12,
         18,
         CODE + 6},
    });
}

// The condition is tested before the count: DBEQ with Z set leaves the loop at once. Otherwise the
// low word of the register is decremented, and the branch is taken unless it wraps from 0 to
// 0xffff. The target "." is the instruction itself, a displacement of -2 from CODE + 2.
TEST_F(Flows, DecrementAndBranch) {
    run_flows({
        {"DBF at 0 falls through", "dbf d0,.", 0, {{D0, 0x12340000}}, CODE + 4, 12},
        {"DBF branches while the count lasts", "dbf d0,.", 0, {{D0, 0x00010002}}, CODE + 2 - 2, 10},
        {"DBEQ with Z falls through without counting", "dbeq d0,.", Z, {{D0, 5}}, CODE + 4, 12},
    });
    // The table does not look at D0, so the count is checked here. 0x12340000 must become
    // 0x1234ffff: the borrow stays inside the low word.
    reset();
    program("dbf d0,.");
    d(0) = 0x12340000;
    step();
    EXPECT_EQ(d(0), 0x1234ffffu);
    // The code written by program() is still in memory and reset takes the PC back to it, so only
    // D0 has to be loaded again.
    reset();
    d(0) = 0x00010002;
    step();
    EXPECT_EQ(d(0), 0x00010001u);
}

// PC-relative targets count from the extension word at CODE + 2, so 0x10 gives CODE + 0x12, and D0
// = 4 as index gives CODE + 0x16. JSR pushes the address after the whole instruction: CODE + 2
// without an extension word, CODE + 4 with one, CODE + 6 with a long address. In each addressing
// mode JSR costs 8 cycles more than JMP.
TEST_F(Flows, JumpsAndSubroutines) {
    run_flows({
        {"JMP (A0)", "jmp (a0)", 0, {{A0, 0x3000}}, 0x3000, 16},
        {"JMP d16(A0)", "jmp (4,a0)", 0, {{A0, 0x3000}}, 0x3004, 22},
        {"JMP d8(A0,D0)", "jmp (4,a0,d0.w)", 0, {{A0, 0x3000}, {D0, 2}}, 0x3006, 28},
        {"JMP abs.W", "jmp 0x3000.w", 0, {}, 0x3000, 22},
        {"JMP abs.L masks the PC", "jmp 0xff003000.l", 0, {}, 0x3000, 26},
        {"JMP d16(PC)", "jmp (0x10,pc)", 0, {}, CODE + 0x12, 22},
        {"JMP d8(PC,Xn)", "jmp (0x10,pc,d0.w)", 0, {{D0, 4}}, CODE + 0x16, 24},
        {"JSR (A0) pushes the address after it", "jsr (a0)", 0, {{A0, 0x3000}}, 0x3000, 24, CODE + 2},
        {"JSR d16(A0)", "jsr (2,a0)", 0, {{A0, 0x3000}}, 0x3002, 30, CODE + 4},
        {"JSR d8(A0,Xn)", "jsr (2,a0,d0.l)", 0, {{A0, 0x3000}}, 0x3002, 36, CODE + 4},
        {"JSR abs.W", "jsr 0x3000.w", 0, {}, 0x3000, 30, CODE + 4},
        {"JSR abs.L", "jsr 0x3000.l", 0, {}, 0x3000, 34, CODE + 6},
        {"JSR d16(PC)", "jsr (0x10,pc)", 0, {}, CODE + 0x12, 30, CODE + 4},
        {"JSR d8(PC,Xn)", "jsr (0x10,pc,d0.w)", 0, {}, CODE + 0x12, 32, CODE + 4},
    });
}

// The long on the stack has a top byte of 0xff, which must not reach the PC: only 24 address bits
// count.
TEST_F(Control, ReturnFromSubroutine) {
    program("rts");
    a(7) = 0x6000;
    poke32(0x6000, 0xff001234);
    EXPECT_EQ(step(), 16);
    EXPECT_EQ(pc(), 0x001234u);
    EXPECT_EQ(a(7), 0x6004u);
    // The register interface also gives the address of the instruction just executed, which is
    // still CODE although the PC has moved on.
    EXPECT_EQ(m68000_get_register(M68000_PREVIOUS_PC), CODE);
}

// RTR pops a word and then a long, six bytes in all. Of the popped 0xffe5 only the low five bits
// may reach the flags, 0x05 or Z and C, while the system byte stays 0x27. Taking the whole word
// would let an unprivileged instruction change the mode and the mask.
TEST_F(Control, ReturnAndRestoreCcr) {
    program("rtr");
    a(7) = 0x6000;
    poke16(0x6000, 0xffe5);
    poke32(0x6002, 0x2000);
    EXPECT_EQ(step(), 20);
    EXPECT_EQ(pc(), 0x2000u);
    EXPECT_EQ(a(7), 0x6006u);
    EXPECT_EQ(sr(), 0x2705u);
}

// The frame is popped from the supervisor stack before the new SR takes effect. 0x0013 clears the
// S bit, so A7 must then switch to the user pointer, and the supervisor pointer, already past the
// six bytes at 0x6006, is parked in isp. usp therefore has to be set before the step.
TEST_F(Control, ReturnFromExceptionToUserMode) {
    program("rte");
    poke16(CODE + 0x100, 0x46c0); // MOVE D0,SR: privileged
    m68000_regs.usp = USER_STACK;
    a(7) = 0x6000;
    poke16(0x6000, 0x0013);
    poke32(0x6002, CODE + 0x100);
    EXPECT_EQ(step(), 20);
    EXPECT_EQ(sr(), 0x0013u);
    EXPECT_EQ(a(7), USER_STACK);
    EXPECT_EQ(m68000_regs.isp, 0x6006u);
    EXPECT_EQ(pc(), CODE + 0x100);
    EXPECT_EQ(step(), 12 + 38); // the next instruction already runs in user mode
    EXPECT_EQ(pc(), handler_of(8));
}

// In these rows pushed_pc separates two kinds of exception. A trap that completes stacks the next
// address, CODE + 2, so RTE goes on behind it; an illegal or privileged word stacks its own
// address, CODE, so the handler can look at it.
struct Trap {
    const char *name;
    std::string source;
    uint32_t ccr;
    unsigned vector;
    uint32_t pushed_pc;
    int cycles;
};

class Traps : public Cpu {
  protected:
    // Runs each trap in supervisor or user mode and checks the frame on the supervisor stack.
    void run_traps(const std::vector<Trap> &traps, bool user) {
        for (const Trap &t : traps) {
            SCOPED_TRACE(t.name);
            reset();
            program(t.source);
            // Reset leaves the CPU in supervisor mode, so only the user run has to switch. This
            // must happen before sr_before is read, as the frame has to show the mode the trap
            // came from.
            if (user) user_mode();
            set_ccr(t.ccr);
            const uint32_t sr_before = sr();
            EXPECT_EQ(step(), t.cycles);
            EXPECT_EQ(pc(), handler_of(t.vector));
            // The word for SR and the long for the PC make six bytes, and they go on the
            // supervisor stack even when the trap came from user mode.
            EXPECT_EQ(a(7), STACK - 6);
            EXPECT_EQ(stacked_sr(), sr_before);
            EXPECT_EQ(stacked_pc(), t.pushed_pc);
            // Entering the handler adds the S bit and nothing else: the flags and the interrupt
            // mask stay as they were, unlike on an interrupt, which raises the mask.
            EXPECT_EQ(sr(), (sr_before | 0x2000) & 0xffff);
            if (user) {
                EXPECT_EQ(m68000_regs.usp, USER_STACK);
            }
        }
    }
};

// TRAP #n uses vector 32 + n, so #3 gives 35 and #15 gives 47. The 68010 word must take the
// illegal-instruction vector 4 in user mode as well, not the privilege vector 8. TRAPV pays its
// own 4 cycles before the 38 of the exception; the other rows cost 38 alone.
TEST_F(Traps, TrapsAndIllegalWords) {
    const std::vector<Trap> traps = {
        {"TRAP #3", "trap #3", X | C, 35, CODE + 2, 38},
        {"TRAP #15", "trap #15", 0, 47, CODE + 2, 38},
        {"TRAPV with V", "trapv", V, 7, CODE + 2, 4 + 38},
        {"ILLEGAL", words({0x4afc}), N, 4, CODE, 38},
        {"a 68010 word", words({0x4e7a, 0x0801}), 0, 4, CODE, 38},
        {"line A", words({0xa123}), 0, 10, CODE, 38},
        {"line F", words({0xf123}), Z, 11, CODE, 38},
    };
    run_traps(traps, false);
    run_traps(traps, true);
}

// These run in user mode only, since in supervisor mode most of the instructions would simply
// execute. A refused instruction is still charged its normal cost before the 38 of the exception:
// RESET comes to 132 + 38 = 170. The SR check in run_traps also shows that the refused write did
// not happen.
TEST_F(Traps, PrivilegeViolations) {
    run_traps(
        {
            {"MOVE D0,SR", "move.w d0,sr", 0, 8, CODE, 12 + 38},
            {"MOVE (A0),SR", words({0x46d0}), C, 8, CODE, 16 + 38},
            {"MOVE A0,USP", "move.l a0,usp", 0, 8, CODE, 4 + 38},
            {"MOVE USP,A0", "move.l usp,a0", 0, 8, CODE, 4 + 38},
            {"ANDI to SR", "andi.w #0,sr", X, 8, CODE, 20 + 38},
            {"ORI to SR", "ori.w #0x2700,sr", 0, 8, CODE, 20 + 38},
            {"EORI to SR", "eori.w #0x2000,sr", 0, 8, CODE, 20 + 38},
            {"CMPI to SR", words({0x0c7c, 0x0000}), 0, 8, CODE, 20 + 38},
            {"RTE", "rte", 0, 8, CODE, 20 + 38},
            {"STOP", "stop #0x2000", 0, 8, CODE, 4 + 38},
            {"RESET", "reset", 0, 8, CODE, 132 + 38},
        },
        true);
}

// With V clear TRAPV is a plain 4-cycle instruction. RESET in supervisor mode costs its 132 cycles
// and goes on to the next address, and the unchanged A7 shows that no frame was pushed.
TEST_F(Control, TrapvWithoutVAndPlainInstructions) {
    program("trapv\n nop\n reset");
    EXPECT_EQ(step(), 4);
    EXPECT_EQ(pc(), CODE + 2);
    EXPECT_EQ(step(), 4);
    EXPECT_EQ(step(), 132);
    EXPECT_EQ(pc(), CODE + 6);
    EXPECT_EQ(a(7), STACK);
}

// --- interrupts

TEST_F(Control, EachLevelAgainstEachMask) {
    // A level is taken when it is above the mask, so level 3 gets past mask 2 but not mask 3.
    // Level 7 is the exception and is taken even against mask 7.
    for (int mask = 0; mask < 8; ++mask)
        for (int level = 1; level < 8; ++level) {
            SCOPED_TRACE(testing::Message() << "mask " << mask << " level " << level);
            reset();
            acknowledged.clear();
            program("nop");
            // sr_high is the upper byte of SR: 0x20 is the S bit and the low three bits are the
            // mask. Writing it directly sets the mask without running an instruction.
            m68000_regs.sr_high = 0x20 | mask;
            m68000_set_irq_line(level, LINE_ASSERT);
            const bool taken = level > mask || level == 7;
            if (taken) {
                EXPECT_EQ(execute(0), 46 + 4); // the exception, then the routine's first instruction untested
                EXPECT_EQ(acknowledged, std::vector<int>{level});
                // Vector 24 + level is used, 28 for level 4, and the PC is already 2 further
                // because the routine's first instruction has run. The new mask equals the level
                // taken, so the same level cannot interrupt its own routine unless it is 7.
                EXPECT_EQ(pc(), handler_of(24 + level) + 2);
                EXPECT_EQ(sr(), 0x2000u | level << 8);
                EXPECT_EQ(stacked_pc(), CODE);
                EXPECT_EQ(stacked_sr(), 0x2000u | mask << 8);
                // Accepting a level clears its latch bit, although the line was asserted and not
                // released by the test.
                EXPECT_EQ(m68000_regs.pending, 0u);
            } else {
                EXPECT_EQ(execute(0), 4);
                EXPECT_TRUE(acknowledged.empty());
                EXPECT_EQ(pc(), CODE + 2);
                // A masked level is not forgotten. Level n stays latched as bit n - 1, so level 3
                // leaves 4 in pending until the mask drops or the line is cleared.
                EXPECT_EQ(m68000_regs.pending, 1u << (level - 1));
            }
        }
}

// Both levels are above mask 2, and 5 wins. Its routine runs with mask 5, which is why level 3 is
// now held back and remains as bit 2 of pending.
TEST_F(Control, HighestEnabledLevelFirstTheOtherStaysLatched) {
    program("nop");
    m68000_regs.sr_high = 0x22;
    m68000_set_irq_line(3, LINE_ASSERT);
    m68000_set_irq_line(5, LINE_HOLD);
    execute(0);
    EXPECT_EQ(acknowledged, std::vector<int>{5});
    EXPECT_EQ(sr() >> 8, 0x25u);
    EXPECT_EQ(m68000_regs.pending, 1u << 2);
}

// The switch to the supervisor stack has to come before the push: the user pointer stays untouched
// and the frame lies below STACK. The stacked SR of 0 preserves user mode with mask 0 for the
// return, while the live SR becomes 0x2100.
TEST_F(Control, InterruptInUserModeUsesTheSupervisorStack) {
    program("nop");
    user_mode();
    m68000_regs.sr_high = 0; // mask 0
    m68000_set_irq_line(1, LINE_ASSERT);
    execute(0);
    EXPECT_EQ(m68000_regs.usp, USER_STACK);
    EXPECT_EQ(a(7), STACK - 6);
    EXPECT_EQ(stacked_sr(), 0x0000u);
    EXPECT_EQ(sr(), 0x2100u);
}

TEST_F(Control, APulseClearedBeforeTheCheckIsLost) {
    program("nop");
    m68000_regs.sr_high = 0x20;
    m68000_set_irq_line(2, LINE_PULSE);
    m68000_set_irq_line(2, LINE_CLEAR);
    EXPECT_EQ(execute(0), 4);
    EXPECT_TRUE(acknowledged.empty());
    EXPECT_EQ(pc(), CODE + 2);
}

// The write to 0x400000 reaches a device that latches level 4 in the middle of execute, so the
// core must look at the latch after a bus access and not only on entry. The MOVEQ takes 2 bytes
// and the MOVE.W 6, which makes CODE + 8 the return address, and D2 stays 0.
TEST_F(Control, LevelLatchedByABusAccessIsTakenAfterThatInstruction) {
    program("moveq #1,d1\n move.w d0,0x400000.l\n moveq #2,d2");
    m68000_regs.sr_high = 0x20;
    io_latch_level = 4;
    execute(100);
    EXPECT_EQ(acknowledged, std::vector<int>{4});
    EXPECT_EQ(d(1), 1u);
    EXPECT_EQ(d(2), 0u);
    EXPECT_EQ(peek32(STACK - 4), CODE + 8); // the frame was pushed before the handler ran on
}

// Register-only instructions do not look at the latch, and the routine's first instruction runs before any
// second level is looked at.
TEST_F(Control, RegisterOnlyInstructionsDoNotLook) {
    const uint32_t routine = handler_of(24 + 3);
    load(routine, assemble("moveq #1,d1\n moveq #2,d2\n move.w d0,(a0)\n moveq #3,d3\n bra.s ."));
    program("bra.s .");
    m68000_regs.sr_high = 0x20;
    a(0) = 0x2000;
    m68000_set_irq_line(3, LINE_ASSERT);
    // Level 6 is above the new mask of 3, yet both MOVEQs still run. The write through A0 is the
    // first point where the latch is looked at, so MOVEQ #3 is not reached. The second frame lies
    // below the first, at STACK - 12, with its PC two bytes in.
    ack_latch_level = 6; // latched while level 3 is accepted
    execute(200);
    EXPECT_EQ(acknowledged, (std::vector<int>{3, 6}));
    EXPECT_EQ(d(1), 1u);
    EXPECT_EQ(d(2), 2u);
    EXPECT_EQ(d(3), 0u);
    // the level-6 frame holds the address after MOVE.W D0,(A0)
    EXPECT_EQ(peek32(STACK - 12 + 2), routine + 6);
}

// Reset leaves mask 7, so level 4 waits until STOP loads 0x2000 and drops the mask to 0. The total
// is the 4 cycles of STOP plus 46 for the exception, and the stacked address is behind STOP's
// operand word.
TEST_F(Control, StopTakesAnEnabledLevelAtOnce) {
    program("stop #0x2000");
    m68000_set_irq_line(4, LINE_ASSERT);
    EXPECT_EQ(execute(0), 46 + 4);
    EXPECT_EQ(acknowledged, std::vector<int>{4});
    EXPECT_EQ(stacked_pc(), CODE + 4);
    EXPECT_EQ(m68000_regs.pending, 0u);
}

TEST_F(Control, StoppedCpuReportsItsBudgetUntilALevelIsLatched) {
    program("stop #0x2000\n nop");
    // STOP costs 4 cycles and the stopped CPU then reports the full budget of 100 on top.
    EXPECT_EQ(execute(100), 104);
    EXPECT_EQ(m68000_regs.pending, M68000_STOPPED);
    M68000Context before;
    m68000_get_context(&before);
    EXPECT_EQ(execute(50), 50);
    M68000Context after;
    m68000_get_context(&after);
    // Idling must not change a single byte of the context, which is why whole contexts are
    // compared and not selected registers.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    m68000_set_irq_line(4, LINE_ASSERT);
    EXPECT_EQ(execute(0), 46 + 4);
    EXPECT_EQ(stacked_pc(), CODE + 4);
    EXPECT_EQ(m68000_regs.pending, 0u);
}

// STOP keeps mask 7, so level 3 cannot be taken, but a latched level still lets instructions run.
// The stop bit stays in pending beside the level's bit 4, and once the line is cleared it halts
// the CPU again before the second MOVEQ.
TEST_F(Control, MaskedLevelLetsExecutionGoOnAfterStop) {
    program("stop #0x2700\n moveq #1,d1\n moveq #2,d2");
    EXPECT_EQ(execute(0), 4);
    m68000_set_irq_line(3, LINE_ASSERT);
    EXPECT_EQ(execute(0), 4);
    EXPECT_EQ(d(1), 1u);
    EXPECT_EQ(m68000_regs.pending, M68000_STOPPED | 4);
    m68000_set_irq_line(3, LINE_CLEAR);
    EXPECT_EQ(execute(30), 30); // stopped once more
    EXPECT_EQ(d(2), 0u);
}

// STOP loads the whole SR, S bit included, so with 0x0000 it must exchange the stack pointers just
// as RTE does.
TEST_F(Control, StopCanSwitchToTheUserStack) {
    program("stop #0x0000");
    m68000_regs.usp = USER_STACK;
    execute(0);
    EXPECT_EQ(a(7), USER_STACK);
    EXPECT_EQ(m68000_regs.isp, STACK);
}

// --- the execute contract

TEST_F(Control, BudgetsAndOvershoot) {
    // Each NOP takes 4 cycles, and the loop ends only when the counter falls below 0. A budget of
    // 4 reaches exactly 0 after one NOP and so runs a second; a budget of 5 goes 1, then -3, and
    // also returns 8.
    program("nop\n nop\n nop\n nop\n nop");
    EXPECT_EQ(execute(0), 4); // a budget of 0 runs one instruction
    EXPECT_EQ(pc(), CODE + 2);
    EXPECT_EQ(execute(-10), 4); // so does a negative one
    EXPECT_EQ(execute(4), 8);   // a counter of exactly 0 goes on
    EXPECT_EQ(pc(), CODE + 8);
    reset();
    EXPECT_EQ(execute(5), 8); // the last instruction overshoots
}

// --- the op-code page

int opcode_base_calls;
// The hook is a plain function and cannot carry state, hence the global counter. It hands the
// address back unchanged.
int32_t count_opcode_base(uint32_t address) {
    ++opcode_base_calls;
    return int32_t(address);
}

TEST_F(Control, JumpsRefreshTheOpcodeBaseOnlyAcrossPages) {
    program("jmp 0x1100.l");
    load(0x1100, assemble("jmp 0x21000.l"));
    load(0x21000, assemble("bra.s ."));
    bus24_set_opcode_base(pc()); // the scheduler's own call, before the count
    memory_set_opcode_base_hook(count_opcode_base);
    opcode_base_calls = 0;
    // The core is called directly here, so that the calls counted are those its own jumps make.
    // The jump to 0x1100 stays in the page and needs none; the one to 0x21000 needs exactly one.
    m68000_execute(0);
    EXPECT_EQ(opcode_base_calls, 0);
    EXPECT_EQ(pc(), 0x1100u);
    m68000_execute(0);
    EXPECT_EQ(opcode_base_calls, 1);
    EXPECT_EQ(pc(), 0x21000u);
    // The hook is global and must be taken out again, or later tests would run through it.
    memory_set_opcode_base_hook(nullptr);
}

// After any PC change from outside, a jump back into the page last used must not fetch through the op-code
// base of another memory element.
TEST_F(Control, OpcodePageFollowsEveryOutsidePcChange) {
    const std::vector<uint16_t> back = assemble("jmp 0x1100.l");
    const char *ways[] = {"set_pc", "set_register", "set_context", "reset"};
    for (const char *way : ways) {
        SCOPED_TRACE(way);
        reset();
        program("moveq #0,d0\n jmp 0x1000.l"); // runs in page 0 and remembers it
        // The two targets load different values, so D0 tells which memory was fetched: 1 from the
        // RAM at 0x1100, 2 from the same offset in the bank.
        load(0x1100, assemble("moveq #1,d0"));
        load(BANK_START, back);
        load(BANK_START + 0x1100, assemble("moveq #2,d0")); // what a fetch through the bank's base would see
        step(2);
        const std::string w = way;
        if (w == "set_pc") {
            m68000_set_pc(BANK_START);
        } else if (w == "set_register") {
            m68000_set_register(M68000_PC, BANK_START);
        } else if (w == "set_context") {
            M68000Context c;
            m68000_get_context(&c);
            c.pc = BANK_START;
            m68000_set_context(&c);
        } else {
            // Reset reads its PC from address 4, so that vector is pointed at the bank for one
            // reset and then restored, as other resets expect to start at CODE.
            poke32(4, BANK_START);
            reset();
            poke32(4, CODE);
        }
        step(2); // JMP 0x1100 from the bank, then what is there
        EXPECT_EQ(d(0), 1u);
        EXPECT_EQ(pc(), 0x1102u);
    }
}

// --- the interface row

TEST_F(Control, ResetLoadsTheVectors) {
    // The long at 0 goes unmasked into both A7 and isp, while the one at 4 loses its top byte on
    // the way to the PC.
    poke32(0, 0x12345678);
    poke32(4, 0xff00abcd);
    d(3) = 7;
    m68000_regs.pending = 0x7f;
    reset();
    EXPECT_EQ(a(7), 0x12345678u);
    EXPECT_EQ(m68000_regs.isp, 0x12345678u);
    EXPECT_EQ(pc(), 0x00abcdu);
    EXPECT_EQ(sr(), 0x2700u);
    EXPECT_EQ(d(3), 0u);
    EXPECT_EQ(m68000_regs.pending, 0u);
    // This bypasses the harness's reset(), after which interrupts are still acknowledged in the
    // tests above, to see what the bare core leaves.
    m68000_reset(nullptr);
    EXPECT_EQ(m68000_regs.irq_callback, 0u); // reset clears the callback too
}

TEST_F(Control, ContextCopies) {
    // A null destination copies nothing but still returns the size, so a caller can ask for it
    // before providing a buffer.
    EXPECT_EQ(m68000_get_context(nullptr), 116u);
    M68000Context c;
    EXPECT_EQ(m68000_get_context(&c), 116u);
    c.r[D5] = 0x55;
    c.pc = 0x2222;
    m68000_set_context(&c);
    EXPECT_EQ(d(5), 0x55u);
    EXPECT_EQ(m68000_get_pc(), 0x2222u);
    m68000_set_context(nullptr); // nothing to copy
    EXPECT_EQ(d(5), 0x55u);
    // the callback word is a small handle that survives the copy
    EXPECT_LT(c.irq_callback, 16u);
    program("nop");
    m68000_set_pc(CODE);
    m68000_regs.sr_high = 0x20;
    m68000_set_irq_line(1, LINE_ASSERT);
    execute(0);
    EXPECT_EQ(acknowledged, std::vector<int>{1});
}

TEST_F(Control, Registers) {
    m68000_set_register(M68000_D0 + 3, 0x33);
    m68000_set_register(M68000_A0 + 7, 0x7000);
    m68000_set_register(M68000_USP, 0x4444);
    m68000_set_register(M68000_VBR, 5);
    m68000_set_register(M68000_SFC, 6);
    m68000_set_register(M68000_DFC, 7);
    EXPECT_EQ(d(3), 0x33u);
    EXPECT_EQ(a(7), 0x7000u);
    EXPECT_EQ(m68000_get_register(M68000_D0 + 3), 0x33u);
    EXPECT_EQ(m68000_get_register(M68000_A7), 0x7000u);
    EXPECT_EQ(m68000_get_register(M68000_USP), 0x4444u);
    EXPECT_EQ(m68000_get_register(M68000_VBR), 5u);
    EXPECT_EQ(m68000_get_register(M68000_SFC), 6u);
    EXPECT_EQ(m68000_get_register(M68000_DFC), 7u);
    EXPECT_EQ(m68000_get_register(0), 0u);
    EXPECT_EQ(m68000_get_register(24), 0u);
    m68000_set_sp(0x3000);
    EXPECT_EQ(m68000_get_sp(), 0x3000u);
    EXPECT_EQ(m68000_get_register(M68000_ISP), 0x3000u);
    EXPECT_EQ(a(7), 0x7000u); // set_sp works on ISP, never on A7
    // the supervisor stack through negative numbers
    poke32(0x3000, 0xaaaa5555);
    poke32(0x3008, 0x12121212);
    // Number -2 is the long at ISP and each lower number lies 4 bytes higher: -3 is 0x3004 and -4
    // is 0x3008. With ISP at 0xfffff8, number -4 would be 0x1000000, beyond the 24-bit space, and
    // reads as 0.
    EXPECT_EQ(m68000_get_register(-2), 0xaaaa5555u);
    EXPECT_EQ(m68000_get_register(-4), 0x12121212u);
    m68000_set_register(-3, 0x0badf00d);
    EXPECT_EQ(peek32(0x3004), 0x0badf00du);
    m68000_set_sp(0xfffff8);
    EXPECT_EQ(m68000_get_register(-4), 0u); // above 0xfffffc
    m68000_set_register(-1, 1234);          // does nothing
    EXPECT_EQ(m68000_get_register(-1), 0u);
}

// Writing SR through the register interface changes only the value shown to the debugger; the live
// SR stays 0x2700. The flag text has one character per bit from bit 15 down, with a dot for a
// clear bit, so 0x0005 shows only Z and C.
TEST_F(Control, DebuggerSrCopyIsNotTheLiveSr) {
    m68000_set_register(M68000_SR, 0xa71f);
    EXPECT_EQ(m68000_get_register(M68000_SR), 0xa71fu);
    EXPECT_STREQ(m68000_info(nullptr, M68000_SR), "SR:0000A71F");
    EXPECT_STREQ(m68000_info(nullptr, CPU_INFO_FLAGS), "T.S..III...XNZVC");
    EXPECT_EQ(sr(), 0x2700u);
    m68000_set_register(M68000_SR, 0x0005);
    EXPECT_STREQ(m68000_info(nullptr, CPU_INFO_FLAGS), ".............Z.C");
}

TEST_F(Control, InformationTexts) {
    m68000_set_pc(0xabcdef);
    d(2) = 0x12;
    a(3) = 0xfeedface;
    m68000_regs.isp = 0x8000;
    const struct {
        int code;
        const char *text;
    } texts[] = {
        {1, "PC:ABCDEF"},
        {2, "ISP:00008000"},
        {3, "USP:00000000"},
        {5, "VBR:00000000"},
        {6, "SFC:00000000"},
        {7, "DFC:00000000"},
        {10, "D2:00000012"},
        {19, "A3:FEEDFACE"},
        {65, "68000"},
        {66, "Motorola 68K"},
        {67, "0.11"},
        {68, "src/cpu/m68000/asmintf"},
        {0, ""},
        {24, ""},
        {72, ""},
    };
    // Unknown codes must give an empty string and not a null pointer, because callers print the
    // result directly.
    for (const auto &t : texts)
        EXPECT_STREQ(m68000_info(nullptr, t.code), t.text) << t.code;
    EXPECT_STRNE(m68000_info(nullptr, CPU_INFO_CREDITS), "");
    // another context's registers
    M68000Context other{};
    other.r[D0] = 0xd0d0;
    EXPECT_STREQ(m68000_info(&other, M68000_D0), "D0:0000D0D0");
    const signed char layout[] = {1,  2,  -1, 4,  3,  -1, 8,  16, -1, 9,  17, -1, 10, 18, -1,
                                  11, 19, -1, 12, 20, -1, 13, 21, -1, 14, 22, -1, 15, 23, 0};
    EXPECT_EQ(std::memcmp(m68000_info(nullptr, CPU_INFO_REG_LAYOUT), layout, sizeof layout), 0);
    // The layouts are compared with memcmp, as the zeros inside this one would end a string
    // comparison early.
    const char windows[] = {48, 0, 32, 13, 0, 0, 47, 13, 0, 14, 47, 8, 48, 14, 32, 8, 0, 23, 80, 1};
    EXPECT_EQ(std::memcmp(m68000_info(nullptr, CPU_INFO_WIN_LAYOUT), windows, sizeof windows), 0);
}

// A returned text stays intact for 31 further calls; the 32nd reuses its buffer, whichever
// register is asked for. Anyone keeping a text longer has to copy it.
TEST_F(Control, InformationBuffersRotateThroughThirtyTwo) {
    const char *first = m68000_info(nullptr, M68000_PC);
    std::vector<const char *> seen{first};
    for (int i = 1; i < 32; ++i)
        seen.push_back(m68000_info(nullptr, M68000_PC));
    for (int i = 1; i < 32; ++i)
        EXPECT_NE(seen[i], first);
    EXPECT_EQ(m68000_info(nullptr, M68000_D0), first);
}

TEST_F(Control, DisassemblerShowsTheWord) {
    load(0x2000, {0x4e71});
    char text[32];
    EXPECT_EQ(m68000_disassemble(text, 0x2000), 2u);
    EXPECT_STREQ(text, "$4E71");
    load(BANK_START + 0x10, {0xabcd});
    EXPECT_EQ(m68000_disassemble(text, BANK_START + 0x10), 2u);
    EXPECT_STREQ(text, "$ABCD");
}

// The pointers are compared by identity, so the table must refer to this very row and its bus
// functions. The 24 address bits match the masking of the PC seen in the jump tests.
TEST_F(Control, RowValues) {
    const CpuCoreOps &r = m68000_cpu_ops;
    EXPECT_EQ(r.type_number, CPU_68000);
    EXPECT_EQ(cpu_core_table[CPU_68000], &m68000_cpu_ops);
    EXPECT_EQ(r.irq_line_count, 8);
    EXPECT_EQ(r.cycles_left, &m68000_cycles_left);
    EXPECT_EQ(r.no_interrupt_code, 0);
    EXPECT_EQ(r.irq_interrupt_code, -1);
    EXPECT_EQ(r.nmi_interrupt_code, -1);
    EXPECT_EQ(r.read_byte, &bus24_read_byte);
    EXPECT_EQ(r.write_byte, &bus24_write_byte);
    EXPECT_EQ(r.set_opcode_base, &bus24_set_opcode_base);
    EXPECT_EQ(r.internal_interrupt, nullptr);
    EXPECT_EQ(r.state_save, nullptr);
    EXPECT_EQ(r.state_load, nullptr);
    EXPECT_EQ(r.address_shift, 0);
    EXPECT_EQ(r.address_bits, 24);
    EXPECT_EQ(r.big_endian, 1);
    EXPECT_EQ(r.alignment, 2);
    EXPECT_EQ(r.longest_instruction, 10);
    EXPECT_EQ(r.page_bits, 15);
    EXPECT_EQ(r.subpage_bits, 8);
    EXPECT_EQ(r.ignored_low_bits, 1);
    r.set_nmi_line(LINE_ASSERT); // nothing: level 7 plays that part
    EXPECT_EQ(m68000_regs.pending, 0u);
}

} // namespace

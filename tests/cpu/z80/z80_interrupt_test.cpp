// The Z80's execute loop and interrupt side: budgets, idle-loop and delay-loop cuts, HALT, reset, IRQ in
// modes 0, 1 and 2, NMI, the EI delay, RETN and RETI, and a daisy chain of two devices.
#include "z80_fixture.h"

using namespace z80test;

namespace {

// Writes the flip-flops directly instead of running an EI, so no following instruction is tied to
// it and the NMI nesting count stays as it is. Call it after start(), whose reset clears these
// registers, and before asserting a line that should be accepted at once.
void enable(int im) {
    set(Z80_IFF1, 1);
    set(Z80_IFF2, 1);
    set(Z80_IM, im);
}

TEST(Z80Execute, FirstInstructionAlwaysRuns) {
    start();
    load({0x01, 0x34, 0x12});
    // The budget is checked between instructions, so a budget of 1 runs the whole LD BC,nn and
    // returns its 10 cycles.
    EXPECT_EQ(z80_execute(1), 10);
    EXPECT_EQ(reg(Z80_BC), 0x1234u);

    // 13 cycles of an accepted interrupt are more than the budget: one instruction still runs.
    start();
    load({0x00});
    set(Z80_SP, 0x8000);
    enable(1);
    // The interrupt is accepted inside this call, which pushes PC at once, so SP and the mode have
    // to be set first.
    z80_set_irq_line(0, 1);
    // 13 for the interrupt and 4 for the NOP at 0x38, which is zeroed RAM.
    EXPECT_EQ(z80_execute(5), 17);
    EXPECT_EQ(reg(Z80_PC), 0x39u);
}

TEST(Z80Execute, ClearingTheCounterEndsTheRunAfterTheInstruction) {
    start();
    load({0xd3, 0x10, 0x00, 0x00});
    // Installed after start(), which clears the hook. It runs in the middle of the OUT, so the OUT
    // still completes and PC moves past it.
    on_port_write = [] { z80_cycles_left = 0; };
    // The whole budget counts as used, not the 11 cycles of the OUT.
    EXPECT_EQ(z80_execute(1000), 1000);
    EXPECT_EQ(reg(Z80_PC), ORG + 2u);
}

TEST(Z80Execute, IdleLoopsEndTheBudget) {
    struct IdleCase {
        const char *name;
        std::vector<uint8_t> code;
        int budget;
        int cycles;
        uint32_t pc;
    };
    // A cut loop lands exactly on the budget: JR to itself costs 12, and 1000 is not a multiple of
    // 12, so without the cut the run would return 1008. The uncut JR NZ shows this with 9 * 12 =
    // 108 for a budget of 100. INC A and JR take 16 a round: six rounds make 96, and one more INC
    // A ends at 100 with PC on the JR.
    const IdleCase cases[] = {
        {"JR to itself", {0x18, 0xfe}, 1000, 1000, ORG},
        {"JP to itself", {0xc3, 0x00, 0x01}, 1000, 1000, ORG},
        {"JR back onto a NOP leaves 4 for the NOP", {0x00, 0x18, 0xfd}, 1000, 1000, ORG + 1},
        {"JR back onto an EI leaves 4 for the EI", {0xfb, 0x18, 0xfd}, 1000, 1000, ORG + 1},
        {"JP back onto LD SP,nn leaves 10 for it", {0x31, 0x00, 0x80, 0xc3, 0x00, 0x01}, 1000, 1000, ORG + 3},
        {"JR NZ to itself is not cut", {0x20, 0xfe}, 100, 108, ORG},
        {"JR back onto another instruction is not cut", {0x3c, 0x18, 0xfd}, 100, 100, ORG + 1},
    };
    for (const IdleCase &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        load(c.code);
        EXPECT_EQ(z80_execute(c.budget), c.cycles);
        EXPECT_EQ(reg(Z80_PC), c.pc);
    }
}

// Burning the budget at this JR would hold back an interrupt that is due right after it, so the
// cut must not happen while one is pending.
TEST(Z80Execute, IdleLoopAfterEiWithIrqPendingIsNotCut) {
    start();
    load({0xfb, 0x18, 0xfd});
    set(Z80_SP, 0x8000);
    set(Z80_IM, 1);
    z80_set_irq_line(0, 1); // interrupts disabled: waits
    EXPECT_EQ(acknowledges, 0);
    // EI and the JR inside it use 16; the interrupt is taken after the JR and the NOPs at 0x38 use the rest.
    EXPECT_EQ(z80_execute(200), 200 + 13);
    // The JR had already jumped, so the return address is its target, the EI.
    EXPECT_EQ(word_at(0x7ffe), ORG);
    // 184 cycles are left for NOPs of 4, so 46 of them run and PC ends at 0x66. The 13 of the
    // interrupt are returned on top of the budget and do not shorten the run.
    EXPECT_EQ(reg(Z80_PC), 0x38u + (200 - 16) / 4);
}

// Skipping rounds must leave BC, PC and the cycle count as if each round had run. A round is DEC
// BC 6, LD 4, OR 4 and the jump, 12 for JR or 10 for JP, which gives the 26 and 24 used below.
TEST(Z80Execute, DelayLoopsSkipWholeRounds) {
    struct DelayCase {
        const char *name;
        std::vector<uint8_t> code;
        uint32_t bc;
        int budget;
        int cycles;
        uint32_t bc_after;
        uint32_t pc_after;
    };
    // In the JP case 41 * 24 = 984 leaves 10 cycles; LD and OR use 8, and the JP overruns the last
    // 2 by 8, hence 1008. The loop that runs out reaches the HALT with BC at 0, and the HALT uses
    // up the rest. The two cases with a budget of 6 stop right after DEC BC.
    const DelayCase cases[] = {
        // DEC BC leaves 999 with 4994 cycles: 192 rounds of 26, 2 cycles left for LD A,B.
        {"LD A,B / OR C / JR NZ", {0x0b, 0x78, 0xb1, 0x20, 0xfb}, 1000, 5000, 5002, 807, ORG + 2},
        {"LD A,C / OR B / JR NZ", {0x0b, 0x79, 0xb0, 0x20, 0xfb}, 1000, 5000, 5002, 807, ORG + 2},
        // 994 cycles after DEC BC: 41 rounds of 24; then LD A,B, OR C and the taken JP.
        {"LD A,B / OR C / JP NZ", {0x0b, 0x78, 0xb1, 0xc2, 0x00, 0x01}, 1000, 1000, 1008, 958, ORG},
        {"JP NZ elsewhere is not a delay loop",
         {0x0b, 0x78, 0xb1, 0xc2, 0x00, 0x02},
         1000,
         6,
         6,
         999,
         ORG + 1},
        {"a loop that runs out falls through",
         {0x0b, 0x78, 0xb1, 0x20, 0xfb, 0x76},
         3,
         1000,
         1000,
         0,
         ORG + 5},
        {"BC of 1 is left alone", {0x0b, 0x78, 0xb1, 0x20, 0xfb}, 2, 6, 6, 1, ORG + 1},
    };
    for (const DelayCase &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        load(c.code);
        set(Z80_BC, c.bc);
        EXPECT_EQ(z80_execute(c.budget), c.cycles);
        EXPECT_EQ(reg(Z80_BC), c.bc_after);
        EXPECT_EQ(reg(Z80_PC), c.pc_after);
    }
}

TEST(Z80Halt, HaltEndsEveryBudgetUntilAnInterrupt) {
    start();
    load({0x76, 0x00});
    set(Z80_SP, 0x8000);
    EXPECT_EQ(z80_execute(100), 100);
    EXPECT_EQ(reg(Z80_HALT), 1u);
    // PC stays on the HALT while halted; the step past it is made when an interrupt is accepted.
    EXPECT_EQ(reg(Z80_PC), ORG);
    EXPECT_EQ(z80_execute(50), 50);
    EXPECT_EQ(reg(Z80_PC), ORG);
    // R has gone up once for each of the two budgets, not once for every 4 cycles spent halted.
    EXPECT_EQ(reg(Z80_R), 2u);

    enable(1);
    // Waking happens in this call, without another z80_execute.
    z80_set_irq_line(0, 1);
    EXPECT_EQ(reg(Z80_HALT), 0u);
    EXPECT_EQ(word_at(0x7ffe), ORG + 1); // returns past the HALT
    EXPECT_EQ(reg(Z80_PC), 0x38u);
}

TEST(Z80Halt, ResetKeepsWhatItDoesNotClear) {
    start();
    // Distinct values, so that a register cleared or mixed up with another shows.
    const RegVal kept[] = {{Z80_SP, 0x1111},  {Z80_AF, 0x2222},  {Z80_BC, 0x3333},  {Z80_DE, 0x4444},
                           {Z80_HL, 0x5555},  {Z80_IX, 0x6666},  {Z80_IY, 0x7777},  {Z80_AF2, 0x8888},
                           {Z80_BC2, 0x9999}, {Z80_DE2, 0xaaaa}, {Z80_HL2, 0xbbbb}, {Z80_NMI_NESTING, 3}};
    for (const RegVal &r : kept)
        set(r.reg, r.value);
    // Set to nonzero values first, since start() has already left them at zero.
    const RegVal cleared[] = {{Z80_PC, 0x1234}, {Z80_I, 0x12}, {Z80_R, 0x34}, {Z80_IM, 2},
                              {Z80_IFF1, 1},    {Z80_IFF2, 1}, {Z80_HALT, 1}};
    for (const RegVal &r : cleared)
        set(r.reg, r.value);
    z80_reset(nullptr);
    for (const RegVal &r : kept)
        EXPECT_EQ(reg(r.reg), r.value) << "register " << r.reg;
    for (const RegVal &r : cleared)
        EXPECT_EQ(reg(r.reg), 0u) << "register " << r.reg;
}

TEST(Z80Irq, AcceptedInEachModeWithItsCost) {
    struct IrqCase {
        const char *name;
        int im;
        int vector;
        uint32_t pc;
        // A JP from the device leaves the stack alone, so the interrupted address is not saved.
        bool pushes;
        int cost;
    };
    // A mode 0 vector is either a single op-code byte or an op-code in bits 16 to 23 with its
    // address below: 0xcd1234 is CALL 1234h. In mode 2 I = 0x12 and vector 0x35 with its low bit
    // dropped give the table address 0x1234, which holds 0x5678.
    const IrqCase cases[] = {
        {"mode 1", 1, 0x00, 0x0038, true, 13},
        {"mode 2 reads the table at I and the even vector", 2, 0x35, 0x5678, true, 19},
        {"mode 0 CALL", 0, 0xcd1234, 0x1234, true, 17},
        {"mode 0 JP", 0, 0xc31234, 0x1234, false, 12},
        {"mode 0 RST 38h", 0, 0xff, 0x0038, true, 13},
        {"mode 0 RST 10h", 0, 0xd7, 0x0010, true, 13},
        {"IM 3 acts as mode 0", 3, 0xff, 0x0038, true, 13},
    };
    for (const IrqCase &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        load({0x00});
        poke(0x1234, {0x78, 0x56});
        set(Z80_SP, 0x8000);
        set(Z80_I, 0x12);
        enable(c.im);
        // Set after start(), which puts 0xff back, and before the line goes up, as the acknowledge
        // reads it during that call.
        irq_vector = c.vector;
        z80_set_irq_line(0, 1);
        EXPECT_EQ(acknowledges, 1);
        EXPECT_EQ(reg(Z80_PC), c.pc);
        EXPECT_EQ(reg(Z80_PREV_PC), 0xffffu);
        EXPECT_EQ(reg(Z80_IFF1), 0u);
        EXPECT_EQ(reg(Z80_IFF2), 0u);
        EXPECT_EQ(reg(Z80_SP), c.pushes ? 0x7ffeu : 0x8000u);
        if (c.pushes) {
            EXPECT_EQ(word_at(0x7ffe), ORG);
        }
        // The mode 0 CALL and JP land on the table bytes poked at 0x1234, so a NOP of known cost
        // is put there.
        ram()[c.pc] = 0x00;
        EXPECT_EQ(z80_execute(1), c.cost + 4); // charged with the next instruction
    }
}

TEST(Z80Irq, WaitsWhileDisabledAndIsTakenAfterTheInstructionFollowingEi) {
    start();
    load({0xf3, 0xfb, 0x04, 0x04}); // DI, EI, INC B, INC B
    set(Z80_SP, 0x8000);
    enable(1);
    step(); // DI
    // The DI has cleared the flip-flops, so the request is held and PC does not move.
    z80_set_irq_line(0, 1);
    EXPECT_EQ(reg(Z80_PC), ORG + 1u);
    // EI runs INC B as part of itself; the interrupt follows, so the second INC B waits for the return.
    EXPECT_EQ(z80_execute(1), 4 + 4 + 13);
    EXPECT_EQ(reg(Z80_BC), 0x0100u);
    // The return address is the second INC B; B is 1, so the first ran before the interrupt.
    EXPECT_EQ(word_at(0x7ffe), ORG + 3);
    EXPECT_EQ(reg(Z80_PC), 0x38u);
}

TEST(Z80Irq, EiWithInterruptsEnabledDoesNotRunTheNextInstruction) {
    start();
    load({0xfb, 0x04});
    enable(1);
    set(Z80_IFF2, 0);
    // IFF1 is already set, so this EI has no delay and costs 4 alone. IFF2 was cleared beforehand
    // to show that EI still sets it.
    EXPECT_EQ(step(), 4);
    EXPECT_EQ(reg(Z80_PC), ORG + 1u);
    EXPECT_EQ(reg(Z80_IFF2), 1u);
}

TEST(Z80Irq, EiThenHaltWithIrqPendingReturnsPastTheHalt) {
    start();
    load({0xfb, 0x76, 0x00});
    set(Z80_SP, 0x8000);
    set(Z80_IM, 1);
    z80_set_irq_line(0, 1);
    // The HALT does not end the budget; the NOPs at 0x38 run to its end.
    EXPECT_EQ(z80_execute(100), 100 + 13);
    EXPECT_EQ(reg(Z80_HALT), 0u);
    // The HALT at ORG + 1 ran inside the EI, and the address saved is the one after it.
    EXPECT_EQ(word_at(0x7ffe), ORG + 2);
}

TEST(Z80Irq, PulseWhileDisabledIsLostHeldLineIsTaken) {
    start();
    load({0xfb, 0x00, 0x00});
    set(Z80_SP, 0x8000);
    set(Z80_IM, 1);
    z80_set_irq_line(0, 1);
    // The line drops before the EI runs, and no request is remembered from it.
    z80_set_irq_line(0, 0);
    EXPECT_EQ(z80_execute(12), 12);
    EXPECT_EQ(acknowledges, 0);
    EXPECT_EQ(reg(Z80_PC), ORG + 3u);

    start();
    load({0xfb, 0x00, 0x00});
    set(Z80_SP, 0x8000);
    set(Z80_IM, 1);
    z80_set_irq_line(0, 1);
    // One step covers the EI, the NOP tied to it and then the interrupt, which is why ORG + 2 is
    // saved.
    z80_execute(1);
    EXPECT_EQ(acknowledges, 1);
    EXPECT_EQ(word_at(0x7ffe), ORG + 2);
}

TEST(Z80Irq, AssertingAgainWhileEnabledTakesAnotherInterrupt) {
    start();
    set(Z80_SP, 0x8000);
    enable(1);
    z80_set_irq_line(0, 1);
    set(Z80_IFF1, 1);
    // The line was not lowered in between: without a daisy chain, asserting it is enough for
    // another acceptance once IFF1 is set. No instruction ran after the first, so the second
    // pushes 0x38.
    z80_set_irq_line(0, 1);
    EXPECT_EQ(acknowledges, 2);
    EXPECT_EQ(reg(Z80_SP), 0x7ffcu);
    EXPECT_EQ(word_at(0x7ffc), 0x0038u);
}

TEST(Z80Nmi, WakesFromHaltAndRetnRestoresIff1) {
    start();
    load({0x76, 0x00});
    // RETN, at the NMI's fixed address.
    poke(0x0066, {0xed, 0x45});
    set(Z80_SP, 0x8000);
    enable(1);
    z80_execute(10);
    z80_set_nmi_line(1);
    EXPECT_EQ(reg(Z80_PC), 0x66u);
    EXPECT_EQ(reg(Z80_HALT), 0u);
    EXPECT_EQ(word_at(0x7ffe), ORG + 1);
    EXPECT_EQ(reg(Z80_IFF1), 0u);
    // The NMI clears IFF1 and leaves IFF2, which is where RETN finds the earlier state to restore.
    EXPECT_EQ(reg(Z80_IFF2), 1u);
    EXPECT_EQ(reg(Z80_NMI_NESTING), 1u);
    EXPECT_EQ(z80_execute(1), 11 + 14); // NMI, then RETN with its 6 extra cycles
    EXPECT_EQ(reg(Z80_PC), ORG + 1u);
    EXPECT_EQ(reg(Z80_IFF1), 1u);
    EXPECT_EQ(reg(Z80_NMI_NESTING), 0u);
}

TEST(Z80Nmi, TakenWithInterruptsDisabledOnlyOnARisingEdge) {
    start();
    load({0x00});
    set(Z80_SP, 0x8000);
    z80_set_nmi_line(1);
    EXPECT_EQ(reg(Z80_PC), 0x66u);
    // The line is already high, so there is no edge: SP shows a single push, and the NMI's 11
    // cycles are charged once.
    z80_set_nmi_line(1);
    EXPECT_EQ(reg(Z80_SP), 0x7ffeu);
    EXPECT_EQ(reg(Z80_NMI_STATE), 1u);
    EXPECT_EQ(z80_execute(1), 11 + 4);
}

TEST(Z80Nmi, NestedNmiIsLoggedAndAccepted) {
    start();
    load({0x00});
    set(Z80_SP, 0x8000);
    std::string log = logged([] {
        z80_set_nmi_line(1);
        // Lowering the line makes the next call a rising edge again; without it the second NMI
        // would not be taken.
        z80_set_nmi_line(0);
        z80_set_nmi_line(1);
    });
    EXPECT_EQ(log, "Z80#0 nested NMI 2 detected!\n");
    EXPECT_EQ(reg(Z80_SP), 0x7ffcu);
    EXPECT_EQ(word_at(0x7ffe), ORG);
    // No instruction of the first NMI's routine has run, so its start is what the second one
    // saves.
    EXPECT_EQ(word_at(0x7ffc), 0x0066u);
    EXPECT_EQ(reg(Z80_NMI_NESTING), 2u);
}

// RETN gives the interrupted code back its IFF1, kept in IFF2: after one NMI into code with interrupts
// enabled it re-enables them and takes a pending IRQ at once. A nested NMI interrupted the first routine
// (IFF1 0), so its RETN returns into that routine with interrupts still off and the IRQ waiting.
TEST(Z80Nmi, RetnGivesBackTheInterruptedCodesIff1) {
    struct Case {
        const char *name;
        int nmis;
        uint32_t iff2_inside;
        int cycles;
        uint32_t pc;
        int acknowledges;
    };
    const Case cases[] = {
        {"one NMI", 1, 1, 11 + 14 + 13, 0x38, 1},
        {"nested NMI", 2, 0, 11 + 11 + 14, 0x66, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        load({0x00});
        poke(0x0066, {0xed, 0x45});
        set(Z80_SP, 0x8000);
        enable(1);
        z80_set_nmi_line(1);
        z80_set_irq_line(0, 1);
        if (c.nmis == 2) {
            z80_set_nmi_line(0);
            z80_set_nmi_line(1);
        }
        EXPECT_EQ(acknowledges, 0);
        EXPECT_EQ(reg(Z80_IFF2), c.iff2_inside);
        EXPECT_EQ(z80_execute(1), c.cycles); // the NMIs, one RETN and, once re-enabled, the IRQ
        EXPECT_EQ(acknowledges, c.acknowledges);
        EXPECT_EQ(reg(Z80_PC), c.pc);
        EXPECT_EQ(reg(Z80_SP), 0x7ffeu);
        EXPECT_EQ(word_at(0x7ffe), ORG);
        EXPECT_EQ(reg(Z80_IFF1), 0u);
    }
}

// An NMI that a port handler raises while the CPU runs in a bank: its routine in the region must not be
// fetched through the bank's op-code base.
TEST(Z80Nmi, AcceptedInsideARunFetchesFromTheRoutinesRange) {
    // Static because start() stores these pointers in a machine that outlives the test.
    static const ReadMapEntry reads[] = {{0x0000, 0x7fff, MAP_RAM}, {0x8000, 0xffff, MAP_BANK1}, {MAP_END}};
    static const WriteMapEntry writes[] = {{0x0000, 0x7fff, MAP_RAM}, {0x8000, 0xffff, MAP_BANK1}, {MAP_END}};
    static uint8_t other[0x20000];
    start(true, nullptr, reads, writes);
    // An op-code base for 0x8000 is the bank less 0x8000, here other + 0x8000. A fetch of 0066
    // through it reads other[0x8066], where the wrong routine is planted.
    uint8_t *bank = other + 0x10000; // the bank's op-code base lands inside `other`, never outside it
    bank_base[1] = bank;
    bank[0x0000] = 0xd3; // 8000: OUT (00h),A
    bank[0x0001] = 0x00;
    other[0x8066] = 0x3e; // what a fetch of 0066 through the bank's base would find: LD A,99h
    other[0x8067] = 0x99;
    poke(0x0066, {0x3e, 0x42}); // the routine: LD A,42h
    set(Z80_SP, 0x7000);
    z80_set_pc(0x8000);
    on_port_write = [] { z80_set_nmi_line(1); };
    // The budget pays for the OUT and the LD A,n; the NMI's 11 cycles come on top. A of 0x99 below
    // would mean the fetch went through the bank.
    EXPECT_EQ(z80_execute(11 + 7), 11 + 7 + 11);
    EXPECT_EQ(reg(Z80_AF) >> 8, 0x42u);
    EXPECT_EQ(word_at(0x6ffe), 0x8002u);
}

TEST(Z80Nmi, EiLowersTheNestingCountNotBelowZero) {
    start();
    load({0xfb, 0xfb, 0xfb});
    // With interrupts already enabled an EI does not run its successor, so each step is exactly
    // one EI and lowers the count once.
    enable(0);
    set(Z80_NMI_NESTING, 2);
    step();
    EXPECT_EQ(reg(Z80_NMI_NESTING), 1u);
    step();
    step();
    EXPECT_EQ(reg(Z80_NMI_NESTING), 0u);
}

// Two peripherals on the daisy chain. The acknowledge callback returns what the devices last reported,
// device x 256 + state; the vector comes from the accepted device's int_entry.
struct ChainDevice {
    int vector;
    int resets;
    int entries;
    int retis;
};
// Shared by the callbacks and the tests, and refilled by start_chain() before each use there,
// because the reset inside start() already counts.
ChainDevice chain[2];

void chain_reset(int p) {
    chain[p].resets++;
}
int chain_entry(int p) {
    chain[p].entries++;
    return chain[p].vector;
}
void chain_reti(int p) {
    chain[p].retis++;
}

// The last member is the number passed to the callbacks, here the index into chain; -1 ends the
// list.
const Z80DaisyChainEntry chain_list[] = {{chain_reset, chain_entry, chain_reti, 0},
                                         {chain_reset, chain_entry, chain_reti, 1},
                                         {nullptr, nullptr, nullptr, -1}};

// A device reports a new state the way a device emulator does: the value latched for the line, then the
// line asserted.
void report(int device, int state) {
    // The state must fit the low byte: device 1 with state 0 is latched as 0x100.
    irq_vector = device << 8 | state;
    z80_set_irq_line(0, 1);
}

// With I = 0x20, vector 0x10 reads 0x4000 from the table at 0x2010 and vector 0x18 reads 0x5000
// from 0x2018, so PC tells which device was accepted. Both routines are a lone RETI.
void start_chain() {
    chain[0] = {0x10, 0, 0, 0};
    chain[1] = {0x18, 0, 0, 0};
    start(true, chain_list);
    load({0x00, 0x00});
    poke(0x2010, {0x00, 0x40});
    poke(0x2018, {0x00, 0x50});
    poke(0x4000, {0xed, 0x4d}); // RETI
    poke(0x5000, {0xed, 0x4d});
    set(Z80_SP, 0x8000);
    set(Z80_I, 0x20);
    enable(2);
}

TEST(Z80DaisyChain, ResetCallsEachDeviceUpToTheEndMarker) {
    start_chain();
    EXPECT_EQ(chain[0].resets, 1);
    EXPECT_EQ(chain[1].resets, 1);
    EXPECT_STREQ(z80_info(nullptr, Z80_DC1), "DC1:0");
    // Two devices fill slots 0 and 1, so slot 2 has no text.
    EXPECT_STREQ(z80_info(nullptr, Z80_DC2), "");
}

TEST(Z80DaisyChain, AcceptedDeviceGivesTheVector) {
    start_chain();
    report(1, Z80_DAISY_REQUEST);
    EXPECT_EQ(chain[1].entries, 1);
    EXPECT_EQ(chain[0].entries, 0);
    EXPECT_EQ(reg(Z80_PC), 0x5000u);
    // Acceptance leaves the state the device reported; changing it is up to the device's next
    // report.
    EXPECT_EQ(reg(Z80_DC1), Z80_DAISY_REQUEST);
    EXPECT_EQ(z80_execute(1), 19 + 14);
    EXPECT_EQ(chain[1].retis, 0); // no device reported itself under service
}

TEST(Z80DaisyChain, HigherIndexWinsAmongRequests) {
    start_chain();
    set(Z80_IFF1, 0);
    set(Z80_IFF2, 0);
    report(0, Z80_DAISY_REQUEST);
    // This overwrites the latched value, but the first request is kept in its own slot and still
    // competes.
    report(1, Z80_DAISY_REQUEST);
    EXPECT_EQ(chain[0].entries + chain[1].entries, 0);
    poke(ORG, {0xfb, 0x00});
    z80_execute(1);
    EXPECT_EQ(chain[1].entries, 1);
    EXPECT_EQ(chain[0].entries, 0);
    EXPECT_EQ(reg(Z80_PC), 0x5000u);
}

TEST(Z80DaisyChain, DeviceUnderServiceMasksLowerDevicesUntilItsReti) {
    start_chain();
    report(1, Z80_DAISY_SERVICE);
    // Interrupts are enabled here, so it is device 1 under service that holds this request back.
    report(0, Z80_DAISY_REQUEST);
    EXPECT_EQ(chain[0].entries, 0);
    EXPECT_EQ(reg(Z80_PC), ORG);

    poke(ORG, {0xed, 0x4d});
    set(Z80_SP, 0x7ffe);
    // A return address for the RETI to pop, after which SP is back at 0x8000.
    poke(0x7ffe, {0x00, 0x30});
    step();
    EXPECT_EQ(chain[1].retis, 1);
    EXPECT_EQ(reg(Z80_PC), 0x3000u);
    EXPECT_EQ(chain[0].entries, 0);

    // The RETI called the device but did not end its service state. This report does, and device
    // 0's waiting request is then accepted.
    report(1, 0);
    EXPECT_EQ(chain[0].entries, 1);
    EXPECT_EQ(reg(Z80_PC), 0x4000u);
    EXPECT_EQ(word_at(0x7ffe), 0x3000u);
}

TEST(Z80DaisyChain, RepeatedReportChangesNothing) {
    start_chain();
    report(0, Z80_DAISY_REQUEST);
    EXPECT_EQ(chain[0].entries, 1);
    set(Z80_IFF1, 1);
    // IFF1 is set again by hand, so the interrupt would be possible; it is the unchanged state
    // that stops a second acceptance, unlike a plain line without a chain.
    report(0, Z80_DAISY_REQUEST);
    EXPECT_EQ(chain[0].entries, 1);
    EXPECT_EQ(reg(Z80_SP), 0x7ffeu);
}

// The device number comes from the acknowledge callback: one outside the four slots is logged and changes
// nothing, however far outside it lies.
TEST(Z80DaisyChain, AcknowledgeNamingNoDeviceSlotIsIgnored) {
    struct Case {
        int device;
        int state;
    };
    // 4 is the first number past the slots, and -1 checks that the device number keeps its sign
    // when it is taken out of the latched value.
    for (const Case &c : {Case{4, Z80_DAISY_REQUEST}, Case{8, Z80_DAISY_REQUEST}, Case{-1, Z80_DAISY_SERVICE},
                          Case{0x7fff, Z80_DAISY_REQUEST}}) {
        SCOPED_TRACE(c.device);
        start_chain();
        Z80Context before;
        z80_get_context(&before);
        const std::string log = logged([&] { report(c.device, c.state); });
        EXPECT_EQ(log,
                  "Z80#0 daisy-chain acknowledge names device " + std::to_string(c.device) + ": ignored\n");
        Z80Context after;
        z80_get_context(&after);
        EXPECT_EQ(std::memcmp(after.int_state, before.int_state, sizeof before.int_state), 0);
        EXPECT_EQ(std::memcmp(after.daisy, before.daisy, sizeof before.daisy), 0);
        // -1 stands for no device, both for requests and for service.
        EXPECT_EQ(after.request_irq, -1);
        EXPECT_EQ(after.service_irq, -1);
        EXPECT_EQ(reg(Z80_PC), ORG);
        EXPECT_EQ(chain[0].entries + chain[1].entries, 0);
        // The chain still works.
        report(1, Z80_DAISY_REQUEST);
        EXPECT_EQ(chain[1].entries, 1);
        EXPECT_EQ(reg(Z80_PC), 0x5000u);
    }
}

TEST(Z80DaisyChain, AtMostFourDevices) {
    static const Z80DaisyChainEntry five[] = {
        {chain_reset, chain_entry, chain_reti, 0}, {chain_reset, chain_entry, chain_reti, 1},
        {chain_reset, chain_entry, chain_reti, 0}, {chain_reset, chain_entry, chain_reti, 1},
        {chain_reset, chain_entry, chain_reti, 0}, {nullptr, nullptr, nullptr, -1}};
    chain[0] = {};
    chain[1] = {};
    start(true, five);
    // The fifth entry comes before the end marker but gets no reset: the first four call each of
    // the two devices twice.
    EXPECT_EQ(chain[0].resets + chain[1].resets, 4);
    EXPECT_STREQ(z80_info(nullptr, Z80_DC3), "DC3:0");
}

} // namespace

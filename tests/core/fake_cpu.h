// A scriptable CPU core for tests of the core: it runs "instructions" of a fixed number of cycles, counts
// its budget down through its cycles_left counter like a real core (so timers and triggers can cut a
// slice), takes a raised IRQ line through the acknowledge callback, and logs every call the core makes
// into it together with the CPU that was active at the time.
//
// FakeCpu<1> and FakeCpu<2> are two distinct cores for table rows 1 and 2: row 1 answers with the Z80's
// interface values, row 2 with the 68000's. Two CPUs of one type share the core and so exercise the
// scheduler's context swaps. FakeCpuTable installs both rows for the life of a test and puts the old rows
// back afterwards.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "cpuintrf.h"

enum class FakeOp {
    Reset,
    Exit,
    Execute,
    SetContext,
    GetContext,
    SetPc,
    SetSp,
    SetRegister,
    SetNmi,
    SetIrq,
    SetCallback,
    Acknowledge,
    SetOpcodeBase,
    InternalInterrupt,
    Mark, // a test's own event (fake_cpu_mark), to order machine hooks against core calls
};

struct FakeCall {
    int core; // table index of the fake core
    int cpu;  // cpu_get_active() at the call
    FakeOp op;
    int a; // Execute: budget; SetIrq/Acknowledge: line; SetNmi: state; SetPc/SetOpcodeBase/Reset: pc
    int b; // Execute: cycles run as reported; SetIrq: state; Acknowledge: vector returned
    int c; // Execute: instructions run in the call
};

inline std::vector<FakeCall> &fake_cpu_log() {
    static std::vector<FakeCall> log;
    return log;
}
// Off for benchmarks, so the log's growth is not what is measured.
inline bool fake_cpu_logging = true;

inline void fake_cpu_mark(int tag, int value = 0) {
    if (fake_cpu_logging) fake_cpu_log().push_back({0, cpu_get_active(), FakeOp::Mark, tag, value, 0});
}

// The core state: what get_context and set_context move.
struct FakeCpuRegisters {
    uint32_t pc;
    uint32_t sp;
    uint32_t reg[8];
    int nmi;
    int irq[MAX_IRQ_LINES];
    int irq_pending[MAX_IRQ_LINES]; // raised since last taken
    uint32_t instructions;          // instructions run since reset
};

template <int Id> struct FakeCpu {
    static inline FakeCpuRegisters live{};
    static inline int icount = 0;
    static inline IrqCallback acknowledge = nullptr;
    // Script: cycles one instruction takes (0: one instruction takes whatever the counter holds), whether
    // raised IRQ lines are taken, and a hook that runs after every instruction (it may set timers, yield,
    // raise lines ...).
    static inline int cycles_per_instruction = 4;
    static inline bool takes_interrupts = true;
    static inline std::function<void()> after_instruction;

    static void log(FakeOp op, int a = 0, int b = 0) {
        if (fake_cpu_logging) fake_cpu_log().push_back({Id, cpu_get_active(), op, a, b, 0});
    }

    // Back to the state of a fresh process: no script, nothing logged.
    static void clear() {
        live = {};
        icount = 0;
        acknowledge = nullptr;
        cycles_per_instruction = 4;
        takes_interrupts = true;
        after_instruction = nullptr;
        ops = default_ops();
    }

    static void reset(void *param) {
        live = {};
        if (param != nullptr) live.pc = *static_cast<const uint32_t *>(param);
        log(FakeOp::Reset, static_cast<int>(live.pc));
    }
    static void exit() { log(FakeOp::Exit); }
    static int execute(int cycles) {
        size_t entry = fake_cpu_log().size();
        log(FakeOp::Execute, cycles);
        icount = cycles;
        uint32_t first = live.instructions;
        do {
            if (takes_interrupts) take_interrupts();
            icount -= cycles_per_instruction > 0 ? cycles_per_instruction : icount;
            live.pc++;
            live.instructions++;
            if (after_instruction) after_instruction();
        } while (icount > 0);
        int ran = cycles - icount;
        if (fake_cpu_logging) {
            fake_cpu_log()[entry].b = ran;
            fake_cpu_log()[entry].c = static_cast<int>(live.instructions - first);
        }
        return ran;
    }
    static void take_interrupts() {
        for (int line = 0; line < MAX_IRQ_LINES; line++) {
            if (!live.irq[line] || !live.irq_pending[line]) continue;
            live.irq_pending[line] = 0;
            int vector = acknowledge != nullptr ? acknowledge(line) : 0;
            log(FakeOp::Acknowledge, line, vector);
        }
    }
    static unsigned get_context(void *dst) {
        if (dst != nullptr) {
            std::memcpy(dst, &live, sizeof live);
            log(FakeOp::GetContext);
        }
        return sizeof live;
    }
    static void set_context(const void *src) {
        std::memcpy(&live, src, sizeof live);
        log(FakeOp::SetContext);
    }
    static uint32_t get_pc() { return live.pc; }
    static void set_pc(uint32_t pc) {
        live.pc = pc;
        log(FakeOp::SetPc, static_cast<int>(pc));
    }
    static uint32_t get_sp() { return live.sp; }
    static void set_sp(uint32_t sp) {
        live.sp = sp;
        log(FakeOp::SetSp, static_cast<int>(sp));
    }
    static uint32_t get_register(int n) { return n >= 0 && n < 8 ? live.reg[n] : 0; }
    static void set_register(int n, uint32_t value) {
        if (n >= 0 && n < 8) live.reg[n] = value;
        log(FakeOp::SetRegister, n, static_cast<int>(value));
    }
    static void set_nmi_line(int state) {
        live.nmi = state;
        log(FakeOp::SetNmi, state);
    }
    static void set_irq_line(int line, int state) {
        if (line >= 0 && line < MAX_IRQ_LINES) {
            if (state && !live.irq[line]) live.irq_pending[line] = 1;
            live.irq[line] = state;
        }
        log(FakeOp::SetIrq, line, state);
    }
    static void set_irq_callback(IrqCallback callback) {
        acknowledge = callback;
        log(FakeOp::SetCallback);
    }
    static void internal_interrupt(int type) { log(FakeOp::InternalInterrupt, type); }
    static void set_opcode_base(uint32_t pc) { log(FakeOp::SetOpcodeBase, static_cast<int>(pc)); }

    // Register 1 is the PC, 2 the SP, 3-10 reg[0..7]; the layout shows PC and SP on one line, R0 and R1 on
    // the next.
    static const char *info(void *context, int code) {
        static char text[32];
        const FakeCpuRegisters &r =
            context != nullptr ? *static_cast<const FakeCpuRegisters *>(context) : live;
        static const char layout[] = {1, 2, static_cast<char>(0xff), 3, 4, 0};
        switch (code) {
        case CPU_INFO_NAME: return Id == 1 ? "Fake1" : "Fake2";
        case CPU_INFO_FAMILY: return "Fake CPU";
        case CPU_INFO_VERSION: return "1.0";
        case CPU_INFO_FILE: return Id == 1 ? "tests/core/fake_cpu1" : "tests/core/fake_cpu2";
        case CPU_INFO_CREDITS: return "test core";
        case CPU_INFO_REG_LAYOUT: return layout;
        case CPU_INFO_WIN_LAYOUT: return "";
        case CPU_INFO_FLAGS: return "--------";
        case 1: std::snprintf(text, sizeof text, "PC:%04X", r.pc); return text;
        case 2: std::snprintf(text, sizeof text, "SP:%04X", r.sp); return text;
        default:
            if (code >= 3 && code <= 10) {
                std::snprintf(text, sizeof text, "R%d:%08X", code - 3, r.reg[code - 3]);
                return text;
            }
            return "";
        }
    }
    static unsigned disassemble(char *buffer, uint32_t pc) {
        std::sprintf(buffer, "op%u", pc);
        return 1;
    }

    // The row as a fresh process has it; clear() puts back any slot a test changed.
    static CpuCoreOps default_ops() {
        return {
            Id,
            reset,
            exit,
            execute,
            get_context,
            set_context,
            get_pc,
            set_pc,
            get_sp,
            set_sp,
            get_register,
            set_register,
            set_nmi_line,
            set_irq_line,
            set_irq_callback,
            internal_interrupt,
            nullptr,
            nullptr,
            info,
            disassemble,
            Id == 2 ? 8 : 1,      // irq_line_count
            &icount,              // cycles_left
            Id == 2 ? 0 : -1,     // no_interrupt_code
            Id == 2 ? -1 : -1000, // irq_interrupt_code
            Id == 2 ? -1 : -2,    // nmi_interrupt_code
            nullptr,              // read_byte
            nullptr,              // write_byte
            set_opcode_base,      // set_opcode_base
            0,                    // address_shift
            Id == 2 ? 24 : 16,    // address_bits
            Id == 2 ? 1 : 0,      // big_endian
            Id == 2 ? 2 : 1,      // alignment
            Id == 2 ? 10 : 4,     // longest_instruction
            Id == 2 ? 15 : 12,    // page_bits
            Id == 2 ? 8 : 4,      // subpage_bits
            Id == 2 ? 1 : 0,      // ignored_low_bits
        };
    }
    static inline CpuCoreOps ops = default_ops();
};

using FakeZ80 = FakeCpu<1>;
using FakeM68k = FakeCpu<2>;

// Installs the fake rows at table indices 1 and 2 and clears their scripts and the log; restores the rows
// that were there before.
class FakeCpuTable {
  public:
    FakeCpuTable() : saved_{cpu_core_table[1], cpu_core_table[2]} {
        FakeZ80::clear();
        FakeM68k::clear();
        fake_cpu_log().clear();
        cpu_core_table[1] = &FakeZ80::ops;
        cpu_core_table[2] = &FakeM68k::ops;
    }
    ~FakeCpuTable() {
        cpu_core_table[1] = saved_[0];
        cpu_core_table[2] = saved_[1];
    }
    FakeCpuTable(const FakeCpuTable &) = delete;
    FakeCpuTable &operator=(const FakeCpuTable &) = delete;

  private:
    const CpuCoreOps *saved_[2];
};

// The calls of one kind, in order.
inline std::vector<FakeCall> fake_calls(FakeOp op) {
    std::vector<FakeCall> out;
    for (const FakeCall &c : fake_cpu_log())
        if (c.op == op) out.push_back(c);
    return out;
}

// The run list and the handler list, both computed at compile time from the decoder: every distinct form
// gets one handler (a template instance) in the order of its first op-code word, and the run list gives
// the handler of each run of consecutive words that share one.
#include <array>
#include <utility>

#include "cpu/m68000/m68kops.h"

namespace {

using namespace m68k;

struct Counts {
    int handlers = 0;
    int runs = 0;
};

constexpr Counts count_forms() {
    std::array<uint16_t, KEY_SPACE> seen{};
    Counts c;
    uint32_t previous = 0xffffffffu;
    for (unsigned w = 0; w < 65536; ++w) {
        const uint32_t key = form_key(decode(w));
        if (!seen[key]) seen[key] = uint16_t(++c.handlers);
        if (key != previous) ++c.runs;
        previous = key;
    }
    return c;
}
constexpr Counts COUNTS = count_forms();

struct Tables {
    std::array<uint32_t, COUNTS.handlers> keys{};
    std::array<M68000OpcodeRun, COUNTS.runs + 1> runs{}; // the last one, count 0, ends the list
};

constexpr Tables build_tables() {
    Tables t;
    std::array<uint16_t, KEY_SPACE> index{}; // handler index + 1 of each key seen
    int handlers = 0, runs = 0;
    uint32_t previous = 0xffffffffu;
    for (unsigned w = 0; w < 65536; ++w) {
        const uint32_t key = form_key(decode(w));
        if (!index[key]) {
            t.keys[handlers] = key;
            index[key] = uint16_t(++handlers);
        }
        if (key != previous) t.runs[runs++] = M68000OpcodeRun{uint32_t(index[key] - 1), 0};
        ++t.runs[runs - 1].count;
        previous = key;
    }
    return t;
}
constexpr Tables TABLES = build_tables();

template <size_t... I>
constexpr std::array<M68000Handler, sizeof...(I)> make_handlers(std::index_sequence<I...>) {
    return {&handler<TABLES.keys[I]>...};
}

constexpr std::array<M68000Handler, COUNTS.handlers> HANDLERS =
    make_handlers(std::make_index_sequence<COUNTS.handlers>{});

} // namespace

const M68000Handler *const m68000_handlers = HANDLERS.data();
const uint32_t *const m68000_handler_keys = TABLES.keys.data();
const int m68000_handler_count = COUNTS.handlers;
const M68000OpcodeRun *const m68000_opcode_runs = TABLES.runs.data();

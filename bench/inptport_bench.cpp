// The once-a-frame input-port update for the Neo Geo's input list: every row of its 16 ports rebuilt
// from the keyboard (the graphics library's key-state array, nothing held) and the joysticks, and then
// with a stand-in whose stick and buttons are held. The budget is 2 microseconds a frame. Beside it, a
// plain copy of the working list as a reference of what touching the rows costs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "../tests/dos/fake_input_host.h"
#include "driver.h"
#include "drivers/neogeo.h"
#include "inptport.h"
#include "inputcodes.h"

namespace {

std::vector<InputPort> neogeo_working_list() {
    std::vector<InputPort> rows;
    const InputPort *r = neogeo_input_ports;
    do
        rows.push_back(*r);
    while ((r++->type & IPT_KIND_MASK) != IPT_END);
    return rows;
}

void BM_UpdateNeogeoPortsIdle(benchmark::State &state) {
    std::vector<InputPort> rows = neogeo_working_list();
    InputPort *saved = active_machine->input_ports;
    active_machine->input_ports = rows.data();
    for (auto _ : state) {
        update_input_ports();
        benchmark::DoNotOptimize(read_input_port(0));
    }
    active_machine->input_ports = saved;
}

void BM_UpdateNeogeoPortsHeld(benchmark::State &state) {
    std::vector<InputPort> rows = neogeo_working_list();
    InputPort *saved = active_machine->input_ports;
    active_machine->input_ports = rows.data();
    FakeInputHost host;
    host.keys[KEY_UP] = host.keys[KEY_LEFT] = host.keys[KEY_LCTRL] = host.keys[KEY_SPACE] = true;
    host.joysticks = 2;
    host.button[1][0] = true;
    for (auto _ : state) {
        update_input_ports();
        benchmark::DoNotOptimize(read_input_port(0));
    }
    active_machine->input_ports = saved;
}

void BM_CopyNeogeoList(benchmark::State &state) {
    std::vector<InputPort> rows = neogeo_working_list();
    std::vector<InputPort> copy(rows.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), rows.data(), rows.size() * sizeof(InputPort));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_UpdateNeogeoPortsIdle);
BENCHMARK(BM_UpdateNeogeoPortsHeld);
BENCHMARK(BM_CopyNeogeoList);

} // namespace

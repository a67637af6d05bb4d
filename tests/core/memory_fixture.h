// A machine for tests of the memory system: CPUs on the fake cores with the real bus functions in their
// rows, regions the test sizes and fills, the maps the test gives, and the error log captured as text.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cpuintrf.h"
#include "errorlog.h"
#include "fake_cpu.h"
#include "log_capture.h"
#include "memory.h"
#include "test_machine.h"

// A CPU of the memory machine: the fake core of its type with its maps on a region.
inline MachineCpu memory_cpu(uint32_t type, int region, const ReadMapEntry *reads,
                             const WriteMapEntry *writes, const PortReadEntry *port_reads = nullptr,
                             const PortWriteEntry *port_writes = nullptr) {
    MachineCpu cpu = test_cpu(type, 1000000);
    cpu.memory_region = region;
    cpu.memory_read = reads;
    cpu.memory_write = writes;
    cpu.port_read = port_reads;
    cpu.port_write = port_writes;
    return cpu;
}

class MemoryMachine {
  public:
    // Row 1 is a Z80-like CPU on the 16-bit byte bus, row 2 a 68000-like CPU on the 24-bit word bus.
    MemoryMachine(std::initializer_list<MachineCpu> cpus, std::initializer_list<int> region_sizes)
        : machine_(cpus) {
        FakeZ80::ops.read_byte = bus16_read_byte;
        FakeZ80::ops.write_byte = bus16_write_byte;
        FakeZ80::ops.set_opcode_base = bus16_set_opcode_base;
        FakeM68k::ops.read_byte = bus24_read_byte;
        FakeM68k::ops.write_byte = bus24_write_byte;
        FakeM68k::ops.set_opcode_base = bus24_set_opcode_base;
        for (int k = 0; k < MAX_MEMORY_REGIONS; k++) {
            active_machine->memory_region[k] = nullptr;
            active_machine->memory_region_length[k] = 0;
        }
        int k = 0;
        for (int size : region_sizes) {
            if (size > 0) {
                active_machine->memory_region[k] = static_cast<uint8_t *>(std::malloc(size));
                for (int i = 0; i < size; i++)
                    active_machine->memory_region[k][i] = uint8_t(i * 7 + k);
                active_machine->memory_region_length[k] = size;
            }
            k++;
        }
        machine_.bind();
        cpu_init();
        active_ram_base = active_opcode_region =
            active_machine->memory_region[machine_.spec.cpu[0].memory_region];
        opcode_region_cpu = 0;
    }
    ~MemoryMachine() {
        memory_shutdown();
        for (int k = 0; k < MAX_MEMORY_REGIONS; k++) {
            std::free(active_machine->memory_region[k]);
            active_machine->memory_region[k] = nullptr;
            active_machine->memory_region_length[k] = 0;
        }
        active_ram_base = active_opcode_region = nullptr;
        cpu_set_active(-1);
    }
    // memory_init, then the memory of CPU 0 made current, as the scheduler does before a timeslice.
    int init(int cpu = 0) {
        const int ok = memory_init();
        if (ok) use(cpu);
        return ok;
    }
    void use(int cpu) {
        cpu_set_active(cpu);
        memory_set_context(cpu);
    }
    uint8_t *region(int k) { return active_machine->memory_region[k]; }
    int length(int k) { return active_machine->memory_region_length[k]; }
    // The byte the region was filled with at offset i.
    static uint8_t fill(int k, int i) { return uint8_t(i * 7 + k); }

  private:
    FakeCpuTable table_;
    TestMachine machine_;
};

// Handlers that record their calls, distinct per N so that each takes its own element.
struct HandlerCall {
    int id;
    uint32_t offset;
    uint32_t data;
};
inline std::vector<HandlerCall> &handler_calls() {
    static std::vector<HandlerCall> calls;
    return calls;
}
template <int N> uint32_t probe_read(uint32_t offset) {
    handler_calls().push_back({N, offset, 0});
    return 0x70000u | 0xA500u | N; // bits above 16 that no bus may pass on
}
template <int N> void probe_write(uint32_t offset, uint32_t data) {
    handler_calls().push_back({N, offset, data});
}

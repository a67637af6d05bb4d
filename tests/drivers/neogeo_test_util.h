// Shared set-up of the Neo Geo driver tests: a running game and its regions in the one ActiveMachine,
// restored afterwards, and a capture of the error log.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver.h"
#include "drivers/neogeo.h"
#include "drivers/neogeo_idle.h"
#include "errorlog.h"
#include "inptport.h"

// A working copy of a game's input list for the one ActiveMachine, with the ports rebuilt from it as at a
// vblank with nothing pressed.
class IdleInputPorts {
  public:
    explicit IdleInputPorts(const InputPort *list) {
        if (list == nullptr) return;
        do
            rows_.push_back(*list);
        while ((list++->type & IPT_KIND_MASK) != IPT_END);
        active_machine->input_ports = rows_.data();
        update_input_ports();
    }

  private:
    std::vector<InputPort> rows_;
};

class ErrorLogCapture {
  public:
    ErrorLogCapture() : file_(std::tmpfile()) { error_log = file_; }
    ~ErrorLogCapture() {
        error_log = nullptr;
        std::fclose(file_);
    }
    std::string text() {
        std::fflush(file_);
        std::rewind(file_);
        std::string all;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, file_) != nullptr)
            all += buffer;
        std::fseek(file_, 0, SEEK_END);
        return all;
    }
    void clear() {
        std::fclose(file_);
        file_ = std::tmpfile();
        error_log = file_;
    }

  private:
    FILE *file_;
};

// Regions owned by the test, handed to the one ActiveMachine for its lifetime.
class NeogeoRegions {
  public:
    explicit NeogeoRegions(const GameEntry *game) {
        saved_machine_ = *active_machine;
        saved_game_ = current_game;
        for (int i = 0; i < MAX_MEMORY_REGIONS; i++) {
            active_machine->memory_region[i] = nullptr;
            active_machine->memory_region_length[i] = 0;
        }
        active_machine->input_ports = nullptr;
        active_machine->game = game;
        current_game = game;
        idle_ports_.emplace_back(game != nullptr ? game->input_ports : nullptr);
    }
    ~NeogeoRegions() {
        *active_machine = saved_machine_;
        current_game = saved_game_;
    }
    uint8_t *make(int n, size_t size, uint8_t fill = 0) {
        blocks_[n].assign(size, fill);
        active_machine->memory_region[n] = blocks_[n].data();
        active_machine->memory_region_length[n] = static_cast<int>(size);
        return blocks_[n].data();
    }
    void remove(int n) {
        blocks_[n].clear();
        active_machine->memory_region[n] = nullptr;
        active_machine->memory_region_length[n] = 0;
    }

  private:
    ActiveMachine saved_machine_;
    const GameEntry *saved_game_;
    std::vector<uint8_t> blocks_[MAX_MEMORY_REGIONS];
    std::vector<IdleInputPorts> idle_ports_; // built after the machine is saved, so restored after it
};

inline uint16_t host_word(const uint8_t *base, uint32_t offset) {
    uint16_t w;
    std::memcpy(&w, base + offset, 2);
    return w;
}

inline const GameEntry *neogeo_game(const char *name) {
    for (int i = 0; game_list[i] != nullptr; i++)
        if (std::strcmp(game_list[i]->name, name) == 0) return game_list[i];
    return nullptr;
}

// The idle table's row of a game for a CPU (0 the 68000, 1 the Z80), or NULL.
inline const IdleSkip *idle_row_of(const char *game, int cpu) {
    for (int i = 0; i < neogeo_idle_skip_count; i++)
        if (std::strcmp(neogeo_idle_skips[i].game, game) == 0 && neogeo_idle_skips[i].cpu == cpu)
            return &neogeo_idle_skips[i];
    return nullptr;
}

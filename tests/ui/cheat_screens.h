// What the tests of the cheat screens share: a screen, a keyboard whose queue a test fills with the keys a
// modal screen reads, and readers of the texts the screens draw.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../core/memory_fixture.h"
#include "inputcodes.h"
#include "machine.h"
#include "scripted_keyboard.h"
#include "ui_screen.h"

class CheatScreens : public ::testing::Test {
  protected:
    UiScreen screen{320, 224};
    ScriptedKeyboard keyboard;

    // The keys the screens read, then enough ESC to leave whatever screen is still open.
    void keys(std::vector<int> sequence) {
        keyboard.base.key_queue = std::move(sequence);
        for (int i = 0; i < 8; i++)
            keyboard.base.key_queue.push_back(KEY_ESC);
    }
    int line_height() const { return active_machine->ui_char_height; }
    int columns() const { return screen.area_width() / active_machine->ui_char_width; }
    // Whether the line at y shows the text centred, as the cheat screens draw their texts.
    bool centred_at(const std::string &text, int y, int color = UI_COLOR_NORMAL) const {
        const int x = (screen.area_width() - int(text.size()) * active_machine->ui_char_width) / 2;
        return screen.glyph_at(x, y, color) == text[0] &&
               screen.text_at(x, y, int(text.size()), color) == text;
    }
    bool on_message_line(const std::string &text) const {
        return centred_at(text, screen.area_height() - 2 * line_height());
    }
    // Whether some line of the screen shows the text centred.
    bool shows(const std::string &text, int color = UI_COLOR_NORMAL) const {
        for (int y = 0; y + line_height() <= screen.area_height(); y++)
            if (centred_at(text, y, color)) return true;
        return false;
    }
    // What `probe` answered each time a key was read, that is after each key of the script.
    const std::vector<bool> &record(std::function<bool()> probe) {
        seen_.clear();
        keyboard.before_read = [this, probe] { seen_.push_back(probe()); };
        return seen_;
    }

  private:
    std::vector<bool> seen_;
};

// A machine of a CPU on the 16-bit bus (CPU 0) and one on the 24-bit bus (CPU 1), with nothing mapped:
// for what depends on a CPU's address width alone.
struct TwoBuses {
    static inline const ReadMapEntry no_reads[] = {{MAP_END}};
    static inline const WriteMapEntry no_writes[] = {{MAP_END}};
    MemoryMachine machine{
        {memory_cpu(CPU_Z80, 0, no_reads, no_writes), memory_cpu(CPU_68000, 1, no_reads, no_writes)},
        {0x100, 0x100}};
};

// Autofire and combos. Both step tables hold every combo at the same indices; a combo is a run of
// active-low controller words ended by 0xFFFF, played one word a frame over the whole port word. The loader
// keeps every write inside the tables: a combo that does not fit, or a word longer than a file may hold,
// is refused with a message.
#include "drivers/neogeo_combo.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "drivers/neogeo.h"
#include "inptport.h"
#include "osdepend.h"

// Combo 5-8 take bits 12-15: the board reads only bits 0-7 of the controller ports and Combo 1-4 use 8-11.
const uint16_t button_mask_table[22] = {0x30,  0xc0,  0x50,   0xa0,   0x90,   0x60,  0x70,  0xf0,
                                        0xe0,  0x05,  0x09,   0x0a,   0x06,   0x00,  0x100, 0x200,
                                        0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000};

uint16_t combo_steps_facing_right[COMBO_TABLE_STEPS];
uint16_t combo_steps_facing_left[COMBO_TABLE_STEPS];

namespace {

// AutofireComboState
int frame_counter;
int delay;
uint16_t toggles[2][4];
uint8_t autofire[4];
uint8_t combo[4];
uint16_t starts[COMBO_MAX];
int position[2];
const uint16_t *step_table[2] = {combo_steps_facing_right, combo_steps_facing_left};

// The loader's state.
int combo_repeat;
int combo_write_index;

constexpr int SETTING_PORT = 7;   // Button 5-8 settings: ports 7-10
constexpr int AUTOFIRE_PORT = 11; // autofire A-D: ports 11-14
constexpr int DELAY_PORT = 15;
constexpr int BUTTON5_ROW[2] = {9, 22}; // the players' Button 5 rows, counted from the list's first row
constexpr int LEFT_ROW_P1 = 2;          // counted over the rows that are not PORT_START rows
constexpr int RIGHT_ROW_P2 = 15;
constexpr int BUTTON5_PRESSED_ROW[2] = {8, 20};

struct Word {
    const char *name;
    uint16_t right, left;
};
constexpr Word directions[] = {
    {"b", 0xfffb, 0xfff7},  {"f", 0xfff7, 0xfffb},  {"u", 0xfffe, 0xfffe},  {"d", 0xfffd, 0xfffd},
    {"ub", 0xfffa, 0xfff6}, {"uf", 0xfff6, 0xfffa}, {"db", 0xfff9, 0xfff5}, {"df", 0xfff5, 0xfff9},
    {"n", 0x00ff, 0x00ff},  {"A", 0xffef, 0xffef},  {"B", 0xffdf, 0xffdf},  {"C", 0xffbf, 0xffbf},
    {"D", 0xff7f, 0xff7f},
};
struct Motion {
    const char *name;
    const char *steps[5];
};
constexpr Motion motions[] = {
    {"qcf", {"d", "df", "f"}},
    {"qcb", {"d", "db", "b"}},
    {"hcf", {"b", "db", "d", "df", "f"}},
    {"hcb", {"f", "df", "d", "db", "b"}},
    {"dp", {"f", "d", "df"}},
    {"rdp", {"b", "d", "db"}},
};

// The decimal number a word starts with (as atoi reads it), kept within int.
int leading_number(const std::string &w) {
    return static_cast<int>(std::clamp(std::strtol(w.c_str(), nullptr, 10), -0x7fffffffL, 0x7fffffffL));
}

const Word *direction(const std::string &name) {
    for (const Word &w : directions)
        if (name == w.name) return &w;
    return nullptr;
}

// The file as fscanf would walk it: words, numbers and the rest of a line.
class ComboReader {
  public:
    explicit ComboReader(std::string text) : text_(std::move(text)) {}
    bool at_end() const { return at_ >= text_.size(); }
    // The next blank-separated word, or false at the end of the file.
    bool word(std::string &out) {
        skip_blanks();
        if (at_end()) return false;
        size_t from = at_;
        while (!at_end() && !std::isspace(static_cast<unsigned char>(text_[at_])))
            at_++;
        out = text_.substr(from, at_ - from);
        return true;
    }
    // A decimal number; nothing is taken when none stands next.
    bool number(int &out) {
        skip_blanks();
        const char *from = text_.c_str() + at_;
        char *end;
        long v = std::strtol(from, &end, 10);
        if (end == from) return false;
        at_ += size_t(end - from);
        out = static_cast<int>(std::clamp(v, -0x7fffffffL, 0x7fffffffL));
        return true;
    }
    // What is left of the line, up to `most` characters and its line end.
    void rest_of_line(size_t most) {
        for (size_t n = 0; n < most && !at_end(); n++)
            if (text_[at_++] == '\n') return;
    }

  private:
    void skip_blanks() {
        while (!at_end() && std::isspace(static_cast<unsigned char>(text_[at_])))
            at_++;
    }
    std::string text_;
    size_t at_ = 0;
};

class ComboLoader {
  public:
    ComboLoader(const char *path, std::string text) : path_(path), in_(std::move(text)) {}

    int load() {
        in_.number(combo_repeat);
        std::string w;
        bool after_plus = false;
        while (count_ < COMBO_MAX && in_.word(w)) {
            if (w.size() > size_t(COMBO_WORD_MAX)) {
                std::printf("%s: word \"%.9s...\" is longer than %d characters, ignored\n", path_, w.c_str(),
                            COMBO_WORD_MAX);
                after_plus = false;
                continue;
            }
            if (!take(w, after_plus)) {
                refuse_combo();
                break;
            }
            after_plus = w == "+" && !after_plus;
        }
        return count_;
    }

  private:
    // One word; false when its steps do not fit in the tables.
    bool take(const std::string &w, bool after_plus) {
        if (!after_plus) {
            if (const Word *d = direction(w)) return put(d->right, d->left);
            if (w == "+") {
                // Back over the last R steps, never before the combo's own start.
                combo_write_index = std::max(combo_start_, combo_write_index - std::max(combo_repeat, 0));
                return true;
            }
        } else if (w.size() == 1 && w[0] >= 'A' && w[0] <= 'D') {
            // Pressed together with the steps just moved back over.
            const uint16_t bit = static_cast<uint16_t>(NEOGEO_IN_A << (w[0] - 'A'));
            if (!fits(combo_repeat)) return false;
            for (int i = 0; i < combo_repeat; i++, combo_write_index++) {
                combo_steps_facing_right[combo_write_index] &= static_cast<uint16_t>(~bit);
                combo_steps_facing_left[combo_write_index] &= static_cast<uint16_t>(~bit);
            }
            return true;
        }
        for (const Motion &m : motions) {
            if (w != m.name) continue;
            for (const char *step : m.steps)
                if (step != nullptr && !put(direction(step)->right, direction(step)->left)) return false;
            return true;
        }
        if (strcasecmp(w.c_str(), "end") == 0) return end_combo();
        if (const int r = leading_number(w); r > 0) combo_repeat = r;
        return true;
    }

    bool fits(int64_t steps) const { return steps <= 0 || combo_write_index + steps <= COMBO_TABLE_STEPS; }

    bool put(uint16_t right, uint16_t left) {
        if (combo_repeat <= 0) return true;
        // Room for the steps and the end mark that must follow them.
        if (!fits(int64_t(combo_repeat) + 1)) return false;
        std::fill_n(combo_steps_facing_right + combo_write_index, combo_repeat, right);
        std::fill_n(combo_steps_facing_left + combo_write_index, combo_repeat, left);
        combo_write_index += combo_repeat;
        return true;
    }

    bool end_combo() {
        if (!fits(1)) return false;
        combo_steps_facing_right[combo_write_index] = 0xffff;
        combo_steps_facing_left[combo_write_index] = 0xffff;
        combo_write_index++;
        in_.rest_of_line(COMBO_WORD_MAX);
        starts[count_++] = static_cast<uint16_t>(combo_start_);
        combo_start_ = combo_write_index;
        if (!in_.at_end()) in_.number(combo_repeat);
        return true;
    }

    // The combo being written does not fit: it is cleared and loading stops with the combos before it.
    void refuse_combo() {
        std::printf("%s: combo %d needs more than the %d steps the tables hold, not loaded\n", path_,
                    count_ + 1, COMBO_TABLE_STEPS);
        std::fill(combo_steps_facing_right + combo_start_, combo_steps_facing_right + COMBO_TABLE_STEPS,
                  0xffff);
        std::fill(combo_steps_facing_left + combo_start_, combo_steps_facing_left + COMBO_TABLE_STEPS,
                  0xffff);
        combo_write_index = combo_start_;
    }

    const char *path_;
    ComboReader in_;
    int count_ = 0;
    int combo_start_ = 0;
};

// The list's row `n` counted from its first row, or NULL when the list is shorter.
InputPort *port_row(int n) {
    InputPort *row = active_machine != nullptr ? active_machine->input_ports : nullptr;
    if (row == nullptr) return nullptr;
    for (int i = 0; i < n; i++, row++)
        if ((row->type & 0xff) == IPT_END) return nullptr;
    return (row->type & 0xff) == IPT_END ? nullptr : row;
}

} // namespace

std::string combo_file_path() {
    std::filesystem::path path(neogeo_options.combopath != nullptr ? neogeo_options.combopath : "");
    path /= std::string(active_machine->game->name) + ".cmb";
    return path.string();
}

int load_combo_file(const char *path) {
    std::fill_n(combo_steps_facing_right, COMBO_TABLE_STEPS, 0xffff);
    std::fill_n(combo_steps_facing_left, COMBO_TABLE_STEPS, 0xffff);
    std::fill_n(starts, COMBO_MAX, 0);
    combo_write_index = 0;
    combo_repeat = 0;
    FILE *file = osd_fopen_regular(path, "r");
    if (file == nullptr) return 0;
    std::string text;
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;)
        text.append(block, n);
    std::fclose(file);
    return ComboLoader(path, std::move(text)).load();
}

void apply_clock_option() {
    current_spec->cpu[0].cpu_clock = neogeo_options.clock * 1000000;
}

void apply_force16_option() {
    if (neogeo_options.force16) current_spec->video_attributes |= VIDEO_NEEDS_16BIT;
}

void load_combos_and_options() {
    std::printf("Combos loaded : %d\n", load_combo_file(combo_file_path().c_str()));
    apply_force16_option();
    apply_clock_option();
}

void set_button_mask(int setting_port, int row) {
    InputPort *r = port_row(row);
    const int setting = neogeo_input_port(setting_port) & 0x1f;
    // Settings beyond the table press nothing.
    if (r != nullptr) r->mask = setting < int(std::size(button_mask_table)) ? button_mask_table[setting] : 0;
}

void read_autofire_combo_settings() {
    for (int i = 0; i < 4; i++) {
        const int v = neogeo_input_port(SETTING_PORT + i) & 0x1f;
        combo[i] = static_cast<uint8_t>(v > 13 && v - 13 <= COMBO_MAX ? v - 13 : 0);
        autofire[i] = static_cast<uint8_t>(neogeo_input_port(AUTOFIRE_PORT + i));
    }
    delay = neogeo_input_port(DELAY_PORT) & 0xf;
    for (int i = 0; i < 4; i++)
        for (int player = 0; player < 2; player++)
            set_button_mask(SETTING_PORT + i, BUTTON5_ROW[player] + i);
}

void apply_autofire(uint16_t *values) {
    if (++frame_counter < delay) return;
    frame_counter = 0;
    for (int player = 0; player < 2; player++)
        for (int b = 0; b < 4; b++) {
            const uint16_t bit = static_cast<uint16_t>(NEOGEO_IN_A << b);
            if (!autofire[b] || (values[player] & bit)) continue;
            toggles[player][b] = toggles[player][b] == 0 ? 1 : 0;
            if (toggles[player][b] != 1) values[player] |= bit;
        }
}

void play_combo(uint16_t *values, const uint8_t *pressed) {
    for (int player = 0; player < 2; player++) {
        bool started = false;
        if (position[player] == 0) {
            for (int i = 0; i < 4 && !started; i++) {
                const int c = combo[i];
                if (!pressed[BUTTON5_PRESSED_ROW[player] + i] || c == 0) continue;
                position[player] = starts[c - 1];
                started = true;
                // Player 1 faces left while holding left; player 2 faces right while holding right.
                const bool left = player == 0 ? pressed[LEFT_ROW_P1] : !pressed[RIGHT_ROW_P2];
                step_table[player] = left ? combo_steps_facing_left : combo_steps_facing_right;
            }
        }
        if (position[player] == 0 && !started) continue;
        values[player] = step_table[player][position[player]];
        position[player]++;
        if (position[player] >= COMBO_TABLE_STEPS || step_table[player][position[player]] == 0xffff)
            position[player] = 0;
    }
}

void stop_combos() {
    position[0] = position[1] = 0;
}

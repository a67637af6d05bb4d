// Input settings files and input recordings. A settings file is read whole and taken only as far as it
// agrees with the game: a file written for other rows, or damaged, can change the settings of rows that
// match the game's own (keys, joysticks, DIP settings, toggles, analog settings) but never a row's kind,
// mask or the shape of the list. Owns the playback's end-of-recording state.
#include "inputcfg.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "driver.h"
#include "inptport.h"
#include "machine.h"
#include "osdepend.h"

namespace {

bool playback_ended = false;

// Settings files are small; read to the end in pieces (a stream does not know its size).
std::vector<uint8_t> read_whole(OsdFile *file) {
    std::vector<uint8_t> data;
    uint8_t piece[4096];
    int got;
    while ((got = osd_fread(file, piece, int(sizeof piece))) > 0)
        data.insert(data.end(), piece, piece + got);
    return data;
}

// Reads big-endian numbers; a read past the end fails and leaves the cursor at the end.
struct Reader {
    const std::vector<uint8_t> &data;
    size_t pos = 0;
    bool take(size_t n) {
        if (data.size() - pos < n) {
            pos = data.size();
            return false;
        }
        pos += n;
        return true;
    }
    bool u16(uint16_t &v) {
        if (!take(2)) return false;
        v = static_cast<uint16_t>(data[pos - 2] << 8 | data[pos - 1]);
        return true;
    }
    bool u32(uint32_t &v) {
        if (!take(4)) return false;
        v = uint32_t(data[pos - 4]) << 24 | uint32_t(data[pos - 3]) << 16 | uint32_t(data[pos - 2]) << 8 |
            data[pos - 1];
        return true;
    }
    bool signature(const char (&sig)[8]) { return take(8) && std::memcmp(&data[pos - 8], sig, 8) == 0; }
};

struct Record {
    uint32_t type;
    uint16_t mask, default_value, key, joystick;
};

bool read_record(Reader &in, Record &r) {
    return in.u32(r.type) && in.u16(r.mask) && in.u16(r.default_value) && in.u16(r.key) && in.u16(r.joystick);
}

void put16(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void put32(std::vector<uint8_t> &out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v >> 16));
    put16(out, static_cast<uint16_t>(v));
}

void put_row(std::vector<uint8_t> &out, const InputPort &row) {
    put32(out, row.type);
    put16(out, row.mask);
    put16(out, row.default_value);
    put16(out, row.key);
    put16(out, row.joystick);
}

bool is_extension(uint32_t type) {
    return (type & IPT_KIND_MASK) == IPT_EXTENSION;
}

// An extension row's type above its kind holds the analog settings, which the user may change.
bool same_type(uint32_t stored, uint32_t row) {
    return is_extension(row) ? (stored & IPT_KIND_MASK) == (row & IPT_KIND_MASK) : stored == row;
}

int own_row_count(const InputPort *rows) {
    int n = 0;
    while ((rows[n].type & IPT_KIND_MASK) != IPT_END)
        n++;
    return n;
}

void write_file(OsdFile *file, const std::vector<uint8_t> &out) {
    osd_fwrite(file, out.data(), static_cast<int>(out.size()));
    osd_fclose(file);
}

// The stored own rows must be the game's rows as defined, or the file is for another list.
bool own_rows_match(Reader &in, const InputPort *own, int count) {
    for (int i = 0; i < count; i++) {
        Record r;
        if (!read_record(in, r)) return false;
        if (!same_type(r.type, own[i].type) || r.mask != own[i].mask || r.key != own[i].key) return false;
    }
    return true;
}

// The working rows' settings; false when the file ended first.
bool read_working_rows(Reader &in, InputPort *working) {
    for (InputPort *row = working; (row->type & IPT_KIND_MASK) != IPT_END; row++) {
        Record r;
        if (!read_record(in, r)) return false;
        if (!same_type(r.type, row->type)) continue;
        if (r.mask != row->mask) {
            // A driver may rewrite a row's mask while the game runs (the Neo Geo's Button 5-8 rows follow
            // their settings), so the saved mask need not be the list's: the user's codes still belong to
            // the row, but nothing else of a record whose mask differs is taken.
            row->key = r.key;
            row->joystick = r.joystick;
            continue;
        }
        row->type = r.type;
        row->default_value = r.default_value;
        row->key = r.key;
        row->joystick = r.joystick;
    }
    return true;
}

void read_counters(Reader &in) {
    for (int i = 0; i < COIN_SLOTS; i++) {
        coin_lockout[i] = 0;
        coin_latch[i] = 0;
        coin_count[i] = 0;
    }
    tickets_dispensed = 0;
    for (uint32_t &count : coin_count)
        if (!in.u32(count)) return;
    in.u32(tickets_dispensed);
}

} // namespace

void load_default_keys() {
    OsdFile *file = osd_fopen("default", nullptr, OSD_FILE_CONFIG, 0);
    if (file == nullptr) return;
    std::vector<uint8_t> data = read_whole(file);
    osd_fclose(file);
    Reader in{data};
    if (!in.signature(DEFAULT_KEYS_SIGNATURE)) return;
    uint32_t type;
    uint16_t key, joystick;
    while (in.u32(type) && in.u16(key) && in.u16(joystick)) {
        for (int i = 0; i < INPUT_KEY_DEFAULT_ROWS; i++) {
            if (input_key_defaults[i].type != type) continue;
            input_key_defaults[i].key = key;
            input_key_defaults[i].joystick = joystick;
        }
    }
}

void save_default_keys() {
    OsdFile *file = osd_fopen("default", nullptr, OSD_FILE_CONFIG, 1);
    if (file == nullptr) return;
    std::vector<uint8_t> out(DEFAULT_KEYS_SIGNATURE, DEFAULT_KEYS_SIGNATURE + 8);
    for (int i = 0; (input_key_defaults[i].type & IPT_KIND_MASK) != IPT_END; i++) {
        put32(out, input_key_defaults[i].type);
        put16(out, input_key_defaults[i].key);
        put16(out, input_key_defaults[i].joystick);
    }
    write_file(file, out);
}

int input_settings_load() {
    playback_ended = false;
    load_default_keys();
    const InputPort *own = current_game->input_ports;
    InputPort *working = active_machine->input_ports;
    // A game without input rows has its file too: its presence is what tells a returning user's run from a
    // first one.
    OsdFile *file = osd_fopen(current_game->name, nullptr, OSD_FILE_CONFIG, 0);
    int found = file != nullptr ? 1 : 0;
    if (file != nullptr) {
        std::vector<uint8_t> data = read_whole(file);
        osd_fclose(file);
        Reader in{data};
        uint32_t count = 0;
        int rows = own != nullptr ? own_row_count(own) : 0;
        if (in.signature(GAME_SETTINGS_SIGNATURE) && in.u32(count) && count == uint32_t(rows) &&
            own_rows_match(in, own, rows) && working != nullptr && read_working_rows(in, working))
            read_counters(in);
    }
    forget_input_presses();
    reset_analog_inputs();
    update_input_ports();
    return found;
}

void input_settings_save() {
    save_default_keys();
    const InputPort *own = current_game->input_ports;
    const InputPort *working = active_machine->input_ports;
    OsdFile *file = osd_fopen(current_game->name, nullptr, OSD_FILE_CONFIG, 1);
    if (file == nullptr) return;
    std::vector<uint8_t> out(GAME_SETTINGS_SIGNATURE, GAME_SETTINGS_SIGNATURE + 8);
    int rows = own != nullptr ? own_row_count(own) : 0;
    put32(out, static_cast<uint32_t>(rows));
    for (int i = 0; i < rows; i++)
        put_row(out, own[i]);
    for (const InputPort *row = working; row != nullptr && (row->type & IPT_KIND_MASK) != IPT_END; row++)
        put_row(out, *row);
    for (uint32_t count : coin_count)
        put32(out, count);
    put32(out, tickets_dispensed);
    write_file(file, out);
}

void input_log_ports(uint16_t *values, int count) {
    uint8_t bytes[2 * MAX_INPUT_PORTS];
    if (input_playback_file != nullptr) {
        if (playback_ended) return;
        int got = osd_fread(input_playback_file, bytes, 2 * count);
        for (int i = 0; i < got / 2; i++)
            values[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
        if (got < 2 * count) {
            // The live controls take over from here; the file is not read again.
            playback_ended = true;
            std::printf("The input recording has ended; the controls are live from here on\n");
            std::fflush(stdout); // the run goes on: the user sees it now, not at the end
        }
    } else if (input_record_file != nullptr) {
        for (int i = 0; i < count; i++) {
            bytes[2 * i] = static_cast<uint8_t>(values[i] >> 8);
            bytes[2 * i + 1] = static_cast<uint8_t>(values[i]);
        }
        osd_fwrite(input_record_file, bytes, 2 * count);
    }
}

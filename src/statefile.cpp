// Text state files: writing sections and name=value lines, and reading a section's variables back into a
// list from which the typed getters copy.
#include "statefile.h"

#include <strings.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "errorlog.h"
#include "osdepend.h"

namespace {

// One read of a header or a line: a longer line is refused.
constexpr int LINE_BYTES = 256;

// Returns null when the file layer can't open the file. Otherwise the caller owns the result and
// gives it back through state_close, which closes the file and frees the variables with it.
StateFile *open_state(const char *name, int write) {
    // The state file's name stands where the file layer takes the game's name: it builds "<name>.sta".
    OsdFile *f = osd_fopen(name, nullptr, OSD_FILE_STATE, write);
    if (f == nullptr) return nullptr;
    // The empty braces zero the plain fields, so a fresh state has no current section, no
    // variables and a read position of 0. switch_section and state_load_section both rely on that
    // start.
    auto *file = new StateFile{};
    file->file = f;
    return file;
}

void switch_section(StateFile *file, const char *module, int instance) {
    // Only the latest section is remembered, and names are compared here with case. Saving to A,
    // then B, then A again writes a second header for A.
    if (file->has_section && file->module == module && file->instance == instance) return;
    if (file->has_section) emit(file, "\n");
    emit(file, "[%s.%d]\n", module, instance);
    file->module = module;
    file->instance = instance;
    file->has_section = true;
}

// Few values go on one line; more go on lines of at most that many, each with the index of its first.
template <typename T>
void save_values(StateFile *file, const char *module, int instance, const char *name, const T *values,
                 unsigned count) {
    // Sixteen bytes of data fit on a line: 16 values of one byte, 8 of two bytes or 4 of four
    // bytes.
    constexpr unsigned per_line = 16 / sizeof(T);
    // Values are padded to their full width because the reader derives a variable's width from the
    // digits of its first value. A 16-bit 5 must appear as "0005"; as "5" it would be read back as
    // one byte.
    constexpr int digits = 2 * sizeof(T);
    switch_section(file, module, instance);
    // A count of 0 also comes this way and writes a bare "name=".
    if (count <= per_line) {
        emit(file, "%s=", name);
        for (unsigned i = 0; i < count; i++)
            emit(file, i + 1 < count ? "%0*X " : "%0*X", digits, unsigned(values[i]));
        emit(file, "\n");
        return;
    }
    for (unsigned i = 0; i < count; i++) {
        // The index is hexadecimal, like the values. Twenty bytes give a line "name.0000=" with 16
        // values and a line "name.0010=" with the other 4.
        if (i % per_line == 0) emit(file, "%s.%04X=", name, i);
        // Values are separated by blanks; a full line and the last, partly filled one end in a line end.
        const bool line_ends = i % per_line == per_line - 1 || i + 1 == count;
        emit(file, line_ends ? "%0*X\n" : "%0*X ", digits, unsigned(values[i]));
    }
}

// Variables of earlier sections stay in the list until they are freed, so the section number must
// match as well as the name. Case is ignored, and the first match in reading order wins.
StateVariable *find_variable(StateFile *file, const char *name) {
    for (StateVariable *v = file->variables; v != nullptr; v = v->next)
        if (v->section == file->section && strcasecmp(v->name, name) == 0) return v;
    return nullptr;
}

bool append_value(StateVariable *v, uint32_t value) {
    // The width must be set before this call. One growth step is enough, since a value takes at
    // most 4 bytes and a step adds 64.
    if ((v->count + 1) * v->width > v->allocated) {
        auto *grown = static_cast<uint8_t *>(std::realloc(v->values, v->allocated + 64));
        // On failure the old block is still held by the variable, so state_free_variables releases
        // it later.
        if (grown == nullptr) return false;
        v->values = grown;
        v->allocated += 64;
    }
    uint8_t *at = v->values + v->count * v->width;
    if (v->width == 1) {
        *at = uint8_t(value);
    } else if (v->width == 2) {
        // Values are stored in the machine's own byte order, which lets load_values copy them
        // straight into the caller's array.
        const uint16_t half = uint16_t(value);
        std::memcpy(at, &half, 2);
    } else {
        std::memcpy(at, &value, 4);
    }
    v->count++;
    return true;
}

// The width of a new variable follows from its first value's digits: two per byte.
unsigned width_from_digits(int digits) {
    if (digits <= 2) return 1;
    if (digits <= 4) return 2;
    return 4;
}

// Reads the values of one line into the variable; false only when memory ran out.
bool read_values(StateVariable *v, const char *text) {
    const char *p = text;
    while (*p != '\0') {
        if (*p == ' ' || *p == '\t') {
            p++;
            continue;
        }
        // A character that is neither blank nor a hex digit ends the line's values without an
        // error; those read before it are kept.
        if (!std::isxdigit(static_cast<unsigned char>(*p))) break;
        uint32_t value = 0;
        int digits = 0;
        for (; std::isxdigit(static_cast<unsigned char>(*p)); p++, digits++) {
            const int c = std::tolower(static_cast<unsigned char>(*p));
            // Each digit moves the earlier ones up by four bits: "1F" gives 1, then 1 * 16 + 15 =
            // 31. Past eight digits the topmost ones drop out.
            value = value << 4 | uint32_t(c <= '9' ? c - '0' : c - 'a' + 10);
        }
        // Only the first value sets the width. Later values and continuation lines keep it, so
        // "00FF" makes the whole variable two bytes wide.
        if (v->width == 0) v->width = width_from_digits(digits);
        if (!append_value(v, value)) return false;
    }
    return true;
}

// The buffer needs LINE_BYTES + 1 bytes, one for the terminator. A failed seek, a failed read and
// the end of the file all return 0.
int read_at(StateFile *file, int position, char *buffer) {
    if (osd_fseek(file->file, position, SEEK_SET) != 0) return 0;
    const int n = osd_fread(file->file, buffer, LINE_BYTES);
    buffer[n > 0 ? n : 0] = '\0';
    return n > 0 ? n : 0;
}

// Past a line end: up to one "\r" and one "\n".
int skip_line_end(const char *text, int at, int length) {
    // Both tests are bounded by the length. If "\r" is the last byte read, its "\n" starts the
    // next read and passes there as an empty line.
    if (at < length && text[at] == '\r') at++;
    if (at < length && text[at] == '\n') at++;
    return at;
}

// Handles one line of a section; false ends the section.
bool read_line(StateFile *file, char *line, const char *header) {
    if (line[0] == '\0' || line[0] == '#' || line[0] == ';') return true;
    if (line[0] == '[') return false;
    char *equals = std::strchr(line, '=');
    if (equals == nullptr) {
        logerror("state_load_section: Line contains no '=' character\n");
        return false;
    }
    *equals = '\0';
    unsigned index = 0;
    if (char *dot = std::strchr(line, '.')) {
        *dot = '\0';
        // The writer's first line carries index 0000, so it starts a new variable just as a line
        // without an index does. On other lines the index only marks a continuation; values are
        // appended in reading order.
        index = unsigned(std::strtoul(dot + 1, nullptr, 16));
    }
    StateVariable *v = nullptr;
    if (index != 0) {
        v = find_variable(file, line);
        if (v == nullptr) {
            logerror("state_load_section: Invalid variable continuation found '%s.%04X'\n", line, index);
            return false;
        }
    } else {
        // Zeroed memory gives width 0, count 0 and no storage, the state in which read_values and
        // append_value expect a new variable.
        v = static_cast<StateVariable *>(std::calloc(1, sizeof(StateVariable)));
        char *name = v != nullptr ? strdup(line) : nullptr;
        if (name == nullptr) {
            std::free(v);
            logerror("state_load_section: Out of memory while reading '%s'\n", header);
            return false;
        }
        v->name = name;
        v->section = file->section;
        StateVariable **tail = &file->variables;
        while (*tail != nullptr)
            tail = &(*tail)->next;
        *tail = v;
    }
    // The variable is already in the list here, so after a failure it stays there with the values
    // read so far and is freed with the others.
    if (!read_values(v, equals + 1)) {
        logerror("state_load_section: Out of memory while reading '%s'\n", header);
        return false;
    }
    return true;
}

template <typename T>
void load_values(StateFile *file, const char *function, const char *space, const char *module, int instance,
                 const char *name, T *values, unsigned count) {
    state_load_section(file, module, instance);
    const StateVariable *v = file->has_section ? find_variable(file, name) : nullptr;
    // A missing section and a missing variable end alike: the message is logged and the caller's
    // whole array is zeroed.
    if (v == nullptr) {
        logerror("%s: variable%s'%s' not found in section [%s.%d]\n", function, space, name, module,
                 instance);
        std::memset(values, 0, count * sizeof(T));
        return;
    }
    // Values are taken in the getter's own width; never more than the variable holds.
    const unsigned stored = v->count * v->width / sizeof(T);
    // Four stored bytes read through a 16-bit getter count as 4 * 1 / 2 = 2 values. Elements
    // beyond the stored ones keep what the caller had in them.
    const unsigned n = count < stored ? count : stored;
    // A variable without values has no storage, so the copy is skipped.
    if (n != 0) std::memcpy(values, v->values, n * sizeof(T));
}

} // namespace

StateFile *state_create(const char *name) {
    return open_state(name, 1);
}

StateFile *state_open(const char *name) {
    return open_state(name, 0);
}

// The current section stays current, so a later getter for it finds nothing and does not read it
// again.
void state_free_variables(StateFile *file) {
    StateVariable *v = file->variables;
    while (v != nullptr) {
        StateVariable *next = v->next;
        std::free(v->name);
        std::free(v->values);
        std::free(v);
        v = next;
    }
    file->variables = nullptr;
}

void state_close(StateFile *file) {
    if (file == nullptr) return;
    state_free_variables(file);
    osd_fclose(file->file);
    delete file;
}

void emit(StateFile *file, const char *format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length < 0) return;
    // Long names do not fit the buffer: format again into one of the right size.
    std::vector<char> longer;
    const char *text = buffer;
    // The returned length leaves out the terminator: 511 characters still fit, 512 do not.
    if (size_t(length) >= sizeof buffer) {
        longer.resize(size_t(length) + 1);
        // The first formatting used up the argument list, so it has to be started again.
        va_start(args, format);
        std::vsnprintf(longer.data(), longer.size(), format, args);
        va_end(args);
        text = longer.data();
    }
    if (osd_fwrite(file->file, text, length) != length)
        logerror("emit: Error while saving state '%s'\n", text);
}

void state_save_section(StateFile *file, const char *module, int instance) {
    switch_section(file, module, instance);
}

void state_save_UINT8(StateFile *file, const char *module, int instance, const char *name,
                      const uint8_t *values, unsigned count) {
    save_values(file, module, instance, name, values, count);
}
// The cast keeps -1 as "FF". Converted directly to unsigned, it would be sign-extended and print
// eight digits.
void state_save_INT8(StateFile *file, const char *module, int instance, const char *name,
                     const int8_t *values, unsigned count) {
    state_save_UINT8(file, module, instance, name, reinterpret_cast<const uint8_t *>(values), count);
}
void state_save_UINT16(StateFile *file, const char *module, int instance, const char *name,
                       const uint16_t *values, unsigned count) {
    save_values(file, module, instance, name, values, count);
}
void state_save_INT16(StateFile *file, const char *module, int instance, const char *name,
                      const int16_t *values, unsigned count) {
    state_save_UINT16(file, module, instance, name, reinterpret_cast<const uint16_t *>(values), count);
}
void state_save_UINT32(StateFile *file, const char *module, int instance, const char *name,
                       const uint32_t *values, unsigned count) {
    save_values(file, module, instance, name, values, count);
}
void state_save_INT32(StateFile *file, const char *module, int instance, const char *name,
                      const int32_t *values, unsigned count) {
    state_save_UINT32(file, module, instance, name, reinterpret_cast<const uint32_t *>(values), count);
}

// Reading only moves forward, so sections must be asked for in file order. When the header does
// not match, the position stays put and another section can be tried from the same place.
void state_load_section(StateFile *file, const char *module, int instance) {
    if (file->has_section && strcasecmp(file->module.c_str(), module) == 0 && file->instance == instance)
        return;
    char header[LINE_BYTES];
    std::snprintf(header, sizeof header, "[%s.%d]", module, instance);
    const int header_length = int(std::strlen(header));
    // Whatever section was current, its variables are not this one's.
    file->has_section = false;
    file->section = ++file->sections_read;

    char buffer[LINE_BYTES + 1];
    const int n = read_at(file, file->position, buffer);
    const char *bracket = n > 0 ? static_cast<const char *>(std::memchr(buffer, '[', size_t(n))) : nullptr;
    // The first bracket in the read must start the wanted header, and the header must lie wholly
    // within the bytes read.
    if (bracket == nullptr || bracket - buffer + header_length > n ||
        strncasecmp(bracket, header, size_t(header_length)) != 0) {
        logerror("state_load_section: Section '%s' not found\n", header);
        return;
    }
    file->position += skip_line_end(buffer, int(bracket - buffer) + header_length, n);
    file->module = module;
    file->instance = instance;
    file->has_section = true;

    for (;;) {
        const int got = read_at(file, file->position, buffer);
        if (got == 0) return; // the end of the file ends the section
        int end = 0;
        while (end < got && buffer[end] != '\n' && buffer[end] != '\r')
            end++;
        // A last line without a line end is whole when the file ends before the read does.
        if (end == got && got == LINE_BYTES) {
            logerror("state_load_section: Line to long in section '%s'\n", header);
            return;
        }
        if (buffer[0] == '[') return; // the next section starts here
        // This must come before the terminator is written: that overwrites the "\r" or "\n" being
        // tested. For "a=1\r\n" end is 3 and next is 5.
        const int next = skip_line_end(buffer, end, got);
        buffer[end] = '\0';
        // The position is still on the refused line, and the search for the next section starts
        // from there.
        if (!read_line(file, buffer, header)) return;
        file->position += next;
    }
}

void state_load_UINT8(StateFile *file, const char *module, int instance, const char *name, uint8_t *values,
                      unsigned count) {
    load_values(file, "state_load_UINT8", " ", module, instance, name, values, count);
}
// The stored bytes are copied unchanged, so a saved "FF" comes back as -1.
void state_load_INT8(StateFile *file, const char *module, int instance, const char *name, int8_t *values,
                     unsigned count) {
    load_values(file, "state_load_INT8", " ", module, instance, name, values, count);
}
void state_load_UINT16(StateFile *file, const char *module, int instance, const char *name, uint16_t *values,
                       unsigned count) {
    load_values(file, "state_load_UINT16", " ", module, instance, name, values, count);
}
void state_load_INT16(StateFile *file, const char *module, int instance, const char *name, int16_t *values,
                      unsigned count) {
    load_values(file, "state_load_INT16", " ", module, instance, name, values, count);
}
void state_load_UINT32(StateFile *file, const char *module, int instance, const char *name, uint32_t *values,
                       unsigned count) {
    load_values(file, "state_load_UINT32", "", module, instance, name, values, count);
}
void state_load_INT32(StateFile *file, const char *module, int instance, const char *name, int32_t *values,
                      unsigned count) {
    load_values(file, "state_load_INT32", "", module, instance, name, values, count);
}

// The neogeo.drv reader. The file mixes words (runs of non-blank characters) and line reads (the rest of
// a line, limited in length). A section is checked whole before the record changes, except for CRC
// corrections, which apply one by one. Texts and ROM lists made here live for the rest of the run.
#include "drivers/neodrv.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "osdepend.h"

namespace {

// Set by check_olddrv_option and not cleared in this module, so the option stays on once it has
// been seen.
int olddrv = 0;

constexpr size_t MAX_WORD = 63;     // keywords, numbers, names of masters
constexpr size_t MAX_ROM_NAME = 20; // ROM file names
// The three line limits below and this one count the line end too: a limit of 50 leaves 49
// characters of text.
constexpr size_t HEADER_REST = 40;
constexpr size_t DESCRIPTION_LINE = 50;
constexpr size_t YEAR_LINE = 30;
constexpr size_t MANUFACTURER_LINE = 50;

// Everything a loaded description points at; kept until the program ends.
struct Description {
    // A deque, because RomModule rows hold c_str() pointers into these strings. Appending to a
    // deque leaves existing elements in place, while a growing vector would move short strings and
    // leave the rows dangling.
    std::deque<std::string> names;
    // Appending may move the rows, so data() may be handed to a game record only after the last
    // push_back.
    std::vector<RomModule> rows;
    std::string description, year, manufacturer;
};
// Held by pointer, so that growth of this vector moves only the pointers. The texts and rows the
// game records refer to keep their addresses.
std::vector<std::unique_ptr<Description>> descriptions;

// The casts to unsigned char matter: tolower is undefined for negative values, which a plain char
// above 0x7f can give.
bool equal_nocase(const std::string &a, const char *b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; i++)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The read position lives in the FILE and not in this class, so two Readers on one file continue
// where the other stopped. load_section relies on that when seek_driver_section reads with a
// Reader of its own. The file is borrowed and not closed here.
class Reader {
  public:
    explicit Reader(FILE *file) : file_(file) {}

    // The next word; false at the end of the file. A word longer than limit is read whole but reported.
    bool word(std::string &out, size_t limit = MAX_WORD) {
        out.clear();
        overlong_ = false;
        int c;
        while ((c = std::fgetc(file_)) != EOF && std::isspace(c)) {
        }
        if (c == EOF) return false;
        while (c != EOF && !std::isspace(c)) {
            // Characters beyond the limit are still consumed, so the next call starts at the next
            // word and not in the middle of this one.
            if (out.size() < limit)
                out.push_back(static_cast<char>(c));
            else
                overlong_ = true;
            c = std::fgetc(file_);
        }
        // The blank that ended the word goes back, so that a following line() still sees the line
        // end. Without this, line() after the last word of a line would swallow the whole next
        // line.
        if (c != EOF) std::ungetc(c, file_);
        return true;
    }
    bool overlong() const { return overlong_; }

    // The rest of the line with its line end, at most limit characters in all. A longer line is cut there
    // (its rest skipped), so that it cannot spill into the next field.
    bool line(std::string &out, size_t limit) {
        out.clear();
        overlong_ = false;
        int c;
        while ((c = std::fgetc(file_)) != EOF) {
            if (c == '\n') {
                out.push_back('\n');
                return true;
            }
            // One place is kept for the line end: with limit 50, the 50th character before the
            // line end is dropped and sets overlong_. The loop runs on to the line end all the
            // same.
            if (out.size() + 1 < limit)
                out.push_back(static_cast<char>(c));
            else
                overlong_ = true;
        }
        // A last line without a line end is given one, so callers see the same form. Only a read
        // that starts at the end of the file returns false.
        if (overlong_ || !out.empty()) out.push_back('\n');
        return !out.empty();
    }

  private:
    FILE *file_;
    bool overlong_ = false;
};

struct Keyword {
    const char *word;
    enum Kind { REGION, LOAD, CONTINUE, RELOAD, BIOS_SOUND, SFIX } kind;
    uint32_t flags; // region or length flags; for the macro items the length of the game's own ROM
};

// ROM_LOAD_ODD carries an extra bit 0, which is no length flag: item() moves it into the offset
// and strips it from the length word.
constexpr Keyword keywords[] = {
    {"ROM_REGION", Keyword::REGION, 0},
    {"ROM_REGION_DISPOSE", Keyword::REGION, ROM_REGION_DISPOSE},
    {"ROM_REGION_OPTIONAL", Keyword::REGION, ROM_REGION_OPTIONAL},
    {"ROM_LOAD", Keyword::LOAD, 0},
    {"ROM_LOAD_WIDE", Keyword::LOAD, ROM_LOAD_FLAG_WIDE},
    {"ROM_LOAD_WIDE_SWAP", Keyword::LOAD, ROM_LOAD_FLAG_WIDE | ROM_LOAD_FLAG_SWAP},
    {"ROM_LOAD_EVEN", Keyword::LOAD, ROM_LOAD_FLAG_INTERLEAVE},
    {"ROM_LOAD_ODD", Keyword::LOAD, ROM_LOAD_FLAG_INTERLEAVE | 1},
    {"ROM_CONTINUE", Keyword::CONTINUE, 0},
    {"ROM_RELOAD", Keyword::RELOAD, 0},
    {"NEO_BIOS_SOUND_256K", Keyword::BIOS_SOUND, 0x40000},
    {"NEO_BIOS_SOUND_128K", Keyword::BIOS_SOUND, 0x20000},
    {"NEO_BIOS_SOUND_64K", Keyword::BIOS_SOUND, 0x10000},
    {"NEO_SFIX_128K", Keyword::SFIX, 0x20000},
    {"NEO_SFIX_64K", Keyword::SFIX, 0x10000},
    {"NEO_SFIX_32K", Keyword::SFIX, 0x8000},
};

const Keyword *find_keyword(const std::string &word) {
    for (const Keyword &k : keywords)
        if (equal_nocase(word, k.word)) return &k;
    return nullptr;
}

// A file name that stays inside the directory or archive of the set.
bool safe_name(const std::string &name) {
    // Two dots are refused anywhere, so a name such as a..b fails as well. The game name given to
    // load_driver_description_from passes the same test.
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find(':') == std::string::npos && name.find("..") == std::string::npos;
}

bool parse_hex(const std::string &word, uint32_t &value) {
    if (word.empty()) return false;
    errno = 0;
    char *end = nullptr;
    unsigned long v = std::strtoul(word.c_str(), &end, 16);
    // strtoul accepts a minus sign and wraps the value: with a 64-bit long, -ffffffffffffffff
    // would come out as 1. Hence the test of the first character. A tail that is not hexadecimal,
    // as in 12G, is caught by *end.
    if (errno != 0 || *end != '\0' || v > 0xffffffffUL || word[0] == '-') return false;
    value = static_cast<uint32_t>(v);
    return true;
}

bool parse_count(const std::string &word, long &value) {
    // An empty word needs its own test, since strtol would stop at once on the terminator and *end
    // would look like a complete number.
    if (word.empty()) return false;
    errno = 0;
    char *end = nullptr;
    // The base follows the prefix: 010 is 8 and 0x10 is 16. Negative counts are valid, as
    // load_section takes every count below 1 as a list of CRC corrections.
    value = std::strtol(word.c_str(), &end, 0); // leading 0: octal; 0x: hexadecimal
    return errno == 0 && *end == '\0';
}

// Reads the section's fields in order and reports the first problem in words the user can act on.
class SectionParser {
  public:
    SectionParser(Reader &reader, Description &out) : in_(reader), out_(out) {}

    // The methods that return bool have already printed the problem when they return false, so
    // callers just pass the failure on.
    bool word(std::string &w, size_t limit = MAX_WORD) {
        if (!in_.word(w, limit)) {
            std::printf("Unexpected end of neogeo.drv.\n");
            return false;
        }
        if (in_.overlong()) {
            std::printf("Word too long in neogeo.drv: %s...\n", w.c_str());
            return false;
        }
        return true;
    }
    bool hex(uint32_t &value) {
        std::string w;
        if (!word(w)) return false;
        if (parse_hex(w, value)) return true;
        std::printf("Bad hexadecimal number %s in neogeo.drv.\n", w.c_str());
        return false;
    }
    bool rom_name(const char *&name) {
        std::string w;
        if (!in_.word(w, MAX_ROM_NAME)) {
            std::printf("Unexpected end of neogeo.drv.\n");
            return false;
        }
        if (in_.overlong()) {
            std::printf("ROM name %s... is longer than %d characters.\n", w.c_str(), int(MAX_ROM_NAME));
            return false;
        }
        if (!safe_name(w)) {
            std::printf("ROM name %s must not name a directory.\n", w.c_str());
            return false;
        }
        // A NUL or other control byte would silently cut or garble the name the loader looks for.
        for (char ch : w)
            if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) {
                std::printf("ROM name in neogeo.drv holds a control character.\n");
                return false;
            }
        // The row gets a pointer to the stored copy, as w ends with this call. The closing word -1
        // of a correction list comes through here too and is stored like a name.
        out_.names.push_back(w);
        name = out_.names.back().c_str();
        return true;
    }
    void line(std::string &text, size_t limit) {
        // The result is ignored: at the end of the file the text is simply empty, and the next
        // word() reports the missing rest.
        in_.line(text, limit);
        if (in_.overlong())
            std::printf("Line too long in neogeo.drv, cut to %d characters.\n", int(limit - 1));
    }
    // A line whose text is stored: without its line end (nor the carriage return of a file written on
    // DOS), since the screens that show it lay out their own lines.
    void text_line(std::string &text, size_t limit) {
        line(text, limit);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
    }

    // One item: its keyword and fields, giving one or more rows.
    bool item() {
        std::string w;
        if (!word(w)) return false;
        const Keyword *k = find_keyword(w);
        if (k == nullptr) {
            std::printf("\nUnrecognized keyword : %s\n", w.c_str());
            return false;
        }
        std::vector<RomModule> &rows = out_.rows;
        const char *name = nullptr;
        uint32_t offset = 0, length = 0, crc = 0;
        switch (k->kind) {
        case Keyword::REGION:
            if (!hex(length)) return false;
            // Size and flags share one word: size 0x100000 with ROM_REGION_DISPOSE is stored as
            // 0x80100000.
            rows.push_back(ROM_REGION(length, k->flags));
            return true;
        case Keyword::LOAD:
            if (!rom_name(name) || !hex(offset) || !hex(length) || !hex(crc)) return false;
            // For interleaved files the keyword decides the lane, whatever the file says:
            // ROM_LOAD_ODD with offset 80000 gives 0x80001, and ROM_LOAD_EVEN with 80001 gives
            // 0x80000.
            if (k->flags & ROM_LOAD_FLAG_INTERLEAVE) offset = (offset & ~1u) | (k->flags & 1);
            rows.push_back(ROM_LOAD(name, offset, length | (k->flags & ~1u), crc));
            return true;
        case Keyword::CONTINUE:
        case Keyword::RELOAD:
            if (!hex(offset) || !hex(length)) return false;
            rows.push_back(k->kind == Keyword::CONTINUE ? ROM_CONTINUE(offset, length)
                                                        : ROM_RELOAD(offset, length));
            return true;
        case Keyword::BIOS_SOUND:
            if (!rom_name(name) || !hex(crc)) return false;
            // One item in the file's count expands to five rows here. In the second region the
            // BIOS file and the game's own ROM both start at offset 0 and overlap, so the order of
            // their rows is part of the layout.
            rows.push_back(ROM_REGION(0x20000));
            rows.push_back(ROM_LOAD_WIDE_SWAP("neo-geo.rom", 0, 0x20000, 0x9036d879));
            rows.push_back(ROM_REGION(0x40000));
            rows.push_back(ROM_LOAD("ng-sm1.rom", 0, 0x20000, 0x97cf998b));
            rows.push_back(ROM_LOAD(name, 0, k->flags, crc));
            return true;
        case Keyword::SFIX:
            if (!rom_name(name) || !hex(crc)) return false;
            // The game's file starts the lower half and ng-sfix.rom takes the upper half from
            // 0x20000. NEO_SFIX_128K fills the lower half exactly; NEO_SFIX_32K covers only its
            // first 0x8000 bytes.
            rows.push_back(ROM_REGION(0x40000, ROM_REGION_DISPOSE));
            rows.push_back(ROM_LOAD(name, 0, k->flags, crc));
            rows.push_back(ROM_LOAD("ng-sfix.rom", 0x20000, 0x20000, 0x354029fc));
            return true;
        }
        return false;
    }

  private:
    Reader &in_;
    Description &out_;
};

// An unknown type, or a template absent from game_list, leaves the machine as it was. Otherwise
// the record shares the template's MachineSpec, so a change to that spec reaches every game using
// it.
MachineSpec *template_machine(const std::string &type, MachineSpec *keep) {
    const char *template_name = equal_nocase(type, "MGD2")     ? "dummymgd"
                                : equal_nocase(type, "MVS")    ? "dummy"
                                : equal_nocase(type, "RASTER") ? "dummyrst"
                                                               : nullptr;
    if (template_name == nullptr) return keep;
    int i = find_driver_index(template_name);
    return i < 0 ? keep : game_list[i]->machine;
}

// Returns the index of the changed record, or -1. The reads follow the fixed order of the section:
// optional CLONE line, three text lines, type, count, then items or corrections.
int load_section(FILE *file, const char *game_name, int *index) {
    Reader reader(file);
    if (!seek_driver_section(file, game_name)) return -1;
    auto desc = std::make_unique<Description>();
    SectionParser parse(reader, *desc);
    std::string w, rest;

    if (!parse.word(w)) return -1;
    // With CLONE, the master's own record is the one rewritten below; no entry is added to
    // game_list. Without it, the caller's *index must already select a record.
    if (equal_nocase(w, "CLONE")) {
        std::string master;
        if (!parse.word(master)) return -1;
        std::printf("Clone of %s.\n", master.c_str());
        int i = find_driver_index(master.c_str());
        if (i < 0) {
            std::printf("Clone error : Master driver %s does not exist.\n", master.c_str());
            return -1;
        }
        *index = i;
    }
    if (*index < 0 || game_list[*index] == nullptr) return -1;
    GameEntry &record = *game_list[*index];
    // Read straight from the reader, so a long remark on this line is dropped without a message.
    reader.line(rest, HEADER_REST);
    parse.text_line(desc->description, DESCRIPTION_LINE);
    parse.text_line(desc->year, YEAR_LINE);
    parse.text_line(desc->manufacturer, MANUFACTURER_LINE);
    std::printf("desc=%s\n", desc->description.c_str());
    std::printf("year=%s\n", desc->year.c_str());
    std::printf("manufacturer=%s\n", desc->manufacturer.c_str());

    std::string type, count_word;
    long count = 0;
    if (!parse.word(type) || !parse.word(count_word)) return -1;
    if (!parse_count(count_word, count)) {
        std::printf("Bad number of items %s in neogeo.drv.\n", count_word.c_str());
        return -1;
    }

    if (count < 1) {
        // CRC corrections of the record's own list, applied as they are read.
        std::vector<RomModule> &rows = desc->rows;
        // The record's list is const, so it is copied and the CRCs change in the copy. The copied
        // rows still point at the original name strings.
        for (const RomModule *r = record.rom; r != nullptr && !rom_is_end(*r); r++)
            rows.push_back(*r);
        rows.push_back(ROM_END());
        bool patched = false;
        for (;;) {
            const char *name = nullptr;
            if (!parse.rom_name(name)) return -1;
            if (std::strcmp(name, "-1") == 0) break;
            uint32_t crc = 0;
            if (!parse.hex(crc)) return -1;
            int row = find_rom_entry(rows.data(), name);
            // find_rom_entry returns 0 both for a match in row 0 and for no match, so row 0 must
            // be compared again. The rom_is_file test comes first because a region or end row has
            // a null name.
            if (row == 0 && !(rom_is_file(rows[0]) && equal_nocase(rows[0].name, name))) {
                std::printf("Cannot find rom %s to patch CRC.\n", name);
                return -1;
            }
            rows[row].crc = crc;
            // The first correction hands the list to the record and to descriptions, so it stays
            // alive if a later word fails and the function returns early. The move empties desc,
            // but the Description itself stays where it is, and rows and parse remain valid.
            if (!patched) {
                record.rom = rows.data();
                descriptions.push_back(std::move(desc));
                patched = true;
            }
        }
        // With no corrections the description must still be kept, because the texts below are
        // taken from descriptions.back().
        if (!patched) {
            record.rom = rows.data();
            descriptions.push_back(std::move(desc));
        }
        reader.line(rest, HEADER_REST);
    } else {
        for (long i = 0; i < count; i++)
            if (!parse.item()) return -1;
        desc->rows.push_back(ROM_END());
        // Taken only now that the end row is in, as an earlier push_back could have moved the
        // rows. Any failed item returned before this point and left the record untouched.
        record.rom = desc->rows.data();
        descriptions.push_back(std::move(desc));
    }
    // The word that closes the section, and the rest of its line.
    if (reader.word(w)) reader.line(rest, HEADER_REST);

    Description &kept = *descriptions.back();
    record.description = kept.description.c_str();
    record.year = kept.year.c_str();
    record.manufacturer = kept.manufacturer.c_str();
    // The template is looked up by name, so this must come before the record is renamed: a section
    // with CLONE dummy and type MVS finds this very record.
    record.machine = template_machine(type, record.machine);
    // The pointer is stored, not the text, so the caller's game_name must live as long as the
    // record is used.
    record.name = game_name;
    std::printf("Driver type : %s\n", type.c_str());
    std::printf("Number of items : %d\n", static_cast<int>(count));
    return *index;
}

} // namespace

int load_driver_description_from(const char *path, const char *game_name, int *index) {
    if (!safe_name(game_name) || std::strlen(game_name) > MAX_WORD) {
        std::printf("Game name %s cannot be described in neogeo.drv.\n", game_name);
        return -1;
    }
    FILE *file = osd_fopen_regular(path, "r");
    if (file == nullptr) {
        std::printf("No additional games found.\n");
        return -1;
    }
    int result = load_section(file, game_name, index);
    std::fclose(file);
    return result;
}

int load_driver_description(const char *game_name, int *index) {
    return load_driver_description_from("neogeo.drv", game_name, index);
}

// Records changed by load_section still point at these texts and rows, so nothing may read them
// after this call.
void release_driver_descriptions() {
    descriptions.clear();
}

int check_olddrv_option(int argc, char **argv) {
    for (int i = 1; i < argc; i++)
        if (equal_nocase(argv[i], "-olddrv")) olddrv = 1;
    return olddrv;
}

// Needs the null entry that ends game_list. The first match wins, and a renamed record is found
// only under its new name.
int find_driver_index(const char *name) {
    for (int i = 0; game_list[i] != nullptr; i++)
        if (equal_nocase(game_list[i]->name, name)) return i;
    return -1;
}

// Searches from the current position and leaves the file at the start of the line after the
// header. The header is compared as one word, so a name containing a blank is not found.
int seek_driver_section(FILE *file, const char *name) {
    Reader reader(file);
    std::string header = std::string("[") + name + "]";
    std::string w;
    while (reader.word(w, header.size() + 1)) {
        if (!reader.overlong() && equal_nocase(w, header.c_str())) {
            reader.line(w, HEADER_REST);
            return 1;
        }
    }
    return 0;
}

int rom_entry_is_end(const RomModule *row) {
    return rom_is_end(*row) ? 1 : 0;
}

// The list must end with ROM_END. Region, continue and reload rows are skipped, and of several
// files with the same name the first is returned.
int find_rom_entry(const RomModule *list, const char *name) {
    for (int i = 0; !rom_is_end(list[i]); i++)
        if (rom_is_file(list[i]) && equal_nocase(list[i].name, name)) return i;
    return 0;
}

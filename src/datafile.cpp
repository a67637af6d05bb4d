// The datafile reader. A file is read whole and indexed on first use, and both are kept for the rest of
// the program, so the history screen's search on every frame costs a look-up, not a read. The index holds
// every section of a file however many there are.
#include "datafile.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "driver.h"
#include "osdepend.h"

namespace {

int get(Datafile &f) {
    return f.position < long(f.bytes.size()) ? static_cast<unsigned char>(f.bytes[size_t(f.position++)])
                                             : EOF;
}
int peek(const Datafile &f, long ahead = 0) {
    const long at = f.position + ahead;
    return at < long(f.bytes.size()) ? static_cast<unsigned char>(f.bytes[size_t(at)]) : EOF;
}

bool same(const char *a, const char *b) {
    return strcasecmp(a, b) == 0;
}

struct CachedFile {
    explicit CachedFile(const char *file_name) : name(file_name) {}
    const char *name;
    bool read = false, found = false;
    Datafile file;
    std::vector<DatafileIndexEntry> index;
};
CachedFile history_file{"history.dat"}, info_file{"zarvinfo.dat"};

bool open_cached(CachedFile &c) {
    if (c.read) return c.found;
    std::FILE *f = osd_fopen_regular(c.name, "rb");
    if (f == nullptr) return false; // looked for again next time
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        c.file.bytes.insert(c.file.bytes.end(), chunk, chunk + n);
    std::fclose(f);
    c.read = c.found = true;
    datafile_build_index(c.file, c.index);
    return true;
}

// The game's text under tag, or its parent's when it has none.
int read_with_parent(CachedFile &c, const GameEntry *game, char *buffer, int size, const char *tag) {
    if (!open_cached(c)) return 1;
    if (datafile_read_text(c.file, game, buffer, size, c.index, tag) == 0) return 0;
    if (game->clone_of != nullptr)
        return datafile_read_text(c.file, game->clone_of, buffer, size, c.index, tag);
    return 1;
}

} // namespace

int datafile_next_token(Datafile &f, char (&text)[MAX_TOKEN_LENGTH], long *position) {
    text[0] = '\0';
    for (;;) {
        *position = f.position;
        const int c = get(f);
        if (c == EOF) return DATAFILE_TOKEN_EOF;
        if (c == ' ' || c == '\t') continue;
        // One line end is a blank; an empty line (two line ends in a row) is a line break.
        if (c == '\n') {
            if (peek(f) == '\n') {
                f.position++;
                return DATAFILE_TOKEN_EOL;
            }
            continue;
        }
        if (c == '\r') {
            if (peek(f) == '\r') {
                f.position++;
                return DATAFILE_TOKEN_EOL;
            }
            if (peek(f) == '\n') {
                f.position++;
                // CR LF CR LF: the position stays behind the first pair.
                if (peek(f) == '\r' && peek(f, 1) == '\n') return DATAFILE_TOKEN_EOL;
            }
            continue;
        }
        if (c == ',') return DATAFILE_TOKEN_COMMA;
        if (c == '=') return DATAFILE_TOKEN_EQUALS;
        if (c <= ' ') continue;
        int n = 0;
        text[n++] = char(c);
        for (int d;
             (d = peek(f)) != EOF && d != ',' && d != '=' && d != ' ' && d != '\t' && d != '\r' && d != '\n';
             f.position++)
            if (n < MAX_TOKEN_LENGTH - 1) text[n++] = char(d);
        text[n] = '\0';
        return DATAFILE_TOKEN_WORD;
    }
}

int datafile_build_index(Datafile &f, std::vector<DatafileIndexEntry> &index) {
    index.clear();
    f.position = 0;
    char text[MAX_TOKEN_LENGTH];
    long at;
    int token = datafile_next_token(f, text, &at);
    while (token != DATAFILE_TOKEN_EOF) {
        if (token != DATAFILE_TOKEN_WORD || !same(text, "$info")) {
            token = datafile_next_token(f, text, &at);
            continue;
        }
        token = datafile_next_token(f, text, &at);
        if (token != DATAFILE_TOKEN_EQUALS) continue;
        bool indexed = false;
        // Names separated by commas; the first that is a game of the list is the section's entry.
        for (token = datafile_next_token(f, text, &at); token == DATAFILE_TOKEN_WORD;) {
            for (GameEntry **g = game_list; !indexed && *g != nullptr; g++)
                if (same(text, (*g)->name)) {
                    index.push_back({at, *g});
                    indexed = true;
                }
            token = datafile_next_token(f, text, &at);
            if (token != DATAFILE_TOKEN_COMMA) break;
            token = datafile_next_token(f, text, &at);
        }
    }
    return int(index.size());
}

int datafile_read_text(Datafile &f, const GameEntry *game, char *buffer, int size,
                       const std::vector<DatafileIndexEntry> &index, const char *tag) {
    const DatafileIndexEntry *entry = nullptr;
    for (const DatafileIndexEntry &e : index)
        if (e.game == game) {
            entry = &e;
            break;
        }
    if (entry == nullptr || size <= 0) return 1;
    f.position = entry->position;
    char text[MAX_TOKEN_LENGTH];
    long at;
    int token;
    for (;;) {
        token = datafile_next_token(f, text, &at);
        if (token == DATAFILE_TOKEN_EOF) return 1;
        if (token != DATAFILE_TOKEN_WORD) continue;
        if (same(text, tag)) break;
        if (same(text, "$info")) return 1;
    }
    size_t length = std::strlen(buffer);
    bool after_line_end = false;
    while ((token = datafile_next_token(f, text, &at)) != DATAFILE_TOKEN_EOF) {
        if (token == DATAFILE_TOKEN_WORD && after_line_end && text[0] == '$') break;
        std::string piece;
        size_t keep = length;
        switch (token) {
        case DATAFILE_TOKEN_EOL: piece = "\n"; break;
        case DATAFILE_TOKEN_WORD: piece = std::string(text) + " "; break;
        case DATAFILE_TOKEN_COMMA:
            if (keep > 0 && buffer[keep - 1] == ' ') keep--;
            piece = ", ";
            break;
        default: piece = "= "; break;
        }
        // The text and its terminator must fit the buffer.
        if (keep + piece.size() >= size_t(size)) break;
        std::memcpy(buffer + keep, piece.data(), piece.size());
        length = keep + piece.size();
        buffer[length] = '\0';
        after_line_end = token == DATAFILE_TOKEN_EOL;
    }
    return 0;
}

int datafile_load_game_text(const GameEntry *game, char *buffer, int size) {
    if (size <= 0) return 1;
    buffer[0] = '\0';
    const int history = read_with_parent(history_file, game, buffer, size, "$bio");
    const int info = read_with_parent(info_file, game, buffer, size, "$zarv");
    return history != 0 && info != 0 ? 1 : 0;
}

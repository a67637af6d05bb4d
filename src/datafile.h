// The history and information datafiles: history.dat ($bio texts) and zarvinfo.dat ($zarv texts), text
// files of game sections that start with a "$info=" line naming their games. The reader tokenises a file,
// indexes its sections once and copies one game's text into a caller's buffer.
#pragma once

#include <cstdio>
#include <vector>

struct GameEntry;

constexpr int MAX_TOKEN_LENGTH = 256;

enum DatafileToken : int {
    DATAFILE_TOKEN_EOF = -1,
    DATAFILE_TOKEN_COMMA = 0,
    DATAFILE_TOKEN_EQUALS = 1,
    DATAFILE_TOKEN_WORD = 2,
    DATAFILE_TOKEN_EOL = 3,
};

struct DatafileIndexEntry {
    long position; // of the game's name in its $info line
    const GameEntry *game;
};

// A datafile being read: its contents and the reading position.
struct Datafile {
    std::vector<char> bytes;
    long position = 0;
};

// The next token and where it started; a word's text (at most 255 characters, longer words cut) in text.
int datafile_next_token(Datafile &file, char (&text)[MAX_TOKEN_LENGTH], long *position);
// Indexes every section of the file by the first of its names that is a game of game_list.
int datafile_build_index(Datafile &file, std::vector<DatafileIndexEntry> &index);
// Appends the game's text under `tag` to buffer (which holds size bytes, terminator included); 0 when the
// tag was found for the game, 1 otherwise.
int datafile_read_text(Datafile &file, const GameEntry *game, char *buffer, int size,
                       const std::vector<DatafileIndexEntry> &index, const char *tag);
// The game's history and information text (each with the parent's as fallback) from the files in the
// current directory; 0 when some text was found.
int datafile_load_game_text(const GameEntry *game, char *buffer, int size);

// The commands that answer before any game runs: the game listings, -listinfo, the ROM and sample checks
// and the identification of ROM files by their CRC-32, with the name filter and their exit codes.
#pragma once

#include <cstdint>

// The build's version, as the usage banner and the game information screen show it.
inline constexpr const char *VERSION_TEXT = "0.9";

// What run_frontend_commands returns when the command line asks for a game to be run.
constexpr int FRONTEND_CONTINUE = 1234;

// Answers a listing, check or identification command and returns its exit code, or FRONTEND_CONTINUE.
// Words that stand for "-" words with a leading '/' are rewritten in place first.
int run_frontend_commands(int argc, char **argv);

// Rewrites a leading '/' of every word to '-', as the DOS convention for switches has it, except where the
// word is a path: one holding a further '/' or naming a file or directory that exists.
void convert_slash_switches(int argc, char **argv);

// 0 when the first 8 characters of `name` match `pattern` ('?' one character, '*' the rest), ignoring
// case; an empty pattern or name counts as "*".
int wildcard_compare8(const char *pattern, const char *name);

// Identification: every file given (or lying directly in a directory given with descend set, or stored in
// a zip archive) is named with the ROM rows of every game that have its CRC-32.
void romident_path(const char *path, int descend);
void romident_directory(const char *path);
void romident_zip(const char *path);
void romident_file(const char *path);
void romident_report(const char *path, uint32_t crc);

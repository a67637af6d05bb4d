// The file layer: where each kind of game file lives (search paths of directories and zip archives for ROMs
// and samples, one directory per kind for the rest), the open-file handle, the file-status cache and the
// ROM loader's progress line. Names are looked up without regard to case when the exact name is missing.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "osdepend.h"

constexpr int MAX_PATH_ENTRIES = 20;
constexpr int MAX_PATH_TEXT = 255;

// How an OsdFile holds its contents.
enum OsdFileKind : int32_t {
    OSD_KIND_STREAM = 0, // an open stdio stream
    OSD_KIND_WHOLE = 1,  // a ROM image read whole from a plain file
    OSD_KIND_ZIP = 2,    // a zip member, inflated into memory
};

struct OsdFile {
    FILE *file;
    uint8_t *data;
    int32_t pos;
    int32_t length;
    int32_t kind;
    uint32_t crc;
    // The whole file's length for kinds 1 and 2: more than `length` when only its first `length` bytes
    // were wanted and loaded.
    uint32_t full_length;
    // A stream opened for writing writes to a temporary name beside its target; closing renames it over
    // the target only when every write went through, so a failed save never leaves a half-written file.
    std::string write_target;
    std::string write_temp;
    int write_error; // errno of the first write that failed, 0 while all went through
};

// Splits both path lists (';'-separated, at most 20 entries each) and allocates the file-status cache on
// the first call.
void init_search_paths(const char *rompath, const char *samplepath);
// Splits `text` (at most 255 characters are copied into `buffer`, which holds 256) into at most 20 entries.
int split_path_list(const char *text, char *buffer, char **entries);
// 0 when the file or directory exists (status filled), non-zero otherwise.
int cached_stat(const char *name, struct stat *status);
// Reads a whole file; 0 with its length and CRC-32 (and the bytes, owned by the caller, when `data` is not
// NULL), -1 on any failure.
int load_file_whole(const char *name, uint8_t **data, unsigned int *length, uint32_t *crc);

// The "-romdir" word: replaces the game name in the names that osd_fopen and osd_fchecksum build.
// NULL or empty switches the replacement off.
void set_romdir_name(const char *name);

// The name as it stands on disk: each path component that does not exist as written is matched against
// its directory's entries without regard to case. Components that match nothing are kept as given.
std::string resolve_name_case(const std::string &path);

// Makes the folder of a kind of user file (HI, CFG, INP, STA, PCX...) when it is missing: that one folder
// only, never a parent, never the current directory. True when it was made.
bool make_user_directory(const std::string &dir);

// A name that stays inside the directory it is joined to: not empty, no path separator, not "." or "..".
bool is_plain_file_name(const char *name);

// The path the file layer reads and writes the recording `name` at (INP/name.inp, as it stands on disk).
std::string recording_file_path(const char *name);

// --- Writing the user's files ---
// Every file a user owns is written the same way: its folder is made when missing, the bytes go to a
// temporary name beside it, and only a complete, synced temporary is renamed over the old file. A failure
// keeps the old file and says "Unable to write NAME: REASON" where the user looks.

// The temporary name a writer of `target` uses: in the same folder, so that the rename stays atomic, and
// unique to this process and this writer, so that copies of the program in one folder never share one.
std::string user_file_temp_name(const std::string &target);
// Opens `target`'s temporary for writing: the stream, with
// its name in `temp`, or NULL with the errno in `error`. The name is never one that exists already.
FILE *open_user_file_temp(const std::string &target, std::string *temp, int *error);
// Flushes, syncs and closes a written stream: 0, or the errno of the first step that failed (`error`, when
// not 0, is an earlier failure of the writer's own, which wins).
int finish_written_stream(FILE *file, int error);
// Syncs a file another library wrote by name: 0 or the errno.
int sync_written_file(const std::string &path);
// Renames the finished temporary over `target` when `error` is 0 and `target` is missing or a regular
// file; otherwise (or when the rename fails) removes it, keeps what stands at `target` and reports. 0 when
// the new file is in place, -1 when not.
int commit_user_file(const std::string &temp, const std::string &target, int error);
// Opens `path` for adding to its end, making it when it is missing, only when it is a regular file: a pipe,
// device or folder at its name is never waited on or written into. NULL when refused or failed, said as
// "Unable to write PATH: REASON".
FILE *open_user_file_append(const char *path);
// Says that `name` could not be written: on the console, in the user interface's timed notice and in the
// error log.
void report_unwritable(const std::string &name, const char *reason);

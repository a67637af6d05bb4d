// The file layer: opens every file a game reads or writes by its kind. ROM images and zip members are read
// whole at open time with their CRC-32; other files are plain streams. Owns the two search paths, the
// file-status cache, the "-romdir" replacement name and the console lines of the ROM loader.
#include "dos/fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dos/options.h"
#include "driver.h"
#include "errorlog.h"
#include "machine.h"
#include "ui/usrintrf.h"
#include "zip.h"

namespace {

// The entries point into this struct's own buffer, so a copied PathList would still refer to the
// text of the one it was copied from. Only the first `count` entries are set.
struct PathList {
    char buffer[MAX_PATH_TEXT + 1];
    char *entries[MAX_PATH_ENTRIES];
    int count;
};

PathList rom_paths;
PathList sample_paths;

// One remembered stat answer, failures included: `result` is 0 or -1, and `status` has meaning
// only when it is 0.
struct StatEntry {
    std::string name;
    int result;
    struct stat status;
};

// Most recently used first; its size is fixed when the search paths are first read.
std::vector<StatEntry> stat_cache;
// Zero means the cache is not set up yet, and cached_stat then asks the disk each time.
size_t stat_cache_size = 0;

// Empty means no replacement is in force.
std::string romdir_name;

// osd_locate_set goes on from here when called without a name.
std::string locate_name;
// Zero-based index of the path entry to try next. ROM and sample searches share it together with
// the name, so a continued search must keep the type it began with.
int locate_next = 0;

// Larger files do not fit the handle's 32-bit length.
constexpr long long MAX_WHOLE_FILE = 0x7fffffff;

// An empty directory adds no slash, so a relative path stays relative, and "/" gets no second one:
// "/" and "roms" give "/roms".
std::string join(const std::string &dir, const std::string &name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// A configured directory; an empty one means the current directory, never the root.
std::string directory_or_current(const std::string &dir) {
    return dir.empty() ? std::string(".") : dir;
}

std::string recording_directory() {
    return directory_or_current(directory_options.inp);
}

constexpr const char *RECORDING_EXTENSION = ".inp";

bool is_directory(const std::string &path) {
    struct stat status;
    return cached_stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Fills `status` only when it returns true.
bool exists(const std::string &path, struct stat *status) {
    return cached_stat(path.c_str(), status) == 0;
}

// Gives null instead of throwing when memory runs out, so each caller has to release the file or
// buffer it already holds. The empty braces zero the plain fields, which osd_fclose relies on when
// it tests the stream and frees the data.
OsdFile *new_handle() {
    return new (std::nothrow) OsdFile{};
}

OsdFile *open_stream(const std::string &path) {
    FILE *file = osd_fopen_regular(resolve_name_case(path).c_str(), "rb");
    if (file == nullptr) return nullptr;
    OsdFile *handle = new_handle();
    if (handle == nullptr) {
        std::fclose(file);
        return nullptr;
    }
    handle->file = file;
    handle->kind = OSD_KIND_STREAM;
    return handle;
}

OsdFile *open_write_stream(const std::string &path, int *error) {
    std::string target = resolve_name_case(path);
    std::string temp;
    FILE *file = open_user_file_temp(target, &temp, error);
    if (file == nullptr) return nullptr;
    OsdFile *handle = new_handle();
    if (handle == nullptr) {
        std::fclose(file);
        std::remove(temp.c_str());
        *error = ENOMEM;
        return nullptr;
    }
    handle->file = file;
    handle->kind = OSD_KIND_STREAM;
    handle->write_target = target;
    handle->write_temp = temp;
    return handle;
}

OsdFile *open_whole(const std::string &path) {
    uint8_t *data = nullptr;
    unsigned int length = 0;
    uint32_t crc = 0;
    if (load_file_whole(path.c_str(), &data, &length, &crc) != 0) return nullptr;
    OsdFile *handle = new_handle();
    if (handle == nullptr) {
        std::free(data);
        return nullptr;
    }
    handle->data = data;
    handle->length = int32_t(length);
    handle->full_length = length;
    handle->crc = crc;
    handle->kind = OSD_KIND_WHOLE;
    return handle;
}

// `room`: the most bytes the reader can use. A member that claims more is loaded that far only; its
// CRC-32 is then the archive's, since the bytes that would give it were never decoded.
OsdFile *open_zip_member(const std::string &zip_path, const char *filename, unsigned int room) {
    uint8_t *data = nullptr;
    unsigned int length = 0;
    uint32_t recorded_crc = 0;
    if (zip_load_file(zip_path.c_str(), filename, &data, &length, room, &recorded_crc) != 0) return nullptr;
    const unsigned int loaded = std::min(length, room);
    OsdFile *handle = loaded <= MAX_WHOLE_FILE ? new_handle() : nullptr;
    if (handle == nullptr) {
        std::free(data);
        return nullptr;
    }
    logerror("Using (osd_fopen) zip file for %s\n", filename);
    handle->data = data;
    handle->length = int32_t(loaded);
    handle->full_length = length;
    handle->crc = loaded == length ? crc32_accumulate(0, data, length) : recorded_crc;
    handle->kind = OSD_KIND_ZIP;
    return handle;
}

// A ROM from a plain directory is read whole; a sample stays a stream.
OsdFile *open_plain_member(const std::string &path, int filetype) {
    return filetype == OSD_FILE_ROM ? open_whole(path) : open_stream(path);
}

OsdFile *open_rom_or_sample(const char *name, const char *filename, int filetype, unsigned int room) {
    const PathList &paths = filetype == OSD_FILE_ROM ? rom_paths : sample_paths;
    for (int i = 0; i < paths.count; i++) {
        std::string set = join(paths.entries[i], name);
        if (is_directory(set)) {
            if (OsdFile *handle = open_plain_member(join(set, filename), filetype)) return handle;
        }
        std::string zip = set + ".zip";
        struct stat status;
        if (exists(zip, &status)) {
            // A directory that carries an archive's name is read as a directory; handing it to the zip
            // reader would only print a corrupt-archive message.
            OsdFile *handle = S_ISDIR(status.st_mode)
                                  ? open_plain_member(join(zip, filename), filetype)
                                  : open_zip_member(resolve_name_case(zip), filename, room);
            if (handle != nullptr) return handle;
        }
    }
    return nullptr;
}

// The three places of a per-game file in its directory: plain, and in directories named like archives.
// A file written into a folder that is not there yet makes that folder; one that still cannot be written
// is named on the console with the reason, since the user would otherwise lose it without a word.
OsdFile *open_game_file(const std::string &dir, const char *name, const char *extension, bool write,
                        bool archive_forms) {
    const std::string file = std::string(name) + extension;
    const std::string places[3] = {join(dir, file), join(dir + ".zip", file), join(dir + ".zif", file)};
    int error = 0;
    for (int i = 0; i < (archive_forms ? 3 : 1); i++) {
        OsdFile *handle = write ? open_write_stream(places[i], &error) : open_stream(places[i]);
        if (handle != nullptr) return handle;
    }
    if (!write) return nullptr;
    make_user_directory(dir);
    OsdFile *handle = open_write_stream(places[0], &error);
    if (handle == nullptr) report_unwritable(places[0], std::strerror(error));
    return handle;
}

// "-romdir" stands for the caller's name; the shared "default" settings file keeps its own name, since
// it would otherwise become the same file as the game's settings.
const char *effective_name(const char *name, int filetype) {
    // The returned pointer is either the caller's or romdir_name's own text, so it must not be
    // kept across a call of set_romdir_name.
    if (romdir_name.empty()) return name;
    if (filetype == OSD_FILE_CONFIG && name != nullptr && std::strcmp(name, "default") == 0) return name;
    return romdir_name.c_str();
}

const char *kind_of_file(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "no plain file";
}

// Refuses a path that is not a regular file, saying so; errno tells the caller that it was said.
FILE *refuse_file(const char *path, mode_t mode) {
    std::printf("%s is %s, not a file: skipped\n", path, kind_of_file(mode));
    std::fflush(stdout); // a run may go on for long after this
    logerror("%s is %s, not a file: skipped\n", path, kind_of_file(mode));
    errno = EINVAL;
    return nullptr;
}

// Why a file of the user's is not written where something else stands at its name.
std::string not_a_file_reason(mode_t mode) {
    return std::string("it is ") + kind_of_file(mode) + ", not a file";
}

// Opens `path` with `flags` only when it is a regular file, or (with O_CREAT) when it is missing: the
// descriptor, or -1 with errno. `refused` gets the type of what stands there instead, 0 when the open
// failed for another reason. The name is looked at before anything is opened, since opening some devices
// does something; the open itself never waits for a pipe's other end, and what it opened is looked at
// again, in case the name was changed in between.
int open_regular(const char *path, int flags, mode_t *refused) {
    *refused = 0;
    struct stat status;
    if (::stat(path, &status) == 0) {
        if (!S_ISREG(status.st_mode)) {
            *refused = status.st_mode;
            return -1;
        }
    } else if (errno != ENOENT || (flags & O_CREAT) == 0) {
        return -1;
    }
    const int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    const bool looked = fstat(fd, &status) == 0;
    if (!looked || !S_ISREG(status.st_mode)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        if (looked) *refused = status.st_mode;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Asks the disk without the cache and turns any failure into -1.
int real_stat(const char *name, struct stat *status) {
    return ::stat(resolve_name_case(name).c_str(), status) == 0 ? 0 : -1;
}

} // namespace

// True only when the folder was made by this call; one that was already there gives false, as does
// a failure.
bool make_user_directory(const std::string &dir) {
    if (dir.empty() || dir == ".") return false;
    struct stat status;
    // A folder that differs only in letter case counts as present, so no twin is made beside it.
    if (::stat(resolve_name_case(dir).c_str(), &status) == 0) return false;
    // mkdir makes the last component only: below a missing parent it fails, so nothing is made elsewhere.
    if (::mkdir(dir.c_str(), 0777) != 0) return false;
    logerror("Folder %s made\n", dir.c_str());
    return true;
}

// Names are joined to configured directories, so separators of either kind and the two dot names
// are refused; otherwise a name could lead out of its directory.
bool is_plain_file_name(const char *name) {
    if (name == nullptr || name[0] == '\0') return false;
    if (std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr) return false;
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// Finds a path whose letter case differs from the disk's. A path that exists as written is
// returned at once; otherwise it is rebuilt one component at a time, each replaced by the
// directory entry that matches without regard to case. With "Roms/pac.zip" on disk, "roms/PAC.ZIP"
// becomes "Roms/pac.zip". Components without a match keep the given spelling, so the result also
// serves as the name of a file about to be created.
std::string resolve_name_case(const std::string &path) {
    struct stat status;
    if (path.empty() || ::stat(path.c_str(), &status) == 0) return path;

    std::string resolved = path[0] == '/' ? "/" : "";
    size_t start = 0;
    bool matching = true;
    // The last component ends at path.size(), which sets start one past it and ends the loop.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string component = path.substr(start, end - start);
        start = end + 1;
        // Leading, doubled and trailing slashes give empty components; the root is already in
        // `resolved`.
        if (component.empty()) continue;
        std::string candidate = join(resolved, component);
        // An exact spelling wins over a case variant. lstat looks at the link itself, so a link
        // whose target is gone still counts as a match.
        if (matching && component != "." && component != ".." && ::lstat(candidate.c_str(), &status) != 0) {
            DIR *dir = opendir(resolved.empty() ? "." : resolved.c_str());
            bool found = false;
            if (dir != nullptr) {
                while (dirent *entry = readdir(dir)) {
                    // When several entries differ only in case, the first one readdir delivers is
                    // taken.
                    if (strcasecmp(entry->d_name, component.c_str()) == 0) {
                        candidate = join(resolved, entry->d_name);
                        found = true;
                        break;
                    }
                }
                closedir(dir);
            }
            // Below a component that matches nothing there is nothing to match against.
            matching = found;
        }
        resolved = candidate;
    }
    return resolved;
}

// Cuts the list at semicolons inside `buffer`, which must hold MAX_PATH_TEXT + 1 bytes and outlive
// the entries pointing into it. Empty parts vanish, so "a;;b" gives two entries; null text gives
// none; text or entries beyond the limits are dropped.
int split_path_list(const char *text, char *buffer, char **entries) {
    std::strncpy(buffer, text != nullptr ? text : "", MAX_PATH_TEXT);
    buffer[MAX_PATH_TEXT] = '\0';
    int count = 0;
    char *save = nullptr;
    for (char *token = strtok_r(buffer, ";", &save); token != nullptr && count < MAX_PATH_ENTRIES;
         token = strtok_r(nullptr, ";", &save)) {
        entries[count++] = token;
    }
    return count;
}

void init_search_paths(const char *rompath, const char *samplepath) {
    rom_paths.count = split_path_list(rompath, rom_paths.buffer, rom_paths.entries);
    sample_paths.count = split_path_list(samplepath, sample_paths.buffer, sample_paths.entries);
    // Only the first call sizes the cache: three ROM paths give 3 * 6 + 6 = 24 places. A later
    // call replaces the paths but keeps the size and the remembered answers.
    if (stat_cache_size == 0) {
        stat_cache_size = size_t(rom_paths.count) * 6 + 6;
        stat_cache.reserve(stat_cache_size);
        logerror("File cache allocated for %d entries\n", int(stat_cache_size));
    }
}

// Returns 0 or -1 and leaves `status` alone on failure. An answer is not refreshed while its entry
// stays in the cache, so a file made or removed meanwhile is still reported as it was first seen.
int cached_stat(const char *name, struct stat *status) {
    if (stat_cache_size == 0) return real_stat(name, status);
    auto hit = std::find_if(stat_cache.begin(), stat_cache.end(),
                            [name](const StatEntry &entry) { return entry.name == name; });
    if (hit == stat_cache.end()) {
        // A miss takes the least recently used place (or a free one) and puts it at the front.
        if (stat_cache.size() < stat_cache_size) stat_cache.emplace_back();
        // Set again because emplace_back changes the vector's end. The last element is now either
        // the new place or the least recently used one, whose old answer is overwritten.
        hit = stat_cache.end() - 1;
        hit->name = name;
        hit->result = real_stat(name, &hit->status);
    }
    // Brings the hit to the front and moves those before it back by one: a hit on C turns A, B, C
    // into C, A, B. The last place therefore holds the entry unused for longest.
    std::rotate(stat_cache.begin(), hit, hit + 1);
    const StatEntry &entry = stat_cache.front();
    if (entry.result == 0) *status = entry.status;
    return entry.result;
}

int load_file_whole(const char *name, uint8_t **data, unsigned int *length, uint32_t *crc) {
    FILE *file = osd_fopen_regular(resolve_name_case(name).c_str(), "rb");
    if (file == nullptr) return -1;
    long long size = -1;
    if (fseeko(file, 0, SEEK_END) == 0) size = ftello(file);
    if (size < 0 || size > MAX_WHOLE_FILE) {
        std::fclose(file);
        return -1;
    }
    auto *buffer = static_cast<uint8_t *>(std::malloc(size_t(size) + 1));
    if (buffer == nullptr) {
        std::fclose(file);
        return -1;
    }
    if (fseeko(file, 0, SEEK_SET) != 0 || std::fread(buffer, 1, size_t(size), file) != size_t(size)) {
        std::free(buffer);
        std::fclose(file);
        return -1;
    }
    std::fclose(file);
    *length = unsigned(size);
    *crc = crc32_accumulate(0, buffer, unsigned(size));
    if (data != nullptr)
        *data = buffer;
    else
        std::free(buffer);
    return 0;
}

FILE *osd_fopen_regular(const char *path, const char *mode) {
    mode_t refused;
    const int fd = open_regular(path, O_RDONLY, &refused);
    if (fd < 0) return refused != 0 ? refuse_file(path, refused) : nullptr;
    FILE *file = fdopen(fd, mode);
    if (file == nullptr) ::close(fd);
    return file;
}

FILE *open_user_file_append(const char *path) {
    mode_t refused;
    const int fd = open_regular(path, O_WRONLY | O_APPEND | O_CREAT, &refused);
    FILE *file = fd >= 0 ? fdopen(fd, "a") : nullptr;
    if (file != nullptr) return file;
    const int error = errno;
    if (fd >= 0) ::close(fd);
    report_unwritable(path, refused != 0 ? not_a_file_reason(refused).c_str() : std::strerror(error));
    return nullptr;
}

void set_romdir_name(const char *name) {
    romdir_name = name != nullptr ? name : "";
}

OsdFile *osd_fopen(const char *game, const char *filename, int filetype, int write) {
    const char *name = effective_name(game, filetype);
    switch (filetype) {
    case OSD_FILE_ROM:
    case OSD_FILE_SAMPLE:
        if (write || !is_plain_file_name(name) || !is_plain_file_name(filename)) return nullptr;
        return open_rom_or_sample(name, filename, filetype, UINT32_MAX);
    case OSD_FILE_HISCORE:
        if (!is_plain_file_name(name) || !hiscores_allowed()) return nullptr;
        return open_game_file(directory_or_current(directory_options.hi), name, ".hi", write, true);
    case OSD_FILE_CONFIG:
        if (!is_plain_file_name(name)) return nullptr;
        return open_game_file(directory_or_current(directory_options.cfg), name, ".cfg", write, true);
    case OSD_FILE_STATE:
        if (!is_plain_file_name(name)) return nullptr;
        return open_game_file(directory_or_current(directory_options.sta), name, ".sta", write, true);
    case OSD_FILE_INPUT_LOG:
        if (!is_plain_file_name(name)) return nullptr;
        return open_game_file(recording_directory(), name, RECORDING_EXTENSION, write, false);
    case OSD_FILE_ARTWORK:
        if (write || !is_plain_file_name(filename)) return nullptr;
        return open_stream(join(directory_or_current(directory_options.artwork), filename));
    default: return nullptr;
    }
}

OsdFile *osd_fopen_rom(const char *game, const char *filename, unsigned int room) {
    const char *name = effective_name(game, OSD_FILE_ROM);
    if (!is_plain_file_name(name) || !is_plain_file_name(filename)) return nullptr;
    return open_rom_or_sample(name, filename, OSD_FILE_ROM, room);
}

// Returns the number of bytes delivered, 0 at the end or when the position lies outside the data.
int osd_fread(OsdFile *file, void *buffer, int length) {
    if (file->kind == OSD_KIND_STREAM) {
        if (file->file == nullptr || length <= 0) return 0;
        return int(std::fread(buffer, 1, size_t(length), file->file));
    }
    if (file->data == nullptr || length <= 0 || file->pos < 0 || file->pos >= file->length) return 0;
    // Cut to what is left: with length 100 and position 90, a request for 32 bytes gives 10.
    int count = std::min(length, file->length - file->pos);
    std::memcpy(buffer, file->data + file->pos, size_t(count));
    file->pos += count;
    return count;
}

int osd_fwrite(OsdFile *file, const void *buffer, int length) {
    if (file->kind != OSD_KIND_STREAM || file->file == nullptr || length <= 0) return 0;
    errno = 0;
    const int written = int(std::fwrite(buffer, 1, size_t(length), file->file));
    // The first failure is the one worth telling: the later ones follow from it.
    if (written != length && file->write_error == 0) file->write_error = errno != 0 ? errno : EIO;
    return written;
}

namespace {
// Exchanges the bytes of each 16-bit unit; an odd last byte stays put, so 12 34 56 becomes 34 12
// 56.
void swap_pairs(void *buffer, int length) {
    auto *bytes = static_cast<uint8_t *>(buffer);
    for (int i = 0; i + 1 < length; i += 2)
        std::swap(bytes[i], bytes[i + 1]);
}
} // namespace

int osd_fread_swap16(OsdFile *file, void *buffer, int length) {
    int count = osd_fread(file, buffer, length);
    swap_pairs(buffer, length);
    return count;
}

int osd_fwrite_swap16(OsdFile *file, void *buffer, int length) {
    swap_pairs(buffer, length);
    int count = osd_fwrite(file, buffer, length);
    // Swapping a second time gives the caller its buffer back unchanged, whether or not the write
    // succeeded.
    swap_pairs(buffer, length);
    return count;
}

int osd_fseek(OsdFile *file, int offset, int whence) {
    if (file->kind == OSD_KIND_STREAM)
        return file->file != nullptr ? std::fseek(file->file, offset, whence) : -1;
    // Wider than the stored position so that the sum below cannot overflow: 2,000,000,000 plus an
    // offset of 2,000,000,000 is held at 0x7fffffff, and a sum below zero is held at -1.
    long long base;
    switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = file->pos; break;
    case SEEK_END: base = file->length; break;
    default: return 0;
    }
    // Positions outside the data are kept; reads there give nothing.
    file->pos = int32_t(std::clamp(base + offset, -1LL, MAX_WHOLE_FILE));
    return 0;
}

void osd_fclose(OsdFile *file) {
    if (file == nullptr) return;
    if (file->file != nullptr) {
        if (file->write_temp.empty())
            std::fclose(file->file);
        else
            commit_user_file(file->write_temp, file->write_target,
                             finish_written_stream(file->file, file->write_error));
    }
    std::free(file->data);
    delete file;
}

int osd_fsize(OsdFile *file) {
    // A length beyond int comes back as its bits, which the ROM loader's unsigned comparison reads whole.
    return file->kind == OSD_KIND_STREAM ? 0 : int(file->full_length);
}

uint32_t osd_fcrc(OsdFile *file) {
    return file->kind == OSD_KIND_STREAM ? 0 : file->crc;
}

// Finds length and checksum without keeping the contents, looking in each path entry at the
// directory, the ".zip" archive and then the ".zif" directory. Returns 0 for the first place that
// has the file, else -1.
int osd_fchecksum(const char *game, const char *filename, unsigned int *length, unsigned int *sum) {
    const char *name = effective_name(game, OSD_FILE_ROM);
    if (!is_plain_file_name(name) || !is_plain_file_name(filename)) return -1;
    for (int i = 0; i < rom_paths.count; i++) {
        std::string set = join(rom_paths.entries[i], name);
        uint32_t crc = 0;
        if (is_directory(set) && load_file_whole(join(set, filename).c_str(), nullptr, length, &crc) == 0) {
            *sum = crc;
            return 0;
        }
        std::string zip = set + ".zip";
        struct stat status;
        if (exists(zip, &status) && !S_ISDIR(status.st_mode) &&
            zip_find_checksum(resolve_name_case(zip).c_str(), filename, length, sum) == 0) {
            logerror("Using (osd_fchecksum) zip file for %s\n", filename);
            return 0;
        }
        std::string zif = set + ".zif";
        if (exists(zif, &status) &&
            load_file_whole(join(zif, filename).c_str(), nullptr, length, &crc) == 0) {
            *sum = crc;
            return 0;
        }
    }
    return -1;
}

// Returns the one-based number of the path entry that holds the set, or 0. A null name continues
// the last search: for a set in entries 1 and 3 of three, successive calls give 1, 3 and 0.
int osd_locate_set(const char *setname, int type) {
    if (type != OSD_FILE_ROM && type != OSD_FILE_SAMPLE) return 0;
    if (setname != nullptr) {
        // Copied, so the caller's text need not last until the continuing calls.
        locate_name = setname;
        locate_next = 0;
    }
    if (!is_plain_file_name(locate_name.c_str())) return 0;
    const PathList &paths = type == OSD_FILE_ROM ? rom_paths : sample_paths;
    for (int i = locate_next; i < paths.count; i++) {
        std::string set = join(paths.entries[i], locate_name);
        struct stat status;
        if (exists(set, &status) || exists(set + ".zip", &status) || exists(set + ".zif", &status)) {
            locate_next = i + 1;
            return i + 1;
        }
    }
    // Further calls without a name keep giving 0 until a new search starts.
    locate_next = paths.count;
    return 0;
}

// The carriage return lets each name overwrite the one before. "loading " and the 12-column name
// fill 20 columns, which is what the blank line for a null name wipes.
int osd_show_rom_loading(const char *name, int current, int total) {
    (void)current;
    (void)total;
    if (name != nullptr)
        std::printf("loading %-12s\r", name);
    else
        std::printf("%20s\r", "");
    // Without a newline the text could stay in the output buffer, so it is pushed out here.
    std::fflush(stdout);
    return 0;
}

void osd_wait_for_return() {
    std::fflush(stdout);
    if (!isatty(STDIN_FILENO)) {
        // Without a terminal nobody is there to press return: take what is ready, never wait for more.
        pollfd input = {STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 0) <= 0) return;
    }
    std::getchar();
}

// ---------------------------------------------------------------------------------------------------------
// Writing the user's files

namespace {

// Writers in this process so far: with the process id, what keeps two temporaries apart.
unsigned temp_serial = 0;

// The folder a path names its file in, or "" when it names none.
std::string folder_of(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

std::string recording_file_path(const char *name) {
    return resolve_name_case(join(recording_directory(), std::string(name) + RECORDING_EXTENSION));
}

std::string user_file_temp_name(const std::string &target) {
    return target + "." + std::to_string(getpid()) + "-" + std::to_string(temp_serial++) + ".new";
}

FILE *open_user_file_temp(const std::string &target, std::string *temp, int *error) {
    // A name left by an earlier process with the same id is stepped over, never written into.
    for (int tries = 0; tries < 100; tries++) {
        *temp = user_file_temp_name(target);
        if (FILE *file = std::fopen(temp->c_str(), "wbx")) return file;
        if (errno != EEXIST) break;
    }
    *error = errno;
    return nullptr;
}

int finish_written_stream(FILE *file, int error) {
    errno = 0;
    if (std::fflush(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (std::ferror(file) && error == 0) error = EIO;
    if (error == 0 && fsync(fileno(file)) != 0) error = errno;
    if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    return error;
}

int sync_written_file(const std::string &path) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return errno;
    const int error = fsync(fileno(file)) == 0 ? 0 : errno;
    std::fclose(file);
    return error;
}

int commit_user_file(const std::string &temp, const std::string &target, int error) {
    // A pipe, device or folder at the target is the user's own: a save never puts a file in its place.
    struct stat status;
    if (error == 0 && ::stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        std::remove(temp.c_str());
        report_unwritable(target, not_a_file_reason(status.st_mode).c_str());
        return -1;
    }
    if (error == 0 && std::rename(temp.c_str(), target.c_str()) == 0) return 0;
    if (error == 0) error = errno;
    std::remove(temp.c_str());
    report_unwritable(target, std::strerror(error));
    return -1;
}

void report_unwritable(const std::string &name, const char *reason) {
    char text[512];
    std::snprintf(text, sizeof text, "Unable to write %s: %s", name.c_str(), reason);
    osd_report_file_problem(text);
}

void osd_report_file_problem(const char *text) {
    std::printf("%s\n", text);
    // The run goes on: the user must see it now, not when the program ends.
    std::fflush(stdout);
    logerror("%s\n", text);
    // On screen only while a game runs: before and after it the console is where the user looks.
    if (current_spec != nullptr) ui_show_message(text);
}

OsdFile *osd_fopen_user_file(const char *path) {
    if (path == nullptr) return nullptr;
    const std::string folder = folder_of(path);
    if (!folder.empty()) make_user_directory(folder);
    int error = 0;
    OsdFile *handle = open_write_stream(path, &error);
    if (handle == nullptr) report_unwritable(path, std::strerror(error));
    return handle;
}

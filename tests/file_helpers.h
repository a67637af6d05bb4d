// Helpers for tests that work on real files: scratch directories, whole-file reads and writes, zip
// archives made with the zip tool, console capture, a command line, and a bitwise CRC-32 as a reference.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace test_files {

namespace fs = std::filesystem;

// A fresh directory that is removed with the object.
class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "zarv-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~ScratchDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

inline void write_file(const std::string &path, const std::string &bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The game's input settings file in the CFG folder of a run directory, as a user who has run the game
// before has it (a file of another version of its rows: nothing in it is used): the run then shows no
// first-run notice.
inline void write_returning_user_settings(const std::string &dir, const std::string &game) {
    write_file(dir + "/CFG/" + game + ".cfg", std::string("ZARVCFG\x04", 8));
}

// The key a script presses to pass the game information that every run shows before the game: ENTER on
// the keypad, the highest key code (the wait takes only the highest key held), which no game row and no
// key of the user interface uses.
constexpr const char *START_UP_KEY = "KP_Enter";

inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// `count` bytes that differ from file to file (by seed) and from position to position.
inline std::string pattern_bytes(size_t count, uint32_t seed) {
    std::string bytes(count, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < count; i++) {
        x = x * 1103515245u + 12345u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

// Makes `archive` (a path) from the files named in `members`, which lie in `dir`; -0 stores them.
inline bool make_zip(const std::string &dir, const std::string &archive,
                     const std::vector<std::string> &members, bool store = false) {
    fs::create_directories(fs::path(archive).parent_path());
    std::string command = "cd '" + dir + "' && zip -q -X " + (store ? "-0 " : "") + "'" + archive + "'";
    for (const std::string &member : members)
        command += " '" + member + "'";
    return std::system(command.c_str()) == 0;
}

inline uint32_t reference_crc32(const std::string &bytes) {
    uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; bit++)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Sends standard output and standard error to files while it lives; the texts are read with finish().
class ConsoleCapture {
  public:
    ConsoleCapture() {
        std::fflush(stdout);
        std::fflush(stderr);
        saved_out_ = dup(STDOUT_FILENO);
        saved_err_ = dup(STDERR_FILENO);
        int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        close(out);
        close(err);
    }
    ~ConsoleCapture() { finish(); }
    void finish() {
        if (saved_out_ < 0) return;
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(saved_out_, STDOUT_FILENO);
        dup2(saved_err_, STDERR_FILENO);
        close(saved_out_);
        close(saved_err_);
        saved_out_ = saved_err_ = -1;
        out_ = read_file(out_path_);
        err_ = read_file(err_path_);
    }
    const std::string &out() {
        finish();
        return out_;
    }
    const std::string &err() {
        finish();
        return err_;
    }

  private:
    ScratchDir dir_;
    std::string out_path_ = dir_ / "stdout";
    std::string err_path_ = dir_ / "stderr";
    int saved_out_ = -1, saved_err_ = -1;
    std::string out_, err_;
};

// argv as main receives it, program name first.
class CommandLine {
  public:
    CommandLine(std::initializer_list<std::string> words) : CommandLine(std::vector<std::string>(words)) {}
    explicit CommandLine(const std::vector<std::string> &words) : words_{"zarv"} {
        words_.insert(words_.end(), words.begin(), words.end());
        for (std::string &word : words_)
            argv_.push_back(word.data());
        argv_.push_back(nullptr);
    }
    int argc() const { return int(words_.size()); }
    char **argv() { return argv_.data(); }

  private:
    std::vector<std::string> words_;
    std::vector<char *> argv_;
};

// Standard input at its end, so that a "press return" wait goes on at once.
inline void close_standard_input() {
    if (std::freopen("/dev/null", "r", stdin) == nullptr) std::clearerr(stdin);
}

// The temporary files a writer left in `dir` (names ending in ".new"), which a finished write never does.
inline std::vector<std::string> temporaries_in(const std::string &dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".new") == 0) names.push_back(name);
    }
    return names;
}

// While it lives, no file this process (or a program it starts) writes may grow past `bytes`: a write
// beyond fails as on a full disk ("File too large"), for root as for anyone, with no disk to fill.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
        // Without this the kernel ends the writer instead of failing the write.
        saved_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, saved_signal_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

  private:
    rlimit saved_{};
    void (*saved_signal_)(int) = SIG_DFL;
};

// A named pipe at `path` that nobody else opens. Should the code under test still wait on it after
// `patience`, the pipe is opened from both ends, so that the test fails on its clock instead of hanging.
class NamedPipe {
  public:
    explicit NamedPipe(const std::string &path, std::chrono::milliseconds patience = std::chrono::seconds(3))
        : made_(mkfifo(path.c_str(), 0600) == 0), rescue_([this, path, patience] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_cv_.wait_for(lock, patience, [this] { return done_; }))
                  both_ends_ = open(path.c_str(), O_RDWR | O_NONBLOCK);
          }) {}
    ~NamedPipe() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_one();
        rescue_.join();
        if (both_ends_ >= 0) close(both_ends_);
    }
    NamedPipe(const NamedPipe &) = delete;
    NamedPipe &operator=(const NamedPipe &) = delete;
    bool made() const { return made_; }

  private:
    bool made_;
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    int both_ends_ = -1;
    std::thread rescue_;
};

} // namespace test_files

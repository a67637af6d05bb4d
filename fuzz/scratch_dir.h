// A scratch directory for a fuzz target's files: made once under the system's temporary directory on
// first use and removed when the target ends.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz_scratch {

inline std::string &made_dir() {
    static std::string dir;
    return dir;
}

inline void remove_made_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(made_dir(), ignored);
}

// The directory "zarv-<tag>-fuzz-XXXXXX"; the same one on every call.
inline const std::string &scratch_dir(const char *tag) {
    std::string &dir = made_dir();
    if (dir.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("zarv-" + std::string(tag) + "-fuzz-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir = pattern;
        std::atexit(remove_made_dir);
    }
    return dir;
}

} // namespace fuzz_scratch

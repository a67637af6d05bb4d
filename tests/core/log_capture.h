// Points the error log at a memory buffer for a test and gives back what was written to it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "errorlog.h"

// Sends error_log to a growing memory stream for the object's lifetime, then leaves it null
// instead of restoring its earlier value.
class LogCapture {
  public:
    LogCapture() { error_log = open_memstream(&buffer_, &size_); }
    ~LogCapture() {
        std::fclose(error_log);
        error_log = nullptr;
        std::free(buffer_);
    }
    std::string text() {
        // The stream updates buffer_ and size_ only on a flush or close.
        std::fflush(error_log);
        return std::string(buffer_, size_);
    }
    int count(const std::string &line) {
        const std::string all = text();
        int n = 0;
        // Advancing by one also counts overlaps: "aa" occurs twice in "aaa".
        for (size_t at = all.find(line); at != std::string::npos; at = all.find(line, at + 1))
            n++;
        return n;
    }
    void clear() {
        // Closing may still write to the buffer, so it precedes the free.
        std::fclose(error_log);
        std::free(buffer_);
        buffer_ = nullptr;
        size_ = 0;
        error_log = open_memstream(&buffer_, &size_);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

  private:
    char *buffer_ = nullptr;
    size_t size_ = 0;
};

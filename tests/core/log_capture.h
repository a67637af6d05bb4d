// Points the error log at a scratch file for a test and gives back what was written to it.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "errorlog.h"

class LogCapture {
  public:
    LogCapture() : file_(std::tmpfile()) { error_log = file_; }
    ~LogCapture() {
        error_log = nullptr;
        if (file_ != nullptr) std::fclose(file_);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    std::string text() {
        std::fflush(file_);
        std::rewind(file_);
        std::string text;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, file_) != nullptr)
            text += buffer;
        return text;
    }
    void clear() {
        std::rewind(file_);
        if (ftruncate(fileno(file_), 0) != 0) std::perror("ftruncate");
    }

  private:
    FILE *file_;
};

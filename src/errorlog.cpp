// The error-log stream and its writer.
#include "errorlog.h"

#include <cstdarg>

FILE* error_log = nullptr;

void logerror(const char* format, ...) {
    if (error_log == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(error_log, format, args);
    va_end(args);
}

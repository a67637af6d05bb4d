// The process-wide error log: NULL unless "-log" opened "error.log". Every diagnostic of every module is
// written through logerror, which writes only while the log is open and never stops the emulation.
#pragma once

#include <cstdio>

extern FILE* error_log;

void logerror(const char* format, ...) __attribute__((format(printf, 1, 2)));

// fatal.cpp: one message on standard error, then exit.
#include "link/fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void fatal(int exitCode, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::exit(exitCode);
}

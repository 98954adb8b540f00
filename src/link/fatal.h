// fatal.h: the end of every fatal path of the bot.
#pragma once

// Writes one message to standard error and ends the process with `exitCode`. Nothing is
// closed or released first; exit flushes standard output, so the display program still
// gets the lines already written.
[[noreturn]] void fatal(int exitCode, const char* format, ...);

// command_line.h: the pieces of a game server's command line that asteroids-sim and
// asteroids-arcade share: a usage error, numbers checked against their range, --version.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace sim {

struct CommandLine {
    const char* program;
    const char* usage;
};

// --version: "asteroids-sim 1.0.0", the project's version, with `detail` in parentheses when given.
inline void printVersion(const CommandLine& line, const char* detail) {
    std::printf("%s %s%s%s%s\n", line.program, ASTRO_VERSION, detail ? " (" : "", detail ? detail : "",
                detail ? ")" : "");
}

// Writes the message and the usage to standard error and ends the program with code 2.
[[noreturn]] inline void usageError(const CommandLine& line, const char* message, const char* argument) {
    std::fprintf(stderr, "%s: %s%s%s\n%s", line.program, message, argument ? " " : "", argument ? argument : "",
                 line.usage);
    std::exit(2);
}

inline unsigned long long wholeNumber(const CommandLine& line, const char* text, const char* option,
                                      unsigned long long max) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (!*text || *end || errno || v > max || text[0] == '-') usageError(line, "not a valid number for", option);
    return v;
}

}  // namespace sim

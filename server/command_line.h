// command_line.h: the command line of asteroids-sim, asteroids-arcade and
// asteroids-match: one option loop, the options every game server takes, numbers checked
// against their range, the usage with the figures filled in, --help, --version and
// --print-defaults.
//
//     const std::string usage = usageText("... (default {frames}, five minutes)\n ...");
//     const CommandLine line{"asteroids-sim", usage.c_str()};
//     for (Options o(line, argc, argv); o.next();) {
//         if (takeServerOption(o, udp) || takeRunOption(o, frames, games, json)) continue;
//         if (o.is("--seed")) seed = o.number(0xFFFFFFFFull);
//         else o.standard(nullptr);   // --help, --version, --print-defaults, or a usage error
//     }
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace server {

struct ServerOptions;

struct CommandLine {
    const char* program;
    const char* usage;
};

// The usage text with the figures the programs share put in for their names in braces:
// {frames} five minutes of frames, {rate} the arcade's frame rate to one decimal, {port}
// the server's port, {timeout_ms} the lock-step time-out and {timeout_max_ms} the longest
// one, {games_listed} the most --games, {status_s} the status line's period, {silence_s}
// and {silence_timeouts} the silence limit, {silence_default_s} the silence limit at the
// default time-out. `more` adds a program's own figures by name.
struct Figure {
    const char* name;
    std::string value;
};
std::string usageText(const char* text, std::initializer_list<Figure> more = {});

// --version: "asteroids-sim 1.0.0", the project's version, with `detail` in parentheses when given.
void printVersion(const CommandLine& line, const char* detail);

// Writes the message and the usage to standard error and ends the program with EXIT_SETUP.
[[noreturn]] void usageError(const CommandLine& line, const char* message, const char* argument);

// `text` as a number from `min` to `max`, written in digits only (no blank, no sign), or
// a usage error that names the option and its range.
unsigned long long wholeNumber(const CommandLine& line, const char* text, const char* option,
                               unsigned long long min, unsigned long long max);

// The arguments one by one, each an option, some with a value after it.
class Options {
public:
    Options(const CommandLine& line, int argc, char** argv) : line_(line), argc_(argc), argv_(argv) {}

    bool next() { return ++at_ < argc_; }  // on to the next option; false after the last
    const char* option() const { return argv_[at_]; }
    bool is(const char* name) const;
    const char* value();  // the argument after the option (a usage error if there is none)
    // The value, a whole number min..max (0..max).
    unsigned long long number(unsigned long long min, unsigned long long max);
    unsigned long long number(unsigned long long max) { return number(0, max); }
    double probability();                               // the value, 0..1
    // Any other option: --help (or -h), --version (with `versionDetail`) and
    // --print-defaults print and end the program with 0; the rest is a usage error.
    [[noreturn]] void standard(const char* versionDetail);
    [[noreturn]] void error(const char* message, const char* argument) { usageError(line_, message, argument); }

private:
    const CommandLine& line_;
    int argc_;
    char** argv_;
    int at_ = 0;
};

// --bind, --port, --realtime, --lockstep and --timeout-ms (1 to MAX_TIMEOUT_MS) into
// `options`; false for any other option.
bool takeServerOption(Options& o, ServerOptions& options);

// --frames, --games (1 to GAMES_LISTED; left out, no limit) and --json, which every run
// takes; false for any other option.
bool takeRunOption(Options& o, uint64_t& frames, int& games, bool& json);

}  // namespace server

// command_line.cpp: the option loop's pieces and the usage's figures.
#include "server/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "server/frame_rate.h"
#include "server/run_result.h"
#include "server/server.h"

namespace server {
namespace {

// With `digits` 1, ARCADE_FRAME_RATE (61.5234375) comes out as "61.5".
std::string decimal(double v, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

}  // namespace

// Works on a copy of `text`: the shared figures go in first, then the program's own. A name in
// `more` that repeats a shared one therefore finds nothing left to replace.
std::string usageText(const char* text, std::initializer_list<Figure> more) {
    const Figure figures[] = {
        {"{frames}", std::to_string(FIVE_MINUTES_OF_FRAMES)},
        {"{rate}", decimal(ARCADE_FRAME_RATE, 1)},
        {"{port}", std::to_string(SERVER_PORT)},
        {"{timeout_ms}", std::to_string(DEFAULT_TIMEOUT_MS)},
        {"{timeout_max_ms}", std::to_string(MAX_TIMEOUT_MS)},
        {"{games_listed}", std::to_string(GAMES_LISTED)},
        {"{status_s}", std::to_string(STATUS_SECONDS)},
        {"{silence_s}", std::to_string(SILENCE_SECONDS)},
        {"{silence_timeouts}", std::to_string(SILENCE_TIMEOUTS)},
        {"{silence_default_s}", std::to_string(silenceLimitMs(DEFAULT_TIMEOUT_MS) / 1000)},
    };
    std::string usage = text;
    const auto put = [&usage](const Figure& f) {
        // The search resumes where the value was put in, so a name that occurs several times is
        // replaced everywhere. A value must not contain its own name in braces, or this loop would
        // never end.
        for (size_t at = usage.find(f.name); at != std::string::npos; at = usage.find(f.name, at))
            usage.replace(at, std::strlen(f.name), f.value);
    };
    for (const Figure& f : figures) put(f);
    for (const Figure& f : more) put(f);
    return usage;
}

void printVersion(const CommandLine& line, const char* detail) {
    std::printf("%s %s%s%s%s\n", line.program, ASTRO_VERSION, detail ? " (" : "", detail ? detail : "",
                detail ? ")" : "");
}

// A null `argument` drops the space before it too. The usage follows on a new line and must bring
// its own final newline.
void usageError(const CommandLine& line, const char* message, const char* argument) {
    std::fprintf(stderr, "%s: %s%s%s\n%s", line.program, message, argument ? " " : "", argument ? argument : "",
                 line.usage);
    std::exit(EXIT_SETUP);
}

// Returns only a number that passed every check; all other input ends the program in usageError.
// For --port, "70000" gives "--port takes a whole number from 0 to 65535, not '70000'".
unsigned long long wholeNumber(const CommandLine& line, const char* text, const char* option,
                               unsigned long long min, unsigned long long max) {
    // Digits only: strtoull alone would take a leading blank or sign.
    bool digits = *text != '\0';
    for (const char* c = text; *c; c++) digits = digits && *c >= '0' && *c <= '9';
    // strtoull sets errno on overflow but never clears it, so a value left by an earlier call
    // would make a good number fail below.
    errno = 0;
    const unsigned long long v = digits ? std::strtoull(text, nullptr, 10) : 0;
    if (!digits || errno || v < min || v > max) {
        const std::string message = std::string(option) + " takes a whole number from " + std::to_string(min) +
                                    " to " + std::to_string(max) + ", not";
        usageError(line, message.c_str(), ("'" + std::string(text) + "'").c_str());
    }
    return v;
}

bool Options::is(const char* name) const { return std::strcmp(option(), name) == 0; }

// Moves at_ onto the value, so from then on option() returns the value and not the option's name;
// the following next() steps past it. The value is taken as it stands, even if it starts with
// dashes.
const char* Options::value() {
    if (at_ + 1 >= argc_) error("missing value for", option());
    return argv_[++at_];
}

unsigned long long Options::number(unsigned long long min, unsigned long long max) {
    // Fetched before value() moves on, so that the error names the option and not its value.
    const char* name = option();
    return wholeNumber(line_, value(), name, min, max);
}

double Options::probability() {
    const char* name = option();
    const char* text = value();
    char* end = nullptr;
    const double p = std::strtod(text, &end);
    // Refuses an empty value, trailing characters as in "0.5x", and anything outside 0..1. Writing
    // the range as a negated test also catches NaN, which strtod accepts as "nan" and for which
    // every comparison is false.
    if (!*text || *end || !(p >= 0.0 && p <= 1.0)) error("not a probability (0..1) for", name);
    return p;
}

// Call this last, after the program's own options have been tried: whatever it does not know is an
// error, and no branch returns to the option loop.
void Options::standard(const char* versionDetail) {
    if (is("--help") || is("-h")) {
        std::fputs(line_.usage, stdout);
    } else if (is("--version")) {
        printVersion(line_, versionDetail);
    } else if (is("--print-defaults")) {
        // The arcade's frame rate, the default --frames and the most --games, for scripts,
        // which take them from here rather than write them again.
        std::printf("frame_rate %.17g\nframes %llu\ngames_listed %zu\n", ARCADE_FRAME_RATE,
                    static_cast<unsigned long long>(FIVE_MINUTES_OF_FRAMES), GAMES_LISTED);
    } else {
        error("unknown option", option());
    }
    std::exit(0);
}

// A true result means the option and its value, if it takes one, are used up. Of --realtime and
// --lockstep, the later one on the command line wins.
bool takeServerOption(Options& o, ServerOptions& options) {
    if (o.is("--bind"))
        options.bind = o.value();
    else if (o.is("--port"))
        options.port = static_cast<uint16_t>(o.number(65535));  // 0: one the system picks, named at start
    else if (o.is("--realtime"))
        options.lockstep = false;
    else if (o.is("--lockstep"))
        options.lockstep = true;
    else if (o.is("--timeout-ms"))
        options.timeoutMs = static_cast<int>(o.number(1, MAX_TIMEOUT_MS));  // 0 would never wait
    else
        return false;
    return true;
}

bool takeRunOption(Options& o, uint64_t& frames, int& games, bool& json) {
    // The limit is the whole 64-bit range, so only the overflow check in wholeNumber can refuse a
    // number made of digits.
    if (o.is("--frames"))
        frames = o.number(~0ull);
    else if (o.is("--games"))
        games = static_cast<int>(o.number(1, GAMES_LISTED));  // without it, no limit
    else if (o.is("--json"))
        json = true;
    else
        return false;
    return true;
}

}  // namespace server

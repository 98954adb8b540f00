// run_result.cpp: the exit codes and the summary lines every game server prints.
#include "server/run_result.h"

#include <csignal>
#include <cstring>

namespace server {
namespace {

// A run of no measured length gives 0 instead of dividing by zero, which would print "inf" or
// "nan" and break the JSON. 1200 frames in 20 s give 60.
double perSecond(uint64_t frames, double seconds) {
    return seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0;
}

// These words are the values of "ended" in the JSON, where they go in unescaped, so they must stay
// free of quotes and backslashes.
const char* endName(RunEnd end) {
    switch (end) {
        case RunEnd::Frames: return "frames";
        case RunEnd::Games: return "games";
        case RunEnd::Interrupted: return "interrupted";
        case RunEnd::Silent: return "silent";
        case RunEnd::Failed: return "failed";
    }
    return "?";
}

const char* signalName(int signal) {
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal";
}

// One line, plainly: "ended after 18457 frames (the frame limit)", "ended by game over
// after game 2 (--games)", "interrupted after 812 frames (SIGINT)", ...
void printEndLine(std::FILE* out, uint64_t frames, uint64_t games, const RunResult& r) {
    // uint64_t may be unsigned long, which does not match %llu; hence the conversion here and in
    // the calls below.
    const unsigned long long n = frames;
    switch (r.end) {
        case RunEnd::Frames: std::fprintf(out, "ended after %llu frames (the frame limit)\n", n); break;
        // The count goes up when a game starts, so it is also the number of the game that ran
        // last.
        case RunEnd::Games:
            std::fprintf(out, "ended by game over after game %llu (--games)\n",
                         static_cast<unsigned long long>(games));
            break;
        case RunEnd::Interrupted:
            std::fprintf(out, "interrupted after %llu frames (%s)\n", n, signalName(r.signal));
            break;
        case RunEnd::Silent: std::fprintf(out, "ended after %llu frames: the bot went silent\n", n); break;
        case RunEnd::Failed: std::fprintf(out, "ended after %llu frames: the game stopped by itself\n", n); break;
    }
}

}  // namespace

int exitCode(const RunResult& r) {
    // Tested before the way the run ended: a run stopped by SIGINT whose recording is incomplete
    // gives 4, not 130.
    if (!r.written) return EXIT_UNWRITTEN;
    switch (r.end) {
        case RunEnd::Frames:
        case RunEnd::Games: return 0;
        case RunEnd::Interrupted: return EXIT_SIGNAL_BASE + r.signal;
        case RunEnd::Silent: return EXIT_SILENT;
        case RunEnd::Failed: return EXIT_FAILED;
    }
    // A value outside the cases above counts as a failure, so it can never pass for exit code 0.
    return EXIT_FAILED;
}

// Call it after serve(), which resets the whole result at its start and would lose the flag, and
// before exitCode(), which reads it. Error 0 gets its own words because strerror(0) describes no
// failure.
void reportUnwritten(RunResult& result, const char* program, const char* what, const char* path, int error) {
    std::fprintf(stderr, "%s: %s %s could not be written in full (%s)\n", program, what, path,
                 error ? std::strerror(error) : "an error without a number");
    result.written = false;
}

void printRunLines(std::FILE* out, const GameScores& scores, uint64_t frames, const RunResult& result) {
    const LinkCounters& l = result.link;
    // The total includes the running game: scores of 500 and 300 print "score 800 in 2 games: 500
    // 300".
    std::fprintf(out, "score %llu in %llu game%s", static_cast<unsigned long long>(scores.total()),
                 static_cast<unsigned long long>(scores.games()), scores.games() == 1 ? "" : "s");
    if (scores.cut()) std::fprintf(out, ", the first %zu listed", scores.listed().size());
    std::fputc(':', out);
    for (uint32_t s : scores.listed()) std::fprintf(out, " %u", s);
    std::fputc('\n', out);
    printEndLine(out, frames, scores.games(), result);
    std::fprintf(out, "frames %llu, lost keys %llu, keys received %llu, bad datagrams %llu\n",
                 static_cast<unsigned long long>(frames), static_cast<unsigned long long>(l.lostKeys),
                 static_cast<unsigned long long>(l.keysReceived), static_cast<unsigned long long>(l.badDatagrams));
    // Left out when both counters are zero; the JSON never carries them.
    if (l.framesDropped || l.framesBurst)
        std::fprintf(out, "frames dropped %llu, frames sent in bursts %llu\n",
                     static_cast<unsigned long long>(l.framesDropped),
                     static_cast<unsigned long long>(l.framesBurst));
}

void printSpeedLine(std::FILE* out, uint64_t frames, double seconds) {
    std::fprintf(out, "frames per second %.0f (%.3f s)\n", perSecond(frames, seconds), seconds);
}

// Writes neither the opening brace nor a comma after "ended": the caller prints the brace first,
// and a comma before printJsonSpeed, which closes the object.
void printJsonRun(std::FILE* out, const GameScores& scores, uint64_t frames, const RunResult& result) {
    const LinkCounters& l = result.link;
    const std::vector<uint32_t>& listed = scores.listed();
    std::fprintf(out, "\"score\": %llu, \"games\": %llu, \"games_listed\": %zu, \"game_scores\": [",
                 static_cast<unsigned long long>(scores.total()), static_cast<unsigned long long>(scores.games()),
                 listed.size());
    // The separator goes before each score but the first, so no game at all gives a valid empty
    // list.
    for (size_t i = 0; i < listed.size(); i++) std::fprintf(out, "%s%u", i ? ", " : "", listed[i]);
    std::fprintf(out,
                 "], \"frames\": %llu, \"lost_keys\": %llu, \"keys_received\": %llu, \"bad_datagrams\": %llu, "
                 "\"ended\": \"%s\"",
                 static_cast<unsigned long long>(frames), static_cast<unsigned long long>(l.lostKeys),
                 static_cast<unsigned long long>(l.keysReceived), static_cast<unsigned long long>(l.badDatagrams),
                 endName(result.end));
}

void printJsonSpeed(std::FILE* out, uint64_t frames, double seconds) {
    // The rate comes from the unrounded time, so a very short run can show 0.000 seconds beside a
    // rate above zero.
    std::fprintf(out, "\"seconds\": %.3f, \"fps\": %.0f}\n", seconds, perSecond(frames, seconds));
}

}  // namespace server

// run_result.h: how a game server's run went: how it ended, the link's counters and its
// time; the exit code that follows from it; and the lines of the summary that every game
// server prints, as text or as JSON.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "server/frame_source.h"

namespace server {

// What the link side counts; zero in a run without the network.
struct LinkCounters {
    uint64_t keysReceived = 0;
    uint64_t lostKeys = 0;      // frames that got no answer in time
    uint64_t badDatagrams = 0;  // wrong length or magic, or from another sender
    uint64_t framesDropped = 0;
    uint64_t framesBurst = 0;   // frames held back and sent together with others
};

// How a run went, for the summary and the exit code.
struct RunResult {
    RunEnd end = RunEnd::Frames;
    int signal = 0;        // the signal that interrupted it
    double seconds = 0.0;  // from the first key datagram (a run without the network: from its start)
    LinkCounters link;
};

// Exit codes of the game servers besides 0: 1 the game failed, 2 a wrong command line or
// a socket that cannot be set up, 3 the bot went silent in lock-step, 128 + the signal
// when interrupted (130 SIGINT, 143 SIGTERM, as shells report them).
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_SETUP = 2;
constexpr int EXIT_SILENT = 3;
constexpr int EXIT_SIGNAL_BASE = 128;

int exitCode(const RunResult& result);

// The parts of the summary that every game server prints: the scores of the games, how
// the run ended and the link's counters ("score ...", "ended ..." or "interrupted ..."
// and "frames ..." lines; in JSON the fields from "score" to "ended"), and the speed (the
// last line; in JSON "seconds" and "fps" and the closing brace).
void printRunLines(std::FILE* out, const std::vector<uint32_t>& scores, uint64_t frames, const RunResult& result);
void printSpeedLine(std::FILE* out, uint64_t frames, double seconds);
void printJsonRun(std::FILE* out, const std::vector<uint32_t>& scores, uint64_t frames, const RunResult& result);
void printJsonSpeed(std::FILE* out, uint64_t frames, double seconds);

}  // namespace server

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

// The games whose scores a summary lists one by one, and the most --games takes: a run
// that goes on past them (an endless one, without --games) still counts its games and
// adds up their scores, but keeps no more of them one by one.
constexpr size_t GAMES_LISTED = 10000;

// The games of a run: how many began, the sum of their scores, and each game's score for
// the first GAMES_LISTED games. Grows no further, however long the run.
class GameScores {
public:
    // A game begins with `score` (0 for the simulated game).
    void start(uint32_t score = 0) {
        total_ += current_;
        current_ = score;
        games_++;
        if (listed_.size() < GAMES_LISTED) listed_.push_back(score);
    }
    // The running game's score now.
    void score(uint32_t score) {
        current_ = score;
        if (!cut()) listed_.back() = score;
    }
    uint64_t games() const { return games_; }
    uint64_t total() const { return total_ + current_; }
    uint32_t current() const { return current_; }  // the running game's, 0 before the first
    const std::vector<uint32_t>& listed() const { return listed_; }
    bool cut() const { return games_ > listed_.size(); }  // the running game is not listed

private:
    uint64_t games_ = 0;
    uint64_t total_ = 0;  // of the games before the running one
    uint32_t current_ = 0;
    std::vector<uint32_t> listed_;
};

// How a run went, for the summary and the exit code.
struct RunResult {
    RunEnd end = RunEnd::Frames;
    int signal = 0;        // the signal that interrupted it
    double seconds = 0.0;  // from the first key datagram (a run without the network: from its start)
    LinkCounters link;
    bool written = true;  // the recording and the truth file, if any, were written in full
};

// Exit codes of the game servers besides 0: 1 the game failed, 2 a wrong command line or
// a socket or file that cannot be set up, 3 the bot went silent in lock-step, 4 the
// recording or the truth file could not be written in full (whatever else happened: a
// run whose files are lost never reads as one that ended well), 128 + the signal when
// interrupted (130 SIGINT, 143 SIGTERM, as shells report them).
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_SETUP = 2;
constexpr int EXIT_SILENT = 3;
constexpr int EXIT_UNWRITTEN = 4;
constexpr int EXIT_SIGNAL_BASE = 128;

int exitCode(const RunResult& result);

// A file of the run that could not be written in full: one line on standard error
// ("asteroids-sim: the recording game.rec could not be written in full (No space left on
// device)"), and the run gives EXIT_UNWRITTEN. `what` names the file's kind, `error` is
// the system's error number.
void reportUnwritten(RunResult& result, const char* program, const char* what, const char* path, int error);

// The parts of the summary that every game server prints: the scores of the games, how
// the run ended and the link's counters ("score ...", "ended ..." or "interrupted ..."
// and "frames ..." lines; in JSON the fields from "score" to "ended"), and the speed (the
// last line; in JSON "seconds" and "fps" and the closing brace).
// The score line names how many games it lists when that is fewer than were played
// ("score 5000 in 12000 games, the first 10000 listed: ..."); JSON has "games_listed".
void printRunLines(std::FILE* out, const GameScores& scores, uint64_t frames, const RunResult& result);
void printSpeedLine(std::FILE* out, uint64_t frames, double seconds);
void printJsonRun(std::FILE* out, const GameScores& scores, uint64_t frames, const RunResult& result);
void printJsonSpeed(std::FILE* out, uint64_t frames, double seconds);

}  // namespace server

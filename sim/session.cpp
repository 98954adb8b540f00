// session.cpp: frames made from keys, with the key delay and the truth file, and the
// simulator's summary.
#include "sim/session.h"

#include <cerrno>
#include <cstring>

#include "sim/display_list.h"
#include "sim/truth.h"

namespace sim {
namespace {

// Runs the simulated game one frame per call and prints what came of it. Each produce() passes the
// caller's keys through a delay ring, steps the game with the byte that comes out, and leaves the
// picture in a datagram that is overwritten by the next call. The truth file, when asked for, gets
// its block after each step, and finish() settles whether those writes succeeded. The summaries
// read only the seed, the statistics and the run result, so they work without a session too.
const char* const HIT_NAMES[HIT_KINDS] = {"large_asteroid", "medium_asteroid", "small_asteroid", "large_saucer",
                                          "small_saucer"};
// The counters are indexed in the same order as these names. A kind added to the count without a
// name here would leave a null pointer for %s.
const char* const LOSS_NAMES[LOSS_CAUSES] = {"asteroid", "saucer", "saucer_shot", "own_shot", "hyperspace"};

// " asteroid 1 saucer 0 ..." and {"asteroid": 1, "saucer": 0, ...}
void printLosses(std::FILE* out, const uint32_t* lost) {
    for (int i = 0; i < LOSS_CAUSES; i++) std::fprintf(out, " %s %u", LOSS_NAMES[i], lost[i]);
}

void printJsonLosses(std::FILE* out, const uint32_t* lost) {
    std::fputc('{', out);
    for (int i = 0; i < LOSS_CAUSES; i++) std::fprintf(out, "%s\"%s\": %u", i ? ", " : "", LOSS_NAMES[i], lost[i]);
    std::fputc('}', out);
}

}  // namespace

Session::Session(const SessionOptions& options) : options_(options) {
    // Both limits must hold before the first frame: the delay is the modulus of the ring index and
    // must keep it inside delayed_.
    if (options_.keyDelay < 0) options_.keyDelay = 0;
    if (options_.keyDelay > MAX_KEY_DELAY) options_.keyDelay = MAX_KEY_DELAY;
    // Until the ring has filled, the game is played with key byte 0, no button held.
    std::memset(delayed_, 0, sizeof delayed_);
    std::memset(&datagram_, 0, sizeof datagram_);
    startRun(game_, options_.game);
    if (options_.truthPath) {
        truth_ = std::fopen(options_.truthPath, "w");
        if (!truth_) ok_ = false;
    }
}

Session::~Session() { finish(); }

// Safe to call twice: with the file already closed it just repeats the earlier result. A file that
// never opened also gives true here; only ok() reports that.
bool Session::finish() {
    if (!truth_) return error_ == 0;
    // A write that failed before sets the stream's error; the last one fails in fclose.
    const bool failed = std::ferror(truth_) != 0;
    if (failed) error_ = errno;
    if (std::fclose(truth_) != 0 && !failed) error_ = errno ? errno : EIO;
    // error_ doubles as the failure flag, so a failed write must not leave it at 0.
    if (failed && error_ == 0) error_ = EIO;
    truth_ = nullptr;
    return error_ == 0;
}

bool Session::ok() const { return ok_; }

bool Session::produce(uint8_t keys, uint8_t pingEcho) {
    // Tested before the queue is touched, so a refused call loses no keys and keeps the last
    // datagram.
    if (runFinished(game_) || game_.stats.frames >= options_.frames) return false;

    // The delay queue holds the last keyDelay key bytes; the oldest acts now.
    uint8_t acting = keys;
    if (options_.keyDelay > 0) {
        // Read before overwrite, as the slot is shared. With keyDelay 2 and keys A, B, C the
        // frames act on 0, 0, A.
        acting = delayed_[delayHead_];
        delayed_[delayHead_] = keys;
        delayHead_ = (delayHead_ + 1) % options_.keyDelay;
    }

    acting_ = acting;
    stepGame(game_, acting, datagram_.vectorRam);
    // Only the low byte travels: frame 256 goes out as 0.
    datagram_.frameNo = static_cast<uint8_t>(game_.stats.frames & 0xFFu);
    datagram_.pingEcho = pingEcho;
    if (truth_) writeTruth(truth_, game_);
    return true;
}

server::GameStatus Session::status() const {
    server::GameStatus s;
    s.frames = game_.stats.frames;
    s.frameLimit = options_.frames;
    s.score = game_.score;
    s.ships = game_.lives;
    s.wave = game_.wave;
    s.game = static_cast<int>(game_.stats.games.games());
    return s;
}

// When the games finish on the very frame that reaches the limit, Games wins.
server::RunEnd Session::end() const { return runFinished(game_) ? server::RunEnd::Games : server::RunEnd::Frames; }

std::string Session::describe() const { return "seed " + std::to_string(options_.game.seed); }

void printSummary(std::FILE* out, const Session& session, const server::RunResult& result) {
    printSummary(out, session.options().game.seed, session.game().stats, result);
}

void printJson(std::FILE* out, const Session& session, const server::RunResult& result) {
    printJson(out, session.options().game.seed, session.game().stats, result);
}

void printSummary(std::FILE* out, uint32_t seed, const Stats& st, const server::RunResult& result) {
    std::fprintf(out, "seed %u\n", seed);
    server::printRunLines(out, st.games, st.frames, result);
    std::fprintf(out, "shots fired %u\nhits:", st.shotsFired);
    for (int i = 0; i < HIT_KINDS; i++) std::fprintf(out, " %s %u", HIT_NAMES[i], st.hits[i]);
    std::fprintf(out, "\nships lost:");
    printLosses(out, st.shipsLost);
    for (size_t g = 0; g < st.gameShipsLost.size(); g++) {
        std::fprintf(out, "\ngame %zu: score %u, ships lost:", g + 1, st.games.listed()[g]);
        printLosses(out, st.gameShipsLost[g].data());
    }
    // Continues the numbering from the list: with 100 games listed of 250, it prints "games 101 to
    // 250 not listed".
    if (st.games.cut())
        std::fprintf(out, "\ngames %zu to %llu not listed", st.gameShipsLost.size() + 1,
                     static_cast<unsigned long long>(st.games.games()));
    std::fprintf(out, "\nextra ships %u, hyperspace jumps %u\n", st.extraShips, st.hyperspaceJumps);
    server::printSpeedLine(out, st.frames, result.seconds);
}

void printJson(std::FILE* out, uint32_t seed, const Stats& st, const server::RunResult& result) {
    const server::LinkCounters& l = result.link;
    std::fprintf(out, "{\"seed\": %u, ", seed);
    server::printJsonRun(out, st.games, st.frames, result);
    std::fprintf(out, ", \"frames_dropped\": %llu, \"frames_burst\": %llu, \"shots_fired\": %u, \"hits\": {",
                 static_cast<unsigned long long>(l.framesDropped), static_cast<unsigned long long>(l.framesBurst),
                 st.shotsFired);
    for (int i = 0; i < HIT_KINDS; i++) std::fprintf(out, "%s\"%s\": %u", i ? ", " : "", HIT_NAMES[i], st.hits[i]);
    std::fprintf(out, "}, \"ships_lost\": ");
    printJsonLosses(out, st.shipsLost);
    std::fprintf(out, ", \"game_ships_lost\": [");
    for (size_t g = 0; g < st.gameShipsLost.size(); g++) {
        if (g) std::fputs(", ", out);
        printJsonLosses(out, st.gameShipsLost[g].data());
    }
    std::fprintf(out, "], \"extra_ships\": %u, \"hyperspace_jumps\": %u, ", st.extraShips, st.hyperspaceJumps);
    // The outer object is still open at this point; its closing brace is not written here.
    server::printJsonSpeed(out, st.frames, result.seconds);
}

}  // namespace sim

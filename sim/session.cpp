// session.cpp: frames made from keys, with the key delay, the recording, the summary and
// the exit codes.
#include "sim/session.h"

#include <csignal>
#include <cstring>

#include "sim/display_list.h"
#include "sim/truth.h"

namespace sim {
namespace {

const char* const HIT_NAMES[HIT_KINDS] = {"large_asteroid", "medium_asteroid", "small_asteroid", "large_saucer",
                                          "small_saucer"};
const char* const LOSS_NAMES[LOSS_CAUSES] = {"asteroid", "saucer", "saucer_shot", "own_shot", "hyperspace"};

uint64_t totalScore(const std::vector<uint32_t>& scores) {
    uint64_t sum = 0;
    for (uint32_t s : scores) sum += s;
    return sum;
}

double perSecond(uint64_t frames, double seconds) {
    return seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0;
}

// " asteroid 1 saucer 0 ..." and {"asteroid": 1, "saucer": 0, ...}
void printLosses(std::FILE* out, const uint32_t* lost) {
    for (int i = 0; i < LOSS_CAUSES; i++) std::fprintf(out, " %s %u", LOSS_NAMES[i], lost[i]);
}

void printJsonLosses(std::FILE* out, const uint32_t* lost) {
    std::fputc('{', out);
    for (int i = 0; i < LOSS_CAUSES; i++) std::fprintf(out, "%s\"%s\": %u", i ? ", " : "", LOSS_NAMES[i], lost[i]);
    std::fputc('}', out);
}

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
void printEndLine(std::FILE* out, uint64_t frames, size_t games, const RunResult& r) {
    const unsigned long long n = frames;
    switch (r.end) {
        case RunEnd::Frames: std::fprintf(out, "ended after %llu frames (the frame limit)\n", n); break;
        case RunEnd::Games: std::fprintf(out, "ended by game over after game %zu (--games)\n", games); break;
        case RunEnd::Interrupted:
            std::fprintf(out, "interrupted after %llu frames (%s)\n", n, signalName(r.signal));
            break;
        case RunEnd::Silent: std::fprintf(out, "ended after %llu frames: the bot went silent\n", n); break;
        case RunEnd::Failed: std::fprintf(out, "ended after %llu frames: the game stopped by itself\n", n); break;
    }
}

}  // namespace

int exitCode(const RunResult& r) {
    switch (r.end) {
        case RunEnd::Frames:
        case RunEnd::Games: return 0;
        case RunEnd::Interrupted: return EXIT_SIGNAL_BASE + r.signal;
        case RunEnd::Silent: return EXIT_SILENT;
        case RunEnd::Failed: return EXIT_FAILED;
    }
    return EXIT_FAILED;
}

Session::Session(const SessionOptions& options) : options_(options) {
    if (options_.keyDelay < 0) options_.keyDelay = 0;
    if (options_.keyDelay > MAX_KEY_DELAY) options_.keyDelay = MAX_KEY_DELAY;
    std::memset(delayed_, 0, sizeof delayed_);
    std::memset(&datagram_, 0, sizeof datagram_);
    startRun(game_, options_.game);
    if (options_.recordPath) {
        record_ = std::make_unique<RecordWriter>(options_.recordPath, options_.game.seed,
                                                 options_.lockstep ? RECORD_LOCKSTEP : 0u);
        if (!record_->ok()) ok_ = false;
    }
    if (options_.truthPath) {
        truth_ = std::fopen(options_.truthPath, "w");
        if (!truth_) ok_ = false;
    }
}

Session::~Session() { finish(); }

bool Session::finish() {
    bool written = true;
    if (record_) written = record_->finish();
    record_.reset();
    if (truth_) written = std::fclose(truth_) == 0 && written;
    truth_ = nullptr;
    return written;
}

bool Session::ok() const { return ok_; }

bool Session::produce(uint8_t keys, uint8_t pingEcho) {
    if (runFinished(game_) || game_.stats.frames >= options_.frames) return false;

    // The delay queue holds the last keyDelay key bytes; the oldest acts now.
    uint8_t acting = keys;
    if (options_.keyDelay > 0) {
        acting = delayed_[delayHead_];
        delayed_[delayHead_] = keys;
        delayHead_ = (delayHead_ + 1) % options_.keyDelay;
    }

    stepGame(game_, acting, datagram_.vectorRam);
    datagram_.frameNo = static_cast<uint8_t>(game_.stats.frames & 0xFFu);
    datagram_.pingEcho = pingEcho;
    if (truth_) writeTruth(truth_, game_);
    return true;
}

void Session::recordSent(const uint8_t* frameDatagram) {
    if (record_) record_->frame(static_cast<uint32_t>(game_.stats.frames), frameDatagram);
}

void Session::recordKeys(const uint8_t* keyDatagram) {
    link.keysReceived++;
    if (record_) record_->keys(static_cast<uint32_t>(game_.stats.frames), keyDatagram);
}

GameStatus Session::status() const {
    GameStatus s;
    s.frames = game_.stats.frames;
    s.frameLimit = options_.frames;
    s.score = game_.score;
    s.ships = game_.lives;
    s.wave = game_.wave;
    s.game = static_cast<int>(game_.stats.gameScores.size());
    return s;
}

RunEnd Session::end() const { return runFinished(game_) ? RunEnd::Games : RunEnd::Frames; }

std::string Session::describe() const { return "seed " + std::to_string(options_.game.seed); }

void printRunLines(std::FILE* out, const std::vector<uint32_t>& scores, uint64_t frames, const LinkCounters& l,
                   const RunResult& result) {
    std::fprintf(out, "score %llu in %zu game%s:", static_cast<unsigned long long>(totalScore(scores)),
                 scores.size(), scores.size() == 1 ? "" : "s");
    for (uint32_t s : scores) std::fprintf(out, " %u", s);
    std::fputc('\n', out);
    printEndLine(out, frames, scores.size(), result);
    std::fprintf(out, "frames %llu, lost keys %llu, keys received %llu, bad datagrams %llu\n",
                 static_cast<unsigned long long>(frames), static_cast<unsigned long long>(l.lostKeys),
                 static_cast<unsigned long long>(l.keysReceived), static_cast<unsigned long long>(l.badDatagrams));
    if (l.framesDropped || l.framesBurst)
        std::fprintf(out, "frames dropped %llu, frames sent in bursts %llu\n",
                     static_cast<unsigned long long>(l.framesDropped),
                     static_cast<unsigned long long>(l.framesBurst));
}

void printSpeedLine(std::FILE* out, uint64_t frames, double seconds) {
    std::fprintf(out, "frames per second %.0f (%.3f s)\n", perSecond(frames, seconds), seconds);
}

void printJsonRun(std::FILE* out, const std::vector<uint32_t>& scores, uint64_t frames, const LinkCounters& l,
                  const RunResult& result) {
    std::fprintf(out, "\"score\": %llu, \"games\": %zu, \"game_scores\": [",
                 static_cast<unsigned long long>(totalScore(scores)), scores.size());
    for (size_t i = 0; i < scores.size(); i++) std::fprintf(out, "%s%u", i ? ", " : "", scores[i]);
    std::fprintf(out,
                 "], \"frames\": %llu, \"lost_keys\": %llu, \"keys_received\": %llu, \"bad_datagrams\": %llu, "
                 "\"ended\": \"%s\"",
                 static_cast<unsigned long long>(frames), static_cast<unsigned long long>(l.lostKeys),
                 static_cast<unsigned long long>(l.keysReceived), static_cast<unsigned long long>(l.badDatagrams),
                 endName(result.end));
}

void printJsonSpeed(std::FILE* out, uint64_t frames, double seconds) {
    std::fprintf(out, "\"seconds\": %.3f, \"fps\": %.0f}\n", seconds, perSecond(frames, seconds));
}

void printSummary(std::FILE* out, const Session& session, const RunResult& result) {
    const Stats& st = session.game().stats;
    std::fprintf(out, "seed %u\n", session.options().game.seed);
    printRunLines(out, st.gameScores, st.frames, session.link, result);
    std::fprintf(out, "shots fired %u\nhits:", st.shotsFired);
    for (int i = 0; i < HIT_KINDS; i++) std::fprintf(out, " %s %u", HIT_NAMES[i], st.hits[i]);
    std::fprintf(out, "\nships lost:");
    printLosses(out, st.shipsLost);
    for (size_t g = 0; g < st.gameShipsLost.size(); g++) {
        std::fprintf(out, "\ngame %zu: score %u, ships lost:", g + 1, st.gameScores[g]);
        printLosses(out, st.gameShipsLost[g].data());
    }
    std::fprintf(out, "\nextra ships %u, hyperspace jumps %u\n", st.extraShips, st.hyperspaceJumps);
    printSpeedLine(out, st.frames, result.seconds);
}

void printJson(std::FILE* out, const Session& session, const RunResult& result) {
    const Stats& st = session.game().stats;
    const LinkCounters& l = session.link;
    std::fprintf(out, "{\"seed\": %u, ", session.options().game.seed);
    printJsonRun(out, st.gameScores, st.frames, l, result);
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
    printJsonSpeed(out, st.frames, result.seconds);
}

}  // namespace sim

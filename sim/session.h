// session.h: a run of the game as a server plays it, without the network: keys in
// (delayed on request), one frame datagram out per frame, recording and truth on the way,
// and the counters of the summary.
//
//     Session session(options);
//     while (session.produce(keys, pingEcho)) { ...send session.datagram()... }
//     session.finish();
//     printSummary(stdout, session, result);
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "sim/frame_source.h"
#include "sim/game.h"
#include "sim/record.h"

namespace sim {

constexpr double ARCADE_FRAME_RATE = 12096000.0 / 4096.0 / 12.0 / 4.0;  // 61.52 per second
constexpr uint64_t FIVE_MINUTES_OF_FRAMES = 18457;                      // 300 s at that rate
constexpr int MAX_KEY_DELAY = 1024;

// Exit codes of the game servers besides 0: 1 the game failed, 2 a wrong command line or
// a socket that cannot be set up, 3 the bot went silent in lock-step, 128 + the signal
// when interrupted (130 SIGINT, 143 SIGTERM, as shells report them).
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_SILENT = 3;
constexpr int EXIT_SIGNAL_BASE = 128;

// How a run went, for the summary and the exit code.
struct RunResult {
    RunEnd end = RunEnd::Frames;
    int signal = 0;        // the signal that interrupted it
    double seconds = 0.0;  // from the first key datagram (a pilot's run: from its start)
};

int exitCode(const RunResult& result);

struct SessionOptions {
    GameConfig game;
    uint64_t frames = FIVE_MINUTES_OF_FRAMES;  // the run ends after this many frames
    int keyDelay = 0;                           // frames by which keys act late
    bool lockstep = false;                      // noted in the recording's header
    const char* recordPath = nullptr;
    const char* truthPath = nullptr;
};

class Session : public FrameSource {
public:
    explicit Session(const SessionOptions& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const;                 // recording and truth files opened as asked
    // Writes the recording's end record and closes it and the truth file; false if any
    // write to them failed. The destructor does it, if not done before.
    bool finish();
    // Makes the next frame with `keys` (from the key-delay queue) and `pingEcho` in the
    // datagram. False, and nothing made, once the run is over.
    bool produce(uint8_t keys, uint8_t pingEcho) override;
    const uint8_t* datagram() const override { return reinterpret_cast<const uint8_t*>(&datagram_); }
    const FrameDatagram& frame() const { return datagram_; }
    void recordSent(const uint8_t* frameDatagram) override;
    void recordKeys(const uint8_t* keyDatagram) override;
    GameStatus status() const override;
    RunEnd end() const override;
    std::string describe() const override;

    const Game& game() const { return game_; }
    const SessionOptions& options() const { return options_; }

private:
    SessionOptions options_;
    Game game_;
    uint8_t delayed_[MAX_KEY_DELAY + 1];
    int delayHead_ = 0;
    FrameDatagram datagram_;
    std::unique_ptr<RecordWriter> record_;
    std::FILE* truth_ = nullptr;
    bool ok_ = true;
};

// The summary: per-game scores, how the run ended, frames, lost keys, shots, hits, losses
// (in all and per game), hyperspace, frames per second; or one JSON object with the same.
void printSummary(std::FILE* out, const Session& session, const RunResult& result);
void printJson(std::FILE* out, const Session& session, const RunResult& result);

// The parts of the summary that every game server prints: the scores of the games, how
// the run ended and the link's counters ("score ...", "ended ..." or "interrupted ..."
// and "frames ..." lines; in JSON the fields from "score" to "ended"), and the speed (the
// last line; in JSON "seconds" and "fps" and the closing brace).
void printRunLines(std::FILE* out, const std::vector<uint32_t>& scores, uint64_t frames, const LinkCounters& link,
                   const RunResult& result);
void printSpeedLine(std::FILE* out, uint64_t frames, double seconds);
void printJsonRun(std::FILE* out, const std::vector<uint32_t>& scores, uint64_t frames, const LinkCounters& link,
                  const RunResult& result);
void printJsonSpeed(std::FILE* out, uint64_t frames, double seconds);

}  // namespace sim

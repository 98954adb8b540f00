// session.h: a run of the simulated game as a server plays it, without the network: keys
// in (delayed on request), one frame datagram out per frame, the truth file on the way,
// and the simulator's summary.
//
//     Session session(options);
//     while (session.produce(keys, pingEcho)) { ...send session.datagram()... }
//     session.finish();
//     printSummary(stdout, session, result);
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "server/frame_rate.h"
#include "server/frame_source.h"
#include "server/run_result.h"
#include "sim/game.h"

namespace sim {

constexpr int MAX_KEY_DELAY = 1024;

struct SessionOptions {
    GameConfig game;
    uint64_t frames = server::FIVE_MINUTES_OF_FRAMES;  // the run ends after this many frames
    int keyDelay = 0;                                   // frames by which keys act late
    const char* truthPath = nullptr;
};

class Session : public server::FrameSource {
public:
    explicit Session(const SessionOptions& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const;  // the truth file opened as asked
    // Closes the truth file; false if any write to it failed (then error() is the system's
    // error number). The destructor does it, if not done before.
    bool finish();
    int error() const { return error_; }
    // Makes the next frame with `keys` (from the key-delay queue) and `pingEcho` in the
    // datagram. False, and nothing made, once the run is over.
    bool produce(uint8_t keys, uint8_t pingEcho) override;
    const uint8_t* datagram() const override { return reinterpret_cast<const uint8_t*>(&datagram_); }
    const FrameDatagram& frame() const { return datagram_; }
    // The keys the last frame was made with: those given keyDelay frames before.
    uint8_t acting() const { return acting_; }
    server::GameStatus status() const override;
    server::RunEnd end() const override;
    std::string describe() const override;

    const Game& game() const { return game_; }
    const SessionOptions& options() const { return options_; }

private:
    SessionOptions options_;
    Game game_;
    uint8_t delayed_[MAX_KEY_DELAY + 1];
    int delayHead_ = 0;
    uint8_t acting_ = 0;
    FrameDatagram datagram_;
    std::FILE* truth_ = nullptr;
    bool ok_ = true;
    int error_ = 0;
};

// The summary: per-game scores, how the run ended, frames, lost keys, shots, hits, losses
// (in all and per game), hyperspace, frames per second; or one JSON object with the same.
void printSummary(std::FILE* out, const Session& session, const server::RunResult& result);
void printJson(std::FILE* out, const Session& session, const server::RunResult& result);
// The same from a run's seed and statistics.
void printSummary(std::FILE* out, uint32_t seed, const Stats& stats, const server::RunResult& result);
void printJson(std::FILE* out, uint32_t seed, const Stats& stats, const server::RunResult& result);

}  // namespace sim

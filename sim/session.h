// session.h: a run of the game as a server plays it, without the network: keys in
// (delayed on request), one frame datagram out per frame, recording and truth on the way,
// and the counters of the summary.
//
//     Session session(options);
//     while (session.produce(keys, pingEcho)) { ...send session.datagram()... }
//     printSummary(stdout, session, seconds);
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "sim/game.h"
#include "sim/record.h"

namespace sim {

constexpr double ARCADE_FRAME_RATE = 12096000.0 / 4096.0 / 12.0 / 4.0;  // 61.52 per second
constexpr uint64_t FIVE_MINUTES_OF_FRAMES = 18457;                      // 300 s at that rate
constexpr int MAX_KEY_DELAY = 1024;

struct SessionOptions {
    GameConfig game;
    uint64_t frames = FIVE_MINUTES_OF_FRAMES;  // the run ends after this many frames
    int keyDelay = 0;                           // frames by which keys act late
    bool lockstep = false;                      // noted in the recording's header
    const char* recordPath = nullptr;
    const char* truthPath = nullptr;
};

// What the link side counts; zero in a run without the network.
struct LinkCounters {
    uint64_t keysReceived = 0;
    uint64_t lostKeys = 0;      // frames that got no answer in time
    uint64_t badDatagrams = 0;  // wrong length or magic, or from another sender
    uint64_t framesDropped = 0;
    uint64_t framesBurst = 0;   // frames held back and sent together with others
};

class Session {
public:
    explicit Session(const SessionOptions& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const;                 // recording and truth files opened as asked
    // Makes the next frame with `keys` (from the key-delay queue) and `pingEcho` in the
    // datagram. False, and nothing made, once the run is over.
    bool produce(uint8_t keys, uint8_t pingEcho);
    const uint8_t* datagram() const { return reinterpret_cast<const uint8_t*>(&datagram_); }
    const FrameDatagram& frame() const { return datagram_; }
    void recordSent(const uint8_t* frameDatagram);        // a frame datagram as it goes out
    void recordKeys(const uint8_t* keyDatagram);          // a key datagram as it came in

    const Game& game() const { return game_; }
    const SessionOptions& options() const { return options_; }
    LinkCounters link;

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

// The summary: per-game scores, frames, lost keys, shots, hits, losses, hyperspace,
// frames per second; or one JSON object with the same figures.
void printSummary(std::FILE* out, const Session& session, double seconds);
void printJson(std::FILE* out, const Session& session, double seconds);

}  // namespace sim

// server.h: the server's side of the link, one for every game behind it (frame_source.h).
// Waits for the bot's first key datagram, then sends one frame datagram per frame to its
// sender, in real time or in lock-step; counts what the link does, records what goes out
// and comes in, reports progress on standard error and how the run ended.
#pragma once

#include <algorithm>
#include <cstdint>

#include "link/wire.h"
#include "server/frame_source.h"
#include "server/record.h"
#include "server/run_result.h"

namespace server {

constexpr int DEFAULT_TIMEOUT_MS = 1000;
constexpr int MAX_TIMEOUT_MS = 3600000;  // an hour

struct ServerOptions {
    const char* program = "asteroids-sim";  // names the server in its messages
    const char* bind = "127.0.0.1";
    uint16_t port = SERVER_PORT;  // 0: one the system picks, named in the line that waits for the bot
    bool lockstep = false;  // next frame when the answer is in (or after timeoutMs)
    int timeoutMs = DEFAULT_TIMEOUT_MS;
    double drop = 0.0;      // probability that a frame is not sent
    double burst = 0.0;     // probability that a burst of 2..4 frames starts
    uint32_t faultSeed = 1;
    RecordWriter* record = nullptr;  // every frame sent and key datagram taken; none if null
};

// The seed of the faults' dice for a game's seed: their own, so that faults never change
// the game, and the same wherever the game is played with faults (asteroids-sim,
// asteroids-match).
inline uint32_t faultSeedOf(uint32_t gameSeed) { return gameSeed ^ 0xFA017u; }

// Lock-step: a bot silent for this long is taken for gone and the run ends (RunEnd::Silent):
// SILENCE_SECONDS, or SILENCE_TIMEOUTS time-outs in a row if that is longer. Real time
// never ends for silence: a silent bot never stalls the game there.
constexpr int SILENCE_SECONDS = 5;
constexpr int SILENCE_TIMEOUTS = 10;
inline int silenceLimitMs(int timeoutMs) { return std::max(SILENCE_SECONDS * 1000, SILENCE_TIMEOUTS * timeoutMs); }

// The status line: every STATUS_SECONDS of wall time, frame of the limit, game time,
// score, ships, wave and game; on a terminal one line that overwrites itself.
constexpr int STATUS_SECONDS = 2;

// Plays the game over UDP until it ends, a stop signal comes or (lock-step) the bot goes
// silent, and fills `result`, the link's counters included. Returns 0, or EXIT_SETUP when
// the socket cannot be set up (with a message on standard error). `result.seconds` is the
// time from the first key datagram.
int serve(FrameSource& game, const ServerOptions& options, RunResult& result);

// The same on a socket that bindSocket() opened before the game was set up: a key datagram
// that arrived meanwhile waits in it and starts the run. serve() closes the socket.
// bindSocket() returns 0, or EXIT_SETUP with a message on standard error. The socket is
// not inherited by programs the server starts.
int bindSocket(const ServerOptions& options, int& fd);
int serve(FrameSource& game, const ServerOptions& options, RunResult& result, int fd);

// From now on SIGINT and SIGTERM ask a running serve() (and whatever else asks
// stopRequested()) to end after the frame in hand.
void catchStopSignals();
bool stopRequested();
int stopSignal();  // the signal that asked for the stop, or 0
// How a run that is over ended: interrupted if a stop signal came, else as `game` says.
void noteEnd(RunResult& result, const FrameSource& game);

}  // namespace server

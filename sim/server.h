// server.h: the server's side of the link, one for every game behind it (frame_source.h).
// Waits for the bot's first key datagram, then sends one frame datagram per frame to its
// sender, in real time or in lock-step.
#pragma once

#include <cstdint>

#include "link/wire.h"
#include "sim/frame_source.h"
#include "sim/session.h"

namespace sim {

struct ServerOptions {
    const char* program = "asteroids-sim";  // names the server in its messages
    const char* bind = "127.0.0.1";
    uint16_t port = SERVER_PORT;
    bool lockstep = false;  // next frame when the answer is in (or after timeoutMs)
    int timeoutMs = 1000;
    double drop = 0.0;      // probability that a frame is not sent
    double burst = 0.0;     // probability that a burst of 2..4 frames starts
    uint32_t faultSeed = 1;
};

// Plays the game over UDP until it ends or a stop is requested. Returns 0, or 2 when the
// socket cannot be set up (with a message on standard error). `seconds` is the time from
// the first key datagram.
int serve(FrameSource& game, const ServerOptions& options, double& seconds);

// Asks a running serve() to end after the frame in hand; safe in a signal handler.
void requestStop();
bool stopRequested();

}  // namespace sim

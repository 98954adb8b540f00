// frame_loop.h: the bot's per-frame work, callable without sockets.
//
// BotLoop holds everything that lives from frame to frame. One iteration is
//     beginIteration(loop);            // count the frame and the ping
//     sendKeys(link, loop.keys);       // the keys decided for the last frame
//     receiveLatestFrame(link, frame);
//     playFrame(loop, frame);          // read, track, decide: loop.keys for the next
// runBot wraps this in the socket loop; tests, tools and benchmarks call the same two
// functions over recorded or simulated frames.
#pragma once

#include <cstdint>
#include <cstdio>

#include "link/wire.h"
#include "log/display_log.h"
#include "screen/game_state.h"
#include "tracking/heading.h"

struct BotLoop {
    KeyDatagram keys;       // sent at the top of each iteration
    GameState state;        // every field zero at the start, never cleared
    uint8_t pingCounter;    // 1 in the first key datagram
    uint8_t expectedFrame;  // the first frame is expected to carry 1
    int32_t frameCounter;   // 1 in the first iteration; wraps, only its parity counts
    bool havePrevious;      // the previous frame's asteroid list is usable
    bool ufoTracked;        // the last frame with the ship showed the saucer too
    TurnTracking turns;
    DisplayLog log;         // to standard output in the bot
};

// About 38 KB, most of it the log's block: small enough for any thread's stack (the
// replay keeps one there). The bot keeps its one in static storage, made once.
static_assert(sizeof(BotLoop) <= 64 * 1024, "a BotLoop fits on a thread's stack");

// Puts every loop variable to its start value, headingIndex included. The display log
// goes to `out`; with logging off only latency lines do.
void resetBotLoop(BotLoop& loop, bool logEnabled, std::FILE* out);

// Counts the iteration and the ping into loop.keys, ready to be sent.
void beginIteration(BotLoop& loop);

// Everything between receive and the next send: the lost-frame check, the screen,
// tracking, the decision, and the display log. Leaves the next keys in loop.keys.
void playFrame(BotLoop& loop, const FrameDatagram& frame);

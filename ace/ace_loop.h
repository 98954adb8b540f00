// ace_loop.h: the ace's per-frame work, callable without sockets.
//
// AceLoop holds everything that lives from frame to frame. One iteration is
//     beginAceIteration(loop);         // count the ping into loop.keys
//     sendKeys(link, loop.keys);       // the keys decided for the last frame
//     receiveLatestFrame(link, frame);
//     playAceFrame(loop, frame);       // read, track, decide: loop.keys for the next
// runAce wraps this in the socket loop; tests, tools and benchmarks call the same two
// functions over recorded or simulated frames. Nothing is allocated in either.
#pragma once

#include <cstdint>
#include <cstdio>

#include "ace/plan.h"
#include "ace/world.h"
#include "link/wire.h"
#include "log/display_log.h"
#include "screen/game_state.h"

struct AceLoop {
    KeyDatagram keys;       // sent at the top of each iteration
    GameState screen;       // this frame as the display list reader leaves it
    uint8_t pingCounter;    // 1 in the first key datagram
    uint8_t expectedFrame;  // the first frame is expected to carry 1
    ace::World world;
    ace::Planner planner;
    ace::Decision decision;
    DisplayLog log;         // to standard output in the program
};

// Puts every loop variable to its start value. The display log goes to `out`; with
// logging off only latency lines do.
void resetAceLoop(AceLoop& loop, bool logEnabled, std::FILE* out);

// Counts the ping into loop.keys, ready to be sent.
void beginAceIteration(AceLoop& loop);

// Everything between receive and the next send: the lost-frame check, the screen, the
// belief, the decision, and the display log. Leaves the next keys in loop.keys.
void playAceFrame(AceLoop& loop, const FrameDatagram& frame);

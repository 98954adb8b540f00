// frame_source.h: the game behind the UDP server (server.h): the simulator's session or
// the arcade program running in MAME. A frame source is only what a game is: it makes
// frames from keys, and tells its status, its end and what it is, and, if it has one,
// its own clock. The server owns the rest of the link: the bot's address, waiting, the
// link's counters, the faults and the recording.
#pragma once

#include <cstdint>
#include <string>

namespace server {

// The figures of the status line.
struct GameStatus {
    uint64_t frames = 0;      // frames made so far
    uint64_t frameLimit = 0;  // the run's frame limit; 0 for none
    uint32_t score = 0;       // of the game being played
    int ships = 0;
    int wave = -1;            // waves begun in this game; -1 where the source cannot tell
    int game = 0;             // the game being played, counted from 1; 0 before the first
};

// How a run ended.
enum class RunEnd {
    Frames,       // after the frame limit (--frames)
    Games,        // at the game over of the last game asked for (--games)
    Interrupted,  // by SIGINT or SIGTERM
    Silent,       // lock-step: no key datagram for the silence limit, the bot is gone
    Failed,       // the game itself stopped (MAME ended)
};

class FrameSource {
public:
    virtual ~FrameSource() = default;

    // Makes the next frame datagram, with the bot's newest key byte applied as the game
    // applies keys and `pingEcho` in it. False, and nothing made, once the run is over.
    virtual bool produce(uint8_t keys, uint8_t pingEcho) = 0;
    virtual const uint8_t* datagram() const = 0;

    // Real time. A descriptor that turns readable when the game's own clock may have the
    // next frame ready, and frameReady() to tell whether it has (asked too every 100 ms
    // while the descriptor is quiet, so that a game can notice its clock has stopped and
    // say so: true, and produce() then ends the run); or -1 when the server's clock paces
    // the frames at the arcade's rate.
    virtual int clockDescriptor() const { return -1; }
    virtual bool frameReady() { return true; }
    // Real time: a key datagram has just arrived with these keys.
    virtual void keysArrived(uint8_t keys) { (void)keys; }

    virtual GameStatus status() const = 0;
    // Once produce() has said that the run is over: why (Frames, Games or Failed).
    virtual RunEnd end() const = 0;
    // What the start-up line says about the game, e.g. "seed 1".
    virtual std::string describe() const = 0;
};

}  // namespace server

// world.h: what the ace believes about the game, kept from frame to frame.
//
// Everything is matched from frame to frame by where it should be now, never by its
// place in the display list: rocks by position, shape and size, the saucer by position,
// shots by position and, when they first appear, by where they can have come from (the
// ship's nose or the saucer, for every heading the shooter may have had). The ship's
// position and velocity are the game's own numbers, stepped frame by frame with the
// buttons the game applied; its heading is counted in turn steps and pinned by the
// outline the screen shows.
#pragma once

#include <cstdint>

#include "ace/axis.h"
#include "ace/geometry.h"
#include "link/wire.h"
#include "screen/game_state.h"

namespace ace {

constexpr int MAX_ROCK_TRACKS = 48;  // the game has 27 rock slots; room for a list read wrongly
constexpr int MAX_SHOT_TRACKS = 8;   // 4 ship shots and 2 saucer shots
constexpr int KEY_HISTORY = 64;      // frames of decisions kept (a power of two)
constexpr int LATENCIES = 3;         // keys may act 1, 2 or 3 frames after the frame they answer
constexpr int MAX_GONE = 8;          // rocks destroyed lately, whose fragments may follow

enum class Owner : uint8_t { Unknown, Ship, Saucer };

struct RockTrack {
    Axis x, y;
    uint32_t frame;  // last sighting
    uint32_t born;
    int8_t size;     // RockSize
    int8_t shape;    // 1..4, the shape subroutine
    int16_t seen;    // index in this frame's list; -1 when not seen in it
    bool hinted;     // seen once, as a fragment: the parent's velocity stands in
    int16_t hintVx, hintVy;
};

struct SaucerTrack {
    bool present;
    bool small;
    Axis x, y;
    uint32_t frame, born;
};

struct ShotTrack {
    Axis x, y;
    uint32_t frame;  // last sighting
    uint32_t born;   // first frame it was drawn in
    Owner owner;
    int16_t seen;
};

// The ship as the game keeps it: position in iu, velocity in 8.8 fixed point.
struct ShipModel {
    int32_t x, y;
    int32_t vx, vy;
};

constexpr int32_t MAX_SHIP_VELOCITY = 63 * 256 + 255;  // whole part 63, 8.8 fixed point
constexpr int32_t MIN_SHIP_VELOCITY = -64 * 256;

// One frame's step of the ship's motion, as the game makes it for a ship in play: turn,
// then thrust (or friction) on even frames, then move by the velocity's whole part.
// Inline: the planner steps its paths with it dozens of times a frame.
inline void stepShip(ShipModel& s, uint8_t& dir, uint8_t keys, bool evenFrame) {
    if (keys & KEYBIT_TURN_LEFT)
        dir = static_cast<uint8_t>(dir + TURN_STEP);
    else if (keys & KEYBIT_TURN_RIGHT)
        dir = static_cast<uint8_t>(dir - TURN_STEP);
    if (keys & KEYBIT_THRUST) {
        if (evenFrame) {
            s.vx = clampInt(s.vx + 2 * cosine(dir), MIN_SHIP_VELOCITY, MAX_SHIP_VELOCITY);
            s.vy = clampInt(s.vy + 2 * sine(dir), MIN_SHIP_VELOCITY, MAX_SHIP_VELOCITY);
        }
    } else if (evenFrame) {
        // The game's friction: a little less than 1/128 of the velocity every even frame.
        auto friction = [](int32_t v) {
            if (v > 0) return v - (2 * (v / 256) + 1);
            if (v < 0) return v + 2 * (-floorDiv(v, 256));
            return v;
        };
        s.vx = friction(s.vx);
        s.vy = friction(s.vy);
    }
    s.x = wrapX(s.x + floorDiv(s.vx, 256));
    s.y = wrapY(s.y + floorDiv(s.vy, 256));
}

constexpr int SHIP_TRAIL = 16;  // screen positions of the ship kept (a power of two)

struct ShipBelief {
    bool visible;            // in this frame
    uint32_t lastSeen;       // last frame that showed it
    uint32_t since;          // first frame of the current stretch on screen
    int32_t screenX, screenY;
    ShipModel model;         // now (valid while visible)
    int32_t spread;          // how far model.x and .y may be off, iu (0: exact)
    bool evenKnown;          // which frames are the game's even frames is known
    ShipModel parity[2];     // the model under either parity, while that is unknown
    // The screen's positions of the last frames, to measure the velocity by when the
    // model's own went astray.
    int32_t trailX[SHIP_TRAIL], trailY[SHIP_TRAIL];
    uint32_t trailFrame[SHIP_TRAIL];
    // The last state known exactly (placed at the start position or back from
    // hyperspace), to step the ship again from when the latency believed changes.
    bool anchored;
    uint32_t anchorFrame;
    ShipModel anchor;
};

struct HeadingBelief {
    DirSet set[LATENCIES];    // headings possible now, per assumed key latency
    int32_t misses[LATENCIES];// contradictions with the outline, decaying
    int latency;              // the latency believed, 1..LATENCIES
    uint8_t now;              // the heading taken for now: the middle of the believed set
};

// The keys decided in answer to each frame, by frame.
struct KeyHistory {
    uint32_t frame[KEY_HISTORY];
    uint8_t keys[KEY_HISTORY];
    bool valid[KEY_HISTORY];
};

// The game's own frame counter, known only by its effects: which frames are its tick
// frames (every fourth) and when the saucer re-chooses its vertical speed.
struct GameClock {
    uint8_t tickMask;   // bit r set: frames f with f % 4 == r may be tick frames
    int32_t turnPhase;  // f % 128 of the re-choice frames, -1 while unknown
    // The parity the ship's motion told, with the mask from before it, while no tick
    // frame has been seen since: undone when the latency it was told under was wrong.
    bool parityFromShip;
    uint8_t maskBeforeShip;
};

struct GoneRock {
    int32_t x, y;  // iu at its last sighting
    int16_t vx, vy;
    int8_t size;
    uint32_t frame;
};

struct World {
    uint32_t frame;  // this frame's number, counted from the first (lost frames included)
    bool started;
    int32_t lost;    // frames lost before this one

    RockTrack rocks[MAX_ROCK_TRACKS];
    int rockCount;
    SaucerTrack saucer;
    ShotTrack shots[MAX_SHOT_TRACKS];
    int shotCount;
    GoneRock gone[MAX_GONE];
    int goneCount;

    ShipBelief ship;
    HeadingBelief heading;
    KeyHistory history;
    GameClock clock;

    // Counted for the log and the tests.
    int32_t ownShotsSeen, saucerShotsSeen;
};

void resetWorld(World& w);

// Takes in one frame's screen: `lost` frames went by unseen since the last one.
void updateWorld(World& w, const GameState& screen, int lost);

// Notes the keys decided in answer to this frame.
void rememberKeys(World& w, uint8_t keys);

// The keys the game applies in frame `step`, if keys act `latency` frames after the
// frame they answer: the newest decision for a frame at most `step - latency`.
uint8_t appliedKeys(const KeyHistory& h, uint32_t step, int latency);

// The heading now, under the believed latency: exact when the set holds one heading.
DirSet headingSet(const World& w);

// Whether the outlines have contradicted every other latency more than the one believed.
bool latencyShown(const World& w);

// Tick frames and even frames of the game, if known.
bool tickKnown(const GameClock& c);
bool isTickFrame(const GameClock& c, uint32_t frame);  // false while unknown
bool evenKnown(const GameClock& c);
bool isEvenFrame(const GameClock& c, uint32_t frame);

// Positions and velocities of a track now (iu, iu per frame).
struct Estimate {
    AxisEstimate x, y;
};
inline Estimate estimateOf(const Axis& x, const Axis& y) { return Estimate{axisEstimate(x), axisEstimate(y)}; }

}  // namespace ace

// plan.h: the ace's decision for one frame.
//
// Everything it knows is turned into bodies on straight paths from this frame on. Its
// own shots in flight are followed to what they will hit first, which dooms that body.
// The ship's path without further buttons is checked against every body, shots
// included, for a collision. Then, in this order:
//   - a collision that a shot cannot prevent in time is escaped: the cheapest plan of
//     turning and thrusting that avoids every predicted collision, or, when none does,
//     hyperspace at the last moment;
//   - the target is the body a shot can reach soonest, counting the turn (3 heading
//     units a frame) and the flight, with the saucer and threatening rocks first; the
//     turn goes toward the fragments of a rock a shot will split instead when a shot
//     meets them just after the split at less cost;
//   - a shot leaves whenever one fired now hits something that no shot in flight will,
//     whatever the target, unless the target's shot would hit much sooner; the turn
//     towards the target goes on in the same frame.
// Frames are counted as offsets from this frame; the keys chosen now act at offset
// `latency` (1 in lock-step).
#pragma once

#include <cstdint>

#include "ace/contact.h"
#include "ace/world.h"

namespace ace {

enum BodyKind : int8_t { BODY_ROCK, BODY_SAUCER, BODY_SAUCER_SHOT, BODY_OWN_SHOT, BODY_STRAY_SHOT };

constexpr int MAX_BODIES = MAX_ROCK_TRACKS + 1 + MAX_SHOT_TRACKS;
constexpr int32_t NEVER = 1 << 29;
// Frames ahead that the planner follows: the longest shot life, the longest latency and a
// few frames to spare.
constexpr int PLAN_HORIZON = SHOT_LIFE_MAX + LATENCIES + 5;

struct Body {
    Path path;          // position now and velocity
    int8_t kind;        // BodyKind
    int8_t size;        // a rock's RockSize; the saucer's: ROCK_SMALL small, ROCK_MEDIUM large
    int16_t track;      // index in the world's rocks or shots; 0 for the saucer
    int16_t shown;      // index in this frame's list of its kind, -1 if not shown
    int32_t hitRadius;  // radius as struck by a shot
    int32_t spread;     // how far the position may be off now, iu
    int32_t vSpread;    // how far the velocity may be off, iu per frame
    int32_t until;      // last offset it is on the field (saucer leaving, shot expiring)
    int32_t aimUntil;   // last offset a shot meets it surely on the path it is on
    int32_t doomedAt;   // offset at which a shot of the ship's in flight hits it
    int32_t strikes;    // a shot of the ship's: the body it hits first, -1 for none
    int32_t strikeAt;   // ... and the offset
    int32_t threatAt;   // offset of its collision with the ship left alone, NEVER if none
    bool known;         // its velocity is known
    float lone;         // a cost bonus, frames, for a rock far from the others still to shoot
};

enum class Escape : uint8_t { None, Shoot, Thrust, Hyperspace, Unavoidable };

// What the planner chose and why: the keys, and for the log the shot, the target and
// the collision escaped.
struct Decision {
    uint8_t keys;
    bool fire;
    int32_t fireBody, fireHitAt;  // what the shot fired now will hit, and when
    bool aimed;
    int32_t target;               // body index of the target, -1 for none
    int32_t targetFireAt, targetHitAt;
    uint8_t targetDir;
    uint8_t heading;              // the heading now
    int32_t threat, threatAt;     // body index of the collision escaped, -1 for none
    Escape escape;
};

// The ship's state frame by frame on a plan, from this frame (offset 0) on, and the
// straight line it keeps closest to: within `deviation` iu of `line` at every offset.
struct ShipPath {
    ShipModel at[PLAN_HORIZON + 1];
    uint8_t dir[PLAN_HORIZON + 1];
    Path line;
    int32_t deviation;
    bool still;  // it stands still all along
};

struct Planner {
    Body bodies[MAX_BODIES];
    int bodyCount;
    ShipPath idle;        // the ship with no further buttons
    ShipPath trial;       // scratch for escape plans
    int8_t taken[PLAN_HORIZON + 1];  // shot slots held at the start of each offset
    // Shots sent for but not fired yet, when keys act late: the path, the offset it is
    // fired at, its last offset, and the body it hits first (-1 for none) with the offset.
    struct Pending {
        Path path;
        int32_t fireAt, until, strikes, strikeAt;
    } pending[LATENCIES];
    int pendingCount;
    bool waveEnd;  // few shots are left to fire at the wave's rocks: the saucer waits for them
};

void resetPlanner(Planner& p);

// Decides the keys for the next frame from the world as this frame left it.
void decide(Planner& p, const World& w, Decision& out);

// Probability, in 32nds, that a jump into hyperspace ends the ship with n rocks on the
// field (explosions counted): the game draws 0..31 and kills on 24 and above unless the
// rocks are many.
int hyperspaceDeathIn32(int rocks);

// Frames the ship's shot first drawn in `frame` is drawn for: 68 more after the first
// tick frame following it; the shortest (or longest) when the clock is unknown.
int32_t shotLife(const GameClock& c, uint32_t frame, bool shortest);
// A shot's radius against a body, narrowed by what is unsure about the body by offset
// `at`, so that a hit counted is a hit made; -1 when nothing is sure.
int32_t sureRadius(const Body& b, int32_t at);
// The path of a shot fired at offset `at` with heading `dir` by the ship as it stands at
// the end of offset at - 1, referred to offset 0.
Path shotFrom(const ShipModel& ship, uint8_t dir, int32_t at);

}  // namespace ace

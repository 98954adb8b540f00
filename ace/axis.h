// axis.h: one coordinate of an object that moves by a constant whole number of iu per
// frame, narrowed down from what the screen shows.
//
// The screen shows a position to 8 iu. Every velocity still possible is kept as a
// hypothesis, each with the interval of positions it leaves possible now; a frame's
// observation cuts every interval, and a hypothesis whose interval empties is gone. Two
// sightings leave at most 15 velocities, a few dozen frames one velocity and, often, one
// exact position.
#pragma once

#include <cstdint>

namespace ace {

constexpr int AXIS_HYPOTHESES = 16;  // 15 velocities are left after two sightings a frame apart

// Which velocities an axis may take.
enum class Motion : uint8_t {
    Rock,          // magnitude 6..31
    SaucerX,       // -16 or +16
    SaucerY,       // -16, 0 or +16
    Shot,          // -111..111
};

struct Axis {
    int32_t period;  // the field's size along this axis, iu
    int32_t count;   // hypotheses; 0 while only one sighting is known
    int32_t seenLow; // the lowest position the last sighting allows (iu)
    int16_t v[AXIS_HYPOTHESES];
    int32_t low[AXIS_HYPOTHESES];  // positions allowed now: low..high, low in 0..period-1
    int32_t high[AXIS_HYPOTHESES];
};

// A first sighting: the position is known to 8 iu, the velocity not at all.
void axisStart(Axis& a, int32_t period, int32_t seenLow);

// A first sighting with the velocities still possible given (a set of whole numbers,
// each with the positions it allows now).
void axisStartWith(Axis& a, int32_t period, const int16_t* velocities, const int32_t* lows, const int32_t* highs,
                   int n);

// A new sighting `frames` frames after the last: every hypothesis moves on and is cut to
// the 8 iu the screen shows. Returns false, leaving the axis as a first sighting of the
// new position, when no hypothesis survives.
bool axisObserve(Axis& a, int frames, int32_t seenLow, Motion motion);

// What an axis says about now and later (frames ahead).
struct AxisEstimate {
    int32_t position;  // iu, in 0..period-1
    int32_t spread;    // half the width of the positions allowed, iu
    int32_t velocity;  // iu per frame, rounded
    int32_t vSpread;   // half the width of the velocities allowed
    bool known;        // a velocity is known at all
};
AxisEstimate axisEstimate(const Axis& a);

// Whether a sighting at `seenLow`, `frames` frames after the last, fits any hypothesis,
// and how far it lies from the nearest allowed position (iu, 0 inside).
int32_t axisDistance(const Axis& a, int frames, int32_t seenLow, int32_t maxSpeed);

bool motionAllows(Motion motion, int32_t v);

}  // namespace ace

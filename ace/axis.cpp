// axis.cpp: velocity hypotheses along one axis, cut by each sighting.
#include "ace/axis.h"

#include "ace/geometry.h"

namespace ace {
namespace {

// Tracks one coordinate as a set of velocity hypotheses, each with an interval of positions. An
// axis begins with one sighting or a given set; axisObserve then builds the set from the second
// sighting or moves and cuts the one it has. axisEstimate reduces the set to a middle and a
// spread, and axisDistance measures how well a sighting would fit without changing the axis. A
// count of zero marks a known position with unknown velocity, and the functions branch on it.
constexpr int32_t SEEN_WIDTH = IU_PER_DU - 1;  // a sighting allows low..low+7

int32_t wrapTo(int32_t v, int32_t period) {
    v %= period;
    return v < 0 ? v + period : v;
}

// The representative of `value` (mod period) nearest to `near`.
int32_t nearestImage(int32_t value, int32_t near, int32_t period) {
    // The result may lie outside the field, so that intervals compare across the edge: value 8
    // near 8184 with period 8192 gives 8200.
    return near + wrapTo(value - near + period / 2, period) - period / 2;
}

// Keeps low..high if it meets the sighting seenLow..seenLow+7 (some image of it).
bool cut(int32_t& low, int32_t& high, int32_t seenLow, int32_t period) {
    // Both ends take the shift found for low, which keeps the interval's width.
    const int32_t shift = nearestImage(low, seenLow, period) - low;
    const int32_t l = low + shift > seenLow ? low + shift : seenLow;
    const int32_t h = high + shift < seenLow + SEEN_WIDTH ? high + shift : seenLow + SEEN_WIDTH;
    if (l > h) return false;
    low = wrapTo(l, period);
    // high is rebuilt from the width and may pass the period; wrapping it separately could put it
    // below low.
    high = low + (h - l);
    return true;
}

}  // namespace

bool motionAllows(Motion motion, int32_t v) {
    const int32_t m = v < 0 ? -v : v;
    switch (motion) {
        case Motion::Rock: return m >= ROCK_MIN_SPEED && m <= ROCK_MAX_SPEED;
        case Motion::SaucerX: return m == SAUCER_SPEED;
        case Motion::SaucerY: return m == SAUCER_SPEED || m == 0;
        case Motion::Shot: return m <= MAX_SHOT_SPEED;
    }
    return false;
}

// The hypothesis arrays keep old contents, which a count of zero makes irrelevant.
void axisStart(Axis& a, int32_t period, int32_t seenLow) {
    a.period = period;
    a.count = 0;
    a.seenLow = wrapTo(seenLow, period);
}

void axisStartWith(Axis& a, int32_t period, const int16_t* velocities, const int32_t* lows, const int32_t* highs,
                   int n) {
    a.period = period;
    a.count = 0;
    for (int i = 0; i < n && a.count < AXIS_HYPOTHESES; i++) {
        a.v[a.count] = velocities[i];
        a.low[a.count] = wrapTo(lows[i], period);
        a.high[a.count] = a.low[a.count] + (highs[i] - lows[i]);
        a.count++;
    }
    // The mask clears the low three bits, giving the start of the 8 iu step that holds the
    // position: 1003 becomes 1000.
    if (a.count > 0) a.seenLow = a.low[0] & ~SEEN_WIDTH;
}

bool axisObserve(Axis& a, int frames, int32_t seenLow, Motion motion) {
    seenLow = wrapTo(seenLow, a.period);
    // frames is a divisor below, so it must be at least 1.
    if (frames < 1) frames = 1;
    if (a.count == 0) {
        // Two sightings: the distance travelled is known to +-7 iu.
        const int32_t moved = nearestImage(seenLow, a.seenLow, a.period) - a.seenLow;
        // The lower bound is rounded up and the upper one down, leaving whole velocities. 40 iu
        // moved in 2 frames gives 17 to 23.
        const int32_t vLow = floorDiv(moved - SEEN_WIDTH + frames - 1, frames);
        const int32_t vHigh = floorDiv(moved + SEEN_WIDTH, frames);
        for (int32_t v = vLow; v <= vHigh && a.count < AXIS_HYPOTHESES; v++) {
            if (!motionAllows(motion, v)) continue;
            int32_t low = a.seenLow + v * frames, high = low + SEEN_WIDTH;
            // Cutting also narrows the position: from seenLow 0, velocity 17 over 2 frames allows
            // 34..41, and a sighting at 40 leaves 40..41.
            if (!cut(low, high, seenLow, a.period)) continue;
            a.v[a.count] = static_cast<int16_t>(v);
            a.low[a.count] = low;
            a.high[a.count] = high;
            a.count++;
        }
        a.seenLow = seenLow;
        return a.count > 0;
    }
    int kept = 0;
    for (int i = 0; i < a.count; i++) {
        int32_t low = a.low[i] + a.v[i] * frames, high = a.high[i] + a.v[i] * frames;
        if (!cut(low, high, seenLow, a.period)) continue;
        // Survivors are packed in place; kept never exceeds i, so no unread entry is overwritten.
        a.v[kept] = a.v[i];
        a.low[kept] = low;
        a.high[kept] = high;
        kept++;
    }
    a.count = kept;
    a.seenLow = seenLow;
    return kept > 0;
}

AxisEstimate axisEstimate(const Axis& a) {
    AxisEstimate e{};
    if (a.count == 0) {
        // Without a velocity, the middle of the 8 iu step is reported, and known stays false.
        e.position = a.seenLow + IU_PER_DU / 2;
        e.spread = IU_PER_DU / 2;
        return e;
    }
    // Every interval lies within the last sighting's 8 iu, so they compare directly.
    int32_t low = a.low[0], high = a.high[0], vLow = a.v[0], vHigh = a.v[0];
    for (int i = 1; i < a.count; i++) {
        if (a.low[i] < low) low = a.low[i];
        if (a.high[i] > high) high = a.high[i];
        if (a.v[i] < vLow) vLow = a.v[i];
        if (a.v[i] > vHigh) vHigh = a.v[i];
    }
    e.position = wrapTo(floorDiv(low + high, 2), a.period);
    e.spread = (high - low + 1) / 2;
    // The middle of the range need not be a surviving hypothesis: -16 and 16 give velocity 0 with
    // vSpread 16.
    e.velocity = floorDiv(vLow + vHigh, 2);
    e.vSpread = (vHigh - vLow + 1) / 2;
    e.known = true;
    return e;
}

int32_t axisDistance(const Axis& a, int frames, int32_t seenLow, int32_t maxSpeed) {
    seenLow = wrapTo(seenLow, a.period);
    int32_t best = a.period;
    auto gap = [&](int32_t low, int32_t high) {
        const int32_t shift = nearestImage(low, seenLow, a.period) - low;
        low += shift;
        high += shift;
        const int32_t g =
            low > seenLow + SEEN_WIDTH ? low - seenLow - SEEN_WIDTH : (seenLow > high ? seenLow - high : 0);
        if (g < best) best = g;
    };
    if (a.count == 0) {
        // With no velocity known, the last step is widened by the farthest possible travel: speed
        // 31 over 2 frames adds 62 iu on either side.
        gap(a.seenLow - maxSpeed * frames, a.seenLow + SEEN_WIDTH + maxSpeed * frames);
    } else {
        // maxSpeed plays no part here, as each hypothesis brings its own velocity.
        for (int i = 0; i < a.count; i++) gap(a.low[i] + a.v[i] * frames, a.high[i] + a.v[i] * frames);
    }
    return best;
}

}  // namespace ace

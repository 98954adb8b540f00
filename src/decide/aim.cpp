// aim.cpp: intercept of one candidate and the cheapest-target choice.
//
// The arithmetic order and the points of rounding to float are part of the behaviour:
// the same inputs give the same decisions on every build.
#include "decide/aim.h"

#include <cmath>

#include "decide/danger.h"
#include "screen/units.h"

namespace {

struct Intercept {
    double t;     // frames until the shot meets the target
    double X, Y;  // shot velocity towards the meeting point
    double a;     // heading error in degrees, -180..180
};

// A shot at speed s meets the target after t frames when |d + v t| = s t; D is the
// quarter discriminant of that quadratic, and the root taken is the one not negative
// for a target slower than the shot. False when there is no usable meeting time: a
// target faster than the shot and moving away, one on the ship's own position, or a
// negative discriminant.
bool meetingPoint(const GameState& state, int32_t x, int32_t y, float vx, float vy, Intercept& r) {
    const int32_t dx = wrapDx(x - state.shipX);
    const int32_t dy = wrapDy(y - state.shipY);
    const float vx2 = static_cast<float>(static_cast<double>(vx) * vx);
    const float vy2 = static_cast<float>(static_cast<double>(vy) * vy);
    const int32_t dx2 = dx * dx;
    const int32_t dy2 = dy * dy;
    const double product = 2.0 * vx * vy * dx * dy;
    const float D = static_cast<float>(product - dx2 * (static_cast<double>(vy2) - SHOT_SPEED_SQUARED) -
                                       dy2 * (static_cast<double>(vx2) - SHOT_SPEED_SQUARED));
    const float S = static_cast<float>(std::sqrt(static_cast<double>(D)));
    r.t = -((static_cast<double>(dx) * vx + S) + static_cast<double>(dy) * vy) /
          ((static_cast<double>(vy2) + vx2) - SHOT_SPEED_SQUARED);
    if (!(std::isfinite(r.t) && r.t > 0.0)) return false;
    r.X = (dx + vx * r.t) / r.t;
    r.Y = (dy + vy * r.t) / r.t;
    return true;
}

// The turn that points the ship along the shot's velocity, in -180..180.
void headingError(const GameState& state, Intercept& r) {
    double a = std::atan2(r.Y, r.X) * 180.0 / PI - static_cast<double>(state.shipHeading);
    if (std::fabs(a) > 180.0) a = a > 0 ? -(360.0 - std::fabs(a)) : 360.0 - std::fabs(a);
    r.a = a;
}

double cost(const Intercept& i) { return std::fabs(i.a / DEGREES_PER_FRAME) + i.t; }

void recordAim(GameState& state, const Intercept& i) {
    DecisionContext& d = state.dctx;
    d.shipX = state.shipX;
    d.shipY = state.shipY;
    d.angleDelta = i.a;
    d.aimX = i.X;
    d.aimY = i.Y;
    d.hitTime = i.t;
}

}  // namespace

double aimAtBestTarget(GameState& state, bool ufoOnScreen) {
    state.dctx.tolerance = DEFAULT_TOLERANCE;
    double bestCost = NO_TARGET_COST;
    double result = NO_TARGET_RESULT;

    // The saucer, when reachable, is the starting best without any comparison.
    if (ufoOnScreen) {
        Intercept u;
        if (meetingPoint(state, state.ufoX, state.ufoY, state.ufoVx, state.ufoVy, u)) {
            headingError(state, u);
            bestCost = cost(u) - UFO_BONUS;
            result = u.a;
            recordAim(state, u);
            state.dctx.targetIndex = -1;
        }
    }

    for (int i = 0; i < state.asteroidCount; i++) {
        Asteroid& a = state.asteroids[i];
        // A shot is already on its way to it, unless it is the only one left.
        if (a.shotTimer > 0.0f && state.asteroidCount > 1) continue;
        Intercept hit;
        if (!meetingPoint(state, a.x, a.y, a.vx, a.vy, hit)) continue;
        // The cost is the flight time plus a share for the turn that is never negative,
        // so a target whose time alone cannot beat the best needs no arctangent.
        if (!(hit.t < bestCost)) continue;
        headingError(state, hit);
        const double c = cost(hit);
        if (!(c < bestCost)) continue;
        bestCost = c;
        result = hit.a;
        recordAim(state, hit);
        state.dctx.targetX = a.x;
        state.dctx.targetY = a.y;
        state.dctx.targetIndex = i;
        switch (a.sf) {
            case SF_LARGEST: state.dctx.tolerance = 4.0; break;
            case SF_MIDDLE: state.dctx.tolerance = 2.8; break;
            case SF_SMALLEST: state.dctx.tolerance = 1.8; break;
            default: break;  // keeps the tolerance of an earlier best
        }
    }
    return result;
}

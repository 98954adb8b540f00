// keys.cpp: the key choice, the last step of a frame that shows the ship.
#include "decide/keys.h"

#include <cassert>

#include "decide/aim.h"
#include "decide/danger.h"
#include "link/wire.h"
#include "screen/units.h"

namespace {

// Presses fire; a smallest asteroid fired at is left alone until the shot should arrive.
void fire(GameState& state, uint8_t& keys) {
    keys |= KEYBIT_FIRE;
    const int32_t target = state.dctx.targetIndex;
    if (target == -1) return;  // the saucer
    assert(target >= 0 && target < state.asteroidCount);
    Asteroid& a = state.asteroids[target];
    if (a.sf == SF_SMALLEST) a.shotTimer = static_cast<float>(state.dctx.hitTime);
}

}  // namespace

KeyOutcome chooseKeys(GameState& state, TurnTracking& turns, const KeyChoice& choice, uint8_t& keys) {
    if (nearestDanger(state) < HYPERSPACE_DANGER) {
        keys |= KEYBIT_HYPERSPACE;
        return KeyOutcome::Hyperspace;
    }
    if (!choice.havePrevious) return KeyOutcome::NoAim;  // no tracked velocities to aim with

    const double r = aimAtBestTarget(state, choice.ufoTracked);
    const double tolerance = state.dctx.tolerance;

    if (r < -tolerance) {
        keys = static_cast<uint8_t>((keys & ~KEYBIT_TURN_LEFT) | KEYBIT_TURN_RIGHT);
        turns.turnBacklog = wrappingAdd(turns.turnBacklog, -1);
        turns.lastTurn = -1;
    } else if (r > tolerance) {
        keys = static_cast<uint8_t>((keys & ~KEYBIT_TURN_RIGHT) | KEYBIT_TURN_LEFT);
        turns.turnBacklog = wrappingAdd(turns.turnBacklog, 1);
        turns.lastTurn = 1;
    } else {
        turns.lastTurn = 0;
        // The game fires on a press, so the button is let go on every other frame.
        if (choice.frameCounter % 2 == 0) fire(state, keys);
    }
    return KeyOutcome::Aimed;
}

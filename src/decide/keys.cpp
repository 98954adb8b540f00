// keys.cpp: the key choice, the last step of a frame that shows the ship.
#include "decide/keys.h"

#include <cassert>

#include "decide/aim.h"
#include "decide/danger.h"
#include "link/datagrams.h"
#include "log/display_log.h"

void chooseKeys(GameState& state, TurnTracking& turns, const KeyChoice& choice, uint8_t& keys) {
    if (nearestDanger(state) < HYPERSPACE_DANGER) {
        keys |= KEYBIT_HYPERSPACE;
        return;
    }
    if (!choice.havePrevious) return;  // no tracked velocities to aim with

    const double r = aimAtBestTarget(state, choice.ufoTracked);
    if (choice.log) writeDecisionLine(choice.log, state.dctx);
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
        if (choice.frameCounter % 2 != 0) return;  // the fire button must be let go between shots
        keys |= KEYBIT_FIRE;
        const int32_t target = state.dctx.targetIndex;
        if (target == -1) return;
        assert(target >= 0 && target < state.asteroidCount);
        Asteroid& a = state.asteroids[target];
        if (a.sf == SMALLEST_ASTEROID_SF) a.shotTimer = static_cast<float>(state.dctx.hitTime);
    }
}

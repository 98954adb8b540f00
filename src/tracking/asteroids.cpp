// asteroids.cpp: list match and velocity averages. Called by the frame loop after the
// interpreter and before the copy to the previous-frame list.
#include "tracking/asteroids.h"

#include <algorithm>

namespace {

inline bool withinStep(int d) { return d >= -MAX_TRACKED_STEP && d <= MAX_TRACKED_STEP; }

}  // namespace

bool asteroidListMatches(GameState& state) {
    bool match = state.asteroidCount == state.prevAsteroidCount;
    for (int i = 0; match && i < state.asteroidCount; i++) {
        const Asteroid& now = state.asteroids[i];
        const Asteroid& before = state.prevAsteroids[i];
        // An entry breaks the match only when its size and its shape have both changed.
        match = now.sf == before.sf || now.type == before.type;
    }
    if (match) return true;
    // With n at 0 the next average is (0 * v + d) / 1, so the old velocity drops out.
    state.asteroidSamples = 0;
    for (int i = 0; i < state.asteroidCount; i++) state.asteroids[i].shotTimer = 0.0f;
    return false;
}

void updateAsteroidVelocities(GameState& state) {
    // Entries past the shorter list have no counterpart and keep their velocity.
    const int m = std::min(state.asteroidCount, state.prevAsteroidCount);
    if (state.asteroidSamples > ASTEROID_SAMPLES_LIMIT) state.asteroidSamples = ASTEROID_SAMPLES_RESTART;
    const double n = state.asteroidSamples;
    for (int i = 0; i < m; i++) {
        Asteroid& a = state.asteroids[i];
        const int dx = a.x - state.prevAsteroids[i].x;
        const int dy = a.y - state.prevAsteroids[i].y;
        // An x going from 1020 to 3 is a step of -1017: the entry keeps its velocity, yet the
        // shared count still rises.
        if (!withinStep(dx) || !withinStep(dy)) continue;
        // With n 3, velocity 2 and a step of 6 the result is (6 + 6) / 4 = 3.
        a.vx = runningAverage(n, a.vx, dx);
        a.vy = runningAverage(n, a.vy, dy);
    }
    state.asteroidSamples++;
}

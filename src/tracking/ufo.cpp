// ufo.cpp: saucer velocity. Called by the frame loop while the saucer is tracked.
#include "tracking/ufo.h"

#include "tracking/asteroids.h"

void updateUfoVelocity(GameState& state) {
    const int dx = state.ufoX - state.ufoPrevX;
    const int dy = state.ufoY - state.ufoPrevY;
    if (state.ufoSamples > UFO_SAMPLES_LIMIT) state.ufoSamples = 0;
    if (dx < -MAX_TRACKED_STEP || dx > MAX_TRACKED_STEP || dy < -MAX_TRACKED_STEP || dy > MAX_TRACKED_STEP) return;
    // Counts up to 50 are exact as floats, so the float conversion changes nothing.
    const double n = static_cast<float>(state.ufoSamples);
    state.ufoSamples++;
    state.ufoVx = runningAverage(n, state.ufoVx, dx);
    state.ufoVy = runningAverage(n, state.ufoVy, dy);
}

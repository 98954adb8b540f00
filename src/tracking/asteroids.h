// asteroids.h: asteroid velocities from frame to frame.
//
// Asteroids have no identity on screen, so index i is taken to be the same asteroid
// as index i of the previous frame while the list keeps its length and every index
// keeps its size or its shape. A velocity is the running average of the position
// change, with one sample count shared by the whole list.
#pragma once

#include "screen/game_state.h"

constexpr int ASTEROID_SAMPLES_LIMIT = 1000;   // above this the count restarts ...
constexpr int ASTEROID_SAMPLES_RESTART = 100;  // ... here, so old samples keep some weight
constexpr int MAX_TRACKED_STEP = 49;           // a larger jump is a wrap across an edge

// True when the current list continues the previous one. On false, resets the sample
// count and the current entries' shot timers; velocities stay.
bool asteroidListMatches(GameState& state);

// Folds this frame's position changes into the velocities; counts one sample.
void updateAsteroidVelocities(GameState& state);

// (n * v + d) / (n + 1): the numerator rounded to float, the quotient in double, then
// rounded again when stored.
inline float runningAverage(double n, float v, int d) {
    // Volatile, so that the float is really formed: GCC 12 at -O2, pairing the x and y
    // averages into vector code, drops the round trip double -> float -> double and
    // divides the unrounded numerator.
    const volatile float numerator = static_cast<float>(n * static_cast<double>(v) + static_cast<double>(d));
    return static_cast<float>(static_cast<double>(numerator) / (n + 1.0));
}

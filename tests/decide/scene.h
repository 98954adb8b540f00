// scene.h: small game states for the decision tests, placed relative to the ship.
#pragma once

#include <cstdint>
#include <cstring>

#include "screen/game_state.h"

// Every field zero but the ship's position; heading 0.0, nothing else on screen.
inline GameState shipScene(int32_t shipX = 500, int32_t shipY = 400) {
    GameState state;
    std::memset(&state, 0, sizeof state);
    state.shipPresent = 1;
    state.shipX = shipX;
    state.shipY = shipY;
    return state;
}

// An asteroid at (dx, dy) from the ship, appended to the list.
inline Asteroid& addAsteroid(GameState& state, int32_t dx, int32_t dy, int32_t sf = 7, float vx = 0.0f,
                             float vy = 0.0f, float shotTimer = 0.0f) {
    Asteroid& a = state.asteroids[state.asteroidCount++];
    a = Asteroid{state.shipX + dx, state.shipY + dy, 1, sf, vx, vy, shotTimer};
    return a;
}

// The saucer on screen at (dx, dy) from the ship.
inline void placeSaucer(GameState& state, int32_t dx, int32_t dy, int32_t sf = 15, float vx = 0.0f,
                        float vy = 0.0f) {
    state.ufoPresent = 1;
    state.ufoX = state.shipX + dx;
    state.ufoY = state.shipY + dy;
    state.ufoSf = sf;
    state.ufoVx = vx;
    state.ufoVy = vy;
}

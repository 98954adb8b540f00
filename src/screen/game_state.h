// game_state.h: the one record of everything the bot knows about the current frame.
//
// The frame loop owns exactly one GameState, created with every field zero and never
// cleared. Each frame the interpreter rewrites the screen fields, the trackers update
// velocities and timers, and the aim leaves its result in dctx. What a frame does not
// rewrite persists: an asteroid's velocity and shot timer live in its slot and carry
// over to the next frame at the same index.
#pragma once

#include <cstdint>

constexpr int MAX_ASTEROIDS = 100;
constexpr int MAX_SHOTS = 10;

struct Asteroid {
    int32_t x, y;     // position in effect when the shape was drawn
    int32_t type;     // shape 1..4, by the shape subroutine the list calls
    int32_t sf;       // scale factor: 0 largest, 15 middle, 14 smallest
    float vx, vy;     // estimated velocity, units per frame
    float shotTimer;  // frames until a shot fired at it should arrive; 0 when none
};

struct Shot {
    int32_t x, y;
};

// Result of the last aim; never cleared, so fields an aim does not set keep older values.
struct DecisionContext {
    double tolerance;   // heading error within which the ship counts as aimed
    double angleDelta;  // heading error to the chosen intercept point, -180..180
    double aimX, aimY;  // shot velocity towards the intercept point
    double hitTime;     // frames until a shot reaches the target
    int32_t shipX, shipY;
    int32_t targetX, targetY;  // chosen asteroid; kept when the saucer is chosen
    int32_t targetIndex;       // chosen asteroid's index, -1 for the saucer
};

struct GameState {
    uint8_t shipPresent;
    int32_t shipX, shipY;
    int32_t shipDx, shipDy;  // direction vector: first outline stroke minus the second
    float shipHeading;       // believed heading in degrees, -180..180

    uint8_t ufoPresent;
    int32_t ufoX, ufoY, ufoSf;
    float ufoVx, ufoVy;
    int32_t ufoSamples;
    int32_t ufoPrevX, ufoPrevY;

    int32_t asteroidCount;
    int32_t prevAsteroidCount;
    Asteroid asteroids[MAX_ASTEROIDS];
    Asteroid prevAsteroids[MAX_ASTEROIDS];

    DecisionContext dctx;

    int32_t shotCount;
    int32_t asteroidSamples;
    Shot shots[MAX_SHOTS];
};

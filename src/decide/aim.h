// aim.h: target choice with intercept aiming.
//
// Every candidate (the saucer when on screen, each asteroid) is taken to move on in a
// straight line while the ship stays put. For each, the aim solves for the time a shot
// fired now meets it, turns the direction to that point into a heading error, and
// scores it: 4.5 degrees of error weigh as much as one frame of flight. The cheapest
// wins; its data go into dctx.
#pragma once

#include "screen/game_state.h"

constexpr double SHOT_SPEED_SQUARED = 63.5;   // about 7.97 units per frame
constexpr double DEGREES_PER_FRAME = 4.5;     // heading error worth one frame of flight
constexpr double UFO_BONUS = 45.0;            // the saucer is worth more than a rock
constexpr double DEFAULT_TOLERANCE = 2.0;
constexpr double NO_TARGET_COST = 1000000.0;
// The 32-bit float nearest 180.1, widened: beyond any real error, so the ship turns left.
constexpr double NO_TARGET_RESULT = static_cast<double>(180.1f);

// Returns the chosen candidate's heading error in degrees (-180..180), or
// NO_TARGET_RESULT when nothing was chosen. Writes only dctx.
double aimAtBestTarget(GameState& state, bool ufoOnScreen);

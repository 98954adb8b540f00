// danger.h: how close the nearest asteroid or the saucer has come to the ship, on the
// play field that wraps at its edges (1024 wide, 768 high).
#pragma once

#include <cstdint>

#include "screen/game_state.h"
#include "screen/units.h"

constexpr int32_t NO_DANGER = 2147483647;

// Offset reduced into -512..511 (x) or -384..383 (y); half a period goes negative.
// Correct for every 32-bit input.
int32_t wrapDx(int32_t d);
int32_t wrapDy(int32_t d);

// Smallest squared wrapped distance of an asteroid or the saucer to the ship, less a
// margin for the object's size; NO_DANGER when nothing is on screen.
int32_t nearestDanger(const GameState& state);

// ufo.h: the saucer's velocity, a running average of its position change against the
// position the frame loop last recorded.
#pragma once

#include "screen/game_state.h"

constexpr int UFO_SAMPLES_LIMIT = 50;  // above this the average starts afresh

// Reads ufoX/Y and ufoPrevX/Y; writes ufoVx, ufoVy, ufoSamples.
void updateUfoVelocity(GameState& state);

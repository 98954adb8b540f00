// keys.h: which buttons the next key datagram holds.
//
// Jump into hyperspace when something is too close; otherwise turn towards the aim's
// target, or, once the heading error is within its tolerance, hold still and fire on
// every second frame. A shot at a smallest asteroid leaves it alone for the shot's
// flight time.
#pragma once

#include <cstdint>

#include "screen/game_state.h"
#include "tracking/heading.h"

constexpr int32_t HYPERSPACE_DANGER = 729;  // 27 units squared: closer than this, jump

struct KeyChoice {
    int32_t frameCounter;  // its parity picks the fire frames
    bool havePrevious;     // the asteroid list was tracked in this frame
    bool ufoTracked;       // the saucer is on screen in this frame
};

enum class KeyOutcome {
    Hyperspace,  // something came too close: jump, nothing else
    NoAim,       // no tracked list to aim with: no button
    Aimed,       // the aim ran and left its result in dctx; turn or fire followed
};

// Adds at most one key bit to `keys` (already KEYS_NEUTRAL). Updates the turn count and
// may set the chosen asteroid's shot timer. Writes nothing but the game state.
KeyOutcome chooseKeys(GameState& state, TurnTracking& turns, const KeyChoice& choice, uint8_t& keys);

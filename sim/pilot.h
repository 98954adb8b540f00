// pilot.h: the simulator's built-in players, the yardsticks the bot is measured against.
#pragma once

#include <cstdint>

#include "link/wire.h"

namespace sim {

enum class Pilot { None, Idle, Spin };

// Idle holds no button. Spin turns left for ever and fires on every second frame (the
// game fires on a press, so the button is let go in between).
inline uint8_t pilotKeys(Pilot pilot, uint64_t frame) {
    if (pilot != Pilot::Spin) return 0;
    return static_cast<uint8_t>(KEYBIT_TURN_LEFT | ((frame & 1u) == 0 ? KEYBIT_FIRE : 0));
}

}  // namespace sim

// heading.h: the ship's heading, counted in turn steps.
//
// The bot counts the turn steps it commands (+1 left, -1 right) and looks the heading
// up in HEADING_TABLE by the count modulo 256. The screen is only a trigger: commanded
// steps are taken into the count in a frame whose ship direction vector differs from
// the one remembered, and wait while it stays the same. A step held into a frame that
// does not show the ship is taken back: the game turns only a ship in play.
#pragma once

#include <cstdint>

#include "link/wire.h"
#include "screen/game_state.h"

constexpr int HEADING_STEPS = 256;  // the 256 steps make three full turns
extern const float HEADING_TABLE[HEADING_STEPS];

// The believed step count, 0..255 after every heading update. Program-wide.
extern int32_t headingIndex;

// Turn bookkeeping that lives in the frame loop from frame to frame.
struct TurnTracking {
    int32_t turnBacklog = 0;  // steps commanded but not yet taken into headingIndex
    int32_t lastTurn = 0;     // turn of the last aim decision: -1 right, 0, +1 left
    // The ship's direction vector and step count in the last frame that showed it.
    // (1536, 0) pairs with step 0, whose heading is 0 degrees.
    int32_t savedShipDx = 1536;
    int32_t savedShipDy = 0;
    int32_t savedHeadingIndex = 0;
};

// Every frame: takes the backlog into headingIndex when the ship's vector changed,
// then sets shipHeading in -180..180.
void updateShipHeading(GameState& state, TurnTracking& turns);

// Every frame that shows the ship: remembers its vector and the step count.
void recordShipVector(const GameState& state, TurnTracking& turns);

// Frames never received count the last turn once more each (diff may be negative).
void countLostFrames(TurnTracking& turns, int diff);

// Every frame that does not show the ship: the game did not turn in it, since it ignores
// the turn buttons while the ship explodes, waits to return or is in hyperspace. The step
// counted for the turn the keys sent for this frame held (heldTurn: +1, -1 or 0) is
// taken back. This matters in the frame after a hit: the turn chosen in the last frame
// that showed the ship is never made. A jump holds no turn, and after the first frame
// without the ship the keys hold none either.
void takeBackTurnWithoutShip(TurnTracking& turns, int32_t heldTurn);

// The turn a key byte holds, in heading steps: +1 left, -1 right, 0 none. Left wins
// when both are held, as in the game.
constexpr int32_t turnHeldBy(uint8_t keys) {
    return (keys & KEYBIT_TURN_LEFT) ? 1 : ((keys & KEYBIT_TURN_RIGHT) ? -1 : 0);
}

// 32-bit addition that wraps instead of overflowing.
inline int32_t wrappingAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

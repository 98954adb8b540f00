// The key choice: hyperspace, turn or fire, the turn count and the shot timer.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>

#include "decide/keys.h"
#include "decide/scene.h"
#include "link/wire.h"

namespace {

// Scale 0 is a real size in the rows below, so the marker for an absent object has to be negative.
constexpr int NONE = -1;

// Each row holds a scene with offsets measured from the ship, the turn state before the call, and
// the keys and turn state that must follow.
struct KeyCase {
    const char* name;
    int asteroidSf;  // NONE: no asteroid
    int32_t asteroidDx, asteroidDy;
    int saucerSf;  // NONE: no saucer
    int32_t saucerDx, saucerDy;
    float heading;  // the error to a rock straight ahead is minus this
    bool havePrevious;
    // Only the parity matters to the rows: within tolerance an even counter fires and an odd one
    // leaves the keys neutral, while turns happen on either. The negative rows matter because -3 %
    // 2 is -1 in C++, so a test for a remainder of 1 would take -3 for even.
    int32_t frameCounter;
    int32_t lastTurnBefore;
    uint8_t keys;
    // A left turn adds 1 and a right turn takes 1 away. The last turn then becomes 1 or -1, or 0
    // when the aim is within tolerance; without aiming both values stay as they were.
    int32_t backlogChange;
    int32_t lastTurnAfter;
    bool aims;      // aimAtBestTarget ran and wrote dctx
    bool timerSet;  // the asteroid's shotTimer became the float of hitTime
};

// The neighbouring floats pin the comparison as strict: an error of exactly 2.0 still counts as
// within tolerance, and the next float up already turns.
const float JUST_ABOVE_2 = std::nextafter(2.0f, 3.0f);
const float JUST_ABOVE_1_8 = std::nextafter(1.8f, 3.0f);  // 1.8f itself lies below 1.8
const float JUST_ABOVE_4 = std::nextafter(4.0f, 5.0f);

// For example, heading 2.5 gives an error of -2.5, beyond the tolerance of 2.0, so the key byte is
// 0x48, the backlog goes from 5 to 4 and the last turn becomes -1. The middle saucer at (22, 22)
// also reaches 728, as 484 + 484 - 240.
const KeyCase KEY_CASES[] = {
    // Danger: 28^2 + 2^2 - 60 = 728 from a smallest saucer; 27^2 = 729 from a rock.
    {"danger 728 with a rock in tolerance", 7, 100, 0, 14, 28, 2, 0.0f, true, 2, 1, 0x41, 0, 1, false, false},
    {"danger 728 without previous list", 7, 100, 0, 14, 28, 2, 0.0f, false, 2, -1, 0x41, 0, -1, false, false},
    {"danger 728 from a middle saucer", NONE, 0, 0, 15, 22, 22, 0.0f, true, 2, 0, 0x41, 0, 0, false, false},
    {"danger 729 fires at the rock", 7, 27, 0, NONE, 0, 0, 0.0f, true, 2, 1, 0x42, 0, 0, true, false},
    {"danger 729 turns to the saucer", NONE, 0, 0, 0, 0, 27, 0.0f, true, 2, 0, 0x50, 1, 1, true, false},
    {"no previous list", 14, 100, 0, NONE, 0, 0, 0.0f, false, 2, -1, 0x40, 0, -1, false, false},
    {"no target turns left", NONE, 0, 0, NONE, 0, 0, 0.0f, true, 3, -1, 0x50, 1, 1, true, false},
    {"r -2.5, tol 2.0", 7, 100, 0, NONE, 0, 0, 2.5f, true, 2, 0, 0x48, -1, -1, true, false},
    {"r 2.0, tol 2.0, even", 7, 100, 0, NONE, 0, 0, -2.0f, true, 2, 1, 0x42, 0, 0, true, false},
    {"r 2.0, tol 2.0, odd", 7, 100, 0, NONE, 0, 0, -2.0f, true, 3, 1, 0x40, 0, 0, true, false},
    {"r -2.0, tol 2.0, even", 7, 100, 0, NONE, 0, 0, 2.0f, true, 2, -1, 0x42, 0, 0, true, false},
    {"r just above 2.0", 7, 100, 0, NONE, 0, 0, -JUST_ABOVE_2, true, 2, 0, 0x50, 1, 1, true, false},
    {"r just below -2.0", 7, 100, 0, NONE, 0, 0, JUST_ABOVE_2, true, 2, 0, 0x48, -1, -1, true, false},
    {"r 1.9, tol 1.8", 14, 100, 0, NONE, 0, 0, -1.9f, true, 2, 0, 0x50, 1, 1, true, false},
    {"r just above 1.8", 14, 100, 0, NONE, 0, 0, -JUST_ABOVE_1_8, true, 2, 0, 0x50, 1, 1, true, false},
    {"r 1.8f, tol 1.8, even", 14, 100, 0, NONE, 0, 0, -1.8f, true, 2, 1, 0x42, 0, 0, true, true},
    {"r 4.0, tol 4.0, even", 0, 100, 0, NONE, 0, 0, -4.0f, true, 2, 1, 0x42, 0, 0, true, false},
    {"r just above 4.0", 0, 100, 0, NONE, 0, 0, -JUST_ABOVE_4, true, 2, 0, 0x50, 1, 1, true, false},
    {"smallest rock, even", 14, 100, 0, NONE, 0, 0, 0.0f, true, 2, 1, 0x42, 0, 0, true, true},
    {"smallest rock, odd", 14, 100, 0, NONE, 0, 0, 0.0f, true, 1, 1, 0x40, 0, 0, true, false},
    {"middle rock, even", 15, 100, 0, NONE, 0, 0, 0.0f, true, 2, 1, 0x42, 0, 0, true, false},
    {"largest rock, even", 0, 100, 0, NONE, 0, 0, 0.0f, true, 2, 1, 0x42, 0, 0, true, false},
    {"saucer in tolerance, even", 14, -300, 0, 7, 100, 0, 0.0f, true, 2, 1, 0x42, 0, 0, true, false},
    {"even after the counter wrapped", 14, 100, 0, NONE, 0, 0, 0.0f, true, INT_MIN, 1, 0x42, 0, 0, true, true},
    {"odd after the counter wrapped", 14, 100, 0, NONE, 0, 0, 0.0f, true, INT_MIN + 1, 1, 0x40, 0, 0, true, false},
    {"negative odd counter", 14, 100, 0, NONE, 0, 0, 0.0f, true, -3, 1, 0x40, 0, 0, true, false},
};

}  // namespace

TEST(Keys, ChoiceByCase) {
    for (const KeyCase& c : KEY_CASES) {
        SCOPED_TRACE(c.name);
        GameState state = shipScene();
        state.shipHeading = c.heading;
        // No row expects a negative tolerance, so -7.0 still standing after the call shows that no
        // aiming took place.
        state.dctx.tolerance = -7.0;
        state.dctx.targetIndex = 77;
        if (c.asteroidSf != NONE) addAsteroid(state, c.asteroidDx, c.asteroidDy, c.asteroidSf);
        const bool saucer = c.saucerSf != NONE;
        if (saucer) placeSaucer(state, c.saucerDx, c.saucerDy, c.saucerSf);
        TurnTracking turns;
        // Starting from 5 instead of 0 tells an untouched backlog from one that was reset.
        turns.turnBacklog = 5;
        turns.lastTurn = c.lastTurnBefore;
        uint8_t keys = KEYS_NEUTRAL;

        const KeyOutcome outcome =
            chooseKeys(state, turns, KeyChoice{c.frameCounter, c.havePrevious, saucer}, keys);

        EXPECT_EQ(keys, c.keys);
        // Hyperspace is tested first because its rows also have aims false and would otherwise be
        // expected as NoAim.
        const KeyOutcome expected = (c.keys & KEYBIT_HYPERSPACE) ? KeyOutcome::Hyperspace
                                    : c.aims                     ? KeyOutcome::Aimed
                                                                 : KeyOutcome::NoAim;
        EXPECT_EQ(outcome, expected);
        EXPECT_EQ(turns.turnBacklog, 5 + c.backlogChange);
        EXPECT_EQ(turns.lastTurn, c.lastTurnAfter);
        EXPECT_EQ(state.dctx.tolerance != -7.0, c.aims);
        if (c.timerSet) {
            EXPECT_EQ(state.asteroids[0].shotTimer, static_cast<float>(state.dctx.hitTime));
            // The comparison above would pass if both values were wrong alike, so the number
            // itself is pinned too. One value serves all these rows because each has the same rock
            // at (100, 0) and only heading or counter differ.
            EXPECT_NEAR(state.asteroids[0].shotTimer, 12.549116f, 1e-5f);
        } else {
            // This also covers the row that fires at a saucer with a smallest rock in the scene:
            // the rock's timer must stay untouched.
            EXPECT_EQ(state.asteroids[0].shotTimer, 0.0f);
        }
    }
}

// The timer is the float of hitTime, not the double cut some other way.
TEST(Keys, ShotTimerIsTheFloatOfHitTime) {
    GameState state = shipScene();
    // This rock takes slot 0, so the expected target is in slot 1 and a timer written to a fixed
    // first slot would show.
    addAsteroid(state, 0, 300);
    addAsteroid(state, 37, 0, 14, -0.3f);  // coming closer
    TurnTracking turns;
    uint8_t keys = KEYS_NEUTRAL;
    // Counter 4 is even, so firing is allowed, and the near rock's danger of 37 * 37 - 64 = 1305
    // is well above the 728 that still triggers hyperspace.
    chooseKeys(state, turns, KeyChoice{4, true, false}, keys);
    ASSERT_EQ(keys, KEYS_NEUTRAL | KEYBIT_FIRE);
    ASSERT_EQ(state.dctx.targetIndex, 1);
    const double hitTime = state.dctx.hitTime;
    EXPECT_EQ(state.asteroids[1].shotTimer, static_cast<float>(hitTime));
    // If hitTime happened to fit a float exactly, the check above could not tell a rounded value
    // from any other conversion, so the scene must give one that does not.
    EXPECT_NE(static_cast<double>(state.asteroids[1].shotTimer), hitTime);
    EXPECT_EQ(state.asteroids[0].shotTimer, 0.0f);
}

// The heading table, the step count with its backlog, and the lost-frame rule.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "link/wire.h"
#include "tracking/heading.h"

namespace {

GameState stateWithVector(int32_t dx, int32_t dy) {
    GameState state;
    std::memset(&state, 0, sizeof state);
    state.shipDx = dx;
    state.shipDy = dy;
    return state;
}

}  // namespace

// The 256 steps make three full turns: every step, the one from 255 back to 0
// included, turns 3.4 to 5.0 degrees counter-clockwise, and all values lie in
// 0.0..358.1. A mistyped entry breaks a step on one side of it.
TEST(HeadingTable, ThreeTurnsInEvenSteps) {
    double total = 0.0;
    for (int i = 0; i < HEADING_STEPS; i++) {
        const double here = HEADING_TABLE[i];
        double step = static_cast<double>(HEADING_TABLE[(i + 1) % HEADING_STEPS]) - here;
        if (step < 0.0) step += 360.0;
        EXPECT_GE(here, 0.0) << i;
        EXPECT_LE(here, 358.1 + 1e-4) << i;
        EXPECT_TRUE(step > 3.4 - 1e-4 && step < 5.0 + 1e-4) << "step after entry " << i << ": " << step;
        total += step;
    }
    EXPECT_NEAR(total, 3 * 360.0, 1e-3);
    // The first entry of each row as the table lists them.
    const float rowStarts[16] = {0.0f,   67.5f,  135.0f, 203.0f, 270.0f, 336.6f, 45.0f,  113.4f,
                                 180.0f, 247.0f, 315.0f, 22.5f,  90.0f,  157.9f, 225.0f, 292.1f};
    for (int row = 0; row < 16; row++) EXPECT_EQ(HEADING_TABLE[16 * row], rowStarts[row]) << "row " << row;
    EXPECT_EQ(HEADING_TABLE[255], 355.5f);
}

namespace {

struct HeadingCase {
    const char* name;
    int32_t indexBefore, backlog;
    int32_t indexAfter;
    double heading;  // exactly, as the float widens
};

// The vector has changed in every case, so the backlog is taken in.
const HeadingCase HEADING_CASES[] = {
    {"no steps yet", 0, 0, 0, 0.0},
    {"250 + 10", 250, 10, 4, 16.5},
    {"2 - 3", 2, -3, 255, -4.5},
    {"3 - 260", 3, -260, 255, -4.5},
    {"255 + 1", 255, 1, 0, 0.0},
    {"0 + 256", 0, 256, 0, 0.0},
    {"0 - 257", 0, -257, 255, -4.5},
    {"entry 43", 0, 43, 43, -178.10000610351562},
    {"entry 85", 0, 85, 85, -1.899993896484375},
    {"entry 128", 0, 128, 128, 180.0},
    {"entry 129", 0, 129, 129, static_cast<double>(static_cast<float>(static_cast<double>(184.4f) - 360.0))},
    {"entry 213", 0, 213, 213, static_cast<double>(179.1f)},
    {"largest backlog", 0, INT_MAX, 255, -4.5},
    {"largest backlog from 255", 255, INT_MAX, 254,
     static_cast<double>(static_cast<float>(static_cast<double>(351.1f) - 360.0))},
    {"smallest backlog", 5, INT_MIN, 5, 21.2f},
    {"smallest backlog from 0", 0, INT_MIN + 1, 1, 3.6f},
};

}  // namespace

TEST(ShipHeading, ChangedVectorTakesTheBacklog) {
    for (const HeadingCase& c : HEADING_CASES) {
        SCOPED_TRACE(c.name);
        GameState state = stateWithVector(40, 2);
        TurnTracking turns;
        turns.turnBacklog = c.backlog;
        turns.savedHeadingIndex = 99;
        headingIndex = c.indexBefore;
        updateShipHeading(state, turns);
        EXPECT_EQ(headingIndex, c.indexAfter);
        EXPECT_EQ(static_cast<double>(state.shipHeading), c.heading);
        EXPECT_EQ(turns.turnBacklog, 0);
    }
}

// Every entry reaches shipHeading in -180..180: up to 180.0 as it stands, above it
// one turn lower.
TEST(ShipHeading, EveryEntryWithinHalfATurn) {
    GameState state = stateWithVector(1, 1);
    TurnTracking turns;
    for (int32_t i = 0; i < HEADING_STEPS; i++) {
        headingIndex = 0;
        turns.turnBacklog = i;
        state.shipDx = i + 2;  // differs from the vector recorded last
        updateShipHeading(state, turns);
        recordShipVector(state, turns);
        const double entry = HEADING_TABLE[i];
        ASSERT_EQ(headingIndex, i);
        ASSERT_NEAR(state.shipHeading, entry > 180.0 ? entry - 360.0 : entry, 1e-4) << "entry " << i;
        ASSERT_TRUE(state.shipHeading >= -180.0f && state.shipHeading <= 180.0f) << "entry " << i;
    }
}

// While the ship's vector stays as recorded, the count returns to the recorded one and
// the steps wait; the first changed vector takes all of them at once.
TEST(ShipHeading, BacklogWaitsForAChangedVector) {
    GameState state = stateWithVector(40, 2);
    TurnTracking turns;
    headingIndex = 10;
    updateShipHeading(state, turns);  // (40, 2) differs from the start vector
    recordShipVector(state, turns);
    EXPECT_EQ(turns.savedShipDx, 40);
    EXPECT_EQ(turns.savedShipDy, 2);
    EXPECT_EQ(turns.savedHeadingIndex, 10);

    turns.turnBacklog = 2;
    headingIndex = 77;  // whatever it was, the recorded count comes back
    updateShipHeading(state, turns);
    EXPECT_EQ(headingIndex, 10);
    EXPECT_EQ(state.shipHeading, 41.7f);
    EXPECT_EQ(turns.turnBacklog, 2);

    turns.turnBacklog = 3;
    updateShipHeading(state, turns);
    EXPECT_EQ(turns.turnBacklog, 3);

    state.shipDy = 3;  // one component is enough
    updateShipHeading(state, turns);
    EXPECT_EQ(headingIndex, 13);
    EXPECT_EQ(state.shipHeading, 55.3f);
    EXPECT_EQ(turns.turnBacklog, 0);
}

// The start vector (1536, 0) pairs with step 0; a vector of 0 before the first ship
// differs from it and changes nothing.
TEST(ShipHeading, StartValues) {
    TurnTracking turns;
    EXPECT_EQ(turns.savedShipDx, 1536);
    EXPECT_EQ(turns.savedShipDy, 0);
    EXPECT_EQ(turns.savedHeadingIndex, 0);
    EXPECT_EQ(turns.turnBacklog, 0);
    EXPECT_EQ(turns.lastTurn, 0);
    GameState state = stateWithVector(0, 0);
    state.shipHeading = 99.0f;
    headingIndex = 0;
    updateShipHeading(state, turns);
    EXPECT_EQ(headingIndex, 0);
    EXPECT_EQ(state.shipHeading, 0.0f);
}

namespace {

struct LostCase {
    int32_t lastTurn;
    int diff;
    int32_t backlogBefore, backlogAfter;
};

const LostCase LOST_CASES[] = {
    {1, 3, 0, 3},      {-1, 2, 0, -2},           {0, 5, 4, 4}, {1, 0, 4, 4}, {1, -1, 0, -1}, {-1, -128, 0, 128},
    {1, 127, -2, 125}, {1, 1, INT_MAX, INT_MIN},  // wraps instead of overflowing
};

}  // namespace

TEST(LostFrames, LastTurnCountsOncePerMissingFrame) {
    for (const LostCase& c : LOST_CASES) {
        TurnTracking turns;
        turns.lastTurn = c.lastTurn;
        turns.turnBacklog = c.backlogBefore;
        countLostFrames(turns, c.diff);
        EXPECT_EQ(turns.turnBacklog, c.backlogAfter) << "lastTurn " << c.lastTurn << " diff " << c.diff;
        EXPECT_EQ(turns.lastTurn, c.lastTurn);
    }
}

// A frame without the ship gives back the step of the turn held into it, and only that;
// lastTurn stays for the lost-frame rule.
TEST(TurnWithoutShip, TakesBackTheTurnHeld) {
    struct Case {
        int32_t held, backlogBefore, backlogAfter;
    };
    const Case cases[] = {
        {1, 3, 2}, {-1, 0, 1}, {0, 4, 4}, {1, 1, 0}, {1, INT_MIN, INT_MAX},  // wraps instead of overflowing
    };
    for (const Case& c : cases) {
        TurnTracking turns;
        turns.lastTurn = 1;
        turns.turnBacklog = c.backlogBefore;
        takeBackTurnWithoutShip(turns, c.held);
        EXPECT_EQ(turns.turnBacklog, c.backlogAfter) << "held " << c.held << " backlog " << c.backlogBefore;
        EXPECT_EQ(turns.lastTurn, 1);
    }
}

// The turn in a key byte as the game makes it: left wins when both are held.
TEST(TurnWithoutShip, TurnHeldByTheKeys) {
    EXPECT_EQ(turnHeldBy(KEYS_NEUTRAL), 0);
    EXPECT_EQ(turnHeldBy(KEYS_NEUTRAL | KEYBIT_HYPERSPACE), 0);
    EXPECT_EQ(turnHeldBy(KEYS_NEUTRAL | KEYBIT_FIRE), 0);
    EXPECT_EQ(turnHeldBy(KEYS_NEUTRAL | KEYBIT_TURN_RIGHT), -1);
    EXPECT_EQ(turnHeldBy(KEYS_NEUTRAL | KEYBIT_TURN_LEFT), 1);
    EXPECT_EQ(turnHeldBy(KEYS_NEUTRAL | KEYBIT_TURN_LEFT | KEYBIT_TURN_RIGHT), 1);
}

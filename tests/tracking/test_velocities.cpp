// Asteroid list matching and the velocity averages of asteroids and the saucer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "tracking/asteroids.h"
#include "tracking/ufo.h"

namespace {

// Zeroed memory gives a test its baseline: counts, positions and velocities start at 0, so a test
// sets just the fields it is about.
GameState emptyState() {
    GameState state;
    std::memset(&state, 0, sizeof state);
    return state;
}

// Exposes the bit pattern, so that two neighbouring floats can be told apart by value and in a
// failure message. memcpy does the copy because reading the float through a uint32_t pointer would
// be undefined behaviour.
uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// The two fields by which the matching tells entries apart; positions stay out, since asteroids
// move between frames.
struct Shape {
    int32_t type, sf;
};

struct MatchCase {
    const char* name;
    int prevCount, count;
    Shape before[3], now[3];
    bool match;
};

// An entry fails only if type and sf both differ: (2, 15) against (4, 15) or (2, 14) still
// matches, while (3, 14) against (4, 15) does not. One failing entry, or unequal counts, fails the
// whole list; two empty lists match.
const MatchCase MATCH_CASES[] = {
    {"both empty", 0, 0, {}, {}, true},
    {"same shapes", 3, 3, {{1, 0}, {2, 15}, {3, 14}}, {{1, 0}, {2, 15}, {3, 14}}, true},
    {"same sf, other type", 2, 2, {{1, 0}, {2, 15}}, {{1, 0}, {4, 15}}, true},
    {"same type, other sf", 2, 2, {{1, 0}, {2, 15}}, {{1, 0}, {2, 14}}, true},
    {"each index differs in one", 3, 3, {{1, 0}, {2, 15}, {3, 14}}, {{4, 0}, {2, 0}, {1, 14}}, true},
    {"both differ at the last", 3, 3, {{1, 0}, {2, 15}, {3, 14}}, {{1, 0}, {2, 15}, {4, 15}}, false},
    {"both differ at the first", 3, 3, {{1, 0}, {2, 15}, {3, 14}}, {{2, 14}, {2, 15}, {3, 14}}, false},
    {"one more now", 2, 3, {{1, 0}, {2, 15}}, {{1, 0}, {2, 15}, {3, 14}}, false},
    {"one fewer now", 3, 2, {{1, 0}, {2, 15}, {3, 14}}, {{1, 0}, {2, 15}}, false},
    {"all gone", 1, 0, {{1, 0}}, {}, false},
};

}  // namespace

TEST(AsteroidList, MatchRulesAndReset) {
    for (const MatchCase& c : MATCH_CASES) {
        SCOPED_TRACE(c.name);
        GameState state = emptyState();
        state.prevAsteroidCount = c.prevCount;
        state.asteroidCount = c.count;
        state.asteroidSamples = 37;
        // Four slots are filled although the cases use at most three, so slot 3 lies beyond the
        // count and shows a reset that runs too far.
        for (int i = 0; i < 4; i++) {
            state.prevAsteroids[i] = Asteroid{10 * i, 20 * i, 1, 0, 0.5f, -0.5f, 9.0f};
            state.asteroids[i] = Asteroid{10 * i + 1, 20 * i, 1, 0, 1.25f, -2.5f, 3.5f};
        }
        for (int i = 0; i < c.prevCount; i++) {
            state.prevAsteroids[i].type = c.before[i].type;
            state.prevAsteroids[i].sf = c.before[i].sf;
        }
        for (int i = 0; i < c.count; i++) {
            state.asteroids[i].type = c.now[i].type;
            state.asteroids[i].sf = c.now[i].sf;
        }
        const GameState before = state;

        // The call answers and, on a mismatch, also changes the state, so it runs once and the
        // checks below look at what it left.
        EXPECT_EQ(asteroidListMatches(state), c.match);

        EXPECT_EQ(state.asteroidSamples, c.match ? 37 : 0);
        for (int i = 0; i < 4; i++) {
            // The reset runs over the current count, not the previous one. With three before and
            // two now, slots 0 and 1 lose their shotTimer and slot 2 keeps 3.5; with none now,
            // only the sample count goes to 0.
            const bool cleared = !c.match && i < c.count;
            EXPECT_EQ(state.asteroids[i].shotTimer, cleared ? 0.0f : 3.5f) << "slot " << i;
            EXPECT_EQ(state.asteroids[i].vx, 1.25f);
            EXPECT_EQ(state.asteroids[i].vy, -2.5f);
        }
        EXPECT_EQ(std::memcmp(state.prevAsteroids, before.prevAsteroids, sizeof state.prevAsteroids), 0);
    }
}

namespace {

struct AverageCase {
    const char* name;
    int32_t samples;
    float v;  // vx and vy the slot carries
    int32_t dx, dy;
    float vx, vy;  // afterwards
    int32_t samplesAfter;
};

// n = 2, v = 0.4f, d = 1: the numerator 1.8000000119 rounds to the float 1.79999995,
// and a third of that rounds one step lower than a third of the exact numerator.
constexpr uint32_t TWO_STEP_0_6 = 0x3f199999;
// What a single rounding at the very end gives. It lies one last-place unit above TWO_STEP_0_6,
// which lets a test tell the two orders of rounding apart.
constexpr uint32_t ONE_STEP_0_6 = 0x3f19999a;

// The new velocity is (n * v + d) / (n + 1): n = 1, v = 2 and d = 4 give 3, and n = 0 drops the
// old value. A change of 50 or more on either axis leaves both velocities alone, yet the count
// still rises, 4 to 5. A count of 1001 is first set back to 100, so v = 1 and d = 49 give 149/101
// and a count of 101.
const AverageCase AVERAGE_CASES[] = {
    {"first sample replaces", 0, 7.75f, 3, -2, 3.0f, -2.0f, 1},
    {"second sample", 1, 2.0f, 4, 0, 3.0f, 1.0f, 2},
    {"49 on both axes", 0, 0.0f, 49, -49, 49.0f, -49.0f, 1},
    {"50 on x", 4, 1.5f, 50, 0, 1.5f, 1.5f, 5},
    {"-50 on x", 4, 1.5f, -50, 0, 1.5f, 1.5f, 5},
    {"50 on y", 4, 1.5f, 0, 50, 1.5f, 1.5f, 5},
    {"-50 on y", 4, 1.5f, 0, -50, 1.5f, 1.5f, 5},
    {"wrap across the left edge", 4, 1.5f, -1020, 0, 1.5f, 1.5f, 5},
    {"1000 samples used as they are", 1000, 0.5f, 49, 0, static_cast<float>(549.0 / 1001.0),
     static_cast<float>(500.0 / 1001.0), 1001},
    {"1001 restarts at 100", 1001, 1.0f, 49, -1, static_cast<float>(149.0 / 101.0),
     static_cast<float>(99.0 / 101.0), 101},
};

}  // namespace

TEST(AsteroidVelocity, AveragesByCase) {
    for (const AverageCase& c : AVERAGE_CASES) {
        SCOPED_TRACE(c.name);
        GameState state = emptyState();
        state.asteroidCount = state.prevAsteroidCount = 1;
        state.asteroidSamples = c.samples;
        state.prevAsteroids[0] = Asteroid{500, 300, 1, 0, 0.0f, 0.0f, 0.0f};
        state.asteroids[0] = Asteroid{500 + c.dx, 300 + c.dy, 1, 0, c.v, c.v, 2.0f};
        updateAsteroidVelocities(state);
        EXPECT_EQ(state.asteroids[0].vx, c.vx);
        EXPECT_EQ(state.asteroids[0].vy, c.vy);
        EXPECT_EQ(state.asteroidSamples, c.samplesAfter);
        EXPECT_EQ(state.asteroids[0].shotTimer, 2.0f);
    }
}

TEST(AsteroidVelocity, NumeratorIsRoundedBeforeTheDivision) {
    const double exactNumerator = 2.0 * static_cast<double>(0.4f) + 1.0;
    // Checks the premise first: if one rounding no longer gave this value, the inputs could not
    // show the difference.
    ASSERT_EQ(bitsOf(static_cast<float>(exactNumerator / 3.0)), ONE_STEP_0_6);

    GameState state = emptyState();
    state.asteroidCount = state.prevAsteroidCount = 1;
    state.asteroidSamples = 2;
    state.prevAsteroids[0] = Asteroid{500, 300, 1, 0, 0.0f, 0.0f, 0.0f};
    state.asteroids[0] = Asteroid{501, 301, 1, 0, 0.4f, 0.4f, 0.0f};
    updateAsteroidVelocities(state);
    EXPECT_EQ(bitsOf(state.asteroids[0].vx), TWO_STEP_0_6);
    EXPECT_EQ(bitsOf(state.asteroids[0].vy), TWO_STEP_0_6);
}

// One count for the whole list: each entry uses the same n, and the count rises once
// per call, across 1000, 1001 and the restart.
TEST(AsteroidVelocity, SharedCountAcrossTheRestart) {
    GameState state = emptyState();
    state.asteroidCount = state.prevAsteroidCount = 2;
    state.asteroidSamples = 999;
    // The n each call works with. The third call finds 1001 and goes on with 100, which leaves
    // 101.
    const int used[] = {999, 1000, 100, 101};
    const int expected[] = {1000, 1001, 101, 102};
    for (int call = 0; call < 4; call++) {
        state.prevAsteroids[0] = Asteroid{100, 100, 1, 0, 0.0f, 0.0f, 0.0f};
        state.prevAsteroids[1] = Asteroid{900, 700, 2, 0, 0.0f, 0.0f, 0.0f};
        state.asteroids[0] = Asteroid{102, 100, 1, 0, 2.0f, 0.0f, 0.0f};  // keeps 2.0
        state.asteroids[1] = Asteroid{900, 700, 2, 0, 0.0f, 0.0f, 0.0f};
        // Set afresh for every call: with no movement the result is n / (n + 1), which gives away
        // the n used. Had the count risen after entry 0, the third call would yield 101/102 here
        // instead of 100/101.
        state.asteroids[1].vx = 1.0f;
        updateAsteroidVelocities(state);
        const double n = used[call];
        EXPECT_EQ(state.asteroidSamples, expected[call]);
        EXPECT_EQ(state.asteroids[0].vx, 2.0f);
        EXPECT_EQ(state.asteroids[1].vx, static_cast<float>(n / (n + 1.0)));
    }
}

// Called with differing counts, only the entries both lists have are updated; with
// none at all the count still rises.
TEST(AsteroidVelocity, UpdatesOnlyCommonEntries) {
    GameState state = emptyState();
    state.prevAsteroidCount = 1;
    state.asteroidCount = 2;
    state.prevAsteroids[0] = Asteroid{100, 100, 1, 0, 0.0f, 0.0f, 0.0f};
    state.prevAsteroids[1] = Asteroid{200, 200, 1, 0, 0.0f, 0.0f, 0.0f};
    state.asteroids[0] = Asteroid{105, 100, 1, 0, 9.0f, 9.0f, 0.0f};
    // It moved by 5 like entry 0 but lies beyond the previous count, so its 9.0 has to stay.
    state.asteroids[1] = Asteroid{205, 200, 1, 0, 9.0f, 9.0f, 0.0f};
    updateAsteroidVelocities(state);
    EXPECT_EQ(state.asteroids[0].vx, 5.0f);
    EXPECT_EQ(state.asteroids[1].vx, 9.0f);
    EXPECT_EQ(state.asteroidSamples, 1);

    GameState empty = emptyState();
    // 1001 goes back to 100 and then rises to 101, so the restart does not depend on having
    // entries.
    empty.asteroidSamples = 1001;
    updateAsteroidVelocities(empty);
    EXPECT_EQ(empty.asteroidSamples, 101);
}

namespace {

struct UfoCase {
    const char* name;
    int32_t samples;
    float v;
    int32_t dx, dy;
    float vx, vy;
    int32_t samplesAfter;
};

// The average works as for asteroids, n = 2, v = 3 and d = 6 giving 4, but a rejected change is
// not counted, and a count of 51 restarts at 0. The restart comes before the sample is judged:
// from 51 an accepted change replaces the velocity and leaves 1, a rejected one keeps the velocity
// and leaves 0.
const UfoCase UFO_CASES[] = {
    {"first sample replaces", 0, 8.5f, 5, -1, 5.0f, -1.0f, 1},
    {"third sample", 2, 3.0f, 6, 0, 4.0f, 2.0f, 3},
    {"50 is used as it is", 50, 1.0f, -1, 1, static_cast<float>(49.0 / 51.0), static_cast<float>(51.0 / 51.0), 51},
    {"51 restarts before an accepted sample", 51, 1.0f, -1, 2, -1.0f, 2.0f, 1},
    {"51 restarts before a rejected sample", 51, 1.0f, 50, 0, 1.0f, 1.0f, 0},
    {"-49 and 49", 3, 0.0f, -49, 49, static_cast<float>(-49.0 / 4.0), static_cast<float>(49.0 / 4.0), 4},
    {"50 on x", 7, 1.5f, 50, 0, 1.5f, 1.5f, 7},
    {"-50 on y", 7, 1.5f, 0, -50, 1.5f, 1.5f, 7},
    {"across the right edge", 7, 1.5f, 1010, 0, 1.5f, 1.5f, 7},
};

}  // namespace

TEST(UfoVelocity, AveragesByCase) {
    for (const UfoCase& c : UFO_CASES) {
        SCOPED_TRACE(c.name);
        GameState state = emptyState();
        state.ufoPrevX = 10;
        state.ufoPrevY = 300;
        state.ufoX = 10 + c.dx;
        state.ufoY = 300 + c.dy;
        state.ufoSamples = c.samples;
        state.ufoVx = state.ufoVy = c.v;
        updateUfoVelocity(state);
        EXPECT_EQ(state.ufoVx, c.vx);
        EXPECT_EQ(state.ufoVy, c.vy);
        EXPECT_EQ(state.ufoSamples, c.samplesAfter);
    }
}

// 50 accepted samples in a row, then the 51st that restarts the average: the count
// goes 50, 51, then 1 with the velocity replaced by the newest change.
TEST(UfoVelocity, CountRestartsAfter51Samples) {
    GameState state = emptyState();
    state.ufoPrevX = 100;
    state.ufoX = 103;
    // The update leaves ufoPrevX at 100, so each call sees a change of 3 and the average stays
    // exactly 3.
    for (int i = 0; i < 51; i++) updateUfoVelocity(state);
    EXPECT_EQ(state.ufoSamples, 51);
    EXPECT_EQ(state.ufoVx, 3.0f);
    state.ufoX = 107;
    updateUfoVelocity(state);
    EXPECT_EQ(state.ufoSamples, 1);
    EXPECT_EQ(state.ufoVx, 7.0f);
}

TEST(UfoVelocity, NumeratorIsRoundedBeforeTheDivision) {
    // n = 2, v = 0.8f, d = 1: two-step 0x3f5ddddd, one-step 0x3f5dddde.
    const double exactNumerator = 2.0 * static_cast<double>(0.8f) + 1.0;
    // The exact numerator 2.6000000238 rounds down to the float 2.5999999046, and a third of that
    // comes out one step lower than this value.
    ASSERT_EQ(bitsOf(static_cast<float>(exactNumerator / 3.0)), 0x3f5ddddeu);

    GameState state = emptyState();
    state.ufoPrevX = 10;
    state.ufoPrevY = 10;
    state.ufoX = 11;
    state.ufoY = 11;
    state.ufoSamples = 2;
    state.ufoVx = state.ufoVy = 0.8f;
    updateUfoVelocity(state);
    EXPECT_EQ(bitsOf(state.ufoVx), 0x3f5dddddu);
    EXPECT_EQ(bitsOf(state.ufoVy), 0x3f5dddddu);
}

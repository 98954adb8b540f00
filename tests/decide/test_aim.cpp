// Target choice: intercept arithmetic, costs, ties, shot timers and unreachable targets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "decide/aim.h"
#include "decide/danger.h"
#include "decide/scene.h"

namespace {

constexpr double NO_TARGET = 180.10000610351562;

// A sentinel in every dctx field, so that a test sees which ones a call wrote.
const DecisionContext STALE_DCTX = {-7.0, -7.0, -7.0, -7.0, -7.0, -77, -77, -77, -77, 77};

GameState scene() {
    GameState state = shipScene();
    state.dctx = STALE_DCTX;
    return state;
}

void expectDctxUntouchedButTolerance(const GameState& state) {
    EXPECT_EQ(state.dctx.tolerance, 2.0);
    EXPECT_EQ(state.dctx.angleDelta, STALE_DCTX.angleDelta);
    EXPECT_EQ(state.dctx.aimX, STALE_DCTX.aimX);
    EXPECT_EQ(state.dctx.aimY, STALE_DCTX.aimY);
    EXPECT_EQ(state.dctx.hitTime, STALE_DCTX.hitTime);
    EXPECT_EQ(state.dctx.shipX, STALE_DCTX.shipX);
    EXPECT_EQ(state.dctx.shipY, STALE_DCTX.shipY);
    EXPECT_EQ(state.dctx.targetX, STALE_DCTX.targetX);
    EXPECT_EQ(state.dctx.targetY, STALE_DCTX.targetY);
    EXPECT_EQ(state.dctx.targetIndex, STALE_DCTX.targetIndex);
}

struct InterceptCase {
    const char* name;
    int32_t shipX;
    int32_t dx, dy;  // asteroid position minus ship position, before any wrap
    float vx, vy;
    float heading;
    double t, X, Y, a;  // to four decimals
    double cost;
};

const InterceptCase INTERCEPT_CASES[] = {
    {"ahead", 500, 100, 0, 0.0f, 0.0f, 0.0f, 12.5491, 7.9687, 0.0, 0.0, 12.5491},
    {"above", 500, 0, 100, 0.0f, 0.0f, 0.0f, 12.5491, 0.0, 7.9687, 90.0, 32.5491},
    {"ahead, drifting up", 500, 100, 0, 0.0f, 2.0f, 0.0f, 12.9641, 7.7136, 2.0, 14.5356, 16.1942},
    {"behind, heading -4.5", 500, -100, 0, 0.0f, 0.0f, -4.5f, 12.5491, -7.9687, 0.0, -175.5, 51.5491},
    {"behind, heading 4.5", 500, -100, 0, 0.0f, 0.0f, 4.5f, 12.5491, -7.9687, 0.0, 175.5, 51.5491},
    {"across the x edge", 1000, -924, 0, 0.0f, 0.0f, 0.0f, 12.5491, 7.9687, 0.0, 0.0, 12.5491},
};

}  // namespace

TEST(Aim, InterceptExamples) {
    for (const InterceptCase& c : INTERCEPT_CASES) {
        SCOPED_TRACE(c.name);
        GameState state = scene();
        state.shipX = c.shipX;
        state.shipHeading = c.heading;
        addAsteroid(state, c.dx, c.dy, 7, c.vx, c.vy);
        const double r = aimAtBestTarget(state, false);
        EXPECT_NEAR(state.dctx.hitTime, c.t, 5e-5);
        EXPECT_NEAR(state.dctx.aimX, c.X, 5e-5);
        EXPECT_NEAR(state.dctx.aimY, c.Y, 5e-5);
        EXPECT_NEAR(r, c.a, 5e-5);
        EXPECT_EQ(state.dctx.angleDelta, r);
        EXPECT_NEAR(std::fabs(r / 4.5) + state.dctx.hitTime, c.cost, 1e-4);
        EXPECT_EQ(state.dctx.targetIndex, 0);
        EXPECT_EQ(state.dctx.targetX, c.shipX + c.dx);
        EXPECT_EQ(state.dctx.shipX, c.shipX);
        EXPECT_EQ(state.dctx.shipY, 400);
    }
}

// 4.5 degrees of error weigh one frame of flight. A rock 200 ahead costs about 25.10;
// one at 45 degrees costs 10 plus its flight time, which is below that at (80, 80)
// (about 24.20) and above it at (90, 90) (about 25.97).
TEST(Aim, CostWeighsErrorAgainstFlightTime) {
    GameState state = scene();
    addAsteroid(state, 200, 0);
    addAsteroid(state, 80, 80);
    EXPECT_NEAR(aimAtBestTarget(state, false), 45.0, 1e-9);
    EXPECT_EQ(state.dctx.targetIndex, 1);

    state = scene();
    addAsteroid(state, 200, 0);
    addAsteroid(state, 90, 90);
    EXPECT_NEAR(aimAtBestTarget(state, false), 0.0, 1e-12);
    EXPECT_EQ(state.dctx.targetIndex, 0);
}

// The reduction into -180..180: exactly 180 is kept, beyond it folds to the other side.
TEST(Aim, HeadingErrorReduction) {
    GameState state = scene();
    addAsteroid(state, -100, 0);
    EXPECT_EQ(aimAtBestTarget(state, false), 180.0);

    state = scene();
    state.shipHeading = 4.5f;
    addAsteroid(state, -100, -1);  // raw error about -179.43 - 4.5
    const double below = 180.0 - std::atan2(1.0, 100.0) * 180.0 / 3.141592653589793;
    EXPECT_NEAR(aimAtBestTarget(state, false), 360.0 - (below + 4.5), 1e-9);
}

// The intercept rounds D, S and the squared speeds to float, and nothing else. A
// reference written out from the rule is compared bit for bit over a grid of cases
// with fractional velocities; leaving out either rounding of D or S would change
// at least one result.
namespace {

struct Reference {
    double t, X, Y, a;
};

Reference referenceIntercept(int32_t dx, int32_t dy, float vx, float vy, float heading, bool roundD, bool roundS) {
    const double vx2 = static_cast<float>(static_cast<double>(vx) * static_cast<double>(vx));
    const double vy2 = static_cast<float>(static_cast<double>(vy) * static_cast<double>(vy));
    const double dx2 = static_cast<double>(dx * dx);
    const double dy2 = static_cast<double>(dy * dy);
    double D = 2.0 * static_cast<double>(vx);
    D = D * static_cast<double>(vy);
    D = D * dx;
    D = D * dy;
    D = D - dx2 * (vy2 - 63.5);
    D = D - dy2 * (vx2 - 63.5);
    if (roundD) D = static_cast<float>(D);
    double S = std::sqrt(D);
    if (roundS) S = static_cast<float>(S);
    Reference r;
    r.t = -((dx * static_cast<double>(vx) + S) + dy * static_cast<double>(vy)) / ((vy2 + vx2) - 63.5);
    r.X = (dx + static_cast<double>(vx) * r.t) / r.t;
    r.Y = (dy + static_cast<double>(vy) * r.t) / r.t;
    r.a = std::atan2(r.Y, r.X) * 180.0 / 3.141592653589793 - static_cast<double>(heading);
    if (std::fabs(r.a) > 180.0) r.a = r.a > 0 ? -(360.0 - std::fabs(r.a)) : 360.0 - std::fabs(r.a);
    return r;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(Aim, RoundsExactlyWhereTheRuleSays) {
    int cases = 0, differWithoutD = 0, differWithoutS = 0;
    for (int dx = -301; dx <= 301; dx += 43) {
        for (int dy = -250; dy <= 250; dy += 61) {
            for (int k = 0; k < 6; k++) {
                const float vx = static_cast<float>(0.37 * (k - 2.5));
                const float vy = static_cast<float>(0.23 * (3 - k));
                const float heading = static_cast<float>(31.3 * k - 70.0);
                GameState state = scene();
                state.shipHeading = heading;
                addAsteroid(state, dx, dy, 7, vx, vy);
                const double r = aimAtBestTarget(state, false);
                const Reference ref = referenceIntercept(dx, dy, vx, vy, heading, true, true);
                ASSERT_TRUE(sameBits(r, ref.a)) << dx << "," << dy << " k " << k;
                ASSERT_TRUE(sameBits(state.dctx.hitTime, ref.t));
                ASSERT_TRUE(sameBits(state.dctx.aimX, ref.X));
                ASSERT_TRUE(sameBits(state.dctx.aimY, ref.Y));
                cases++;
                if (!sameBits(referenceIntercept(dx, dy, vx, vy, heading, false, true).t, ref.t)) differWithoutD++;
                if (!sameBits(referenceIntercept(dx, dy, vx, vy, heading, true, false).t, ref.t)) differWithoutS++;
            }
        }
    }
    EXPECT_GT(cases, 400);
    EXPECT_GT(differWithoutD, 0);
    EXPECT_GT(differWithoutS, 0);
}

TEST(Aim, NoCandidateLeavesDctxButTolerance) {
    GameState state = scene();
    EXPECT_EQ(aimAtBestTarget(state, false), NO_TARGET);
    expectDctxUntouchedButTolerance(state);

    // The only asteroid is passed over only when others remain; here all but none.
    state = scene();
    addAsteroid(state, 100, 0, 0, 0.0f, 0.0f, 3.0f);
    addAsteroid(state, 0, 100, 0, 0.0f, 0.0f, 0.5f);
    EXPECT_EQ(aimAtBestTarget(state, false), NO_TARGET);
    expectDctxUntouchedButTolerance(state);
}

TEST(Aim, SaucerIsTheStartingBestWithItsBonus) {
    GameState state = scene();
    placeSaucer(state, 0, 100);
    addAsteroid(state, 100, 0, 0);  // costs 12.5491, the saucer 32.5491 - 45
    EXPECT_NEAR(aimAtBestTarget(state, true), 90.0, 1e-9);
    EXPECT_EQ(state.dctx.targetIndex, -1);
    EXPECT_EQ(state.dctx.tolerance, 2.0);
    EXPECT_EQ(state.dctx.targetX, STALE_DCTX.targetX);
    EXPECT_EQ(state.dctx.targetY, STALE_DCTX.targetY);
    EXPECT_NEAR(state.dctx.hitTime, 12.5491, 5e-5);
    EXPECT_EQ(state.dctx.shipX, 500);

    // The saucer is ignored unless the caller says it is on screen.
    state = scene();
    placeSaucer(state, 0, 100);
    addAsteroid(state, 100, 0, 0);
    EXPECT_NEAR(aimAtBestTarget(state, false), 0.0, 1e-12);
    EXPECT_EQ(state.dctx.targetIndex, 0);
    EXPECT_EQ(state.dctx.tolerance, 4.0);

    // Behind the ship and far away, the saucer costs about 40 + 50.2 - 45: an asteroid
    // more than 45 below its cost before the bonus wins.
    state = scene();
    placeSaucer(state, -400, 0);
    addAsteroid(state, 100, 0, 15);
    EXPECT_NEAR(aimAtBestTarget(state, true), 0.0, 1e-12);
    EXPECT_EQ(state.dctx.targetIndex, 0);
    EXPECT_EQ(state.dctx.tolerance, 2.8);
}

// On equal cost the earlier candidate stays. The mirrored pair has equal costs with
// errors +90 and -90, so the sign of the result shows which one was kept.
TEST(Aim, TiesKeepTheEarlierCandidate) {
    GameState state = scene();
    addAsteroid(state, 0, 100);
    addAsteroid(state, 0, -100);
    EXPECT_EQ(aimAtBestTarget(state, false), 90.0);
    EXPECT_EQ(state.dctx.targetIndex, 0);

    state = scene();
    addAsteroid(state, 0, -100);
    addAsteroid(state, 0, 100);
    EXPECT_EQ(aimAtBestTarget(state, false), -90.0);
    EXPECT_EQ(state.dctx.targetIndex, 0);

    state = scene();
    addAsteroid(state, 300, 0);
    addAsteroid(state, 0, 100);
    addAsteroid(state, 0, -100);
    aimAtBestTarget(state, false);
    EXPECT_EQ(state.dctx.targetIndex, 1);
    EXPECT_EQ(state.dctx.targetY, 500);
}

TEST(Aim, PendingShotTimer) {
    // Among several, a positive timer passes the asteroid over, a timer at or below 0
    // does not.
    GameState state = scene();
    addAsteroid(state, 100, 0, 7, 0.0f, 0.0f, 3.0f);
    addAsteroid(state, 0, 100, 7, 0.0f, 0.0f, -0.5f);
    EXPECT_EQ(aimAtBestTarget(state, false), 90.0);
    EXPECT_EQ(state.dctx.targetIndex, 1);

    state = scene();
    addAsteroid(state, 0, 100, 7, 0.0f, 0.0f, 0.0f);
    addAsteroid(state, 100, 0, 7, 0.0f, 0.0f, 1e-30f);
    aimAtBestTarget(state, false);
    EXPECT_EQ(state.dctx.targetIndex, 0);

    // Alone it competes.
    state = scene();
    addAsteroid(state, 100, 0, 14, 0.0f, 0.0f, 3.0f);
    EXPECT_NEAR(aimAtBestTarget(state, false), 0.0, 1e-12);
    EXPECT_EQ(state.dctx.targetIndex, 0);
    EXPECT_EQ(state.dctx.tolerance, 1.8);
}

namespace {

struct ToleranceCase {
    const char* name;
    int32_t firstSf, secondSf;  // the second asteroid is cheaper and replaces the first
    double tolerance;
};

const ToleranceCase TOLERANCE_CASES[] = {
    {"largest then 7 keeps 4.0", 0, 7, 4.0},
    {"middle then 7 keeps 2.8", 15, 7, 2.8},
    {"smallest then 1 keeps 1.8", 14, 1, 1.8},
    {"7 then 13 keeps 2.0", 7, 13, 2.0},
    {"7 then largest", 7, 0, 4.0},
    {"largest then smallest", 0, 14, 1.8},
    {"smallest then middle", 14, 15, 2.8},
};

}  // namespace

TEST(Aim, ToleranceFollowsTheFinalChoice) {
    for (const ToleranceCase& c : TOLERANCE_CASES) {
        GameState state = scene();
        addAsteroid(state, 0, 200, c.firstSf);
        addAsteroid(state, 100, 0, c.secondSf);
        aimAtBestTarget(state, false);
        EXPECT_EQ(state.dctx.targetIndex, 1) << c.name;
        EXPECT_EQ(state.dctx.tolerance, c.tolerance) << c.name;
    }
}

// A time that is not a finite number above 0 passes the candidate over. Without that
// rule the rock moving away would win with a negative cost, and the saucer would
// block every asteroid with a cost that is not a number.
namespace {

struct UnreachableCase {
    const char* name;
    int32_t dx, dy;
    float vx, vy;
};

const UnreachableCase UNREACHABLE_CASES[] = {
    {"faster than a shot, moving away", 100, 0, 10.0f, 0.0f},       // t negative
    {"on the ship's position", 0, 0, 0.0f, 0.0f},                   // t 0, X and Y not numbers
    {"fast across the line of fire", 100, 0, 0.0f, 10.0f},          // D negative
};

}  // namespace

TEST(Aim, UnreachableAsteroidIsPassedOver) {
    for (const UnreachableCase& c : UNREACHABLE_CASES) {
        SCOPED_TRACE(c.name);
        GameState state = scene();
        addAsteroid(state, c.dx, c.dy, 0, c.vx, c.vy);
        EXPECT_EQ(aimAtBestTarget(state, false), NO_TARGET);
        expectDctxUntouchedButTolerance(state);

        addAsteroid(state, 0, 100, 15);
        EXPECT_EQ(aimAtBestTarget(state, false), 90.0);
        EXPECT_EQ(state.dctx.targetIndex, 1);
        EXPECT_EQ(state.dctx.tolerance, 2.8);
    }
}

TEST(Aim, UnreachableSaucerCountsAsAbsent) {
    for (const UnreachableCase& c : UNREACHABLE_CASES) {
        SCOPED_TRACE(c.name);
        GameState state = scene();
        placeSaucer(state, c.dx, c.dy, 15, c.vx, c.vy);
        EXPECT_EQ(aimAtBestTarget(state, true), NO_TARGET);
        expectDctxUntouchedButTolerance(state);

        // An asteroid costing more than any saucer bonus could cover still wins.
        addAsteroid(state, -400, 10, 14);
        const double r = aimAtBestTarget(state, true);
        EXPECT_GT(std::fabs(r), 178.0);
        EXPECT_EQ(state.dctx.targetIndex, 0);
        EXPECT_EQ(state.dctx.tolerance, 1.8);
    }
}

// The wrapped offsets and the danger measure the key choice jumps on.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "decide/danger.h"
#include "decide/scene.h"

namespace {

struct WrapCase {
    int32_t d;
    int32_t expected;
};

// At and around the bounds, one period out on either side, and the 32-bit ends:
// INT_MIN is a multiple of 1024 and INT_MAX one below; 2^31 mod 768 is 512.
// clang-format off
constexpr WrapCase WRAP_DX_CASES[] = {
    {-1537, 511}, {-1536, -512}, {-513, 511}, {-512, -512}, {-1, -1},       {0, 0},
    {511, 511},   {512, -512},   {1023, -1},  {1024, 0},    {1536, -512},   {1537, -511},
    {INT_MIN, 0}, {INT_MIN + 1, 1}, {INT_MIN + 511, 511}, {INT_MIN + 512, -512},
    {INT_MAX, -1}, {INT_MAX - 511, -512}, {INT_MAX - 512, 511},
};
// clang-format on
// clang-format off
constexpr WrapCase WRAP_DY_CASES[] = {
    {-1153, 383}, {-1152, -384}, {-385, 383}, {-384, -384}, {-1, -1},       {0, 0},
    {383, 383},   {384, -384},   {767, -1},   {768, 0},     {1152, -384},   {1153, -383},
    {INT_MIN, 256}, {INT_MIN + 127, 383}, {INT_MIN + 128, -384},
    {INT_MAX, -257}, {INT_MAX - 127, -384}, {INT_MAX - 128, 383},
};
// clang-format on

}  // namespace

TEST(Wrap, BoundTables) {
    for (const WrapCase& c : WRAP_DX_CASES) EXPECT_EQ(wrapDx(c.d), c.expected) << "wrapDx(" << c.d << ")";
    for (const WrapCase& c : WRAP_DY_CASES) EXPECT_EQ(wrapDy(c.d), c.expected) << "wrapDy(" << c.d << ")";
}

// Near both 32-bit ends every result lies in range and differs from the input by a
// whole number of periods.
TEST(Wrap, StaysCongruentNearThe32BitEnds) {
    const int64_t starts[] = {INT_MIN, -3000, INT_MAX - 2999};
    for (int64_t start : starts) {
        for (int64_t d = start; d < start + 3000; d++) {
            const int64_t x = wrapDx(static_cast<int32_t>(d));
            const int64_t y = wrapDy(static_cast<int32_t>(d));
            ASSERT_TRUE(x >= -512 && x <= 511 && (d - x) % 1024 == 0) << "wrapDx(" << d << ") = " << x;
            ASSERT_TRUE(y >= -384 && y <= 383 && (d - y) % 768 == 0) << "wrapDy(" << d << ") = " << y;
        }
    }
}

namespace {

struct Object {
    int32_t x, y, sf;
};

struct DangerCase {
    const char* name;
    int32_t shipX, shipY;
    int asteroidCount;
    Object asteroids[3];
    bool ufo;
    Object saucer;
    int32_t expected;
};

const DangerCase DANGER_CASES[] = {
    {"nothing on screen", 500, 400, 0, {}, false, {}, 2147483647},
    {"largest on the ship", 500, 400, 1, {{500, 400, 0}}, false, {}, -1600},
    {"largest 30 to the right", 500, 400, 1, {{530, 400, 0}}, false, {}, 900 - 1600},
    {"middle at (25, 0)", 500, 400, 1, {{525, 400, 15}}, false, {}, 225},
    {"smallest at (0, 28)", 500, 400, 1, {{500, 428, 14}}, false, {}, 720},
    {"other scale at (20, 20)", 500, 400, 1, {{520, 420, 7}}, false, {}, 800},
    {"x wraps to -14", 10, 300, 1, {{1020, 300, 14}}, false, {}, 196 - 64},
    {"y wraps to -8", 300, 130, 1, {{300, 890, 15}}, false, {}, 64 - 400},
    {"half the width away", 0, 0, 1, {{512, 0, 7}}, false, {}, 512 * 512},
    {"farthest corner", 0, 0, 1, {{512, 384, 7}}, false, {}, 409600},
    {"smallest of several", 500, 400, 3, {{600, 400, 7}, {505, 400, 7}, {500, 390, 7}}, false, {}, 25},
    {"saucer 14 at (0, 27)", 500, 400, 0, {}, true, {500, 427, 14}, 729 - 60},
    {"saucer 15 at (0, 27)", 500, 400, 0, {}, true, {500, 427, 15}, 729 - 240},
    {"saucer 0 has no margin", 500, 400, 0, {}, true, {500, 427, 0}, 729},
    {"saucer 3 has no margin", 500, 400, 0, {}, true, {500, 427, 3}, 729},
    {"saucer across the x edge", 1000, 400, 0, {}, true, {20, 400, 14}, 44 * 44 - 60},
    {"saucer nearer than a rock", 500, 400, 1, {{540, 400, 7}}, true, {500, 430, 14}, 900 - 60},
    {"rock nearer than the saucer", 500, 400, 1, {{510, 400, 7}}, true, {500, 430, 14}, 100},
};

}  // namespace

TEST(Danger, ValuesByCase) {
    for (const DangerCase& c : DANGER_CASES) {
        GameState state = shipScene(c.shipX, c.shipY);
        for (int i = 0; i < c.asteroidCount; i++)
            addAsteroid(state, c.asteroids[i].x - c.shipX, c.asteroids[i].y - c.shipY, c.asteroids[i].sf);
        if (c.ufo) placeSaucer(state, c.saucer.x - c.shipX, c.saucer.y - c.shipY, c.saucer.sf);
        EXPECT_EQ(nearestDanger(state), c.expected) << c.name;
    }
}

// Without the presence flag the saucer fields are stale and must not count; entries
// behind the count are stale too.
TEST(Danger, IgnoresAbsentSaucerAndStaleEntries) {
    GameState state = shipScene();
    placeSaucer(state, 0, 0, 0);
    state.ufoPresent = 0;
    addAsteroid(state, 100, 0);
    addAsteroid(state, 0, 0, 0);
    state.asteroidCount = 1;
    EXPECT_EQ(nearestDanger(state), 10000);
    state.ufoPresent = 1;
    EXPECT_EQ(nearestDanger(state), 0);
}

// test_playback.cpp: stepping, seeking, speed and the end of a saved log.
#include <gtest/gtest.h>

#include "viewer/playback.h"

namespace {

// Drives a Playback directly with given lengths of time, so no test depends on a real clock. The
// helper sets the count before it seeks, then the tests step, advance or toggle the pause and look
// at the index and the paused flag. Playback runs from the start: advance moves the index without
// a resume first.
Playback playing(long count, long index = 0) {
    Playback p;
    p.count = count;
    p.seek(index);
    return p;
}

TEST(Playback, StepsAndSeeksStayInsideTheLog) {
    struct Case {
        const char* name;
        long from, by, expected;
    };
    constexpr Case CASES[] = {
        {"forward", 5, 1, 6},
        {"back", 5, -1, 4},
        {"back at the start", 0, -1, 0},
        {"forward at the end", 9, 1, 9},
        {"far past the end", 3, 1000, 9},
        {"far before the start", 3, -1000, 0},
    };
    for (const Case& c : CASES) {
        Playback p = playing(10, c.from);
        p.step(c.by);
        EXPECT_EQ(p.index, c.expected) << c.name;
        EXPECT_TRUE(p.paused) << c.name << ": a step pauses";
    }
}

TEST(Playback, PlaysAtTheArcadeRateTimesTheSpeed) {
    Playback p = playing(100000);
    p.advance(1.0);
    EXPECT_EQ(p.index, 61) << "61.52 frames in a second, the part frame kept for later";
    // The first second leaves 0.52 of a frame; 0.52 + 61.52 = 62.04, so 62 more. Dropping the part
    // would give 122.
    p.advance(1.0);
    EXPECT_EQ(p.index, 123);
    p.faster();
    p.faster();
    // Two presses make it four times as fast: half a second now covers 123.04 frames.
    p.advance(0.5);
    EXPECT_EQ(p.index, 123 + 123);
    for (int i = 0; i < 20; i++) p.slower();
    EXPECT_EQ(p.speed, MIN_SPEED);
    for (int i = 0; i < 20; i++) p.faster();
    EXPECT_EQ(p.speed, MAX_SPEED);
}

TEST(Playback, StopsAtTheLastFrameAndStartsOverOnResume) {
    Playback p = playing(50, 40);
    // About 615 frames are due, but only 9 are left.
    p.advance(10.0);
    EXPECT_EQ(p.index, 49);
    EXPECT_TRUE(p.paused);
    p.advance(10.0);
    EXPECT_EQ(p.index, 49) << "paused, nothing moves";
    p.togglePause();
    EXPECT_EQ(p.index, 0);
    EXPECT_FALSE(p.paused);
    p.togglePause();
    EXPECT_TRUE(p.paused);
    EXPECT_EQ(p.index, 0);
}

TEST(Playback, AnEmptyLogStaysAtZero) {
    Playback p = playing(0);
    p.step(1);
    EXPECT_EQ(p.index, 0);
    p.togglePause();
    p.advance(1.0);
    EXPECT_EQ(p.index, 0);
}

}  // namespace

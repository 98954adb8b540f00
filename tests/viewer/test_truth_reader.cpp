// test_truth_reader.cpp: the overlay's reader of the simulator's true state, on lines
// in its format and, where the simulator is built, on a real lock-step game paired
// frame by frame with the bot's log.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "viewer/log_reader.h"
#include "viewer/truth_reader.h"

#ifdef SIM_PATH
#include <chrono>

#include "support/process.h"
#endif

namespace {

// Feeds lines of text to a TruthReader and checks the frames that finish() returns together with
// the count of malformed lines. The tests go from well-formed lines through damaged ones and odd
// values to the bound on a frame's objects. The last test, built only with a simulator, runs
// simulator and bot as child processes and compares their two records by position. That comparison
// needs one truth frame per header, in order, which is why the tests on damaged input also check
// how many frames come back.
std::vector<TruthFrame> readLines(const std::vector<std::string>& lines, size_t* malformed = nullptr) {
    TruthReader reader;
    for (const std::string& l : lines) {
        const std::string withBreak = l + "\n";
        reader.feed(withBreak.data(), withBreak.size());
    }
    std::vector<TruthFrame> frames = reader.finish();
    if (malformed) *malformed = reader.malformedLines();
    return frames;
}

TEST(TruthReader, ReadsEveryKindOfLine) {
    // Starts at a value the reader would not give here, so a count that was never written fails
    // the check.
    size_t malformed = 99;
    // The first header ends in a carriage return, which must neither spoil its last field nor make
    // the line malformed.
    const std::vector<TruthFrame> frames = readLines(
        {
            "frame 41 phase playing score 1250 ships 2 wave 3 rocks 5\r",
            "ship alive x 524.000 y 500.125 vx 0.0000 vy -0.5000 dir 192",
            "saucer small x 10.000 y 300.500 vx 2.000 vy -2.000",
            "shot ship 3 x 600.000 y 520.000 vx 7.875 vy 0.000 ticks 12",
            "shot saucer 1 x 20.000 y 310.000 vx -1.000 vy 3.000 ticks 5",
            "rock 26 large shape 2 x 100.000 y 800.000 vx -0.750 vy 1.000",
            "rock 25 medium shape 1 x 200.000 y 700.000 vx 1.000 vy 1.000",
            "rock 24 small shape 4 x 300.000 y 600.000 vx 2.000 vy -2.000",
            "shrapnel 23 x 400.000 y 500.000 frames 30",
            "frame 42 phase playing score 1250 ships 2 wave 3 rocks 5",
            "ship hyperspace x 524.000 y 524.000 vx 0.0000 vy 0.0000 dir 64",
            "saucer exploding x 10.000 y 300.000 frames 4",
        },
        &malformed);
    EXPECT_EQ(malformed, 0u);
    ASSERT_EQ(frames.size(), 2u);
    const TruthFrame& t = frames[0];
    EXPECT_EQ(t.number, 41);
    EXPECT_EQ(t.score, 1250);
    EXPECT_EQ(t.ships, 2);
    EXPECT_EQ(t.wave, 3);
    EXPECT_TRUE(t.hasShip);
    EXPECT_EQ(t.shipState, "alive");
    EXPECT_EQ(t.shipX, 524.0);
    EXPECT_EQ(t.shipY, 500.125);
    // A full turn is 256 steps: 192 * 360 / 256 = 270 degrees, given as -90.
    EXPECT_EQ(t.shipHeading, -90.0) << "dir 192 is three quarters of a turn";
    ASSERT_TRUE(t.hasUfo);
    EXPECT_EQ(t.ufo.sf, 14);
    EXPECT_EQ(t.ufo.y, 300.5);
    EXPECT_EQ(t.ufo.vy, -2.0);
    ASSERT_EQ(t.shots.size(), 2u);
    EXPECT_TRUE(t.shots[0].fromShip);
    EXPECT_FALSE(t.shots[1].fromShip);
    EXPECT_EQ(t.shots[1].x, 20.0);
    // The header says 5 rocks and only 3 rock lines follow, yet nothing is malformed: the header's
    // count is not held against the lines.
    ASSERT_EQ(t.asteroids.size(), 3u) << "shrapnel is no asteroid";
    ASSERT_EQ(t.debris.size(), 1u);
    EXPECT_EQ(t.debris[0].x, 400.0);
    // The size words become the codes of the bot's log, 0 for large, 15 for medium and 14 for
    // small, so that the pairing test can compare sf directly.
    EXPECT_EQ(t.asteroids[0].sf, 0);
    EXPECT_EQ(t.asteroids[1].sf, 15);
    EXPECT_EQ(t.asteroids[2].sf, 14);
    EXPECT_EQ(t.asteroids[0].vx, -0.75);

    EXPECT_FALSE(frames[1].hasShip) << "a ship in hyperspace is not on screen";
    EXPECT_EQ(frames[1].shipState, "hyperspace");
    // State and heading are still read when hasShip is false: 64 * 360 / 256 = 90.
    EXPECT_EQ(frames[1].shipHeading, 90.0);
    EXPECT_FALSE(frames[1].hasUfo) << "an exploding saucer is not drawn";
}

struct BadLine {
    const char* name;
    const char* line;
    bool counted;  // counted as malformed; otherwise passed over
};

// A line of a known kind with a missing or unreadable field is counted. An unknown first word is
// not, so other lines may stand in the file without raising the count. In "1O0" the middle
// character is a letter: a number must be readable to its end, not just at its start.
constexpr BadLine BAD_LINES[] = {
    {"rock without velocity", "rock 26 large shape 2 x 100.000 y 800.000", true},
    {"rock of unknown size", "rock 26 huge shape 2 x 1 y 2 vx 0 vy 0", true},
    {"ship without dir", "ship alive x 524.000 y 500.000 vx 0 vy 0", true},
    {"letters for a number", "shot ship 0 x 1O0 y 2 vx 0 vy 0 ticks 1", true},
    {"shot of nobody", "shot ufo 0 x 1 y 2", true},
    {"saucer of unknown kind", "saucer huge x 1 y 2 vx 0 vy 0", true},
    {"frame without number", "frame", true},
    {"line of an unknown kind", "bonus x 1 y 2", false},
    {"empty line", "", false},
};

TEST(TruthReader, BadLinesAreSkipped) {
    for (const BadLine& b : BAD_LINES) {
        size_t malformed = 99;
        // The bad line stands between a header and a good rock, which shows both that it adds no
        // object and that reading goes on in the same frame.
        const std::vector<TruthFrame> frames =
            readLines({"frame 1 phase playing score 0 ships 3 wave 1 rocks 1", b.line,
                       "rock 26 large shape 2 x 100.000 y 800.000 vx 1 vy 1"},
                      &malformed);
        EXPECT_EQ(malformed, b.counted ? 1u : 0u) << b.name;
        ASSERT_EQ(frames.size(), 1u) << b.name;
        EXPECT_EQ(frames[0].asteroids.size(), 1u) << b.name << ": the good line after it is kept";
    }
}

// Values no simulator writes: every one is read in a few steps, nothing is cast out of
// range, and a frame whose header has a wrong count is kept for the pairing.
struct OddValue {
    const char* name;
    const char* line;  // after the header "frame 1"
    size_t malformed;
    bool ship;
    // Compared only when a ship is expected.
    double heading;
};

// Whole turns are taken off first: 1000000000064 is a multiple of 256 plus 64, which gives 90
// degrees. Half a turn back comes out as 180, not -180. The ship lines have no velocity and still
// count as good, while a rock without one is malformed.
constexpr OddValue ODD_VALUES[] = {
    {"huge dir", "ship alive x 1 y 1 dir 1e300", 0, true, 0.0},
    {"large dir", "ship alive x 1 y 1 dir 1e12", 0, true, 0.0},
    {"dir of many turns", "ship alive x 1 y 1 dir 1000000000064", 0, true, 90.0},
    {"negative dir", "ship alive x 1 y 1 dir -64", 0, true, -90.0},
    {"half a turn back", "ship alive x 1 y 1 dir -128", 0, true, 180.0},
    {"infinite dir", "ship alive x 1 y 1 dir inf", 1, false, 0.0},
    {"dir not a number", "ship alive x 1 y 1 dir nan", 1, false, 0.0},
};

TEST(TruthReader, OddValuesAreReadInBoundedTime) {
    for (const OddValue& c : ODD_VALUES) {
        size_t malformed = 99;
        const std::vector<TruthFrame> frames = readLines({"frame 1", c.line}, &malformed);
        EXPECT_EQ(malformed, c.malformed) << c.name;
        ASSERT_EQ(frames.size(), 1u) << c.name;
        EXPECT_EQ(frames[0].hasShip, c.ship) << c.name;
        if (c.ship) {
            EXPECT_EQ(frames[0].shipHeading, c.heading) << c.name;
        }
    }
    // One count is too large, one is not whole and one has more digits than a long can hold.
    const char* const WRONG_COUNTS[] = {
        "frame 1 phase playing score 1e300 ships 3",
        "frame 1 phase playing score 10 ships 1.5",
        "frame 1 phase playing score 10 ships 3 wave 99999999999999999999",
    };
    for (const char* header : WRONG_COUNTS) {
        size_t malformed = 99;
        const std::vector<TruthFrame> frames = readLines({header, "frame 2 score 20"}, &malformed);
        EXPECT_EQ(malformed, 1u) << header;
        // Losing the damaged header would shift every later frame by one against the bot's log.
        ASSERT_EQ(frames.size(), 2u) << header;
        EXPECT_EQ(frames[1].score, 20) << header;
    }
}

TEST(TruthReader, AFrameHoldsNoMoreThanItsBound) {
    // The long tail makes this rock line overlong: it is malformed as a whole and is not among the
    // dropped objects counted below.
    std::vector<std::string> lines = {"frame 1",
                                      "rock 1 small shape 1 x 1 y 2 vx 0 vy 0 " + std::string(5000, 'x')};
    for (int i = 0; i < 100000; i++) lines.push_back("rock 1 small shape 1 x 1 y 2 vx 0 vy 0");
    for (int i = 0; i < 101; i++) lines.push_back("shrapnel 1 x 1 y 2 frames 3");
    size_t malformed = 99;
    const std::vector<TruthFrame> frames = readLines(lines, &malformed);
    EXPECT_EQ(malformed, 1u) << "the overlong line";
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].asteroids.size(), MAX_TRUTH_OBJECTS);
    EXPECT_EQ(frames[0].debris.size(), MAX_TRUTH_OBJECTS);
    // Rocks and shrapnel each have their own bound, but what goes beyond either is added up in one
    // counter.
    EXPECT_EQ(frames[0].dropped, 100000 - MAX_TRUTH_OBJECTS + 101 - MAX_TRUTH_OBJECTS);
}

TEST(TruthReader, ObjectsBeforeTheFirstFrameAreMalformed) {
    size_t malformed = 0;
    // The title is of an unknown kind and passed over; the rock is a known kind with no frame to
    // belong to, so it alone is counted.
    const std::vector<TruthFrame> frames =
        readLines({"asteroids-sim: a title", "rock 1 small shape 1 x 1 y 2 vx 0 vy 0"}, &malformed);
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(malformed, 1u);
}

#ifdef SIM_PATH
// A lock-step game without loss: block k of the bot's log and block k of the truth
// describe the same frame, which is what the overlay pairs. Every asteroid the bot
// saw is a true rock within the display list's rounding to whole units, or one that
// was hit after being drawn and is shrapnel in the truth of that frame.
TEST(TruthPairing, LockStepLogAndTruthDescribeTheSameFrames) {
    // The process id keeps test runs at the same time from writing to one file.
    const std::string truthPath = ::testing::TempDir() + "viewer_pairing_" + std::to_string(getpid()) + ".txt";
    ChildProcess sim(
        SIM_PATH, {"--lockstep", "--bind", "127.0.0.51", "--frames", "800", "--seed", "5", "--truth", truthPath});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The bot is started only after the simulator reports that it is waiting.
    while (sim.errors().find("waiting") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        usleep(2000);
    ASSERT_NE(sim.errors().find("waiting"), std::string::npos) << "the simulator did not start";
    ChildProcess bot(BOT_PATH, {"127.0.0.51", "log"});
    // The bot's log is read all along: a full pipe would stall it, and the lock-step
    // simulator with it.
    int simExit = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((simExit = sim.waitExit(10)) == -1 && std::chrono::steady_clock::now() < end) bot.drain();
    ASSERT_EQ(simExit, 0) << sim.errors();
    // The bot now waits for frames that never come; its last buffered lines are lost
    // when it is ended, so only whole blocks are compared.
    bot.waitExit(300);
    const std::string logText = bot.output();
    bot.stop();

    LogReader reader;
    reader.feed(logText.data(), logText.size());
    std::vector<LogFrame> log;
    LogFrame f;
    while (reader.takeFrame(f)) log.push_back(f);
    TruthFile file;
    ASSERT_TRUE(readTruthFile(truthPath, file));
    EXPECT_EQ(file.malformed, 0u);
    const std::vector<TruthFrame>& truth = file.frames;
    ASSERT_EQ(truth.size(), 800u);
    ASSERT_GT(log.size(), 700u);

    // Both axes must be less than one unit off: a rock at 200.6 matches whether it was drawn at
    // 200 or at 201.
    auto at = [](const LogAsteroid& a, const TruthObject& r) {
        return std::fabs(a.x - r.x) < 1.0 && std::fabs(a.y - r.y) < 1.0;
    };
    size_t seen = 0, matched = 0, hitThisFrame = 0, shipFrames = 0;
    for (size_t k = 0; k < log.size(); k++) {
        // Truth frames are numbered from 1 and blocks from 0, so block 0 belongs to frame 1. A
        // missing or doubled truth frame would show here.
        EXPECT_EQ(truth[k].number, long(k + 1));
        for (const LogAsteroid& a : log[k].asteroids) {
            seen++;
            bool found = false;
            // The size must agree too, so a different rock passing the same spot is no match.
            for (const TruthObject& r : truth[k].asteroids) found = found || (at(a, r) && a.sf == r.sf);
            // Shrapnel is tried only when no rock fits, and by position alone.
            if (!found)
                for (const TruthObject& d : truth[k].debris) {
                    found = found || at(a, d);
                    // Adds one for each piece in reach, so an asteroid near two pieces counts
                    // twice. The total can only come out too high, which makes the limit below
                    // stricter.
                    hitThisFrame += at(a, d);
                }
            matched += found;
            if (!found) ADD_FAILURE() << "frame " << k << ": no true rock at " << a.x << " " << a.y;
        }
        // Frames where either side shows no ship, as in hyperspace, are left out; the count of the
        // others is checked at the end.
        if (log[k].hasShip && truth[k].hasShip) {
            shipFrames++;
            EXPECT_NEAR(log[k].ship.x, truth[k].shipX, 1.0) << "frame " << k;
            EXPECT_NEAR(log[k].ship.y, truth[k].shipY, 1.0) << "frame " << k;
        }
    }
    // Without these minimums an almost empty log would pass, having nothing to mismatch.
    EXPECT_GT(seen, 1000u);
    EXPECT_EQ(matched, seen);
    // At most one in twenty may be matched through shrapnel: with 2000 seen, fewer than 100. A log
    // shifted against the truth could otherwise hide behind such matches.
    EXPECT_LT(hitThisFrame, seen / 20) << "most asteroids are rocks still flying";
    EXPECT_GT(shipFrames, 100u);
    std::remove(truthPath.c_str());
}
#endif

}  // namespace

// The frame loop's tracking steps, driven through the real loop with assembled frames:
// shot timers, the first frame, the saucer across frames without the ship, the heading
// backlog and lost frames.
#include <gtest/gtest.h>

#include <cstring>

#include "link/frame_loop.h"
#include "screen/vector_list.h"
#include "support/capture.h"
#include "tools/list_builder.h"
#include "tracking/heading.h"

namespace {

// One frame's display list: the ship, the saucer and asteroids, each at its own LABS.
class Scene {
public:
    // The ship's direction vector is the first outline stroke minus the second; both
    // strokes need nonzero offsets on both axes to be read as the ship.
    Scene& ship(int x, int y, int dx, int dy) {
        const int sx = dx == -5 ? 6 : 5;
        const int sy = dy == -5 ? 6 : 5;
        list_.labs(x, y, 0).shipStroke(dx + sx, dy + sy).shipStroke(sx, sy);
        return *this;
    }
    Scene& saucer(int x, int y, int sf = 15) {
        list_.labs(x, y, sf).jsrl(SHAPE_UFO);
        return *this;
    }
    Scene& rock(int x, int y, int sf = 0, int shape = SHAPE_ASTEROID_1) {
        list_.labs(x, y, sf).jsrl(shape);
        return *this;
    }
    const uint8_t* bytes() const { return list_.bytes(); }

private:
    ListBuilder list_;
};

// The loop with its output captured; each play() is one iteration, in step unless
// frames are skipped.
struct Bot {
    CapturedFile out;
    BotLoop loop;
    uint8_t frameNo = 0;

    Bot() { resetBotLoop(loop, false, out.get()); }

    void play(Scene scene, int lost = 0) {
        FrameDatagram frame;
        std::memcpy(frame.vectorRam, scene.bytes(), sizeof frame.vectorRam);
        beginIteration(loop);
        frameNo = static_cast<uint8_t>(frameNo + 1 + lost);
        frame.frameNo = frameNo;
        frame.pingEcho = loop.pingCounter;
        playFrame(loop, frame);
    }
    GameState& state() { return loop.state; }
};

Scene twoRocks(int step) { return Scene().rock(100 + step, 100, 0).rock(300, 300 - step, 15, SHAPE_ASTEROID_2); }

}  // namespace

TEST(FrameSteps, ShotTimerCountsDownAndStaysBelowZero) {
    Bot bot;
    bot.play(twoRocks(0));
    bot.state().asteroids[0].shotTimer = 2.5f;
    bot.state().asteroids[1].shotTimer = 1.0f;
    const float first[] = {1.5f, 0.5f, -0.5f, -0.5f, -0.5f};
    const float second[] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (int frame = 0; frame < 5; frame++) {
        bot.play(twoRocks(frame + 1));
        EXPECT_EQ(bot.state().asteroids[0].shotTimer, first[frame]) << "frame " << frame + 2;
        EXPECT_EQ(bot.state().asteroids[1].shotTimer, second[frame]) << "frame " << frame + 2;
        EXPECT_EQ(bot.state().asteroidSamples, frame + 1);
    }
}

// The first frame has no previous list: timers and the sample count go to 0, the
// velocities stay, and the list is copied for the next frame, whose changes then
// replace the velocities.
TEST(FrameSteps, FirstFrameClearsTimersAndSamples) {
    Bot bot;
    GameState& state = bot.state();
    for (int i = 0; i < 3; i++) state.asteroids[i].shotTimer = 4.0f;
    state.asteroids[0].vx = 9.0f;
    state.asteroidSamples = 50;
    bot.play(twoRocks(0));
    EXPECT_EQ(state.asteroids[0].shotTimer, 0.0f);
    EXPECT_EQ(state.asteroids[1].shotTimer, 0.0f);
    EXPECT_EQ(state.asteroids[2].shotTimer, 4.0f);  // behind the count
    EXPECT_EQ(state.asteroids[0].vx, 9.0f);
    EXPECT_EQ(state.asteroidSamples, 0);
    EXPECT_TRUE(bot.loop.havePrevious);
    EXPECT_EQ(state.prevAsteroidCount, 2);
    EXPECT_EQ(std::memcmp(&state.prevAsteroids[0], &state.asteroids[0], 2 * sizeof(Asteroid)), 0);

    bot.play(Scene().rock(103, 98, 0).rock(299, 304, 15, SHAPE_ASTEROID_2));
    EXPECT_EQ(state.asteroids[0].vx, 3.0f);
    EXPECT_EQ(state.asteroids[0].vy, -2.0f);
    EXPECT_EQ(state.asteroids[1].vx, -1.0f);
    EXPECT_EQ(state.asteroids[1].vy, 4.0f);
    EXPECT_EQ(state.asteroidSamples, 1);
}

// A changed list clears timers and samples, keeps the velocities and allows no aim in
// that frame; only the new list's entries are copied. The next matching frame aims.
TEST(FrameSteps, ChangedListStopsTrackingForOneFrame) {
    Bot bot;
    GameState& state = bot.state();
    auto five = [](int step) {
        Scene s;
        for (int i = 0; i < 5; i++) s.rock(100 * i + 50 + step, 600, 0);
        return s.ship(500, 300, 20, 5);
    };
    bot.play(five(0));
    bot.play(five(1));
    EXPECT_EQ(state.asteroids[4].vx, 1.0f);
    state.asteroids[0].shotTimer = 3.0f;
    const Asteroid copied3 = state.prevAsteroids[3], copied4 = state.prevAsteroids[4];

    auto three = [](int step) {
        return Scene().rock(52 + step, 600, 0).rock(152, 600, 0).rock(252, 600, 0).ship(500, 300, 20, 5);
    };
    bot.play(three(0));
    EXPECT_EQ(bot.loop.keys.keys, KEYS_NEUTRAL);
    EXPECT_EQ(state.asteroidSamples, 0);
    EXPECT_EQ(state.asteroids[0].shotTimer, 0.0f);
    EXPECT_EQ(state.asteroids[0].vx, 1.0f);
    EXPECT_EQ(state.prevAsteroidCount, 3);
    EXPECT_EQ(std::memcmp(&state.prevAsteroids[3], &copied3, sizeof copied3), 0);
    EXPECT_EQ(std::memcmp(&state.prevAsteroids[4], &copied4, sizeof copied4), 0);
    EXPECT_TRUE(bot.loop.havePrevious);

    bot.play(three(1));
    EXPECT_NE(bot.loop.keys.keys, KEYS_NEUTRAL);
    EXPECT_EQ(state.asteroidSamples, 1);
}

// The saucer is measured against the position recorded in the last frame with the
// ship, before this frame records a new one; frames without the ship keep the flag
// and the position and go on measuring, even when the saucer is gone too.
TEST(FrameSteps, SaucerTrackedThroughFramesWithoutTheShip) {
    Bot bot;
    GameState& state = bot.state();
    struct Step {
        Scene scene;
        bool tracked;
        int prevX, prevY;
        bool measured;
        float vx, vy;
        int samples;
    };
    const Step steps[] = {
        {Scene().ship(500, 300, 20, 5).saucer(200, 200), true, 200, 200, false, 0.0f, 0.0f, 0},
        {Scene().ship(500, 300, 20, 5).saucer(202, 201), true, 202, 201, true, 2.0f, 1.0f, 1},
        {Scene().saucer(205, 203), true, 202, 201, true, 2.5f, 1.5f, 2},
        {Scene(), true, 202, 201, true, static_cast<float>(8.0 / 3.0), static_cast<float>(5.0 / 3.0), 3},
        {Scene().ship(500, 300, 20, 5), false, 202, 201, true,
         static_cast<float>(8.0 / 3.0 * 3.0 / 4.0 + 3.0 / 4.0),
         static_cast<float>(5.0 / 3.0 * 3.0 / 4.0 + 2.0 / 4.0), 4},
        {Scene().ship(500, 300, 20, 5), false, 202, 201, false, 0.0f, 0.0f, 0},
    };
    int frame = 1;
    for (const Step& s : steps) {
        SCOPED_TRACE(frame++);
        const float vxBefore = state.ufoVx, vyBefore = state.ufoVy;
        bot.play(s.scene);
        EXPECT_EQ(bot.loop.ufoTracked, s.tracked);
        EXPECT_EQ(state.ufoPrevX, s.prevX);
        EXPECT_EQ(state.ufoPrevY, s.prevY);
        EXPECT_FLOAT_EQ(state.ufoVx, s.measured ? s.vx : vxBefore);
        EXPECT_FLOAT_EQ(state.ufoVy, s.measured ? s.vy : vyBefore);
        EXPECT_EQ(state.ufoSamples, s.samples);
        if (!state.shipPresent) {
            EXPECT_EQ(bot.loop.keys.keys, KEYS_NEUTRAL);
        }
    }
}

// With nothing to shoot at the bot turns left in every aimed frame. The steps wait
// while the ship's vector stays the same, also through a frame without the ship, and
// enter the count with the first changed vector. The step held into the frame without
// the ship was never made and is taken back there.
TEST(FrameSteps, HeadingBacklogWaitsForTheVectorToChange) {
    Bot bot;
    GameState& state = bot.state();
    const Scene a = Scene().ship(500, 300, 20, 5);
    bot.play(a);  // the first frame: no aim
    EXPECT_EQ(bot.loop.keys.keys, KEYS_NEUTRAL);
    EXPECT_EQ(bot.loop.turns.turnBacklog, 0);

    bot.play(a);
    EXPECT_EQ(bot.loop.keys.keys, KEYS_NEUTRAL | KEYBIT_TURN_LEFT);
    bot.play(a);
    EXPECT_EQ(headingIndex, 0);
    EXPECT_EQ(bot.loop.turns.turnBacklog, 2);

    bot.play(Scene());  // no ship: no key, the vector fields still hold (20, 5)
    EXPECT_EQ(bot.loop.keys.keys, KEYS_NEUTRAL);
    EXPECT_EQ(headingIndex, 0);
    EXPECT_EQ(state.shipHeading, 0.0f);
    EXPECT_EQ(bot.loop.turns.turnBacklog, 1);  // the step held into this frame is taken back
    EXPECT_EQ(bot.loop.turns.lastTurn, 1);

    bot.play(Scene());  // the keys sent for this frame held no turn: nothing more goes
    EXPECT_EQ(bot.loop.turns.turnBacklog, 1);

    bot.play(Scene().ship(500, 300, 19, 7));
    EXPECT_EQ(headingIndex, 1);
    EXPECT_EQ(state.shipHeading, 3.6f);
    EXPECT_EQ(bot.loop.turns.turnBacklog, 1);  // this frame's turn, after the update
    EXPECT_EQ(bot.loop.turns.savedShipDx, 19);
    EXPECT_EQ(bot.loop.turns.savedShipDy, 7);
    EXPECT_EQ(bot.loop.turns.savedHeadingIndex, 1);
}

// Three frames lost after a decision: the last turn counts three times more. A frame
// without the ship leaves those steps waiting; the next ship with a new vector takes
// them in.
TEST(FrameSteps, LostFramesCountTheLastTurn) {
    struct LostCase {
        int32_t lastTurn;
        int32_t index;
        float heading;
    };
    const LostCase cases[] = {
        {1, 3, 12.7f},
        {0, 0, 0.0f},
        {-1, 253, static_cast<float>(static_cast<double>(347.2f) - 360.0)},
    };
    for (const LostCase& c : cases) {
        SCOPED_TRACE(c.lastTurn);
        Bot bot;
        bot.play(Scene().ship(500, 300, 20, 5));
        bot.loop.turns.lastTurn = c.lastTurn;  // as an earlier aim left it
        bot.out.take();

        bot.play(Scene(), 3);
        EXPECT_EQ(bot.out.take(), "Latenz 0. 3 Frames verloren. diff=3\n");
        EXPECT_EQ(bot.loop.turns.turnBacklog, 3 * c.lastTurn);
        EXPECT_EQ(headingIndex, 0);
        EXPECT_EQ(bot.loop.turns.lastTurn, c.lastTurn);

        bot.play(Scene().ship(500, 300, 19, 7));
        EXPECT_EQ(headingIndex, c.index);
        EXPECT_EQ(bot.state().shipHeading, c.heading);
        EXPECT_EQ(bot.loop.turns.turnBacklog, 1);  // the aim of this frame turns left
    }
}

namespace {

// The game's side of the turns, for a plan with one letter per game frame:
//   S  the ship is in play and shown
//   L  the same, but the bot never gets the frame
//   x  the ship is out of play (exploding, waiting, in hyperspace), not shown
//   J  the ship is in play with a rock on top of it, so that the bot jumps
// The game turns by the keys held into a frame, one step per frame, and only while the
// ship is in play; it draws the ship with a vector of its own for every step count.
struct TurnPlan {
    const char* name;
    const char* frames;
    int turnsIgnored;  // frames out of play that a turn button was held into
};

const TurnPlan TURN_PLANS[] = {
    {"hit while turning", "SSSSxxxxxSSSS", 1},
    {"hit twice", "SSSxxSSSxxxSSS", 2},
    {"hit on the first frame back", "SSSxxxSxxSSS", 2},
    {"frames lost before the hit", "SSSLLxxxSSS", 1},
    {"jump, then return", "SSSJxxxxSSS", 0},
    {"jump, then hit on return", "SSJxxSxxxSS", 1},
};

}  // namespace

// A turn chosen in the last frame that shows the ship is never made when the ship is out
// of play in the next; the frame without the ship takes it back. Frames lost while the
// ship is in play still count the turn held, a jump holds none. In every frame that
// shows the ship the count equals the game's heading.
TEST(FrameSteps, CountFollowsTheTurnsTheGameMade) {
    for (const TurnPlan& plan : TURN_PLANS) {
        SCOPED_TRACE(plan.name);
        Bot bot;
        int gameSteps = 0, ignored = 0, lost = 0;
        for (const char* p = plan.frames; *p; p++) {
            SCOPED_TRACE(static_cast<int>(p - plan.frames) + 1);
            const bool inPlay = *p == 'S' || *p == 'L' || *p == 'J';
            const int held = turnHeldBy(bot.loop.keys.keys);
            if (inPlay)
                gameSteps += held;
            else if (held != 0)
                ignored++;
            if (*p == 'L') {
                lost++;
                continue;
            }
            Scene scene;
            if (*p == 'J') scene.rock(500, 300);
            if (inPlay) scene.ship(500, 300, 20 + gameSteps, 5);
            bot.play(scene, lost);
            lost = 0;
            if (*p == 'J') {
                EXPECT_EQ(bot.loop.keys.keys, KEYS_NEUTRAL | KEYBIT_HYPERSPACE);
            }
            if (inPlay) {
                EXPECT_EQ(headingIndex, gameSteps);
            }
        }
        EXPECT_EQ(ignored, plan.turnsIgnored);
        EXPECT_GT(gameSteps, 0);
    }
}

// A long run of changing scenes: rocks drifting and wrapping, the ship and the saucer
// coming and going, frames lost now and then. Whatever happens, the key byte is one
// of the five the bot may send and the heading stays in range.
TEST(FrameSteps, KeysAndHeadingStayInRangeOverALongRun) {
    Bot bot;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % range);
    };
    int rocks = 4, seen[256] = {};
    for (int frame = 0; frame < 3000; frame++) {
        if (next(40) == 0) rocks = 1 + next(8);
        Scene scene;
        if (next(10) != 0) scene.ship(480 + next(60), 380 + next(40), 20 - next(40), 20 - next(40));
        if (next(3) == 0) scene.saucer((frame * 3) % 1024, 200 + next(5), next(2) ? 14 : 15);
        for (int i = 0; i < rocks; i++)
            scene.rock((i * 131 + frame * (i + 1)) % 1024, (i * 97 + frame * 2) % 768, (i % 3) * 7 % 16);
        bot.play(scene, next(50) == 0 ? 1 + next(3) : 0);
        seen[bot.loop.keys.keys]++;
        ASSERT_TRUE(headingIndex >= 0 && headingIndex <= 255);
        ASSERT_TRUE(bot.state().shipHeading >= -180.0f && bot.state().shipHeading <= 180.0f);
    }
    int total = 0;
    for (int keys : {0x40, 0x41, 0x42, 0x48, 0x50}) total += seen[keys];
    EXPECT_EQ(total, 3000);
    EXPECT_GT(seen[KEYS_NEUTRAL | KEYBIT_FIRE], 0);
    EXPECT_GT(seen[KEYS_NEUTRAL | KEYBIT_TURN_LEFT] + seen[KEYS_NEUTRAL | KEYBIT_TURN_RIGHT], 0);
}

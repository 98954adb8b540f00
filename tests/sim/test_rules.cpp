// The simulator's rules on the core, without sockets: splitting and scores, wrap-around,
// collision edges, hyperspace, extra ships, the shot limit, turning, respawn, waves,
// game over and determinism.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "screen/vector_list.h"
#include "sim/display_list.h"
#include "sim/field.h"
#include "sim/session.h"
#include "support/capture.h"

using namespace sim;
using simtest::countRocks;
using simtest::emptyField;
using simtest::putRock;
using simtest::putShot;

namespace {

int magnitude(int v) { return v < 0 ? -v : v; }

// Passes no vector RAM, so these frames run the rules without a picture to inspect. The same keys
// are held down for all n frames, so a button that needs a release, such as fire, acts at most
// once per call.
void steps(Game& g, int n, uint8_t keys = 0) {
    for (int i = 0; i < n; i++) stepGame(g, keys, nullptr);
}

// Far from the ship at the centre, so that nothing else collides.
constexpr int AWAY_X = 1000, AWAY_Y = 1000;

}  // namespace

// One row of the splitting table: the rock that is shot and what must come of it. kind is the
// index into stats.hits that has to go up by one, and fragmentSize means nothing when fragments is
// 0, because the test skips the fragment checks then.
struct SplitCase {
    const char* name;
    uint8_t size;
    int fragments;
    uint8_t fragmentSize;
    uint32_t points;
    HitKind kind;
};

// Rock and shot share position and velocity, so they coincide whether the collision is tested
// before or after the frame's move. One frame is then enough to see the hit, the score and the
// fragments.
TEST(Rules, ShotSplitsRockIntoTheNextSizeAndScores) {
    const SplitCase cases[] = {
        {"large", ROCK_LARGE, 2, ROCK_MEDIUM, 20, HIT_ROCK_LARGE},
        {"medium", ROCK_MEDIUM, 2, ROCK_SMALL, 50, HIT_ROCK_MEDIUM},
        {"small", ROCK_SMALL, 0, ROCK_NONE, 100, HIT_ROCK_SMALL},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Game g = emptyField();
        putRock(g, 10, c.size, AWAY_X, AWAY_Y, 7, -9);
        putShot(g.shipShots[3], AWAY_X, AWAY_Y, 7, -9);
        stepGame(g, 0, nullptr);

        EXPECT_FALSE(g.shipShots[3].active);
        EXPECT_EQ(g.score, c.points);
        EXPECT_EQ(g.stats.hits[c.kind], 1u);
        // The parent's slot shows shrapnel; the fragments take the highest free slots.
        EXPECT_EQ(g.rocks[10].size, ROCK_NONE);
        EXPECT_EQ(g.rocks[10].explodeTimer, ROCK_EXPLOSION_FRAMES);
        // An exploding rock still counts until its shrapnel is gone, hence the 1 for the parent: a
        // large rock gives 1 + 2 = 3, a small one 1 + 0 = 1.
        EXPECT_EQ(rockCount(g), 1 + c.fragments);
        if (c.fragments == 0) continue;
        // The field held nothing but the parent in slot 10, so the two highest slots, 26 and then
        // 25, are free for the fragments.
        for (int slot : {26, 25}) {
            const Rock& f = g.rocks[slot];
            EXPECT_EQ(f.size, c.fragmentSize) << "slot " << slot;
            // The direction is random, so only the size of each component is checked. No component
            // may fall below 6, which means a fragment never stands still or drifts along just one
            // axis.
            EXPECT_GE(magnitude(f.vx), 6);
            EXPECT_LE(magnitude(f.vx), 31);
            EXPECT_GE(magnitude(f.vy), 6);
            EXPECT_LE(magnitude(f.vy), 31);
        }
        // Both start at the parent's position, one nudged along x, the other along y.
        const int px = AWAY_X + 7, py = AWAY_Y - 9;
        // The parent moved once before it split, so the fragments start from (1007, 991) and not
        // from (1000, 1000). The coordinate that is not nudged must match exactly, the other
        // within 62 iu.
        EXPECT_EQ(g.rocks[26].y, py);
        EXPECT_LE(magnitude(g.rocks[26].x - px), 62);
        EXPECT_EQ(g.rocks[25].x, px);
        EXPECT_LE(magnitude(g.rocks[25].y - py), 62);
    }
}

// The parent's own slot is taken by its shrapnel and cannot hold a fragment in the same frame.
// With the parent in slot 26 the fragments therefore land in 25 and 24. With one slot free a
// single fragment appears, and with none free the rock simply breaks up without any.
TEST(Rules, FragmentsTakeTheHighestFreeSlots) {
    struct Case {
        const char* name;
        int parent;
        int freeSlots;  // the highest slots left empty; all others hold rocks
        std::vector<int> fragmentSlots;
    };
    const Case cases[] = {
        {"parent on top", 26, 27, {25, 24}},
        {"one slot free", 0, 1, {26}},
        {"table full", 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game g = emptyField();
        // The fillers sit in a row at y 200, well away from both the target at (1000, 3000) and
        // the ship, so that the shot can meet nothing but the parent.
        for (int s = 0; s < ROCK_SLOTS - c.freeSlots; s++) putRock(g, s, ROCK_SMALL, 200 + 10 * s, 200, 6, 6);
        // In the rows where the parent's slot is already filled, this replaces the filler, so the
        // number of free slots stays as the case says.
        putRock(g, c.parent, ROCK_LARGE, AWAY_X, 3 * AWAY_Y, 6, 6);
        putShot(g.shipShots[0], AWAY_X, 3 * AWAY_Y, 6, 6);
        const int before = countRocks(g, ROCK_MEDIUM);
        stepGame(g, 0, nullptr);
        EXPECT_EQ(g.score, 20u) << "the parent scores even without room for fragments";
        EXPECT_EQ(countRocks(g, ROCK_MEDIUM) - before, static_cast<int>(c.fragmentSlots.size()));
        for (int s : c.fragmentSlots) EXPECT_EQ(g.rocks[s].size, ROCK_MEDIUM) << "slot " << s;
    }
}

// The field is 8192 by 6144 iu and a position is taken modulo that size. For example 8190 + 6 =
// 8196 becomes 4, 2 - 6 = -4 becomes 8188, and 6143 + 31 = 6174 becomes 30.
TEST(Rules, PositionsWrapAtTheEdges) {
    struct Case {
        const char* name;
        int x, y, vx, vy, expectX, expectY;
    };
    const Case cases[] = {
        {"right edge", 8190, 3000, 6, 6, 4, 3006},       {"left edge", 2, 3000, -6, 6, 8188, 3006},
        {"top edge", 1000, 6140, 6, 6, 1006, 2},         {"bottom edge", 1000, 3, 6, -6, 1006, 6141},
        {"corner, fastest", 8191, 6143, 31, 31, 30, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game g = emptyField();
        putRock(g, 20, ROCK_SMALL, c.x, c.y, c.vx, c.vy);
        // The shot gets the rock's x and velocity but starts 2000 iu above or below it, towards
        // the side with room, so that the two cannot collide. Its y differs from the table for
        // that reason and is not checked.
        putShot(g.shipShots[1], c.x, c.y + (c.y > 3000 ? -2000 : 2000), c.vx, c.vy);
        stepGame(g, 0, nullptr);
        EXPECT_EQ(g.rocks[20].x, c.expectX);
        EXPECT_EQ(g.rocks[20].y, c.expectY);
        EXPECT_EQ(g.shipShots[1].x, c.expectX) << "shots wrap like rocks";
    }
}

// One step of 16 takes the saucer over the edge: 8180 + 16 = 8196 on the right, 10 - 16 = -6 on
// the left. It must vanish there rather than come back on the other side.
TEST(Rules, SaucerLeavesAtTheSideInsteadOfWrapping) {
    for (int direction : {+1, -1}) {
        Game g = emptyField();
        g.saucer.kind = SAUCER_LARGE;
        g.saucer.vx = static_cast<int8_t>(16 * direction);
        g.saucer.x = direction > 0 ? 8180 : 10;
        g.saucer.y = 5000;
        // A recognisable value: finding 99 in the countdown afterwards shows that leaving the
        // field reloads the wait for the next saucer, and that the countdown does not also tick in
        // that same frame.
        g.saucerReload = 99;
        stepGame(g, 0, nullptr);
        EXPECT_EQ(g.saucer.kind, SAUCER_NONE) << "direction " << direction;
        EXPECT_EQ(g.saucerCountdown, 99);
    }
}

// Pins the exact edge of the hit shape. Along an axis a positive difference hits up to 2r + 1, so
// 85 for r 42 and 265 for r 132, while a negative one reaches one further, to -86. The corners are
// cut: (62, 62) hits but (62, 64) misses, though both components lie well inside the axis limit. A
// symmetric rewrite with absolute values would break these cases.
TEST(Rules, CollisionOctagonEdges) {
    struct Case {
        int dx, dy, r;
        bool hit;
    };
    const Case cases[] = {
        {84, 0, 42, true},   {85, 0, 42, true},   {86, 0, 42, false},   {-85, 0, 42, true}, {-86, 0, 42, true},
        {-87, 0, 42, false}, {0, 86, 42, false},  {0, -86, 42, true},   {62, 62, 42, true}, {62, 64, 42, false},
        {64, 62, 42, false}, {265, 0, 132, true}, {266, 0, 132, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(collides(c.dx, c.dy, c.r), c.hit) << "dx " << c.dx << " dy " << c.dy << " r " << c.r;
}

// Each limit is 2r + 1 for the pair's radius, as in the octagon test: 265 gives 132 for a shot
// against a large rock, 145 gives 72 and 85 gives 42. The ship adds 28 to the rock's radius, so
// 321 gives 160 and 141 gives 70.
TEST(Rules, EachPairUsesItsOwnHitRadius) {
    struct Case {
        const char* name;
        bool ship;  // the ship meets the rock, else a shot does
        uint8_t size;
        int hitAt, missAt;  // x offsets in iu
    };
    const Case cases[] = {
        {"shot vs large", false, ROCK_LARGE, 265, 266}, {"shot vs medium", false, ROCK_MEDIUM, 145, 146},
        {"shot vs small", false, ROCK_SMALL, 85, 86},   {"ship vs large", true, ROCK_LARGE, 321, 322},
        {"ship vs small", true, ROCK_SMALL, 141, 142},
    };
    for (const Case& c : cases) {
        // The two offsets are 1 iu apart, so a radius that is off by one in either direction fails
        // one of them.
        for (const int offset : {c.hitAt, c.missAt}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(offset));
            Game g = emptyField();
            const int x = c.ship ? SHIP_START_X : AWAY_X, y = c.ship ? SHIP_START_Y : AWAY_Y;
            // The difference is taken mover minus target; a positive one is the stricter side.
            putRock(g, 5, c.size, x - offset, y, 0, 0);
            if (!c.ship) putShot(g.shipShots[2], x, y, 0, 0);
            // With the ship out of play, the shot is the one thing that can destroy the rock.
            if (!c.ship) g.ship.state = ShipState::Absent;
            stepGame(g, 0, nullptr);
            const bool hit = g.rocks[5].size == ROCK_NONE;
            EXPECT_EQ(hit, offset == c.hitAt);
            // Ramming destroys both sides, so the ship has to explode at exactly the offset at
            // which the rock does.
            if (c.ship) {
                EXPECT_EQ(g.ship.state == ShipState::Exploding, offset == c.hitAt);
            }
        }
    }
}

// Collisions use the plain difference of the coordinates, here 3 - 8190 = -8187, and not the
// shorter way round the edge. Objects that look close across the wrap therefore pass each other.
TEST(Rules, NoCollisionAcrossTheWrap) {
    Game g = emptyField();
    g.ship.state = ShipState::Absent;
    putRock(g, 5, ROCK_LARGE, 8190, AWAY_Y, 0, 0);
    putShot(g.shipShots[0], 3, AWAY_Y, 0, 0);  // 5 iu apart on screen, across the edge
    stepGame(g, 0, nullptr);
    EXPECT_EQ(g.rocks[5].size, ROCK_LARGE);
    EXPECT_TRUE(g.shipShots[0].active);
}

TEST(Rules, HyperspaceJumpKeepsHeadingIgnoresTurnsAndReturnsAfter48Frames) {
    Game g = emptyField();
    g.ship.dir = 40;
    g.ship.vx = 300;
    uint8_t ram[VECTOR_RAM_BYTES];
    // Filled again from each frame's vector list, so the test sees the ship as the picture shows
    // it and not just as the game state has it.
    GameState seen{};
    stepGame(g, KEYBIT_HYPERSPACE, ram);
    ASSERT_EQ(g.ship.state, ShipState::Hyperspace);
    EXPECT_EQ(g.stats.hyperspaceJumps, 1u);
    // Whether the jump kills is decided on entry and kept until the return. Overwriting it here
    // makes the outcome certain whatever the random draw was.
    g.ship.hyperspaceDeath = 0;
    // The entry frame is not counted: after it come HYPERSPACE_FRAMES - 1 frames away, and the
    // frame after the loop brings the ship back.
    for (int i = 1; i < HYPERSPACE_FRAMES; i++) {
        stepGame(g, KEYBIT_TURN_LEFT, ram);
        parseVectorList(seen, ram);
        ASSERT_EQ(g.ship.state, ShipState::Hyperspace) << "frame " << i;
        EXPECT_EQ(seen.shipPresent, 0) << "frame " << i;
    }
    stepGame(g, 0, ram);
    parseVectorList(seen, ram);
    ASSERT_EQ(g.ship.state, ShipState::Alive);
    EXPECT_EQ(seen.shipPresent, 1);
    EXPECT_EQ(g.ship.dir, 40) << "turns are ignored while away";
    EXPECT_EQ(g.ship.vx, 0);
    // The landing place is random, so its range is checked in steps of 256 iu. The field is 32 by
    // 24 such steps, and the limits keep the ship at least three steps from each edge.
    EXPECT_GE(g.ship.x >> 8, 3);
    EXPECT_LE(g.ship.x >> 8, 28);
    EXPECT_GE(g.ship.y >> 8, 3);
    EXPECT_LE(g.ship.y >> 8, 20);
}

TEST(Rules, HyperspaceDeathExplodesOnReturnAndCostsALife) {
    Game g = emptyField();
    stepGame(g, KEYBIT_HYPERSPACE, nullptr);
    // Set after the entry frame, since entering hyperspace writes this field from its own random
    // draw.
    g.ship.hyperspaceDeath = 1;
    steps(g, HYPERSPACE_FRAMES);
    EXPECT_EQ(g.ship.state, ShipState::Exploding);
    EXPECT_EQ(g.lives, 2);
    EXPECT_EQ(g.stats.shipsLost[LOST_IN_HYPERSPACE], 1u);
}

// The table holds the risk at its turning points: 8 in 32 up to four rocks, falling to 1 in 32 at
// eighteen and to nothing from nineteen on.
TEST(Rules, HyperspaceRiskFallsWithTheRockCount) {
    struct Case {
        int rocks;
        double chance;  // of dying, decided on entry
    };
    const Case cases[] = {{0, 8.0 / 32},  {4, 8.0 / 32}, {5, 7.0 / 32}, {10, 5.0 / 32},
                          {18, 1.0 / 32}, {19, 0.0},     {27, 0.0}};
    constexpr int TRIALS = 8000;
    for (const Case& c : cases) {
        // One game serves all trials of a case, so its random stream runs on from jump to jump. A
        // fresh game per trial would repeat the same draw each time.
        Game g = emptyField(static_cast<uint32_t>(c.rocks + 3));
        int deaths = 0;
        for (int t = 0; t < TRIALS; t++) {
            // Shrapnel counts as a rock here and never hits the ship.
            for (int s = 0; s < ROCK_SLOTS; s++) {
                g.rocks[s] = Rock{};
                if (s < c.rocks) g.rocks[s].explodeTimer = 200;
            }
            // Puts the ship back in play without waiting out the jump. The button stays down
            // through all trials, so the test also relies on hyperspace needing no release between
            // jumps.
            g.ship.state = ShipState::Alive;
            stepGame(g, KEYBIT_HYPERSPACE, nullptr);
            deaths += g.ship.hyperspaceDeath;
        }
        const double rate = static_cast<double>(deaths) / TRIALS;
        // No risk must mean no death at all, so this case is compared exactly. For the others,
        // 8000 trials at 8/32 have a standard deviation of about 0.005. The tolerance of 0.02 is
        // then four times the noise, yet smaller than the 0.031 between neighbouring chances.
        if (c.chance == 0.0)
            EXPECT_EQ(deaths, 0) << c.rocks << " rocks";
        else
            EXPECT_NEAR(rate, c.chance, 0.02) << c.rocks << " rocks";
    }
}

// Reaching the limit exactly counts as crossing it: 9900 + 100 = 10000 earns a ship. Starting from
// 10000 does not earn it again, as 10100 lies in the same ten thousand. Each later multiple counts
// too, as with 29980 + 20 = 30000.
TEST(Rules, ExtraShipEachTimeTheScoreCrossesTenThousand) {
    struct Case {
        uint32_t before;
        uint8_t size;  // the rock shot
        int extra;
    };
    const Case cases[] = {{9990, ROCK_SMALL, 1},   {9900, ROCK_SMALL, 1},  {9800, ROCK_SMALL, 0},
                          {19950, ROCK_MEDIUM, 1}, {10000, ROCK_SMALL, 0}, {29980, ROCK_LARGE, 1}};
    for (const Case& c : cases) {
        Game g = emptyField();
        g.score = c.before;
        putRock(g, 3, c.size, AWAY_X, AWAY_Y, 6, 6);
        putShot(g.shipShots[3], AWAY_X, AWAY_Y, 6, 6);
        stepGame(g, 0, nullptr);
        EXPECT_EQ(g.lives, 3 + c.extra) << "from " << c.before << " to " << g.score;
    }
}

TEST(Rules, FourShotsInFlightAndFireNeedsARelease) {
    Game g = emptyField();
    // Twenty frames hold ten presses, each followed by a release, so it is the four shot slots
    // that stop the burst and not the button.
    for (int i = 0; i < 20; i++) stepGame(g, (i % 2 == 0) ? KEYBIT_FIRE : 0, nullptr);
    EXPECT_EQ(g.stats.shotsFired, 4u) << "press and release every other frame: a burst of four";

    Game held = emptyField();
    steps(held, 20, KEYBIT_FIRE);
    EXPECT_EQ(held.stats.shotsFired, 1u) << "holding the button fires once";

    // A slot frees when its shot expires, and the next press fires again.
    int frames = 0;
    // Keeps pressing every other frame until a fifth shot gets away. The limit of 200 ends the
    // loop if no slot ever frees.
    while (g.stats.shotsFired == 4u && frames < 200) {
        stepGame(g, (frames % 2 == 0) ? KEYBIT_FIRE : 0, nullptr);
        frames++;
    }
    EXPECT_EQ(g.stats.shotsFired, 5u);
    // The first shot was fired 20 frames before this loop and lives about 70, so the wait should
    // be near 50 frames. A much shorter one would mean that a slot was given up early.
    EXPECT_GT(frames, 40);
}

// The life depends on where in a cycle of four frames the shot is fired. Trying the four phases
// must give four different lives, which is why they are collected in a set and compared as a
// whole.
TEST(Rules, ShotStartsAheadWithHalfVectorSpeedAndLives69To72Frames) {
    std::set<int> lives;
    for (int phase = 0; phase < 4; phase++) {
        Game g = emptyField();
        steps(g, phase);
        stepGame(g, KEYBIT_FIRE, nullptr);
        // Slot 3 is the first one used when all the ship's slots are empty.
        const sim::Shot& s = g.shipShots[3];
        ASSERT_TRUE(s.active);
        // Heading 0: half-vector (63, 0), launched 1.5 of it ahead, then moved once.
        EXPECT_EQ(s.vx, 63);
        EXPECT_EQ(s.vy, 0);
        // One and a half times 63 is 94.5, cut to 94, and the move in the firing frame adds 63,
        // which makes 157.
        EXPECT_EQ(s.x - g.ship.x, 94 + 63);
        // Starts at 1 because the firing frame counts as the first frame of the shot's life.
        int life = 1;
        while (g.shipShots[3].active && life < 200) {
            stepGame(g, 0, nullptr);
            life += g.shipShots[3].active;
        }
        lives.insert(life);
    }
    EXPECT_EQ(lives, (std::set<int>{69, 70, 71, 72}));
}

// Both keys act in the same frame, and the order matters: the shot is launched before the turn is
// applied. Heading 3 would give a vy of about 63 * sin(3/256 of a turn), or 4.6, so a vy of 0
// tells the two orders apart.
TEST(Rules, ShotUsesTheHeadingFromBeforeTheTurn) {
    Game g = emptyField();
    stepGame(g, KEYBIT_FIRE | KEYBIT_TURN_LEFT, nullptr);
    EXPECT_EQ(g.ship.dir, 3);
    EXPECT_EQ(g.shipShots[3].vy, 0) << "fired along heading 0";
}

// The heading is a byte with 256 units to the turn and wraps freely: 15 - 21 = -6 is stored as
// 250, and two more left turns bring it back to 0.
TEST(Rules, TurningThreeUnitsPerFrameOnlyWhileInPlay) {
    Game g = emptyField();
    steps(g, 5, KEYBIT_TURN_LEFT);
    EXPECT_EQ(g.ship.dir, 15);
    steps(g, 7, KEYBIT_TURN_RIGHT);
    EXPECT_EQ(g.ship.dir, static_cast<uint8_t>(15 - 21));
    steps(g, 2, KEYBIT_TURN_LEFT | KEYBIT_TURN_RIGHT);
    EXPECT_EQ(g.ship.dir, static_cast<uint8_t>(15 - 21 + 6)) << "left wins";

    Game start;
    startRun(start, GameConfig{});
    // Stops one frame short of the end of the delay, so that the whole of it is covered while the
    // key is held.
    steps(start, START_DELAY_FRAMES - 1, KEYBIT_TURN_LEFT);
    EXPECT_EQ(start.phase, Phase::StartDelay);
    EXPECT_EQ(start.ship.dir, 0) << "no turning during the start delay";
}

// Covers both ways back into play: with a clear centre the ship returns after a fixed wait, and
// with a rock near the centre it stays in WaitClear however long that takes.
TEST(Rules, RespawnWaitsForAClearCentreAndKeepsTheHeading) {
    Game g = emptyField();
    g.ship.dir = 77;
    putRock(g, 4, ROCK_SMALL, SHIP_START_X, SHIP_START_Y, 0, 0);
    stepGame(g, 0, nullptr);
    ASSERT_EQ(g.ship.state, ShipState::Exploding);
    EXPECT_EQ(g.stats.shipsLost[LOST_TO_ROCK], 1u);
    EXPECT_EQ(g.score, 100u) << "ramming scores the rock";
    // Starts at 1 to count the collision frame. Left is held all the while, so an unchanged
    // heading of 77 also shows that turns are ignored until the ship is back.
    int frames = 1;
    while (g.ship.state != ShipState::Alive && frames < 400) {
        stepGame(g, KEYBIT_TURN_LEFT, nullptr);
        frames++;
    }
    EXPECT_GE(frames, 205);
    EXPECT_LE(frames, 215);
    EXPECT_EQ(g.ship.dir, 77);

    // A rock parked in the centre box keeps the ship away until it is gone.
    Game blocked = emptyField();
    // Loses the ship by a fatal jump and not by a collision, so that the rock placed next is not
    // used up in the process.
    stepGame(blocked, KEYBIT_HYPERSPACE, nullptr);
    blocked.ship.hyperspaceDeath = 1;
    // 900 iu off on both axes is too far to touch the ship, whose limit against a large rock is
    // 321, but still inside the box that must be clear.
    putRock(blocked, 7, ROCK_LARGE, SHIP_START_X + 900, SHIP_START_Y - 900, 0, 0);
    // Far longer than the jump of 48 frames plus the wait of at most 215 seen above, so it is the
    // rock that holds the ship back and not a timer.
    steps(blocked, 400);
    EXPECT_EQ(blocked.ship.state, ShipState::WaitClear);
    blocked.rocks[7] = Rock{};
    stepGame(blocked, 0, nullptr);
    EXPECT_EQ(blocked.ship.state, ShipState::Alive);
    EXPECT_EQ(blocked.ship.x, SHIP_START_X);
}

TEST(Rules, WavesGrowFromFourToElevenLargeRocksOnTheEdges) {
    Game g;
    startRun(g, GameConfig{});
    // The wave must come on exactly this frame count: nothing one frame earlier, four rocks on the
    // next step.
    steps(g, FIRST_WAVE_FRAMES - 1);
    EXPECT_EQ(rockCount(g), 0);
    stepGame(g, 0, nullptr);
    // Each wave adds two large rocks up to a limit of 11. The second 11 checks that the count
    // stays there.
    for (int expected : {4, 6, 8, 10, 11, 11}) {
        ASSERT_EQ(countRocks(g, ROCK_LARGE), expected) << "wave " << g.wave;
        for (int s = 0; s < ROCK_SLOTS; s++) {
            const Rock& r = g.rocks[s];
            // New rocks fill the table from the top without gaps: a wave of 4 takes slots 23 to 26
            // and leaves the rest empty.
            EXPECT_EQ(r.size != ROCK_NONE, s >= ROCK_SLOTS - expected) << "slot " << s;
            if (r.size == ROCK_NONE) continue;
            EXPECT_GE(magnitude(r.vx), 6);
            EXPECT_LE(magnitude(r.vx), 16);
            EXPECT_GE(magnitude(r.vy), 6);
            EXPECT_LE(magnitude(r.vy), 16);
            // A rock starts within 256 iu of the edge. The 16 is the greatest speed in a wave and
            // leaves room for one move, including a step back over the edge that wraps to the far
            // side.
            const bool nearLeft = r.x < 256 + 16 || r.x >= FIELD_WIDTH_IU - 16;
            const bool nearBottom = r.y < 256 + 16 || r.y >= FIELD_HEIGHT_IU - 16;
            EXPECT_TRUE(nearLeft || nearBottom) << "starts on the left or bottom edge";
        }
        // Clears the shrapnel fields as well, because an exploding rock would still count and hold
        // up the next wave.
        for (Rock& r : g.rocks) r = Rock{};
        g.ship.state = ShipState::Absent;  // nothing to hit and no saucer while away
        steps(g, NEXT_WAVE_FRAMES - 1);
        EXPECT_EQ(rockCount(g), 0) << "the next wave waits 127 frames";
        stepGame(g, 0, nullptr);
    }
}

// A limit of 0 means no limit, so the next game begins by itself. With a limit of 1 the run is
// finished as soon as the last ship's explosion is over.
TEST(Rules, GameOverStartsTheNextGameUntilTheLimit) {
    for (int games : {0, 1}) {
        GameConfig config;
        config.games = games;
        Game g;
        startRun(g, config);
        steps(g, START_DELAY_FRAMES);
        ASSERT_EQ(g.ship.state, ShipState::Alive);
        g.lives = 1;
        g.score = 1230;
        // The listed scores come from the statistics and not from g.score, so both have to be set
        // alike. Ramming the small rock then adds 100 to each, which gives the 1330 expected
        // below.
        g.stats.games.score(1230);
        putRock(g, 0, ROCK_SMALL, SHIP_START_X, SHIP_START_Y, 0, 0);
        stepGame(g, 0, nullptr);
        steps(g, SHIP_EXPLOSION_FRAMES);
        if (games == 1) {
            EXPECT_TRUE(runFinished(g));
            continue;
        }
        EXPECT_EQ(g.phase, Phase::GameOver);
        steps(g, GAME_OVER_FRAMES);
        EXPECT_EQ(g.phase, Phase::StartDelay);
        EXPECT_EQ(g.lives, 3);
        EXPECT_EQ(g.score, 0u);
        // The game that has just begun is already in the list, with a score of 0.
        EXPECT_EQ(g.stats.games.listed(), (std::vector<uint32_t>{1330, 0}));
        EXPECT_EQ(g.stats.games.total(), 1330u);
    }
}

// An endless run keeps what it summarises bounded: past GAMES_LISTED games it counts the
// games, their scores and their losses in the sums, but lists no more of them.
TEST(Rules, AnEndlessRunListsTheFirstGamesAndKeepsTheSums) {
    // Three games past the limit, so that the line about unlisted games has to name a range and
    // not a single game.
    constexpr size_t LISTED = server::GAMES_LISTED, GAMES = LISTED + 3;
    GameConfig config;
    // With one ship a game ends at its first loss, which keeps the run short and makes the losses
    // equal the number of games.
    config.startLives = 1;
    Game g;
    startRun(g, config);
    // Each game's one ship meets a rock as soon as it is in play.
    while (g.stats.games.games() < GAMES || g.phase != Phase::GameOver) {
        // The rock is put on the ship's starting place only while the ship is in play, and the
        // step after it destroys both. The loop stops in the last game's GameOver phase, before a
        // further game can begin and raise the count.
        if (g.ship.state == ShipState::Alive) putRock(g, 0, ROCK_SMALL, SHIP_START_X, SHIP_START_Y, 0, 0);
        stepGame(g, 0, nullptr);
    }
    EXPECT_EQ(g.stats.games.games(), GAMES);
    EXPECT_EQ(g.stats.games.listed().size(), LISTED);
    // Must hold before back() is used below, which is undefined on an empty vector.
    ASSERT_EQ(g.stats.gameShipsLost.size(), LISTED);
    EXPECT_EQ(g.stats.shipsLost[LOST_TO_ROCK], GAMES) << "every game's loss counts in the sum";
    EXPECT_EQ(g.stats.gameShipsLost.back()[LOST_TO_ROCK], 1u);

    CapturedFile text;
    printSummary(text.get(), 1, g.stats, server::RunResult{});
    const std::vector<std::string> lines = text.takeLines();
    // A small rock rammed is worth 100: every game scores 100, the unlisted ones too.
    EXPECT_EQ(lines.at(1).rfind("score " + std::to_string(100 * GAMES) + " in " + std::to_string(GAMES) +
                                    " games, the first " + std::to_string(LISTED) + " listed: 100 100 ",
                                0),
              0u)
        << lines.at(1).substr(0, 80);
    const std::string notListed =
        "games " + std::to_string(LISTED + 1) + " to " + std::to_string(GAMES) + " not listed";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), notListed), 1) << "the line after the last one listed";
    // The space in the prefix matters: it matches the lines for single games but not the one that
    // starts with "games ".
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("game ", 0) == 0; }),
        static_cast<long>(LISTED));
    CapturedFile json;
    printJson(json.get(), 1, g.stats, server::RunResult{});
    EXPECT_NE(json.take().find("\"games\": " + std::to_string(GAMES) +
                               ", \"games_listed\": " + std::to_string(LISTED) + ", "),
              std::string::npos);
}

TEST(Rules, SmallSaucerAimsAtTheShipWithinItsError) {
    struct Case {
        uint32_t score;
        // Direction units: the random error, plus up to 4 for the aiming table's step, the
        // 64-unit distance quantum, the shot's rounded velocity and the rounding up here.
        int maxError;
    };
    // The random error shrinks from 16 units to 8 with the higher score, and 4 units of rounding
    // are allowed in both cases.
    for (const Case c : {Case{0, 16 + 4}, Case{40000, 8 + 4}}) {
        Game g = emptyField();
        g.score = c.score;
        int worst = 0;
        for (int t = 0; t < 300; t++) {
            g.saucer = Saucer{};
            g.saucer.kind = SAUCER_SMALL;
            // Moves the start 20 iu to the right per trial, from 1000 to 6980, so the ship is
            // aimed at from many bearings and not just one.
            g.saucer.x = 1000 + 20 * t;
            g.saucer.y = 800;
            g.saucer.vx = 16;
            // One tick remains, so the saucer fires the next time its fire timer counts, which
            // happens once in four frames.
            g.saucer.fireTicks = 1;
            for (sim::Shot& s : g.saucerShots) s = sim::Shot{};
            while ((g.frameCounter & 3u) != 3u) stepGame(g, 0, nullptr);
            // The loop above stopped at a frame count of 3 modulo 4, so this step reaches a
            // multiple of four, where the timer runs out and the shot leaves.
            stepGame(g, 0, nullptr);
            const sim::Shot* shot = g.saucerShots[1].active ? &g.saucerShots[1] : nullptr;
            ASSERT_NE(shot, nullptr);
            // The shot's whole velocity, the saucer's drift included, against the ship's bearing.
            const double aim = std::atan2(static_cast<double>(shot->vy), static_cast<double>(shot->vx));
            const double want =
                std::atan2(static_cast<double>(g.ship.y - g.saucer.y), static_cast<double>(g.ship.x - g.saucer.x));
            // Converts radians to direction units, 256 to the turn. The loops below bring the
            // difference into -128 to 128: aims of 170 and -170 degrees differ by 340, or about
            // 242 units, which becomes -14.
            double error = (aim - want) * 128.0 / PI;
            while (error > 128.0) error -= 256.0;
            while (error < -128.0) error += 256.0;
            worst = std::max(worst, static_cast<int>(std::ceil(std::fabs(error))));
            // Makes sure the next trial has a ship to aim at, whatever happened to this one.
            g.ship.state = ShipState::Alive;
        }
        EXPECT_LE(worst, c.maxError) << "score " << c.score;
        // The lower limit shows that the error is really drawn: 20 - 6 = 14 cannot be reached with
        // the smaller error, whose maximum is 12, and 12 - 6 = 6 is more than rounding alone
        // explains.
        EXPECT_GE(worst, c.maxError - 6) << "the error is used, score " << c.score;
    }
}

TEST(Rules, SameSeedAndKeysGiveTheSameGame) {
    auto run = [](uint32_t seed) {
        Game g;
        GameConfig config;
        config.seed = seed;
        startRun(g, config);
        uint8_t ram[VECTOR_RAM_BYTES];
        uint64_t hash = 1469598103934665603ull;
        for (int f = 0; f < 6000; f++) {
            // A fixed key pattern that mixes firing with releases in between, long turns and a
            // jump every 500 frames, so that the random draws of many rules enter the comparison.
            const uint8_t keys =
                static_cast<uint8_t>((f % 7 == 0 ? KEYBIT_FIRE : 0) | (f % 90 < 30 ? KEYBIT_TURN_LEFT : 0) |
                                     (f % 500 == 250 ? KEYBIT_HYPERSPACE : 0));
            stepGame(g, keys, ram);
            // Hashes the whole picture of each frame in order, so two runs that differ for just a
            // few frames and then agree again still give different results.
            for (uint8_t b : ram) hash = (hash ^ b) * 1099511628211ull;
        }
        return hash;
    };
    EXPECT_EQ(run(7), run(7));
    EXPECT_NE(run(7), run(8));
}

// Frames from a game's start to its first rocks, for the first three games of a run with
// no buttons pressed (the idle ship is lost in the end and the next game begins).
TEST(Rules, EveryGameMeetsItsFirstWaveAtTheSameFrame) {
    Game g;
    startRun(g, GameConfig{});
    std::vector<int> framesToWave;
    int sinceStart = 0;
    bool waiting = true;
    while (framesToWave.size() < 3 && g.stats.frames < 200000) {
        // The count goes up in the frame that begins a game, so comparing it before and after the
        // step finds that frame exactly.
        const uint64_t games = g.stats.games.games();
        stepGame(g, 0, nullptr);
        sinceStart++;
        if (g.stats.games.games() != games) {  // this frame began a game
            sinceStart = 0;
            waiting = true;
        }
        // The waiting flag makes sure that later waves of the same game are not taken for its
        // first one.
        if (waiting && rockCount(g) > 0) {
            framesToWave.push_back(sinceStart);
            waiting = false;
        }
    }
    // Equal counts show that nothing left over from the previous game, neither its rocks nor its
    // wave countdown, shifts the start of the next.
    EXPECT_EQ(framesToWave, (std::vector<int>{FIRST_WAVE_FRAMES, FIRST_WAVE_FRAMES, FIRST_WAVE_FRAMES}));
}

// Nearby seeds must give unrelated streams: neither the same draws shifted by a few
// places, nor draws that move together.
TEST(Rules, NearbySeedsGiveUnrelatedStreams) {
    constexpr int SEEDS = 1000, DRAWS = 8;
    for (int lag = 0; lag < 4; lag++) {
        SCOPED_TRACE("lag " + std::to_string(lag));
        double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
        int n = 0, equal = 0;
        for (uint32_t seed = 1; seed <= SEEDS; seed++) {
            server::Rng a(seed), b(seed + 1);
            // The first stream is drawn four places further than the second, because the
            // comparison below reads up to index 7 + 3 = 10.
            uint32_t drawsA[DRAWS + 4], drawsB[DRAWS];
            for (uint32_t& d : drawsA) d = a.next();
            for (uint32_t& d : drawsB) d = b.next();
            for (int i = 0; i < DRAWS; i++) {
                const double x = drawsB[i], y = drawsA[i + lag];
                equal += drawsB[i] == drawsA[i + lag];
                sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y;
                n++;
            }
        }
        // The correlation coefficient of the pairs, from running sums. The sums are doubles, so
        // the products with n are computed as doubles too and cannot overflow an int.
        const double r = (n * sxy - sx * sy) / std::sqrt((n * sxx - sx * sx) * (n * syy - sy * sy));
        EXPECT_EQ(equal, 0);
        EXPECT_LT(std::fabs(r), 0.1);  // 8000 pairs: unrelated streams stay below 0.04
    }
}

TEST(Rules, KeyDelayActsTheGivenNumberOfFramesLate) {
    for (int delay : {0, 1, 3}) {
        SessionOptions options;
        options.keyDelay = delay;
        Session session(options);
        // Lets the start delay pass without keys, since a turn is ignored until the ship is in
        // play.
        for (int f = 0; f < START_DELAY_FRAMES; f++) session.produce(0, 0);
        session.produce(KEYBIT_TURN_LEFT, 0);
        int framesUntilTurn = 0;
        // With a delay of 0 the turn has already happened in the call that passed the key, so the
        // loop does not run at all. The limit of 10 ends it if the key is lost.
        while (session.game().ship.dir == 0 && framesUntilTurn < 10) {
            session.produce(0, 0);
            framesUntilTurn++;
        }
        EXPECT_EQ(framesUntilTurn, delay);
        // The key was down for one frame, so exactly one turn of 3 units must come out: the delay
        // may neither drop nor repeat it.
        EXPECT_EQ(session.game().ship.dir, 3);
    }
}

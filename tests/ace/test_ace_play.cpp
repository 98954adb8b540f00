// The ace through its own frame step, fed by the test scene (support/ace_scene.h) with
// display lists drawn as the game draws them, the objects moved by the test or, where it
// says so, by the game's rules with the ace's keys: tracking across splits and reordered
// lists, shots told apart by owner, the escapes from a saucer shot, a shot in the frame
// of a jump, no shot at a doomed rock, a target across an edge, a far rock planned on the
// image a shot reaches, a long shot that waits for a much sooner hit, shots from a moving
// ship, the thrust toward the target it faces,
// the turn toward fragments to come, the order of a wave's last rocks and the saucer
// waiting for them, the ship's motion once the latency is found, the turn toward the
// waiting place while the last shot flies, the saucer's sure course up to its next re-choice
// frame, and its heading against the outline the game draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ace/geometry.h"
#include "screen/units.h"
#include "screen/vector_list.h"
#include "support/ace_scene.h"

using acetest::CENTRE_X;
using acetest::CENTRE_Y;
using acetest::exactly;
using acetest::FIELD_HEIGHT_IU;
using acetest::FIELD_WIDTH_IU;
using acetest::HitKind;
using acetest::ROCK_LARGE;
using acetest::ROCK_MEDIUM;
using acetest::ROCK_NONE;
using acetest::ROCK_SLOTS;
using acetest::ROCK_SMALL;
using acetest::SAUCER_LARGE;
using acetest::SAUCER_SHOT_SLOTS;
using acetest::SAUCER_SMALL;
using acetest::Scene;
using acetest::SHIP_SHOT_SLOTS;
using acetest::ShipState;

namespace {

// The outline the game draws for each of the 256 headings is the vector the ace takes
// for it, and the headings the ace reads back from that vector include it.
TEST(AceHeading, EveryOutlineTellsItsHeadings) {
    for (int d = 0; d < 256; d++) {
        Scene s(static_cast<uint8_t>(d));
        static GameState screen;
        parseVectorList(screen, s.drawList());
        ASSERT_TRUE(screen.shipPresent) << d;
        const ace::OutlineVector v = ace::outlineVector(static_cast<uint8_t>(d));
        EXPECT_EQ(screen.shipDx, v.dx) << d;
        EXPECT_EQ(screen.shipDy, v.dy) << d;
        const ace::DirSet shown = ace::headingsShowing(screen.shipDx, screen.shipDy);
        EXPECT_TRUE(shown.has(static_cast<uint8_t>(d))) << d;
        EXPECT_LE(shown.count(), 7) << d;  // the quantisation leaves at most seven
    }
}

// Three rocks tracked for a while; then one splits, its fragments taking the highest
// slots so that the others move down the list, and later two swap slots. The velocities
// of the rocks that did not split stay exact through every frame, and the fragments'
// become exact within a few frames.
TEST(AceTracking, ARockKeepsItsVelocityAcrossASplitAndAReorderedList) {
    Scene s;
    s.placeRock(20, ROCK_LARGE, 1000, 1200, 9, -7, 0);
    s.placeRock(19, ROCK_LARGE, 6000, 5000, -12, 6, 1);
    s.placeRock(18, ROCK_MEDIUM, 3000, 700, 14, 11, 2);
    for (int f = 0; f < 30; f++) {
        s.moveRocks();
        s.show();
    }
    ASSERT_NE(s.trackOf(20), nullptr);
    ASSERT_NE(s.trackOf(18), nullptr);
    EXPECT_TRUE(exactly(*s.trackOf(20), 9, -7));
    EXPECT_TRUE(exactly(*s.trackOf(18), 14, 11));

    // The split, as the game makes it: the parent's slot shows shrapnel, the fragments
    // take slots 26 and 25 (drawn first), nudged apart, with velocities of their own.
    const acetest::Rock parent = s.rockAt(19);
    s.explode(19);
    s.placeRock(26, ROCK_MEDIUM, parent.x + 40, parent.y, -7, 20, 3);
    s.placeRock(25, ROCK_MEDIUM, parent.x, parent.y - 30, -25, -9, 1);
    int fragmentsExactAfter = -1;
    for (int f = 0; f < 40; f++) {
        s.moveRocks();
        s.ageExplosion(19);
        if (f == 20) s.swapRocks(20, 18);  // A and C swap places in the list
        s.show();
        const ace::RockTrack* ta = s.trackOf(f >= 20 ? 18 : 20);
        const ace::RockTrack* tc = s.trackOf(f >= 20 ? 20 : 18);
        ASSERT_NE(ta, nullptr) << "frame " << f;
        ASSERT_NE(tc, nullptr) << "frame " << f;
        EXPECT_TRUE(exactly(*ta, 9, -7)) << "frame " << f;
        EXPECT_TRUE(exactly(*tc, 14, 11)) << "frame " << f;
        const ace::RockTrack* f1 = s.trackOf(26);
        const ace::RockTrack* f2 = s.trackOf(25);
        if (fragmentsExactAfter < 0 && f1 && f2 && exactly(*f1, -7, 20) && exactly(*f2, -25, -9))
            fragmentsExactAfter = f;
    }
    EXPECT_GE(fragmentsExactAfter, 0) << "the fragments' velocities never became exact";
    EXPECT_LE(fragmentsExactAfter, 15);
}

// The ace playing whole games of the simulator's rules: every rock it knows exactly
// moves as the game moves it, every shot it gives an owner is that owner's, nearly
// every shot gets one, and a heading it is sure of is the game's.
TEST(AceTracking, OverWholeGamesBeliefMatchesTheGame) {
    int rocksChecked = 0, shotsBorn = 0, shotsOwned = 0, headingsChecked = 0;
    for (const uint32_t seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        Scene s;
        s.restartRun(seed);
        for (int f = 0; f < 6500; f++) {
            // The list shows the rocks before the frame's collisions: a frame that broke a
            // rock shows a list the game's slots no longer match, and is passed over.
            uint8_t before[ROCK_SLOTS];
            for (int k = 0; k < ROCK_SLOTS; k++) before[k] = s.rockAt(k).size;
            const uint32_t firedBefore = s.shotsFired();
            acetest::Shot saucerBefore[SAUCER_SHOT_SLOTS];
            for (int k = 0; k < SAUCER_SHOT_SLOTS; k++) saucerBefore[k] = s.saucerShot(k);
            s.play();
            const ace::World& w = s.world();
            bool broken = false;
            for (int k = 0; k < ROCK_SLOTS; k++) broken |= before[k] != s.rockAt(k).size;
            for (int slot = 0; slot < ROCK_SLOTS && !broken; slot++) {
                const acetest::Rock r = s.rockAt(slot);
                const ace::RockTrack* t = s.trackOf(slot);
                if (!t) continue;
                const ace::Estimate e = ace::estimateOf(t->x, t->y);
                if (e.x.vSpread || e.y.vSpread || !e.x.known || !e.y.known) continue;
                rocksChecked++;
                ASSERT_EQ(e.x.velocity, r.vx) << "frame " << f;
                ASSERT_EQ(e.y.velocity, r.vy) << "frame " << f;
            }
            for (int i = 0; i < w.shotCount; i++) {
                const ace::ShotTrack& t = w.shots[i];
                if (t.born != w.frame) continue;
                shotsBorn++;
                if (t.owner == ace::Owner::Unknown) continue;
                shotsOwned++;
                // The game's shot drawn there, and whose it is.
                const ace::Estimate e = ace::estimateOf(t.x, t.y);
                int owner = 0;
                for (int k = 0; k < SHIP_SHOT_SLOTS; k++) {
                    const acetest::Shot gs = s.shipShot(k);
                    if (gs.active && std::abs(ace::torusDx(gs.x - e.x.position)) < 8 &&
                        std::abs(ace::torusDy(gs.y - e.y.position)) < 8)
                        owner = 1;
                }
                for (int k = 0; k < SAUCER_SHOT_SLOTS; k++) {
                    const acetest::Shot gs = s.saucerShot(k);
                    if (gs.active && std::abs(ace::torusDx(gs.x - e.x.position)) < 8 &&
                        std::abs(ace::torusDy(gs.y - e.y.position)) < 8)
                        owner = 2;
                }
                // A shot that hit in the frame it was fired is drawn, then gone from the game:
                // the ship's fire counter tells whether the ship fired in this frame.
                if (owner == 0 && t.owner == ace::Owner::Ship && s.shotsFired() > firedBefore) owner = 1;
                // The same for the saucer's: a slot gone in this frame from where it was
                // launched, with no shot in it before.
                for (int k = 0; owner == 0 && k < SAUCER_SHOT_SLOTS; k++) {
                    const acetest::Shot gs = s.saucerShot(k);
                    if (!saucerBefore[k].active && !gs.active &&
                        (gs.x != saucerBefore[k].x || gs.y != saucerBefore[k].y) &&
                        std::abs(ace::torusDx(gs.x - e.x.position)) < 8 &&
                        std::abs(ace::torusDy(gs.y - e.y.position)) < 8)
                        owner = 2;
                }
                ASSERT_EQ(owner, t.owner == ace::Owner::Ship ? 1 : 2) << "frame " << f;
            }
            if (w.ship.visible && ace::headingSet(w).count() == 1) {
                headingsChecked++;
                ASSERT_EQ(w.heading.now, s.ship().dir) << "frame " << f;
            }
        }
    }
    EXPECT_GT(rocksChecked, 100000);
    EXPECT_GT(shotsBorn, 1000);
    EXPECT_GE(shotsOwned, shotsBorn * 98 / 100) << "of " << shotsBorn << " shots";
    EXPECT_GT(headingsChecked, 15000);
}

// With the keys acting one or two frames late from the first frame on, the ace turns and
// thrusts towards its waiting place before the outlines can tell it the latency, its
// ship's model stepped with the keys at the wrong frames. Once the latency is found, the
// model is stepped again from the start position, and from a few frames on it is the
// game's own to the unit, position and velocity, to the end.
TEST(AceTracking, TheShipsMotionIsTheGamesOnceTheLatencyIsFound) {
    for (const int delay : {1, 2}) {
        SCOPED_TRACE(delay);
        Scene s(0);
        bool thrustBefore = false;
        int foundAt = -1, checked = 0;
        for (int f = 0; f < 150; f++) {
            s.playLate(delay);
            const ace::World& w = s.world();
            const acetest::Ship ship = s.ship();
            if (foundAt < 0 && w.heading.latency != delay + 1) {
                thrustBefore |= ship.thrusting;
                continue;
            }
            if (foundAt < 0) foundAt = f;
            if (f < foundAt + 4) continue;
            checked++;
            ASSERT_EQ(w.heading.latency, delay + 1) << "frame " << f;
            ASSERT_EQ(w.ship.model.x, ship.x) << "frame " << f;
            ASSERT_EQ(w.ship.model.y, ship.y) << "frame " << f;
            ASSERT_EQ(w.ship.model.vx, ship.vx) << "frame " << f;
            ASSERT_EQ(w.ship.model.vy, ship.vy) << "frame " << f;
        }
        EXPECT_TRUE(thrustBefore) << "the ship did not thrust before the latency was found";
        EXPECT_GT(checked, 100) << "the latency was found at frame " << foundAt;
    }
}

// A saucer to the ship's left fires a shot straight at it. Left alone, the ship is hit;
// the ace leaves the shot's path, by thrust or by hyperspace, and is not hit.
TEST(AceEscape, ASaucerShotOnACollisionCourseMakesTheAceLeaveItsPath) {
    for (const bool aceAtTheKeys : {false, true}) {
        SCOPED_TRACE(aceAtTheKeys ? "the ace" : "no keys");
        Scene s(64);  // the ship points up, across the shot's path
        s.placeSaucer(SAUCER_SMALL, CENTRE_X - 2400, CENTRE_Y, 16, 0);
        for (int f = 0; f < 5; f++) s.play();  // the ace sees the saucer before it fires
        // The saucer's shot as the game launches it: 1.5 half-vectors ahead of the saucer,
        // with the saucer's velocity added, heading 0 (+x, at the ship).
        const int hx = ace::shotHalfX(0);
        const acetest::Saucer u = s.saucer();
        s.launchSaucerShot(0, u.x + hx + hx / 2, u.y, hx + u.vx, 0);
        bool escaped = false;
        for (int f = 0; f < 60 && s.ship().state == ShipState::Alive; f++) {
            if (!aceAtTheKeys) s.ace().keys.keys = KEYS_NEUTRAL;
            s.play();
            if (f == 1) {
                bool saucers = false;
                for (int i = 0; i < s.world().shotCount; i++)
                    saucers |= s.world().shots[i].owner == ace::Owner::Saucer;
                EXPECT_TRUE(saucers) << "the shot is not taken for the saucer's";
            }
            escaped |= (s.ace().keys.keys & (KEYBIT_THRUST | KEYBIT_HYPERSPACE)) != 0;
        }
        const uint32_t hit = s.shipsLostToSaucerShots();
        if (aceAtTheKeys) {
            EXPECT_TRUE(escaped);
            EXPECT_EQ(hit, 0u);
        } else {
            EXPECT_EQ(hit, 1u) << "the shot would not have hit";
        }
    }
}

// Three small rocks and the ship: each gets one shot and no more. A second shot at a
// rock that a shot in flight will hit would count as a fourth.
TEST(AceScoring, NoShotGoesAtARockThatAFlyingShotWillHit) {
    Scene s(0);
    s.placeRock(26, ROCK_SMALL, CENTRE_X + 1600, CENTRE_Y + 300, -6, 7);
    s.placeRock(25, ROCK_SMALL, CENTRE_X - 900, CENTRE_Y + 1400, 8, -6);
    s.placeRock(24, ROCK_SMALL, CENTRE_X + 200, CENTRE_Y - 2000, 6, 9);
    for (int f = 0; f < 400 && s.rocksLeft() > 0; f++) s.play();
    EXPECT_EQ(s.rocksLeft(), 0) << "not all were hit";
    EXPECT_EQ(s.hits(HitKind::SmallRock), 3u);
    EXPECT_EQ(s.shotsFired(), 3u);
}

// Two small rocks: one below the ship flies away downward faster than a shot closes on
// it there but comes on from the top edge, a small turn from the ship's heading (up, known
// from its outline); the other is a quarter turn away on the left. Across the edge the
// first is the nearer target and is shot first; taken only as it lies below, half a
// turn and a long flight away, it would come after the other.
TEST(AceScoring, ARockMovingAwayIsShotAcrossTheEdge) {
    constexpr uint8_t UP = 64;
    Scene s(UP);
    s.placeRock(26, ROCK_SMALL, CENTRE_X + 200, CENTRE_Y - 2200, 6, -31);
    s.placeRock(25, ROCK_SMALL, CENTRE_X - 1500, CENTRE_Y, 6, 6);
    for (int f = 0; f < 60 && s.hits(HitKind::SmallRock) == 0; f++) s.play();
    ASSERT_EQ(s.hits(HitKind::SmallRock), 1u) << "nothing hit within 60 frames";
    EXPECT_EQ(s.rockAt(26).size, ROCK_NONE) << "the rock across the edge was not the first";
}

// A lone small rock moving away along the ship's heading, nearly half the field off: the
// image ahead needs no turn but a flight longer than a shot lives, the image the other way
// round, coming on, needs half a turn and a short flight. The ace plans the shot on the
// far side from its first frames (cheaper by the rough cost, the image ahead would leave
// it nothing to aim at) and hits the rock with a shot sent that way; along x and along y.
TEST(AceScoring, ARockOutOfReachAheadIsShotTheOtherWayRound) {
    struct Case {
        uint8_t heading;
        int32_t dx, dy;
        int vx, vy;
    };
    const Case cases[] = {{0, 4000, 0, 12, 6}, {64, 0, 3300, 6, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        Scene s(c.heading);
        s.placeRock(26, ROCK_SMALL, CENTRE_X + c.dx, CENTRE_Y + c.dy, c.vx, c.vy);
        bool aimedBack = false, shotBack = false, wasActive[SHIP_SHOT_SLOTS] = {};
        for (int f = 0; f < 150 && s.hits(HitKind::SmallRock) == 0; f++) {
            s.play();
            const ace::Decision& d = s.ace().decision;
            if (f < 5 && d.aimed) {
                const int off = static_cast<int8_t>(static_cast<uint8_t>(d.targetDir - c.heading));
                aimedBack |= off > 64 || off < -64;
            }
            // A new shot is first drawn ahead of the ship along the heading it left on.
            for (int k = 0; k < SHIP_SHOT_SLOTS; k++) {
                const acetest::Shot shot = s.shipShot(k);
                if (shot.active && !wasActive[k]) {
                    const int32_t ax =
                        (shot.x - s.ship().x + FIELD_WIDTH_IU + FIELD_WIDTH_IU / 2) % FIELD_WIDTH_IU -
                        FIELD_WIDTH_IU / 2;
                    const int32_t ay =
                        (shot.y - s.ship().y + FIELD_HEIGHT_IU + FIELD_HEIGHT_IU / 2) % FIELD_HEIGHT_IU -
                        FIELD_HEIGHT_IU / 2;
                    shotBack |= c.heading == 0 ? ax < 0 : ay < 0;
                }
                wasActive[k] = shot.active;
            }
        }
        EXPECT_TRUE(aimedBack) << "no plan on the far side in the first frames";
        EXPECT_TRUE(shotBack) << "no shot the other way round";
        EXPECT_EQ(s.hits(HitKind::SmallRock), 1u) << "the rock was not hit within 150 frames";
    }
}

// A small rock far off, a little left of the ship's heading (east), and another near, a
// third of a quarter turn further left. On its turn toward the near one the ship passes
// the far one's heading, where a shot would meet it after a long flight; the near one's
// shot, after the rest of the turn, hits much sooner. In the thick of a wave (three large
// rocks far behind the ship, with a medium rock and two small ones, leave many shots to
// fire) the first shot goes to the near rock, and the far one is hit after. At a wave's
// end (the same without the large rocks) the slots stand idle: the long shot leaves.
TEST(AceScoring, ALongShotWaitsForTheTargetsMuchSoonerHit) {
    for (const bool thick : {true, false}) {
        SCOPED_TRACE(thick ? "in the thick of a wave" : "at a wave's end");
        Scene s(0);
        if (thick) {
            s.placeRock(21, ROCK_LARGE, CENTRE_X - 3800, CENTRE_Y - 2600, -6, -6);
            s.placeRock(20, ROCK_LARGE, CENTRE_X - 3900, CENTRE_Y + 2700, -6, 6);
            s.placeRock(19, ROCK_LARGE, CENTRE_X - 2600, CENTRE_Y + 2900, -6, 6);
        }
        s.placeRock(26, ROCK_SMALL, CENTRE_X + 2800, CENTRE_Y + 1080, -6, 6);
        s.placeRock(25, ROCK_SMALL, CENTRE_X + 400, CENTRE_Y + 500, 6, 6);
        s.placeRock(24, ROCK_MEDIUM, CENTRE_X - 3000, CENTRE_Y - 2000, -6, -6);
        s.placeRock(23, ROCK_SMALL, CENTRE_X - 3200, CENTRE_Y + 2200, -6, 6);
        s.placeRock(22, ROCK_SMALL, CENTRE_X - 3400, CENTRE_Y + 200, -6, 6);
        for (int f = 0; f < 40 && s.shotsFired() == 0; f++) s.play();
        ASSERT_EQ(s.shotsFired(), 1u) << "no shot within 40 frames";
        int first = -1;
        for (int k = 0; k < SHIP_SHOT_SLOTS; k++)
            if (s.shipShot(k).active) first = k;
        ASSERT_GE(first, 0);
        for (int f = 0; f < 80 && s.shipShot(first).active; f++) s.play();
        if (thick) {
            EXPECT_EQ(s.rockAt(25).size, ROCK_NONE) << "the near rock was not hit";
            EXPECT_NE(s.rockAt(26).size, ROCK_NONE) << "the first shot went to the far rock";
        } else {
            EXPECT_EQ(s.rockAt(26).size, ROCK_NONE) << "the first shot did not go to the far rock";
        }
        for (int f = 0; f < 200 && (s.rockAt(26).size != ROCK_NONE || s.rockAt(25).size != ROCK_NONE); f++)
            s.play();
        EXPECT_EQ(s.rockAt(26).size, ROCK_NONE) << "the far rock was not hit after";
        EXPECT_EQ(s.rockAt(25).size, ROCK_NONE) << "the near rock was not hit after";
    }
}

}  // namespace

namespace {

// Small rocks far off on one side: the ace thrusts toward them and fires from a ship that
// moves fast. Every shot hits in the frame the ace foresaw when it fired (or up to two
// frames sooner, the radius it counts being narrowed for what it is unsure of): the shot
// carries the ship's velocity, which left out would put it off by hundreds of iu over its
// flight.
TEST(AceScoring, ShotsFromAMovingShipHitWhenForeseen) {
    Scene s(0);
    const int32_t far = CENTRE_X + 3600;
    s.placeRock(26, ROCK_SMALL, far, CENTRE_Y + 2000, 6, -6);
    s.placeRock(25, ROCK_SMALL, far + 500, CENTRE_Y - 1800, -6, 6);
    s.placeRock(24, ROCK_SMALL, far - 400, CENTRE_Y + 2600, 6, 6);
    s.placeRock(23, ROCK_SMALL, far + 900, CENTRE_Y - 2500, -6, -6);
    s.placeRock(22, ROCK_SMALL, far - 200, CENTRE_Y, 7, 6);
    bool foreseen[400] = {};
    double fastest = 0.0;
    uint32_t hits = 0;
    for (int f = 0; f < 300 && s.rocksLeft() > 0; f++) {
        s.play();
        const uint32_t now = s.hits(HitKind::SmallRock);
        if (now != hits) {
            bool any = false;
            for (int k = f; k <= f + 2; k++) any |= foreseen[k];
            EXPECT_TRUE(any) << "a hit in frame " << f << " that no shot foresaw";
            hits = now;
        }
        const ace::Decision& d = s.ace().decision;
        if (d.fire && d.fireBody >= 0) {
            foreseen[f + d.fireHitAt] = true;
            const double vx = s.ship().vx / 256.0, vy = s.ship().vy / 256.0;
            fastest = std::max(fastest, std::sqrt(vx * vx + vy * vy));
        }
    }
    EXPECT_EQ(s.rocksLeft(), 0) << "not all were hit";
    EXPECT_EQ(s.shotsFired(), 5u);
    EXPECT_GE(fastest, 16.0) << "the ship hardly moved when it fired";
}

// Small rocks ahead of the ship, more than its four shots, and large ones behind it where
// the crowd is: while its shots fly and it waits with its heading on the next small rock,
// the ace thrusts toward that rock (the shot to come inherits the velocity), though the
// way to the crowd is the other way round; with keys acting late too, once the outlines
// have shown the latency.
TEST(AceScoring, TheShipThrustsTowardTheTargetItFaces) {
    for (const int delay : {0, 1}) {
        SCOPED_TRACE(delay);
        Scene s(0);
        const int32_t ahead[6][2] = {{2200, -300}, {2600, 200},  {3000, -100},
                                     {2400, 400},  {2800, -400}, {3200, 300}};
        for (int i = 0; i < 6; i++)
            s.placeRock(26 - i, ROCK_SMALL, CENTRE_X + ahead[i][0], CENTRE_Y + ahead[i][1], 6, 6);
        for (int i = 0; i < 3; i++)
            s.placeRock(10 + i, ROCK_LARGE, CENTRE_X - 2400, CENTRE_Y - 1200 + 1200 * i, -6, 6);
        constexpr int FACING = 2 * ace::TURN_STEP;  // heading units from the target: two turn steps
        int pushed = 0;
        for (int f = 0; f < 60; f++) {
            s.playLate(delay);
            int flying = 0;
            for (int k = 0; k < SHIP_SHOT_SLOTS; k++) flying += s.shipShot(k).active;
            const ace::Decision& d = s.ace().decision;
            const int off = static_cast<int8_t>(static_cast<uint8_t>(d.targetDir - d.heading));
            if (flying == 4 && d.aimed && std::abs(off) <= FACING && (s.ace().keys.keys & KEYBIT_THRUST)) pushed++;
        }
        EXPECT_EQ(s.world().heading.latency, delay + 1);
        EXPECT_GT(pushed, 0) << "no thrust while facing the target";
        EXPECT_GT(s.ship().vx, 0) << "the ship does not move toward the rocks ahead";
    }
}

// A saucer's shot comes along the line the ship points along, too near for a turn and
// then a thrust to clear it: the ace thrusts in the turn and stays in play, where it
// would have jumped; left alone, the ship is hit.
TEST(AceEscape, ASaucerShotAlongTheHeadingIsEscapedByThrustInTheTurn) {
    struct Case {
        uint8_t dir;   // the ship's heading: along the shot's line, or nearly
        int32_t away;  // the saucer's distance to the ship's left, iu
    };
    const Case cases[] = {{0, 2400}, {128, 2800}, {8, 2000}, {248, 2000}};
    for (const Case& c : cases) {
        for (const bool aceAtTheKeys : {false, true}) {
            SCOPED_TRACE(testing::Message() << "heading " << int(c.dir) << ", saucer " << c.away << " iu away, "
                                            << (aceAtTheKeys ? "the ace" : "no keys"));
            Scene s(c.dir);
            s.placeSaucer(SAUCER_SMALL, CENTRE_X - c.away, CENTRE_Y, 16, 0);
            for (int f = 0; f < 5; f++) s.play();
            const int hx = ace::shotHalfX(0);
            const acetest::Saucer u = s.saucer();
            s.launchSaucerShot(0, u.x + hx + hx / 2, u.y, hx + u.vx, 0);
            bool thrust = false, jump = false;
            for (int f = 0; f < 60 && s.ship().state == ShipState::Alive; f++) {
                if (!aceAtTheKeys) s.ace().keys.keys = KEYS_NEUTRAL;
                s.play();
                thrust |= (s.ace().keys.keys & KEYBIT_THRUST) != 0;
                jump |= (s.ace().keys.keys & KEYBIT_HYPERSPACE) != 0;
            }
            const uint32_t hit = s.shipsLostToSaucerShots();
            if (aceAtTheKeys) {
                EXPECT_TRUE(thrust);
                EXPECT_FALSE(jump);
                EXPECT_EQ(hit, 0u);
                EXPECT_EQ(s.ship().state, ShipState::Alive);
            } else {
                EXPECT_EQ(hit, 1u) << "the shot would not have hit";
            }
        }
    }
}

// A saucer shot comes down at the ship from close above, too near for any escape but
// hyperspace, just as a small rock ahead comes within a shot's reach. The game fires
// before it jumps, so the shot leaves in the frame of the jump and hits the rock while the
// ship is away; without it the rock would still be there when the ship comes back.
TEST(AceEscape, AShotLeavesInTheFrameOfTheJump) {
    Scene s(0);
    for (int f = 0; f < 5; f++) s.play();
    s.placeRock(26, ROCK_SMALL, CENTRE_X + 1200, CENTRE_Y, -6, 0);
    s.launchSaucerShot(0, CENTRE_X, CENTRE_Y + 800, 0, ace::shotHalfY(192));
    bool firedInTheJump = false, hitWhileAway = false;
    for (int f = 0; f < 40; f++) {
        const uint32_t before = s.hits(HitKind::SmallRock);
        s.play();
        const uint8_t k = s.ace().keys.keys;
        firedInTheJump |= (k & KEYBIT_HYPERSPACE) && (k & KEYBIT_FIRE);
        hitWhileAway |= s.hits(HitKind::SmallRock) > before && s.ship().state == ShipState::Hyperspace;
    }
    EXPECT_TRUE(firedInTheJump);
    EXPECT_TRUE(hitWhileAway);
    EXPECT_EQ(s.shipsLostToSaucerShots(), 0u);
}

// The wave's last rock, a small one, with the ship's shot on its way to it: the ship no
// longer makes for that rock, on its left, but turns toward the waiting place for the
// next wave, 150 screen units from both entry lines (x = 0, y = 0) on the ship's right.
// The last two small rocks of a wave, each a fifth of a turn from the ship's heading
// (east): one near on the right, one far on the left. The cheapest first is the near one,
// after which the far one's long flight comes at the end of the whole turn across; shot
// first, the far one's flight covers the turn back to the near one. So the first shot goes
// left, and the last hit comes sooner: the near one first has the last shot leave after
// both turns, some 40 frames in, and fly some 40 frames; the far one first hits about 55
// frames in, with the near one's shot landing before.
TEST(AceScoring, TheLastRocksAreShotInTheOrderThatEndsTheWaveSoonest) {
    Scene s(0);
    s.placeRock(26, ROCK_SMALL, CENTRE_X + 335, CENTRE_Y - 497, 6, 6);
    s.placeRock(25, ROCK_SMALL, CENTRE_X + 1677, CENTRE_Y + 2487, -6, -6);
    // The ace watches the rocks move for a few frames first: it knows their velocities
    // when the play starts.
    for (int k = 0; k < 4; k++) {
        s.moveRocks();
        s.show();
    }
    int f = 0;
    for (; f < 40 && s.shotsFired() == 0; f++) s.play();
    ASSERT_EQ(s.shotsFired(), 1u) << "no shot within 40 frames";
    EXPECT_GT(s.ship().dir, 0) << "the first shot went right";
    EXPECT_LT(s.ship().dir, 64) << "the first shot went right";
    for (; f < 200 && (s.rockAt(25).size != ROCK_NONE || s.rockAt(26).size != ROCK_NONE); f++) s.play();
    EXPECT_EQ(s.shotsFired(), 2u);
    EXPECT_LT(f, 68) << "the last hit came late";
}

// A wave's middle: a small rock a little right of the ship's heading (east), with more
// small ones beyond it on the right, and a medium rock a little further left. The small
// one is the cheaper to reach, but the medium one is far from every other rock: left for
// later it would be one of the wave's last, its fragments shot from far off. So the first
// shot goes left to the medium rock; with another rock just beyond it, it goes right.
TEST(AceScoring, AMediumRockFarFromTheOthersIsShotFirst) {
    for (const bool alone : {true, false}) {
        SCOPED_TRACE(alone);
        Scene s(0);
        s.placeRock(26, ROCK_SMALL, CENTRE_X + 1990, CENTRE_Y - 290, 6, 6);
        s.placeRock(25, ROCK_SMALL, CENTRE_X + 1700, CENTRE_Y - 1100, 6, 6);
        s.placeRock(24, ROCK_SMALL, CENTRE_X + 2100, CENTRE_Y - 1300, 6, 6);
        s.placeRock(23, ROCK_SMALL, CENTRE_X + 1500, CENTRE_Y - 1500, 6, 6);
        s.placeRock(22, ROCK_SMALL, CENTRE_X + 1900, CENTRE_Y - 1800, 6, 6);
        s.placeRock(21, ROCK_MEDIUM, CENTRE_X + 1850, CENTRE_Y + 760, 6, 6);
        if (!alone) s.placeRock(20, ROCK_SMALL, CENTRE_X + 2050, CENTRE_Y + 840, 6, 6);
        for (int k = 0; k < 4; k++) {
            s.moveRocks();
            s.show();
        }
        for (int f = 0; f < 40 && s.shotsFired() == 0; f++) s.play();
        ASSERT_EQ(s.shotsFired(), 1u) << "no shot within 40 frames";
        if (alone) {
            EXPECT_GT(s.ship().dir, 0) << "the first shot went right";
            EXPECT_LT(s.ship().dir, 64) << "the first shot went right";
        } else {
            EXPECT_GT(s.ship().dir, 192) << "the first shot went left";
        }
    }
}

// The wave's last rock, a small one a sixth of a turn to the left of the ship's heading
// (east), and a small saucer about as far to the right, which does not fire. With its
// bonus the saucer would be shot first; at a wave's end it waits: the rock is hit first
// and the saucer after it.
TEST(AceScoring, AtAWavesEndTheSaucerWaitsForTheLastRock) {
    Scene s(0);
    s.placeRock(26, ROCK_SMALL, CENTRE_X + 1200, CENTRE_Y + 1400, -6, 6);
    s.placeSaucer(SAUCER_SMALL, CENTRE_X + 900, CENTRE_Y - 1800, -16, 0);
    // The ace watches both move for a few frames first: it knows their velocities when
    // the play starts.
    for (int k = 0; k < 4; k++) {
        s.moveRocks();
        s.moveSaucer();
        s.show();
    }
    const auto rock = [&] { return s.hits(HitKind::SmallRock); };
    const auto saucer = [&] { return s.hits(HitKind::SmallSaucer); };
    int f = 0;
    for (; f < 150 && rock() + saucer() == 0; f++) s.play();
    ASSERT_EQ(rock() + saucer(), 1u) << "nothing was hit in 150 frames";
    EXPECT_EQ(rock(), 1u) << "the saucer was shot first";
    for (; f < 300 && saucer() == 0; f++) s.play();
    EXPECT_EQ(saucer(), 1u) << "the saucer was not shot down after the rock";
}

TEST(AcePosition, WithTheLastShotInFlightTheShipTurnsTowardTheWaitingPlace) {
    constexpr uint8_t LEFT = 128;
    Scene s(LEFT);
    s.placeRock(26, ROCK_SMALL, CENTRE_X - 2400, CENTRE_Y, -6, 6);
    int f = 0;
    for (; f < 150 && s.hits(HitKind::SmallRock) == 0; f++) s.play();
    ASSERT_EQ(s.hits(HitKind::SmallRock), 1u) << "the rock was not hit";
    // The waiting place nearest to the ship on each axis.
    constexpr int32_t WAIT = 150 * 8;
    auto nearest = [](int32_t at, int32_t period) {
        const int32_t a = WAIT, b = period - WAIT;
        return std::abs(ace::torusDx(a - at)) <= std::abs(ace::torusDx(b - at)) ? a : b;
    };
    const int32_t hx = nearest(s.ship().x, FIELD_WIDTH_IU), hy = nearest(s.ship().y, FIELD_HEIGHT_IU);
    ASSERT_GT(ace::torusDx(hx - s.ship().x), 0) << "the waiting place is not on the ship's right";
    const double toward = std::atan2(static_cast<double>(ace::torusDy(hy - s.ship().y)),
                                     static_cast<double>(ace::torusDx(hx - s.ship().x))) *
                          128.0 / PI;
    double off = static_cast<double>(s.ship().dir) - toward;
    off -= 256.0 * std::round(off / 256.0);
    EXPECT_LT(std::fabs(off), 48.0) << "heading " << static_cast<int>(s.ship().dir) << " after " << f
                                    << " frames, the waiting place at " << toward;
}

// The field just emptied, the ship at its waiting place 150 screen units from both entry
// lines: it stands still until the last frames before the next wave is due (164 frames
// after the last rock was seen), then thrusts toward the corner the wave enters around,
// gently, so that it is moving toward the new rocks when they come.
TEST(AcePosition, JustBeforeTheNextWaveTheShipMovesTowardTheEntryCorner) {
    constexpr int32_t WAIT = 150 * 8;
    Scene s(140);  // a little off the corner's heading (160): the turn pins the heading
    s.placeShip(WAIT, WAIT);
    s.placeRock(26, ROCK_SMALL, WAIT + 3200, WAIT + 2400, 6, 6);
    for (int k = 0; k < 4; k++) {
        s.moveRocks();
        s.show();
    }
    const uint32_t due = s.world().frame + 164;
    s.removeRock(26);
    int early = 0, leadIn = 0;
    while (s.world().frame < due) {
        s.play();
        if (!(s.ace().keys.keys & KEYBIT_THRUST)) continue;
        (due - s.world().frame > 20 ? early : leadIn)++;
    }
    EXPECT_EQ(early, 0) << "thrust long before the wave";
    EXPECT_GT(leadIn, 0) << "no thrust before the wave";
    const double vx = s.ship().vx / 256.0, vy = s.ship().vy / 256.0;
    EXPECT_LT(vx, 0.0) << "not moving toward the corner";
    EXPECT_LT(vy, 0.0) << "not moving toward the corner";
    const double speed = std::sqrt(vx * vx + vy * vy);
    EXPECT_GT(speed, 4.0);
    EXPECT_LT(speed, 12.0) << "the ship runs at the entry lines";
}

}  // namespace

namespace {

// A large rock ahead and to the side, and a small one far behind the ship. The first shot
// goes at the large rock; a shot on along the same heading would pass its fragments by,
// and the small rock is half a turn away. The ship turns toward where the fragments will
// be instead, and its shots are there when they come: both are hit within the frames just
// after the split.
TEST(AceScoring, TheShipTurnsTowardFragmentsToCome) {
    struct Case {
        int32_t dx, dy;  // the large rock from the ship, iu
        int vx, vy;
    };
    const Case cases[] = {{2000, 800, -6, 6}, {2000, -800, -6, -6}, {1800, 900, -6, 6}};
    constexpr uint32_t JUST_AFTER = 8;  // frames after the split
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "large rock at " << c.dx << ", " << c.dy);
        Scene s(0);
        s.placeRock(26, ROCK_LARGE, CENTRE_X + c.dx, CENTRE_Y + c.dy, c.vx, c.vy);
        s.placeRock(25, ROCK_SMALL, CENTRE_X - 2600, CENTRE_Y - 600, 6, 6);
        int into = 0;  // shots fired before the split at no rock the ace can see
        uint32_t split = 0;
        for (uint32_t f = 1; f <= 80 && s.hits(HitKind::MediumRock) < 2; f++) {
            s.play();
            const ace::Decision& d = s.ace().decision;
            if (split == 0 && d.fire && d.fireBody < 0) into++;
            if (split == 0 && s.hits(HitKind::LargeRock) > 0) split = f;
            if (split > 0 && f > split + JUST_AFTER) break;
        }
        ASSERT_GT(split, 0u) << "the large rock was not hit";
        EXPECT_GE(into, 2) << "too few shots into the fragments before the split";
        EXPECT_EQ(s.hits(HitKind::MediumRock), 2u) << "the fragments were not hit just after the split";
    }
}

}  // namespace

namespace {

// A saucer seen to change its vertical speed shows the game's re-choice frames: from then
// on a shot is counted to meet it surely only until the next re-choice frame and the few
// frames after it in which even the largest change (twice its speed) keeps it within its
// radius of the line it was on (one frame for the small saucer, two for the large one).
TEST(AceScoring, TheSaucersSureCourseEndsAtItsNextReChoice) {
    struct Case {
        uint8_t kind;
        int32_t slack;
    };
    for (const Case c : {Case{SAUCER_SMALL, 1}, Case{SAUCER_LARGE, 2}}) {
        SCOPED_TRACE(testing::Message() << "saucer kind " << int(c.kind));
        Scene s(0);
        s.placeSaucer(c.kind, CENTRE_X + 3000, CENTRE_Y + 1000, -16, 0);
        const auto step = [&] {
            s.moveSaucer();
            s.show();
        };
        for (int f = 0; f < 6; f++) step();
        ASSERT_EQ(s.ace().world.clock.turnPhase, -1) << "no change seen yet";
        ASSERT_EQ(s.ace().planner.bodies[0].aimUntil, ace::NEVER);
        s.steerSaucer(s.saucer().vx, 16);
        for (int k = 0; k < 40; k++) {
            step();
            const ace::Body& b = s.ace().planner.bodies[0];
            ASSERT_EQ(b.kind, ace::BODY_SAUCER);
            // The change frame itself is a re-choice frame: the next is a whole period on.
            EXPECT_EQ(b.aimUntil, ace::SAUCER_TURN_FRAMES - k - 1 + c.slack)
                << "frame " << k << " after the change";
        }
    }
}

}  // namespace

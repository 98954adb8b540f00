// The simulator's display lists read back by the bot's own interpreter: rocks with shape
// and scale, the saucer, shots, the ship's direction within the outline's quantisation,
// nothing mistaken for a ship, and the 1024-byte limit at the most objects.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "screen/vector_list.h"
#include "sim/display_list.h"
#include "sim/field.h"

using namespace sim;
using simtest::emptyField;
using simtest::putRock;
using simtest::putShot;

namespace {

// A list as drawn and as read back. The RAM starts without set contents, so the only thing that
// can be read from it is what the simulator wrote; the record starts zeroed.
struct Frame {
    uint8_t ram[VECTOR_RAM_BYTES];
    GameState seen{};
    int words = 0;
};

// The word count runs from the opening jump up to and including the HALT, so the last word of the
// list is at words - 1.
Frame draw(const Game& g) {
    Frame f;
    f.words = writeDisplayList(g, f.ram);
    parseVectorList(f.seen, f.ram);
    return f;
}

// Words are stored low byte first. The index counts words, not bytes, and must stay below
// VECTOR_RAM_BYTES / 2.
int word(const Frame& f, int i) { return f.ram[2 * i] | (f.ram[2 * i + 1] << 8); }

// Angle of a vector in direction units, 0..256.
double directionUnits(int dx, int dy) {
    // A half turn is 128 units, and atan2 gives negative angles below the x axis, which are moved
    // up by a full turn: straight down is -64 and becomes 192.
    double a = std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 128.0 / PI;
    return a < 0.0 ? a + 256.0 : a;
}

double unitsApart(double a, double b) {
    // The shorter way round the circle. For 255 and 1 the sum is 638, the remainder 126 and the
    // result -2, so they are 2 apart, not 254. The 384 is a half turn plus a full one, which keeps
    // the argument of fmod positive for angles from 0 to 256.
    double d = std::fmod(a - b + 384.0, 256.0) - 128.0;
    return std::fabs(d);
}

// A field with everything the list can hold.
Game crowded() {
    Game g = emptyField();
    for (int s = 0; s < ROCK_SLOTS; s++)
        putRock(g, s, static_cast<uint8_t>(1 + s % 3), 300 * s, 200 * s, 6, 6, s % 4);
    for (int i = 0; i < SHIP_SHOT_SLOTS; i++) putShot(g.shipShots[i], 500 + 1000 * i, 5000, 60, 0, 18 - i);
    for (int i = 0; i < SAUCER_SHOT_SLOTS; i++) putShot(g.saucerShots[i], 700 + 1000 * i, 5500, -60, 0, 9 + i);
    g.saucer.kind = SAUCER_SMALL;
    g.saucer.x = 6000;
    g.saucer.y = 4000;
    g.ship.thrusting = 1;
    g.frameCounter = 4;  // the flame shows
    g.lives = 255;
    // Five digits without a leading blank, as high as a score in tens can go before the display
    // wraps at 100000.
    g.score = 99990;
    g.highScore = 99990;
    return g;
}

}  // namespace

TEST(DisplayList, EveryRockIsFoundWithItsShapeAndScaleInSlotOrder) {
    Game g = emptyField();
    const int sizes[3] = {ROCK_LARGE, ROCK_MEDIUM, ROCK_SMALL};
    const int scales[3] = {0, 15, 14};
    std::vector<int> slots;
    for (int i = 0; i < 12; i++) {
        // Odd slots only, so the empty ones between them must be skipped without leaving a gap in
        // what is read. Twelve rocks, with the size cycling by 3 and the shape by 4, cover each
        // combination once.
        const int slot = 2 * i + 1;
        putRock(g, slot, static_cast<uint8_t>(sizes[i % 3]), 41 * i * 16, 8 * (100 + 50 * i), 6, 6, i % 4);
        slots.push_back(slot);
    }
    const Frame f = draw(g);
    ASSERT_EQ(f.seen.asteroidCount, 12);
    for (int k = 0; k < 12; k++) {
        // The first rock read is the last one placed: k = 0 is slot 23, where i is 11, so type 4
        // and scale factor 14 are expected.
        const int slot = slots[11 - k];  // drawn from the highest slot down
        const int i = (slot - 1) / 2;
        const Asteroid& a = f.seen.asteroids[k];
        SCOPED_TRACE("slot " + std::to_string(slot));
        EXPECT_EQ(a.type, i % 4 + 1);
        EXPECT_EQ(a.sf, scales[i % 3]);
        EXPECT_EQ(a.x, screenX(g.rocks[slot].x));
        EXPECT_EQ(a.y, screenY(g.rocks[slot].y));
    }
}

TEST(DisplayList, SaucerByKindAndEveryShot) {
    for (const auto& kind : {std::make_pair(SAUCER_LARGE, 15), std::make_pair(SAUCER_SMALL, 14)}) {
        Game g = emptyField();
        g.saucer.kind = kind.first;
        g.saucer.x = 8000;
        g.saucer.y = 6000;
        // Shot timers of every phase: the scale of a shot's LABS cycles with them.
        for (int i = 0; i < SHIP_SHOT_SLOTS; i++) putShot(g.shipShots[i], 100 * i, 50 * i, 10, 10, 4 + i);
        // The saucer's shots lie close together, 8 units apart, which is a single step on the
        // screen.
        for (int i = 0; i < SAUCER_SHOT_SLOTS; i++) putShot(g.saucerShots[i], 3000 + 8 * i, 8, 10, 10, 17 - i);
        const Frame f = draw(g);
        EXPECT_EQ(f.seen.ufoPresent, 1);
        EXPECT_EQ(f.seen.ufoSf, kind.second);
        EXPECT_EQ(f.seen.ufoX, 1000);
        // Field units are eighths of a screen unit, and y is shifted up by 128 on the screen: 6000
        // becomes 878, while x has no shift and 8000 becomes 1000.
        EXPECT_EQ(f.seen.ufoY, 6000 / 8 + 128);
        EXPECT_EQ(f.seen.asteroidCount, 0) << "the saucer is no asteroid";
        ASSERT_EQ(f.seen.shotCount, 6);
        // The order of drawing: the ship's shots from the highest slot down, then the saucer's
        // likewise. The record keeps the order in which the dots come.
        const sim::Shot* order[6] = {&g.shipShots[3], &g.shipShots[2],   &g.shipShots[1],
                                     &g.shipShots[0], &g.saucerShots[1], &g.saucerShots[0]};
        for (int k = 0; k < 6; k++) {
            EXPECT_EQ(f.seen.shots[k].x, screenX(order[k]->x)) << k;
            EXPECT_EQ(f.seen.shots[k].y, screenY(order[k]->y)) << k;
        }
        EXPECT_EQ(f.seen.shipPresent, 1) << "the ship after shots and saucer";
    }
}

TEST(DisplayList, ShipDirectionLiesWithinTheOutlinesQuantisation) {
    // The stored outlines' direction vectors, first quadrant, in raw stroke units.
    const int stored[17][2] = {{1536, 0},   {1528, 152}, {1504, 296},  {1472, 440}, {1416, 584}, {1360, 720},
                               {1280, 856}, {1192, 976}, {1088, 1088}, {976, 1192}, {856, 1280}, {720, 1360},
                               {584, 1416}, {440, 1472}, {296, 1504},  {152, 1528}, {0, 1536}};
    std::set<std::pair<int, int>> outlines;
    for (int dir = 0; dir < 256; dir++) {
        SCOPED_TRACE("dir " + std::to_string(dir));
        // In the crowded field a dot or another vector taken for a stroke would give a wrong
        // direction, which an empty field could not show.
        Game g = crowded();  // shots and the saucer come first in the list
        g.ship.dir = static_cast<uint8_t>(dir);
        g.ship.x = 37 * dir * 8 % FIELD_WIDTH_IU;
        g.ship.y = 23 * dir * 8 % FIELD_HEIGHT_IU;
        const Frame f = draw(g);
        ASSERT_EQ(f.seen.shipPresent, 1);
        EXPECT_EQ(f.seen.shipX, screenX(g.ship.x));
        EXPECT_EQ(f.seen.shipY, screenY(g.ship.y));
        const int dx = f.seen.shipDx, dy = f.seen.shipDy;
        outlines.insert({dx, dy});
        const double length = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
        // The outlines are stored rounded, so their lengths differ a little: 1416,584 is about
        // 1531.7 long and 1192,976 about 1540.6.
        EXPECT_GE(length, 1531.0);
        EXPECT_LE(length, 1542.0);
        // Shown as the heading moved to a multiple of 4 toward the x axis, to 0.17 units.
        const double shown = directionUnits(dx, dy);
        EXPECT_LE(unitsApart(shown, displayedDirection(static_cast<uint8_t>(dir))), 0.17);
        // Rounding to a multiple of 4 in one direction shifts the heading by at most 3 units, and
        // the outline's own error of 0.17 comes on top. Heading 65 is shown as 68, for example.
        EXPECT_LE(unitsApart(shown, dir), 3.17);
        // The distance to the nearer end of the x axis, at 0 or 128. Heading 67 is 61 away from it
        // and is shown as 68, which is 60 away; rounding to the nearest or always downwards would
        // break this for some headings.
        const int axisDistance = std::min({dir % 128, 128 - dir % 128});
        const int shownAxisDistance = std::min({displayedDirection(static_cast<uint8_t>(dir)) % 128,
                                                128 - displayedDirection(static_cast<uint8_t>(dir)) % 128});
        EXPECT_LE(shownAxisDistance, axisDistance) << "rounded toward the x axis";
        // The table covers one quarter in steps of 4, so only these 17 headings have an entry of
        // their own. The other quarters are held by the length and angle checks above.
        if (dir <= 64 && dir % 4 == 0) {
            EXPECT_EQ(dx, stored[dir / 4][0]);
            EXPECT_EQ(dy, stored[dir / 4][1]);
        }
    }
    // 256 headings in groups of four: two outlines falling together, or one group splitting, would
    // change the number of distinct vectors.
    EXPECT_EQ(outlines.size(), 64u) << "64 orientations shown";
}

TEST(DisplayList, NothingElseLooksLikeTheShipARockOrAShot) {
    // Ship debris, rock and saucer shrapnel at every stage, and the game's texts.
    for (int t = 0; t < SHIP_EXPLOSION_FRAMES; t++) {
        Game g = emptyField();
        // The two phases take turns so that their texts are drawn along with the debris at
        // different stages.
        g.phase = t % 2 ? Phase::GameOver : Phase::StartDelay;
        g.ship.state = ShipState::Exploding;
        g.ship.timer = SHIP_EXPLOSION_FRAMES - t;
        for (int s = 0; s < ROCK_SLOTS; s++) {
            // The slot number shifts the timer, so one frame shows the shrapnel at several stages.
            // The remainder keeps the value between 1 and ROCK_EXPLOSION_FRAMES, as 0 would mean
            // no explosion.
            g.rocks[s].explodeTimer = static_cast<uint8_t>(1 + (t + s) % ROCK_EXPLOSION_FRAMES);
            g.rocks[s].x = 300 * s;
            g.rocks[s].y = 220 * s;
        }
        g.saucer.explodeTimer = static_cast<uint8_t>(1 + t % ROCK_EXPLOSION_FRAMES);
        const Frame f = draw(g);
        ASSERT_EQ(f.seen.shipPresent, 0) << "frame " << t;
        ASSERT_EQ(f.seen.asteroidCount, 0) << "frame " << t;
        ASSERT_EQ(f.seen.shotCount, 0) << "frame " << t;
        ASSERT_EQ(f.seen.ufoPresent, 0) << "frame " << t;
    }
}

TEST(DisplayList, TheMostObjectsFitIn1024BytesEndingWithHalt) {
    Game g = crowded();
    const Frame f = draw(g);
    EXPECT_LE(f.words, LIST_WORDS);
    // Fitting is not enough: a list that was cut off would have no HALT at its end, and the bot
    // would read on into whatever follows.
    EXPECT_EQ(word(f, f.words - 1), 0xB0B0);
    EXPECT_EQ(f.seen.asteroidCount, ROCK_SLOTS);
    EXPECT_EQ(f.seen.shotCount, 6);
    EXPECT_EQ(f.seen.ufoPresent, 1);
    EXPECT_EQ(f.seen.shipPresent, 1);

    // The same with every rock slot showing shrapnel and the ship's debris.
    Game wreck = crowded();
    wreck.ship.state = ShipState::Exploding;
    wreck.ship.timer = SHIP_EXPLOSION_FRAMES;
    for (Rock& r : wreck.rocks) {
        // The size has to go as well, so that the slot counts as a wreck and not as a live rock.
        // Shots, saucer and score stay as crowded() set them.
        r.size = ROCK_NONE;
        r.explodeTimer = 1;
    }
    const Frame w = draw(wreck);
    EXPECT_LE(w.words, LIST_WORDS);
    EXPECT_EQ(word(w, w.words - 1), 0xB0B0);
}

TEST(DisplayList, JumpAlternatesBetweenTheTwoBuffers) {
    Game g;
    startRun(g, GameConfig{});
    uint8_t ram[VECTOR_RAM_BYTES];
    uint8_t previous = 0;
    for (int i = 0; i < 300; i++) {
        stepGame(g, 0, ram);
        ASSERT_TRUE(ram[1] == 0xE0 || ram[1] == 0xE2);
        // The first frame has no predecessor, so only its value is checked, not the change.
        if (i > 0) {
            ASSERT_NE(ram[1], previous) << "frame " << i;
        }
        previous = ram[1];
    }
}

TEST(DisplayList, AHitShowsFromTheNextFrameOn) {
    Game g = emptyField();
    putRock(g, 20, ROCK_LARGE, 1000, 1000, 6, 6, 2);
    // Rock and shot share position and velocity, so they still overlap after the move within the
    // step, and the hit falls in the first frame.
    putShot(g.shipShots[3], 1000, 1000, 6, 6);
    uint8_t ram[VECTOR_RAM_BYTES];
    GameState seen{};
    stepGame(g, 0, ram);
    parseVectorList(seen, ram);
    EXPECT_EQ(seen.asteroidCount, 1) << "the frame of the hit still shows the rock";
    EXPECT_EQ(seen.asteroids[0].sf, 0);
    EXPECT_EQ(seen.shotCount, 1);
    // The second step draws what the first one's collision left: a large rock at scale factor 0
    // has become two medium ones at 15, and the shot is used up.
    stepGame(g, 0, ram);
    parseVectorList(seen, ram);
    ASSERT_EQ(seen.asteroidCount, 2) << "two fragments; the shrapnel is no asteroid";
    EXPECT_EQ(seen.asteroids[0].sf, 15);
    EXPECT_EQ(seen.asteroids[1].sf, 15);
    EXPECT_EQ(seen.shotCount, 0);
}

TEST(DisplayList, ScoreDigitsAndReserveShips) {
    struct Case {
        uint32_t score;
        int lives;
        std::vector<int> digits;
    };
    // Digits are subroutine calls, so the expected values are the addresses of the characters.
    // Leading zeros become blanks except in the last two places, which is why a score of 0 reads
    // "00".
    const int space = 0xB2C, zero = 0xADD;
    const Case cases[] = {
        {0, 3, {space, space, space, zero, zero}},
        {12340, 1, {0xB2E, 0xB32, 0xB3A, 0xB41, zero}},
        {100050, 0, {space, space, space, 0xB48, zero}},  // shown modulo 100000
    };
    for (const Case& c : cases) {
        Game g = emptyField();
        g.score = c.score;
        g.lives = c.lives;
        const Frame f = draw(g);
        int scoreAt = -1, icons = 0;
        for (int i = 1; i + 1 < f.words; i++) {
            // The score is found by its LABS at 100,876, y in the first word and x in the low ten
            // bits of the second. The digits begin four words on, after the LABS and two more
            // words.
            if (word(f, i) == (0xA000 | 876) && (word(f, i + 1) & 0x3FF) == 100) scoreAt = i + 4;
            if (word(f, i) == (0xC000 | RESERVE_SHIP_ICON)) icons++;
        }
        ASSERT_GT(scoreAt, 0) << c.score;
        for (int k = 0; k < 5; k++)
            EXPECT_EQ(word(f, scoreAt + k) & 0xFFF, c.digits[k]) << c.score << " digit " << k;
        EXPECT_EQ(icons, c.lives);
    }
}

// The arcade writes the score after the collisions: the frame of a hit shows its points,
// and the frame that crosses 10 000 shows the extra ship, while the hit rock itself is
// still drawn at its new position.
TEST(DisplayList, TheFrameOfAHitShowsItsPoints) {
    Game g = emptyField();
    g.score = 9950;
    g.lives = 2;
    // A small rock is worth 100 here, which takes the score from 9950 past 10 000 to 10050. The
    // shot again moves along with the rock, so that the hit comes in this very step.
    putRock(g, 10, ROCK_SMALL, 1000, 1000, 7, -9);
    putShot(g.shipShots[3], 1000, 1000, 7, -9);
    Frame f;
    // The step writes straight into the RAM and f.words stays 0, so the search below is bounded by
    // the size of the RAM instead.
    stepGame(g, 0, f.ram);
    parseVectorList(f.seen, f.ram);
    ASSERT_EQ(g.score, 10050u);
    EXPECT_EQ(f.seen.asteroidCount, 1) << "the rock is drawn before it is hit";
    int scoreAt = -1, icons = 0;
    for (int i = 1; i + 1 < VECTOR_RAM_BYTES / 2; i++) {
        if (word(f, i) == (0xA000 | 876) && (word(f, i + 1) & 0x3FF) == 100) scoreAt = i + 4;
        if (word(f, i) == (0xC000 | RESERVE_SHIP_ICON)) icons++;
    }
    ASSERT_GT(scoreAt, 0);
    // The zeros after the leading 1 are drawn as zeros, unlike the blanks of a shorter score.
    const int digits[5] = {0xB2E, 0xADD, 0xADD, 0xB48, 0xADD};  // "10050"
    for (int k = 0; k < 5; k++) EXPECT_EQ(word(f, scoreAt + k) & 0xFFF, digits[k]) << "digit " << k;
    // The two ships in reserve plus the one just earned, drawn in the same frame as the points.
    EXPECT_EQ(icons, 3);
}

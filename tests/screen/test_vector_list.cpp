// The display-list walk: what it finds in a list, and what it leaves alone in the record.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "screen/naive_decoder.h"
#include "screen/record_check.h"
#include "screen/vector_list.h"
#include "tools/list_builder.h"

namespace {

using naive::Picture;

// The list in a heap block of exactly 1024 bytes, so that a read past its end is caught
// by the address sanitizer build.
std::vector<uint8_t> ramOf(const ListBuilder& list) {
    // The copy starts at the builder's first byte and takes VECTOR_RAM_BYTES whatever the list's
    // length, so words after a short list are in the block too and the walk meets them if nothing
    // stops it.
    return std::vector<uint8_t>(list.bytes(), list.bytes() + VECTOR_RAM_BYTES);
}

// One row of the table. The builder is a plain function pointer, so each lambda must stay without
// captures, and the list is built only when the row runs. The name goes into the failure trace, as
// all rows share one loop.
struct ListCase {
    const char* name;
    ListBuilder (*build)();
    Picture expected;
};

// clang-format off
const ListCase LIST_CASES[] = {
    // Acceptance: only the high byte of the first word counts.
    {"0xE0 accepted, any low byte", [] { return ListBuilder(0xE0FF).labs(512, 300, 0).jsrl(0x8F3).halt(); },
     Picture().withAsteroid(512, 300, 1, 0)},
    {"0xE2 accepted, any low byte", [] { return ListBuilder(0xE2A7).labs(512, 300, 0).jsrl(0x8F3).halt(); },
     Picture().withAsteroid(512, 300, 1, 0)},
    {"0xE1 rejected though well formed",
     [] {
         // Everything the walk can find is in this list: two rocks or saucers, a full stroke pair
         // and a dot. An empty result therefore shows that the first word alone turned the list
         // down, not that there was nothing to see.
         return ListBuilder(0xE101).labs(100, 200, 15).jsrl(0x929).labs(512, 300, 14).shipStroke(5, -3)
             .shipStroke(-2, 4).labs(7, 8, 0).jsrl(0x8F3).dot().halt();
     },
     Picture()},
    {"0xA0 rejected though well formed",
     [] { return ListBuilder(0xA000).labs(512, 300, 0).jsrl(0x8F3).jsrl(0x929).dot().halt(); }, Picture()},
    {"0xE3 rejected", [] { return ListBuilder(0xE301).labs(512, 300, 0).jsrl(0x8F3).halt(); }, Picture()},

    // Position and scale factor: set by LABS alone.
    {"LABS then a shape", [] { return ListBuilder().labs(512, 300, 0).jsrl(SHAPE_ASTEROID_1).halt(); },
     Picture().withAsteroid(512, 300, 1, 0)},
    {"one LABS, two shapes at the same place",
     [] { return ListBuilder().labs(40, 50, 15).jsrl(SHAPE_ASTEROID_2).jsrl(SHAPE_ASTEROID_4).halt(); },
     Picture().withAsteroid(40, 50, 2, 15).withAsteroid(40, 50, 4, 15)},
    {"each shape address gives its type",
     [] {
         // The four addresses are written out as numbers here, so a changed SHAPE_ASTEROID
         // constant shows up against them. The scale factors 0, 15, 14 and 5 show that the value
         // is passed on as it stands, even one that is not an object size.
         return ListBuilder().labs(1, 2, 0).jsrl(0x8F3).labs(3, 4, 15).jsrl(0x8FF).labs(5, 6, 14).jsrl(0x90D)
             .labs(1023, 1023, 5).jsrl(0x91A).halt();
     },
     Picture().withAsteroid(1, 2, 1, 0).withAsteroid(3, 4, 2, 15).withAsteroid(5, 6, 3, 14)
         .withAsteroid(1023, 1023, 4, 5)},
    {"objects before any LABS sit at 0,0 with sf 0",
     [] { return ListBuilder().jsrl(SHAPE_ASTEROID_2).dot().jsrl(SHAPE_UFO).halt(); },
     Picture().withAsteroid(0, 0, 2, 0).withShot(0, 0).withUfo(0, 0, 0)},
    {"VCTR, SVEC and JSRL do not move the position",
     [] {
         // Adding the first vector to the LABS position would put the rock at 400,0 instead of
         // 100,200. The beam does move in the machine, but the record takes an object's place from
         // the last LABS.
         return ListBuilder().labs(100, 200, 15).vctr(300, -200, 5, 9).svec(0x3FF).jsrl(0x123)
             .vctr(-1023, 1023, 0, 0).jsrl(SHAPE_ASTEROID_3).halt();
     },
     Picture().withAsteroid(100, 200, 3, 15)},
    {"LABS ignores bits 10 and 11",
     [] { return ListBuilder().word(0xAC00 | 300).word(0xEC00 | 512).jsrl(SHAPE_ASTEROID_4).halt(); },
     Picture().withAsteroid(512, 300, 4, 14)},
    {"LABS second word that reads like HALT",
     [] { return ListBuilder().word(0xA000 | 40).word(0xB0B0).jsrl(SHAPE_ASTEROID_1).halt(); },
     Picture().withAsteroid(0xB0, 40, 1, 11)},
    {"VCTR second word that reads like a shape call",
     [] { return ListBuilder().labs(1, 2, 0).word(0x3000).word(0xC8F3).jsrl(SHAPE_ASTEROID_2).halt(); },
     Picture().withAsteroid(1, 2, 2, 0)},
    {"unlisted addresses and SVEC step one word",
     [] {
         // 0x8F4 is one above the first rock's address and 0x928 one below the saucer's, so only
         // exact addresses count. Each SVEC stands right before a shape call: a walk that stepped
         // two words over SVEC would swallow the saucer and the rock.
         return ListBuilder().labs(9, 8, 14).jsrl(0x8F4).jsrl(0x928).jsrl(0x880).jsrl(0xB2E).svec(0xB00)
             .jsrl(SHAPE_UFO).svec(0xD00).jsrl(SHAPE_ASTEROID_3).halt();
     },
     Picture().withUfo(9, 8, 14).withAsteroid(9, 8, 3, 14)},
    {"the last UFO counts",
     [] { return ListBuilder().labs(100, 200, 15).jsrl(SHAPE_UFO).labs(300, 400, 14).jsrl(SHAPE_UFO).halt(); },
     Picture().withUfo(300, 400, 14)},

    // Ship: the first two adjacent outline strokes among the long vectors.
    {"two strokes", [] { return ListBuilder().labs(512, 300, 14).shipStroke(5, -3).shipStroke(-2, 4).halt(); },
     Picture().withShip(512, 300, 7, -7)},
    {"outline as the game draws it",
     [] {
         // The ship's direction is the first stroke minus the second: 768 - (-768) = 1536 and -256
         // - (-256) = 0. The vector at brightness 12 just before them has opcode 5, so it is no
         // stroke and does not pair with the first one.
         return ListBuilder().labs(480, 410, 14).vctr(0, 0, 0, 9).vctr(-768, -512, 0, 4).svec(0x0C0)
             .vctr(-512, 512, 12, 5).shipStroke(768, -256).shipStroke(-768, -256).svec(0x1C1).halt();
     },
     Picture().withShip(480, 410, 1536, 0)},
    {"LABS between the strokes",
     [] { return ListBuilder().labs(10, 20, 14).shipStroke(5, -3).labs(600, 700, 0).shipStroke(-2, 4).halt(); },
     Picture().withShip(600, 700, 7, -7)},
    {"JSRL and SVEC between the strokes keep the pair",
     [] {
         // Only long vectors take part in the adjacency rule. The rock call and the short vector
         // lie between the strokes but leave the pending stroke in place, giving 5 - (-2) = 7 and
         // -3 - 4 = -7.
         return ListBuilder().labs(30, 40, 0).shipStroke(5, -3).jsrl(SHAPE_ASTEROID_1).svec(0x5A5)
             .shipStroke(-2, 4).halt();
     },
     Picture().withAsteroid(30, 40, 1, 0).withShip(30, 40, 7, -7)},
    {"stroke, other VCTR, stroke, stroke",
     [] {
         // The vector with opcode 5 drops the pending 1,1, so the pair is 10,20 and 4,-6, giving
         // 6,26. Keeping the old stroke would give 1 - 10 = -9 and 1 - 20 = -19.
         return ListBuilder().labs(50, 60, 14).shipStroke(1, 1).vctr(3, 3, 12, 5).shipStroke(10, 20)
             .shipStroke(4, -6).halt();
     },
     Picture().withShip(50, 60, 6, 26)},
    {"strokes after the ship change nothing",
     [] {
         // The first pair fixes both place and direction. Taking the later pair instead would move
         // the ship to 70,80 and give 18,18.
         return ListBuilder().labs(50, 60, 14).shipStroke(5, -3).shipStroke(-2, 4).labs(70, 80, 14)
             .shipStroke(9, 9).shipStroke(-9, -9).halt();
     },
     Picture().withShip(50, 60, 7, -7)},
    {"dx 0 is no stroke and breaks a pair",
     [] {
         // With dx 0 the middle vector fails the stroke test although its opcode and brightness
         // fit. It also clears the pending 5,-3, so the ship comes from -2,4 and 1,1: -3,3. Merely
         // skipping it would have given 7,-7.
         return ListBuilder().labs(5, 6, 14).shipStroke(5, -3).vctr(0, 7, 12, 6).shipStroke(-2, 4)
             .shipStroke(1, 1).halt();
     },
     Picture().withShip(5, 6, -3, 3)},
    {"dy 0 is no stroke and breaks a pair",
     [] {
         // The same rule for the other axis: both offsets must be nonzero, so a test of dx alone
         // would pass the row above and fail here.
         return ListBuilder().labs(5, 6, 14).shipStroke(5, -3).vctr(7, 0, 12, 6).shipStroke(-2, 4)
             .shipStroke(1, 1).halt();
     },
     Picture().withShip(5, 6, -3, 3)},
    {"a sign bit on a zero offset still gives 0",
     [] {
         // The second word has brightness 12 and bit 10, the sign, over a magnitude of 0. Minus
         // zero is still zero, so this is no stroke; it parts the two real ones and no pair is
         // left. Testing the raw bits instead of the decoded offset would find a ship.
         return ListBuilder().labs(5, 6, 14).shipStroke(5, -3).word(0x6000 | 6).word(0xC000 | 0x400)
             .shipStroke(-2, 4).halt();
     },
     Picture()},
    {"opcode 7 or brightness 11 is no stroke",
     [] {
         // Real strokes alternate with near misses, one wrong in opcode and one in brightness. If
         // either condition were dropped from the stroke test, two neighbours would pair up and a
         // ship would appear.
         return ListBuilder().labs(5, 6, 14).shipStroke(5, -3).vctr(-2, 4, 12, 7).shipStroke(5, -3)
             .vctr(-2, 4, 11, 6).halt();
     },
     Picture()},
    {"bit 11 of stroke words is ignored",
     [] {
         // Decoded by hand: 0x6800 | 0x400 | 3 is opcode 6 with the sign bit and magnitude 3, so
         // dy is -3, and 0xC800 | 5 is brightness 12 with dx 5. Reading bit 11 as part of the
         // magnitude would add 2048 to both.
         return ListBuilder().labs(5, 6, 14).word(0x6800 | 0x400 | 3).word(0xC800 | 5).shipStroke(-2, 4).halt();
     },
     Picture().withShip(5, 6, 7, -7)},
    {"a dot between strokes is a shot and breaks the pair",
     [] { return ListBuilder().labs(5, 6, 14).shipStroke(5, -3).dot().shipStroke(-2, 4).halt(); },
     Picture().withShot(5, 6)},

    // Shots: zero-length dots at brightness 15, any opcode.
    {"dot with sign bits set at brightness 15",
     [] { return ListBuilder().labs(200, 100, 0).vctr(0, 0, 15, 7, true).halt(); }, Picture().withShot(200, 100)},
    {"dot with sign bits set at brightness 14",
     [] { return ListBuilder().labs(200, 100, 0).vctr(0, 0, 14, 7, true).halt(); }, Picture()},
    {"the opcode of a dot plays no part",
     [] {
         // The third dot has opcode 6, the one strokes use, and is still a shot: brightness 15 and
         // two zero offsets decide.
         return ListBuilder().labs(1, 1, 0).vctr(0, 0, 15, 0).labs(2, 2, 14).vctr(0, 0, 15, 9).labs(3, 3, 15)
             .vctr(0, 0, 15, 6).halt();
     },
     Picture().withShot(1, 1).withShot(2, 2).withShot(3, 3)},
    {"a bright vector of length 1 is no shot",
     [] { return ListBuilder().labs(1, 1, 0).vctr(1, 0, 15, 7).vctr(0, -1, 15, 7).halt(); }, Picture()},
    {"bit 11 of dot words is ignored", [] { return ListBuilder().labs(4, 5, 0).word(0x7800).word(0xF800).halt(); },
     Picture().withShot(4, 5)},

    // Stops: nothing after HALT, RTSL or JMPL is read.
    {"HALT stops",
     [] {
         // What follows the HALT holds one of every kind of object, so reading even a little too
         // far changes the expected picture.
         return ListBuilder().labs(1, 2, 0).jsrl(SHAPE_ASTEROID_1).halt().labs(3, 4, 0).jsrl(SHAPE_ASTEROID_2)
             .jsrl(SHAPE_UFO).dot().shipStroke(5, -3).shipStroke(-2, 4);
     },
     Picture().withAsteroid(1, 2, 1, 0)},
    {"HALT as the game writes it",
     [] { return ListBuilder().labs(1, 2, 0).dot().word(0xB0B0).dot().jsrl(SHAPE_ASTEROID_1); },
     Picture().withShot(1, 2)},
    {"RTSL stops",
     [] {
         return ListBuilder().labs(1, 2, 0).jsrl(SHAPE_ASTEROID_1).rtsl().labs(3, 4, 0).jsrl(SHAPE_ASTEROID_2)
             .dot();
     },
     Picture().withAsteroid(1, 2, 1, 0)},
    {"JMPL stops",
     [] {
         // The jump goes to word 1, the start of this very list. A walk that followed it would
         // come round to the same JMPL again and never finish.
         return ListBuilder().labs(1, 2, 0).jsrl(SHAPE_ASTEROID_1).jmpl(0x001).labs(3, 4, 0)
             .jsrl(SHAPE_ASTEROID_2).dot();
     },
     Picture().withAsteroid(1, 2, 1, 0)},
    {"a JMPL to the other half stops too",
     [] { return ListBuilder(0xE201).labs(1, 2, 0).dot().word(0xE201).jsrl(SHAPE_UFO); },
     Picture().withShot(1, 2)},
    {"a stroke before a stop is no ship",
     [] { return ListBuilder().labs(1, 2, 14).shipStroke(5, -3).halt().shipStroke(-2, 4); }, Picture()},

    // No stop at all: the walk runs to the last word and keeps what it read.
    {"zero words up to the end", [] { return ListBuilder(); }, Picture()},
    {"a shape call in the last word is read",
     [] { return ListBuilder().labs(700, 600, 15).svecUntil(511).jsrl(SHAPE_ASTEROID_4); },
     Picture().withAsteroid(700, 600, 4, 15)},
    {"a stroke starting in the last word is not read",
     [] {
         // The first stroke fills words 509 and 510, and word 511 is the first half of a second
         // one. Its other half would lie past the 1024 bytes, so the walk must drop it: one stroke
         // alone gives no ship.
         return ListBuilder().labs(700, 600, 14).jsrl(SHAPE_ASTEROID_1).svecUntil(509).shipStroke(5, -3)
             .word(0x6000 | 4);
     },
     Picture().withAsteroid(700, 600, 1, 14)},
    {"a LABS starting in the last word is not read",
     [] { return ListBuilder().labs(700, 600, 14).jsrl(SHAPE_UFO).svecUntil(511).word(0xA000 | 5); },
     Picture().withUfo(700, 600, 14)},
    {"a dot filling the last two words is read",
     [] { return ListBuilder().labs(8, 9, 0).svecUntil(510).dot(); }, Picture().withShot(8, 9)},
};
// clang-format on

TEST(VectorList, ListsAndTheirRecords) {
    // Each row is read twice by the walk and once by the naive decoder, with the hand-written
    // picture as the judge of both.
    for (const ListCase& c : LIST_CASES) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> ram = ramOf(c.build());

        // From a zeroed record, as the frame loop starts, and from an untidy one: what the
        // walk finds does not depend on what the record held.
        GameState zeroed{};
        // A zeroed record alone would hide a flag or count that the walk forgets to reset, since
        // it would already be 0. The second pass below covers that.
        parseVectorList(zeroed, ram.data());
        EXPECT_EQ(naive::differences(zeroed, c.expected), "") << "from a zeroed record";

        const GameState before = messyState();
        GameState state = before;
        parseVectorList(state, ram.data());
        EXPECT_EQ(naive::differences(state, c.expected), "") << "from an untidy record";
        // The picture comparison tells whether the right things were found, while this one
        // compares the record with its copy from before the walk. The copy must be taken before
        // parseVectorList, which writes in place.
        EXPECT_EQ(unexpectedChange(before, state), "");

        // The second reading agrees on every row, which the random comparison relies on.
        EXPECT_EQ(naive::differences(state, naive::decode(ram.data())), "") << "the naive reading differs";
    }
}

// More shapes and dots than the lists hold: the first ones fill the lists, the rest are
// skipped, and objects of other kinds after them are still found.
TEST(VectorList, ExcessShapesAndDotsAreSkipped) {
    // Words used: 1 for the jump, 105 times 3 for the rocks, 13 times 4 for the dots and 10 for
    // the rest, 378 in all. The size is asserted below, because a list cut short would lose the
    // saucer and ship at its end.
    ListBuilder list;
    for (int i = 0; i < MAX_ASTEROIDS + 5; i++)
        list.labs(i, 1000 - i, i % 16).jsrl(i % 2 ? SHAPE_ASTEROID_2 : SHAPE_ASTEROID_1);
    for (int i = 0; i < MAX_SHOTS + 3; i++) list.labs(900 - i, i, 0).dot();
    list.labs(11, 22, 15).jsrl(SHAPE_UFO).labs(33, 44, 14).shipStroke(5, -3).shipStroke(-2, 4).halt();
    ASSERT_LE(list.wordCount(), ListBuilder::WORDS);
    const std::vector<uint8_t> ram = ramOf(list);

    const GameState before = messyState();
    GameState state = before;
    parseVectorList(state, ram.data());
    EXPECT_EQ(unexpectedChange(before, state), "");

    ASSERT_EQ(state.asteroidCount, MAX_ASTEROIDS);
    for (int i = 0; i < MAX_ASTEROIDS; i++) {
        // Every slot has its own x and y, so an entry overwritten by one of the surplus shapes, or
        // shifted by a place, is seen. For slot 17 the expected values are x 17, y 983, type 2 and
        // scale factor 1.
        const Asteroid& a = state.asteroids[i];
        EXPECT_TRUE(a.x == i && a.y == 1000 - i && a.type == 1 + i % 2 && a.sf == i % 16) << "slot " << i;
    }
    ASSERT_EQ(state.shotCount, MAX_SHOTS);
    for (int i = 0; i < MAX_SHOTS; i++) {
        EXPECT_TRUE(state.shots[i].x == 900 - i && state.shots[i].y == i) << "shot " << i;
    }
    // The expected picture has a saucer and a ship but no rocks and no shots, so the two counts
    // must be the only differences. Any further text would mean that the full lists disturbed what
    // came after them.
    EXPECT_EQ(naive::differences(state, Picture().withUfo(11, 22, 15).withShip(33, 44, 7, -7)),
              "asteroidCount 100; shotCount 10; ")
        << "only the lists are cut";
}

// Frames in a row on one record, as the frame loop runs them: the second frame shows
// fewer asteroids, no ship, no UFO and no shot; then a frame arrives half written.
TEST(VectorList, LaterFramesKeepWhatTheyDoNotRewrite) {
    // One record lives through all three frames. A fresh one for each frame would make this test
    // pass without showing anything about what is kept.
    GameState state{};
    ListBuilder first;
    first.labs(400, 500, 14).vctr(0, 0, 0, 9).shipStroke(768, -256).shipStroke(-768, -256);
    first.labs(610, 620, 15).jsrl(SHAPE_UFO).labs(5, 6, 0).dot();
    for (int i = 0; i < 5; i++) first.labs(100 + i, 200 + i, 0).jsrl(SHAPE_ASTEROID_2);
    first.halt();
    parseVectorList(state, ramOf(first).data());
    ASSERT_EQ(naive::differences(state, naive::decode(first.bytes())), "");
    ASSERT_EQ(state.asteroidCount, 5);

    // What the trackers and the aim would have left in the record.
    for (int i = 0; i < 5; i++) {
        // The values are nonzero and differ from slot to slot, so a cleared field or one copied
        // from a neighbour is noticed. Slot 2, for example, gets vx 1.5, vy -0.75 and timer 12.
        state.asteroids[i].vx = 0.5f * static_cast<float>(i + 1);
        state.asteroids[i].vy = -0.25f * static_cast<float>(i + 1);
        state.asteroids[i].shotTimer = static_cast<float>(10 + i);
    }
    // Taken after the tracker values are filled in, since the checks below compare against them as
    // well as against what the walk wrote.
    const GameState afterFirst = state;

    ListBuilder second;
    for (int i = 0; i < 3; i++) second.labs(300 + i, 310 + i, 15).jsrl(SHAPE_ASTEROID_3);
    second.halt();
    parseVectorList(state, ramOf(second).data());
    EXPECT_EQ(unexpectedChange(afterFirst, state), "");
    // Presence flags and counts are rewritten on every walk; they say which of the other fields
    // are current.
    EXPECT_EQ(state.shipPresent, 0);
    EXPECT_EQ(state.ufoPresent, 0);
    EXPECT_EQ(state.shotCount, 0);
    ASSERT_EQ(state.asteroidCount, 3);
    for (int i = 0; i < 3; i++) {
        const Asteroid& a = state.asteroids[i];
        EXPECT_TRUE(a.x == 300 + i && a.y == 310 + i && a.type == 3 && a.sf == 15) << "slot " << i;
        // The walk writes position, type and scale factor into a reused slot but leaves its motion
        // and timer alone, even though the shape there is now a different one.
        EXPECT_EQ(a.vx, afterFirst.asteroids[i].vx);
        EXPECT_EQ(a.vy, afterFirst.asteroids[i].vy);
        EXPECT_EQ(a.shotTimer, afterFirst.asteroids[i].shotTimer);
    }
    // Slots 3 and 4 now lie past the count. They are compared byte for byte, so clearing the
    // unused tail of the list would fail here.
    for (int i = 3; i < 5; i++) {
        EXPECT_EQ(std::memcmp(&state.asteroids[i], &afterFirst.asteroids[i], sizeof(Asteroid)), 0) << "slot " << i;
    }
    // Old coordinates stay behind when the object is gone. Whoever reads shipX, ufoX or shots must
    // look at the flag or count first.
    EXPECT_TRUE(state.shipX == 400 && state.shipY == 500 && state.shipDx == 1536 && state.shipDy == 0);
    EXPECT_TRUE(state.ufoX == 610 && state.ufoY == 620 && state.ufoSf == 15);
    EXPECT_TRUE(state.shots[0].x == 5 && state.shots[0].y == 6);

    // The first list again, with the high byte of its jump not yet final.
    const GameState afterSecond = state;
    std::vector<uint8_t> unfinished = ramOf(first);
    // Words are stored low byte first, so byte 1 is the high byte of the opening jump. The rest of
    // the list is complete and holds five rocks, a ship and a saucer.
    unfinished[1] = 0xE1;
    parseVectorList(state, unfinished.data());
    // Rejecting a list still resets counts and flags: the three rocks of the second frame must not
    // live on as if they had been seen again.
    EXPECT_EQ(state.asteroidCount, 0);
    EXPECT_EQ(state.shipPresent, 0);
    EXPECT_EQ(state.ufoPresent, 0);
    EXPECT_EQ(unexpectedChange(afterSecond, state), "");
}

// A list of instructions drawn at random, weighted towards what the walk looks at: object
// calls, strokes and near misses of strokes, dots, and now and then a stop or a raw word.
ListBuilder randomList(std::mt19937& rng) {
    // Gives 0 to n - 1, so n must be at least 1; a zero would divide by zero.
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int heads[] = {0xE000, 0xE200, 0xE100, 0xA000, 0x6000};
    // Three lists in four start with one of the two accepted heads. The rest draw from all five,
    // so about 0.75 + 0.25 * 2/5 = 85 percent are accepted, and the low byte is random throughout.
    ListBuilder list((pick(4) == 0 ? heads[pick(5)] : heads[pick(2)]) | pick(256));
    const int shapes[] = {SHAPE_ASTEROID_1, SHAPE_ASTEROID_2, SHAPE_ASTEROID_3, SHAPE_ASTEROID_4, SHAPE_UFO};
    // A weight of 80 makes 80 of 100 rolls a shape call, which is what overfills the rock list.
    // Otherwise the share lies between 1 in 21 and 12 in 32.
    const int shapeWeight = pick(8) == 0 ? 80 : 1 + pick(12);  // some crowded, to reach the capacity
    const int length = 1 + pick(ListBuilder::WORDS + 8);
    // A stop is drawn when pick(stopOdds) is below 20: certain at 20, about 1 in 21 at 419.
    // Choosing this once per list gives both lists that end early and lists that run on.
    const int stopOdds = 20 + pick(400);
    auto small = [&pick] { return pick(9) - 4; };

    while (list.wordCount() < length) {
        const int roll = pick(20 + shapeWeight);
        if (roll >= 20) {
            list.jsrl(shapes[pick(5)]);
        } else if (roll < 3) {
            list.word(0xA000 | pick(4096)).word(pick(65536));
        } else if (roll < 7) {
            // Two of three vectors keep brightness 12 and two of three keep opcode 6, so
            // neighbours often form a pair, while the others miss by one property. small() also
            // yields 0, which makes the offset itself the reason for a miss.
            list.vctr(small(), small(), pick(3) == 0 ? 11 + pick(3) : 12, pick(3) == 0 ? pick(10) : 6,
                      pick(4) == 0);
        } else if (roll < 9) {
            // Mostly real dots, mixed with vectors that fail by brightness 14 or by a short
            // nonzero offset.
            list.vctr(pick(4) ? 0 : small(), pick(4) ? 0 : small(), pick(4) ? 15 : 14, pick(10), pick(2) == 0);
        } else if (roll < 11) {
            list.word((pick(10) << 12) | pick(4096)).word(pick(65536));
        } else if (roll < 13) {
            // The second choice lands on a shape's address or one beside it, where a loose
            // comparison would go wrong.
            list.jsrl(pick(2) ? pick(4096) : shapes[pick(5)] + pick(3) - 1);
        } else if (roll < 16) {
            list.svec(pick(4096));
        } else if (roll < 17 && pick(stopOdds) < 20) {
            const int stops[] = {0xB000, 0xD000, 0xE000};
            list.word(stops[pick(3)] | pick(4096));
        } else if (pick(4) == 0) {
            // Any word at all, so it may be the first half of a two-word instruction and swallow
            // the next one. A roll of 16 whose stop was not drawn also ends up here or at the dot.
            list.word(pick(65536));
        } else {
            list.dot();
        }
    }
    return list;
}

// The walk against the plain reading on lists no one wrote by hand, on one record that is
// never cleared, as in the frame loop.
TEST(VectorList, AgreesWithNaiveReadingOnRandomLists) {
    std::mt19937 rng(1979);
    // Built once, outside the loop: what one list leaves in the record is what the next walk
    // starts from.
    GameState state = messyState(1);
    int accepted = 0, ships = 0, fullAsteroids = 0, fullShots = 0, toTheEnd = 0;
    for (int n = 0; n < 20000; n++) {
        const ListBuilder list = randomList(rng);
        const std::vector<uint8_t> ram = ramOf(list);
        const GameState before = state;
        parseVectorList(state, ram.data());

        const std::string wrong = unexpectedChange(before, state);
        const std::string differs = naive::differences(state, naive::decode(ram.data()));
        // The loop ends at the first disagreement, because the record is carried on and later
        // lists would only repeat the trouble. The list number is enough to find it again in a run
        // with the same seed.
        if (!wrong.empty() || !differs.empty()) {
            ADD_FAILURE() << "list " << n << ": " << wrong << " " << differs;
            break;
        }
        accepted += ram[1] == 0xE0 || ram[1] == 0xE2;
        ships += state.shipPresent;
        fullAsteroids += state.asteroidCount == MAX_ASTEROIDS;
        fullShots += state.shotCount == MAX_SHOTS;
        toTheEnd += naive::cut(ram.data()).size() > 0 && list.wordCount() >= ListBuilder::WORDS;
    }
    // The lists reach the corners the comparison is meant for.
    EXPECT_GT(accepted, 10000);
    // Without these floors a change to the weights in randomList could leave the comparison
    // passing on lists that hold hardly any ships or never fill a list. The ship count rises by
    // the 0 or 1 in shipPresent.
    EXPECT_GT(ships, 1000);
    EXPECT_GT(fullAsteroids, 100);
    EXPECT_GT(fullShots, 1000);
    EXPECT_GT(toTheEnd, 100);
}

}  // namespace

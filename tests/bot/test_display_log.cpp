// The display log block of a frame: which lines appear, in what order and format.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "log/display_log.h"

#include "link/frame_loop.h"
#include "support/capture.h"
#include "tools/list_builder.h"

namespace {

constexpr int ROCK_1 = 0x8F3;
constexpr int SAUCER = 0x929;

// Ship at (512, 384) with direction vector (7, -7).
void ship(ListBuilder& list) { list.labs(512, 384, 0).shipStroke(5, -3).shipStroke(-2, 4); }

FrameDatagram toFrame(const ListBuilder& list, uint8_t frameNo, uint8_t pingEcho) {
    FrameDatagram f;
    std::memcpy(f.vectorRam, list.bytes(), sizeof f.vectorRam);
    f.frameNo = frameNo;
    f.pingEcho = pingEcho;
    return f;
}

// One frame of a scene: the list drawn, the key byte expected in answer and the exact log block
// expected with logging on.
struct Step {
    const char* name;
    ListBuilder list;
    uint8_t keys;
    const char* log;
};

// The rock lies 100 units right of the ship at the same height, so the ship, at heading 0, already
// points at it. The dot at (700, 100) becomes the shot line; the svec and the jsrl to 0x852 leave
// no line in the expected log.
ListBuilder rockAheadWithShip() {
    ListBuilder l;
    l.labs(612, 384, 0).jsrl(ROCK_1).svec().jsrl(0x852);
    ship(l);
    l.labs(700, 100, 0).dot().halt();
    return l;
}

ListBuilder rockAndSaucerNoShip() {
    ListBuilder l;
    l.labs(612, 384, 0).jsrl(ROCK_1).labs(300, 600, 15).jsrl(SAUCER).halt();
    return l;
}

// The rock sits exactly on the ship, at distance 0, which must bring the hyperspace key 0x41.
ListBuilder rockOnShipWithSaucer() {
    ListBuilder l;
    l.labs(512, 384, 0).jsrl(ROCK_1).labs(300, 600, 15).jsrl(SAUCER);
    ship(l);
    l.halt();
    return l;
}

ListBuilder shipAlone() {
    ListBuilder l;
    ship(l);
    l.halt();
    return l;
}

// Runs all steps through one loop, so a step's result rests on the frames before it and the order
// of the steps matters. Frame number and echo both count from 1 in step with the loop's counters,
// so no latency line is expected. The keys must be the same whether or not logging is on.
void play(const std::vector<Step>& steps, bool logging) {
    CapturedFile out;
    BotLoop loop;
    resetBotLoop(loop, logging, out.get());
    uint8_t frameNo = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        beginIteration(loop);
        ++frameNo;
        playFrame(loop, toFrame(s.list, frameNo, frameNo));
        EXPECT_EQ(loop.keys.keys, s.keys);
        EXPECT_EQ(out.take(), logging ? s.log : "");
        // The frame's lines left as one block, and nothing of the frame is held back.
        if (logging) {
            // The block's text and its length in written stay readable after the flush, while used
            // is already back to 0.
            EXPECT_EQ(std::string(loop.log.block, loop.log.written), s.log);
        }
        EXPECT_EQ(loop.log.used, 0u);
    }
}

// A rock 100 units ahead of the ship: hit after 12.549116 frames, shot velocity
// (7.968688, 0), no heading error.
const std::vector<Step> SCENE = {
    {"first frame: no check block, no decision", rockAheadWithShip(), 0x40,
     ">ast 0 612 384 1 0 0.000000 0.000000\n"
     ">shot 0 700 100\n"
     ">ship 512 384 7 -7 0.000000 0.000000 0.000000\n"
     ">eof\n"},
    {"tracked frame: check block and decision, fire on the even frame", rockAheadWithShip(), 0x42,
     "### neue asteroiden ###\n"
     "Asteroiden Array scheint ok zu sein!\n"
     "Asteroid[0] (612|384) type=1 sf=0 vx=0.000000 vy=0.000000\n"
     ">ast 0 612 384 1 0 0.000000 0.000000\n"
     ">shot 0 700 100\n"
     ">ship 512 384 7 -7 0.000000 0.000000 0.000000\n"
     ">dctx 612 384 7.968688 0.000000 12.549116 0.000000 512 384\n"
     ">eof\n"},
    {"no ship: no ship, saucer or decision line", rockAndSaucerNoShip(), 0x40,
     "### neue asteroiden ###\n"
     "Asteroiden Array scheint ok zu sein!\n"
     "Asteroid[0] (612|384) type=1 sf=0 vx=0.000000 vy=0.000000\n"
     ">ast 0 612 384 1 0 0.000000 0.000000\n"
     ">eof\n"},
    {"hyperspace: ship and saucer lines, no decision", rockOnShipWithSaucer(), 0x41,
     "### neue asteroiden ###\n"
     "Asteroiden Array scheint ok zu sein!\n"
     "Asteroid[0] (512|384) type=1 sf=0 vx=0.000000 vy=0.000000\n"
     ">ast 0 512 384 1 0 0.000000 0.000000\n"
     ">ship 512 384 7 -7 0.000000 0.000000 0.000000\n"
     ">ufo 300 600 15 0.000000 0.000000\n"
     ">eof\n"},
    {"list changed: no check block, no decision", shipAlone(), 0x40,
     ">ship 512 384 7 -7 0.000000 0.000000 0.000000\n"
     ">eof\n"},
    // The saucer left with the ship on screen, so it is no longer tracked; the decision
    // line shows what the last aim left, and with nothing to aim at the ship turns left.
    {"empty after empty: the check block's headers alone", shipAlone(), 0x50,
     "### neue asteroiden ###\n"
     "Asteroiden Array scheint ok zu sein!\n"
     ">ship 512 384 7 -7 0.000000 0.000000 0.000000\n"
     ">dctx 612 384 7.968688 0.000000 12.549116 0.000000 512 384\n"
     ">eof\n"},
};

}  // namespace

TEST(DisplayLog, LinesByFrameKind) { play(SCENE, true); }

// The scene loses no frames, so here not even a latency line is due and each step must leave the
// stream empty.
TEST(DisplayLog, LoggingOffWritesNothingButLatency) { play(SCENE, false); }

TEST(DisplayLog, LatencyLineComesFirstInTheBlock) {
    CapturedFile out;
    BotLoop loop;
    resetBotLoop(loop, true, out.get());
    beginIteration(loop);
    // After one beginIteration the loop expects frame 1 and echo 1. Frame 4 gives diff 4 - 1 = 3,
    // and the matching echo gives latency 0.
    playFrame(loop, toFrame(shipAlone(), 4, 1));
    EXPECT_EQ(out.take(),
              "Latenz 0. 3 Frames verloren. diff=3\n"
              ">ship 512 384 7 -7 0.000000 0.000000 0.000000\n"
              ">eof\n");
}

TEST(DisplayLog, VelocitiesAndNegativeValuesInFixedNotation) {
    CapturedFile out;
    BotLoop loop;
    resetBotLoop(loop, true, out.get());
    const int xs[] = {600, 599, 597};  // moves -1, then -2: the average is -1.5
    for (int i = 0; i < 3; i++) {
        ListBuilder l;
        l.labs(xs[i], 100, 14).jsrl(0x91A).halt();
        beginIteration(loop);
        const uint8_t n = static_cast<uint8_t>(i + 1);
        // Drops what the earlier frames wrote, so that after the loop only the third frame's block
        // is left to read.
        out.take();
        playFrame(loop, toFrame(l, n, n));
    }
    const std::vector<std::string> lines = out.takeLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "Asteroid[0] (597|100) type=4 sf=14 vx=-1.500000 vy=0.000000");
    EXPECT_EQ(lines[3], ">ast 0 597 100 4 14 -1.500000 0.000000");
}

// The log writer formats numbers itself; it must agree with printf's %d and %f for
// every value, the extremes, zeros of both signs, infinities and NaN included.
TEST(DisplayLog, NumbersAgreeWithPrintf) {
    // A fixed seed makes each run try the same numbers, so a failing case can be repeated by its
    // index. It must not be 0, since the shifts and xors would then yield 0 for ever.
    uint64_t seed = 88172645463325252ull;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    // Indices 0 to 14 give the special values, later ones random bit patterns. For later indices
    // divisible by 3 the exponent is replaced by one from -20 to 19, which keeps magnitudes
    // between about 0.000001 and 1048576, where the six decimals of %f and their rounding show.
    auto anyDouble = [&](int i) {
        const double special[] = {0.0,       -0.0,     0.5e-6,    -0.5e-6, 1.5e-6,
                                  0.0078125, 2.5,      -2.5,      1e300,   -1.7976931348623157e308,
                                  4.9e-324,  HUGE_VAL, -HUGE_VAL, NAN,     -NAN};
        if (i < 15) return special[i];
        uint64_t bits = next();
        if (i % 3 == 0)
            bits = (bits & 0x800FFFFFFFFFFFFFull) |
                   (static_cast<uint64_t>(1023 + static_cast<int>(next() % 40) - 20) << 52);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    };
    CapturedFile out;
    DisplayLog log;
    resetDisplayLog(log, true, out.get());
    for (int i = 0; i < 20000; i++) {
        DecisionContext d{};
        d.aimX = anyDouble(i);
        d.aimY = anyDouble(static_cast<int>(next() % 15));
        d.hitTime = anyDouble(i + 1);
        d.angleDelta = static_cast<double>(static_cast<float>(anyDouble(i + 2)));
        d.targetX = static_cast<int32_t>(next());
        // Case 0 puts the smallest int here and the largest in shipX; the negation of the smallest
        // does not fit an int, so a formatter cannot simply flip the sign.
        d.targetY = i == 0 ? INT32_MIN : static_cast<int32_t>(next() % 2000) - 1000;
        d.shipX = i == 0 ? INT32_MAX : 0;
        d.shipY = -static_cast<int32_t>(next() % 100);
        writeDecisionLine(log, d);
        flushBlock(log);
        // The longest %f here, for the double near -1.8e308, takes 317 characters: sign, 309
        // digits, point and six decimals. Four of them make 1268, so 2048 leaves room for the
        // integers and the text.
        char expected[2048];
        std::snprintf(expected, sizeof expected, ">dctx %d %d %f %f %f %f %d %d\n", d.targetX, d.targetY, d.aimX,
                      d.aimY, d.hitTime, d.angleDelta, d.shipX, d.shipY);
        ASSERT_EQ(out.take(), expected) << "case " << i;
    }
}

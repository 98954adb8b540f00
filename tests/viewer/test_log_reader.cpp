// test_log_reader.cpp: the viewer's log reader, line by line, as a stream, and against
// the bot's own log writer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "ace/ace_log.h"
#include "bench/recordings.h"
#include "log/display_log.h"
#include "replay/replay.h"
#include "support/capture.h"
#include "viewer/live_input.h"
#include "viewer/log_reader.h"

namespace {

// --- Single lines ---------------------------------------------------------------------

struct LineCase {
    const char* name;
    const char* line;
    LineKind kind;
};

constexpr LineCase KIND_CASES[] = {
    {"title", "asteroids-bot: plays the arcade game Asteroids from its vector display list", LineKind::Other},
    {"empty line", "", LineKind::Other},
    {"lone CR", "\r", LineKind::Other},
    {"check block header", "### neue asteroiden ###", LineKind::Other},
    {"check block ok", "Asteroiden Array scheint ok zu sein!", LineKind::Other},
    {"check block entry", "Asteroid[0] (100|200) type=1 sf=0 vx=0.000000 vy=0.000000", LineKind::Other},
    {"end", ">eof", LineKind::End},
    {"end with CR", ">eof\r", LineKind::End},
    {"asteroid cut short", ">ast 3 100 200 2 15 1.500000", LineKind::Malformed},
    {"asteroid with extra field", ">ast 3 100 200 2 15 1.500000 -0.250000 7", LineKind::Malformed},
    {"letter in a number", ">ast 3 100 2x0 2 15 1.500000 -0.250000", LineKind::Malformed},
    {"integer out of range", ">ast 3 99999999999 200 2 15 1.500000 -0.250000", LineKind::Malformed},
    {"fraction in an integer field", ">shot 0 1.5 2", LineKind::Malformed},
    {"plus sign", ">shot 0 +1 2", LineKind::Malformed},
    {"ship cut short", ">ship 524 524", LineKind::Malformed},
    {"ufo cut short", ">ufo 10 300 14 2.000000", LineKind::Malformed},
    {"decision cut short", ">dctx 10 20 3.500000 -4.250000 12.750000 -179.500000 524", LineKind::Malformed},
    {"end with extra field", ">eof 1", LineKind::Malformed},
    {"keyword cut short", ">eo", LineKind::Malformed},
    {"prompt alone", ">", LineKind::Malformed},
    {"unknown keyword", ">foo 1 2", LineKind::Malformed},
    {"latency cut short", "Latenz 3. 2 Frames", LineKind::Malformed},
    {"latency with letters", "Latenz x. 2 Frames verloren. diff=2", LineKind::Malformed},
    {"CR inside a line", ">shot 0 1\r 2", LineKind::Malformed},
    // The ace's title and its own lines, each in its exact form only.
    {"the ace's title", "asteroids-ace: plays the arcade game Asteroids to win, from its vector display list",
     LineKind::AceTitle},
    {"the seed bot's title is no ace's", "asteroids-bot: asteroids-ace:", LineKind::Other},
    {"shot motion", ">shotv 0 saucer 1.500000 -7.875000 71", LineKind::ShotMotion},
    {"shot motion, owner unknown", ">shotv 9 unknown 0.000000 0.000000 0", LineKind::ShotMotion},
    {"shot motion, no such owner", ">shotv 0 rock 1.500000 -7.875000 71", LineKind::Malformed},
    {"shot motion, owner in capitals", ">shotv 0 Ship 1.500000 -7.875000 71", LineKind::Malformed},
    {"shot motion of a shot not shown", ">shotv -1 ship 1.500000 -7.875000 71", LineKind::Malformed},
    {"shot motion cut short", ">shotv 0 ship 1.500000 -7.875000", LineKind::Malformed},
    {"shot motion, frames left negative", ">shotv 0 ship 1.500000 -7.875000 -1", LineKind::Malformed},
    {"fire", ">fire rock 3 12", LineKind::Fire},
    {"fire at the saucer", ">fire saucer 0 40", LineKind::Fire},
    {"fire at a shot, which no shot hits", ">fire shot 1 12", LineKind::Malformed},
    {"fire with extra field", ">fire rock 3 12 4", LineKind::Malformed},
    {"fire, index below -1", ">fire rock -2 12", LineKind::Malformed},
    {"plan", ">plan saucer 0 1 30 45.000000 100 300", LineKind::Plan},
    {"plan at a rock not shown", ">plan rock -1 0 30 -45.000000 100 300", LineKind::Plan},
    {"plan cut short", ">plan rock 0 1 30 45.000000 100", LineKind::Malformed},
    {"plan, hit time a fraction", ">plan rock 0 1 30.5 45.000000 100 300", LineKind::Malformed},
    {"threat", ">threat shot 2 14 520 530 thrust", LineKind::Threat},
    {"threat escaped by hyperspace", ">threat saucer 0 2 520 530 hyperspace", LineKind::Threat},
    {"threat, no such escape", ">threat rock 2 14 520 530 dodge", LineKind::Malformed},
    {"threat, time negative", ">threat rock 2 -14 520 530 none", LineKind::Malformed},
    {"threat cut short", ">threat rock 2 14 520 530", LineKind::Malformed},
    {"keyword of the ace cut short", ">shot 0 ship 1.500000 -7.875000 71", LineKind::Malformed},
};

TEST(LogLine, KindOfEachLine) {
    for (const LineCase& c : KIND_CASES) EXPECT_EQ(parseLogLine(c.line).kind, c.kind) << c.name;
}

TEST(LogLine, ValuesOfEachKind) {
    const LogLine a = parseLogLine(">ast 3 100 200 2 15 1.500000 -0.250000\r");
    ASSERT_EQ(a.kind, LineKind::Asteroid);
    EXPECT_EQ(a.asteroid.index, 3);
    EXPECT_EQ(a.asteroid.x, 100);
    EXPECT_EQ(a.asteroid.y, 200);
    EXPECT_EQ(a.asteroid.type, 2);
    EXPECT_EQ(a.asteroid.sf, 15);
    EXPECT_EQ(a.asteroid.vx, 1.5f);
    EXPECT_EQ(a.asteroid.vy, -0.25f);

    const LogLine s = parseLogLine(">shot 9 -4 1023");
    ASSERT_EQ(s.kind, LineKind::Shot);
    EXPECT_EQ(s.shot.index, 9);
    EXPECT_EQ(s.shot.x, -4);
    EXPECT_EQ(s.shot.y, 1023);

    const LogLine p = parseLogLine(">ship 524 524 -3 7 0.000000 0.000000 -177.187500");
    ASSERT_EQ(p.kind, LineKind::Ship);
    EXPECT_EQ(p.ship.x, 524);
    EXPECT_EQ(p.ship.y, 524);
    EXPECT_EQ(p.ship.dx, -3);
    EXPECT_EQ(p.ship.dy, 7);
    EXPECT_EQ(p.ship.heading, -177.1875f);

    const LogLine u = parseLogLine(">ufo 10 300 14 2.000000 -1.000000");
    ASSERT_EQ(u.kind, LineKind::Ufo);
    EXPECT_EQ(u.ufo.x, 10);
    EXPECT_EQ(u.ufo.y, 300);
    EXPECT_EQ(u.ufo.sf, 14);
    EXPECT_EQ(u.ufo.vx, 2.0f);
    EXPECT_EQ(u.ufo.vy, -1.0f);

    const LogLine d = parseLogLine(">dctx 10 20 3.500000 -4.250000 12.750000 -179.500000 524 400");
    ASSERT_EQ(d.kind, LineKind::Decision);
    EXPECT_EQ(d.decision.targetX, 10);
    EXPECT_EQ(d.decision.targetY, 20);
    EXPECT_EQ(d.decision.aimX, 3.5);
    EXPECT_EQ(d.decision.aimY, -4.25);
    EXPECT_EQ(d.decision.hitTime, 12.75);
    EXPECT_EQ(d.decision.angleDelta, -179.5);
    EXPECT_EQ(d.decision.shipX, 524);
    EXPECT_EQ(d.decision.shipY, 400);

    const LogLine v = parseLogLine(">ship 524 524 -3 7 1.500000 -0.250000 90.000000");
    ASSERT_EQ(v.kind, LineKind::Ship);
    EXPECT_EQ(v.ship.vx, 1.5) << "the ace's ship velocity";
    EXPECT_EQ(v.ship.vy, -0.25);
    EXPECT_EQ(v.ship.heading, 90.0f);

    const LogLine m = parseLogLine(">shotv 3 saucer 1.500000 -7.875000 71\r");
    ASSERT_EQ(m.kind, LineKind::ShotMotion);
    EXPECT_EQ(m.shotMotion.index, 3);
    EXPECT_EQ(int(m.shotMotion.owner), int(ShotOwner::Saucer));
    EXPECT_EQ(m.shotMotion.vx, 1.5f);
    EXPECT_EQ(m.shotMotion.vy, -7.875f);
    EXPECT_EQ(m.shotMotion.framesLeft, 71);

    const LogLine fire = parseLogLine(">fire saucer 0 40");
    ASSERT_EQ(fire.kind, LineKind::Fire);
    EXPECT_EQ(int(fire.fire.kind), int(BodyKind::Saucer));
    EXPECT_EQ(fire.fire.index, 0);
    EXPECT_EQ(fire.fire.hitIn, 40);

    const LogLine plan = parseLogLine(">plan rock 4 2 60 -26.718750 737 389");
    ASSERT_EQ(plan.kind, LineKind::Plan);
    EXPECT_EQ(int(plan.plan.kind), int(BodyKind::Rock));
    EXPECT_EQ(plan.plan.index, 4);
    EXPECT_EQ(plan.plan.fireIn, 2);
    EXPECT_EQ(plan.plan.hitIn, 60);
    EXPECT_EQ(plan.plan.heading, -26.71875);
    EXPECT_EQ(plan.plan.hitX, 737);
    EXPECT_EQ(plan.plan.hitY, 389);

    const LogLine threat = parseLogLine(">threat shot 2 14 520 530 hyperspace");
    ASSERT_EQ(threat.kind, LineKind::Threat);
    EXPECT_EQ(int(threat.threat.kind), int(BodyKind::Shot));
    EXPECT_EQ(threat.threat.index, 2);
    EXPECT_EQ(threat.threat.in, 14);
    EXPECT_EQ(threat.threat.x, 520);
    EXPECT_EQ(threat.threat.y, 530);
    EXPECT_EQ(int(threat.threat.escape), int(EscapeKind::Hyperspace));

    const LogLine l = parseLogLine("Latenz -1. 5 Frames verloren. diff=6\r");
    ASSERT_EQ(l.kind, LineKind::Latency);
    EXPECT_EQ(l.latency.latency, -1);
    EXPECT_EQ(l.latency.lost, 5);
    EXPECT_EQ(l.latency.diff, 6);
}

// --- The stream -----------------------------------------------------------------------

std::vector<LogFrame> readAll(LogReader& reader) {
    std::vector<LogFrame> frames;
    LogFrame f;
    while (reader.takeFrame(f)) frames.push_back(f);
    return frames;
}

std::string repeatedLine(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; i++) text += line;
    return text;
}

std::vector<LogFrame> readInChunks(const std::string& text, size_t chunk, size_t* malformed = nullptr) {
    LogReader reader;
    for (size_t i = 0; i < text.size(); i += chunk) reader.feed(text.data() + i, std::min(chunk, text.size() - i));
    reader.finish();
    if (malformed) *malformed = reader.malformedLines();
    return readAll(reader);
}

// Two frames as the bot writes them, with the title, banner, a check block and a
// latency line, in CR LF.
const std::string TWO_FRAMES =
    "asteroids-bot: plays the arcade game Asteroids\r\n"
    "asteroids-bot by the asteroids-bot authors (Build: Jan  1 2000/00:00:00)\r\n"
    "\r\n"
    ">ast 0 100 200 1 0 0.000000 0.000000\r\n"
    ">ship 524 524 1 0 0.000000 0.000000 0.000000\r\n"
    ">eof\r\n"
    "Latenz 1. 1 Frames verloren. diff=1\r\n"
    "### neue asteroiden ###\r\n"
    "Asteroiden Array scheint ok zu sein!\r\n"
    "Asteroid[0] (102|201) type=1 sf=0 vx=2.000000 vy=1.000000\r\n"
    ">ast 0 102 201 1 0 2.000000 1.000000\r\n"
    ">shot 0 530 524\r\n"
    ">ship 524 524 1 0 0.000000 0.000000 3.000000\r\n"
    ">eof\r\n";

void expectTwoFrames(const std::vector<LogFrame>& frames, const std::string& how) {
    ASSERT_EQ(frames.size(), 2u) << how;
    EXPECT_EQ(frames[0].number, 0) << how;
    EXPECT_EQ(frames[1].number, 1) << how;
    ASSERT_EQ(frames[0].asteroids.size(), 1u) << how;
    EXPECT_TRUE(frames[0].latency.empty()) << how;
    EXPECT_TRUE(frames[0].shots.empty()) << how;
    ASSERT_EQ(frames[1].asteroids.size(), 1u) << how;
    EXPECT_EQ(frames[1].asteroids[0].x, 102) << how;
    EXPECT_EQ(frames[1].asteroids[0].vx, 2.0f) << how;
    ASSERT_EQ(frames[1].shots.size(), 1u) << how;
    ASSERT_EQ(frames[1].latency.size(), 1u) << how;
    EXPECT_EQ(frames[1].latency[0].lost, 1) << how;
    EXPECT_TRUE(frames[1].hasShip) << how;
    EXPECT_EQ(frames[1].ship.heading, 3.0f) << how;
    EXPECT_FALSE(frames[1].hasUfo) << how;
    EXPECT_FALSE(frames[1].hasDecision) << how;
}

TEST(LogReader, SameFramesWhateverTheChunkSize) {
    for (const size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(64), TWO_FRAMES.size()}) {
        size_t malformed = 99;
        expectTwoFrames(readInChunks(TWO_FRAMES, chunk, &malformed), "chunk " + std::to_string(chunk));
        EXPECT_EQ(malformed, 0u);
    }
}

TEST(LogReader, MalformedLinesAreCountedAndSkipped) {
    const std::string text =
        ">ast 0 100 200 1 0 0.000000 0.000000\n"
        ">ast 1 100 2\n"  // cut off
        ">ast 2 300 400 3 14 1.000000 1.000000\n"
        ">bogus\n"
        ">eof\n"
        ">shot 0 1 2\n"
        ">eof\n";
    size_t malformed = 0;
    const std::vector<LogFrame> frames = readInChunks(text, 5, &malformed);
    EXPECT_EQ(malformed, 2u);
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_EQ(frames[0].asteroids.size(), 2u);
    EXPECT_EQ(frames[0].asteroids[1].index, 2);
    EXPECT_EQ(frames[1].shots.size(), 1u);
}

TEST(LogReader, AStreamCutInsideABlock) {
    LogReader reader;
    const std::string text =
        ">ast 0 100 200 1 0 0.000000 0.000000\n>eof\n"
        ">ast 0 101 200 1 0 1.000000 0.000000\n>shot 0 5";
    reader.feed(text.data(), text.size());
    reader.finish();
    EXPECT_EQ(readAll(reader).size(), 1u) << "the block without its end is no frame";
    EXPECT_EQ(reader.malformedLines(), 1u) << "the cut shot line";
}

TEST(LogReader, LastLineWithoutBreakIsReadAtTheEnd) {
    LogReader reader;
    const std::string text = ">shot 0 1 2\n>eof";
    reader.feed(text.data(), text.size());
    EXPECT_EQ(readAll(reader).size(), 0u) << "\">eof\" could still go on";
    reader.finish();
    EXPECT_EQ(readAll(reader).size(), 1u);
}

// However the stream is split: a line that arrives in one piece counts as much as one
// that arrives in many.
TEST(LogReader, OverlongLineIsOneMalformedLine) {
    const std::string text = "Asteroid[0] " + std::string(100000, 'x') + "\n>shot 0 1 2\n>eof\n";
    for (const size_t chunk : {text.size(), size_t(4096), size_t(999)}) {
        size_t malformed = 0;
        const std::vector<LogFrame> frames = readInChunks(text, chunk, &malformed);
        EXPECT_EQ(malformed, 1u) << "chunk " << chunk;
        ASSERT_EQ(frames.size(), 1u) << "chunk " << chunk;
        EXPECT_EQ(frames[0].shots.size(), 1u) << "chunk " << chunk;
    }
}

// A block of a million asteroid lines, or one whose end never seems to come, keeps what
// the bot's lists can hold and counts the rest.
TEST(LogReader, AFrameHoldsNoMoreThanTheBotsLists) {
    std::string text;
    for (int i = 0; i < 1000000; i++) text += ">ast 0 1 1 1 0 0 0\n";
    for (int i = 0; i < 11; i++) text += ">shot 0 1 1\n";
    for (int i = 0; i < 9; i++) text += "Latenz 1. 1 Frames verloren. diff=1\n";
    text += ">eof\n";
    const std::vector<LogFrame> frames = readInChunks(text, 65536);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].asteroids.size(), MAX_FRAME_ASTEROIDS);
    EXPECT_EQ(frames[0].shots.size(), MAX_FRAME_SHOTS);
    EXPECT_EQ(frames[0].latency.size(), MAX_FRAME_EVENTS);
    EXPECT_EQ(frames[0].dropped, 1000000 - MAX_FRAME_ASTEROIDS + 11 - MAX_FRAME_SHOTS + 9 - MAX_FRAME_EVENTS);
}

// The ace's lines belong to the frame they are written in; its title, or the first of
// its lines where the title was missed, marks the stream as the ace's from there on.
TEST(LogReader, TheAcesLinesAndItsStream) {
    const std::string ace =
        "asteroids-ace: plays the arcade game Asteroids to win\r\n"
        "banner\r\n\r\n"
        ">ast 0 812 344 2 15 -1.250000 0.750000\r\n"
        ">shot 0 560 530\r\n>shot 1 300 300\r\n"
        ">ship 524 524 1360 720 0.500000 0.000000 28.125000\r\n"
        ">shotv 0 ship 7.625000 3.875000 45\r\n"
        ">shotv 1 saucer -2.000000 1.000000 12\r\n"
        ">fire rock 0 30\r\n"
        ">plan rock 0 2 60 26.718750 737 389\r\n"
        ">threat shot 1 9 400 350 thrust\r\n"
        ">eof\r\n"
        ">ast 0 811 345 2 15 -1.250000 0.750000\r\n"
        ">eof\r\n";
    for (const size_t chunk : {size_t(1), size_t(5), ace.size()}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        size_t malformed = 99;
        const std::vector<LogFrame> frames = readInChunks(ace, chunk, &malformed);
        EXPECT_EQ(malformed, 0u);
        ASSERT_EQ(frames.size(), 2u);
        const LogFrame& f = frames[0];
        EXPECT_TRUE(f.fromAce);
        ASSERT_EQ(f.shotMotions.size(), 2u);
        EXPECT_EQ(int(f.shotMotions[0].owner), int(ShotOwner::Ship));
        EXPECT_EQ(f.shotMotions[1].index, 1);
        EXPECT_EQ(int(f.shotMotions[1].owner), int(ShotOwner::Saucer));
        EXPECT_EQ(f.ship.vx, 0.5);
        ASSERT_TRUE(f.hasFire && f.hasPlan && f.hasThreat);
        EXPECT_EQ(f.fire.hitIn, 30);
        EXPECT_EQ(f.plan.hitIn, 60);
        EXPECT_EQ(f.threat.index, 1);
        const LogFrame& g = frames[1];
        EXPECT_TRUE(g.fromAce) << "the stream stays the ace's";
        EXPECT_TRUE(g.shotMotions.empty());
        EXPECT_FALSE(g.hasFire || g.hasPlan || g.hasThreat) << "nothing carried over from the frame before";
    }
    // No title: the stream is the ace's from its first line of the ace's own on.
    const std::vector<LogFrame> untitled = readInChunks(">eof\n>threat rock -1 3 10 10 none\n>eof\n>eof\n", 3);
    ASSERT_EQ(untitled.size(), 3u);
    EXPECT_FALSE(untitled[0].fromAce);
    EXPECT_TRUE(untitled[1].fromAce && untitled[1].hasThreat);
    EXPECT_TRUE(untitled[2].fromAce);
    // The seed bot's stream never is.
    for (const LogFrame& f : readInChunks(TWO_FRAMES, 64)) EXPECT_FALSE(f.fromAce) << f.number;
    // No more shot motions than the lists hold shots.
    const std::vector<LogFrame> many = readInChunks(repeatedLine(">shotv 0 ship 1 1 5\n", 11) + ">eof\n", 64);
    ASSERT_EQ(many.size(), 1u);
    EXPECT_EQ(many[0].shotMotions.size(), MAX_FRAME_SHOTS);
    EXPECT_EQ(many[0].dropped, 11 - MAX_FRAME_SHOTS);
}

// --- Round trip through the bot's writer ----------------------------------------------

// Largest error of a value printed with six decimals and read back as float.
bool closeEnough(double read, double written) {
    return std::fabs(read - written) <= 5e-7 + std::fabs(written) * 1.2e-7;
}

// Writes one frame block in the order the frame loop uses.
void writeBlock(std::FILE* out, const GameState& s, bool withDecision, int lost) {
    DisplayLog log;
    resetDisplayLog(log, true, out);
    if (lost > 0) writeLatencyLine(log, lost + 1, lost);
    writeAsteroidCheckBlock(log, s);
    writeAsteroidLines(log, s);
    writeShotLines(log, s);
    if (s.shipPresent) {
        writeShipLine(log, s);
        if (s.ufoPresent) writeUfoLine(log, s);
        if (withDecision) writeDecisionLine(log, s.dctx);
    }
    writeEndLine(log);
}

void expectSame(const LogFrame& f, const GameState& s, bool withDecision, int lost, int frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    ASSERT_EQ(f.asteroids.size(), size_t(s.asteroidCount));
    for (int i = 0; i < s.asteroidCount; i++) {
        const LogAsteroid& a = f.asteroids[size_t(i)];
        const Asteroid& b = s.asteroids[i];
        EXPECT_EQ(a.index, i);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.sf, b.sf);
        EXPECT_PRED2(closeEnough, a.vx, b.vx);
        EXPECT_PRED2(closeEnough, a.vy, b.vy);
    }
    ASSERT_EQ(f.shots.size(), size_t(s.shotCount));
    for (int i = 0; i < s.shotCount; i++) {
        EXPECT_EQ(f.shots[size_t(i)].index, i);
        EXPECT_EQ(f.shots[size_t(i)].x, s.shots[i].x);
        EXPECT_EQ(f.shots[size_t(i)].y, s.shots[i].y);
    }
    ASSERT_EQ(f.hasShip, s.shipPresent != 0);
    if (f.hasShip) {
        EXPECT_EQ(f.ship.x, s.shipX);
        EXPECT_EQ(f.ship.y, s.shipY);
        EXPECT_EQ(f.ship.dx, s.shipDx);
        EXPECT_EQ(f.ship.dy, s.shipDy);
        EXPECT_PRED2(closeEnough, f.ship.heading, s.shipHeading);
    }
    ASSERT_EQ(f.hasUfo, s.shipPresent && s.ufoPresent);
    if (f.hasUfo) {
        EXPECT_EQ(f.ufo.x, s.ufoX);
        EXPECT_EQ(f.ufo.y, s.ufoY);
        EXPECT_EQ(f.ufo.sf, s.ufoSf);
        EXPECT_PRED2(closeEnough, f.ufo.vx, s.ufoVx);
        EXPECT_PRED2(closeEnough, f.ufo.vy, s.ufoVy);
    }
    ASSERT_EQ(f.hasDecision, s.shipPresent && withDecision);
    if (f.hasDecision) {
        const DecisionContext& d = s.dctx;
        EXPECT_EQ(f.decision.targetX, d.targetX);
        EXPECT_EQ(f.decision.targetY, d.targetY);
        EXPECT_PRED2(closeEnough, f.decision.aimX, d.aimX);
        EXPECT_PRED2(closeEnough, f.decision.aimY, d.aimY);
        EXPECT_PRED2(closeEnough, f.decision.hitTime, d.hitTime);
        EXPECT_PRED2(closeEnough, f.decision.angleDelta, d.angleDelta);
        EXPECT_EQ(f.decision.shipX, d.shipX);
        EXPECT_EQ(f.decision.shipY, d.shipY);
    }
    ASSERT_EQ(f.latency.size(), lost > 0 ? 1u : 0u);
    if (lost > 0) {
        EXPECT_EQ(f.latency[0].latency, lost + 1);
        EXPECT_EQ(f.latency[0].lost, lost);
        EXPECT_EQ(f.latency[0].diff, lost);
    }
}

// Random states over the whole range of every field the log carries, full lists
// included, so that sign, width and rounding of each format are exercised.
TEST(LogReader, RoundTripThroughTheBotsWriter) {
    std::mt19937 rng(9);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };

    constexpr int FRAMES = 300;
    CapturedFile file;
    std::fputs("asteroids-bot: title\nbanner\n\n", file.get());
    static GameState states[FRAMES];
    bool decisions[FRAMES];
    int lost[FRAMES];
    for (int k = 0; k < FRAMES; k++) {
        GameState& s = states[k];
        s = GameState();
        s.asteroidCount = k == 1 ? 0 : k == 2 ? MAX_ASTEROIDS : pick(0, 30);
        for (int i = 0; i < s.asteroidCount; i++) {
            Asteroid& a = s.asteroids[i];
            a.x = pick(-2000, 2000);
            a.y = pick(0, 1023);
            a.type = pick(1, 4);
            a.sf = std::array<int, 3>{0, 14, 15}[size_t(pick(0, 2))];
            a.vx = static_cast<float>(real(-6.0, 6.0));
            a.vy = k == 3 ? -1e-7f : static_cast<float>(real(-6.0, 6.0));
        }
        s.shotCount = k == 4 ? MAX_SHOTS : pick(0, 3);
        for (int i = 0; i < s.shotCount; i++) s.shots[i] = {pick(0, 1023), pick(0, 1023)};
        s.shipPresent = static_cast<uint8_t>(pick(0, 3) != 0);
        s.shipX = pick(0, 1023);
        s.shipY = pick(128, 895);
        s.shipDx = pick(-40, 40);
        s.shipDy = pick(-40, 40);
        s.shipHeading = static_cast<float>(real(-180.0, 180.0));
        s.ufoPresent = static_cast<uint8_t>(pick(0, 1));
        s.ufoX = pick(0, 1023);
        s.ufoY = pick(128, 895);
        s.ufoSf = pick(14, 15);
        s.ufoVx = static_cast<float>(real(-3.0, 3.0));
        s.ufoVy = static_cast<float>(real(-3.0, 3.0));
        s.dctx.targetX = pick(0, 1023);
        s.dctx.targetY = pick(0, 1023);
        s.dctx.aimX = real(-8.0, 8.0);
        s.dctx.aimY = real(-8.0, 8.0);
        s.dctx.hitTime = k == 5 ? 123456.789 : real(0.0, 200.0);
        s.dctx.angleDelta = real(-180.0, 180.0);
        s.dctx.shipX = s.shipX;
        s.dctx.shipY = s.shipY;
        decisions[k] = pick(0, 1) != 0;
        lost[k] = pick(0, 9) == 0 ? pick(1, 300) : 0;
        writeBlock(file.get(), s, decisions[k], lost[k]);
    }
    size_t malformed = 99;
    const std::vector<LogFrame> frames = readInChunks(file.take(), 4093, &malformed);
    EXPECT_EQ(malformed, 0u);
    ASSERT_EQ(frames.size(), size_t(FRAMES));
    for (int k = 0; k < FRAMES; k++) expectSame(frames[size_t(k)], states[k], decisions[k], lost[k], k);
}

// --- Round trip through the ace's writer ----------------------------------------------

BodyKind kindOf(int8_t body) {
    switch (body) {
        case ace::BODY_ROCK: return BodyKind::Rock;
        case ace::BODY_SAUCER: return BodyKind::Saucer;
        default: return BodyKind::Shot;
    }
}

ShotOwner ownerOf(int8_t body) {
    switch (body) {
        case ace::BODY_OWN_SHOT: return ShotOwner::Ship;
        case ace::BODY_SAUCER_SHOT: return ShotOwner::Saucer;
        default: return ShotOwner::Unknown;
    }
}

EscapeKind escapeOf(ace::Escape e) {
    switch (e) {
        case ace::Escape::Shoot: return EscapeKind::Shoot;
        case ace::Escape::Thrust: return EscapeKind::Thrust;
        case ace::Escape::Hyperspace: return EscapeKind::Hyperspace;
        default: return EscapeKind::None;
    }
}

// What the ace decided in a frame, as its lines must carry it.
struct AceFrame {
    bool shipVisible;
    double shipVx, shipVy;
    std::vector<LogShotMotion> shots;
    bool fire, plan, threat;
    LogFire fired;
    LogPlan planned;
    LogThreat threatened;
};

AceFrame aceFrameOf(const AceLoop& loop) {
    const ace::Planner& p = loop.planner;
    const ace::Decision& d = loop.decision;
    const double duPerIu = 1.0 / ace::IU_PER_DU;
    AceFrame a{};
    a.shipVisible = loop.world.ship.visible;
    a.shipVx = loop.world.ship.model.vx / 256.0 * duPerIu;
    a.shipVy = loop.world.ship.model.vy / 256.0 * duPerIu;
    for (int i = 0; i < p.bodyCount; i++) {
        const ace::Body& b = p.bodies[i];
        if (b.kind < ace::BODY_SAUCER_SHOT || b.shown < 0) continue;
        a.shots.push_back(
            {b.shown, ownerOf(b.kind), float(b.path.vx * duPerIu), float(b.path.vy * duPerIu), int(b.until + 1)});
    }
    a.fire = d.fire && d.fireBody >= 0;
    if (a.fire) a.fired = {kindOf(p.bodies[d.fireBody].kind), p.bodies[d.fireBody].shown, int(d.fireHitAt)};
    a.plan = d.aimed && d.target >= 0;
    if (a.plan) {
        const ace::Body& b = p.bodies[d.target];
        a.planned = {
            kindOf(b.kind), b.shown, int(d.targetFireAt), int(d.targetHitAt), ace::degreesOf(d.targetDir), 0, 0};
    }
    a.threat = d.threat >= 0;
    if (a.threat)
        a.threatened = {
            kindOf(p.bodies[d.threat].kind), p.bodies[d.threat].shown, int(d.threatAt), 0, 0, escapeOf(d.escape)};
    return a;
}

void expectSameAce(const LogFrame& f, const AceFrame& a, size_t frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    EXPECT_TRUE(f.fromAce);
    ASSERT_EQ(f.hasShip, a.shipVisible);
    if (f.hasShip) {
        EXPECT_PRED2(closeEnough, f.ship.vx, a.shipVx);
        EXPECT_PRED2(closeEnough, f.ship.vy, a.shipVy);
    }
    ASSERT_EQ(f.shotMotions.size(), a.shots.size());
    for (size_t i = 0; i < a.shots.size(); i++) {
        const LogShotMotion &m = f.shotMotions[i], &e = a.shots[i];
        EXPECT_EQ(m.index, e.index);
        EXPECT_EQ(int(m.owner), int(e.owner));
        EXPECT_PRED2(closeEnough, m.vx, e.vx);
        EXPECT_PRED2(closeEnough, m.vy, e.vy);
        EXPECT_EQ(m.framesLeft, e.framesLeft);
    }
    ASSERT_EQ(f.hasFire, a.fire);
    if (a.fire) {
        EXPECT_EQ(int(f.fire.kind), int(a.fired.kind));
        EXPECT_EQ(f.fire.index, a.fired.index);
        EXPECT_EQ(f.fire.hitIn, a.fired.hitIn);
    }
    ASSERT_EQ(f.hasPlan, a.plan);
    if (a.plan) {
        EXPECT_EQ(int(f.plan.kind), int(a.planned.kind));
        EXPECT_EQ(f.plan.index, a.planned.index);
        EXPECT_EQ(f.plan.fireIn, a.planned.fireIn);
        EXPECT_EQ(f.plan.hitIn, a.planned.hitIn);
        EXPECT_PRED2(closeEnough, f.plan.heading, a.planned.heading);
    }
    ASSERT_EQ(f.hasThreat, a.threat);
    if (a.threat) {
        EXPECT_EQ(int(f.threat.kind), int(a.threatened.kind));
        EXPECT_EQ(f.threat.index, a.threatened.index);
        EXPECT_EQ(f.threat.in, a.threatened.in);
        EXPECT_EQ(int(f.threat.escape), int(a.threatened.escape));
    }
}

// The ace's display log over the committed recordings, read back: every line is read,
// none is malformed, and each frame carries what the ace decided in it. Every kind of
// the ace's lines occurs, so that none goes unchecked.
TEST(LogReader, RoundTripThroughTheAcesWriter) {
    const std::vector<Recording>& games = committedRecordings();
    ASSERT_FALSE(games.empty());
    static AceLoop loop;  // too large for the stack
    std::vector<AceFrame> decided;
    CapturedFile file;
    for (const Recording& game : games) {
        std::fputs("asteroids-ace: title\nbanner\n\n", file.get());
        resetAceLoop(loop, true, file.get());
        for (uint32_t i = 0; i < game.frames.size(); i++) {
            FrameDatagram frame = game.frames[i];
            replayIteration(loop, frame, i);
            decided.push_back(aceFrameOf(loop));
        }
    }
    size_t malformed = 99;
    const std::vector<LogFrame> frames = readInChunks(file.take(), 4093, &malformed);
    EXPECT_EQ(malformed, 0u);
    ASSERT_EQ(frames.size(), decided.size());
    size_t owners[3] = {}, escapes[4] = {}, fires = 0, plans = 0, moving = 0;
    size_t withShip = 0, withDecision = 0, asteroids = 0;
    for (size_t k = 0; k < frames.size(); k++) {
        expectSameAce(frames[k], decided[k], k);
        withShip += frames[k].hasShip;
        withDecision += frames[k].hasDecision;
        asteroids += frames[k].asteroids.size();
        for (const LogShotMotion& m : frames[k].shotMotions) owners[int(m.owner)]++;
        if (frames[k].hasThreat) escapes[int(frames[k].threat.escape)]++;
        fires += frames[k].hasFire;
        plans += frames[k].hasPlan;
        moving += frames[k].hasShip && frames[k].ship.vx != 0.0;
    }
    std::printf(
        "%zu frames: shots of the ship %zu, of the saucer %zu, unknown %zu; fire %zu, plan %zu; threats "
        "shoot %zu, thrust %zu, hyperspace %zu, none %zu; ship moving %zu\n",
        frames.size(), owners[0], owners[1], owners[2], fires, plans, escapes[0], escapes[1], escapes[2],
        escapes[3], moving);
    EXPECT_GT(owners[int(ShotOwner::Ship)], 0u);
    EXPECT_GT(owners[int(ShotOwner::Saucer)], 0u);
    EXPECT_GT(fires, 0u);
    EXPECT_GT(plans, 0u);
    EXPECT_GT(escapes[int(EscapeKind::Thrust)] + escapes[int(EscapeKind::Shoot)], 0u);
    EXPECT_GT(moving, 0u);
    // The lines both bots write come with them.
    EXPECT_GT(withShip, frames.size() / 2);
    EXPECT_GT(withDecision, frames.size() / 4);
    EXPECT_GT(asteroids, frames.size());
}

// --- The reader thread ----------------------------------------------------------------

// Frames written while nobody takes them are dropped but for the newest; their latency
// events are kept; the end of input is seen once the last frame was taken.
TEST(LiveInput, KeepsTheNewestFrameAndEveryEvent) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    LiveInput input(fds[0]);
    const std::string text =
        "Latenz 2. 1 Frames verloren. diff=1\n>shot 0 1 1\n>eof\n"
        ">shot 0 2 2\n>eof\n"
        "Latenz 3. 2 Frames verloren. diff=2\n>shot 0 3 3\n>eof\n";
    ASSERT_EQ(write(fds[1], text.data(), text.size()), ssize_t(text.size()));
    close(fds[1]);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (input.framesRead() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(input.framesRead(), 3u);

    while (!input.finished() && std::chrono::steady_clock::now() < deadline) {
        LogFrame f;
        if (input.takeNewest(f)) {
            EXPECT_EQ(f.number, 2);
            EXPECT_EQ(f.shots.at(0).x, 3);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(input.finished());
    LogFrame none;
    EXPECT_FALSE(input.takeNewest(none));
    const std::deque<NumberedLatency> events = input.recentEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].frame, 0);
    EXPECT_EQ(events[0].event.lost, 1);
    EXPECT_EQ(events[1].frame, 2);
    EXPECT_EQ(events[1].event.lost, 2);
    close(fds[0]);
}

TEST(LiveInput, StatusSaysWhenTheInputEndedOrWentSilent) {
    struct Case {
        bool ended;
        double silent;
        const char* status;
    };
    constexpr Case CASES[] = {
        {false, 0.0, "LIVE"},
        {false, 1.99, "LIVE"},
        {false, 2.0, "NO INPUT FOR 2 S"},
        {false, 75.5, "NO INPUT FOR 75 S"},
        {false, 1e300, "NO INPUT FOR 1000000000 S"},
        {true, 0.0, "INPUT ENDED"},
        {true, 100.0, "INPUT ENDED"},
    };
    for (const Case& c : CASES) EXPECT_EQ(inputStatus(c.ended, c.silent), c.status) << c.silent;
}

// The silence is counted from the start, and again from the last bytes read.
TEST(LiveInput, CountsTheTimeWithoutInput) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    LiveInput input(fds[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GE(input.secondsWithoutInput(), 0.05);

    const auto written = std::chrono::steady_clock::now();
    const std::string text = ">eof\n";
    ASSERT_EQ(write(fds[1], text.data(), text.size()), ssize_t(text.size()));
    const auto deadline = written + std::chrono::seconds(5);
    while (input.framesRead() < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(input.framesRead(), 1u);
    const double silent = input.secondsWithoutInput();
    EXPECT_LE(silent, std::chrono::duration<double>(std::chrono::steady_clock::now() - written).count());
    EXPECT_FALSE(input.finished());
    close(fds[1]);
    close(fds[0]);
}

}  // namespace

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

#include "log/display_log.h"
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

// A trailing CR belongs to the line break: "\r" counts as an empty line and ">eof\r" as an end. A
// line starting with ">" or "Latenz" has to fit its format exactly, with the right number of
// fields, whole integers in range and no plus sign, or it is Malformed; the title and the check
// block text are Other.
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
    // 1.5 and -0.25 have exact binary forms, as do the other fractions in this test, so they
    // compare without a tolerance.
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

    // No ">" marks this kind of line, and a full stop follows the first number directly; a
    // negative latency is valid.
    const LogLine l = parseLogLine("Latenz -1. 5 Frames verloren. diff=6\r");
    ASSERT_EQ(l.kind, LineKind::Latency);
    EXPECT_EQ(l.latency.latency, -1);
    EXPECT_EQ(l.latency.lost, 5);
    EXPECT_EQ(l.latency.diff, 6);
}

// --- The stream -----------------------------------------------------------------------

std::vector<LogFrame> readAll(LogReader& reader) {
    // Takes frames until none is left, so a second call returns only what was completed since.
    std::vector<LogFrame> frames;
    LogFrame f;
    while (reader.takeFrame(f)) frames.push_back(f);
    return frames;
}

// Runs a text through a fresh reader in pieces of chunk bytes, so that breaks can fall in the
// middle of lines and numbers. chunk has to be above 0, or the loop would not advance.
std::vector<LogFrame> readInChunks(const std::string& text, size_t chunk, size_t* malformed = nullptr) {
    LogReader reader;
    for (size_t i = 0; i < text.size(); i += chunk) reader.feed(text.data() + i, std::min(chunk, text.size() - i));
    reader.finish();
    // Read after finish(), because a last line without a break is judged, and counted if
    // malformed, only then.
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

// A failed ASSERT leaves only this function, so the caller goes on to its next chunk size; how
// then names the one that failed.
void expectTwoFrames(const std::vector<LogFrame>& frames, const std::string& how) {
    ASSERT_EQ(frames.size(), 2u) << how;
    EXPECT_EQ(frames[0].number, 0) << how;
    EXPECT_EQ(frames[1].number, 1) << how;
    ASSERT_EQ(frames[0].asteroids.size(), 1u) << how;
    // A latency line belongs to the block whose end comes next, so the one after the first ">eof"
    // shows up in frame 1.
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
    // A chunk of 1 also parts CR from LF, while the last size hands over everything in one call.
    for (const size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(64), TWO_FRAMES.size()}) {
        // 99 cannot pass for the expected count, so a result that was not filled in fails the
        // check for 0.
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
    // The cut asteroid line and ">bogus"; neither costs the block its other lines.
    EXPECT_EQ(malformed, 2u);
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_EQ(frames[0].asteroids.size(), 2u);
    // index is the number written in the line, not the place in the vector, so a skipped line
    // leaves a gap: entry 1 carries 2.
    EXPECT_EQ(frames[0].asteroids[1].index, 2);
    EXPECT_EQ(frames[1].shots.size(), 1u);
}

TEST(LogReader, AStreamCutInsideABlock) {
    LogReader reader;
    const std::string text =
        ">ast 0 100 200 1 0 0.000000 0.000000\n>eof\n"
        ">ast 0 101 200 1 0 1.000000 0.000000\n>shot 0 5";
    reader.feed(text.data(), text.size());
    // finish() turns the buffered ">shot 0 5" into a line, which lacks a field and so counts as
    // malformed. It does not close the block, whose valid asteroid line is given up.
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
    // The line starts like check block text, which is ignored at normal length, so only its 100012
    // characters make it malformed.
    const std::string text = "Asteroid[0] " + std::string(100000, 'x') + "\n>shot 0 1 2\n>eof\n";
    // With 999 bytes at a time the line spans more than a hundred calls, yet it counts once;
    // reading resumes after its line break, so the shot line that follows is kept.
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
    // 11 shots and 9 latency lines have to reach the limits: raising MAX_FRAME_SHOTS past 11 or
    // MAX_FRAME_EVENTS past 9 means writing more lines here.
    for (int i = 0; i < 11; i++) text += ">shot 0 1 1\n";
    for (int i = 0; i < 9; i++) text += "Latenz 1. 1 Frames verloren. diff=1\n";
    text += ">eof\n";
    const std::vector<LogFrame> frames = readInChunks(text, 65536);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].asteroids.size(), MAX_FRAME_ASTEROIDS);
    EXPECT_EQ(frames[0].shots.size(), MAX_FRAME_SHOTS);
    EXPECT_EQ(frames[0].latency.size(), MAX_FRAME_EVENTS);
    // One counter sums the overflow of all three lists.
    EXPECT_EQ(frames[0].dropped, 1000000 - MAX_FRAME_ASTEROIDS + 11 - MAX_FRAME_SHOTS + 9 - MAX_FRAME_EVENTS);
}

// --- Round trip through the bot's writer ----------------------------------------------

// Largest error of a value printed with six decimals and read back as float.
bool closeEnough(double read, double written) {
    // 5e-7 is half a unit of the sixth decimal, from printing; 1.2e-7 is just above 2^-23, the
    // relative spacing of floats, from storing. A heading of 180 may be off by about 0.000022, a
    // value near 0 by 0.0000005.
    return std::fabs(read - written) <= 5e-7 + std::fabs(written) * 1.2e-7;
}

// Writes one frame block in the order the frame loop uses.
void writeBlock(std::FILE* out, const GameState& s, bool withDecision, int lost) {
    DisplayLog log;
    resetDisplayLog(log, true, out);
    // The latency is lost + 1 so that it differs from the lost count and a mix-up of the two
    // fields would show.
    if (lost > 0) writeLatencyLine(log, lost + 1, lost);
    writeAsteroidCheckBlock(log, s);
    writeAsteroidLines(log, s);
    writeShotLines(log, s);
    // The saucer and the decision are written only with a ship, so expectSame() ties both to
    // shipPresent as well.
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
        // EXPECT_PRED2 prints both values on failure, where EXPECT_TRUE would show just false.
        // Integers are compared exactly; only numbers printed with decimals get the tolerance.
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
    // The fixed seed makes a failing frame come back on the next run with the same library. The
    // order of draws matters: one more pick() shifts the random values after it.
    std::mt19937 rng(9);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };

    constexpr int FRAMES = 300;
    CapturedFile file;
    std::fputs("asteroids-bot: title\nbanner\n\n", file.get());
    // static keeps 300 whole states off the stack; they have to outlast the writing, as the
    // comparison starts only after the whole file was read back.
    static GameState states[FRAMES];
    bool decisions[FRAMES];
    int lost[FRAMES];
    for (int k = 0; k < FRAMES; k++) {
        GameState& s = states[k];
        s = GameState();
        // Frames 1 and 2 force the empty and the full list, so both ends are covered whatever the
        // seed draws.
        s.asteroidCount = k == 1 ? 0 : k == 2 ? MAX_ASTEROIDS : pick(0, 30);
        for (int i = 0; i < s.asteroidCount; i++) {
            Asteroid& a = s.asteroids[i];
            a.x = pick(-2000, 2000);
            a.y = pick(0, 1023);
            a.type = pick(1, 4);
            a.sf = std::array<int, 3>{0, 14, 15}[size_t(pick(0, 2))];
            a.vx = static_cast<float>(real(-6.0, 6.0));
            // Frame 3 writes -1e-7, which six decimals turn into -0.000000: the reader has to
            // accept a signed zero, and the error of 1e-7 is within closeEnough().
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
        // Drawn apart from shipPresent, so a state can hold a saucer without a ship, whose line
        // must then be missing.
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
        // Frame 5 puts six digits before the point to test a wide field; the tolerance there grows
        // to about 0.015.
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

// --- The reader thread ----------------------------------------------------------------

// Frames written while nobody takes them are dropped but for the newest; their latency
// events are kept; the end of input is seen once the last frame was taken.
TEST(LiveInput, KeepsTheNewestFrameAndEveryEvent) {
    // A pipe stands in for the bot: the test writes to fds[1] and LiveInput reads fds[0] in its
    // own thread.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    LiveInput input(fds[0]);
    const std::string text =
        "Latenz 2. 1 Frames verloren. diff=1\n>shot 0 1 1\n>eof\n"
        ">shot 0 2 2\n>eof\n"
        "Latenz 3. 2 Frames verloren. diff=2\n>shot 0 3 3\n>eof\n";
    ASSERT_EQ(write(fds[1], text.data(), text.size()), ssize_t(text.size()));
    // Closing the write end is what lets the reader see the end of input; with it open, finished()
    // would stay false.
    close(fds[1]);

    // One limit of five seconds covers both loops, so a reader that gets stuck fails the test
    // instead of keeping it waiting.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // All three frames must be in before the first take, or takeNewest() could hand out frame 0
    // and the check for number 2 would fail on timing alone.
    while (input.framesRead() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(input.framesRead(), 3u);

    // finished() holds back until the newest frame is taken, so the loop has to take it; waiting
    // alone would run into the deadline.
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
    // Frame 0 itself was dropped, but its event remains under its own number.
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
    // The change comes at exactly 2.0 seconds, parts of a second are cut off (75.5 gives 75), and
    // the number stops at 1000000000, so 1e300 still gives a readable text. An ended input
    // outranks silence.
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
    // Only a lower bound is checked: sleep_for() may last longer than asked, but not shorter.
    EXPECT_GE(input.secondsWithoutInput(), 0.05);

    // Taken before the write, so it is earlier than the moment the bytes are read. A silence
    // counted from that read cannot exceed the time since written; one still counted from the
    // start would exceed it by at least 50 ms.
    const auto written = std::chrono::steady_clock::now();
    const std::string text = ">eof\n";
    ASSERT_EQ(write(fds[1], text.data(), text.size()), ssize_t(text.size()));
    const auto deadline = written + std::chrono::seconds(5);
    while (input.framesRead() < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(input.framesRead(), 1u);
    // Read before the clock is asked again below, which keeps the comparison valid on a slow
    // machine.
    const double silent = input.secondsWithoutInput();
    EXPECT_LE(silent, std::chrono::duration<double>(std::chrono::steady_clock::now() - written).count());
    // The write end is still open, so one whole frame read is no end of input.
    EXPECT_FALSE(input.finished());
    close(fds[1]);
    close(fds[0]);
}

}  // namespace

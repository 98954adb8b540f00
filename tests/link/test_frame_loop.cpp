// The frame loop's own arithmetic: counters, lost frames and the latency line.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "link/frame_loop.h"
#include "support/capture.h"

namespace {

// Zeroing the whole struct keeps stray stack bytes out of the datagram, so two frames differ just
// in the counters passed in.
FrameDatagram emptyFrame(uint8_t frameNo, uint8_t pingEcho) {
    FrameDatagram f;
    std::memset(&f, 0, sizeof f);
    f.frameNo = frameNo;
    f.pingEcho = pingEcho;
    return f;
}

struct LostFrameCase {
    const char* name;
    uint8_t expectedBefore;  // expectedFrame before the iteration's increment
    uint8_t frameNo;
    uint8_t pingCounter, pingEcho;
    int32_t lastTurn;
    const char* line;         // the latency line, or "" for none
    int32_t backlogAfter;     // from a backlog of 5
};

// The difference is taken modulo 256 and read as a signed byte, and the backlog grows by diff
// times lastTurn. In "255 then 1", 254 steps to 255, 1 - 255 = -254 wraps to 2, and 5 + 2 * -1 =
// 3. In "half the counter away", 129 - 1 = 128 reads as -128, giving 5 - 128 = -123. Latency is
// unsigned: 2 - 250 wraps to 8.
const LostFrameCase LOST_FRAME_CASES[] = {
    {"in step", 9, 10, 7, 7, 1, "", 5},
    {"127 then 129", 126, 129, 7, 7, 1, "Latenz 0. 2 Frames verloren. diff=2", 7},
    {"255 then 1", 254, 1, 7, 7, -1, "Latenz 0. 2 Frames verloren. diff=2", 3},
    {"126 against 127", 126, 126, 7, 7, 1, "Latenz 0. -1 Frames verloren. diff=-1", 4},
    {"echo one behind", 9, 10, 7, 6, 1, "Latenz 1. 0 Frames verloren. diff=0", 5},
    {"echo across the wrap", 9, 10, 2, 250, -1, "Latenz 8. 0 Frames verloren. diff=0", 5},
    {"gap and no turn", 9, 14, 7, 7, 0, "Latenz 0. 4 Frames verloren. diff=4", 5},
    {"half the counter away", 0, 129, 7, 7, 1, "Latenz 0. -128 Frames verloren. diff=-128", -123},
};

}  // namespace

TEST(LostFrames, LatencyLineAndBacklogByCase) {
    for (const LostFrameCase& c : LOST_FRAME_CASES) {
        SCOPED_TRACE(c.name);
        CapturedFile out;
        BotLoop loop;
        resetBotLoop(loop, false, out.get());
        // The counters are seeded after resetBotLoop, which puts them back to their starting
        // values.
        loop.expectedFrame = c.expectedBefore;
        loop.pingCounter = c.pingCounter;
        loop.turns.lastTurn = c.lastTurn;
        loop.turns.turnBacklog = 5;
        // The frame shows no ship, and the remembered vector equals the one on record,
        // so the backlog waits and can be read after the frame.
        loop.turns.savedShipDx = 0;
        loop.turns.savedShipDy = 0;
        playFrame(loop, emptyFrame(c.frameNo, c.pingEcho));

        const std::string expected = *c.line ? std::string(c.line) + "\n" : "";
        EXPECT_EQ(out.take(), expected);
        EXPECT_EQ(loop.turns.turnBacklog, c.backlogAfter);
        // Resynchronised: the next frame in step is not reported again.
        EXPECT_EQ(loop.expectedFrame, c.frameNo);
        // No beginIteration runs in between, so pingCounter is unchanged and echoing it means
        // latency 0. The cast lets the frame number wrap as the datagram's byte does.
        playFrame(loop, emptyFrame(static_cast<uint8_t>(c.frameNo + 1), c.pingCounter));
        EXPECT_EQ(out.take(), "");
    }
}

// A frame gap is reported once because expectedFrame catches up, but a late echo has nothing to
// catch up with, so each frame writes its line again.
TEST(LostFrames, LaggingEchoIsReportedEveryFrame) {
    CapturedFile out;
    BotLoop loop;
    resetBotLoop(loop, false, out.get());
    for (int i = 1; i <= 3; i++) {
        beginIteration(loop);
        playFrame(loop, emptyFrame(static_cast<uint8_t>(i), static_cast<uint8_t>(loop.pingCounter - 1)));
        EXPECT_EQ(out.take(), "Latenz 1. 0 Frames verloren. diff=0\n") << "frame " << i;
    }
}

TEST(Counters, PingAndFrameCounterWrap) {
    CapturedFile out;
    BotLoop loop;
    resetBotLoop(loop, false, out.get());
    // Six bytes are compared, without a terminator.
    EXPECT_EQ(std::memcmp(loop.keys.magic, "qzmame", 6), 0);
    EXPECT_EQ(loop.keys.keys, KEYS_NEUTRAL);
    beginIteration(loop);
    EXPECT_EQ(loop.keys.ping, 1);
    EXPECT_EQ(loop.frameCounter, 1);

    // Both counters are put on their last value, so one beginIteration shows the two wraps
    // together.
    loop.pingCounter = 255;
    loop.frameCounter = INT_MAX;
    beginIteration(loop);
    EXPECT_EQ(loop.keys.ping, 0);
    EXPECT_EQ(loop.frameCounter, INT_MIN);  // odd, then even: parity keeps alternating
    beginIteration(loop);
    EXPECT_EQ(loop.keys.ping, 1);
    EXPECT_EQ(loop.frameCounter, INT_MIN + 1);
}

TEST(Counters, FirstFrameInStepWritesNothingWithLoggingOff) {
    CapturedFile out;
    BotLoop loop;
    resetBotLoop(loop, false, out.get());
    // 300 iterations take both byte counters past 255: frame 256 is sent as 0 and must still count
    // as in step.
    for (int i = 1; i <= 300; i++) {
        beginIteration(loop);
        playFrame(loop, emptyFrame(static_cast<uint8_t>(i), loop.pingCounter));
        EXPECT_EQ(loop.keys.keys, KEYS_NEUTRAL);
    }
    EXPECT_EQ(out.take(), "");
}

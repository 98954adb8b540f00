// ace_loop.cpp: one iteration of the ace between receive and send.
#include "ace/ace_loop.h"

#include <cstring>

#include "ace/ace_log.h"
#include "screen/vector_list.h"

void resetAceLoop(AceLoop& loop, bool logEnabled, std::FILE* out) {
    std::memset(&loop.screen, 0, sizeof loop.screen);
    loop.keys = makeKeyDatagram();
    loop.pingCounter = 0;
    loop.expectedFrame = 0;
    ace::resetWorld(loop.world);
    ace::resetPlanner(loop.planner);
    loop.decision = ace::Decision{};
    resetDisplayLog(loop.log, logEnabled, out);
}

void beginAceIteration(AceLoop& loop) {
    loop.pingCounter = static_cast<uint8_t>(loop.pingCounter + 1);
    loop.keys.ping = loop.pingCounter;
}

void playAceFrame(AceLoop& loop, const FrameDatagram& frame) {
    // Lost frames and a lagging ping echo: reported as the seed bot reports them, and
    // the frames lost are counted into the world's clock.
    loop.expectedFrame = static_cast<uint8_t>(loop.expectedFrame + 1);
    int lost = 0;
    if (frame.frameNo != loop.expectedFrame || frame.pingEcho != loop.pingCounter) {
        const int diff = static_cast<int8_t>(static_cast<uint8_t>(frame.frameNo - loop.expectedFrame));
        const int latency = static_cast<int8_t>(static_cast<uint8_t>(loop.pingCounter - frame.pingEcho));
        writeLatencyLine(loop.log, latency, diff);
        lost = diff > 0 ? diff : 0;
        loop.expectedFrame = frame.frameNo;
    }

    parseVectorList(loop.screen, frame.vectorRam);
    ace::updateWorld(loop.world, loop.screen, lost);
    ace::decide(loop.planner, loop.world, loop.decision);
    loop.keys.keys = loop.decision.keys;
    ace::rememberKeys(loop.world, loop.keys.keys);
    if (loop.log.enabled) ace::writeAceBlock(loop.log, loop.screen, loop.world, loop.planner, loop.decision);
}

// run_ace.cpp: one iteration per received frame, forever, as the seed bot's loop: the
// keys decided for a frame leave at the top of the next iteration, right before the wait
// for the next frame.
#include "ace/run_ace.h"

#include <cstdio>

#include "ace/ace_loop.h"

namespace {

// Created once; the loop never allocates.
AceLoop loop;
FrameDatagram frame;

}  // namespace

void runAce(const ServerLink& link, bool logEnabled) {
    resetAceLoop(loop, logEnabled, stdout);
    for (;;) {
        beginAceIteration(loop);
        sendKeys(link, loop.keys);
        receiveLatestFrame(link, frame);
        playAceFrame(loop, frame);
    }
}

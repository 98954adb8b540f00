// run_bot.cpp: one iteration per received frame, forever. The keys decided for a frame
// leave at the top of the next iteration, right before the wait for the next frame.
#include "link/run_bot.h"

#include <cstdio>

#include "link/frame_loop.h"
#include "link/server_link.h"

namespace {

// Created once; the loop never allocates.
BotLoop loop;
FrameDatagram frame;

}  // namespace

void runBot(const ServerLink& link, bool logEnabled) {
    resetBotLoop(loop, logEnabled, stdout);
    for (;;) {
        beginIteration(loop);
        sendKeys(link, loop.keys);
        receiveLatestFrame(link, frame);
        playFrame(loop, frame);
    }
}

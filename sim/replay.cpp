// replay.cpp: asteroids-replay FILE [log]. Feeds the frames of a recording to the bot's
// per-frame step, offline, one iteration per recorded frame, and prints the keys the bot
// decides for each (with `log`, after the frame's display log). Where the recording holds
// the key datagram that answered a frame, the decided keys are compared with it: a
// recorded game is a regression test of the bot.
#include <cstdio>
#include <cstring>

#include "link/frame_loop.h"
#include "sim/record.h"

namespace {

BotLoop loop;
FrameDatagram frame;
sim::RecordEntry entry;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: asteroids-replay FILE [log]\n");
        return 2;
    }
    sim::RecordReader reader(argv[1]);
    if (!reader.ok()) {
        std::fprintf(stderr, "asteroids-replay: cannot read a recording from %s\n", argv[1]);
        return 1;
    }
    resetBotLoop(loop, argc == 3, stdout);

    unsigned long long frames = 0, compared = 0, differing = 0;
    unsigned long long firstDifference = 0;
    bool pending = false;     // keys decided for the last frame, not yet compared
    uint32_t pendingFrame = 0;
    uint8_t pendingKeys = 0;
    while (reader.next(entry)) {
        if (entry.kind == 'F') {
            std::memcpy(&frame, entry.data, sizeof frame);
            beginIteration(loop);
            playFrame(loop, frame);
            std::printf("frame %u keys %02x\n", entry.frame, loop.keys.keys);
            frames++;
            pending = true;
            pendingFrame = entry.frame;
            pendingKeys = loop.keys.keys;
        } else if (pending && entry.frame == pendingFrame) {
            compared++;
            if (entry.data[6] != pendingKeys && differing++ == 0) firstDifference = entry.frame;
            pending = false;
        }
    }
    std::fflush(stdout);
    std::fprintf(stderr, "asteroids-replay: %llu frames, %llu answers compared, %llu differ", frames, compared,
                 differing);
    if (differing) std::fprintf(stderr, " (first at frame %llu)", firstDifference);
    std::fprintf(stderr, "\n");
    return differing ? 3 : 0;
}

// check_ace_frame_step.h: the checks the ace's frame-step fuzz target runs on every input,
// kept apart so that the saved inputs replay through the same code in an ordinary build.
//
// An input has the seed bot's frame-step format (check_frame_step.h): one byte of
// options, then frame datagrams of 1026 bytes each. The sequence goes through the ace's
// per-frame step (beginAceIteration, playAceFrame) from a fresh loop twice, with the
// display log on and off. After every frame:
//   - the step allocated nothing (where the build counts allocations);
//   - the key byte is neutral with at most: hyperspace alone or with fire (the game fires
//     before it jumps), or fire, thrust and one of the turns together; the same with the
//     log on and off;
//   - the belief stays within its capacities (tracks, hypotheses, latency 1..3);
//   - the block: the latency line exactly when the number or the echo was off; with the
//     log on the asteroid and shot lines numbered from 0 for the lists read, the ship,
//     saucer and aim lines as the frame allows, the ace's own lines, and ">eof"; every
//     line ends with a line break, no number is infinite or NaN.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ace/ace_loop.h"
#include "fuzz/check_frame_step.h"

namespace fuzzcheck {

inline std::string aceBlockFault(std::string_view block, const AceLoop& loop, const std::string& latency) {
    if (!block.empty() && block.back() != '\n') return "the block's last line has no line break";
    if (block.find("nan") != std::string_view::npos || block.find("inf") != std::string_view::npos)
        return "a number in the block is not finite";
    BlockLines lines(block);
    if (!latency.empty()) {
        if (!lines.is(latency)) return "the latency line '" + latency + "' is missing";
        lines.next();
    }
    if (loop.log.enabled) {
        const GameState& s = loop.screen;
        for (int i = 0; i < s.asteroidCount; i++, lines.next())
            if (!lines.startsWith(">ast " + std::to_string(i) + " ")) return "asteroid line " + std::to_string(i);
        for (int i = 0; i < s.shotCount; i++, lines.next())
            if (!lines.startsWith(">shot " + std::to_string(i) + " ")) return "shot line " + std::to_string(i);
        if (s.shipPresent) {
            if (!lines.startsWith(">ship ")) return "the ship line is missing";
            lines.next();
        }
        if (lines.startsWith(">ufo ")) lines.next();
        if (lines.startsWith(">dctx ")) lines.next();
        while (lines.startsWith(">shotv ")) lines.next();
        for (const char* own : {">fire ", ">plan ", ">threat "})
            if (lines.startsWith(own)) lines.next();
        if (!lines.is(">eof")) return "the end line is missing";
        lines.next();
    }
    if (lines.more()) return "a line out of place: '" + lines.line() + "'";
    return "";
}

inline std::string aceStateFault(const AceLoop& loop) {
    const uint8_t k = loop.keys.keys;
    const bool hyperspace = (k & ~KEYBIT_FIRE) == (KEYS_NEUTRAL | KEYBIT_HYPERSPACE);
    const uint8_t others = KEYBIT_FIRE | KEYBIT_THRUST | KEYBIT_TURN_LEFT | KEYBIT_TURN_RIGHT;
    const bool both = (k & KEYBIT_TURN_LEFT) && (k & KEYBIT_TURN_RIGHT);
    if (!hyperspace && ((k & ~others) != KEYS_NEUTRAL || both)) return "key byte " + std::to_string(k);
    const ace::World& w = loop.world;
    if (w.rockCount < 0 || w.rockCount > ace::MAX_ROCK_TRACKS) return "rock tracks " + std::to_string(w.rockCount);
    if (w.shotCount < 0 || w.shotCount > ace::MAX_SHOT_TRACKS) return "shot tracks " + std::to_string(w.shotCount);
    for (int i = 0; i < w.rockCount; i++)
        if (w.rocks[i].x.count > ace::AXIS_HYPOTHESES || w.rocks[i].y.count > ace::AXIS_HYPOTHESES)
            return "rock hypotheses";
    if (w.heading.latency < 1 || w.heading.latency > ace::LATENCIES)
        return "latency " + std::to_string(w.heading.latency);
    if (loop.planner.bodyCount < 0 || loop.planner.bodyCount > ace::MAX_BODIES) return "bodies";
    return "";
}

inline std::string playAceFrames(const uint8_t* data, size_t size, bool log, std::vector<uint8_t>& keys) {
    static AceLoop loop;
    static FrameDatagram frame;
    resetAceLoop(loop, log, nullptr);
    const uint8_t options = size > 0 ? data[0] : 0;
    uint8_t lastNumber = 0;
    for (size_t at = 1; at < size; at += FRAME_DATAGRAM_BYTES) {
        std::memset(&frame, 0, sizeof frame);
        std::memcpy(&frame, data + at, std::min<size_t>(FRAME_DATAGRAM_BYTES, size - at));
        const std::string where = "frame " + std::to_string(keys.size() + 1) + (log ? ", log on: " : ", log off: ");

        AllocationCount count;
        beginAceIteration(loop);
        const uint8_t expected = static_cast<uint8_t>(lastNumber + 1);
        if (!(options & GIVEN_FRAME_NUMBERS)) frame.frameNo = expected;
        if (!(options & GIVEN_PING_ECHOES)) frame.pingEcho = loop.pingCounter;
        loop.log.written = 0;  // so that a frame that writes nothing leaves an empty block
        playAceFrame(loop, frame);
        const unsigned long allocated = count.stop();

        std::string latency;
        if (frame.frameNo != expected || frame.pingEcho != loop.pingCounter) {
            const int diff = static_cast<int8_t>(static_cast<uint8_t>(frame.frameNo - expected));
            const int lag = static_cast<int8_t>(static_cast<uint8_t>(loop.pingCounter - frame.pingEcho));
            latency = "Latenz " + std::to_string(lag) + ". " + std::to_string(diff) +
                      " Frames verloren. diff=" + std::to_string(diff);
        }
        lastNumber = frame.frameNo;
        keys.push_back(loop.keys.keys);

        if (allocated != 0) return where + std::to_string(allocated) + " allocations";
        std::string wrong = aceStateFault(loop);
        if (wrong.empty()) wrong = aceBlockFault(std::string_view(loop.log.block, loop.log.written), loop, latency);
        if (!wrong.empty()) return where + wrong;
    }
    return "";
}

inline std::string checkAceFrameStep(const uint8_t* data, size_t size) {
    std::vector<uint8_t> logged, quiet;
    std::string wrong = playAceFrames(data, size, true, logged);
    if (wrong.empty()) wrong = playAceFrames(data, size, false, quiet);
    if (!wrong.empty()) return wrong;
    const auto differ = std::mismatch(logged.begin(), logged.end(), quiet.begin(), quiet.end());
    if (differ.first != logged.end())
        return "frame " + std::to_string(differ.first - logged.begin() + 1) + ": other keys with the log off";
    return "";
}

}  // namespace fuzzcheck

// check_frame_step.h: the checks the frame-step fuzz target runs on every input, kept
// apart so that the saved inputs replay through the same code in an ordinary test build.
//
// An input is one byte of options, then frame datagrams of 1026 bytes each, the last one
// padded with zeros. A frame's number and ping echo are stamped as a lock-step server
// sends them (the next number, the bot's last ping) unless the options take them from
// the input as they stand: bit 0 the frame numbers, bit 1 the ping echoes, so that frames
// go missing, repeat or come back with a lagging echo. The sequence goes through the
// bot's per-frame step (beginIteration, playFrame) from a fresh loop twice, with the
// display log on and off; each frame's block stays in the loop's log. After every frame:
//   - the step allocated nothing (where the build counts allocations);
//   - the key byte is neutral, or neutral with one of hyperspace, fire, right and left,
//     and the same with the log on and off;
//   - headingIndex is 0..255, the lists and sample counts are within their capacities;
//   - the block is the whole frame: the latency line exactly when the number or the echo
//     was off; with the log on then the asteroid check block, the asteroid and shot lines
//     numbered from 0 for the lists the state holds, the ship, saucer and aim lines as
//     far as the state allows them, and ">eof"; with the log off nothing more. Every
//     line ends with a line break, and no number in the block is infinite or NaN.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "link/frame_loop.h"
#include "support/allocation_count.h"
#include "tracking/asteroids.h"
#include "tracking/ufo.h"

namespace fuzzcheck {

constexpr uint8_t GIVEN_FRAME_NUMBERS = 0x01;
constexpr uint8_t GIVEN_PING_ECHOES = 0x02;

// The lines of a block that ends with a line break, one at a time.
class BlockLines {
public:
    explicit BlockLines(std::string_view block) : rest_(block) { next(); }
    bool more() const { return more_; }
    std::string line() const { return std::string(line_); }
    bool is(std::string_view text) const { return more_ && line_ == text; }
    bool startsWith(const std::string& prefix) const { return more_ && line_.substr(0, prefix.size()) == prefix; }
    void next() {
        more_ = !rest_.empty();
        if (!more_) return;
        const size_t end = rest_.find('\n');
        line_ = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
    }

private:
    std::string_view rest_, line_;
    bool more_ = false;
};

// What is wrong with the block of one frame; `latency` is the line it must start with,
// empty for none.
inline std::string blockFault(std::string_view block, const BotLoop& loop, const std::string& latency) {
    if (!block.empty() && block.back() != '\n') return "the block's last line has no line break";
    if (block.find("nan") != std::string_view::npos || block.find("inf") != std::string_view::npos)
        return "a number in the block is not finite";
    BlockLines lines(block);
    if (!latency.empty()) {
        if (!lines.is(latency)) return "the latency line '" + latency + "' is missing";
        lines.next();
    }
    const GameState& s = loop.state;
    if (loop.log.enabled) {
        const auto numbered = [](const char* before, int i, const char* after) {
            return before + std::to_string(i) + after;
        };
        if (lines.is("### neue asteroiden ###")) {
            lines.next();
            if (!lines.is("Asteroiden Array scheint ok zu sein!"))
                return "the check block's second line is missing";
            lines.next();
            for (int i = 0; i < s.asteroidCount; i++, lines.next())
                if (!lines.startsWith(numbered("Asteroid[", i, "] (")))
                    return "check line " + std::to_string(i) + " is missing";
        }
        for (int i = 0; i < s.asteroidCount; i++, lines.next())
            if (!lines.startsWith(numbered(">ast ", i, " ")))
                return "asteroid line " + std::to_string(i) + " is missing";
        for (int i = 0; i < s.shotCount; i++, lines.next())
            if (!lines.startsWith(numbered(">shot ", i, " ")))
                return "shot line " + std::to_string(i) + " is missing";
        if (s.shipPresent) {
            if (!lines.startsWith(">ship ")) return "the ship line is missing";
            lines.next();
            if (s.ufoPresent) {
                if (!lines.startsWith(">ufo ")) return "the saucer line is missing";
                lines.next();
            }
            if (lines.startsWith(">dctx ")) lines.next();
        }
        if (!lines.is(">eof")) return "the end line is missing";
        lines.next();
    }
    if (lines.more()) return "a line out of place: '" + lines.line() + "'";
    return "";
}

// What is wrong with the loop after a frame, apart from its log.
inline std::string stateFault(const BotLoop& loop) {
    const GameState& s = loop.state;
    const uint8_t k = loop.keys.keys;
    if (k != KEYS_NEUTRAL && k != (KEYS_NEUTRAL | KEYBIT_HYPERSPACE) && k != (KEYS_NEUTRAL | KEYBIT_FIRE) &&
        k != (KEYS_NEUTRAL | KEYBIT_TURN_RIGHT) && k != (KEYS_NEUTRAL | KEYBIT_TURN_LEFT)) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02x", k);
        return std::string("key byte ") + hex;
    }
    if (headingIndex < 0 || headingIndex >= HEADING_STEPS) return "headingIndex " + std::to_string(headingIndex);
    if (s.asteroidCount < 0 || s.asteroidCount > MAX_ASTEROIDS || s.prevAsteroidCount != s.asteroidCount)
        return "asteroid counts " + std::to_string(s.asteroidCount) + ", " + std::to_string(s.prevAsteroidCount);
    if (s.shotCount < 0 || s.shotCount > MAX_SHOTS) return "shot count " + std::to_string(s.shotCount);
    if (s.asteroidSamples < 0 || s.asteroidSamples > ASTEROID_SAMPLES_LIMIT + 1)
        return "asteroid samples " + std::to_string(s.asteroidSamples);
    if (s.ufoSamples < 0 || s.ufoSamples > UFO_SAMPLES_LIMIT + 1)
        return "saucer samples " + std::to_string(s.ufoSamples);
    if (s.dctx.targetIndex < -1 || s.dctx.targetIndex >= MAX_ASTEROIDS)
        return "target index " + std::to_string(s.dctx.targetIndex);
    return "";
}

// The input's frames through a fresh loop, logging or not; `keys` gets each frame's key
// byte. Returns the first fault, naming the frame (counted from 1).
inline std::string playFrames(const uint8_t* data, size_t size, bool log, std::vector<uint8_t>& keys) {
    static BotLoop loop;
    static FrameDatagram frame;
    resetBotLoop(loop, log, nullptr);
    const uint8_t options = size > 0 ? data[0] : 0;
    uint8_t lastNumber = 0;
    for (size_t at = 1; at < size; at += FRAME_DATAGRAM_BYTES) {
        std::memset(&frame, 0, sizeof frame);
        std::memcpy(&frame, data + at, std::min<size_t>(FRAME_DATAGRAM_BYTES, size - at));
        const std::string where = "frame " + std::to_string(keys.size() + 1) + (log ? ", log on: " : ", log off: ");

        AllocationCount count;
        beginIteration(loop);
        const uint8_t expected = static_cast<uint8_t>(lastNumber + 1);
        if (!(options & GIVEN_FRAME_NUMBERS)) frame.frameNo = expected;
        if (!(options & GIVEN_PING_ECHOES)) frame.pingEcho = loop.pingCounter;
        loop.log.written = 0;  // so that a frame that writes nothing leaves an empty block
        playFrame(loop, frame);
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
        std::string wrong = stateFault(loop);
        if (wrong.empty()) wrong = blockFault(std::string_view(loop.log.block, loop.log.written), loop, latency);
        if (!wrong.empty()) return where + wrong;
    }
    return "";
}

inline std::string checkFrameStep(const uint8_t* data, size_t size) {
    std::vector<uint8_t> logged, quiet;
    std::string wrong = playFrames(data, size, true, logged);
    if (wrong.empty()) wrong = playFrames(data, size, false, quiet);
    if (!wrong.empty()) return wrong;
    const auto differ = std::mismatch(logged.begin(), logged.end(), quiet.begin(), quiet.end());
    if (differ.first != logged.end())
        return "frame " + std::to_string(differ.first - logged.begin() + 1) + ": other keys with the log off";
    return "";
}

}  // namespace fuzzcheck

// frame_loop.cpp: one iteration of the frame loop between receive and send.
//
// An iteration has fourteen steps, numbered below: 1, counting, in beginIteration; 2,
// sending the keys, and 3, receiving the newest frame, are the caller's (runBot does
// them over the socket, tests and tools hand frames in); 4 to 14 in playFrame.
#include "link/frame_loop.h"

#include <cstring>

#include "decide/keys.h"
#include "screen/vector_list.h"
#include "tracking/asteroids.h"
#include "tracking/ufo.h"

void resetBotLoop(BotLoop& loop, bool logEnabled, std::FILE* out) {
    std::memset(&loop.state, 0, sizeof loop.state);
    loop.keys = makeKeyDatagram();
    loop.pingCounter = 0;
    loop.expectedFrame = 0;
    loop.frameCounter = 0;
    loop.havePrevious = false;
    loop.ufoTracked = false;
    loop.turns = TurnTracking{};
    resetDisplayLog(loop.log, logEnabled, out);
    headingIndex = 0;
}

void beginIteration(BotLoop& loop) {
    // Step 1. Count the iteration and the ping. The counter wraps at the 32-bit limit and
    // keeps alternating parity.
    loop.frameCounter = static_cast<int32_t>(static_cast<uint32_t>(loop.frameCounter) + 1u);
    loop.pingCounter = static_cast<uint8_t>(loop.pingCounter + 1);
    loop.keys.ping = loop.pingCounter;
}

void playFrame(BotLoop& loop, const FrameDatagram& frame) {
    GameState& state = loop.state;
    DisplayLog& log = loop.log;

    // Step 4. Lost frames and a lagging ping echo: report, count the turn held during
    // the missing frames, and resynchronise so that one gap is reported once.
    loop.expectedFrame = static_cast<uint8_t>(loop.expectedFrame + 1);
    if (frame.frameNo != loop.expectedFrame || frame.pingEcho != loop.pingCounter) {
        const int diff = static_cast<int8_t>(static_cast<uint8_t>(frame.frameNo - loop.expectedFrame));
        const int latency = static_cast<int8_t>(static_cast<uint8_t>(loop.pingCounter - frame.pingEcho));
        writeLatencyLine(log, latency, diff);
        countLostFrames(loop.turns, diff);
        loop.expectedFrame = frame.frameNo;
    }

    // Step 5. Read the screen. A frame without the ship was not turned: the turn that
    // the keys sent for it hold (until step 8 clears them) was counted for nothing.
    parseVectorList(state, frame.vectorRam);
    if (!state.shipPresent) takeBackTurnWithoutShip(loop.turns, turnHeldBy(loop.keys.keys));

    // Step 6. Asteroid tracking against the previous frame's list, then the shot timers.
    if (loop.havePrevious) {
        if (asteroidListMatches(state)) {
            updateAsteroidVelocities(state);
            if (log.enabled) writeAsteroidCheckBlock(log, state);
        } else {
            loop.havePrevious = false;
        }
        for (int i = 0; i < state.asteroidCount; i++) {
            float& timer = state.asteroids[i].shotTimer;
            if (timer > 0.0f) timer = static_cast<float>(static_cast<double>(timer) - 1.0);
        }
    } else {
        state.asteroidSamples = 0;
        for (int i = 0; i < state.asteroidCount; i++) state.asteroids[i].shotTimer = 0.0f;
    }

    // Step 7. The saucer is measured against the position recorded with the ship.
    if (loop.ufoTracked)
        updateUfoVelocity(state);
    else
        state.ufoSamples = 0;

    // Step 8. From here on only the key choice adds bits.
    loop.keys.keys = KEYS_NEUTRAL;

    // Step 9. The asteroid and shot lines.
    if (log.enabled) {
        writeAsteroidLines(log, state);
        writeShotLines(log, state);
    }

    // Step 10. The heading is updated with or without the ship.
    updateShipHeading(state, loop.turns);

    // Step 11. Everything that concerns the ship.
    if (state.shipPresent) {
        if (log.enabled) writeShipLine(log, state);
        if (state.ufoPresent) {
            if (log.enabled) writeUfoLine(log, state);
            state.ufoPrevX = state.ufoX;
            state.ufoPrevY = state.ufoY;
            loop.ufoTracked = true;
        } else {
            loop.ufoTracked = false;
        }
        recordShipVector(state, loop.turns);
        const KeyChoice choice{loop.frameCounter, loop.havePrevious, loop.ufoTracked};
        const KeyOutcome outcome = chooseKeys(state, loop.turns, choice, loop.keys.keys);
        // The aim's result, as the key choice read it (turn and fire change no dctx field).
        if (log.enabled && outcome == KeyOutcome::Aimed) writeDecisionLine(log, state.dctx);
    }

    // Steps 12 and 13. This frame's list is the next frame's previous list.
    std::memcpy(state.prevAsteroids, state.asteroids, sizeof(Asteroid) * static_cast<size_t>(state.asteroidCount));
    state.prevAsteroidCount = state.asteroidCount;
    loop.havePrevious = true;

    // Step 14. The end line: the frame's block leaves.
    if (log.enabled) writeEndLine(log);
}

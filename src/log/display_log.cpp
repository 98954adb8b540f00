// display_log.cpp: formats of the display log lines; the frame loop decides when.
#include "log/display_log.h"

void writeLatencyLine(std::FILE* out, int latency, int diff) {
    std::fprintf(out, "Latenz %d. %d Frames verloren. diff=%d\n", latency, diff, diff);
    std::fflush(out);
}

void writeAsteroidCheckBlock(std::FILE* out, const GameState& state) {
    std::fputs("### neue asteroiden ###\n", out);
    std::fputs("Asteroiden Array scheint ok zu sein!\n", out);
    for (int i = 0; i < state.asteroidCount; i++) {
        const Asteroid& a = state.asteroids[i];
        std::fprintf(out, "Asteroid[%d] (%d|%d) type=%d sf=%d vx=%f vy=%f\n", i, a.x, a.y, a.type,
                     a.sf, static_cast<double>(a.vx), static_cast<double>(a.vy));
    }
}

void writeAsteroidLines(std::FILE* out, const GameState& state) {
    for (int i = 0; i < state.asteroidCount; i++) {
        const Asteroid& a = state.asteroids[i];
        std::fprintf(out, ">ast %d %d %d %d %d %f %f\n", i, a.x, a.y, a.type, a.sf,
                     static_cast<double>(a.vx), static_cast<double>(a.vy));
    }
}

void writeShotLines(std::FILE* out, const GameState& state) {
    for (int i = 0; i < state.shotCount; i++)
        std::fprintf(out, ">shot %d %d %d\n", i, state.shots[i].x, state.shots[i].y);
}

void writeShipLine(std::FILE* out, const GameState& state) {
    // The two fields after the direction vector are always zero.
    std::fprintf(out, ">ship %d %d %d %d %f %f %f\n", state.shipX, state.shipY, state.shipDx,
                 state.shipDy, 0.0, 0.0, static_cast<double>(state.shipHeading));
}

void writeUfoLine(std::FILE* out, const GameState& state) {
    std::fprintf(out, ">ufo %d %d %d %f %f\n", state.ufoX, state.ufoY, state.ufoSf,
                 static_cast<double>(state.ufoVx), static_cast<double>(state.ufoVy));
}

void writeDecisionLine(std::FILE* out, const DecisionContext& d) {
    std::fprintf(out, ">dctx %d %d %f %f %f %f %d %d\n", d.targetX, d.targetY, d.aimX, d.aimY,
                 d.hitTime, d.angleDelta, d.shipX, d.shipY);
}

void writeEndLine(std::FILE* out) { std::fputs(">eof\n", out); }

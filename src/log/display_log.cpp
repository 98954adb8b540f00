// display_log.cpp: formats of the display log lines; the frame loop decides when.
//
// Lines are put together at the end of the log's block (LineWriter), which leaves in one
// write: a dense frame writes some sixty lines.
#include "log/display_log.h"

void resetDisplayLog(DisplayLog& log, bool enabled, std::FILE* out) {
    log.out = out;
    log.enabled = enabled;
    log.used = 0;
    log.written = 0;
}

void flushBlock(DisplayLog& log) {
    if (log.out && log.used > 0) {
        std::fwrite(log.block, 1, log.used, log.out);
        std::fflush(log.out);
    }
    log.written = log.used;
    log.used = 0;
}

// The lines as they read: one group of fields per source line.
// clang-format off
void writeLatencyLine(DisplayLog& log, int latency, int diff) {
    LineWriter(log).text("Latenz ").number(latency).text(". ").number(diff).text(" Frames verloren. diff=").number(diff).end();
    if (!log.enabled) flushBlock(log);
}

void writeAsteroidCheckBlock(DisplayLog& log, const GameState& state) {
    LineWriter(log).text("### neue asteroiden ###").end();
    LineWriter(log).text("Asteroiden Array scheint ok zu sein!").end();
    for (int i = 0; i < state.asteroidCount; i++) {
        const Asteroid& a = state.asteroids[i];
        LineWriter(log)
            .text("Asteroid[").number(i).text("] (").number(a.x).text("|").number(a.y)
            .text(") type=").number(a.type).text(" sf=").number(a.sf)
            .text(" vx=").number(a.vx).text(" vy=").number(a.vy)
            .end();
    }
}

void writeAsteroidLines(DisplayLog& log, const GameState& state) {
    for (int i = 0; i < state.asteroidCount; i++) {
        const Asteroid& a = state.asteroids[i];
        LineWriter(log)
            .text(">ast ").number(i).text(" ").number(a.x).text(" ").number(a.y)
            .text(" ").number(a.type).text(" ").number(a.sf)
            .text(" ").number(a.vx).text(" ").number(a.vy)
            .end();
    }
}

void writeShotLines(DisplayLog& log, const GameState& state) {
    for (int i = 0; i < state.shotCount; i++)
        LineWriter(log).text(">shot ").number(i).text(" ").number(state.shots[i].x).text(" ").number(state.shots[i].y).end();
}

void writeShipLine(DisplayLog& log, const GameState& state) {
    // The two fields after the direction vector are always zero.
    LineWriter(log)
        .text(">ship ").number(state.shipX).text(" ").number(state.shipY)
        .text(" ").number(state.shipDx).text(" ").number(state.shipDy)
        .text(" 0.000000 0.000000 ").number(state.shipHeading)
        .end();
}

void writeUfoLine(DisplayLog& log, const GameState& state) {
    LineWriter(log)
        .text(">ufo ").number(state.ufoX).text(" ").number(state.ufoY).text(" ").number(state.ufoSf)
        .text(" ").number(state.ufoVx).text(" ").number(state.ufoVy)
        .end();
}

void writeDecisionLine(DisplayLog& log, const DecisionContext& d) {
    LineWriter(log)
        .text(">dctx ").number(d.targetX).text(" ").number(d.targetY)
        .text(" ").number(d.aimX).text(" ").number(d.aimY)
        .text(" ").number(d.hitTime).text(" ").number(d.angleDelta)
        .text(" ").number(d.shipX).text(" ").number(d.shipY)
        .end();
}

// clang-format on

void writeEndLine(DisplayLog& log) {
    LineWriter(log).text(">eof").end();
    flushBlock(log);
}

// display_log.cpp: formats of the display log lines; the frame loop decides when.
//
// Lines are put together at the end of the log's block, which leaves in one write.
// Numbers are formatted with std::to_chars, which for integers and for finite values in fixed
// notation with six decimals gives exactly what printf's %d and %f give, at a fraction
// of the cost: a dense frame writes some sixty lines.
#include "log/display_log.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Room for the longest line, four doubles of over 300 digits each at the extreme.
constexpr size_t MAX_LINE_BYTES = 2048;

// One line, put together at the end of the log's block.
class Line {
public:
    explicit Line(DisplayLog& log) : log_(log) {
        if (LOG_BLOCK_BYTES - log.used < MAX_LINE_BYTES) flushBlock(log);
        end_ = log.block + log.used;
        limit_ = end_ + MAX_LINE_BYTES - 1;  // room for the line break
    }
    Line& text(const char* s) {
        const size_t n = std::min(std::strlen(s), static_cast<size_t>(limit_ - end_));
        std::memcpy(end_, s, n);
        end_ += n;
        return *this;
    }
    Line& number(int v) {
        end_ = std::to_chars(end_, limit_, v).ptr;
        return *this;
    }
    // Fixed notation with six decimals, as %f. Infinities and NaN, which no logged value
    // should be, go through printf itself: platforms spell a negative NaN differently.
    Line& number(double v) {
        if (std::isfinite(v)) {
            end_ = std::to_chars(end_, limit_, v, std::chars_format::fixed, 6).ptr;
        } else {
            const size_t room = static_cast<size_t>(limit_ - end_);
            const int n = std::snprintf(end_, room, "%f", v);
            if (n > 0 && room > 0) end_ += std::min(static_cast<size_t>(n), room - 1);
        }
        return *this;
    }
    Line& number(float v) { return number(static_cast<double>(v)); }
    void end() {
        *end_++ = '\n';
        log_.used = static_cast<size_t>(end_ - log_.block);
    }

private:
    DisplayLog& log_;
    char* end_;
    char* limit_;
};

}  // namespace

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
    Line(log).text("Latenz ").number(latency).text(". ").number(diff).text(" Frames verloren. diff=").number(diff).end();
    if (!log.enabled) flushBlock(log);
}

void writeAsteroidCheckBlock(DisplayLog& log, const GameState& state) {
    Line(log).text("### neue asteroiden ###").end();
    Line(log).text("Asteroiden Array scheint ok zu sein!").end();
    for (int i = 0; i < state.asteroidCount; i++) {
        const Asteroid& a = state.asteroids[i];
        Line(log)
            .text("Asteroid[").number(i).text("] (").number(a.x).text("|").number(a.y)
            .text(") type=").number(a.type).text(" sf=").number(a.sf)
            .text(" vx=").number(a.vx).text(" vy=").number(a.vy)
            .end();
    }
}

void writeAsteroidLines(DisplayLog& log, const GameState& state) {
    for (int i = 0; i < state.asteroidCount; i++) {
        const Asteroid& a = state.asteroids[i];
        Line(log)
            .text(">ast ").number(i).text(" ").number(a.x).text(" ").number(a.y)
            .text(" ").number(a.type).text(" ").number(a.sf)
            .text(" ").number(a.vx).text(" ").number(a.vy)
            .end();
    }
}

void writeShotLines(DisplayLog& log, const GameState& state) {
    for (int i = 0; i < state.shotCount; i++)
        Line(log).text(">shot ").number(i).text(" ").number(state.shots[i].x).text(" ").number(state.shots[i].y).end();
}

void writeShipLine(DisplayLog& log, const GameState& state) {
    // The two fields after the direction vector are always zero.
    Line(log)
        .text(">ship ").number(state.shipX).text(" ").number(state.shipY)
        .text(" ").number(state.shipDx).text(" ").number(state.shipDy)
        .text(" 0.000000 0.000000 ").number(state.shipHeading)
        .end();
}

void writeUfoLine(DisplayLog& log, const GameState& state) {
    Line(log)
        .text(">ufo ").number(state.ufoX).text(" ").number(state.ufoY).text(" ").number(state.ufoSf)
        .text(" ").number(state.ufoVx).text(" ").number(state.ufoVy)
        .end();
}

void writeDecisionLine(DisplayLog& log, const DecisionContext& d) {
    Line(log)
        .text(">dctx ").number(d.targetX).text(" ").number(d.targetY)
        .text(" ").number(d.aimX).text(" ").number(d.aimY)
        .text(" ").number(d.hitTime).text(" ").number(d.angleDelta)
        .text(" ").number(d.shipX).text(" ").number(d.shipY)
        .end();
}

// clang-format on

void writeEndLine(DisplayLog& log) {
    Line(log).text(">eof").end();
    flushBlock(log);
}

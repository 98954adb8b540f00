// display_log.cpp: formats of the display log lines; the frame loop decides when.
//
// Lines are put together at the end of the log's block, which leaves in one write.
// Integers are formatted with std::to_chars and floating-point values with writeFixed, which
// give exactly what printf's %d and %f give at a fraction of the cost: a dense frame
// writes some sixty lines.
#include "log/display_log.h"

#include <charconv>
#include <cstring>

#include "log/fixed_text.h"

namespace {

// Room for the longest line: the decision line, with four doubles of over 300 digits each
// at the extreme, four integers and its texts.
constexpr size_t MAX_LINE_BYTES = 2048;
constexpr size_t MAX_TEXT_BYTES = 64;
static_assert(MAX_LINE_BYTES > 4 * FIXED_TEXT_MAX + 4 * 11 + 8 * MAX_TEXT_BYTES, "room for the decision line");

// One line, put together at the end of the log's block.
class Line {
public:
    explicit Line(DisplayLog& log) : log_(log) {
        if (LOG_BLOCK_BYTES - log.used < MAX_LINE_BYTES) flushBlock(log);
        end_ = log.block + log.used;
        limit_ = end_ + MAX_LINE_BYTES - 1;  // room for the line break
    }
    // A literal, whose length is known where it is written.
    template <size_t N>
    Line& text(const char (&s)[N]) {
        static_assert(N <= MAX_TEXT_BYTES, "a line's texts are short");
        std::memcpy(end_, s, N - 1);
        end_ += N - 1;
        return *this;
    }
    Line& number(int v) {
        end_ = std::to_chars(end_, limit_, v).ptr;
        return *this;
    }
    // Fixed notation with six decimals, as %f.
    Line& number(double v) {
        end_ = writeFixed(end_, v);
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

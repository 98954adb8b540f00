// display_log.cpp: formats of the display log lines; the frame loop decides when.
//
// Each line is put together in a small buffer and written in one piece. Numbers are
// formatted with std::to_chars, which for integers and for finite values in fixed
// notation with six decimals gives exactly what printf's %d and %f give, at a fraction
// of the cost: a dense frame writes some sixty lines.
#include "log/display_log.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

class Line {
public:
    // Provided, so that Line() leaves the buffer as it is instead of zeroing 2 KiB for
    // every line written.
    Line() {}

    Line& text(const char* s) {
        const size_t n = std::min(std::strlen(s), static_cast<size_t>(limit() - end_));
        std::memcpy(end_, s, n);
        end_ += n;
        return *this;
    }
    Line& number(int v) {
        end_ = std::to_chars(end_, limit(), v).ptr;
        return *this;
    }
    // Fixed notation with six decimals, as %f. Infinities and NaN, which no logged value
    // should be, go through printf itself: platforms spell a negative NaN differently.
    Line& number(double v) {
        if (std::isfinite(v))
            end_ = std::to_chars(end_, limit(), v, std::chars_format::fixed, 6).ptr;
        else
            end_ += std::snprintf(end_, static_cast<size_t>(limit() - end_), "%f", v);
        return *this;
    }
    Line& number(float v) { return number(static_cast<double>(v)); }
    void write(std::FILE* out) {
        *end_++ = '\n';
        std::fwrite(buffer_, 1, static_cast<size_t>(end_ - buffer_), out);
    }

private:
    char* limit() { return buffer_ + sizeof buffer_ - 1; }  // room for the line break

    // Room for the longest line, four doubles of over 300 digits each at the extreme.
    char buffer_[2048];
    char* end_ = buffer_;
};

}  // namespace

void writeLatencyLine(std::FILE* out, int latency, int diff) {
    Line().text("Latenz ").number(latency).text(". ").number(diff).text(" Frames verloren. diff=").number(diff).write(out);
    std::fflush(out);
}

void writeAsteroidCheckBlock(std::FILE* out, const GameState& state) {
    Line().text("### neue asteroiden ###").write(out);
    Line().text("Asteroiden Array scheint ok zu sein!").write(out);
    for (int i = 0; i < state.asteroidCount; i++) {
        const Asteroid& a = state.asteroids[i];
        Line()
            .text("Asteroid[").number(i).text("] (").number(a.x).text("|").number(a.y)
            .text(") type=").number(a.type).text(" sf=").number(a.sf)
            .text(" vx=").number(a.vx).text(" vy=").number(a.vy)
            .write(out);
    }
}

void writeAsteroidLines(std::FILE* out, const GameState& state) {
    for (int i = 0; i < state.asteroidCount; i++) {
        const Asteroid& a = state.asteroids[i];
        Line()
            .text(">ast ").number(i).text(" ").number(a.x).text(" ").number(a.y)
            .text(" ").number(a.type).text(" ").number(a.sf)
            .text(" ").number(a.vx).text(" ").number(a.vy)
            .write(out);
    }
}

void writeShotLines(std::FILE* out, const GameState& state) {
    for (int i = 0; i < state.shotCount; i++)
        Line().text(">shot ").number(i).text(" ").number(state.shots[i].x).text(" ").number(state.shots[i].y).write(out);
}

void writeShipLine(std::FILE* out, const GameState& state) {
    // The two fields after the direction vector are always zero.
    Line()
        .text(">ship ").number(state.shipX).text(" ").number(state.shipY)
        .text(" ").number(state.shipDx).text(" ").number(state.shipDy)
        .text(" 0.000000 0.000000 ").number(state.shipHeading)
        .write(out);
}

void writeUfoLine(std::FILE* out, const GameState& state) {
    Line()
        .text(">ufo ").number(state.ufoX).text(" ").number(state.ufoY).text(" ").number(state.ufoSf)
        .text(" ").number(state.ufoVx).text(" ").number(state.ufoVy)
        .write(out);
}

void writeDecisionLine(std::FILE* out, const DecisionContext& d) {
    Line()
        .text(">dctx ").number(d.targetX).text(" ").number(d.targetY)
        .text(" ").number(d.aimX).text(" ").number(d.aimY)
        .text(" ").number(d.hitTime).text(" ").number(d.angleDelta)
        .text(" ").number(d.shipX).text(" ").number(d.shipY)
        .write(out);
}

void writeEndLine(std::FILE* out) { Line().text(">eof").write(out); }

// geometry.cpp: the game's sine, heading sets, and the outline the screen shows per heading.
#include "ace/geometry.h"

#include <cmath>

#include "screen/units.h"

namespace ace {
namespace {

// The direction vectors of the 17 stored outlines, for headings 0, 4, ..., 64 (raw VCTR
// units of the two nose strokes); other quadrants mirror them.
constexpr int32_t OUTLINE_QUADRANT[17][2] = {{1536, 0},   {1528, 152}, {1504, 296}, {1472, 440},  {1416, 584},
                                             {1360, 720}, {1280, 856}, {1192, 976}, {1088, 1088}, {976, 1192},
                                             {856, 1280}, {720, 1360}, {584, 1416}, {440, 1472},  {296, 1504},
                                             {152, 1528}, {0, 1536}};

int popcount64(uint64_t v) {
    int n = 0;
    while (v) {
        v &= v - 1;
        n++;
    }
    return n;
}

// The arctangent on 0..1 by a polynomial, in heading units (the coefficients in radians
// times 128 / pi): off by at most 1.15e-5 radians, 0.00047 units (measured on two million
// points).
double roughAtanUnits(double t) {
    constexpr double UNITS = 128.0 / PI;
    constexpr double C1 = 0.9998660 * UNITS, C3 = -0.3302995 * UNITS, C5 = 0.1801410 * UNITS,
                     C7 = -0.0851330 * UNITS, C9 = 0.0208351 * UNITS;
    // Grouped in pairs (the powers side by side) rather than nested: a shorter chain.
    const double t2 = t * t, t4 = t2 * t2;
    return t * ((C1 + C3 * t2) + t4 * ((C5 + C7 * t2) + t4 * C9));
}

// A rough heading this far (heading units) from where the turn steps change is taken as
// sure: eight times the polynomial's error, itself far beyond the rounding of the
// arctangent and its scaling (about 1e-13 units). One direction in a few hundred is nearer
// and goes by the arctangent.
constexpr double STEPS_SURE = 0.004;

}  // namespace

double headingOf(double x, double y) {
    double d = std::atan2(y, x) * 128.0 / PI;
    if (d < 0.0) d += 256.0;
    return d;
}

double headingOff(uint8_t from, double to) {
    double delta = to - static_cast<double>(from);
    while (delta > 128.0) delta -= 256.0;
    while (delta <= -128.0) delta += 256.0;
    return delta;
}

int stepsBetween(uint8_t from, double to) {
    const double delta = headingOff(from, to);
    const int steps = static_cast<int>(std::lround(delta / static_cast<double>(TURN_STEP)));
    return steps > MAX_TURN_STEPS ? MAX_TURN_STEPS : (steps < -MAX_TURN_STEPS ? -MAX_TURN_STEPS : steps);
}

int stepsToward(uint8_t from, double x, double y) {
    const double ax = std::fabs(x), ay = std::fabs(y);
    if (ax > 0.0 || ay > 0.0) {
        // The heading by octants, then the offset from `from` in (-128, 128].
        double h = ax >= ay ? roughAtanUnits(ay / ax) : 64.0 - roughAtanUnits(ax / ay);
        if (x < 0.0) h = 128.0 - h;
        if (std::signbit(y)) h = -h;
        const double delta = headingOff(from, h);
        // The steps change where delta is 1.5 + 3k or -1.5 - 3k (rounding) and at +-128
        // (the short way flips): the first are the whole numbers of u (a product for the
        // quotient: its rounding is far inside the margin).
        const double u = (delta + 127.5) * (1.0 / static_cast<double>(TURN_STEP));
        const double below = std::floor(u);
        const double frac = u - below;
        if (frac > STEPS_SURE / TURN_STEP && frac < 1.0 - STEPS_SURE / TURN_STEP && delta < 128.0 - STEPS_SURE &&
            delta > -128.0 + STEPS_SURE)
            return static_cast<int>(below) - (MAX_TURN_STEPS - 1);
    }
    return stepsBetween(from, headingOf(x, y));
}

int sine(uint8_t dir) { return gameSine(dir); }

int DirSet::count() const { return popcount64(w[0]) + popcount64(w[1]) + popcount64(w[2]) + popcount64(w[3]); }

DirSet DirSet::turned(int by) const {
    const int shift = ((by % 256) + 256) % 256;
    if (shift == 0) return *this;
    DirSet out = none();
    const int words = shift >> 6, bits = shift & 63;
    for (int i = 0; i < 4; i++) {
        const uint64_t v = w[i];
        const int to = (i + words) & 3;
        out.w[to] |= v << bits;
        if (bits) out.w[(to + 1) & 3] |= v >> (64 - bits);
    }
    return out;
}

uint8_t DirSet::middle() const {
    // Start the walk just after a heading outside the set, so that no run is cut in two.
    int start = 0;
    while (start < 256 && has(static_cast<uint8_t>(start))) start++;
    if (start == 256) return 0;
    int bestStart = 0, bestLength = 0, runStart = 0, runLength = 0;
    for (int i = 1; i <= 256; i++) {
        const uint8_t d = static_cast<uint8_t>(start + i);
        if (has(d)) {
            if (runLength == 0) runStart = start + i;
            runLength++;
            if (runLength > bestLength) {
                bestLength = runLength;
                bestStart = runStart;
            }
        } else {
            runLength = 0;
        }
    }
    return static_cast<uint8_t>(bestStart + (bestLength - 1) / 2);
}

OutlineVector outlineVector(uint8_t dir) {
    int a = dir;
    bool flipX = false, flipY = false;
    if (a >= 128) {
        flipY = true;
        a = (256 - a) & 255;
    }
    if (a >= 64) {
        flipX = true;
        a = 128 - a;
    }
    const int32_t* v = OUTLINE_QUADRANT[a >> 2];
    return OutlineVector{flipX ? -v[0] : v[0], flipY ? -v[1] : v[1]};
}

DirSet headingsShowing(int32_t dx, int32_t dy) {
    // The 64 outlines in order of heading; made once, on first use.
    static OutlineVector shown[256];
    static bool made = false;
    if (!made) {
        for (int d = 0; d < 256; d++) shown[d] = outlineVector(static_cast<uint8_t>(d));
        made = true;
    }
    DirSet s = DirSet::none();
    for (int d = 0; d < 256; d++)
        if (shown[d].dx == dx && shown[d].dy == dy) s.add(static_cast<uint8_t>(d));
    return s;
}

}  // namespace ace

// geometry.h: the arcade game's own measures, as the ace computes with them.
//
// Positions are the game's internal units (iu): x 0..8191, y 0..6143, both wrapping; the
// display list shows x >> 3 and (y >> 3) + 128. Velocities are iu per frame, whole
// numbers for everything but the ship, whose velocity is 8.8 fixed point. Directions are
// the game's 8-bit headings, 256 to a turn, 0 = +x, counter-clockwise.
#pragma once

#include <cstdint>

namespace ace {

constexpr int32_t FIELD_X_IU = 8192;
constexpr int32_t FIELD_Y_IU = 6144;
constexpr int32_t IU_PER_DU = 8;
constexpr int32_t SCREEN_Y_BASE = 128;  // the screen's y of internal y 0

// Where the ship appears at the start and after every loss, with velocity 0.
constexpr int32_t SHIP_START_X = 0x1060;
constexpr int32_t SHIP_START_Y = 0x0C60;

constexpr int TURN_STEP = 3;         // heading units per frame a turn button is held
constexpr int MAX_SHOT_SPEED = 111;  // a shot's velocity is clamped to this per axis
constexpr int SHIP_SHOTS = 4;        // ship shots in flight at most
constexpr int SAUCER_SHOTS = 2;
// A shot's life is 18 ticks of the game's 4-frame clock, counted from the tick after the
// frame that fired it: 69..72 frames drawn, by the firing frame's place in the clock.
constexpr int SHOT_LIFE_TICKS = 18;
constexpr int SHOT_LIFE_MIN = 69;
constexpr int SHOT_LIFE_MAX = 72;
constexpr int TICK_FRAMES = 4;
constexpr int SAUCER_FIRE_FRAMES = 40;   // a saucer fires every 10 ticks
constexpr int SAUCER_TURN_FRAMES = 128;  // its vertical speed is re-chosen this often
constexpr int SAUCER_SPEED = 16;         // iu per frame, horizontally and vertically
constexpr int HYPERSPACE_FRAMES = 48;

// Rock speeds per axis: never below 6 or above 31 iu per frame in magnitude.
constexpr int ROCK_MIN_SPEED = 6;
constexpr int ROCK_MAX_SPEED = 31;

// Collision radii in the game's halved iu: the struck object's base plus the striking
// object's bonus (a shot adds nothing).
constexpr int RADIUS_SMALL = 42;   // small rock, the ship, the small saucer
constexpr int RADIUS_MEDIUM = 72;  // medium rock, the large saucer
constexpr int RADIUS_LARGE = 132;  // large rock
constexpr int BONUS_SHIP = 28;
constexpr int BONUS_SMALL_SAUCER = 19;
constexpr int BONUS_LARGE_SAUCER = 37;

enum RockSize : int8_t { ROCK_LARGE = 0, ROCK_MEDIUM = 1, ROCK_SMALL = 2 };

// The rock size a LABS scale factor shows (0 large, 15 medium, 14 small); -1 for others.
inline int rockSizeOfScale(int32_t sf) {
    return sf == 0 ? ROCK_LARGE : (sf == 15 ? ROCK_MEDIUM : (sf == 14 ? ROCK_SMALL : -1));
}
inline int rockRadius(int size) {
    return size == ROCK_LARGE ? RADIUS_LARGE : (size == ROCK_MEDIUM ? RADIUS_MEDIUM : RADIUS_SMALL);
}
constexpr int ROCK_POINTS[3] = {20, 50, 100};
constexpr int SMALL_SAUCER_POINTS = 1000;
constexpr int LARGE_SAUCER_POINTS = 200;

// The game's sine: round(127 sin(2 pi d / 256)); cosine is the sine a quarter turn on.
int sine(uint8_t dir);
inline int cosine(uint8_t dir) { return sine(static_cast<uint8_t>(dir + 64)); }

inline int32_t floorDiv(int32_t v, int32_t d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }
inline int32_t clampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A shot's own velocity for a heading: half the game's unit vector, rounded down.
inline int32_t shotHalfX(uint8_t dir) { return floorDiv(cosine(dir), 2); }
inline int32_t shotHalfY(uint8_t dir) { return floorDiv(sine(dir), 2); }

inline int32_t wrapX(int32_t x) {
    x %= FIELD_X_IU;
    return x < 0 ? x + FIELD_X_IU : x;
}
inline int32_t wrapY(int32_t y) {
    y %= FIELD_Y_IU;
    return y < 0 ? y + FIELD_Y_IU : y;
}
// Shortest offset on the wrapped field: -4096..4095 and -3072..3071.
inline int32_t torusDx(int32_t d) { return wrapX(d + FIELD_X_IU / 2) - FIELD_X_IU / 2; }
inline int32_t torusDy(int32_t d) { return wrapY(d + FIELD_Y_IU / 2) - FIELD_Y_IU / 2; }

// The screen's position of an internal one, and the lowest internal one it can stand for.
inline int32_t screenOfX(int32_t x) { return x >> 3; }
inline int32_t screenOfY(int32_t y) { return (y >> 3) + SCREEN_Y_BASE; }
inline int32_t lowestX(int32_t sx) { return sx * IU_PER_DU; }
inline int32_t lowestY(int32_t sy) { return (sy - SCREEN_Y_BASE) * IU_PER_DU; }

// The game's collision test for centre differences dx, dy (iu, plain differences: no
// collision across an edge) and radius r: an octagon over the halved differences,
// negative ones halved in ones' complement.
inline bool collides(int32_t dx, int32_t dy, int32_t r) {
    const int32_t hx = dx >= 0 ? dx >> 1 : (-dx - 1) >> 1;
    const int32_t hy = dy >= 0 ? dy >> 1 : (-dy - 1) >> 1;
    return hx <= r && hy <= r && hx + hy < r + r / 2;
}

// Turns of more than this many steps (a half turn) go the other way round.
constexpr int MAX_TURN_STEPS = 43;

// The heading of the direction (x, y) by the arctangent, in [0, 256).
double headingOf(double x, double y);

// Heading `to` (fractional) less heading `from`, the short way: (-128, 128].
double headingOff(uint8_t from, double to);

// Turn steps from heading `from` to heading `to` (0..256, fractional), the short way:
// -43..43.
int stepsBetween(uint8_t from, double to);

// Turn steps from heading `from` toward the direction (x, y): stepsBetween(from, the
// direction's heading by the arctangent), to the last bit, but for most directions
// without the arctangent.
int stepsToward(uint8_t from, double x, double y);

// A set of headings, one bit per heading.
struct DirSet {
    uint64_t w[4];
    static DirSet none() { return DirSet{{0, 0, 0, 0}}; }
    static DirSet all() { return DirSet{{~0ull, ~0ull, ~0ull, ~0ull}}; }
    static DirSet one(uint8_t d) {
        DirSet s = none();
        s.add(d);
        return s;
    }
    void add(uint8_t d) { w[d >> 6] |= 1ull << (d & 63); }
    bool has(uint8_t d) const { return (w[d >> 6] >> (d & 63)) & 1u; }
    bool empty() const { return (w[0] | w[1] | w[2] | w[3]) == 0; }
    int count() const;
    DirSet operator&(const DirSet& o) const {
        return DirSet{{w[0] & o.w[0], w[1] & o.w[1], w[2] & o.w[2], w[3] & o.w[3]}};
    }
    DirSet operator|(const DirSet& o) const {
        return DirSet{{w[0] | o.w[0], w[1] | o.w[1], w[2] | o.w[2], w[3] | o.w[3]}};
    }
    bool operator==(const DirSet& o) const {
        return w[0] == o.w[0] && w[1] == o.w[1] && w[2] == o.w[2] && w[3] == o.w[3];
    }
    // Every heading turned by `by` units (positive: counter-clockwise).
    DirSet turned(int by) const;
    // The heading in the middle of the set's largest run; the set must not be empty.
    uint8_t middle() const;
};

// The direction vector the display list shows for a heading (first nose stroke minus the
// second, in raw VCTR units), and every heading that shows the same one.
struct OutlineVector {
    int32_t dx, dy;
};
OutlineVector outlineVector(uint8_t dir);
DirSet headingsShowing(int32_t dx, int32_t dy);

}  // namespace ace

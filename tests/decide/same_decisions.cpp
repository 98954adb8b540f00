// same_decisions: runs pseudo-random states through tracking, aim and key choice and
// prints every result in hex. Built once at -O0 and once at -O2 from the same sources;
// a test compares the two outputs, since the decisions rest on exact float rounding.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "decide/aim.h"
#include "decide/danger.h"
#include "decide/keys.h"
#include "link/wire.h"
#include "tracking/asteroids.h"
#include "tracking/heading.h"
#include "tracking/ufo.h"

namespace {

constexpr int STATES = 3000;
constexpr uint32_t SEED = 0x2545F491u;

// Must start nonzero: xorshift maps 0 to 0 forever. The fixed seed gives both builds the same
// sequence of states.
uint32_t rng = SEED;

uint32_t next() {  // xorshift32
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    return rng;
}

// Both ends are included: between(-55, 55) takes next() % 111, 0 to 110, and adds -55. `high` must
// not be below `low`; a span of 0 would divide by zero.
int32_t between(int32_t low, int32_t high) {
    return low + static_cast<int32_t>(next() % static_cast<uint32_t>(high - low + 1));
}

// Velocities with many fraction bits, up to about 3.9 units per frame.
float velocity() { return static_cast<float>(between(-4000, 4000)) / 1021.0f; }

int32_t scaleFactor() {
    static const int32_t SCALES[] = {0, 14, 15, 7};
    return SCALES[next() % 4];
}

// Copies the bits instead of formatting a decimal, so a difference in the last place shows, as
// does -0.0 (80000000) against 0.0 (00000000).
uint32_t hex(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

uint64_t hex(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// The number of draws varies with the branches taken, so adding or moving one changes every later
// state.
void randomState(GameState& s) {
    std::memset(&s, 0, sizeof s);
    s.shipPresent = 1;
    s.shipX = between(0, 1023);
    s.shipY = between(0, 1023);
    s.shipDx = between(-30, 30);
    s.shipDy = between(-30, 30);
    s.asteroidCount = s.prevAsteroidCount = between(0, 6);
    if (next() % 8 == 0) s.prevAsteroidCount = between(0, 6);
    s.asteroidSamples = between(0, 1001);
    for (int i = 0; i < MAX_ASTEROIDS && i < 7; i++) {
        Asteroid& a = s.asteroids[i];
        // Braced initialisers are evaluated left to right, so the draws have a fixed order; as
        // function arguments they could differ between builds.
        a = Asteroid{between(0, 1023), between(0, 1023), between(1, 4), scaleFactor(),
                     velocity(),       velocity(),       0.0f};
        if (next() % 4 == 0) a.shotTimer = static_cast<float>(between(-10, 40)) / 7.0f;
        Asteroid& p = s.prevAsteroids[i];
        p = a;
        // Not wrapped at the screen edge: a.x = 10 with an offset of 55 gives -45.
        p.x = a.x - between(-55, 55);
        p.y = a.y - between(-55, 55);
        // Neither value can be drawn above (sf is 0, 14, 15 or 7, type 1 to 4), so this entry
        // differs from its current asteroid in both.
        if (next() % 16 == 0) p.sf = 3, p.type = 5;
    }
    s.ufoPresent = next() % 2;
    s.ufoX = between(0, 1023);
    s.ufoY = between(0, 1023);
    s.ufoSf = scaleFactor();
    s.ufoVx = velocity();
    s.ufoVy = velocity();
    s.ufoPrevX = s.ufoX - between(-55, 55);
    s.ufoPrevY = s.ufoY - between(-55, 55);
    s.ufoSamples = between(0, 51);
}

void printState(const GameState& s) {
    for (int i = 0; i < s.asteroidCount; i++)
        std::printf(" a%d %08" PRIx32 " %08" PRIx32 " %08" PRIx32, i, hex(s.asteroids[i].vx),
                    hex(s.asteroids[i].vy), hex(s.asteroids[i].shotTimer));
    std::printf(" u %08" PRIx32 " %08" PRIx32 " %d", hex(s.ufoVx), hex(s.ufoVy), s.ufoSamples);
}

}  // namespace

int main() {
    static GameState state;
    TurnTracking turns;
    headingIndex = 0;
    for (int n = 0; n < STATES; n++) {
        // Clears the whole struct first, so dctx fields that the aim leaves unwritten do not show
        // values from the previous round.
        randomState(state);
        turns.turnBacklog = between(-300, 300);
        turns.lastTurn = between(-1, 1);

        const bool match = asteroidListMatches(state);
        // Without a match the asteroids keep their random velocities, and the aim works from
        // those.
        if (match) updateAsteroidVelocities(state);
        updateUfoVelocity(state);
        updateShipHeading(state, turns);
        recordShipVector(state, turns);
        const int32_t danger = nearestDanger(state);
        const double r = aimAtBestTarget(state, state.ufoPresent != 0);
        const DecisionContext& d = state.dctx;
        std::printf("%d m%d s%d h%d %08" PRIx32 " dz%" PRId32 " r%016" PRIx64 " t%016" PRIx64 " %016" PRIx64
                    " %016" PRIx64 " %016" PRIx64 " %016" PRIx64 " i%d",
                    n, match, state.asteroidSamples, headingIndex, hex(state.shipHeading), danger, hex(r),
                    hex(d.tolerance), hex(d.angleDelta), hex(d.aimX), hex(d.aimY), hex(d.hitTime), d.targetIndex);

        uint8_t keys = KEYS_NEUTRAL;
        // Braces again fix the order of the two draws. The second member is false in one of eight
        // values of next() % 8.
        const KeyChoice choice{between(-5, 5), next() % 8 != 0, state.ufoPresent != 0};
        chooseKeys(state, turns, choice, keys);
        std::printf(" k%02x b%" PRId32 " l%" PRId32, keys, turns.turnBacklog, turns.lastTurn);
        printState(state);
        std::printf("\n");
    }
    return 0;
}

// danger.cpp: the wrap functions and the danger measure the key choice jumps on.
#include "decide/danger.h"

namespace {

// Size allowances by scale factor, subtracted from a squared distance as they stand.
int32_t asteroidMargin(int32_t sf) {
    switch (sf) {
        case SF_LARGEST: return 1600;
        case SF_SMALLEST: return 64;
        case SF_MIDDLE: return 400;
        default: return 0;
    }
}

int32_t ufoMargin(int32_t sf) {
    switch (sf) {
        case SF_SMALLEST: return 60;
        case SF_MIDDLE: return 240;
        default: return 0;
    }
}

// Shifts by half a period, takes the remainder and shifts back: with period 1024, 600 becomes
// 1112, then 88, then -424. A C++ remainder keeps the dividend's sign, so -600 gives -88 and needs
// a period added before it ends at 424. The 64-bit sum cannot overflow.
int32_t wrap(int32_t d, int64_t period) {
    const int64_t half = period / 2;
    int64_t m = (static_cast<int64_t>(d) + half) % period;
    if (m < 0) m += period;
    return static_cast<int32_t>(m - half);
}

// Expects wrapped offsets, which keep the sum within 512 * 512 + 384 * 384 = 409600.
int32_t squaredDistance(int32_t dx, int32_t dy) { return dx * dx + dy * dy; }

}  // namespace

int32_t wrapDx(int32_t d) { return wrap(d, FIELD_WIDTH); }
int32_t wrapDy(int32_t d) { return wrap(d, FIELD_HEIGHT); }

int32_t nearestDanger(const GameState& state) {
    int32_t best = NO_DANGER;
    for (int i = 0; i < state.asteroidCount; i++) {
        const Asteroid& a = state.asteroids[i];
        // Negative once inside the margin. A largest asteroid at offset (40, 20) gives 2000 - 1600
        // = 400, below HYPERSPACE_DANGER.
        const int32_t value =
            squaredDistance(wrapDx(a.x - state.shipX), wrapDy(a.y - state.shipY)) - asteroidMargin(a.sf);
        if (value < best) best = value;
    }
    if (state.ufoPresent) {
        const int32_t value = squaredDistance(wrapDx(state.ufoX - state.shipX), wrapDy(state.ufoY - state.shipY)) -
                              ufoMargin(state.ufoSf);
        if (value < best) best = value;
    }
    return best;
}

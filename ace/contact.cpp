// contact.cpp: contact frames of straight-line paths on the wrapped field.
#include "ace/contact.h"

#include "ace/geometry.h"

namespace ace {
namespace {

// Frames lo..hi (clipped to first..last) in which |d0 + w t - k period| <= reach for
// some whole k, one interval per k, lowest first; returns how many. The period is a
// constant of each instance, so that dividing by it costs no division.
template <int32_t period>
int axisWindows(int32_t d0, int32_t w, int32_t reach, int32_t first, int32_t last, int32_t* lo, int32_t* hi) {
    constexpr int MAX_WINDOWS = 4;
    if (w == 0) {
        // Still relative to each other: always or never, by the image nearest zero.
        const int32_t d = d0 - floorDiv(d0 + period / 2, period) * period;
        if (d > reach || d < -reach) return 0;
        lo[0] = first;
        hi[0] = last;
        return 1;
    }
    // d(t) = d0 + w t runs from dFirst to dLast; images k with k*period in reach of it.
    const int32_t dFirst = d0 + w * first, dLast = d0 + w * last;
    const int32_t dMin = dFirst < dLast ? dFirst : dLast, dMax = dFirst < dLast ? dLast : dFirst;
    const int32_t kLow = floorDiv(dMin - reach + period - 1, period);
    const int32_t kHigh = floorDiv(dMax + reach, period);
    int n = 0;
    for (int32_t k = kLow; k <= kHigh && n < MAX_WINDOWS; k++) {
        // |d0 - k period + w t| <= reach
        const int32_t c = d0 - k * period;
        int32_t a, b;
        if (w > 0) {
            a = floorDiv(-reach - c + w - 1, w);
            b = floorDiv(reach - c, w);
        } else {
            const int32_t m = -w;
            a = floorDiv(c - reach + m - 1, m);
            b = floorDiv(c + reach, m);
        }
        if (a < first) a = first;
        if (b > last) b = last;
        if (a > b) continue;
        lo[n] = a;
        hi[n] = b;
        n++;
    }
    if (w < 0) {
        // Images were visited by falling time; put them in order.
        for (int i = 0; i < n / 2; i++) {
            const int32_t l = lo[i], h = hi[i];
            lo[i] = lo[n - 1 - i];
            hi[i] = hi[n - 1 - i];
            lo[n - 1 - i] = l;
            hi[n - 1 - i] = h;
        }
    }
    return n;
}

// The game's test in frame t, with both positions wrapped as the game keeps them.
bool touches(const Path& a, const Path& b, int32_t r, int32_t t) {
    const int32_t dx = wrapX(a.x + a.vx * t) - wrapX(b.x + b.vx * t);
    const int32_t dy = wrapY(a.y + a.vy * t) - wrapY(b.y + b.vy * t);
    return collides(dx, dy, r);
}

}  // namespace

int32_t firstContact(const Path& a, const Path& b, int32_t r, int32_t first, int32_t last) {
    if (r < 0 || first > last) return -1;
    // The box of the octagon, in iu: halved differences up to r allow up to 2r + 2.
    const int32_t reach = 2 * r + 2;
    int32_t xl[4], xh[4], yl[4], yh[4];
    const int nx = axisWindows<FIELD_X_IU>(wrapX(a.x) - wrapX(b.x), a.vx - b.vx, reach, first, last, xl, xh);
    if (nx == 0) return -1;
    const int ny = axisWindows<FIELD_Y_IU>(wrapY(a.y) - wrapY(b.y), a.vy - b.vy, reach, first, last, yl, yh);
    int32_t best = -1;
    for (int i = 0; i < nx; i++)
        for (int j = 0; j < ny; j++) {
            const int32_t lo = xl[i] > yl[j] ? xl[i] : yl[j];
            const int32_t hi = xh[i] < yh[j] ? xh[i] : yh[j];
            for (int32_t t = lo; t <= hi && (best < 0 || t < best); t++)
                if (touches(a, b, r, t)) {
                    best = t;
                    break;
                }
        }
    return best;
}

int32_t firstContactAlong(const int32_t* xs, const int32_t* ys, const Path& b, int32_t r, int32_t first,
                          int32_t last) {
    if (r < 0) return -1;
    const int32_t reach = 2 * r + 2;
    for (int32_t t = first; t <= last; t++) {
        const int32_t bx = wrapX(b.x + b.vx * t), by = wrapY(b.y + b.vy * t);
        const int32_t dx = xs[t] - bx, dy = ys[t] - by;
        if (dx > reach || dx < -reach || dy > reach || dy < -reach) continue;
        if (collides(dx, dy, r)) return t;
    }
    return -1;
}

}  // namespace ace

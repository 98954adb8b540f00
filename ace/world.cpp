// world.cpp: one frame's screen taken into the ace's belief.
//
// Order within a frame: shots first (a new shot is explained by where the ship and the
// saucer were in the frame before), then the ship and its heading, the saucer, the rocks.
#include "ace/world.h"

#include <cstring>

#include "link/wire.h"
#include "tracking/heading.h"

namespace ace {
namespace {

constexpr int32_t START_SCREEN_X = SHIP_START_X >> 3;
constexpr int32_t START_SCREEN_Y = (SHIP_START_Y >> 3) + SCREEN_Y_BASE;

// A contradiction between the counted heading and the outline weighs this much, and the
// weight halves in about 44 frames (a factor 63/64 per frame): recent evidence decides.
constexpr int32_t MISS_WEIGHT = 1024;
constexpr int MISS_DECAY_SHIFT = 6;
// Lost frames are stepped through one by one up to this many; a longer gap is a new start.
constexpr int MAX_STEPPED_GAP = 32;
// A ship that reappears within this many frames of vanishing came back from hyperspace
// (48 frames away) rather than from a loss (over 200).
constexpr uint32_t HYPERSPACE_RETURN_FRAMES = HYPERSPACE_FRAMES + 8;
// Matching: a sighting belongs to a track only within the track's predicted window plus
// this slack (iu), a screen unit: the twin fragments of one rock, moving alike, must both
// stay matched for their order in the list to tell them apart.
constexpr int32_t MATCH_SLACK = 8;
// A fragment appears within 62 iu (the nudge) of its parent's last position, moved once
// or twice by up to 31 iu per axis.
constexpr int32_t FRAGMENT_REACH = 62 + 2 * ROCK_MAX_SPEED + IU_PER_DU;
// A fragment's velocity is its parent's plus -16..+15 per axis, forced into 6..31, and
// the parent's may be known only to a few iu: its window, iu per frame either way.
constexpr int32_t FRAGMENT_SPREAD = 24;
// A vanished shot of the ship's that was this close to no rock and no saucer expired.
constexpr int32_t EXPIRY_CLEARANCE = 16;

int32_t absInt(int32_t v) { return v < 0 ? -v : v; }

int32_t wrapTo(int32_t v, int32_t period) {
    v %= period;
    return v < 0 ? v + period : v;
}

void noteTick(GameClock& c, uint32_t frame) {
    const uint8_t bit = static_cast<uint8_t>(1u << (frame & 3u));
    c.tickMask = bit;  // the newest evidence wins over a contradicting older one
    c.parityFromShip = false;
}

void noteParity(GameClock& c, uint32_t evenResidue) {
    const uint8_t mask = evenResidue ? 0x0A : 0x05;
    if (!(c.tickMask & mask) || (c.tickMask & mask) == c.tickMask) return;
    c.parityFromShip = true;
    c.maskBeforeShip = c.tickMask;
    c.tickMask &= mask;
}

// Where a track's positions lie `frames` after its last sighting: centre and half width.
struct Window {
    int32_t centre, half;
};

Window windowOf(const Axis& a, int frames, int32_t maxSpeed, bool hinted, int32_t hint) {
    if (a.count == 0) {
        if (hinted)
            return Window{wrapTo(a.seenLow + IU_PER_DU / 2 + hint * frames, a.period),
                          IU_PER_DU / 2 + FRAGMENT_SPREAD * frames};
        return Window{wrapTo(a.seenLow + IU_PER_DU / 2, a.period), IU_PER_DU / 2 + maxSpeed * frames};
    }
    int32_t low = a.low[0] + a.v[0] * frames, high = a.high[0] + a.v[0] * frames;
    for (int i = 1; i < a.count; i++) {
        const int32_t l = a.low[i] + a.v[i] * frames, h = a.high[i] + a.v[i] * frames;
        if (l < low) low = l;
        if (h > high) high = h;
    }
    return Window{wrapTo(floorDiv(low + high, 2), a.period), (high - low + 1) / 2};
}

// How far a sighting (its lowest iu) lies from a window, or -1 outside the gate.
int32_t matchCost(const Window& wx, const Window& wy, int32_t lowX, int32_t lowY) {
    const int32_t dx = absInt(torusDx(lowX + IU_PER_DU / 2 - wx.centre));
    const int32_t dy = absInt(torusDy(lowY + IU_PER_DU / 2 - wy.centre));
    if (dx > wx.half + IU_PER_DU / 2 + MATCH_SLACK || dy > wy.half + IU_PER_DU / 2 + MATCH_SLACK) return -1;
    return dx + dy;
}

// Greedy matching of tracks to sightings by cost: pairs that are each other's best go
// first, over a few rounds. cost(t, o) < 0 means no match. Fills trackOf[o] and
// sightingOf[t], -1 where unmatched.
template <typename Cost>
void matchAll(int tracks, int sightings, Cost cost, int16_t* trackOf, int16_t* sightingOf) {
    constexpr int ROUNDS = 4;  // a crowd of look-alikes settles in two or three
    for (int o = 0; o < sightings; o++) trackOf[o] = -1;
    for (int t = 0; t < tracks; t++) sightingOf[t] = -1;
    int16_t favourite[MAX_ROCK_TRACKS];
    int16_t bestTrack[MAX_ASTEROIDS];
    int32_t bestTrackCost[MAX_ASTEROIDS];
    for (int round = 0; round < ROUNDS; round++) {
        for (int o = 0; o < sightings; o++) bestTrack[o] = -1;
        for (int t = 0; t < tracks; t++) {
            favourite[t] = -1;
            if (sightingOf[t] >= 0) continue;
            int32_t bestCost = 0;
            for (int o = 0; o < sightings; o++) {
                if (trackOf[o] >= 0) continue;
                const int32_t c = cost(t, o);
                if (c < 0) continue;
                if (favourite[t] < 0 || c < bestCost) {
                    favourite[t] = static_cast<int16_t>(o);
                    bestCost = c;
                }
                if (bestTrack[o] < 0 || c < bestTrackCost[o]) {
                    bestTrack[o] = static_cast<int16_t>(t);
                    bestTrackCost[o] = c;
                }
            }
        }
        bool any = false;
        for (int t = 0; t < tracks; t++) {
            const int o = favourite[t];
            if (o < 0 || bestTrack[o] != t) continue;
            sightingOf[t] = static_cast<int16_t>(o);
            trackOf[o] = static_cast<int16_t>(t);
            any = true;
        }
        if (!any) break;
    }
}

// ---- shots ---------------------------------------------------------------------------

// The velocities and positions a shot fired in this frame may have, seen at lowX/lowY,
// from an origin whose position at the end of the last frame was x..x+widthX,
// y..y+widthY with whole velocity ovx, ovy, for each heading in `dirs`.
struct Candidates {
    int n;
    int16_t vx[AXIS_HYPOTHESES], vy[AXIS_HYPOTHESES];
    int32_t xLow[AXIS_HYPOTHESES], xHigh[AXIS_HYPOTHESES], yLow[AXIS_HYPOTHESES], yHigh[AXIS_HYPOTHESES];
    int nx, ny;  // per axis after merging equal velocities
    int16_t ax[AXIS_HYPOTHESES], ay[AXIS_HYPOTHESES];
    int32_t axLow[AXIS_HYPOTHESES], axHigh[AXIS_HYPOTHESES], ayLow[AXIS_HYPOTHESES], ayHigh[AXIS_HYPOTHESES];
};

// Cuts origin + offset .. origin + width + offset to the sighting low..low+7.
bool cutTo(int32_t origin, int32_t width, int32_t offset, int32_t low, int32_t period, int32_t& outLow,
           int32_t& outHigh) {
    int32_t l = origin + offset, h = l + width;
    const int32_t shift = low + wrapTo(l - low + period / 2, period) - period / 2 - l;
    l += shift;
    h += shift;
    if (l < low) l = low;
    if (h > low + IU_PER_DU - 1) h = low + IU_PER_DU - 1;
    if (l > h) return false;
    outLow = l;
    outHigh = h;
    return true;
}

void mergeAxis(int& n, int16_t* v, int32_t* low, int32_t* high, int16_t nv, int32_t l, int32_t h) {
    for (int i = 0; i < n; i++)
        if (v[i] == nv) {
            if (l < low[i]) low[i] = l;
            if (h > high[i]) high[i] = h;
            return;
        }
    if (n >= AXIS_HYPOTHESES) return;
    v[n] = nv;
    low[n] = l;
    high[n] = h;
    n++;
}

// Adds to c (zeroed to begin with).
void shotCandidates(const ShipModel& origin, int32_t widthX, int32_t widthY, const DirSet& dirs, int32_t lowX,
                    int32_t lowY, Candidates& c) {
    const int32_t ovx = floorDiv(origin.vx, 256), ovy = floorDiv(origin.vy, 256);
    for (int d = 0; d < 256; d++) {
        if (!dirs.has(static_cast<uint8_t>(d))) continue;
        const int32_t hx = shotHalfX(static_cast<uint8_t>(d)), hy = shotHalfY(static_cast<uint8_t>(d));
        const int32_t vx = clampInt(hx + ovx, -MAX_SHOT_SPEED, MAX_SHOT_SPEED);
        const int32_t vy = clampInt(hy + ovy, -MAX_SHOT_SPEED, MAX_SHOT_SPEED);
        int32_t xl, xh, yl, yh;
        if (!cutTo(origin.x, widthX, hx + floorDiv(hx, 2) + vx, lowX, FIELD_X_IU, xl, xh)) continue;
        if (!cutTo(origin.y, widthY, hy + floorDiv(hy, 2) + vy, lowY, FIELD_Y_IU, yl, yh)) continue;
        c.n++;
        mergeAxis(c.nx, c.ax, c.axLow, c.axHigh, static_cast<int16_t>(vx), xl, xh);
        mergeAxis(c.ny, c.ay, c.ayLow, c.ayHigh, static_cast<int16_t>(vy), yl, yh);
    }
}

// Whether the ship's shot `s`, last seen in the frame before this one, was then touching
// (or nearly) a rock or the saucer, so that its vanishing may be a hit.
bool nearAnyTarget(const World& w, const ShotTrack& s) {
    const Estimate e = estimateOf(s.x, s.y);
    for (int i = 0; i < w.rockCount; i++) {
        const Estimate r = estimateOf(w.rocks[i].x, w.rocks[i].y);
        const int32_t reach = 2 * rockRadius(w.rocks[i].size) + EXPIRY_CLEARANCE;
        if (absInt(torusDx(e.x.position - r.x.position)) <= reach &&
            absInt(torusDy(e.y.position - r.y.position)) <= reach)
            return true;
    }
    if (w.saucer.present) {
        const Estimate u = estimateOf(w.saucer.x, w.saucer.y);
        const int32_t reach = 2 * RADIUS_MEDIUM + EXPIRY_CLEARANCE;
        if (absInt(torusDx(e.x.position - u.x.position)) <= reach &&
            absInt(torusDy(e.y.position - u.y.position)) <= reach)
            return true;
    }
    return false;
}

int ownShotsAlive(const World& w) {
    int n = 0;
    for (int i = 0; i < w.shotCount; i++)
        if (w.shots[i].owner == Owner::Ship) n++;
    return n;
}

void updateShots(World& w, const GameState& screen, int frames) {
    const uint32_t g = w.frame;
    const int n = screen.shotCount;
    int32_t lowX[MAX_SHOTS], lowY[MAX_SHOTS];
    for (int o = 0; o < n; o++) {
        lowX[o] = lowestX(screen.shots[o].x);
        lowY[o] = lowestY(screen.shots[o].y);
    }
    Window wx[MAX_SHOT_TRACKS], wy[MAX_SHOT_TRACKS];
    for (int t = 0; t < w.shotCount; t++) {
        const int f = static_cast<int>(g - w.shots[t].frame);
        wx[t] = windowOf(w.shots[t].x, f, MAX_SHOT_SPEED, false, 0);
        wy[t] = windowOf(w.shots[t].y, f, MAX_SHOT_SPEED, false, 0);
    }
    int16_t trackOf[MAX_ASTEROIDS], sightingOf[MAX_ROCK_TRACKS];
    matchAll(
        w.shotCount, n, [&](int t, int o) { return matchCost(wx[t], wy[t], lowX[o], lowY[o]); }, trackOf,
        sightingOf);

    // Keep the matched tracks; a ship's shot that vanished far from everything expired,
    // which tells the game's tick frames.
    int kept = 0;
    for (int t = 0; t < w.shotCount; t++) {
        ShotTrack& s = w.shots[t];
        const int o = sightingOf[t];
        if (o < 0) {
            const uint32_t age = g - s.born;
            if (frames == 1 && s.owner == Owner::Ship && age >= SHOT_LIFE_MIN && age <= SHOT_LIFE_MAX &&
                !nearAnyTarget(w, s))
                noteTick(w.clock, g);
            continue;
        }
        const int f = static_cast<int>(g - s.frame);
        axisObserve(s.x, f, lowX[o], Motion::Shot);
        axisObserve(s.y, f, lowY[o], Motion::Shot);
        s.frame = g;
        s.seen = static_cast<int16_t>(o);
        if (kept != t) w.shots[kept] = s;  // a track that stays in its place is not copied
        kept++;
    }
    w.shotCount = kept;

    // New shots: from the ship's nose, if the game fired for it in this frame, or from
    // the saucer, for any heading.
    const int latency = w.heading.latency;
    const uint8_t nowKeys = appliedKeys(w.history, g, latency);
    const uint8_t beforeKeys = appliedKeys(w.history, g - 1, latency);
    const bool shipFired =
        w.ship.visible && (nowKeys & KEYBIT_FIRE) && !(beforeKeys & KEYBIT_FIRE) && ownShotsAlive(w) < SHIP_SHOTS;
    for (int o = 0; o < n; o++) {
        if (trackOf[o] >= 0) continue;
        if (w.shotCount >= MAX_SHOT_TRACKS) break;
        ShotTrack& s = w.shots[w.shotCount];
        s.frame = g;
        s.born = g;
        s.seen = static_cast<int16_t>(o);
        s.owner = Owner::Unknown;
        Candidates own{}, saucer{};
        if (frames == 1 && w.ship.visible)
            shotCandidates(w.ship.model, w.ship.spread, w.ship.spread, headingSet(w), lowX[o], lowY[o], own);
        if (frames == 1 && w.saucer.present && w.saucer.frame + 1 == g) {
            // Every velocity the saucer may have had, each with its positions.
            const Axis& ux = w.saucer.x;
            const Axis& uy = w.saucer.y;
            for (int i = 0; i < ux.count; i++)
                for (int j = 0; j < uy.count; j++) {
                    const ShipModel origin{ux.low[i], uy.low[j], ux.v[i] * 256, uy.v[j] * 256};
                    shotCandidates(origin, ux.high[i] - ux.low[i], uy.high[j] - uy.low[j], DirSet::all(), lowX[o],
                                   lowY[o], saucer);
                }
        }
        const Candidates* from = nullptr;
        if (own.n > 0 && (shipFired || saucer.n == 0)) {
            from = &own;
            s.owner = Owner::Ship;
            w.ownShotsSeen++;
        } else if (saucer.n > 0) {
            from = &saucer;
            s.owner = Owner::Saucer;
            w.saucerShotsSeen++;
            noteTick(w.clock, g);  // the saucer fires on tick frames only
        }
        if (from) {
            axisStartWith(s.x, FIELD_X_IU, from->ax, from->axLow, from->axHigh, from->nx);
            axisStartWith(s.y, FIELD_Y_IU, from->ay, from->ayLow, from->ayHigh, from->ny);
        } else {
            axisStart(s.x, FIELD_X_IU, lowX[o]);
            axisStart(s.y, FIELD_Y_IU, lowY[o]);
        }
        w.shotCount++;
    }
}

// ---- the ship and its heading ----------------------------------------------------------

void turnHeadings(World& w, int frames, bool alive) {
    const uint32_t g = w.frame;
    for (int i = 0; i < LATENCIES; i++) {
        DirSet& set = w.heading.set[i];
        if (alive) {
            for (int k = frames - 1; k >= 0; k--) {
                const int turn = turnHeldBy(appliedKeys(w.history, g - static_cast<uint32_t>(k), i + 1));
                if (turn) set = set.turned(turn * TURN_STEP);
            }
        }
    }
}

void pinHeadings(World& w, const GameState& screen) {
    const DirSet shown = headingsShowing(screen.shipDx, screen.shipDy);
    if (shown.empty()) return;  // no outline the game draws: leave the count alone
    for (int i = 0; i < LATENCIES; i++) {
        const DirSet both = w.heading.set[i] & shown;
        if (both.empty()) {
            w.heading.misses[i] += MISS_WEIGHT;
            w.heading.set[i] = shown;
        } else {
            w.heading.set[i] = both;
        }
    }
}

// The latency whose count contradicts the outline least, changed only for a clear margin.
void chooseLatency(World& w) {
    for (int i = 0; i < LATENCIES; i++) w.heading.misses[i] -= w.heading.misses[i] >> MISS_DECAY_SHIFT;
    int best = w.heading.latency - 1;
    for (int i = 0; i < LATENCIES; i++)
        if (w.heading.misses[i] + MISS_WEIGHT / 2 < w.heading.misses[best]) best = i;
    w.heading.latency = best + 1;
}

// Narrows the model's position x..x+spread to what the screen shows; false if they miss.
bool narrowTo(ShipModel& m, int32_t& spread, int32_t sx, int32_t sy) {
    int32_t xl, xh, yl, yh;
    if (!cutTo(m.x, spread, 0, lowestX(sx), FIELD_X_IU, xl, xh)) return false;
    if (!cutTo(m.y, spread, 0, lowestY(sy), FIELD_Y_IU, yl, yh)) return false;
    m.x = wrapX(xl);
    m.y = wrapY(yl);
    const int32_t sxw = xh - xl, syw = yh - yl;
    spread = sxw > syw ? sxw : syw;
    return true;
}

// The velocity (8.8) the screen shows over the longest stretch of the last frames that
// kept the ship on screen, to a screen unit over the stretch.
constexpr uint32_t TRAIL_SPAN_MIN = 4;
void measureVelocity(ShipBelief& s, uint32_t g, int32_t sx, int32_t sy) {
    for (uint32_t span = SHIP_TRAIL - 1; span >= TRAIL_SPAN_MIN; span--) {
        const int i = static_cast<int>((g - span) & (SHIP_TRAIL - 1));
        if (s.trailFrame[i] != g - span || s.since > g - span) continue;
        const int32_t frames = static_cast<int32_t>(span);
        s.model.vx = torusDx((sx - s.trailX[i]) * IU_PER_DU) * 256 / frames;
        s.model.vy = torusDy((sy - s.trailY[i]) * IU_PER_DU) * 256 / frames;
        return;
    }
}

void placeShip(ShipBelief& s, int32_t x, int32_t y, int32_t spread, uint32_t frame) {
    s.model = ShipModel{x, y, 0, 0};
    s.spread = spread;
    s.parity[0] = s.parity[1] = s.model;
    s.anchored = spread == 0;
    s.anchorFrame = frame;
    s.anchor = s.model;
}

// The screen position the ship showed in frame f, if kept: this frame's is not in the
// trail yet.
bool shownAt(const ShipBelief& s, const GameState& screen, uint32_t g, uint32_t f, int32_t& sx, int32_t& sy) {
    if (f == g) {
        sx = screen.shipX;
        sy = screen.shipY;
        return true;
    }
    const int i = static_cast<int>(f & (SHIP_TRAIL - 1));
    if (s.trailFrame[i] != f) return false;
    sx = s.trailX[i];
    sy = s.trailY[i];
    return true;
}

// When the latency believed changes, the ship's motion since its last exact state was
// stepped with keys at the wrong frames, and a parity told by it may be wrong: both are
// stepped again from that state with the latency now believed, under either parity
// while the game's clock does not tell it, each kept while it meets the screen.
void restepShip(World& w, const GameState& screen) {
    ShipBelief& s = w.ship;
    const uint32_t g = w.frame;
    // The keys are kept for KEY_HISTORY frames; the screen's positions for the last
    // SHIP_TRAIL of them only, the older steps go unchecked.
    constexpr uint32_t RESTEP_SPAN = KEY_HISTORY - LATENCIES - 1;
    if (!s.anchored || g - s.anchorFrame > RESTEP_SPAN) return;
    const int latency = w.heading.latency;
    if (w.clock.parityFromShip) {
        w.clock.tickMask = w.clock.maskBeforeShip;
        w.clock.parityFromShip = false;
    }
    // The heading at the exact state: the one now less the turns applied since.
    uint8_t dir = w.heading.now;
    for (uint32_t f = s.anchorFrame + 1; f != g + 1; f++)
        dir = static_cast<uint8_t>(dir - turnHeldBy(appliedKeys(w.history, f, latency)) * TURN_STEP);
    const bool clockTells = evenKnown(w.clock);
    ShipModel m[2] = {s.anchor, s.anchor};
    uint8_t d[2] = {dir, dir};
    bool fits[2] = {true, !clockTells};
    for (uint32_t f = s.anchorFrame + 1; f != g + 1; f++) {
        const uint8_t keys = appliedKeys(w.history, f, latency);
        for (uint32_t p = 0; p < 2; p++) {
            if (!fits[p]) continue;
            stepShip(m[p], d[p], keys, clockTells ? isEvenFrame(w.clock, f) : (f & 1u) == p);
            int32_t sx, sy, spread = 0;
            ShipModel probe = m[p];
            if (shownAt(s, screen, g, f, sx, sy) && !narrowTo(probe, spread, sx, sy)) fits[p] = false;
        }
    }
    if (!fits[0] && !fits[1]) return;
    s.spread = 0;
    if (clockTells) {
        s.evenKnown = true;
        s.model = m[0];
    } else if (fits[0] && fits[1]) {
        s.evenKnown = false;
        s.parity[0] = m[0];
        s.parity[1] = m[1];
        s.model = m[0];
    } else {
        noteParity(w.clock, fits[0] ? 0u : 1u);
        s.evenKnown = true;
        s.model = fits[0] ? m[0] : m[1];
    }
}

void updateShip(World& w, const GameState& screen, int frames) {
    ShipBelief& s = w.ship;
    const uint32_t g = w.frame;
    const bool was = s.visible, now = screen.shipPresent != 0;
    const int latency = w.heading.latency;
    const bool stepped = was && now && frames <= MAX_STEPPED_GAP;

    if (stepped) {
        // The game moved the ship with the keys it applied, frame by frame.
        uint8_t dir = w.heading.now;
        uint8_t dirs[2] = {dir, dir};
        for (int k = frames - 1; k >= 0; k--) {
            const uint32_t step = g - static_cast<uint32_t>(k);
            const uint8_t keys = appliedKeys(w.history, step, latency);
            if (s.evenKnown) {
                stepShip(s.model, dir, keys, isEvenFrame(w.clock, step));
            } else {
                for (uint32_t p = 0; p < 2; p++) stepShip(s.parity[p], dirs[p], keys, (step & 1u) == p);
            }
        }
        if (!s.evenKnown) {
            int32_t spread0 = s.spread, spread1 = s.spread;
            const bool fit0 = narrowTo(s.parity[0], spread0, screen.shipX, screen.shipY);
            const bool fit1 = narrowTo(s.parity[1], spread1, screen.shipX, screen.shipY);
            if (fit0 != fit1) {
                noteParity(w.clock, fit0 ? 0u : 1u);
                s.evenKnown = true;
                s.model = fit0 ? s.parity[0] : s.parity[1];
                s.spread = fit0 ? spread0 : spread1;
            } else if (fit0) {
                s.model = s.parity[0];
                s.spread = spread0 > spread1 ? spread0 : spread1;
            } else {
                s.model.x = wrapX(lowestX(screen.shipX));
                s.model.y = wrapY(lowestY(screen.shipY));
                s.spread = IU_PER_DU - 1;
                s.parity[0] = s.parity[1] = s.model;
            }
        } else if (!narrowTo(s.model, s.spread, screen.shipX, screen.shipY)) {
            // The model went astray (a key the game did not apply as assumed): take the
            // screen's position, and the velocity it shows over the last frames.
            s.model.x = wrapX(lowestX(screen.shipX));
            s.model.y = wrapY(lowestY(screen.shipY));
            s.spread = IU_PER_DU - 1;
            measureVelocity(s, g, screen.shipX, screen.shipY);
        }
        if (!s.evenKnown && evenKnown(w.clock)) {
            s.evenKnown = true;
            s.model = s.parity[isEvenFrame(w.clock, 0) ? 0 : 1];
        }
    } else if (now) {
        // A ship that appears: at the start position, back from hyperspace (the game
        // keeps the low bytes of the position), or anywhere (the first frame).
        if (screen.shipX == START_SCREEN_X && screen.shipY == START_SCREEN_Y &&
            !(was && frames > MAX_STEPPED_GAP)) {
            placeShip(s, SHIP_START_X, SHIP_START_Y, 0, g);
        } else {
            const bool back = w.started && s.spread == 0 && g - s.lastSeen <= HYPERSPACE_RETURN_FRAMES;
            // The screen's high byte with the model's low byte (a list may put the ship
            // outside the field: wrapped first).
            const int32_t x = (wrapX(lowestX(screen.shipX)) & ~0xFF) | (s.model.x & 0xFF);
            const int32_t y = (wrapY(lowestY(screen.shipY)) & ~0xFF) | (s.model.y & 0xFF);
            if (back && screenOfX(x) == screen.shipX && screenOfY(y) == screen.shipY)
                placeShip(s, x, y, 0, g);
            else
                placeShip(s, wrapX(lowestX(screen.shipX)), wrapY(lowestY(screen.shipY)), IU_PER_DU - 1, g);
        }
        if (evenKnown(w.clock)) s.evenKnown = true;
    }

    turnHeadings(w, frames, stepped);
    if (now) pinHeadings(w, screen);
    chooseLatency(w);
    const DirSet believed = headingSet(w);
    if (!believed.empty()) w.heading.now = believed.middle();
    if (now && stepped && w.heading.latency != latency) restepShip(w, screen);

    s.visible = now;
    if (now) {
        if (!was) s.since = g;
        s.lastSeen = g;
        s.screenX = screen.shipX;
        s.screenY = screen.shipY;
        const int i = static_cast<int>(g & (SHIP_TRAIL - 1));
        s.trailX[i] = screen.shipX;
        s.trailY[i] = screen.shipY;
        s.trailFrame[i] = g;
    }
}

// ---- the saucer ------------------------------------------------------------------------

void startSaucer(World& w, const GameState& screen) {
    SaucerTrack& u = w.saucer;
    u.present = true;
    u.small = screen.ufoSf == 14;
    u.frame = w.frame;
    u.born = w.frame;
    const int32_t lx = lowestX(screen.ufoX), ly = lowestY(screen.ufoY);
    // It enters at an edge moving inwards; anywhere else either way is possible.
    const int16_t xs[2] = {SAUCER_SPEED, -SAUCER_SPEED};
    const int32_t lows[3] = {lx, lx, lx}, highs[3] = {lx + IU_PER_DU - 1, lx + IU_PER_DU - 1, lx + IU_PER_DU - 1};
    if (screen.ufoX < 32)
        axisStartWith(u.x, FIELD_X_IU, xs, lows, highs, 1);
    else if (screen.ufoX > 1023 - 32)
        axisStartWith(u.x, FIELD_X_IU, xs + 1, lows, highs, 1);
    else
        axisStartWith(u.x, FIELD_X_IU, xs, lows, highs, 2);
    const int16_t ys[3] = {-SAUCER_SPEED, 0, SAUCER_SPEED};
    const int32_t ylows[3] = {ly, ly, ly}, yhighs[3] = {ly + IU_PER_DU - 1, ly + IU_PER_DU - 1, ly + IU_PER_DU - 1};
    axisStartWith(u.y, FIELD_Y_IU, ys, ylows, yhighs, 3);
}

void updateSaucer(World& w, const GameState& screen) {
    SaucerTrack& u = w.saucer;
    if (!screen.ufoPresent) {
        u.present = false;
        return;
    }
    const bool small = screen.ufoSf == 14;
    if (!u.present || u.small != small) {
        startSaucer(w, screen);
        return;
    }
    const int f = static_cast<int>(w.frame - u.frame);
    if (!axisObserve(u.x, f, lowestX(screen.ufoX), Motion::SaucerX)) {
        startSaucer(w, screen);
        return;
    }
    const Axis before = u.y;
    if (!axisObserve(u.y, f, lowestY(screen.ufoY), Motion::SaucerY)) {
        // It re-chose its vertical speed: the positions stand, the speed is new. This
        // frame is one of the game's re-choice frames.
        int16_t vs[AXIS_HYPOTHESES];
        int32_t lows[AXIS_HYPOTHESES], highs[AXIS_HYPOTHESES];
        int n = 0;
        for (int i = 0; i < before.count; i++)
            for (int16_t v = -SAUCER_SPEED; v <= SAUCER_SPEED && n < AXIS_HYPOTHESES;
                 v = static_cast<int16_t>(v + SAUCER_SPEED)) {
                if (v == before.v[i]) continue;
                vs[n] = v;
                lows[n] = before.low[i];
                highs[n] = before.high[i];
                n++;
            }
        axisStartWith(u.y, FIELD_Y_IU, vs, lows, highs, n);
        if (n == 0 || !axisObserve(u.y, f, lowestY(screen.ufoY), Motion::SaucerY)) {
            const int16_t ys[3] = {-SAUCER_SPEED, 0, SAUCER_SPEED};
            const int32_t ly = lowestY(screen.ufoY);
            const int32_t yl[3] = {ly, ly, ly}, yh[3] = {ly + 7, ly + 7, ly + 7};
            axisStartWith(u.y, FIELD_Y_IU, ys, yl, yh, 3);
        } else if (f == 1) {
            w.clock.turnPhase = static_cast<int32_t>(w.frame % SAUCER_TURN_FRAMES);
        }
    }
    u.frame = w.frame;
}

// ---- rocks -----------------------------------------------------------------------------

void rememberGone(World& w, const RockTrack& r) {
    const Estimate e = estimateOf(r.x, r.y);
    GoneRock g{e.x.position,
               e.y.position,
               static_cast<int16_t>(e.x.known ? e.x.velocity : r.hintVx),
               static_cast<int16_t>(e.y.known ? e.y.velocity : r.hintVy),
               r.size,
               r.frame};
    if (w.goneCount < MAX_GONE) {
        w.gone[w.goneCount++] = g;
        return;
    }
    int oldest = 0;
    for (int i = 1; i < MAX_GONE; i++)
        if (w.gone[i].frame < w.gone[oldest].frame) oldest = i;
    w.gone[oldest] = g;
}

void startRock(World& w, RockTrack& r, const Asteroid& a, int index) {
    r.size = static_cast<int8_t>(rockSizeOfScale(a.sf));
    r.shape = static_cast<int8_t>(a.type);
    r.frame = r.born = w.frame;
    r.seen = static_cast<int16_t>(index);
    axisStart(r.x, FIELD_X_IU, lowestX(a.x));
    axisStart(r.y, FIELD_Y_IU, lowestY(a.y));
    // A fragment: its parent, one size larger, went in the last frames close by.
    r.hinted = false;
    r.hintVx = r.hintVy = 0;
    for (int i = 0; i < w.goneCount; i++) {
        const GoneRock& p = w.gone[i];
        if (p.size != r.size - 1 || w.frame - p.frame > 2) continue;
        if (absInt(torusDx(lowestX(a.x) - p.x)) > FRAGMENT_REACH ||
            absInt(torusDy(lowestY(a.y) - p.y)) > FRAGMENT_REACH)
            continue;
        r.hinted = true;
        r.hintVx = p.vx;
        r.hintVy = p.vy;
        break;
    }
}

// A rock keeps its slot for life and the list draws the slots in order, so rocks that look
// alike (size and shape) keep their order in the list from frame to frame. Two of them
// close together (the fragments of one rock) may be matched crosswise by position alone;
// among the tracks of each look seen in the last frame, the sightings they were matched
// to are handed out again in the order the tracks had.
void keepListOrder(const World& w, int16_t* sightingOf, int16_t* trackOf) {
    const uint32_t last = w.frame - static_cast<uint32_t>(1 + w.lost);
    for (int size = ROCK_LARGE; size <= ROCK_SMALL; size++)
        for (int shape = 1; shape <= 4; shape++) {
            int16_t tracks[MAX_ROCK_TRACKS], sightings[MAX_ROCK_TRACKS];
            int n = 0;
            for (int t = 0; t < w.rockCount; t++) {
                const RockTrack& r = w.rocks[t];
                if (r.size != size || r.shape != shape || r.frame != last || sightingOf[t] < 0) continue;
                // Insertion by last frame's place in the list, and of the sightings by theirs.
                int k = n;
                while (k > 0 && w.rocks[tracks[k - 1]].seen > r.seen) {
                    tracks[k] = tracks[k - 1];
                    k--;
                }
                tracks[k] = static_cast<int16_t>(t);
                int j = n;
                while (j > 0 && sightings[j - 1] > sightingOf[t]) {
                    sightings[j] = sightings[j - 1];
                    j--;
                }
                sightings[j] = sightingOf[t];
                n++;
            }
            for (int k = 0; k < n; k++) {
                sightingOf[tracks[k]] = sightings[k];
                trackOf[sightings[k]] = tracks[k];
            }
        }
}

void updateRocks(World& w, const GameState& screen) {
    const uint32_t g = w.frame;
    const int n = screen.asteroidCount;
    int32_t lowX[MAX_ASTEROIDS], lowY[MAX_ASTEROIDS];
    int8_t size[MAX_ASTEROIDS];
    for (int o = 0; o < n; o++) {
        lowX[o] = lowestX(screen.asteroids[o].x);
        lowY[o] = lowestY(screen.asteroids[o].y);
        size[o] = static_cast<int8_t>(rockSizeOfScale(screen.asteroids[o].sf));
    }
    Window wx[MAX_ROCK_TRACKS], wy[MAX_ROCK_TRACKS];
    for (int t = 0; t < w.rockCount; t++) {
        const RockTrack& r = w.rocks[t];
        const int f = static_cast<int>(g - r.frame);
        wx[t] = windowOf(r.x, f, ROCK_MAX_SPEED, r.hinted, r.hintVx);
        wy[t] = windowOf(r.y, f, ROCK_MAX_SPEED, r.hinted, r.hintVy);
    }
    int16_t trackOf[MAX_ASTEROIDS], sightingOf[MAX_ROCK_TRACKS];
    matchAll(
        w.rockCount, n,
        [&](int t, int o) {
            const RockTrack& r = w.rocks[t];
            if (r.size != size[o] || r.shape != screen.asteroids[o].type) return -1;
            return matchCost(wx[t], wy[t], lowX[o], lowY[o]);
        },
        trackOf, sightingOf);
    keepListOrder(w, sightingOf, trackOf);

    int kept = 0;
    for (int t = 0; t < w.rockCount; t++) {
        RockTrack& r = w.rocks[t];
        const int o = sightingOf[t];
        if (o < 0) {
            rememberGone(w, r);
            continue;
        }
        const int f = static_cast<int>(g - r.frame);
        if (!axisObserve(r.x, f, lowX[o], Motion::Rock)) r.hinted = false;
        if (!axisObserve(r.y, f, lowY[o], Motion::Rock)) r.hinted = false;
        if (r.x.count > 0 && r.y.count > 0) r.hinted = false;
        r.frame = g;
        r.seen = static_cast<int16_t>(o);
        if (kept != t) w.rocks[kept] = r;  // a track that stays in its place is not copied
        kept++;
    }
    w.rockCount = kept;
    for (int o = 0; o < n; o++) {
        if (trackOf[o] >= 0 || size[o] < 0) continue;
        if (w.rockCount >= MAX_ROCK_TRACKS) break;
        startRock(w, w.rocks[w.rockCount++], screen.asteroids[o], o);
    }
}

}  // namespace

void resetWorld(World& w) {
    std::memset(&w, 0, sizeof w);
    for (int i = 0; i < LATENCIES; i++) w.heading.set[i] = DirSet::all();
    w.heading.latency = 1;
    w.clock.tickMask = 0x0F;
    w.clock.turnPhase = -1;
}

void updateWorld(World& w, const GameState& screen, int lost) {
    if (lost < 0) lost = 0;
    const int frames = w.started ? 1 + lost : 1;
    w.frame = w.started ? w.frame + static_cast<uint32_t>(frames) : 1u;
    w.lost = lost;
    updateShots(w, screen, frames);
    updateShip(w, screen, frames);
    updateSaucer(w, screen);
    updateRocks(w, screen);
    w.started = true;
}

void rememberKeys(World& w, uint8_t keys) {
    const int i = static_cast<int>(w.frame & (KEY_HISTORY - 1));
    w.history.frame[i] = w.frame;
    w.history.keys[i] = keys;
    w.history.valid[i] = true;
}

uint8_t appliedKeys(const KeyHistory& h, uint32_t step, int latency) {
    constexpr uint32_t SEARCH = 16;  // frames back to look for the last decision
    for (uint32_t k = 0; k < SEARCH; k++) {
        const uint32_t f = step - static_cast<uint32_t>(latency) - k;
        const int i = static_cast<int>(f & (KEY_HISTORY - 1));
        if (h.valid[i] && h.frame[i] == f) return h.keys[i];
    }
    return KEYS_NEUTRAL;
}

DirSet headingSet(const World& w) { return w.heading.set[w.heading.latency - 1]; }

bool latencyShown(const World& w) {
    for (int i = 0; i < LATENCIES; i++)
        if (i != w.heading.latency - 1 && w.heading.misses[i] <= w.heading.misses[w.heading.latency - 1])
            return false;
    return true;
}

bool tickKnown(const GameClock& c) { return c.tickMask && !(c.tickMask & (c.tickMask - 1)); }

bool isTickFrame(const GameClock& c, uint32_t frame) { return tickKnown(c) && ((c.tickMask >> (frame & 3u)) & 1u); }

bool evenKnown(const GameClock& c) { return c.tickMask && (!(c.tickMask & 0x0A) || !(c.tickMask & 0x05)); }

bool isEvenFrame(const GameClock& c, uint32_t frame) {
    const uint32_t evenResidue = (c.tickMask & 0x05) ? 0u : 1u;
    return (frame & 1u) == evenResidue;
}

}  // namespace ace

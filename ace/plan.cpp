// plan.cpp: bodies, own shots' outcomes, danger, escape, target and fire.
#include "ace/plan.h"

#include <cmath>
#include <cstring>

#include "link/wire.h"
#include "screen/units.h"

namespace ace {

// ---- shots, shared with the measuring tools ------------------------------------------

int32_t shotLife(const GameClock& c, uint32_t frame, bool shortest) {
    if (!tickKnown(c)) return shortest ? SHOT_LIFE_MIN : SHOT_LIFE_MAX;
    for (int32_t k = 1; k <= TICK_FRAMES; k++)
        if (isTickFrame(c, frame + static_cast<uint32_t>(k))) return k + SHOT_LIFE_MIN - 1;
    return SHOT_LIFE_MIN;
}

int32_t sureRadius(const Body& b, int32_t at) {
    const int32_t doubt = (b.spread + b.vSpread * at + 1) / 2;
    const int32_t r = b.hitRadius - doubt;
    return r > b.hitRadius / 4 ? r : (b.known ? b.hitRadius / 4 : -1);
}

Path shotFrom(const ShipModel& ship, uint8_t dir, int32_t at) {
    const int32_t hx = shotHalfX(dir), hy = shotHalfY(dir);
    const int32_t vx = clampInt(hx + floorDiv(ship.vx, 256), -MAX_SHOT_SPEED, MAX_SHOT_SPEED);
    const int32_t vy = clampInt(hy + floorDiv(ship.vy, 256), -MAX_SHOT_SPEED, MAX_SHOT_SPEED);
    const int32_t x = ship.x + hx + floorDiv(hx, 2) + vx, y = ship.y + hy + floorDiv(hy, 2) + vy;
    return Path{x - vx * at, y - vy * at, vx, vy};
}

namespace {

// ---- the constants of play ---------------------------------------------------------

// A collision within this many frames makes a rock a threat worth a shot first.
constexpr int32_t DANGER_HORIZON = 40;
// A frame of thrust on the way or toward the target must leave no collision this close:
// the thrust carries the ship on long after the frame. 70 scored more than 40 (paired
// +643 over seeds 20000..23999, +697 over 30000..31999, with 3.6 jumps a game instead of
// 4.3), 30 (-707), 50 (+307), 60 (+514) and 80 (+599). A collision from DANGER_HORIZON
// on that the ship left alone meets sooner still does not stop the thrust (paired +130
// over 20000..23999, +210 over 30000..31999, +94 over 32000..33999).
constexpr int32_t THRUST_CLEAR = 70;
// A collision further ahead than this is not escaped yet: a shot may still remove the
// threat, or the ship's turn toward its targets may take it out of the way, and every
// escape takes the ship off its targets. 25 frames scored more than 28 (paired +188 over
// seeds 20000..23999, +178 over 30000..31999) and 31, and 22 about as much (20000..20999,
// with more jumps; 22 for rocks alone +85); 28 more than 40, 33 and 30, where it lost a
// few more ships to rocks than 40 and gained more than their frames away.
constexpr int32_t ESCAPE_FROM = 25;
// An escape plan must leave no collision within this many frames, so that the ship is not
// escaping again at once: 50 scored more than 40, 45 and 55 with escapes from 28 frames.
constexpr int32_t ESCAPE_CLEAR = 50;
// Escape plans: turn for 0, 3, ... frames, then thrust for a number of frames. Turning
// 30 frames covers 90 heading units, past a quarter turn either way.
constexpr int ESCAPE_TURN_STEP = 3;
constexpr int ESCAPE_TURN_MAX = 30;
constexpr int ESCAPE_THRUSTS[] = {6, 12, 18, 24, 32};
// Hyperspace is taken this many frames before an unavoidable collision at the latest.
constexpr int32_t HYPERSPACE_SLACK = 1;

// A shot's speed, iu per frame: the mean over all headings (63.07 du squared per frame
// squared).
constexpr double SHOT_SPEED = 63.5;
// A shot is first drawn 2.5 of its own steps ahead of the ship.
constexpr double SHOT_LEAD = 2.5;

// Target cost, in frames: turning frames count fully, frames of flight at this weight
// (the ship turns on while a shot flies, but the shot holds one of four slots).
constexpr double FLIGHT_WEIGHT = 0.5;

// Bonuses, in frames of cost: the small saucer shoots well and is worth 1000, the large
// one shoots at random and is worth 200; a rock on course for the ship comes first.
constexpr double SMALL_SAUCER_BONUS = 60.0;
constexpr double LARGE_SAUCER_BONUS = 25.0;
// At a wave's end, with this few shots still to fire at its rocks, the saucer loses its
// bonus and the order of the last rocks is searched without it: the last rock's hit
// decides when the next wave comes, and the saucer, which holds the next wave back while
// it is on the field, is shot down in the 164 frames between. 6 scored more than 3, 5, 7,
// 9 and 12 (paired over seeds 5000..5119 and 9000..9239: +953 against +578, +736, +745,
// +504 and +492).
constexpr double SAUCER_WAITS_FROM = 6.0;
constexpr double THREAT_BONUS = 40.0;
// A shot that meets the saucer after its vertical speed may have been re-chosen misses it
// one time in two or more ({-16, 0, 0, +16} drawn anew), so such a plan loses the small
// saucer's bonus: a nearer rock goes first and the saucer is shot after the change, from
// its new course. 60 scored more than 30 and 15 over seeds 5000..5119, 100 as much.
constexpr double COURSE_CHANGE_PENALTY = 60.0;
// Splitting a large or medium rock this close to the ship (iu) sends fragments at it.
// 40 du scored more than 60, 45 and 30 (35 as much): further out the fragments leave
// room to escape or shoot them, and sparing the rock costs its frames.
constexpr int32_t NEAR_SPLIT = 40 * IU_PER_DU;
constexpr double NEAR_SPLIT_PENALTY = 20.0;
// A shot that would leave now is held back when the target's shot hits more than this
// many frames sooner: a long flight holds its slot while the ship could have hit the
// target with it, and the rock it would hit is hit later, from nearer, by a shorter
// shot. The flights into the thick of a wave come 4 frames shorter. 10 frames scored
// more than 0, 5 and 20 over seeds 5000..5119, and as much as 15.
constexpr int32_t SOONER_BY = 10;
// ... and only while the wave still needs at least this many shots: toward its end the
// slots stand idle, a long shot costs none of them, and the rock it hits would be one more
// to come back to. 26 scored more than 12, 18, 22 and 32 (paired over seeds 20000..23999:
// +505 against +191, +349, +432 and +251; +524 over 30000..31999).
constexpr double HOLD_BACK_FROM = 26.0;

int32_t absInt(int32_t v) { return v < 0 ? -v : v; }

// ---- bodies ------------------------------------------------------------------------

// Fills the body in its place in the list (a copy of a body just built would read back
// what was just stored, field by field).
Body& bodyOf(Body& b, const Axis& ax, const Axis& ay, int8_t kind) {
    b = Body{};
    const Estimate e = estimateOf(ax, ay);
    b.path = Path{e.x.position, e.y.position, e.x.velocity, e.y.velocity};
    b.kind = kind;
    b.spread = e.x.spread > e.y.spread ? e.x.spread : e.y.spread;
    b.vSpread = e.x.vSpread > e.y.vSpread ? e.x.vSpread : e.y.vSpread;
    b.known = e.x.known && e.y.known;
    b.until = NEVER;
    b.aimUntil = NEVER;
    b.doomedAt = NEVER;
    b.strikes = -1;
    b.strikeAt = NEVER;
    b.threatAt = NEVER;
    b.shown = -1;
    return b;
}

void buildBodies(Planner& p, const World& w) {
    p.bodyCount = 0;
    const uint32_t g = w.frame;
    if (w.saucer.present) {
        Body& b = bodyOf(p.bodies[p.bodyCount++], w.saucer.x, w.saucer.y, BODY_SAUCER);
        b.size = w.saucer.small ? ROCK_SMALL : ROCK_MEDIUM;
        b.hitRadius = w.saucer.small ? RADIUS_SMALL : RADIUS_MEDIUM;
        b.shown = 0;
        // Until both its directions but one are ruled out its velocity is not known.
        if (b.vSpread >= SAUCER_SPEED) b.known = false;
        // It leaves at the edge it heads for instead of wrapping.
        if (b.known && b.path.vx != 0)
            b.until = b.path.vx > 0 ? (FIELD_X_IU - 1 - b.path.x) / b.path.vx : b.path.x / -b.path.vx;
        // Its vertical speed is re-chosen on the game's re-choice frames, the same as
        // now only by chance: a shot meets it surely until the next one and the frames
        // after it in which even the largest change (twice its speed) keeps it within its
        // radius of the line it is on.
        if (w.clock.turnPhase >= 0) {
            int32_t change =
                (w.clock.turnPhase - static_cast<int32_t>(g % SAUCER_TURN_FRAMES) + SAUCER_TURN_FRAMES) %
                SAUCER_TURN_FRAMES;
            if (change == 0) change = SAUCER_TURN_FRAMES;
            b.aimUntil = change - 1 + b.hitRadius / (2 * SAUCER_SPEED);
        }
    }
    for (int i = 0; i < w.rockCount; i++) {
        const RockTrack& r = w.rocks[i];
        Body& b = bodyOf(p.bodies[p.bodyCount++], r.x, r.y, BODY_ROCK);
        if (!b.known && r.hinted) {
            b.path.vx = r.hintVx;
            b.path.vy = r.hintVy;
            b.vSpread = 16;
        } else if (!b.known) {
            b.vSpread = ROCK_MAX_SPEED;
        }
        // Frames since the last sighting (a rock the list left out).
        const int32_t late = static_cast<int32_t>(g - r.frame);
        b.path = advance(b.path, late);
        b.size = r.size;
        b.track = static_cast<int16_t>(i);
        b.shown = r.frame == g ? r.seen : -1;
        b.hitRadius = rockRadius(r.size);
    }
    for (int i = 0; i < w.shotCount; i++) {
        const ShotTrack& s = w.shots[i];
        const int8_t kind = s.owner == Owner::Ship
                                ? BODY_OWN_SHOT
                                : (s.owner == Owner::Saucer ? BODY_SAUCER_SHOT : BODY_STRAY_SHOT);
        Body& b = bodyOf(p.bodies[p.bodyCount++], s.x, s.y, kind);
        if (!b.known) b.vSpread = MAX_SHOT_SPEED;
        b.track = static_cast<int16_t>(i);
        b.shown = s.seen;
        const int32_t age = static_cast<int32_t>(g - s.born);
        const int32_t life = s.owner == Owner::Saucer ? SHOT_LIFE_MAX : shotLife(w.clock, s.born, false);
        b.until = life - 1 - age;
    }
}

double shotsStillNeeded(const Body& b);

bool isTarget(const Body& b) { return b.kind == BODY_ROCK || b.kind == BODY_SAUCER; }

// ---- the ship's path -----------------------------------------------------------------

// Steps the ship from its state now through the keys already sent (they act before any
// chosen now), then through `plan(offset)`'s keys, filling `path` up to offset `last`.
template <typename Keys>
void followShip(const World& w, ShipPath& path, Keys plan, int last = PLAN_HORIZON) {
    const int latency = w.heading.latency;
    const bool evenIsKnown = evenKnown(w.clock);
    // Stepped in a local, stored once a frame: no copy reads back what was just stored.
    ShipModel ship = w.ship.model;
    uint8_t dir = w.heading.now;
    path.at[0] = ship;
    path.dir[0] = dir;
    for (int t = 1; t <= last; t++) {
        const uint32_t step = w.frame + static_cast<uint32_t>(t);
        const uint8_t keys = t < latency ? appliedKeys(w.history, step, latency) : plan(t);
        const bool even = evenIsKnown ? isEvenFrame(w.clock, step) : (step & 1u) == 0;
        stepShip(ship, dir, keys, even);
        path.at[t] = ship;
        path.dir[t] = dir;
    }
    // The line from the first position to the last, in whole iu per frame, and how far
    // the path strays from it.
    const ShipModel& a = path.at[0];
    const ShipModel& b = path.at[last];
    path.still = a.vx == 0 && a.vy == 0 && b.vx == 0 && b.vy == 0 && a.x == b.x && a.y == b.y;
    const double span = static_cast<double>(last);
    const int32_t vx = static_cast<int32_t>(std::lround(static_cast<double>(torusDx(b.x - a.x)) / span));
    const int32_t vy = static_cast<int32_t>(std::lround(static_cast<double>(torusDy(b.y - a.y)) / span));
    path.line = Path{a.x, a.y, vx, vy};
    path.deviation = 0;
    for (int t = 1; t <= last; t++) {
        const int32_t dx = absInt(torusDx(path.at[t].x - (a.x + vx * t)));
        const int32_t dy = absInt(torusDy(path.at[t].y - (a.y + vy * t)));
        const int32_t d = dx > dy ? dx : dy;
        if (d > path.deviation) path.deviation = d;
    }
}

// The radius of a collision of the ship with a body.
int32_t shipRadius(const Body& b, int32_t size) {
    switch (b.kind) {
        case BODY_ROCK: return rockRadius(size) + BONUS_SHIP;
        case BODY_SAUCER: return RADIUS_SMALL + (b.size == ROCK_SMALL ? BONUS_SMALL_SAUCER : BONUS_LARGE_SAUCER);
        default: return RADIUS_SMALL;
    }
}

// Contact of the ship on `s` with body b under radius r, from..to. A ship that moves is
// first taken along its line, with the radius widened by how far it strays from it (a
// deviation of d iu per axis moves the halved differences by d / 2 each, their sum by d,
// which a radius wider by d covers with room): only a body that meets the widened line
// is followed frame by frame.
int32_t contactOf(const ShipPath& s, const Body& b, int32_t r, int32_t from, int32_t to) {
    if (s.still) {
        const int32_t t = firstContact(Path{s.at[0].x, s.at[0].y, 0, 0}, b.path, r, from, to);
        return t < 0 ? NEVER : t;
    }
    const int32_t near = firstContact(s.line, b.path, r + s.deviation + 1, from, to);
    if (near < 0) return NEVER;
    int32_t xs[PLAN_HORIZON + 1], ys[PLAN_HORIZON + 1];
    for (int32_t k = near; k <= to; k++) {
        xs[k] = s.at[k].x;
        ys[k] = s.at[k].y;
    }
    const int32_t t = firstContactAlong(xs, ys, b.path, r, near, to);
    return t < 0 ? NEVER : t;
}

// The first offset in from..to at which the ship on `s` collides with body b, or NEVER.
// What is unsure about a body widens its radius by what it can be off by then: a
// collision that may come is avoided. A body seen once has no velocity yet and is left
// out; the next frame tells it.
int32_t collisionWith(const ShipPath& s, const Body& b, int32_t from, int32_t to) {
    if (!b.known) return NEVER;
    if (b.kind == BODY_ROCK && b.size == ROCK_SMALL && b.doomedAt <= to) to = b.doomedAt - 1;
    if (b.until < to) to = b.until;
    if (from > to) return NEVER;
    // A doomed larger rock goes on as fragments of the next size.
    const int32_t size = (b.kind == BODY_ROCK && b.doomedAt <= to) ? b.size + 1 : b.size;
    auto radiusAt = [&](int32_t t) { return shipRadius(b, size) + (b.spread + b.vSpread * t + 1) / 2; };
    // First with the doubt of the last frame, then again with the doubt of the contact.
    const int32_t first = contactOf(s, b, radiusAt(to), from, to);
    if (first == NEVER || b.vSpread == 0) return first;
    return contactOf(s, b, radiusAt(first), first, to);
}

// The earliest collision on `s` between from and to with any body, and which.
int32_t firstCollision(const Planner& p, const ShipPath& s, int32_t from, int32_t to, int32_t& which) {
    int32_t best = NEVER;
    which = -1;
    for (int i = 0; i < p.bodyCount; i++) {
        const int32_t t = collisionWith(s, p.bodies[i], from, best < to ? best : to);
        if (t < best) {
            best = t;
            which = i;
        }
    }
    return best;
}

// ---- shots -----------------------------------------------------------------------------

// The body a shot on `shot`, drawn from offset `from` to `to`, hits first, or -1.
int32_t firstHit(const Planner& p, const Path& shot, int32_t from, int32_t to, int32_t& at) {
    int32_t best = -1;
    at = NEVER;
    for (int i = 0; i < p.bodyCount; i++) {
        const Body& b = p.bodies[i];
        if (!isTarget(b)) continue;
        int32_t last = to;
        if (b.until < last) last = b.until;
        if (b.doomedAt - 1 < last) last = b.doomedAt - 1;
        if (at - 1 < last) last = at - 1;
        const int32_t r = sureRadius(b, (from + last) / 2);
        if (r < 0) continue;
        const int32_t t = firstContact(shot, b.path, r, from, last);
        if (t >= 0 && t < at) {
            at = t;
            best = i;
        }
    }
    return best;
}

// What the ship's shots in flight hit, earliest first: each hit dooms its body from then.
void followOwnShots(Planner& p) {
    for (int i = 0; i < p.bodyCount; i++) {
        Body& s = p.bodies[i];
        if (s.kind != BODY_OWN_SHOT || !s.known) continue;
        s.strikes = firstHit(p, s.path, 0, s.until, s.strikeAt);
    }
    // Two shots at one body: the later one flies on and is followed again.
    for (int round = 0; round < SHIP_SHOTS; round++) {
        bool changed = false;
        for (int i = 0; i < p.bodyCount; i++) {
            Body& s = p.bodies[i];
            if (s.kind != BODY_OWN_SHOT || s.strikes < 0) continue;
            Body& b = p.bodies[s.strikes];
            if (s.strikeAt < b.doomedAt) b.doomedAt = s.strikeAt;
        }
        for (int i = 0; i < p.bodyCount; i++) {
            Body& s = p.bodies[i];
            if (s.kind != BODY_OWN_SHOT || s.strikes < 0) continue;
            if (p.bodies[s.strikes].doomedAt < s.strikeAt) {
                s.strikes = firstHit(p, s.path, s.strikeAt, s.until, s.strikeAt);
                changed = true;
            }
        }
        if (!changed) break;
    }
}

// Slots taken at the start of each offset by the shots in flight and those already sent
// for, into p.taken.
void countSlots(Planner& p, const World& w) {
    std::memset(p.taken, 0, sizeof p.taken);
    p.pendingCount = 0;
    auto hold = [&](int32_t from, int32_t to) {  // a shot holds a slot at the start of from..to
        for (int32_t t = from < 0 ? 0 : from; t <= to && t <= PLAN_HORIZON; t++) p.taken[t]++;
    };
    for (int i = 0; i < p.bodyCount; i++) {
        const Body& s = p.bodies[i];
        if (s.kind != BODY_OWN_SHOT) continue;
        // A hit frees the slot at once; an expired shot's slot is free a frame later.
        const int32_t free = s.strikes >= 0 && s.strikeAt + 1 < s.until + 2 ? s.strikeAt + 1 : s.until + 2;
        hold(0, free - 1);
    }
    // A shot sent for but not fired yet (keys acting late) is followed like one in flight:
    // what it hits is doomed, and its slot is free after the hit or its life.
    const int latency = w.heading.latency;
    for (int k = 1; k < latency; k++) {
        const uint32_t step = w.frame + static_cast<uint32_t>(k);
        if (!(appliedKeys(w.history, step, latency) & KEYBIT_FIRE) ||
            (appliedKeys(w.history, step - 1, latency) & KEYBIT_FIRE))
            continue;
        Planner::Pending& s = p.pending[p.pendingCount++];
        s.path = shotFrom(p.idle.at[k - 1], p.idle.dir[k - 1], k);
        s.fireAt = k;
        s.until = k + shotLife(w.clock, step, true) - 1;
        s.strikes = firstHit(p, s.path, k, s.until, s.strikeAt);
        if (s.strikes >= 0 && s.strikeAt < p.bodies[s.strikes].doomedAt) p.bodies[s.strikes].doomedAt = s.strikeAt;
        hold(k + 1, s.strikes >= 0 ? s.strikeAt : s.until + 1);
    }
}

int slotsTaken(const Planner& p, int32_t t) { return t <= PLAN_HORIZON ? p.taken[t] : 0; }

// ---- targets ---------------------------------------------------------------------------

// The frames a shot flies to meet a body at (dx, dy) from the ship, moving at (wx, wy),
// both relative to the ship's motion; false when it cannot.
bool flightTo(double dx, double dy, double wx, double wy, double& flight) {
    const double c2 = SHOT_SPEED * SHOT_SPEED;
    const double qa = wx * wx + wy * wy - c2;
    const double qb = 2.0 * (dx * wx + dy * wy) - 2.0 * SHOT_LEAD * c2;
    const double qc = dx * dx + dy * dy - SHOT_LEAD * SHOT_LEAD * c2;
    double n = 0.0;
    if (qc > 0.0) {
        const double disc = qb * qb - 4.0 * qa * qc;
        if (disc < 0.0 || qa == 0.0) return false;
        const double root = std::sqrt(disc);
        const double n1 = (-qb - root) / (2.0 * qa), n2 = (-qb + root) / (2.0 * qa);
        const double lo = n1 < n2 ? n1 : n2, hi = n1 < n2 ? n2 : n1;
        n = lo >= 0.0 ? lo : hi;
        if (n < 0.0) return false;
    }
    flight = n;
    return true;
}

// The turn steps from heading `dir0` to the heading that sends a shot fired at offset
// `at` from `ship` to meet body b, and the frames it flies; false when it cannot. A shot may meet the body across
// an edge: of the nearest image and its neighbours, the one cheapest to reach from heading `dir0` (turn steps and
// weighted flight, as a target's cost counts them) is taken, since a body moving away is often met sooner, or with
// less turning, from the other side. The images beyond the body's own side are a field's width or height away or
// more, beyond a shot's reach but for a fast body coming straight on, and are not tried.
bool intercept(const ShipModel& ship, const Body& b, int32_t at, uint8_t dir0, int& turn, double& flight,
               double maxFlight = NEVER) {
    const double svx = static_cast<double>(floorDiv(ship.vx, 256)),
                 svy = static_cast<double>(floorDiv(ship.vy, 256));
    const Path there = advance(b.path, at);
    const double dx = static_cast<double>(torusDx(there.x - ship.x)) - svx;
    const double dy = static_cast<double>(torusDy(there.y - ship.y)) - svy;
    const double wx = static_cast<double>(b.path.vx) - svx, wy = static_cast<double>(b.path.vy) - svy;
    const double xs[2] = {dx,
                          dx < 0.0 ? dx + static_cast<double>(FIELD_X_IU) : dx - static_cast<double>(FIELD_X_IU)};
    const double ys[2] = {dy,
                          dy < 0.0 ? dy + static_cast<double>(FIELD_Y_IU) : dy - static_cast<double>(FIELD_Y_IU)};
    bool found = false;
    double best = 0.0;
    // A shot meets the body where c (n + lead) = |D + W n| >= |D| - |W| n, so it flies at
    // least (|D| - c lead) / (c + |W|) frames, less a margin far beyond the rounding of
    // the flight solved for: an image that far off cannot beat the best either, and its
    // flight is not solved for.
    constexpr double FLIGHT_BOUND_MARGIN = 1e-6;
    const double bySpeed = 1.0 / (SHOT_SPEED + std::fabs(wx) + std::fabs(wy));
    for (const double ix : xs) {
        for (const double iy : ys) {
            if (found) {
                const double far = std::fabs(ix) > std::fabs(iy) ? std::fabs(ix) : std::fabs(iy);
                const double least = (far - SHOT_SPEED * SHOT_LEAD) * bySpeed - FLIGHT_BOUND_MARGIN;
                if (FLIGHT_WEIGHT * least >= best) continue;
            }
            double n;
            if (!flightTo(ix, iy, wx, wy, n) || n > maxFlight) continue;
            // The turn adds to the flight's share of the cost: a flight that alone costs as
            // much as the best cannot beat it.
            if (found && FLIGHT_WEIGHT * n >= best) continue;
            const int steps = stepsToward(dir0, ix + wx * n, iy + wy * n);
            const double cost = static_cast<double>(steps < 0 ? -steps : steps) + FLIGHT_WEIGHT * n;
            if (!found || cost < best) {
                turn = steps;
                flight = n;
                best = cost;
                found = true;
            }
        }
    }
    return found;
}

// A slot a planned shot would hold at the start of offsets from..to.
struct Held {
    int32_t from, to;
};

// The first offset from `from` on at which the game would fire: the button released in
// the frame before, and a slot free (counting the `n` slots held by planned shots).
int32_t nextFire(const Planner& p, int32_t from, int32_t releasedFrom, const Held* held = nullptr, int n = 0) {
    int32_t t = from > releasedFrom ? from : releasedFrom;
    for (; t <= PLAN_HORIZON; t++) {
        int taken = slotsTaken(p, t);
        for (int k = 0; k < n; k++) taken += held[k].from <= t && t <= held[k].to;
        if (taken < SHIP_SHOTS) return t;
    }
    return NEVER;
}

struct TargetPlan {
    int32_t body;
    int steps;          // turn steps before firing, signed (+ left)
    int32_t fireAt;     // offset of the shot
    int32_t hitAt;      // offset of the hit
    double cost;
};

double bonusOf(const Planner& p, const Body& b) {
    double bonus = 0.0;
    if (b.kind == BODY_SAUCER && !p.waveEnd)
        bonus += b.size == ROCK_SMALL ? SMALL_SAUCER_BONUS : LARGE_SAUCER_BONUS;
    if (b.threatAt < DANGER_HORIZON) bonus += THREAT_BONUS;
    return bonus;
}

// What a shot fired at the offset the keys act in needs to meet a body: the turn steps and
// the frames of flight (intercept's answer for the idle ship then).
struct Aim {
    int steps;
    double flight;
};

// The heading turns 3 units at a time, so the headings a shot can leave on from here lie
// 4.2 degrees apart, and a small rock 300 du off is about 4 degrees wide: a far rock is
// often between two of them, and no shot fired as soon as the turn is done meets it. It
// drifts across one of those lines within a few frames, so the plan waits for that, up to
// this many frames after the turn, rather than leaving the rock out of the plans (the ship
// then turns toward other rocks while the far one drifts farther, to be one of the wave's
// last). Waits up to 24 or 32 frames scored more than up to 4 to 16 or 48 over seeds
// 5000..5119, 7000..7099 and 9000..9199 (paired +1 005, +1 329, +1 153 with 32).
constexpr int32_t LINE_UP_WAIT = 32;
// The waits tried grow apart: 0..4 frames one by one, then 6, 8, 11, 14, 18, 23 and 29
// (the plan is made anew every frame, and a long wait shrinks as the frames pass). It
// scored as much as every wait (paired +543, +1 200, +717, and +1 569 over 9200..9399
// against +1 216) at a third of the cost on a frame with far rocks.
constexpr int32_t LINE_UP_SPACING = 4;

// The cheapest plan to hit body b: turn `steps` from heading `dir0`, starting at offset
// `start`, and fire at offset fireAt >= start + |steps| (later when the body must first
// cross the heading's line), with `n` slots held by shots planned before it. Exact: the
// shot is followed frame by frame. `first` is the intercept from offset `start`.
bool planFrom(const Planner& p, const World& w, const Body& b, int32_t bi, uint8_t dir0, int32_t start,
              int32_t releasedFrom, const Aim& first, const Held* held, int n, TargetPlan& out, int32_t appear = 0,
              double maxFlight = NEVER) {
    const int latency = start;
    int steps = first.steps;
    double flight = first.flight;
    int32_t at = latency + (steps < 0 ? -steps : steps);
    if (at > PLAN_HORIZON) return false;
    // The turn takes time and the body moves meanwhile: a few rounds settle both. A round
    // from the offset the last one started at would only repeat it.
    constexpr int ROUNDS = 3;
    for (int k = 1; k < ROUNDS; k++) {
        const int32_t from = at;
        const ShipModel& ship = p.idle.at[at - 1 < PLAN_HORIZON ? at - 1 : PLAN_HORIZON];
        if (!intercept(ship, b, at, dir0, steps, flight, maxFlight)) return false;
        at = latency + (steps < 0 ? -steps : steps);
        if (at > PLAN_HORIZON) return false;
        if (at == from) break;
    }
    bool found = false;
    int tries[4] = {steps, steps - 1, steps + 1, 0};
    int nTries = 3;
    // When no slot is free at the end of the turn the shot leaves later, and the body has
    // moved on by then: the heading solved for the frame a slot frees is tried too, when it
    // is not one of the three already (paired +218 over seeds 20000..23999, +358 over
    // 30000..31999).
    {
        const int32_t slotAt = nextFire(p, at, releasedFrom, held, n);
        int s2;
        double f2;
        if (slotAt > at && slotAt < PLAN_HORIZON &&
            intercept(p.idle.at[slotAt - 1], b, slotAt, dir0, s2, f2, maxFlight) &&
            (s2 < steps - 1 || s2 > steps + 1))
            tries[nTries++] = s2;
    }
    // The shot fired as soon as the turn is done first; when none of the headings meets
    // the body then, the shot waits on each for the body to cross its line.
    int32_t tried[4] = {-1, -1, -1, -1};  // the last offset fired at on each heading
    for (int32_t wait = 0; wait <= LINE_UP_WAIT && !found; wait += 1 + wait / LINE_UP_SPACING)
        for (int k = 0; k < nTries; k++) {
            const int s = tries[k];
            if (s > MAX_TURN_STEPS || s < -MAX_TURN_STEPS) continue;
            const int32_t turnDone = latency + (s < 0 ? -s : s);
            const int32_t fireAt = nextFire(p, turnDone + wait, releasedFrom, held, n);
            if (fireAt >= PLAN_HORIZON || fireAt == tried[k]) continue;
            tried[k] = fireAt;
            const uint8_t d = static_cast<uint8_t>(dir0 + s * TURN_STEP);
            const Path shot = shotFrom(p.idle.at[fireAt - 1], d, fireAt);
            const int32_t life = shotLife(w.clock, w.frame + static_cast<uint32_t>(fireAt), true);
            int32_t last = fireAt + life - 1;
            if (b.until < last) last = b.until;
            const int32_t r = sureRadius(b, fireAt + static_cast<int32_t>(flight));
            if (r < 0) continue;
            const int32_t hit = firstContact(shot, b.path, r, fireAt > appear ? fireAt : appear, last);
            if (hit < 0) continue;
            double cost = static_cast<double>(fireAt - latency) + FLIGHT_WEIGHT * static_cast<double>(hit - fireAt);
            if (b.kind == BODY_ROCK && b.size != ROCK_SMALL && b.threatAt >= DANGER_HORIZON) {
                const Path there = advance(b.path, hit);
                const ShipModel& ship = p.idle.at[hit < PLAN_HORIZON ? hit : PLAN_HORIZON];
                if (absInt(torusDx(there.x - ship.x)) < NEAR_SPLIT &&
                    absInt(torusDy(there.y - ship.y)) < NEAR_SPLIT)
                    cost += NEAR_SPLIT_PENALTY;
            }
            cost -= bonusOf(p, b) + b.lone;
            if (hit > b.aimUntil) cost += COURSE_CHANGE_PENALTY;
            if (!found || cost < out.cost) {
                out = TargetPlan{bi, s, fireAt, hit, cost};
                found = true;
            }
        }
    return found;
}

// The longest flight a shot's life allows from the frame it leaves (69 frames drawn, the
// first a lead ahead of the ship).
constexpr double REACHABLE_FLIGHT = SHOT_LIFE_MIN - 2;

// The plan on the images of body b a shot can reach in its life, when the cheapest image
// by the rough cost (its intercept `first`) is one whose flight outlasts the shot: a far
// rock reached across an edge with little turning, while the image the other way round
// can be hit.
bool planReachable(const Planner& p, const World& w, int32_t bi, uint8_t dir0, int32_t releasedFrom,
                   const Aim& first, TargetPlan& out) {
    const int latency = w.heading.latency;
    const Body& b = p.bodies[bi];
    Aim near{};
    return first.flight > REACHABLE_FLIGHT &&
           intercept(p.idle.at[latency - 1], b, latency, dir0, near.steps, near.flight, REACHABLE_FLIGHT) &&
           planFrom(p, w, b, bi, dir0, latency, releasedFrom, near, nullptr, 0, out, 0, REACHABLE_FLIGHT);
}

// The turning frames scanned two at a time by planSettled: one at a time scored no more
// (paired +253 / +559 against +396 / +287 over 5000..5119 / 7000..7099), three at a time
// less (+159 / +224).
constexpr int SETTLE_SCAN_STEP = 2;

// The plan on body b when planFrom's rounds do not settle the turn and the flight: with the
// ship moving fast, the frames of the turn carry it far and the heading the shot needs
// swings with them, so the rounds leap between headings and the plan fails though a shot
// could hit. The frames of turning before the shot are scanned instead, and the first whose
// intercept (on the images a shot reaches) needs no longer a turn is planned exactly.
bool planSettled(const Planner& p, const World& w, int32_t bi, uint8_t dir0, int32_t releasedFrom,
                 TargetPlan& out) {
    const int latency = w.heading.latency;
    const Body& b = p.bodies[bi];
    for (int t = 0; t <= MAX_TURN_STEPS; t += SETTLE_SCAN_STEP) {
        const int32_t at = latency + t;
        Aim a{};
        if (!intercept(p.idle.at[at - 1], b, at, dir0, a.steps, a.flight, REACHABLE_FLIGHT)) continue;
        if ((a.steps < 0 ? -a.steps : a.steps) > t) continue;
        if (planFrom(p, w, b, bi, dir0, latency, releasedFrom, a, nullptr, 0, out, 0, REACHABLE_FLIGHT))
            return true;
    }
    return false;
}

// The cheapest plan to hit body b from the offset the keys act in.
bool planFor(const Planner& p, const World& w, int32_t bi, uint8_t dir0, int32_t releasedFrom, const Aim& first,
             TargetPlan& out) {
    return planFrom(p, w, p.bodies[bi], bi, dir0, w.heading.latency, releasedFrom, first, nullptr, 0, out);
}

// A quick estimate of a body's cost, to try the cheap ones first, and the intercept it
// rests on.
double roughCost(const Planner& p, const World& w, const Body& b, uint8_t dir0, Aim& aim) {
    const int latency = w.heading.latency;
    if (!intercept(p.idle.at[latency - 1], b, latency, dir0, aim.steps, aim.flight)) return NEVER;
    return static_cast<double>(aim.steps < 0 ? -aim.steps : aim.steps) + FLIGHT_WEIGHT * aim.flight -
           bonusOf(p, b) - b.lone;
}

// Plans made exactly, for the bodies cheapest by the rough cost: the rough cost ignores
// the fire rhythm, the slots and the shot's rounding.
constexpr int EXACT_PLANS = 4;

// The bodies a shot may go at, cheapest by the rough cost first. The rough cost needs
// neither the slots nor the fire rhythm, so one ranking serves the plans made before and
// after the shot now is decided.
struct Ranking {
    Aim aims[MAX_BODIES];  // each ranked body's intercept from its rough cost
    int order[MAX_BODIES];
    int n;
};

void rankTargets(const Planner& p, const World& w, uint8_t dir0, Ranking& r) {
    double rough[MAX_BODIES];
    r.n = 0;
    for (int i = 0; i < p.bodyCount; i++) {
        const Body& b = p.bodies[i];
        if (!isTarget(b) || !b.known || b.doomedAt != NEVER) continue;
        rough[i] = roughCost(p, w, b, dir0, r.aims[i]);
        if (rough[i] >= NEVER) continue;
        // Insertion by rough cost.
        int k = r.n++;
        while (k > 0 && rough[r.order[k - 1]] > rough[i]) {
            r.order[k] = r.order[k - 1];
            k--;
        }
        r.order[k] = i;
    }
}

// The cheapest exact plan among the first of the ranking not doomed since.
bool cheapestTarget(const Planner& p, const World& w, uint8_t dir0, int32_t releasedFrom, const Ranking& r,
                    TargetPlan& best) {
    bool found = false;
    int planned = 0;
    for (int k = 0; k < r.n && planned < EXACT_PLANS; k++) {
        if (p.bodies[r.order[k]].doomedAt != NEVER) continue;
        TargetPlan plan{};
        if (!planFor(p, w, r.order[k], dir0, releasedFrom, r.aims[r.order[k]], plan)) continue;
        planned++;
        if (!found || plan.cost < best.cost) {
            best = plan;
            found = true;
        }
    }
    if (found) return true;
    // With no plan at all, the bodies whose cheapest image a shot cannot reach in its life
    // are planned on the images it can, and those whose turn and flight did not settle
    // from the scanned turns: else the ship turns toward a rock it cannot hit, the slots
    // idle, and the rock drifts on to be one of the wave's last.
    for (int k = 0; k < r.n; k++) {
        if (p.bodies[r.order[k]].doomedAt != NEVER) continue;
        TargetPlan plan{};
        if (!planReachable(p, w, r.order[k], dir0, releasedFrom, r.aims[r.order[k]], plan) &&
            !planSettled(p, w, r.order[k], dir0, releasedFrom, plan))
            continue;
        if (!found || plan.cost < best.cost) {
            best = plan;
            found = true;
        }
    }
    return found;
}

// ---- escape ------------------------------------------------------------------------

struct EscapePlan {
    int turn;           // -1 right, 0, +1 left
    int turnFor;        // frames of turning first
    int thrustFor;      // then frames of thrust
    bool thrustInTurn;  // the thrust starts with the turn
};

uint8_t escapeKeys(const EscapePlan& e, int32_t offset, int latency) {
    const int32_t k = offset - latency;
    if (k < e.turnFor)
        return static_cast<uint8_t>(KEYS_NEUTRAL | (e.turn > 0 ? KEYBIT_TURN_LEFT : KEYBIT_TURN_RIGHT) |
                                    (e.thrustInTurn ? KEYBIT_THRUST : 0));
    if (k < e.turnFor + e.thrustFor) return static_cast<uint8_t>(KEYS_NEUTRAL | KEYBIT_THRUST);
    return KEYS_NEUTRAL;
}

// The cheapest plan that leaves no collision within ESCAPE_CLEAR frames; false if none.
// With `alsoThrustInTurn`, when no plan of turning then thrusting clears, the same plans
// thrusting from the start of the turn are tried: the ship leaves the line it is on at
// once, though along a heading that still turns.
bool findEscape(Planner& p, const World& w, bool alsoThrustInTurn, EscapePlan& found) {
    const int latency = w.heading.latency;
    constexpr int THRUSTS = sizeof ESCAPE_THRUSTS / sizeof ESCAPE_THRUSTS[0];
    bool any = false;
    int bestCost = 0;
    for (int inTurn = 0; inTurn < (alsoThrustInTurn ? 2 : 1) && !any; inTurn++) {
        // Thrust in a turn of no frames is the plain thrust already tried.
        for (int turnFor = inTurn; turnFor <= ESCAPE_TURN_MAX; turnFor += ESCAPE_TURN_STEP) {
            if (any && turnFor >= bestCost) break;
            for (int side = 0; side < (turnFor == 0 ? 1 : 2); side++) {
                for (int k = 0; k < THRUSTS; k++) {
                    const EscapePlan e{side == 0 ? 1 : -1, turnFor, ESCAPE_THRUSTS[k], inTurn == 1};
                    const int cost = turnFor + ESCAPE_THRUSTS[k];
                    if (any && cost >= bestCost) break;
                    followShip(w, p.trial, [&](int32_t t) { return escapeKeys(e, t, latency); }, ESCAPE_CLEAR);
                    int32_t which;
                    if (firstCollision(p, p.trial, latency, ESCAPE_CLEAR, which) < NEVER) continue;
                    found = e;
                    bestCost = cost;
                    any = true;
                    break;
                }
            }
        }
    }
    return any;
}

int rocksOnField(const World& w) {
    // Explosions count as rocks for the game; a rock gone in the last 37 frames still shows.
    constexpr uint32_t EXPLOSION_FRAMES = 37;
    int n = w.rockCount;
    for (int i = 0; i < w.goneCount; i++)
        if (w.frame - w.gone[i].frame < EXPLOSION_FRAMES) n++;
    return n;
}

// ---- position -------------------------------------------------------------------------

// Every wave enters along x = 0 or y = 0: the ship waits for it this far from both lines
// (iu), in the quadrant it is nearest to, instead of at the centre, 400 to 500 du away.
constexpr int32_t HOME_OFFSET = 150 * IU_PER_DU;
constexpr int32_t HOME_NEAR = 12 * IU_PER_DU;  // close enough to stop trying
constexpr double HOME_SPEED = 24.0;            // cruising speed, iu per frame
// Braking assumed, iu per frame per frame, short of the thrust's (up to 0.5) for the turn
// it needs: 0.18 scored more than 0.22 (paired +143 over seeds 20000..23999, +134 over
// 30000..31999) and than 0.15 and 0.28 over 20000..20999; 0.22 had scored more than 0.12
// and 0.16 on far fewer seeds.
constexpr double HOME_BRAKE = 0.18;
// A velocity error below this (iu per frame) is left alone: 3 scored more than 2, the
// thrust it saves goes into nothing but a drift the rocks' own motion outweighs.
constexpr double HOME_DV = 3.0;
// Thrust only within this many heading units of the need: 40 scored more than 30, 20
// and 64; the sideways part of the push is small beside what it gains.
constexpr int HOME_AIM = 40;

int32_t nearestHome(int32_t at, int32_t period) {
    const int32_t a = HOME_OFFSET, b = period - HOME_OFFSET;
    return absInt(torusDx(a - at)) <= absInt(torusDx(b - at)) ? a : b;
}

// Shots a rock still needs, itself and its fragments.
constexpr double SHOTS_LEFT[3] = {7.0, 3.0, 1.0};
// The rocks' weighted mean position counts only when they lean this much to one side
// (the length of the mean of unit vectors, 0 for rocks spread evenly, 1 for one spot).
constexpr double MIN_LEAN = 0.25;
// Cruising speed during a wave, iu per frame: 40 scored more than 32 (paired +200 over
// seeds 20000..23999, +138 over 30000..31999) and than 48 (+148 over 20000..23999); 28
// less than 32 over 20000..20999.
constexpr double WAVE_SPEED = 40.0;
// During a wave the ship heads for the thickest part of the rocks as they will be this
// many frames on (about a shot's flight and a half), counting the shots each still needs
// and weighing them down to none at this distance (iu): shots into a crowd fly short.
constexpr int32_t CROWD_AHEAD = 45;
constexpr double CROWD_RADIUS = 400.0 * IU_PER_DU;

// Shots a rock still needs beyond the ones in flight: a rock a shot in flight will hit
// needs only its fragments' shots, a small one none. The ship goes where shots are still
// to be fired, not where they are already on their way: at a wave's end the rocks it
// has shot at are often the nearest, and the ones left to shoot far off.
double shotsStillNeeded(const Body& b) {
    return b.doomedAt == NEVER ? SHOTS_LEFT[b.size] : SHOTS_LEFT[b.size] - 1.0;
}

// Whether any rock still needs a shot beyond those in flight.
bool rocksToShoot(const Planner& p) {
    for (int i = 0; i < p.bodyCount; i++)
        if (p.bodies[i].kind == BODY_ROCK && shotsStillNeeded(p.bodies[i]) > 0.0) return true;
    return false;
}

// The mean of positions on one wrapped axis, weighted; false when they do not lean.
bool wrappedMean(const Planner& p, bool alongX, int32_t& out) {
    const double period = alongX ? FIELD_X_IU : FIELD_Y_IU;
    double c = 0.0, s = 0.0, total = 0.0;
    for (int i = 0; i < p.bodyCount; i++) {
        const Body& b = p.bodies[i];
        if (b.kind != BODY_ROCK) continue;
        const double a = 2.0 * PI * static_cast<double>(alongX ? b.path.x : b.path.y) / period;
        const double wgt = SHOTS_LEFT[b.size];
        c += wgt * std::cos(a);
        s += wgt * std::sin(a);
        total += wgt;
    }
    if (total <= 0.0 || std::sqrt(c * c + s * s) < MIN_LEAN * total) return false;
    double a = std::atan2(s, c);
    if (a < 0.0) a += 2.0 * PI;
    out = static_cast<int32_t>(a / (2.0 * PI) * period);
    return true;
}

// The centre of the crowd of rocks (CROWD_AHEAD frames on) around the rock that has the
// most shots to go near it; false when no rock still to shoot has a known velocity.
bool crowdCentre(const Planner& p, int32_t& hx, int32_t& hy) {
    Path ahead[MAX_ROCK_TRACKS];
    double weight[MAX_ROCK_TRACKS];
    int n = 0;
    for (int i = 0; i < p.bodyCount && n < MAX_ROCK_TRACKS; i++) {
        const Body& b = p.bodies[i];
        if (b.kind != BODY_ROCK || !b.known || shotsStillNeeded(b) <= 0.0) continue;
        ahead[n] = advance(b.path, CROWD_AHEAD);
        weight[n++] = shotsStillNeeded(b);
    }
    if (n == 0) return false;
    // How near two rocks are: 1 at one spot, 0 from CROWD_RADIUS on; each pair once.
    double near[MAX_ROCK_TRACKS][MAX_ROCK_TRACKS];
    for (int i = 0; i < n; i++) {
        near[i][i] = 1.0;
        for (int j = i + 1; j < n; j++) {
            const double dx = torusDx(ahead[j].x - ahead[i].x), dy = torusDy(ahead[j].y - ahead[i].y);
            const double d = std::sqrt(dx * dx + dy * dy);
            near[i][j] = near[j][i] = d < CROWD_RADIUS ? 1.0 - d / CROWD_RADIUS : 0.0;
        }
    }
    double best = -1.0;
    int centre = 0;
    for (int i = 0; i < n; i++) {
        double around = 0.0;
        for (int j = 0; j < n; j++) around += weight[j] * near[i][j];
        if (around > best) {
            best = around;
            centre = i;
        }
    }
    double sx = 0.0, sy = 0.0, total = 0.0;
    for (int j = 0; j < n; j++) {
        const double wgt = weight[j] * near[centre][j];
        if (wgt <= 0.0) continue;
        sx += wgt * torusDx(ahead[j].x - ahead[centre].x);
        sy += wgt * torusDy(ahead[j].y - ahead[centre].y);
        total += wgt;
    }
    hx = wrapX(ahead[centre].x + static_cast<int32_t>(sx / total));
    hy = wrapY(ahead[centre].y + static_cast<int32_t>(sy / total));
    return true;
}

// Where the ship would rather be: near the rocks it still has to shoot, or, between
// waves and once the shots in flight will end the wave, where the next wave enters.
bool homeOf(const Planner& p, const ShipModel& s, int32_t& hx, int32_t& hy, double& cruise) {
    if (!rocksToShoot(p)) {
        hx = nearestHome(s.x, FIELD_X_IU);
        hy = nearestHome(s.y, FIELD_Y_IU);
        cruise = HOME_SPEED;
        return true;
    }
    cruise = WAVE_SPEED;
    if (crowdCentre(p, hx, hy)) return true;
    const bool mx = wrappedMean(p, true, hx), my = wrappedMean(p, false, hy);
    if (!mx) hx = s.x;
    if (!my) hy = s.y;
    return mx || my;
}

// The heading to thrust along towards the home, and whether the velocity is off enough
// to bother.
bool navigation(const Planner& p, const World& w, double& want) {
    const ShipModel& s = p.idle.at[w.heading.latency - 1];
    int32_t hx, hy;
    double cruise;
    if (!homeOf(p, s, hx, hy, cruise)) return false;
    const double dx = static_cast<double>(torusDx(hx - s.x));
    const double dy = static_cast<double>(torusDy(hy - s.y));
    const double dist = std::sqrt(dx * dx + dy * dy);
    double wantX = 0.0, wantY = 0.0;
    if (dist > HOME_NEAR) {
        const double room = dist - HOME_NEAR;
        double speed = std::sqrt(2.0 * HOME_BRAKE * room);
        if (speed > cruise) speed = cruise;
        wantX = dx / dist * speed;
        wantY = dy / dist * speed;
    }
    const double ex = wantX - static_cast<double>(s.vx) / 256.0, ey = wantY - static_cast<double>(s.vy) / 256.0;
    if (ex * ex + ey * ey < HOME_DV * HOME_DV) return false;
    want = headingOf(ex, ey);
    return true;
}

// The heading from the ship to the corner where the two entry lines (x = 0, y = 0) cross.
double entryCorner(const ShipModel& s) {
    return headingOf(static_cast<double>(torusDx(-s.x)), static_cast<double>(torusDy(-s.y)));
}

// Waiting between waves (or for the last shots of one to land), the ship points at the
// corner where the two entry lines cross: the next wave's rocks appear on either side of
// that heading.
bool faceTheEntry(const Planner& p, const World& w, uint8_t dir0, int& turn) {
    if (rocksToShoot(p)) return false;
    const int steps = stepsBetween(dir0, entryCorner(p.idle.at[w.heading.latency - 1]));
    turn = steps > 0 ? 1 : (steps < 0 ? -1 : 0);
    return true;
}

// The next wave enters this many frames after the last rock's last sighting: its
// explosion shows for 37 frames, then the game waits 127 more (unless a saucer is on the
// field, which postpones it).
constexpr int32_t WAVE_AFTER_GONE = 37 + 127;
// From this many frames before the next wave the waiting ship thrusts toward the corner
// it faces, up to LEAD_IN_SPEED iu a frame along its heading: the wave's first shots
// inherit the motion and the range to its rocks closes, so its first hit comes 6 frames
// sooner (paired +1 388 over seeds 5000..5119, +666 over 7000..7099). 20 frames (about
// 10 iu a frame at the thrust's rate) scored about as 15 to 30 and more than 10; 40
// frames with a cap of 24 iu no more than none, 60 with 32 far less (the ship runs into
// the new rocks).
constexpr int32_t LEAD_IN_FRAMES = 20;
constexpr double LEAD_IN_SPEED = 10.0;
// ... only while the heading is this close to the corner's (heading units, a little over
// two turn steps), so that the push goes where the rocks come from.
constexpr double LEAD_IN_AIM = 8.0;

// The ship's speed along heading `dir`, iu per frame.
double speedAlong(const ShipModel& s, uint8_t dir) {
    constexpr double SINE_UNIT = 127.0;  // the game's sine of a quarter turn
    return (static_cast<double>(s.vx) * static_cast<double>(cosine(dir)) +
            static_cast<double>(s.vy) * static_cast<double>(sine(dir))) /
           (256.0 * SINE_UNIT);
}

// Frames from now to the next wave, when the field is empty and nothing postpones it;
// false when it cannot be told.
bool framesToWave(const World& w, int32_t& frames) {
    if (w.rockCount > 0 || w.saucer.present || w.goneCount == 0) return false;
    uint32_t last = w.gone[0].frame;
    for (int i = 1; i < w.goneCount; i++)
        if (static_cast<int32_t>(w.gone[i].frame - last) > 0) last = w.gone[i].frame;
    frames = static_cast<int32_t>(last + static_cast<uint32_t>(WAVE_AFTER_GONE) - w.frame);
    return true;
}

// In the last frames before the next wave: the turn toward the entry corner, and thrust
// while the heading points there and the ship is slower than LEAD_IN_SPEED along it.
// The wave may come a little late (a frame lost): the lead-in goes on a few frames past.
bool leadIn(const Planner& p, const World& w, uint8_t dir0, int& turn, bool& thrust) {
    constexpr int32_t LATE_BY = 20;  // frames past the wave's due frame it still holds
    int32_t frames;
    if (!framesToWave(w, frames) || frames > LEAD_IN_FRAMES || frames <= -LATE_BY) return false;
    faceTheEntry(p, w, dir0, turn);
    const ShipModel& s = p.idle.at[w.heading.latency - 1];
    const double off = headingOff(dir0, entryCorner(s));
    thrust = off < LEAD_IN_AIM && off > -LEAD_IN_AIM && headingSet(w).count() == 1 &&
             speedAlong(s, dir0) < LEAD_IN_SPEED;
    return true;
}

// Turns and thrusts towards the home; for when there is nothing else to do.
bool navigate(const Planner& p, const World& w, uint8_t dir0, int& turn, bool& thrust) {
    double want;
    if (leadIn(p, w, dir0, turn, thrust)) return true;
    if (!navigation(p, w, want)) return faceTheEntry(p, w, dir0, turn);
    const int steps = stepsBetween(dir0, want);
    turn = steps > 0 ? 1 : (steps < 0 ? -1 : 0);
    const double off = headingOff(dir0, want);
    // Thrust along a heading not yet pinned would leave the ship's model astray.
    thrust = off < HOME_AIM && off > -HOME_AIM && headingSet(w).count() == 1;
    return true;
}

// Thrust on the way while aiming: only when the heading already points the way.
bool onTheWay(const Planner& p, const World& w, uint8_t dir0) {
    double want;
    if (headingSet(w).count() != 1 || !navigation(p, w, want)) return false;
    const double off = headingOff(dir0, want);
    return off < HOME_AIM && off > -HOME_AIM;
}

// Thrust while the heading is on the target, within this many turn steps of it: the shot
// inherits the ship's velocity and the ship closes on where it shoots, so the shots to
// come fly shorter. 8 scored more than 2 (paired +988 over seeds 20000..23999, +1 121
// over 30000..31999), 3 (+504) and 4 (+719), and than 5, 6, 10, 12 and 16 over
// 20000..20999 (1 less than 2). It loses a few more ships to rocks (0.24 a game
// instead of 0.18 over 30000..31999), fewer than the shorter flights gain.
constexpr int PUSH_STEPS = 8;
// ... and with keys acting late: 4 scored more than 2 with keys a frame late (paired
// +372 over seeds 20000..20999, +266 over 30000..30999) and than 6 (-308 beside 2);
// 8, as with prompt keys, lost 657 beside 2 over 20000..20999: the ship ran into rocks.
constexpr int PUSH_STEPS_LATE = 4;
// ... up to this speed along the heading, iu per frame, when the keys act at once. With
// the push from 8 turn steps, 48 scored more than 40 (paired +333 over seeds
// 20000..23999, +111 over 30000..31999), 44 (+199), 56 (-383) and 64 (-1 429). With the
// push from 2 steps, 40 had scored more than 32, 36 and 48 over 5000..5119; a cap on the
// whole speed instead (32, 40) scored no more.
constexpr double PUSH_SPEED = 48.0;
// ... and with keys acting late, up to about the speed one axis can reach: with keys a
// frame late, 64 scored more than no thrust over seeds 5000..5119, 7000..7099 and
// 9000..9199, and more than 16, 24, 32, 40, 48 and 96 over 5000..5119; with keys two
// frames late more than no thrust too. It loses more ships to rocks (the ship jumps
// from small rocks more often), fewer than the shorter flights gain.
constexpr double PUSH_SPEED_LATE = 64.0;

bool towardTheTarget(const Planner& p, const World& w, uint8_t dir0, int steps) {
    // Only with the latency shown by the outlines: thrust under a latency not yet shown
    // lost (the first frames of a game with late keys).
    const int latency = w.heading.latency;
    const int within = latency == 1 ? PUSH_STEPS : PUSH_STEPS_LATE;
    if (!latencyShown(w) || steps > within || steps < -within || headingSet(w).count() != 1) return false;
    const double along = speedAlong(p.idle.at[latency - 1], dir0);
    return along < (latency == 1 ? PUSH_SPEED : PUSH_SPEED_LATE);
}

// Whether a frame of thrust leaves no collision ahead, or none sooner than the ship left
// alone meets.
bool thrustIsClear(Planner& p, const World& w) {
    const int latency = w.heading.latency;
    followShip(
        w, p.trial,
        [&](int32_t t) { return t == latency ? static_cast<uint8_t>(KEYS_NEUTRAL | KEYBIT_THRUST) : KEYS_NEUTRAL; },
        THRUST_CLEAR);
    int32_t which;
    const int32_t thrust = firstCollision(p, p.trial, latency, THRUST_CLEAR, which);
    if (thrust >= NEVER) return true;
    // A collision far ahead that the thrust puts off, not brings on, does not stop it.
    return thrust >= DANGER_HORIZON && thrust > firstCollision(p, p.idle, latency, THRUST_CLEAR, which);
}

// ---- shots into fragments to come -------------------------------------------------------

// A large or medium rock a shot will split sends its fragments out from where it is hit.
// A shot that passes close to that point in the frames just after the split is likely to
// meet one, and is on its way a whole flight before the fragments are seen: it keeps the
// slots busy at the waves' ends, where the last rocks are far. The reach is per axis from
// the parent's course: 7 du scored more than 6 (paired +222 over seeds 20000..23999, +245
// over 30000..31999), 5 less (-441 over 20000..20999).
constexpr int32_t FRAGMENT_REACH = 7 * IU_PER_DU;
// ... in the frames after the split (they spread beyond): 9 scored more than 8 (paired +165
// over seeds 20000..23999, +219 over 30000..31999, with the reach of 7 du).
constexpr int32_t FRAGMENT_FRAMES = 9;
// Shots sent into a rock's fragments before they are seen: two for a medium rock's two
// small ones, three for a large rock's two medium ones (one fewer each scored less).
constexpr int FRAGMENT_SHOTS_LARGE = 3;
constexpr int FRAGMENT_SHOTS_MEDIUM = 2;

struct Cloud {
    Path path;     // where the parent would be: the fragments' centre
    int32_t from;  // the first offset the fragments are on the field
    int left;      // shots it still takes
};

// Whether a shot fired at offset fireAt and drawn for `life` frames passes into the cloud.
bool passes(const Path& shot, int32_t fireAt, int32_t life, const Cloud& c) {
    const int32_t first = c.from > fireAt ? c.from : fireAt;
    const int32_t last =
        c.from + FRAGMENT_FRAMES < fireAt + life - 1 ? c.from + FRAGMENT_FRAMES : fireAt + life - 1;
    for (int32_t t = first; t <= last; t++) {
        const int32_t dx = absInt(torusDx(shot.x + shot.vx * t - (c.path.x + c.path.vx * t)));
        const int32_t dy = absInt(torusDy(shot.y + shot.vy * t - (c.path.y + c.path.vy * t)));
        if ((dx > dy ? dx : dy) <= FRAGMENT_REACH) return true;
    }
    return false;
}

Cloud cloudOf(const Body& b, int32_t hitAt) {
    return Cloud{b.path, hitAt + 1, b.size == ROCK_LARGE ? FRAGMENT_SHOTS_LARGE : FRAGMENT_SHOTS_MEDIUM};
}

// The clouds of the rocks the ship's shots in flight will split, less the shots already
// on their way into them; their count.
int buildClouds(const Planner& p, Cloud* clouds) {
    int n = 0;
    auto split = [&](int32_t strikes, int32_t strikeAt) {  // a shot's hit that makes a cloud
        if (strikes < 0) return;
        const Body& b = p.bodies[strikes];
        if (b.kind == BODY_ROCK && b.size != ROCK_SMALL && n < SHIP_SHOTS) clouds[n++] = cloudOf(b, strikeAt);
    };
    auto into = [&](const Path& path, int32_t from, int32_t until, int32_t strikes, int32_t strikeAt) {
        for (int c = 0; c < n; c++) {
            if (strikes >= 0 && strikeAt < clouds[c].from) continue;
            if (passes(path, from, until - from + 1, clouds[c])) {
                clouds[c].left--;
                return;
            }
        }
    };
    for (int i = 0; i < p.bodyCount; i++)
        if (p.bodies[i].kind == BODY_OWN_SHOT) split(p.bodies[i].strikes, p.bodies[i].strikeAt);
    for (int i = 0; i < p.pendingCount; i++) split(p.pending[i].strikes, p.pending[i].strikeAt);
    for (int i = 0; i < p.bodyCount; i++) {
        const Body& s = p.bodies[i];
        if (s.kind == BODY_OWN_SHOT && s.known) into(s.path, 0, s.until, s.strikes, s.strikeAt);
    }
    for (int i = 0; i < p.pendingCount; i++) {
        const Planner::Pending& s = p.pending[i];
        into(s.path, s.fireAt, s.until, s.strikes, s.strikeAt);
    }
    return n;
}

// Whether a shot from the ship's heading now, fired at offset `at`, goes into a cloud
// that still takes one; which.
int cloudFor(const Planner& p, const World& w, uint8_t dir0, int32_t at, const Cloud* clouds, int n) {
    if (at > PLAN_HORIZON || slotsTaken(p, at) >= SHIP_SHOTS) return -1;
    const Path shot = shotFrom(p.idle.at[at - 1], dir0, at);
    const int32_t life = shotLife(w.clock, w.frame + static_cast<uint32_t>(at), true);
    for (int c = 0; c < n; c++)
        if (clouds[c].left > 0 && passes(shot, at, life, clouds[c])) return c;
    return -1;
}

// The turn toward the cloud that is cheaper to shoot into than the target is to hit, when
// one is: the heading that meets the fragments' centre in the frames just after the split,
// fired at the first offset from `releasedFrom` with a slot free, costed as a target is
// (frames to the shot and weighted flight). Its shots are on their way a whole flight
// before the fragments are seen and hit them just after the split, so the slots free
// soon. Costed so, it scored as much as with 5 frames more or less and more than with 10
// more; a window of 4 or 12 frames after the split scored less than FRAGMENT_FRAMES.
bool aimAtCloud(const Planner& p, const World& w, uint8_t dir0, int32_t releasedFrom, const Cloud* clouds, int n,
                double cost, int& steps) {
    const int latency = w.heading.latency;
    bool found = false;
    for (int c = 0; c < n; c++) {
        // The shot meets the cloud no sooner than its split: a cost of at least the
        // weighted frames to it, which a cheaper plan already beats.
        if (clouds[c].left <= 0 || FLIGHT_WEIGHT * static_cast<double>(clouds[c].from - latency) >= cost) continue;
        Body centre{};
        centre.path = clouds[c].path;
        int32_t at = releasedFrom;
        double flight = 0.0;
        int s = 0;
        bool reached = true;
        // The turn and the wait for a slot take time while the cloud moves: a few rounds
        // settle both, as for a target.
        constexpr int ROUNDS = 3;
        for (int k = 0; k < ROUNDS && reached; k++) {
            const ShipModel& ship = p.idle.at[at - 1 < PLAN_HORIZON ? at - 1 : PLAN_HORIZON];
            reached = intercept(ship, centre, at, dir0, s, flight);
            const int32_t next = nextFire(p, latency + (s < 0 ? -s : s), releasedFrom);
            if (next > PLAN_HORIZON) reached = false;
            // Given up once the frames to the shot alone (the turn and the wait for a slot),
            // less a step, cost as much as the best.
            if (static_cast<double>(next - latency - 1) >= cost) reached = false;
            if (next == at) break;  // settled: another round would find the same
            at = next;
        }
        if (!reached) continue;
        const double meet = static_cast<double>(at) + flight;
        if (meet < static_cast<double>(clouds[c].from) ||
            meet > static_cast<double>(clouds[c].from + FRAGMENT_FRAMES))
            continue;
        const double c2 = static_cast<double>(at - latency) + FLIGHT_WEIGHT * flight;
        if (c2 < cost) {
            cost = c2;
            steps = s;
            found = true;
        }
    }
    return found;
}

// ---- the wave's end: the order of the last targets --------------------------------------

// With this few targets left to shoot, fragments to come of medium rocks counted, and none
// of them the saucer or a threat, the orders they can be shot in are all tried: the
// cheapest target first is not the order whose last hit comes soonest, and the last hit
// decides when the next wave comes. 5 ended the waves 6 frames sooner than with 4 targets
// and without the fragments; 6 and 7 cost up to 3 and 10 times the frame step and ended
// them no sooner.
constexpr int ORDER_MAX = 5;
// Steps of orders tried at most in a frame: each costs about 0.1 µs, and five small rocks
// take up to 325 (5 + 20 + 60 + 120 + 120), which would put a wave's end frame past the
// densest one's cost. The orders are tried cheapest first, so the ones left out start
// with the dearest targets.
constexpr int ORDER_BUDGET = 120;
// Fragments of a medium rock: two small ones.
constexpr int MEDIUM_FRAGMENTS = 2;

// A target of an order: a body, or a fragment of a medium rock of the order, taken on its
// parent's course from the frame after the parent's hit (its own is not known before it is
// seen).
struct OrderItem {
    Body body;
    int32_t index;   // in the planner's bodies; -1 for a fragment
    int parent;      // the item it is a fragment of, -1 for none
    int32_t appear;  // the first offset it is on the field
};

struct OrderSearch {
    const Planner* p;
    const World* w;
    OrderItem items[ORDER_MAX];
    int n;
    bool used[ORDER_MAX];
    Held held[ORDER_MAX];  // the slots of the shots of the order so far
    TargetPlan first;      // the first step of the order being tried
    TargetPlan best;       // ... and of the best order so far
    int32_t bestLast;      // the best order's last hit
    bool found;
    int steps;  // steps of orders tried so far
};

// A step of an order after the first, from offset `start` with heading `dir`: the turn and
// the flight intercept solves, fired when the turn is done, the button up and a slot free.
// The shot is not followed frame by frame: that would cost the frame step several times
// over, and only the first step's shot leaves as planned.
bool roughPlan(const Planner& p, const OrderItem& it, uint8_t dir, int32_t start, int32_t releasedFrom,
               const Held* held, int n, TargetPlan& out) {
    const ShipModel& ship = p.idle.at[start - 1 < PLAN_HORIZON ? start - 1 : PLAN_HORIZON];
    int steps;
    double flight;
    if (!intercept(ship, it.body, start, dir, steps, flight)) return false;
    int32_t fireAt = start + (steps < 0 ? -steps : steps);
    if (fireAt < releasedFrom) fireAt = releasedFrom;
    if (fireAt < PLAN_HORIZON) {
        const int32_t free = nextFire(p, fireAt, releasedFrom, held, n);
        if (free < NEVER) fireAt = free;
    }
    // The shot is drawn the frame after it leaves and hits in the frame after it meets.
    int32_t hitAt = fireAt + static_cast<int32_t>(std::ceil(flight)) + 1;
    if (hitAt < it.appear) hitAt = it.appear;
    out = TargetPlan{it.index, steps, fireAt, hitAt, 0.0};
    return true;
}

// Tries every order of the targets not used yet, from offset `start` with heading `dir`;
// `last` is the latest hit of the order so far. An order is left as soon as it hits no
// sooner than the best.
void searchOrders(OrderSearch& s, int depth, int32_t start, uint8_t dir, int32_t releasedFrom, int32_t last) {
    if (depth == s.n) {
        if (!s.found || last < s.bestLast) {
            s.best = s.first;
            s.bestLast = last;
            s.found = true;
        }
        return;
    }
    const Planner& p = *s.p;
    for (int k = 0; k < s.n; k++) {
        if (s.used[k]) continue;
        if (s.steps == ORDER_BUDGET) return;
        s.steps++;
        const OrderItem& it = s.items[k];
        // A fragment comes after its parent, and the second of a pair after the first: the
        // two are alike.
        if (it.parent >= 0 && (!s.used[it.parent] || (s.items[k - 1].parent == it.parent && !s.used[k - 1])))
            continue;
        TargetPlan plan{};
        if (depth == 0) {
            // The first step is the shot that leaves: planned exactly, as the cheapest is.
            Aim aim{};
            if (!intercept(p.idle.at[start - 1], it.body, start, dir, aim.steps, aim.flight) ||
                !planFrom(p, *s.w, it.body, it.index, dir, start, releasedFrom, aim, s.held, 0, plan))
                continue;
            s.first = plan;
        } else if (!roughPlan(p, it, dir, start, releasedFrom, s.held, depth, plan)) {
            continue;
        }
        const int32_t upTo = plan.hitAt > last ? plan.hitAt : last;
        if (s.found && upTo >= s.bestLast) continue;
        s.used[k] = true;
        s.held[depth] = Held{plan.fireAt + 1, plan.hitAt};
        // The fragments of a rock hit now are on the field from the frame after.
        for (int c = k + 1; c < s.n; c++)
            if (s.items[c].parent == k) s.items[c].appear = plan.hitAt + 1;
        searchOrders(s, depth + 1, plan.fireAt, static_cast<uint8_t>(dir + plan.steps * TURN_STEP), plan.fireAt + 2,
                     upTo);
        s.used[k] = false;
    }
}

// Fills the search with the rocks still to shoot; false when they are too many, or one
// cannot be counted: of unknown velocity, a threat or the saucer with its bonus (their
// bonuses come first), a large rock, or a medium one a shot in flight will split (its
// fragments' shots may be on their way already). A saucer without its bonus is left out.
bool orderItems(const Planner& p, const Ranking& r, OrderSearch& s) {
    for (int i = 0; i < p.bodyCount; i++) {
        const Body& b = p.bodies[i];
        if (isTarget(b) && !b.known && b.doomedAt == NEVER) return false;
        if (b.kind == BODY_ROCK && b.size != ROCK_SMALL && b.doomedAt != NEVER) return false;
    }
    for (int k = 0; k < r.n; k++) {
        const Body& b = p.bodies[r.order[k]];
        if (b.doomedAt != NEVER) continue;
        if (bonusOf(p, b) > 0.0) return false;
        if (b.kind == BODY_SAUCER) continue;  // it waits for the wave's last rocks
        const int fragments = b.size == ROCK_MEDIUM ? MEDIUM_FRAGMENTS : 0;
        if (s.n + 1 + fragments > ORDER_MAX || b.size == ROCK_LARGE) return false;
        const int parent = s.n;
        s.items[s.n++] = OrderItem{b, r.order[k], -1, 0};
        for (int c = 0; c < fragments; c++) {
            OrderItem& f = s.items[s.n++];
            f = OrderItem{b, -1, parent, NEVER};
            f.body.size = ROCK_SMALL;
            f.body.hitRadius = rockRadius(ROCK_SMALL);
        }
    }
    return s.n >= 2;
}

// ---- rocks left alone ---------------------------------------------------------------------

// A large or medium rock far from every other rock still to shoot is worth a shot sooner:
// left for later it becomes one of a wave's last, and its fragments, one or two
// generations of them, are then shot from far off, one after another, while the slots
// stand idle. The bonus grows with the distance to its nearest neighbour, to LONE_BONUS
// frames from LONE_REACH (iu) on. 10 frames scored more than 7 and 15; 300 du more than
// 200 and 400; small rocks weighed too scored less (one shot each, and near anyway).
constexpr double LONE_BONUS = 10.0;
constexpr double LONE_REACH = 300.0 * IU_PER_DU;
// ... while the wave still needs at most LONE_FROM shots: in the fuller waves' first
// frames the field is crowded, and the bonus there throughout scored less (80: -776 over
// seeds 5000..5119). 50 scored a little more than 60 (paired +46 over seeds
// 20000..23999, +95 over 30000..31999), 70 less (-214 over 20000..20999). Below
// LONE_UNTIL the order of a wave's last targets decides.
constexpr double LONE_FROM = 50.0;
constexpr double LONE_UNTIL = 7.0;

// `shotsToFire`: the shots the wave's rocks still need, all told.
void weighLoneRocks(Planner& p, double shotsToFire) {
    if (shotsToFire > LONE_FROM || shotsToFire < LONE_UNTIL) return;
    // The rocks still to shoot, by position.
    int32_t xs[MAX_BODIES], ys[MAX_BODIES];
    int16_t index[MAX_BODIES];
    int n = 0;
    for (int i = 0; i < p.bodyCount; i++) {
        const Body& b = p.bodies[i];
        if (b.kind != BODY_ROCK || shotsStillNeeded(b) <= 0.0) continue;
        xs[n] = wrapX(b.path.x);
        ys[n] = wrapY(b.path.y);
        index[n++] = static_cast<int16_t>(i);
    }
    // Squared distances (whole iu, well within 32 bits) compared, one root taken. Of two
    // positions on the field their difference is less than a period, so one correction
    // gives the shortest offset (torusDx's and torusDy's, without their division).
    constexpr int32_t REACH2 = static_cast<int32_t>(LONE_REACH * LONE_REACH);
    auto shortest = [](int32_t d, int32_t period) {
        d += period / 2;
        if (d < 0)
            d += period;
        else if (d >= period)
            d -= period;
        return d - period / 2;
    };
    for (int k = 0; k < n; k++) {
        Body& b = p.bodies[index[k]];
        if (!b.known || b.doomedAt != NEVER || b.size == ROCK_SMALL) continue;
        int32_t nearest2 = REACH2;
        for (int j = 0; j < n; j++) {
            if (j == k) continue;
            const int32_t dx = shortest(xs[j] - xs[k], FIELD_X_IU), dy = shortest(ys[j] - ys[k], FIELD_Y_IU);
            const int32_t d2 = dx * dx + dy * dy;
            if (d2 < nearest2) nearest2 = d2;
        }
        b.lone = static_cast<float>(LONE_BONUS * std::sqrt(static_cast<double>(nearest2)) / LONE_REACH);
    }
}

// What a shot fired in the frame the keys act in hits first (the body, or -1) and when;
// -1 too when the fire rhythm or the slots let no shot leave then.
int32_t shotNowHits(const Planner& p, const World& w, uint8_t dir0, int32_t releasedFrom, int32_t& at) {
    const int latency = w.heading.latency;
    if (releasedFrom != latency || slotsTaken(p, latency) >= SHIP_SHOTS) return -1;
    const Path shot = shotFrom(p.idle.at[latency - 1], dir0, latency);
    const int32_t life = shotLife(w.clock, w.frame + static_cast<uint32_t>(latency), true);
    return firstHit(p, shot, latency, latency + life - 1, at);
}

// The target: at a wave's end the first of the order whose last hit comes soonest, else
// the cheapest.
bool chooseTarget(const Planner& p, const World& w, uint8_t dir0, int32_t releasedFrom, const Ranking& r,
                  TargetPlan& best) {
    OrderSearch s{};
    s.p = &p;
    s.w = &w;
    if (orderItems(p, r, s)) {
        searchOrders(s, 0, w.heading.latency, dir0, releasedFrom, 0);
        if (s.found) {
            best = s.best;
            return true;
        }
    }
    return cheapestTarget(p, w, dir0, releasedFrom, r, best);
}

}  // namespace

int hyperspaceDeathIn32(int rocks) {
    // Death on a draw r of 24..31 when 2 (r - 24) + 4 >= rocks.
    int deaths = 0;
    for (int m = 0; m < 8; m++)
        if (2 * m + 4 >= rocks) deaths++;
    return deaths;
}

void resetPlanner(Planner& p) { std::memset(&p, 0, sizeof p); }

void decide(Planner& p, const World& w, Decision& out) {
    out = Decision{};
    out.keys = KEYS_NEUTRAL;
    out.target = -1;
    out.threat = -1;
    out.fireBody = -1;
    p.bodyCount = 0;
    if (!w.ship.visible) return;

    const int latency = w.heading.latency;
    buildBodies(p, w);
    followShip(w, p.idle, [](int32_t) { return KEYS_NEUTRAL; });
    followOwnShots(p);
    countSlots(p, w);
    double shotsToFire = 0.0;
    for (int i = 0; i < p.bodyCount; i++)
        if (p.bodies[i].kind == BODY_ROCK) shotsToFire += shotsStillNeeded(p.bodies[i]);
    p.waveEnd = shotsToFire <= SAUCER_WAITS_FROM;
    const uint8_t dir0 = p.idle.dir[latency - 1];  // the heading when the chosen keys act
    out.heading = p.idle.dir[0];

    // Collisions of the ship left alone.
    int32_t threat = -1;
    int32_t threatAt = NEVER;
    for (int i = 0; i < p.bodyCount; i++) {
        Body& b = p.bodies[i];
        b.threatAt = collisionWith(p.idle, b, 1, PLAN_HORIZON);
        if (b.threatAt < threatAt) {
            threatAt = b.threatAt;
            threat = i;
        }
    }

    weighLoneRocks(p, shotsToFire);

    // Fire rhythm: the button must be up in the frame before a shot.
    const uint8_t before = appliedKeys(w.history, w.frame + static_cast<uint32_t>(latency) - 1, latency);
    const int32_t releasedFrom = (before & KEYBIT_FIRE) ? latency + 1 : latency;

    // The target, planned before the shot now is decided when it may spare that shot,
    // and then kept if no shot leaves. One ranking serves both plans: it needs neither
    // the slots nor the shot now, and a body the shot dooms is passed over.
    TargetPlan plan{};
    Ranking ranking;
    rankTargets(p, w, dir0, ranking);
    bool aimed = false, planned = false;
    // A shot now: what it hits first.
    {
        int32_t at;
        const int32_t hit = shotNowHits(p, w, dir0, releasedFrom, at);
        if (hit >= 0) {
            const Body& b = p.bodies[hit];
            bool worth = true;
            if (b.kind == BODY_ROCK && b.size != ROCK_SMALL && b.threatAt >= DANGER_HORIZON) {
                const Path there = advance(b.path, at);
                const ShipModel& ship = p.idle.at[at < PLAN_HORIZON ? at : PLAN_HORIZON];
                if (absInt(torusDx(there.x - ship.x)) < NEAR_SPLIT &&
                    absInt(torusDy(there.y - ship.y)) < NEAR_SPLIT)
                    worth = false;
            }
            if (worth) {
                aimed = chooseTarget(p, w, dir0, releasedFrom, ranking, plan);
                planned = true;
                if (aimed && plan.body != hit && plan.hitAt + SOONER_BY < at && shotsToFire >= HOLD_BACK_FROM)
                    worth = false;
            }
            if (worth) {
                planned = false;
                out.fire = true;
                out.fireBody = hit;
                out.fireHitAt = at;
                out.keys |= KEYBIT_FIRE;
                p.bodies[hit].doomedAt = at;
                for (int32_t t = latency + 1; t <= at && t <= PLAN_HORIZON; t++) p.taken[t]++;
            }
        }
    }

    // With no hit to fire at, a shot into the fragments to come; the heading is held while
    // the next shot would still go into them.
    Cloud clouds[SHIP_SHOTS + 1];
    int cloudCount = buildClouds(p, clouds);
    if (out.fire && p.bodies[out.fireBody].kind == BODY_ROCK && p.bodies[out.fireBody].size != ROCK_SMALL)
        clouds[cloudCount++] = cloudOf(p.bodies[out.fireBody], out.fireHitAt);
    if (!out.fire && releasedFrom == latency) {
        const int c = cloudFor(p, w, dir0, latency, clouds, cloudCount);
        if (c >= 0) {
            out.fire = true;
            planned = false;
            out.keys |= KEYBIT_FIRE;
            clouds[c].left--;
            // Its slot is held until just after the split, when it may hit.
            out.fireHitAt = clouds[c].from + 2;
            for (int32_t t = latency + 1; t <= out.fireHitAt && t <= PLAN_HORIZON; t++) p.taken[t]++;
        }
    }
    // The first offset at which a press of the button can fire again.
    const int32_t nextRelease = out.fire ? latency + 2 : releasedFrom;
    const bool hold = cloudFor(p, w, dir0, nextRelease, clouds, cloudCount) >= 0;

    // The target, with the shot just decided counted.
    if (!planned) aimed = chooseTarget(p, w, dir0, nextRelease, ranking, plan);
    int turn = 0;
    if (aimed) {
        out.aimed = true;
        out.target = plan.body;
        out.targetFireAt = plan.fireAt;
        out.targetHitAt = plan.hitAt;
        out.targetDir = static_cast<uint8_t>(dir0 + plan.steps * TURN_STEP);
        turn = plan.steps > 0 ? 1 : (plan.steps < 0 ? -1 : 0);
    }
    // Toward fragments to come when they are cheaper to reach than the target.
    int cloudSteps = 0;
    if (!hold && aimAtCloud(p, w, dir0, nextRelease, clouds, cloudCount, aimed ? plan.cost : NEVER, cloudSteps))
        turn = cloudSteps > 0 ? 1 : (cloudSteps < 0 ? -1 : 0);
    if (hold) turn = 0;

    // A collision ahead that the target's shot does not prevent in time.
    if (threat >= 0 && threatAt <= ESCAPE_FROM) {
        const Body& t = p.bodies[threat];
        const bool shotDown = aimed && plan.body == threat && plan.hitAt < threatAt &&
                              (t.kind == BODY_SAUCER || t.size == ROCK_SMALL);
        out.threat = threat;
        out.threatAt = threatAt;
        if (shotDown) {
            out.escape = Escape::Shoot;
        } else {
            // A saucer shot is escaped with thrust in the turn too, before hyperspace: it
            // comes fast, and at the waves' ends, when the saucer comes, a jump ends the
            // ship one time in four. Against rocks such plans lost more ships than they
            // saved jumps: the ship thrusts on into the crowd.
            EscapePlan e{};
            if (findEscape(p, w, t.kind == BODY_SAUCER_SHOT, e)) {
                out.escape = Escape::Thrust;
                const uint8_t k = escapeKeys(e, latency, latency);
                turn = (k & KEYBIT_TURN_LEFT) ? 1 : ((k & KEYBIT_TURN_RIGHT) ? -1 : 0);
                if (k & KEYBIT_THRUST) out.keys |= KEYBIT_THRUST;
            } else if (threatAt <= latency + HYPERSPACE_SLACK && hyperspaceDeathIn32(rocksOnField(w)) < 32) {
                // The game fires before it takes the jump: a shot that hits something leaves
                // in the frame of the jump and flies on while the ship is away, even one held
                // back for a better shot to come, which the ship will not be there to fire.
                int32_t at;
                const int32_t hit = out.fire ? -1 : shotNowHits(p, w, dir0, releasedFrom, at);
                if (hit >= 0) {
                    out.fire = true;
                    out.fireBody = hit;
                    out.fireHitAt = at;
                }
                out.escape = Escape::Hyperspace;
                out.keys = static_cast<uint8_t>(KEYS_NEUTRAL | KEYBIT_HYPERSPACE | (out.fire ? KEYBIT_FIRE : 0));
                return;
            } else {
                out.escape = Escape::Unavoidable;
            }
        }
    }
    // Nothing to shoot and nothing to escape: take up the waiting position; while
    // aiming, thrust when the heading happens to point the way or at the target.
    if (out.escape == Escape::None) {
        bool thrust = false;
        if (!aimed) {
            if (navigate(p, w, dir0, turn, thrust) && thrust) out.keys |= KEYBIT_THRUST;
        } else if ((onTheWay(p, w, dir0) || towardTheTarget(p, w, dir0, plan.steps)) && thrustIsClear(p, w)) {
            out.keys |= KEYBIT_THRUST;
        }
    }
    if (turn > 0) out.keys |= KEYBIT_TURN_LEFT;
    if (turn < 0) out.keys |= KEYBIT_TURN_RIGHT;
}

}  // namespace ace

// ace_log.cpp: the lines of the ace's display log.
#include "ace/ace_log.h"

namespace ace {
namespace {

// Writes one frame's block of the display log from the tracked world, the planner's bodies and the
// decision. writeAceBlock first puts the tracked velocities into the screen structure, because the
// line writers it then calls are handed that structure and not the world. The remaining lines are
// built here with LineWriter. The decision refers to bodies by index into the planner's list, so
// both must come from the same planning step. Lengths are held in iu and divided by 8 for
// printing.
constexpr double DU_PER_IU = 1.0 / IU_PER_DU;

const char* ownerName(int8_t kind) {
    switch (kind) {
        case BODY_OWN_SHOT: return "ship";
        case BODY_SAUCER_SHOT: return "saucer";
        default: return "unknown";
    }
}

// Both shot kinds fall to the default, so "shot" alone does not tell whose it is.
const char* kindName(int8_t kind) {
    switch (kind) {
        case BODY_ROCK: return "rock";
        case BODY_SAUCER: return "saucer";
        default: return "shot";
    }
}

// Unavoidable and None both come out as "none", so the log does not separate a hopeless threat
// from one with no escape chosen.
const char* escapeName(Escape e) {
    switch (e) {
        case Escape::Shoot: return "shoot";
        case Escape::Thrust: return "thrust";
        case Escape::Hyperspace: return "hyperspace";
        case Escape::Unavoidable: return "none";
        case Escape::None: break;
    }
    return "none";
}

// Only scales, without the screen's y base of 128, so it suits velocities and offsets but not
// absolute y positions: 12 iu gives 1.5.
double du(int32_t iu) { return static_cast<double>(iu) * DU_PER_IU; }

// A body's screen position at offset t, as the list would show it.
int32_t screenXAt(const Body& b, int32_t t) { return screenOfX(wrapX(b.path.x + b.path.vx * t)); }
// Wraps before converting, so the result stays on the field: y 6140 with vy 16 at t 1 is 6156,
// wraps to 12 and shows as 129.
int32_t screenYAt(const Body& b, int32_t t) { return screenOfY(wrapY(b.path.y + b.path.vy * t)); }

// Where the ship's shot at a body meets it, in screen units relative to the ship's own
// screen position, unwrapped (it may lie beyond an edge).
void meetingPoint(const Body& b, int32_t at, const World& w, double& x, double& y) {
    const int32_t bx = wrapX(b.path.x + b.path.vx * at), by = wrapY(b.path.y + b.path.vy * at);
    // Adding the shortest wrapped offset to the ship's position keeps the aim direction right
    // across an edge. With the ship at screen x 1020 (8160 iu) and the body at 40 iu, the offset
    // is 72 iu, so x is 1029.
    x = static_cast<double>(w.ship.screenX) + du(torusDx(bx - lowestX(w.ship.screenX)));
    y = static_cast<double>(w.ship.screenY) + du(torusDy(by - lowestY(w.ship.screenY)));
}

}  // namespace

// Also takes differences of two headings, which may be negative. The result lies above -180 and up
// to 180: 192 gives 270, then -90, while 128 stays 180.
double degreesOf(double dir) {
    double d = dir * 360.0 / 256.0;
    while (d > 180.0) d -= 360.0;
    while (d <= -180.0) d += 360.0;
    return d;
}

void writeAceBlock(DisplayLog& log, GameState& screen, const World& w, const Planner& p, const Decision& d) {
    // The viewer's lines, with the ace's velocities (screen units per frame).
    for (int i = 0; i < screen.asteroidCount; i++) {
        // Cleared first so that a rock without a current track is written with velocity zero.
        screen.asteroids[i].vx = screen.asteroids[i].vy = 0.0f;
    }
    for (int i = 0; i < w.rockCount; i++) {
        const RockTrack& r = w.rocks[i];
        // The index is used only if the track was updated in this frame, since an older one could
        // point at a different rock in the newly read list.
        if (r.frame != w.frame || r.seen < 0 || r.seen >= screen.asteroidCount) continue;
        const Estimate e = estimateOf(r.x, r.y);
        // Each axis falls back to its hint separately while its velocity is still unknown.
        screen.asteroids[r.seen].vx = static_cast<float>(du(e.x.known ? e.x.velocity : r.hintVx));
        screen.asteroids[r.seen].vy = static_cast<float>(du(e.y.known ? e.y.velocity : r.hintVy));
    }
    writeAsteroidLines(log, screen);
    writeShotLines(log, screen);
    if (w.ship.visible) {
        const double heading = degreesOf(static_cast<double>(d.heading));
        // The model's velocity is 8.8 fixed point, hence the division by 256 before the change of
        // units: 512 is 2 iu, or 0.25 screen units per frame.
        LineWriter(log)
            .text(">ship ")
            .number(screen.shipX)
            .text(" ")
            .number(screen.shipY)
            .text(" ")
            .number(screen.shipDx)
            .text(" ")
            .number(screen.shipDy)
            .text(" ")
            .number(static_cast<double>(w.ship.model.vx) / 256.0 * DU_PER_IU)
            .text(" ")
            .number(static_cast<double>(w.ship.model.vy) / 256.0 * DU_PER_IU)
            .text(" ")
            .number(static_cast<float>(heading))
            .end();
    }
    if (screen.ufoPresent && w.saucer.present) {
        const Estimate e = estimateOf(w.saucer.x, w.saucer.y);
        screen.ufoVx = static_cast<float>(du(e.x.velocity));
        screen.ufoVy = static_cast<float>(du(e.y.velocity));
        writeUfoLine(log, screen);
    }
    // The ship must be visible because the aim is measured from its screen position.
    if (d.aimed && d.target >= 0 && w.ship.visible) {
        const Body& b = p.bodies[d.target];
        DecisionContext c{};
        c.targetX = screenXAt(b, 0);
        c.targetY = screenYAt(b, 0);
        c.hitTime = static_cast<double>(d.targetHitAt);
        double hx = 0, hy = 0;
        meetingPoint(b, d.targetHitAt, w, hx, hy);
        // The aim is a mean velocity from the ship to the meeting point: 90 units covered in 30
        // frames gives 3 per frame.
        c.aimX = (hx - static_cast<double>(screen.shipX)) / c.hitTime;
        c.aimY = (hy - static_cast<double>(screen.shipY)) / c.hitTime;
        // The signed short turn: target 4 and heading 252 differ by -248 units, which becomes
        // +11.25 degrees.
        c.angleDelta = degreesOf(static_cast<double>(d.targetDir) - static_cast<double>(d.heading));
        c.shipX = screen.shipX;
        c.shipY = screen.shipY;
        writeDecisionLine(log, c);
    }

    // The ace's own lines.
    for (int i = 0; i < p.bodyCount; i++) {
        const Body& b = p.bodies[i];
        // The comparison relies on the order of the body kinds, with the shots from
        // BODY_SAUCER_SHOT upwards.
        if (b.kind < BODY_SAUCER_SHOT || b.shown < 0) continue;
        LineWriter(log)
            .text(">shotv ")
            .number(static_cast<int>(b.shown))
            .text(" ")
            .word(ownerName(b.kind))
            .text(" ")
            .number(du(b.path.vx))
            .text(" ")
            .number(du(b.path.vy))
            .text(" ")
            .number(static_cast<int>(b.until + 1))
            .end();
    }
    if (d.fire && d.fireBody >= 0) {
        const Body& b = p.bodies[d.fireBody];
        LineWriter(log)
            .text(">fire ")
            .word(kindName(b.kind))
            .text(" ")
            .number(static_cast<int>(b.shown))
            .text(" ")
            .number(static_cast<int>(d.fireHitAt))
            .end();
    }
    // Unlike the decision line, this one needs no visible ship, and its position is the target's
    // own, wrapped onto the field.
    if (d.aimed && d.target >= 0) {
        const Body& b = p.bodies[d.target];
        LineWriter(log)
            .text(">plan ")
            .word(kindName(b.kind))
            .text(" ")
            .number(static_cast<int>(b.shown))
            .text(" ")
            .number(static_cast<int>(d.targetFireAt))
            .text(" ")
            .number(static_cast<int>(d.targetHitAt))
            .text(" ")
            .number(degreesOf(static_cast<double>(d.targetDir)))
            .text(" ")
            .number(static_cast<int>(screenXAt(b, d.targetHitAt)))
            .text(" ")
            .number(static_cast<int>(screenYAt(b, d.targetHitAt)))
            .end();
    }
    // A negative index means no threat; otherwise the position is where the threatening body will
    // be at threatAt.
    if (d.threat >= 0) {
        const Body& b = p.bodies[d.threat];
        LineWriter(log)
            .text(">threat ")
            .word(kindName(b.kind))
            .text(" ")
            .number(static_cast<int>(b.shown))
            .text(" ")
            .number(static_cast<int>(d.threatAt))
            .text(" ")
            .number(static_cast<int>(screenXAt(b, d.threatAt)))
            .text(" ")
            .number(static_cast<int>(screenYAt(b, d.threatAt)))
            .text(" ")
            .word(escapeName(d.escape))
            .end();
    }
    writeEndLine(log);
}

}  // namespace ace

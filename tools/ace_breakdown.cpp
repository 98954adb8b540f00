// ace_breakdown.cpp: where the ace's frames go, for measuring it.
//
//     ace-breakdown [--seed S] [--seeds N] [--drop P] [--key-delay N]
//
// Plays N five-minute sessions from seed S on, as asteroids-match --bot ace plays them,
// and sorts every frame by the simulator's own state, which only this tool reads, never
// the ace: the ship away (dead or in hyperspace), between waves, the saucer alone, and
// the waves by the hits they still need. For each phase: the frames with 0..4 of the
// ship's shots in flight, the frames turning and thrusting, the frames a shot could have
// left and none did, the ship's mean speed, and the hits, shots, flight, range and the
// ship's velocity along the shots' headings; what leads to the jumps and the losses; and
// how often the ace's beliefs about the latency, the heading and the ship's motion are
// wrong, and the fire presses the game did not answer with a shot, as the keys act; and
// the waves' ends: from 6 hits left to the last hit, what the frames go to, the last
// shot's flight and range, and where the last rock came from (ENDTRACE=1 prints them).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ace/ace_loop.h"
#include "server/random.h"
#include "server/server.h"
#include "sim/session.h"

namespace {

enum Phase { AWAY, BETWEEN, SAUCER_ONLY, WAVE_END, WAVE_MID, WAVE_DENSE, PHASES };
const char* const PHASE_NAMES[PHASES] = {"away",          "between",    "saucer only",
                                         "<=6 hits left", "7..30 left", ">30 left"};
constexpr double RADIANS_PER_DIR = 2.0 * 3.141592653589793 / 256.0;  // a heading unit
constexpr int ESCAPES = 5;  // ace::Escape: none, shoot, thrust, hyperspace, unavoidable

// A wave's milestones: its first shot, its first hit, 30 hits left, 6, 3 and 1 left, none left.
constexpr int MILESTONES = 7;

struct PhaseTally {
    double frames[ace::SHIP_SHOTS + 1] = {};  // by shots in flight
    double turn = 0, thrust = 0, idle = 0;   // idle: a shot could leave, none does
    double hits = 0, fired = 0, flight = 0, range = 0;
    double speed = 0;  // the ship's speed, iu per frame, summed over the frames
    double push = 0;   // the ship's velocity along each shot's heading, iu per frame, summed
};

// What leads to the ship's leaving: each jump by the threat it escaped (the body of the
// soonest collision ahead of the ship left alone), by the rocks on the field and by how
// far off that collision was when the run of threatened frames before it began; the
// losses in hyperspace by the rocks on the field, and the losses to rocks just after the
// ship came back.
enum ThreatKind { T_LARGE, T_MEDIUM, T_SMALL, T_SAUCER, T_SAUCER_SHOT, T_OTHER, THREAT_KINDS };
const char* const THREAT_NAMES[THREAT_KINDS] = {"large", "medium", "small", "saucer", "saucer shot", "other"};
constexpr int N_BUCKETS = 4;
const char* const N_NAMES[N_BUCKETS] = {"N<=4", "5..10", "11..18", ">=19"};
int nBucket(int rocks) { return rocks <= 4 ? 0 : rocks <= 10 ? 1 : rocks <= 18 ? 2 : 3; }
constexpr int LEAD_BUCKETS = 4;
const char* const LEAD_NAMES[LEAD_BUCKETS] = {"<=10", "11..28", "29..50", ">50"};
int leadBucket(int32_t lead) { return lead <= 10 ? 0 : lead <= 28 ? 1 : lead <= 50 ? 2 : 3; }
constexpr int32_t BACK_FRAMES = 4;  // a loss this soon after coming back could not be escaped

struct Tally {
    PhaseTally phase[PHASES];
    double jumps[THREAT_KINDS][N_BUCKETS] = {}, jumpLead[THREAT_KINDS][LEAD_BUCKETS] = {};
    double jumpDeaths[N_BUCKETS] = {};
    // Small-rock jumps, by what began their threatened run: the threat's age (<=10, 11..40,
    // >40 frames), the ship's speed (<8, 8..20, >=20 iu a frame), its thrust frames in the
    // 30 frames before (0, 1..10, >10), the threat's distance (<50, 50..100, 100..200,
    // >=200 du); the runs' frames summed, the runs with a thrust escape and their frames;
    // the threats born within 10 frames, and of them those born within 12 frames of a split
    // by a shot of the ship's, by the split's distance from the ship (<40, 40..80, >=80 du).
    double sjAge[3] = {}, sjSpeed[3] = {}, sjThrust[3] = {}, sjDist[4] = {}, sjRun = 0, sjN = 0;
    double sjEsc = 0, sjEscRuns = 0, sjFresh = 0, sjSplitOwn = 0, sjSplitDist[3] = {};
    // Jumps in a wave's first 100 frames: by the threat, by the ship's speed then (<8, 8..20,
    // >=20 iu a frame), and by its distance from the nearest waiting place at the wave's start
    // (<30, 30..100, >=100 du).
    double wjKind[THREAT_KINDS] = {}, wjSpeed[3] = {}, wjHome[3] = {}, wjN = 0;
    // After a return from hyperspace [0] and after a respawn [1]: the returns, the frames to
    // the first press of the button (or to the ship's leaving again) summed, and those frames
    // by what the ship does: not seen, escaping, every slot taken, no target, turning, aimed.
    double backN[2] = {}, backToFire[2] = {};
    double bkInvisible[2] = {}, bkEscape[2] = {}, bkNoAim[2] = {}, bkTurning[2] = {}, bkAimed[2] = {},
           bkFull[2] = {};
    // Jumps from saucer shots by the rocks on the field (0, 1..2, 3..4, >4) and by the hits
    // the wave still needs (0, 1..3, 4..6, >6).
    double ssjRocks[4] = {}, ssjLeft[4] = {};
    double lossBackAt[4] = {};
    double jumpShots = 0;  // shots fired in the frame of a jump
    double rockLossBack = 0;  // losses to rocks within BACK_FRAMES of coming back
    double saucers = 0;       // saucers shot down
    double saucersCome = 0;   // saucers that entered the field
    double saucerFrames = 0;  // frames a saucer is on the field
    double saucersLeft = 0;   // saucers that left the field unhurt
    double saucersOnRocks = 0;  // saucers that met a rock
    double escapes[ESCAPES] = {};
    double cloudShots = 0;  // shots fired with no body to hit, into the fragments to come
    double oorDist = 0, oorSpread = 0, endSplitting = 0;
    double endUnknown = 0, endOutOfReach = 0, endNoAimEmpty = 0;
    double endNoAim = 0, endTurning = 0, endAimed = 0;  // the last hits' frames by what the ship does
    double saucerHold = 0;  // frames the next wave is due and a saucer keeps it off
    // Each saucer's life: frames from its coming to the ace's knowing its velocity, to the
    // ace's first shot at it, to its end; the frames of the wave and the hits left when it
    // comes and when it ends; shots at it; waves that end with no saucer come.
    double sKnownAt = 0, sKnown = 0, sFirstShotAt = 0, sShotAt = 0, sWaveAt = 0, sLeftAt = 0, sLeftEnd = 0;
    double sShots = 0, sTargeted = 0, sFired = 0, wavesNoSaucer = 0, waves = 0, sEnds = 0;
    double sComeHist[6] = {};
    // Waves with no saucer: by the countdown's ticks left when the field emptied (1..5, 6..15, 16..30, >30),
    // and among them the early ones (waves 1..4).
    double noSaucerLeft[4] = {}, noSaucerEarly = 0, wavesTwoSaucers = 0;
    // Saucer shots by their order in the saucer's life (1st, 2nd, later) and the ship's
    // speed when fired (<4, 4..12, 12..24, >=24 iu a frame); the jumps from saucer shots
    // charged to the last one fired, and its range from the ship (<200, 200..400, >=400 du).
    // Saucers by the ship's distance from the line they enter on when they come (<125,
    // 125..312, >=312 du): how many, their frames on the field, and how many were shot down.
    double sByEdge[3] = {}, sLifeByEdge[3] = {}, sDownByEdge[3] = {};
    double sShotBy[3][4] = {}, sJumpBy[3][4] = {}, sShotRange[3] = {},
           sJumpRange[3] = {};  // saucers by hits left when it comes: 0, 1..3, 4..6, 7..10, 11..20, >20
    double nearest = 0, fourth = 0, dense = 0;  // dense phase: nearest and 4th rock, du
    double milestone[MILESTONES] = {}, reached[MILESTONES] = {};
    double lastFlight = 0, lastFlights = 0;  // frames from a wave's last press of the button to its end
    double lost[sim::LOSS_CAUSES] = {};
    double score = 0, games = 0;
    // Latency: frames alive with the latency believed wrong, the heading taken for now
    // wrong, or the heading not yet pinned; presses of the button and shots made.
    double alive = 0, latencyWrong = 0, headingWrong = 0, headingLoose = 0, presses = 0, shotsMade = 0;
    // Presses that acted without a shot: the button held in the frame before, every slot
    // taken, the ship not in play.
    double noShotHeld = 0, noShotFull = 0, noShotAway = 0;
    // Frames the ship's velocity model differs from the game's; frames the keys acting
    // could have fired (a slot free, the button up before) and did not, with rocks left.
    double modelWrong = 0, fireMissed = 0;
    double hitKinds[sim::HIT_KINDS] = {};
    // Dense phase frames by what the ship does: firing, escaping, every slot taken (aimed at
    // the target, turning to it, no target), the button held, a slot free (aimed and not
    // firing, turning with 1..2, 3..5, 6..10, more turn steps left, no target).
    double dFire = 0, dEscape = 0, dFullAimed = 0, dFullTurn = 0, dFullNone = 0, dHeld = 0, dFreeAimed = 0,
           dFreeTurn[4] = {}, dFreeNone = 0;
    // Dense phase shots by flight (<=10, 11..20, 21..30, 31..45, >45 frames), at the
    // target or another body, and into fragments to come.
    double dFlight[2][5] = {}, dCloud = 0;
    // Dense frames with a slot free, turning: the plan's frames to its shot beyond the
    // turn, and its flight, summed.
    double dFreeWait = 0, dFreeFlight = 0, dFreeTurnSum = 0;
};

// Hits a rock still needs, itself and its fragments, by the simulator's size (1 small).
int hitsLeft(const sim::Game& g) {
    static const int LEFT[4] = {0, 1, 3, 7};
    int n = 0;
    for (const sim::Rock& r : g.rocks) n += LEFT[r.size];
    return n;
}

Phase phaseOf(const sim::Game& g, int left) {
    if (g.ship.state != sim::ShipState::Alive) return AWAY;
    if (left == 0) return g.saucer.kind != sim::SAUCER_NONE ? SAUCER_ONLY : BETWEEN;
    if (left <= 6) return WAVE_END;
    return left <= 30 ? WAVE_MID : WAVE_DENSE;
}

double duTo(const sim::Game& g, int32_t x, int32_t y) {
    const double dx = ace::torusDx(x - g.ship.x), dy = ace::torusDy(y - g.ship.y);
    return std::sqrt(dx * dx + dy * dy) / ace::IU_PER_DU;
}

// The nearest and the 4th nearest rock, du; false with fewer than 4.
bool nearRocks(const sim::Game& g, double& nearest, double& fourth) {
    double d[4];
    int n = 0;
    for (const sim::Rock& r : g.rocks) {
        if (!r.size) continue;
        double v = duTo(g, r.x, r.y);
        for (int i = 0; i < (n < 4 ? n : 4); i++)
            if (v < d[i]) {
                const double t = d[i];
                d[i] = v;
                v = t;
            }
        if (n < 4) d[n] = v;
        n++;
    }
    if (n < 4) return false;
    nearest = d[0];
    fourth = d[3];
    return true;
}

// A wave's last hits, frame by frame: from the first frame with 6 hits or fewer left to
// the last hit, what the ship does in each frame before the shot that makes the last hit
// leaves and while it flies; that shot's range and how far the ship's motion carried it;
// and the last rock's history: when it and its parent came, how far off the ship was.
enum EndKind { E_AWAY, E_ESCAPE, E_FIRE, E_FULL, E_WAIT, E_TURN, E_UNKNOWN, E_REACH, E_SPLIT, E_DOOMED, E_KINDS };
const char* const END_NAMES[E_KINDS] = {"away",    "escape",  "fire",         "slots full",       "aimed waiting",
                                        "turning", "unknown", "out of reach", "doomed splitting", "doomed small"};

struct EndTally {
    double waves = 0, span = 0, killFlight = 0, killRange = 0, killPush = 0, killCloud = 0;
    double before[E_KINDS] = {}, during[E_KINDS] = {};
    double killEarly = 0;  // the last hit's shot left before 6 hits were left
    // killCloud: the last hit's shot went into fragments to come.
    // The last rock: its age at the hit, the ship's distance when it came, its parent's
    // age when split and the ship's distance when the parent came; by the last rock's size.
    double lastAge = 0, lastBornDist = 0, parentAge = 0, parentBornDist = 0, withParent = 0, lastSmall = 0;
    double lastBornAfter6 = 0;  // it came after 6 hits were left
    double ageHist[3][3][5] = {};  // size small..large, came <150, 150..300, >=300 du off; age <=12..>120
    double secondLastGap = 0;  // frames from the hit before the last to the last
    // At 6 hits left, the latest of the rocks' soonest hits (each by itself: the turn from
    // the heading then and the flight), and their flights summed.
    double lb = 0, lbSum = 0;
    // Waves with frames where a rock still to shoot has no plan: their span, those frames,
    // the last flight.
    double reachWaves = 0, reachSpan = 0, reachFrames = 0, reachFlight = 0;
    // Frames turning and reversals of the turn, before the last shot leaves and after.
    double turnFrames = 0, reversals = 0, turnFramesAfter = 0, reversalsAfter = 0;
    // The last rock's nearest approach to the ship: the distance, frames before the end, the
    // hits left then, and by distance; the frames it was the ace's target, the first of them.
    double lastMin = 0, lastMinBefore = 0, lastMinLeft = 0, lastTargeted = 0, lastFirstTargeted = 0,
           lastEverTargeted = 0, lastMinHist[4] = {};
    double spanHist[6] = {};    // <=60, 61..90, 91..120, 121..160, 161..220, >220
    double flightHist[5] = {};  // <=20, 21..30, 31..40, 41..55, >55
};

// With ENDTRACE set in the environment, every frame of every wave's end is printed.
const bool trace = std::getenv("ENDTRACE") != nullptr;

struct EndWatch {
    int32_t rockBorn[sim::ROCK_SLOTS] = {};
    double rockBornDist[sim::ROCK_SLOTS] = {};
    int32_t parentBorn[sim::ROCK_SLOTS] = {};
    double parentBornDist[sim::ROCK_SLOTS] = {};
    int32_t parentSplit[sim::ROCK_SLOTS] = {};
    uint8_t prevSize[sim::ROCK_SLOTS] = {};
    int32_t prevX[sim::ROCK_SLOTS] = {}, prevY[sim::ROCK_SLOTS] = {};
    int32_t shotFired[sim::SHIP_SHOT_SLOTS] = {};
    int32_t shotShipX[sim::SHIP_SHOT_SLOTS] = {}, shotShipY[sim::SHIP_SHOT_SLOTS] = {};
    double shotPush[sim::SHIP_SHOT_SLOTS] = {};
    bool shotCloud[sim::SHIP_SHOT_SLOTS] = {};
    uint8_t prevActive[sim::SHIP_SHOT_SLOTS] = {}, prevTimer[sim::SHIP_SHOT_SLOTS] = {};
    // Each rock's life: its nearest approach to the ship, when, with how many hits left,
    // and the frames it was the ace's target.
    double minDist[sim::ROCK_SLOTS] = {};
    int32_t minAt[sim::ROCK_SLOTS] = {}, minLeft[sim::ROCK_SLOTS] = {}, targeted[sim::ROCK_SLOTS] = {};
    int32_t firstTargeted[sim::ROCK_SLOTS] = {};
    std::vector<std::pair<double, int>> life[sim::ROCK_SLOTS];  // every 10th frame: distance, hits left
    int32_t t6 = -1, lastHit = -1, prevHit = -1;
    int prevLeft = 0;
    std::vector<std::pair<int32_t, int>> kinds;  // frame, EndKind, from t6 on

    void update(const sim::Game& g, const ace::Decision& d, const ace::Planner& pl, int32_t frame, int left,
                bool alive, EndTally& t) {
        // Every rock that went: its age, by its size and the ship's distance when it came.
        for (int i = 0; i < sim::ROCK_SLOTS; i++) {
            if (!prevSize[i] || g.rocks[i].size == prevSize[i] || !rockBorn[i]) continue;
            const int32_t age = frame - rockBorn[i];
            const int sz = prevSize[i] - 1, far = rockBornDist[i] < 150 ? 0 : rockBornDist[i] < 300 ? 1 : 2;
            t.ageHist[sz][far][age <= 12 ? 0 : age <= 30 ? 1 : age <= 60 ? 2 : age <= 120 ? 3 : 4]++;
        }
        // Rocks that went this frame, then the ones that came (a fragment's parent is the
        // rock gone nearest to it, of the next size up).
        int gone[sim::ROCK_SLOTS], goneN = 0;
        for (int i = 0; i < sim::ROCK_SLOTS; i++)
            if (prevSize[i] && g.rocks[i].size != prevSize[i]) gone[goneN++] = i;
        for (int i = 0; i < sim::ROCK_SLOTS; i++) {
            const sim::Rock& r = g.rocks[i];
            if (!r.size || r.size == prevSize[i]) continue;
            rockBorn[i] = frame;
            rockBornDist[i] = duTo(g, r.x, r.y);
            minDist[i] = 1e9;
            targeted[i] = 0;
            firstTargeted[i] = -1;
            life[i].clear();
            parentBorn[i] = -1;
            double best = 1e9;
            for (int k = 0; k < goneN; k++) {
                const int j = gone[k];
                if (prevSize[j] != r.size + 1) continue;
                const double dx = ace::torusDx(r.x - prevX[j]), dy = ace::torusDy(r.y - prevY[j]);
                const double dd = dx * dx + dy * dy;
                if (dd < best) {
                    best = dd;
                    parentBorn[i] = rockBorn[j];
                    parentBornDist[i] = rockBornDist[j];
                    parentSplit[i] = frame;
                }
            }
        }
        // The ace's target, as a slot: the rock nearest its believed position.
        int targetSlot = -1;
        if (d.aimed && d.target >= 0 && pl.bodies[d.target].kind == ace::BODY_ROCK) {
            const ace::Body& b = pl.bodies[d.target];
            double best = 1e18;
            for (int i = 0; i < sim::ROCK_SLOTS; i++) {
                if (!g.rocks[i].size) continue;
                const double dx = ace::torusDx(g.rocks[i].x - b.path.x), dy = ace::torusDy(g.rocks[i].y - b.path.y);
                if (dx * dx + dy * dy < best) {
                    best = dx * dx + dy * dy;
                    targetSlot = i;
                }
            }
        }
        for (int i = 0; i < sim::ROCK_SLOTS; i++) {
            const sim::Rock& r = g.rocks[i];
            if (!r.size) continue;
            const double dd = duTo(g, r.x, r.y);
            if (alive && dd < minDist[i]) {
                minDist[i] = dd;
                minAt[i] = frame;
                minLeft[i] = left;
            }
            if (i == targetSlot) {
                targeted[i]++;
                if (firstTargeted[i] < 0) firstTargeted[i] = frame;
            }
            if ((frame - rockBorn[i]) % 10 == 0) life[i].push_back({dd, left});
        }
        // The ship's shots: which left this frame, and which ended on a rock.
        int killer = -1;
        for (int s = 0; s < sim::SHIP_SHOT_SLOTS; s++) {
            const sim::Shot& sh = g.shipShots[s];
            const bool ended = prevActive[s] && (!sh.active || sh.timer > prevTimer[s]) && prevTimer[s] > 1;
            if (ended && left < prevLeft && (killer < 0 || shotFired[s] < shotFired[killer])) killer = s;
        }
        int32_t killFired = -1;
        double killRange = 0, killPush = 0;
        bool killCloud = false;
        if (killer >= 0) {
            killFired = shotFired[killer];
            killPush = shotPush[killer];
            killCloud = shotCloud[killer];
            int rock = -1;
            for (int k = 0; k < goneN; k++) rock = gone[k];
            if (rock >= 0) {
                const double dx = ace::torusDx(prevX[rock] - shotShipX[killer]),
                             dy = ace::torusDy(prevY[rock] - shotShipY[killer]);
                killRange = std::sqrt(dx * dx + dy * dy) / ace::IU_PER_DU;
            }
        }
        for (int s = 0; s < sim::SHIP_SHOT_SLOTS; s++) {
            const sim::Shot& sh = g.shipShots[s];
            if (sh.active && (!prevActive[s] || sh.timer > prevTimer[s])) {
                shotFired[s] = frame;
                shotShipX[s] = g.ship.x;
                shotShipY[s] = g.ship.y;
                const double a = static_cast<double>(g.ship.dir) * RADIANS_PER_DIR;
                shotPush[s] = g.ship.vx / 256.0 * std::cos(a) + g.ship.vy / 256.0 * std::sin(a);
                // The decision of the frame before pressed the button.
                shotCloud[s] = lastFireBody < 0;
            }
            prevActive[s] = sh.active;
            prevTimer[s] = sh.timer;
        }
        lastFireBody = d.fire ? d.fireBody : -1;

        if (left < prevLeft && left > 0) {
            prevHit = frame;
        }
        if (left > 0 && left <= 6 && t6 < 0) {
            t6 = frame;
            kinds.clear();
            // Each rock's soonest hit from here: the turn at 3 units a frame and the flight
            // of a shot from the ship as it moves; a medium's fragments a few frames later.
            lb = 0.0;
            lbSum = 0.0;
            for (const sim::Rock& r : g.rocks) {
                if (!r.size) continue;
                const double svx = std::floor(g.ship.vx / 256.0), svy = std::floor(g.ship.vy / 256.0);
                const double dx0 = ace::torusDx(r.x - g.ship.x) - svx, dy0 = ace::torusDy(r.y - g.ship.y) - svy;
                const double wx = r.vx - svx, wy = r.vy - svy;
                const double c = 63.5, lead = 2.5;
                double tt = 1e9, nBest = 0;
                for (int ix = 0; ix < 2; ix++)
                    for (int iy = 0; iy < 2; iy++) {
                        const double dx = ix ? (dx0 < 0 ? dx0 + 8192 : dx0 - 8192) : dx0;
                        const double dy = iy ? (dy0 < 0 ? dy0 + 6144 : dy0 - 6144) : dy0;
                        const double qa = wx * wx + wy * wy - c * c,
                                     qb = 2 * (dx * wx + dy * wy) - 2 * lead * c * c,
                                     qc = dx * dx + dy * dy - lead * lead * c * c;
                        double n = 0.0;
                        if (qc > 0) {
                            const double disc = qb * qb - 4 * qa * qc;
                            if (disc < 0) continue;
                            const double n1 = (-qb - std::sqrt(disc)) / (2 * qa),
                                         n2 = (-qb + std::sqrt(disc)) / (2 * qa);
                            n = std::min(n1, n2) >= 0 ? std::min(n1, n2) : std::max(n1, n2);
                            if (n < 0) continue;
                        }
                        const double ax = dx + wx * n, ay = dy + wy * n;
                        double ang = std::atan2(ay, ax) / RADIANS_PER_DIR - g.ship.dir;
                        while (ang > 128) ang -= 256;
                        while (ang < -128) ang += 256;
                        const double v = std::fabs(ang) / 3.0 + n + 1 + (r.size == sim::ROCK_MEDIUM ? 6 : 0);
                        if (v < tt) {
                            tt = v;
                            nBest = n;
                        }
                    }
                if (tt > 1e8) continue;
                const double n = nBest;
                if (tt > lb) lb = tt;
                lbSum += n;
            }
        }
        if (trace && t6 >= 0 && left > 0) {
            std::printf("f%d left %d ship (%d,%d) v(%.1f,%.1f) dir %d%s%s", frame - t6, left, g.ship.x / 8,
                        g.ship.y / 8, g.ship.vx / 256.0, g.ship.vy / 256.0, g.ship.dir, d.fire ? " FIRE" : "",
                        d.aimed ? " aimed" : "");
            if (d.fire) std::printf(" at %d in %d", d.fireBody, d.fireHitAt);
            std::printf(" T%d steps %d fire %d hit %d %s", d.aimed ? d.target : -1,
                        d.aimed ? (int8_t)(d.targetDir - d.heading) / 3 : 0, d.targetFireAt, d.targetHitAt,
                        (loop_keys & KEYBIT_TURN_LEFT)    ? "L"
                        : (loop_keys & KEYBIT_TURN_RIGHT) ? "R"
                                                          : "-");
            std::printf(" |");
            for (int i = 0; i < pl.bodyCount; i++) {
                const ace::Body& b = pl.bodies[i];
                if (b.kind != ace::BODY_ROCK) continue;
                std::printf(" #%d s%d %.0fdu%s", i, b.size, duTo(g, b.path.x, b.path.y),
                            b.doomedAt == ace::NEVER ? "" : (" d" + std::to_string(b.doomedAt)).c_str());
            }
            std::printf("\n");
        }
        if (left > 0 && left <= 6 && t6 == frame) {
            turnLog.clear();
        }
        if (t6 >= 0 && left > 0) {
            int k;
            if (!alive)
                k = E_AWAY;
            else if (d.escape != ace::Escape::None && d.escape != ace::Escape::Shoot)
                k = E_ESCAPE;
            else if (d.fire)
                k = E_FIRE;
            else if (d.aimed) {
                int active = 0;
                for (const sim::Shot& sh : g.shipShots) active += sh.active ? 1 : 0;
                k = d.targetDir != d.heading ? E_TURN : (active >= ace::SHIP_SHOTS ? E_FULL : E_WAIT);
            } else {
                int unknown = 0, free = 0, splitting = 0;
                for (int i = 0; i < pl.bodyCount; i++) {
                    const ace::Body& b = pl.bodies[i];
                    if (b.kind != ace::BODY_ROCK && b.kind != ace::BODY_SAUCER) continue;
                    if (!b.known)
                        unknown++;
                    else if (b.doomedAt == ace::NEVER)
                        free++;
                    else if (b.kind == ace::BODY_ROCK && b.size != ace::ROCK_SMALL)
                        splitting++;
                }
                k = unknown ? E_UNKNOWN : free ? E_REACH : splitting ? E_SPLIT : E_DOOMED;
            }
            kinds.push_back({frame, k});
            const int turnNow = (loop_keys & KEYBIT_TURN_LEFT) ? 1 : (loop_keys & KEYBIT_TURN_RIGHT) ? -1 : 0;
            if (turnNow != 0) {
                turnLog.push_back({frame, turnNow});
            }
        }
        if (left == 0 && prevLeft > 0 && t6 >= 0 && killer >= 0) {
            if (trace) std::printf("END f%d flight %d range %.0f\n\n", frame - t6, frame - killFired, killRange);
            t.waves++;
            t.lb += lb;
            t.lbSum += lbSum;
            {
                int lt = 0;
                for (const auto& tl : turnLog) {
                    const bool pre = tl.first < killFired - 1;
                    (pre ? t.turnFrames : t.turnFramesAfter)++;
                    if (lt != 0 && tl.second != lt) (pre ? t.reversals : t.reversalsAfter)++;
                    lt = tl.second;
                }
            }
            const double span = frame - t6;
            t.span += span;
            t.spanHist[span <= 60 ? 0 : span <= 90 ? 1 : span <= 120 ? 2 : span <= 160 ? 3 : span <= 220 ? 4 : 5]++;
            const double fl = frame - killFired;
            t.killFlight += fl;
            t.flightHist[fl <= 20 ? 0 : fl <= 30 ? 1 : fl <= 40 ? 2 : fl <= 55 ? 3 : 4]++;
            t.killRange += killRange;
            t.killPush += killPush;
            t.killCloud += killCloud;
            if (killFired < t6) t.killEarly++;
            // Frames are counted up to the shot's press, the frame before it shows.
            int reach = 0;
            for (const auto& fk : kinds) {
                (fk.first < killFired - 1 ? t.before : t.during)[fk.second]++;
                reach += fk.second == E_REACH;
            }
            if (reach > 0) {
                t.reachWaves++;
                t.reachSpan += span;
                t.reachFrames += reach;
                t.reachFlight += fl;
            }
            int rock = -1;
            for (int k = 0; k < goneN; k++) rock = gone[k];
            if (rock >= 0) {
                t.lastAge += frame - rockBorn[rock];
                t.lastBornDist += rockBornDist[rock];
                t.lastSmall += prevSize[rock] == sim::ROCK_SMALL;
                t.lastBornAfter6 += rockBorn[rock] >= t6;
                t.lastMin += minDist[rock];
                t.lastMinBefore += frame - minAt[rock];
                t.lastMinLeft += minLeft[rock];
                t.lastTargeted += targeted[rock];
                if (firstTargeted[rock] >= 0) {
                    t.lastFirstTargeted += frame - firstTargeted[rock];
                    t.lastEverTargeted++;
                }
                t.lastMinHist[minDist[rock] < 100 ? 0 : minDist[rock] < 200 ? 1 : minDist[rock] < 300 ? 2 : 3]++;
                if (trace) {
                    std::printf(
                        "LAST born %d before the end (left then %d), min %.0f du %d before (left %d), targeted %d "
                        "frames, first %d before:",
                        frame - rockBorn[rock], life[rock].empty() ? -1 : life[rock][0].second, minDist[rock],
                        frame - minAt[rock], minLeft[rock], targeted[rock],
                        firstTargeted[rock] < 0 ? -1 : frame - firstTargeted[rock]);
                    for (const auto& l : life[rock]) std::printf(" %.0f/%d", l.first, l.second);
                    std::printf("\n");
                }
                if (parentBorn[rock] >= 0) {
                    t.withParent++;
                    t.parentAge += parentSplit[rock] - parentBorn[rock];
                    t.parentBornDist += parentBornDist[rock];
                }
            }
            if (prevHit >= 0) t.secondLastGap += frame - prevHit;
        }
        if (left == 0) t6 = -1;
        prevLeft = left;
        for (int i = 0; i < sim::ROCK_SLOTS; i++) {
            prevSize[i] = g.rocks[i].size;
            prevX[i] = g.rocks[i].x;
            prevY[i] = g.rocks[i].y;
        }
    }
    double lb = 0, lbSum = 0;
    int32_t lastFireBody = -1;
    std::vector<std::pair<int32_t, int>> turnLog;
    uint8_t loop_keys = 0;
};

void reportEnd(const EndTally& e, double games) {
    const double w = e.waves > 0 ? e.waves : 1;
    std::printf(
        "\nwave ends (%.2f a game): from 6 hits left to the last hit %.1f frames; the last hit's shot flies %.1f "
        "(left before 6 were left in %.2f of the waves), range %.1f du, push %.1f iu/frame, into fragments to come "
        "%.2f; the hit before the last %.1f frames before it\n",
        e.waves / games, e.span / w, e.killFlight / w, e.killEarly / w, e.killRange / w, e.killPush / w,
        e.killCloud / w, e.secondLastGap / w);
    std::printf("  span <=60 %.2f 61..90 %.2f 91..120 %.2f 121..160 %.2f 161..220 %.2f >220 %.2f\n",
                e.spanHist[0] / w, e.spanHist[1] / w, e.spanHist[2] / w, e.spanHist[3] / w, e.spanHist[4] / w,
                e.spanHist[5] / w);
    std::printf("  last flight <=20 %.2f 21..30 %.2f 31..40 %.2f 41..55 %.2f >55 %.2f\n", e.flightHist[0] / w,
                e.flightHist[1] / w, e.flightHist[2] / w, e.flightHist[3] / w, e.flightHist[4] / w);
    std::printf("  frames a wave before the last shot leaves:");
    for (int k = 0; k < E_KINDS; k++) std::printf(" %s %.1f,", END_NAMES[k], e.before[k] / w);
    std::printf("\n  ... while it flies:");
    for (int k = 0; k < E_KINDS; k++) std::printf(" %s %.1f,", END_NAMES[k], e.during[k] / w);
    const double wp = e.withParent > 0 ? e.withParent : 1;
    std::printf(
        "\n  the last rock: small %.2f, age %.1f frames, came after 6 were left %.2f, ship %.1f du off when it "
        "came; its parent (%.2f) split %.1f frames after it came, ship %.1f du off when the parent came\n",
        e.lastSmall / w, e.lastAge / w, e.lastBornAfter6 / w, e.lastBornDist / w, e.withParent / w,
        e.parentAge / wp, e.parentBornDist / wp);
    for (int sz = 0; sz < 2; sz++)
        for (int f = 0; f < 3; f++) {
            const double* h = e.ageHist[sz][f];
            std::printf(
                "  %s rocks that came %s du off, a game: %.1f; gone at an age of <=12 %.1f, 13..30 %.1f, 31..60 "
                "%.1f, 61..120 %.1f, >120 %.1f\n",
                sz == 0 ? "small" : "medium",
                f == 0   ? "<150"
                : f == 1 ? "150..300"
                         : ">=300",
                (h[0] + h[1] + h[2] + h[3] + h[4]) / games, h[0] / games, h[1] / games, h[2] / games, h[3] / games,
                h[4] / games);
        }
    std::printf("  waves with a rock out of reach %.2f: span %.1f, frames out of reach %.1f, last flight %.1f\n",
                e.reachWaves / w, e.reachSpan / (e.reachWaves > 0 ? e.reachWaves : 1),
                e.reachFrames / (e.reachWaves > 0 ? e.reachWaves : 1),
                e.reachFlight / (e.reachWaves > 0 ? e.reachWaves : 1));
    std::printf(
        "  at 6 left, the latest of the rocks' soonest hits (turn, flight) %.1f frames; flights summed %.1f\n",
        e.lb / w, e.lbSum / w);
    std::printf("  turning frames a wave end before the last shot %.1f, reversals %.2f; after %.1f, %.2f\n",
                e.turnFrames / w, e.reversals / w, e.turnFramesAfter / w, e.reversalsAfter / w);
    std::printf(
        "  the last rock's nearest to the ship: %.1f du, %.1f frames before the end, %.1f hits left then "
        "(<100 %.2f, 100..200 %.2f, 200..300 %.2f, >=300 %.2f); the ace's target %.1f frames of its life, "
        "first %.1f frames before the end (%.2f ever)\n",
        e.lastMin / w, e.lastMinBefore / w, e.lastMinLeft / w, e.lastMinHist[0] / w, e.lastMinHist[1] / w,
        e.lastMinHist[2] / w, e.lastMinHist[3] / w, e.lastTargeted / w,
        e.lastFirstTargeted / (e.lastEverTargeted > 0 ? e.lastEverTargeted : 1), e.lastEverTargeted / w);
}

EndTally endTally;

// ---- plans the game allows (GAPS=1) -------------------------------------------------
//
// For each frame of a wave with no escape, every heading the ship can turn to, every
// frame it can fire at (button released, a slot free, as the planner counts them) and the
// shot's first contact with each rock or saucer still to shoot, on the planner's own
// bodies and its idle ship: the soonest hit the game allows for each body, against what
// the ace chose. Slow; for measuring only.
const bool gapsOn = std::getenv("GAPS") != nullptr;

struct GapTally {
    double frames[PHASES] = {};
    double noAim[PHASES] = {};        // no target, yet a plan exists for a body
    double noAimBodies[PHASES] = {};  // ... bodies that have one
    double aimed[PHASES] = {};
    double laterHit[PHASES] = {};     // the target can be hit sooner than planned
    double laterBy[PHASES] = {};      // ... by this many frames summed
    double laterHeading[PHASES] = {}, laterWait[PHASES] = {}, laterSame[PHASES] = {};
    double cheaper[PHASES] = {};      // another body's plan costs less (same cost terms)
    double cheaperBy[PHASES] = {};
    double cheaperFar[PHASES] = {};   // ... whose best plan waits past the turn
    double noAimWait[PHASES][3] = {};  // no target: the cheapest rock plan's wait past the turn <=2, 3..29, >=30
    double noAimSaucer[PHASES] = {};   // no target, a plan only for the saucer
    double dearer[PHASES] = {};        // the target's own plan costs more than one allowed
    double dearerBy[PHASES] = {};
    // ... the allowed plan's heading more than a step off the target's, else its shot later or sooner
    double dearerHeading[PHASES] = {}, dearerLater[PHASES] = {}, dearerSooner[PHASES] = {};
};
GapTally gaps;

struct GapPlan {
    int32_t fireAt = ace::NEVER, hitAt = ace::NEVER, steps = 0;
    double cost = 1e9;
};

// The soonest hit on body b and the cheapest plan (frames to the shot + half the flight,
// less the body's lone bonus), over every heading and fire frame.
void bruteBody(const AceLoop& loop, const ace::Body& b, int32_t released, GapPlan& soonest, GapPlan& cheapest) {
    const ace::Planner& p = loop.planner;
    const int latency = loop.world.heading.latency;
    const uint8_t dir0 = p.idle.dir[latency - 1];
    for (int s = -ace::MAX_TURN_STEPS; s <= ace::MAX_TURN_STEPS; s++) {
        const int32_t turnDone = latency + (s < 0 ? -s : s);
        const uint8_t d = static_cast<uint8_t>(dir0 + s * ace::TURN_STEP);
        for (int32_t f = turnDone > released ? turnDone : released; f < ace::PLAN_HORIZON; f++) {
            if (f + 1 >= soonest.hitAt && static_cast<double>(f - latency) >= cheapest.cost + b.lone) break;
            if (p.taken[f] >= ace::SHIP_SHOTS) continue;
            const ace::Path shot = ace::shotFrom(p.idle.at[f - 1], d, f);
            int32_t last =
                f + ace::shotLife(loop.world.clock, loop.world.frame + static_cast<uint32_t>(f), true) - 1;
            if (b.until < last) last = b.until;
            const int32_t r = ace::sureRadius(b, (f + last) / 2);
            if (r < 0) continue;
            const int32_t hit = ace::firstContact(shot, b.path, r, f, last);
            if (hit < 0) continue;
            const double cost = static_cast<double>(f - latency) + 0.5 * static_cast<double>(hit - f) - b.lone;
            if (hit < soonest.hitAt) soonest = GapPlan{f, hit, s, cost};
            if (cost < cheapest.cost) cheapest = GapPlan{f, hit, s, cost};
        }
    }
}

void measureGaps(const AceLoop& loop, Phase ph) {
    const ace::Decision& d = loop.decision;
    const ace::Planner& p = loop.planner;
    if (ph != WAVE_END && ph != WAVE_MID && ph != WAVE_DENSE) return;
    if (d.escape != ace::Escape::None || !loop.world.ship.visible || p.bodyCount == 0) return;
    const int latency = loop.world.heading.latency;
    // The first offset a press can fire at, as the planner counts it after this frame's shot.
    const uint8_t before = ace::appliedKeys(loop.world.history, loop.world.frame + latency - 1, latency);
    int32_t released = (before & KEYBIT_FIRE) ? latency + 1 : latency;
    if (d.fire) released = latency + 2;
    gaps.frames[ph]++;
    int withPlan = 0;
    GapPlan bestOther;
    GapPlan targetSoonest, targetCheapest, bestRock;
    bool saucerPlan = false;
    int otherBody = -1;
    for (int i = 0; i < p.bodyCount; i++) {
        const ace::Body& b = p.bodies[i];
        if ((b.kind != ace::BODY_ROCK && b.kind != ace::BODY_SAUCER) || !b.known || b.doomedAt != ace::NEVER)
            continue;
        if (d.fire && i == d.fireBody) continue;
        GapPlan soonest, cheapest;
        bruteBody(loop, b, released, soonest, cheapest);
        if (soonest.hitAt == ace::NEVER) continue;
        if (b.kind == ace::BODY_SAUCER) {
            saucerPlan = true;
        } else {
            withPlan++;
            if (cheapest.cost < bestRock.cost) bestRock = cheapest;
        }
        if (d.aimed && i == d.target) {
            targetSoonest = soonest;
            targetCheapest = cheapest;
        } else if (b.kind == ace::BODY_ROCK && cheapest.cost < bestOther.cost) {
            bestOther = cheapest;
            otherBody = i;
        }
    }
    if (!d.aimed) {
        if (withPlan > 0) {
            gaps.noAim[ph]++;
            gaps.noAimBodies[ph] += withPlan;
            const int as = bestRock.steps < 0 ? -bestRock.steps : bestRock.steps;
            const int32_t wait = bestRock.fireAt - latency - as;
            gaps.noAimWait[ph][wait <= 2 ? 0 : wait < 30 ? 1 : 2]++;
            if (std::getenv("GAPTRACE") && wait <= 2) {
                for (int i = 0; i < p.bodyCount; i++) {
                    const ace::Body& b = p.bodies[i];
                    if (b.kind != ace::BODY_ROCK || !b.known || b.doomedAt != ace::NEVER) continue;
                    GapPlan so, ch;
                    bruteBody(loop, b, released, so, ch);
                    const ace::ShipModel& sh = p.idle.at[latency - 1];
                    std::printf(
                        "GAP f%u ph%d body%d size%d pos %d %d v %d %d spread %d vs %d until %d aimUntil %d "
                        "ship %d %d v %d %d dir %d | steps %d fire %d hit %d cost %.1f | taken %d %d %d %d rel %d "
                        "fire %d\n",
                        loop.world.frame, ph, i, b.size, b.path.x, b.path.y, b.path.vx, b.path.vy, b.spread,
                        b.vSpread, b.until, b.aimUntil, sh.x, sh.y, sh.vx, sh.vy, p.idle.dir[latency - 1], ch.steps,
                        ch.fireAt, ch.hitAt, ch.cost, p.taken[1], p.taken[2], p.taken[3], p.taken[4], released,
                        d.fire);
                }
            }
        } else if (saucerPlan) {
            gaps.noAimSaucer[ph]++;
        }
        return;
    }
    gaps.aimed[ph]++;
    const ace::Body& tb = p.bodies[d.target];
    if (targetSoonest.hitAt < d.targetHitAt) {
        gaps.laterHit[ph]++;
        gaps.laterBy[ph] += d.targetHitAt - targetSoonest.hitAt;
        const int dsteps =
            (static_cast<int8_t>(static_cast<uint8_t>(d.targetDir - p.idle.dir[latency - 1]))) / ace::TURN_STEP;
        const int off = targetSoonest.steps - dsteps;
        if (off > 1 || off < -1)
            gaps.laterHeading[ph]++;
        else if (targetSoonest.fireAt != d.targetFireAt)
            gaps.laterWait[ph]++;
        else
            gaps.laterSame[ph]++;
    }
    if (tb.kind == ace::BODY_ROCK && tb.threatAt >= 40) {
        const double own = static_cast<double>(d.targetFireAt - latency) +
                           0.5 * static_cast<double>(d.targetHitAt - d.targetFireAt) - tb.lone;
        if (targetCheapest.cost + 1.0 < own) {
            gaps.dearer[ph]++;
            gaps.dearerBy[ph] += own - targetCheapest.cost;
            const int tsteps =
                (static_cast<int8_t>(static_cast<uint8_t>(d.targetDir - p.idle.dir[latency - 1]))) / ace::TURN_STEP;
            const int toff = targetCheapest.steps - tsteps;
            if (toff > 1 || toff < -1) {
                gaps.dearerHeading[ph]++;
                if (std::getenv("GAPTRACE2")) {
                    const ace::ShipModel& sh = p.idle.at[latency - 1];
                    std::printf(
                        "DEARER ph%d size%d d %d %d v %d %d spread %d vs %d lone %.1f | ace steps %d fire %d hit "
                        "%d "
                        "cost %.1f | brute steps %d fire %d hit %d cost %.1f | taken %d %d %d %d rel %d\n",
                        ph, tb.size, ace::torusDx(tb.path.x - sh.x), ace::torusDy(tb.path.y - sh.y), tb.path.vx,
                        tb.path.vy, tb.spread, tb.vSpread, tb.lone, tsteps, d.targetFireAt, d.targetHitAt, own,
                        targetCheapest.steps, targetCheapest.fireAt, targetCheapest.hitAt, targetCheapest.cost,
                        p.taken[1], p.taken[2], p.taken[3], p.taken[4], released);
                }
            } else if (targetCheapest.fireAt > d.targetFireAt)
                gaps.dearerLater[ph]++;
            else
                gaps.dearerSooner[ph]++;
        }
        const double chosen = static_cast<double>(d.targetFireAt - latency) +
                              0.5 * static_cast<double>(d.targetHitAt - d.targetFireAt) - tb.lone;
        if (bestOther.cost + 1.0 < chosen) {
            gaps.cheaper[ph]++;
            gaps.cheaperBy[ph] += chosen - bestOther.cost;
            const int as = bestOther.steps < 0 ? -bestOther.steps : bestOther.steps;
            if (bestOther.fireAt > latency + as + 1) gaps.cheaperFar[ph]++;
            if (std::getenv("GAPTRACE3") && otherBody >= 0) {
                const ace::Body& ob = p.bodies[otherBody];
                const ace::Path there = ace::advance(ob.path, bestOther.hitAt);
                const ace::ShipModel& hs =
                    p.idle.at[bestOther.hitAt < ace::PLAN_HORIZON ? bestOther.hitAt : ace::PLAN_HORIZON];
                const bool nearSplit = ob.size != ace::ROCK_SMALL && std::abs(ace::torusDx(there.x - hs.x)) < 320 &&
                                       std::abs(ace::torusDy(there.y - hs.y)) < 320;
                const ace::ShipModel& sh = p.idle.at[latency - 1];
                std::printf(
                    "CHEAPER ph%d target size%d d %d %d cost %.1f steps fire %d hit %d | other size%d d %d %d v %d "
                    "%d "
                    "spread %d vs %d nearsplit %d aimUntil %d | brute steps %d fire %d hit %d cost %.1f | taken %d "
                    "%d %d %d\n",
                    ph, tb.size, ace::torusDx(tb.path.x - sh.x), ace::torusDy(tb.path.y - sh.y), chosen,
                    d.targetFireAt, d.targetHitAt, ob.size, ace::torusDx(ob.path.x - sh.x),
                    ace::torusDy(ob.path.y - sh.y), ob.path.vx, ob.path.vy, ob.spread, ob.vSpread, nearSplit,
                    ob.aimUntil, bestOther.steps, bestOther.fireAt, bestOther.hitAt, bestOther.cost, p.taken[1],
                    p.taken[2], p.taken[3], p.taken[4]);
            }
        }
    }
}

void reportGaps(double games) {
    if (!gapsOn) return;
    std::printf("plans the game allows, frames a game (no escape, ship shown):\n");
    for (int ph = WAVE_END; ph <= WAVE_DENSE; ph++) {
        const double n = games;
        std::printf(
            "  %-14s frames %7.1f | no target with a plan %6.1f (%.2f bodies) | aimed %7.1f: hit sooner %6.1f "
            "(by %.1f; heading %.1f wait %.1f same %.1f) | a cheaper rock %6.1f (by %.1f; waiting %.1f)\n",
            PHASE_NAMES[ph], gaps.frames[ph] / n, gaps.noAim[ph] / n,
            gaps.noAim[ph] > 0 ? gaps.noAimBodies[ph] / gaps.noAim[ph] : 0.0, gaps.aimed[ph] / n,
            gaps.laterHit[ph] / n, gaps.laterHit[ph] > 0 ? gaps.laterBy[ph] / gaps.laterHit[ph] : 0.0,
            gaps.laterHeading[ph] / n, gaps.laterWait[ph] / n, gaps.laterSame[ph] / n, gaps.cheaper[ph] / n,
            gaps.cheaper[ph] > 0 ? gaps.cheaperBy[ph] / gaps.cheaper[ph] : 0.0, gaps.cheaperFar[ph] / n);
        std::printf(
            "  %-14s no target: the rock's wait past the turn <=2 %.1f, 3..29 %.1f, >=30 %.1f; saucer only %.1f | "
            "the target's own plan dearer %.1f (by %.1f; heading %.1f, shot later %.1f, sooner or same %.1f)\n",
            "", gaps.noAimWait[ph][0] / n, gaps.noAimWait[ph][1] / n, gaps.noAimWait[ph][2] / n,
            gaps.noAimSaucer[ph] / n, gaps.dearer[ph] / n,
            gaps.dearer[ph] > 0 ? gaps.dearerBy[ph] / gaps.dearer[ph] : 0.0, gaps.dearerHeading[ph] / n,
            gaps.dearerLater[ph] / n, gaps.dearerSooner[ph] / n);
    }
}

void playOne(uint32_t seed, double drop, int keyDelay, Tally& t) {
    sim::SessionOptions options;
    options.game.seed = seed;
    options.keyDelay = keyDelay;
    sim::Session session(options);
    bool saucerBefore = false;  // a saucer was on the field in the frame before
    int64_t saucerCame = -1, saucerKnown = -1, saucerShot = -1, waveBegan = -1;
    bool waveSaucer = true;
    int edgeBucket = 0;
    int saucerShotsBefore = 0, saucerShotCount = 0, lastShotOrd = 0, lastShotSpeed = 0, lastShotRange = 0;
    bool emptied = false;
    int waveSaucers = 0;
    int32_t emptyCountdown = 0;  // the saucer countdown when the wave's field last emptied
    uint32_t saucerHitsBefore = 0;  // saucers shot down by the frame before
    server::Rng faults(server::faultSeedOf(seed));
    static AceLoop loop;  // large: not on the stack
    resetAceLoop(loop, false, stderr);
    beginAceIteration(loop);
    static EndWatch watch;
    watch = EndWatch{};
    int32_t wave = 0;
    int64_t frame = 0, waveStart = -1, lastFire = -1;
    uint32_t hitsBefore = 0, waveHits = 0;
    bool marked[MILESTONES] = {};
    Phase before = BETWEEN;
    // The threatened run up to the frame before: its first collision ahead, and the kind
    // of the soonest threat in its last frame; the frames the ship has been in play.
    int32_t runLead = -1, runKind = T_OTHER, aliveFor = 0;
    // The run's start: its frame and its buckets (see Tally), the thrust escapes in it.
    int runAge = 0, runSpeed = 0, runThrust = 0, runDist = 0, runEsc = 0, runSplit = -1;
    bool runFresh = false;
    int64_t runStart = 0;
    uint8_t recentKeys[32] = {};  // the keys of the last 32 frames, by frame modulo 32
    // The last split by a shot of the ship's: its frame and its distance from the ship, du.
    int64_t lastSplit = -100000;
    double lastSplitDist = 0;
    uint32_t splitsBefore = 0;
    int waveHome = 0;  // the ship's distance from its waiting place at the wave's start, bucketed
    int backKind = -1;  // returned from hyperspace (0) or respawned (1), until the first shot
    int64_t backAt = 0;
    sim::ShipState stateBefore = sim::ShipState::Absent;
    uint32_t lostBefore[sim::LOSS_CAUSES] = {};
    auto produce = [&]() {
        const sim::Game& g = session.game();
        const bool held = g.ship.fireHeld,
                   away = g.ship.state != sim::ShipState::Alive || g.phase != sim::Phase::Playing;
        int active = 0;
        for (const sim::Shot& s : g.shipShots) active += s.active ? 1 : 0;
        const uint32_t before = g.stats.shotsFired;
        const bool made = session.produce(loop.keys.keys, loop.keys.ping);
        const uint8_t acting = session.acting();
        if (made && !away && !held && active < ace::SHIP_SHOTS && !(acting & KEYBIT_FIRE) && hitsLeft(g) > 0)
            t.fireMissed++;
        if (made && (acting & KEYBIT_FIRE) && session.game().stats.shotsFired == before) {
            if (away)
                t.noShotAway++;
            else if (held)
                t.noShotHeld++;
            else if (active >= ace::SHIP_SHOTS)
                t.noShotFull++;
        }
        return made;
    };
    for (;;) {
        bool made = produce();
        while (made && drop > 0.0 && faults.chance(drop)) made = produce();
        if (!made) break;
        frame++;
        const sim::Game& g = session.game();
        playAceFrame(loop, session.frame());
        beginAceIteration(loop);
        const uint8_t keys = loop.keys.keys;
        recentKeys[frame & 31] = keys;
        const ace::Decision& d = loop.decision;

        {
            const uint32_t sp = g.stats.hits[sim::HIT_ROCK_MEDIUM] + g.stats.hits[sim::HIT_ROCK_LARGE];
            if (sp != splitsBefore) {
                lastSplit = frame;
                // The split's place: the nearest rock the ace has seen born in the last two
                // frames, its fragments.
                double best = 1e9;
                for (int i = 0; i < loop.world.rockCount; i++) {
                    const ace::RockTrack& r = loop.world.rocks[i];
                    if (loop.world.frame - r.born > 2) continue;
                    const ace::Estimate e = ace::estimateOf(r.x, r.y);
                    const double du = duTo(g, e.x.position, e.y.position);
                    if (du < best) best = du;
                }
                lastSplitDist = best;
            }
            splitsBefore = sp;
        }
        int inFlight = 0;
        for (const sim::Shot& s : g.shipShots) inFlight += s.active ? 1 : 0;
        const int left = hitsLeft(g);
        uint32_t hits = 0;
        for (const uint32_t h : g.stats.hits) hits += h;
        if (g.wave != wave) {
            if (wave > 0) {
                t.waves++;
                if (waveSaucers >= 2) t.wavesTwoSaucers++;
                if (!waveSaucer) {
                    t.wavesNoSaucer++;
                    if (wave <= 4) t.noSaucerEarly++;
                    const int k = emptyCountdown <= 5 ? 0 : emptyCountdown <= 15 ? 1 : emptyCountdown <= 30 ? 2 : 3;
                    t.noSaucerLeft[k]++;
                }
            }
            waveSaucer = false;
            waveSaucers = 0;
            emptied = false;
            waveBegan = frame;
            {
                const double hx = 150.0 * 8, hy = 150.0 * 8;
                auto near = [](double v, double h, double period) {
                    const double a = std::fabs(v - h), b = std::fabs(v - (period - h));
                    return a < b ? a : b;
                };
                const double dx = near(g.ship.x, hx, 8192.0), dy = near(g.ship.y, hy, 6144.0);
                const double du = std::sqrt(dx * dx + dy * dy) / 8.0;
                waveHome = du < 30 ? 0 : du < 100 ? 1 : 2;
            }
            wave = g.wave;
            waveStart = frame;
            waveHits = hits;
            for (bool& m : marked) m = false;
        }
        if (waveStart >= 0) {
            const bool now[MILESTONES] = {d.fire,    hits > waveHits, left <= 30, left <= 6,
                                          left <= 3, left <= 1,       left == 0};
            if (d.fire && left > 0) lastFire = frame;
            if (left == 0 && !marked[MILESTONES - 1] && lastFire >= waveStart) {
                t.lastFlight += static_cast<double>(frame - lastFire);
                t.lastFlights++;
            }
            for (int m = 0; m < MILESTONES; m++)
                if (now[m] && !marked[m]) {
                    marked[m] = true;
                    t.milestone[m] += static_cast<double>(frame - waveStart);
                    t.reached[m]++;
                }
            if (left == 0) waveStart = -1;
        }

        int rocks = 0;
        for (const sim::Rock& r : g.rocks) rocks += r.size ? 1 : 0;
        if (sim::rockCount(g) == 0 && g.waveTimer > 0 && !emptied) {
            emptyCountdown = g.saucerCountdown;
            emptied = true;
        }
        if (stateBefore == sim::ShipState::Alive && g.ship.state == sim::ShipState::Hyperspace) {
            const int kind = runLead >= 0 ? runKind : T_OTHER;
            t.jumps[kind][nBucket(rocks)]++;
            if (kind == T_SAUCER_SHOT) {
                t.ssjRocks[rocks == 0 ? 0 : rocks <= 2 ? 1 : rocks <= 4 ? 2 : 3]++;
                t.ssjLeft[left == 0 ? 0 : left <= 3 ? 1 : left <= 6 ? 2 : 3]++;
                t.sJumpBy[lastShotOrd][lastShotSpeed]++;
                t.sJumpRange[lastShotRange]++;
            }
            t.jumpLead[kind][leadBucket(runLead >= 0 ? runLead : 0)]++;
            if (frame - waveBegan < 100) {
                t.wjN++;
                t.wjKind[kind]++;
                t.wjSpeed[runSpeed]++;
                t.wjHome[waveHome]++;
            }
            if (kind == T_SMALL) {
                t.sjAge[runAge]++;
                t.sjSpeed[runSpeed]++;
                t.sjThrust[runThrust]++;
                t.sjRun += static_cast<double>(frame - runStart);
                t.sjDist[runDist]++;
                t.sjEsc += runEsc;
                if (runEsc > 0) t.sjEscRuns++;
                if (runFresh) t.sjFresh++;
                if (runSplit >= 0) {
                    t.sjSplitOwn++;
                    t.sjSplitDist[runSplit]++;
                }
                t.sjN++;
            }
        }
        if (g.stats.shipsLost[sim::LOST_IN_HYPERSPACE] != lostBefore[sim::LOST_IN_HYPERSPACE])
            t.jumpDeaths[nBucket(rocks)]++;
        if (g.stats.shipsLost[sim::LOST_TO_ROCK] != lostBefore[sim::LOST_TO_ROCK] && aliveFor < BACK_FRAMES) {
            t.rockLossBack++;
            t.lossBackAt[aliveFor]++;
        }
        if (g.ship.state == sim::ShipState::Alive && stateBefore != sim::ShipState::Alive &&
            stateBefore != sim::ShipState::Absent) {
            backKind = stateBefore == sim::ShipState::Hyperspace ? 0 : 1;
            backAt = frame;
            t.backN[backKind]++;
        }
        if (backKind >= 0 && !d.fire && g.ship.state == sim::ShipState::Alive) {
            if (!loop.world.ship.visible)
                t.bkInvisible[backKind]++;
            else if (d.escape != ace::Escape::None)
                t.bkEscape[backKind]++;
            else if (inFlight >= ace::SHIP_SHOTS)
                t.bkFull[backKind]++;
            else if (!d.aimed)
                t.bkNoAim[backKind]++;
            else if (d.targetDir != d.heading)
                t.bkTurning[backKind]++;
            else
                t.bkAimed[backKind]++;
        }
        if (backKind >= 0 && (d.fire || g.ship.state != sim::ShipState::Alive)) {
            t.backToFire[backKind] += static_cast<double>(frame - backAt);
            backKind = -1;
        }
        aliveFor = g.ship.state == sim::ShipState::Alive ? aliveFor + 1 : 0;
        stateBefore = g.ship.state;
        for (int i = 0; i < sim::LOSS_CAUSES; i++) lostBefore[i] = g.stats.shipsLost[i];
        int32_t soonest = ace::NEVER;
        int kind = T_OTHER;
        int soonestBody = -1;
        for (int i = 0; i < loop.planner.bodyCount; i++) {
            const ace::Body& b = loop.planner.bodies[i];
            if (b.threatAt >= soonest) continue;
            soonest = b.threatAt;
            soonestBody = i;
            kind = b.kind == ace::BODY_ROCK          ? static_cast<int>(b.size)
                   : b.kind == ace::BODY_SAUCER      ? static_cast<int>(T_SAUCER)
                   : b.kind == ace::BODY_SAUCER_SHOT ? static_cast<int>(T_SAUCER_SHOT)
                                                     : static_cast<int>(T_OTHER);
        }
        if (g.ship.state != sim::ShipState::Alive || soonest >= ace::NEVER) {
            runLead = -1;
        } else {
            if (runLead < 0) {
                runLead = soonest;
                runStart = frame;
                const ace::Body& b = loop.planner.bodies[soonestBody];
                const uint32_t age =
                    b.kind == ace::BODY_ROCK ? loop.world.frame - loop.world.rocks[b.track].born : 99;
                runAge = age <= 10 ? 0 : age <= 40 ? 1 : 2;
                {
                    const double du = duTo(g, b.path.x, b.path.y);
                    runDist = du < 50 ? 0 : du < 100 ? 1 : du < 200 ? 2 : 3;
                }
                runEsc = 0;
                runSplit = -1;
                if (kind == T_SMALL && age <= 10 && frame - lastSplit <= 12)
                    runSplit = lastSplitDist < 40 ? 0 : lastSplitDist < 80 ? 1 : 2;
                runFresh = kind == T_SMALL && age <= 10;
                const double sp = std::sqrt(static_cast<double>(g.ship.vx) * g.ship.vx +
                                            static_cast<double>(g.ship.vy) * g.ship.vy) /
                                  256.0;
                runSpeed = sp < 8 ? 0 : sp < 20 ? 1 : 2;
                int th = 0;
                for (int k = 0; k < 30; k++) th += (recentKeys[(frame - k) & 31] & KEYBIT_THRUST) ? 1 : 0;
                runThrust = th == 0 ? 0 : th <= 10 ? 1 : 2;
            }
            runKind = kind;
            if (d.escape == ace::Escape::Thrust) runEsc++;
        }
        if (g.ship.state == sim::ShipState::Alive && loop.world.ship.visible) {
            t.alive++;
            if (loop.world.heading.latency != keyDelay + 1) t.latencyWrong++;
            if (loop.world.heading.now != g.ship.dir) t.headingWrong++;
            if (ace::headingSet(loop.world).count() != 1) t.headingLoose++;
            const ace::ShipModel& m = loop.world.ship.model;
            if (m.vx != g.ship.vx || m.vy != g.ship.vy) t.modelWrong++;
        }
        if (d.fire) t.presses++;

        const Phase ph = phaseOf(g, left);
        if (gapsOn) measureGaps(loop, ph);
        watch.loop_keys = keys;
        watch.update(g, d, loop.planner, static_cast<int32_t>(frame), left, ph != AWAY, endTally);
        PhaseTally& pt = t.phase[ph];
        pt.frames[inFlight]++;
        if (ph != AWAY) t.escapes[static_cast<int>(d.escape)]++;
        if (d.escape == ace::Escape::Hyperspace && d.fire) t.jumpShots++;
        // The next wave is due but a saucer (or its explosion) keeps it off the field.
        // The last hits: frames with nothing left to aim at (every rock doomed or out of
        // reach), and frames turning toward a target.
        if (ph == WAVE_END && d.escape == ace::Escape::None) {
            if (!d.aimed) {
                t.endNoAim++;
                int unknown = 0, free = 0, splitting = 0;
                double freeDist = 0.0, freeSpread = 0.0;
                for (int i = 0; i < loop.planner.bodyCount; i++) {
                    const ace::Body& b = loop.planner.bodies[i];
                    if (b.kind != ace::BODY_ROCK && b.kind != ace::BODY_SAUCER) continue;
                    if (!b.known)
                        unknown++;
                    else if (b.doomedAt == ace::NEVER) {
                        free++;
                        freeDist += duTo(g, b.path.x, b.path.y);
                        freeSpread += b.spread + b.vSpread * 30;
                    } else if (b.kind == ace::BODY_ROCK && b.size != ace::ROCK_SMALL)
                        splitting++;
                }
                if (unknown > 0)
                    t.endUnknown++;
                else if (free > 0) {
                    t.endOutOfReach++;
                    t.oorDist += freeDist / free;
                    t.oorSpread += freeSpread / free;
                } else if (splitting > 0)
                    t.endSplitting++;
                if (inFlight == 0) t.endNoAimEmpty++;
            } else if (d.targetDir != d.heading)
                t.endTurning++;
            else
                t.endAimed++;
        }
        if (g.waveTimer == 0 && (g.saucer.kind != sim::SAUCER_NONE || g.saucer.explodeTimer != 0)) t.saucerHold++;
        const bool saucerNow = g.saucer.kind != sim::SAUCER_NONE && g.saucer.explodeTimer == 0;
        if (saucerNow && !saucerBefore) {
            t.saucersCome++;
            saucerCame = frame;
            saucerKnown = saucerShot = -1;
            saucerShotCount = 0;
            {
                const int32_t ex = g.ship.x < 4096 ? g.ship.x : 8192 - g.ship.x;
                edgeBucket = ex < 1000 ? 0 : ex < 2500 ? 1 : 2;
                t.sByEdge[edgeBucket]++;
            }
            waveSaucer = true;
            waveSaucers++;
            t.sWaveAt += static_cast<double>(frame - waveBegan);
            t.sLeftAt += left;
            t.sComeHist[left == 0 ? 0 : left <= 3 ? 1 : left <= 6 ? 2 : left <= 10 ? 3 : left <= 20 ? 4 : 5]++;
        }
        if (saucerNow) {
            int sh = 0;
            for (const sim::Shot& s : g.saucerShots) sh += s.active ? 1 : 0;
            if (sh > saucerShotsBefore) {
                t.sShots += sh - saucerShotsBefore;
                const double sp = std::sqrt(static_cast<double>(g.ship.vx) * g.ship.vx +
                                            static_cast<double>(g.ship.vy) * g.ship.vy) /
                                  256.0;
                lastShotOrd = saucerShotCount < 2 ? saucerShotCount : 2;
                lastShotSpeed = sp < 4 ? 0 : sp < 12 ? 1 : sp < 24 ? 2 : 3;
                const double du = duTo(g, g.saucer.x, g.saucer.y);
                lastShotRange = du < 200 ? 0 : du < 400 ? 1 : 2;
                saucerShotCount++;
                t.sShotBy[lastShotOrd][lastShotSpeed]++;
                t.sShotRange[lastShotRange]++;
            }
            saucerShotsBefore = sh;
            const ace::Planner& pl = loop.planner;
            if (saucerKnown < 0 && pl.bodyCount > 0 && pl.bodies[0].kind == ace::BODY_SAUCER &&
                pl.bodies[0].known) {
                saucerKnown = frame;
                t.sKnownAt += static_cast<double>(frame - saucerCame);
                t.sKnown++;
            }
            if (d.aimed && d.target >= 0 && pl.bodies[d.target].kind == ace::BODY_SAUCER) t.sTargeted++;
            if (d.fire && d.fireBody >= 0 && pl.bodies[d.fireBody].kind == ace::BODY_SAUCER) {
                t.sFired++;
                if (saucerShot < 0) {
                    saucerShot = frame;
                    t.sFirstShotAt += static_cast<double>(frame - saucerCame);
                    t.sShotAt++;
                }
            }
        } else {
            saucerShotsBefore = 0;
        }
        if (!saucerNow && saucerBefore && g.saucer.explodeTimer == 0) t.saucersLeft++;
        const uint32_t saucerHits = g.stats.hits[sim::HIT_SAUCER_LARGE] + g.stats.hits[sim::HIT_SAUCER_SMALL];
        if (!saucerNow && saucerBefore) {
            t.sLifeByEdge[edgeBucket] += static_cast<double>(frame - saucerCame);
            if (saucerHits != saucerHitsBefore) t.sDownByEdge[edgeBucket]++;
            t.sEnds++;
            t.sLeftEnd += left;
        }
        if (!saucerNow && saucerBefore && g.saucer.explodeTimer != 0 && saucerHits == saucerHitsBefore)
            t.saucersOnRocks++;
        if (saucerNow) t.saucerFrames++;
        saucerBefore = saucerNow;
        saucerHitsBefore = saucerHits;
        if (keys & (KEYBIT_TURN_LEFT | KEYBIT_TURN_RIGHT)) pt.turn++;
        if (keys & KEYBIT_THRUST) pt.thrust++;
        const double svx = g.ship.vx / 256.0, svy = g.ship.vy / 256.0;
        pt.speed += std::sqrt(svx * svx + svy * svy);
        if (ph != AWAY && !(keys & KEYBIT_FIRE) && inFlight < ace::SHIP_SHOTS && !g.ship.fireHeld) pt.idle++;
        // A hit shows in the frame after it: it counts for the phase it was made in.
        t.phase[before].hits += hits - hitsBefore;
        hitsBefore = hits;
        before = ph;
        if (ph == WAVE_DENSE) {
            const int turnLeft = d.aimed ? std::abs(static_cast<int8_t>(d.targetDir - d.heading)) / 3 : -1;
            if (d.fire) {
                const int32_t f = d.fireHitAt - loop.world.heading.latency;
                if (d.fireBody < 0)
                    t.dCloud++;
                else
                    t.dFlight[d.fireBody == d.target ? 0 : 1][f <= 10   ? 0
                                                              : f <= 20 ? 1
                                                              : f <= 30 ? 2
                                                              : f <= 45 ? 3
                                                                        : 4]++;
            }
            if (d.fire)
                t.dFire++;
            else if (d.escape != ace::Escape::None && d.escape != ace::Escape::Shoot)
                t.dEscape++;
            else if (inFlight >= ace::SHIP_SHOTS)
                (turnLeft < 0 ? t.dFullNone : turnLeft == 0 ? t.dFullAimed : t.dFullTurn)++;
            else if (g.ship.fireHeld)
                t.dHeld++;
            else if (turnLeft < 0)
                t.dFreeNone++;
            else if (turnLeft == 0)
                t.dFreeAimed++;
            else {
                t.dFreeTurn[turnLeft <= 2 ? 0 : turnLeft <= 5 ? 1 : turnLeft <= 10 ? 2 : 3]++;
                t.dFreeWait += d.targetFireAt - loop.world.heading.latency - turnLeft;
                t.dFreeFlight += d.targetHitAt - d.targetFireAt;
                t.dFreeTurnSum += turnLeft;
            }
        }
        double nearest, fourth;
        if (ph == WAVE_DENSE && nearRocks(g, nearest, fourth)) {
            t.nearest += nearest;
            t.fourth += fourth;
            t.dense++;
        }
        if (d.fire) {
            pt.fired++;
            const double a = static_cast<double>(d.heading) * RADIANS_PER_DIR;
            pt.push += svx * std::cos(a) + svy * std::sin(a);
            pt.flight += static_cast<double>(d.fireHitAt - loop.world.heading.latency);
            if (d.fireBody >= 0) {
                const ace::Path there = ace::advance(loop.planner.bodies[d.fireBody].path, d.fireHitAt);
                pt.range += duTo(g, there.x, there.y);
            } else {
                t.cloudShots++;
            }
        }
    }
    const sim::Game& g = session.game();
    for (int i = 0; i < sim::LOSS_CAUSES; i++) t.lost[i] += g.stats.shipsLost[i];
    t.score += g.score;
    t.saucers += g.stats.hits[sim::HIT_SAUCER_LARGE] + g.stats.hits[sim::HIT_SAUCER_SMALL];
    t.shotsMade += g.stats.shotsFired;
    for (int k = 0; k < sim::HIT_KINDS; k++) t.hitKinds[k] += g.stats.hits[k];
    t.games++;
}

void report(const Tally& t) {
    const double n = t.games;
    std::printf(
        "games %.0f, score %.0f a game, saucers shot down %.2f of %.2f come (%.2f left unhurt, %.2f met a rock), "
        "%.1f frames each on the field\n",
        n, t.score / n, t.saucers / n, t.saucersCome / n, t.saucersLeft / n, t.saucersOnRocks / n,
        t.saucerFrames / (t.saucersCome > 0 ? t.saucersCome : 1));
    std::printf("lost a game: rock %.2f saucer %.2f saucer shot %.2f own shot %.2f hyperspace %.2f\n",
                t.lost[0] / n, t.lost[1] / n, t.lost[2] / n, t.lost[3] / n, t.lost[4] / n);
    std::printf(
        "escape frames a game: shoot %.1f thrust %.1f hyperspace %.1f unavoidable %.1f; shots in the frame of a "
        "jump "
        "%.2f\n",
        t.escapes[1] / n, t.escapes[2] / n, t.escapes[3] / n, t.escapes[4] / n, t.jumpShots / n);
    std::printf(
        "jumps a game by the threat escaped: by rocks on the field | by its collision ahead at the run's start\n");
    for (int k = 0; k < THREAT_KINDS; k++) {
        std::printf("  %-12s", THREAT_NAMES[k]);
        for (int b = 0; b < N_BUCKETS; b++) std::printf(" %s %.2f", N_NAMES[b], t.jumps[k][b] / n);
        std::printf(" |");
        for (int b = 0; b < LEAD_BUCKETS; b++) std::printf(" %s %.2f", LEAD_NAMES[b], t.jumpLead[k][b] / n);
        std::printf("\n");
    }
    std::printf("lost in hyperspace a game by rocks on the field:");
    for (int b = 0; b < N_BUCKETS; b++) std::printf(" %s %.2f", N_NAMES[b], t.jumpDeaths[b] / n);
    std::printf("; lost to rocks within %d frames of coming back: %.2f\n", BACK_FRAMES, t.rockLossBack / n);
    std::printf("  lost to rocks at 0, 1, 2, 3 frames alive: %.2f %.2f %.2f %.2f\n", t.lossBackAt[0] / n,
                t.lossBackAt[1] / n, t.lossBackAt[2] / n, t.lossBackAt[3] / n);
    std::printf(
        "small-rock jumps %.2f a game: threat's age <=10 %.2f 11..40 %.2f >40 %.2f; speed <8 %.2f 8..20 %.2f "
        ">=20 %.2f; thrust in the 30 frames before 0 %.2f 1..10 %.2f >10 %.2f; run %.1f frames\n",
        t.sjN / n, t.sjAge[0] / n, t.sjAge[1] / n, t.sjAge[2] / n, t.sjSpeed[0] / n, t.sjSpeed[1] / n,
        t.sjSpeed[2] / n, t.sjThrust[0] / n, t.sjThrust[1] / n, t.sjThrust[2] / n,
        t.sjRun / (t.sjN > 0 ? t.sjN : 1));
    std::printf(
        "  by the threat's distance at the run's start <50 %.2f 50..100 %.2f 100..200 %.2f >=200 %.2f; runs with a "
        "thrust escape %.2f (%.1f frames each); fresh threats %.2f, of which within 12 frames of an own split "
        "%.2f (split <40 du %.2f, 40..80 %.2f, >=80 %.2f)\n",
        t.sjDist[0] / n, t.sjDist[1] / n, t.sjDist[2] / n, t.sjDist[3] / n, t.sjEscRuns / n,
        t.sjEsc / (t.sjEscRuns > 0 ? t.sjEscRuns : 1), t.sjFresh / n, t.sjSplitOwn / n, t.sjSplitDist[0] / n,
        t.sjSplitDist[1] / n, t.sjSplitDist[2] / n);
    std::printf(
        "jumps in a wave's first 100 frames %.2f a game: large %.2f medium %.2f small %.2f saucer %.2f saucer shot "
        "%.2f; speed at the run's start <8 %.2f 8..20 %.2f >=20 %.2f; ship from its waiting place at the wave's "
        "start <30 %.2f 30..100 %.2f >=100 %.2f du\n",
        t.wjN / n, t.wjKind[0] / n, t.wjKind[1] / n, t.wjKind[2] / n, t.wjKind[3] / n, t.wjKind[4] / n,
        t.wjSpeed[0] / n, t.wjSpeed[1] / n, t.wjSpeed[2] / n, t.wjHome[0] / n, t.wjHome[1] / n, t.wjHome[2] / n);
    std::printf("returns from hyperspace %.2f a game, %.1f frames to the first shot; respawns %.2f, %.1f frames\n",
                t.backN[0] / n, t.backToFire[0] / (t.backN[0] > 0 ? t.backN[0] : 1), t.backN[1] / n,
                t.backToFire[1] / (t.backN[1] > 0 ? t.backN[1] : 1));
    for (int k = 0; k < 2; k++)
        std::printf(
            "  %s, frames before the first shot: ship unseen %.1f escape %.1f slots full %.1f no target %.1f "
            "turning %.1f aimed %.1f\n",
            k == 0 ? "hyperspace" : "respawn", t.bkInvisible[k] / n, t.bkEscape[k] / n, t.bkFull[k] / n,
            t.bkNoAim[k] / n, t.bkTurning[k] / n, t.bkAimed[k] / n);
    std::printf(
        "saucer-shot jumps by rocks on the field 0 %.2f 1..2 %.2f 3..4 %.2f >4 %.2f; by hits left 0 %.2f 1..3 %.2f "
        "4..6 %.2f >6 %.2f\n",
        t.ssjRocks[0] / n, t.ssjRocks[1] / n, t.ssjRocks[2] / n, t.ssjRocks[3] / n, t.ssjLeft[0] / n,
        t.ssjLeft[1] / n, t.ssjLeft[2] / n, t.ssjLeft[3] / n);
    std::printf("shots into fragments to come: %.1f a game\n", t.cloudShots / n);
    std::printf("last hits, frames a game: nothing to aim at %.1f, turning to a target %.1f, aimed %.1f\n",
                t.endNoAim / n, t.endTurning / n, t.endAimed / n);
    std::printf("  of which a target's velocity unknown %.1f, out of reach %.1f, no shot in flight %.1f\n",
                t.endUnknown / n, t.endOutOfReach / n, t.endNoAimEmpty / n);
    std::printf("  out of reach: %.1f du away, doubt %.1f iu at 30 frames; all doomed, some splitting %.1f\n",
                t.oorDist / t.endOutOfReach, t.oorSpread / t.endOutOfReach, t.endSplitting / n);
    std::printf("frames the next wave waits for a saucer: %.1f a game\n", t.saucerHold / n);
    std::printf(
        "saucer: comes %.1f frames into its wave with %.1f hits left (by hits left 0 %.2f, 1..3 %.2f, 4..6 %.2f, "
        "7..10 %.2f, 11..20 %.2f, >20 %.2f a game), ends with %.1f left; known %.1f frames after it comes, "
        "first shot at it %.1f; %.2f shots at it, %.1f frames its target, %.2f saucer shots, a saucer; "
        "waves with no saucer %.2f of %.2f a game\n",
        t.sWaveAt / t.saucersCome, t.sLeftAt / t.saucersCome, t.sComeHist[0] / n, t.sComeHist[1] / n,
        t.sComeHist[2] / n, t.sComeHist[3] / n, t.sComeHist[4] / n, t.sComeHist[5] / n, t.sLeftEnd / t.sEnds,
        t.sKnownAt / t.sKnown, t.sFirstShotAt / t.sShotAt, t.sFired / t.saucersCome, t.sTargeted / t.saucersCome,
        t.sShots / t.saucersCome, t.wavesNoSaucer / n, t.waves / n);
    std::printf(
        "saucers by the ship's distance from their line <125, 125..312, >=312 du: come, frames, shot down:");
    for (int k = 0; k < 3; k++)
        std::printf(" %.2f %.1f %.2f;", t.sByEdge[k] / n, t.sLifeByEdge[k] / (t.sByEdge[k] > 0 ? t.sByEdge[k] : 1),
                    t.sDownByEdge[k] / n);
    std::printf("\n");
    std::printf(
        "saucer shots (jumps from them) a game, by order and the ship's speed <4, 4..12, 12..24, >=24 iu:\n");
    for (int o = 0; o < 3; o++) {
        std::printf("  %s:", o == 0 ? "first" : o == 1 ? "second" : "later");
        for (int k = 0; k < 4; k++) std::printf(" %.2f (%.2f)", t.sShotBy[o][k] / n, t.sJumpBy[o][k] / n);
        std::printf("\n");
    }
    std::printf("  by range <200, 200..400, >=400 du: %.2f (%.2f) %.2f (%.2f) %.2f (%.2f)\n", t.sShotRange[0] / n,
                t.sJumpRange[0] / n, t.sShotRange[1] / n, t.sJumpRange[1] / n, t.sShotRange[2] / n,
                t.sJumpRange[2] / n);
    std::printf(
        "  waves with no saucer by the countdown's ticks left at their end: 1..5 %.2f, 6..15 %.2f, 16..30 %.2f, "
        ">30 %.2f; waves 1..4 %.2f; waves with two saucers or more %.2f\n",
        t.noSaucerLeft[0] / n, t.noSaucerLeft[1] / n, t.noSaucerLeft[2] / n, t.noSaucerLeft[3] / n,
        t.noSaucerEarly / n, t.wavesTwoSaucers / n);
    std::printf(
        "latency: of %.0f frames seen alive a game, latency wrong %.1f, heading wrong %.1f, heading "
        "not pinned %.1f; presses %.1f, shots made %.1f a game\n",
        t.alive / n, t.latencyWrong / n, t.headingWrong / n, t.headingLoose / n, t.presses / n, t.shotsMade / n);
    std::printf("presses without a shot a game: button held before %.1f, slots full %.1f, ship away %.1f\n",
                t.noShotHeld / n, t.noShotFull / n, t.noShotAway / n);
    std::printf(
        "ship's velocity model wrong %.1f frames a game; keys acting that could fire at rocks and did "
        "not %.1f frames a game\n",
        t.modelWrong / n, t.fireMissed / n);
    std::printf("hits a game: large %.1f, medium %.1f, small %.1f, large saucer %.2f, small saucer %.2f\n",
                t.hitKinds[sim::HIT_ROCK_LARGE] / n, t.hitKinds[sim::HIT_ROCK_MEDIUM] / n,
                t.hitKinds[sim::HIT_ROCK_SMALL] / n, t.hitKinds[sim::HIT_SAUCER_LARGE] / n,
                t.hitKinds[sim::HIT_SAUCER_SMALL] / n);
    std::printf(
        "a wave from its start: first shot %.1f, first hit %.1f, 30 left %.1f, 6 left %.1f, 3 left %.1f, 1 left "
        "%.1f, none %.1f frames; from its last press to its end %.1f\n",
        t.milestone[0] / t.reached[0], t.milestone[1] / t.reached[1], t.milestone[2] / t.reached[2],
        t.milestone[3] / t.reached[3], t.milestone[4] / t.reached[4], t.milestone[5] / t.reached[5],
        t.milestone[6] / t.reached[6], t.lastFlight / t.lastFlights);
    std::printf("dense phase: nearest rock %.1f du, 4th nearest %.1f du\n", t.nearest / t.dense,
                t.fourth / t.dense);
    std::printf(
        "dense phase frames: fire %.1f escape %.1f | slots full: aimed %.1f turning %.1f no target %.1f | "
        "button held %.1f | slot free: aimed %.1f turning 1..2 %.1f 3..5 %.1f 6..10 %.1f >10 %.1f no target "
        "%.1f\n",
        t.dFire / n, t.dEscape / n, t.dFullAimed / n, t.dFullTurn / n, t.dFullNone / n, t.dHeld / n,
        t.dFreeAimed / n, t.dFreeTurn[0] / n, t.dFreeTurn[1] / n, t.dFreeTurn[2] / n, t.dFreeTurn[3] / n,
        t.dFreeNone / n);
    for (int k = 0; k < 2; k++)
        std::printf("dense shots %s by flight: <=10 %.1f 11..20 %.1f 21..30 %.1f 31..45 %.1f >45 %.1f\n",
                    k == 0 ? "at the target" : "at another body", t.dFlight[k][0] / n, t.dFlight[k][1] / n,
                    t.dFlight[k][2] / n, t.dFlight[k][3] / n, t.dFlight[k][4] / n);
    std::printf("dense shots into fragments to come %.1f\n", t.dCloud / n);
    {
        const double f = t.dFreeTurn[0] + t.dFreeTurn[1] + t.dFreeTurn[2] + t.dFreeTurn[3];
        std::printf("dense, a slot free and turning: turn left %.2f, shot after the turn %.2f, flight %.2f\n",
                    t.dFreeTurnSum / f, t.dFreeWait / f, t.dFreeFlight / f);
    }
    std::printf(
        "\nframes a game by phase and shots in flight, speed (iu/frame); hits, shots, flight (frames), range (du), "
        "push (iu/frame)\n");
    std::printf("%-14s %7s %7s %7s %7s %7s %7s %7s %7s %7s %6s | %6s %6s %6s %6s %6s\n", "phase", "frames", "0",
                "1", "2", "3", "4", "turn", "thrust", "idle", "speed", "hits", "shots", "flight", "range", "push");
    for (int p = 0; p < PHASES; p++) {
        const PhaseTally& pt = t.phase[p];
        double all = 0;
        for (const double f : pt.frames) all += f;
        std::printf("%-14s %7.1f", PHASE_NAMES[p], all / n);
        for (const double f : pt.frames) std::printf(" %7.1f", f / n);
        std::printf(" %7.1f %7.1f %7.1f %6.1f | %6.1f %6.1f", pt.turn / n, pt.thrust / n, pt.idle / n,
                    all > 0 ? pt.speed / all : 0.0, pt.hits / n, pt.fired / n);
        if (pt.fired > 0)
            std::printf(" %6.1f %6.1f %6.1f", pt.flight / pt.fired, pt.range / pt.fired, pt.push / pt.fired);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t seed = 5000;
    int seeds = 1, keyDelay = 0;
    double drop = 0.0;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) {
            std::fprintf(stderr, "usage: ace-breakdown [--seed S] [--seeds N] [--drop P] [--key-delay N]\n");
            return 2;
        }
        if (!std::strcmp(argv[i], "--seed"))
            seed = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        else if (!std::strcmp(argv[i], "--seeds"))
            seeds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--drop"))
            drop = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--key-delay"))
            keyDelay = std::atoi(argv[i + 1]);
        else {
            std::fprintf(stderr, "ace-breakdown: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (seeds < 1) seeds = 1;
    Tally t;
    for (int i = 0; i < seeds; i++) playOne(seed + static_cast<uint32_t>(i), drop, keyDelay, t);
    report(t);
    reportEnd(endTally, t.games);
    reportGaps(t.games);
    return 0;
}

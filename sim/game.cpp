// game.cpp: the rules of one frame, in the arcade's order: start and game-over logic,
// buttons (fire before the turn), saucer timers, movement, the display list, collisions.
#include "sim/game.h"

#include <cmath>

#include "screen/units.h"
#include "sim/display_list.h"

namespace sim {
namespace {

// round(127 * sin(2 pi i / 256)) for the first quadrant; the rest is mirrored.
constexpr int8_t SINE_QUARTER[65] = {
    0,   3,   6,   9,   12,  16,  19,  22,  25,  28,  31,  34,  37,  40,  43,  46,  49,  51,  54,  57,  60,  63,
    65,  68,  71,  73,  76,  78,  81,  83,  85,  88,  90,  92,  94,  96,  98,  100, 102, 104, 106, 107, 109, 111,
    112, 113, 115, 116, 117, 118, 120, 121, 122, 122, 123, 124, 125, 125, 126, 126, 126, 127, 127, 127, 127};

// Collision radii, in halved iu: the target's base plus the moving object's bonus.
constexpr int RADIUS_SMALL = 42;   // small rock, ship, small saucer
constexpr int RADIUS_MEDIUM = 72;  // medium rock, large saucer
constexpr int RADIUS_LARGE = 132;  // large rock
constexpr int BONUS_SHIP = 28;
constexpr int BONUS_SMALL_SAUCER = 19;
constexpr int BONUS_LARGE_SAUCER = 37;

constexpr uint32_t POINTS_ROCK[4] = {0, 100, 50, 20};  // by RockSize
constexpr uint32_t POINTS_LARGE_SAUCER = 200;
constexpr uint32_t POINTS_SMALL_SAUCER = 1000;
constexpr uint32_t EXTRA_SHIP_EVERY = 10000;
constexpr uint32_t SMALL_SAUCERS_ONLY_FROM = 30000;
constexpr uint32_t SHARP_SAUCER_FROM = 35000;

constexpr int WAVE_SIZES[] = {4, 6, 8, 10, 11};
constexpr int MAX_SHOT_SPEED = 111;
constexpr int MAX_SHIP_VELOCITY = 63 * 256 + 255;  // whole part 63, 8.8 fixed point
constexpr int MIN_SHIP_VELOCITY = -64 * 256;
constexpr int ROCK_MIN_SPEED = 6;
constexpr int ROCK_MAX_SPEED = 31;
constexpr int FRAGMENT_NUDGE = 62;  // iu, one fragment in x, the other in y

constexpr int SAUCER_SPEED = 16;
constexpr int SAUCER_VY[4] = {-16, 0, 0, 16};
constexpr int SAUCER_RELOAD_START = 146;  // ticks
constexpr int SAUCER_RELOAD_STEP = 6;
constexpr int SAUCER_RELOAD_MIN = 32;
constexpr int SAUCER_LARGE_WHILE_RELOAD = 128;  // the first three saucers of a game
constexpr int SAUCER_WAVE_COUNTDOWN = 127;      // ticks from a wave's start
constexpr int SAUCER_FIRE_TICKS = 10;
constexpr int SAUCER_QUIET_TICKS = 80;          // no rock hit for this long calls the saucer
constexpr int SAUCER_THRESHOLD_MAX = 10;
constexpr int SAUCER_AIM_QUANTUM = 64;          // iu

// The respawn check compares high bytes (256 iu) of the positions with the centre's.
constexpr int SAFE_LOW = -4;
constexpr int SAFE_HIGH = 3;

int wrapX(int x) { return (x + FIELD_WIDTH_IU) % FIELD_WIDTH_IU; }

int wrapY(int y) {
    if (y >= FIELD_HEIGHT_IU) return y - FIELD_HEIGHT_IU;
    if (y < 0) return y + FIELD_HEIGHT_IU;
    return y;
}

int floorDiv(int v, int d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }
int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Whole iu per frame of an 8.8 velocity, rounded down as the arcade's high byte is.
int wholePart(int16_t v) { return floorDiv(v, 256); }

int rockRadius(uint8_t size) {
    return size == ROCK_LARGE ? RADIUS_LARGE : (size == ROCK_MEDIUM ? RADIUS_MEDIUM : RADIUS_SMALL);
}

int saucerBonus(const Saucer& u) { return u.kind == SAUCER_SMALL ? BONUS_SMALL_SAUCER : BONUS_LARGE_SAUCER; }
int saucerRadius(const Saucer& u) { return u.kind == SAUCER_SMALL ? RADIUS_SMALL : RADIUS_MEDIUM; }

// Magnitude forced into 6..31, the sign kept; zero counts as positive.
int8_t rockSpeed(int v) {
    const int m = clampInt(v < 0 ? -v : v, ROCK_MIN_SPEED, ROCK_MAX_SPEED);
    return static_cast<int8_t>(v < 0 ? -m : m);
}

bool isFreeSlot(const Rock& r) { return r.size == ROCK_NONE && r.explodeTimer == 0; }

int highestFreeRockSlot(const Game& g) {
    for (int i = ROCK_SLOTS - 1; i >= 0; i--)
        if (isFreeSlot(g.rocks[i])) return i;
    return -1;
}

bool saucerOnField(const Game& g) { return g.saucer.kind != SAUCER_NONE || g.saucer.explodeTimer != 0; }

// A shot leaves 1.5 half-vectors ahead of its origin and inherits the origin's velocity.
bool launchShot(Shot* slots, int count, int x, int y, int baseVx, int baseVy, uint8_t dir) {
    for (int i = count - 1; i >= 0; i--) {
        Shot& s = slots[i];
        if (s.active) continue;
        const int hx = floorDiv(cosineOf(dir), 2);
        const int hy = floorDiv(sineOf(dir), 2);
        s.active = 1;
        s.fresh = 1;
        s.timer = SHOT_LIFE_TICKS;
        s.vx = static_cast<int8_t>(clampInt(hx + baseVx, -MAX_SHOT_SPEED, MAX_SHOT_SPEED));
        s.vy = static_cast<int8_t>(clampInt(hy + baseVy, -MAX_SHOT_SPEED, MAX_SHOT_SPEED));
        s.x = wrapX(x + hx + floorDiv(hx, 2));
        s.y = wrapY(y + hy + floorDiv(hy, 2));
        return true;
    }
    return false;
}

void addScore(Game& g, uint32_t points) {
    const uint32_t before = g.score;
    g.score += points;
    if (g.score / EXTRA_SHIP_EVERY != before / EXTRA_SHIP_EVERY) {
        if (g.lives < 255) g.lives++;  // the arcade's counter is one byte
        g.stats.extraShips++;
    }
    if (g.score > g.highScore) g.highScore = g.score;
    g.stats.games.score(g.score);
}

void killShip(Game& g, LossCause cause) {
    Ship& s = g.ship;
    s.state = ShipState::Exploding;
    s.timer = SHIP_EXPLOSION_FRAMES;
    s.vx = s.vy = 0;
    g.lives--;
    g.stats.shipsLost[cause]++;
    if (!g.stats.games.cut()) g.stats.gameShipsLost.back()[cause]++;
}

void breakRock(Game& g, int slot, bool byPlayer) {
    const Rock parent = g.rocks[slot];
    if (byPlayer) {
        addScore(g, POINTS_ROCK[parent.size]);
        g.stats.hits[parent.size == ROCK_LARGE ? HIT_ROCK_LARGE
                                               : (parent.size == ROCK_MEDIUM ? HIT_ROCK_MEDIUM : HIT_ROCK_SMALL)]++;
    }
    g.ticksSinceRockHit = 0;

    // The parent's slot shows shrapnel and stays taken; fragments take the highest free slots.
    Rock& shrapnel = g.rocks[slot];
    shrapnel.size = ROCK_NONE;
    shrapnel.explodeTimer = ROCK_EXPLOSION_FRAMES;
    shrapnel.vx = shrapnel.vy = 0;
    if (parent.size == ROCK_SMALL) return;

    for (int k = 0; k < 2; k++) {
        const int free = highestFreeRockSlot(g);
        if (free < 0) break;
        Rock& f = g.rocks[free];
        f.size = static_cast<uint8_t>(parent.size - 1);
        f.shape = static_cast<uint8_t>(g.rng.next() & 3u);
        f.explodeTimer = 0;
        f.vx = rockSpeed(parent.vx + g.rng.range(-16, 15));
        f.vy = rockSpeed(parent.vy + g.rng.range(-16, 15));
        f.x = parent.x;
        f.y = parent.y;
        const int nudge = g.rng.range(-FRAGMENT_NUDGE, FRAGMENT_NUDGE);
        if (k == 0)
            f.x = wrapX(f.x + nudge);
        else
            f.y = wrapY(f.y + nudge);
    }
}

void destroySaucer(Game& g, bool byPlayer) {
    Saucer& u = g.saucer;
    if (byPlayer) {
        const bool small = u.kind == SAUCER_SMALL;
        addScore(g, small ? POINTS_SMALL_SAUCER : POINTS_LARGE_SAUCER);
        g.stats.hits[small ? HIT_SAUCER_SMALL : HIT_SAUCER_LARGE]++;
    }
    u.kind = SAUCER_NONE;
    u.explodeTimer = ROCK_EXPLOSION_FRAMES;
    u.vx = u.vy = 0;
}

void removeSaucer(Game& g) {
    g.saucer.kind = SAUCER_NONE;
    g.saucer.explodeTimer = 0;
    g.saucerCountdown = g.saucerReload;
}

int8_t waveRockSpeed(server::Rng& rng) {
    int v = rng.range(-16, 15);
    if (v >= 0 && v < ROCK_MIN_SPEED) v = ROCK_MIN_SPEED;
    if (v < 0 && v > -ROCK_MIN_SPEED) v = -ROCK_MIN_SPEED;
    return static_cast<int8_t>(v);
}

void startWave(Game& g) {
    const int n = WAVE_SIZES[g.wave < 4 ? g.wave : 4];
    g.wave++;
    g.saucerThreshold = clampInt(5 + g.wave, 0, SAUCER_THRESHOLD_MAX);
    g.saucerCountdown = SAUCER_WAVE_COUNTDOWN;
    for (int i = 0; i < n; i++) {
        Rock& r = g.rocks[ROCK_SLOTS - 1 - i];
        r.size = ROCK_LARGE;
        r.shape = static_cast<uint8_t>(g.rng.next() & 3u);
        r.explodeTimer = 0;
        r.vx = waveRockSpeed(g.rng);
        r.vy = waveRockSpeed(g.rng);
        // On the left edge at any height, or on the bottom edge anywhere along it.
        if (g.rng.next() & 1u) {
            r.x = g.rng.range(0, 255);
            r.y = g.rng.range(0, FIELD_HEIGHT_IU - 1);
        } else {
            r.x = g.rng.range(0, FIELD_WIDTH_IU - 1);
            r.y = g.rng.range(0, 255);
        }
    }
}

void placeShipAtCentre(Ship& s) {
    s.x = SHIP_START_X;
    s.y = SHIP_START_Y;
    s.vx = s.vy = 0;
}

void newGame(Game& g) {
    for (Rock& r : g.rocks) r = Rock{};
    for (Shot& s : g.shipShots) s = Shot{};
    for (Shot& s : g.saucerShots) s = Shot{};
    g.saucer = Saucer{};
    g.phase = Phase::StartDelay;
    g.phaseTimer = START_DELAY_FRAMES;
    g.score = 0;
    g.lives = g.config.startLives;
    g.wave = 0;
    g.waveTimer = FIRST_WAVE_FRAMES;
    g.saucerReload = SAUCER_RELOAD_START;
    g.saucerCountdown = SAUCER_WAVE_COUNTDOWN;
    g.saucerThreshold = 6;
    g.ticksSinceRockHit = 0;
    // The heading is kept from game to game: only turning writes it.
    g.ship.state = ShipState::Absent;
    g.ship.hyperspaceDeath = 0;
    g.ship.timer = 0;
    placeShipAtCentre(g.ship);
    g.stats.games.start();
    if (!g.stats.games.cut()) g.stats.gameShipsLost.push_back({});
}

void endGame(Game& g) {
    g.ship.state = ShipState::Absent;
    if (g.config.games > 0 && g.stats.games.games() >= static_cast<uint64_t>(g.config.games)) {
        g.phase = Phase::Finished;
    } else {
        g.phase = Phase::GameOver;
        g.phaseTimer = GAME_OVER_FRAMES;
    }
}

bool centreClear(const Game& g) {
    if (saucerOnField(g)) return false;
    const int cx = SHIP_START_X >> 8, cy = SHIP_START_Y >> 8;
    for (const Rock& r : g.rocks) {
        if (isFreeSlot(r)) continue;
        const int dx = (r.x >> 8) - cx, dy = (r.y >> 8) - cy;
        if (dx >= SAFE_LOW && dx <= SAFE_HIGH && dy >= SAFE_LOW && dy <= SAFE_HIGH) return false;
    }
    return true;
}

void enterHyperspace(Game& g) {
    Ship& s = g.ship;
    s.state = ShipState::Hyperspace;
    s.timer = HYPERSPACE_FRAMES;
    s.vx = s.vy = 0;
    const int xHigh = clampInt(static_cast<int>(g.rng.next() & 31u), 3, 28);
    const int yHigh = clampInt(static_cast<int>(g.rng.next() & 31u), 3, 20);
    s.x = (xHigh << 8) | (s.x & 0xFF);
    s.y = (yHigh << 8) | (s.y & 0xFF);
    // The outcome is decided now: more rocks on the field make the jump safer.
    const int r = static_cast<int>(g.rng.next() & 31u);
    s.hyperspaceDeath = r >= 24 && 2 * (r - 24) + 4 >= rockCount(g);
    g.stats.hyperspaceJumps++;
}

int friction(int v) {
    if (v > 0) return v - (2 * (v / 256) + 1);
    if (v < 0) return v + 2 * (-floorDiv(v, 256));
    return v;
}

// Returns, respawns and the turn: turning counts only while the ship is in play.
void updateShip(Game& g, uint8_t keys) {
    Ship& s = g.ship;
    switch (s.state) {
        case ShipState::Hyperspace:
            if (--s.timer <= 0) {
                if (s.hyperspaceDeath)
                    killShip(g, LOST_IN_HYPERSPACE);
                else
                    s.state = ShipState::Alive;
            }
            break;
        case ShipState::Exploding:
            if (--s.timer <= 0) {
                if (g.lives <= 0) {
                    endGame(g);
                } else {
                    s.state = ShipState::Recentre;
                    placeShipAtCentre(s);
                }
            }
            break;
        case ShipState::Recentre:
            s.state = ShipState::Countdown;
            s.timer = RESPAWN_COUNTDOWN_FRAMES;
            removeSaucer(g);
            break;
        case ShipState::Countdown:
            if (--s.timer <= 0) s.state = ShipState::WaitClear;
            break;
        case ShipState::WaitClear:
            if (centreClear(g)) {
                s.state = ShipState::Alive;
                placeShipAtCentre(s);
            }
            break;
        case ShipState::Alive: {
            if (keys & KEYBIT_TURN_LEFT)
                s.dir = static_cast<uint8_t>(s.dir + 3);
            else if (keys & KEYBIT_TURN_RIGHT)
                s.dir = static_cast<uint8_t>(s.dir - 3);
            const bool evenFrame = (g.frameCounter & 1u) == 0;
            if (keys & KEYBIT_THRUST) {
                s.thrusting = 1;
                if (evenFrame) {
                    s.vx = static_cast<int16_t>(
                        clampInt(s.vx + 2 * cosineOf(s.dir), MIN_SHIP_VELOCITY, MAX_SHIP_VELOCITY));
                    s.vy = static_cast<int16_t>(
                        clampInt(s.vy + 2 * sineOf(s.dir), MIN_SHIP_VELOCITY, MAX_SHIP_VELOCITY));
                }
            } else if (evenFrame) {
                s.vx = static_cast<int16_t>(friction(s.vx));
                s.vy = static_cast<int16_t>(friction(s.vy));
            }
            break;
        }
        case ShipState::Absent: break;
    }
}

void spawnSaucer(Game& g) {
    Saucer& u = g.saucer;
    g.saucerReload = clampInt(g.saucerReload - SAUCER_RELOAD_STEP, SAUCER_RELOAD_MIN, SAUCER_RELOAD_START);
    if (g.saucerReload >= SAUCER_LARGE_WHILE_RELOAD)
        u.kind = SAUCER_LARGE;
    else if (g.score >= SMALL_SAUCERS_ONLY_FROM)
        u.kind = SAUCER_SMALL;
    else
        u.kind = static_cast<int>(g.rng.next() & 255u) > g.saucerReload / 2 ? SAUCER_SMALL : SAUCER_LARGE;
    const bool fromLeft = (g.rng.next() & 1u) != 0;
    u.x = fromLeft ? 0 : FIELD_WIDTH_IU - 1;
    u.vx = static_cast<int8_t>(fromLeft ? SAUCER_SPEED : -SAUCER_SPEED);
    u.y = g.rng.range(0, FIELD_HEIGHT_IU - 1);
    u.vy = static_cast<int8_t>(SAUCER_VY[g.rng.next() & 3u]);
    u.explodeTimer = 0;
    u.fireTicks = 1;  // the first shot comes on the first tick
}

// The small saucer aims at where the ship is now, across the edge when that is shorter
// (by flipping the x distance, as crudely as the arcade), with a random error.
uint8_t smallSaucerAim(Game& g) {
    const Saucer& u = g.saucer;
    int dx = g.ship.x - u.x;
    const int dy = g.ship.y - u.y;
    if (dx > FIELD_WIDTH_IU / 2 || dx < -FIELD_WIDTH_IU / 2) dx = -dx;
    const double qx = static_cast<double>(floorDiv(dx, SAUCER_AIM_QUANTUM));
    const double qy = static_cast<double>(floorDiv(dy, SAUCER_AIM_QUANTUM));
    const double length = std::sqrt(qx * qx + qy * qy);
    int dir = 0;
    if (length > 0.0) {
        // The shot inherits the saucer's velocity: aim the half-vector so the sum points home.
        const double ax = 63.0 * qx / length - static_cast<double>(u.vx);
        const double ay = 63.0 * qy / length - static_cast<double>(u.vy);
        const double units = std::atan2(ay, ax) * 128.0 / PI;
        dir = 2 * static_cast<int>(std::lround(units / 2.0));  // 16 directions per octant
    }
    const int error = g.score >= SHARP_SAUCER_FROM ? g.rng.range(-7, 8) : g.rng.range(-16, 15);
    return static_cast<uint8_t>(static_cast<unsigned>(dir + error) & 255u);
}

void saucerFire(Game& g) {
    const Saucer& u = g.saucer;
    const uint8_t dir = u.kind == SAUCER_LARGE ? static_cast<uint8_t>(g.rng.next() & 255u) : smallSaucerAim(g);
    launchShot(g.saucerShots, SAUCER_SHOT_SLOTS, u.x, u.y, u.vx, u.vy, dir);
}

// On tick frames: the saucer's arrival countdown while the ship is in play, and its fire.
void updateSaucerTimers(Game& g) {
    if (g.ticksSinceRockHit < 255) g.ticksSinceRockHit++;
    Saucer& u = g.saucer;
    if (u.kind == SAUCER_NONE) {
        if (u.explodeTimer != 0 || g.ship.state != ShipState::Alive) return;
        if (g.saucerCountdown > 0 && --g.saucerCountdown > 0) return;
        const int n = rockCount(g);
        if (g.ticksSinceRockHit >= SAUCER_QUIET_TICKS || (n > 0 && n < g.saucerThreshold)) spawnSaucer(g);
        return;
    }
    if (u.fireTicks > 0) u.fireTicks--;
    if (u.fireTicks == 0 && g.ship.state == ShipState::Alive) {
        saucerFire(g);
        u.fireTicks = SAUCER_FIRE_TICKS;
    }
}

void moveShots(Shot* slots, int count, bool tick) {
    for (int i = 0; i < count; i++) {
        Shot& s = slots[i];
        if (!s.active) continue;
        if (!s.fresh && tick && --s.timer == 0) {
            s.active = 0;
            continue;
        }
        s.fresh = 0;
        s.x = wrapX(s.x + s.vx);
        s.y = wrapY(s.y + s.vy);
    }
}

void moveObjects(Game& g, bool tick) {
    moveShots(g.shipShots, SHIP_SHOT_SLOTS, tick);
    moveShots(g.saucerShots, SAUCER_SHOT_SLOTS, tick);

    Saucer& u = g.saucer;
    if (u.kind != SAUCER_NONE) {
        if ((g.frameCounter & 127u) == 0) u.vy = static_cast<int8_t>(SAUCER_VY[g.rng.next() & 3u]);
        const int x = u.x + u.vx;
        if (x < 0 || x >= FIELD_WIDTH_IU) {
            removeSaucer(g);  // it leaves at the edge instead of wrapping
        } else {
            u.x = x;
            u.y = wrapY(u.y + u.vy);
        }
    }

    Ship& s = g.ship;
    if (s.state == ShipState::Alive) {
        s.x = wrapX(s.x + wholePart(s.vx));
        s.y = wrapY(s.y + wholePart(s.vy));
    }

    for (Rock& r : g.rocks) {
        if (r.size == ROCK_NONE) continue;
        r.x = wrapX(r.x + r.vx);
        r.y = wrapY(r.y + r.vy);
    }
}

// Shrapnel is shown for its full time, then the slot is freed.
void ageExplosions(Game& g) {
    for (Rock& r : g.rocks)
        if (r.explodeTimer != 0) r.explodeTimer--;
    if (g.saucer.explodeTimer != 0 && --g.saucer.explodeTimer == 0) g.saucerCountdown = g.saucerReload;
}

int rockHitBy(const Game& g, int x, int y, int bonus) {
    for (int i = ROCK_SLOTS - 1; i >= 0; i--) {
        const Rock& r = g.rocks[i];
        if (r.size == ROCK_NONE) continue;
        if (collides(x - r.x, y - r.y, rockRadius(r.size) + bonus)) return i;
    }
    return -1;
}

// A shot against the ship, then the rocks. Only the player's shots score.
void shotAgainstShipAndRocks(Game& g, Shot& shot, bool playerShot) {
    const Ship& s = g.ship;
    if (s.state == ShipState::Alive && collides(shot.x - s.x, shot.y - s.y, RADIUS_SMALL)) {
        shot.active = 0;
        killShip(g, playerShot ? LOST_TO_OWN_SHOT : LOST_TO_SAUCER_SHOT);
        return;
    }
    const int rock = rockHitBy(g, shot.x, shot.y, 0);
    if (rock >= 0) {
        shot.active = 0;
        breakRock(g, rock, playerShot);
    }
}

// Moving objects against targets, each at most once: shots, then the saucer, then the ship.
void collide(Game& g) {
    Saucer& u = g.saucer;
    Ship& s = g.ship;
    for (int i = SHIP_SHOT_SLOTS - 1; i >= 0; i--) {
        Shot& shot = g.shipShots[i];
        if (!shot.active) continue;
        if (u.kind != SAUCER_NONE && collides(shot.x - u.x, shot.y - u.y, saucerRadius(u))) {
            shot.active = 0;
            destroySaucer(g, true);
            continue;
        }
        shotAgainstShipAndRocks(g, shot, true);
    }
    for (int i = SAUCER_SHOT_SLOTS - 1; i >= 0; i--)
        if (g.saucerShots[i].active) shotAgainstShipAndRocks(g, g.saucerShots[i], false);
    if (u.kind != SAUCER_NONE) {
        const int bonus = saucerBonus(u);
        if (s.state == ShipState::Alive && collides(u.x - s.x, u.y - s.y, RADIUS_SMALL + bonus)) {
            destroySaucer(g, true);
            killShip(g, LOST_TO_SAUCER);
        } else {
            const int rock = rockHitBy(g, u.x, u.y, bonus);
            if (rock >= 0) {
                destroySaucer(g, false);
                breakRock(g, rock, false);
            }
        }
    }
    if (s.state == ShipState::Alive) {
        const int rock = rockHitBy(g, s.x, s.y, BONUS_SHIP);
        if (rock >= 0) {
            killShip(g, LOST_TO_ROCK);
            breakRock(g, rock, true);
        }
    }
}

void updateWaves(Game& g) {
    if (g.waveTimer < 0 && rockCount(g) == 0) g.waveTimer = NEXT_WAVE_FRAMES;
    if (g.waveTimer > 0) g.waveTimer--;
    if (g.waveTimer == 0 && !saucerOnField(g)) {
        startWave(g);
        g.waveTimer = -1;
    }
}

}  // namespace

int sineOf(uint8_t dir) {
    const int quadrant = dir >> 6, i = dir & 63;
    switch (quadrant) {
        case 0: return SINE_QUARTER[i];
        case 1: return SINE_QUARTER[64 - i];
        case 2: return -SINE_QUARTER[i];
        default: return -SINE_QUARTER[64 - i];
    }
}

// Halved differences, negative ones in ones' complement as the arcade computes them.
bool collides(int32_t dx, int32_t dy, int r) {
    const int hx = dx >= 0 ? dx >> 1 : (-dx - 1) >> 1;
    const int hy = dy >= 0 ? dy >> 1 : (-dy - 1) >> 1;
    return hx <= r && hy <= r && hx + hy < r + r / 2;
}

int rockCount(const Game& game) {
    int n = 0;
    for (const Rock& r : game.rocks)
        if (!isFreeSlot(r)) n++;
    return n;
}

void startRun(Game& game, const GameConfig& config) {
    game.config = config;
    game.rng.reseed(config.seed);
    game.frameCounter = 0;
    game.highScore = 0;
    game.stats = Stats{};
    game.ship = Ship{};  // heading 0 at power-on
    newGame(game);
}

void stepGame(Game& g, uint8_t keys, uint8_t* vectorRam) {
    if (g.phase == Phase::Finished) return;
    g.frameCounter++;
    g.stats.frames++;
    const bool tick = (g.frameCounter & 3u) == 0;

    // Step 1. Start delay and game over. A game's wave timer starts counting in the frame
    // after the game began, in the first game (begun before the first frame) as in every
    // later one.
    bool gameBegan = false;
    if (g.phase == Phase::StartDelay && --g.phaseTimer <= 0) {
        g.phase = Phase::Playing;
        g.ship.state = ShipState::Alive;
        placeShipAtCentre(g.ship);
    } else if (g.phase == Phase::GameOver && --g.phaseTimer <= 0) {
        newGame(g);
        gameBegan = true;
    }
    if (!gameBegan && (g.phase == Phase::StartDelay || g.phase == Phase::Playing)) updateWaves(g);

    // Step 2. Buttons: the shot leaves with the heading from before this frame's turn.
    const bool fire = (keys & KEYBIT_FIRE) != 0;
    g.ship.thrusting = 0;
    if (g.phase == Phase::Playing) {
        Ship& s = g.ship;
        if (fire && !s.fireHeld && s.state == ShipState::Alive &&
            launchShot(g.shipShots, SHIP_SHOT_SLOTS, s.x, s.y, wholePart(s.vx), wholePart(s.vy), s.dir))
            g.stats.shotsFired++;
        // The frame of the jump is the first of the 48 away.
        if ((keys & KEYBIT_HYPERSPACE) && s.state == ShipState::Alive)
            enterHyperspace(g);
        else
            updateShip(g, keys);
        if (tick && g.phase == Phase::Playing) updateSaucerTimers(g);
    }
    g.ship.fireHeld = fire;

    // Step 3. Move, then draw at the new positions; hit objects show as hit from the next
    // frame on, while the score, written after the collisions, shows the points at once.
    moveObjects(g, tick);
    const int words = vectorRam ? writeObjectList(g, vectorRam) : 0;
    ageExplosions(g);
    if (g.phase == Phase::Playing) collide(g);
    if (vectorRam) finishDisplayList(g, vectorRam, words);
}

}  // namespace sim

// field.h: a game in play on an empty field, for placing objects by hand.
#pragma once

#include "sim/game.h"

namespace simtest {

// A game past its start delay: ship alive at the centre, no rocks, no saucer, and the
// timers that would bring either set far away.
inline sim::Game emptyField(uint32_t seed = 1) {
    sim::Game g;
    sim::GameConfig config;
    config.seed = seed;
    sim::startRun(g, config);
    g.phase = sim::Phase::Playing;
    g.ship.state = sim::ShipState::Alive;
    g.waveTimer = 100000;
    g.saucerCountdown = 100000;
    g.ticksSinceRockHit = 0;
    return g;
}

inline sim::Rock& putRock(sim::Game& g, int slot, uint8_t size, int x, int y, int vx = 6, int vy = 6,
                          int shape = 0) {
    sim::Rock& r = g.rocks[slot];
    r.size = size;
    r.shape = static_cast<uint8_t>(shape);
    r.explodeTimer = 0;
    r.vx = static_cast<int8_t>(vx);
    r.vy = static_cast<int8_t>(vy);
    r.x = x;
    r.y = y;
    return r;
}

inline sim::Shot& putShot(sim::Shot& s, int x, int y, int vx, int vy, int timer = 18) {
    s.active = 1;
    s.fresh = 0;
    s.timer = static_cast<uint8_t>(timer);
    s.vx = static_cast<int8_t>(vx);
    s.vy = static_cast<int8_t>(vy);
    s.x = x;
    s.y = y;
    return s;
}

inline int countRocks(const sim::Game& g, uint8_t size) {
    int n = 0;
    for (const sim::Rock& r : g.rocks) n += r.size == size;
    return n;
}

}  // namespace simtest

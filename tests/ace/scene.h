// scene.h: the ace's frame step fed with display lists drawn as the game draws them.
//
// A Scene holds a game of the simulator's rules and the ace's loop. show() draws the
// game as it stands (the test moves the objects itself); play() lets the game's rules
// make the next frame with the ace's keys, as a lock-step server would.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ace/ace_loop.h"
#include "sim/display_list.h"
#include "sim/game.h"

namespace acetest {

// The ship's centre and the field's, where it starts.
constexpr int32_t CENTRE_X = sim::SHIP_START_X;
constexpr int32_t CENTRE_Y = sim::SHIP_START_Y;

struct Scene {
    sim::Game game;
    FrameDatagram frame{};
    std::unique_ptr<AceLoop> ace = std::make_unique<AceLoop>();  // too large for the stack
    uint8_t frameNo = 0;
    uint8_t sent[4] = {KEYS_NEUTRAL, KEYS_NEUTRAL, KEYS_NEUTRAL, KEYS_NEUTRAL};  // for playLate, oldest first

    // A game in play with the ship at the centre, standing still with heading `dir`, and
    // nothing else: no rocks, no saucer, no wave or saucer due for a long time.
    explicit Scene(uint8_t dir = 0) {
        sim::GameConfig config;
        sim::startRun(game, config);
        game.phase = sim::Phase::Playing;
        game.ship.state = sim::ShipState::Alive;
        game.ship.x = CENTRE_X;
        game.ship.y = CENTRE_Y;
        game.ship.dir = dir;
        game.waveTimer = 1 << 20;
        game.saucerCountdown = 1 << 20;
        resetAceLoop(*ace, false, nullptr);
        beginAceIteration(*ace);
    }

    sim::Rock& rock(int slot, uint8_t size, int32_t x, int32_t y, int vx, int vy, uint8_t shape = 0) {
        sim::Rock& r = game.rocks[slot];
        r = sim::Rock{size, shape, 0, static_cast<int8_t>(vx), static_cast<int8_t>(vy), x, y};
        return r;
    }

    // The game drawn as it stands, through the ace's frame step.
    const KeyDatagram& show() {
        sim::writeDisplayList(game, frame.vectorRam);
        return deliver();
    }

    // One frame of the game's rules with the ace's last keys, then through its step.
    const KeyDatagram& play() {
        sim::stepGame(game, ace->keys.keys, frame.vectorRam);
        return deliver();
    }

    // The rocks, as the game moves them: by their velocity, wrapping at the edges.
    void moveRocks() {
        for (sim::Rock& r : game.rocks) {
            if (r.size == sim::ROCK_NONE) continue;
            r.x = ((r.x + r.vx) % sim::FIELD_WIDTH_IU + sim::FIELD_WIDTH_IU) % sim::FIELD_WIDTH_IU;
            r.y = ((r.y + r.vy) % sim::FIELD_HEIGHT_IU + sim::FIELD_HEIGHT_IU) % sim::FIELD_HEIGHT_IU;
        }
        game.frameCounter++;
    }

    // One frame of the game's rules with the keys the ace sent `delay` frames before its
    // last ones, as a server that applies keys late makes it.
    const KeyDatagram& playLate(int delay) {
        uint8_t acting = ace->keys.keys;
        if (delay > 0) {
            acting = sent[0];
            for (int i = 0; i + 1 < delay; i++) sent[i] = sent[i + 1];
            sent[delay - 1] = ace->keys.keys;
        }
        sim::stepGame(game, acting, frame.vectorRam);
        return deliver();
    }

    const ace::World& world() const { return ace->world; }

private:
    const KeyDatagram& deliver() {
        frame.frameNo = ++frameNo;
        frame.pingEcho = ace->pingCounter;
        playAceFrame(*ace, frame);
        beginAceIteration(*ace);
        return ace->keys;
    }
};

// The ace's rock track for the rock in slot `slot` of the game, by the place the list
// gives it (the game draws its rocks from the highest slot down); nullptr if none.
inline const ace::RockTrack* trackOf(const ace::World& w, const sim::Game& g, int slot) {
    if (g.rocks[slot].size == sim::ROCK_NONE) return nullptr;
    int index = 0;
    for (int k = sim::ROCK_SLOTS - 1; k > slot; k--) index += g.rocks[k].size != sim::ROCK_NONE;
    for (int i = 0; i < w.rockCount; i++)
        if (w.rocks[i].frame == w.frame && w.rocks[i].seen == index) return &w.rocks[i];
    return nullptr;
}

// Whether the track's velocity is known exactly and equals (vx, vy).
inline bool exactly(const ace::RockTrack& t, int vx, int vy) {
    const ace::Estimate e = ace::estimateOf(t.x, t.y);
    return e.x.known && e.y.known && e.x.vSpread == 0 && e.y.vSpread == 0 && e.x.velocity == vx &&
           e.y.velocity == vy;
}

}  // namespace acetest

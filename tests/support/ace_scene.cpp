// ace_scene.cpp: the ace's test scene over the simulator's game, its writer and its rules.
#include "ace_scene.h"

#include <utility>

#include "sim/display_list.h"
#include "sim/game.h"

namespace acetest {

// The scene's constants are the game's: they cannot drift apart.
static_assert(FIELD_WIDTH_IU == sim::FIELD_WIDTH_IU && FIELD_HEIGHT_IU == sim::FIELD_HEIGHT_IU, "field");
static_assert(CENTRE_X == sim::SHIP_START_X && CENTRE_Y == sim::SHIP_START_Y, "ship start");
static_assert(ROCK_SLOTS == sim::ROCK_SLOTS && SHIP_SHOT_SLOTS == sim::SHIP_SHOT_SLOTS &&
                  SAUCER_SHOT_SLOTS == sim::SAUCER_SHOT_SLOTS,
              "slots");
static_assert(SHOT_LIFE_TICKS == sim::SHOT_LIFE_TICKS, "shot life");
// Whether a scene's enumerator has the game's value for the same thing.
template <typename A, typename B>
constexpr bool same(A a, B b) {
    // The two enumerators are of different types, so they are compared through int.
    return static_cast<int>(a) == static_cast<int>(b);
}
// rockAt() and placeRock() pass sizes across as plain numbers, so equal values are what makes them
// mean the same rock.
static_assert(same(ROCK_NONE, sim::ROCK_NONE) && same(ROCK_SMALL, sim::ROCK_SMALL) &&
                  same(ROCK_MEDIUM, sim::ROCK_MEDIUM) && same(ROCK_LARGE, sim::ROCK_LARGE),
              "rock sizes");
static_assert(same(SAUCER_NONE, sim::SAUCER_NONE) && same(SAUCER_LARGE, sim::SAUCER_LARGE) &&
                  same(SAUCER_SMALL, sim::SAUCER_SMALL),
              "saucer kinds");
// hits() uses a HitKind as an index into the game's counters. The last check also fails the build
// when the game gains a kind that HitKind lacks.
static_assert(same(HitKind::LargeRock, sim::HIT_ROCK_LARGE) && same(HitKind::MediumRock, sim::HIT_ROCK_MEDIUM) &&
                  same(HitKind::SmallRock, sim::HIT_ROCK_SMALL) &&
                  same(HitKind::LargeSaucer, sim::HIT_SAUCER_LARGE) &&
                  same(HitKind::SmallSaucer, sim::HIT_SAUCER_SMALL) &&
                  static_cast<int>(HitKind::SmallSaucer) + 1 == sim::HIT_KINDS,
              "hit kinds");
// ship() casts the game's state straight to ShipState, which relies on these equal values.
static_assert(same(ShipState::Absent, sim::ShipState::Absent) && same(ShipState::Alive, sim::ShipState::Alive) &&
                  same(ShipState::Hyperspace, sim::ShipState::Hyperspace) &&
                  same(ShipState::Exploding, sim::ShipState::Exploding) &&
                  same(ShipState::Recentre, sim::ShipState::Recentre) &&
                  same(ShipState::Countdown, sim::ShipState::Countdown) &&
                  same(ShipState::WaitClear, sim::ShipState::WaitClear),
              "ship states");

// A saucer's fire timer at its longest: no shot of its own within a test's frames.
constexpr uint8_t SAUCER_HOLDS_FIRE = 255;
// Keys the scene can hold back for playLate: the longest delay a test asks for.
constexpr int MAX_KEY_DELAY = 4;

struct Scene::Server {
    sim::Game game;
    FrameDatagram frame{};
    uint8_t frameNo = 0;
    uint8_t sent[MAX_KEY_DELAY] = {KEYS_NEUTRAL, KEYS_NEUTRAL, KEYS_NEUTRAL, KEYS_NEUTRAL};  // oldest first
};

// startRun() comes first because it sets up the whole game; the fields after it then override its
// start. The ace's first iteration is begun here, so play() already has keys to read before any
// frame was delivered.
Scene::Scene(uint8_t dir) : server_(std::make_unique<Server>()), ace_(std::make_unique<AceLoop>()) {
    sim::Game& game = server_->game;
    sim::GameConfig config;
    sim::startRun(game, config);
    game.phase = sim::Phase::Playing;
    game.ship.state = sim::ShipState::Alive;
    game.ship.x = CENTRE_X;
    game.ship.y = CENTRE_Y;
    game.ship.dir = dir;
    game.waveTimer = 1 << 20;
    game.saucerCountdown = 1 << 20;
    resetAceLoop(*ace_, false, nullptr);
    beginAceIteration(*ace_);
}

// Defined here, where Server is complete: unique_ptr cannot delete the type the header only
// declares.
Scene::~Scene() = default;

// Only the game starts over. The frame number and the keys held back for playLate() run on.
void Scene::restartRun(uint32_t seed) {
    sim::GameConfig config;
    config.seed = seed;
    sim::startRun(server_->game, config);
}

void Scene::placeRock(int slot, uint8_t size, int32_t x, int32_t y, int vx, int vy, uint8_t shape) {
    // Velocities must fit int8_t, -128 to 127, and the slot is not checked.
    server_->game.rocks[slot] = sim::Rock{size, shape, 0, static_cast<int8_t>(vx), static_cast<int8_t>(vy), x, y};
}

void Scene::explode(int slot) {
    sim::Rock& r = server_->game.rocks[slot];
    // The new value is built in full before it is assigned, so r.x and r.y still give the broken
    // rock's place.
    r = sim::Rock{sim::ROCK_NONE, 0, sim::ROCK_EXPLOSION_FRAMES, 0, 0, r.x, r.y};
}

void Scene::ageExplosion(int slot) {
    sim::Rock& r = server_->game.rocks[slot];
    if (r.explodeTimer) r.explodeTimer--;
}

void Scene::removeRock(int slot) {
    sim::Rock& r = server_->game.rocks[slot];
    r.size = sim::ROCK_NONE;
    // Both fields must go: a timer left running would leave shrapnel in the slot.
    r.explodeTimer = 0;
}

// The slot decides the drawing order, so this changes the order of the list while both rocks stay
// where they are.
void Scene::swapRocks(int a, int b) { std::swap(server_->game.rocks[a], server_->game.rocks[b]); }

void Scene::placeShip(int32_t x, int32_t y) {
    sim::Ship& ship = server_->game.ship;
    ship.x = x;
    ship.y = y;
    ship.vx = 0;
    ship.vy = 0;
}

void Scene::placeSaucer(uint8_t kind, int32_t x, int32_t y, int vx, int vy) {
    server_->game.saucer =
        sim::Saucer{kind, 0, SAUCER_HOLDS_FIRE, static_cast<int8_t>(vx), static_cast<int8_t>(vy), x, y};
}

void Scene::steerSaucer(int vx, int vy) {
    sim::Saucer& u = server_->game.saucer;
    u.vx = static_cast<int8_t>(vx);
    u.vy = static_cast<int8_t>(vy);
}

void Scene::moveSaucer() {
    sim::Saucer& u = server_->game.saucer;
    // Not wrapped at the edges, unlike moveRocks().
    u.x += u.vx;
    u.y += u.vy;
}

void Scene::launchSaucerShot(int slot, int32_t x, int32_t y, int vx, int vy) {
    server_->game.saucerShots[slot] =
        sim::Shot{1, SHOT_LIFE_TICKS, 1, static_cast<int8_t>(vx), static_cast<int8_t>(vy), x, y};
}

const KeyDatagram& Scene::show() {
    drawList();
    return deliver();
}

const KeyDatagram& Scene::play() {
    // The step writes its display list straight into the frame that deliver() then hands to the
    // ace.
    sim::stepGame(server_->game, ace_->keys.keys, server_->frame.vectorRam);
    return deliver();
}

// `delay` runs up to MAX_KEY_DELAY and should stay the same through a scene, since only the first
// `delay` entries are in use. With delay 2 and keys A, B, C on successive calls, the game gets
// neutral, neutral, A. Zero acts as play() does.
const KeyDatagram& Scene::playLate(int delay) {
    uint8_t acting = ace_->keys.keys;
    if (delay > 0) {
        uint8_t* sent = server_->sent;
        acting = sent[0];
        for (int i = 0; i + 1 < delay; i++) sent[i] = sent[i + 1];
        sent[delay - 1] = ace_->keys.keys;
    }
    sim::stepGame(server_->game, acting, server_->frame.vectorRam);
    return deliver();
}

void Scene::moveRocks() {
    sim::Game& game = server_->game;
    for (sim::Rock& r : game.rocks) {
        if (r.size == sim::ROCK_NONE) continue;
        // In C++ the remainder of a negative number is negative, hence the second step: x 3 with
        // velocity -5 gives -2, then 8190.
        r.x = ((r.x + r.vx) % sim::FIELD_WIDTH_IU + sim::FIELD_WIDTH_IU) % sim::FIELD_WIDTH_IU;
        r.y = ((r.y + r.vy) % sim::FIELD_HEIGHT_IU + sim::FIELD_HEIGHT_IU) % sim::FIELD_HEIGHT_IU;
    }
    // No game step runs here, so the frame counter is advanced by hand.
    game.frameCounter++;
}

const uint8_t* Scene::drawList() {
    // Shares the buffer of the delivered frames, so the next draw or step overwrites what the
    // caller was given.
    sim::writeDisplayList(server_->game, server_->frame.vectorRam);
    return server_->frame.vectorRam;
}

Rock Scene::rockAt(int slot) const {
    const sim::Rock& r = server_->game.rocks[slot];
    return Rock{r.size, r.vx, r.vy, r.x, r.y};
}

int Scene::rocksLeft() const { return sim::rockCount(server_->game); }

Ship Scene::ship() const {
    const sim::Ship& s = server_->game.ship;
    return Ship{static_cast<ShipState>(s.state), s.dir, s.thrusting != 0, s.vx, s.vy, s.x, s.y};
}

Saucer Scene::saucer() const {
    const sim::Saucer& u = server_->game.saucer;
    return Saucer{u.kind, u.vx, u.vy, u.x, u.y};
}

static Shot shotOf(const sim::Shot& s) { return Shot{s.active != 0, s.x, s.y}; }

Shot Scene::shipShot(int slot) const { return shotOf(server_->game.shipShots[slot]); }

Shot Scene::saucerShot(int slot) const { return shotOf(server_->game.saucerShots[slot]); }

uint32_t Scene::hits(HitKind kind) const { return server_->game.stats.hits[static_cast<int>(kind)]; }

uint32_t Scene::shotsFired() const { return server_->game.stats.shotsFired; }

uint32_t Scene::shipsLostToSaucerShots() const { return server_->game.stats.shipsLost[sim::LOST_TO_SAUCER_SHOT]; }

const ace::RockTrack* Scene::trackOf(int slot) const {
    const sim::Game& g = server_->game;
    if (g.rocks[slot].size == sim::ROCK_NONE) return nullptr;
    int index = 0;
    // Rocks are listed from the highest slot down, so a rock's place is the number of rocks in
    // higher slots; shrapnel does not count. With rocks in slots 26, 20 and 5, slot 5 has place 2.
    for (int k = sim::ROCK_SLOTS - 1; k > slot; k--) index += g.rocks[k].size != sim::ROCK_NONE;
    const ace::World& w = ace_->world;
    // Only tracks seen in the ace's latest frame qualify. The slots must still be as they were
    // drawn then, or the place points at another rock.
    for (int i = 0; i < w.rockCount; i++)
        if (w.rocks[i].frame == w.frame && w.rocks[i].seen == index) return &w.rocks[i];
    return nullptr;
}

// The caller has filled the vector RAM already. The first frame is number 1, and 255 is followed
// by 0. The ping is echoed before the ace plays the frame, as the answer to its last keys. The
// returned reference is to the ace's own datagram, which the next frame changes.
const KeyDatagram& Scene::deliver() {
    FrameDatagram& frame = server_->frame;
    frame.frameNo = ++server_->frameNo;
    frame.pingEcho = ace_->pingCounter;
    playAceFrame(*ace_, frame);
    beginAceIteration(*ace_);
    return ace_->keys;
}

bool exactly(const ace::RockTrack& t, int vx, int vy) {
    // A spread of 0 on an axis leaves a single possible velocity there.
    const ace::Estimate e = ace::estimateOf(t.x, t.y);
    return e.x.known && e.y.known && e.x.vSpread == 0 && e.y.vSpread == 0 && e.x.velocity == vx &&
           e.y.velocity == vy;
}

}  // namespace acetest

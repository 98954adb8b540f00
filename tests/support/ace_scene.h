// ace_scene.h: a game server in a box for the ace's tests.
//
// A Scene keeps a game of the arcade's rules beside the ace's loop. show() draws the game
// as it stands (the test moves the objects itself); play() lets the game's rules make the
// next frame with the ace's keys, as a lock-step server would. The test sets the game up
// and reads it back through the plain values and constants below; the game itself stays
// inside ace_scene.cpp, so that the ace's tests see it only as a server would show it.
#pragma once

#include <cstdint>
#include <memory>

#include "ace/ace_loop.h"

namespace acetest {

// The field in the game's internal units (iu, 8 to one screen unit); x and y wrap.
constexpr int32_t FIELD_WIDTH_IU = 8192;
constexpr int32_t FIELD_HEIGHT_IU = 6144;
// Where the ship starts, near the field's centre.
constexpr int32_t CENTRE_X = 0x1060;
constexpr int32_t CENTRE_Y = 0x0C60;
// The game's object slots. Rocks are drawn from the highest slot down.
constexpr int ROCK_SLOTS = 27;
constexpr int SHIP_SHOT_SLOTS = 4;
constexpr int SAUCER_SHOT_SLOTS = 2;
// A shot's life when fired, in ticks (one tick every fourth frame).
constexpr int SHOT_LIFE_TICKS = 18;

enum RockSize : uint8_t { ROCK_NONE = 0, ROCK_SMALL = 1, ROCK_MEDIUM = 2, ROCK_LARGE = 3 };
enum SaucerKind : uint8_t { SAUCER_NONE = 0, SAUCER_LARGE = 1, SAUCER_SMALL = 2 };
// What the ship's shots have hit, counted apart.
enum class HitKind : uint8_t { LargeRock, MediumRock, SmallRock, LargeSaucer, SmallSaucer };
enum class ShipState : uint8_t { Absent, Alive, Hyperspace, Exploding, Recentre, Countdown, WaitClear };

// A rock slot: ROCK_NONE when empty or showing shrapnel. Velocities in iu per frame.
struct Rock {
    uint8_t size;
    int vx, vy;
    int32_t x, y;
};

struct Shot {
    bool active;
    int32_t x, y;
};

struct Saucer {
    uint8_t kind;  // SAUCER_NONE when absent or exploding
    int vx, vy;    // iu per frame
    int32_t x, y;
};

struct Ship {
    ShipState state;
    uint8_t dir;      // 256 per turn, 0 = right, counter-clockwise
    bool thrusting;   // thrust held in the last frame
    int32_t vx, vy;   // 8.8 fixed point iu per frame
    int32_t x, y;
};

class Scene {
public:
    // A game in play with the ship at the centre, standing still with heading `dir`, and
    // nothing else: no rocks, no saucer, no wave or saucer due for a long time.
    explicit Scene(uint8_t dir = 0);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The game begun afresh with `seed`, as a server starts a run: its start delay, its
    // waves and saucers. The ace plays on without a reset.
    void restartRun(uint32_t seed);

    // Setting the game up.
    void placeRock(int slot, uint8_t size, int32_t x, int32_t y, int vx, int vy, uint8_t shape = 0);
    // The rock in `slot` broken, as the game breaks it: shrapnel where it was, for as many
    // frames as the game shows it; ageExplosion counts one of them off.
    void explode(int slot);
    void ageExplosion(int slot);
    // The slot emptied, with no shrapnel, as if its rock had never been.
    void removeRock(int slot);
    void swapRocks(int a, int b);
    // The ship moved to (x, y), standing still, its heading kept.
    void placeShip(int32_t x, int32_t y);
    // A saucer that holds its fire for as long as the game's fire timer can count: the
    // test launches its shots itself.
    void placeSaucer(uint8_t kind, int32_t x, int32_t y, int vx, int vy);
    void steerSaucer(int vx, int vy);
    // The saucer moved one frame by its velocity, for scenes drawn with show().
    void moveSaucer();
    // A saucer shot just launched: its whole life ahead, not aged in its first frame.
    void launchSaucerShot(int slot, int32_t x, int32_t y, int vx, int vy);

    // The game drawn as it stands, through the ace's frame step.
    const KeyDatagram& show();
    // One frame of the game's rules with the ace's last keys, then through its step.
    const KeyDatagram& play();
    // One frame of the game's rules with the keys the ace sent `delay` frames before its
    // last ones, as a server that applies keys late makes it.
    const KeyDatagram& playLate(int delay);
    // The rocks, as the game moves them: by their velocity, wrapping at the edges.
    void moveRocks();
    // The display list of the game as it stands (VECTOR_RAM_BYTES), not shown to the ace.
    const uint8_t* drawList();

    // What the game holds.
    Rock rockAt(int slot) const;
    int rocksLeft() const;  // rocks and shrapnel, as the game counts them for its waves
    Ship ship() const;
    Saucer saucer() const;
    Shot shipShot(int slot) const;
    Shot saucerShot(int slot) const;
    uint32_t hits(HitKind kind) const;
    uint32_t shotsFired() const;
    uint32_t shipsLostToSaucerShots() const;

    // The ace's loop, and its belief.
    AceLoop& ace() { return *ace_; }
    const ace::World& world() const { return ace_->world; }
    // The ace's rock track for the rock in slot `slot`, by the place the list gives it;
    // nullptr if there is none.
    const ace::RockTrack* trackOf(int slot) const;

private:
    struct Server;
    std::unique_ptr<Server> server_;
    std::unique_ptr<AceLoop> ace_;  // too large for the stack
    const KeyDatagram& deliver();
};

// Whether the track's velocity is known exactly and equals (vx, vy).
bool exactly(const ace::RockTrack& t, int vx, int vy);

}  // namespace acetest

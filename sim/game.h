// game.h: the arcade game's rules, one frame at a time, without sockets or clocks.
//
//     Game game;
//     startRun(game, config);                  // seed, lives, number of games
//     while (!runFinished(game))
//         stepGame(game, keys, vectorRam);     // one frame: rules, display list, collisions
//
// Positions are in the game's internal units (iu): x 0..8191, y 0..6143, 8 iu to one
// screen unit of the display list. Velocities are iu per frame, the ship's in 8.8 fixed
// point. Object slots follow the arcade's table, so that the display list draws them in
// the arcade's order and list indices behave as the bot expects.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "link/wire.h"
#include "server/random.h"
#include "server/run_result.h"

namespace sim {

constexpr int FIELD_WIDTH_IU = 8192;   // iu; x wraps modulo this
constexpr int FIELD_HEIGHT_IU = 6144;  // iu; y wraps modulo this
constexpr int ROCK_SLOTS = 27;
constexpr int SHIP_SHOT_SLOTS = 4;
constexpr int SAUCER_SHOT_SLOTS = 2;

constexpr int SHIP_START_X = 0x1060;
constexpr int SHIP_START_Y = 0x0C60;

// Frame counts of the arcade's timers.
constexpr int START_DELAY_FRAMES = 128;     // "PLAYER 1" before the ship appears
constexpr int FIRST_WAVE_FRAMES = 127;      // from game start to the first rocks
constexpr int NEXT_WAVE_FRAMES = 127;       // from the last explosion to the next wave
constexpr int GAME_OVER_FRAMES = 128;       // "GAME OVER" before the next game
constexpr int HYPERSPACE_FRAMES = 48;
constexpr int SHIP_EXPLOSION_FRAMES = 192;
constexpr int RESPAWN_COUNTDOWN_FRAMES = 16;
constexpr int ROCK_EXPLOSION_FRAMES = 37;   // also the saucer's
constexpr int SHOT_LIFE_TICKS = 18;         // counted down on every fourth frame

enum RockSize : uint8_t { ROCK_NONE = 0, ROCK_SMALL = 1, ROCK_MEDIUM = 2, ROCK_LARGE = 3 };
enum SaucerKind : uint8_t { SAUCER_NONE = 0, SAUCER_LARGE = 1, SAUCER_SMALL = 2 };

enum class ShipState : uint8_t {
    Absent,      // before the first appearance of a game, and after game over
    Alive,
    Hyperspace,  // away; comes back (or dies) when the timer runs out
    Exploding,
    Recentre,    // one frame between explosion and countdown
    Countdown,   // fixed wait before the centre is checked
    WaitClear,   // appears as soon as the centre is clear
};

enum class Phase : uint8_t { StartDelay, Playing, GameOver, Finished };

enum HitKind { HIT_ROCK_LARGE, HIT_ROCK_MEDIUM, HIT_ROCK_SMALL, HIT_SAUCER_LARGE, HIT_SAUCER_SMALL, HIT_KINDS };
enum LossCause {
    LOST_TO_ROCK,
    LOST_TO_SAUCER,
    LOST_TO_SAUCER_SHOT,
    LOST_TO_OWN_SHOT,
    LOST_IN_HYPERSPACE,
    LOSS_CAUSES
};

struct Rock {
    uint8_t size;          // ROCK_NONE when the slot is empty or shows shrapnel
    uint8_t shape;         // 0..3
    uint8_t explodeTimer;  // frames of shrapnel left; a slot with shrapnel is not free
    int8_t vx, vy;
    int32_t x, y;
};

struct Shot {
    uint8_t active;
    uint8_t timer;  // life in ticks
    uint8_t fresh;  // fired this frame: not aged until the next
    int8_t vx, vy;
    int32_t x, y;
};

struct Saucer {
    uint8_t kind;          // SAUCER_NONE when absent or exploding
    uint8_t explodeTimer;
    uint8_t fireTicks;     // ticks until the next shot
    int8_t vx, vy;
    int32_t x, y;
};

struct Ship {
    ShipState state;
    uint8_t dir;             // 256 per turn, 0 = right, counter-clockwise
    uint8_t hyperspaceDeath; // decided on entry, carried out on return
    uint8_t fireHeld;        // the fire button in the previous frame
    uint8_t thrusting;       // thrust held in this frame (for the flame)
    int16_t vx, vy;          // 8.8 fixed point iu per frame
    int32_t x, y;
    int32_t timer;
};

struct Stats {
    uint64_t frames = 0;
    uint32_t shotsFired = 0;
    uint32_t hits[HIT_KINDS] = {};
    uint32_t shipsLost[LOSS_CAUSES] = {};
    uint32_t hyperspaceJumps = 0;
    uint32_t extraShips = 0;
    server::GameScores games;  // the games begun and their scores
    // Each listed game's losses, beside games.listed(); a game beyond them counts only in shipsLost.
    std::vector<std::array<uint32_t, LOSS_CAUSES>> gameShipsLost;
};

struct GameConfig {
    uint32_t seed = 1;
    int startLives = 3;
    int games = 0;  // games to play; 0: no limit
};

struct Game {
    GameConfig config;
    server::Rng rng;
    Phase phase;
    int32_t phaseTimer;      // frames left of the start delay or of game over
    uint32_t frameCounter;   // counts every frame; tick frames are multiples of 4

    Rock rocks[ROCK_SLOTS];
    Ship ship;
    Saucer saucer;
    Shot shipShots[SHIP_SHOT_SLOTS];
    Shot saucerShots[SAUCER_SHOT_SLOTS];

    uint32_t score;          // whole score; the screen shows it modulo 100000
    uint32_t highScore;
    int32_t lives;           // counts the ship in play; game over at 0
    int32_t wave;            // waves started in this game
    int32_t waveTimer;       // frames until the next wave once the field is empty; -1 idle
    int32_t saucerCountdown; // ticks until the next saucer may come
    int32_t saucerReload;    // countdown after a saucer leaves or dies
    int32_t saucerThreshold; // fewer rocks than this call the saucer regardless
    int32_t ticksSinceRockHit;

    Stats stats;
};

void startRun(Game& game, const GameConfig& config);

// One frame with the buttons of `keys`. When `vectorRam` is given, the frame's display
// list (1024 bytes) is written there at the arcade's point: after moving, before collisions.
void stepGame(Game& game, uint8_t keys, uint8_t* vectorRam);

inline bool runFinished(const Game& game) { return game.phase == Phase::Finished; }

// Rocks and shrapnel on the field: the arcade's asteroid count.
int rockCount(const Game& game);

// The arcade's collision octagon for centre differences dx, dy (iu) and radius r.
bool collides(int32_t dx, int32_t dy, int r);

// The game's 8-bit sine, 127 * sin(2 pi d / 256) rounded; cosine is sine(d + 64).
int sineOf(uint8_t dir);
inline int cosineOf(uint8_t dir) { return sineOf(static_cast<uint8_t>(dir + 64)); }

}  // namespace sim

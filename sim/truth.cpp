// truth.cpp: the true game state per frame as text.
#include "sim/truth.h"

#include "sim/game.h"

namespace sim {
namespace {

// Writes the state of one frame as lines of text, reading the game without changing it.
// writeTruth() goes through ship, saucer, shots and rocks in turn, and the small helpers turn
// numbers and states into what is printed. Write errors are not checked here; Session::finish()
// finds them through the stream's error flag.
double du(int32_t iu) { return static_cast<double>(iu) / 8.0; }
// Only for positions: y has an offset of 128, so 4 gives 128.5. Velocities take du() on both axes,
// since an offset has no place in a difference.
double duY(int32_t iu) { return static_cast<double>(iu) / 8.0 + 128.0; }

const char* shipStateName(ShipState s) {
    switch (s) {
        case ShipState::Absent: return "absent";
        case ShipState::Alive: return "alive";
        case ShipState::Hyperspace: return "hyperspace";
        case ShipState::Exploding: return "exploding";
        case ShipState::Recentre: return "recentre";
        case ShipState::Countdown: return "countdown";
        case ShipState::WaitClear: return "waitclear";
    }
    // Reached only by a value outside the cases above; the line then still has its usual number of
    // words.
    return "?";
}

const char* phaseName(Phase p) {
    switch (p) {
        case Phase::StartDelay: return "start";
        case Phase::Playing: return "playing";
        case Phase::GameOver: return "gameover";
        case Phase::Finished: return "finished";
    }
    return "?";
}

void shotLines(std::FILE* out, const char* owner, const Shot* shots, int count) {
    // Slots run from high to low and empty ones are skipped, but the printed number stays the
    // slot's own: with slots 0 and 2 active the lines read 2, then 0.
    for (int i = count - 1; i >= 0; i--) {
        const Shot& s = shots[i];
        if (!s.active) continue;
        std::fprintf(out, "shot %s %d x %.3f y %.3f vx %.3f vy %.3f ticks %d\n", owner, i, du(s.x), duY(s.y),
                     du(s.vx), du(s.vy), s.timer);
    }
}

}  // namespace

void writeTruth(std::FILE* out, const Game& g) {
    std::fprintf(out, "frame %llu phase %s score %u ships %d wave %d rocks %d\n",
                 static_cast<unsigned long long>(g.stats.frames), phaseName(g.phase), g.score, g.lives, g.wave,
                 rockCount(g));
    // The ship has a line in every state, even when absent. Its velocity is divided by 2048, which
    // is 8 times 256, so it is stored 256 times finer than the velocities that go through du().
    const Ship& s = g.ship;
    std::fprintf(out, "ship %s x %.3f y %.3f vx %.4f vy %.4f dir %d\n", shipStateName(s.state), du(s.x), duY(s.y),
                 static_cast<double>(s.vx) / 2048.0, static_cast<double>(s.vy) / 2048.0, s.dir);
    const Saucer& u = g.saucer;
    // A saucer present hides any explosion timer, so there is at most one saucer line, and none
    // when both are clear.
    if (u.kind != SAUCER_NONE)
        std::fprintf(out, "saucer %s x %.3f y %.3f vx %.3f vy %.3f\n", u.kind == SAUCER_SMALL ? "small" : "large",
                     du(u.x), duY(u.y), du(u.vx), du(u.vy));
    else if (u.explodeTimer != 0)
        std::fprintf(out, "saucer exploding x %.3f y %.3f frames %d\n", du(u.x), duY(u.y), u.explodeTimer);
    shotLines(out, "ship", g.shipShots, SHIP_SHOT_SLOTS);
    shotLines(out, "saucer", g.saucerShots, SAUCER_SHOT_SLOTS);
    // Indexed directly by the rock's size, which must therefore lie in 0..3.
    static const char* const SIZE_NAMES[4] = {"none", "small", "medium", "large"};
    for (int i = ROCK_SLOTS - 1; i >= 0; i--) {
        const Rock& r = g.rocks[i];
        if (r.size != ROCK_NONE)
            std::fprintf(out, "rock %d %s shape %d x %.3f y %.3f vx %.3f vy %.3f\n", i, SIZE_NAMES[r.size],
                         r.shape + 1, du(r.x), duY(r.y), du(r.vx), du(r.vy));
        else if (r.explodeTimer != 0)
            std::fprintf(out, "shrapnel %d x %.3f y %.3f frames %d\n", i, du(r.x), duY(r.y), r.explodeTimer);
    }
}

}  // namespace sim

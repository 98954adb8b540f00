// record_scenes.cpp: makes the committed recordings under data/recordings.
//
// Plays the simulator's game core against the bot (its PlayedBot) in one process,
// in lock-step and without sockets, and writes chosen stretches of the frames sent in
// the game servers' recording format (what `asteroids-sim --record` writes). Whole games
// would be megabytes, so each file is a window around something worth replaying: a game
// start, a lost ship, a game over, and the densest screens. The bot clears the field too
// fast for those to happen in its own games, so for them the bot plays up to the fifth
// wave (eleven large asteroids) and then hands over to the spinning pilot, which splits
// asteroids faster than it destroys them.
//
//     record-scenes OUTDIR      # then gzip -9n OUTDIR/*.rec (see data/recordings/make)
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "server/record.h"
#include "sim/pilot.h"
#include "sim/session.h"
#include "tools/played_bot.h"

namespace {

constexpr int SPIN_FROM_WAVE = 5;
constexpr uint32_t DENSE_SEEDS = 100; // sessions searched for the densest screens

struct FrameInfo {
    int rocks = 0;  // drawn asteroids, shrapnel not counted
    int shots = 0;
    bool saucer = false;
    bool shipAlive = false;
    sim::Phase phase = sim::Phase::StartDelay;
    sim::ShipState ship = sim::ShipState::Absent;
    int rank() const { return rocks * 64 + (saucer ? 32 : 0) + shots; }
};

struct Played {
    uint32_t seed = 0;
    std::vector<FrameDatagram> frames;
    std::vector<FrameInfo> info;
};

FrameInfo describe(const sim::Game& g) {
    FrameInfo f;
    for (const sim::Rock& r : g.rocks) f.rocks += r.size != sim::ROCK_NONE;
    for (const sim::Shot& s : g.shipShots) f.shots += s.active != 0;
    for (const sim::Shot& s : g.saucerShots) f.shots += s.active != 0;
    f.saucer = g.saucer.kind != sim::SAUCER_NONE;
    f.shipAlive = g.ship.state == sim::ShipState::Alive;
    f.phase = g.phase;
    f.ship = g.ship.state;
    return f;
}

// One five-minute session; the bot decides the keys until the game reaches `spinFromWave`
// (0: never hand over).
Played play(uint32_t seed, int spinFromWave) {
    sim::SessionOptions options;
    options.game.seed = seed;
    sim::Session session(options);
    const std::unique_ptr<PlayedBot> bot = makePlayedBot("bot");
    const KeyDatagram* answer = &bot->reset();
    Played p;
    p.seed = seed;
    for (uint64_t n = 0;; n++) {
        const bool spin = spinFromWave > 0 && session.game().wave >= spinFromWave;
        const uint8_t keys = spin ? sim::pilotKeys(sim::Pilot::Spin, n) : answer->keys;
        if (!session.produce(keys, answer->ping)) break;
        p.frames.emplace_back();
        std::memcpy(&p.frames.back(), session.datagram(), sizeof(FrameDatagram));
        p.info.push_back(describe(session.game()));
        answer = &bot->play(p.frames.back());
    }
    return p;
}

bool write(const std::string& dir, const char* name, const Played& p, size_t first, size_t end) {
    if (end > p.frames.size()) end = p.frames.size();
    const std::string path = dir + "/" + name + ".rec";
    server::RecordWriter out(path.c_str(), p.seed, server::RECORD_LOCKSTEP);
    if (!out.ok()) {
        std::fprintf(stderr, "record-scenes: cannot write %s\n", path.c_str());
        return false;
    }
    for (size_t i = first; i < end; i++)
        out.frame(static_cast<uint32_t>(i + 1), reinterpret_cast<const uint8_t*>(&p.frames[i]));
    const FrameInfo& last = p.info[end - 1];
    std::printf("%-12s seed %u, frames %zu..%zu; last: %d asteroids%s, %d shots\n", name, p.seed, first + 1, end,
                last.rocks, last.saucer ? ", saucer" : "", last.shots);
    return true;
}

// First frame at or after `from` for which `test` holds, or the end.
template <typename Test>
size_t find(const Played& p, size_t from, Test test) {
    for (size_t i = from; i < p.info.size(); i++)
        if (test(p.info[i])) return i;
    return p.info.size();
}

size_t before(size_t i, size_t n) { return i > n ? i - n : 0; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: record-scenes OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;

    // The start of a run: the start delay, the first waves, the first saucers.
    const Played first = play(1, 0);
    ok &= write(dir, "start", first, 0, 1500);

    // The first ship lost: the saucer or its shot, the explosion, the wait for a clear
    // centre and the new ship.
    const Played second = play(2, 0);
    const size_t loss = find(second, 0, [](const FrameInfo& f) { return f.ship == sim::ShipState::Exploding; });
    ok &= write(dir, "ship-lost", second, before(loss, 400), loss + 500);

    // A game over and the next game's start.
    const size_t over = find(first, 0, [](const FrameInfo& f) { return f.phase == sim::Phase::GameOver; });
    ok &= write(dir, "game-over", first, before(over, 300), over + 400);

    // The densest screens: the most asteroids with the ship on screen, and the most
    // asteroids beside the saucer and shots (the saucer keeps away from a full field, so
    // the two rarely meet). Seeds are searched in order; the first best one is kept.
    struct Best {
        size_t frame = 0;
        int rank = -1;
        Played game;
    };
    Best densest, crowded;
    for (uint32_t seed = 1; seed <= DENSE_SEEDS; seed++) {
        Played p = play(seed, SPIN_FROM_WAVE);
        size_t d = 0, c = 0;
        int dRank = -1, cRank = -1;
        for (size_t i = 0; i < p.info.size(); i++) {
            const FrameInfo& f = p.info[i];
            if (!f.shipAlive) continue;
            if (f.rank() > dRank) dRank = f.rank(), d = i;
            if (f.saucer && f.shots > 0 && f.rank() > cRank) cRank = f.rank(), c = i;
        }
        if (dRank > densest.rank) densest = {d, dRank, p};
        if (cRank > crowded.rank) crowded = {c, cRank, p};
    }
    ok &= write(dir, "densest", densest.game, before(densest.frame, 399), densest.frame + 1);
    ok &= write(dir, "saucer-crowd", crowded.game, before(crowded.frame, 399), crowded.frame + 1);
    return ok ? 0 : 1;
}

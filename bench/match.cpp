// match.cpp: asteroids-match, the bot against the simulated game in one process.
//
// The simulator's rules and the bot's per-frame step take turns as a faultless lock-step
// server and the bot would over loopback, without sockets: the same seed gives the same
// game and the same summary as `asteroids-sim --lockstep` with `asteroids-bot`, at a
// fraction of the cost. This is what strength figures are made of (scripts/evaluate);
// the network stays for measuring the link.
//
//     asteroids-match [--seed S] [--frames N] [--games N] [--json]
#include <chrono>
#include <cstdio>
#include <cstring>

#include "link/frame_loop.h"
#include "sim/command_line.h"
#include "sim/session.h"

namespace {

const char* const USAGE =
    "usage: asteroids-match [options]\n"
    "  plays the bot against the simulated game in one process, in lock-step, and prints\n"
    "  the simulator's summary (the same game as asteroids-sim --lockstep with the bot)\n"
    "  --seed S       the game's random seed (default 1)\n"
    "  --frames N     end after N frames (default 18457, five minutes)\n"
    "  --games N      end after N games (default: no limit)\n"
    "  --json         the summary as one JSON object\n"
    "  --version      the program's version\n";

const sim::CommandLine LINE{"asteroids-match", USAGE};

BotLoop loop;  // the bot's whole state; too large for the stack

}  // namespace

int main(int argc, char** argv) {
    sim::SessionOptions options;
    options.lockstep = true;
    bool json = false;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) sim::usageError(LINE, "missing value for", a);
            return argv[++i];
        };
        auto number = [&](unsigned long long max) { return sim::wholeNumber(LINE, value(), a, max); };
        if (!std::strcmp(a, "--seed"))
            options.game.seed = static_cast<uint32_t>(number(0xFFFFFFFFull));
        else if (!std::strcmp(a, "--frames"))
            options.frames = number(~0ull);
        else if (!std::strcmp(a, "--games"))
            options.game.games = static_cast<int>(number(1000000));
        else if (!std::strcmp(a, "--json"))
            json = true;
        else if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (!std::strcmp(a, "--version")) {
            sim::printVersion(LINE, nullptr);
            return 0;
        } else {
            sim::usageError(LINE, "unknown option", a);
        }
    }

    sim::Session session(options);
    resetBotLoop(loop, false, stderr);  // a lock-step game loses no frame: no latency line
    const auto start = std::chrono::steady_clock::now();
    // As over the network: each frame is made with the keys and the ping of the last key
    // datagram, the first of which, with no button, starts the game.
    for (;;) {
        beginIteration(loop);
        session.link.keysReceived++;
        if (!session.produce(loop.keys.keys, loop.keys.ping)) break;
        playFrame(loop, session.frame());
    }
    sim::RunResult result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.end = session.end();
    if (json)
        sim::printJson(stdout, session, result);
    else
        sim::printSummary(stdout, session, result);
    return 0;
}

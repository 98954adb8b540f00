// match.cpp: asteroids-match, the bot against the simulated game in one process.
//
// The simulator's rules and the bot's per-frame step take turns as a faultless lock-step
// server and the bot would over loopback, without sockets: the same seed gives the same
// game and the same summary as `asteroids-sim --lockstep` with `asteroids-bot`, at a
// fraction of the cost. This is what strength figures are made of (scripts/evaluate);
// the network stays for measuring the link.
//
//     asteroids-match [--bot bot|ace] [--seed S] [--frames N] [--games N] [--drop P]
//                     [--key-delay N] [--json]
#include <chrono>
#include <cstdio>
#include <cstring>

#include "ace/ace_loop.h"
#include "link/frame_loop.h"
#include "sim/command_line.h"
#include "sim/random.h"
#include "sim/session.h"

namespace {

#ifdef _WIN32
const char* const NULL_DEVICE = "NUL";
#else
const char* const NULL_DEVICE = "/dev/null";
#endif

const char* const USAGE =
    "usage: asteroids-match [options]\n"
    "  plays the bot against the simulated game in one process, in lock-step, and prints\n"
    "  the simulator's summary (the same game as asteroids-sim --lockstep with the bot)\n"
    "  --seed S       the game's random seed (default 1)\n"
    "  --frames N     end after N frames (default 18457, five minutes)\n"
    "  --games N      end after N games (default: no limit)\n"
    "  --bot NAME     the bot that plays: bot (the seed bot, default) or ace\n"
    "  --drop P       a frame never reaches the bot with probability P, as asteroids-sim\n"
    "                 --lockstep --drop P leaves it unsent\n"
    "  --key-delay N  the keys act N frames late\n"
    "  --json         the summary as one JSON object\n"
    "  --version      the program's version\n";

const sim::CommandLine LINE{"asteroids-match", USAGE};

BotLoop loop;  // the bot's whole state; too large for the stack
AceLoop aceLoop;

// The seed the simulator's faults draw from, as asteroids-sim derives it from --seed.
constexpr uint32_t FAULT_SEED_MIX = 0xFA017u;

double probability(const char* text, const char* option) {
    char* end = nullptr;
    const double p = std::strtod(text, &end);
    if (!*text || *end || !(p >= 0.0 && p <= 1.0)) sim::usageError(LINE, "not a probability for", option);
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    sim::SessionOptions options;
    options.lockstep = true;
    bool json = false;
    bool ace = false;
    double drop = 0.0;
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
        else if (!std::strcmp(a, "--bot")) {
            const char* name = value();
            if (!std::strcmp(name, "ace"))
                ace = true;
            else if (std::strcmp(name, "bot"))
                sim::usageError(LINE, "unknown bot", name);
        } else if (!std::strcmp(a, "--drop"))
            drop = probability(value(), a);
        else if (!std::strcmp(a, "--key-delay"))
            options.keyDelay = static_cast<int>(number(sim::MAX_KEY_DELAY));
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
    sim::Rng faults(options.game.seed ^ FAULT_SEED_MIX);
    // A lock-step game loses no frame: no latency line, unless frames are dropped.
    std::FILE* quiet = std::fopen(NULL_DEVICE, "w");
    resetBotLoop(loop, false, quiet ? quiet : stderr);
    resetAceLoop(aceLoop, false, quiet ? quiet : stderr);
    KeyDatagram& keys = ace ? aceLoop.keys : loop.keys;
    const auto start = std::chrono::steady_clock::now();
    // As over the network: each frame is made with the keys and the ping of the last key
    // datagram, the first of which, with no button, starts the game. A dropped frame is
    // made with the same keys and never played.
    for (;;) {
        if (ace)
            beginAceIteration(aceLoop);
        else
            beginIteration(loop);
        session.link.keysReceived++;
        bool made = session.produce(keys.keys, keys.ping);
        while (made && drop > 0.0 && faults.chance(drop)) {
            session.link.framesDropped++;
            made = session.produce(keys.keys, keys.ping);
        }
        if (!made) break;
        if (ace)
            playAceFrame(aceLoop, session.frame());
        else
            playFrame(loop, session.frame());
    }
    if (quiet) std::fclose(quiet);
    sim::RunResult result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.end = session.end();
    if (json)
        sim::printJson(stdout, session, result);
    else
        sim::printSummary(stdout, session, result);
    return 0;
}

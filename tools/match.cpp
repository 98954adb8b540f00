// match.cpp: asteroids-match, a bot against the simulated game in one process.
//
// The simulator's rules and the bot (a PlayedBot, played_bot.h) take turns as a
// faultless lock-step server and the bot would over loopback, without sockets: the same
// seed gives the same game and the same summary as `asteroids-sim --lockstep` with the
// bot, at a fraction of the cost. This is what strength figures are made of
// (scripts/evaluate); the network stays for measuring the link.
//
//     asteroids-match [--bot NAME] [--seed S] [--frames N] [--games N] [--json]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "sim/command_line.h"
#include "sim/session.h"
#include "tools/played_bot.h"

namespace {

// The usage, with the names of the bots it plays.
std::string usage() {
    std::string bots;
    for (int i = 0; playedBotName(i); i++)
        bots += std::string(i ? ", " : "") + playedBotName(i) + (i ? "" : " (default)");
    return "usage: asteroids-match [options]\n"
           "  plays a bot against the simulated game in one process, in lock-step, and prints\n"
           "  the simulator's summary (the same game as asteroids-sim --lockstep with the bot)\n"
           "  --bot NAME     the bot that plays: " +
           bots +
           "\n"
           "  --seed S       the game's random seed (default 1)\n"
           "  --frames N     end after N frames (default 18457, five minutes)\n"
           "  --games N      end after N games (default: no limit)\n"
           "  --json         the summary as one JSON object\n"
           "  --version      the program's version\n";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string text = usage();
    const sim::CommandLine line{"asteroids-match", text.c_str()};
    sim::SessionOptions options;
    options.lockstep = true;
    const char* botName = playedBotName(0);
    bool json = false;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) sim::usageError(line, "missing value for", a);
            return argv[++i];
        };
        auto number = [&](unsigned long long max) { return sim::wholeNumber(line, value(), a, max); };
        if (!std::strcmp(a, "--bot"))
            botName = value();
        else if (!std::strcmp(a, "--seed"))
            options.game.seed = static_cast<uint32_t>(number(0xFFFFFFFFull));
        else if (!std::strcmp(a, "--frames"))
            options.frames = number(~0ull);
        else if (!std::strcmp(a, "--games"))
            options.game.games = static_cast<int>(number(1000000));
        else if (!std::strcmp(a, "--json"))
            json = true;
        else if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(line.usage, stdout);
            return 0;
        } else if (!std::strcmp(a, "--version")) {
            sim::printVersion(line, nullptr);
            return 0;
        } else {
            sim::usageError(line, "unknown option", a);
        }
    }
    const std::unique_ptr<PlayedBot> bot = makePlayedBot(botName);
    if (!bot) sim::usageError(line, "unknown bot", botName);

    sim::Session session(options);
    const auto start = std::chrono::steady_clock::now();
    // As over the network: each frame is made with the keys and the ping of the last key
    // datagram, the first of which, with no button, starts the game.
    const KeyDatagram* keys = &bot->reset();
    for (;;) {
        session.link.keysReceived++;
        if (!session.produce(keys->keys, keys->ping)) break;
        keys = &bot->play(session.frame());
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

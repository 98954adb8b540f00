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
#include <memory>
#include <string>

#include "server/command_line.h"
#include "server/run_result.h"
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
           bots + "\n" +
           server::usageText(
               "  --seed S       the game's random seed (default 1)\n"
               "  --frames N     end after N frames (default {frames}, five minutes)\n"
               "  --games N      end after N games, 1 to {games_listed} (default: no limit)\n"
               "  --json         the summary as one JSON object\n"
               "  --version      the program's version\n");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string text = usage();
    const server::CommandLine line{"asteroids-match", text.c_str()};
    sim::SessionOptions options;
    const char* botName = playedBotName(0);
    bool json = false;
    for (server::Options o(line, argc, argv); o.next();) {
        if (server::takeRunOption(o, options.frames, options.game.games, json)) continue;
        if (o.is("--bot"))
            botName = o.value();
        else if (o.is("--seed"))
            options.game.seed = static_cast<uint32_t>(o.number(0xFFFFFFFFull));
        else
            o.standard(nullptr);
    }
    const std::unique_ptr<PlayedBot> bot = makePlayedBot(botName);
    if (!bot) server::usageError(line, "unknown bot", botName);

    sim::Session session(options);
    server::RunResult result;
    const auto start = std::chrono::steady_clock::now();
    // As over the network: each frame is made with the keys and the ping of the last key
    // datagram, the first of which, with no button, starts the game; each key datagram
    // counts as received, as a faultless link receives it.
    const KeyDatagram* keys = &bot->reset();
    for (;;) {
        result.link.keysReceived++;
        if (!session.produce(keys->keys, keys->ping)) break;
        keys = &bot->play(session.frame());
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.end = session.end();
    if (json)
        sim::printJson(stdout, session, result);
    else
        sim::printSummary(stdout, session, result);
    return 0;
}

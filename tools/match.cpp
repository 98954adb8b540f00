// match.cpp: asteroids-match, a bot against the simulated game in one process.
//
// The simulator's rules and the bot (a PlayedBot, played_bot.h) take turns as a
// faultless lock-step server and the bot would over loopback, without sockets: the same
// seed gives the same game and the same summary as `asteroids-sim --lockstep` with the
// bot, at a fraction of the cost. This is what strength figures are made of
// (scripts/evaluate); the network stays for measuring the link.
//
//     asteroids-match [--bot NAME] [--seed S] [--frames N] [--games N] [--drop P]
//                     [--key-delay N] [--json]
//
// With --drop a frame never reaches the bot, as asteroids-sim --lockstep --drop leaves it
// unsent (the same dice, the same game): the next frame is made with the same keys.
// --key-delay makes the keys act late, as asteroids-sim --key-delay does.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "server/command_line.h"
#include "server/random.h"
#include "server/run_result.h"
#include "server/server.h"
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
               "  --drop P       a frame never reaches the bot with probability P\n"
               "  --key-delay N  the keys take effect N frames late\n"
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
    double drop = 0.0;
    for (server::Options o(line, argc, argv); o.next();) {
        if (server::takeRunOption(o, options.frames, options.game.games, json)) continue;
        if (o.is("--bot"))
            botName = o.value();
        else if (o.is("--drop"))
            drop = o.probability();
        else if (o.is("--key-delay"))
            options.keyDelay = static_cast<int>(o.number(sim::MAX_KEY_DELAY));
        else if (o.is("--seed"))
            options.game.seed = static_cast<uint32_t>(o.number(0xFFFFFFFFull));
        else
            o.standard(nullptr);
    }
    const std::unique_ptr<PlayedBot> bot = makePlayedBot(botName);
    if (!bot) server::usageError(line, "unknown bot", botName);

    sim::Session session(options);
    server::Rng faults(server::faultSeedOf(options.game.seed));
    server::RunResult result;
    const auto start = std::chrono::steady_clock::now();
    // As over the network: each frame is made with the keys and the ping of the last key
    // datagram, the first of which, with no button, starts the game; each key datagram
    // counts as received, as a faultless link receives it.
    const KeyDatagram* keys = &bot->reset();
    for (;;) {
        result.link.keysReceived++;
        bool made = session.produce(keys->keys, keys->ping);
        while (made && drop > 0.0 && faults.chance(drop)) {
            result.link.framesDropped++;
            made = session.produce(keys->keys, keys->ping);
        }
        if (!made) break;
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

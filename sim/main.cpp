// main.cpp: asteroids-sim, a game server of our own for the bot. Reads the command line,
// plays the session over UDP (or alone with a built-in pilot) and prints the summary
// (also after SIGINT or SIGTERM).
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/command_line.h"
#include "sim/pilot.h"
#include "sim/server.h"
#include "sim/session.h"

namespace {

const char* const USAGE =
    "usage: asteroids-sim [options]\n"
    "  --bind ADDR        IPv4 address to listen on (default 127.0.0.1)\n"
    "  --port N           UDP port (default 1979)\n"
    "  --realtime         frames at the arcade's rate, about 61.5 per second (default)\n"
    "  --lockstep         the next frame as soon as the bot has answered the last one\n"
    "  --timeout-ms N     lock-step: wait this long for an answer (default 1000)\n"
    "  --drop P           leave a frame unsent with probability P\n"
    "  --key-delay N      keys take effect N frames late\n"
    "  --burst P          start a burst of 2 to 4 frames sent at once with probability P\n"
    "  --seed S           the game's random seed (default 1)\n"
    "  --frames N         end after N frames (default 18457, five minutes)\n"
    "  --games N          end after N games (default: no limit)\n"
    "  --json             the summary as one JSON object\n"
    "  --record FILE      write every frame sent and every key datagram received\n"
    "  --truth FILE       write the true game state of every frame as text\n"
    "  --pilot NAME       play alone, without the network: idle (no buttons) or spin\n"
    "                     (turn left, fire on every second frame)\n"
    "  --help, --version\n"
    "A status line goes to standard error every 2 s, the summary to standard output at the\n"
    "end. Exit codes: 0 the run ended (frame limit or --games), 2 a wrong command line or a\n"
    "socket or file that cannot be set up, 3 lock-step: the bot went silent (no key\n"
    "datagram for 5 s, or 10 time-outs if longer), 130 and 143 interrupted by SIGINT and\n"
    "SIGTERM (Ctrl-C, kill): the summary so far, the recording and truth file closed.\n";

const sim::CommandLine LINE{"asteroids-sim", USAGE};

[[noreturn]] void usageError(const char* message, const char* argument) {
    sim::usageError(LINE, message, argument);
}

unsigned long long wholeNumber(const char* text, const char* option, unsigned long long max) {
    return sim::wholeNumber(LINE, text, option, max);
}

double probability(const char* text, const char* option) {
    char* end = nullptr;
    const double p = std::strtod(text, &end);
    if (!*text || *end || !(p >= 0.0 && p <= 1.0)) usageError("not a probability (0..1) for", option);
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    sim::SessionOptions session;
    sim::ServerOptions server;
    bool json = false;
    sim::Pilot pilot = sim::Pilot::None;

    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) usageError("missing value for", a);
            return argv[++i];
        };
        if (!std::strcmp(a, "--bind"))
            server.bind = value();
        else if (!std::strcmp(a, "--port"))
            server.port = static_cast<uint16_t>(wholeNumber(value(), a, 65535));
        else if (!std::strcmp(a, "--realtime"))
            server.lockstep = false;
        else if (!std::strcmp(a, "--lockstep"))
            server.lockstep = true;
        else if (!std::strcmp(a, "--timeout-ms"))
            server.timeoutMs = static_cast<int>(wholeNumber(value(), a, 3600000));
        else if (!std::strcmp(a, "--drop"))
            server.drop = probability(value(), a);
        else if (!std::strcmp(a, "--burst"))
            server.burst = probability(value(), a);
        else if (!std::strcmp(a, "--key-delay"))
            session.keyDelay = static_cast<int>(wholeNumber(value(), a, sim::MAX_KEY_DELAY));
        else if (!std::strcmp(a, "--seed"))
            session.game.seed = static_cast<uint32_t>(wholeNumber(value(), a, 0xFFFFFFFFull));
        else if (!std::strcmp(a, "--frames"))
            session.frames = wholeNumber(value(), a, ~0ull);
        else if (!std::strcmp(a, "--games"))
            session.game.games = static_cast<int>(wholeNumber(value(), a, 1000000));
        else if (!std::strcmp(a, "--json"))
            json = true;
        else if (!std::strcmp(a, "--record"))
            session.recordPath = value();
        else if (!std::strcmp(a, "--truth"))
            session.truthPath = value();
        else if (!std::strcmp(a, "--pilot")) {
            const char* name = value();
            if (!std::strcmp(name, "idle"))
                pilot = sim::Pilot::Idle;
            else if (!std::strcmp(name, "spin"))
                pilot = sim::Pilot::Spin;
            else
                usageError("unknown pilot", name);
        } else if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (!std::strcmp(a, "--version")) {
            sim::printVersion(LINE, nullptr);
            return 0;
        } else {
            usageError("unknown option", a);
        }
    }
    session.lockstep = server.lockstep || pilot != sim::Pilot::None;
    server.faultSeed = session.game.seed ^ 0xFA017u;

    sim::catchStopSignals();
    sim::Session run(session);
    if (!run.ok()) {
        std::fprintf(stderr, "asteroids-sim: cannot write %s\n",
                     session.recordPath ? session.recordPath : session.truthPath);
        return 2;
    }

    sim::RunResult result;
    if (pilot != sim::Pilot::None) {
        std::fprintf(stderr, "asteroids-sim: seed %u, pilot %s\n", session.game.seed,
                     pilot == sim::Pilot::Idle ? "idle" : "spin");
        const auto start = std::chrono::steady_clock::now();
        uint64_t frame = 0;
        while (!sim::stopRequested() &&
               run.produce(sim::pilotKeys(pilot, frame), static_cast<uint8_t>(frame + 1))) {
            run.recordSent(run.datagram());
            frame++;
        }
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        sim::noteEnd(result, run);
    } else {
        const int code = sim::serve(run, server, result);
        if (code != 0) return code;
    }

    if (!run.finish()) std::fprintf(stderr, "asteroids-sim: writing the recording or the truth file failed\n");
    if (json)
        sim::printJson(stdout, run, result);
    else
        sim::printSummary(stdout, run, result);
    return sim::exitCode(result);
}

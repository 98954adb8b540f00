// main.cpp: asteroids-sim, a game server of our own for the bot. Reads the command line,
// plays the session over UDP (or alone with a built-in pilot) and prints the summary
// (also after SIGINT or SIGTERM).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "server/command_line.h"
#include "server/record.h"
#include "server/server.h"
#include "sim/pilot.h"
#include "sim/session.h"

namespace {

// Turns the command line into session and server options, opens the recording and the session, and
// hands the session to one of two drivers: playAlone for a built-in pilot, server::serve
// otherwise. Both drivers are given the same RunResult, which is then passed on to the failure
// reports, the summary and the exit code. The recording and the session are finished before
// anything is printed, because a failed write has to be reported into the result first.
const std::string USAGE = server::usageText(
    "usage: asteroids-sim [options]\n"
    "  --bind ADDR        IPv4 address to listen on (default 127.0.0.1)\n"
    "  --port N           UDP port (default {port}; 0: one the system picks, named at start)\n"
    "  --realtime         frames at the arcade's rate, about {rate} per second (default)\n"
    "  --lockstep         the next frame as soon as the bot has answered the last one\n"
    "  --timeout-ms N     lock-step: wait this long for an answer, 1 to {timeout_max_ms} ms\n"
    "                     (default {timeout_ms})\n"
    "  --drop P           leave a frame unsent with probability P\n"
    "  --key-delay N      keys take effect N frames late\n"
    "  --burst P          start a burst of 2 to 4 frames sent at once with probability P\n"
    "  --seed S           the game's random seed (default 1)\n"
    "  --frames N         end after N frames (default {frames}, five minutes)\n"
    "  --games N          end after N games, 1 to {games_listed} (default: no limit)\n"
    "  --json             the summary as one JSON object\n"
    "  --record FILE      write every frame sent and every key datagram received\n"
    "  --truth FILE       write the true game state of every frame as text\n"
    "  --pilot NAME       play alone, without the network: idle (no buttons) or spin\n"
    "                     (turn left, fire on every second frame)\n"
    "  --help, --version\n"
    "A status line goes to standard error every {status_s} s, the summary to standard output at the\n"
    "end. Exit codes: 0 the run ended (frame limit or --games), 2 a wrong command line or a\n"
    "socket or file that cannot be set up, 3 lock-step: the bot went silent (no key\n"
    "datagram for {silence_s} s, or {silence_timeouts} time-outs if longer), 4 the recording or the truth file\n"
    "could not be written in full (whatever else happened; the summary says how the run\n"
    "ended), 130 and 143 interrupted by SIGINT and SIGTERM (Ctrl-C, kill): the summary so\n"
    "far, the recording and truth file closed.\n");

// Must stay below USAGE: objects at namespace scope in one file are initialised in the order of
// their definitions, and c_str() needs the finished string.
const server::CommandLine LINE{"asteroids-sim", USAGE.c_str()};

// A built-in pilot's run: no network, as fast as it goes, every frame recorded.
void playAlone(sim::Session& run, sim::Pilot pilot, server::RecordWriter* record, server::RunResult& result) {
    // The steady clock never jumps when the system time is set, so the measured duration cannot
    // come out negative.
    const auto start = std::chrono::steady_clock::now();
    uint64_t frame = 0;
    // The stop request is tested first, so that after a signal no further frame is produced. The
    // pilot counts frames from 0, while the second argument starts at 1 and wraps at 8 bits: frame
    // 254 passes 255, frame 255 passes 0.
    while (!server::stopRequested() && run.produce(sim::pilotKeys(pilot, frame), static_cast<uint8_t>(frame + 1))) {
        // Runs after produce, so the frame count and the datagram both belong to the frame just
        // made.
        if (record) record->frame(static_cast<uint32_t>(run.game().stats.frames), run.datagram());
        frame++;
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    server::noteEnd(result, run);
}

}  // namespace

int main(int argc, char** argv) {
    sim::SessionOptions session;
    server::ServerOptions udp;
    const char* recordPath = nullptr;
    bool json = false;
    sim::Pilot pilot = sim::Pilot::None;

    for (server::Options o(LINE, argc, argv); o.next();) {
        // The options shared through the server code are tried first; the chain below sees only
        // what neither call took.
        if (server::takeServerOption(o, udp) || server::takeRunOption(o, session.frames, session.game.games, json))
            continue;
        if (o.is("--drop"))
            udp.drop = o.probability();
        else if (o.is("--burst"))
            udp.burst = o.probability();
        else if (o.is("--key-delay"))
            session.keyDelay = static_cast<int>(o.number(sim::MAX_KEY_DELAY));
        else if (o.is("--seed"))
            session.game.seed = static_cast<uint32_t>(o.number(0xFFFFFFFFull));
        else if (o.is("--record"))
            recordPath = o.value();
        else if (o.is("--truth"))
            session.truthPath = o.value();
        else if (o.is("--pilot")) {
            const char* name = o.value();
            if (!std::strcmp(name, "idle"))
                pilot = sim::Pilot::Idle;
            else if (!std::strcmp(name, "spin"))
                pilot = sim::Pilot::Spin;
            else
                o.error("unknown pilot", name);
        } else {
            o.standard(nullptr);
        }
    }
    // A pilot run has no real-time pacing, so it counts as lock-step even without --lockstep. This
    // value only sets the recording's flag; udp.lockstep keeps what the command line gave.
    const bool lockstep = udp.lockstep || pilot != sim::Pilot::None;
    // Derived after the loop because --seed may stand anywhere on the command line. The same seed
    // gives the same fault seed, yet never the game's own: seed 1 gives 0xFA016.
    udp.faultSeed = session.game.seed ^ 0xFA017u;

    // Comes before the files are opened and the run starts, so that a signal during a pilot's run
    // ends its loop and the finish calls below are still reached.
    server::catchStopSignals();
    std::unique_ptr<server::RecordWriter> record;
    if (recordPath) {
        record = std::make_unique<server::RecordWriter>(recordPath, session.game.seed,
                                                        lockstep ? server::RECORD_LOCKSTEP : 0u);
        if (!record->ok()) {
            std::fprintf(stderr, "asteroids-sim: cannot write %s\n", recordPath);
            return server::EXIT_SETUP;
        }
    }
    // A borrowed pointer, null without --record; the unique_ptr in main keeps the ownership and
    // outlives the call to serve.
    udp.record = record.get();
    sim::Session run(session);
    if (!run.ok()) {
        std::fprintf(stderr, "asteroids-sim: cannot write %s\n", session.truthPath);
        return server::EXIT_SETUP;
    }

    server::RunResult result;
    if (pilot != sim::Pilot::None) {
        std::fprintf(stderr, "asteroids-sim: seed %u, pilot %s\n", session.game.seed,
                     pilot == sim::Pilot::Idle ? "idle" : "spin");
        playAlone(run, pilot, record.get(), result);
    } else {
        const int code = server::serve(run, udp, result);
        // A nonzero code leaves at once, without the finish calls and without a summary.
        if (code != 0) return code;
    }

    // The two checks are independent, so a failed recording does not keep the truth file from
    // being finished and reported.
    if (record && !record->finish())
        server::reportUnwritten(result, LINE.program, "the recording", recordPath, record->error());
    if (!run.finish())
        server::reportUnwritten(result, LINE.program, "the truth file", session.truthPath, run.error());
    if (json)
        sim::printJson(stdout, run, result);
    else
        sim::printSummary(stdout, run, result);
    // Taken from the result last, after both write checks have had their chance to change it.
    return server::exitCode(result);
}

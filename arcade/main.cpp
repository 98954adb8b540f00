// main.cpp: asteroids-arcade, the arcade game in MAME as the bot's game server. Reads the
// command line, starts MAME with the plugin, plays over UDP through the server that
// asteroids-sim uses too (server/), ends MAME and prints the summary (also after Ctrl-C).
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "arcade/mame_game.h"
#include "server/command_line.h"
#include "server/frame_rate.h"
#include "server/record.h"
#include "server/run_result.h"
#include "server/server.h"

namespace {

// Turns the command line into two sets of options, one for MAME and one for the UDP server, and
// runs one session with them. The plugin's folder, the recording and the UDP socket are settled
// before MAME is asked anything, and a failure in one of them ends the program with EXIT_SETUP.
// server::serve then drives the MameGame object, and the summary is made from the game's counters
// and the RunResult that serve was given. A failed game is asked for its reason before finish(),
// which removes the output that the reason may quote.
bool holdsPlugin(const std::string& folder) {
    return access((folder + "/asteroids_arcade/plugin.json").c_str(), R_OK) == 0;
}

// The folder that holds the plugin (asteroids_arcade/), whose Lua MAME runs with the
// user's rights: the one named with --plugins, else share/asteroids-bot/plugins beside
// the program's own folder (installed in PREFIX/bin) or in it (the build folder, where
// the build copies it). Never a path compiled in: a program copied elsewhere without
// its share/ finds none and says so.
bool findPlugins(const char* named, std::string& folder, std::string& error) {
    // A folder named on the command line is the only one looked at: if it lacks the plugin, the
    // search ends here and does not fall back to the program's own share/. realpath also fails for
    // a path that does not exist, and then `absolute` is not read.
    if (named) {
        char absolute[PATH_MAX];
        if (!realpath(named, absolute) || !holdsPlugin(absolute)) {
            error = std::string("--plugins ") + named + ": no asteroids_arcade/plugin.json in it";
            return false;
        }
        folder = absolute;
        return true;
    }
    char self[PATH_MAX];
    // readlink puts no zero byte at the end, so the string is built from the returned length. For
    // /opt/bin/asteroids-arcade, `dir` is /opt/bin and the first candidate is
    // /opt/bin/../share/asteroids-bot/plugins.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string program(self, n > 0 ? static_cast<size_t>(n) : 0);
    const std::string dir = program.substr(0, program.find_last_of('/'));
    const std::string installed = dir + "/../share/asteroids-bot/plugins",
                      built = dir + "/share/asteroids-bot/plugins";
    for (const std::string& candidate : {installed, built}) {
        // If readlink failed, `dir` is empty and the candidates would start at the root folder
        // (/../share, /share), so neither is tried.
        if (!program.empty() && holdsPlugin(candidate)) {
            folder = candidate;
            return true;
        }
    }
    error = "the plugin is neither in " + installed + " nor in " + built +
            " (asteroids_arcade/plugin.json): install the program with its share/ folder, or name the plugin's "
            "folder with --plugins DIR";
    return false;
}

// The list at the end gives values for three placeholders, taken from the arcade's constants so
// that the text follows them. {port}, {rate} and the others have no entry here.
const std::string USAGE = server::usageText(
    "usage: asteroids-arcade [--roms DIR] [options]\n"
    "  --roms DIR         the folder that holds the arcade game's ROM set: asteroid/,\n"
    "                     asteroid.zip or asteroid.7z (yours; nothing of the game comes with\n"
    "                     this program; default: where MAME's own rompath finds it)\n"
    "  --mame PATH        the MAME program, 0.{oldest_mame} or newer (default: mame on PATH, else\n"
    "                     /usr/games/mame)\n"
    "  --video            show MAME's window (default: headless)\n"
    "  --plugins DIR      the folder that holds the plugin asteroids_arcade/ (default:\n"
    "                     share/asteroids-bot/plugins beside this program's folder or in it)\n"
    "  --bind ADDR        IPv4 address to listen on (default 127.0.0.1)\n"
    "  --port N           UDP port (default {port}; 0: one the system picks, named at start)\n"
    "  --realtime         MAME's own clock, about {rate} frames per second (default)\n"
    "  --lockstep         MAME as fast as it runs, each frame waiting for the bot's answer\n"
    "  --timeout-ms N     lock-step: wait this long for an answer, 1 to {timeout_max_ms} ms\n"
    "                     (default {timeout_ms})\n"
    "  --frames N         end after N frames (default {frames}, five minutes; with --games\n"
    "                     and no --frames, no limit)\n"
    "  --games N          end after N games, 1 to {games_listed} (default: no limit)\n"
    "  --json             the summary as one JSON object\n"
    "  --record FILE      write every frame sent and every key datagram received\n"
    "  --help, --version\n"
    "A status line goes to standard error every {status_s} s, the summary to standard output at\n"
    "the end. Exit codes: 0 the run ended (frame limit or --games); 1 the game failed: MAME\n"
    "ended by itself, sent no frame for {machine_silence_s} s, or no game began in {give_up_minutes} minutes; 2 a "
    "wrong\n"
    "command line, or what is needed to start is missing or will not do; 3 lock-step: the\n"
    "bot went silent (no key datagram for the longer of {silence_s} s and {silence_timeouts} time-outs, "
    "{silence_default_s} s at\n"
    "the default time-out); 4 the recording could not be written in full (whatever else\n"
    "happened); 130 and 143 interrupted by SIGINT and SIGTERM (Ctrl-C, kill): MAME ended,\n"
    "the summary so far.\n",
    {{"{oldest_mame}", std::to_string(arcade::OLDEST_MAME)},
     {"{machine_silence_s}", std::to_string(arcade::MACHINE_SILENCE_SECONDS)},
     {"{give_up_minutes}", std::to_string(arcade::GIVE_UP_MINUTES)}});

// Takes a pointer into USAGE's text, so USAGE must stay above it: objects of one file are
// initialised in the order they are written.
const server::CommandLine LINE{"asteroids-arcade", USAGE.c_str()};

// Reads only the game's counters and the result, which finish() leaves alone, so it can run after
// MAME has ended.
void printSummary(std::FILE* out, const arcade::MameGame& game, const server::RunResult& result, bool json) {
    const server::GameScores& scores = game.games().scores();
    if (json) {
        std::fputc('{', out);
        server::printJsonRun(out, scores, game.frames(), result);
        std::fputs(", ", out);
        server::printJsonSpeed(out, game.frames(), result.seconds);
    } else {
        server::printRunLines(out, scores, game.frames(), result);
        server::printSpeedLine(out, game.frames(), result.seconds);
    }
}

}  // namespace

int main(int argc, char** argv) {
    arcade::MameOptions mame;
    // Marks that no --frames was given. The default depends on --games, which may come later on
    // the command line, so it is chosen only after the loop.
    constexpr uint64_t NOT_GIVEN = ~0ull;
    mame.frames = NOT_GIVEN;
    server::ServerOptions udp;
    udp.program = LINE.program;
    const char* recordPath = nullptr;
    const char* namedPlugins = nullptr;
    bool json = false, version = false;

    for (server::Options o(LINE, argc, argv); o.next();) {
        // The options shared with the server are tried first; `continue` keeps one that was taken
        // from reaching the chain below.
        if (server::takeServerOption(o, udp) || server::takeRunOption(o, mame.frames, mame.games, json)) continue;
        if (o.is("--roms"))
            mame.roms = o.value();
        else if (o.is("--mame"))
            mame.mame = o.value();
        else if (o.is("--video"))
            mame.video = true;
        else if (o.is("--record"))
            recordPath = o.value();
        else if (o.is("--plugins"))
            namedPlugins = o.value();
        else if (o.is("--version"))
            version = true;  // once the plugin's folder is known
        else
            o.standard(nullptr);
    }
    std::string plugins, error;
    const bool pluginFound = findPlugins(namedPlugins, plugins, error);
    // Answered before the missing plugin becomes an error, so --version still prints and returns 0
    // without a plugin.
    if (version) {
        server::printVersion(
            LINE, ("plugin asteroids_arcade 1.1.0 " + (pluginFound ? "in " + plugins : "not found")).c_str());
        return 0;
    }
    // Without --frames: five minutes, or with --games as long as the games take.
    if (mame.frames == NOT_GIVEN) {
        // With `--games 3` alone, frameLimit is false and frames is 0; with neither option, the
        // limit is on at FIVE_MINUTES_OF_FRAMES.
        mame.frameLimit = mame.games == 0;
        mame.frames = mame.frameLimit ? server::FIVE_MINUTES_OF_FRAMES : 0;
    }
    if (!pluginFound) {
        std::fprintf(stderr, "asteroids-arcade: %s\n", error.c_str());
        return server::EXIT_SETUP;
    }
    // A pointer into the local string: `plugins` must stay unchanged while `game` lives. It is
    // declared earlier, so it is destroyed later.
    mame.plugins = plugins.c_str();
    mame.lockstep = udp.lockstep;
    mame.program = LINE.program;

    // Must come before game.start(), whose waits look at the stop flag: a Ctrl-C during start-up
    // then still goes through finish().
    server::catchStopSignals();
    // The arcade has no seed: the header says 0.
    std::unique_ptr<server::RecordWriter> record;
    if (recordPath) {
        record =
            std::make_unique<server::RecordWriter>(recordPath, 0u, udp.lockstep ? server::RECORD_LOCKSTEP : 0u);
        if (!record->ok()) {
            std::fprintf(stderr, "asteroids-arcade: cannot write %s\n", recordPath);
            return server::EXIT_SETUP;
        }
    }
    udp.record = record.get();
    // The port first, so that a bot started meanwhile is not lost: its key datagram waits
    // in the socket until MAME is up.
    int socket = -1;
    if (server::bindSocket(udp, socket) != 0) return server::EXIT_SETUP;
    arcade::MameGame game(mame);
    if (!game.start(error)) {
        std::fprintf(stderr, "asteroids-arcade: %s\n", error.c_str());
        game.finish();
        // A start cut short by a signal gives the signal's exit code, such as 130 for SIGINT, and
        // not the set-up error.
        return server::stopRequested() ? server::EXIT_SIGNAL_BASE + server::stopSignal() : server::EXIT_SETUP;
    }
    server::RunResult result;
    const int code = server::serve(game, udp, result, socket);
    // Must come before finish(): the reason can quote MAME's output file, which finish() deletes.
    if (game.failed(error)) std::fprintf(stderr, "asteroids-arcade: %s\n", error.c_str());
    game.finish();
    if (record && !record->finish())
        server::reportUnwritten(result, LINE.program, "the recording", recordPath, record->error());
    // A non-zero code from serve ends the program without a summary.
    if (code != 0) return code;
    printSummary(stdout, game, result, json);
    return server::exitCode(result);
}

// main.cpp: asteroids-arcade, the arcade game in MAME as the bot's game server. Reads the
// command line, starts MAME with the plugin, plays over UDP through the server that
// asteroids-sim uses too (server/), ends MAME and prints the summary (also after Ctrl-C).
#include <limits.h>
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

#ifndef ARCADE_PLUGIN_DIR
#define ARCADE_PLUGIN_DIR "arcade/plugin"
#endif

namespace {

// The plugin's folder: beside an installed program (PREFIX/bin and
// PREFIX/share/asteroids-bot/plugins), else the source tree's, for a program run from
// its build folder.
std::string pluginFolder() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string dir(self, static_cast<size_t>(n));
        dir = dir.substr(0, dir.find_last_of('/'));
        const std::string installed = dir + "/../share/asteroids-bot/plugins";
        if (access((installed + "/asteroids_arcade/plugin.json").c_str(), R_OK) == 0) return installed;
    }
    return ARCADE_PLUGIN_DIR;
}

const std::string USAGE = server::usageText(
    "usage: asteroids-arcade [--roms DIR] [options]\n"
    "  --roms DIR         the folder that holds the arcade game's ROM set: asteroid/,\n"
    "                     asteroid.zip or asteroid.7z (yours; nothing of the game comes with\n"
    "                     this program; default: where MAME's own rompath finds it)\n"
    "  --mame PATH        the MAME program, 0.{oldest_mame} or newer (default: mame on PATH, else\n"
    "                     /usr/games/mame)\n"
    "  --video            show MAME's window (default: headless)\n"
    "  --bind ADDR        IPv4 address to listen on (default 127.0.0.1)\n"
    "  --port N           UDP port (default {port})\n"
    "  --realtime         MAME's own clock, about {rate} frames per second (default)\n"
    "  --lockstep         MAME as fast as it runs, each frame waiting for the bot's answer\n"
    "  --timeout-ms N     lock-step: wait this long for an answer (default {timeout_ms})\n"
    "  --frames N         end after N frames (default {frames}, five minutes; with --games\n"
    "                     and no --frames, no limit)\n"
    "  --games N          end after N games (default: no limit)\n"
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
    "the default time-out); 130 and 143 interrupted by SIGINT and SIGTERM (Ctrl-C, kill):\n"
    "MAME ended, the summary so far.\n",
    {{"{oldest_mame}", std::to_string(arcade::OLDEST_MAME)},
     {"{machine_silence_s}", std::to_string(arcade::MACHINE_SILENCE_SECONDS)},
     {"{give_up_minutes}", std::to_string(arcade::GIVE_UP_MINUTES)}});

const server::CommandLine LINE{"asteroids-arcade", USAGE.c_str()};

void printSummary(std::FILE* out, const arcade::MameGame& game, const server::RunResult& result, bool json) {
    const std::vector<uint32_t>& scores = game.games().scores();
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
    const std::string plugins = pluginFolder();
    const std::string version = "plugin asteroids_arcade 1.1.0 in " + plugins;
    mame.plugins = plugins.c_str();
    constexpr uint64_t NOT_GIVEN = ~0ull;
    mame.frames = NOT_GIVEN;
    server::ServerOptions udp;
    udp.program = LINE.program;
    const char* recordPath = nullptr;
    bool json = false;

    for (server::Options o(LINE, argc, argv); o.next();) {
        if (server::takeServerOption(o, udp) || server::takeRunOption(o, mame.frames, mame.games, json)) continue;
        if (o.is("--roms"))
            mame.roms = o.value();
        else if (o.is("--mame"))
            mame.mame = o.value();
        else if (o.is("--video"))
            mame.video = true;
        else if (o.is("--record"))
            recordPath = o.value();
        else
            o.standard(version.c_str());
    }
    // Without --frames: five minutes, or with --games as long as the games take.
    if (mame.frames == NOT_GIVEN) {
        mame.frameLimit = mame.games == 0;
        mame.frames = mame.frameLimit ? server::FIVE_MINUTES_OF_FRAMES : 0;
    }
    mame.lockstep = udp.lockstep;
    mame.program = LINE.program;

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
    std::string error;
    if (!game.start(error)) {
        std::fprintf(stderr, "asteroids-arcade: %s\n", error.c_str());
        game.finish();
        return server::stopRequested() ? server::EXIT_SIGNAL_BASE + server::stopSignal() : server::EXIT_SETUP;
    }
    server::RunResult result;
    const int code = server::serve(game, udp, result, socket);
    if (game.failed(error)) std::fprintf(stderr, "asteroids-arcade: %s\n", error.c_str());
    game.finish();
    if (record) record->finish();
    if (code != 0) return code;
    printSummary(stdout, game, result, json);
    return server::exitCode(result);
}

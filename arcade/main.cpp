// main.cpp: asteroids-arcade, the arcade game in MAME as the bot's game server. Reads the
// command line, starts MAME with the plugin, plays over UDP through the server that
// asteroids-sim uses, ends MAME and prints the summary (also after Ctrl-C).
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "arcade/mame_game.h"
#include "sim/command_line.h"
#include "sim/server.h"
#include "sim/session.h"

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

const char* const USAGE =
    "usage: asteroids-arcade --roms DIR [options]\n"
    "  --roms DIR         the folder that holds the arcade game's ROM set: asteroid/ or\n"
    "                     asteroid.zip (yours; nothing of the game comes with this program)\n"
    "  --mame PATH        the MAME program (default: mame on PATH, else /usr/games/mame)\n"
    "  --video            show MAME's window (default: headless)\n"
    "  --bind ADDR        IPv4 address to listen on (default 127.0.0.1)\n"
    "  --port N           UDP port (default 1979)\n"
    "  --realtime         MAME's own clock, about 61.5 frames per second (default)\n"
    "  --lockstep         MAME as fast as it runs, each frame waiting for the bot's answer\n"
    "  --timeout-ms N     lock-step: wait this long for an answer (default 1000)\n"
    "  --frames N         end after N frames (default 18457, five minutes)\n"
    "  --games N          end after N games (default: no limit)\n"
    "  --json             the summary as one JSON object\n"
    "  --record FILE      write every frame sent and every key datagram received\n"
    "  --help, --version\n"
    "A status line goes to standard error every 2 s, the summary to standard output at the\n"
    "end. Exit codes: 0 the run ended (frame limit or --games), 1 MAME ended by itself, 2 a\n"
    "wrong command line or what is needed to start is missing, 3 lock-step: the bot went\n"
    "silent (no key datagram for 5 s, or 10 time-outs if longer), 130 and 143 interrupted\n"
    "by SIGINT and SIGTERM (Ctrl-C, kill): MAME ended, the summary so far.\n";

const sim::CommandLine LINE{"asteroids-arcade", USAGE};

void printSummary(std::FILE* out, const arcade::MameGame& game, const sim::RunResult& result, bool json) {
    const std::vector<uint32_t>& scores = game.games().scores();
    if (json) {
        std::fputc('{', out);
        sim::printJsonRun(out, scores, game.frames(), game.link, result);
        std::fputs(", ", out);
        sim::printJsonSpeed(out, game.frames(), result.seconds);
    } else {
        sim::printRunLines(out, scores, game.frames(), game.link, result);
        sim::printSpeedLine(out, game.frames(), result.seconds);
    }
}

}  // namespace

int main(int argc, char** argv) {
    arcade::MameOptions mame;
    const std::string plugins = pluginFolder();
    mame.plugins = plugins.c_str();
    mame.frames = sim::FIVE_MINUTES_OF_FRAMES;
    sim::ServerOptions server;
    server.program = LINE.program;
    bool json = false;

    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) sim::usageError(LINE, "missing value for", a);
            return argv[++i];
        };
        if (!std::strcmp(a, "--roms"))
            mame.roms = value();
        else if (!std::strcmp(a, "--mame"))
            mame.mame = value();
        else if (!std::strcmp(a, "--video"))
            mame.video = true;
        else if (!std::strcmp(a, "--bind"))
            server.bind = value();
        else if (!std::strcmp(a, "--port"))
            server.port = static_cast<uint16_t>(sim::wholeNumber(LINE, value(), a, 65535));
        else if (!std::strcmp(a, "--realtime"))
            server.lockstep = false;
        else if (!std::strcmp(a, "--lockstep"))
            server.lockstep = true;
        else if (!std::strcmp(a, "--timeout-ms"))
            server.timeoutMs = static_cast<int>(sim::wholeNumber(LINE, value(), a, 3600000));
        else if (!std::strcmp(a, "--frames"))
            mame.frames = sim::wholeNumber(LINE, value(), a, ~0ull);
        else if (!std::strcmp(a, "--games"))
            mame.games = static_cast<int>(sim::wholeNumber(LINE, value(), a, 1000000));
        else if (!std::strcmp(a, "--json"))
            json = true;
        else if (!std::strcmp(a, "--record"))
            mame.recordPath = value();
        else if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (!std::strcmp(a, "--version")) {
            sim::printVersion(LINE, ("plugin asteroids_arcade 1.0.0 in " + plugins).c_str());
            return 0;
        } else {
            sim::usageError(LINE, "unknown option", a);
        }
    }
    if (!mame.roms) sim::usageError(LINE, "the ROM set is needed:", "--roms DIR");
    mame.lockstep = server.lockstep;

    sim::catchStopSignals();
    arcade::MameGame game(mame);
    std::string error;
    if (!game.start(error)) {
        std::fprintf(stderr, "asteroids-arcade: %s\n", error.c_str());
        return 2;
    }
    sim::RunResult result;
    const int code = sim::serve(game, server, result);
    if (game.failed(error)) std::fprintf(stderr, "asteroids-arcade: %s\n", error.c_str());
    game.finish();
    if (code != 0) return code;
    printSummary(stdout, game, result, json);
    return sim::exitCode(result);
}

// main.cpp: asteroids-ace, the bot that plays to win. Announces itself, reads the command
// line, prepares the UDP socket as the seed bot does (the same messages and exit codes)
// and hands over to its frame loop.
//
//     asteroids-ace [--log] ADDRESS
#include <cstdio>
#include <cstring>

#include "ace/run_ace.h"
#include "link/fatal.h"
#include "link/open_link.h"

namespace {

const char* const USAGE =
    "usage: asteroids-ace [--log] ADDRESS\n"
    "  plays the arcade game Asteroids against the game server at the IPv4 ADDRESS\n"
    "  (UDP port 1979) from the frames' vector display lists, to score as high as it can\n"
    "  --log       one block of lines per frame on standard output, for asteroids-viewer\n"
    "              (docs/ace-log.md)\n"
    "  --help      this text\n"
    "  --version   the program's version\n";

}  // namespace

int main(int argc, char** argv) {
    // --help and --version alone print only what they are asked for.
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("asteroids-ace %s\n", ASTRO_VERSION);
            return 0;
        }
    }

    // As the seed bot: the title and banner first, then the command line.
    std::printf("asteroids-ace: plays the arcade game Asteroids to win, from its vector display list\n");
    std::printf("asteroids-ace %s by the asteroids-bot authors (Build: %s/%s)\n", ASTRO_VERSION, __DATE__,
                __TIME__);
    std::printf("\n");
    bool logEnabled = false;
    const char* address = nullptr;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--log"))
            logEnabled = true;
        else if (argv[i][0] == '-' || address)
            fatal(1, "asteroids-ace: unknown argument '%s'\n%s", argv[i], USAGE);
        else
            address = argv[i];
    }
    if (!address) fatal(1, "%s", USAGE);

    const uint32_t serverAddress = parseAddress(address);
    if (serverAddress == ADDRESS_NONE) fatal(1, "Ungueltige IP-Adresse: '%s'\n", address);

    const ServerLink link = openServerLink(serverAddress);
    runAce(link, logEnabled);
}

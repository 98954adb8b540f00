// main.cpp: announces the bot, reads the command line, prepares the UDP socket and hands
// over to the frame loop. Every failure here ends the process with one message.
#include <cstdio>

#include "link/fatal.h"
#include "link/open_link.h"
#include "link/run_bot.h"

int main(int argc, char** argv) {
    std::printf("asteroids-bot: plays the arcade game Asteroids from its vector display list\n");
    std::printf("asteroids-bot by the asteroids-bot authors (Build: %s/%s)\n", __DATE__, __TIME__);
    std::printf("\n");

    if (argc < 2)
        fatal(1,
              "Aufruf: %s <IP-Adresse> [log]\n"
              "Logging nicht im Wettbewerb einschalten sondern nur in Kombination mit dem "
              "Displayprogramm!\n",
              argv[0]);

    const uint32_t serverAddress = parseAddress(argv[1]);
    if (serverAddress == ADDRESS_NONE) fatal(1, "Ungueltige IP-Adresse: '%s'\n", argv[1]);

    // Only the presence of exactly one more argument counts, never its text.
    const bool logEnabled = argc == 3;

    const ServerLink link = openServerLink(serverAddress);
    runBot(link, logEnabled);
}

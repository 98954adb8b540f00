// main.cpp: asteroids-replay, a recording through the bot's per-frame step, offline.
// Where the recording holds the key datagram that answered a frame, the decided keys are
// compared with it: a recorded game is a regression test of the bot.
#include <cstdio>
#include <cstring>

#include "replay/replay.h"
#include "server/record.h"

namespace {

// Replays one recording through a single bot loop, prints the decided keys on standard output and
// turns the comparison with the recorded answers into an exit status. The reader is opened first,
// then the loop is reset, and replayAsRecorded drives both to the end of the file. Only after that
// is the reader asked again how the file ended, since damage shows up while reading.
const char* const USAGE =
    "usage: asteroids-replay FILE [log]\n"
    "       asteroids-replay --help | --version\n"
    "Plays the frames of a recording (asteroids-sim --record; plain or gzip) through the\n"
    "bot's per-frame step, one iteration per recorded frame, and prints \"frame N keys XX\"\n"
    "for each on standard output, after the frame's display log with `log`. Each answer\n"
    "recorded for a frame is compared with the keys decided; the counts go to standard\n"
    "error.\n"
    "Exit status: 0 every answer matched; 1 FILE cannot be read or is no recording;\n"
    "2 wrong usage; 3 a decided key byte differs from the recorded answer; 4 the\n"
    "recording is cut off or damaged, whatever the answers: its whole frames are\n"
    "replayed, and a message names the file and the last whole frame.\n";

BotLoop loop;

}  // namespace

int main(int argc, char** argv) {
    // Options count only as the sole argument; with `log` behind it, "--help" would be taken for a
    // file name.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("asteroids-replay %s\n", ASTRO_VERSION);
        return 0;
    }
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "log") != 0)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    server::RecordReader reader(argv[1]);
    if (reader.end() == server::RecordEnd::Unreadable) {
        std::fprintf(stderr, "asteroids-replay: %s\n", reader.fault().c_str());
        return 1;
    }
    resetBotLoop(loop, argc == 3, stdout);
    const AnswerCheck check = replayAsRecorded(reader, loop, stdout);
    // Standard output may be buffered while standard error is not; flushing first keeps the counts
    // behind the frame lines when both go to one place.
    std::fflush(stdout);
    std::fprintf(stderr, "asteroids-replay: %llu frames, %llu answers compared, %llu differ",
                 static_cast<unsigned long long>(check.frames), static_cast<unsigned long long>(check.compared),
                 static_cast<unsigned long long>(check.differing));
    if (check.differing) std::fprintf(stderr, " (first at frame %u)", check.firstDifference);
    std::fprintf(stderr, "\n");
    // The file's state outranks the answers: a cut-off recording with 2 differing answers exits
    // with 4, not 3, though the counts have been printed.
    if (reader.end() != server::RecordEnd::Whole) {
        std::fprintf(stderr, "asteroids-replay: %s\n", reader.fault().c_str());
        return reader.end() == server::RecordEnd::Unreadable ? 1 : 4;
    }
    return check.differing ? 3 : 0;
}

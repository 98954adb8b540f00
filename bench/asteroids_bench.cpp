// asteroids_bench.cpp: the behaviour signatures. Plays the committed recordings through
// each bot's real per-frame step with logging on and prints, per bot, one hash of every
// log line and key byte, with the frame rate beside it; and, for the ace, the signature of
// its keys in play against the simulator (tools/played_signature.h), which also sees what
// shows only once the game answers the keys. Any change of a bot's behaviour changes its
// number; a commit that means to change behaviour updates the committed one
// (data/recordings/SIGNATURE for the seed bot, ACE_SIGNATURE and ACE_PLAY_SIGNATURE for
// the ace).
//
//     asteroids-bench                      # Frames: N   Signature: 0x...   Frames/s: ...
//                                          # ace: Frames: N   Signature: 0x...   ...
//                                          # ace in play: Frames: N   Signature: 0x...
//     asteroids-bench --check FILE         # exit 1 unless the seed bot's equals FILE's
//     asteroids-bench --check-ace FILE     # exit 1 unless the ace's equals FILE's
//     asteroids-bench --check-ace-play FILE  # the same for the ace in play
//     asteroids-bench --recordings DIR     # another set of recordings, each read as it plays
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "replay/replay.h"
#include "tools/played_signature.h"

namespace {

void usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: asteroids-bench [--recordings DIR] [--check FILE] [--check-ace FILE]\n"
                 "                       [--check-ace-play FILE] | --help | --version\n"
                 "  plays the recordings in DIR (default %s) through the seed bot's and the\n"
                 "  ace's frame steps, each file read as it plays (a few megabytes, however\n"
                 "  large the files), and prints the signature of each one's keys and log\n"
                 "  lines on standard error; with --check (--check-ace), exits 1 unless the\n"
                 "  seed bot's (the ace's) equals the one in FILE; and the signature of the\n"
                 "  ace's keys in a few short games against the simulator, checked by\n"
                 "  --check-ace-play\n",
                 ASTRO_RECORDINGS_DIR);
}

void printLine(const char* prefix, const ReplaySummary& s) {
    std::fprintf(stderr, "%sFrames: %llu   Signature: 0x%08x   Frames/s: %.0f\n", prefix,
                 static_cast<unsigned long long>(s.frames), s.signature,
                 s.seconds > 0 ? static_cast<double>(s.frames) / s.seconds : 0.0);
}

// 0 when `path` holds `signature`, else says why and returns the exit code.
int check(const char* who, const char* path, uint32_t signature) {
    uint32_t committed = 0;
    if (!readSignatureFile(path, committed)) {
        std::fprintf(stderr, "asteroids-bench: no signature in %s\n", path);
        return 2;
    }
    if (committed != signature) {
        std::fprintf(stderr,
                     "asteroids-bench: %s signature 0x%08x differs from 0x%08x in %s: its behaviour "
                     "changed; if that is meant, put the new value there and say so in the commit\n",
                     who, signature, committed, path);
        return 1;
    }
    std::fprintf(stderr, "asteroids-bench: %s signature matches %s\n", who, path);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = ASTRO_RECORDINGS_DIR;
    const char* checkPath = nullptr;
    const char* checkAcePath = nullptr;
    const char* checkPlayPath = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--recordings") == 0 && i + 1 < argc) {
            dir = argv[++i];
        } else if (std::strcmp(argv[i], "--check") == 0 && i + 1 < argc) {
            checkPath = argv[++i];
        } else if (std::strcmp(argv[i], "--check-ace") == 0 && i + 1 < argc) {
            checkAcePath = argv[++i];
        } else if (std::strcmp(argv[i], "--check-ace-play") == 0 && i + 1 < argc) {
            checkPlayPath = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage(stdout);
            return 0;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("asteroids-bench %s\n", ASTRO_VERSION);
            return 0;
        } else {
            usage(stderr);
            return 2;
        }
    }

    // Each file is read as it plays: a folder of any size fits in a few megabytes.
    ReplaySummary s, a;
    std::string error;
    if (!signRecordingDir(dir, s, error) || !signAceRecordingDir(dir, a, error)) {
        std::fprintf(stderr, "asteroids-bench: %s\n", error.c_str());
        return 2;
    }
    const ReplaySummary played = signPlay("ace");
    printLine("", s);
    printLine("ace: ", a);
    printLine("ace in play: ", played);

    int result = 0;
    if (checkPath) result = check("the bot's", checkPath, s.signature);
    if (checkAcePath && result == 0) result = check("the ace's", checkAcePath, a.signature);
    if (checkPlayPath && result == 0) result = check("the ace's play", checkPlayPath, played.signature);
    return result;
}

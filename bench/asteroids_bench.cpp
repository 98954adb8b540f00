// asteroids_bench.cpp: the behaviour signature. Plays the committed recordings through
// the real per-frame step with logging on and prints one hash of every log line and key
// byte, with the frame rate beside it. Any change of the bot's behaviour changes the
// number; a commit that means to change behaviour updates data/recordings/SIGNATURE.
//
//     asteroids-bench                      # Frames: N   Signature: 0x...   Frames/s: ...
//     asteroids-bench --check FILE         # exit 1 unless the signature equals FILE's
//     asteroids-bench --recordings DIR     # another set of recordings, each read as it plays
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "replay/replay.h"

namespace {

void usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: asteroids-bench [--recordings DIR] [--check FILE] | --help | --version\n"
                 "  plays the recordings in DIR (default %s) through the bot's frame step,\n"
                 "  each read as it plays (a few megabytes, however large the files), and\n"
                 "  prints the signature of its keys and log lines on standard error;\n"
                 "  with --check, exits 1 unless it equals the one in FILE\n",
                 ASTRO_RECORDINGS_DIR);
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = ASTRO_RECORDINGS_DIR;
    const char* checkPath = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--recordings") == 0 && i + 1 < argc) {
            dir = argv[++i];
        } else if (std::strcmp(argv[i], "--check") == 0 && i + 1 < argc) {
            checkPath = argv[++i];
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
    ReplaySummary s;
    std::string error;
    if (!signRecordingDir(dir, s, error)) {
        std::fprintf(stderr, "asteroids-bench: %s\n", error.c_str());
        return 2;
    }
    std::fprintf(stderr, "Frames: %llu   Signature: 0x%08x   Frames/s: %.0f\n",
                 static_cast<unsigned long long>(s.frames), s.signature,
                 s.seconds > 0 ? static_cast<double>(s.frames) / s.seconds : 0.0);

    if (!checkPath) return 0;
    uint32_t committed = 0;
    if (!readSignatureFile(checkPath, committed)) {
        std::fprintf(stderr, "asteroids-bench: no signature in %s\n", checkPath);
        return 2;
    }
    if (committed != s.signature) {
        std::fprintf(stderr,
                     "asteroids-bench: signature 0x%08x differs from 0x%08x in %s: the bot's behaviour "
                     "changed; if that is meant, put the new value there and say so in the commit\n",
                     s.signature, committed, checkPath);
        return 1;
    }
    std::fprintf(stderr, "asteroids-bench: signature matches %s\n", checkPath);
    return 0;
}

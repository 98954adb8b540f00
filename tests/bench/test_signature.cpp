// The behaviour signatures over the committed recordings, the seed bot's and the ace's:
// each equals its committed value in every build type, does not depend on what ran
// before, and moves when the input or the order of play moves, so an unchanged value
// means unchanged behaviour.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/process.h"
#endif

#include "bench/recordings.h"
#include "replay/replay.h"
#include "screen/vector_list.h"
#ifdef ASTRO_ACE_PLAY_SIGNATURE_FILE
#include "tools/played_signature.h"
#endif

namespace {

template <typename Games>
auto find(Games& games, const std::string& name) -> decltype(&games[0]) {
    for (auto& g : games)
        if (g.name == name) return &g;
    return nullptr;
}

// Moves the x of the `n`-th absolute position (LABS) in a display list by one unit.
bool nudgeNthPosition(FrameDatagram& frame, int n) {
    for (int word = 0; word + 1 < VECTOR_RAM_BYTES / 2; word++) {
        uint8_t* w0 = frame.vectorRam + 2 * word;
        if ((w0[1] >> 4) != 0xA) continue;
        if (n-- > 0) {
            word++;  // the second word of the LABS
            continue;
        }
        uint8_t* w1 = w0 + 2;
        w1[0] = static_cast<uint8_t>(w1[0] ^ 1);  // x low bit
        return true;
    }
    return false;
}

}  // namespace

// Each bot with its signature, its committed file and a long game of its loop to leave
// behind before signing again.
struct Signed {
    const char* name;
    ReplaySummary (*sign)(const std::vector<Recording>&);
    const char* file;
    void (*playLong)(const Recording&, std::FILE*);
};

template <typename Loop, typename Reset>
void playThrough(const Recording& game, Loop& loop, Reset reset, std::FILE* out) {
    reset(loop, out);
    FrameDatagram frame;
    for (uint32_t i = 0; i < game.frames.size(); i++) {
        frame = game.frames[i];
        replayIteration(loop, frame, i);
    }
}

const Signed BOTS[] = {
    {"seed bot", signRecordings, ASTRO_SIGNATURE_FILE,
     [](const Recording& g, std::FILE* out) {
         static BotLoop loop;  // and the program-wide heading count, as a long game leaves them
         playThrough(g, loop, [](BotLoop& l, std::FILE* o) { resetBotLoop(l, false, o); }, out);
     }},
    {"ace", signAceRecordings, ASTRO_ACE_SIGNATURE_FILE,
     [](const Recording& g, std::FILE* out) {
         static AceLoop loop;
         playThrough(g, loop, [](AceLoop& l, std::FILE* o) { resetAceLoop(l, false, o); }, out);
     }},
};

TEST(Signature, EqualsTheCommittedValue) {
    const std::vector<Recording>& games = committedRecordings();
    ASSERT_FALSE(games.empty());
    for (const Signed& bot : BOTS) {
        SCOPED_TRACE(bot.name);
        uint32_t committed = 0;
        ASSERT_TRUE(readSignatureFile(bot.file, committed)) << bot.file;
        const ReplaySummary s = bot.sign(games);
        EXPECT_EQ(s.signature, committed)
            << "the " << bot.name << "'s keys or log lines over data/recordings changed; if that is meant, write "
            << std::hex << "0x" << s.signature << " into " << bot.file << " and say so in the commit";
        // Both passes: every frame in step, then all but every LOSSY_GAP-th.
        uint64_t frames = 0;
        for (const Recording& g : games) frames += 2 * g.frames.size() - g.frames.size() / LOSSY_GAP;
        EXPECT_EQ(s.frames, frames);
    }
}

#ifdef ASTRO_ACE_PLAY_SIGNATURE_FILE
// The ace's keys in play, where the game answers them: a change the recordings cannot show
// (one that acts only once the keys are seen to act at once, say) still moves this one.
// Played twice, so that it does not depend on what the first run left behind either.
TEST(Signature, TheAceInPlayEqualsTheCommittedValue) {
    uint32_t committed = 0;
    ASSERT_TRUE(readSignatureFile(ASTRO_ACE_PLAY_SIGNATURE_FILE, committed));
    const ReplaySummary first = signPlay("ace");
    EXPECT_EQ(first.frames, 12000u);
    EXPECT_EQ(first.signature, committed)
        << "the ace's keys in play changed; if that is meant, write " << std::hex << "0x" << first.signature
        << " into " << ASTRO_ACE_PLAY_SIGNATURE_FILE << " and say so in the commit";
    EXPECT_EQ(signPlay("ace").signature, first.signature);
    EXPECT_EQ(signPlay("no such bot").frames, 0u);
}
#endif

TEST(Signature, DoesNotDependOnWhatRanBefore) {
    const std::vector<Recording>& games = committedRecordings();
    ASSERT_FALSE(games.empty());
    for (const Signed& bot : BOTS) {
        SCOPED_TRACE(bot.name);
        const uint32_t first = bot.sign(games).signature;
        std::FILE* devNull = std::fopen("/dev/null", "w");
        ASSERT_NE(devNull, nullptr);
        bot.playLong(games.back(), devNull);
        std::fclose(devNull);
        EXPECT_EQ(bot.sign(games).signature, first);
    }
}

TEST(Signature, MovesWithTheInput) {
    const std::vector<Recording>& games = committedRecordings();
    ASSERT_FALSE(games.empty());

    struct Change {
        const char* name;
        std::function<bool(std::vector<Recording>&)> apply;
    };
    const Change CHANGES[] = {
        {"an asteroid one unit aside in one frame of the densest screen",
         [](std::vector<Recording>& g) {
             Recording* r = find(g, "densest.rec.gz");
             return r && r->frames.size() > 200 && nudgeNthPosition(r->frames[200], 5);
         }},
        {"the last frame of the start left out",
         [](std::vector<Recording>& g) {
             Recording* r = find(g, "start.rec.gz");
             if (!r) return false;
             r->frames.pop_back();
             return true;
         }},
        {"two recordings played in the other order",
         [](std::vector<Recording>& g) {
             if (g.size() < 2) return false;
             std::swap(g[0], g[1]);
             return true;
         }},
    };
    for (const Signed& bot : BOTS) {
        const uint32_t reference = bot.sign(games).signature;
        for (const Change& c : CHANGES) {
            SCOPED_TRACE(std::string(bot.name) + ": " + c.name);
            std::vector<Recording> changed = games;
            ASSERT_TRUE(c.apply(changed));
            EXPECT_NE(bot.sign(changed).signature, reference);
        }
    }
}

// Read as it plays, a folder gives the very signature of the recordings held in memory.
TEST(Signature, ReadAsItPlaysIsTheSame) {
    const std::vector<Recording>& games = committedRecordings();
    ASSERT_FALSE(games.empty());
    const ReplaySummary held = signRecordings(games);
    ReplaySummary streamed;
    std::string error;
    ASSERT_TRUE(signRecordingDir(ASTRO_RECORDINGS_DIR, streamed, error)) << error;
    EXPECT_EQ(streamed.signature, held.signature);
    EXPECT_EQ(streamed.frames, held.frames);
    EXPECT_GT(streamed.seconds, 0.0);
}

#if !defined(_WIN32) && defined(BENCH_PATH)
// asteroids-bench holds no more than a batch of frames whatever the recordings hold: a
// gzip recording of 200 000 frames (206 MB inflated) is signed in a few megabytes.
TEST(Signature, AFolderOfAnySizeIsSignedInAFewMegabytes) {
    constexpr uint32_t FRAMES = 200000;
    constexpr long LIMIT_KB = 64 * 1024;
    const std::vector<Recording>& games = committedRecordings();
    ASSERT_FALSE(games.empty());
    const std::string dir = ::testing::TempDir() + "bench_large_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::string path = dir + "/large.rec.gz";
    {
        // The recording format by hand: header, the committed frames over and over, the end.
        gzFile out = gzopen(path.c_str(), "wb1");
        ASSERT_NE(out, nullptr);
        auto put = [&](const void* data, size_t size) { gzwrite(out, data, static_cast<unsigned>(size)); };
        auto putU32 = [&](uint32_t v) {
            const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
            put(b, 4);
        };
        put("ASIMREC2", 8);
        putU32(1);
        putU32(1);
        for (uint32_t i = 0; i < FRAMES; i++) {
            const Recording& g = games[i % games.size()];
            put("F", 1);
            putU32(i + 1);
            put(&g.frames[i % g.frames.size()], FRAME_DATAGRAM_BYTES);
        }
        put("E", 1);
        for (uint32_t v : {FRAMES, FRAMES, 0u}) putU32(v);
        ASSERT_EQ(gzclose(out), Z_OK);
    }
    ChildProcess bench(BENCH_PATH, {"--recordings", dir});
    EXPECT_EQ(bench.waitExit(240000), 0) << bench.errors();
    EXPECT_NE(bench.errors().find("Frames: " + std::to_string(2 * FRAMES - FRAMES / LOSSY_GAP) + " "),
              std::string::npos)
        << bench.errors();
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    EXPECT_LT(usage.ru_maxrss, LIMIT_KB) << usage.ru_maxrss << " kilobytes, for frames that take 206 MB";
    std::remove(path.c_str());
    rmdir(dir.c_str());
}
#endif

TEST(Recordings, HoldTheScenesTheBenchmarksNeed) {
    // The densest recording ends on 26 asteroids with the ship, as the frame-step
    // benchmark's densest scene expects; a damaged or replaced file shows here first.
    const std::vector<Recording>& games = committedRecordings();
    const Recording* dense = find(games, "densest.rec.gz");
    ASSERT_NE(dense, nullptr);
    static GameState state;
    parseVectorList(state, dense->frames.back().vectorRam);
    EXPECT_EQ(state.asteroidCount, 26);
    EXPECT_TRUE(state.shipPresent);

    std::string error;
    Recording missing;
    EXPECT_FALSE(loadRecording(std::string(ASTRO_RECORDINGS_DIR) + "/README.md", missing, error));
    EXPECT_NE(error.find("not a recording"), std::string::npos) << error;
}

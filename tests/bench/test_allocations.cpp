// The frame loops allocate nothing: every allocation of this process is counted
// (support/allocation_count.h) while recorded frames go through the real per-frame
// step of each bot, the seed bot and the ace, with logging off and with logging on into
// a stream opened (and written once, which gives it its buffer) before the count starts. glibc's internal calls,
// stdio's buffers among them, are counted too, which the first test shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/recordings.h"
#include "replay/replay.h"
#include "support/allocation_count.h"

namespace {

constexpr size_t MIN_FRAMES = 1000;

// Every recording through the frame step from a fresh loop, in step and then with
// every LOSSY_GAP-th frame left out (the lost-frame report flushes its stream). The
// frames are copied before the count; returns the frames played.
template <typename Loop, typename Reset>
size_t replayAllWith(Loop& loop, Reset reset, std::vector<Recording>& games, bool log, std::FILE* out,
                     unsigned long& counted) {
    size_t played = 0;
    AllocationCount count;
    for (const uint32_t gap : {0u, LOSSY_GAP})
        for (Recording& game : games) {
            reset(loop, log, out);
            for (uint32_t i = 0; i < game.frames.size(); i++) {
                if (gap != 0 && i % gap == gap - 1) continue;
                replayIteration(loop, game.frames[i], i);
                played++;
            }
        }
    counted = count.stop();
    return played;
}

// The seed bot's frame step, then the ace's: the frames played by both, and the
// allocations of both together.
size_t replayAll(std::vector<Recording>& games, bool log, std::FILE* out, unsigned long& counted) {
    static BotLoop loop;
    static AceLoop ace;
    unsigned long bot = 0, aces = 0;
    const size_t played = replayAllWith(loop, resetBotLoop, games, log, out, bot);
    const size_t acePlayed = replayAllWith(ace, resetAceLoop, games, log, out, aces);
    EXPECT_EQ(bot, 0u) << "by the seed bot";
    EXPECT_EQ(aces, 0u) << "by the ace";
    counted = bot + aces;
    return played + acePlayed;
}

}  // namespace

TEST(Allocations, HooksSeeAllocationsInsideTheCLibrary) {
    if (!ALLOCATIONS_COUNTED) GTEST_SKIP() << "allocations are not counted in this build";
    // A stream gets its buffer from malloc at its first write, inside glibc.
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    unsigned long counted = 0;
    {
        AllocationCount count;
        std::fprintf(f, "%d\n", 1);
        counted = count.stop();
    }
    std::fclose(f);
    EXPECT_GE(counted, 1u);

    AllocationCount count;
    std::vector<int>* v = new std::vector<int>(100);
    delete v;
    EXPECT_GE(count.stop(), 2u);
}

TEST(Allocations, NoneInTheFrameLoopWithLoggingOff) {
    if (!ALLOCATIONS_COUNTED) GTEST_SKIP() << "allocations are not counted in this build";
    std::vector<Recording> games = committedRecordings();
    ASSERT_FALSE(games.empty());
    // The lost-frame report is written with logging off too: standard output in the bot.
    std::FILE* out = std::fopen("/dev/null", "w");
    ASSERT_NE(out, nullptr);
    std::fputs("start\n", out);
    unsigned long counted = 0;
    const size_t played = replayAll(games, false, out, counted);
    std::fclose(out);
    EXPECT_GE(played, MIN_FRAMES);
    EXPECT_EQ(counted, 0u) << "over " << played << " frames";
}

TEST(Allocations, NoneInTheFrameLoopWithLoggingOnIntoAnOpenStream) {
    if (!ALLOCATIONS_COUNTED) GTEST_SKIP() << "allocations are not counted in this build";
    struct Stream {
        const char* name;
        std::FILE* (*open)();
    };
    const Stream STREAMS[] = {
        {"/dev/null", [] { return std::fopen("/dev/null", "w"); }},
        {"a regular file", [] { return std::tmpfile(); }},
    };
    std::vector<Recording> games = committedRecordings();
    ASSERT_FALSE(games.empty());
    for (const Stream& s : STREAMS) {
        SCOPED_TRACE(s.name);
        std::FILE* out = s.open();
        ASSERT_NE(out, nullptr);
        std::fputs("start\n", out);  // the bot's banner does the same for standard output
        unsigned long counted = 0;
        const size_t played = replayAll(games, true, out, counted);
        const long written = std::ftell(out);
        std::fclose(out);
        EXPECT_GE(played, MIN_FRAMES);
        EXPECT_EQ(counted, 0u) << "over " << played << " frames";
        if (std::string(s.name) != "/dev/null") {
            EXPECT_GT(written, 1000000L) << "the log was written";
        }
    }
}

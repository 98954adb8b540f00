// The frame loop allocates nothing: malloc, calloc, realloc, the aligned forms and every
// operator new of this process are counted while recorded frames go through the real
// per-frame step, with logging off and with logging on into a stream opened (and written
// once, which gives it its buffer) before the count starts. The hooks forward to glibc's
// own allocator; glibc's internal calls, stdio's buffers among them, come through them
// too, which the first test shows.
//
// Under AddressSanitizer the sanitizer owns malloc, so the hooks are left out and the
// tests skip; the plain builds run them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench/recordings.h"
#include "replay/replay.h"

#if defined(__SANITIZE_ADDRESS__)
#define ALLOCATION_HOOKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ALLOCATION_HOOKS 0
#endif
#endif
#ifndef ALLOCATION_HOOKS
#define ALLOCATION_HOOKS 1
#endif

namespace {

bool counting = false;
unsigned long allocations = 0;

inline void noteAllocation() {
    if (counting) allocations++;
}

// Counts the allocations made while it lives.
class AllocationCount {
public:
    AllocationCount() {
        allocations = 0;
        counting = true;
    }
    ~AllocationCount() { counting = false; }
    unsigned long stop() {
        counting = false;
        return allocations;
    }
};

}  // namespace

#if ALLOCATION_HOOKS
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);

void* malloc(size_t size) {
    noteAllocation();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    noteAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
    noteAllocation();
    return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    noteAllocation();
    *out = __libc_memalign(alignment, size);
    return *out ? 0 : 12;  // ENOMEM
}
void free(void* p) { __libc_free(p); }
}

void* operator new(size_t size) {
    noteAllocation();
    if (void* p = __libc_malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    noteAllocation();
    return __libc_malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }
#endif

namespace {

constexpr size_t MIN_FRAMES = 1000;

// Every recording through the frame step from a fresh loop, in step and then with
// every LOSSY_GAP-th frame left out (the lost-frame report flushes its stream). The
// frames are copied before the count; returns the frames played.
size_t replayAll(std::vector<Recording>& games, bool log, std::FILE* out, unsigned long& counted) {
    static BotLoop loop;
    size_t played = 0;
    AllocationCount count;
    for (const uint32_t gap : {0u, LOSSY_GAP})
        for (Recording& game : games) {
            resetBotLoop(loop, log, out);
            for (uint32_t i = 0; i < game.frames.size(); i++) {
                if (gap != 0 && i % gap == gap - 1) continue;
                replayIteration(loop, game.frames[i], i);
                played++;
            }
        }
    counted = count.stop();
    return played;
}

}  // namespace

TEST(Allocations, HooksSeeAllocationsInsideTheCLibrary) {
#if !ALLOCATION_HOOKS
    GTEST_SKIP() << "AddressSanitizer owns malloc in this build";
#endif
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
#if !ALLOCATION_HOOKS
    GTEST_SKIP() << "AddressSanitizer owns malloc in this build";
#endif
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
#if !ALLOCATION_HOOKS
    GTEST_SKIP() << "AddressSanitizer owns malloc in this build";
#endif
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

// The built simulator over loopback: a lock-step game with the built bot (it scores and
// loses no frame), the recording replayed, dropped frames as the bot sees them, the
// server's side of the datagrams, real-time pace, and the pilots' repeatability.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sim/session.h"
#include "support/fake_bot.h"
#include "support/process.h"

namespace {

long long jsonNumber(const std::string& json, const std::string& key) {
    const std::regex field("\"" + key + "\": ([0-9.]+)");
    std::smatch m;
    if (!std::regex_search(json, m, field)) return -1;
    return static_cast<long long>(std::stod(m[1]));
}

double jsonReal(const std::string& json, const std::string& key) {
    const std::regex field("\"" + key + "\": ([0-9.]+)");
    std::smatch m;
    return std::regex_search(json, m, field) ? std::stod(m[1]) : -1.0;
}

std::string tempPath(const char* name) {
    return "/tmp/asteroids-sim-test-" + std::to_string(getpid()) + "-" + name;
}

void pause(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

// Time limits for waiting, far beyond what any of these steps takes on a loaded machine:
// a test fails on them only when something never happens.
constexpr int START_TIMEOUT_MS = 20000;    // until a started simulator listens
constexpr int RECEIVE_TIMEOUT_MS = 10000;  // for a datagram that is due
// The lock-step time-out the server waits for an answer. The test answers within
// microseconds, so only a stall of a whole second could turn an answer into a lost key.
constexpr int LOCKSTEP_TIMEOUT_MS = 1000;


// The bot sends its first key datagram once and then waits: the server must be listening.
bool waitListening(ChildProcess& sim, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        if (sim.errors().find("waiting for the bot") != std::string::npos) return true;
        pause(5);
    }
    return false;
}

// The simulator and the bot on one loopback address; both ended by pid when done.
struct Match {
    ChildProcess sim;
    std::unique_ptr<ChildProcess> bot;
    int simExit;

    Match(const std::string& address, std::vector<std::string> simArgs, int timeoutMs)
        : sim(SIM_PATH, withBind(simArgs, address)), simExit(-1) {
        if (!waitListening(sim, START_TIMEOUT_MS)) return;
        bot = std::make_unique<ChildProcess>(BOT_PATH, std::vector<std::string>{address});
        simExit = sim.waitExit(timeoutMs);
        bot->stop();
    }
    std::string botOutput() { return bot ? bot->output() : std::string(); }
    static std::vector<std::string> withBind(std::vector<std::string> args, const std::string& address) {
        args.push_back("--bind");
        args.push_back(address);
        return args;
    }
};

}  // namespace

TEST(Loopback, LockStepGameWithTheBotScoresAndLosesNoFrame) {
    const std::string record = tempPath("game.rec");
    Match m("127.0.0.30", {"--lockstep", "--frames", "4000", "--json", "--record", record}, 60000);
    ASSERT_EQ(m.simExit, 0) << m.sim.errors();
    const std::string json = m.sim.output();
    EXPECT_EQ(jsonNumber(json, "frames"), 4000);
    EXPECT_EQ(jsonNumber(json, "lost_keys"), 0);
    EXPECT_GT(jsonNumber(json, "score"), 0) << json;
    EXPECT_GT(jsonNumber(json, "shots_fired"), 0);
    EXPECT_EQ(m.botOutput().find("Latenz"), std::string::npos) << "the bot saw a gap:\n" << m.botOutput();

    // The recording replayed through the bot's per-frame step gives the very same keys.
    ChildProcess replay(REPLAY_PATH, {record});
    EXPECT_EQ(replay.waitExit(30000), 0) << replay.errors();
    EXPECT_NE(replay.errors().find("4000 frames, 4000 answers compared, 0 differ"), std::string::npos)
        << replay.errors();
    std::remove(record.c_str());
}

TEST(Loopback, DroppedFramesReachTheBotAsGaps) {
    Match m("127.0.0.31", {"--lockstep", "--frames", "3000", "--drop", "0.05", "--json"}, 60000);
    ASSERT_EQ(m.simExit, 0) << m.sim.errors();
    const std::string json = m.sim.output();
    const long long dropped = jsonNumber(json, "frames_dropped");
    EXPECT_GT(dropped, 50);
    EXPECT_EQ(jsonNumber(json, "lost_keys"), 0) << "nothing waits for an answer to a frame never sent";
    // Every gap is reported once with its size; only drops at the very end go unseen.
    const std::regex line("Latenz -?[0-9]+\\. ([0-9]+) Frames verloren\\. diff=[0-9]+");
    const std::string out = m.botOutput();
    long long seen = 0;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        seen += std::stoll((*it)[1]);
    EXPECT_LE(seen, dropped);
    EXPECT_GE(seen, dropped - 5);
}

TEST(Loopback, ServerSideOfTheDatagrams) {
    ChildProcess sim(SIM_PATH, {"--lockstep", "--bind", "127.0.0.32", "--frames", "6", "--timeout-ms",
                                std::to_string(LOCKSTEP_TIMEOUT_MS), "--json"});
    ASSERT_TRUE(waitListening(sim, START_TIMEOUT_MS)) << sim.errors();
    FakeBot bot("127.0.0.32"), stranger("127.0.0.32");
    bot.send({'q', 'z', 'm', 'a', 'm', 'e', 0x40});            // 7 bytes
    bot.send({'q', 'z', 'm', 'a', 'm', 'x', 0x40, 1});         // wrong magic
    bot.keys(0x40, 1);
    // Frames 1 to 4 each come as the answer to the one before: none of them is lost.
    std::vector<uint8_t> frame;
    for (int n = 1; n <= 4; n++) {
        ASSERT_TRUE(bot.receive(frame, RECEIVE_TIMEOUT_MS)) << "frame " << n;
        ASSERT_EQ(frame.size(), 1026u);
        EXPECT_EQ(frame[1024], n) << "frame numbers count from 1";
        EXPECT_EQ(frame[1025], n) << "the ping of the last key datagram is echoed";
        EXPECT_TRUE(frame[1] == 0xE0 || frame[1] == 0xE2);
        if (n == 2) stranger.keys(0x40, 99);  // not the bot: ignored
        if (n < 4) bot.keys(0x40, static_cast<uint8_t>(n + 1));
    }
    // Then silence: frames 5 and 6 come after a time-out each, still echoing ping 4.
    for (int n = 5; n <= 6; n++) {
        ASSERT_TRUE(bot.receive(frame, RECEIVE_TIMEOUT_MS)) << "frame " << n;
        EXPECT_EQ(frame[1024], n);
        EXPECT_EQ(frame[1025], 4);
    }
    ASSERT_EQ(sim.waitExit(RECEIVE_TIMEOUT_MS), 0);
    const std::string json = sim.output();
    EXPECT_EQ(jsonNumber(json, "bad_datagrams"), 3) << json;
    EXPECT_EQ(jsonNumber(json, "lost_keys"), 3) << "frames 4 to 6 went unanswered, 1 to 3 were answered: " << json;
    EXPECT_EQ(jsonNumber(json, "keys_received"), 4) << json;
}

// The server sends at the arcade's rate whatever the bot does. It can never be faster
// than its clock allows (it waits for each frame's time), so that bound is exact; on a
// loaded machine it may be late, so the other bound only catches a rate gone wrong by
// half, and the bot, which may miss a frame's time now and then, must answer most.
TEST(Loopback, RealTimeRunsAtTheArcadesFrameRate) {
    constexpr int FRAMES = 123;
    const double nominal = FRAMES / sim::ARCADE_FRAME_RATE;  // 2.0 s
    Match m("127.0.0.33", {"--realtime", "--frames", std::to_string(FRAMES), "--json"}, 60000);
    ASSERT_EQ(m.simExit, 0) << m.sim.errors();
    const std::string json = m.sim.output();
    EXPECT_EQ(jsonNumber(json, "frames"), FRAMES) << json;
    const double seconds = jsonReal(json, "seconds");
    EXPECT_GE(seconds, nominal - 0.001) << "faster than the arcade: " << json;  // printed to 1 ms
    EXPECT_LT(seconds, 2 * nominal) << "half the arcade's rate or slower: " << json;
    EXPECT_LT(jsonNumber(json, "lost_keys"), FRAMES / 2) << json;
    EXPECT_GT(jsonNumber(json, "keys_received"), FRAMES / 2) << json;
}

TEST(Loopback, SecondServerOnTheSameAddressFailsToBind) {
    ChildProcess first(SIM_PATH, {"--lockstep", "--bind", "127.0.0.34"});
    ASSERT_TRUE(waitListening(first, START_TIMEOUT_MS)) << first.errors();
    ChildProcess second(SIM_PATH, {"--lockstep", "--bind", "127.0.0.34"});
    EXPECT_EQ(second.waitExit(5000), 2);
    EXPECT_NE(second.errors().find("cannot bind 127.0.0.34:1979"), std::string::npos) << second.errors();
    first.stop();
}

TEST(Pilots, SameSeedSameSummaryAndTheTruthFile) {
    auto summary = [](const std::vector<std::string>& args) {
        ChildProcess p(SIM_PATH, args);
        EXPECT_EQ(p.waitExit(30000), 0) << p.errors();
        // Everything but the timing figures.
        return std::regex_replace(p.output(), std::regex("\"seconds\": [0-9.]+, \"fps\": [0-9]+"), "");
    };
    const std::string spin = summary({"--pilot", "spin", "--seed", "5", "--json"});
    EXPECT_EQ(spin, summary({"--pilot", "spin", "--seed", "5", "--json"}));
    EXPECT_NE(spin, summary({"--pilot", "spin", "--seed", "6", "--json"}));
    EXPECT_GT(jsonNumber(spin, "shots_fired"), 100);
    EXPECT_EQ(jsonNumber(spin, "frames"), 18457) << "five minutes by default";

    const std::string idle = summary({"--pilot", "idle", "--seed", "5", "--json", "--games", "1"});
    EXPECT_EQ(jsonNumber(idle, "shots_fired"), 0);
    EXPECT_EQ(jsonNumber(idle, "games"), 1);
    EXPECT_LT(jsonNumber(idle, "frames"), 18457) << "one game ends when its ships are gone";

    const std::string truth = tempPath("truth.txt");
    summary({"--pilot", "spin", "--frames", "300", "--truth", truth});
    std::ifstream in(truth);
    std::stringstream text;
    text << in.rdbuf();
    const std::string t = text.str();
    EXPECT_NE(t.find("frame 1 phase start score 0 ships 3"), std::string::npos);
    EXPECT_NE(t.find("frame 300 phase playing"), std::string::npos);
    EXPECT_NE(t.find("\nrock 26 large"), std::string::npos);
    EXPECT_NE(t.find("\nshot ship 3 x"), std::string::npos);
    std::remove(truth.c_str());
}

#ifdef MATCH_PATH
// The in-process match plays the very game of a lock-step session over loopback.
TEST(Match, InProcessGameEqualsTheNetworkGame) {
    for (const char* seed : {"2", "9"}) {
        SCOPED_TRACE(seed);
        Match net("127.0.0.16", {"--lockstep", "--seed", seed, "--frames", "6000", "--json"}, 60000);
        ASSERT_EQ(net.simExit, 0) << net.sim.errors();
        ChildProcess alone(MATCH_PATH, {"--seed", seed, "--frames", "6000", "--json"});
        ASSERT_EQ(alone.waitExit(30000), 0) << alone.errors();
        // Everything but the timing figures.
        const std::regex timing(", \"seconds\": [0-9.]+, \"fps\": [0-9]+");
        const std::string a = std::regex_replace(net.sim.output(), timing, "");
        EXPECT_EQ(a, std::regex_replace(alone.output(), timing, ""));
        EXPECT_GT(jsonNumber(a, "score"), 0) << a;
    }
}
#endif

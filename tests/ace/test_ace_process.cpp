// The built asteroids-ace as its users start it: command line, the seed bot's start order
// and failure behaviour on the link, and a whole lock-step game over loopback against
// asteroids-sim, which must be the very game asteroids-match --bot ace plays in one
// process. Each test has loopback addresses of its own (127.0.0.140-143).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <regex>
#include <thread>

#include "support/process.h"
#include "support/summary_json.h"
#include "support/udp.h"

namespace {

constexpr int START_TIMEOUT_MS = 10000;

std::vector<uint8_t> frame(uint8_t frameNo, uint8_t pingEcho, size_t size = 1026) {
    std::vector<uint8_t> f(size, 0);
    if (size > 1025) {
        f[1024] = frameNo;
        f[1025] = pingEcho;
    }
    return f;
}

bool waitListening(ChildProcess& sim, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        if (sim.errors().find("waiting for the bot") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace

TEST(AceCommandLine, HelpVersionAndWrongLines) {
    ChildProcess help(ACE_PATH, {"--help"});
    EXPECT_EQ(help.waitExit(5000), 0);
    EXPECT_EQ(help.output().rfind("usage: asteroids-ace [--log] ADDRESS\n", 0), 0u) << help.output();

    ChildProcess version(ACE_PATH, {"--version"});
    EXPECT_EQ(version.waitExit(5000), 0);
    EXPECT_TRUE(std::regex_match(version.output(), std::regex("asteroids-ace [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version.output();

    // As the seed bot: exit code 1 for a wrong command line or address, the banner first.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{}, "usage: asteroids-ace [--log] ADDRESS\n"},
        {{"--fast", "127.0.0.1"}, "asteroids-ace: unknown argument '--fast'\nusage: asteroids-ace"},
        {{"127.0.0.1", "127.0.0.2"}, "asteroids-ace: unknown argument '127.0.0.2'\nusage: asteroids-ace"},
        {{"not-an-address"}, "Ungueltige IP-Adresse: 'not-an-address'\n"},
        {{"--log", "255.255.255.255"}, "Ungueltige IP-Adresse: '255.255.255.255'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        ChildProcess ace(ACE_PATH, c.args);
        EXPECT_EQ(ace.waitExit(5000), 1);
        EXPECT_EQ(ace.errors().rfind(c.error, 0), 0u) << ace.errors();
        EXPECT_EQ(ace.output().rfind("asteroids-ace: plays the arcade game Asteroids", 0), 0u) << ace.output();
    }
}

TEST(AceLink, FirstKeyDatagramBeforeAnyFrameThenOnePerFrame) {
    UdpPeer server("127.0.0.140", 1979);
    ASSERT_TRUE(server.bound());
    ChildProcess ace(ACE_PATH, {"127.0.0.140"});
    std::vector<uint8_t> keys;
    ASSERT_TRUE(server.receive(keys, START_TIMEOUT_MS)) << "no key datagram before any frame";
    ASSERT_EQ(keys.size(), 8u);
    EXPECT_EQ(std::memcmp(keys.data(), "qzmame", 6), 0);
    EXPECT_EQ(keys[6], 0x40);
    EXPECT_EQ(keys[7], 1);
    for (uint8_t i = 1; i <= 3; i++) {
        ASSERT_TRUE(server.reply(frame(i, i)));
        ASSERT_TRUE(server.receive(keys, 5000));
        EXPECT_EQ(keys[7], i + 1) << "the ping counts every key datagram";
    }
    EXPECT_TRUE(ace.running());
}

TEST(AceLink, ServerDatagramOfWrongLengthEndsIt) {
    UdpPeer server("127.0.0.141", 1979);
    ASSERT_TRUE(server.bound());
    ChildProcess ace(ACE_PATH, {"127.0.0.141"});
    std::vector<uint8_t> keys;
    ASSERT_TRUE(server.receive(keys, START_TIMEOUT_MS));
    ASSERT_TRUE(server.reply(frame(1, 1, 1025)));
    EXPECT_EQ(ace.waitExit(5000), 1);
    EXPECT_TRUE(std::regex_match(ace.errors(), std::regex("Fehler -?[0-9]+ bei recvfrom\\(\\)\\.\n")))
        << ace.errors();
}

// Over the network in lock-step, the ace plays the game asteroids-match --bot ace plays
// in one process: the same summary, and no frame lost on the way.
TEST(AceLoopback, LockStepGameEqualsTheInProcessGame) {
    ChildProcess sim(SIM_PATH,
                     {"--lockstep", "--bind", "127.0.0.142", "--seed", "3", "--frames", "5000", "--json"});
    ASSERT_TRUE(waitListening(sim, START_TIMEOUT_MS)) << sim.errors();
    ChildProcess ace(ACE_PATH, {"127.0.0.142"});
    ASSERT_EQ(sim.waitExit(60000), 0) << sim.errors();
    ace.stop();
    ChildProcess alone(MATCH_PATH, {"--bot", "ace", "--seed", "3", "--frames", "5000", "--json"});
    ASSERT_EQ(alone.waitExit(30000), 0) << alone.errors();
    const std::regex timing(", \"seconds\": [0-9.]+, \"fps\": [0-9]+");
    const std::string net = std::regex_replace(sim.output(), timing, "");
    EXPECT_EQ(net, std::regex_replace(alone.output(), timing, ""));
    EXPECT_GT(jsonNumber(net, "score"), 0) << net;
    EXPECT_EQ(jsonNumber(net, "lost_keys"), 0);
    EXPECT_EQ(ace.output().find("Latenz"), std::string::npos) << ace.output();
}

// The built bot as its users start it: command line, messages, exit codes, and its
// conversation with a server played by the test on a loopback address of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "support/process.h"
#include "support/udp.h"

namespace {

// clang-format off
const char* const USAGE =
    "Aufruf: " BOT_PATH " <IP-Adresse> [log]\n"
    "Logging nicht im Wettbewerb einschalten sondern nur in Kombination mit dem Displayprogramm!\n";
// clang-format on

std::vector<uint8_t> frame(uint8_t frameNo, uint8_t pingEcho, size_t size = 1026) {
    std::vector<uint8_t> f(size, 0);
    if (size > 1025) {
        f[1024] = frameNo;
        f[1025] = pingEcho;
    }
    return f;
}

void expectKeyDatagram(const std::vector<uint8_t>& d, uint8_t keys, uint8_t ping) {
    ASSERT_EQ(d.size(), 8u);
    EXPECT_EQ(std::memcmp(d.data(), "qzmame", 6), 0);
    EXPECT_EQ(d[6], keys);
    EXPECT_EQ(d[7], ping);
}

// A server on `address`:1979 with the bot started against it; the first key datagram
// has arrived when the constructor returns.
struct Session {
    UdpPeer server;
    ChildProcess bot;
    std::vector<uint8_t> first;

    Session(const std::string& address, const std::vector<std::string>& extraArgs = {})
        : server(address, 1979), bot(BOT_PATH, args(address, extraArgs)) {
        EXPECT_TRUE(server.bound()) << "cannot bind " << address << ":1979";
        EXPECT_TRUE(server.receive(first, 5000)) << "no key datagram from the bot";
    }

    static std::vector<std::string> args(const std::string& address, const std::vector<std::string>& extra) {
        std::vector<std::string> a{address};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
};

}  // namespace

TEST(CommandLine, NoArgumentShowsBannerThenUsage) {
    ChildProcess bot(BOT_PATH, {});
    EXPECT_EQ(bot.waitExit(5000), 1);
    const std::regex banner(
        "[^\n]+\n[^\n]*asteroids-bot[^\n]*asteroids-bot authors[^\n]*"
        "\\(Build: [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}/[0-9]{2}:[0-9]{2}:[0-9]{2}\\)[^\n]*\n\n");
    EXPECT_TRUE(std::regex_match(bot.output(), banner)) << bot.output();
    EXPECT_EQ(bot.errors(), USAGE);
}

TEST(CommandLine, InvalidAddressesAreRejected) {
    // The bot has no options: they are addresses that cannot be read.
    for (const char* address : {"255.255.255.255", "not-an-address", "1.2.3.4.5", "", "--version", "--help"}) {
        SCOPED_TRACE(address);
        ChildProcess bot(BOT_PATH, {address});
        EXPECT_EQ(bot.waitExit(5000), 1);
        EXPECT_EQ(bot.errors(), std::string("Ungueltige IP-Adresse: '") + address + "'\n");
    }
}

// The address is read by the system's inet_addr: its short and octal forms reach the
// same server as the dotted one.
TEST(CommandLine, AddressFormsAreTheSystemsOwn) {
    const struct {
        const char* server;
        const char* written;
    } cases[] = {{"127.0.0.203", "127.203"}, {"127.0.0.204", "0177.0.0.204"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        UdpPeer server(c.server, 1979);
        ASSERT_TRUE(server.bound());
        ChildProcess bot(BOT_PATH, {c.written});
        std::vector<uint8_t> keys;
        ASSERT_TRUE(server.receive(keys, 5000)) << "no key datagram at " << c.server;
        expectKeyDatagram(keys, 0x40, 1);
    }
}

TEST(Link, FirstKeyDatagramLeavesBeforeAnyFrame) {
    Session s("127.0.0.2");
    expectKeyDatagram(s.first, 0x40, 1);
    // One key datagram per frame, each with the next ping.
    for (uint8_t i = 1; i <= 3; i++) {
        ASSERT_TRUE(s.server.reply(frame(i, i)));
        std::vector<uint8_t> keys;
        ASSERT_TRUE(s.server.receive(keys, 5000));
        expectKeyDatagram(keys, 0x40, static_cast<uint8_t>(i + 1));
    }
    EXPECT_TRUE(s.bot.running());
}

TEST(Link, WaitingFramesAreDrainedToTheNewest) {
    Session s("127.0.0.3", {"log"});
    s.bot.pause();
    for (uint8_t i = 1; i <= 3; i++) ASSERT_TRUE(s.server.reply(frame(i, 1)));
    s.bot.resume();
    std::vector<uint8_t> keys;
    ASSERT_TRUE(s.server.receive(keys, 5000));
    expectKeyDatagram(keys, 0x40, 2);
    EXPECT_FALSE(s.server.receive(keys, 300)) << "answered an older frame too";
    // Frame 3 was taken where 1 was expected.
    EXPECT_TRUE(s.bot.waitForOutput("Latenz 0. 2 Frames verloren. diff=2\n", 5000)) << s.bot.output();
}

TEST(Link, DatagramsFromAnotherAddressAreDropped) {
    Session s("127.0.0.4");
    UdpPeer stranger("127.0.0.5", 1979);
    ASSERT_TRUE(stranger.bound());
    for (size_t size : {1026u, 1027u, 1025u, 8u, 3000u})
        ASSERT_TRUE(stranger.sendToPeerOf(s.server, frame(1, 1, size)));
    std::vector<uint8_t> keys;
    EXPECT_FALSE(s.server.receive(keys, 300)) << "the bot answered a stranger";
    EXPECT_TRUE(s.bot.running());
    ASSERT_TRUE(s.server.reply(frame(1, 1)));
    ASSERT_TRUE(s.server.receive(keys, 5000));
    expectKeyDatagram(keys, 0x40, 2);
    EXPECT_EQ(s.bot.errors(), "");
}

// Only the source address tells the server's datagrams from others: any process that
// sends from the server's address, on any port, is taken for the server. Its frame is
// played and answered to the server's port 1979; a datagram of another length, even an
// empty one, ends the bot (docs/protocol.md).
TEST(Link, AnySenderOnTheServersAddressIsTakenForTheServer) {
    const std::regex message("Fehler -?[0-9]+ bei recvfrom\\(\\)\\.\n");
    const struct {
        const char* address;
        size_t size;
        bool endsBot;
    } cases[] = {{"127.0.0.201", 1026, false}, {"127.0.0.202", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Session s(c.address);
        UdpPeer other(c.address, 0);
        ASSERT_TRUE(other.bound());
        ASSERT_TRUE(other.sendToPeerOf(s.server, frame(5, 1, c.size)));
        if (c.endsBot) {
            EXPECT_EQ(s.bot.waitExit(5000), 1);
            EXPECT_TRUE(std::regex_match(s.bot.errors(), message)) << s.bot.errors();
            continue;
        }
        std::vector<uint8_t> keys;
        ASSERT_TRUE(s.server.receive(keys, 5000)) << "the other sender's frame was not answered to the server";
        expectKeyDatagram(keys, 0x40, 2);
        EXPECT_TRUE(s.bot.waitForOutput("Latenz 0. 4 Frames verloren. diff=4\n", 5000)) << s.bot.output();
        EXPECT_TRUE(s.bot.running());
    }
}

TEST(Link, ServerDatagramOfWrongLengthEndsTheBot) {
    const std::regex message("Fehler -?[0-9]+ bei recvfrom\\(\\)\\.\n");
    const struct {
        const char* address;
        size_t size;
    } cases[] = {{"127.0.0.6", 1025}, {"127.0.0.7", 1027}, {"127.0.0.8", 8}, {"127.0.0.9", 4000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Session s(c.address);
        ASSERT_TRUE(s.server.reply(frame(1, 1, c.size)));
        EXPECT_EQ(s.bot.waitExit(5000), 1);
        EXPECT_TRUE(std::regex_match(s.bot.errors(), message)) << s.bot.errors();
    }
}

// Exactly two arguments switch logging on, whatever the second says. A gap in the frame
// numbers makes the bot write and flush a latency line, which shows what it had buffered.
TEST(CommandLine, OnlyTwoArgumentsSwitchLoggingOn) {
    const struct {
        const char* address;
        std::vector<std::string> extra;
        bool logging;
    } cases[] = {{"127.0.0.10", {"x"}, true}, {"127.0.0.11", {"log", "more"}, false}, {"127.0.0.12", {}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        Session s(c.address, c.extra);
        std::vector<uint8_t> keys;
        ASSERT_TRUE(s.server.reply(frame(1, 1)));
        ASSERT_TRUE(s.server.receive(keys, 5000));
        ASSERT_TRUE(s.server.reply(frame(5, 2)));
        ASSERT_TRUE(s.bot.waitForOutput("Latenz 0. 3 Frames verloren. diff=3\n", 5000)) << s.bot.output();
        const std::string& out = s.bot.output();
        const std::string loop = out.substr(out.find("\n\n") + 2);
        // With logging on, each frame's block arrives whole: the latency line is its first.
        EXPECT_EQ(loop, c.logging ? ">eof\nLatenz 0. 3 Frames verloren. diff=3\n### neue asteroiden ###\n"
                                    "Asteroiden Array scheint ok zu sein!\n>eof\n"
                                  : "Latenz 0. 3 Frames verloren. diff=3\n");
    }
}

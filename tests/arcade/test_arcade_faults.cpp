// asteroids-arcade under faults and in the arcade game's own flow, with MAME headless on
// variants of the 6502 test program: a stranger on the plugin's channel, a stopped MAME,
// a game that never begins, scores past 99990 with a late-cleared score and an initials
// entry, a 7z set, a bot started before MAME is up, a MAME that hangs or is no MAME, and
// the plugin's wait. Skipped, saying why, without MAME or without cc65.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "arcade/arcade_server.h"
#include "arcade/test_program.h"
#include "link/wire.h"
#include "server/record.h"
#include "support/fake_bot.h"
#include "support/process.h"
#include "support/summary_json.h"

namespace {

using namespace arcade_test;

constexpr int GIVE_UP_FRAMES = 11074;  // three minutes of game time without a game beginning
constexpr int MACHINE_SILENCE_MS = 5000;

// Every datagram of the plain or a variant program is its list, byte for byte, given the
// switches it read; returns the count of coin presses the program saw.
int expectTheProgramsLists(const LockStepRun& run, const testgame::Variant& variant = testgame::Variant()) {
    testgame::Program program(variant);
    uint8_t expected[1024];
    int coins = 0, previous = 0;
    for (size_t n = 0; n < run.frames.size(); n++) {
        const testgame::Markers m = testgame::readMarkers(run.frames[n].data());
        program.build(static_cast<uint8_t>(m.switches), expected);
        EXPECT_EQ(0, std::memcmp(run.frames[n].data(), expected, 1024)) << "datagram " << n + 1;
        coins += (m.switches & ~previous & testgame::SW_COIN) != 0;
        previous = m.switches;
    }
    return coins;
}

// A TCP connection from this process to the server's plugin port.
struct Stranger {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    explicit Stranger(int port) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~Stranger() { close(fd); }
    int port() const {
        sockaddr_in local{};
        socklen_t size = sizeof local;
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
        return ntohs(local.sin_port);
    }
    // The server closed the connection within `timeoutMs`.
    bool closedByServer(int timeoutMs) {
        char buffer[256];
        for (auto end = Clock::now() + std::chrono::milliseconds(timeoutMs); Clock::now() < end;) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return true;
        }
        return false;
    }
    bool connected = false;
};

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

}  // namespace

TEST(ArcadeFaults, AStrangerOnThePluginsChannelIsRefusedAndNamedAndThePluginServed) {
    REQUIRE_MAME();
    // The stand-in answers MAME's questions at once and holds the machine's start back
    // until the stranger is in.
    struct Case {
        const char* what;
        std::string first;  // what the stranger sends first
        std::vector<std::string> why;  // one of these
    };
    const Case cases[] = {
        {"frames", "F" + std::string(1024, '\0'), {"it sent something else first"}},
        {"garbage", "GET / HTTP/1.0\r\n\r\n", {"it sent something else first"}},
        {"nothing", "", {"it had given no secret when our plugin came", "it gave no secret in time"}},
    };
    const std::string address = "127.0.0.120";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandIn mame("case \"$1\" in -*) exec " + mamePath() + " \"$@\";; esac\n" +
                     "while [ ! -e \"$(dirname \"$0\")/go\" ]; do sleep 0.02; done\nexec " + mamePath() +
                     " \"$@\"\n");
        Server server(address, {"--mame", mame.path, "--lockstep", "--frames", "30", "--json"});
        std::vector<int> ports;
        for (auto end = Clock::now() + std::chrono::seconds(10); ports.empty() && Clock::now() < end;) {
            ports = listeningPorts(server.process.pid());
            usleep(5000);
        }
        ASSERT_EQ(ports.size(), 1u) << server.process.errors();
        Stranger stranger(ports[0]);
        ASSERT_TRUE(stranger.connected);
        if (!c.first.empty()) send(stranger.fd, c.first.data(), c.first.size(), MSG_NOSIGNAL);
        usleep(50000);
        std::ofstream(mame.folder + "/go") << "go";

        ASSERT_TRUE(server.listening(20000)) << server.process.errors();
        EXPECT_TRUE(stranger.closedByServer(5000)) << "the stranger's connection is closed";
        const std::vector<pid_t> children = childrenOf(server.process.pid());
        ASSERT_EQ(children.size(), 1u);
        EXPECT_TRUE(listeningPorts(server.process.pid()).empty()) << "the listener is closed once the plugin is in";
        EXPECT_TRUE(listeningPorts(children[0]).empty()) << "MAME holds no listener of the server's";

        const LockStepRun run = playLockStep(server, address, [](size_t) { return KEYS_NEUTRAL; });
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        ASSERT_EQ(run.frames.size(), 30u);
        expectTheProgramsLists(run);
        EXPECT_EQ(jsonNumber(run.summary, "frames"), 30);
        const std::string told =
            "asteroids-arcade: refused a connection from 127.0.0.1:" + std::to_string(stranger.port()) +
            " (process " + std::to_string(getpid()) + " ";
        EXPECT_NE(run.errors.find(told), std::string::npos) << run.errors;
        bool why = false;
        for (const std::string& w : c.why)
            why = why || run.errors.find(": " + w + ", so it is not our plugin\n") != std::string::npos;
        EXPECT_TRUE(why) << run.errors;
        EXPECT_EQ(count(run.errors, "refused"), 1u) << "named once: " << run.errors;
    }
}

namespace {

// Plays a while, stops MAME with SIGSTOP, and expects the server to notice within a few
// seconds: a message, the summary so far, a whole recording, exit code 1.
void stopMameAndExpectTheEnd(const std::string& address, bool lockstep) {
    const std::string record = "/tmp/asteroids-arcade-stopped-" + std::to_string(getpid()) + ".rec";
    Server server(address,
                  {lockstep ? "--lockstep" : "--realtime", "--frames", "1000000", "--json", "--record", record});
    ASSERT_TRUE(server.listening(20000)) << server.process.errors();
    const std::vector<pid_t> mame = childrenOf(server.process.pid());
    ASSERT_EQ(mame.size(), 1u);
    FakeBot bot(address);
    Datagram d;
    long long received = 0;
    uint8_t ping = 1;
    bot.keys(KEYS_NEUTRAL, ping);
    for (auto end = Clock::now() + std::chrono::milliseconds(lockstep ? 200 : 1000); Clock::now() < end;) {
        if (!bot.receive(d, 100)) continue;
        received++;
        bot.keys(KEYS_NEUTRAL, ++ping);
    }
    ASSERT_GT(received, 20);
    kill(mame[0], SIGSTOP);
    const Clock::time_point stopped = Clock::now();
    int exit = -1;
    while (exit == -1 && Clock::now() - stopped < std::chrono::seconds(15)) {
        exit = server.process.waitExit(20);
        while (bot.receive(d, 0)) {
            received++;
            bot.keys(KEYS_NEUTRAL, ++ping);
        }
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopped).count();
    while (bot.receive(d, 0)) received++;
    EXPECT_EQ(exit, 1) << server.process.errors();
    EXPECT_GE(took, MACHINE_SILENCE_MS - 500);
    EXPECT_LT(took, MACHINE_SILENCE_MS + 4000);
    const std::string json = server.process.output();
    EXPECT_EQ(jsonNumber(json, "frames"), received) << json;
    EXPECT_EQ(jsonText(json, "ended"), "failed") << json;
    const std::string said = "asteroids-arcade: MAME sent no frame for 5 s after " + std::to_string(received) +
                             " frames (stopped, or hung?): ended it\n";
    EXPECT_NE(server.process.errors().find(said), std::string::npos) << server.process.errors();
    EXPECT_NE(kill(mame[0], 0), 0) << "MAME is gone";

    server::RecordReader reader(record);
    server::RecordEntry entry;
    long long frames = 0;
    while (reader.next(entry)) frames += entry.kind == 'F';
    EXPECT_EQ(reader.end(), server::RecordEnd::Whole) << reader.fault();
    EXPECT_EQ(frames, received);
    std::remove(record.c_str());
}

}  // namespace

TEST(ArcadeFaults, AStoppedMameEndsALockStepRunAfterFiveSecondsWithoutAFrame) {
    REQUIRE_MAME();
    stopMameAndExpectTheEnd("127.0.0.121", true);
}

TEST(ArcadeFaults, AStoppedMameEndsARealTimeRunAfterFiveSecondsWithoutAFrame) {
    REQUIRE_MAME();
    stopMameAndExpectTheEnd("127.0.0.122", false);
}

TEST(ArcadeFaults, AGameThatNeverBeginsFailsTheRunAfterThreeMinutesOfRetriesWithOneCoin) {
    REQUIRE_MAME();
    // --games without --frames: no frame limit, so only the retries' end stops it.
    const LockStepRun run =
        runLockStep("127.0.0.123", {"--games", "1"}, [](size_t) { return KEYS_NEUTRAL; }, variantRoms("nostart"));
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    ASSERT_EQ(run.frames.size(), static_cast<size_t>(GIVE_UP_FRAMES + 1)) << "the last one the watch gave up on";
    EXPECT_EQ(expectTheProgramsLists(run, testgame::NO_START), 1) << "one coin for the game";
    EXPECT_EQ(testgame::readMarkers(run.frames.back().data()).credits, 1);
    EXPECT_EQ(jsonNumber(run.summary, "games"), 0);
    EXPECT_EQ(jsonText(run.summary, "ended"), "failed");
    EXPECT_NE(
        run.errors.find("asteroids-arcade: no game began in 3 minutes of game time after " +
                        std::to_string(GIVE_UP_FRAMES + 1) + " frames (1 coin, 47 presses of the 1 player start)"),
        std::string::npos)
        << run.errors;
    // The status line has no frame limit to show.
    EXPECT_FALSE(std::regex_search(run.errors, std::regex("frame [0-9]+/"))) << run.errors;
    if (jsonReal(run.summary, "seconds") > 2.5) {
        EXPECT_TRUE(
            std::regex_search(run.errors, std::regex("asteroids-arcade: frame [0-9]+  [0-9]+:[0-9]{2}  score ")))
            << run.errors;
    }
}

TEST(ArcadeFaults, TheArcadesFlowIsScoredPastTheFiveDigitsAndLeavesTheCreditsAsFound) {
    REQUIRE_MAME();
    // Fire held: 260 points a frame, past 99990 in each game; the second game's first frame
    // still shows the first one's last score; an initials entry after each game ignores
    // the start for 10 s.
    const LockStepRun run = runLockStep(
        "127.0.0.124", {"--games", "2"}, [](size_t) { return static_cast<uint8_t>(KEYS_NEUTRAL | 0x02); },
        variantRoms("flow"));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(expectTheProgramsLists(run, testgame::FLOW), 2) << "one coin for each game";

    testgame::Program program(testgame::FLOW);
    uint8_t list[1024];
    std::vector<long long> scores;
    bool lateShown = false;
    for (const Datagram& d : run.frames) {
        const bool wasPlaying = program.phase() == testgame::GAME;
        program.build(static_cast<uint8_t>(testgame::readMarkers(d.data()).switches), list);
        if (!wasPlaying && program.phase() == testgame::GAME && !scores.empty())
            lateShown = program.score() == scores.back() % 100000 && program.score() > 50000;
        if (wasPlaying && program.phase() != testgame::GAME) scores.push_back(program.points());
    }
    ASSERT_EQ(scores.size(), 2u);
    EXPECT_GT(scores[0], 100000) << "past the five digits";
    EXPECT_TRUE(lateShown) << "the second game's first frame showed the first game's score";
    EXPECT_EQ(jsonList(run.summary, "game_scores"), scores) << run.summary;
    EXPECT_EQ(testgame::readMarkers(run.frames.back().data()).credits, 0) << "no credit left over";
    EXPECT_EQ(jsonText(run.summary, "ended"), "games");
}

TEST(ArcadeFaults, ASevenZipSetIsRun) {
    REQUIRE_MAME();
    std::string sevenZip;
    for (const char* name : {"7zz", "7z", "7za"})
        for (const char* dir : {"/usr/bin/", "/usr/local/bin/"})
            if (sevenZip.empty() && isProgram(std::string(dir) + name)) sevenZip = std::string(dir) + name;
    if (sevenZip.empty())
        GTEST_SKIP() << "no 7-Zip program (7zz, 7z or 7za) to pack a set with (apt-get install 7zip)";
    char dir[] = "/tmp/asteroids-arcade-7z-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string archive = std::string(dir) + "/asteroid.7z";
    std::vector<std::string> args = {"a", "-bd", archive};
    for (const char* f : {"035145-04e.ef2", "035144-04e.h2", "035143-02.j2", "035127-02.np3", "034602-01.c8"})
        args.push_back(std::string(TEST_ROMS "/asteroid/") + f);
    ChildProcess pack(sevenZip, args);
    ASSERT_EQ(pack.waitExit(20000), 0) << pack.output() << pack.errors();
    const LockStepRun run =
        runLockStep("127.0.0.125", {"--frames", "20"}, [](size_t) { return KEYS_NEUTRAL; }, dir);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.frames.size(), 20u);
    expectTheProgramsLists(run);
    std::remove(archive.c_str());
    rmdir(dir);
}

TEST(ArcadeFaults, ABotStartedBeforeMameIsUpIsServed) {
    REQUIRE_MAME();
    // One key datagram, sent as soon as the port is bound and while MAME is still being
    // asked its version and paths: it waits in the socket until the game is up.
    const std::string address = "127.0.0.126";
    Server server(address, {"--lockstep", "--frames", "10", "--json"});
    char entry[32];
    // /proc/net/udp shows the address as its four bytes read as a number of this machine's.
    std::snprintf(entry, sizeof entry, "%08X:%04X", static_cast<unsigned>(inet_addr(address.c_str())), SERVER_PORT);
    bool bound = false;
    for (auto end = Clock::now() + std::chrono::seconds(10); !bound && Clock::now() < end;) {
        bound = readWholeFile("/proc/net/udp").find(entry) != std::string::npos;
        if (!bound) usleep(1000);
    }
    ASSERT_TRUE(bound) << server.process.errors();
    ASSERT_EQ(server.process.errors().find("waiting for the bot"), std::string::npos)
        << "the port is bound before MAME is up";
    const LockStepRun run = playLockStep(server, address, [](size_t) { return KEYS_NEUTRAL; });
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.frames.size(), 10u);
    EXPECT_EQ(jsonNumber(run.summary, "keys_received"), 11);
}

TEST(ArcadeFaults, AMameThatHangsOrIsNoMameIsToldPlainlyAndSignalsStillWork) {
    // No real MAME needed.
    {
        StandIn hangs("exec sleep 30\n");
        Server server("127.0.0.127", {"--mame", hangs.path});
        std::vector<pid_t> probe;
        for (auto end = Clock::now() + std::chrono::seconds(5); probe.empty() && Clock::now() < end;) {
            probe = childrenOf(server.process.pid());
            usleep(5000);
        }
        ASSERT_EQ(probe.size(), 1u) << "the question to MAME runs";
        usleep(300000);
        kill(server.process.pid(), SIGTERM);
        EXPECT_EQ(server.process.waitExit(3000), 128 + SIGTERM) << server.process.errors();
        EXPECT_EQ(server.process.errors(), "asteroids-arcade: stopped while asking MAME its version\n");
        EXPECT_NE(kill(probe[0], 0), 0) << "the question's process is gone";
    }
    {
        Server server("127.0.0.127", {"--mame", "/bin/true"});
        EXPECT_EQ(server.process.waitExit(10000), 2);
        EXPECT_EQ(server.process.errors(),
                  "asteroids-arcade: cannot tell which MAME /bin/true is: '/bin/true -version' printed nothing "
                  "(exit status 0)\n");
    }
}

TEST(ArcadeFaults, MameWaitsForItsAnswerWithoutSpinning) {
    REQUIRE_MAME();
    // MAME has sent its first frame and waits for the answer while the bot has not come:
    // a blocking read, no CPU time.
    const std::string address = "127.0.0.128";
    Server server(address, {"--lockstep", "--frames", "5", "--json"});
    ASSERT_TRUE(server.listening(20000)) << server.process.errors();
    const std::vector<pid_t> mame = childrenOf(server.process.pid());
    ASSERT_EQ(mame.size(), 1u);
    usleep(200000);
    const long long before = cpuTicks(mame[0]);
    usleep(1000000);
    const long long used = cpuTicks(mame[0]) - before;
    EXPECT_LE(used, sysconf(_SC_CLK_TCK) / 20) << "MAME used " << used << " ticks in one second of waiting";
    const LockStepRun run = playLockStep(server, address, [](size_t) { return KEYS_NEUTRAL; });
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.frames.size(), 5u);
}

TEST(ArcadeFaults, ARelativePluginPathReachesMameAbsolute) {
    REQUIRE_MAME();
    // As upstream's mame.ini has it: "pluginspath plugins", meant beside the MAME program;
    // the server runs MAME from elsewhere.
    ChildProcess config(mamePath(), {"-showconfig"});
    ASSERT_EQ(config.waitExit(10000), 0);
    std::smatch own;
    const std::string text = config.output();
    ASSERT_TRUE(std::regex_search(text, own, std::regex("\npluginspath +([^;\n]+)")));
    StandIn mame("case \"$1\" in -showconfig) " + mamePath() +
                 " -showconfig | sed 's|^pluginspath .*|pluginspath plugins|';; *) exec " + mamePath() +
                 " \"$@\";; esac\n");
    const std::string plugins = mame.folder + "/plugins";
    ASSERT_EQ(symlink(own[1].str().c_str(), plugins.c_str()), 0);
    const std::string address = "127.0.0.129";
    Server server(address, {"--mame", mame.path, "--lockstep", "--frames", "10", "--json"});
    const bool up = server.listening(20000);
    std::vector<std::string> args;
    const std::vector<pid_t> children = childrenOf(server.process.pid());
    if (children.size() == 1) {
        std::stringstream cmdline(readWholeFile("/proc/" + std::to_string(children[0]) + "/cmdline"));
        for (std::string a; std::getline(cmdline, a, '\0');) args.push_back(a);
    }
    const LockStepRun run = playLockStep(server, address, [](size_t) { return KEYS_NEUTRAL; });
    std::remove(plugins.c_str());
    ASSERT_TRUE(up) << server.process.errors();
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.frames.size(), 10u);
    const auto at = std::find(args.begin(), args.end(), "-pluginspath");
    ASSERT_TRUE(at != args.end() && at + 1 != args.end()) << "MAME's command line";
    EXPECT_EQ(at[1].rfind(plugins + ";/", 0), 0u) << at[1];
}

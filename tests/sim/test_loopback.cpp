// The built simulator over loopback: a lock-step game with the built bot (it scores and
// loses no frame), the recording replayed, dropped frames as the bot sees them, the
// server's side of the datagrams, real-time pace, and the pilots' repeatability; how a
// run ends (signals, a silent bot), strangers named, the status line, the summary.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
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

#include "server/frame_rate.h"
#include "server/record.h"
#include "server/run_result.h"
#include "support/fake_bot.h"
#include "support/process.h"
#include "support/summary_json.h"

namespace {

// The number after `prefix` at the start of a line of the text summary, or -1.
long long lineNumber(const std::string& text, const std::string& prefix) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("(^|\n)" + prefix + "([0-9]+)"))) return -1;
    return std::stoll(m[2]);
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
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

// Stops the process with SIGSTOP and waits until it is stopped, so that what is sent to
// it meanwhile waits for it as a whole.
bool stopProcess(pid_t pid) {
    kill(pid, SIGSTOP);
    for (int waited = 0; waited < START_TIMEOUT_MS; waited += 1) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        if (close != std::string::npos && text.compare(close, 3, ") T") == 0) return true;
        pause(1);
    }
    return false;
}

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
    EXPECT_EQ(jsonText(json, "ended"), "frames");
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

// In lock-step every datagram waiting is taken with the answer: the newest keys count, the
// bad ones are counted, and none is left over to release the next frame early.
TEST(Loopback, LockStepTakesEveryWaitingDatagramWithTheAnswer) {
    constexpr int TIMEOUT_MS = 400;
    ChildProcess sim(SIM_PATH, {"--lockstep", "--bind", "127.0.0.130", "--frames", "3", "--timeout-ms",
                                std::to_string(TIMEOUT_MS), "--json"});
    ASSERT_TRUE(waitListening(sim, START_TIMEOUT_MS)) << sim.errors();
    FakeBot bot("127.0.0.130"), stranger("127.0.0.130");
    std::vector<uint8_t> frame;
    bot.keys(KEYS_NEUTRAL, 1);
    ASSERT_TRUE(bot.receive(frame, RECEIVE_TIMEOUT_MS));
    // Four datagrams wait while the server is stopped: two answers, a stranger's, a short one.
    ASSERT_TRUE(stopProcess(sim.pid()));
    bot.keys(KEYS_NEUTRAL, 2);
    stranger.keys(KEYS_NEUTRAL, 50);
    bot.send({'q', 'z', 'm', 'a', 'm', 'e', 0x40});
    bot.keys(KEYS_NEUTRAL, 3);
    kill(sim.pid(), SIGCONT);
    ASSERT_TRUE(bot.receive(frame, RECEIVE_TIMEOUT_MS));
    EXPECT_EQ(frame[1025], 3) << "the newest answer counts";
    // Nothing is left waiting: frame 3 comes only after the time-out.
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(bot.receive(frame, RECEIVE_TIMEOUT_MS));
    const double waited =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
    EXPECT_EQ(frame[1024], 3);
    EXPECT_GE(waited, TIMEOUT_MS - 20) << "frame 3 was released by a datagram left over";
    ASSERT_EQ(sim.waitExit(RECEIVE_TIMEOUT_MS), 0) << sim.errors();
    const std::string json = sim.output();
    EXPECT_EQ(jsonNumber(json, "keys_received"), 3) << json;
    EXPECT_EQ(jsonNumber(json, "bad_datagrams"), 2) << json;
    EXPECT_EQ(jsonNumber(json, "lost_keys"), 2) << "frames 2 and 3 went unanswered: " << json;
}

// The server sends at the arcade's rate whatever the bot does. It can never be faster
// than its clock allows (it waits for each frame's time), so that bound is exact; on a
// loaded machine it may be late, so the other bound only catches a rate gone wrong by
// half, and the bot, which may miss a frame's time now and then, must answer most.
TEST(Loopback, RealTimeRunsAtTheArcadesFrameRate) {
    constexpr int FRAMES = 123;
    const double nominal = FRAMES / server::ARCADE_FRAME_RATE;  // 2.0 s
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
    EXPECT_EQ(jsonNumber(spin, "frames"), static_cast<long long>(server::FIVE_MINUTES_OF_FRAMES))
        << "five minutes by default";

    const std::string idle = summary({"--pilot", "idle", "--seed", "5", "--json", "--games", "1"});
    EXPECT_EQ(jsonNumber(idle, "shots_fired"), 0);
    EXPECT_EQ(jsonNumber(idle, "games"), 1);
    EXPECT_LT(jsonNumber(idle, "frames"), static_cast<long long>(server::FIVE_MINUTES_OF_FRAMES))
        << "one game ends when its ships are gone";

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

// A file the run cannot write ends it before it starts, with a line that names that file.
TEST(Run, AFileThatCannotBeWrittenIsNamed) {
    const std::string rec = tempPath("written.rec"), truth = tempPath("written.txt");
    const std::string bad = "/nonexistent-folder/sim";
    const struct {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{"--record", bad + ".rec"}, bad + ".rec"},
        {{"--truth", bad + ".txt"}, bad + ".txt"},
        {{"--record", rec, "--truth", bad + ".txt"}, bad + ".txt"},
        {{"--record", bad + ".rec", "--truth", truth}, bad + ".rec"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        std::vector<std::string> args = c.args;
        for (const char* a : {"--pilot", "idle"}) args.push_back(a);  // no network, should it start
        ChildProcess sim(SIM_PATH, args);
        EXPECT_EQ(sim.waitExit(10000), 2);
        EXPECT_EQ(sim.errors(), "asteroids-sim: cannot write " + c.named + "\n");
        EXPECT_EQ(sim.output(), "");
    }
    std::remove(rec.c_str());
    std::remove(truth.c_str());
}

// A number on the command line is digits only, within its option's range; anything else
// ends the program before it starts, with a line that names the option, its range and
// what was given. --games and --timeout-ms take no 0: no limit is --games left out, and
// a lock-step that never waits is no lock-step.
TEST(Run, NumbersOnTheCommandLineAreDigitsWithinTheirRange) {
    struct Program {
        std::string path;
        bool serves;  // takes the server's options (--port, --timeout-ms)
    };
    std::vector<Program> programs = {{SIM_PATH, true}};
#ifdef MATCH_PATH
    programs.push_back({MATCH_PATH, false});
#endif
#ifdef ARCADE_PATH
    programs.push_back({ARCADE_PATH, true});
#endif
    const std::string frames = "--frames takes a whole number from 0 to 18446744073709551615, not ";
    const std::string games =
        "--games takes a whole number from 1 to " + std::to_string(server::GAMES_LISTED) + ", not ";
    const std::string timeout = "--timeout-ms takes a whole number from 1 to 3600000, not ";
    const struct {
        std::vector<std::string> args;
        bool serverOption;
        std::string message;
    } cases[] = {
        {{"--frames", " 5"}, false, frames + "' 5'"},
        {{"--frames", "5 "}, false, frames + "'5 '"},
        {{"--frames", "+5"}, false, frames + "'+5'"},
        {{"--frames", "-5"}, false, frames + "'-5'"},
        {{"--frames", ""}, false, frames + "''"},
        {{"--frames", "0x10"}, false, frames + "'0x10'"},
        {{"--frames", "18446744073709551616"}, false, frames + "'18446744073709551616'"},
        {{"--games", "0"}, false, games + "'0'"},
        {{"--games", std::to_string(server::GAMES_LISTED + 1)},
         false,
         games + "'" + std::to_string(server::GAMES_LISTED + 1) + "'"},
        {{"--seed", "\t1"}, false, "--seed takes a whole number from 0 to 4294967295, not '\t1'"},
        {{"--timeout-ms", "0"}, true, timeout + "'0'"},
        {{"--timeout-ms", "3600001"}, true, timeout + "'3600001'"},
        {{"--port", "65536"}, true, "--port takes a whole number from 0 to 65535, not '65536'"},
    };
    for (const Program& program : programs) {
        const std::string name = program.path.substr(program.path.rfind('/') + 1);
        for (const auto& c : cases) {
            if (c.serverOption && !program.serves) continue;
            if (c.args[0] == "--seed" && name == "asteroids-arcade") continue;  // the arcade has no seed
            SCOPED_TRACE(name + " " + c.args[0] + " '" + c.args[1] + "'");
            ChildProcess p(program.path, c.args);
            EXPECT_EQ(p.waitExit(10000), 2);
            const std::string errors = p.errors();
            EXPECT_EQ(errors.substr(0, errors.find('\n')), name + ": " + c.message);
            EXPECT_NE(errors.find("\nusage: " + name), std::string::npos) << errors;
            EXPECT_EQ(p.output(), "");
        }
    }
}

// --port 0 binds a port the system picks, and the line that waits for the bot names it.
TEST(Loopback, PortZeroNamesThePortTheSystemPicked) {
    ChildProcess sim(SIM_PATH, {"--lockstep", "--bind", "127.0.0.131", "--port", "0", "--frames", "2", "--json"});
    ASSERT_TRUE(waitListening(sim, START_TIMEOUT_MS)) << sim.errors();
    std::smatch m;
    const std::string errors = sim.errors();
    ASSERT_TRUE(std::regex_search(errors, m, std::regex("waiting for the bot on 127\\.0\\.0\\.131:([0-9]+)\n")))
        << errors;
    const int port = std::stoi(m[1]);
    ASSERT_GT(port, 0) << errors;
    FakeBot bot("127.0.0.131", "", static_cast<uint16_t>(port));
    std::vector<uint8_t> frame;
    for (uint8_t ping = 1; ping <= 2; ping++) {
        bot.keys(KEYS_NEUTRAL, ping);
        ASSERT_TRUE(bot.receive(frame, RECEIVE_TIMEOUT_MS)) << "frame " << int(ping);
        EXPECT_EQ(frame[1024], ping);
    }
    bot.keys(KEYS_NEUTRAL, 3);
    EXPECT_EQ(sim.waitExit(RECEIVE_TIMEOUT_MS), 0) << sim.errors();
    EXPECT_EQ(jsonNumber(sim.output(), "lost_keys"), 0) << sim.output();
}

// Scripts take the arcade's frame rate, the default frame limit and the most --games
// from the programs: the digits give the very double back.
TEST(Run, ProgramsPrintTheFiguresScriptsTake) {
    std::vector<std::string> programs = {SIM_PATH};
#ifdef MATCH_PATH
    programs.push_back(MATCH_PATH);
#endif
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        ChildProcess p(program, {"--print-defaults"});
        ASSERT_EQ(p.waitExit(10000), 0) << p.errors();
        std::smatch m;
        const std::string out = p.output();
        ASSERT_TRUE(
            std::regex_match(out, m, std::regex("frame_rate ([0-9.]+)\nframes ([0-9]+)\ngames_listed ([0-9]+)\n")))
            << out;
        EXPECT_EQ(std::stod(m[1]), server::ARCADE_FRAME_RATE);
        EXPECT_EQ(std::stoull(m[2]), server::FIVE_MINUTES_OF_FRAMES);
        EXPECT_EQ(std::stoull(m[3]), server::GAMES_LISTED);
    }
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

// --bot names the bot that plays: the seed bot by default, an unknown name refused.
TEST(Match, BotChosenByName) {
    const std::regex timing("frames per second [0-9]+ \\([0-9.]+ s\\)");
    ChildProcess chosen(MATCH_PATH, {"--bot", "bot", "--seed", "4", "--frames", "900"});
    ChildProcess plain(MATCH_PATH, {"--seed", "4", "--frames", "900"});
    ASSERT_EQ(chosen.waitExit(30000), 0) << chosen.errors();
    ASSERT_EQ(plain.waitExit(30000), 0) << plain.errors();
    EXPECT_EQ(std::regex_replace(chosen.output(), timing, ""), std::regex_replace(plain.output(), timing, ""));
    EXPECT_NE(chosen.output().find("seed 4\nscore "), std::string::npos) << chosen.output();

    ChildProcess unknown(MATCH_PATH, {"--bot", "nobody"});
    EXPECT_EQ(unknown.waitExit(10000), 2);
    EXPECT_EQ(unknown.errors().rfind("asteroids-match: unknown bot nobody\nusage: asteroids-match", 0), 0u)
        << unknown.errors();
    EXPECT_EQ(unknown.output(), "");
}
#endif

namespace {

// The summary's frame count, from JSON or text.
long long summaryFrames(const std::string& summary) {
    return summary[0] == '{' ? jsonNumber(summary, "frames") : lineNumber(summary, "frames ");
}

// Reads a recording to its end: the frame records, and whether it ended whole.
struct RecordingRead {
    long long frames = 0;
    server::RecordEnd end = server::RecordEnd::Reading;
    std::string fault;
};

RecordingRead readRecording(const std::string& path) {
    RecordingRead r;
    server::RecordReader reader(path);
    server::RecordEntry entry;
    while (reader.next(entry)) r.frames += entry.kind == 'F';
    r.end = reader.end();
    r.fault = reader.fault();
    return r;
}

struct Interruption {
    int signal;
    bool lockstep;
    bool json;
    const char* address;
};

class Interrupted : public ::testing::TestWithParam<Interruption> {};

}  // namespace

// SIGINT and SIGTERM end a run with the built bot after the frame in hand: the summary so
// far says so, the exit code is the shell's 128 + signal, the recording is whole with
// every frame sent, and the truth file holds every frame made.
TEST_P(Interrupted, EndsWithTheSummaryAWholeRecordingAndTheSignalsExitCode) {
    const Interruption c = GetParam();
    const std::string record = tempPath((std::string("interrupted-") + c.address + ".rec").c_str());
    const std::string truth = tempPath((std::string("interrupted-") + c.address + ".txt").c_str());
    std::vector<std::string> args = {"--bind", c.address, "--frames", "100000000", "--record", record};
    args.push_back("--truth");
    args.push_back(truth);
    args.push_back(c.lockstep ? "--lockstep" : "--realtime");
    if (c.json) args.push_back("--json");
    ChildProcess sim(SIM_PATH, args);
    ASSERT_TRUE(waitListening(sim, START_TIMEOUT_MS)) << sim.errors();
    ChildProcess bot(BOT_PATH, {c.address});
    // The first status line comes after 2 s of play.
    for (int waited = 0; waited < 30000 && sim.errors().find("/100000000") == std::string::npos; waited += 10)
        pause(10);
    ASSERT_NE(sim.errors().find("/100000000"), std::string::npos) << sim.errors();
    kill(sim.pid(), c.signal);
    ASSERT_EQ(sim.waitExit(20000), 128 + c.signal) << sim.errors();
    bot.stop();

    const std::string summary = sim.output();
    const long long frames = summaryFrames(summary);
    EXPECT_GT(frames, 0) << summary;
    if (c.json) {
        EXPECT_EQ(jsonText(summary, "ended"), "interrupted") << summary;
    } else {
        const std::string name = c.signal == SIGINT ? "SIGINT" : "SIGTERM";
        EXPECT_NE(summary.find("\ninterrupted after " + std::to_string(frames) + " frames (" + name + ")\n"),
                  std::string::npos)
            << summary;
        EXPECT_NE(summary.find("\nframes per second"), std::string::npos) << "the whole summary: " << summary;
    }

    const RecordingRead r = readRecording(record);
    EXPECT_EQ(r.end, server::RecordEnd::Whole) << r.fault;
    EXPECT_EQ(r.frames, frames) << "every frame sent is in the recording";
    std::ifstream in(truth);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(static_cast<long long>(count(text.str(), "phase ")), frames) << "one truth block per frame made";
    EXPECT_NE(text.str().find("\nframe " + std::to_string(frames) + " phase"), std::string::npos);

    // In lock-step the bot answered every frame it was sent, so the replay agrees with it
    // throughout. In real time a loaded machine may make the live bot skip a frame that the
    // replay plays (exit code 3); a cut or damaged file (4) never passes.
    ChildProcess replay(REPLAY_PATH, {record});
    const int replayed = replay.waitExit(60000);
    if (c.lockstep)
        EXPECT_EQ(replayed, 0) << replay.errors();
    else
        EXPECT_TRUE(replayed == 0 || replayed == 3) << replayed << ": " << replay.errors();
    EXPECT_NE(replay.errors().find(std::to_string(frames) + " frames"), std::string::npos) << replay.errors();
    std::remove(record.c_str());
    std::remove(truth.c_str());
}

INSTANTIATE_TEST_SUITE_P(LockStepAndRealTime, Interrupted,
                         ::testing::Values(Interruption{SIGINT, true, false, "127.0.0.100"},
                                           Interruption{SIGTERM, true, true, "127.0.0.101"},
                                           Interruption{SIGINT, false, true, "127.0.0.102"},
                                           Interruption{SIGTERM, false, false, "127.0.0.103"}),
                         [](const ::testing::TestParamInfo<Interruption>& i) {
                             return std::string(i.param.signal == SIGINT ? "Sigint" : "Sigterm") +
                                    (i.param.lockstep ? "LockStep" : "RealTime") + (i.param.json ? "Json" : "Text");
                         });

TEST(Pilots, AnInterruptedPilotRunEndsWithTheSummarySoFar) {
    ChildProcess sim(SIM_PATH, {"--pilot", "spin", "--frames", "1000000000000", "--json"});
    for (int waited = 0; waited < START_TIMEOUT_MS && sim.errors().find("pilot spin") == std::string::npos;
         waited += 5)
        pause(5);
    ASSERT_NE(sim.errors().find("pilot spin"), std::string::npos) << sim.errors();
    pause(100);
    kill(sim.pid(), SIGTERM);
    ASSERT_EQ(sim.waitExit(20000), 128 + SIGTERM) << sim.errors();
    const std::string json = sim.output();
    EXPECT_EQ(jsonText(json, "ended"), "interrupted") << json;
    EXPECT_GT(jsonNumber(json, "frames"), 0) << json;
    EXPECT_GT(jsonNumber(json, "shots_fired"), 0) << json;
}

// A recording or truth file that cannot be written in full is named with the reason, the
// summary still says how the run ended, and the exit code is 4, whatever else happened:
// an interrupted run too, and one over the network.
TEST(Run, AFileNotWrittenInFullGivesExitCode4) {
    const std::string record = tempPath("full.rec"), truth = tempPath("full.txt");
    const std::string full = "/dev/full";
    const std::string noSpace = " could not be written in full (No space left on device)\n";
    const struct {
        std::vector<std::string> args;
        std::string said;
        bool interrupted;
    } cases[] = {
        {{"--pilot", "idle", "--frames", "300", "--record", full}, "the recording " + full, false},
        {{"--pilot", "idle", "--frames", "300", "--truth", full, "--record", record},
         "the truth file " + full,
         false},
        {{"--pilot", "spin", "--frames", "1000000000", "--record", full, "--truth", truth},
         "the recording " + full,
         true},
        {{"--lockstep", "--bind", "127.0.0.133", "--frames", "300", "--record", full},
         "the recording " + full,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.said);
        std::vector<std::string> args = c.args;
        args.push_back("--json");
        ChildProcess sim(SIM_PATH, args);
        std::unique_ptr<ChildProcess> bot;
        if (c.args[0] == "--lockstep") {
            ASSERT_TRUE(waitListening(sim, START_TIMEOUT_MS)) << sim.errors();
            bot = std::make_unique<ChildProcess>(BOT_PATH, std::vector<std::string>{"127.0.0.133"});
        }
        if (c.interrupted) {
            for (int waited = 0; waited < START_TIMEOUT_MS && sim.errors().find("pilot") == std::string::npos;
                 waited += 5)
                pause(5);
            pause(100);
            kill(sim.pid(), SIGTERM);
        }
        EXPECT_EQ(sim.waitExit(30000), 4) << sim.errors();
        if (bot) bot->stop();
        EXPECT_NE(sim.errors().find("asteroids-sim: " + c.said + noSpace), std::string::npos) << sim.errors();
        EXPECT_EQ(jsonText(sim.output(), "ended"), c.interrupted ? "interrupted" : "frames") << sim.output();
    }
    // The file written beside the one that failed is whole.
    EXPECT_EQ(readRecording(record).end, server::RecordEnd::Whole);
    std::remove(record.c_str());
    std::remove(truth.c_str());
}

namespace {

struct Silence {
    int timeoutMs;
    int limitSeconds;  // the longer of 5 s and 10 time-outs
    const char* address;
};

class SilentBot : public ::testing::TestWithParam<Silence> {};

}  // namespace

// A lock-step bot that stops answering ends the run once it has been silent for the
// silence limit: a message, the summary so far and exit code 3.
TEST_P(SilentBot, EndsALockStepRunAfterTheSilenceLimit) {
    const Silence c = GetParam();
    constexpr int ANSWERED = 10;
    ChildProcess sim(SIM_PATH,
                     {"--lockstep", "--bind", c.address, "--timeout-ms", std::to_string(c.timeoutMs), "--json"});
    ASSERT_TRUE(waitListening(sim, START_TIMEOUT_MS)) << sim.errors();
    FakeBot bot(c.address);
    std::vector<uint8_t> frame;
    bot.keys(KEYS_NEUTRAL, 1);
    for (int n = 1; n <= ANSWERED; n++) {
        ASSERT_TRUE(bot.receive(frame, RECEIVE_TIMEOUT_MS)) << "frame " << n;
        bot.keys(KEYS_NEUTRAL, static_cast<uint8_t>(n + 1));
    }
    const auto lastKeys = std::chrono::steady_clock::now();
    const int exit = sim.waitExit(c.limitSeconds * 1000 + 60000);
    const double silent = std::chrono::duration<double>(std::chrono::steady_clock::now() - lastKeys).count();
    ASSERT_EQ(exit, server::EXIT_SILENT) << sim.errors();
    EXPECT_GE(silent, c.limitSeconds) << "not before the silence limit";
    EXPECT_EQ(count(sim.errors(), "asteroids-sim: no key datagram for " + std::to_string(c.limitSeconds) +
                                      " s: the bot is gone?\n"),
              1u)
        << sim.errors();
    const std::string json = sim.output();
    EXPECT_EQ(jsonText(json, "ended"), "silent") << json;
    EXPECT_EQ(jsonNumber(json, "keys_received"), ANSWERED + 1) << json;
    // The frames after the last answer each waited a whole time-out: at most as many as
    // fit into the limit, and one more that crossed it.
    const long long lost = jsonNumber(json, "lost_keys");
    EXPECT_GE(lost, 1) << json;
    EXPECT_LE(lost, c.limitSeconds * 1000 / c.timeoutMs + 1) << json;
    EXPECT_EQ(jsonNumber(json, "frames"), ANSWERED + lost) << json;
}

INSTANTIATE_TEST_SUITE_P(FiveSecondsOrTenTimeOuts, SilentBot,
                         ::testing::Values(Silence{100, 5, "127.0.0.104"}, Silence{600, 6, "127.0.0.105"}),
                         [](const ::testing::TestParamInfo<Silence>& i) {
                             return "TimeOut" + std::to_string(i.param.timeoutMs) + "ms";
                         });

// In real time a silent bot never ends the run; and the status line comes every 2 s
// of wall time, one line each when standard error is no terminal.
TEST(Loopback, RealTimeIgnoresASilentBotAndReportsItsStatusEveryTwoSeconds) {
    constexpr int FRAMES = 400;  // 6.5 s at the arcade's rate: longer than the silence limit
    ChildProcess sim(SIM_PATH,
                     {"--realtime", "--bind", "127.0.0.106", "--frames", std::to_string(FRAMES), "--json"});
    ASSERT_TRUE(waitListening(sim, START_TIMEOUT_MS)) << sim.errors();
    FakeBot bot("127.0.0.106");
    bot.keys(KEYS_NEUTRAL, 1);
    ASSERT_EQ(sim.waitExit(60000), 0) << sim.errors();
    const std::string json = sim.output();
    EXPECT_EQ(jsonText(json, "ended"), "frames") << json;
    EXPECT_EQ(jsonNumber(json, "frames"), FRAMES);
    EXPECT_EQ(jsonNumber(json, "lost_keys"), FRAMES) << "no frame was answered";

    const std::string errors = sim.errors();
    const std::regex line(
        "asteroids-sim: frame ([0-9]+)/400  ([0-9]+):([0-9][0-9])/0:06  score [0-9]+  ships [0-9]+  "
        "wave [0-9]+  game 1\n");
    std::vector<long long> frames;
    for (auto it = std::sregex_iterator(errors.begin(), errors.end(), line); it != std::sregex_iterator(); ++it) {
        frames.push_back(std::stoll((*it)[1]));
        EXPECT_EQ(std::stoll((*it)[2]) * 60 + std::stoll((*it)[3]),
                  static_cast<long long>(frames.back() / server::ARCADE_FRAME_RATE))
            << "game time of frame " << frames.back();
    }
    // The run takes at least 6.5 s: reports at 2, 4 and 6 s, and never two within 2 s.
    EXPECT_GE(frames.size(), 3u) << errors;
    EXPECT_LE(static_cast<double>(frames.size()), jsonReal(json, "seconds") / 2 + 0.01) << errors;
    for (size_t i = 1; i < frames.size(); i++) EXPECT_GT(frames[i], frames[i - 1]);
    EXPECT_EQ(errors.find('\r'), std::string::npos) << "no terminal: no overwriting";
}

// Every sender besides the session's peer is named once on standard error, with the peer,
// up to a table of 16; one more line says that the ones after them go unnamed. All
// their datagrams count as bad ones and change nothing.
TEST(Loopback, StrangersAreNamedOnceEachAndIgnored) {
    ChildProcess sim(SIM_PATH, {"--lockstep", "--bind", "127.0.0.107", "--frames", "3", "--json"});
    ASSERT_TRUE(waitListening(sim, START_TIMEOUT_MS)) << sim.errors();
    FakeBot bot("127.0.0.107", "127.0.0.107"), first("127.0.0.107", "127.0.0.108"),
        second("127.0.0.107", "127.0.0.108");
    std::vector<uint8_t> frame;
    bot.keys(KEYS_NEUTRAL, 1);
    ASSERT_TRUE(bot.receive(frame, RECEIVE_TIMEOUT_MS));
    first.keys(KEYS_NEUTRAL | KEYBIT_FIRE, 50);
    first.send({'q', 'z', 'm', 'a', 'm', 'e', 0x40});  // malformed as well
    first.keys(KEYS_NEUTRAL | KEYBIT_FIRE, 51);
    second.keys(KEYS_NEUTRAL, 60);
    bot.keys(KEYS_NEUTRAL, 2);
    ASSERT_TRUE(bot.receive(frame, RECEIVE_TIMEOUT_MS));
    EXPECT_EQ(frame[1025], 2) << "the strangers' pings are not echoed";
    // 20 more: 14 fill the table, the 15th is told that it and the rest go unnamed.
    std::vector<std::unique_ptr<FakeBot>> crowd;
    for (int i = 0; i < 20; i++) {
        crowd.push_back(std::make_unique<FakeBot>("127.0.0.107", "127.0.0.109"));
        crowd.back()->keys(KEYS_NEUTRAL, 70);
    }
    for (int i = 0; i < 20; i++) crowd[static_cast<size_t>(i)]->keys(KEYS_NEUTRAL, 71);
    first.keys(KEYS_NEUTRAL, 52);
    bot.keys(KEYS_NEUTRAL, 3);
    ASSERT_TRUE(bot.receive(frame, RECEIVE_TIMEOUT_MS));
    EXPECT_EQ(frame[1025], 3);
    bot.keys(KEYS_NEUTRAL, 4);
    ASSERT_EQ(sim.waitExit(RECEIVE_TIMEOUT_MS), 0) << sim.errors();

    const std::string json = sim.output();
    EXPECT_EQ(jsonNumber(json, "bad_datagrams"), 3 + 1 + 40 + 1) << json;
    EXPECT_EQ(jsonNumber(json, "keys_received"), 4) << json;
    EXPECT_EQ(jsonNumber(json, "lost_keys"), 0) << json;
    const std::string errors = sim.errors();
    const std::string peer = "; this session plays with " + bot.sender() + "\n";
    EXPECT_EQ(count(errors, "asteroids-sim: ignoring key datagrams from " + first.sender() + peer), 1u) << errors;
    EXPECT_EQ(count(errors, "asteroids-sim: ignoring key datagrams from " + second.sender() + peer), 1u) << errors;
    for (size_t i = 0; i < crowd.size(); i++) {
        const std::string told = "asteroids-sim: ignoring key datagrams from " + crowd[i]->sender() + peer;
        EXPECT_EQ(count(errors, told), i < 14 ? 1u : 0u) << i << "\n" << errors;
    }
    EXPECT_EQ(count(errors, "asteroids-sim: ignoring key datagrams from " + crowd[14]->sender() +
                                " and, without a word, from any further sender (16 named already)" + peer),
              1u)
        << errors;
    EXPECT_EQ(count(errors, "ignoring"), 17u) << errors;
}

namespace {

// The per-game losses of a JSON summary: one list of the five causes per game.
std::vector<std::vector<long long>> gameLosses(const std::string& json) {
    std::vector<std::vector<long long>> games;
    std::smatch all;
    if (!std::regex_search(json, all, std::regex("\"game_ships_lost\": \\[([^\\]]*)\\]"))) return games;
    const std::string list = all[1];
    const std::regex game("\\{([^}]*)\\}"), number(": ([0-9]+)");
    for (auto g = std::sregex_iterator(list.begin(), list.end(), game); g != std::sregex_iterator(); ++g) {
        const std::string fields = (*g)[1];
        games.emplace_back();
        for (auto n = std::sregex_iterator(fields.begin(), fields.end(), number); n != std::sregex_iterator(); ++n)
            games.back().push_back(std::stoll((*n)[1]));
    }
    return games;
}

}  // namespace

TEST(Summary, SaysHowTheRunEndedAndWhatEachGameLost) {
    auto run = [](const std::vector<std::string>& args) {
        ChildProcess p(SIM_PATH, args);
        EXPECT_EQ(p.waitExit(30000), 0) << p.errors();
        return p.output();
    };
    const std::string json = run({"--pilot", "spin", "--seed", "3", "--games", "3", "--json"});
    EXPECT_EQ(jsonText(json, "ended"), "games") << json;
    const std::vector<std::vector<long long>> games = gameLosses(json);
    ASSERT_EQ(games.size(), 3u) << json;
    const char* const causes[] = {"asteroid", "saucer", "saucer_shot", "own_shot", "hyperspace"};
    for (size_t c = 0; c < 5; c++) {
        long long sum = 0;
        for (const auto& g : games) sum += g.at(c);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(
            json, m, std::regex("\"ships_lost\": \\{[^}]*\"" + std::string(causes[c]) + "\": ([0-9]+)")));
        EXPECT_EQ(sum, std::stoll(m[1])) << causes[c] << ": the games' losses add up to the run's";
    }
    for (const auto& g : games) {
        long long lost = 0;
        for (long long n : g) lost += n;
        EXPECT_GE(lost, 3) << "a game that is over lost its three ships at least";
    }

    // The same run as text: the end line and a line per game.
    const std::string text = run({"--pilot", "spin", "--seed", "3", "--games", "3"});
    EXPECT_NE(text.find("\nended by game over after game 3 (--games)\n"), std::string::npos) << text;
    EXPECT_EQ(lineNumber(text, "game 2: score "), jsonList(json, "game_scores").at(1)) << text;
    EXPECT_NE(text.find("\ngame 3: score "), std::string::npos) << text;

    const std::string limited = run({"--pilot", "idle", "--frames", "300"});
    EXPECT_NE(limited.find("\nended after 300 frames (the frame limit)\n"), std::string::npos) << limited;
    EXPECT_NE(
        limited.find("\ngame 1: score 0, ships lost: asteroid 0 saucer 0 saucer_shot 0 own_shot 0 hyperspace 0\n"),
        std::string::npos)
        << limited;

    ChildProcess version(SIM_PATH, {"--version"});
    EXPECT_EQ(version.waitExit(10000), 0);
    EXPECT_EQ(version.output(), "asteroids-sim " ASTRO_VERSION "\n");
}

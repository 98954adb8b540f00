// The built asteroids-arcade with MAME headless running our 6502 test program: every
// datagram is the list the program wrote, byte for byte; keys reach their switches one
// frame later in lock-step; runs repeat exactly; games are started, ended and scored; real
// time keeps the arcade's pace with or without the bot; Ctrl-C ends MAME and prints the
// summary; the built bot reads what the program drew; faults are counted and ignored; a
// recording not written in full ends the run with exit code 4.
// Skipped, saying why, without MAME or without cc65 (which assembles the test program).
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "arcade/arcade_server.h"
#include "arcade/test_program.h"
#include "link/wire.h"
#include "server/frame_rate.h"
#include "support/fake_bot.h"
#include "support/process.h"
#include "support/summary_json.h"

namespace {

using namespace arcade_test;
// Taken from the server's own constant, so the frame counts expected of the real-time run follow
// the pace the server itself uses.
constexpr double RATE = server::ARCADE_FRAME_RATE;

// Each key bit alone, none, and all five together, two frames each.
uint8_t keyScript(size_t n) {
    // Nine patterns held two frames each make a cycle of 18 frames. The last two press several
    // keys at once without pressing neighbouring bits together.
    static const uint8_t patterns[] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F, 0x0A, 0x15};
    // The elements are one byte wide, so sizeof is also their number, 9. For n = 13 the index is 6
    // and the pattern 0x1F; n = 18 wraps to index 0.
    return static_cast<uint8_t>(KEYS_NEUTRAL | patterns[(n / 2) % (sizeof patterns)]);
}

}  // namespace

// The expected lists come from a model of the test program, fed with the switches each datagram
// says were read. Model and run therefore stay in step only if every datagram is built once and in
// order.
TEST(ArcadeMame, EveryDatagramIsTheProgramsListAndEachKeyReachesItsSwitchOneFrameLater) {
    REQUIRE_MAME();
    const int frames = 1700;  // attract, a game, game over, the start of the next game
    LockStepRun run = runLockStep("127.0.0.90", {"--frames", std::to_string(frames)}, keyScript);
    ASSERT_EQ(run.exitCode, 0) << run.summary;
    ASSERT_EQ(run.frames.size(), static_cast<size_t>(frames));
    EXPECT_EQ(jsonNumber(run.summary, "frames"), frames);
    EXPECT_EQ(jsonNumber(run.summary, "lost_keys"), 0);
    // One more than the frames: a first key datagram opens the session before there is a frame to
    // answer, and then each frame gets one.
    EXPECT_EQ(jsonNumber(run.summary, "keys_received"), frames + 1);
    EXPECT_EQ(jsonText(run.summary, "ended"), "frames");

    testgame::Program program;
    uint8_t expected[1024];
    // Counts the datagrams by their second byte: index 1 for 0xE2, index 0 for anything else.
    int halves[2] = {0, 0};
    for (size_t n = 0; n < run.frames.size(); n++) {
        const Datagram& d = run.frames[n];
        // 1024 bytes of list, then one byte of frame number and one of ping echo. The size is
        // asserted first because both ends are indexed below.
        ASSERT_EQ(d.size(), 1026u);
        // The number is a single byte and wraps: datagram 256 carries 0 and datagram 257 carries
        // 1.
        EXPECT_EQ(d[1024], static_cast<uint8_t>(n + 1)) << "frame number of datagram " << n + 1;
        EXPECT_EQ(d[1025], static_cast<uint8_t>(n + 1)) << "ping echo of datagram " << n + 1;
        // The keys answering datagram n act in datagram n+1; coin and start are the server's.
        const testgame::Markers m = testgame::readMarkers(d.data());
        // Index n of the keys pairs with index n of the frames. In the first datagram no key is
        // down yet, whatever was sent; the mask keeps the five key bits and drops the rest of the
        // byte.
        const uint8_t keys = n == 0 ? 0 : static_cast<uint8_t>(run.keys[n] & 0x1F);
        ASSERT_EQ(m.switches & 0x1F, keys) << "datagram " << n + 1;
        // The 0x60 bits are copied from the datagram because the server decides when to press coin
        // and start, and the test cannot predict it. The five key bits come from what the test
        // sent.
        program.build(static_cast<uint8_t>(keys | (m.switches & 0x60)), expected);
        ASSERT_EQ(0, std::memcmp(d.data(), expected, 1024))
            << "datagram " << n + 1 << " differs from the program's list";
        halves[d[1] == 0xE2]++;
    }
    // An even number of frames must split exactly, 850 and 850 of 1700, so one repeated or skipped
    // half shows.
    EXPECT_EQ(halves[0], frames / 2);
    EXPECT_EQ(halves[1], frames / 2);
    EXPECT_GE(program.games(), 2) << "the server started a second game after the first";
}

TEST(ArcadeMame, TheSameLockStepRunTwiceGivesTheSameDatagrams) {
    REQUIRE_MAME();
    // The keys depend on n alone, so both runs get the same input. n * 7 is divisible by 5 just
    // when n is, so every fifth entry is 0x12 and the others 0x02.
    auto keys = [](size_t n) { return static_cast<uint8_t>(KEYS_NEUTRAL | ((n * 7) % 5 == 0 ? 0x12 : 0x02)); };
    const LockStepRun a = runLockStep("127.0.0.91", {"--frames", "700"}, keys);
    const LockStepRun b = runLockStep("127.0.0.91", {"--frames", "700"}, keys);
    ASSERT_EQ(a.frames.size(), 700u);
    ASSERT_EQ(b.frames.size(), 700u);
    // Whole datagrams are compared, frame number and ping echo included. The sizes asserted above
    // keep both indexes in range.
    for (size_t n = 0; n < a.frames.size(); n++) ASSERT_EQ(a.frames[n], b.frames[n]) << "datagram " << n + 1;
}

// A recording that cannot be written in full is said, and the run, whole otherwise, ends
// with exit code 4 after its summary.
TEST(ArcadeMame, ARecordingNotWrittenInFullEndsWithExitCode4) {
    REQUIRE_MAME();
    // /dev/full opens like any file but fails each write with "no space left". The run thus gets
    // past opening the recording, and the fault appears only when data is written out.
    const LockStepRun run = runLockStep("127.0.0.97", {"--frames", "200", "--record", "/dev/full"}, keyScript);
    EXPECT_EQ(run.exitCode, 4) << run.errors;
    EXPECT_NE(run.errors.find("asteroids-arcade: the recording /dev/full could not be written in full (No space "
                              "left on device)\n"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(jsonNumber(run.summary, "frames"), 200) << run.summary;
    EXPECT_EQ(jsonText(run.summary, "ended"), "frames") << run.summary;
}

TEST(ArcadeMame, GamesAreStartedEndedAndScoredFromTheDigitsOnScreen) {
    REQUIRE_MAME();
    auto keys = [](size_t n) { return static_cast<uint8_t>(KEYS_NEUTRAL | (n % 3 == 0 ? 0x02 : 0x00)); };
    // The frame limit is only a backstop: if a game failed to end, the run would stop at 10000
    // frames and "ended" would not say "games".
    LockStepRun run = runLockStep("127.0.0.92", {"--games", "2", "--frames", "10000"}, keys);
    ASSERT_EQ(run.exitCode, 0) << run.summary;

    // Replay the run through the program's rules: each game's score when it ends.
    testgame::Program program;
    uint8_t list[1024];
    std::vector<long long> scores;
    int coinPresses = 0, startPresses = 0, previous = 0;
    for (size_t n = 0; n < run.frames.size(); n++) {
        const testgame::Markers m = testgame::readMarkers(run.frames[n].data());
        // Read before build(), which may change the phase. Playing before and not after marks the
        // frame in which a game ended, and its score is taken there.
        const bool wasPlaying = program.phase() == testgame::GAME;
        program.build(static_cast<uint8_t>(m.switches), list);
        if (wasPlaying && program.phase() != testgame::GAME) scores.push_back(program.score());
        // Counts presses, not frames held: the mask keeps a bit that is down now and was up in the
        // previous datagram. A coin held for several frames counts once.
        coinPresses += (m.switches & ~previous & testgame::SW_COIN) != 0;
        startPresses += (m.switches & ~previous & testgame::SW_START) != 0;
        previous = m.switches;
    }
    // Asserted, not just expected, since both elements are indexed below.
    ASSERT_EQ(scores.size(), 2u) << "two games played to their end";
    EXPECT_GT(scores[0], 0);
    EXPECT_EQ(jsonList(run.summary, "game_scores"), scores) << run.summary;
    EXPECT_EQ(jsonNumber(run.summary, "games"), 2);
    EXPECT_EQ(jsonText(run.summary, "ended"), "games");
    EXPECT_EQ(jsonNumber(run.summary, "score"), scores[0] + scores[1]);
    EXPECT_EQ(coinPresses, 2);
    EXPECT_EQ(startPresses, 2);
    EXPECT_NE(program.phase(), testgame::GAME) << "the run ends after the second game, not during a third";
}

// Lock-step makes an ignored datagram visible: the next frame comes only after an accepted answer,
// so silence after the four bad ones means that none was taken.
TEST(ArcadeMame, BadKeyDatagramsAndStrangersAreCountedAndIgnored) {
    REQUIRE_MAME();
    Server server("127.0.0.93", {"--lockstep", "--frames", "20", "--json"});
    ASSERT_TRUE(server.listening(20000)) << server.process.errors();
    FakeBot bot("127.0.0.93", "127.0.0.93"), stranger("127.0.0.93", "127.0.0.93");
    Datagram d;
    bot.keys(KEYS_NEUTRAL, 1);
    ASSERT_TRUE(bot.receive(d, 5000));
    bot.send({'q', 'z', 'm', 'a', 'm', 'e', 0x41});                 // too short
    bot.send({'q', 'z', 'm', 'a', 'm', 'E', 0x41, 2});              // wrong magic
    bot.send({'q', 'z', 'm', 'a', 'm', 'e', 0x41, 2, 0});           // too long
    // Well formed, so only its sender can rule it out. It presses 0x01, which the bot never does,
    // so the switch check below would show it.
    stranger.keys(KEYS_NEUTRAL | 0x01, 2);                     // not the bot
    usleep(100000);
    EXPECT_FALSE(bot.receive(d, 200)) << "none of them answered the frame";
    // Frame 1 has arrived already. Pings 2 to 20 bring frames 2 to 20, and ping 21 answers the
    // last frame, after which none follows and the loop breaks.
    for (uint8_t ping = 2; ping <= 21; ping++) {
        bot.keys(KEYS_NEUTRAL | 0x02, ping);
        if (!server.frame(bot, d)) break;
        EXPECT_EQ(testgame::readMarkers(d.data()).switches & 0x1F, 0x02) << "only the bot's own keys act";
    }
    ASSERT_EQ(server.process.waitExit(20000), 0) << server.process.errors();
    // Three malformed datagrams and the stranger's one.
    EXPECT_EQ(jsonNumber(server.process.output(), "bad_datagrams"), 4);
    EXPECT_EQ(jsonNumber(server.process.output(), "lost_keys"), 0);
    const std::string told = "asteroids-arcade: ignoring key datagrams from " + stranger.sender() +
                             "; this session plays with " + bot.sender() + "\n";
    const std::string& errors = server.process.errors();
    EXPECT_NE(errors.find(told), std::string::npos) << errors;
    // First and last occurrence are the same place, so the word stands there once.
    EXPECT_EQ(errors.find("ignoring"), errors.rfind("ignoring")) << "told once: " << errors;
}

namespace {

// Returns the frames received in about `ms` milliseconds, answering each only if `answer` is set.
// The ping is passed by reference so that its numbering runs on from one call to the next.
int framesIn(FakeBot& bot, int ms, bool answer, uint8_t& ping) {
    int count = 0;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    Datagram d;
    while (Clock::now() < end) {
        if (!bot.receive(d, 20)) continue;
        count++;
        if (answer) bot.keys(KEYS_NEUTRAL, ++ping);
    }
    return count;
}

}  // namespace

TEST(ArcadeMame, RealTimeKeepsTheArcadesPaceWithOrWithoutTheBotAndCtrlCEndsMame) {
    REQUIRE_MAME();
    const std::string record = "/tmp/asteroids-arcade-test-" + std::to_string(getpid()) + ".rec";
    Server server("127.0.0.94", {"--realtime", "--frames", "1000000", "--record", record, "--json"});
    ASSERT_TRUE(server.listening(20000)) << server.process.errors();
    // Noted while the server runs: once it has exited, its children can no longer be found through
    // it.
    const std::vector<pid_t> mame = childrenOf(server.process.pid());
    ASSERT_EQ(mame.size(), 1u) << "MAME runs as the server's child";

    uint8_t ping = 1;
    {
        FakeBot bot("127.0.0.94");
        bot.keys(KEYS_NEUTRAL, ping);
        // A warm-up of half a second whose count is dropped, so that starting does not distort the
        // measured pace.
        framesIn(bot, 500, true, ping);
        const int answered = framesIn(bot, 3000, true, ping);
        // At about 61.5 frames a second, three seconds give some 184 frames; the bounds accept
        // roughly 111 to 258.
        EXPECT_GT(answered, RATE * 3 * 0.6) << "about 61.5 frames a second";
        EXPECT_LT(answered, RATE * 3 * 1.4);
        const int silent = framesIn(bot, 2000, false, ping);
        EXPECT_GT(silent, RATE * 2 * 0.6) << "a silent bot does not stall the game";
    }
    usleep(1000000);  // the bot gone: its socket closed
    ASSERT_TRUE(server.process.running()) << server.process.errors();
    kill(server.process.pid(), SIGINT);
    EXPECT_EQ(server.process.waitExit(10000), 128 + SIGINT) << server.process.errors();
    const std::string json = server.process.output();
    const long long frames = jsonNumber(json, "frames");
    // 5.5 s is the warm-up, the answered and the silent stretch together; the second without a bot
    // comes on top.
    EXPECT_GT(frames, RATE * 5.5 * 0.6) << json;
    // Two silent seconds and one with the bot gone leave about 184 frames unanswered; more than
    // one second's worth is required.
    EXPECT_GT(jsonNumber(json, "lost_keys"), RATE) << json;
    EXPECT_EQ(jsonText(json, "ended"), "interrupted") << json;
    // A status line every 2 s of the 5.5 s and more; the arcade source knows no wave.
    const std::string& errors = server.process.errors();
    const std::regex status(
        "asteroids-arcade: frame [0-9]+/1000000  [0-9]+:[0-9][0-9]/[0-9]+:[0-9][0-9]  score [0-9]+  "
        "ships [0-9]+  game [0-9]+\n");
    EXPECT_GE(std::distance(std::sregex_iterator(errors.begin(), errors.end(), status), std::sregex_iterator()), 2)
        << errors;
    // Signal 0 sends nothing and only asks whether the process exists. An ended but uncollected
    // child would still count, so MAME must be reaped too.
    for (pid_t p : mame) EXPECT_NE(kill(p, 0), 0) << "MAME (" << p << ") is still running";

    // The recording is complete: one frame record per frame sent.
    std::ifstream in(record, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    long long recorded = 0;
    // Skips a 16-byte header, then steps from record to record: 5 bytes and a payload of 1026 for
    // 'F' or 8 for other kinds. A frame at 16 puts the next record at 1047, and a shorter one
    // there the next at 1060.
    for (size_t i = 16; i + 5 <= bytes.size();) {
        const bool frame = bytes[i] == 'F';
        recorded += frame;
        i += 5 + (frame ? 1026 : 8);
    }
    EXPECT_EQ(recorded, frames);
    std::remove(record.c_str());
}

TEST(ArcadeMame, TheBuiltBotSeesWhatTheProgramDrew) {
    REQUIRE_MAME();
    const int frames = 650;  // one game of 600 frames and the start of its game over
    Server server("127.0.0.95", {"--lockstep", "--frames", std::to_string(frames), "--json"});
    ASSERT_TRUE(server.listening(20000)) << server.process.errors();
    ChildProcess bot(BOT_PATH, {"127.0.0.95", "log"});
    int exit = -1;
    for (auto end = Clock::now() + std::chrono::seconds(60); exit == -1 && Clock::now() < end;) {
        bot.drain();  // the log is long: a full pipe would stop the bot
        exit = server.process.waitExit(10);
    }
    ASSERT_EQ(exit, 0) << server.process.errors();
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // Recounts the whole output at each call, since more of the log may have arrived since the
    // last one.
    auto blocks = [&bot] {
        const std::string& out = bot.output();
        size_t count = 0;
        for (size_t at = out.find(">eof\n"); at != std::string::npos; at = out.find(">eof\n", at + 1)) count++;
        return count;
    };
    while (blocks() < static_cast<size_t>(frames) && Clock::now() < deadline) usleep(10000);
    bot.stop();

    // One block per frame; block i shows list i of the program.
    std::istringstream log(bot.output());
    int block = 0, rocksRight = 0, shipBlocks = 0, saucerRight = 0, shotBlocks = 0;
    // Flags for the current block, cleared at ">eof", so several matching lines in a block still
    // count it once.
    bool ship = false, shot = false;
    for (std::string line; std::getline(log, line);) {
        if (line == ">eof") {
            shipBlocks += ship;
            shotBlocks += shot;
            ship = shot = false;
            block++;
            continue;
        }
        // Positions wrap at 1024: the last rock, starting at 850, is at 0 in block 174. The
        // trailing space ends the last field, and rfind from position 0 tests only the line's
        // beginning.
        const std::string rock0 = ">ast 0 " + std::to_string((100 + block) & 1023) + " 200 1 0 ";
        const std::string rock3 = ">ast 3 " + std::to_string((850 + block) & 1023) + " 820 4 0 ";
        rocksRight += line.rfind(rock0, 0) == 0 || line.rfind(rock3, 0) == 0;
        // Two units a frame: at 1022 in block 511 and back at 0 in block 512, still within the
        // game.
        const std::string saucer = ">ufo " + std::to_string((2 * block) & 1023) + " 650 15 ";
        saucerRight += line.rfind(saucer, 0) == 0;
        ship = ship || line.rfind(">ship 512 512 ", 0) == 0;
        shot = shot || line.rfind(">shot 0 ", 0) == 0;
    }
    EXPECT_EQ(block, frames);
    EXPECT_EQ(rocksRight, 2 * frames) << "the first and the last rock where the program drew them, in every frame";
    EXPECT_EQ(shipBlocks, testgame::GAME_FRAMES) << "the ship in every frame of the game";
    EXPECT_EQ(saucerRight, testgame::GAME_FRAMES);
    EXPECT_GT(shotBlocks, 0) << "the bot fired, and saw its shots";
    EXPECT_GT(jsonNumber(server.process.output(), "score"), 0) << server.process.output();
}

TEST(ArcadeMame, ARecordingThatCannotBeWrittenStopsItBeforeMame) {
    // No MAME needed: the recording is opened first.
    const std::string path = "/nonexistent-folder/arcade.rec";
    // The ROM folder does not exist either, so the message about the recording also proves which
    // of the two is looked at first.
    ChildProcess server(ARCADE_PATH, {"--roms", "/nonexistent-roms", "--record", path, "--bind", "127.0.0.96"});
    EXPECT_EQ(server.waitExit(10000), 2);
    EXPECT_EQ(server.errors(), "asteroids-arcade: cannot write " + path + "\n");
    EXPECT_EQ(server.output(), "");
}

TEST(ArcadeMame, MameJudgesTheSetAndOneLineSaysWhatIsWrong) {
    REQUIRE_MAME();
    char dir[] = "/tmp/asteroids-arcade-roms-XXXXXX";
    // mkdtemp writes the final name into `dir`, so the paths and expected messages below must be
    // built after it.
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string set = std::string(dir) + "/asteroid";
    const std::string program = TEST_ROMS "/asteroid/";
    const std::string all = "035145-04e.ef2, 035144-04e.h2, 035143-02.j2, 035127-02.np3 and 034602-01.c8";
    struct Case {
        std::vector<std::string> files;  // of the test program; "-" before a name: cut to 1000 bytes
        std::string said;
    };
    // An empty folder counts as no set at all, an incomplete one must have each absent file named,
    // and a file of the wrong size is reported with both sizes.
    const Case cases[] = {
        {{},
         "no ROM set of the arcade game in " + std::string(dir) +
             ": MAME looks for a folder asteroid/, or asteroid.zip or asteroid.7z, with the files " + all},
        {{"035145-04e.ef2", "035144-04e.h2", "035127-02.np3"},
         "the asteroid set in " + std::string(dir) + " lacks 035143-02.j2, 034602-01.c8: MAME needs " + all},
        {{"-035145-04e.ef2", "035144-04e.h2", "035143-02.j2", "035127-02.np3", "034602-01.c8"},
         "the asteroid set in " + std::string(dir) +
             " will not do: 035145-04e.ef2 has 1000 bytes where the arcade's has 2048"},
    };
    mkdir(set.c_str(), 0755);
    for (const Case& c : cases) {
        for (std::string f : c.files) {
            const bool cut = f[0] == '-';
            if (cut) f = f.substr(1);
            const std::string bytes = readWholeFile(program + f);
            // The temporary stream closes at the end of the statement, so the file is complete
            // before the server starts.
            std::ofstream(set + "/" + f, std::ios::binary) << bytes.substr(0, cut ? 1000 : bytes.size());
        }
        ChildProcess server(ARCADE_PATH, {"--roms", dir, "--bind", "127.0.0.96"});
        EXPECT_EQ(server.waitExit(20000), 2);
        EXPECT_EQ(server.errors(), "asteroids-arcade: " + c.said + "\n");
        // Empties the folder again: the next case must not find these files, and rmdir below
        // removes only an empty folder.
        for (std::string f : c.files) std::remove((set + "/" + (f[0] == '-' ? f.substr(1) : f)).c_str());
    }
    rmdir(set.c_str());
    rmdir(dir);
}

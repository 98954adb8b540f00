// test_ace_arcade.cpp: asteroids-ace plays the 6502 test program through asteroids-arcade
// in lock-step: it starts, reads every frame the program drew and answers each one, so
// that the server counts no lost key. Skipped, saying why, without MAME or without cc65
// (which assembles the test program).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>

#include "arcade/arcade_server.h"
#include "arcade/test_program.h"
#include "support/process.h"
#include "support/summary_json.h"

namespace {

using arcade_test::Clock;

const char* const ADDRESS = "127.0.0.178";

// How often each line of the ace's log that this test looks at came, block by block.
struct AceLog {
    int blocks = 0, latencyLines = 0, rocksSeen = 0, rocksMoving = 0, shipBlocks = 0, saucerBlocks = 0;
    bool titleFirst = false;
};

// Block i shows list i of the program: its first rock at (100 + i, 200) going right by
// one unit a frame, the ship at (512, 512) and the saucer at (2 i, 650) while a game runs.
AceLog readAceLog(const std::string& text) {
    AceLog a;
    a.titleFirst = text.rfind("asteroids-ace: ", 0) == 0;
    std::istringstream log(text);
    bool ship = false, saucer = false;
    for (std::string line; std::getline(log, line);) {
        if (line == ">eof") {
            a.shipBlocks += ship;
            a.saucerBlocks += saucer;
            ship = saucer = false;
            a.blocks++;
            continue;
        }
        a.latencyLines += line.rfind("Latenz ", 0) == 0;
        const std::string rock = ">ast 0 " + std::to_string((100 + a.blocks) & 1023) + " 200 1 0 ";
        if (line.rfind(rock, 0) == 0) {
            a.rocksSeen++;
            a.rocksMoving += line.compare(rock.size(), std::string::npos, "1.000000 0.000000") == 0;
        }
        ship = ship || line.rfind(">ship 512 512 ", 0) == 0;
        saucer = saucer || line.rfind(">ufo " + std::to_string((2 * a.blocks) & 1023) + " 650 15 ", 0) == 0;
    }
    return a;
}

TEST(ArcadeAce, PlaysTheTestProgramAndAnswersEveryFrame) {
    REQUIRE_MAME();
    const int frames = 650;  // one game of 600 frames and the start of its game over
    arcade_test::Server server(ADDRESS, {"--lockstep", "--frames", std::to_string(frames), "--json"});
    ASSERT_TRUE(server.listening(20000)) << "the server did not come up: " << server.process.errors();
    ChildProcess ace(ACE_PATH, {"--log", ADDRESS});
    int exit = -1;
    for (auto end = Clock::now() + std::chrono::seconds(60); exit == -1 && Clock::now() < end;) {
        ace.drain();  // the log is long: a full pipe would stop the ace
        exit = server.process.waitExit(10);
    }
    ASSERT_EQ(exit, 0) << server.process.errors();
    // The ace has answered the last frame before the server ends; its block for that frame
    // may still be on its way through the pipe.
    for (auto end = Clock::now() + std::chrono::seconds(10);
         readAceLog(ace.output()).blocks < frames && Clock::now() < end;)
        usleep(10000);
    ace.stop();

    const std::string summary = server.process.output();
    EXPECT_EQ(jsonNumber(summary, "frames"), frames) << summary;
    EXPECT_EQ(jsonNumber(summary, "keys_received"), frames + 1) << "one key datagram per frame and the first";
    EXPECT_EQ(jsonNumber(summary, "lost_keys"), 0) << summary;
    EXPECT_EQ(jsonNumber(summary, "bad_datagrams"), 0) << summary;
    EXPECT_GT(jsonNumber(summary, "score"), 0) << "the ace's fire button reached the program: " << summary;

    const AceLog a = readAceLog(ace.output());
    EXPECT_TRUE(a.titleFirst) << ace.output().substr(0, 200);
    EXPECT_EQ(a.blocks, frames) << "one block per frame";
    EXPECT_EQ(a.latencyLines, 0) << "no frame lost nor late";
    EXPECT_EQ(a.rocksSeen, frames) << "the first rock where the program drew it, in every frame";
    EXPECT_GT(a.rocksMoving, frames - 10) << "and its velocity tracked, one unit a frame to the right";
    EXPECT_EQ(a.shipBlocks, testgame::GAME_FRAMES) << "the ship in every frame of the game";
    EXPECT_EQ(a.saucerBlocks, testgame::GAME_FRAMES) << "the saucer in every frame of the game";
    EXPECT_EQ(ace.errors(), "");
}

}  // namespace

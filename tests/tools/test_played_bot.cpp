// The bots asteroids-match plays: found by name, and the seed bot played in one process
// decides frame for frame what its socket loop decides, also after a reset.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/recordings.h"
#include "replay/replay.h"
#include "tools/played_bot.h"

namespace {

TEST(PlayedBot, FoundByNameTheSeedBotFirst) {
    ASSERT_NE(playedBotName(0), nullptr);
    EXPECT_STREQ(playedBotName(0), "bot") << "the default";
    EXPECT_NE(makePlayedBot("bot"), nullptr);
    for (const char* name : {"", "Bot", "bot ", "nobody"}) EXPECT_EQ(makePlayedBot(name), nullptr) << name;
    int count = 0;
    while (playedBotName(count)) {
        EXPECT_NE(makePlayedBot(playedBotName(count)), nullptr) << playedBotName(count);
        count++;
    }
    EXPECT_EQ(playedBotName(-1), nullptr);
}

struct Answer {
    uint8_t keys, ping;
    bool operator==(const Answer& o) const { return keys == o.keys && ping == o.ping; }
};

// The key datagrams of the socket loop over `frames`, served as a faultless lock-step
// server serves them: the first before any frame, then one per frame.
std::vector<Answer> socketLoopAnswers(const std::vector<FrameDatagram>& frames) {
    static BotLoop loop;
    resetBotLoop(loop, false, stderr);
    std::vector<Answer> answers;
    FrameDatagram frame;
    for (uint32_t i = 0; i < frames.size(); i++) {
        beginIteration(loop);
        answers.push_back({loop.keys.keys, loop.keys.ping});  // what sendKeys sends
        frame = frames[i];
        stampFrame(frame, loop, i);
        playFrame(loop, frame);
    }
    beginIteration(loop);
    answers.push_back({loop.keys.keys, loop.keys.ping});
    return answers;
}

std::vector<Answer> playedAnswers(PlayedBot& bot, const std::vector<FrameDatagram>& frames) {
    std::vector<Answer> answers;
    const KeyDatagram* keys = &bot.reset();
    for (uint32_t i = 0; i < frames.size(); i++) {
        answers.push_back({keys->keys, keys->ping});
        FrameDatagram frame = frames[i];
        frame.frameNo = static_cast<uint8_t>(i + 1);
        frame.pingEcho = keys->ping;
        keys = &bot.play(frame);
    }
    answers.push_back({keys->keys, keys->ping});
    return answers;
}

TEST(PlayedBot, SeedBotAnswersAsItsSocketLoopDoes) {
    const std::vector<Recording>& games = committedRecordings();
    ASSERT_FALSE(games.empty());
    const std::unique_ptr<PlayedBot> bot = makePlayedBot("bot");
    ASSERT_NE(bot, nullptr);
    for (const Recording& game : games) {
        SCOPED_TRACE(game.name);
        const std::vector<Answer> expected = socketLoopAnswers(game.frames);
        ASSERT_EQ(expected.front().keys, KEYS_NEUTRAL);
        ASSERT_EQ(expected.front().ping, 1);
        // Played twice in a row: the second run starts from reset() alone.
        EXPECT_EQ(playedAnswers(*bot, game.frames), expected);
        EXPECT_EQ(playedAnswers(*bot, game.frames), expected) << "reset() left state of the run before";
        int turnsOrShots = 0;
        for (const Answer& a : expected) turnsOrShots += a.keys != KEYS_NEUTRAL;
        EXPECT_GT(turnsOrShots, 0) << "the recording makes the bot act";
    }
}

}  // namespace

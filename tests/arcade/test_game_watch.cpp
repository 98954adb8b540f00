// The arcade server's view of the games, without MAME: score and reserve ships read from
// lists written as the arcade writes them, and the start, end and score of each game.
#include <gtest/gtest.h>

#include <vector>

#include "arcade/game_watch.h"
#include "tools/list_builder.h"

namespace {

constexpr int SPACE = 0xB2C;
const int DIGIT[10] = {0xADD, 0xB2E, 0xB32, 0xB3A, 0xB41, 0xB48, 0xB4F, 0xB56, 0xB5B, 0xB63};

// A frame's HUD as the arcade writes it: the score's five characters (leading zeros as
// spaces, the last stored digit always shown, then a constant 0), the reserve ships, the
// high score; an asteroid and a ship before them.
ListBuilder hud(uint32_t score, int ships, uint32_t high = 12340) {
    ListBuilder list(0xE001);
    list.labs(300, 400, 0).word(0x7000).word(0).jsrl(0x8F3);
    list.labs(512, 512, 14).word(0x9000).word(0).shipStroke(768, -256).shipStroke(-768, -256);
    list.jsrl(0x852);
    auto number = [&list](uint32_t value) {
        const uint32_t tens = (value / 10) % 10000;
        bool shown = false;
        for (uint32_t div = 1000; div > 0; div /= 10) {
            const uint32_t d = (tens / div) % 10;
            shown = shown || d != 0 || div == 1;
            list.jsrl(shown ? DIGIT[d] : SPACE);
        }
        list.jsrl(DIGIT[0]);
    };
    list.labs(100, 876, 1).word(0x7000).word(0);
    number(score);
    if (ships > 0) {
        list.labs(160, 852, 14);
        for (int i = 0; i < ships; i++) list.jsrl(0xA6D);
    }
    list.labs(480, 876, 0).word(0x5000).word(0);
    number(high);
    list.labs(768, 876, 1).word(0x5000).word(0).labs(508, 508, 1).word(0xB0B0);
    return list;
}

arcade::Screen read(const ListBuilder& list) { return arcade::readScreen(list.bytes()); }

}  // namespace

TEST(ReadScreen, ScoreAndShipsAsTheArcadeDrawsThem) {
    struct Case {
        uint32_t score;
        int ships;
    };
    for (const Case c : {Case{0, 3}, Case{10, 1}, Case{2360, 2}, Case{10000, 0}, Case{90050, 5}, Case{99990, 1}}) {
        const arcade::Screen s = read(hud(c.score, c.ships));
        EXPECT_TRUE(s.scoreShown);
        EXPECT_EQ(s.score, c.score);
        EXPECT_EQ(s.ships, c.ships);
    }
}

TEST(ReadScreen, NothingWhereTheListHasNoScore) {
    ListBuilder list(0xE201);
    list.labs(100, 875, 1).jsrl(DIGIT[5]).labs(161, 852, 14).jsrl(0xA6D).halt();
    const arcade::Screen s = read(list);
    EXPECT_FALSE(s.scoreShown) << "another position is not the score";
    EXPECT_EQ(s.ships, 0);
    ListBuilder cut(0xE001);
    cut.labs(100, 876, 1).jsrl(DIGIT[4]).halt().jsrl(DIGIT[2]);
    EXPECT_EQ(read(cut).score, 4u) << "the list ends at its HALT";
}

namespace {

// Frames of the same screen through the watch; the control bits of each.
std::vector<uint8_t> feed(arcade::GameWatch& watch, const arcade::Screen& s, int frames) {
    std::vector<uint8_t> control;
    for (int i = 0; i < frames; i++) control.push_back(watch.frame(s));
    return control;
}

arcade::Screen screen(uint32_t score, int ships) {
    arcade::Screen s;
    s.scoreShown = true;
    s.score = score;
    s.ships = ships;
    return s;
}

}  // namespace

TEST(GameWatch, OneCoinThenTheStartUntilTheShipsAppear) {
    // The coin once per game: a start the game ignored (an initials entry, say) leaves the
    // credit in, and the retries press only the start.
    arcade::GameWatch watch(0);
    const std::vector<uint8_t> control = feed(watch, screen(0, 0), 3 * arcade::START_PATIENCE);
    const int P = arcade::PRESS_FRAMES;
    for (int i = 0; i < static_cast<int>(control.size()); i++) {
        const int step = i % arcade::START_PATIENCE;
        const uint8_t want = (step < P && i < arcade::START_PATIENCE) ? arcade::CONTROL_COIN
                             : (step >= 2 * P && step < 3 * P)        ? arcade::CONTROL_START
                                                                      : 0;
        ASSERT_EQ(control[i], want) << "frame " << i;
    }
    EXPECT_EQ(watch.coins(), 1);
    EXPECT_EQ(watch.starts(), 3);
    EXPECT_FALSE(watch.playing());
    EXPECT_EQ(watch.frame(screen(0, 3)), 0) << "ships: the game has begun, nothing pressed";
    EXPECT_TRUE(watch.playing());
    EXPECT_EQ(watch.scores().games(), 1u);
    feed(watch, screen(0, 0), arcade::END_FRAMES);
    EXPECT_EQ(watch.frame(screen(0, 0)), arcade::CONTROL_COIN) << "the next game's coin";
    EXPECT_EQ(watch.coins(), 1) << "counted once held for its frames";
    feed(watch, screen(0, 0), arcade::PRESS_FRAMES);
    EXPECT_EQ(watch.coins(), 2);
}

TEST(GameWatch, NoGameBeginningForThreeMinutesIsAFailure) {
    arcade::GameWatch watch(0);
    feed(watch, screen(0, 0), arcade::GIVE_UP_FRAMES);
    EXPECT_FALSE(watch.gaveUp()) << "still trying at " << arcade::GIVE_UP_FRAMES << " frames";
    feed(watch, screen(0, 0), 1);
    EXPECT_TRUE(watch.gaveUp());
    EXPECT_FALSE(watch.finished());
    EXPECT_EQ(watch.coins(), 1);
    EXPECT_EQ(watch.starts(), arcade::GIVE_UP_FRAMES / arcade::START_PATIENCE + 1);
    EXPECT_EQ(feed(watch, screen(0, 3), 5), std::vector<uint8_t>(5, 0)) << "and stays so";
    EXPECT_EQ(watch.scores().games(), 0u);

    // The three minutes count from the end of the last game, not from the start of the run.
    arcade::GameWatch later(0);
    feed(later, screen(0, 0), arcade::GIVE_UP_FRAMES - 10);
    feed(later, screen(0, 3), 100);
    feed(later, screen(0, 0), arcade::END_FRAMES + arcade::GIVE_UP_FRAMES - 10);
    EXPECT_FALSE(later.gaveUp());
}

TEST(GameWatch, ANewGameScoresFromZeroWhatTheLastOneStillShows) {
    // The old score may still be drawn in the new game's first frames; counted as the new
    // game's, the drop to 0 after it would read as passing 99990.
    struct Case {
        uint32_t last;   // the last game's score as drawn at its end
        int staleFrames;  // frames of the new game that still show it
    };
    for (const Case c : {Case{56000, 1}, Case{99990, 3}, Case{1230, 1}, Case{56000, 0}}) {
        arcade::GameWatch watch(0);
        feed(watch, screen(0, 3), 1);
        feed(watch, screen(c.last, 2), 10);
        feed(watch, screen(c.last, 0), arcade::END_FRAMES);
        feed(watch, screen(c.last, 0), 20);  // attract
        feed(watch, screen(c.last, 3), c.staleFrames);
        if (c.staleFrames > 0) {
            EXPECT_EQ(watch.score(), 0u) << c.last << " still shown is not the new game's score";
        }
        feed(watch, screen(0, 3), 1);
        feed(watch, screen(260, 3), 1);
        EXPECT_EQ(watch.scores().listed(), std::vector<uint32_t>({c.last, 260})) << c.last << ", " << c.staleFrames;
    }
    // Once the new game has drawn its own score, the same figure again is its own.
    arcade::GameWatch watch(0);
    feed(watch, screen(0, 3), 1);
    feed(watch, screen(500, 0), arcade::END_FRAMES);
    feed(watch, screen(500, 3), 1);
    feed(watch, screen(0, 3), 1);
    feed(watch, screen(500, 3), 1);
    EXPECT_EQ(watch.score(), 500u);
}

TEST(GameWatch, AGameEndsAfterFramesWithoutShipsAndTheNextOneStarts) {
    arcade::GameWatch watch(0);
    feed(watch, screen(0, 3), 1);
    feed(watch, screen(1230, 2), 50);
    feed(watch, screen(1230, 0), 30);    // between ships: still the same game
    feed(watch, screen(1250, 1), 10);
    const std::vector<uint8_t> end = feed(watch, screen(1260, 0), arcade::END_FRAMES);
    EXPECT_FALSE(watch.playing());
    EXPECT_EQ(watch.scores().listed(), std::vector<uint32_t>({1260}));
    EXPECT_EQ(end.back(), 0);
    EXPECT_EQ(watch.frame(screen(1260, 0)), arcade::CONTROL_COIN) << "the next game is started";
    feed(watch, screen(1260, 3), 1);
    feed(watch, screen(40, 3), 1);
    EXPECT_EQ(watch.scores().listed(), std::vector<uint32_t>({1260, 40}));
}

TEST(GameWatch, TheScorePastTheFiveDigitsKeepsCounting) {
    arcade::GameWatch watch(0);
    feed(watch, screen(99950, 3), 1);
    feed(watch, screen(99990, 3), 1);
    feed(watch, screen(30, 3), 1);
    EXPECT_EQ(watch.score(), 100030u);
    feed(watch, screen(20, 0), 5);  // lower after the last ship: not a wrap
    EXPECT_EQ(watch.score(), 100030u);
    feed(watch, screen(60, 0), 1);  // higher: the last points of the game
    EXPECT_EQ(watch.score(), 100060u);
}

TEST(GameWatch, FinishedAfterTheGamesAskedFor) {
    arcade::GameWatch watch(2);
    for (int game = 0; game < 2; game++) {
        EXPECT_FALSE(watch.finished());
        feed(watch, screen(0, 0), 20);
        feed(watch, screen(500 * (game + 1), 3), 5);
        feed(watch, screen(500 * (game + 1), 0), arcade::END_FRAMES);
    }
    EXPECT_TRUE(watch.finished());
    EXPECT_EQ(watch.scores().listed(), std::vector<uint32_t>({500, 1000}));
    EXPECT_EQ(feed(watch, screen(0, 0), 20), std::vector<uint8_t>(20, 0)) << "no further coins";
}

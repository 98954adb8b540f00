// What the game servers share without a socket: how each way a run ends is told and
// what exit code it gives, the counters in the summary lines, and the usage's figures.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "server/command_line.h"
#include "server/run_result.h"
#include "support/capture.h"

namespace {

using server::RunEnd;

// The games of a run with these scores, each ended with its score.
server::GameScores scoresOf(const std::vector<uint32_t>& scores) {
    // start() opens a game and score() sets the score of the open one, so the two calls must come
    // in this order, once per game.
    server::GameScores games;
    for (uint32_t s : scores) {
        games.start();
        games.score(s);
    }
    return games;
}

// One way for a run to end, with what both summaries and the exit code must make of it. The texts
// hold the fixed figures of the test below: 812 frames and two games.
struct EndCase {
    RunEnd end;
    // Read for Interrupted, where it picks the name in the text and the exit code; the other rows
    // leave it 0.
    int signal;
    const char* line;  // the text summary's second line
    const char* json;  // the JSON "ended"
    // An interrupted run follows the shell's habit of 128 plus the signal number: SIGINT is 2 and
    // gives 130, SIGTERM is 15 and gives 143.
    int exitCode;
};

// clang-format off
const EndCase END_CASES[] = {
    {RunEnd::Frames,      0,       "ended after 812 frames (the frame limit)",            "frames",      0},
    {RunEnd::Games,       0,       "ended by game over after game 2 (--games)",           "games",       0},
    {RunEnd::Interrupted, SIGINT,  "interrupted after 812 frames (SIGINT)",               "interrupted", 130},
    {RunEnd::Interrupted, SIGTERM, "interrupted after 812 frames (SIGTERM)",              "interrupted", 143},
    {RunEnd::Silent,      0,       "ended after 812 frames: the bot went silent",         "silent",      3},
    {RunEnd::Failed,      0,       "ended after 812 frames: the game stopped by itself",  "failed",      1},
};
// clang-format on

TEST(RunResult, EveryEndIsToldAndGivesItsExitCode) {
    const server::GameScores scores = scoresOf({1200, 3450});
    for (const EndCase& c : END_CASES) {
        SCOPED_TRACE(c.line);
        server::RunResult r;
        r.end = c.end;
        r.signal = c.signal;
        // The three counters and the frame count all differ, so two figures swapped in a summary
        // cannot pass unnoticed.
        r.link.keysReceived = 813;
        r.link.lostKeys = 5;
        r.link.badDatagrams = 2;
        EXPECT_EQ(server::exitCode(r), c.exitCode);

        CapturedFile text;
        server::printRunLines(text.get(), scores, 812, r);
        // Exactly three lines: the fault counters are left at 0 here, and takeLines would show a
        // fourth line if one were written.
        EXPECT_EQ(text.takeLines(), (std::vector<std::string>{
                                        "score 4650 in 2 games: 1200 3450",
                                        c.line,
                                        "frames 812, lost keys 5, keys received 813, bad datagrams 2",
                                    }));

        CapturedFile json;
        server::printJsonRun(json.get(), scores, 812, r);
        // The output is a run of members without braces or a trailing comma, so the caller has to
        // supply the object around it. The whole string is compared, which also fixes the order of
        // the members.
        EXPECT_EQ(json.take(), std::string("\"score\": 4650, \"games\": 2, \"games_listed\": 2, "
                                           "\"game_scores\": [1200, 3450], "
                                           "\"frames\": 812, \"lost_keys\": 5, \"keys_received\": 813, "
                                           "\"bad_datagrams\": 2, \"ended\": \"") +
                                   c.json + "\"");
    }
}

TEST(RunResult, FaultCountersAppearOnlyWhenThereWereFaults) {
    server::RunResult r;
    CapturedFile none;
    server::printRunLines(none.get(), scoresOf({0}), 10, r);
    EXPECT_EQ(none.takeLines().size(), 3u);
    // One counter at a time is nonzero, so either alone must bring the line, and the line then
    // tells both, the zero included. Both are set anew on each turn, as r is shared.
    for (const auto& counts : {std::pair<uint64_t, uint64_t>{7, 0}, {0, 9}}) {
        r.link.framesDropped = counts.first;
        r.link.framesBurst = counts.second;
        CapturedFile some;
        server::printRunLines(some.get(), scoresOf({0}), 10, r);
        const std::vector<std::string> lines = some.takeLines();
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[3], "frames dropped " + std::to_string(counts.first) + ", frames sent in bursts " +
                                std::to_string(counts.second));
    }
}

// However many games a run plays, the summary keeps their number and the sum of their
// scores, and lists the first GAMES_LISTED one by one, saying so when there were more.
TEST(RunResult, TheGamesListedAreBoundedAndTheSumsKept) {
    constexpr size_t LISTED = server::GAMES_LISTED;
    // One game tests the singular wording, LISTED and LISTED + 1 the two sides of the limit, and
    // the last size a run far beyond it.
    for (const size_t games : {size_t{1}, LISTED, LISTED + 1, 3 * LISTED + 7}) {
        SCOPED_TRACE(games);
        server::GameScores scores;
        uint64_t total = 0;
        std::string text, json;  // the listed scores as each summary writes them
        for (size_t g = 0; g < games; g++) {
            const uint32_t score = static_cast<uint32_t>(g % 7) * 100;
            scores.start();
            // A later score replaces the earlier one of the same game. If it were added instead, a
            // game ending at 600 would count 900 and the total would not match.
            scores.score(score / 2);  // the game's score as it grows
            scores.score(score);
            total += score;
            // The sum above must come first: games past the limit still count in the total, and
            // only their place in the list is dropped.
            if (g >= LISTED) continue;
            text += " " + std::to_string(score);
            // The text puts a space before every score, the JSON a comma only between two, hence
            // the test on g.
            json += (g ? ", " : "") + std::to_string(score);
        }
        const size_t listed = std::min(games, LISTED);
        EXPECT_EQ(scores.games(), games);
        EXPECT_EQ(scores.total(), total);
        EXPECT_EQ(scores.listed().size(), listed);
        // A run of exactly LISTED games is not cut, since nothing was left out.
        EXPECT_EQ(scores.cut(), games > LISTED);

        const server::RunResult r;
        CapturedFile lines;
        server::printRunLines(lines.get(), scores, 812, r);
        // With one game the line reads "score 0 in 1 game: 0". The remark about the first ones
        // listed stands between the count and the colon, and only when the list was cut.
        EXPECT_EQ(lines.takeLines().at(0),
                  "score " + std::to_string(total) + " in " + std::to_string(games) +
                      (games == 1 ? " game" : " games") +
                      (games > LISTED ? ", the first " + std::to_string(LISTED) + " listed" : "") + ":" + text);
        CapturedFile object;
        server::printJsonRun(object.get(), scores, 812, r);
        const std::string start = "\"score\": " + std::to_string(total) + ", \"games\": " + std::to_string(games) +
                                  ", \"games_listed\": " + std::to_string(listed) + ", \"game_scores\": [" + json +
                                  "], ";
        // Only the start is compared; the members after the scores do not depend on how many games
        // there were and are checked in the table test.
        EXPECT_EQ(object.take().substr(0, start.size()), start);
    }
}

TEST(CommandLine, UsageTakesEachFigureFromWhereItIsDefined) {
    EXPECT_EQ(server::usageText("--frames N (default {frames}), about {rate} a second"),
              "--frames N (default 18457), about 61.5 a second");
    // {port} appears twice because every occurrence has to be replaced, not just the first.
    EXPECT_EQ(server::usageText("port {port}, {timeout_ms} ms; every {status_s} s; {silence_s} s or "
                                "{silence_timeouts} time-outs; {port} again"),
              "port 1979, 1000 ms; every 2 s; 5 s or 10 time-outs; 1979 again");
    EXPECT_EQ(server::usageText("1 to {timeout_max_ms} ms, 1 to {games_listed} games"),
              "1 to 3600000 ms, 1 to 10000 games");
    // A name that is not known and a brace that never closes both stay in the text as they were,
    // so a typing error shows in the usage instead of vanishing.
    EXPECT_EQ(server::usageText("{unknown} {frames"), "{unknown} {frames") << "only the names it knows";
}

}  // namespace

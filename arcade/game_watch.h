// game_watch.h: the arcade game's games as the server sees them on the screen. Reads the
// player's score and the reserve ships from each display list, starts games with a coin
// and the 1 player start, notices their ends and keeps their scores. No MAME, no sockets.
#pragma once

#include <cstdint>

#include "server/frame_rate.h"
#include "server/run_result.h"

namespace arcade {

// The control bits for the plugin: the switches that start games.
constexpr uint8_t CONTROL_COIN = 0x01;
constexpr uint8_t CONTROL_START = 0x02;

// What one display list shows of the game.
struct Screen {
    bool scoreShown = false;  // the player's score at (100,876)
    uint32_t score = 0;       // as drawn: 0..99990
    int ships = 0;            // reserve-ship icons at (160,852): one per ship left, 0 when none
};

// Reads the player's score (LABS at (100,876), then digit subroutines) and the reserve
// ships (LABS at (160,852), then one icon subroutine per ship) from a list in the bot's
// layout: 1024 bytes, word 0 the jump, the list from word 1 on.
Screen readScreen(const uint8_t* vectorRam);

// The frames of the start sequence and of the waits, at the arcade's 61.5 per second.
constexpr int PRESS_FRAMES = 4;       // a switch held down, then let go for as long
constexpr int START_PATIENCE = 240;   // frames to wait for the ships after a start
constexpr int END_FRAMES = 90;        // frames without ships that end a game
// Minutes of game time, and the frames they take, of retrying without a game beginning,
// after which the run fails: longer than an initials entry, shorter than a user's
// patience in real time.
constexpr int GIVE_UP_MINUTES = 3;
constexpr int GIVE_UP_FRAMES = static_cast<int>(GIVE_UP_MINUTES * 60 * server::ARCADE_FRAME_RATE);

class GameWatch {
public:
    // `games`: end after this many games (0: no limit).
    explicit GameWatch(int games) : limit_(games) {}

    // One frame as the server took it from the machine. Returns the control bits to hold
    // from now on. Each game gets one coin, pressed before its first start; the retries
    // press only the start (the credit is still there when the start was ignored, e.g.
    // during an initials entry), so that a run leaves the machine's credits as it found
    // them.
    uint8_t frame(const Screen& screen);

    bool playing() const { return state_ == State::Playing; }
    bool finished() const { return state_ == State::Done; }  // the last game asked for is over
    // GIVE_UP_FRAMES went by without a game beginning: the run has failed.
    bool gaveUp() const { return state_ == State::GaveUp; }
    int coins() const { return coins_; }    // coins inserted so far
    int starts() const { return starts_; }  // 1 player start presses so far
    // The games started and their scores, the running game's last; whole (past 99990 the
    // screen starts again at 0, which is counted as a wrap).
    const server::GameScores& scores() const { return scores_; }
    uint32_t score() const { return scores_.current(); }
    int ships() const { return ships_; }

private:
    enum class State { Starting, Playing, Done, GaveUp };

    uint8_t pressStart(const Screen& screen);
    void followGame(const Screen& screen);

    int limit_;
    State state_ = State::Starting;
    int step_ = 0;            // frames into the start sequence
    int waited_ = 0;          // frames since the start sequence began
    bool coined_ = false;     // this game's coin is in
    int coins_ = 0, starts_ = 0;
    int absent_ = 0;          // frames in a row without ships while playing
    uint32_t wraps_ = 0;      // times the running game's score passed 99990
    uint32_t shown_ = 0;      // the running game's score as drawn
    uint32_t lastDrawn_ = 0;  // the score drawn last before the game began
    bool stale_ = false;      // the game still draws the score of the one before
    int ships_ = 0;
    server::GameScores scores_;
};

}  // namespace arcade

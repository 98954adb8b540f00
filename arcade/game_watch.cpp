// game_watch.cpp: score and ships read from the list; games started, ended and scored.
#include "arcade/game_watch.h"

namespace arcade {
namespace {

constexpr int WORDS = 512;
constexpr int SCORE_X = 100, SCORE_Y = 876;
constexpr int SHIPS_X = 160, SHIPS_Y = 852;
constexpr int SHIP_ICON = 0xA6D;
constexpr int SPACE = 0xB2C;
constexpr int DIGITS[10] = {0xADD, 0xB2E, 0xB32, 0xB3A, 0xB41, 0xB48, 0xB4F, 0xB56, 0xB5B, 0xB63};
constexpr uint32_t SCREEN_SCORE_LIMIT = 100000;  // the screen shows five digits

int word(const uint8_t* ram, int index) { return ram[2 * index] | (ram[2 * index + 1] << 8); }

int digitOf(int address) {
    if (address == SPACE) return 0;
    for (int d = 0; d < 10; d++)
        if (DIGITS[d] == address) return d;
    return -1;
}

enum class Field { None, Score, Ships };

}  // namespace

Screen readScreen(const uint8_t* vectorRam) {
    Screen screen;
    Field field = Field::None;
    int digits = 0;
    for (int index = 1; index < WORDS;) {
        const int w = word(vectorRam, index);
        const int opcode = w >> 12;
        if (opcode <= 9 || opcode == 0xA) {  // two-word instructions
            if (index + 1 >= WORDS) break;
            if (opcode == 0xA) {
                const int y = w & 0xFFF, x = word(vectorRam, index + 1) & 0xFFF;
                field = x == SCORE_X && y == SCORE_Y   ? Field::Score
                        : x == SHIPS_X && y == SHIPS_Y ? Field::Ships
                                                       : Field::None;
                if (field == Field::Score) {
                    screen.scoreShown = true;
                    screen.score = 0;
                    digits = 0;
                }
            }
            index += 2;
            continue;
        }
        if (opcode == 0xF) {  // a short vector
            index++;
            continue;
        }
        if (opcode != 0xC) break;  // HALT, RTSL, JMPL: the list ends
        const int target = w & 0xFFF;
        if (field == Field::Score) {
            const int d = digitOf(target);
            if (d < 0 || digits == 5) {
                field = Field::None;
            } else {
                screen.score = screen.score * 10 + static_cast<uint32_t>(d);
                digits++;
            }
        } else if (field == Field::Ships) {
            if (target == SHIP_ICON)
                screen.ships++;
            else
                field = Field::None;
        }
        index++;
    }
    return screen;
}

uint8_t GameWatch::frame(const Screen& screen) {
    switch (state_) {
        case State::Starting: return pressStart(screen);
        case State::Playing: followGame(screen); return 0;
        case State::Done:
        case State::GaveUp: break;
    }
    return 0;
}

uint8_t GameWatch::pressStart(const Screen& screen) {
    if (screen.ships == 0) {
        if (screen.scoreShown) lastDrawn_ = screen.score;
        if (++waited_ > GIVE_UP_FRAMES) {
            state_ = State::GaveUp;
            return 0;
        }
        // The coin once, then the 1 player start; the start again after a while.
        const int step = step_;
        step_ = (step_ + 1) % START_PATIENCE;
        if (step < PRESS_FRAMES && !coined_) {
            if (step == PRESS_FRAMES - 1) {
                coined_ = true;
                coins_++;
            }
            return CONTROL_COIN;
        }
        if (step >= 2 * PRESS_FRAMES && step < 3 * PRESS_FRAMES) {
            starts_ += step == 2 * PRESS_FRAMES;
            return CONTROL_START;
        }
        return 0;
    }
    // The ships are up: the game has begun, its score at 0 whatever the screen still shows
    // of the game before (the arcade may clear it a frame later).
    state_ = State::Playing;
    absent_ = 0;
    wraps_ = 0;
    shown_ = 0;
    stale_ = lastDrawn_ != 0;
    coined_ = false;
    scores_.start(0);
    followGame(screen);
    return 0;
}

void GameWatch::followGame(const Screen& screen) {
    ships_ = screen.ships;
    if (screen.scoreShown && !(stale_ && screen.score == lastDrawn_)) {
        stale_ = false;
        // While ships are up a big drop is the score passing 99990; after the last ship
        // only a higher score counts (the screen may go on to other things).
        if (screen.ships > 0) {
            if (screen.score + SCREEN_SCORE_LIMIT / 2 < shown_) wraps_++;
            shown_ = screen.score;
        } else if (screen.score > shown_) {
            shown_ = screen.score;
        }
        scores_.score(wraps_ * SCREEN_SCORE_LIMIT + shown_);
    }
    if (screen.ships > 0) {
        absent_ = 0;
    } else if (++absent_ >= END_FRAMES) {
        const bool last = limit_ > 0 && scores_.games() >= static_cast<uint64_t>(limit_);
        state_ = last ? State::Done : State::Starting;
        step_ = 0;
        waited_ = 0;
        lastDrawn_ = shown_;
    }
}

}  // namespace arcade

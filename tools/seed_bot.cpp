// seed_bot.cpp: the bot of src/ as a PlayedBot: its BotLoop stepped as runBot steps it,
// with the send and the receive left out. The display log is off; latency lines, which
// a game without lost frames never causes, would go to standard error.
#include <cstdio>
#include <memory>

#include "link/frame_loop.h"
#include "tools/played_bot.h"

namespace {

class SeedBot final : public PlayedBot {
public:
    const KeyDatagram& reset() override {
        resetBotLoop(loop_, false, stderr);
        beginIteration(loop_);
        return loop_.keys;
    }

    const KeyDatagram& play(const FrameDatagram& frame) override {
        playFrame(loop_, frame);
        beginIteration(loop_);
        return loop_.keys;
    }

private:
    BotLoop loop_;
};

}  // namespace

std::unique_ptr<PlayedBot> playSeedBot() { return std::make_unique<SeedBot>(); }

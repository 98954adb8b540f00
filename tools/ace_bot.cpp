// ace_bot.cpp: the ace as a PlayedBot: its AceLoop stepped as runAce steps it, with the
// send and the receive left out. The display log is off; latency lines, which a game
// without lost frames never causes, would go to standard error.
#include <cstdio>
#include <memory>

#include "ace/ace_loop.h"
#include "tools/played_bot.h"

namespace {

class AceBot final : public PlayedBot {
public:
    const KeyDatagram& reset() override {
        resetAceLoop(loop_, false, stderr);
        beginAceIteration(loop_);
        return loop_.keys;
    }

    const KeyDatagram& play(const FrameDatagram& frame) override {
        playAceFrame(loop_, frame);
        beginAceIteration(loop_);
        return loop_.keys;
    }

private:
    AceLoop loop_;
};

}  // namespace

std::unique_ptr<PlayedBot> playAce() { return std::make_unique<AceBot>(); }

// played_bot.h: a bot played in one process: what its socket loop does, without the
// socket. asteroids-match plays the simulated game with one, frame by frame:
//
//     std::unique_ptr<PlayedBot> bot = makePlayedBot("bot");
//     const KeyDatagram* keys = &bot->reset();        // what it sends before any frame
//     while (game.produce(keys->keys, keys->ping)) keys = &bot->play(game.frame());
//
// The bots it knows are listed in played_bots.h, one line each.
#pragma once

#include <memory>

#include "link/wire.h"

class PlayedBot {
public:
    virtual ~PlayedBot() = default;
    // Back to the state of a fresh start; the key datagram it sends before any frame.
    virtual const KeyDatagram& reset() = 0;
    // One frame datagram in; the key datagram it sends next (its ping counted).
    virtual const KeyDatagram& play(const FrameDatagram& frame) = 0;
};

// The bots asteroids-match can play, by name ("bot", "ace"); nullptr for an unknown name.
std::unique_ptr<PlayedBot> makePlayedBot(const char* name);

// Their names in the order of played_bots.h, the default first; nullptr past the last.
const char* playedBotName(int index);

// played_signature.h: how a bot plays, as one number. The bot plays the simulated game in
// one process, as asteroids-match plays it, over a few short sessions (two with keys
// acting late), and every key byte it sends is hashed. The signature
// over the recordings cannot see a change that only shows once the game answers the keys
// (the recordings' frames never do); this one moves with every change of how it plays.
//
//     const ReplaySummary s = signPlay("ace");   // s.signature, s.frames, s.seconds
//
// Hashed and folded as the signatures over the recordings are (replay/replay.h).
#pragma once

#include "replay/replay.h"

// The signature of the bot named as asteroids-match names it; frames 0 for an unknown name.
ReplaySummary signPlay(const char* botName);

// truth.h: the true game state per frame, as text beside a session's frames.
#pragma once

#include <cstdio>

namespace sim {

struct Game;

// One block of text per frame: the frame's header line, then one line per object, with
// positions in screen units (as the display list shows them, to 1/8) and velocities in
// screen units per frame.
void writeTruth(std::FILE* out, const Game& game);

}  // namespace sim

// ace_log.h: the ace's display log, one block per frame (docs/ace-log.md).
//
// The lines the viewer reads come first, filled with the ace's belief: ">ast" with each
// rock's tracked velocity, ">shot", ">ship" with the ship's velocity in the two fields
// the seed bot leaves at zero, ">ufo", and ">dctx" for the planned shot. Then the ace's
// own lines: ">shotv" (a shot's velocity, owner and frames left), ">fire" (what a shot
// leaving now will hit), ">plan" (the shot it turns for) and ">threat" (the collision it
// escapes, and how). The block ends with ">eof".
#pragma once

#include "ace/plan.h"
#include "ace/world.h"
#include "log/display_log.h"
#include "screen/game_state.h"

namespace ace {

// Writes the frame's block; `screen` is this frame's screen as read, whose velocity
// fields it fills with the ace's.
void writeAceBlock(DisplayLog& log, GameState& screen, const World& w, const Planner& p, const Decision& d);

// Degrees, counter-clockwise from +x, -180..180, of a heading.
double degreesOf(double dir);

}  // namespace ace

// display_log.h: the text lines that describe each frame for the display program.
//
// With logging on, the frame loop writes one block per frame: the asteroid check block
// (after a passed list check), ">ast", ">shot", ">ship", ">ufo", ">dctx" and ">eof".
// The latency line is written whether logging is on or off. Floats are widened to
// double and printed as C's %f. Only the latency line is followed by a flush.
#pragma once

#include <cstdio>

#include "screen/game_state.h"

void writeLatencyLine(std::FILE* out, int latency, int diff);
void writeAsteroidCheckBlock(std::FILE* out, const GameState& state);
void writeAsteroidLines(std::FILE* out, const GameState& state);
void writeShotLines(std::FILE* out, const GameState& state);
void writeShipLine(std::FILE* out, const GameState& state);
void writeUfoLine(std::FILE* out, const GameState& state);
void writeDecisionLine(std::FILE* out, const DecisionContext& dctx);
void writeEndLine(std::FILE* out);

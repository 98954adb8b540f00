// display_log.h: the text lines that describe each frame for the display program.
//
// With logging on, the frame loop writes one block per frame: the asteroid check block
// (after a passed list check), ">ast", ">shot", ">ship", ">ufo", ">dctx" and ">eof".
// The latency line is written whether logging is on or off. Floats are widened to
// double and printed as C's %f.
//
// A frame's lines are gathered in the log's block and leave in one write, flushed, at
// the end line, so that a display program reading a pipe sees each frame whole and at
// once. With logging off, a latency line leaves, flushed, on its own.
#pragma once

#include <cstddef>
#include <cstdio>

#include "screen/game_state.h"

// Room for the largest frame's block (every list full, every number at its longest)
// several times over; a block that would outgrow it is written in parts.
constexpr size_t LOG_BLOCK_BYTES = 1 << 15;

struct DisplayLog {
    std::FILE* out = nullptr;  // standard output in the bot; null keeps the blocks unwritten
    bool enabled = false;      // the frame's lines are written, not only latency lines
    size_t used = 0;           // bytes of the block under way
    size_t written = 0;        // bytes of the block written last, still in `block`
    char block[LOG_BLOCK_BYTES];
};

void resetDisplayLog(DisplayLog& log, bool enabled, std::FILE* out);

void writeLatencyLine(DisplayLog& log, int latency, int diff);
void writeAsteroidCheckBlock(DisplayLog& log, const GameState& state);
void writeAsteroidLines(DisplayLog& log, const GameState& state);
void writeShotLines(DisplayLog& log, const GameState& state);
void writeShipLine(DisplayLog& log, const GameState& state);
void writeUfoLine(DisplayLog& log, const GameState& state);
void writeDecisionLine(DisplayLog& log, const DecisionContext& dctx);
void writeEndLine(DisplayLog& log);  // ends the frame's block: written and flushed

// Writes what the block holds so far in one piece and flushes `out`. The bytes stay in
// `block` (`written` of them) until the next line.
void flushBlock(DisplayLog& log);

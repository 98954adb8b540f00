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

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "log/fixed_text.h"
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

// Room for the longest line: the decision line, with four doubles of over 300 digits each
// at the extreme, four integers and its texts.
constexpr size_t MAX_LINE_BYTES = 2048;
constexpr size_t MAX_TEXT_BYTES = 64;
static_assert(MAX_LINE_BYTES > 4 * FIXED_TEXT_MAX + 4 * 11 + 8 * MAX_TEXT_BYTES, "room for the decision line");

// One line, put together at the end of the log's block. Integers are formatted with
// std::to_chars and floating-point values with writeFixed, which give exactly what
// printf's %d and %f give at a fraction of the cost.
//     LineWriter(log).text(">shot ").number(i).end();
class LineWriter {
public:
    explicit LineWriter(DisplayLog& log) : log_(log) {
        if (LOG_BLOCK_BYTES - log.used < MAX_LINE_BYTES) flushBlock(log);
        end_ = log.block + log.used;
        limit_ = end_ + MAX_LINE_BYTES - 1;  // room for the line break
    }
    // A literal, whose length is known where it is written.
    template <size_t N>
    LineWriter& text(const char (&s)[N]) {
        static_assert(N <= MAX_TEXT_BYTES, "a line's texts are short");
        std::memcpy(end_, s, N - 1);
        end_ += N - 1;
        return *this;
    }
    // A word chosen at run time (a name from a table), cut to a line's text length.
    LineWriter& word(const char* s) {
        const size_t n = std::strlen(s);
        const size_t m = n < MAX_TEXT_BYTES ? n : MAX_TEXT_BYTES;
        std::memcpy(end_, s, m);
        end_ += m;
        return *this;
    }
    LineWriter& number(int v) {
        end_ = std::to_chars(end_, limit_, v).ptr;
        return *this;
    }
    // Fixed notation with six decimals, as %f.
    LineWriter& number(double v) {
        end_ = writeFixed(end_, v);
        return *this;
    }
    LineWriter& number(float v) { return number(static_cast<double>(v)); }
    void end() {
        *end_++ = '\n';
        log_.used = static_cast<size_t>(end_ - log_.block);
    }

private:
    DisplayLog& log_;
    char* end_;
    char* limit_;
};

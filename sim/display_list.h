// display_list.h: the vector generator program the arcade would draw for a frame.
//
// Word 0 is the jump between the arcade's two buffers, its high byte alternating between
// 0xE0 and 0xE2; the frame's list follows from word 1 and ends with HALT. Objects come in
// the arcade's slot order (ship shots, saucer shots, saucer, ship, rocks 26 down to 0),
// then score, reserve ships and high score. Never more than 1024 bytes: objects that do
// not fit before the score are left out.
#pragma once

#include <cstdint>

#include "link/wire.h"
#include "screen/units.h"
#include "screen/vector_list.h"

namespace sim {

struct Game;

constexpr int LIST_WORDS = VECTOR_RAM_BYTES / 2;

// Subroutine addresses in the vector ROM.
constexpr int ROCK_SHAPES[4] = {SHAPE_ASTEROID_1, SHAPE_ASTEROID_2, SHAPE_ASTEROID_3, SHAPE_ASTEROID_4};
constexpr int SAUCER_SHAPE = SHAPE_UFO;
constexpr int SHRAPNEL_SHAPES[4] = {0x880, 0x896, 0x8B5, 0x8D0};
constexpr int RESERVE_SHIP_ICON = 0xA6D;
constexpr int COPYRIGHT_LINE = 0x852;

// Scale factors of the LABS before a rock or saucer, by size.
constexpr int SCALE_LARGE_ROCK = SF_LARGEST;
constexpr int SCALE_MEDIUM_ROCK = SF_MIDDLE;
constexpr int SCALE_SMALL_ROCK = SF_SMALLEST;
constexpr int SCALE_LARGE_SAUCER = SF_MIDDLE;
constexpr int SCALE_SMALL_SAUCER = SF_SMALLEST;
constexpr int SCALE_SHIP = 14;

// Screen position (du) of an internal position.
inline int screenX(int32_t x) { return x >> 3; }
inline int screenY(int32_t y) { return (y >> 3) + 128; }

// Which of the 17 stored outlines shows `dir`, and how it is mirrored.
struct OutlineChoice {
    int index;  // 0..16, the stored outline for 4 * index direction units
    bool flipX, flipY;
};
OutlineChoice outlineFor(uint8_t dir);

// The direction the displayed outline points to, in direction units (0..255).
int displayedDirection(uint8_t dir);

// The frame's list in `vectorRam` (1024 bytes; the rest is zeroed), written in two parts
// as the arcade writes it: the objects at their new positions before the collisions are
// tested, then copyright, score, reserve ships and the HALT after them, so that a hit's
// points show in the frame of the hit. Each returns the words written so far, the jump
// and the HALT included; writeDisplayList writes both parts at once.
int writeObjectList(const Game& game, uint8_t* vectorRam);
int finishDisplayList(const Game& game, uint8_t* vectorRam, int words);
int writeDisplayList(const Game& game, uint8_t* vectorRam);

}  // namespace sim

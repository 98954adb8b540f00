// vector_list.h: reads one frame's display list into GameState.
//
// The list is the arcade's vector generator program, 1024 bytes of little-endian words.
// Objects are recognised by how the game draws them: asteroids and the saucer by a call
// of a fixed shape subroutine, shots as bright dots of zero length, the ship by its first
// two outline strokes; each takes its position from the last LABS before it.
// Writes only the screen fields; never reads outside the 1024 bytes, never fails.
#pragma once

#include <cstdint>

#include "link/wire.h"
#include "screen/game_state.h"

// Subroutine addresses that the game calls for its objects.
constexpr int SHAPE_ASTEROID_1 = 0x8F3;
constexpr int SHAPE_ASTEROID_2 = 0x8FF;
constexpr int SHAPE_ASTEROID_3 = 0x90D;
constexpr int SHAPE_ASTEROID_4 = 0x91A;
constexpr int SHAPE_UFO = 0x929;

// How the game draws a shot and the ship, by which the walk tells them: a shot is a VCTR
// of length zero at full brightness; the ship's outline strokes are VCTRs of brightness
// 12, its two nose edges of opcode 6.
constexpr int SHOT_BRIGHTNESS = 15;
constexpr int SHIP_STROKE_OPCODE = 6;
constexpr int SHIP_STROKE_BRIGHTNESS = 12;

void parseVectorList(GameState& state, const uint8_t* vectorRam);

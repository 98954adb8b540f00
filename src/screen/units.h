// units.h: the screen's measures, shared by the bot, the simulator and the viewer.
//
// Positions are the display list's screen units. The play field is 1024 units wide and
// 768 high (x 0..1023, y 128..895 on the arcade's screen, y up) and wraps at its edges.
// An asteroid's size shows only as the scale factor of the LABS that positions it.
#pragma once

#include <cstdint>

constexpr int FIELD_WIDTH = 1024;
constexpr int FIELD_HEIGHT = 768;

// Scale factors of the three asteroid sizes (and of the two saucers: 15 large, 14 small).
constexpr int32_t SF_LARGEST = 0;
constexpr int32_t SF_MIDDLE = 15;
constexpr int32_t SF_SMALLEST = 14;

constexpr double PI = 3.141592653589793;

// The game's sine of a heading (256 to a turn): round(127 sin(2 pi d / 256)), from a
// quarter-wave table mirrored to the other quadrants. Shots, thrust and the saucer's aim
// are made of it.
// clang-format off
constexpr int8_t SINE_QUARTER[65] = {
    0,   3,   6,   9,   12,  16,  19,  22,  25,  28,  31,  34,  37,  40,  43,  46,  49,  51,  54,  57,  60,  63,
    65,  68,  71,  73,  76,  78,  81,  83,  85,  88,  90,  92,  94,  96,  98,  100, 102, 104, 106, 107, 109, 111,
    112, 113, 115, 116, 117, 118, 120, 121, 122, 122, 123, 124, 125, 125, 126, 126, 126, 127, 127, 127, 127};
// clang-format on

inline int gameSine(uint8_t dir) {
    const int i = dir & 63;
    switch (dir >> 6) {
        case 0: return SINE_QUARTER[i];
        case 1: return SINE_QUARTER[64 - i];
        case 2: return -SINE_QUARTER[i];
        default: return -SINE_QUARTER[64 - i];
    }
}

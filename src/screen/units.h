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

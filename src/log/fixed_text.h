// fixed_text.h: a double in fixed notation with six decimals, the text of C's %f.
//
// The display log writes some hundred such numbers in a dense frame. This is exact
// integer arithmetic on the double's binary value, rounded half to even at the sixth
// decimal as printf rounds, and much cheaper than the library's conversions.
#pragma once

#include <cstddef>

// The longest text: a sign, the 309 digits of the largest double, the point and six
// decimals.
constexpr size_t FIXED_TEXT_MAX = 1 + 309 + 1 + 6;

// Writes `v` as printf's "%f" does, at most FIXED_TEXT_MAX bytes and no terminating
// zero, and returns the end. Infinities and NaN are printf's own text.
char* writeFixed(char* out, double v);

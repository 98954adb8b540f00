// The ace's turn steps toward a direction: the short way round in steps of three heading
// units, and the same count without the arctangent wherever it is taken so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "ace/geometry.h"
#include "screen/units.h"

namespace {

// The steps as the arctangent tells them.
int byArctangent(uint8_t from, double x, double y) {
    double d = std::atan2(y, x) * 128.0 / PI;
    if (d < 0.0) d += 256.0;
    return ace::stepsBetween(from, d);
}

TEST(AceAim, StepsGoTheShortWayAndRoundHalfAway) {
    struct Case {
        uint8_t from;
        double to;
        int steps;
    };
    const Case cases[] = {{0, 1.49, 0},    {0, 1.5, 1},    {0, 254.5, -1},  {0, 128.0, 43},  {0, 128.1, -43},
                          {10, 250.0, -5}, {250, 10.0, 5}, {100, 100.0, 0}, {200, 71.0, 42}, {200, 73.0, -42}};
    for (const Case& c : cases) EXPECT_EQ(ace::stepsBetween(c.from, c.to), c.steps) << int(c.from) << " " << c.to;
}

// Directions on and beside every heading where the count changes, from every heading, and
// directions at random over many scales: the count is the arctangent's every time.
TEST(AceAim, StepsTowardADirectionAreTheArctangentsToTheLastBit) {
    const double nudges[] = {-1e-2, -1e-3, -1e-6, -1e-12, 0.0, 1e-12, 1e-6, 1e-3, 1e-2};
    const double radii[] = {0.5, 300.0, 7000.0};
    int checked = 0;
    for (int from = 0; from < 256; from++) {
        for (int k = -44; k <= 43; k++) {
            // Where rounding changes the count, and (k = -44) where the short way flips.
            const double edge = k == -44 ? from + 128.0 : from + 1.5 + 3.0 * k;
            for (const double nudge : nudges)
                for (const double r : radii) {
                    const double a = (edge + nudge) * PI / 128.0;
                    const double x = r * std::cos(a), y = r * std::sin(a);
                    const uint8_t f = static_cast<uint8_t>(from);
                    ASSERT_EQ(ace::stepsToward(f, x, y), byArctangent(f, x, y)) << from << " " << x << " " << y;
                    checked++;
                }
        }
    }
    uint32_t seed = 12345;
    auto next = [&]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) - 0.5;
    };
    for (int i = 0; i < 200000; i++) {
        const double scale = std::pow(10.0, 4.0 * (next() + 0.5) - 1.0);
        const double x = next() * scale, y = next() * scale;
        const uint8_t f = static_cast<uint8_t>(static_cast<int>((next() + 0.5) * 256.0) & 255);
        ASSERT_EQ(ace::stepsToward(f, x, y), byArctangent(f, x, y)) << int(f) << " " << x << " " << y;
    }
    // Along the axes, with signed zeros, and no direction at all.
    const double axes[][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {-1, -0.0}, {-0.0, -1}, {0, 0}, {-0.0, -0.0}};
    for (int from = 0; from < 256; from++)
        for (const auto& v : axes)
            ASSERT_EQ(ace::stepsToward(static_cast<uint8_t>(from), v[0], v[1]),
                      byArctangent(static_cast<uint8_t>(from), v[0], v[1]))
                << from << " " << v[0] << " " << v[1];
    EXPECT_EQ(checked, 256 * 88 * 9 * 3);
}

}  // namespace

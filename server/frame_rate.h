// frame_rate.h: the arcade's frame rate, by which every game server paces real time,
// reports game time and counts five minutes; the viewer plays saved logs by it too.
#pragma once

#include <cstdint>

namespace server {

// The master clock, 12.096 MHz, divided down to the NMI (246.1 Hz); the game runs one
// frame per four NMIs.
constexpr double ARCADE_FRAME_RATE = 12096000.0 / 4096.0 / 12.0 / 4.0;  // 61.5234375 per second
constexpr uint64_t FIVE_MINUTES_OF_FRAMES = 18457;                      // 300 s at that rate

}  // namespace server

// playback.h: position, speed and pause of a saved log being played. No SDL here: the
// window turns keys into these calls and draws the frame at `index`.
#pragma once

#include <algorithm>

#include "server/frame_rate.h"

constexpr double MIN_SPEED = 1.0 / 16.0;
constexpr double MAX_SPEED = 64.0;

struct Playback {
    long index = 0, count = 0;
    bool paused = false;
    double speed = 1.0;    // multiple of the arcade's frame rate
    double pending = 0.0;  // frames of play time not yet shown

    // A jump forgets the part frame of play time that was due.
    void seek(long to) {
        index = std::clamp(to, 0L, std::max(0L, count - 1));
        pending = 0.0;
    }
    // Single steps pause the play, so that the frame stays to be looked at.
    void step(long by) {
        paused = true;
        seek(index + by);
    }
    void faster() { speed = std::min(MAX_SPEED, speed * 2.0); }
    void slower() { speed = std::max(MIN_SPEED, speed / 2.0); }
    // At the last frame a resume starts over from the first.
    void togglePause() {
        if (paused && index == count - 1) seek(0);
        paused = !paused;
    }
    // Moves on by the frames that `seconds` of play time hold; stops at the last frame.
    void advance(double seconds) {
        if (paused) return;
        pending += seconds * server::ARCADE_FRAME_RATE * speed;
        const long whole = static_cast<long>(pending);
        pending -= static_cast<double>(whole);
        index = std::clamp(index + whole, 0L, std::max(0L, count - 1));
        if (index >= count - 1) paused = true;
    }
};

// contact.h: when two objects will collide, by the game's own test.
//
// The game tests collisions once a frame, at the positions it has just drawn, with a
// plain difference of the positions: objects on either side of an edge never collide.
// Straight-line motion makes the frames of a possible contact an interval per image of
// the field; only those few frames are tested exactly.
#pragma once

#include <cstdint>

namespace ace {

// An object moving in a straight line: its position (iu) in a reference frame and its
// velocity (iu per frame).
struct Path {
    int32_t x, y, vx, vy;
};

inline Path advance(const Path& p, int32_t frames) {
    return Path{p.x + p.vx * frames, p.y + p.vy * frames, p.vx, p.vy};
}

// The first frame t in first..last (frames after the reference frame) in which a and b
// collide with radius r (the game's halved iu), or -1.
int32_t firstContact(const Path& a, const Path& b, int32_t r, int32_t first, int32_t last);

// The same against a path given frame by frame: xs[t], ys[t] for t = 0..last.
int32_t firstContactAlong(const int32_t* xs, const int32_t* ys, const Path& b, int32_t r, int32_t first,
                          int32_t last);

}  // namespace ace

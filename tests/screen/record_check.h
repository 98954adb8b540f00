// record_check.h: what one parse of a display list may change in the record, and what not.
//
//     GameState before = messyState(), state = before;
//     parseVectorList(state, ram);
//     EXPECT_EQ(unexpectedChange(before, state), "");
//
// The parse may set the flags and counts, the fields of the ship and the UFO when it found
// them, and x, y, type, sf of the asteroid slots and the shots below the new counts. Every
// other byte of the record, the velocities and timers of every slot included, must be as
// it was. Shared by the unit tests and the fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "screen/game_state.h"

// A record whose every byte differs from its neighbours, so that a stray write shows.
inline GameState messyState(unsigned seed = 0) {
    GameState s;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&s);
    for (size_t i = 0; i < sizeof s; i++) bytes[i] = static_cast<unsigned char>(i * 7u + 3u + seed * 101u);
    return s;
}

namespace record_check {

// Names the field that holds byte `offset` of a GameState, for failure messages.
inline std::string fieldAt(size_t offset) {
    struct Span {
        const char* name;
        size_t begin, size, element;
    };
#define RECORD_FIELD(f) {#f, offsetof(GameState, f), sizeof(GameState::f), sizeof(GameState::f)}
#define RECORD_LIST(f, T) {#f, offsetof(GameState, f), sizeof(GameState::f), sizeof(T)}
    const Span spans[] = {
        RECORD_FIELD(shipPresent),
        RECORD_FIELD(shipX),
        RECORD_FIELD(shipY),
        RECORD_FIELD(shipDx),
        RECORD_FIELD(shipDy),
        RECORD_FIELD(shipHeading),
        RECORD_FIELD(ufoPresent),
        RECORD_FIELD(ufoX),
        RECORD_FIELD(ufoY),
        RECORD_FIELD(ufoSf),
        RECORD_FIELD(ufoVx),
        RECORD_FIELD(ufoVy),
        RECORD_FIELD(ufoSamples),
        RECORD_FIELD(ufoPrevX),
        RECORD_FIELD(ufoPrevY),
        RECORD_FIELD(asteroidCount),
        RECORD_FIELD(prevAsteroidCount),
        RECORD_LIST(asteroids, Asteroid),
        RECORD_LIST(prevAsteroids, Asteroid),
        RECORD_FIELD(dctx),
        RECORD_FIELD(shotCount),
        RECORD_FIELD(asteroidSamples),
        RECORD_LIST(shots, Shot),
    };
#undef RECORD_FIELD
#undef RECORD_LIST
    for (const Span& s : spans) {
        if (offset < s.begin || offset >= s.begin + s.size) continue;
        std::string name = s.name;
        if (s.element != s.size) {
            const size_t inside = offset - s.begin;
            name += "[" + std::to_string(inside / s.element) + "] byte " + std::to_string(inside % s.element);
        }
        return name;
    }
    return "padding at byte " + std::to_string(offset);
}

inline bool within(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

}  // namespace record_check

// "" when `after` differs from `before` only as one parse may change it; otherwise what is
// wrong first.
inline std::string unexpectedChange(const GameState& before, const GameState& after) {
    using record_check::within;
    if (after.shipPresent > 1) return "shipPresent is " + std::to_string(after.shipPresent);
    if (after.ufoPresent > 1) return "ufoPresent is " + std::to_string(after.ufoPresent);
    if (!within(after.asteroidCount, 0, MAX_ASTEROIDS))
        return "asteroidCount is " + std::to_string(after.asteroidCount);
    if (!within(after.shotCount, 0, MAX_SHOTS)) return "shotCount is " + std::to_string(after.shotCount);

    // Values a 10-bit position and a 4-bit scale factor can take.
    if (after.shipPresent && !(within(after.shipX, 0, 1023) && within(after.shipY, 0, 1023)))
        return "ship position out of range";
    if (after.ufoPresent &&
        !(within(after.ufoX, 0, 1023) && within(after.ufoY, 0, 1023) && within(after.ufoSf, 0, 15)))
        return "ufo fields out of range";
    for (int i = 0; i < after.asteroidCount; i++) {
        const Asteroid& a = after.asteroids[i];
        if (!(within(a.x, 0, 1023) && within(a.y, 0, 1023) && within(a.type, 1, 4) && within(a.sf, 0, 15)))
            return "asteroids[" + std::to_string(i) + "] out of range";
    }
    for (int i = 0; i < after.shotCount; i++) {
        if (!(within(after.shots[i].x, 0, 1023) && within(after.shots[i].y, 0, 1023)))
            return "shots[" + std::to_string(i) + "] out of range";
    }

    // The record as it should be: the old one with just the permitted fields taken over.
    GameState allowed;
    std::memcpy(&allowed, &before, sizeof allowed);
    allowed.shipPresent = after.shipPresent;
    allowed.ufoPresent = after.ufoPresent;
    allowed.asteroidCount = after.asteroidCount;
    allowed.shotCount = after.shotCount;
    if (after.shipPresent) {
        allowed.shipX = after.shipX;
        allowed.shipY = after.shipY;
        allowed.shipDx = after.shipDx;
        allowed.shipDy = after.shipDy;
    }
    if (after.ufoPresent) {
        allowed.ufoX = after.ufoX;
        allowed.ufoY = after.ufoY;
        allowed.ufoSf = after.ufoSf;
    }
    for (int i = 0; i < after.asteroidCount; i++) {
        allowed.asteroids[i].x = after.asteroids[i].x;
        allowed.asteroids[i].y = after.asteroids[i].y;
        allowed.asteroids[i].type = after.asteroids[i].type;
        allowed.asteroids[i].sf = after.asteroids[i].sf;
    }
    for (int i = 0; i < after.shotCount; i++) allowed.shots[i] = after.shots[i];

    if (std::memcmp(&allowed, &after, sizeof allowed) == 0) return "";
    const unsigned char* want = reinterpret_cast<const unsigned char*>(&allowed);
    const unsigned char* got = reinterpret_cast<const unsigned char*>(&after);
    for (size_t i = 0; i < sizeof(GameState); i++) {
        if (want[i] != got[i]) return "changed " + record_check::fieldAt(i);
    }
    return "";
}

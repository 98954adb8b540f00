// naive_decoder.h: a second, deliberately plain reading of a display list, to check the
// interpreter against.
//
//     naive::Picture seen = naive::decode(ram);
//     EXPECT_EQ(naive::differences(state, seen), "");
//
// It works in two passes instead of one: first the list is cut into instructions, then each
// kind of object is looked for on its own (position by searching back for the last LABS,
// the ship as the first two adjacent strokes among the long vectors). Fields are taken
// apart with division and remainder rather than masks, and no list has a capacity, so a
// slip in the interpreter's single pass is unlikely to repeat here. Slow, and meant to be.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "screen/game_state.h"
#include "screen/vector_list.h"

namespace naive {

struct Object {
    int x, y, type, sf;  // shots leave type and sf at 0
    bool operator==(const Object& o) const { return x == o.x && y == o.y && type == o.type && sf == o.sf; }
};

// What one list shows. Also used by tests to write down what a list should show.
struct Picture {
    bool ship = false;
    int shipX = 0, shipY = 0, shipDx = 0, shipDy = 0;
    bool ufo = false;
    int ufoX = 0, ufoY = 0, ufoSf = 0;
    std::vector<Object> asteroids;  // every asteroid shape, however many
    std::vector<Object> shots;      // every bright dot, however many

    Picture& withShip(int x, int y, int dx, int dy) {
        ship = true, shipX = x, shipY = y, shipDx = dx, shipDy = dy;
        return *this;
    }
    Picture& withUfo(int x, int y, int sf) {
        ufo = true, ufoX = x, ufoY = y, ufoSf = sf;
        return *this;
    }
    Picture& withAsteroid(int x, int y, int type, int sf) {
        asteroids.push_back({x, y, type, sf});
        return *this;
    }
    Picture& withShot(int x, int y) {
        shots.push_back({x, y, 0, 0});
        return *this;
    }
};

struct Instruction {
    int opcode;
    int w0, w1;  // w1 stays 0 for one-word instructions
};

inline int wordAt(const uint8_t* ram, int k) { return ram[2 * k] + 256 * ram[2 * k + 1]; }

// Ten bits of magnitude, then a sign bit; bit 11 and above play no part.
inline int offsetOf(int w) {
    const int magnitude = w % 1024;
    const bool negative = (w / 1024) % 2 == 1;
    return negative ? -magnitude : magnitude;
}

// The instructions the walk reaches, in storage order, up to the first stop. A two-word
// instruction that would need a word past the end is left out.
inline std::vector<Instruction> cut(const uint8_t* ram) {
    std::vector<Instruction> out;
    const int high = ram[1];
    if (high != 0xE0 && high != 0xE2) return out;
    const int words = VECTOR_RAM_BYTES / 2;
    int k = 1;
    while (k < words) {
        const int w0 = wordAt(ram, k);
        const int opcode = w0 / 4096;
        if (opcode == 0xB || opcode == 0xD || opcode == 0xE) break;
        const bool twoWords = opcode < 0xB;
        if (twoWords && k + 1 == words) break;
        out.push_back({opcode, w0, twoWords ? wordAt(ram, k + 1) : 0});
        k += twoWords ? 2 : 1;
    }
    return out;
}

// Position and scale of the last LABS before instruction i, or zeros when there is none.
inline Object placeOf(const std::vector<Instruction>& list, size_t i) {
    for (size_t j = i; j-- > 0;) {
        if (list[j].opcode == 0xA) return {list[j].w1 % 1024, list[j].w0 % 1024, 0, list[j].w1 / 4096};
    }
    return {0, 0, 0, 0};
}

inline bool isShipStroke(const Instruction& v) {
    return v.opcode == 6 && v.w1 / 4096 == 12 && offsetOf(v.w0) != 0 && offsetOf(v.w1) != 0;
}

inline Picture decode(const uint8_t* ram) {
    const std::vector<Instruction> list = cut(ram);
    Picture p;

    std::vector<size_t> vectors;  // indices of the long vectors
    for (size_t i = 0; i < list.size(); i++) {
        const Instruction& in = list[i];
        if (in.opcode <= 9) {
            vectors.push_back(i);
            if (offsetOf(in.w0) == 0 && offsetOf(in.w1) == 0 && in.w1 / 4096 == 15) {
                const Object at = placeOf(list, i);
                p.withShot(at.x, at.y);
            }
        }
        if (in.opcode == 0xC) {
            const int address = in.w0 % 4096;
            const Object at = placeOf(list, i);
            const int shapes[4] = {SHAPE_ASTEROID_1, SHAPE_ASTEROID_2, SHAPE_ASTEROID_3, SHAPE_ASTEROID_4};
            for (int t = 0; t < 4; t++) {
                if (address == shapes[t]) p.withAsteroid(at.x, at.y, t + 1, at.sf);
            }
            if (address == SHAPE_UFO) p.withUfo(at.x, at.y, at.sf);
        }
    }

    for (size_t n = 0; n + 1 < vectors.size(); n++) {
        const Instruction& first = list[vectors[n]];
        const Instruction& second = list[vectors[n + 1]];
        if (isShipStroke(first) && isShipStroke(second)) {
            const Object at = placeOf(list, vectors[n + 1]);
            p.withShip(at.x, at.y, offsetOf(first.w1) - offsetOf(second.w1),
                       offsetOf(first.w0) - offsetOf(second.w0));
            break;
        }
    }
    return p;
}

// How the screen fields of `s` differ from `p`, within the record's capacities; "" when
// they agree. The fields of an object `p` does not show are not compared.
inline std::string differences(const GameState& s, const Picture& p) {
    std::string out;
    auto note = [&out](const std::string& what, std::initializer_list<int> values) {
        out += what;
        const char* separator = " ";
        for (int v : values) out += separator + std::to_string(v), separator = ",";
        out += "; ";
    };
    auto slot = [](const char* list, size_t i) { return std::string(list) + "[" + std::to_string(i) + "]"; };

    if (s.shipPresent != (p.ship ? 1 : 0)) note("shipPresent", {s.shipPresent});
    if (p.ship && s.shipPresent == 1 &&
        !(s.shipX == p.shipX && s.shipY == p.shipY && s.shipDx == p.shipDx && s.shipDy == p.shipDy)) {
        note("ship at", {s.shipX, s.shipY});
        note("ship direction", {s.shipDx, s.shipDy});
    }
    if (s.ufoPresent != (p.ufo ? 1 : 0)) note("ufoPresent", {s.ufoPresent});
    if (p.ufo && s.ufoPresent == 1 && !(s.ufoX == p.ufoX && s.ufoY == p.ufoY && s.ufoSf == p.ufoSf)) {
        note("ufo x y sf", {s.ufoX, s.ufoY, s.ufoSf});
    }

    const size_t asteroids = p.asteroids.size() < MAX_ASTEROIDS ? p.asteroids.size() : MAX_ASTEROIDS;
    if (s.asteroidCount != static_cast<int32_t>(asteroids)) note("asteroidCount", {s.asteroidCount});
    for (size_t i = 0; i < asteroids && static_cast<int32_t>(i) < s.asteroidCount; i++) {
        const Asteroid& a = s.asteroids[i];
        if (!(Object{a.x, a.y, a.type, a.sf} == p.asteroids[i])) {
            note(slot("asteroids", i) + " x y", {a.x, a.y});
            note("type sf", {a.type, a.sf});
        }
    }

    const size_t shots = p.shots.size() < MAX_SHOTS ? p.shots.size() : MAX_SHOTS;
    if (s.shotCount != static_cast<int32_t>(shots)) note("shotCount", {s.shotCount});
    for (size_t i = 0; i < shots && static_cast<int32_t>(i) < s.shotCount; i++) {
        if (!(s.shots[i].x == p.shots[i].x && s.shots[i].y == p.shots[i].y)) {
            note(slot("shots", i) + " x y", {s.shots[i].x, s.shots[i].y});
        }
    }
    return out;
}

}  // namespace naive

// vector_list.cpp: the display-list walk. Called once per frame by the frame loop.
#include "screen/vector_list.h"

namespace {

constexpr int WORDS = VECTOR_RAM_BYTES / 2;

constexpr int OP_LABS = 0xA;
constexpr int OP_HALT = 0xB;
constexpr int OP_JSRL = 0xC;
constexpr int OP_RTSL = 0xD;
constexpr int OP_JMPL = 0xE;
constexpr int OP_SVEC = 0xF;

enum class ShipSearch { Searching, OneStroke, Found };

// The index counts 16-bit words, not bytes. Putting the value together from two bytes keeps it
// independent of the host's byte order.
inline int word(const uint8_t* ram, int index) { return ram[2 * index] | (ram[2 * index + 1] << 8); }

// Ten bits of magnitude with a sign bit above them.
inline int32_t signedDelta(int w) {
    // 0x005 gives 5 and 0x405 gives -5; higher bits, such as the opcode or the brightness, are
    // ignored.
    int32_t magnitude = w & 0x3FF;
    return (w & 0x400) ? -magnitude : magnitude;
}

}  // namespace

void parseVectorList(GameState& state, const uint8_t* vectorRam) {
    // Cleared before the acceptance check, so a rejected frame reads as an empty screen. Only
    // flags and counts are reset: old coordinates stay in place and are stale while their flag is
    // 0.
    state.shipPresent = 0;
    state.ufoPresent = 0;
    state.asteroidCount = 0;
    state.shotCount = 0;

    // A frame the game is still writing, or anything else, does not start with the
    // jump that heads every finished list.
    const int acceptance = vectorRam[1];
    // The high byte of the first word: opcode 0xE with a target address of 0x0xx or 0x2xx.
    if (acceptance != 0xE0 && acceptance != 0xE2) return;

    int32_t x = 0, y = 0, scale = 0;
    ShipSearch ship = ShipSearch::Searching;
    int32_t strokeDx = 0, strokeDy = 0;

    // The leading jump is not followed: the list is read in storage order.
    int index = 1;
    // Each pass either advances by one or two words or leaves the loop, so the walk ends on any
    // input.
    while (index < WORDS) {
        const int w0 = word(vectorRam, index);
        const int opcode = w0 >> 12;

        if (opcode <= 9 || opcode == OP_LABS) {
            if (index + 1 >= WORDS) break;  // a two-word instruction cut off by the end
            const int w1 = word(vectorRam, index + 1);
            index += 2;
            if (opcode == OP_LABS) {
                y = w0 & 0x3FF;
                x = w1 & 0x3FF;
                // A second word of 0xF200 gives x 512 and scale 15.
                scale = w1 >> 12;
                continue;
            }
            const int32_t dy = signedDelta(w0);
            const int32_t dx = signedDelta(w1);
            const int brightness = w1 >> 12;

            // Vectors leave x and y unchanged, so only a LABS moves the position recorded here.
            // Shots past MAX_SHOTS are dropped.
            if (dx == 0 && dy == 0 && brightness == SHOT_BRIGHTNESS && state.shotCount < MAX_SHOTS) {
                state.shots[state.shotCount].x = x;
                state.shots[state.shotCount].y = y;
                state.shotCount++;
            }

            const bool shipStroke =
                opcode == SHIP_STROKE_OPCODE && brightness == SHIP_STROKE_BRIGHTNESS && dx != 0 && dy != 0;
            // The two strokes must have no other vector between them. LABS, JSRL and SVEC never
            // reach this state machine and so do not break the pair. After Found, later strokes
            // are ignored.
            if (ship == ShipSearch::Searching) {
                if (shipStroke) {
                    strokeDx = dx;
                    strokeDy = dy;
                    ship = ShipSearch::OneStroke;
                }
            } else if (ship == ShipSearch::OneStroke) {
                if (shipStroke) {
                    state.shipPresent = 1;
                    state.shipX = x;
                    state.shipY = y;
                    // Strokes (40, 8) and (-24, 16) give the direction (64, -8).
                    state.shipDx = strokeDx - dx;
                    state.shipDy = strokeDy - dy;
                    ship = ShipSearch::Found;
                } else {
                    ship = ShipSearch::Searching;
                }
            }
            continue;
        }

        switch (opcode) {
            case OP_JSRL: {
                const int address = w0 & 0xFFF;
                int type = 0;
                switch (address) {
                    case SHAPE_ASTEROID_1: type = 1; break;
                    case SHAPE_ASTEROID_2: type = 2; break;
                    case SHAPE_ASTEROID_3: type = 3; break;
                    case SHAPE_ASTEROID_4: type = 4; break;
                    case SHAPE_UFO:
                        state.ufoPresent = 1;
                        state.ufoX = x;
                        state.ufoY = y;
                        state.ufoSf = scale;
                        break;
                    default: break;
                }
                if (type != 0 && state.asteroidCount < MAX_ASTEROIDS) {
                    // vx, vy and shotTimer are left as the slot held them; clearing the entry here
                    // would lose what the trackers carry over.
                    Asteroid& a = state.asteroids[state.asteroidCount++];
                    a.x = x;
                    a.y = y;
                    a.type = type;
                    a.sf = scale;
                }
                index += 1;
                break;
            }
            case OP_SVEC: index += 1; break;
            // No jump is followed, so JMPL ends the walk just as HALT does.
            case OP_HALT:
            case OP_RTSL:
            case OP_JMPL:
            default: return;
        }
    }
}

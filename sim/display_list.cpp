// display_list.cpp: the frame's vector generator program, written as the arcade writes it.
//
// The ship is the only object drawn inline: a LABS, a dark spot, a dark move to the
// outline's start and five strokes. Its two nose edges are long VCTRs of opcode 6 and
// brightness 12, the only such pair in the list, so the bot reads their difference as
// the ship's direction. Every other vector in the list is dark, short, or an SVEC.
#include "sim/display_list.h"

#include <cmath>
#include <cstring>

#include "sim/game.h"

namespace sim {
namespace {

// Outline strokes of the ship pointing right, in quarter screen units at scale 14:
// the dark move from the centre, five visible strokes, then the two flame strokes.
constexpr int OUTLINE_STROKES = 8;
constexpr int BASE_OUTLINE[OUTLINE_STROKES][2] = {{-24, -16}, {0, 32},  {-16, 16}, {96, -32},
                                                  {-96, -32}, {16, 16}, {-32, 16}, {32, 16}};
constexpr int NOSE_FIRST = 3;   // the two nose edges: always VCTRs of SHIP_STROKE_OPCODE
constexpr int NOSE_SECOND = 4;
constexpr int FLAME_FIRST = 6;

// The ship's strokes and the shots are as the bot's reader knows them (screen/vector_list.h).
constexpr int WING_BRIGHTNESS = 11;  // the short strokes of the right-pointing outline
constexpr int DEBRIS_BRIGHTNESS = 12;

constexpr int OP_SHOT_DOT = 7;
constexpr int TEXT_SCALE = 1;
constexpr int SHRAPNEL_SCALES[6] = {11, 12, 13, 14, 15, 0};  // growing

// Text positions and character subroutines.
constexpr int SCORE_X = 100, SCORE_Y = 876;
constexpr int LIVES_X = 160, LIVES_Y = 852;
constexpr int HIGH_SCORE_X = 480, HIGH_SCORE_Y = 876;
constexpr int SECOND_PLAYER_X = 768, SECOND_PLAYER_Y = 876;
constexpr int PARK_X = 508, PARK_Y = 508;
constexpr int PLAYER_TEXT_X = 400, PLAYER_TEXT_Y = 728;
constexpr int GAME_OVER_X = 400, GAME_OVER_Y = 628;
constexpr int CHAR_SPACE = 0xB2C;
constexpr int CHAR_DIGITS[10] = {0xADD, 0xB2E, 0xB32, 0xB3A, 0xB41, 0xB48, 0xB4F, 0xB56, 0xB5B, 0xB63};
constexpr int MAX_RESERVE_ICONS = 40;

// Ship debris: six pieces flying apart, one vanishing every 32 frames.
constexpr int DEBRIS_PIECES = 6;
constexpr int DEBRIS_DIRECTIONS[DEBRIS_PIECES][2] = {{-3, 2}, {3, 3}, {4, -1}, {-2, -4}, {1, 4}, {-4, -1}};
constexpr int DEBRIS_FRAMES_PER_PIECE = 32;

struct Outline {
    int q[OUTLINE_STROKES][2];  // quarter units
};

// The 17 stored outlines: the base turned by k * 5.625 degrees, rounded to quarter units.
const Outline* outlines() {
    static Outline table[17];
    static bool built = false;
    if (!built) {
        for (int k = 0; k <= 16; k++) {
            const double a = static_cast<double>(k) * 5.625 * PI / 180.0;
            const double c = std::cos(a), s = std::sin(a);
            for (int i = 0; i < OUTLINE_STROKES; i++) {
                const double x = static_cast<double>(BASE_OUTLINE[i][0]);
                const double y = static_cast<double>(BASE_OUTLINE[i][1]);
                table[k].q[i][0] = static_cast<int>(std::lround(x * c - y * s));
                table[k].q[i][1] = static_cast<int>(std::lround(x * s + y * c));
            }
        }
        built = true;
    }
    return table;
}

struct Writer {
    uint8_t* ram;
    int count;
    int limit;  // words available to objects; the score and the HALT are kept room for

    void put(int w) {
        ram[2 * count] = static_cast<uint8_t>(w & 0xFF);
        ram[2 * count + 1] = static_cast<uint8_t>((w >> 8) & 0xFF);
        count++;
    }
    bool room(int words) const { return count + words <= limit; }

    void labs(int x, int y, int scale) {
        put(0xA000 | (y & 0x3FF));
        put((scale << 12) | (x & 0x3FF));
    }
    // Magnitudes 0..1023 with separate signs, so that a mirrored zero keeps its sign bit.
    void vctr(int opcode, int mx, bool negX, int my, bool negY, int brightness) {
        put((opcode << 12) | (negY ? 0x400 : 0) | (my & 0x3FF));
        put((brightness << 12) | (negX ? 0x400 : 0) | (mx & 0x3FF));
    }
    void darkSpot(int opcode) { vctr(opcode & 15, 0, false, 0, false, 0); }
    // scale 2..5 as the instruction's size bits, magnitudes 0..3.
    void svec(int scale, int mx, bool negX, int my, bool negY, int brightness) {
        const int bits = scale - 2;
        put(0xF000 | ((bits & 1) << 11) | (negY ? 0x400 : 0) | ((my & 3) << 8) | (brightness << 4) |
            ((bits & 2) << 2) | (negX ? 0x4 : 0) | (mx & 3));
    }
    void jsrl(int address) { put(0xC000 | (address & 0xFFF)); }
};

// Object spot: LABS, then a dark zero-length vector whose opcode makes G + opcode = 7.
void objectStart(Writer& w, int x, int y, int scale) {
    w.labs(x, y, scale);
    w.darkSpot(7 - scale);
}

// A stroke at scale 14 in quarter units: an SVEC where it is exact with magnitudes up to 3,
// else the shortest VCTR opcode from 4 up whose 10-bit magnitudes hold it.
int strokeWords(int mx, int my, bool forceNose) {
    if (forceNose) return 2;
    for (int step : {16, 8, 4, 2})
        if (mx % step == 0 && my % step == 0 && mx / step <= 3 && my / step <= 3) return 1;
    return 2;
}

void stroke(Writer& w, int mx, bool negX, int my, bool negY, int brightness, bool nose) {
    if (!nose) {
        // SVEC unit at scale 14: 4, 2, 1, 0.5 screen units for sizes 5, 4, 3, 2.
        constexpr int STEPS[4] = {16, 8, 4, 2};
        for (int i = 0; i < 4; i++) {
            const int step = STEPS[i];
            if (mx % step == 0 && my % step == 0 && mx / step <= 3 && my / step <= 3) {
                w.svec(5 - i, mx / step, negX, my / step, negY, brightness);
                return;
            }
        }
    }
    // VCTR at scale 14: opcode 4 is 1/128 screen unit, each opcode above doubles it.
    int opcode = 4, unitsPerQuarter = 32;
    while (!nose && (mx * unitsPerQuarter > 1023 || my * unitsPerQuarter > 1023)) {
        opcode++;
        unitsPerQuarter /= 2;
    }
    if (nose) {
        opcode = SHIP_STROKE_OPCODE;
        unitsPerQuarter = 8;
    }
    w.vctr(opcode, mx * unitsPerQuarter, negX, my * unitsPerQuarter, negY, brightness);
}

int shipWords(const Outline& o, bool flame) {
    int words = 4;  // LABS and the dark spot
    const int last = flame ? OUTLINE_STROKES : FLAME_FIRST;
    for (int i = 0; i < last; i++) {
        const int mx = o.q[i][0] < 0 ? -o.q[i][0] : o.q[i][0];
        const int my = o.q[i][1] < 0 ? -o.q[i][1] : o.q[i][1];
        words += strokeWords(mx, my, i == NOSE_FIRST || i == NOSE_SECOND);
    }
    return words;
}

void drawShip(Writer& w, const Game& g) {
    const Ship& s = g.ship;
    const OutlineChoice choice = outlineFor(s.dir);
    const Outline& o = outlines()[choice.index];
    const bool flame = s.thrusting && (g.frameCounter & 4u);
    if (!w.room(shipWords(o, flame))) {
        w.limit = w.count;  // the ship does not fit: nothing after it does either
        return;
    }
    objectStart(w, screenX(s.x), screenY(s.y), SCALE_SHIP);
    const int last = flame ? OUTLINE_STROKES : FLAME_FIRST;
    for (int i = 0; i < last; i++) {
        const int qx = o.q[i][0], qy = o.q[i][1];
        const bool negX = (qx < 0) != choice.flipX;
        const bool negY = (qy < 0) != choice.flipY;
        int brightness = i == 0 ? 0 : SHIP_STROKE_BRIGHTNESS;
        if (choice.index == 0 && (i == 2 || i == 5)) brightness = WING_BRIGHTNESS;
        stroke(w, qx < 0 ? -qx : qx, negX, qy < 0 ? -qy : qy, negY, brightness,
               i == NOSE_FIRST || i == NOSE_SECOND);
    }
}

void drawShipDebris(Writer& w, const Game& g) {
    const Ship& s = g.ship;
    const int elapsed = SHIP_EXPLOSION_FRAMES - s.timer;
    const int pieces = DEBRIS_PIECES - elapsed / DEBRIS_FRAMES_PER_PIECE;
    if (pieces <= 0) return;
    if (!w.room(4 + 6 * pieces)) {
        w.limit = w.count;
        return;
    }
    objectStart(w, screenX(s.x), screenY(s.y), 0);
    for (int i = 0; i < pieces; i++) {
        // At scale 0 a VCTR of opcode 7 counts quarter units; the pieces drift 1/8 unit a frame.
        const int dx = DEBRIS_DIRECTIONS[i][0] * (8 + elapsed) / 2;
        const int dy = DEBRIS_DIRECTIONS[i][1] * (8 + elapsed) / 2;
        const int mx = dx < 0 ? -dx : dx, my = dy < 0 ? -dy : dy;
        w.vctr(7, mx, dx < 0, my, dy < 0, 0);
        w.svec(2, 1, i & 1, 1, i & 2, DEBRIS_BRIGHTNESS);
        w.svec(2, 1, !(i & 1), 1, !(i & 2), 0);
        w.vctr(7, mx, dx >= 0, my, dy >= 0, 0);
    }
}

// Shrapnel of a rock or the saucer: it grows through six scales while it lasts.
bool drawShrapnel(Writer& w, int32_t x, int32_t y, int timer) {
    if (!w.room(5)) return false;
    const int elapsed = ROCK_EXPLOSION_FRAMES - timer;
    const int stage = elapsed * 6 / ROCK_EXPLOSION_FRAMES;
    w.labs(screenX(x), screenY(y), SHRAPNEL_SCALES[stage]);
    w.darkSpot(0);  // scales 11..13 leave no valid spot opcode; a zero dark vector is all it needs
    w.jsrl(SHRAPNEL_SHAPES[(timer >> 2) & 3]);
    return true;
}

bool drawShot(Writer& w, const Shot& s) {
    if (!w.room(6)) return false;
    // The scale cycles with the shot's age, so it never tells what the object is.
    const int scale = (s.timer & 1) ? 14 : ((s.timer & 3) == 2 ? 15 : 0);
    objectStart(w, screenX(s.x), screenY(s.y), scale);
    w.vctr(OP_SHOT_DOT, 0, false, 0, false, SHOT_BRIGHTNESS);
    return true;
}

int letterAddress(char c) {
    if (c == ' ') return CHAR_SPACE;
    if (c >= '0' && c <= '9') return CHAR_DIGITS[c - '0'];
    // Letters lie between 0xA78 (A) and 0xB26 (Z); O is shared with the digit 0.
    if (c <= 'O') return 0xA78 + (c - 'A') * (0xADD - 0xA78) / 14;
    return 0xADD + (c - 'O') * (0xB26 - 0xADD) / 11;
}

void text(Writer& w, int x, int y, const char* s) {
    w.labs(x, y, TEXT_SCALE);
    w.vctr(7, 0, false, 0, false, 0);
    for (; *s; s++) w.jsrl(letterAddress(*s));
}

// Four stored digits of score / 10, leading zeros blank but the last, then a fixed 0.
void number(Writer& w, uint32_t score) {
    const uint32_t stored = (score % 100000u) / 10u;
    const uint32_t digits[4] = {stored / 1000u, (stored / 100u) % 10u, (stored / 10u) % 10u, stored % 10u};
    bool leading = true;
    for (int i = 0; i < 4; i++) {
        leading = leading && digits[i] == 0 && i < 3;
        w.jsrl(leading ? CHAR_SPACE : CHAR_DIGITS[digits[i]]);
    }
    w.jsrl(CHAR_DIGITS[0]);
}

int reserveIcons(int lives) { return lives > 0 ? (lives < MAX_RESERVE_ICONS ? lives : MAX_RESERVE_ICONS) : 0; }

void drawObjects(Writer& w, const Game& g) {
    for (int i = SHIP_SHOT_SLOTS - 1; i >= 0; i--)
        if (g.shipShots[i].active && !drawShot(w, g.shipShots[i])) return;
    for (int i = SAUCER_SHOT_SLOTS - 1; i >= 0; i--)
        if (g.saucerShots[i].active && !drawShot(w, g.saucerShots[i])) return;

    const Saucer& u = g.saucer;
    if (u.kind != SAUCER_NONE) {
        if (!w.room(5)) return;
        const int scale = u.kind == SAUCER_SMALL ? SCALE_SMALL_SAUCER : SCALE_LARGE_SAUCER;
        objectStart(w, screenX(u.x), screenY(u.y), scale);
        w.jsrl(SAUCER_SHAPE);
    } else if (u.explodeTimer != 0 && !drawShrapnel(w, u.x, u.y, u.explodeTimer)) {
        return;
    }

    if (g.ship.state == ShipState::Alive)
        drawShip(w, g);
    else if (g.ship.state == ShipState::Exploding)
        drawShipDebris(w, g);

    for (int i = ROCK_SLOTS - 1; i >= 0; i--) {
        const Rock& r = g.rocks[i];
        if (r.size != ROCK_NONE) {
            if (!w.room(5)) return;
            const int scale = r.size == ROCK_LARGE ? SCALE_LARGE_ROCK
                                                   : (r.size == ROCK_MEDIUM ? SCALE_MEDIUM_ROCK : SCALE_SMALL_ROCK);
            objectStart(w, screenX(r.x), screenY(r.y), scale);
            w.jsrl(ROCK_SHAPES[r.shape & 3]);
        } else if (r.explodeTimer != 0 && !drawShrapnel(w, r.x, r.y, r.explodeTimer)) {
            return;
        }
    }
}

}  // namespace

OutlineChoice outlineFor(uint8_t dir) {
    OutlineChoice c{0, false, false};
    int a = dir;
    if (a >= 128) {
        c.flipY = true;
        a = (256 - a) & 255;
    }
    if (a >= 64) {
        c.flipX = true;
        a = 128 - a;
    }
    c.index = a >> 2;
    return c;
}

int displayedDirection(uint8_t dir) {
    const OutlineChoice c = outlineFor(dir);
    int a = 4 * c.index;
    if (c.flipX) a = 128 - a;
    if (c.flipY) a = 256 - a;
    return a & 255;
}

int writeObjectList(const Game& g, uint8_t* vectorRam) {
    std::memset(vectorRam, 0, VECTOR_RAM_BYTES);
    // Room for what finishDisplayList adds: copyright, score, reserve ships (one more than
    // now, since the collisions in between may bring an extra ship), high score, second
    // player, park, HALT.
    const int icons = reserveIcons(g.lives + 1);
    const int trailer = 1 + 9 + (icons > 0 ? 2 + icons : 0) + 9 + 4 + 2 + 1;
    Writer w{vectorRam, 0, LIST_WORDS - trailer};

    // The jump names the buffer that holds this frame; the arcade swaps buffers every frame.
    w.put((g.frameCounter & 1u) ? 0xE001 : 0xE201);

    if (g.phase == Phase::StartDelay) text(w, PLAYER_TEXT_X, PLAYER_TEXT_Y, "PLAYER 1");
    if (g.phase == Phase::GameOver || g.phase == Phase::Finished) text(w, GAME_OVER_X, GAME_OVER_Y, "GAME OVER");

    drawObjects(w, g);
    return w.count;
}

int finishDisplayList(const Game& g, uint8_t* vectorRam, int words) {
    const int icons = reserveIcons(g.lives);
    Writer w{vectorRam, words, LIST_WORDS};
    w.jsrl(COPYRIGHT_LINE);
    w.labs(SCORE_X, SCORE_Y, TEXT_SCALE);
    w.vctr(7, 0, false, 0, false, 0);
    number(w, g.score);
    if (icons > 0) {
        w.labs(LIVES_X, LIVES_Y, SCALE_SHIP);
        for (int i = 0; i < icons; i++) w.jsrl(RESERVE_SHIP_ICON);
    }
    w.labs(HIGH_SCORE_X, HIGH_SCORE_Y, 0);
    w.vctr(5, 0, false, 0, false, 0);
    number(w, g.highScore);
    w.labs(SECOND_PLAYER_X, SECOND_PLAYER_Y, TEXT_SCALE);
    w.vctr(5, 0, false, 0, false, 0);
    w.labs(PARK_X, PARK_Y, TEXT_SCALE);
    w.put(0xB0B0);
    return w.count;
}

int writeDisplayList(const Game& g, uint8_t* vectorRam) {
    return finishDisplayList(g, vectorRam, writeObjectList(g, vectorRam));
}

}  // namespace sim

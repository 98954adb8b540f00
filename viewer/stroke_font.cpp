// stroke_font.cpp: glyph table and drawing of the segment font.
#include "viewer/stroke_font.h"

#include <cctype>

namespace {

// A segment joins two points of a 3 x 3 grid: columns 0..2 left to right, rows 0..2
// top to bottom. Letters name the segments in the glyph table below.
struct Segment {
    int x0, y0, x1, y1;
};

constexpr Segment SEGMENTS[] = {
    {0, 0, 1, 0},  // a  top, left half
    {1, 0, 2, 0},  // b  top, right half
    {2, 0, 2, 1},  // c  right, upper
    {2, 1, 2, 2},  // d  right, lower
    {1, 2, 2, 2},  // e  bottom, right half
    {0, 2, 1, 2},  // f  bottom, left half
    {0, 1, 0, 2},  // g  left, lower
    {0, 0, 0, 1},  // h  left, upper
    {0, 1, 1, 1},  // i  middle, left half
    {1, 1, 2, 1},  // j  middle, right half
    {0, 0, 1, 1},  // k  diagonal from top left
    {1, 0, 1, 1},  // l  centre, upper
    {2, 0, 1, 1},  // m  diagonal from top right
    {0, 2, 1, 1},  // n  diagonal from bottom left
    {1, 1, 1, 2},  // o  centre, lower
    {2, 2, 1, 1},  // p  diagonal from bottom right
    {1, 0, 2, 1},  // q  top middle to right middle, the corner of a D
    {0, 0, 1, 2},  // r  left half of a V
    {1, 2, 2, 0},  // s  right half of a V
};

struct Glyph {
    char c;
    const char* segments;
};

constexpr Glyph GLYPHS[] = {
    {'0', "abcdefghmn"}, {'1', "lo"},        {'2', "abcjigfe"}, {'3', "abcdefj"},    {'4', "hijcd"},
    {'5', "bahijdef"},   {'6', "bahgfedji"}, {'7', "abcd"},     {'8', "abcdefghij"}, {'9', "abcdefhij"},
    {'A', "abcdghij"},   {'B', "ahgfqijde"}, {'C', "abhgfe"},   {'D', "ahgfedq"},    {'E', "abhgfei"},
    {'F', "abhgi"},      {'G', "abhgfedj"},  {'H', "hgcdij"},   {'I', "ablofe"},     {'J', "cdefg"},
    {'K', "hgimp"},      {'L', "hgfe"},      {'M', "hgcdkm"},   {'N', "hgcdkp"},     {'O', "abcdefgh"},
    {'P', "abchgij"},    {'Q', "abcdefghp"}, {'R', "abchgijp"}, {'S', "bahijdef"},   {'T', "ablo"},
    {'U', "hgfedc"},     {'V', "rs"},        {'W', "hgcdnp"},   {'X', "kmnp"},       {'Y', "kmo"},
    {'Z', "abmnfe"},     {'-', "ij"},        {'+', "ijlo"},     {'/', "mn"},         {'=', "ijfe"},
    {'<', "mp"},         {'>', "kn"},        {'(', "mp"},       {')', "kn"},         {'|', "lo"},
    {'_', "fe"},
};

constexpr float CELL_WIDTH = 0.55f;  // glyph width as a fraction of its height
constexpr float ADVANCE = 0.8f;      // distance between characters, same unit

const char* segmentsOf(char c) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Glyph& g : GLYPHS)
        if (g.c == upper) return g.segments;
    return "";
}

// Dots are drawn as tiny crosses at a point of the cell, given in grid units.
void drawDot(SDL_Renderer* renderer, float x, float y, float size) {
    SDL_RenderDrawLineF(renderer, x - size, y, x + size, y);
    SDL_RenderDrawLineF(renderer, x, y - size, x, y + size);
}

}  // namespace

float textWidth(float height, std::string_view text) { return static_cast<float>(text.size()) * height * ADVANCE; }

float drawText(SDL_Renderer* renderer, float x, float y, float height, std::string_view text) {
    const float sx = height * CELL_WIDTH / 2.0f;
    const float sy = height / 2.0f;
    const float dot = height > 12.0f ? height / 14.0f : 0.5f;
    for (const char c : text) {
        if (c == '.') {
            drawDot(renderer, x + sx, y + 2.0f * sy, dot);
        } else if (c == ':') {
            drawDot(renderer, x + sx, y + 0.6f * sy, dot);
            drawDot(renderer, x + sx, y + 1.6f * sy, dot);
        } else {
            for (const char* s = segmentsOf(c); *s; s++) {
                const Segment& g = SEGMENTS[*s - 'a'];
                SDL_RenderDrawLineF(renderer, x + g.x0 * sx, y + g.y0 * sy, x + g.x1 * sx, y + g.y1 * sy);
            }
        }
        x += height * ADVANCE;
    }
    return x;
}

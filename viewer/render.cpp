// render.cpp: the play field, the belief drawn over it, the truth overlay and the panel.
#include "viewer/render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "viewer/stroke_font.h"

namespace {

constexpr double LARGE_ASTEROID_RADIUS = 32.0;  // screen units at scale factor 0
constexpr double VELOCITY_ARROW_FRAMES = 12.0;  // an arrow shows this many frames of travel
constexpr double DIRECTION_LENGTH = 34.0;       // the screen direction vector's drawn length
constexpr double TRUE_HEADING_LENGTH = 46.0;
constexpr double SHOT_HALF_SIZE = 2.5;
constexpr double TARGET_MARK_HALF = 16.0;
constexpr double INTERCEPT_RADIUS = 5.0;
constexpr double MAX_DRAWN_HIT_TIME = 2000.0;  // beyond this an intercept is not drawn
constexpr double AIM_SLACK = 1.0;  // units between a target's path and the intercept; the log's rounding is 1e-3
constexpr double COORDINATE_LIMIT = 100000.0;  // keeps absurd log values out of the line code
constexpr double TEXT_HEIGHT = 14.0;
constexpr double LINE_SPACING = 21.0;
constexpr double FIGURE_HEIGHT = 12.0;  // the frame's figures: smaller, so that their units fit
constexpr double FIGURE_SPACING = 18.0;
constexpr double HELP_TEXT_HEIGHT = 10.0;
constexpr double LEGEND_ROW = 16.0;
constexpr size_t PANEL_EVENTS = 6;

// Four outlines of ten corners at even angles, radius 1 at the first corner so that
// the point straight right of the centre is always on the outline.
constexpr double ASTEROID_SHAPES[4][10] = {
    {1.0, 0.8, 1.0, 0.9, 0.6, 1.0, 0.85, 1.0, 0.7, 0.95},
    {1.0, 1.0, 0.7, 1.0, 0.95, 0.8, 1.0, 0.6, 1.0, 0.9},
    {1.0, 0.95, 0.75, 1.0, 1.0, 0.7, 0.9, 1.0, 0.8, 1.0},
    {1.0, 1.0, 1.0, 0.65, 1.0, 0.9, 0.75, 1.0, 1.0, 0.85},
};

struct Point {
    double x, y;
};

// A rectangle of screen units (y up).
struct Box {
    double left, bottom, right, top;

    bool holds(Point p) const { return p.x >= left && p.x <= right && p.y >= bottom && p.y <= top; }
};

// Where lines are cut: the field and a few units around it, so that outlines crossing
// its edge reach the window's clip rectangle. What the log says lies far outside never
// reaches SDL, whatever its coordinates.
constexpr Box FIELD_BOX = {-4.0, FIELD_TOP_Y - FIELD_HEIGHT - 3.0, FIELD_WIDTH + 4.0, FIELD_TOP_Y + 4.0};

// Maps screen units of the game (y up) to pixels of the target (y down).
struct View {
    double scale, left, top;
    float lineWidth;
    Box clip;

    SDL_FPoint toPixels(Point p) const {
        return {static_cast<float>(left + p.x * scale), static_cast<float>(top + (FIELD_TOP_Y - p.y) * scale)};
    }
};

View makeView(int width, int height) {
    View v;
    v.scale = std::min(static_cast<double>(width) / LAYOUT_WIDTH, static_cast<double>(height) / LAYOUT_HEIGHT);
    v.left = std::floor((width - LAYOUT_WIDTH * v.scale) / 2.0);
    v.top = std::floor((height - LAYOUT_HEIGHT * v.scale) / 2.0);
    v.lineWidth = static_cast<float>(std::max(1.0, std::round(v.scale)));
    v.clip = FIELD_BOX;
    return v;
}

// A finite value small enough for the line code: velocities and aims beyond it are not drawn.
bool moderate(double v) { return std::isfinite(v) && std::fabs(v) < COORDINATE_LIMIT; }

void setColour(SDL_Renderer* r, Colour c) { SDL_SetRenderDrawColor(r, c.r, c.g, c.b, 255); }

// The part [t0, t1] of the segment a + t (b - a), 0 <= t <= 1, that lies in `box`
// (Liang-Barsky); false when none does or a coordinate is no finite number.
bool clipSegment(const Box& box, Point a, Point b, double& t0, double& t1) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(dx) || !std::isfinite(dy)) return false;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - box.left, box.right - a.x, a.y - box.bottom, box.top - a.y};
    t0 = 0.0;
    t1 = 1.0;
    for (int i = 0; i < 4; i++) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    return t0 <= t1;
}

Point along(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// A line of the view's width, as parallel one-pixel lines across its direction, cut to
// the view's box.
void line(SDL_Renderer* r, const View& v, Point a, Point b) {
    double t0, t1;
    if (!clipSegment(v.clip, a, b, t0, t1)) return;
    const SDL_FPoint p = v.toPixels(along(a, b, t0)), q = v.toPixels(along(a, b, t1));
    if (v.lineWidth <= 1.0f) {
        SDL_RenderDrawLineF(r, p.x, p.y, q.x, q.y);
        return;
    }
    const double dx = q.x - p.x, dy = q.y - p.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    const double nx = length > 0 ? -dy / length : 1.0, ny = length > 0 ? dx / length : 0.0;
    const int steps = static_cast<int>(v.lineWidth);
    for (int i = 0; i < steps; i++) {
        const double o = i - (steps - 1) / 2.0;
        const float ox = static_cast<float>(nx * o), oy = static_cast<float>(ny * o);
        SDL_RenderDrawLineF(r, p.x + ox, p.y + oy, q.x + ox, q.y + oy);
    }
}

void polygon(SDL_Renderer* r, const View& v, const Point* points, int count) {
    for (int i = 0; i < count; i++) line(r, v, points[i], points[(i + 1) % count]);
}

// Fills only inside the view's box; the outline drawn over it shows the rest.
void fillTriangle(SDL_Renderer* r, const View& v, Colour c, Point a, Point b, Point d) {
    SDL_Vertex vertices[3];
    const Point corners[3] = {a, b, d};
    if (!v.clip.holds(a) || !v.clip.holds(b) || !v.clip.holds(d)) return;
    for (int i = 0; i < 3; i++) {
        vertices[i].position = v.toPixels(corners[i]);
        vertices[i].color = {c.r, c.g, c.b, 255};
        vertices[i].tex_coord = {0.0f, 0.0f};
    }
    SDL_RenderGeometry(r, nullptr, vertices, 3, nullptr, 0);
}

void fillSquare(SDL_Renderer* r, const View& v, Point centre, double half) {
    if (!v.clip.holds(centre)) return;
    const SDL_FPoint a = v.toPixels({centre.x - half, centre.y + half});
    const SDL_FPoint b = v.toPixels({centre.x + half, centre.y - half});
    const SDL_FRect rect{a.x, a.y, std::max(1.0f, b.x - a.x), std::max(1.0f, b.y - a.y)};
    SDL_RenderFillRectF(r, &rect);
}

void arrow(SDL_Renderer* r, const View& v, Point from, Point to) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length < 0.5) return;
    line(r, v, from, to);
    const double head = std::min(6.0, length / 2.5);
    const double angle = std::atan2(dy, dx);
    for (const double side : {PI - 0.45, -(PI - 0.45)})
        line(r, v, to, {to.x + head * std::cos(angle + side), to.y + head * std::sin(angle + side)});
}

void velocityArrow(SDL_Renderer* r, const View& v, Point from, double vx, double vy) {
    if (!moderate(vx) || !moderate(vy)) return;
    arrow(r, v, from, {from.x + vx * VELOCITY_ARROW_FRAMES, from.y + vy * VELOCITY_ARROW_FRAMES});
}

// Dashes counted from `a`, drawn only along the part inside the view's box: however long
// the line, no more dashes than fit across the box.
void dashedLine(SDL_Renderer* r, const View& v, Point a, Point b) {
    constexpr double DASH = 8.0, PERIOD = 14.0;
    double t0, t1;
    if (!clipSegment(v.clip, a, b, t0, t1)) return;
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const Point from = along(a, b, t0), to = along(a, b, t1);
    const double visible = (t1 - t0) * length;
    if (!(visible > 0.0)) return;
    for (double s = -std::fmod(t0 * length, PERIOD); s < visible; s += PERIOD)
        line(r, v, along(from, to, std::max(s, 0.0) / visible),
             along(from, to, std::min(s + DASH, visible) / visible));
}

// Radius multiplier of a size's scale factor: 0..7 enlarge by 2^sf, 8..15 shrink by
// 2^(16 - sf), so 15 is half and 14 a quarter. Odd values are held to a drawable range.
double sizeFactor(int sf) {
    const int exponent = (sf & 15) < 8 ? (sf & 15) : (sf & 15) - 16;
    return std::ldexp(1.0, std::clamp(exponent, -4, 1));
}

void octagon(SDL_Renderer* r, const View& v, Point c, double radius) {
    Point p[8];
    for (int i = 0; i < 8; i++)
        p[i] = {c.x + radius * std::cos(PI / 8 + i * PI / 4), c.y + radius * std::sin(PI / 8 + i * PI / 4)};
    polygon(r, v, p, 8);
}

// --- The marks, each drawn around a point; the legend draws them small ---------------

void rockMark(SDL_Renderer* r, const View& v, Point c, double radius, int type) {
    const double* shape = ASTEROID_SHAPES[(static_cast<unsigned>(type) + 3u) % 4u];
    Point p[10];
    for (int i = 0; i < 10; i++)
        p[i] = {c.x + radius * shape[i] * std::cos(i * PI / 5), c.y + radius * shape[i] * std::sin(i * PI / 5)};
    polygon(r, v, p, 10);
}

// Corner brackets around a point.
void bracketMark(SDL_Renderer* r, const View& v, Point c, double half) {
    const double k = half / 2.5;
    for (const double sx : {-1.0, 1.0})
        for (const double sy : {-1.0, 1.0}) {
            const Point corner{c.x + sx * half, c.y + sy * half};
            line(r, v, corner, {corner.x - sx * k, corner.y});
            line(r, v, corner, {corner.x, corner.y - sy * k});
        }
}

void crossMark(SDL_Renderer* r, const View& v, Point c, double half) {
    line(r, v, {c.x - half, c.y - half}, {c.x + half, c.y + half});
    line(r, v, {c.x - half, c.y + half}, {c.x + half, c.y - half});
}

void squareMark(SDL_Renderer* r, const View& v, Point c, double half) {
    const Point p[4] = {
        {c.x - half, c.y - half}, {c.x + half, c.y - half}, {c.x + half, c.y + half}, {c.x - half, c.y + half}};
    polygon(r, v, p, 4);
}

void shipOutline(Point c, double headingDegrees, double scale, Point out[3]) {
    const double a = headingDegrees * PI / 180.0;
    const double ca = std::cos(a), sa = std::sin(a);
    const Point local[3] = {{14 * scale, 0}, {-10 * scale, 8 * scale}, {-10 * scale, -8 * scale}};
    for (int i = 0; i < 3; i++)
        out[i] = {c.x + local[i].x * ca - local[i].y * sa, c.y + local[i].x * sa + local[i].y * ca};
}

void shipMark(SDL_Renderer* r, const View& v, Point c, double headingDegrees, double scale) {
    Point p[3];
    shipOutline(c, headingDegrees, scale, p);
    fillTriangle(r, v, SHIP, p[0], p[1], p[2]);
    polygon(r, v, p, 3);
}

// The true ship: its outline, and a heading line longer than the belief's direction
// arrow, so that its end shows past it.
void trueShipMark(SDL_Renderer* r, const View& v, Point c, double headingDegrees, double scale) {
    Point p[3];
    shipOutline(c, headingDegrees, scale, p);
    polygon(r, v, p, 3);
    const double a = headingDegrees * PI / 180.0, length = TRUE_HEADING_LENGTH * scale;
    line(r, v, c, {c.x + length * std::cos(a), c.y + length * std::sin(a)});
}

void saucerMark(SDL_Renderer* r, const View& v, Point c, double s) {
    const Point body[6] = {{c.x - 20 * s, c.y}, {c.x - 8 * s, c.y + 6 * s}, {c.x + 8 * s, c.y + 6 * s},
                           {c.x + 20 * s, c.y}, {c.x + 8 * s, c.y - 6 * s}, {c.x - 8 * s, c.y - 6 * s}};
    polygon(r, v, body, 6);
    line(r, v, body[0], body[3]);
    const Point dome[4] = {body[1], {c.x - 4 * s, c.y + 12 * s}, {c.x + 4 * s, c.y + 12 * s}, body[2]};
    for (int i = 0; i < 3; i++) line(r, v, dome[i], dome[i + 1]);
}

void trueSaucerMark(SDL_Renderer* r, const View& v, Point c, double s) {
    const Point p[4] = {{c.x - 22 * s, c.y - 8 * s},
                        {c.x + 22 * s, c.y - 8 * s},
                        {c.x + 22 * s, c.y + 14 * s},
                        {c.x - 22 * s, c.y + 14 * s}};
    polygon(r, v, p, 4);
}

double saucerScale(int sf) { return sf == SF_SMALLEST ? 0.5 : 1.0; }

double wrapped(double d, double period) {
    d = std::fmod(d, period);
    if (d > period / 2) d -= period;
    if (d < -period / 2) d += period;
    return d;
}

void drawTruth(SDL_Renderer* r, const View& v, const TruthFrame& t) {
    setColour(r, TRUTH);
    for (const TruthObject& a : t.asteroids) {
        octagon(r, v, {a.x, a.y}, LARGE_ASTEROID_RADIUS * sizeFactor(a.sf) * 0.9);
        velocityArrow(r, v, {a.x, a.y}, a.vx, a.vy);
    }
    for (const TruthObject& d : t.debris) crossMark(r, v, {d.x, d.y}, 4.0);
    for (const TruthObject& s : t.shots) squareMark(r, v, {s.x, s.y}, SHOT_HALF_SIZE + 2.0);
    if (t.hasShip) trueShipMark(r, v, {t.shipX, t.shipY}, t.shipHeading, 1.0);
    if (t.hasUfo) {
        trueSaucerMark(r, v, {t.ufo.x, t.ufo.y}, saucerScale(t.ufo.sf));
        velocityArrow(r, v, {t.ufo.x, t.ufo.y}, t.ufo.vx, t.ufo.vy);
    }
}

void drawBelief(SDL_Renderer* r, const View& v, const LogFrame& f) {
    for (const LogAsteroid& a : f.asteroids) {
        setColour(r, ASTEROID);
        rockMark(r, v, {double(a.x), double(a.y)}, LARGE_ASTEROID_RADIUS * sizeFactor(a.sf), a.type);
        setColour(r, VELOCITY);
        velocityArrow(r, v, {double(a.x), double(a.y)}, a.vx, a.vy);
    }

    if (f.hasUfo) {
        setColour(r, UFO);
        saucerMark(r, v, {double(f.ufo.x), double(f.ufo.y)}, saucerScale(f.ufo.sf));
        setColour(r, VELOCITY);
        velocityArrow(r, v, {double(f.ufo.x), double(f.ufo.y)}, f.ufo.vx, f.ufo.vy);
    }

    setColour(r, SHOT);
    for (const LogShot& s : f.shots) fillSquare(r, v, {double(s.x), double(s.y)}, SHOT_HALF_SIZE);

    const FrameAim aim = aimOf(f);
    if (aim.target != TargetKind::None) {
        setColour(r, AIM);
        dashedLine(r, v, {double(f.ship.x), double(f.ship.y)}, {aim.hitX, aim.hitY});
        octagon(r, v, {aim.hitX, aim.hitY}, INTERCEPT_RADIUS);
        setColour(r, TARGET);
        bracketMark(r, v, {aim.targetX, aim.targetY}, TARGET_MARK_HALF);
    }

    if (f.hasShip) {
        const Point c{double(f.ship.x), double(f.ship.y)};
        setColour(r, SHIP);
        shipMark(r, v, c, f.ship.heading, 1.0);
        const double length = std::sqrt(double(f.ship.dx) * f.ship.dx + double(f.ship.dy) * f.ship.dy);
        if (length > 0.0) {
            setColour(r, SHIP_DIRECTION);
            arrow(r, v, c,
                  {c.x + f.ship.dx * DIRECTION_LENGTH / length, c.y + f.ship.dy * DIRECTION_LENGTH / length});
        }
    }
}

struct PanelPen {
    SDL_Renderer* r;
    const View& v;
    double x, y;

    void text(const std::string& s, double height = TEXT_HEIGHT, double spacing = LINE_SPACING) {
        drawText(r, static_cast<float>(v.left + x * v.scale), static_cast<float>(v.top + y * v.scale),
                 static_cast<float>(height * v.scale), s);
        y += spacing;
    }
};

template <typename... Values>
std::string format(const char* fmt, Values... values) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, fmt, values...);
    return buffer;
}

// One mark of the legend: drawn small around `c` by `draw`, named by `label`.
struct LegendEntry {
    const char* label;
    Colour colour;
    void (*draw)(SDL_Renderer*, const View&, Point c);
};

constexpr LegendEntry BELIEF_LEGEND[] = {
    {"ROCK", ASTEROID, [](SDL_Renderer* r, const View& v, Point c) { rockMark(r, v, c, 6.0, 1); }},
    {"VELOCITY", VELOCITY,
     [](SDL_Renderer* r, const View& v, Point c) { arrow(r, v, {c.x - 8, c.y}, {c.x + 8, c.y}); }},
    {"SHOT", SHOT, [](SDL_Renderer* r, const View& v, Point c) { fillSquare(r, v, c, SHOT_HALF_SIZE); }},
    {"SAUCER", UFO, [](SDL_Renderer* r, const View& v, Point c) { saucerMark(r, v, {c.x, c.y - 2}, 0.45); }},
    {"SHIP", SHIP, [](SDL_Renderer* r, const View& v, Point c) { shipMark(r, v, c, 0.0, 0.6); }},
    {"SCREEN DIR", SHIP_DIRECTION,
     [](SDL_Renderer* r, const View& v, Point c) { arrow(r, v, {c.x - 8, c.y}, {c.x + 8, c.y}); }},
    {"AIM", AIM, [](SDL_Renderer* r, const View& v, Point c) { dashedLine(r, v, {c.x - 9, c.y}, {c.x + 9, c.y}); }},
    {"INTERCEPT", AIM, [](SDL_Renderer* r, const View& v, Point c) { octagon(r, v, c, INTERCEPT_RADIUS); }},
    {"TARGET", TARGET, [](SDL_Renderer* r, const View& v, Point c) { bracketMark(r, v, c, 6.0); }},
};

constexpr LegendEntry TRUTH_LEGEND[] = {
    {"ROCK", TRUTH, [](SDL_Renderer* r, const View& v, Point c) { octagon(r, v, c, 6.0); }},
    {"EXPLODING", TRUTH, [](SDL_Renderer* r, const View& v, Point c) { crossMark(r, v, c, 4.0); }},
    {"SHOT", TRUTH, [](SDL_Renderer* r, const View& v, Point c) { squareMark(r, v, c, SHOT_HALF_SIZE + 2.0); }},
    {"SAUCER", TRUTH, [](SDL_Renderer* r, const View& v, Point c) { trueSaucerMark(r, v, {c.x, c.y - 2}, 0.4); }},
    {"SHIP", TRUTH, [](SDL_Renderer* r, const View& v, Point c) { trueShipMark(r, v, {c.x - 7, c.y}, 0.0, 0.3); }},
};

template <size_t N>
constexpr double legendRows(const LegendEntry (&)[N]) {
    return static_cast<double>((N + 1) / 2);
}

// A caption and its entries in two columns, from panel row `y` (units from the top) on.
template <size_t N>
void drawLegend(SDL_Renderer* r, const View& panel, double y, const char* caption, Colour colour,
                const LegendEntry (&entries)[N]) {
    const double left = FIELD_WIDTH + 14.0;
    setColour(r, colour);
    PanelPen{r, panel, left, y}.text(caption, HELP_TEXT_HEIGHT);
    for (size_t i = 0; i < N; i++) {
        const double x = left + static_cast<double>(i % 2) * 118.0;
        const double top = y + LEGEND_ROW * static_cast<double>(1 + i / 2);
        setColour(r, entries[i].colour);
        // The marks are drawn in the field's units: y up from the field's top row.
        entries[i].draw(r, panel, {x + 10.0, FIELD_TOP_Y - (top + 5.0)});
        PanelPen{r, panel, x + 24.0, top}.text(entries[i].label, HELP_TEXT_HEIGHT);
    }
}

// The figures of the frame: positions in screen units, angles in degrees, times in frames.
void drawFigures(SDL_Renderer* r, PanelPen& pen, const LogFrame& f, const TruthFrame* truth) {
    auto figure = [&](const std::string& s) { pen.text(s, FIGURE_HEIGHT, FIGURE_SPACING); };
    figure(format("AST %zu  SHOTS %zu", f.asteroids.size(), f.shots.size()));
    if (f.hasShip) {
        figure(format("SHIP %d %d UNITS", f.ship.x, f.ship.y));
        figure(format("HEADING %.1f DEG", f.ship.heading));
        if (f.ship.dx != 0 || f.ship.dy != 0) {
            const double screen = std::atan2(double(f.ship.dy), double(f.ship.dx)) * 180.0 / PI;
            figure(format("SCREEN DIR %.1f DEG", screen));
            figure(format("DIR ERROR %.1f DEG", wrapped(screen - f.ship.heading, 360.0)));
        }
    } else {
        figure("NO SHIP");
    }
    if (truth && truth->hasShip) {
        setColour(r, TRUTH);
        figure(format("TRUE HEADING %.1f DEG", truth->shipHeading));
        if (f.hasShip)
            figure(format("BELIEF ERROR %.1f DEG", wrapped(double(f.ship.heading) - truth->shipHeading, 360.0)));
        setColour(r, PANEL_TEXT);
    }
    if (f.hasUfo) figure(format("SAUCER %d %d UNITS", f.ufo.x, f.ufo.y));
    // Only an aim of this frame: a decision that chose nothing repeats an older one.
    const FrameAim aim = aimOf(f);
    if (aim.target == TargetKind::None) {
        if (f.hasDecision) figure("TARGET NONE");
        return;
    }
    figure(aim.target == TargetKind::Saucer ? "TARGET SAUCER" : "TARGET ROCK");
    figure(format("  AT %.0f %.0f UNITS", aim.targetX, aim.targetY));
    figure(format("ANGLEDELTA %.2f DEG", f.decision.angleDelta));
    figure(format("HITTIME %.2f FRAMES", f.decision.hitTime));
}

void drawPanel(SDL_Renderer* r, const View& v, const LogFrame* f, const TruthFrame* truth, const PanelInfo& info) {
    PanelPen pen{r, v, FIELD_WIDTH + 14.0, 14.0};
    if (!info.alert.empty()) {
        setColour(r, PANEL_ALERT);
        pen.text(info.alert);
    }
    setColour(r, PANEL_TEXT);
    for (const std::string& s : info.status) pen.text(s);
    pen.y += 6;
    if (f)
        drawFigures(r, pen, *f, truth);
    else
        pen.text("NO FRAME YET");
    if (truth) {
        setColour(r, TRUTH);
        pen.text(format("SCORE %ld SHIPS %ld", truth->score, truth->ships), FIGURE_HEIGHT, FIGURE_SPACING);
        setColour(r, PANEL_TEXT);
    }
    const size_t dropped = (f ? f->dropped : 0) + (truth ? truth->dropped : 0);
    if (dropped > 0) {
        setColour(r, PANEL_ALERT);
        pen.text(format("DROPPED %zu LINES", dropped), FIGURE_HEIGHT, FIGURE_SPACING);
        setColour(r, PANEL_TEXT);
    }
    pen.y += 6;
    pen.text("LATENCY EVENTS");
    setColour(r, PANEL_ALERT);
    const size_t first = info.events.size() > PANEL_EVENTS ? info.events.size() - PANEL_EVENTS : 0;
    if (info.events.empty()) {
        setColour(r, PANEL_TEXT);
        pen.text("NONE");
    }
    for (size_t i = first; i < info.events.size(); i++) pen.text(info.events[i], 12.0, 18.0);

    // Legend and help from the bottom up.
    double y = LAYOUT_HEIGHT - 12.0 - HELP_TEXT_HEIGHT - 16.0 * static_cast<double>(info.help.size());
    setColour(r, PANEL_TEXT);
    PanelPen help{r, v, FIELD_WIDTH + 14.0, y + 16.0};
    for (const std::string& s : info.help) help.text(s, HELP_TEXT_HEIGHT, 16.0);
    if (info.progress >= 0.0) {
        y -= 14.0;
        const double w = PANEL_WIDTH - 28.0;
        const SDL_FRect outline{static_cast<float>(v.left + (FIELD_WIDTH + 14.0) * v.scale),
                                static_cast<float>(v.top + y * v.scale), static_cast<float>(w * v.scale),
                                static_cast<float>(8 * v.scale)};
        SDL_RenderDrawRectF(r, &outline);
        SDL_FRect filled = outline;
        filled.w = static_cast<float>(std::clamp(info.progress, 0.0, 1.0) * w * v.scale);
        SDL_RenderFillRectF(r, &filled);
    }
    View panel = v;
    panel.clip = {FIELD_WIDTH, FIELD_TOP_Y - LAYOUT_HEIGHT, LAYOUT_WIDTH, FIELD_TOP_Y};
    if (truth) {
        y -= LEGEND_ROW * (1.0 + legendRows(TRUTH_LEGEND)) + 4.0;
        drawLegend(r, panel, y, "TRUE STATE", TRUTH, TRUTH_LEGEND);
    }
    y -= LEGEND_ROW * (1.0 + legendRows(BELIEF_LEGEND)) + 4.0;
    drawLegend(r, panel, y, "BELIEF", PANEL_TEXT, BELIEF_LEGEND);
}

}  // namespace

void drawScene(SDL_Renderer* renderer, int width, int height, const LogFrame* frame, const TruthFrame* truth,
               const PanelInfo& panel) {
    const View v = makeView(width, height);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    setColour(renderer, BACKGROUND);
    SDL_RenderClear(renderer);

    const SDL_Rect field{static_cast<int>(v.left), static_cast<int>(v.top),
                         static_cast<int>(std::lround(FIELD_WIDTH * v.scale)),
                         static_cast<int>(std::lround(FIELD_HEIGHT * v.scale))};
    SDL_RenderSetClipRect(renderer, &field);
    if (truth) drawTruth(renderer, v, *truth);
    if (frame) drawBelief(renderer, v, *frame);
    SDL_RenderSetClipRect(renderer, nullptr);
    setColour(renderer, FIELD_BORDER);
    const SDL_Rect border{field.x, field.y, field.w + 1, field.h};
    SDL_RenderDrawRect(renderer, &border);

    drawPanel(renderer, v, frame, truth, panel);
}

FrameAim aimOf(const LogFrame& f) {
    FrameAim aim;
    if (!f.hasDecision || !f.hasShip) return aim;
    const LogDecision& d = f.decision;
    if (d.shipX != f.ship.x || d.shipY != f.ship.y || !moderate(d.aimX) || !moderate(d.aimY) ||
        !(d.hitTime > 0.0 && d.hitTime < MAX_DRAWN_HIT_TIME))
        return aim;
    const double hitX = d.shipX + d.aimX * d.hitTime, hitY = d.shipY + d.aimY * d.hitTime;
    // The bot aims across the field's edges: its intercept and the target's path may lie
    // whole fields apart.
    auto meets = [&](double x, double y, double vx, double vy) {
        return std::hypot(wrapped(x + vx * d.hitTime - hitX, FIELD_WIDTH),
                          wrapped(y + vy * d.hitTime - hitY, FIELD_HEIGHT)) < AIM_SLACK;
    };
    auto chosen = [&](TargetKind kind, double x, double y) {
        aim = {kind, x, y, hitX, hitY};
        return aim;
    };
    if (f.hasUfo && meets(f.ufo.x, f.ufo.y, f.ufo.vx, f.ufo.vy))
        return chosen(TargetKind::Saucer, f.ufo.x, f.ufo.y);
    for (const LogAsteroid& a : f.asteroids)
        if (a.x == d.targetX && a.y == d.targetY && meets(a.x, a.y, a.vx, a.vy))
            return chosen(TargetKind::Rock, a.x, a.y);
    return aim;
}

// render.cpp: the play field, the belief drawn over it, the truth overlay and the panel.
#include "render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "stroke_font.h"

namespace {

constexpr double PI = 3.141592653589793;
constexpr double LARGE_ASTEROID_RADIUS = 32.0;  // screen units at scale factor 0
constexpr double VELOCITY_ARROW_FRAMES = 12.0;  // an arrow shows this many frames of travel
constexpr double DIRECTION_LENGTH = 34.0;       // the screen direction vector's drawn length
constexpr double TRUE_HEADING_LENGTH = 46.0;
constexpr double SHOT_HALF_SIZE = 2.5;
constexpr double TARGET_MARK_HALF = 16.0;
constexpr double INTERCEPT_RADIUS = 5.0;
constexpr double MAX_DRAWN_HIT_TIME = 2000.0;  // beyond this an intercept is not drawn
constexpr double UFO_TARGET_SLACK = 3.0;       // units between the UFO's path and the intercept
constexpr double COORDINATE_LIMIT = 100000.0;  // keeps absurd log values out of the line code
constexpr double TEXT_HEIGHT = 14.0;
constexpr double LINE_SPACING = 21.0;
constexpr double HELP_TEXT_HEIGHT = 10.0;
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
    v.scale = std::min(static_cast<double>(width) / LAYOUT_WIDTH,
                       static_cast<double>(height) / LAYOUT_HEIGHT);
    v.left = std::floor((width - LAYOUT_WIDTH * v.scale) / 2.0);
    v.top = std::floor((height - LAYOUT_HEIGHT * v.scale) / 2.0);
    v.lineWidth = static_cast<float>(std::max(1.0, std::round(v.scale)));
    v.clip = FIELD_BOX;
    return v;
}

bool finite(double v) { return std::isfinite(v) && std::fabs(v) < COORDINATE_LIMIT; }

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
        if (p[i] < 0.0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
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
    if (!finite(vx) || !finite(vy)) return;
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
        line(r, v, along(from, to, std::max(s, 0.0) / visible), along(from, to, std::min(s + DASH, visible) / visible));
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

// Corner brackets around a point.
void targetMark(SDL_Renderer* r, const View& v, Point c) {
    const double h = TARGET_MARK_HALF, k = TARGET_MARK_HALF / 2.5;
    for (const double sx : {-1.0, 1.0})
        for (const double sy : {-1.0, 1.0}) {
            const Point corner{c.x + sx * h, c.y + sy * h};
            line(r, v, corner, {corner.x - sx * k, corner.y});
            line(r, v, corner, {corner.x, corner.y - sy * k});
        }
}

void shipOutline(Point c, double headingDegrees, Point out[3]) {
    const double a = headingDegrees * PI / 180.0;
    const double ca = std::cos(a), sa = std::sin(a);
    const Point local[3] = {{14, 0}, {-10, 8}, {-10, -8}};
    for (int i = 0; i < 3; i++)
        out[i] = {c.x + local[i].x * ca - local[i].y * sa, c.y + local[i].x * sa + local[i].y * ca};
}

void ufoOutline(SDL_Renderer* r, const View& v, Point c, int sf) {
    const double s = sf == 14 ? 0.5 : 1.0;
    const Point body[6] = {{c.x - 20 * s, c.y},     {c.x - 8 * s, c.y + 6 * s}, {c.x + 8 * s, c.y + 6 * s},
                           {c.x + 20 * s, c.y},     {c.x + 8 * s, c.y - 6 * s}, {c.x - 8 * s, c.y - 6 * s}};
    polygon(r, v, body, 6);
    line(r, v, body[0], body[3]);
    const Point dome[4] = {body[1], {c.x - 4 * s, c.y + 12 * s}, {c.x + 4 * s, c.y + 12 * s}, body[2]};
    for (int i = 0; i < 3; i++) line(r, v, dome[i], dome[i + 1]);
}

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
    for (const TruthObject& d : t.debris) {
        line(r, v, {d.x - 4, d.y - 4}, {d.x + 4, d.y + 4});
        line(r, v, {d.x - 4, d.y + 4}, {d.x + 4, d.y - 4});
    }
    for (const TruthObject& s : t.shots) {
        const double h = SHOT_HALF_SIZE + 2.0;
        const Point p[4] = {{s.x - h, s.y - h}, {s.x + h, s.y - h}, {s.x + h, s.y + h}, {s.x - h, s.y + h}};
        polygon(r, v, p, 4);
    }
    if (t.hasShip) {
        Point p[3];
        shipOutline({t.shipX, t.shipY}, t.shipHeading, p);
        polygon(r, v, p, 3);
        // Longer than the belief's direction arrow, so that its end shows past it.
        const double a = t.shipHeading * PI / 180.0;
        line(r, v, {t.shipX, t.shipY}, {t.shipX + TRUE_HEADING_LENGTH * std::cos(a), t.shipY + TRUE_HEADING_LENGTH * std::sin(a)});
    }
    if (t.hasUfo) {
        const double s = t.ufo.sf == 14 ? 0.5 : 1.0;
        const Point p[4] = {{t.ufo.x - 22 * s, t.ufo.y - 8 * s}, {t.ufo.x + 22 * s, t.ufo.y - 8 * s},
                            {t.ufo.x + 22 * s, t.ufo.y + 14 * s}, {t.ufo.x - 22 * s, t.ufo.y + 14 * s}};
        polygon(r, v, p, 4);
        velocityArrow(r, v, {t.ufo.x, t.ufo.y}, t.ufo.vx, t.ufo.vy);
    }
}

void drawBelief(SDL_Renderer* r, const View& v, const LogFrame& f) {
    for (const LogAsteroid& a : f.asteroids) {
        const double radius = LARGE_ASTEROID_RADIUS * sizeFactor(a.sf);
        const double* shape = ASTEROID_SHAPES[(static_cast<unsigned>(a.type) + 3u) % 4u];
        Point p[10];
        for (int i = 0; i < 10; i++)
            p[i] = {a.x + radius * shape[i] * std::cos(i * PI / 5), a.y + radius * shape[i] * std::sin(i * PI / 5)};
        setColour(r, ASTEROID);
        polygon(r, v, p, 10);
        setColour(r, VELOCITY);
        velocityArrow(r, v, {double(a.x), double(a.y)}, a.vx, a.vy);
    }

    if (f.hasUfo) {
        setColour(r, UFO);
        ufoOutline(r, v, {double(f.ufo.x), double(f.ufo.y)}, f.ufo.sf);
        setColour(r, VELOCITY);
        velocityArrow(r, v, {double(f.ufo.x), double(f.ufo.y)}, f.ufo.vx, f.ufo.vy);
    }

    setColour(r, SHOT);
    for (const LogShot& s : f.shots) fillSquare(r, v, {double(s.x), double(s.y)}, SHOT_HALF_SIZE);

    if (f.hasDecision && f.hasShip) {
        const LogDecision& d = f.decision;
        const Point from{double(d.shipX), double(d.shipY)};
        const bool drawable = finite(d.aimX) && finite(d.aimY) && std::isfinite(d.hitTime) &&
                              d.hitTime > 0.0 && d.hitTime < MAX_DRAWN_HIT_TIME;
        Point target{double(d.targetX), double(d.targetY)};
        if (drawable) {
            const Point hit{from.x + d.aimX * d.hitTime, from.y + d.aimY * d.hitTime};
            setColour(r, AIM);
            dashedLine(r, v, from, hit);
            octagon(r, v, hit, INTERCEPT_RADIUS);
            // The log keeps the last asteroid's position when the saucer is chosen: the
            // saucer is the target when its own path leads to the intercept point.
            if (f.hasUfo) {
                const double ex = wrapped(f.ufo.x + f.ufo.vx * d.hitTime - hit.x, FIELD_WIDTH);
                const double ey = wrapped(f.ufo.y + f.ufo.vy * d.hitTime - hit.y, FIELD_HEIGHT);
                if (std::sqrt(ex * ex + ey * ey) < UFO_TARGET_SLACK) target = {double(f.ufo.x), double(f.ufo.y)};
            }
        }
        setColour(r, TARGET);
        targetMark(r, v, target);
    }

    if (f.hasShip) {
        const Point c{double(f.ship.x), double(f.ship.y)};
        Point p[3];
        shipOutline(c, f.ship.heading, p);
        fillTriangle(r, v, SHIP, p[0], p[1], p[2]);
        setColour(r, SHIP);
        polygon(r, v, p, 3);
        const double length = std::sqrt(double(f.ship.dx) * f.ship.dx + double(f.ship.dy) * f.ship.dy);
        if (length > 0.0) {
            setColour(r, SHIP_DIRECTION);
            arrow(r, v, c, {c.x + f.ship.dx * DIRECTION_LENGTH / length, c.y + f.ship.dy * DIRECTION_LENGTH / length});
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

void legendEntry(SDL_Renderer* r, const View& v, double x, double y, Colour c, const char* label) {
    setColour(r, c);
    const SDL_FRect swatch{static_cast<float>(v.left + x * v.scale), static_cast<float>(v.top + (y + 4) * v.scale),
                           static_cast<float>(14 * v.scale), static_cast<float>(6 * v.scale)};
    SDL_RenderFillRectF(r, &swatch);
    drawText(r, static_cast<float>(v.left + (x + 20) * v.scale), static_cast<float>(v.top + y * v.scale),
             static_cast<float>(11 * v.scale), label);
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
    if (!f) {
        pen.text("NO FRAME YET");
    } else {
        pen.text(format("AST %d  SHOTS %d", int(f->asteroids.size()), int(f->shots.size())));
        if (f->hasShip) {
            pen.text(format("SHIP %d %d", f->ship.x, f->ship.y));
            pen.text(format("HEADING %.1f", f->ship.heading));
            if (f->ship.dx != 0 || f->ship.dy != 0) {
                const double screen = std::atan2(double(f->ship.dy), double(f->ship.dx)) * 180.0 / PI;
                pen.text(format("SCREEN DIR %.1f", screen));
                pen.text(format("DIR ERROR %.1f", wrapped(screen - f->ship.heading, 360.0)));
            }
        } else {
            pen.text("NO SHIP");
        }
        if (truth && truth->hasShip) {
            setColour(r, TRUTH);
            pen.text(format("TRUE HEADING %.1f", truth->shipHeading));
            if (f->hasShip) pen.text(format("BELIEF ERROR %.1f", wrapped(double(f->ship.heading) - truth->shipHeading, 360.0)));
            setColour(r, PANEL_TEXT);
        }
        if (f->hasUfo) pen.text(format("UFO %d %d", f->ufo.x, f->ufo.y));
        if (f->hasDecision) {
            pen.text(format("ANGLEDELTA %.2f", f->decision.angleDelta));
            pen.text(format("HITTIME %.2f", f->decision.hitTime));
            pen.text(format("TARGET %d %d", f->decision.targetX, f->decision.targetY));
        }
    }
    if (truth) {
        setColour(r, TRUTH);
        pen.text(format("SCORE %ld SHIPS %ld", truth->score, truth->ships));
        setColour(r, PANEL_TEXT);
    }
    const size_t dropped = (f ? f->dropped : 0) + (truth ? truth->dropped : 0);
    if (dropped > 0) {
        setColour(r, PANEL_ALERT);
        pen.text(format("DROPPED %zu LINES", dropped));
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
    const Colour colours[] = {SHIP, SHIP_DIRECTION, VELOCITY, AIM, TARGET, TRUTH};
    const char* labels[] = {"HEADING", "SCREEN DIR", "VELOCITY", "AIM", "TARGET", "TRUTH"};
    const int entries = truth ? 6 : 5;
    y -= 18.0 * ((entries + 1) / 2) + 8.0;
    for (int i = 0; i < entries; i++)
        legendEntry(r, v, FIELD_WIDTH + 14.0 + (i % 2) * 118.0, y + 18.0 * (i / 2), colours[i], labels[i]);
}

}  // namespace

void drawScene(SDL_Renderer* renderer, int width, int height, const LogFrame* frame,
               const TruthFrame* truth, const PanelInfo& panel) {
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

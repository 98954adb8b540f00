// render.h: draws one frame of the bot's belief, and optionally the true state, with SDL.
//
// The same drawing serves the window and the offscreen snapshot. The layout is a play
// field of 1024 x 768 screen units (x 0..1023, y 128..895, y up) with a text panel to
// its right, together 1280 x 768 units, scaled uniformly to the target and centred.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "screen/units.h"
#include "viewer/log_reader.h"
#include "viewer/truth_reader.h"

constexpr int FIELD_TOP_Y = 895;  // screen y of the field's top row; the bottom is 128
constexpr int PANEL_WIDTH = 256;
constexpr int LAYOUT_WIDTH = FIELD_WIDTH + PANEL_WIDTH;
constexpr int LAYOUT_HEIGHT = FIELD_HEIGHT;

// Colours, chosen to stay apart on the dark background and from one another.
struct Colour {
    Uint8 r, g, b;
};
constexpr Colour BACKGROUND = {6, 8, 18};
constexpr Colour FIELD_BORDER = {50, 56, 80};
constexpr Colour ASTEROID = {215, 215, 225};
constexpr Colour VELOCITY = {70, 170, 255};
constexpr Colour SHOT = {255, 235, 70};
constexpr Colour SHIP = {60, 235, 100};
constexpr Colour SHIP_DIRECTION = {255, 140, 30};
constexpr Colour UFO = {255, 80, 80};
constexpr Colour AIM = {255, 200, 80};
constexpr Colour TARGET = {255, 90, 220};
constexpr Colour TRUTH = {160, 110, 255};
constexpr Colour PANEL_TEXT = {200, 205, 220};
constexpr Colour PANEL_ALERT = {255, 120, 90};

// What the panel shows besides the frame's own values.
struct PanelInfo {
    std::string alert;                // above the status, in the alert colour
    std::vector<std::string> status;  // mode, position, speed
    std::vector<std::string> events;  // recent latency events, newest last
    std::vector<std::string> help;    // key help
    double progress = -1.0;           // position in a file 0..1; below 0: no bar
};

// What the frame's decision aimed at. The decision line is written whenever the aim ran,
// also when it chose nothing (between waves, or with every asteroid shot at already);
// its fields then repeat an older aim. An aim is this frame's when the target it names
// reaches the intercept point on its own path: the asteroid at the decision's target
// position, or the saucer, whose choice leaves that position as it was.
enum class TargetKind { None, Rock, Saucer };
struct FrameAim {
    TargetKind target = TargetKind::None;
    double targetX = 0, targetY = 0;  // where the target is in this frame
    double hitX = 0, hitY = 0;        // the intercept point as the ship sees it, not wrapped
};
FrameAim aimOf(const LogFrame& frame);

// Draws the whole picture into the renderer's target of `width` x `height` pixels.
// `frame` and `truth` may be null.
void drawScene(SDL_Renderer* renderer, int width, int height, const LogFrame* frame, const TruthFrame* truth,
               const PanelInfo& panel);

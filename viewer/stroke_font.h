// stroke_font.h: a small line-segment font for the viewer's text panel.
//
// Every glyph is a set of straight segments between points of a 3 x 3 grid, so text is
// drawn with the same line calls as the play field, scales with the window and needs no
// font file.
// Lower case is drawn as upper case; characters without a glyph leave a blank.
#pragma once

#include <SDL.h>

#include <string_view>

// Draws `text` with its top left corner at (x, y); `height` is the cell height in pixels.
// Returns the x just past the last character.
float drawText(SDL_Renderer* renderer, float x, float y, float height, std::string_view text);

// Width in pixels that drawText uses for `text` at `height`.
float textWidth(float height, std::string_view text);

// Rectangles of a window's pixels that wait for room on their way to the display.
//
// The pixels of a waiting rectangle are read from the window when it finally goes, so what the
// window draws meanwhile only joins the list: a part drawn several times while the display was
// behind goes once, with its last picture. The list stays short: a rectangle inside another
// adds nothing, and past kMostWaiting rectangles they all become their bounding box (a few
// pixels more to send instead of a list that grows with every paint).
//
// Threads: any; no state of its own.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <vector>

namespace platform::present {

constexpr size_t kMostWaiting = 16;

// Adds `more` to `waiting`.
void AddWaitingRects(std::vector<SDL_Rect>* waiting, const std::vector<SDL_Rect>& more);

// Cuts `rects` to a width x height picture (a window that shrank meanwhile), dropping the
// rectangles left empty.
void ClipWaitingRects(std::vector<SDL_Rect>* rects, int width, int height);

}  // namespace platform::present

// Text that was drawn cut short: a line whose ink reaches past what the target, the DC's clip or
// the rectangle it was drawn in can show, or a line shortened with an ellipsis. Layout checks
// install an observer while they paint a window, so that a label that does not fit its place
// is found whichever way it was drawn (DrawText, TextOut, ExtTextOut). UI thread only; no
// observer, no cost beyond one test.
#pragma once

#include <functional>
#include <string>

#include "platform/base/win_types.h"

namespace platform::gdi {

struct CutText {
  std::string text;  // the line as drawn, UTF-8 (with the ellipsis when shortened)
  RECT ink;          // the line's whole ink, target coordinates
  RECT shown;        // the part of the target the line could be drawn in
  bool ellipsized;   // shortened to fit its rectangle
  int target_width;  // the target's size: a window's surface or a memory bitmap
  int target_height;
};

using CutTextObserver = std::function<void(const CutText&)>;
// Installs `observer` (an empty function removes it).
void SetCutTextObserver(CutTextObserver observer);

}  // namespace platform::gdi

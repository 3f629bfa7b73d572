// Checks a shown window's layout the way a person would look at it: no two visible sibling
// controls overlap, no control lies outside its parent's client area, no label's text is wider
// than its control with its font, no list is hidden while it holds rows, and no text is drawn
// cut short (ellipsized or clipped sideways) when the window paints. Controls are named
// "<object type>#<control id>" (the window class when the control has no object), which is how
// the allowances name them. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/wnd/window.h"

namespace app_test {

// A designed exception to the checks, in windows of type `window` (or "*" for every window):
//   kOverlap: controls `first` and `second` ("*": any control) may overlap;
//   kOutside: control `first` may reach past its parent `second`'s client area;
//   kCut: a text that holds `first` may be drawn cut (a scrolling view's partly shown line).
struct LayoutAllowance {
  enum Kind { kOverlap, kOutside, kCut };
  const char* window;
  Kind kind;
  const char* first;
  const char* second;
  const char* why;
};

// The type of the window's object ("CWordBigGiftDlg"), or its class name without one.
std::string WindowTypeName(HWND hwnd);
// "<type>#<id>" for a control.
std::string ControlName(HWND hwnd);

// Repaints `top` whole and returns one line per fault found in it and every window below it.
std::vector<std::string> CheckWindowLayout(HWND top, const std::vector<LayoutAllowance>& allowed);

}  // namespace app_test

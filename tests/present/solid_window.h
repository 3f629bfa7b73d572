// A window procedure that fills the whole window with one colour, for tests that need a
// painted window on the display.
#pragma once

#include "platform/wnd/wnd.h"

namespace present_test {

// The colour the next paint fills with.
inline COLORREF g_solid_colour = RGB(200, 0, 0);

inline LRESULT SolidWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r{};
    GetClientRect(h, &r);
    HBRUSH brush = CreateSolidBrush(g_solid_colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

}  // namespace present_test

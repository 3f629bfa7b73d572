// The default non-client painting.
#include "platform/wnd/frame_paint.h"

#include "platform/gdi/gdi.h"
#include "platform/wnd/input.h"
#include "platform/wnd/paint.h"
#include "platform/wnd/system_metrics.h"
#include "platform/wnd/window_state.h"

namespace platform::wnd::internal {

void PaintDefaultFrame(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  const RECT whole{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  // The border: everything outside the client area.
  HRGN frame = CreateRectRgnIndirect(&whole);
  // The client rectangle is relative to the window's top left corner, as are the window DC's
  // coordinates, so both regions line up. Subtracting it keeps the fill off the client's pixels.
  HRGN client = CreateRectRgnIndirect(&w->client);
  CombineRgn(frame, frame, client, RGN_DIFF);
  HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  FillRgn(dc, frame, face);
  DeleteObject(face);
  DeleteObject(client);
  DeleteObject(frame);
  HBRUSH edge = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
  FrameRect(dc, &whole, edge);
  DeleteObject(edge);
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. Comparing the whole mask keeps a window
  // with just a border from getting a caption bar.
  if ((w->style & WS_CAPTION) == WS_CAPTION) {
    const bool active = GetActiveWindow() == hwnd;
    const int border = w->client.left;
    // The client's left inset serves as the border width. With a client area starting at (4, 24)
    // in a window 200 wide, the bar is 4,4 to 196,24 and the text runs from 10 to 192.
    RECT bar{border, border, whole.right - border, w->client.top};
    HBRUSH fill = CreateSolidBrush(
        GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    FillRect(dc, &bar, fill);
    DeleteObject(fill);
    HGDIOBJ old_font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    RECT text{bar.left + 6, bar.top, bar.right - 4, bar.bottom};
    DrawTextW(dc, w->text.GetString(), w->text.GetLength(), &text,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, old_font);
  }
  ReleaseDC(hwnd, dc);
}

}  // namespace platform::wnd::internal

/*
 * Registers window classes whose windows have room for one state pointer, and gives those controls
 * shared ways to message the parent, choose a font, measure text and turn scroll input into a row.
 * The functions keep no state between calls. The two scroll functions return raw rows, so a caller
 * must clamp the result to its own row count before using it.
 */
#include "platform/ctl/complex_util.h"

namespace platform::ctl::complex {

bool RegisterComplexClass(LPCWSTR name, WNDPROC proc, UINT style) {
  WNDCLASSEXW existing{};
  if (GetClassInfoExW(nullptr, name, &existing)) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  // CS_GLOBALCLASS lets modules other than the registering one create windows of the class.
  wc.style = style | CS_GLOBALCLASS;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = sizeof(void*);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  return RegisterClassExW(&wc) != 0;
}

LRESULT NotifyParent(HWND hwnd, UINT code, NMHDR* header) {
  HWND parent = GetParent(hwnd);
  if (!parent || !header) return 0;
  header->hwndFrom = hwnd;
  header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
  header->code = code;
  // The send is synchronous, so the header may live on the caller's stack.
  return SendMessageW(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

void CommandParent(HWND hwnd, UINT code) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), static_cast<int>(code)),
               reinterpret_cast<LPARAM>(hwnd));
}

HFONT ControlFont(HWND hwnd) {
  auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

SIZE MeasureText(HFONT font, const CString& text) {
  SIZE size{0, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return size;
  HGDIOBJ old = SelectObject(dc, font);
  if (!text.IsEmpty()) {
    GetTextExtentPoint32W(dc, text.GetString(), text.GetLength(), &size);
  } else {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    size.cy = tm.tmHeight;
  }
  // The caller's font must leave the DC before the DC is deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  return size;
}

int TopRowAfterScroll(int top, WPARAM request, int page_rows) {
  switch (LOWORD(request)) {
    case SB_LINEUP: return top - 1;
    case SB_LINEDOWN: return top + 1;
    case SB_PAGEUP: return top - page_rows;
    case SB_PAGEDOWN: return top + page_rows;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: return HIWORD(request);
    case SB_TOP: return 0;
    // Row 1048576 stands for a row past the end; the caller's clamp brings it back.
    case SB_BOTTOM: return 1 << 20;
    default: return top;
  }
}

int TopRowAfterWheel(int top, WPARAM wheel) {
  // A positive delta scrolls up: 120 gives top - 3, and -240 gives top + 6.
  return top - GET_WHEEL_DELTA_WPARAM(wheel) / WHEEL_DELTA * 3;
}

}  // namespace platform::ctl::complex

/*
 * Does the work the base controls share: class registration with room for one state pointer,
 * WM_COMMAND to the parent, colours and font for painting, and small style and geometry queries.
 * Colours and font are each asked for first and then replaced by a default, so painting code can
 * go on when nobody has set them.
 */
#include "platform/ctl/control_util.h"

namespace platform::ctl::internal {

bool RegisterControlClass(LPCWSTR name, WNDPROC proc, UINT style, HCURSOR cursor) {
  WNDCLASSEXW existing{};
  if (GetClassInfoExW(nullptr, name, &existing)) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = static_cast<int>(sizeof(LONG_PTR));
  wc.hCursor = cursor;
  wc.lpszClassName = name;
  return RegisterClassExW(&wc) != 0;
}

void NotifyParent(HWND control, UINT code) {
  HWND parent = GetParent(control);
  if (!parent) return;
  // The low word carries the control id and the high word the code: id 5 with code 2 arrives as
  // 0x00020005.
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), static_cast<int>(code)),
               reinterpret_cast<LPARAM>(control));
}

HBRUSH ParentColors(HWND control, HDC dc, UINT ctl_color_message) {
  HWND parent = GetParent(control);
  HBRUSH brush = nullptr;
  if (parent)
    brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, ctl_color_message,
                                                  reinterpret_cast<WPARAM>(dc),
                                                  reinterpret_cast<LPARAM>(control)));
  if (!brush)
    brush = reinterpret_cast<HBRUSH>(DefWindowProcW(control, ctl_color_message,
                                                    reinterpret_cast<WPARAM>(dc),
                                                    reinterpret_cast<LPARAM>(control)));
  return brush;
}

HGDIOBJ SelectControlFont(HWND control, HDC dc) {
  auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  // The caller selects the returned object back before it releases the DC.
  return SelectObject(dc, font);
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }

RECT ClientRect(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

bool PointInClient(HWND hwnd, LPARAM point) {
  RECT r = ClientRect(hwnd);
  const int x = GET_X_LPARAM(point), y = GET_Y_LPARAM(point);
  // Right and bottom are exclusive: in a client area 100 wide, x = 99 is inside and x = 100 is
  // outside.
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace platform::ctl::internal

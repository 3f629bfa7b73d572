/*
 * Drives a tooltip window through TTM_* messages. A tool is known by a window and id pair that
 * FillToolInfo builds, so adding, deleting and text calls must be given the same window and id to
 * reach the same tool.
 */
#include "platform/ctl/CToolTipCtrl.h"

// The popup starts with zero size at the origin.
BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
  platform::ctl::RegisterToolTipClass();
  return CWnd::CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | style, 0, 0, 0, 0,
                        parent ? parent->GetSafeHwnd() : nullptr, nullptr);
}

// Id 0 means the whole window: its parent goes in hwnd and its own handle in uId, flagged
// TTF_IDISHWND. Other ids are kept as given, under the window itself.
void CToolTipCtrl::FillToolInfo(TOOLINFOW& ti, CWnd* wnd, UINT_PTR id) {
  ti = TOOLINFOW{};
  ti.cbSize = sizeof(TOOLINFOW);
  HWND h = wnd ? wnd->GetSafeHwnd() : nullptr;
  if (id == 0) {
    ti.hwnd = ::GetParent(h);
    ti.uFlags = TTF_IDISHWND;
    ti.uId = reinterpret_cast<UINT_PTR>(h);
  } else {
    ti.hwnd = h;
    ti.uId = id;
  }
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCTSTR text, LPCRECT rect, UINT_PTR id) {
  if (!wnd) return FALSE;
  TOOLINFOW ti;
  // A rectangle tool needs a nonzero id, because 0 would select the whole-window form. One added
  // with id 0 becomes id 1 and must be named by 1 in later calls.
  FillToolInfo(ti, wnd, rect ? (id ? id : 1) : id);
  if (rect) {
    ti.hwnd = wnd->GetSafeHwnd();
    ti.uFlags &= ~TTF_IDISHWND;
    ti.rect = *rect;
  }
  // The cast only satisfies the field's type; the value may be the LPSTR_TEXTCALLBACKW marker
  // rather than a real string.
  ti.lpszText = const_cast<LPWSTR>(text);
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
}

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR id) {
  TOOLINFOW ti;
  FillToolInfo(ti, wnd, id);
  SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(LPCTSTR text, CWnd* wnd, UINT_PTR id) {
  TOOLINFOW ti;
  FillToolInfo(ti, wnd, id);
  ti.lpszText = const_cast<LPWSTR>(text);
  SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::GetText(CString& text, CWnd* wnd, UINT_PTR id) const {
  TOOLINFOW ti;
  FillToolInfo(ti, wnd, id);
  // Zeroed so that the result is an empty string if the control writes nothing.
  WCHAR buffer[1024] = {};
  ti.lpszText = buffer;
  ::SendMessageW(m_hWnd, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&ti));
  text = buffer;
}

int CToolTipCtrl::GetToolCount() const {
  return static_cast<int>(::SendMessageW(m_hWnd, TTM_GETTOOLCOUNT, 0, 0));
}
void CToolTipCtrl::RelayEvent(LPMSG msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
void CToolTipCtrl::Activate(BOOL activate) { SendMessage(TTM_ACTIVATE, activate, 0); }
void CToolTipCtrl::Update() { SendMessage(TTM_UPDATE, 0, 0); }
void CToolTipCtrl::Pop() { SendMessage(TTM_POP, 0, 0); }
int CToolTipCtrl::SetMaxTipWidth(int width) {
  return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, width));
}
// TTDT_AUTOMATIC lets the control derive its initial, autopop and reshow times from this one
// value. MAKELPARAM keeps just the low 16 bits.
void CToolTipCtrl::SetDelayTime(UINT delay) {
  SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, MAKELPARAM(static_cast<int>(delay), 0));
}
void CToolTipCtrl::SetDelayTime(DWORD which, int delay) {
  SendMessage(TTM_SETDELAYTIME, which, MAKELPARAM(delay, 0));
}
int CToolTipCtrl::GetDelayTime(DWORD which) const {
  return static_cast<int>(::SendMessageW(m_hWnd, TTM_GETDELAYTIME, which, 0));
}
void CToolTipCtrl::SetTipBkColor(COLORREF colour) { SendMessage(TTM_SETTIPBKCOLOR, colour, 0); }
void CToolTipCtrl::SetTipTextColor(COLORREF colour) { SendMessage(TTM_SETTIPTEXTCOLOR, colour, 0); }

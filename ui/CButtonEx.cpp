/*
 * Tracks hover and press for an owner-drawn button and repaints when they change. A mouse move
 * inside the client area turns hover on and starts a timer; LeaveCheck polls the cursor and, once
 * it is over another window, sends WM_MOUSELEAVE, where hover is switched off. GetDrawState does
 * not read these flags: it asks Windows for the enabled state, capture and cursor at the moment of
 * the call.
 */
#include "ui/CButtonEx.h"

namespace {
// The last mouse point any button relayed to its tooltip; shared by all buttons.
CPoint g_last_point(0, 0);
constexpr UINT_PTR kLeaveTimer = 1;
}  // namespace

BEGIN_MESSAGE_MAP(CButtonEx, CButton)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_MOUSEMOVE()
  ON_WM_ERASEBKGND()
  ON_WM_ENABLE()
  ON_WM_KILLFOCUS()
  ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
END_MESSAGE_MAP()

CButtonEx::CButtonEx() = default;
CButtonEx::~CButtonEx() = default;

void CButtonEx::PreSubclassWindow() {
  CButton::PreSubclassWindow();
  ModifyStyle(0, BS_OWNERDRAW);
}

void CButtonEx::RedrawButton() {
  if (m_hWnd) Invalidate(TRUE);
}

bool CButtonEx::CursorIsOverMe() const {
  POINT p{};
  ::GetCursorPos(&p);
  return ::WindowFromPoint(p) == m_hWnd;
}

int CButtonEx::GetDrawState() {
  // The order sets the priority: a disabled button reports 3 even under the cursor, and a held one
  // 2 rather than 1.
  if (!IsWindowEnabled()) return 3;
  // Held by the mouse: a button in a window one types in is pressed without the keyboard.
  if (::GetCapture() == m_hWnd && (::GetFocus() == m_hWnd || !::ClickTakesFocus(m_hWnd))) return 2;
  if (CursorIsOverMe()) return 1;
  return 0;
}

void CButtonEx::SetToolTipText(LPCTSTR text) {
  m_strToolTip = text ? text : u"";
  if (!m_ToolTip.GetSafeHwnd()) {
    if (m_ToolTip.Create(this, TTS_ALWAYSTIP)) m_ToolTip.AddTool(this, m_strToolTip);
  }
}

BOOL CButtonEx::PreTranslateMessage(MSG* msg) {
  if (m_ToolTip.GetSafeHwnd()) m_ToolTip.RelayEvent(msg);
  return CButton::PreTranslateMessage(msg);
}

void CButtonEx::OnLButtonDown(UINT, CPoint) {
  m_bHeld = 1;
  m_bHover = 1;
  RedrawButton();
  Default();
}

void CButtonEx::OnLButtonUp(UINT, CPoint) {
  if (m_bHeld) {
    m_bHeld = 0;
    m_bHover = CursorIsOverMe() ? 1 : 0;
    RedrawButton();
  }
  Default();
}

void CButtonEx::OnLButtonDblClk(UINT flags, CPoint point) {
  // Windows sends a double click in place of the second press, so a press is sent here to set the
  // held state.
  SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
  Default();
}

void CButtonEx::OnMouseMove(UINT flags, CPoint point) {
  // Windows also sends mouse moves when the pointer has not moved; those repeats are not relayed
  // to the tip.
  if (point != g_last_point) {
    if (m_ToolTip.GetSafeHwnd()) {
      m_ToolTip.Update();
      MSG m{m_hWnd, WM_MOUSEMOVE, flags, MAKELPARAM(point.x, point.y), 5, point};
      m_ToolTip.RelayEvent(&m);
    }
    g_last_point = point;
  }
  if (!m_bHover) {
    CRect client;
    GetClientRect(&client);
    if (client.PtInRect(point)) {
      m_bHover = 1;
      SetTimer(kLeaveTimer, 50, &CButtonEx::LeaveCheck);
      RedrawButton();
      if (m_ToolTip.GetSafeHwnd()) {
        if (m_strToolTip.IsEmpty()) {
          m_ToolTip.Activate(FALSE);
        } else if (!m_ToolTip.IsWindowVisible()) {
          m_ToolTip.Activate(TRUE);
          m_ToolTip.UpdateTipText(m_strToolTip, this);
        }
      }
    }
  }
  Default();
}

// A timer callback gets only the window handle, so the message is what leads back to the button
// object. The timer is stopped first, and the next entry starts a new one.
void CButtonEx::LeaveCheck(HWND hwnd, UINT, UINT_PTR, DWORD) {
  POINT p{};
  ::GetCursorPos(&p);
  if (::WindowFromPoint(p) == hwnd) return;
  ::KillTimer(hwnd, kLeaveTimer);
  ::SendMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
}

LRESULT CButtonEx::OnMouseLeave(WPARAM, LPARAM) {
  // Hover may already be off here, since OnLButtonUp and OnKillFocus can clear it while the timer
  // still runs.
  if (m_bHover) {
    m_bHover = 0;
    RedrawButton();
    if (m_ToolTip.GetSafeHwnd()) m_ToolTip.Activate(FALSE);
  }
  return 0;
}

BOOL CButtonEx::OnEraseBkgnd(CDC*) { return TRUE; }

void CButtonEx::OnEnable(BOOL enable) {
  if (enable) ModifyStyle(WS_DISABLED, 0);
  else ModifyStyle(0, WS_DISABLED);
  RedrawButton();
}

void CButtonEx::OnKillFocus(CWnd*) {
  m_bHover = CursorIsOverMe() ? 1 : 0;
  RedrawButton();
  Default();
}

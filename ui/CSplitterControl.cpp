/*
 * Lets the user drag a thin bar: a press draws a tracking line on the screen, moves shift the line
 * within the range, and the release moves the bar there and notifies the owner of the distance.
 * The line's position is kept in screen coordinates in m_nX and m_nY, and only the one matching
 * the orientation counts. Every drawn line must be drawn again at the same place to vanish, so
 * these fields may change only between an erase and the next draw.
 */
#include "ui/CSplitterControl.h"

#include <algorithm>

#include "platform/wnd/CWndDC.h"

namespace {
HCURSOR g_size_we = nullptr;  // loaded once for the process by the first Create
HCURSOR g_size_ns = nullptr;
}  // namespace

BEGIN_MESSAGE_MAP(CSplitterControl, CStatic)
  ON_WM_PAINT()
  ON_WM_MOUSEMOVE()
  ON_WM_SETCURSOR()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CSplitterControl::CSplitterControl() = default;
CSplitterControl::~CSplitterControl() = default;

BOOL CSplitterControl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  if (!g_size_we) {
    g_size_we = ::LoadCursorW(nullptr, IDC_SIZEWE);
    g_size_ns = ::LoadCursorW(nullptr, IDC_SIZENS);
  }
  CRect r(rect);
  // The shape decides the orientation, and a square counts as horizontal. A rectangle of 8 x 200
  // becomes a vertical bar of 5 x 200.
  m_nType = r.Width() < r.Height() ? kVertical : kHorizontal;
  if (m_nType == kVertical) r.right = r.left + 5;
  else r.bottom = r.top + 5;
  const BOOL ok = CStatic::Create(u"", style | SS_NOTIFY, r, parent, id);
  // The range is reset here, so SetRange has to follow Create.
  m_nMin = m_nMax = 0;
  return ok;
}

// The limits are in the parent's client coordinates.
void CSplitterControl::SetRange(int minimum, int maximum) {
  m_nMin = minimum;
  m_nMax = maximum;
}

int CSplitterControl::SetOrientation(int orientation) {
  const int old = m_nType;
  m_nType = orientation;
  return old;
}

void CSplitterControl::DrawBar(CDC*) {}

void CSplitterControl::DrawTrackLine(CDC* dc, int x, int y) {
  CRect bar;
  GetWindowRect(&bar);
  // R2_NOT inverts the pixels below, so a second pass restores them; the pen's colour has no
  // effect. The DC must cover the screen, as the coordinates are screen ones.
  const int old_rop = dc->SetROP2(R2_NOT);
  CPen pen(PS_DOT, 1, RGB(0, 0, 0));
  CPen* old_pen = dc->SelectObject(&pen);
  if (m_nType == kVertical) {
    for (int lx : {x - 1, x}) {
      dc->MoveTo(lx, bar.top);
      dc->LineTo(lx, bar.bottom);
    }
  } else {
    for (int ly : {y - 1, y}) {
      dc->MoveTo(bar.left, ly);
      dc->LineTo(bar.right, ly);
    }
  }
  dc->SelectObject(old_pen);
  dc->SetROP2(old_rop);
}

BOOL CSplitterControl::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
  if (m_bEnabled && hit == HTCLIENT) {
    ::SetCursor(m_nType == kVertical ? g_size_we : g_size_ns);
    return FALSE;
  }
  return CStatic::OnSetCursor(wnd, hit, message);
}

void CSplitterControl::OnLButtonDown(UINT, CPoint) {
  Default();
  if (!m_bEnabled) return;
  m_bDragging = 1;
  SetCapture();
  CRect bar;
  GetWindowRect(&bar);
  if (m_nType == kVertical) m_nX = (bar.left + bar.right) / 2;
  else m_nY = (bar.top + bar.bottom) / 2;
  // The starting centre is kept for the distance reported on release.
  m_nSavePos = m_nType == kVertical ? m_nX : m_nY;
  CClientDC screen(nullptr);
  DrawTrackLine(&screen, m_nX, m_nY);
}

void CSplitterControl::OnMouseMove(UINT, CPoint point) {
  if (m_bEnabled && m_bDragging) {
    CClientDC screen(nullptr);
    DrawTrackLine(&screen, m_nX, m_nY);  // erase the old line
    CWnd* parent = GetParent();
    CPoint p = point;
    ClientToScreen(&p);
    if (parent) parent->ScreenToClient(&p);
    // Limiting happens in the parent's coordinates, between two conversions. std::clamp needs
    // ordered limits, so a maximum below the minimum pins the line to the minimum.
    p.x = std::clamp(static_cast<int>(p.x), m_nMin, std::max(m_nMin, m_nMax));
    p.y = std::clamp(static_cast<int>(p.y), m_nMin, std::max(m_nMin, m_nMax));
    if (parent) parent->ClientToScreen(&p);
    m_nX = p.x;
    m_nY = p.y;
    DrawTrackLine(&screen, m_nX, m_nY);
  }
  Default();
}

void CSplitterControl::OnLButtonUp(UINT, CPoint) {
  if (!m_bEnabled) return;
  CWnd* parent = GetParent();
  if (m_bDragging) {
    {
      CClientDC screen(nullptr);
      // This pass erases the last line, before the bar moves.
      DrawTrackLine(&screen, m_nX, m_nY);
    }
    m_bDragging = 0;
    CPoint line(m_nX, m_nY);
    if (parent) parent->ScreenToClient(&line);
    CRect bar;
    GetWindowRect(&bar);
    if (parent) parent->ScreenToClient(&bar);
    // Shifts the bar so that its centre meets the line: a bar from 100 to 105 has centre 102, and
    // a line at 150 moves it by 48.
    if (m_nType == kVertical) bar.OffsetRect(line.x - (bar.left + bar.right) / 2, 0);
    else bar.OffsetRect(0, line.y - (bar.top + bar.bottom) / 2);
    MoveWindow(&bar, TRUE);
    // Both positions are screen coordinates, so the delta is a plain distance.
    SplitterMoveNotify notify{};
    notify.hdr.hwndFrom = m_hWnd;
    notify.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    notify.hdr.code = SPN_MOVED;
    notify.delta = (m_nType == kVertical ? m_nX : m_nY) - m_nSavePos;
    if (CWnd* owner = GetOwner())
      owner->SendMessage(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&notify));
  }
  // The owner's handler may have destroyed this window during the notification; nothing more is
  // done then.
  if (!m_hWnd) return;
  if (parent && ::IsWindow(parent->GetSafeHwnd())) parent->Invalidate(TRUE);
  Default();
  ::ReleaseCapture();
}

void CSplitterControl::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, m_clrBar);
  DrawBar(&dc);
}

/*
 * Turns an item index into a rectangle from the client size, the item sizes and the two scroll
 * positions, and uses that one calculation for hit tests and painting alike. OnSize refreshes
 * m_rcClient, which the layout and the scroll limits read, so it has to run before they give
 * useful results. The scroll and wheel handlers work out a new position, store it and shift the
 * window's pixels. OnPaint then draws the items that cross the client area, between the background
 * and the overlay.
 */
#include "ui/CSkinList.h"

#include <algorithm>

#include "platform/wnd/CWndDC.h"
#include "ui/CSkinDC.h"

BEGIN_MESSAGE_MAP(CSkinList, CWnd)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_MOUSEWHEEL()
ON_WM_VSCROLL()
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CSkinList::CSkinList(BOOL scrolling, BOOL horizontal)
    : m_bHorzScroll(horizontal ? 1 : 0), m_bScroll(scrolling ? 1 : 0) {}

CSkinList::~CSkinList() = default;

void CSkinList::DrawBackground(CDC*) {}
void CSkinList::DrawOverlay(CDC*) {}

int CSkinList::ItemsPerRow() const {
  if (m_nColumnWidth == 0) return 1;
  // A client 250 wide with 80-pixel columns holds 3. A client narrower than one column still
  // counts as 1, which keeps the divisions in RowCount and ItemRect away from zero.
  return std::max(1, m_rcClient.Width() / m_nColumnWidth);
}

int CSkinList::RowCount() const {
  if (m_nColumnWidth == 0) return m_nItemCount;
  const int per_row = ItemsPerRow();
  // Rounds up so that a part-filled last row counts: 10 items at 3 per row give (10 + 2) / 3 = 4
  // rows.
  return (m_nItemCount + per_row - 1) / per_row;
}

int CSkinList::ContentHeight() const { return m_nRowHeight * RowCount(); }

// Scroll positions are subtracted, so the result is where the item is now and may lie outside the
// client area. With the client top at 0, 40-pixel rows and m_nVertPos 100, item 3 of a one-column
// list spans 20 to 60.
CRect CSkinList::ItemRect(int i, bool with_extra) const {
  const CRect& c = m_rcClient;
  const int extra = with_extra && m_bHorzScroll ? kHorzExtra : 0;
  if (m_nColumnWidth == 0)
    return CRect(c.left - m_nHorzPos, c.top + i * m_nRowHeight - m_nVertPos,
                 c.right - m_nHorzPos + extra, c.top + (i + 1) * m_nRowHeight - m_nVertPos);
  const int per_row = ItemsPerRow();
  const int row = i / per_row, column = i % per_row;
  return CRect(c.left + column * m_nColumnWidth - m_nHorzPos,
               c.top + row * m_nRowHeight - m_nVertPos,
               c.left + (column + 1) * m_nColumnWidth - m_nHorzPos + extra,
               c.top + (row + 1) * m_nRowHeight - m_nVertPos);
}

CRect CSkinList::GetItemRect(int index) const {
  if (index < 0 || index >= m_nItemCount) return CRect(0, 0, 0, 0);
  return ItemRect(index, false);
}

int CSkinList::HitTest(int x, int y) const {
  if (!m_rcClient.PtInRect(CPoint(x, y))) return -1;
  for (int i = 0; i < m_nItemCount; ++i)
    if (ItemRect(i, false).PtInRect(CPoint(x, y))) return i;
  return -1;
}

CRect CSkinList::HitTestButton(int x, int y) const {
  const int i = HitTest(x, y);
  return i < 0 ? CRect(0, 0, 0, 0) : ItemRect(i, false);
}

// The result is a row number, not an item index: position 100 with 40-pixel rows gives 2, as rows
// 0 and 1 lie wholly above the top.
int CSkinList::UpdateScroll() const {
  if (m_nRowHeight == 0) return 0;
  const int first_top = m_rcClient.top - m_nVertPos;
  return first_top < m_rcClient.top ? (m_rcClient.top - first_top) / m_nRowHeight : 0;
}

int CSkinList::MaxVertPos() const { return std::max(0, ContentHeight() - m_rcClient.Height()); }

// The position is kept within 0 and MaxVertPos, and the window's pixels move the opposite way:
// going from 100 to 140 scrolls them by -40. An unchanged position does nothing.
void CSkinList::SetVertPos(int pos) {
  pos = std::clamp(pos, 0, MaxVertPos());
  if (pos == m_nVertPos) return;
  const int old = m_nVertPos;
  m_nVertPos = pos;
  ::SetScrollPos(m_hWnd, SB_VERT, pos, TRUE);
  ::ScrollWindow(m_hWnd, 0, old - pos, nullptr, nullptr);
}

void CSkinList::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  GetClientRect(&m_rcClient);
  if (!m_bScroll) return;
  SCROLLINFO v{sizeof(SCROLLINFO),
               SIF_RANGE | SIF_PAGE | SIF_POS,
               0,
               ContentHeight(),
               static_cast<UINT>(m_rcClient.Height()),
               m_nVertPos,
               0};
  ::SetScrollInfo(m_hWnd, SB_VERT, &v, TRUE);
  ::SetScrollPos(m_hWnd, SB_VERT, m_nVertPos, TRUE);
  // The position may now exceed the limit if the content shrank. The posted message leads through
  // OnVScroll to SetVertPos, which clamps it. If posting fails the flag stays false and the next
  // resize tries again.
  if (!m_vertThumbPosted) m_vertThumbPosted = PostMessage(WM_VSCROLL, SB_THUMBPOSITION, 0) != FALSE;
  if (m_bHorzScroll) {
    SCROLLINFO h{sizeof(SCROLLINFO),
                 SIF_RANGE | SIF_PAGE | SIF_POS,
                 0,
                 m_rcClient.Width() + kHorzExtra,
                 static_cast<UINT>(m_rcClient.Width()),
                 m_nHorzPos,
                 0};
    ::SetScrollInfo(m_hWnd, SB_HORZ, &h, TRUE);
    ::SetScrollPos(m_hWnd, SB_HORZ, m_nHorzPos, TRUE);
    if (!m_horzThumbPosted)
      m_horzThumbPosted = PostMessage(WM_HSCROLL, SB_THUMBPOSITION, 0) != FALSE;
  }
}

void CSkinList::OnVScroll(UINT code, UINT pos, CScrollBar*) {
  // Cleared before the early return, so that OnSize can post again even when the message changes
  // nothing.
  if (code == SB_THUMBPOSITION) m_vertThumbPosted = false;
  if (!m_bScroll || code > SB_BOTTOM) return;
  int next = m_nVertPos;
  switch (code) {
    case SB_LINEUP:
      next -= m_nLineStep;
      break;
    case SB_LINEDOWN:
      next += m_nLineStep;
      break;
    case SB_PAGEUP:
      next -= m_rcClient.bottom;
      break;
    case SB_PAGEDOWN:
      next += m_rcClient.bottom;
      break;
    // The position in the message is not used; the current one goes to SetVertPos just to be
    // clamped.
    case SB_THUMBPOSITION:
      break;
    case SB_THUMBTRACK:
      next = static_cast<int>(pos);
      break;
    case SB_TOP:
      next = 0;
      break;
    case SB_BOTTOM:
      next = MaxVertPos();
      break;
  }
  SetVertPos(next);
}

void CSkinList::OnHScroll(UINT code, UINT pos, CScrollBar*) {
  if (code == SB_THUMBPOSITION) m_horzThumbPosted = false;
  if (!m_bScroll || !m_bHorzScroll || code > SB_RIGHT) return;
  int next = m_nHorzPos;
  switch (code) {
    case SB_LINELEFT:
      next = 0;
      break;
    case SB_LINERIGHT:
      next = kHorzExtra;
      break;
    case SB_PAGELEFT:
      next = std::max(0, m_nHorzPos - kHorzExtra);
      break;
    case SB_PAGERIGHT:
      next = std::min(kHorzExtra, m_nHorzPos + kHorzExtra);
      break;
    case SB_THUMBPOSITION:
      break;
    case SB_THUMBTRACK:
      next = static_cast<int>(pos);
      break;
    case SB_LEFT:
      next = 0;
      break;
    case SB_RIGHT:
      next = kHorzExtra;
      break;
  }
  next = std::clamp(next, 0, m_rcClient.Width() + kHorzExtra);
  if (next == m_nHorzPos) return;
  const int old = m_nHorzPos;
  m_nHorzPos = next;
  ::SetScrollPos(m_hWnd, SB_HORZ, next, TRUE);
  ::ScrollWindow(m_hWnd, old - next, 0, nullptr, nullptr);
}

// The step is subtracted, so a positive delta moves toward the top. A delta of 120 gives 100 with
// 50-pixel rows, and 200 with 200-pixel rows.
BOOL CSkinList::OnMouseWheel(UINT, short delta, CPoint) {
  int step = delta;
  if (m_nRowHeight != 0) {
    // Whole rows only; a turn smaller than one row still moves one row, so rows taller than
    // a wheel notch scroll too.
    step = delta - delta % m_nRowHeight;
    if (step == 0 && delta != 0) step = delta > 0 ? m_nRowHeight : -m_nRowHeight;
  }
  if (m_bScroll) SetVertPos(m_nVertPos - step);
  return TRUE;
}

void CSkinList::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CSkinDC dc(&paint, client, m_paintExtent);
  DrawBackground(&dc);
  // In a grid the row number serves as an item index at or before the first visible item; the
  // check for items above the client area skips the surplus.
  for (int i = UpdateScroll(); i < m_nItemCount; ++i) {
    const CRect r = ItemRect(i, true);
    if (r.bottom <= m_rcClient.top) continue;
    // Tops do not decrease as the index grows, so no later item can be visible.
    if (r.top >= m_rcClient.bottom) break;
    DrawItem(&dc, i, r);
  }
  DrawOverlay(&dc);
}

/*
 * Keeps a scroll range, page and position, draws them as arrows, track and thumb, and turns mouse
 * input into scroll requests to the parent. WindowProc stores the values in m_si; GetLayout
 * converts them and the bar's length into pixel sizes, on which GetPartRect, HitTest and OnPaint
 * build. A press is either a thumb drag (m_bDragging) or a held part (m_uClicked), and the
 * button-up handler ends it. The mouse handlers do not change m_si, so the stored position moves
 * only when SBM_SETSCROLLINFO comes in.
 */
#include "ui/CSkinScrollBar.h"

#include <algorithm>

#include "platform/wnd/CWndDC.h"
#include "ui/CSkinDC.h"

BEGIN_MESSAGE_MAP(CSkinScrollBar, CScrollBar)
  ON_WM_SIZE()
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_TIMER()
  ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

CSkinScrollBar::CSkinScrollBar() = default;
CSkinScrollBar::~CSkinScrollBar() = default;

bool CSkinScrollBar::IsVertical() const { return (GetStyle() & SBS_VERT) != 0; }

// Only the handle is kept, so the bitmap must outlive its use here. A null or unreadable bitmap
// leaves the cell size as it was. Before the window exists just the sizes are stored; afterwards
// the window is also resized to one cell across, keeping its length.
void CSkinScrollBar::SetBitmap(HBITMAP skin) {
  m_hBmp = skin;
  BITMAP bm{};
  if (skin && ::GetObjectW(skin, sizeof(bm), &bm)) {
    m_nWid = bm.bmWidth / 9;
    m_nFrmHei = bm.bmHeight / 3;
  }
  if (!m_hWnd) return;
  CRect rc;
  GetWindowRect(&rc);
  // SetWindowPos takes a child's place in parent coordinates, while GetWindowRect gives screen
  // ones.
  if (CWnd* parent = GetParent()) parent->ScreenToClient(&rc);
  if (IsVertical()) {
    rc.right = rc.left + m_nWid;
  } else {
    rc.bottom = rc.top + m_nWid;
  }
  SetWindowPos(nullptr, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

// For a length of 200, cells of 16, range 0 to 99, page 20 and position 40, the track is 168, the
// thumb 20 * 168 / 100 = 33 and the offset (168 - 33) * 40 / 80 = 67.
CSkinScrollBar::Layout CSkinScrollBar::GetLayout(bool for_drawing) const {
  Layout l;
  const int w = m_nWid;
  l.track = std::max(0, m_nLength - 2 * w);
  // A bar too short for two whole arrows splits its length between them: 20 pixels with 16-pixel
  // cells give two arrows of 10 and no track.
  l.arrow = l.track == 0 ? m_nLength / 2 : w;
  const int range = m_si.nMax - m_si.nMin + 1;
  const int room = Room();
  // The thumb needs a track of at least 6 pixels, its smallest size. When the page covers the
  // range exactly, drawing gets no thumb, while hit tests still get one that fills the track.
  if (l.track > 5 && range > 0 && !(for_drawing && room == 0)) {
    l.thumb = std::max(6, static_cast<int>(m_si.nPage) * l.track / range);
    l.thumb = std::min(l.thumb, l.track);
  }
  // During a drag the thumb follows the mouse position, even if the parent sets another position
  // meanwhile.
  const int p = m_bDragging ? m_nTrackPos : m_si.nPos;
  l.offset = room != 0 ? (l.track - l.thumb) * p / room : (l.track - l.thumb) / 2;
  l.offset = std::clamp(l.offset, 0, std::max(0, l.track - l.thumb));
  return l;
}

CRect CSkinScrollBar::GetPartRect(int part) const {
  const Layout l = GetLayout(false);
  int from = 0, to = 0;
  switch (part) {
    case kFirstArrow: from = 0; to = l.arrow; break;
    case kTrackBefore: from = l.arrow; to = l.arrow + l.offset; break;
    case kThumb: from = l.arrow + l.offset; to = from + l.thumb; break;
    case kTrackAfter: from = l.arrow + l.offset + l.thumb; to = l.arrow + l.track; break;
    case kSecondArrow: from = l.arrow + l.track; to = from + l.arrow; break;
    default: return CRect();
  }
  return IsVertical() ? CRect(0, from, m_nWid, to) : CRect(from, 0, to, m_nWid);
}

// Only the coordinate along the bar counts. The parts are tried in their order on screen, not by
// number, and the first one ending beyond the point wins; an empty part ends where the previous
// one did and is passed over.
int CSkinScrollBar::HitTest(int x, int y) const {
  const int along = IsVertical() ? y : x;
  if (along < 0) return -1;
  for (int part : {kFirstArrow, kTrackBefore, kThumb, kTrackAfter, kSecondArrow}) {
    const CRect r = GetPartRect(part);
    if ((IsVertical() ? r.bottom : r.right) > along) return part;
  }
  return -1;
}

// The send is synchronous, so the parent may already have set a new position in m_si when this
// returns.
void CSkinScrollBar::SendScroll(UINT code, int pos) {
  CWnd* parent = GetParent();
  if (!parent) return;
  parent->SendMessage(IsVertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(static_cast<int>(code), pos),
                      reinterpret_cast<LPARAM>(m_hWnd));
}

LRESULT CSkinScrollBar::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case SBM_SETSCROLLINFO: {
      auto* in = reinterpret_cast<const SCROLLINFO*>(lparam);
      if (!in) return FALSE;
      // Fields not named in the mask keep their values.
      if (in->fMask & SIF_PAGE) m_si.nPage = in->nPage;
      if (in->fMask & SIF_POS) m_si.nPos = in->nPos;
      if (in->fMask & SIF_RANGE) {
        m_si.nMin = in->nMin;
        m_si.nMax = in->nMax;
      }
      if (wparam) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      return TRUE;
    }
    case SBM_GETSCROLLINFO: {
      auto* out = reinterpret_cast<SCROLLINFO*>(lparam);
      if (!out) return FALSE;
      if (out->fMask & SIF_PAGE) out->nPage = m_si.nPage;
      if (out->fMask & SIF_POS) out->nPos = m_si.nPos;
      if (out->fMask & SIF_TRACKPOS) out->nTrackPos = m_nTrackPos;
      if (out->fMask & SIF_RANGE) {
        out->nMin = m_si.nMin;
        out->nMax = m_si.nMax;
      }
      return TRUE;
    }
    // The second press of a double click starts nothing, so the release after it finds neither a
    // drag nor a held part.
    case WM_LBUTTONDBLCLK:
      return 0;
    default:
      return CScrollBar::WindowProc(message, wparam, lparam);
  }
}

void CSkinScrollBar::OnSize(UINT type, int cx, int cy) {
  CScrollBar::OnSize(type, cx, cy);
  m_nLength = IsVertical() ? cy : cx;
}

void CSkinScrollBar::OnLButtonDown(UINT, CPoint point) {
  // Capture keeps moves and the release coming here when the mouse leaves the bar.
  SetCapture();
  const int part = HitTest(point.x, point.y);
  if (part == kThumb) {
    m_bDragging = TRUE;
    m_ptDrag = point;
    m_nTrackPos = m_nDragStart = m_si.nPos;
  } else if (part >= 0) {
    m_uClicked = part;
    SendScroll(static_cast<UINT>(part));
    SetTimer(kDelayTimer, kFirstDelayMs, nullptr);
    m_bPause = FALSE;
  }
  Invalidate(FALSE);
}

void CSkinScrollBar::OnTimer(UINT_PTR id) {
  if (id == kDelayTimer) {
    // Tells OnLButtonUp which of the two timers is running.
    m_bNotify = TRUE;
    KillTimer(kDelayTimer);
    SetTimer(kRepeatTimer, kRepeatMs, nullptr);
    return;
  }
  if (id != kRepeatTimer) {
    CScrollBar::OnTimer(id);
    return;
  }
  // The timer keeps running while the mouse is off the held part, so the repeat resumes when it
  // comes back.
  if (m_bPause) return;
  switch (m_uClicked) {
    case kFirstArrow:
      if (m_si.nPos == m_si.nMin) KillTimer(kRepeatTimer);
      else SendScroll(SB_LINEUP);
      break;
    case kSecondArrow:
      if (m_si.nPos == m_si.nMax) KillTimer(kRepeatTimer);
      else SendScroll(SB_LINEDOWN);
      break;
    case kTrackBefore:
    case kTrackAfter: {
      POINT cursor{};
      ::GetCursorPos(&cursor);
      ScreenToClient(&cursor);
      // Paging stops once the thumb has arrived under the cursor.
      if (GetPartRect(kThumb).PtInRect(cursor)) KillTimer(kRepeatTimer);
      else SendScroll(static_cast<UINT>(m_uClicked));
      break;
    }
    default:
      break;
  }
}

void CSkinScrollBar::OnMouseMove(UINT, CPoint point) { MouseMove(point, false); }

void CSkinScrollBar::MouseMove(CPoint point, bool synthetic) {
  // Leave tracking ends with each WM_MOUSELEAVE, so it is requested again on the next real move.
  // The call made by OnMouseLeave must not request it.
  if (!synthetic && !m_bTrace) {
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
    ::TrackMouseEvent(&track);
    m_bTrace = TRUE;
  }
  if (m_bDragging) {
    const Layout l = GetLayout(false);
    const int moved = IsVertical() ? point.y - m_ptDrag.y : point.x - m_ptDrag.x;
    const int span = l.track - l.thumb;
    // Counted from where the drag began, so rounding does not add up from move to move. With a
    // span of 135 and room for 80, moving 27 pixels from position 40 gives 40 + 27 * 80 / 135 =
    // 56.
    int pos = span == 0 ? 0 : m_nDragStart + moved * Room() / span;
    // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    pos = std::clamp(pos, m_si.nMin, std::max(m_si.nMin, Room()));
    if (pos != m_nTrackPos) {
      m_nTrackPos = pos;
      Invalidate(FALSE);
      SendScroll(SB_THUMBTRACK, pos);
    }
  } else if (m_uClicked >= 0) {
    const BOOL outside = !GetPartRect(m_uClicked).PtInRect(point);
    if (outside != m_bPause) {
      m_bPause = outside;
      Invalidate(FALSE);
    }
  } else {
    const int hover = HitTest(point.x, point.y);
    if (hover != m_uHtPrev) {
      m_uHtPrev = hover;
      Invalidate(FALSE);
    }
  }
}

void CSkinScrollBar::OnMouseLeave() {
  m_bTrace = FALSE;
  // A point outside the bar hits no part, which clears the hover picture.
  MouseMove(CPoint(-1, -1), true);
}

void CSkinScrollBar::OnLButtonUp(UINT, CPoint point) {
  ::ReleaseCapture();
  if (m_bDragging) {
    // Ended before the request goes out, so the layout uses m_si.nPos again and IsDragging no
    // longer holds off updates from the frame.
    m_bDragging = FALSE;
    SendScroll(SB_THUMBPOSITION, m_nTrackPos);
    // Reset only after the parent has handled the request, since its handler may ask for the track
    // position.
    m_nTrackPos = -1;
    m_uHtPrev = HitTest(point.x, point.y);
  } else if (m_uClicked >= 0) {
    if (m_bNotify) {
      KillTimer(kRepeatTimer);
      m_bNotify = FALSE;
    } else {
      KillTimer(kDelayTimer);
    }
    m_uClicked = -1;
  }
  Invalidate(FALSE);
}

// Picks the picture row: a held part looks pressed only while the mouse is on it, hover shows only
// when nothing is held, and the track stays normal.
int CSkinScrollBar::RowOf(int part) const {
  if (part == kTrackBefore || part == kTrackAfter) return 0;
  if (part == kThumb && m_bDragging) return 2;
  if (part == m_uClicked && !m_bPause) return 2;
  if (part == m_uHtPrev && m_uClicked < 0 && !m_bDragging) return 1;
  return 0;
}

void CSkinScrollBar::DrawCell(CDC& dc, CDC& skin, int part, const CRect& rect, int row) const {
  if (rect.IsRectEmpty()) return;
  const int w = m_nWid;
  // A pressed horizontal thumb takes column 4 + 2 = 6 and row 2, so with 16-pixel cells it is read
  // from (96, 32).
  const int column = (IsVertical() ? 0 : 4) +
                     (part == kFirstArrow ? 0 : part == kSecondArrow ? 1 : part == kThumb ? 2 : 3);
  const int sx = column * w, sy = row * w;
  const bool vertical = IsVertical();
  if (part == kFirstArrow || part == kSecondArrow) {
    if (rect.Width() == w && rect.Height() == w) {
      dc.BitBlt(rect.left, rect.top, w, w, &skin, sx, sy, SRCCOPY);
    } else {
      dc.StretchBlt(rect.left, rect.top, rect.Width(), rect.Height(), &skin, sx, sy, w, w, SRCCOPY);
    }
    return;
  }
  const int length = vertical ? rect.Height() : rect.Width();
  if (part == kThumb) {
    // Fixed 3-pixel caps at both ends, the cell's middle tiled between them.
    const int cap = std::min(3, length / 2);
    const int middle = std::max(1, w - 6);
    auto blit = [&](int at, int src_at, int size) {
      if (size <= 0) return;
      if (vertical) dc.BitBlt(rect.left, rect.top + at, w, size, &skin, sx, sy + src_at, SRCCOPY);
      else dc.BitBlt(rect.left + at, rect.top, size, w, &skin, sx + src_at, sy, SRCCOPY);
    };
    // A 33-pixel thumb with 16-pixel cells gets middle pieces of 10, 10 and 7 pixels at 3, 13 and
    // 23, then its end cap at 30.
    for (int at = cap; at < length - cap; at += middle) blit(at, 3, std::min(middle, length - cap - at));
    blit(0, 0, cap);
    blit(length - cap, w - cap, cap);
    return;
  }
  for (int at = 0; at < length; at += w) {
    const int size = std::min(w, length - at);
    if (vertical) dc.BitBlt(rect.left, rect.top + at, w, size, &skin, sx, sy, SRCCOPY);
    else dc.BitBlt(rect.left + at, rect.top, size, w, &skin, sx, sy, SRCCOPY);
  }
}

void CSkinScrollBar::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  if (!m_hBmp || client.IsRectEmpty()) return;
  CSkinDC dc(&paint, client);
  CDC skin;
  skin.CreateCompatibleDC(&dc);
  HGDIOBJ old = skin.SelectObject(static_cast<HGDIOBJ>(m_hBmp));
  const Layout drawn = GetLayout(true);
  for (int part : {kFirstArrow, kSecondArrow, kTrackBefore, kTrackAfter}) {
    CRect r = GetPartRect(part);
    // GetPartRect uses the hit-test layout, which may contain a thumb that is not drawn.
    if (drawn.thumb == 0 && (part == kTrackBefore || part == kTrackAfter)) {
      // Without a thumb the whole track is one part.
      r = IsVertical() ? CRect(0, drawn.arrow, m_nWid, drawn.arrow + drawn.track)
                       : CRect(drawn.arrow, 0, drawn.arrow + drawn.track, m_nWid);
    }
    DrawCell(dc, skin, part, r, RowOf(part));
  }
  if (drawn.thumb > 0) DrawCell(dc, skin, kThumb, GetPartRect(kThumb), RowOf(kThumb));
  // The bitmap is not owned and fits in one DC at a time, so it is released for the other bar that
  // shares it.
  skin.SelectObject(old);
}

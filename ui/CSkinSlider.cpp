/*
 * Turns mouse presses and drags into a thumb offset in pixels and paints the slider from its three
 * pictures. The pixel offset is the only position kept: SetPos scales a value to pixels and GetPos
 * scales it back, both by the current client and thumb widths, so the pictures and the window's
 * size must be in place before SetPos. A press starts the drag and goes through the move handler,
 * and the release ends it.
 */
#include "ui/CSkinSlider.h"

#include <algorithm>

#include "platform/wnd/CWndDC.h"
#include "shell/BitmapPool.h"
#include "ui/CSkinDC.h"

BEGIN_MESSAGE_MAP(CSkinSlider, CWnd)
  ON_WM_PAINT()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CSkinSlider::CSkinSlider() = default;
CSkinSlider::~CSkinSlider() = default;

bool CSkinSlider::SetBitmaps(LPCWSTR track, LPCWSTR filled, LPCWSTR thumb) {
  // The chain stops at the first picture that fails, so later ones are not loaded and the thumb
  // width keeps its old value.
  const bool ok = LoadPoolBitmap(CString(track), m_bmpTrack) &&
                  LoadPoolBitmap(CString(filled), m_bmpFilled) &&
                  LoadPoolBitmap(CString(thumb), m_bmpThumb);
  if (ok) {
    BITMAP bm{};
    m_bmpThumb.GetBitmap(&bm);
    m_nThumbWidth = bm.bmWidth;
  }
  return ok;
}

int CSkinSlider::TravelWidth() const {
  CRect rc;
  GetClientRect(&rc);
  return rc.Width() - m_nThumbWidth;
}

void CSkinSlider::SetPos(int value) {
  // A maximum of 0 has no scale: the thumb stays at the start.
  m_nPos = m_nMax != 0 ? value * TravelWidth() / m_nMax : 0;
  Invalidate(FALSE);
}

int CSkinSlider::GetPos() const {
  // Both conversions round down, so a value can come back one lower: with a travel of 150 and a
  // maximum of 100, 33 is stored as offset 49 and read as 32.
  const int travel = TravelWidth();
  return travel > 0 ? m_nMax * m_nPos / travel : 0;
}

void CSkinSlider::OnLButtonDown(UINT flags, CPoint point) {
  if (m_bEnabled) {
    SetCapture();
    if (::ClickTakesFocus(m_hWnd)) SetFocus();
    m_bDragging = TRUE;
    // The dragging flag must already be set here, or the move handler would ignore the press; this
    // makes the thumb jump to the clicked point.
    OnMouseMove(flags, point);
    Invalidate(TRUE);
  }
  CWnd::OnLButtonDown(flags, point);
}

void CSkinSlider::OnMouseMove(UINT flags, CPoint point) {
  if (m_bDragging && m_bEnabled) {
    // With the mouse captured, points left of the window arrive as negative x.
    int x = std::max(0, static_cast<int>(point.x));
    if (m_bmpThumb.m_hObject) x = std::min(x, TravelWidth());
    m_nPos = x;
    Invalidate(FALSE);
    if (CWnd* parent = GetParent())
      parent->PostMessage(WM_SLIDER_POS_CHANGING, static_cast<WPARAM>(GetDlgCtrlID()), GetPos());
  }
  CWnd::OnMouseMove(flags, point);
}

void CSkinSlider::OnLButtonUp(UINT flags, CPoint point) {
  if (m_bEnabled) {
    ::ReleaseCapture();
    m_bDragging = FALSE;
    Invalidate(TRUE);
    if (CWnd* parent = GetParent())
      parent->PostMessage(WM_SLIDER_POS_CHANGED, static_cast<WPARAM>(GetDlgCtrlID()), GetPos());
  }
  CWnd::OnLButtonUp(flags, point);
}

void CSkinSlider::OnPaint() {
  CPaintDC paint(this);
  CRect rc;
  GetClientRect(&rc);
  if (!m_bmpTrack.m_hObject || !m_bmpFilled.m_hObject || !m_bmpThumb.m_hObject) return;
  CSkinDC dc(&paint, rc);
  // After the window has narrowed, the stored offset may lie beyond the travel; only the drawn
  // position is limited.
  const int x = std::min(m_nPos, rc.Width() - m_nThumbWidth);
  BITMAP track{}, filled{}, thumb{};
  m_bmpTrack.GetBitmap(&track);
  m_bmpFilled.GetBitmap(&filled);
  m_bmpThumb.GetBitmap(&thumb);
  CDC src;
  src.CreateCompatibleDC(&dc);
  CBitmap* old = src.SelectObject(&m_bmpTrack);
  const int h = rc.Height();
  // Track: 5-column caps, column 5 stretched across the middle, full client height.
  dc.StretchBlt(0, 0, 5, h, &src, 0, 0, 5, track.bmHeight, SRCCOPY);
  dc.StretchBlt(5, 0, std::max(0, rc.Width() - 10), h, &src, 5, 0, 1, track.bmHeight, SRCCOPY);
  dc.StretchBlt(rc.Width() - 5, 0, 5, h, &src, track.bmWidth - 5, 0, 5, track.bmHeight, SRCCOPY);
  // Filled part: its left cap, then column 5 stretched up to the thumb.
  src.SelectObject(&m_bmpFilled);
  dc.StretchBlt(0, 0, 5, h, &src, 0, 0, 5, filled.bmHeight, SRCCOPY);
  if (x > 5) dc.StretchBlt(5, 0, x - 5, h, &src, 5, 0, 1, filled.bmHeight, SRCCOPY);
  // Thumb with its magenta transparent.
  src.SelectObject(&m_bmpThumb);
  dc.TransparentBlt(x, (h - thumb.bmHeight) / 2, thumb.bmWidth, thumb.bmHeight, &src, 0, 0,
                    thumb.bmWidth, thumb.bmHeight, RGB(255, 0, 255));
  src.SelectObject(old);
}

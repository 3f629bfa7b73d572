// CSkinScrollBar: a scroll bar drawn from the skin picture of the scroll frame. The picture
// holds 9 columns of square cells (w = width / 9, also the bar's thickness): columns 0-3 the
// upper arrow, lower arrow, thumb and track of a vertical bar, 4-7 the same for a horizontal
// one, 8 the corner square; rows 0 normal, 1 hover, 2 pressed.
//
// The bar keeps its own SCROLLINFO (set and read with SBM_SETSCROLLINFO / SBM_GETSCROLLINFO)
// and talks to its parent like a standard bar: WM_VSCROLL or WM_HSCROLL with the request in
// the low word (the position in the high word for SB_THUMBTRACK / SB_THUMBPOSITION) and the
// bar as lParam. Holding an arrow or the track repeats the request after 112 ms and then
// every 113 ms (timers 111 and 110 on the tick clock). The skin bitmap is not owned.
// UI thread only.
#pragma once

#include "platform/ctl/CScrollBar.h"
#include "platform/gdi/geometry.h"

class CSkinScrollBar : public CScrollBar {
 public:
  // Parts, numbered as the requests they send.
  static constexpr int kFirstArrow = 0;
  static constexpr int kSecondArrow = 1;
  static constexpr int kTrackBefore = 2;
  static constexpr int kTrackAfter = 3;
  static constexpr int kThumb = 5;
  static constexpr UINT_PTR kRepeatTimer = 110;
  static constexpr UINT_PTR kDelayTimer = 111;
  static constexpr UINT kFirstDelayMs = 112;
  static constexpr UINT kRepeatMs = 113;

  CSkinScrollBar();
  ~CSkinScrollBar() override;

  void SetBitmap(HBITMAP skin);
  HBITMAP Skin() const { return m_hBmp; }
  // The part under a client point, or -1 when the coordinate along the bar is negative or
  // beyond the bar.
  int HitTest(int x, int y) const;
  CRect GetPartRect(int part) const;
  bool IsVertical() const;
  bool IsDragging() const { return m_bDragging != FALSE; }
  int CellSize() const { return m_nWid; }
  const SCROLLINFO& Info() const { return m_si; }

  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnMouseLeave();
  DECLARE_MESSAGE_MAP()

 private:
  struct Layout {
    int arrow = 0;   // size of each arrow along the bar
    int track = 0;   // T
    int thumb = 0;   // thumb size (0: no thumb)
    int offset = 0;  // thumb offset within the track
  };
  Layout GetLayout(bool for_drawing) const;
  int Room() const { return (m_si.nMax - m_si.nMin + 1) - static_cast<int>(m_si.nPage); }
  void SendScroll(UINT code, int pos = 0);
  void MouseMove(CPoint point, bool synthetic);
  int RowOf(int part) const;
  void DrawCell(CDC& dc, CDC& skin, int part, const CRect& rect, int row) const;

  HBITMAP m_hBmp = nullptr;
  int m_nWid = 16;
  int m_nFrmHei = 0;
  int m_nLength = 0;
  SCROLLINFO m_si{sizeof(SCROLLINFO), 0, 0, 0, 0, 0, 0};
  int m_nTrackPos = -1;
  BOOL m_bDragging = FALSE;
  CPoint m_ptDrag{0, 0};
  int m_nDragStart = 0;
  int m_uClicked = -1;
  BOOL m_bNotify = FALSE;  // auto-repeat has begun
  int m_uHtPrev = -1;
  BOOL m_bPause = FALSE;  // the mouse has left the pressed part
  BOOL m_bTrace = FALSE;  // mouse-leave tracking requested
};

// CSkinList: the base of the client's custom lists. It lays out `m_nItemCount` equal items one
// per row (column width 0) or in a grid of fixed-width cells, scrolls them pixel-wise with the
// window's scroll state and the mouse wheel, and paints the visible ones through DrawItem,
// which every derived list supplies. It keeps no item data. Derived lists set the public
// sizes directly and call OnSize again after changing the count or sizes. UI thread only.
#pragma once

#include "platform/ctl/scroll.h"
#include "platform/gdi/CDC.h"
#include "platform/wnd/CWnd.h"
#include "ui/CSkinDC.h"

class CSkinList : public CWnd {
 public:
  // `scrolling` 0: no scroll bars and no scrolling at all. `horizontal`: rows are 23 pixels
  // wider than the client area and the horizontal position runs over those 23 pixels.
  CSkinList(BOOL scrolling, BOOL horizontal);
  ~CSkinList() override;

  static constexpr int kHorzExtra = 23;

  int m_bHorzScroll;
  int m_nItemCount = 0;
  int m_nVertPos = 0;
  int m_nLineStep = 40;
  int m_nHorzPos = 0;
  int m_nRowHeight = 40;
  int m_nColumnWidth = 0;
  CRect m_rcClient;
  int m_bScroll;
  // An SB_THUMBPOSITION posted by OnSize and not handled yet: a list resized (refilled) many
  // times in a row posts one, not one a resize.
  bool m_vertThumbPosted = false;
  bool m_horzThumbPosted = false;

  // The item under a client point, or -1.
  int HitTest(int x, int y) const;
  // The rectangle of the item under the point, or an empty rectangle.
  CRect HitTestButton(int x, int y) const;
  // The item's rectangle (client coordinates), empty when the index is out of range.
  CRect GetItemRect(int index) const;
  // The first row that is at least partly visible.
  int UpdateScroll() const;
  int ItemsPerRow() const;
  int RowCount() const;
  int ContentHeight() const;

  afx_msg void OnSize(UINT type, int cx, int cy);

 protected:
  virtual void DrawItem(CDC* dc, int index, const CRect& rect) = 0;
  virtual void DrawBackground(CDC* dc);
  virtual void DrawOverlay(CDC* dc);

  afx_msg void OnPaint();
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  DECLARE_MESSAGE_MAP()

  CRect ItemRect(int index, bool with_extra) const;
  int MaxVertPos() const;
  void SetVertPos(int pos);

  // The back buffer of a paint. A list whose drawing never reads the picture back can buffer
  // only the part the paint shows, so repainting one row of a tall list stays cheap.
  CSkinDC::Extent m_paintExtent = CSkinDC::Extent::kWholeRect;
};

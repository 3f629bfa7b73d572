// CSplitterControl: a 5-pixel bar between two panes. Dragging it draws an inverted dotted
// line on the screen that follows the mouse inside a range (parent client coordinates); on
// release the bar moves there and its owner receives WM_NOTIFY with a SplitterMoveNotify
// whose delta is how far the line moved (screen pixels, positive right or down).
// UI thread only.
#pragma once

#include "platform/ctl/CStatic.h"
#include "platform/gdi/CDC.h"

constexpr UINT SPN_MOVED = 0x401;

struct SplitterMoveNotify {
  NMHDR hdr;  // the splitter, its id, SPN_MOVED
  int delta;
};

class CSplitterControl : public CStatic {
 public:
  enum { kVertical = 1, kHorizontal = 2 };

  CSplitterControl();
  ~CSplitterControl() override;

  // The orientation follows the rectangle (narrower than high: vertical); the bar is cut to
  // 5 pixels thick; the range becomes 0 .. 0 until SetRange.
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void SetRange(int minimum, int maximum);
  int SetOrientation(int orientation);  // the previous one
  int GetOrientation() const { return m_nType; }
  void EnableSplitter(BOOL enable) { m_bEnabled = enable ? 1 : 0; }
  bool IsDragging() const { return m_bDragging != 0; }
  CPoint LinePosition() const { return CPoint(m_nX, m_nY); }

  COLORREF m_clrBar = RGB(240, 247, 253);

 protected:
  virtual void DrawTrackLine(CDC* dc, int x, int y);
  virtual void DrawBar(CDC* dc);

  afx_msg void OnPaint();
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

  int m_bDragging = 0;
  int m_bEnabled = 1;
  int m_nType = kVertical;
  int m_nX = 0;
  int m_nY = 0;
  int m_nMin = -1;
  int m_nMax = -1;
  int m_nSavePos = 0;
};

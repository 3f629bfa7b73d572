// The scroll-bar control (class "ScrollBar") and its wrapper CScrollBar. The model is one
// SCROLLINFO (range, page, position, track position) set and read through SBM_* messages;
// positions are clamped as on Windows (nMin .. nMax - max(nPage - 1, 0)). Pressing an arrow or
// the track sends the parent WM_VSCROLL (SBS_VERT) or WM_HSCROLL with SB_LINE*/SB_PAGE*,
// dragging the thumb sends SB_THUMBTRACK and SB_THUMBPOSITION, every release SB_ENDSCROLL;
// lParam is the bar. The parent moves the position itself. UI thread only.
#pragma once

#include "platform/ctl/scroll.h"
#include "platform/wnd/CWnd.h"

inline constexpr LPCWSTR WC_SCROLLBARW = u"ScrollBar";

constexpr DWORD SBS_HORZ = 0x0000;
constexpr DWORD SBS_VERT = 0x0001;

namespace platform::ctl {
bool RegisterScrollBarClass();
}

class CScrollBar : public CWnd {
 public:
  CScrollBar();
  ~CScrollBar() override;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetScrollPos() const;
  int SetScrollPos(int pos, BOOL redraw = TRUE);
  void GetScrollRange(int* min_pos, int* max_pos) const;
  void SetScrollRange(int min_pos, int max_pos, BOOL redraw = TRUE);
  BOOL SetScrollInfo(LPSCROLLINFO info, BOOL redraw = TRUE);
  BOOL GetScrollInfo(LPSCROLLINFO info, UINT mask = SIF_ALL);
  int GetScrollLimit();
  void ShowScrollBar(BOOL show = TRUE);
};

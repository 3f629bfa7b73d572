/*
 * Forwards scroll-bar calls to the control's window as SBM_* messages, so range, page and position
 * live in the control and no copy is kept here. The constructor and Create both register the
 * window class, so registration has to tolerate repeats.
 */
#include "platform/ctl/CScrollBar.h"

CScrollBar::CScrollBar() { platform::ctl::RegisterScrollBarClass(); }
CScrollBar::~CScrollBar() = default;

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  platform::ctl::RegisterScrollBarClass();
  return CWnd::Create(WC_SCROLLBARW, nullptr, style, rect, parent, id);
}

int CScrollBar::GetScrollPos() const {
  return static_cast<int>(const_cast<CScrollBar*>(this)->SendMessage(SBM_GETPOS));
}
int CScrollBar::SetScrollPos(int pos, BOOL redraw) {
  return static_cast<int>(SendMessage(SBM_SETPOS, static_cast<WPARAM>(pos), redraw));
}
void CScrollBar::GetScrollRange(int* min_pos, int* max_pos) const {
  const_cast<CScrollBar*>(this)->SendMessage(SBM_GETRANGE, reinterpret_cast<WPARAM>(min_pos),
                                             reinterpret_cast<LPARAM>(max_pos));
}
// The message itself carries the redraw choice, since its two parameters are taken by the range
// ends.
void CScrollBar::SetScrollRange(int min_pos, int max_pos, BOOL redraw) {
  SendMessage(redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(min_pos), max_pos);
}
// The caller fills cbSize and fMask here, whereas GetScrollInfo overwrites both.
BOOL CScrollBar::SetScrollInfo(LPSCROLLINFO info, BOOL redraw) {
  if (!info) return FALSE;
  SendMessage(SBM_SETSCROLLINFO, static_cast<WPARAM>(redraw), reinterpret_cast<LPARAM>(info));
  return TRUE;
}
BOOL CScrollBar::GetScrollInfo(LPSCROLLINFO info, UINT mask) {
  if (!info) return FALSE;
  info->cbSize = sizeof(SCROLLINFO);
  info->fMask = mask;
  return static_cast<BOOL>(SendMessage(SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
}
// Highest position the thumb can reach: range 0..100 with page 10 gives 100 - 9 = 91. With page 0
// the result is nMax itself; without the test it would be nMax + 1.
int CScrollBar::GetScrollLimit() {
  SCROLLINFO info{};
  GetScrollInfo(&info, SIF_RANGE | SIF_PAGE);
  return info.nMax - (info.nPage > 0 ? static_cast<int>(info.nPage) - 1 : 0);
}
void CScrollBar::ShowScrollBar(BOOL show) { ShowWindow(show ? SW_SHOW : SW_HIDE); }

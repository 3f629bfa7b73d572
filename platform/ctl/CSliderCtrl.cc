/*
 * Wraps the trackbar as a thin layer over TBM_* messages: setters send values to the window and
 * getters ask it again, so this object holds no copy that could go stale. The window class is
 * registered before CWnd::Create names it.
 */
#include "platform/ctl/CSliderCtrl.h"

// Lets const getters call the non-const SendMessage; the messages sent through it only query the
// control.
#define SELF const_cast<CSliderCtrl*>(this)

CSliderCtrl::CSliderCtrl() { platform::ctl::RegisterTrackBarClass(); }
CSliderCtrl::~CSliderCtrl() = default;

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  platform::ctl::RegisterTrackBarClass();
  return CWnd::Create(TRACKBAR_CLASSW, nullptr, style, rect, parent, id);
}

int CSliderCtrl::GetPos() const { return static_cast<int>(SELF->SendMessage(TBM_GETPOS)); }
void CSliderCtrl::SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, pos); }
// The minimum goes first without a redraw and the maximum carries the caller's flag, so one call
// asks for at most one repaint. Two messages keep full int ends, where TBM_SETRANGE would pack
// both into 16-bit halves.
void CSliderCtrl::SetRange(int min_pos, int max_pos, BOOL redraw) {
  SendMessage(TBM_SETRANGEMIN, FALSE, min_pos);
  SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(redraw), max_pos);
}
void CSliderCtrl::GetRange(int& min_pos, int& max_pos) const {
  min_pos = GetRangeMin();
  max_pos = GetRangeMax();
}
int CSliderCtrl::GetRangeMin() const { return static_cast<int>(SELF->SendMessage(TBM_GETRANGEMIN)); }
int CSliderCtrl::GetRangeMax() const { return static_cast<int>(SELF->SendMessage(TBM_GETRANGEMAX)); }
void CSliderCtrl::SetRangeMin(int min_pos, BOOL redraw) {
  SendMessage(TBM_SETRANGEMIN, static_cast<WPARAM>(redraw), min_pos);
}
void CSliderCtrl::SetRangeMax(int max_pos, BOOL redraw) {
  SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(redraw), max_pos);
}
int CSliderCtrl::SetPageSize(int size) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, size)); }
int CSliderCtrl::GetPageSize() const { return static_cast<int>(SELF->SendMessage(TBM_GETPAGESIZE)); }
int CSliderCtrl::SetLineSize(int size) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, size)); }
int CSliderCtrl::GetLineSize() const { return static_cast<int>(SELF->SendMessage(TBM_GETLINESIZE)); }
// The control writes the rectangle through the pointer in lParam.
void CSliderCtrl::GetThumbRect(LPRECT rect) const {
  SELF->SendMessage(TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(rect));
}
void CSliderCtrl::GetChannelRect(LPRECT rect) const {
  SELF->SendMessage(TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(rect));
}

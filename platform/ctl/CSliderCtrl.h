// The trackbar control (class "msctls_trackbar32") and its wrapper CSliderCtrl: a value in a
// range shown as a thumb on a channel. Dragging the thumb sends the parent WM_HSCROLL
// (WM_VSCROLL with TBS_VERT) TB_THUMBTRACK with the new value for every change, then
// TB_THUMBPOSITION and TB_ENDTRACK on release; pressing the channel beside the thumb moves a
// page (TB_PAGEUP/TB_PAGEDOWN) and sends TB_ENDTRACK on release. lParam is the slider.
// UI thread only.
#pragma once

#include "platform/wnd/CWnd.h"

inline constexpr LPCWSTR TRACKBAR_CLASSW = u"msctls_trackbar32";

constexpr DWORD TBS_HORZ = 0x0000;
constexpr DWORD TBS_VERT = 0x0002;
constexpr DWORD TBS_NOTICKS = 0x0010;

constexpr UINT TBM_GETPOS = WM_USER;
constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
constexpr UINT TBM_SETPOS = WM_USER + 5;
constexpr UINT TBM_SETRANGE = WM_USER + 6;
constexpr UINT TBM_SETRANGEMIN = WM_USER + 7;
constexpr UINT TBM_SETRANGEMAX = WM_USER + 8;
constexpr UINT TBM_SETPAGESIZE = WM_USER + 21;
constexpr UINT TBM_GETPAGESIZE = WM_USER + 22;
constexpr UINT TBM_SETLINESIZE = WM_USER + 23;
constexpr UINT TBM_GETLINESIZE = WM_USER + 24;
constexpr UINT TBM_GETTHUMBRECT = WM_USER + 25;
constexpr UINT TBM_GETCHANNELRECT = WM_USER + 26;

constexpr UINT TB_LINEUP = 0;
constexpr UINT TB_LINEDOWN = 1;
constexpr UINT TB_PAGEUP = 2;
constexpr UINT TB_PAGEDOWN = 3;
constexpr UINT TB_THUMBPOSITION = 4;
constexpr UINT TB_THUMBTRACK = 5;
constexpr UINT TB_TOP = 6;
constexpr UINT TB_BOTTOM = 7;
constexpr UINT TB_ENDTRACK = 8;

namespace platform::ctl {
bool RegisterTrackBarClass();
}

class CSliderCtrl : public CWnd {
 public:
  CSliderCtrl();
  ~CSliderCtrl() override;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetPos() const;
  void SetPos(int pos);
  void SetRange(int min_pos, int max_pos, BOOL redraw = FALSE);
  void GetRange(int& min_pos, int& max_pos) const;
  int GetRangeMin() const;
  int GetRangeMax() const;
  void SetRangeMin(int min_pos, BOOL redraw = FALSE);
  void SetRangeMax(int max_pos, BOOL redraw = FALSE);
  int SetPageSize(int size);
  int GetPageSize() const;
  int SetLineSize(int size);
  int GetLineSize() const;
  void GetThumbRect(LPRECT rect) const;
  void GetChannelRect(LPRECT rect) const;
};

// Scroll state of windows with WS_VSCROLL / WS_HSCROLL: range, page, position and track
// position per bar, as SetScrollInfo and its friends keep them. The window layer does not draw
// non-client scroll bars, so the client area keeps its full size; windows that want visible
// bars use scroll-bar controls (SB_CTL requests are forwarded to the control with
// SBM_SETSCROLLINFO / SBM_GETSCROLLINFO). The state of a window goes with the window.
// UI thread only.
#pragma once

#include <functional>

#include "platform/wnd/wnd.h"

constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;

constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
constexpr UINT SIF_TRACKPOS = 0x0010;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

constexpr UINT ESB_ENABLE_BOTH = 0x0000;
constexpr UINT ESB_DISABLE_BOTH = 0x0003;

// Scroll-bar control messages (the control itself lives with the other complex controls).
constexpr UINT SBM_SETPOS = 0x00E0;
constexpr UINT SBM_GETPOS = 0x00E1;
constexpr UINT SBM_SETRANGE = 0x00E2;
constexpr UINT SBM_GETRANGE = 0x00E3;
constexpr UINT SBM_ENABLE_ARROWS = 0x00E4;
constexpr UINT SBM_SETRANGEREDRAW = 0x00E6;
constexpr UINT SBM_SETSCROLLINFO = 0x00E9;
constexpr UINT SBM_GETSCROLLINFO = 0x00EA;

struct SCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
};
using LPSCROLLINFO = SCROLLINFO*;
using LPCSCROLLINFO = const SCROLLINFO*;

// Returns the new position. The page is clamped to the range size and the position to
// nMin .. nMax - max(nPage - 1, 0), as on Windows.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw);
// FALSE when the window has neither the bar's style nor any state set for it.
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);  // the previous position
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int min_pos, int max_pos, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, int* min_pos, int* max_pos);
// Adds or removes WS_HSCROLL / WS_VSCROLL.
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);

namespace platform::ctl {
// Sets the track position the next WM_xSCROLL/SB_THUMBTRACK reports (what dragging a thumb
// would do); tests use it together with SendMessage(WM_VSCROLL, SB_THUMBTRACK...).
void SetScrollTrackPos(HWND hwnd, int bar, int track_pos);
// Whether the arrows of the bar were disabled with EnableScrollBar.
bool ScrollBarDisabled(HWND hwnd, int bar);
// Called with the bar (SB_HORZ or SB_VERT) after SetScrollInfo, or a call built on it, changed
// the range, page or position of one of `hwnd`'s own bars, so that a window mirroring them
// follows at once instead of polling. One watcher per window; an empty one removes it. The
// watcher may call the scroll functions; it goes with the window.
using ScrollWatcher = std::function<void(int bar)>;
void WatchScrollState(HWND hwnd, ScrollWatcher watcher);
}  // namespace platform::ctl

// Fixed system metrics and colours of the virtual screen: every machine renders the same, so
// that pixel tests hold. The presenting layer may set the real screen size.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/wnd/wnd_structs.h"
#include "platform/wnd/wnd_styles.h"

// SPI_GETNONCLIENTMETRICS fills this (cbSize must be set, at least up to lfMessageFont). Every
// font is the layer's UI font (the stock DEFAULT_GUI_FONT: its face and height).
struct NONCLIENTMETRICSW {
  UINT cbSize;
  int iBorderWidth;
  int iScrollWidth;
  int iScrollHeight;
  int iCaptionWidth;
  int iCaptionHeight;
  LOGFONTW lfCaptionFont;
  int iSmCaptionWidth;
  int iSmCaptionHeight;
  LOGFONTW lfSmCaptionFont;
  int iMenuWidth;
  int iMenuHeight;
  LOGFONTW lfMenuFont;
  LOGFONTW lfStatusFont;
  LOGFONTW lfMessageFont;
  int iPaddedBorderWidth;
};
using NONCLIENTMETRICS = NONCLIENTMETRICSW;

int GetSystemMetrics(int index);
// SPI_GETWORKAREA (RECT) and SPI_GETNONCLIENTMETRICS (NONCLIENTMETRICSW whose cbSize covers at
// least lfMessageFont); FALSE for any other action or a short structure.
BOOL SystemParametersInfoW(UINT action, UINT uparam, PVOID pparam, UINT winini);
inline BOOL SystemParametersInfo(UINT action, UINT uparam, PVOID pparam, UINT winini) {
  return SystemParametersInfoW(action, uparam, pparam, winini);
}
DWORD GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);

namespace platform::wnd {
// Screen size (default 1920 x 1080) and the height of the task bar at its bottom (default
// 40), which the work area leaves out.
void SetScreenSize(int width, int height, int taskbar_height = 40);
RECT WorkArea();
}  // namespace platform::wnd

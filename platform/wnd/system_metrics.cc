// Fixed metrics and colours of the virtual screen.
#include "platform/wnd/system_metrics.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/gdi/gdi.h"

namespace {

// SetScreenSize keeps both dimensions at 1 or more and the task bar height from 0 to below the
// screen height, so the work area is never empty.
int g_screen_w = 1920;
int g_screen_h = 1080;
int g_taskbar_h = 40;

struct Metric {
  int index;
  int value;
};

// Values of a classic 96-dpi desktop.
constexpr Metric kMetrics[] = {
    {SM_CXVSCROLL, 17}, {SM_CYHSCROLL, 17},   {SM_CYCAPTION, 23},   {SM_CXBORDER, 1},
    {SM_CYBORDER, 1},   {SM_CXDLGFRAME, 3},   {SM_CYDLGFRAME, 3},   {SM_CYVTHUMB, 17},
    {SM_CXHTHUMB, 17},  {SM_CXICON, 32},      {SM_CYICON, 32},      {SM_CXCURSOR, 32},
    {SM_CYCURSOR, 32},  {SM_CYMENU, 20},      {SM_CYVSCROLL, 17},   {SM_CXHSCROLL, 17},
    {SM_CXMIN, 112},    {SM_CYMIN, 27},       {SM_CXSIZE, 18},      {SM_CYSIZE, 18},
    {SM_CXFRAME, 4},    {SM_CYFRAME, 4},      {SM_CXDOUBLECLK, 4},  {SM_CYDOUBLECLK, 4},
    {SM_CXEDGE, 2},     {SM_CYEDGE, 2},       {SM_CXSMICON, 16},    {SM_CYSMICON, 16},
    {SM_CXDRAG, 4},     {SM_CYDRAG, 4},       {SM_CMONITORS, 1},
};

// The classic Windows scheme.
constexpr COLORREF kColors[] = {
    RGB(200, 200, 200),  // COLOR_SCROLLBAR
    RGB(0, 0, 0),        // COLOR_BACKGROUND
    RGB(153, 180, 209),  // COLOR_ACTIVECAPTION
    RGB(191, 205, 219),  // COLOR_INACTIVECAPTION
    RGB(240, 240, 240),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(100, 100, 100),  // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(0, 0, 0),        // COLOR_CAPTIONTEXT
    RGB(180, 180, 180),  // COLOR_ACTIVEBORDER
    RGB(244, 247, 252),  // COLOR_INACTIVEBORDER
    RGB(171, 171, 171),  // COLOR_APPWORKSPACE
    RGB(51, 153, 255),   // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(240, 240, 240),  // COLOR_BTNFACE
    RGB(160, 160, 160),  // COLOR_BTNSHADOW
    RGB(109, 109, 109),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(67, 78, 84),     // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(105, 105, 105),  // COLOR_3DDKSHADOW
    RGB(227, 227, 227),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(0, 0, 0),        // 25 (unused)
    RGB(0, 102, 204),    // COLOR_HOTLIGHT
};
// The position in kColors is the colour index, so entries cannot be dropped or reordered: the
// filler at 25 keeps COLOR_HOTLIGHT at 26. With 27 entries, valid indices run from 0 to 26.
constexpr int kColorCount = static_cast<int>(sizeof(kColors) / sizeof(kColors[0]));

}  // namespace

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
      return g_screen_w;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
      return g_screen_h;
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED:
      return g_screen_w;
    case SM_CYFULLSCREEN:
      // The 23 repeats the SM_CYCAPTION value in kMetrics, so the two must change together. With
      // the defaults this gives 1080 - 40 - 23 = 1017.
      return g_screen_h - g_taskbar_h - 23;
    case SM_CYMAXIMIZED:
      return g_screen_h - g_taskbar_h;
  }
  // The indices that follow the screen size were answered above; the rest come from this table,
  // and an index in neither gives 0, which callers cannot tell from a metric that is zero.
  for (const Metric& m : kMetrics)
    if (m.index == index) return m.value;
  return 0;
}

BOOL SystemParametersInfoW(UINT action, UINT, PVOID pparam, UINT) {
  if (action == SPI_GETWORKAREA && pparam) {
    *static_cast<RECT*>(pparam) = platform::wnd::WorkArea();
    return TRUE;
  }
  if (action == SPI_GETNONCLIENTMETRICS && pparam) {
    auto* metrics = static_cast<NONCLIENTMETRICSW*>(pparam);
    // Accepts the older structure, which ends just before iPaddedBorderWidth. Anything shorter is
    // refused before a byte is written, because the fonts would not fit.
    if (metrics->cbSize < offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth)) return FALSE;
    // The final copy overwrites the caller's structure from its start, cbSize included, so the
    // caller's own size is carried through and comes back unchanged.
    const UINT size = metrics->cbSize;
    LOGFONTW ui_font{};
    // The stock font is read before the caller's structure is touched, so a failure here leaves
    // that structure as it was.
    if (GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof ui_font, &ui_font) == 0) return FALSE;
    NONCLIENTMETRICSW out{};
    out.cbSize = size;
    out.iBorderWidth = 1;
    out.iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
    out.iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
    out.iCaptionWidth = GetSystemMetrics(SM_CXSIZE);
    out.iCaptionHeight = GetSystemMetrics(SM_CYSIZE);
    out.iSmCaptionWidth = GetSystemMetrics(SM_CXSIZE);
    out.iSmCaptionHeight = GetSystemMetrics(SM_CYSIZE);
    out.iMenuWidth = GetSystemMetrics(SM_CXSIZE);
    out.iMenuHeight = GetSystemMetrics(SM_CYMENU);
    out.lfCaptionFont = out.lfSmCaptionFont = out.lfMenuFont = out.lfStatusFont =
        out.lfMessageFont = ui_font;
    // A caller that passes the older, shorter structure gets only what it has room for.
    std::memcpy(metrics, &out, std::min<size_t>(size, sizeof out));
    return TRUE;
  }
  return FALSE;
}

DWORD GetSysColor(int index) {
  if (index < 0 || index >= kColorCount) return 0;
  return kColors[index];
}

HBRUSH GetSysColorBrush(int index) {
  // One brush per colour for the life of the process, as the system's own.
  static HBRUSH brushes[kColorCount] = {};
  if (index < 0 || index >= kColorCount) return nullptr;
  // Each brush is made on first request and then kept. Callers share the handle and must not
  // delete it, since later calls return the same one. If creation gives null, the slot stays empty
  // and the next call tries again.
  if (!brushes[index]) brushes[index] = CreateSolidBrush(kColors[index]);
  return brushes[index];
}

namespace platform::wnd {

void SetScreenSize(int width, int height, int taskbar_height) {
  g_screen_w = width > 0 ? width : 1;
  g_screen_h = height > 0 ? height : 1;
  // Compares with the height already clamped above, so the order matters. A bar that would cover
  // the whole screen is dropped: SetScreenSize(800, 30, 40) leaves a bar of 0 and a work area of
  // 800 x 30.
  g_taskbar_h = taskbar_height >= 0 && taskbar_height < g_screen_h ? taskbar_height : 0;
}

// Right and bottom are exclusive, as in any RECT: the defaults give {0, 0, 1920, 1040}.
RECT WorkArea() { return RECT{0, 0, g_screen_w, g_screen_h - g_taskbar_h}; }

}  // namespace platform::wnd

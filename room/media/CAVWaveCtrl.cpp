#include "room/media/CAVWaveCtrl.h"

#include <algorithm>

#include "platform/ctl/resource.h"
#include "platform/gdi/CDC.h"
#include "platform/wnd/CWndDC.h"
#include "shell/WindowRegion.h"
#include "ui/CSkinDC.h"

namespace {
constexpr COLORREF kMagenta = RGB(255, 0, 255);
}

BEGIN_MESSAGE_MAP(CAVWaveCtrl, CWnd)
ON_WM_CREATE()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

CAVWaveCtrl::CAVWaveCtrl() = default;

CAVWaveCtrl::~CAVWaveCtrl() {
  if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CAVWaveCtrl::Create(CWnd* parent, UINT id, bool visible) {
  const DWORD style = WS_CHILD | (visible ? WS_VISIBLE : 0);
  return CWnd::Create(nullptr, nullptr, style, CRect(0, 0, 0, 0), parent, id);
}

int CAVWaveCtrl::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  if (HBITMAP bars = LoadBitmapW(nullptr, MAKEINTRESOURCEW(kBarBitmapId)); bars != nullptr)
    m_bmpBars.Attach(bars);
  return 0;
}

void CAVWaveCtrl::SetLevels(const int* levels) {
  if (levels == nullptr)
    m_levels.fill(0);
  else
    std::copy(levels, levels + kBarCount, m_levels.begin());
  if (m_hWnd != nullptr) Invalidate(FALSE);
}

BOOL CAVWaveCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void CAVWaveCtrl::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CSkinDC dc(&paint, client);
  dc.FillSolidRect(&client, kMagenta);
  if (m_bmpBars.GetSafeHandle() != nullptr) {
    BITMAP info{};
    m_bmpBars.GetBitmap(&info);
    CDC bars;
    bars.CreateCompatibleDC(&dc);
    CBitmap* old = bars.SelectObject(&m_bmpBars);
    const int height = client.Height();
    for (int i = 0; i < kBarCount; ++i) {
      const int bar = std::clamp(BarHeight(height, m_levels[static_cast<size_t>(i)]), 0, height);
      if (bar == 0) continue;
      // The bottom `bar` rows of the picture, bottom-aligned with the client area.
      const int source_top = std::max(0, info.bmHeight - bar);
      dc.BitBlt(kBarPitch * i, height - bar, info.bmWidth, bar, &bars, 0, source_top, SRCCOPY);
    }
    bars.SelectObject(old);
  }
  // Only the bars stay visible: the window's shape leaves out every magenta pixel.
  SetWindowRegion(dc.GetSafeHdc(), m_hWnd, 0, client.Height());
}

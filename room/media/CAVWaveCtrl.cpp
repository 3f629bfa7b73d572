#include "room/media/CAVWaveCtrl.h"

#include <algorithm>

#include "platform/ctl/resource.h"
#include "platform/gdi/CDC.h"
#include "platform/gdi/image.h"
#include "platform/wnd/CWndDC.h"
#include "shell/DrawUtil.h"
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
  std::array<int, kBarCount> next{};
  if (levels != nullptr) std::copy(levels, levels + kBarCount, next.begin());
  // Levels arrive ten times a second per slot; a steady sound needs no new picture.
  if (next == m_levels && m_painted) return;
  m_levels = next;
  if (m_hWnd != nullptr) Invalidate(FALSE);
}

BOOL CAVWaveCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void CAVWaveCtrl::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  // The shape comes from the bar picture, not from this buffer, so a kept one will do.
  CSkinDC dc(&paint, client, m_paintBuffer);
  m_painted = true;
  dc.FillSolidRect(&client, kMagenta);
  std::array<int, kBarCount> heights{};
  if (m_bmpBars.GetSafeHandle() != nullptr) {
    BITMAP info{};
    m_bmpBars.GetBitmap(&info);
    CDC bars;
    bars.CreateCompatibleDC(&dc);
    CBitmap* old = bars.SelectObject(&m_bmpBars);
    const int height = client.Height();
    for (int i = 0; i < kBarCount; ++i) {
      const int bar = std::clamp(BarHeight(height, m_levels[static_cast<size_t>(i)]), 0, height);
      heights[static_cast<size_t>(i)] = bar;
      if (bar == 0) continue;
      // The bottom `bar` rows of the picture, bottom-aligned with the client area.
      const int source_top = std::max(0, info.bmHeight - bar);
      dc.BitBlt(kBarPitch * i, height - bar, info.bmWidth, bar, &bars, 0, source_top, SRCCOPY);
    }
    bars.SelectObject(old);
  }
  // Only the bars stay visible: the window's shape leaves out every magenta pixel.
  UpdateShape(client.Width(), client.Height(), heights);
}

void CAVWaveCtrl::ReadBarSpans() {
  m_barSpans.clear();
  if (m_bmpBars.GetSafeHandle() == nullptr) {
    m_spansRead = true;
    return;
  }
  // A picture still being decoded is blank: no bar shows until it comes (the windows repaint
  // then), and its spans are read from it then.
  const auto bars_bitmap = static_cast<HBITMAP>(m_bmpBars.GetSafeHandle());
  m_spansRead = !platform::gdi::BitmapAwaitsPicture(bars_bitmap);
  if (!m_spansRead) return;
  BITMAP info{};
  m_bmpBars.GetBitmap(&info);
  CDC bars;
  bars.CreateCompatibleDC(nullptr);
  CBitmap* old = bars.SelectObject(&m_bmpBars);
  m_barSpans.resize(static_cast<size_t>(std::max(0, info.bmHeight)));
  for (int y = 0; y < info.bmHeight; ++y) {
    Spans& row = m_barSpans[static_cast<size_t>(y)];
    int from = -1;
    for (int x = 0; x <= info.bmWidth; ++x) {
      const bool opaque = x < info.bmWidth && bars.GetPixel(x, y) != kSkinKeyColor;
      if (opaque && from < 0) from = x;
      if (!opaque && from >= 0) {
        row.emplace_back(from, x);
        from = -1;
      }
    }
  }
  bars.SelectObject(old);
}

void CAVWaveCtrl::UpdateShape(int width, int height, const std::array<int, kBarCount>& heights) {
  const bool spans_new = !m_spansRead;
  if (spans_new) ReadBarSpans();
  if (!spans_new && m_shapeSize.cx == width && m_shapeSize.cy == height &&
      m_shapeHeights == heights)
    return;
  m_shapeSize = SIZE{width, height};
  m_shapeHeights = heights;
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  const int picture_rows = static_cast<int>(m_barSpans.size());
  for (int i = 0; i < kBarCount; ++i) {
    const int bar = heights[static_cast<size_t>(i)];
    if (bar == 0) continue;
    // Painted as the picture's bottom `bar` rows (from its top when it is shorter), rows
    // beyond the picture staying magenta. Rows with the same runs make one rectangle each.
    const int source_top = std::max(0, picture_rows - bar);
    const int top = height - bar;
    const int rows = std::min(bar, picture_rows - source_top);
    int start = 0;
    for (int r = 1; r <= rows; ++r) {
      const Spans& spans = m_barSpans[static_cast<size_t>(source_top + start)];
      if (r < rows && m_barSpans[static_cast<size_t>(source_top + r)] == spans) continue;
      for (const auto& [from, to] : spans) {
        const int left = kBarPitch * i + from, right = std::min(width, kBarPitch * i + to);
        if (left >= right) continue;
        HRGN piece = CreateRectRgn(left, top + start, right, top + r);
        CombineRgn(region, region, piece, RGN_OR);
        DeleteObject(piece);
      }
      start = r;
    }
  }
  SetWindowRgn(region, TRUE);
}

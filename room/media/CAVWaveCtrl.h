// CAVWaveCtrl: a mike's level bar, nine thin vertical bars that show the loudness of the
// slot's sound. The bars are cut from resource bitmap 2002 and drawn bottom-aligned on a
// magenta background; the window's shape leaves the magenta out, so only the bars cover the
// video below. The shape is made from the bar picture's opaque runs, read from the picture once,
// and set again only when a bar's height or the size changes.
//
// Levels arrive on the UI thread only (the engine posts them from the libraries' threads).
// UI thread only.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "platform/gdi/CGdiObject.h"
#include "platform/wnd/CWnd.h"

class CAVWaveCtrl : public CWnd {
 public:
  static constexpr UINT kBarBitmapId = 2002;
  static constexpr int kBarCount = 9;
  static constexpr int kBarPitch = 3;

  CAVWaveCtrl();
  ~CAVWaveCtrl() override;

  // A child of `parent`, hidden unless `visible`.
  BOOL Create(CWnd* parent, UINT id, bool visible = false);
  // Copies nine levels (0..100), or sets all to 0 for null, and repaints the whole control
  // when they changed.
  void SetLevels(const int* levels);
  const std::array<int, kBarCount>& levels() const { return m_levels; }
  // The height of bar i in a client area `height` pixels high.
  static int BarHeight(int height, int level) { return height * level / 100; }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  using Spans = std::vector<std::pair<int, int>>;  // [from, to) columns
  // The bar picture's runs of pixels that are not magenta, one list per picture row.
  void ReadBarSpans();
  // Sets the window's shape for bars of `heights` in a client area of `width` x `height`
  // unless that shape is already set.
  void UpdateShape(int width, int height, const std::array<int, kBarCount>& heights);

  std::array<int, kBarCount> m_levels{};
  bool m_painted = false;  // painted at least once since it was made
  CBitmap m_bmpBars;
  CBitmap m_paintBuffer;
  std::vector<Spans> m_barSpans;
  bool m_spansRead = false;
  // The shape set last: its size and bar heights (-1 before the first).
  SIZE m_shapeSize{-1, -1};
  std::array<int, kBarCount> m_shapeHeights{};
};

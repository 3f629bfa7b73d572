// CAVWaveCtrl: a mike's level bar, nine thin vertical bars that show the loudness of the
// slot's sound. The bars are cut from resource bitmap 2002 and drawn bottom-aligned on a
// magenta background; the window's shape leaves the magenta out, so only the bars cover the
// video below.
//
// Levels arrive on the UI thread only (the engine posts them from the libraries' threads).
// UI thread only.
#pragma once

#include <array>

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
  // Copies nine levels (0..100), or sets all to 0 for null, and repaints the whole control.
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
  std::array<int, kBarCount> m_levels{};
  CBitmap m_bmpBars;
};

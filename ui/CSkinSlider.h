// CSkinSlider: a horizontal slider drawn from three pool pictures (track, filled part, thumb).
// The value runs from 0 to the maximum (100); the thumb offset is kept in pixels. While the
// thumb is dragged the parent gets WM_SLIDER_POS_CHANGING, on release WM_SLIDER_POS_CHANGED,
// both posted with wParam = the control id and lParam = the value. UI thread only.
#pragma once

#include "platform/wnd/CWnd.h"
#include "ui/CBitmapEx.h"

constexpr UINT WM_SLIDER_POS_CHANGING = WM_USER + 9423;  // 0x28CF
constexpr UINT WM_SLIDER_POS_CHANGED = WM_USER + 9424;   // 0x28D0

class CSkinSlider : public CWnd {
 public:
  CSkinSlider();
  ~CSkinSlider() override;

  // True when all three pictures were loaded through the pool; the thumb width follows the
  // thumb picture.
  bool SetBitmaps(LPCWSTR track, LPCWSTR filled, LPCWSTR thumb);
  void SetPos(int value);
  int GetPos() const;
  int GetThumbOffset() const { return m_nPos; }
  void SetMax(int max_value) { m_nMax = max_value; }
  void Enable(BOOL enable) { m_bEnabled = enable; }

 protected:
  afx_msg void OnPaint();
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  int TravelWidth() const;  // client width - thumb width

  int m_nPos = 0;
  int m_nMax = 100;
  int m_nUnused1 = 0;
  int m_nUnused2 = 100;
  int m_nThumbWidth = 0;
  BOOL m_bEnabled = TRUE;
  BOOL m_bDragging = FALSE;
  CBitmapEx m_bmpTrack;
  CBitmapEx m_bmpFilled;
  CBitmapEx m_bmpThumb;
};

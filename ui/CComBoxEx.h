// CComBoxEx: the skinned drop-down combo box. It paints its closed face itself (white box, a
// one-pixel frame in the border colour, the arrow button from a 4-state strip: normal, hover,
// pressed (dropped), disabled; the selected text) and draws the items of its drop-down list:
// an item that is a gift count with a phrase (LookupCountPhrase) shows the phrase after it in
// grey. Create it with CBS_OWNERDRAWFIXED | CBS_HASSTRINGS for the item drawing.
//
// The strip is borrowed from the bitmap pool (detached, never deleted). Parents still get
// every combo-box notification. UI thread only.
#pragma once

#include <memory>

#include "platform/ctl/CComboBox.h"
#include "ui/CBitmapEx.h"

class CComBoxEx : public CComboBox {
 public:
  CComBoxEx();
  ~CComBoxEx() override;

  // Takes the arrow strip from the bitmap pool (no arrow when the file is missing), the frame
  // colour, the shared UI font, and at least 5 visible items in the drop-down list.
  void SetBitmap(LPCWSTR strip_path, COLORREF border);
  // A derived box that paints its own background returns TRUE.
  virtual BOOL DrawBackground(CDC* dc);

  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  void MeasureItem(LPMEASUREITEMSTRUCT mis) override;

  // State, for the owner and tests.
  BOOL IsHover() const { return m_bHover; }
  BOOL IsDropped() const { return m_bDropped; }
  int StripWidth() const { return m_nStripWidth; }
  int StripHeight() const { return m_nStripHeight; }
  // The x of the strip frame the face shows now (0, a, 2a or 3a with a = strip width / 4).
  int ArrowFrameX() const;

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg BOOL OnCloseUp();
  afx_msg BOOL OnDropDown();
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  DECLARE_MESSAGE_MAP()

 private:
  std::unique_ptr<CBitmapEx> m_pStrip;
  COLORREF m_crBorder = RGB(0, 0, 0);
  BOOL m_bTracking = FALSE;
  BOOL m_bHover = FALSE;
  BOOL m_bDropped = FALSE;
  int m_nStripWidth = 0;
  int m_nStripHeight = 0;
};

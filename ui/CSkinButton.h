// CSkinButton: the push button of the client, painted from a horizontal strip of four equal
// pictures (normal, hover, pressed, disabled) held by the bitmap pool, with a centred caption
// (dimmed while the button is disabled).
// A button in the tab order that has the keyboard focus in the active window shows a dotted
// focus mark inside its face, so the reader sees which button Enter and Space press.
// The strip object is this button's; the bitmap in it belongs to the pool. UI thread only.
#pragma once

#include "ui/CBitmapEx.h"
#include "ui/CButtonEx.h"

class CSkinButton : public CButtonEx {
 public:
  CSkinButton();
  ~CSkinButton() override;

  // Takes the strip for `path` from the bitmap pool (a missing file leaves the button without
  // a picture: it then paints the button face). `states` is 4, or 1 for a single picture.
  // Always TRUE.
  BOOL SetBitmap(const CString& path, int states = 4);
  // While set, the pressed picture replaces the normal, hover and pressed ones (not the
  // disabled one). Does not repaint.
  void SetPressed(BOOL pressed) { m_bPressedLock = pressed ? 1 : 0; }
  BOOL IsPressed() const { return m_bPressedLock; }

  // The x of the strip picture for a draw state (0 normal, 1 hover, 2 pressed, 3 disabled),
  // or -1 when nothing is drawn.
  int SourceX(int draw_state) const;
  int StripWidth() const { return m_nStripWidth; }
  int StripHeight() const { return m_nStripHeight; }

  void DrawItem(LPDRAWITEMSTRUCT dis) override;

 protected:
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  void DropStrip();
  // Whether a paint that the owner-draw request marks as focused shows the focus mark: only a
  // button the keyboard can reach (enabled, in the tab order) in the active window.
  bool ShowsFocusMark() const;

  CBitmapEx* m_pStrip = nullptr;
  int m_nStates = 0;
  int m_nStripWidth = 0;
  int m_nStripHeight = 0;
  int m_bPressedLock = 0;
};

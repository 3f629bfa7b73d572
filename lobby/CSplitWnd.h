// CSplitWnd: the vertical bar between the lobby's zone list and its main page. Dragging it
// widens or narrows the list (the lobby receives the base's WM_NOTIFY); its toggle button
// collapses the list completely and brings it back.
//
// The toggle's state is one for the whole program and is never reset: it is the value the next
// click sends to the parent (lobby message 1209, lParam 0 hides the list, 1 shows it). The lobby
// starts with its list shown and the state at 0, so they stay in step as long as only the button
// changes the lobby's flag. UI thread only.
#pragma once

#include "ui/CBitmapEx.h"
#include "ui/CSkinButton.h"
#include "ui/CSplitterControl.h"

class CSplitWnd : public CSplitterControl {
 public:
  static constexpr UINT kToggleId = 4001;
  static constexpr int kToggleWidth = 8;
  static constexpr int kToggleHeight = 60;

  CSplitWnd();
  ~CSplitWnd() override;

  // The value the next toggle click sends (0 collapse, 1 restore).
  static int toggle_state();
  bool drag_enabled() const { return m_bEnabled != 0; }
  CSkinButton& toggle_button() { return m_btnToggle; }
  // The picture the toggle button shows now.
  const CString& toggle_image() const { return m_toggleImage; }

 protected:
  void DrawBar(CDC* dc) override;

  afx_msg int OnCreate(LPCREATESTRUCT create);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnToggle();
  DECLARE_MESSAGE_MAP()

  void SetToggleImage(const CString& name);

  CString m_skinRoot;
  CBitmapEx m_bmpBack;  // 1 x 12, stretched over the bar
  CSkinButton m_btnToggle;
  CString m_toggleImage;
};
